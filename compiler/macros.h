// Macro parameters: the .PARAMETERS list a macro declares, the FILE(args)
// text of a .MACRO statement or library entry that supplies values by
// position, and the binding of every declared parameter of one macro instance
// into that instance's scope as an instance value.
#pragma once

#include <string>
#include <vector>

class CCTDoc;
class CCirDoc;
struct SchematicObject;
struct GridTextObject;

// The macro circuits a run's own compile opened, kept for a thread that
// compiles a copy of the circuit (its environment's keptMacros): that thread
// opens no document (the program's document list belongs to the main thread)
// but expands these, one each per path, which it neither changes nor closes.
class KeptMacroCircuits {
public:
    virtual ~KeptMacroCircuits() = default;
    // The circuit of a resolved macro path; null when the run opened none.
    virtual CCirDoc* Find(const std::string& path) = 0;
};

struct MacroParameter {
    std::string name;      // upper case
    std::string fallback;  // the default after '=', "" without one
    bool hasDefault = false;
};

// ".PARAMETERS(R, G=1, C=10p)": 0 and the declared list, or 15055 after
// "%EBad '%s'." (10872) naming the statement when the list does not begin
// with '(' or is not balanced.
int ParseParametersStatement(CCTDoc* document, const char* statement, int scope, std::vector<MacroParameter>* out);

// "AMP(1k,2)": the file part and, when a '(' follows it, the argument list
// (hasArguments true). 0, or 15055 after "%EBad parameters '%s'." (10874) for
// a list that is not balanced.
int SplitMacroReference(CCTDoc* document, const char* text, SchematicObject* part, std::string* file,
                        std::vector<std::string>* arguments, bool* hasArguments);

// The rest of the first .MACRO statement of the scope whose first word is
// `name` (without case, whole word): true and the text, else false.
bool FindMacroStatement(CCTDoc* document, const char* name, int scope, std::string* rest);
// The statement record of that .MACRO statement, or null; `rest` (may be
// null) gets its text after the name.
GridTextObject* FindMacroStatementRecord(CCTDoc* document, const char* name, int scope, std::string* rest);

// Binds the declared parameters of the part's instance scope. With supplied
// values (a .MACRO statement or library entry) each position takes its value,
// or its default when the value is missing or empty; otherwise the part's
// "Param:" attribute of that name, or the default when it is empty. Values
// are substituted in the part's own scope and added to the instance scope as
// instance values. 0; or 15055 after 10871 (a parameter with no value at
// all) or 10873 (supplied values and declared parameters do not match), both
// with "Parameters required" and "Parameters supplied" lines.
int BindMacroParameters(CCTDoc* document, SchematicObject* part, int instanceScope,
                        const std::vector<MacroParameter>& declared, const std::vector<std::string>* supplied,
                        const std::string& declaredText, const std::string& suppliedText);

// A macro file name completed along the library path: a name with an
// extension as named, one without tries .MAC and then .CIR. Quotes and outer
// blanks are dropped; the name stays as given when no file is found.
std::string FindMacroFile(const std::string& name);

// Expands one macro part into a new instance scope: the circuit its FILE
// names (or that a .MACRO statement or library entry maps the name to) is
// opened hidden, its parts and statements are copied into the scope, each pin
// is bound to the part's node through the macro's node-name text of the pin's
// name, its other nodes are numbered after the circuit's, and its declared
// parameters are bound. 0, or 15055 after a message.
int ExpandMacroInstance(CCTDoc* document, SchematicObject* part);

// Reads the .INCLUDE (or .INC) statement's file into the scope: its .DEFINE,
// .ARRAY and .WARNING statements at once, every other dot statement outside
// .SUBCKT blocks as a statement record of the scope that remembers the file
// and line for messages. 0 for any other statement; else 15055 after a
// message (the file missing, nesting beyond 15 files).
int ReadIncludeStatements(CCTDoc* document, const char* statement, int scope);

// The source-file table of the circuit, one entry per compile scope (the
// index a part's scope field gives messages): a scope's file, instance name,
// calling part and definition place. Reset keeps only the first two scopes.
void ResetSourceFiles(CCTDoc* document);
void RecordScopeSourceFile(CCTDoc* document, int scope);

// The module's message texts (start-up; RegisterCompilerMessages calls it).
void RegisterMacroMessages();
