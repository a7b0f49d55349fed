// The compile session of one circuit document: everything a compile of that
// circuit builds and later substitutions and runs read — the define table with
// the compile scopes, the part and node name indexes, and the circuit's own
// copy of the simulation options. Two circuits compile side by side without
// sharing any of it, and the user's global settings stay their defaults.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/arrays.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/nodealias.h"
#include "compiler/options.h"
#include "compiler/scanner.h"
#include "compiler/spicereader.h"
#include "compiler/stmtstate.h"
#include "compiler/warnings.h"
#include "document/ctdoc.h"

class CCTDoc;
struct GridTextObject;

class CompileSession {
public:
    explicit CompileSession(CCTDoc* document);
    CompileSession(const CompileSession&) = delete;
    CompileSession& operator=(const CompileSession&) = delete;

    DefineTable defines;
    PartNameIndex parts;
    NodeNameIndex nodes;
    CircuitOptions options;
    // The SPICE text reader's sources, words and part definitions.
    SpiceReaderState reader;
    // What the analysis, output and initial-condition statements left.
    StatementState statements;
    // The compile marks: the document's last part and last statement when the
    // compile began. Releasing the compile deletes what came after them; a
    // SPICE text keeps none, since every part of it comes from its text.
    bool marksSet = false;
    PoolItem* partMark = nullptr;
    PoolItem* statementMark = nullptr;
    // The .ARRAY lists read this compile.
    ScopeArrays arrays;
    // The .WARNING statements of this compile and the circuit's warning box styles.
    CircuitWarnings warnings;
    // The user asked, during this compile, to rename the parts whose names are
    // not valid and compile again.
    bool renameRequested = false;
    // A compile of the circuit's definitions alone runs (a translation, the
    // defines a formula reads): a bad part name is reported, never offered
    // for renaming.
    bool definitionsOnly = false;
    // The compile's messages are left pending instead of shown (a quiet load
    // of the definitions, the evaluation of the defines used).
    bool quietErrors = false;
    // Nodes an expansion found to be one, joined once every instance exists.
    std::vector<NodeAlias> nodeAliases;
    // The compile rewrote the circuit's own pin nodes (joined nodes) or
    // numbered nodes past the drawing's: the next compile numbers the
    // circuit afresh, so that a changed macro file no longer finds its pins
    // tied together and the drawing's nodes end where its numbering ends.
    bool macroJoinedNodes = false;
    // What a full compile built; null until the first one.
    std::unique_ptr<CompiledCircuit> compiled;
    // The macro circuits opened hidden for this compile's macro parts: the
    // copied parts point at their definitions, so they close with those parts.
    std::vector<CCTDoc*> macroDocuments;
    // Statement records read from a file that a macro's .INCLUDE named: that
    // file, the record's line in it and how deep the include nests.
    struct IncludedLine {
        std::string path;
        int line = 0;
        int depth = 1;
    };
    std::unordered_map<const GridTextObject*, IncludedLine> includedLines;
    // The statement of an instance scope being read, so that a message about
    // it names the macro (or included) file and the line.
    const GridTextObject* readingStatement = nullptr;
    // Where the first error of the compile (or of the run that followed it)
    // comes from; cleared when a compile begins.
    SourceLocation errorLocation;
};

// Closes the macro circuits the session opened.
void CloseMacroDocuments(CompileSession* session);

// The session of a circuit document, made on first use (its options a copy of
// the global settings); null for a null document or when out of memory. It
// lives until ReleaseDefineTable releases it with the document.
CompileSession* GetCompileSession(CCTDoc* document);
// The session when the document has one, else null (nothing is made).
CompileSession* FindCompileSession(const CCTDoc* document);

// The model statements, records and compile notes of a circuit document, made
// on first use; null for a null document or when out of memory. They go with
// the document.
struct CircuitModels;
CircuitModels* GetCircuitModels(CCTDoc* document);
