/*
 * Shows one tip at a time in an owner-drawn pane, and a small about box. The tip number lives in
 * the shared Tips() record, so Next, Previous and Close move it there, and Load fetches the text
 * for the current number. The start-up choice is read at construction, held in the dialog while it
 * runs and written back by RunTipOfTheDay after DoModal returns. New text reaches the screen by a
 * redraw of the pane.
 */
#include "shell/ui/tipdlg.h"

#include <utility>

#include "platform/app.h"
#include "platform/draw.h"
#include "shell/tips.h"
#include "shell/ui/mainframe.h"

namespace shell {

namespace td = tipdlg;
using platform::ControlDesc;
using platform::ControlKind;
using platform::Rect;

namespace {

// Kept outside the dialogs, which receive only the address, so the values outlive each dialog
// object.
platform::Point td_position{-1, -1};
platform::Point td_aboutPosition{-1, -1};

platform::DialogDesc td_Description() {
    platform::DialogDesc d;
    d.caption = "Tip of the Day";
    d.cx = 260;
    d.cy = 150;
    d.controls = {
        {ControlKind::OwnerButton, td::kPane, "", 7, 7, 246, 112, platform::style::NoTabStop},
        {ControlKind::CheckBox, td::kShowAtStartup, "&Show tips at startup", 7, 129, 90, 12, 0},
        {ControlKind::Button, td::kPrevious, "&Previous  Tip", 100, 128, 54, 14, 0},
        {ControlKind::Button, td::kNext, "&Next Tip", 157, 128, 46, 14, 0},
        {ControlKind::DefaultButton, td::kClose, "&Close", 206, 128, 47, 14, 0},
    };
    return d;
}

}  // namespace

CTipOfDayDlg::CTipOfDayDlg(platform::Window* parent, std::string path)
    : CDialog2(td::kTemplate, &td_position, parent), path_(std::move(path)), show_(Tips().show != 0) {
    SetDescription(td_Description());
}

void CTipOfDayDlg::Load() {
    text_ = LoadTipText(path_, Tips().index);
    Redraw(td::kPane);
}

bool CTipOfDayDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetCheck(td::kShowAtStartup, show_ ? 1 : 0);
    Load();
    return true;
}

void CTipOfDayDlg::OnControl(int id, platform::Notify what) {
    if (what != platform::Notify::Clicked) return CDialog2::OnControl(id, what);
    switch (id) {
    case td::kNext:
    case td::kPrevious:
        Tips().index += id == td::kNext ? 1 : -1;
        Load();
        return;
    case td::kShowAtStartup: show_ = GetCheck(td::kShowAtStartup) != 0; return;
    case td::kClose:
        // The next opening shows the next tip.
        ++Tips().index;
        EndDialog(platform::dlgid::Ok);
        return;
    default: CDialog2::OnControl(id, what);
    }
}

void CTipOfDayDlg::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id != td::kPane || !item.surface) return CDialog2::OnDrawItem(item);
    platform::DrawSurface& s = *item.surface;
    // Pen, brush, font, text colour and background mode are all changed below; the matching
    // RestoreState gives the surface back as it came. Both stand outside the test for empty text,
    // so they stay paired.
    s.SaveState();
    s.SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
    s.SetBrush(platform::BrushDesc::Solid(platform::MakeColor(255, 255, 255)));
    s.Rectangle(item.rect);
    if (!text_.empty()) {
        Rect r{item.rect.left + 3, item.rect.top + 3, item.rect.right - 3, item.rect.bottom - 3};
        const size_t lineEnd = text_.find('\n');
        // With no line break, lineEnd is npos and substr takes the whole text as the heading,
        // leaving the body empty.
        const std::string heading = text_.substr(0, lineEnd);
        const std::string body = lineEnd == std::string::npos ? std::string() : text_.substr(lineEnd);
        int system = platform::Application::Instance()->MessageFont().height;
        if (system <= 0) system = 13;
        platform::FontDesc font;
        font.face = "Arial";
        // The heading is about 1.3 times the size of the body, in whole numbers: a system height
        // of 13 gives 169 / 10 = 16, so -16 here and -13 for the body.
        font.height = -(system * 13 / 10);
        font.weight = 700;
        s.SetFont(font);
        s.SetTextColor(platform::MakeColor(0, 0, 0));
        s.SetBackgroundMode(platform::BackgroundMode::Transparent);
        Rect head = r;
        const int used = s.DrawTextBox(heading, head, platform::TextBox::WordBreak);
        font.height = -system;
        font.weight = 400;
        s.SetFont(font);
        // The body starts below what the heading used, so a heading that wraps onto a second line
        // pushes it down.
        Rect rest{r.left, r.top + used, r.right, r.bottom};
        // The body starts with the line break after the heading: one blank line.
        s.DrawTextBox(body, rest, platform::TextBox::WordBreak);
    }
    s.RestoreState();
}

int RunTipOfTheDay(platform::Window* parent) {
    CTipOfDayDlg dialog(parent, TipFilePath());
    const int result = dialog.DoModal();
    // Written whatever DoModal returned, so a changed check box counts even when the dialog was
    // not left by Close.
    Tips().show = dialog.ShowAtStartup() ? 1 : 0;
    return result;
}

// ---- About ----------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(platform::Window* parent) : CDialog2(td::kAboutTemplate, &td_aboutPosition, parent) {
    platform::DialogDesc d;
    d.caption = "About Tarnwick";
    d.cx = 180;
    d.cy = 56;
    d.controls = {
        {ControlKind::Icon, td::kAboutIcon, "", 10, 10, 21, 20, 0},
        {ControlKind::Static, td::kAboutText, "", 40, 14, 130, 10, 0},
        {ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 120, 36, 50, 14, 0},
    };
    SetDescription(std::move(d));
}

bool CAboutDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetIcon(td::kAboutIcon, platform::StandardIcon::Application);
    // The description leaves this text empty; the version is joined to it here, after the base
    // class has initialised the dialog.
    SetText(td::kAboutText, std::string("Tarnwick ") + kProductVersion);
    return true;
}

}  // namespace shell
