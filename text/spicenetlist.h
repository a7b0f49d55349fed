// SPICE netlists written from a schematic, for outside simulators, in one of
// three dialects (SPICE 2G, PSpice, SPICE3). The circuit is compiled for
// translation first; every output line then goes into an ordered line list
// tagged with a section (1 the main circuit, 2 and up its subcircuit scopes),
// the device lines of each section are sorted by name, and the list is
// written to the file, long lines wrapped, and shown in a text window.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/dialect.h"

class CCirDoc;
struct ComponentDef;
struct SchematicObject;

namespace text {

// The analyses a translation carries over (SpiceTranslationSettings::analyses).
enum TranslatedAnalysis : int {
    kTranslateTransient = 1,
    kTranslateAc = 2,
    kTranslateDc = 4,
    kTranslateTransferFunction = 8,
    kTranslateSensitivity = 16,
};

// The choices of the Translate to SPICE dialog, kept for the life of the
// process (the dialog starts from the previous ones).
struct SpiceTranslationSettings {
    SpiceDialect dialect = kSpiceDialectPSpice;
    bool expandSubcircuits = true;
    int analyses = kTranslateTransient;
    bool partsReport = false;
    bool writeOptions = true;
    bool makeSubcircuit = false;
    bool addToMasterLibrary = false;
    bool subcircuitMade = false;
    std::string subcircuitName;
    std::string subcircuitPins;
    const ComponentDef* existingComponent = nullptr;
    std::string sourceTitle;
    std::string outputPath;
    int lastSection = 1;
    int interiorNodeCounter = 0;
};
SpiceTranslationSettings& SpiceTranslation();

// One entry of the line list: a device with continuation lines is one entry
// of several physical lines.
struct NetlistLine {
    std::string lineText;
    int section = 0;
    bool sortable = true;  // false for text copied verbatim
};
using NetlistLineList = std::vector<NetlistLine>;

// Appends a sortable entry of the section.
NetlistLine& AddNetlistLine(NetlistLineList& lines, int section, std::string text);

// Device lines in ascending natural order within the places device lines
// (sortable entries that begin with a letter) hold in each section; every
// other entry keeps its place.
void SortNetlistLines(NetlistLineList& lines);
// One entry as written: upper case in SPICE 2G; a physical line longer than
// `width` breaks at a blank, else at a separator, else at the width, and goes
// on after "+ " ("* " for a comment); nothing is broken after a ";".
std::string WrapNetlistEntry(const std::string& entry, int width, SpiceDialect dialect);

// Compiles nothing: writes the netlist of the circuit as compiled for
// translation into the settings' output path and shows it. 0 or a result
// code; the lines collected before a failure are written all the same.
int WriteSpiceNetlist(CCirDoc* document);
// Names the parts and writes the netlist; a failure is reported. 0 or the
// failure's code.
int RunSpiceTranslation(CCirDoc* document, int analyses, const char* outputPath, const char* sourceTitle);

// ---- device lines (text/spicedevices.cpp) ------------------------------------------------

// Every part of the section, one entry each: 0, or the code of the part that
// failed (15055 once reported).
int WriteDeviceLines(CCirDoc* document, int section, NetlistLineList& lines);
// The commented block of a part that SPICE cannot state.
std::string WriteUnsupportedDevice(CCirDoc* document, SchematicObject* part);
// A node name the scope does not use yet, from the prefix and a counter.
std::string MakeInteriorNode(CCirDoc* document, const char* prefix, int scope);
// The name a subcircuit or macro scope is defined and called by.
std::string SubcircuitScopeName(CCirDoc* document, int scope);
// The "PARAMS:", "OPTIONAL:" and "TEXT:" continuations of a macro instance
// (kind 'X') or definition ('.') from the part's "$<kind><letter> name"
// attributes; "" when it has none.
std::string WriteParameterContinuation(CCirDoc* document, SchematicObject* part, char kind);
// A blank after the plus of every "+LABEL".
std::string SeparateLabelContinuations(std::string text);

// ---- the opamp macro (text/spiceopamp.cpp) -------------------------------------------------

// The subcircuit an opamp part is called by, named after its model, into the
// section; nothing when `written` already holds the model's name (which it
// then gains). 0, 15055 when the model is missing (reported), or the message
// id of a model the level 3 set-up refuses.
int WriteOpampMacro(CCirDoc* document, SchematicObject* part, int section, NetlistLineList& lines,
                    std::set<std::string>& written);

// ---- models, parameters and analysis statements (text/spicemodels.cpp) -------------------

// Adapts the circuit's model statements to the dialect before anything is
// written: 0 or the code of a failed evaluation.
int PrepareModelStatements(CCirDoc* document);
// Forgets the adapted statements.
void ReleasePreparedModels();
// The ".MODEL" lines of a section.
void WriteModelStatements(CCirDoc* document, int section, NetlistLineList& lines);
// ".PARAM" and ".FUNC" lines of a section.
void WriteParamLines(CCirDoc* document, int section, NetlistLineList& lines);
// Whether a value is an expression that SPICE needs in braces (a number with
// a scale suffix is not).
bool IsExpressionValue(const char* text);
// Braces around the names of the scope's parameters and, with whole, around
// a value that is an expression.
std::string BraceExpression(CCirDoc* document, const std::string& text, int scope, bool whole);
// The adapted parameter text of a model by name and kind (the text after the
// type word), and the geometry text a SPICE 2G MOSFET model gives up or the
// unconverted text of a sine model; false when there is no such model.
bool PreparedModelText(int statementRow, std::string* parameters, std::string* second);
// The value of NAME=value in a parameter text, or the default formatted "%lg".
std::string ModelParamValue(const std::string& text, const char* name, double fallback);
// The ".IC"/".NODESET" lines and, unless a subcircuit is made, ".OPTIONS",
// ".LIB" and the statements of the chosen analyses. 0 or 15002.
int WriteAnalysisBlock(CCirDoc* document, bool writeOptions, bool makeSubcircuit, NetlistLineList& lines);

}  // namespace text
