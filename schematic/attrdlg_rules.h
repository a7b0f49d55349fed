// The rules of the Attribute dialog that need no window: which attributes a
// part lists and which the user may rename or delete, how a typed value is
// coerced for its attribute, model-name cleaning, the values proposed in the
// value list, the row selected at opening, the part the navigation buttons go
// to, and the working copy of a part with its commit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CCirDoc;
struct PartAttribute;
struct SchematicObject;

// Component types the value rules name.
namespace attrtype {
constexpr int Nfi = 35;
constexpr int Nfv = 37;
constexpr int Lpnp = 38;
constexpr int SpdtSwitch = 138;
constexpr int DpstSwitch = 139;
constexpr int AnalogLed = 141;
constexpr int Meter = 142;
constexpr int Relay = 144;
}  // namespace attrtype

// Further standard attribute ids of the rules.
constexpr int kAttrInputResistance = 89;
constexpr int kAttrDerivative = 86;
constexpr int kAttrBidirectional = 92;

// Model names are kept to this many characters.
constexpr size_t kModelNameMax = 49;

// ---- the attributes a part lists ----------------------------------------------------

// Attribute flag: never listed.
constexpr uint16_t kAttrHidden = 0x0100;

// The attributes of the list in order (those without the hidden bit).
std::vector<PartAttribute*> ListedAttributes(const SchematicObject* part);
// The list text of an attribute: name=value, cut to 300 characters, line
// breaks as blanks.
std::string AttributeRowText(const PartAttribute* attribute);
// A user attribute: an earlier attribute of the part has the same name, or
// it is not PART and the type does not list it among its standard ones.
bool IsUserAttribute(const SchematicObject* part, const PartAttribute* attribute);
// "Delete" is offered for user attributes other than PACKAGE, POWER, COST.
bool CanDeleteAttribute(const SchematicObject* part, const PartAttribute* attribute);
// The model attribute ids: MODEL, TIMING MODEL, I/O MODEL.
bool IsModelAttribute(const PartAttribute* attribute);

// ---- names ----------------------------------------------------------------------------

// A typed attribute name: at most 100 characters, trimmed, without "," and "=".
std::string CleanAttributeName(const std::string& text);
// An attribute whose name (without case) occurs earlier in the list gets
// the first free "<name><n>", n = 1, 2, ...; true when a name changed.
bool MakeAttributeNamesUnique(SchematicObject* part);
// "USER<n>" with the first n no attribute of the part has.
std::string NextUserAttributeName(const SchematicObject* part);

// ---- values ---------------------------------------------------------------------------

// A model name as the user may type it: trimmed; every character that is not
// a letter, digit or one of $ % * + - / _ dropped; a "." kept only as the last
// dot of a binned name (BSIM3 and BSIM4 statements); at most 49 characters.
std::string CleanModelName(const std::string& text, bool binned);
// The keyword checks of the switch, display and meter attributes and of
// DERIVATIVE (case ignored; anything else becomes the first keyword). Other
// attributes keep the text. The meter's companion changes (INPUT_RESISTANCE,
// AUTOSCALE, SCALE) are CommitAttributeValue's.
std::string CoerceAttributeValue(int componentType, int attributeId, const std::string& text);
// GATE keeps one letter A-Z, upper-cased ("A" otherwise).
std::string GateValue(const std::string& text);

// What committing a value did.
struct ValueCommit {
    bool differs = false;  // any change, also of case alone
    bool changed = false;  // a change ignoring case
    std::string stored;    // the value the attribute holds now
};
// Stores a value in the part's attribute (the value field's commit): model
// names cleaned and cut, GATE reduced; with `coerce` (the field was left) the
// keyword checks applied and the meter's companion attributes set.
ValueCommit CommitAttributeValue(CCirDoc* document, SchematicObject* part, PartAttribute* attribute,
                                 const std::string& text, bool binnedModel, bool coerce = true);

// The values the drop-down list of the value field proposes for an
// attribute of the working part. `circuit` supplies the other parts (the
// placed part itself and the working copy are left out of the general rule's
// search only when `placed` is given).
std::vector<std::string> ProposedValues(const CCirDoc* circuit, const SchematicObject* working,
                                        const SchematicObject* placed, const PartAttribute* attribute);

// ---- opening ---------------------------------------------------------------------------

// The model attribute id and model type of a part:
// TIMING MODEL for digital primitives, MODEL otherwise, I/O MODEL (type 31)
// when only that gives the part a model; -1 for the type when none.
void PartModelAttribute(const SchematicObject* part, int* attributeId, int* modelType);
// Whether the part's model may be empty (resistors, capacitors ...).
bool IsModelOptional(int componentType);
// The list row selected at opening for "no attribute chosen": COMMAND for a
// stimulus (-1 without one), MODEL for a part with a model its type needs,
// else row 1 (also when no row begins with MODEL).
int InitialAttributeRow(const SchematicObject* part, bool hasModel);

// ---- navigation --------------------------------------------------------------------------

enum class PartStep { Next, Prior, NextType, PriorType };
// The component the arrow buttons go to from `current` (the dialog's navigation
// rules); `current` itself when there is nowhere else to go.
SchematicObject* FindNavigationTarget(const CCirDoc* circuit, SchematicObject* current, PartStep step);

// ---- "Change" -----------------------------------------------------------------------------

// The other components of the part's type that have the attribute with a
// value other than `value` (exact comparison), in list order.
std::vector<SchematicObject*> PartsToChange(const CCirDoc* circuit, const SchematicObject* placed,
                                            const char* attributeName, const char* value);

// ---- macro parameters -----------------------------------------------------------------------

// The name=default items of a ".PARAMETERS(...)" statement, split at the
// commas outside brackets and quotes (a default is "" without "=").
std::vector<std::pair<std::string, std::string>> ParseMacroParameters(const std::string& statement);
// The part's "Param:" attributes become the macro's parameters: one it keeps
// keeps its value, a new one takes the default, one the macro no longer
// declares goes; PACKAGE, COST and POWER move to the end.
void ApplyMacroParameters(CCirDoc* document, SchematicObject* part,
                          const std::vector<std::pair<std::string, std::string>>& parameters);

// ---- the working copy -----------------------------------------------------------------------

// Copies what the dialog edits of `source` into `target`: definition,
// attribute list, position, page, orientation, display word and bytes,
// colour. 0 or 15002.
int CopyPartForEditing(SchematicObject* target, const SchematicObject* source);
// Frees the working copy's attributes and pin table.
void ReleaseWorkingPart(SchematicObject* working);
