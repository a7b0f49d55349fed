/*
 * Keeps one binary model library in memory and does the work behind its window: loading, saving,
 * merging, editing single values, copying a model to another library and writing the models out as
 * SPICE statements. Edits act on the model picked by CurrentType together with CurrentModel, an
 * index that counts models of that type alone, so the two have to change together. Field texts
 * pass through SetParamFromText and CommitNumber before a value is stored. A failed save,
 * translation or write-back of a copy shows its error on the spot and returns kResultShown, which
 * tells the caller to stay quiet.
 */
#include "text/lbrdoc.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "compiler/support.h"
#include "core/chars.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "document/partmodels.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "shell/document.h"
#include "text/textdoc.h"

namespace {

const MessageRow kLibraryMessages[] = {
    {lbr::kMsgDeletePart, "Delete Part %s"},
    {lbr::kMsgNoItemsFound, "%WNo items found."},
};

std::string lb_Trimmed(const char* text) {
    // A null or blank text comes back empty. Line ends are cut at the end only: " Q1 \r\n" becomes
    // "Q1".
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The value part of a parameter text in text mode: the braced expression when
// there is one (so that a remark after it is left out), else the text before
// the first blank.
std::string lb_ValuePart(const std::string& text) {
    const size_t open = text.find('{');
    if (open != std::string::npos) {
        const size_t close = text.find('}', open);
        // With no closing brace the expression runs to the end of the text: "{A*2} note" gives
        // "{A*2}", while "{A*2" is returned whole. The braces are kept because CommitNumber looks
        // for the opening one.
        return text.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    const size_t blank = text.find_first_of(" \t");
    return blank == std::string::npos ? text : text.substr(0, blank);
}

std::string lb_Formatted(const double* value) {
    char buffer[32];
    FormatParamValue(buffer, sizeof buffer, value);
    return buffer;
}

// A file's error, the path as the message's name.
void lb_ReportFileError(int code, const char* path, CDoc* document) {
    // kResultShown means the user has already seen this error, so it is not reported twice.
    if (code == kResultShown) return;
    SetPendingText(path);
    Reporter().Report(Message(code).Args(path).Document(document));
}

// Moves every model of `from` to the end of `to`, keeping their order.
void lb_AppendModels(ModelLibrary& to, ModelLibrary& from) {
    // The head is read anew on each pass because Unlink takes it off; the loop ends when `from` is
    // empty. The models are moved, not copied, so `from` no longer holds them afterwards.
    while (PoolItem* item = from.Models.first) {
        from.Models.Unlink(item);
        to.Models.Append(item);
    }
}

}  // namespace

void lbr::RegisterLibraryMessages() {
    RegisterMessages(kLibraryMessages, static_cast<int>(sizeof kLibraryMessages / sizeof kLibraryMessages[0]));
}

bool IsLibraryModelType(int type) {
    const ModelTypeInfo* info = GetModelTypeInfo(type);
    // A type without a table entry gives null and counts as no library type.
    return info && info->DigitalClass == 0 && info->ParamCount > 0;
}

// The excluded block is a range of type numbers, so it depends on the order of the constants: a
// type numbered between kModelLpnp and kModelEkvP is left out of the box as well.
bool IsLibraryTypeBoxType(int type) { return IsLibraryModelType(type) && (type < kModelLpnp || type > kModelEkvP); }

// ---- the document ------------------------------------------------------------------------------

CLBRDoc::CLBRDoc() : CIODoc(kDocLibrary) { SetCurrentType(LargestType()); }

CLBRDoc::~CLBRDoc() { library.DeleteAllModels(); }

int CLBRDoc::SaveToFile(const char* path) {
    const int rc = SaveModelLibrary(library, path);
    if (rc) {
        // The old file is whole; the edits are still only here.
        SetDirty(1);
        lb_ReportFileError(rc, path, this);
        return kResultShown;
    }
    SetDirty(0);
    return 0;
}

CIODoc* CLBRDoc::ReloadFromFile() {
    // The old models are gone even when the load fails, so null leaves an empty document, not the
    // former one. On success OnInitialUpdate makes the view choose a type and refill its controls
    // from the new models.
    if (ReadFromPath(pathName) != 0) return nullptr;
    if (mainView) mainView->OnInitialUpdate();
    return this;
}

int CLBRDoc::ReadFromPath(const char* path, bool report) {
    library.DeleteAllModels();
    int rc = 0;
    {
        BusyCursor wait;
        rc = LoadModelLibrary(library, path, report);
    }
    // Both marks are cleared, the document's and the library's own, so that a fresh load does not
    // look like an edit.
    SetDirty(0);
    library.Modified = 0;
    // LargestType counts the models just loaded, so this has to follow the load. It also puts the
    // selection back to the first model, as the old index means nothing in the new list.
    SetCurrentType(LargestType());
    return rc;
}

int CLBRDoc::MergeFile(const char* path) {
    // Loading into a separate library lets an error return before the document's own models are
    // touched. Repeated names are not looked for here; removing them is left to Pack.
    ModelLibrary other;
    int rc = 0;
    {
        BusyCursor wait;
        rc = LoadModelLibrary(other, path, true);
    }
    if (rc) return rc;
    lb_AppendModels(library, other);
    SetDirty(1);
    CurrentModel = 0;
    return 0;
}

int CLBRDoc::LargestType() const {
    int counts[kModelTypeCount] = {};
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m))
        if (m->ModelType >= 0 && m->ModelType < kModelTypeCount) ++counts[m->ModelType];
    int best = -1;
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!IsLibraryModelType(type) || type == kModelLpnp) continue;
        // The first eligible type is taken even with a count of 0, which gives an empty library a
        // type to show. After that only a strictly larger count wins: with counts 3, 7, 7 the
        // second type is chosen and the third does not replace it.
        if (best < 0 || counts[type] > counts[best]) best = type;
    }
    return best < 0 ? 0 : best;
}

void CLBRDoc::SetCurrentType(int type) {
    CurrentType = type;
    // The count is stored with the type because layout, scrolling and text mode use it as the
    // limit for parameter indexes. Setting CurrentType alone would leave the old type's limit in
    // force.
    ShownParamCount = ModelParamCount(type);
    CurrentModel = 0;
}

LibraryModel* CLBRDoc::AddModel() {
    LibraryModel* model = library.AddNewModel(CurrentType);
    if (!model) return nullptr;
    model->Name[0] = 0;
    model->Memo[0] = 0;
    SetDirty(1);
    // The new model is the last of its type, so its index is the count less one: with four models
    // there before, it becomes number 4, counted from 0.
    CurrentModel = CountOfCurrentType() - 1;
    return model;
}

bool CLBRDoc::DeleteSelectedModel() {
    LibraryModel* model = SelectedModel();
    if (!model) return false;
    SetDirty(1);
    library.DeleteModel(model);
    // Deleting number 3 selects number 2; deleting number 0 selects whatever is now first. `model`
    // must not be used from here on.
    CurrentModel = CurrentModel > 0 ? CurrentModel - 1 : 0;
    return true;
}

void CLBRDoc::Pack() {
    CleanUpModelLibrary(library);
    SetDirty(1);
    // Models may have been removed or moved, so an index or pointer taken before packing no longer
    // holds.
    CurrentModel = 0;
}

int CLBRDoc::SetModelName(LibraryModel* model, const char* text) {
    if (!model) return 0;
    char name[kLibraryNameSize] = {};
    CopyTextBounded(name, text ? text : "", sizeof name);
    // The text is cut and cleaned before it is compared, so a typed text that cleans up to the
    // stored name is no edit.
    SanitizeModelName(model->ModelType, name);
    const int changed = std::strcmp(name, model->Name) != 0 ? 1 : 0;
    if (changed) SetDirty(1);
    std::memcpy(model->Name, name, sizeof name);
    return changed;
}

int CLBRDoc::SetModelMemo(LibraryModel* model, const char* text) {
    if (!model) return 0;
    char memo[lbr::kMemoChars + 1] = {};
    CopyTextBounded(memo, text ? text : "", sizeof memo);
    // Compared after the cut to 40 characters, so extra characters typed beyond them do not mark
    // the document.
    const int changed = std::strcmp(memo, model->Memo) != 0 ? 1 : 0;
    if (changed) SetDirty(1);
    CopyTextBounded(model->Memo, memo, sizeof model->Memo);
    return changed;
}

// The value of a numeric field's text: "undefined" stands for the unset value
// only where the parameter's default is unset; elsewhere the text must be a
// value. 0 with `value` set, or 15055 after a reported refusal.
int CLBRDoc::CommitNumber(int index, LibraryModel* model, const char* valueText, bool textMode, double* value) {
    // SetParamFromText has already checked that `index` names a parameter of the type, so `info`
    // is not null here.
    const ModelParamInfo* info = GetModelParamInfo(model ? model->ModelType : CurrentType, index);
    const int type = model ? model->ModelType : CurrentType;
    if (IsUnsetValue(info->Default.number) && CompareNoCase(valueText, kUnsetValueText) == 0) {
        *value = kUnsetValue;
    } else {
        std::string text = valueText;
        if (textMode && !text.empty() && text.front() == '{') {
            // The braces only mark the expression.
            text = text.substr(1, text.size() > 1 && text.back() == '}' ? text.size() - 2 : std::string::npos);
        }
        if (textMode && OwnerCircuit) text = PartModels().SubstituteDefines(OwnerCircuit, nullptr, text);
        int error = 0;
        // Quietly: a refusal is told below, naming the field.
        *value = EvaluateNumericText(text.c_str(), &error, 0);
        // A text that is no value would otherwise be stored as 0 without a word.
        if (error || text.empty() || !std::isfinite(*value)) {
            Reporter().Report(MessageRequest()
                                  .Format("%E'%s' is not a valid value for parameter %s.")
                                  .Args(valueText)
                                  .Args(info->Name)
                                  .Document(this));
            return kResultShown;
        }
    }
    // A text that evaluates must still pass the parameter's own check; a refusal there ends as
    // kResultShown too.
    if (CheckModelParamValue(this, 1, index, type, value, nullptr, false) != 0) return kResultShown;
    return 0;
}

int CLBRDoc::SetParamFromText(int index, LibraryModel* model, const char* rawText) {
    const int type = model ? model->ModelType : CurrentType;
    const ModelParamInfo* info = GetModelParamInfo(type, index);
    if (!info) return 0;
    const char* text = rawText ? rawText : "";
    if (IsTextMode()) {
        std::vector<std::string>& texts = *ParamTexts;
        if (static_cast<size_t>(index) >= texts.size()) texts.resize(static_cast<size_t>(index) + 1);
        const std::string trimmed = lb_Trimmed(text);
        // Unchanged text returns before it is evaluated, so merely leaving a field raises no
        // message about a text stored earlier.
        if (trimmed == texts[static_cast<size_t>(index)]) return 0;
        if (info->Kind == kParamText) {
            texts[static_cast<size_t>(index)] = trimmed;
            return 0;
        }
        double value = 0;
        // Only the value part is evaluated, but the whole trimmed text is stored, remark included.
        // A refusal returns before the store, so the old text stays. An empty text skips the check
        // and clears the entry.
        if (!trimmed.empty()) {
            if (CommitNumber(index, model, lb_ValuePart(trimmed).c_str(), true, &value) != 0) return 0;
            if (model && info->Kind == kParamNumber) model->Values[index] = value;
        }
        texts[static_cast<size_t>(index)] = trimmed;
        SetDirty(1);
        return 1;
    }
    if (!model) return 0;
    double* slot = &model->Values[index];
    switch (info->Kind) {
    case kParamNumber: {
        const std::string trimmed = lb_Trimmed(text);
        double value = 0;
        if (CommitNumber(index, model, trimmed.c_str(), false, &value) != 0) return 0;
        // The bits are compared, which also works for values that do not equal themselves. The
        // modified mark goes by the displayed text instead: a difference too small to show is
        // stored without setting it.
        const bool differs = std::memcmp(&value, slot, sizeof value) != 0;
        if (differs && lb_Formatted(&value) != lb_Formatted(slot)) SetDirty(1);
        *slot = value;
        return differs ? 1 : 0;
    }
    case kParamChar: {
        // Only the first character counts, in upper case; an empty field gives the terminating 0.
        const char c = UpperChar(text[0]);
        if (c == ModelSlotChar(slot)) return 0;
        SetModelSlotChar(slot, c);
        SetDirty(1);
        return 1;
    }
    default:
        // Library models hold numbers only: the file format keeps no texts.
        return 0;
    }
}

void CLBRDoc::EnterTextMode(int type, const std::vector<std::string>& texts, CCTDoc* owner) {
    library.DeleteAllModels();
    // The order matters: SetCurrentType sets the count that ParamTexts is resized to. The one
    // model added below gives SelectedModel something to return, without which the view shows no
    // rows.
    SetCurrentType(type);
    OwnerCircuit = owner;
    ParamTexts = texts;
    ParamTexts->resize(static_cast<size_t>(ShownParamCount));
    library.AddNewModel(type);
    library.Modified = 0;
}

CLBRDoc* CreateLibraryDocument() { return new CLBRDoc(); }

CLBRDoc* FindOpenLibraryDocument(const char* path) {
    char full[kPathNameSize] = {};
    CopyTextBounded(full, path ? path : "", sizeof full);
    // FindOrOpenModelLibraryWindow completes a path in the same way before opening it, so the two
    // full paths can be compared letter for letter.
    if (MakeFullPath(full, kPathLibrary) != 0) return nullptr;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
        if (d->Kind() != kDocLibrary || d->IsClosing()) continue;
        if (std::strcmp(d->PathName(), full) == 0) return dynamic_cast<CLBRDoc*>(d);
    }
    return nullptr;
}

// ---- look-ups and names ------------------------------------------------------------------------

LibraryModel* FindLibraryModelByName(const ModelLibrary& library, const char* name, int type) {
    const std::string wanted = lb_Trimmed(name);
    if (wanted.size() > static_cast<size_t>(lbr::kNameChars)) return nullptr;
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m))
        if (m->ModelType == type && CompareNoCase(m->Name, wanted.c_str()) == 0) return m;
    return nullptr;
}

LibraryModel* FindLibraryModelByPattern(const ModelLibrary& library, const char* pattern, int type) {
    const std::string wanted = lb_Trimmed(pattern);
    if (wanted.size() > static_cast<size_t>(lbr::kNameChars)) return nullptr;
    // WildcardMatch returns 0 for a match, as a string comparison does for equality.
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m))
        if (m->ModelType == type && WildcardMatch(wanted.c_str(), m->Name) == 0) return m;
    return nullptr;
}

std::string FormatLibraryParamText(int type, int index, const double* value) {
    const ModelParamInfo* info = GetModelParamInfo(type, index);
    if (!info || !value) return {};
    switch (info->Kind) {
    case kParamNumber: return lb_Formatted(value);
    case kParamChar: {
        const char c = ModelSlotChar(value);
        return c ? std::string(1, c) : std::string();
    }
    default: {
        const char* text = ModelSlotText(value);
        return text ? text : "";
    }
    }
}

void MakeUniqueModelName(const ModelLibrary& library, std::string& name, int type) {
    std::string stem = name;
    int counter = 0;
    // With "R1" taken the next tries are "R11" and "R12", since numbers are added to the stem and
    // not to the last try. When the stem changes to "new", the counter runs on from where it was.
    while (FindLibraryModelByName(library, name.c_str(), type)) {
        if (name.size() >= static_cast<size_t>(lbr::kNameChars)) {
            name = stem = "new";
        } else {
            name = stem + std::to_string(++counter);
        }
    }
}

int CopyLibraryModel(CLBRDoc& source, const char* modelName, int type, const char* targetPath, std::string* copiedName,
                     CLBRDoc** target) {
    if (target) *target = nullptr;
    // An open target is changed in memory and left modified for its window to save; writing the
    // file directly would be undone by that window's next save. Otherwise a temporary document
    // holds the file's models and is deleted on return.
    CLBRDoc* open = FindOpenLibraryDocument(targetPath);
    std::unique_ptr<CLBRDoc> windowless;
    if (!open) {
        windowless.reset(CreateLibraryDocument());
        if (const int rc = windowless->ReadFromPath(targetPath, true)) return rc;
    }
    CLBRDoc& into = open ? *open : *windowless;
    const LibraryModel* from = FindLibraryModelByName(source.library, modelName, type);
    if (!from) {
        // Nothing to copy; a windowless target goes back as it came.
        return 1;
    }
    LibraryModel* copy = into.library.AddNewModel(type);
    if (!copy) return kResultShown;
    // The new model is unnamed, so the name search below does not meet it.
    std::memcpy(copy->Values, from->Values, sizeof(double) * static_cast<size_t>(ModelParamCount(type)));
    CopyTextBounded(copy->Memo, from->Memo, sizeof copy->Memo);
    std::string name = from->Name;
    // 18 characters plus the 5 of "_copy" make 23, the longest name allowed.
    if (&into == &source) name = name.substr(0, 18) + "_copy";
    MakeUniqueModelName(into.library, name, type);
    CopyTextBounded(copy->Name, name.c_str(), sizeof copy->Name);
    into.SetDirty(1);
    if (copiedName) *copiedName = name;
    if (windowless) {
        if (const int rc = SaveModelLibrary(windowless->library, targetPath)) {
            lb_ReportFileError(rc, targetPath, nullptr);
            return kResultShown;
        }
    }
    if (target) *target = open;
    return 0;
}

// ---- translation to SPICE text -----------------------------------------------------------------

std::string LibraryToSpiceText(const ModelLibrary& library, const char* outputPath) {
    std::string out;
    char fileName[kPathNameSize] = {};
    GetFileName(fileName, outputPath ? outputPath : "");
    out += "*****\n* ";
    out += fileName;
    out += " ";
    out += CompanyName();
    out += " ";
    out += UserName();
    out += "\n";
    char stamp[128] = {};
    FormatDateTimeStamp(stamp, true, sizeof stamp);
    if (stamp[0]) {
        out += "* ";
        out += stamp;
        out += "\n";
    }
    out += "*****\n";
    // The list is walked once for each type, which groups the statements by type and keeps library
    // order inside a group.
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!IsLibraryModelType(type) || type == kModelLpnp) continue;
        const int count = ModelParamCount(type);
        for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m)) {
            if (m->ModelType != type || !m->Name[0]) continue;
            if (m->Memo[0]) {
                out += "*** ";
                out += m->Memo;
                out += "\n";
            }
            char* statement =
                WriteModelStatement(type, kWriteContinuation, m->Values, count, m->Name, nullptr, nullptr);
            if (statement) {
                // The statement is this function's to free. Carriage returns are dropped so that
                // its lines end like the rest.
                for (const char* p = statement; *p; ++p)
                    if (*p != '\r') out += *p;
                MemFree(statement);
            }
            out += "\n";
        }
    }
    return out;
}

int TranslateLibraryToSpiceText(const CLBRDoc& document, const char* outputPath) {
    std::string text;
    {
        BusyCursor wait;
        text = LibraryToSpiceText(document.library, outputPath);
    }
    if (const int rc = ReplaceFileContents(outputPath, text)) {
        lb_ReportFileError(rc, outputPath, nullptr);
        return kResultShown;
    }
    if (!BatchMode()) {
        // A window already showing an earlier translation shows the new text.
        ReloadOpenTextDocument(outputPath);
        // `result` is not looked at: the translation counts as done once the file is written,
        // whether or not a window shows it.
        int result = 0;
        OpenTextFile(outputPath, kOpenTextMaximized, &result);
    }
    return 0;
}
