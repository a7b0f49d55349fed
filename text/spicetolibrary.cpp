#include "text/spicetolibrary.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/spicereader.h"
#include "compiler/subckt.h"
#include "core/chars.h"
#include "core/desktop.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textfile.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "shell/runstate.h"
#include "shell/ui/filetypes.h"
#include "text/editwnd.h"
#include "text/lbrdoc.h"
#include "text/lbrview.h"
#include "text/textdoc.h"

namespace text {

namespace {

const MessageRow kPrompts[] = {
    {kCmdSpiceTextToLibrary,
     "Translates the .MODEL statements of a SPICE text file into an LBR binary model library.\nConvert to Binary "
     "Library"},
};

// The filter "Model Library (*.LBR)".
constexpr int kLibraryFilter = 10123;
// Messages about single statements shown before the rest are only counted:
// a text of many bad statements must not ask for a click on each.
constexpr int kStatementMessagesShown = 5;
constexpr const char kMemoMark[] = "*** ";

// While the text is read, each message gets the file and line of the
// statement it is about, and only the first few are shown.
class tl_PlaceReporter final : public MessageReporter {
public:
    explicit tl_PlaceReporter(const char* file) : file_(file ? file : ""), next_(Reporter()), scope_(*this) {}
    tl_PlaceReporter(const tl_PlaceReporter&) = delete;
    tl_PlaceReporter& operator=(const tl_PlaceReporter&) = delete;

    void SetLine(int line) { line_ = line; }
    int Report(const MessageRequest& request) override {
        if (request.code() == kResultNoMemory) return next_.Report(request);
        if (++count_ > kStatementMessagesShown) return 0;
        std::string rows = "File:\t" + file_ + "\nLine:\t" + std::to_string(line_ + 1) + "\n";
        if (request.context()) rows += request.context();
        MessageRequest placed = request;
        placed.Context(rows.c_str());
        return next_.Report(placed);
    }
    void Beep() override { next_.Beep(); }

private:
    std::string file_;
    MessageReporter& next_;
    int line_ = 0;
    int count_ = 0;
    // Last: the reporter is complete before it takes the thread's messages.
    ThreadReporterScope scope_;
};

// The memo of the statement that begins at `start`: the line right above it
// when that reads "*** memo".
std::string tl_MemoAbove(std::string_view text, size_t start) {
    size_t lineStart = start;
    while (lineStart > 0 && text[lineStart - 1] != '\n') --lineStart;
    if (lineStart == 0) return {};
    size_t end = lineStart - 1;  // the line feed ending the line above
    size_t above = end;
    while (above > 0 && text[above - 1] != '\n') --above;
    std::string line(text.substr(above, end - above));
    if (line.rfind(kMemoMark, 0) != 0) return {};
    line.erase(0, sizeof kMemoMark - 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

struct tl_Statement {
    int row;
    int line;
    std::string memo;
};

void tl_Warn(const char* format, const char* a, const char* b = "") {
    Reporter().Report(FormattedMessage(format).Args(a, b));
}

// Whether two library models stand for the same model: same name (any case)
// and type, the MOSFET levels of a polarity being one type.
bool tl_SameModel(const LibraryModel& a, const LibraryModel& b) {
    return BaseMosType(a.ModelType) == BaseMosType(b.ModelType) && CompareNoCase(a.Name, b.Name) == 0;
}

// What the library keeps no place for in a model that goes in: parameter
// names the model type lacks (the parse noted them), text values (the file
// format holds numbers only) and LOT and DEV tolerances.
void tl_NoteLeftOut(const CircuitModels& models, const ModelRecord& record, const ModelTypeInfo& info, int row,
                    const char* name, int line, std::vector<LeftOutModelPart>& out) {
    for (int n = 0; n < models.Notes.Count; ++n) {
        const CompileNote& note = models.Notes.Entries[n];
        if (note.Row == row && note.Kind == kNoteUnknownParam)
            out.push_back({name, note.Text ? note.Text : "", "unknown parameter", line});
    }
    for (int i = 0; i < info.ParamCount; ++i) {
        const char* parameter = info.Params[i].Name;
        if (info.Params[i].Kind == kParamText && record.Given && record.Given[i])
            out.push_back({name, parameter, "text value", line});
        if (!record.Tolerances) continue;
        const bool lot = record.Tolerances[i].Lot != 0, dev = record.Tolerances[i].Dev != -1;
        if (lot || dev)
            out.push_back({name, parameter, lot && dev ? "LOT and DEV tolerances" : lot ? "LOT tolerance" : "DEV tolerance",
                           line});
    }
}

// The warning that ends a translation which left something out: the
// statements not translated, counted (each was told as it was read), and
// what the models translated lost, part by part with its line; a long list
// is cut so that the box stays on the screen.
void tl_WarnLeftOut(const SpiceModelTranslation& counts, const std::string& sourceName) {
    if (!counts.skipped && counts.leftOut.empty()) return;
    constexpr size_t kPartsListed = 20;
    std::string rows;
    if (!counts.leftOut.empty()) {
        rows = "File:\t" + sourceName + "\n";
        for (size_t i = 0; i < counts.leftOut.size() && i < kPartsListed; ++i) {
            const LeftOutModelPart& part = counts.leftOut[i];
            rows += "Line " + std::to_string(part.line + 1) + ":\t" + part.model + " " + part.parameter + ": " +
                    part.what + "\n";
        }
        if (counts.leftOut.size() > kPartsListed)
            rows += "More:\t" + std::to_string(counts.leftOut.size() - kPartsListed) + " more\n";
    }
    if (!counts.skipped) {
        Reporter().Report(
            FormattedMessage("%WA binary library has no place for these parts of the models of %s: they were left out.")
                .Args(sourceName)
                .Context(rows.c_str()));
        return;
    }
    std::string format = counts.skipped == 1 ? "%W%s .MODEL statement of %s was not translated."
                                             : "%W%s .MODEL statements of %s were not translated.";
    if (!counts.leftOut.empty())
        format += "\nA binary library has no place for these parts of the models translated: they were left out.";
    Reporter().Report(
        FormattedMessage(format.c_str()).Args(std::to_string(counts.skipped), sourceName).Context(rows.c_str()));
}

// A file's error: not every text of a load or write error names the file,
// the row does.
void tl_ReportFileError(int code, const char* path) {
    if (code == kResultShown) return;
    const std::string row = std::string("File:\t") + path + "\n";
    SetPendingText(path);
    Reporter().Report(Message(code).Args(path).Context(row.c_str()));
}

}  // namespace

int ReadSpiceTextModels(std::string_view text, const char* sourceName, ModelLibrary& library,
                        SpiceModelTranslation* result) {
    SpiceModelTranslation counts;
    CircuitModels* models = CreateCircuitModels(nullptr);
    if (!models) {
        Reporter().Report(Message(kResultNoMemory));
        return kResultShown;
    }
    int rc = 0;
    {
        tl_PlaceReporter place(sourceName);
        TextFile file;
        file.AttachMemory(const_cast<char*>(text.data()), static_cast<long>(text.size()), false);
        std::vector<tl_Statement> statements;
        std::string statement;
        int depth = 0;
        for (;;) {
            const int read = ReadSpiceLine(file, statement, kSpiceLineUpper | kSpiceLineNoTrailingComments);
            if (read == kResultEndOfSpiceText) break;
            if (read) {
                rc = kResultShown;
                break;
            }
            if (IsSubcktLine(statement.c_str())) {
                if (depth++ == 0) ++counts.subcircuits;
                continue;
            }
            if (IsEndsLine(statement.c_str())) {
                if (depth > 0) --depth;
                continue;
            }
            if (depth > 0 || CompareNoCaseN(statement.c_str(), ".MODEL", 6) != 0) continue;
            place.SetLine(file.statementLine);
            const int before = models->ModelStatements.Count;
            const StatementSource source{kSourceTextLine, 1, file.statementLine, 0};
            if (ParseModelStatement(models, statement.c_str(), source, 0, sourceName) != 0) {
                ++counts.skipped;
                continue;
            }
            // ".MODELS" and the like are no model statements.
            if (models->ModelStatements.Count == before) continue;
            statements.push_back(
                {before, file.statementLine, tl_MemoAbove(text, static_cast<size_t>(file.statementStart))});
        }
        // Resolved once all are read: an AKO base may stand below its user.
        for (const tl_Statement& s : statements) {
            if (rc) break;
            place.SetLine(s.line);
            ModelRecord* record = FindModel(models, s.row);
            if (!record) {
                ++counts.skipped;
                continue;
            }
            const ModelStatement* st = models->ModelStatements.At(s.row);
            const char* name = st && st->Name ? st->Name : "";
            const int type = record->ModelType;
            if (!IsLibraryModelType(type)) {
                const ModelTypeInfo* info = GetModelTypeInfo(type);
                tl_Warn("%WModel %s: a binary library keeps no %s models.", name, info ? info->Keyword : "");
                ++counts.skipped;
                continue;
            }
            if (std::strlen(name) > static_cast<size_t>(lbr::kNameChars)) {
                tl_Warn("%WModel %s: a binary library keeps names of at most 23 characters.", name);
                ++counts.skipped;
                continue;
            }
            LibraryModel* model = library.AddNewModel(type);
            if (!model) {
                rc = kResultShown;
                break;
            }
            CopyTextBounded(model->Name, name, sizeof model->Name);
            SanitizeModelName(type, model->Name);
            CopyTextBounded(model->Memo, s.memo.c_str(), sizeof model->Memo);
            // Texts have no place in the file format: those slots keep their defaults.
            const ModelTypeInfo* info = GetModelTypeInfo(type);
            for (int i = 0; i < info->ParamCount; ++i)
                if (info->Params[i].Kind != kParamText) model->Values[i] = record->Values[i];
            tl_NoteLeftOut(*models, *record, *info, s.row, model->Name, s.line, counts.leftOut);
            ++counts.added;
        }
    }
    DestroyCircuitModels(models);
    if (result) *result = counts;
    return rc;
}

void MergeTranslatedModels(ModelLibrary& into, ModelLibrary& from, SpiceModelTranslation* result) {
    int added = 0, replaced = 0;
    while (auto* model = static_cast<LibraryModel*>(from.Models.first)) {
        from.Models.Unlink(model);
        LibraryModel* old = nullptr;
        for (LibraryModel* m = into.First(); m && !old; m = ModelLibrary::Next(m))
            if (tl_SameModel(*m, *model)) old = m;
        if (old) {
            into.Models.InsertBefore(old, model);
            into.DeleteModel(old);
            ++replaced;
        } else {
            into.Models.Append(model);
            ++added;
        }
    }
    into.Modified = 1;
    if (result) {
        result->added = added;
        result->replaced = replaced;
    }
}

int TranslateTextToLibrary(CTxtDoc& document, const char* libraryPath, SpiceModelTranslation* result) {
    SpiceModelTranslation counts;
    if (result) *result = counts;
    if (!libraryPath || !*libraryPath) return kResultShown;
    const std::string sourceName = document.PathName();
    CTxtEditWnd* editor = document.Editor();
    const std::string_view text = editor ? editor->Buffer().Text() : std::string_view();

    ModelLibrary incoming;
    int rc = 0;
    {
        BusyCursor wait;
        rc = ReadSpiceTextModels(text, sourceName.c_str(), incoming, &counts);
    }
    if (result) *result = counts;
    if (rc) return kResultShown;
    if (!incoming.First()) {
        tl_Warn("%WNo model of %s was translated: %s was not written.", sourceName.c_str(), libraryPath);
        return kResultShown;
    }

    // An open window of the library takes the models (its own edits are
    // written with them); a closed library file is read first so that its
    // models stay.
    CLBRDoc* open = FindOpenLibraryDocument(libraryPath);
    ModelLibrary closed;
    if (!open && access(libraryPath, F_OK) == 0) {
        if (const int loaded = LoadModelLibrary(closed, libraryPath, false)) {
            tl_ReportFileError(loaded, libraryPath);
            return kResultShown;
        }
    }
    const int skipped = counts.skipped, subcircuits = counts.subcircuits;
    MergeTranslatedModels(open ? open->library : closed, incoming, &counts);
    counts.skipped = skipped;
    counts.subcircuits = subcircuits;
    if (result) *result = counts;

    CLBRView* view = nullptr;
    if (open) {
        open->SetDirty(1);
        if (open->SaveToFile(libraryPath) != 0) return kResultShown;
        view = dynamic_cast<CLBRView*>(open->MainView());
        if (view) view->ShowLibrary();
    } else {
        if (const int saved = SaveModelLibrary(closed, libraryPath)) {
            tl_ReportFileError(saved, libraryPath);
            return kResultShown;
        }
        view = OpenModelLibraryWindow(libraryPath);
    }
    if (view) view->ShowFrameMaximized();

    char fileName[kPathNameSize] = {};
    GetFileName(fileName, libraryPath);
    std::string status = std::to_string(counts.added + counts.replaced) + " models translated into " + fileName;
    if (counts.replaced) status += " (" + std::to_string(counts.replaced) + " replaced)";
    StatusBar().SetStatusText(status.c_str());
    tl_WarnLeftOut(counts, sourceName);
    return 0;
}

void RunTextToLibraryCommand(CTxtView& view) {
    auto* document = dynamic_cast<CTxtDoc*>(view.GetDocument());
    if (!document || RunState().activeAnalysis != -1) return;
    char path[kPathNameSize] = {};
    CopyTextBounded(path, document->PathName(), sizeof path);
    if (path[0]) {
        if (char* dot = FindExtension(path)) *dot = 0;
        ChangeExtension(path, "LBR", sizeof path);
    }
    if (ShowAddToFileDialog(&view, path, sizeof path, kLibraryFilter, "SPICE Text File to Binary Library") != 1 ||
        !path[0])
        return;
    TranslateTextToLibrary(*document, path);
}

void RegisterTextToLibraryMessages() {
    RegisterMessages(kPrompts, static_cast<int>(sizeof kPrompts / sizeof kPrompts[0]));
}

}  // namespace text
