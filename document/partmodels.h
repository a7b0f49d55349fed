// The models of placed parts as the Attribute dialog edits them: the names a
// part may pick, a model's parameters as texts, and the edited model written
// back into the circuit's text as a .MODEL statement.
//
// Models are read and written by the model layer and the circuit compiler,
// which come after the documents; the compiler installs the port. Until then
// no model is known and nothing is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CCTDoc;
struct SchematicObject;

// A model loaded for editing: one text per parameter of its type, in the
// order of the type's parameter table.
struct PartModelParams {
    int modelType = -1;     // the loaded type (a MOSFET's: the one its LEVEL selects)
    int statementRow = -1;  // row among the circuit's statements; -1 when none (a new model)
    std::string name;       // the statement's name as found
    std::string sourceFile;  // the library the statement came from; "" for the circuit's own text
    std::string memo;        // a library model's memo
    bool fromLibrary = false;  // it must be copied into the circuit before it is changed
    bool retyped = false;      // an LPNP part found a PNP statement
    bool isAko = false;
    std::string akoName;
    std::vector<std::string> names;     // parameter names
    std::vector<std::string> texts;     // value texts ("undefined" for no value)
    std::vector<std::string> defaults;  // the type's default texts
};

class PartModelPort {
public:
    virtual ~PartModelPort() = default;
    // The names of the models of the type that the circuit reaches: its own
    // statements, then those of its libraries, each once.
    virtual void ListModelNames(CCTDoc* document, int modelType, std::vector<std::string>* names) = 0;
    // Finds and resolves the model the name means for the part; false (out
    // untouched) when the circuit has no such model.
    virtual bool LoadModel(CCTDoc* document, const SchematicObject* part, int modelType, const char* name,
                           PartModelParams* out) = 0;
    // A model of the type with every parameter at its default (no statement).
    virtual bool DefaultModel(int modelType, const char* name, PartModelParams* out) = 0;
    // Writes the model as a statement of the circuit: a new one at the end of
    // the Models page, a library model copied there after "*** From file
    // <library>", a statement of the circuit's own text replaced where it
    // stands. 0, or the code of a failure already reported.
    virtual int StoreModel(CCTDoc* document, const PartModelParams& model) = 0;
    // The model as the statement StoreModel would write ("" when it cannot
    // be written): the text a characteristic-curve run puts beside its part.
    virtual std::string StatementText(const PartModelParams& model) = 0;
    // The model type a MOSFET LEVEL selects within the family of `modelType`
    // (-1 for a level the family does not know); other types unchanged.
    virtual int TypeOfLevel(int modelType, int level) = 0;
    // Whether a model of the type and name (without case) is reachable.
    virtual bool ModelExists(CCTDoc* document, int modelType, const char* name) = 0;
    // The number of parameters of a model type (0 for none).
    virtual int ParameterCount(int modelType) = 0;
    // The keyword of a model type (".MODEL name KEYWORD"); "" when none.
    virtual std::string Keyword(int modelType) = 0;
    // A value text with the circuit's .define symbols put in (numeric mode,
    // in the part's scope; the circuit's top level without a part). The text
    // as given when it names no define or cannot be substituted.
    virtual std::string SubstituteDefines(CCTDoc* document, const SchematicObject* part, const std::string& text) = 0;
};
PartModelPort& PartModels();
// Returns the port installed before; nullptr restores the null object.
PartModelPort* InstallPartModelPort(PartModelPort* port);

// ---- statements in a SPICE text -------------------------------------------------------

// Whether the line at `at` begins (after blanks) with the keyword (".MODEL",
// ".SUBCKT", ".DEFINE"; without case), a blank and the name (without case)
// ending at a blank, "(" or the line's end.
bool LineStartsStatement(const std::string& text, size_t at, const char* keyword, const std::string& name);
// The statement of that keyword and name in a text: its line with the "+"
// continuation lines after it, or, with toEnds, every line through the first
// ".ENDS" line. The position, or npos; `length` takes its length including
// the last line break.
size_t FindStatementText(const std::string& text, const char* keyword, const std::string& name, bool toEnds,
                         size_t* length);
