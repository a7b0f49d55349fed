// The dialog, property-sheet and property-page bases.
#include "shell/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/port.h"
#include "platform/app.h"
#include "platform/keys.h"

namespace {

// Does nothing on either call, so that a dialog can open and close through the same code when
// there is no circuit window to redraw.
class NullSchematicCursor final : public SchematicCursorPort {
public:
    void EraseCrossHair() override {}
    void UpdateActiveCircuitWindow() override {}
};

class NullContextHelp final : public ContextHelpPort {
public:
    void OpenContextHelp(platform::Window*, unsigned) override {}
};

class NullAnalysisMode final : public AnalysisModePort {
public:
    // The answer false lets dlg_PostRun go on and post the run command.
    bool IsAnalysisMode() override { return false; }
};

class NullNumericFields final : public NumericFieldPort {
public:
    // Reads the text with ParseNumber alone and ignores the last argument. The error goes through
    // a local first, so a caller may pass a null pointer for it.
    double EvaluateNumericText(const char* text, int* error, bool) override {
        int e = 0;
        double value = ParseNumber(text, &e);
        if (error) *error = e;
        return value;
    }
};

// Each slot pairs a port with its do-nothing class above. The accessors further down hand the port
// out as a reference, so the dialog code calls it without testing for null.
PortSlot<SchematicCursorPort, NullSchematicCursor> dlg_cursor{"SchematicCursorPort", PortFill::kAtStartup};
PortSlot<ContextHelpPort, NullContextHelp> dlg_help{"ContextHelpPort", PortFill::kAtStartup};
PortSlot<AnalysisModePort, NullAnalysisMode> dlg_analysisMode{"AnalysisModePort", PortFill::kAtStartup};
PortSlot<NumericFieldPort, NullNumericFields> dlg_numericFields{"NumericFieldPort", PortFill::kAtStartup};

void dlg_EraseCrossHair() { SchematicCursor().EraseCrossHair(); }

void dlg_UpdateCircuitWindow() { SchematicCursor().UpdateActiveCircuitWindow(); }

void dlg_OpenHelp(platform::Window* window, unsigned helpId) { ContextHelp().OpenContextHelp(window, helpId); }

// The application's own metrics come first. With no application, or with a width or height of zero
// or less, the size is asked of the Screen port instead, since a zero size would make dlg_Place
// centre each window.
platform::Size dlg_ScreenSize() {
    platform::Size size;
    if (platform::Application* app = platform::Application::Instance()) size = app->Metrics().screen;
    if (size.cx <= 0 || size.cy <= 0) Screen().GetScreenSize(&size.cx, &size.cy);
    return size;
}

// The common part of PlaceDialog; `center` centres the window on its owner.
template <class Window>
bool dlg_Place(platform::Point* position, platform::Rect* rect, Window& window) {
    platform::Point at;
    // A remembered rectangle without size was never filled in: nothing is
    // remembered yet, and (0, 0) would put the window in the screen's corner.
    if (rect && (rect->Width() <= 0 || rect->Height() <= 0)) rect = nullptr;
    // The rectangle wins when both records are given. With neither, the window is centred and the
    // result is false, which tells the caller that no remembered place was used.
    if (rect) {
        at = platform::Point{rect->left, rect->top};
    } else if (position) {
        at = *position;
    } else {
        window.CenterOnOwner();
        return false;
    }
    platform::Size screen = dlg_ScreenSize();
    // At least a strip of the window must stay on the screen, and (-1, -1) marks a place not set.
    // On a screen of 1920 by 1080 a left edge of 1899 is kept, while 1900 gives 1920 >= 1920 and
    // centres the window; a top of 1060 is still kept and 1061 is not.
    if (at.x + 20 >= screen.cx || at.y + 20 > screen.cy || (at.x == -1 && at.y == -1)) {
        window.CenterOnOwner();
        return false;
    }
    // A corner slightly off the left or top edge is pulled to 0 and the caller's record is
    // corrected with it. The size is kept: a rectangle from -30 to 370 becomes 0 to 400.
    if (at.x < 0 || at.y < 0) {
        at.x = std::max(at.x, 0);
        at.y = std::max(at.y, 0);
        if (rect) {
            int w = rect->Width(), h = rect->Height();
            *rect = platform::Rect{at.x, at.y, at.x + w, at.y + h};
        } else {
            *position = at;
        }
    }
    if (rect) {
        // The remembered rectangle is the outer one: before the window shows
        // its frame is not known, and a plain move would add it outside.
        window.PlaceOuter(*rect);
        return true;
    }
    // A remembered position keeps the window's size.
    window.MoveCorner(at);
    return true;
}

// Stores a window's place in the caller's records; the prompt bar's height is
// left out of a remembered rectangle, since the next opening adds it again.
void dlg_SaveRect(platform::Window& window, platform::PromptStrip& strip, platform::Point* position,
                  platform::Rect* rect) {
    // A demo must not overwrite the user's remembered places, and a window already gone has no
    // rectangle to read. Callers therefore save before they end the dialog.
    if (DemoPlaying() || !window.Exists()) return;
    platform::Rect r = window.WindowRect();
    if (position) *position = platform::Point{r.left, r.top};
    if (rect) {
        // With a prompt bar of 20, a window 340 high is stored as 320. Without this the window
        // would grow by the bar's height at each opening.
        if (strip.IsAttached()) r.bottom -= strip.ExtraHeight();
        *rect = r;
    }
}

// In analysis mode a run is not asked for again. Otherwise the command is posted, not called, so
// that the dialog's closing code finishes before the run starts.
void dlg_PostRun() {
    if (AnalysisMode().IsAnalysisMode()) return;
    if (platform::Application* app = platform::Application::Instance()) app->PostCommand(nullptr, kCmdRun);
}

std::string dlg_StringText(int id) {
    // A std::string must not be built from a null pointer, so an id without a text gives an empty
    // string.
    const char* text = GetMessageText(id);
    return text ? text : "";
}

// The port gets the address of a local, so it need not cope with a null error pointer; the
// caller's own pointer is filled only when there is one.
double dlg_Evaluate(const char* text, int* error, bool quiet) {
    int e = 0;
    double value = NumericFields().EvaluateNumericText(text, &e, quiet);
    if (error) *error = e;
    return value;
}

}  // namespace

DialogState& Dialogs() {
    // Made on first use and shared by all dialogs and sheets: it holds the modal depth and the
    // current and modeless dialogs.
    static DialogState state;
    return state;
}

SchematicCursorPort& SchematicCursor() { return dlg_cursor.Get(); }
SchematicCursorPort* InstallSchematicCursor(SchematicCursorPort* port) { return dlg_cursor.Install(port); }
ContextHelpPort& ContextHelp() { return dlg_help.Get(); }
ContextHelpPort* InstallContextHelp(ContextHelpPort* port) { return dlg_help.Install(port); }
AnalysisModePort& AnalysisMode() { return dlg_analysisMode.Get(); }
AnalysisModePort* InstallAnalysisMode(AnalysisModePort* port) { return dlg_analysisMode.Install(port); }
NumericFieldPort& NumericFields() { return dlg_numericFields.Get(); }
NumericFieldPort* InstallNumericFields(NumericFieldPort* port) { return dlg_numericFields.Install(port); }

// Gives other files the template above for a dialog; the overload below does the same for a sheet.
// True means the remembered place was used, false that the window was centred.
bool PlaceDialog(platform::Point* position, platform::Rect* rect, platform::Dialog& dialog) {
    return dlg_Place(position, rect, dialog);
}

bool PlaceDialog(platform::Point* position, platform::Rect* rect, platform::PropertySheet& sheet) {
    return dlg_Place(position, rect, sheet);
}

// ---- CDialog2 ---------------------------------------------------------------------

CDialog2::CDialog2(platform::Point* rememberedPosition) : position_(rememberedPosition) {}

// The template id serves as the help id too. The remembered rectangle stays the caller's: it is
// read when the dialog opens and written when it ends, so it must outlive the dialog.
CDialog2::CDialog2(unsigned templateId, platform::Window* parent, platform::Rect* rememberedRect)
    : rect_(rememberedRect), parent_(parent), helpId_(templateId) {}

CDialog2::CDialog2(unsigned templateId, platform::Point* rememberedPosition, platform::Window* parent)
    : position_(rememberedPosition), parent_(parent), helpId_(templateId) {}

// The shared state must not keep a pointer to a dead dialog. The tests leave it alone when another
// dialog has registered in the meantime.
CDialog2::~CDialog2() {
    DialogState& state = Dialogs();
    if (state.currentDialog == this) state.currentDialog = nullptr;
    if (state.modelessDialog == this) state.modelessDialog = nullptr;
}

int CDialog2::DoModal() {
    DialogState& state = Dialogs();
    // Counts the nested modal loops: a dialog opened from another raises the depth from 1 to 2,
    // and each return takes back its own step.
    ++state.modalDepth;
    int result = Dialog::DoModal(parent_);
    state.currentDialog = nullptr;
    --state.modalDepth;
    return result;
}

bool CDialog2::CreateModeless() {
    if (!Dialog::CreateModeless(parent_)) return false;
    // Registered only once the window exists, so a failed creation leaves modelessDialog as it
    // was.
    Dialogs().modelessDialog = this;
    return true;
}

void CDialog2::CloseModeless() {
    DestroyDialog();
    DialogState& state = Dialogs();
    if (state.modelessDialog == this) state.modelessDialog = nullptr;
    state.currentDialog = nullptr;
    // The focus goes back to the main window, which is restored first when minimised, so that the
    // user's next key has a visible window to go to.
    if (platform::Application* app = platform::Application::Instance()) {
        if (platform::Window* main = app->MainWindow(); main && main->Exists()) {
            if (main->IsMinimized()) main->Show(platform::show::Restore);
            main->SetFocus();
        }
    }
}

bool CDialog2::OnInitDialog() {
    dlg_EraseCrossHair();
    bool result = Dialog::OnInitDialog();
    // Set after the base has initialised the dialog and cleared again when it closes. The base's
    // result is passed on unchanged, while that of PlaceDialog is dropped.
    Dialogs().currentDialog = this;
    PlaceDialog(position_, rect_, *this);
    return result;
}

void CDialog2::OnOK() {
    // The place is saved first, because the base call ends the dialog and dlg_SaveRect stores
    // nothing for a window that no longer exists.
    SaveWindowRect();
    Dialog::OnOK();
    dlg_UpdateCircuitWindow();
}

void CDialog2::OnCancel() {
    // A cancelled dialog remembers its place as well; only the edits are given up.
    SaveWindowRect();
    Dialog::OnCancel();
    dlg_UpdateCircuitWindow();
}

// For dialogs that end with a result of their own: the same order as OnOK and OnCancel, with save,
// end and then update of the circuit window.
void CDialog2::EndDialogSavingRect(int result) {
    SaveWindowRect();
    EndDialog(result);
    dlg_UpdateCircuitWindow();
}

void CDialog2::SaveWindowRect() { dlg_SaveRect(*this, Prompt(), position_, rect_); }

bool CDialog2::OnDialogKey(int key, unsigned modifiers) {
    // Only the bare keys count, so Ctrl+F1 or Shift+F2 is reported as not handled. F2 works only
    // in dialogs that set runKey_.
    if (modifiers != platform::ModNone) return false;
    if (key == platform::key::F1) return RouteCommand(kCmdDialogHelp);
    if (key == platform::key::Function(2) && runKey_) return RouteCommand(kCmdRun);
    return false;
}

bool CDialog2::OnCommand(int id) {
    if (id == kCmdDialogHelp) {
        OnHelp();
        return true;
    }
    // The runKey_ flag gates the F2 key only; a control with this command runs in any dialog.
    if (id == kCmdRun) {
        OnRun();
        return true;
    }
    return Dialog::OnCommand(id);
}

void CDialog2::OnHelp() { dlg_OpenHelp(this, helpId_); }

// OnOK comes first so that the edits are taken over before the run; the posted command is handled
// later, from the event loop.
void CDialog2::OnRun() {
    OnOK();
    dlg_PostRun();
}

void CDialog2::SetItemNumber(int controlId, double value) {
    char buffer[100];
    // Eight significant digits: 0.1234567891 is shown as 0.12345679.
    FormatBounded(buffer, sizeof buffer, "%.8g", value);
    SetText(controlId, buffer);
}

// Replaces the caller's string: the old one is freed, so `text` must be null or a string from the
// same allocator. The caller owns the new one, which takes one byte more than the text ("10k"
// needs 4). When the allocation fails, `text` is null and the old string is gone.
char* CDialog2::GetItemTextAlloc(char*& text, int controlId) {
    FreeString(&text);
    std::string value = GetText(controlId);
    text = static_cast<char*>(MemAlloc(value.size() + 1));
    if (text) std::memcpy(text, value.c_str(), value.size() + 1);
    return text;
}

// ---- CPropertyPage2 -----------------------------------------------------------------

CPropertyPage2::CPropertyPage2() = default;

CPropertyPage2::CPropertyPage2(unsigned templateId, int captionId) : helpId_(templateId) {
    // The description is fetched as a copy, so the new caption counts only once it has been set
    // back.
    platform::DialogDesc desc = Description();
    desc.caption = dlg_StringText(captionId);
    SetDescription(std::move(desc));
}

CPropertyPage2::~CPropertyPage2() = default;

// Null while the page is in no sheet, or in one that is not a CPropertySheet2; callers must test
// for it.
CPropertySheet2* CPropertyPage2::ParentSheet() const { return dynamic_cast<CPropertySheet2*>(Sheet()); }

bool CPropertyPage2::OnInitDialog() {
    // Marks a page that has been opened. The sheet's OK, Cancel and Apply loops pass over the
    // others, whose controls were never filled in.
    initialised_ = true;
    // A link already made is kept: CreateInPage ties the pages of a nested sheet to the outer
    // sheet's bar, and this must not put the nested sheet's own bar in its place.
    if (!LinkedPromptStrip())
        if (CPropertySheet2* sheet = ParentSheet()) LinkPromptStrip(&sheet->PromptBar());
    return PropertyPage::OnInitDialog();
}

// OK on the outer sheet reaches the nested pages by this way. The nested sheet stores its pages
// but does not end a dialog, since it lies in a page.
void CPropertyPage2::OnOK() {
    if (nested_) nested_->AcceptAllPages();
}

void CPropertyPage2::OnCancel() {
    if (nested_) nested_->OnCancel();
}

// How far a reset goes depends on the nesting. From a page of a nested sheet it cancels the outer
// sheet through the host page; in a sheet that hosts a nested one it cancels that whole sheet;
// otherwise only this page is cancelled. The cancelled flags end the chain when the calls come
// back here.
void CPropertyPage2::OnReset() {
    CPropertySheet2* sheet = ParentSheet();
    if (!sheet || sheet->Cancelled()) return;
    if (sheet->InPage()) {
        CPropertyPage2* host = sheet->HostPage();
        if (host && !host->cancelled_)
            if (CPropertySheet2* outer = host->ParentSheet()) outer->OnCancel();
    } else if (sheet->HostsNested()) {
        sheet->OnCancel();
    } else if (!cancelled_) {
        OnCancel();
        // The sheet's own OnCancel passes over pages with this flag, so a page is not cancelled
        // twice.
        cancelled_ = true;
    }
}

void CPropertyPage2::OnPrompt(int id) { OnSetCursorPrompt(id); }

void CPropertyPage2::OnSetCursorPrompt(int controlId) {
    // A page that hosts a nested sheet leaves the bar to the inner pages, which prompt on the same
    // one.
    if (!nested_) ShowPromptForWindow(controlId);
}

void CPropertyPage2::ShowPromptForWindow(int controlId) {
    platform::PromptStrip* strip = LinkedPromptStrip();
    if (!strip || !strip->IsAttached()) return;
    int id = GetPromptControlId(controlId);
    // Only the prompt is exchanged; the button keeps its command and still calls CopyFromDefaults.
    if (id == kCmdCopyFromDefaults && restoreDefaultsPrompt_) id = 1350;
    strip->ShowPromptById(id);
}

// Gives the id whose prompt is to be shown, or 0 for none, as for a control the page does not
// have.
int CPropertyPage2::GetPromptControlId(int controlId) const {
    using platform::ControlKind;
    if (controlId == 0 || !HasControl(controlId)) return 0;
    ControlKind kind = KindOf(controlId);
    // Texts, frames and icons let the pointer through to the page.
    if (kind == ControlKind::Static || kind == ControlKind::GroupBox || kind == ControlKind::Icon) return 0;
    if (IsControlEnabled(controlId)) return controlId == platform::dlgid::Close ? 23 : controlId;
    // A disabled control is found under the pointer by the page: only push
    // buttons and fields say what they would do.
    if (!IsControlVisible(controlId)) return 0;
    if (kind == ControlKind::CheckBox || kind == ControlKind::RadioButton || kind == ControlKind::DefaultButton)
        return 0;
    return controlId;
}

void CPropertyPage2::OnControl(int id, platform::Notify what) {
    if (what != platform::Notify::Clicked) return;
    if (id == kCmdCopyFromDefaults)
        CopyFromDefaults();
    else if (id == kCmdCopyToDefaults)
        CopyToDefaults();
}

// Any change marks the page as modified; ApplyAllPages takes the mark off again.
void CPropertyPage2::OnControlChanged() { SetModified(true); }

void CPropertyPage2::SetItemFormatted(int controlId, const char* format, double value) {
    char buffer[100];
    // The format must take exactly one double; a null format means "%g".
    FormatBounded(buffer, sizeof buffer, format ? format : "%g", value);
    SetText(controlId, buffer);
}

double CPropertyPage2::GetItemValue(int controlId, int* error) {
    char text[101];
    // Text beyond 100 characters is cut off. A caller that passes no error pointer has the text
    // evaluated quietly.
    CopyTextBounded(text, GetText(controlId).c_str(), sizeof text);
    return dlg_Evaluate(text, error, error == nullptr);
}

// A value is taken only when it reads without error and lies within both limits, which are allowed
// themselves. The field is then rewritten from `value`: with limits 1 and 10 and a value of 5,
// typing 12 leaves 5 and shows 5 again.
void CPropertyPage2::ReadBoundedDouble(double& value, int controlId, double minimum, double maximum) {
    int error = 0;
    double v = GetItemValue(controlId, &error);
    if (!error && v >= minimum && v <= maximum) value = v;
    SetItemFormatted(controlId, "%.16g", value);
}

void CPropertyPage2::ReadBoundedInt(int& value, int controlId, int minimum, int maximum) {
    int error = 0;
    double v = GetItemValue(controlId, &error);
    int n = ClampToInt(v);
    // The limits are checked on the converted integer, which is the number stored, not on the
    // typed one.
    if (!error && n >= minimum && n <= maximum) value = n;
    SetInt(controlId, value);
}

void CPropertyPage2::AddSheetEdit(int controlId) {
    if (!IsSheetEdit(controlId)) sheetEdits_.push_back(controlId);
}

bool CPropertyPage2::IsSheetEdit(int controlId) const {
    // Id 0 is no sheet edit even if it was added, so OnSheetKey gets false when the focused id is
    // 0.
    return controlId != 0 && std::find(sheetEdits_.begin(), sheetEdits_.end(), controlId) != sheetEdits_.end();
}

// ---- CPropertySheet2 -----------------------------------------------------------------

CPropertySheet2::CPropertySheet2(int captionId, platform::Point* rememberedPosition, platform::Window* parent,
                                 int* rememberedPage)
    : CPropertySheet2(dlg_StringText(captionId).c_str(), rememberedPosition, parent, rememberedPage) {}

CPropertySheet2::CPropertySheet2(const char* caption, platform::Point* rememberedPosition, platform::Window* parent,
                                 int* rememberedPage)
    : PropertySheet(caption ? caption : ""), position_(rememberedPosition), page_(rememberedPage), parent_(parent) {
    ShowHelpButton(true);
    // OnPageChanged writes to the same record, so the sheet opens again on the page last shown;
    // without a record it starts on page 0.
    SetStartPage(rememberedPage ? *rememberedPage : 0);
}

CPropertySheet2::~CPropertySheet2() {
    if (Dialogs().currentDialog == this) Dialogs().currentDialog = nullptr;
}

void CPropertySheet2::AddPage(CPropertyPage2* page) { PropertySheet::AddPage(page); }

// Null for a page that is not a CPropertyPage2; the loops over the pages skip it.
CPropertyPage2* CPropertySheet2::Page(int index) const { return dynamic_cast<CPropertyPage2*>(GetPage(index)); }

int CPropertySheet2::DoModal() {
    DialogState& state = Dialogs();
    ++state.modalDepth;
    int result = PropertySheet::DoModal(parent_);
    state.currentDialog = nullptr;
    --state.modalDepth;
    return result;
}

bool CPropertySheet2::CreateInPage(CPropertyPage2& page) {
    // Set before the base creates the sheet, so that an OnInitDialog run during creation knows
    // that the sheet is nested and neither registers nor places it. A failure takes both fields
    // back.
    inPage_ = true;
    hostPage_ = &page;
    if (CPropertySheet2* outer = page.ParentSheet()) outer->hostsNested_ = true;
    if (!PropertySheet::CreateInPage(page, platform::Point{})) {
        inPage_ = false;
        hostPage_ = nullptr;
        return false;
    }
    // The pages of a nested sheet prompt on the outer sheet's bar.
    if (CPropertySheet2* outer = page.ParentSheet())
        for (int i = 0; i < PageCount(); ++i) GetPage(i)->LinkPromptStrip(&outer->PromptBar());
    return true;
}

void CPropertySheet2::SaveWindowRect() { dlg_SaveRect(*this, Prompt(), position_, rect_); }

void CPropertySheet2::EndDialogSavingRect(int result) {
    SaveWindowRect();
    EndDialog(result);
    dlg_UpdateCircuitWindow();
}

bool CPropertySheet2::OnInitDialog() {
    dlg_EraseCrossHair();
    bool result = PropertySheet::OnInitDialog();
    if (!inPage_) Dialogs().currentDialog = this;
    // A nested sheet lies where its page puts it. A sheet with no record is not placed here
    // either, whereas CDialog2 is then centred.
    if (!inPage_ && (position_ || rect_)) PlaceDialog(position_, rect_, *this);
    return result;
}

int CPropertySheet2::AcceptAllPages() {
    // Takes the focus out of the field being edited, so that a page which stores a value on losing
    // the focus has done so before its OnOK runs.
    SetFocus();
    for (int i = 0; i < PageCount(); ++i) {
        CPropertyPage2* page = Page(i);
        if (!page || !page->initialised_) continue;
        page->OnOK();
        // A page that refuses sets stayOpen_ during its OnOK. The pages after it are not asked and
        // the sheet stays open; those before it have already stored their values. The code is
        // cleared so that the next OK starts afresh.
        if (stayOpen_ != 0) {
            int result = stayOpen_;
            stayOpen_ = 0;
            return result;
        }
    }
    // Only an outermost sheet ends its dialog; a nested one goes when the outer sheet closes.
    if (!inPage_)
        EndDialogSavingRect(platform::dlgid::Ok);
    else
        dlg_UpdateCircuitWindow();
    return 0;
}

void CPropertySheet2::OnOK() { AcceptAllPages(); }

void CPropertySheet2::OnCancel() {
    // Pages and nested sheets can lead back here through OnReset, so only the first call does the
    // work.
    if (cancelled_) return;
    for (int i = 0; i < PageCount(); ++i) {
        CPropertyPage2* page = Page(i);
        if (!page || !page->initialised_ || page->cancelled_) continue;
        page->OnCancel();
        page->cancelled_ = true;
    }
    // Set before the dialog ends, so that a page reset while it closes finds the sheet cancelled
    // and returns at once.
    cancelled_ = true;
    if (!inPage_)
        EndDialogSavingRect(platform::dlgid::Cancel);
    else
        dlg_UpdateCircuitWindow();
}

void CPropertySheet2::ApplyAllPages() {
    applying_ = true;
    for (int i = 0; i < PageCount(); ++i) {
        CPropertyPage2* page = Page(i);
        if (!page || !page->initialised_) continue;
        page->OnOK();
        page->applied_ = true;
        // Comes after OnOK, because rewriting the fields there can mark the page as modified
        // again.
        page->SetModified(false);
    }
}

void CPropertySheet2::OnApply() { ApplyAllPages(); }

void CPropertySheet2::OnHelp() {
    CPropertyPage2* page = dynamic_cast<CPropertyPage2*>(ActivePage());
    if (!page) return;
    unsigned helpId = page->HelpId();
    // With a nested sheet, help opens for the inner page the user is looking at, not for its host.
    if (CPropertySheet2* nested = page->NestedSheet())
        if (CPropertyPage2* inner = dynamic_cast<CPropertyPage2*>(nested->ActivePage())) helpId = inner->HelpId();
    dlg_OpenHelp(this, helpId);
}

void CPropertySheet2::OnPageChanged(int index) {
    if (page_) *page_ = index;
}

bool CPropertySheet2::OnSheetKey(int key, unsigned modifiers) {
    if (modifiers != platform::ModNone) return false;
    if (key == platform::key::F1) {
        RouteCommand(kCmdDialogHelp);
        return true;
    }
    if (key != platform::key::Escape) return false;
    // Esc in a sheet edit cancels the whole nest of sheets; elsewhere it gives
    // command 8, which a sheet does not act on (a stray Esc keeps the edits).
    CPropertyPage2* page = dynamic_cast<CPropertyPage2*>(ActivePage());
    // The edit with the focus may belong to the page shown in a nested sheet, so that page is
    // asked instead of its host.
    if (page && page->NestedSheet()) page = dynamic_cast<CPropertyPage2*>(page->NestedSheet()->ActivePage());
    if (page && page->IsSheetEdit(page->FocusedId())) {
        CPropertySheet2* sheet = page->ParentSheet();
        // Climbs to the outermost sheet. Its OnCancel comes down again through each host page's
        // OnCancel, so the whole nest is cancelled by one call.
        while (sheet && sheet->InPage() && sheet->HostPage() && sheet->HostPage()->ParentSheet())
            sheet = sheet->HostPage()->ParentSheet();
        if (sheet) sheet->OnCancel();
        return true;
    }
    RouteCommand(kCmdSheetEscape);
    return true;
}

void CPropertySheet2::OnPrompt(int id) {
    platform::PromptStrip& strip = Prompt();
    if (!strip.IsAttached()) return;
    // Only the sheet's own buttons have texts here; any other id leaves the bar as it is.
    switch (id) {
    case 0: strip.ShowPromptById(0); break;
    case platform::dlgid::Ok: strip.ShowPromptById(18001); break;
    case platform::dlgid::Cancel: strip.ShowPromptById(18002); break;
    case platform::dlgid::Help: strip.ShowPromptById(18009); break;
    case platform::dlgid::Apply: strip.ShowPromptById(18012); break;
    default: break;
    }
}

bool CPropertySheet2::OnCommand(int id) {
    switch (id) {
    // Both help commands end in OnHelp, so F1 and the Help button act alike.
    case kCmdSheetHelp:
    case kCmdDialogHelp: OnHelp(); return true;
    case platform::dlgid::Cancel: OnCancel(); return true;
    case platform::dlgid::Ok: OnOK(); return true;
    case platform::dlgid::Apply: ApplyAllPages(); return true;
    default: return PropertySheet::OnCommand(id);
    }
}
