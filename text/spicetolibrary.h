// File > Translate > SPICE Text File to Binary Library, the command of a text
// window: the models of the text's .MODEL statements go into a binary model
// library (LBR) file. An existing library keeps its models; a model of the
// same name and kind (the MOSFET levels count as one kind) is replaced by the
// text's. The library is written through a temporary file and shown in its
// window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/binlib.h"

class CTxtDoc;
class CTxtView;

namespace text {

constexpr int kCmdSpiceTextToLibrary = 18502;

// A part of a translated model's statement that a binary library has no
// place for: a LOT or DEV tolerance, a parameter the model type does not
// have, a text value.
struct LeftOutModelPart {
    std::string model;
    std::string parameter;
    std::string what;  // "LOT tolerance", "unknown parameter", ...
    int line = 0;      // the statement's line, from 0
};

// What a translation did.
struct SpiceModelTranslation {
    int added = 0;        // models new to the library
    int replaced = 0;     // models that took the place of one of the same name and kind
    int skipped = 0;      // .MODEL statements left out, each told with its file and line
    int subcircuits = 0;  // .SUBCKT blocks passed over with the statements inside them
    // Of the models translated, what was left out, in text order: told in the
    // warning that ends the translation.
    std::vector<LeftOutModelPart> leftOut;
};

// Reads a SPICE text statement by statement and appends to `library` the model
// of every .MODEL statement outside .SUBCKT blocks, in text order: its name,
// its resolved parameter values (AKO bases found anywhere in the text) and as
// memo a comment line "*** memo" right above it, as the library's own SPICE
// text writes it. A statement that does not parse or resolve, whose name is
// longer than a library keeps, or whose model type binary libraries do not
// keep is left out and told, naming `sourceName` and its line; of a model
// that goes in, what the library has no place for is listed in
// `result->leftOut`. 0, or 15055 after a reported shortage of memory.
int ReadSpiceTextModels(std::string_view text, const char* sourceName, ModelLibrary& library,
                        SpiceModelTranslation* result);

// Moves every model of `from` into `into`: one that has a model of the same
// name (any case) and kind there takes its place, the others go to the end.
void MergeTranslatedModels(ModelLibrary& into, ModelLibrary& from, SpiceModelTranslation* result);

// The translation of the document's text into the library file at the path:
// the library's open window, else the file (when there is one) is extended
// and written, and the library shown in its window, maximised. Nothing is
// written when the text has no model to translate or the file is no library.
// 0, or 15055 after reporting.
int TranslateTextToLibrary(CTxtDoc& document, const char* libraryPath, SpiceModelTranslation* result = nullptr);

// The command: proposes the document's path with the extension LBR in a file
// dialog, then translates into the file chosen.
void RunTextToLibraryCommand(CTxtView& view);

// Registers the command's prompt; once at start-up.
void RegisterTextToLibraryMessages();

}  // namespace text
