// The program's own message box: sized to its text, with the detail rows in a
// list, optional Help and Syntax buttons, the "Don't warn me anymore." box
// and the timer that closes timed warnings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/preferences.h"
#include "platform/app.h"
#include "shell/dialogs.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/smalldlgs.h"
#include "shell/document.h"
#include "shell/messages.h"
#include "shell/report.h"

namespace {

struct mb_ButtonText {
    int code;
    const char* text;
    bool isDefault;
};

// The codes serve as control ids and as the box's results alike. Several entries carry the default
// mark; OnInitDialog takes the first marked one among the buttons it really shows.
constexpr mb_ButtonText kMbButtons[] = {
    {1, "&OK", true},          {2, "&Cancel", false},    {3, "&Abort", false},      {4, "&Retry", true},
    {5, "&Ignore", false},     {6, "&Yes", true},        {7, "&No", false},         {21, "&Help...", false},
    {32, "Yes to &All", true}, {33, "No to All", false}, {34, "&Syntax...", false},
};

// Null for a code outside the table; the button then gets an empty caption and cannot become the
// default.
const mb_ButtonText* mb_FindButton(int code) {
    for (const mb_ButtonText& b : kMbButtons)
        if (b.code == code) return &b;
    return nullptr;
}

// Icon bits that match none of the cases, but are not zero, give the asterisk.
MessageIcon mb_IconOf(unsigned style) {
    switch (style & mbstyle::IconMask) {
    case 0: return MessageIcon::None;
    case mbstyle::IconProgram: return MessageIcon::Program;
    case mbstyle::IconHand: return MessageIcon::Hand;
    case mbstyle::IconQuestion: return MessageIcon::Question;
    case mbstyle::IconExclamation: return MessageIcon::Exclamation;
    default: return MessageIcon::Asterisk;
    }
}

platform::StandardIcon mb_StandardIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Program: return platform::StandardIcon::Application;
    case MessageIcon::Hand: return platform::StandardIcon::Error;
    case MessageIcon::Question: return platform::StandardIcon::Question;
    case MessageIcon::Exclamation: return platform::StandardIcon::Warning;
    case MessageIcon::Asterisk: return platform::StandardIcon::Information;
    default: return platform::StandardIcon::None;
    }
}

// The positions are provisional, since LayOut and OnHelpButton move the controls once the texts
// can be measured. Buttons are left out because their set depends on the record; OnInitDialog adds
// them. NoPrefix keeps an ampersand in the message text from being taken as a mnemonic mark.
platform::DialogDesc mb_Description(const MessageRecord& record) {
    namespace st = platform::style;
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = record.caption;
    d.cx = 240;
    d.cy = 80;
    d.controls = {
        {ControlKind::Icon, kMsgBoxIcon, "", 4, 4, 20, 20, st::Hidden},
        {ControlKind::Static, kMsgBoxText, "", 10, 6, 200, 20, st::NoPrefix},
        {ControlKind::CheckBox, kMsgBoxWarnAgain, "Don't warn me anymore.", 10, 30, 120, 10, st::Hidden},
        {ControlKind::Edit, kMsgBoxRows, "", 10, 42, 200, 20,
         st::Hidden | st::MultiLine | st::ReadOnly | st::NoWrap | st::NoTabStop},
        {ControlKind::Edit, kMsgBoxHelpText, "", 10, 64, 200, 60, st::Hidden | st::MultiLine | st::ReadOnly},
    };
    return d;
}

// These are pixels, unlike the dialog units of the description above; LayOut combines them with
// sizes already converted.
constexpr int kMbMargin = 20;  // left and right of the text
constexpr int kMbTop = 10;
constexpr int kMbIconSide = 32;
constexpr int kMbIconGap = 8;
constexpr int kMbButtonBottom = 8;  // buttons stand this far above the bottom
constexpr int kMbHelpGap = 6;

}  // namespace

CMessageBoxDlg::CMessageBoxDlg(MessageRecord& record)
    : CDialog2(kMsgBoxTemplate, static_cast<platform::Point*>(nullptr), record.parent), record_(record) {
    SetDescription(mb_Description(record));
}

CMessageBoxDlg::~CMessageBoxDlg() = default;

// Fills every control before calling LayOut, which measures the texts and asks which controls are
// visible. The timer starts only after that.
bool CMessageBoxDlg::OnInitDialog() {
    syntaxId_ = GetSyntaxHelpId(record_.messageId);
    CDialog2::OnInitDialog();

    bool showRows = record_.rowsInList && record_.rowCount > 0;
    ShowControl(kMsgBoxRows, showRows);
    ShowControl(kMsgBoxHelpText, false);

    int exists = 0;
    // Message id 0 skips the lookup, so such a box never gets a Help button.
    if (record_.messageId != 0) ReadHelpText(record_.messageId, &exists);
    helpAvailable_ = exists != 0;

    buttons_ = MessageBoxButtons(record_.style);
    if (helpAvailable_) buttons_.push_back(kMsgButtonHelp);
    if (syntaxId_) buttons_.push_back(kMsgButtonSyntax);
    int defaultButton = 0;
    for (int code : buttons_) {
        const mb_ButtonText* b = mb_FindButton(code);
        platform::ControlDesc desc{platform::ControlKind::Button, code, b ? b->text : "", 0, 0, 42, 14, 0};
        AddControl(desc);
        // Zero stands for none found yet, so the first marked button wins: with Abort, Retry and
        // Ignore it is Retry, wherever it stands in the row.
        if (b && b->isDefault && !defaultButton) defaultButton = code;
    }
    SetDefaultButton(defaultButton);

    // Row list: "label<TAB>value" lines.
    rowList_.clear();
    if (showRows) {
        for (int i = 0; i < record_.rowCount; ++i) {
            const char* label = record_.rowLabels[i];
            const char* value = record_.rowValues[i];
            char line[kMessageListLineSize];
            // A row without a value, or whose label alone would fill the line, is shown as the
            // label only, without a tab and cut to the buffer if need be.
            if (*value && std::strlen(label) < size_t(kMessageListLineSize))
                FormatBounded(line, sizeof line, "%s\t%s", label, value);
            else
                CopyTextBounded(line, label, sizeof line);
            // The break goes before each row but the first, so the list does not end in an empty
            // line.
            if (i) rowList_ += "\n";
            rowList_ += line;
        }
        SetText(kMsgBoxRows, rowList_);
    }

    // The pointer decides whether the box is offered, and OnButton stores the answer through it.
    ShowControl(kMsgBoxWarnAgain, record_.warnAgain != nullptr);
    SetTitle(record_.caption);
    SetText(kMsgBoxText, record_.text);

    icon_ = mb_IconOf(record_.style);
    if (icon_ != MessageIcon::None) {
        SetIcon(kMsgBoxIcon, mb_StandardIcon(icon_));
        ShowControl(kMsgBoxIcon, true);
        iconWidth_ = kMbIconSide + kMbIconGap;
    }
    LayOut();

    if (record_.timed) {
        // A warningTime of 2.5 gives 2500; zero or a negative value is raised to 1, so a timed box
        // still gets its timer.
        timerMs_ = static_cast<int>(Prefs().warningTime * 1000.0);
        if (timerMs_ < 1) timerMs_ = 1;
        SetTimer(kMsgBoxTimer, timerMs_);
    }
    // The focus goes to the first button, which need not be the default chosen above.
    if (!buttons_.empty()) FocusControl(buttons_.front());
    return false;
}

// Works in pixels and in three stages: measure the text, the list and the check box; derive the
// client size and place the controls in it; then place the window itself. The stages depend on
// each other in that order, as the list and the buttons are centred in the final client width.
void CMessageBoxDlg::LayOut() {
    platform::Rect work{0, 0, 800, 600};
    if (platform::Application* app = platform::Application::Instance()) work = app->Metrics().workArea;
    // Text and list may each take two thirds of the work area, so 1280 of a width of 1920. The
    // lower bounds keep the limits usable on a tiny area, and the width limit is a divisor below.
    int widthLimit = std::max(100, work.Width() * 2 / 3);
    int heightLimit = std::max(60, work.Height() * 2 / 3);

    platform::Rect buttonSize = MapDialogRect(platform::Rect{0, 0, 42, 14});
    int bw = buttonSize.Width(), bh = buttonSize.Height();

    unsigned flags = platform::measure::WordBreak | platform::measure::ExpandTabs | platform::measure::NoPrefix;
    platform::Size text = MeasureText(kMsgBoxText, record_.text, widthLimit, flags);
    int textW = std::min(text.cx + 5, widthLimit);
    int textH = text.cy;
    // A word that cannot be broken may measure wider than the limit. The height then grows in
    // proportion: 1200 wide against a limit of 1000 and 40 high gives 40 + 40 * 200 / 1000 + 1 =
    // 49.
    if (text.cx > widthLimit) textH += textH * (text.cx - widthLimit) / widthLimit + 1;
    textH = std::min(textH, heightLimit);
    // A one-line message still reserves the icon's height, so the controls below it start clear of
    // the icon.
    if (icon_ != MessageIcon::None) textH = std::max(textH, kMbIconSide + kMbIconGap);

    int listW = 0, listH = 0;
    if (IsControlVisible(kMsgBoxRows)) {
        int widestLabel = 0, widestValue = 0;
        for (int i = 0; i < record_.rowCount; ++i) {
            const char* label = record_.rowLabels[i];
            const char* value = record_.rowValues[i];
            if (*value) {
                widestLabel = std::max(widestLabel, MeasureText(kMsgBoxRows, label).cx);
                widestValue = std::max(widestValue, MeasureText(kMsgBoxRows, value).cx);
            } else {
                // Such a row has no tab, and its label is counted with the values so that it does
                // not push the value column to the right.
                widestValue = std::max(widestValue, MeasureText(kMsgBoxRows, label).cx);
            }
        }
        int gap = DialogUnitsToPixelsX(8);
        SetTabStops(kMsgBoxRows, PixelsToDialogUnitsX(widestLabel + gap) + 16);
        // Every row whole, without scroll bars: the edit's margins and frame
        // and the label column as its tab stop sets it are counted too.
        const platform::Size whole = WholeTextSize(kMsgBoxRows);
        // With labels up to 60, a gap of 12 and values up to 100 the sum is 60 + 12 + 100 + 24 =
        // 196; the measured whole text wins if it is wider.
        listW = std::min(std::max(widestLabel + gap + widestValue + 24, whole.cx), widthLimit);
        listH = std::min(std::max(record_.rowCount * ControlLineHeight(kMsgBoxRows) + 4 + 8, whole.cy), heightLimit);
    }

    // The check box's text is read in full: it may widen a short message's box.
    const bool check = IsControlVisible(kMsgBoxWarnAgain);
    const platform::Size checkNeed = check ? NaturalSize(kMsgBoxWarnAgain) : platform::Size{};
    // Zero height means no check box, and the placing below tests for that.
    int checkH = check ? std::max(MapDialogRect(platform::Rect{0, 0, 0, 10}).Height(), checkNeed.cy) : 0;
    int count = static_cast<int>(buttons_.size());

    int clientW = std::max({textW, listW, checkNeed.cx}) + 2 * kMbMargin + iconWidth_;
    if (helpAvailable_) clientW = std::max(clientW, DialogUnitsToPixelsX(240));
    // Room for all buttons with at least kMbButtonBottom between and beside them: three of 63 need
    // 3 * 63 + 4 * 8 = 221.
    clientW = std::max(clientW, count * bw + (count + 1) * kMbButtonBottom);
    // The check box takes one and a half times its height to have space around it, and two button
    // heights hold the button row with its margins. The steps of y below must add up the same way.
    int clientH = kMbTop + textH + (checkH * 3) / 2 + (listH ? listH + kMbTop : 0) + 2 * bh;

    int textX = kMbMargin + iconWidth_;
    if (icon_ != MessageIcon::None) MoveControl(kMsgBoxIcon, platform::Rect{8, 8, 8 + kMbIconSide, 8 + kMbIconSide});
    MoveControl(kMsgBoxText, platform::Rect{textX, kMbTop, textX + textW, kMbTop + textH});
    int y = kMbTop + textH;
    if (checkH) {
        MoveControl(kMsgBoxWarnAgain,
                    platform::Rect{textX, y + checkH / 4, clientW - kMbMargin, y + checkH / 4 + checkH});
        y += (checkH * 3) / 2;
    }
    if (listH) {
        int avail = clientW - 2 * kMbMargin;
        int x = kMbMargin + (listW < avail ? (avail - listW) / 2 : 0);
        MoveControl(kMsgBoxRows, platform::Rect{x, y + kMbTop / 2, x + std::min(listW, avail), y + kMbTop / 2 + listH});
    }
    // The spare width is shared equally between and beside the buttons: 300 wide with three of 63
    // leaves 111 / 4 = 27, so they start at 27, 117 and 207.
    int gap = count ? (clientW - count * bw) / (count + 1) : 0;
    int by = clientH - kMbButtonBottom - bh;
    for (int i = 0; i < count; ++i) {
        int x = gap + i * (bw + gap);
        MoveControl(buttons_[i], platform::Rect{x, by, x + bw, by + bh});
    }
    SetPanelSize(platform::Size{clientW, clientH});

    // Centred on the work area, then moved by the offsets; kept on the screen.
    platform::Rect outer = WindowRect();
    int w = std::max(outer.Width(), clientW), h = std::max(outer.Height(), clientH);
    // The offsets are percentages of half the work area: offsetX 50 on a width of 1920 moves the
    // box 480 to the right of the centre.
    int x = work.left + static_cast<int>(record_.offsetX * 0.01 * (work.Width() / 2)) + (work.Width() - w) / 2;
    int yPos = work.top + static_cast<int>(record_.offsetY * 0.01 * (work.Height() / 2)) + (work.Height() - h) / 2;
    x = std::max(x, 0);
    yPos = std::max(yPos, 0);
    // A box wider than work.right ends up at 0, keeping its left edge in view; the height is
    // treated alike.
    if (x + w > work.right) x = std::max(work.right - w, 0);
    if (yPos + h > work.bottom) yPos = std::max(work.bottom - h, 0);
    Move(platform::Rect{x, yPos, x + w, yPos + h});
}

void CMessageBoxDlg::OnOK() { OnButton(platform::dlgid::Ok); }

// Esc and the close box answer Cancel even without a Cancel button.
void CMessageBoxDlg::OnCancel() { OnButton(platform::dlgid::Cancel); }

// Help and Syntax leave the box open; the answering codes end it through OnButton. Other ids are
// ignored, so a new button code has to be added here as well as to the table.
void CMessageBoxDlg::OnControl(int id, platform::Notify what) {
    if (what != platform::Notify::Clicked) return;
    if (id == kMsgButtonHelp)
        OnHelpButton();
    else if (id == kMsgButtonSyntax)
        OnSyntax();
    else if ((id >= 1 && id <= 7) || id == kMsgButtonYesToAll || id == kMsgButtonNoToAll)
        OnButton(id);
}

// Running out of time answers OK, whichever buttons the box has.
void CMessageBoxDlg::OnTimer(int) { OnButton(platform::dlgid::Ok); }

// The one way out for buttons, keys and timer, so the check box is stored however the box is
// closed. Once the dialog has ended, a second call, such as a timer tick after a click, changes
// nothing.
void CMessageBoxDlg::OnButton(int code) {
    if (HasEnded()) return;
    // The stored value is the reverse of the tick: a ticked "Don't warn me anymore." writes 0.
    if (record_.warnAgain) *record_.warnAgain = GetCheck(kMsgBoxWarnAgain) ? 0 : 1;
    if (record_.timed) KillTimer(kMsgBoxTimer);
    EndDialogSavingRect(code);
}

// Toggles between the folded and the unfolded box. The folded rectangle is remembered on opening,
// and the help text goes below the button row into the height added to the panel.
void CMessageBoxDlg::OnHelpButton() {
    int helpH = MapDialogRect(platform::Rect{0, 0, 0, 60}).Height();
    if (!helpUnfolded_) {
        foldedRect_ = WindowRect();
        platform::Rect help = GetItemRect(kMsgButtonHelp);
        platform::Size panel = PanelSize();
        SetPanelSize(platform::Size{panel.cx, panel.cy + helpH + kMbHelpGap});
        platform::Rect grown = WindowRect();
        // Puts the upper left corner back where it was, so the box grows only to the right and
        // downwards.
        Move(platform::Rect{foldedRect_.left, foldedRect_.top, foldedRect_.left + grown.Width(),
                            foldedRect_.top + grown.Height()});
        MoveControl(kMsgBoxHelpText,
                    platform::Rect{20, help.bottom + kMbHelpGap, panel.cx - 20, help.bottom + kMbHelpGap + helpH});
        // The text belongs to the caller and is released once the control has it; a null result
        // shows as empty.
        char* text = ReadHelpText(record_.messageId, nullptr);
        SetText(kMsgBoxHelpText, text ? text : "");
        MemFree(text);
        ShowControl(kMsgBoxHelpText, true);
        helpUnfolded_ = true;
    } else {
        ShowControl(kMsgBoxHelpText, false);
        // Only the size comes from the remembered rectangle. The position is the present one, so a
        // box dragged while unfolded stays where it was put.
        platform::Rect now = WindowRect();
        Move(platform::Rect{now.left, now.top, now.left + foldedRect_.Width(), now.top + foldedRect_.Height()});
        helpUnfolded_ = false;
    }
}

void CMessageBoxDlg::OnSyntax() {
    if (syntaxId_) ContextHelp().OpenContextHelp(this, static_cast<unsigned>(syntaxId_));
}

// ---- showing a record ---------------------------------------------------------------------

int ShowMessageBox(MessageRecord& record) {
    // Without the window layer (console tools) the message is written out.
    if (!platform::Application::Instance()) {
        // Nobody can answer here, so the result is 0, which is no button's code.
        std::fprintf(stderr, "%s: %s\n", record.caption, record.text);
        return 0;
    }
    CMessageBoxDlg box(record);
    int result = box.DoModal();
    // A negative result of DoModal is turned into 0 too, leaving callers a single value for no
    // answer.
    return result > 0 ? result : 0;
}

// ---- the reporter's windows ------------------------------------------------------------

namespace {

// Connects the reporter to the window layer. Each method that needs the application copes with its
// absence.
class mb_Windows final : public MessageWindows {
public:
    platform::Window* ActiveWindow() override {
        // An open dialog comes before the main window.
        if (Dialogs().currentDialog) return Dialogs().currentDialog;
        if (platform::Application* app = platform::Application::Instance()) return app->MainWindow();
        return nullptr;
    }
    void ShowView(CMDIView* view) override { view->ActivateFrame(); }
    void Beep() override {
        if (platform::Application* app = platform::Application::Instance()) app->Beep();
    }
    int ShowBox(MessageRecord& record) override { return ShowMessageBox(record); }
};

}  // namespace

void InstallMessageWindows() {
    // Static, so that the pointer handed over stays valid after this function returns.
    static mb_Windows windows;
    InstallReportWindows(&windows);
}

void RegisterShellMessages() {
    RegisterShellBaseMessages();
    RegisterFileTypeMessages();
    RegisterSmallDialogMessages();
}

// Message texts are registered first, then the reporter is installed, and last the windows it
// shows them in.
void InstallMessageReporter() {
    RegisterShellMessages();
    InstallShellReporter();
    InstallMessageWindows();
}
