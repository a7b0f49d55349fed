/*
 * Gives a text window its view and its document, and moves text files between disk and the editor.
 * On loading, the bytes are read whole, their line-end style is noted, the trailer is split off
 * and turned into fonts, colours and dialect, and the rest goes into the edit buffer; saving runs
 * the same path backwards. Opening by path, reloading and showing a finished report all end in
 * `LoadTextFile`. Errors travel as result codes: once a message has been shown the code becomes
 * `kResultShown`, so callers further up do not report it again. The view keeps no text of its own
 * and reaches the editor of the current page through the document.
 */
#include "text/textdoc.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/cmdline.h"
#include "core/fontspec.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "core/textfile.h"
#include "document/iodoc.h"
#include "platform/ui/print.h"
#include "schematic/circuitprops.h"
#include "shell/modes.h"
#include "shell/runstate.h"
#include "shell/ui/colortable.h"
#include "shell/ui/menus.h"
#include "text/editwnd.h"
#include "text/spicetolibrary.h"
#include "text/textprint.h"
#include "text/trailer.h"

namespace {

// The colour-table row of an RGB value: the row of that colour, else the one
// that differs from it in the fewest bits.
int td_ColorIndexFromRgb(uint32_t rgb) {
    // 33 is more than the 24 bits that can differ, so the first existing row is always taken. The
    // comparison is strict: among equally close rows the lowest index wins, and an exact match (0
    // bits) cannot be displaced. Row FE0000 is 1 bit from FF0000 and beats row 000000, which is 8
    // bits away. An empty table gives 0.
    int best = 0, bestBits = 33;
    for (int i = 0; i < 72; ++i) {
        const ColorTableRow* row = GetColorRow(i);
        if (!row) continue;
        const int bits = std::popcount((row->color ^ rgb) & 0xFFFFFFu);
        if (bits < bestBits) best = i, bestBits = bits;
    }
    return best;
}

// Inverse of the lookup above, used for the editor and the trailer; a missing row gives 0, which
// is black.
uint32_t td_RowRgb(int index) {
    const ColorTableRow* row = GetColorRow(index);
    return row ? (row->color & 0xFFFFFFu) : 0;
}

// Code 0 and `kResultShown` pass through untouched; any other code is reported once and comes back
// as `kResultShown`. Callers must therefore keep the returned value, not the code they passed in.
int td_ReportFileError(int code, const char* path) {
    if (code == 0 || code == kResultShown) return code;
    // Messages such as "File not found" name the pending text: it must be this
    // file, not whatever was read last (the settings file at start-up).
    SetPendingText(path ? path : "");
    Reporter().Report(Message(code).Args(path ? path : ""));
    return kResultShown;
}

}  // namespace

// ---- the view --------------------------------------------------------------------------------

int CTxtView::PrintText() {
    auto* doc = dynamic_cast<CTxtDoc*>(GetCTDoc());
    CTxtEditWnd* editor = doc ? doc->Editor() : nullptr;
    if (!editor) return 0;
    platform::PrintSettings settings;
    settings.page.title = doc->PathName();
    // Without a printer the pages go to a PDF beside the text. The search stops at the last dot or
    // slash, so a dot in a folder name is not taken for an extension: /a/net.cir gives /a/net.pdf,
    // while /a.b/net gives /a.b/net.pdf.
    if (platform::ListPrinters().empty()) {
        std::string pdf = doc->PathName();
        const size_t dot = pdf.find_last_of("./");
        if (dot != std::string::npos && pdf[dot] == '.') pdf.resize(dot);
        settings.outputFile = pdf + ".pdf";
    }
    return PrintTextPages(editor->Buffer(), TextPrintStyleOf(*editor), settings);
}

// All page editors share the one client area, so the others are hidden before the current one is
// sized to fill it. It is shown without activation, because a mere resize must not take the
// keyboard from another window.
void CTxtView::LayoutEditors() {
    auto* doc = dynamic_cast<CTxtDoc*>(GetCTDoc());
    if (!doc) return;
    CTxtEditWnd* shown = doc->Editor();
    for (int i = 0; i < doc->PageCount(); ++i) {
        CTxtEditWnd* editor = doc->Page(i)->editor;
        if (!editor || !editor->Exists() || editor == shown) continue;
        editor->Show(platform::show::Hide);
    }
    if (shown && shown->Exists()) {
        shown->Move(ClientRect());
        shown->Show(platform::show::ShowNoActivate);
    }
}

void CTxtView::ShowProperties() {
    auto* doc = dynamic_cast<CTxtDoc*>(GetDocument());
    if (!doc) return;
    // The box "Save Options to File" keeps the colours and the dialect in
    // the file's trailer.
    schematic::ShowCircuitProperties(*this, &doc->keepDisplaySettings);
}

namespace {

// The modes a text window answers: not those the plot windows serve (Scale,
// Cursor, the tags and 17566), nor Graphics, whose popup every view opens
// alike, nor the modes not built yet (greyed by the program's chain until
// they are).
bool td_IsTextMode(int id) {
    // Graphics is left out here so that `OnCommand` hands it to the base view; `OnUpdateCommand`
    // adds it back by hand for greying.
    return shell::IsModeCommand(id) && id != 17566 && id != 17576 && id != 17577 && (id < 17581 || id > 17583) &&
           id != viewcmd::ModeGraphics && !IsUnbuiltCommand(id);
}

shell::ModeUpdate td_ModeState(const CDoc& doc, int id, bool fromMenu) {
    const RunStateValues& run = RunState();
    shell::ModeUpdateContext context;
    context.menuLock = run.menuLock != nullptr;
    context.textView = true;
    context.analysisActive = run.activeAnalysis != -1;
    context.dynamicMode = run.dynamicMode;
    context.computing = run.running && !run.paused && !run.dynamicMode;
    context.fromMenu = fromMenu;
    context.bar = &doc.localToolBar;
    // A document with no mode set yet counts as being in Select, so that is the mode passed on as
    // current.
    context.currentMode = doc.modeCommand ? doc.modeCommand : viewcmd::ModeSelect;
    return shell::UpdateModeCommand(context, id);
}

}  // namespace

bool CTxtView::OnCommand(int id) {
    if (id == text::kCmdSpiceTextToLibrary) {
        text::RunTextToLibraryCommand(*this);
        return true;
    }
    if (td_IsTextMode(id)) {
        // A key reaches here whether or not its mode may be chosen now.
        if (const CDoc* doc = GetDocument(); doc && td_ModeState(*doc, id, false).enabled) SetMode(id);
        // True even when the mode was refused: the command is used up here and does not go on to
        // the base view.
        return true;
    }
    return CCTView::OnCommand(id);
}

bool CTxtView::OnUpdateCommand(platform::CommandState& state) {
    const CDoc* doc = GetDocument();
    // An active analysis of -1 means that none is active.
    if (state.Id() == text::kCmdSpiceTextToLibrary) {
        // The text is read as the compiler reads it, which a run may be doing.
        state.Enable(doc && RunState().activeAnalysis == -1);
        return true;
    }
    // Graphics (its popup is the base view's) is greyed by the same rules.
    if (doc && (td_IsTextMode(state.Id()) || state.Id() == viewcmd::ModeGraphics)) {
        const shell::ModeUpdate update = td_ModeState(*doc, state.Id(), state.FromMenu());
        state.Enable(update.enabled);
        state.Check(update.checked);
        return true;
    }
    return CCTView::OnUpdateCommand(state);
}

void CTxtView::OnCreate() {
    CCTView::OnCreate();
    LayoutEditors();
}

void CTxtView::OnSize(int width, int height) {
    CCTView::OnSize(width, height);
    LayoutEditors();
}

void CTxtView::OnSetFocus() {
    auto* doc = dynamic_cast<CTxtDoc*>(GetCTDoc());
    // The frame gives the focus to the view, but typing belongs to the editor, so it is passed on.
    if (CTxtEditWnd* editor = doc ? doc->Editor() : nullptr; editor && editor->Exists()) editor->SetFocus();
}

// ---- the document ----------------------------------------------------------------------------

CTxtDoc::CTxtDoc() : CCTDoc(kDocText) {
    // The styles start as copies of the program-wide table. A trailer read later overwrites this
    // document's copies, and settings it does not mention keep these values.
    fileBacked = 1;
    textPageFont = ItemStyleTable[kItemTextText];
    textCommentColor = ItemStyleTable[kItemTextComment];
    textBackgroundColor = ItemStyleTable[kItemTextBackground];
    if (CTxtEditWnd* e = Editor()) e->SetDocument(this);
}

CTxtDoc::~CTxtDoc() { ClearUndo(); }

// Null when the current page does not exist or has no editor; callers check for it.
CTxtEditWnd* CTxtDoc::Editor() const {
    const PageRecord* p = Page(GetTextPageIndex());
    return p ? p->editor : nullptr;
}

// Only a text document has its trailer split off and applied; for any other kind, or no document,
// `textLength` stays the full size and every byte is loaded as text. `bytes` is consumed.
int ReadTextTrailer(CCTDoc* document, CTxtEditWnd* editor, std::string&& bytes) {
    if (!editor) return kResultNotBuilt;
    size_t textLength = bytes.size();
    if (document && document->Kind() == kDocText) {
        const TextTrailer t = SplitTextTrailer(bytes, &textLength);
        // Colours are kept as table rows, so an RGB value the table lacks becomes the closest row.
        // The index is below 72 and fits the byte.
        if (t.textColor) document->textPageFont.color = static_cast<uint8_t>(td_ColorIndexFromRgb(*t.textColor));
        if (t.commentColor)
            document->textCommentColor.color = static_cast<uint8_t>(td_ColorIndexFromRgb(*t.commentColor));
        if (t.backgroundColor)
            document->textBackgroundColor.color = static_cast<uint8_t>(td_ColorIndexFromRgb(*t.backgroundColor));
        if (t.face) document->textPageFont.face = static_cast<uint16_t>(FindOrAddFontFace(t.face->c_str()));
        if (t.size) document->textPageFont.height = static_cast<int16_t>(*t.size);
        if (t.style) document->textPageFont.style = static_cast<uint8_t>(*t.style);
        // Remembers that the file carried display settings, so that the next save writes them
        // again.
        if (auto* text = dynamic_cast<CTxtDoc*>(document); text && t.HasDisplayLines()) text->keepDisplaySettings = 1;
        // A file without a dialect line gets none, so saving adds nothing to it.
        document->dialect = t.dialect ? ParseSpiceDialect(t.dialect->c_str()) : kSpiceDialectNone;
        editor->SetColors(td_RowRgb(document->textPageFont.color), td_RowRgb(document->textCommentColor.color),
                          td_RowRgb(document->textBackgroundColor.color));
    }
    // Cutting in place and moving the string on lets the buffer take over the block, without a
    // second copy of a long file.
    bytes.resize(textLength);
    return editor->Buffer().LoadText(std::move(bytes)) ? 0 : kResultNoMemory;
}

int CTxtDoc::LoadTextFile() {
    CTxtEditWnd* editor = Editor();
    if (!editor) return td_ReportFileError(kResultNotBuilt, pathName);
    std::string bytes;
    // A text that could not be read whole is never shown: saving it would
    // cut the file short. Nor is one with NUL bytes, which the editor would
    // end at the first of them, nor a folder, device or pipe.
    int code = ReadTextInput(pathName, &bytes);
    if (!code) {
        // The style must be detected before the next line rewrites the line ends;
        // `SaveTextDocument` uses it to write the file back as it was found.
        lineEnding = DetectLineEnding(bytes);
        bytes = ExpandCrLineEnds(std::move(bytes));
        code = ReadTextTrailer(this, editor, std::move(bytes));
    }
    if (code == kResultNoMemory) {
        Reporter().Report(Message(kResultNoMemory));
        return kResultNoMemory;
    }
    if (code) return td_ReportFileError(code, pathName);
    untitled = 0;
    // Filling the editor is not an edit by the user, so the document starts out unchanged.
    SetDirty(0);
    return 0;
}

// A null path means the document's own file. After a failed save the document stays dirty.
int CTxtDoc::SaveToFile(const char* path) {
    const int code = SaveTextDocument(this, path ? path : pathName);
    if (code == 0) SetDirty(0);
    return code;
}

CIODoc* CTxtDoc::ReloadFromFile() {
    // The path is copied because `pathName` goes away with the document. The caller gets a
    // different object, or null if the file can no longer be opened, and must drop every pointer
    // to the old document and its editor.
    const std::string path = pathName;
    SetDirty(0);
    OnCloseDocument();  // deletes this document
    int code = 0;
    return OpenTextFile(path.c_str(), kOpenTextMaximized, &code);
}

int SaveTextDocument(CTxtDoc* document, const char* path) {
    if (!document || !path || !*path) return td_ReportFileError(kResultNoFileName, path);
    CTxtEditWnd* editor = document->Editor();
    if (!editor) return td_ReportFileError(kResultNotBuilt, path);
    std::string trailer;
    try {
        const std::string_view text = editor->Buffer().Text();
        const bool hasDialect = document->dialect != kSpiceDialectNone && document->dialect != 0;
        // The trailer has to start on a line of its own. A text ending in "1k" gets a CR LF first;
        // an empty text or one ending in LF needs none. The addition goes to the file only, not
        // into the buffer.
        if ((document->keepDisplaySettings || hasDialect) && !text.empty() && text.back() != '\n') trailer = "\r\n";
        TrailerDisplay display;
        if (document->keepDisplaySettings) {
            // RGB values and the face name are written instead of table indexes, matching what
            // `ReadTextTrailer` looks up again on loading.
            display.textColor = td_RowRgb(document->textPageFont.color);
            display.commentColor = td_RowRgb(document->textCommentColor.color);
            display.backgroundColor = td_RowRgb(document->textBackgroundColor.color);
            display.face = FontFaceName(document->textPageFont.face);
            display.size = document->textPageFont.height;
            display.style = document->textPageFont.style;
        }
        trailer += FormatTextTrailer(document->keepDisplaySettings ? &display : nullptr,
                                     hasDialect ? SpiceDialectName(document->dialect) : nullptr);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    std::string bytes;
    try {
        // Text and trailer are converted together, so the whole file has one kind of line end. The
        // buffer itself keeps CR LF.
        bytes = ConvertLineEndings(std::string(editor->Buffer().Text()) + trailer, document->lineEnding);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    // The old file stays whole until the new one is complete.
    if (ReplaceFileContents(path, bytes) != 0) return td_ReportFileError(kResultWriteError, path);
    return 0;
}

// Loads a document without going through `CreateDocumentOfKind`; the caller owns it. `out` is set
// only on success, and a failed document is destroyed on return.
int LoadTextDocument(const char* path, std::unique_ptr<CTxtDoc>* out) {
    if (!path || !*path || !out) return kResultNoFileName;
    std::unique_ptr<CTxtDoc> doc;
    try {
        doc = std::make_unique<CTxtDoc>();
    } catch (const std::bad_alloc&) {
        Reporter().Report(Message(kResultNoMemory));
        return kResultNoMemory;
    }
    CopyTextBounded(doc->pathName, path, sizeof doc->pathName);
    if (const int code = doc->LoadTextFile()) return code;
    *out = std::move(doc);
    return 0;
}

CTxtDoc* OpenTextFile(const char* path, int flags, int* result) {
    int code = 0;
    CTxtDoc* doc = nullptr;
    if (!path || !*path) code = kResultNoFileName;
    if (!code && access(path, F_OK) != 0) code = kResultFileNotFound;
    if (!code) {
        // A file that is already open is brought to the front and not read again. Paths are
        // compared byte for byte, so a.cir and ./a.cir count as two files.
        for (CDoc* d = FirstDocument(); d && !doc; d = d->NextDocument())
            if (d->Kind() == kDocText && std::strcmp(d->PathName(), path) == 0) doc = dynamic_cast<CTxtDoc*>(d);
        if (doc) {
            if (doc->MainView()) doc->MainView()->ActivateFrame();
        } else if (CDoc* made = CreateDocumentOfKind(kDocText, path)) {
            doc = dynamic_cast<CTxtDoc*>(made);
            if (!doc) {
                made->OnCloseDocument();
                code = kResultNoMemory;
            } else {
                // `LoadTextFile` reads from `pathName`, so the path has to be in place first.
                CopyTextBounded(doc->pathName, path, sizeof doc->pathName);
                code = doc->LoadTextFile();
                if (code) {
                    // Closing deletes the document, so the pointer is cleared and the caller gets
                    // null.
                    doc->OnCloseDocument();
                    doc = nullptr;
                } else if (doc->MainView()) {
                    if (flags & (kOpenTextMaximized | 0x400))
                        doc->MainView()->ShowFrameMaximized();
                    else
                        doc->MainView()->ActivateFrame();
                }
            }
        } else {
            code = kResultNoMemory;
        }
    }
    // `kOpenTextNoReport` silences only the codes raised in this function; `LoadTextFile` shows
    // its own messages regardless.
    if (code && code != kResultShown && !(flags & kOpenTextNoReport)) code = td_ReportFileError(code, path);
    if (result) *result = code;
    return doc;
}

// Ends a report being written and shows it. A file not open for writing, or one with nothing in
// it, is just closed and gives null, as does batch mode.
CDoc* CloseAndShow(TextFile& file, bool maximize, bool show) {
    if (!file.IsWriting()) {
        file.Close();
        return nullptr;
    }
    // Position and path are taken while the file is still open, before `Close` can drop them.
    const long written = file.Tell();
    const std::string path = file.path ? file.path : "";
    const int closeCode = file.Close();
    if (written <= 0) return nullptr;
    CDoc* shown = nullptr;
    if (!BatchMode()) {
        CTxtDoc* doc = nullptr;
        for (CDoc* d = FirstDocument(); d && !doc; d = d->NextDocument())
            if (d->Kind() == kDocText && path == d->PathName()) doc = dynamic_cast<CTxtDoc*>(d);
        if (doc) {
            // `OpenTextFile` would only activate a window that is already open and leave the old
            // report in it, so its text is read again here. If that fails the window is closed, as
            // its contents no longer match the file.
            if (doc->LoadTextFile() != 0) {
                doc->OnCloseDocument();
                doc = nullptr;
            }
        } else {
            int code = 0;
            doc = OpenTextFile(path.c_str(), (maximize ? kOpenTextMaximized : 0) | kOpenTextNoRecent, &code);
        }
        // Repeats the maximizing because a document found open did not pass through
        // `OpenTextFile`. `show` governs this step and the focus; a newly opened file has already
        // been activated.
        if (doc && show && doc->MainView()) {
            if (maximize)
                doc->MainView()->ShowFrameMaximized();
            else
                doc->MainView()->ActivateFrame();
            if (CTxtEditWnd* e = doc->Editor(); e && e->Exists()) e->SetFocus();
        }
        shown = doc;
    }
    // A report whose file did not close cleanly may be incomplete: say so.
    if (closeCode) td_ReportFileError(closeCode, path.c_str());
    return shown;
}
