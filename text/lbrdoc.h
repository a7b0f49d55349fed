// Binary model libraries (LBR files) as documents: the model list of one
// library file, the model type and model the editor window shows, and the
// editing operations behind its buttons. The same document serves without a
// window (Find, Copy into a closed library) and, in text mode, as the editor
// of one model's parameter texts for a host dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/iodoc.h"
#include "models/binlib.h"

class CCTDoc;

namespace lbr {
constexpr int kSlotCount = 110;          // parameter rows of the editor window
constexpr int kNameChars = 23;           // longest model name
constexpr int kMemoChars = 40;           // longest memo a field commit keeps
constexpr int kMsgDeletePart = 14062;    // "Delete Part %s"
constexpr int kMsgNoItemsFound = 15049;  // "%WNo items found."
// Registers the library window's messages; once at start-up.
void RegisterLibraryMessages();
}  // namespace lbr

// Whether the type has a list in the editor's type box: analog types with
// parameters, except LPNP and the BSIM4 and EKV rows (those are edited as
// texts only, yet a library may hold them and they are shown when they are
// the largest group).
bool IsLibraryTypeBoxType(int type);
// Whether models of the type live in libraries at all (analog, with parameters).
bool IsLibraryModelType(int type);

class CLBRDoc : public CIODoc {
public:
    CLBRDoc();
    ~CLBRDoc() override;

    // ---- files
    // Writes the library through a temporary file; a failure is reported and
    // the document stays modified.
    int SaveToFile(const char* path) override;
    CIODoc* ReloadFromFile() override;
    // Replaces the models by the file's (under the wait cursor): 0, or the
    // load's code after reporting it (`report`). The document is unmodified
    // afterwards either way; after an error it is empty.
    int ReadFromPath(const char* path, bool report = true);
    // Appends the file's models after the document's own: 0 (document
    // modified), or the load's code (reported) with the document unchanged.
    int MergeFile(const char* path);

    // ---- the shown type and model
    // The analog type other than LPNP with the most models (first in table
    // order on ties); the first analog type for an empty library.
    int LargestType() const;
    // Sets the shown type (and its parameter count); the model index goes to 0.
    void SetCurrentType(int type);
    int CountOfCurrentType() const { return CountLibraryModelsOfType(library, CurrentType); }
    LibraryModel* ModelOfCurrentType(int n) const { return NthLibraryModelOfType(library, CurrentType, n); }
    // The selected model of the shown type, null when the type has none.
    LibraryModel* SelectedModel() const { return ModelOfCurrentType(CurrentModel); }

    // ---- edits (each marks the document modified when it changes anything)
    // A new unnamed model of the shown type at the end, every value at its
    // default; it becomes the selected model. Null when it cannot be made.
    LibraryModel* AddModel();
    // Deletes the selected model; the one before it (the first when the first
    // went) becomes selected. False when nothing was selected.
    bool DeleteSelectedModel();
    // Removes unnamed and repeated models and sorts the list.
    void Pack();
    // A name field's text: cleaned for the model's type, stored; 1 when it
    // differed from the stored name.
    int SetModelName(LibraryModel* model, const char* text);
    // A memo field's text (cut to 40 characters): 1 when it changed.
    int SetModelMemo(LibraryModel* model, const char* text);
    // A parameter field's text, in library or text mode: 1 when the stored
    // value (or text) changed; 0 for no change or a refused text (reported).
    int SetParamFromText(int index, LibraryModel* model, const char* text);

    // ---- text mode
    // Makes the document the editor of one model's parameter texts: one text
    // per parameter of the type (missing ones empty), defines taken from the
    // owner circuit. The document holds one model of the type.
    void EnterTextMode(int type, const std::vector<std::string>& texts, CCTDoc* owner);
    bool IsTextMode() const { return ParamTexts.has_value(); }

    // ---- fields
    ModelLibrary library;            // the model list, in file order
    int32_t CurrentType = 0;         // the model type shown
    int32_t ShownParamCount = 0;     // its parameter count
    CCTDoc* OwnerCircuit = nullptr;  // text mode only
    int32_t CurrentModel = 0;        // index among the models of CurrentType
    int32_t SlotCount = lbr::kSlotCount;
    std::optional<std::vector<std::string>> ParamTexts;  // set in text mode
    int32_t ListTop = 0;                                 // top of the name list (view pixels)
    int32_t LastCommitChanged = 0;                       // result of the last parameter commit

private:
    int CommitNumber(int index, LibraryModel* model, const char* valueText, bool textMode, double* value);
};

// A windowless library document (the caller deletes it).
CLBRDoc* CreateLibraryDocument();
// The open library document of the path (compared as full paths), or null.
CLBRDoc* FindOpenLibraryDocument(const char* path);

// The first model of the type whose name equals `name` (blanks trimmed, any
// case); null for a name of more than 23 characters.
LibraryModel* FindLibraryModelByName(const ModelLibrary& library, const char* name, int type);
// The first model of the type whose name matches the pattern (* and ?, any
// case); null for a pattern of more than 23 characters.
LibraryModel* FindLibraryModelByPattern(const ModelLibrary& library, const char* pattern, int type);
// A value as the editor shows it: numbers formatted, a character, a text.
std::string FormatLibraryParamText(int type, int index, const double* value);
// Makes `name` unique among the type's models: stem1, stem2, ...; a name of
// 23 characters or more that is taken becomes "new" (then new1, ...).
void MakeUniqueModelName(const ModelLibrary& library, std::string& name, int type);

// Copies the model of `type` named `modelName` from the source into the
// library file at `targetPath`: into its open document when there is one,
// else into the file itself (loaded, extended and written back). A copy into
// the source itself is named with "_copy". 0 with `copiedName` set; 1 when
// the source holds no such model; else the load or save code (reported).
// `target` receives the open document the model went into (null for a file).
int CopyLibraryModel(CLBRDoc& source, const char* modelName, int type, const char* targetPath, std::string* copiedName,
                     CLBRDoc** target);

// The SPICE text of the library: a header naming the file, company and user,
// the stamp, then every named analog model except LPNP in table order as a
// .MODEL statement (its memo above it as "*** memo"). Lines end in "\n".
std::string LibraryToSpiceText(const ModelLibrary& library, const char* outputPath);
// Writes LibraryToSpiceText to the path (through a temporary file) and shows
// it in a text window (not in batch runs): 0, or 15055 after reporting.
int TranslateLibraryToSpiceText(const CLBRDoc& document, const char* outputPath);
