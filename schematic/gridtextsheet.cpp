/*
 * Runs the tabbed dialog through which a grid text or flag is added or edited. The pages hold
 * references to the sheet's values or array: they fill their controls from OnInitDialog and write
 * back in OnOK, so the document is untouched until the sheet passes the result on. When editing,
 * the sheet hands the values to ApplyGridTextChange on OK and Apply, and Cancel after Apply sends
 * the starting copy the same way. When adding, it only collects them, and AddGridTextAt calls
 * AddGridTexts once DoModal has returned OK.
 */
#include "schematic/gridtextsheet.h"

#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "document/cirdoc.h"
#include "document/parts.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/ui/fonts.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// The sheet base takes the addresses of both, so they live outside a sheet and are shared by text
// and flag sheets.
platform::Point gts_position{-1, -1};
int gts_page = 0;

platform::DialogDesc gts_Page(const char* caption, int cx, int cy) {
    platform::DialogDesc d;
    d.caption = caption;
    d.cx = cx;
    d.cy = cy;
    return d;
}

platform::DialogDesc gts_TextPage() {
    platform::DialogDesc d = gts_Page("Text", 220, 110);
    d.controls.push_back({ControlKind::Edit, textsheet::TextEdit, "", 6, 6, 208, 98, platform::style::MultiLine});
    return d;
}

platform::DialogDesc gts_ColorPage() {
    using platform::style::OwnerDraw;
    platform::DialogDesc d = gts_Page("Patterns", 220, 110);
    int y = 8;
    auto row = [&](const char* label, int id, uint32_t styles) {
        d.controls.push_back({ControlKind::Static, 0, label, 8, y + 2, 60, 9, 0});
        d.controls.push_back({ControlKind::ComboBox, id, "", 72, y, 100, 120, styles});
        y += 20;
    };
    row("&Text", textsheet::TextColor, OwnerDraw);
    row("&Border", textsheet::BorderColor, OwnerDraw);
    row("&Weight", textsheet::Weight, 0);
    row("&Fill", textsheet::FillColor, OwnerDraw);
    return d;
}

platform::DialogDesc gts_OrientationPage() {
    platform::DialogDesc d = gts_Page("Orientation", 220, 110);
    const char* const names[] = {"&Normal", "&Up", "&Down", "Upside Do&wn"};
    // Ids count up from Normal, so the names must stay in the order Normal, Up, Down, UpsideDown
    // of the textsheet constants.
    for (int i = 0; i < 4; ++i)
        d.controls.push_back({ControlKind::RadioButton, textsheet::Normal + i, names[i], 12, 10 + 16 * i, 100, 10,
                              i == 0 ? platform::style::Group : 0u});
    return d;
}

platform::DialogDesc gts_SteppingPage() {
    platform::DialogDesc d = gts_Page("Stepping", 220, 110);
    const struct {
        const char* label;
        int id;
    } rows[] = {{"Instances &X", textsheet::InstancesX},
                {"Pitch X", textsheet::PitchX},
                {"Instances &Y", textsheet::InstancesY},
                {"Pitch Y", textsheet::PitchY}};
    int y = 8;
    for (const auto& r : rows) {
        d.controls.push_back({ControlKind::Static, 0, r.label, 8, y + 2, 60, 9, 0});
        d.controls.push_back({ControlKind::Edit, r.id, "", 72, y, 50, 12, 0});
        y += 18;
    }
    return d;
}

// Keeps just the rotation bits of a style; called with 0xFF it gives the mask of all three.
uint8_t gts_Orientation(uint8_t style) { return static_cast<uint8_t>(style & (kFontRotate90 | kFontRotate270 | kFontRotate180)); }

const MessageRow gts_Messages[] = {
    {kMsgGridTextInstances, "%EInstances must be >0 and their product can not exceed 1024."},
};

}  // namespace

// ---- pages ---------------------------------------------------------------------------------------

CTextPage::CTextPage(GridTextValues& values) : values_(values) { SetDescription(gts_TextPage()); }

bool CTextPage::OnInitDialog() {
    const bool result = CPropertyPage2::OnInitDialog();
    SetText(textsheet::TextEdit, values_.text);
    return result;
}

void CTextPage::OnOK() { values_.text = TrimTrailingLineBreaks(GetText(textsheet::TextEdit)); }

CTextColorPage::CTextColorPage(GridTextValues& values) : values_(values) { SetDescription(gts_ColorPage()); }

bool CTextColorPage::OnInitDialog() {
    const bool result = CPropertyPage2::OnInitDialog();
    text_.Attach(this, textsheet::TextColor);
    text_.FillItems(values_.font.color, false);
    border_.Attach(this, textsheet::BorderColor);
    border_.FillItems(values_.borderColor, true);
    fill_.Attach(this, textsheet::FillColor);
    fill_.FillItems(values_.fillColor, true);
    // The list starts at 1, and row n, counted from 0, holds weight n + 1. A weight above 10
    // selects the last row, so OnOK then stores 10.
    if (values_.borderWeight == 0) values_.borderWeight = 1;
    for (int w = 1; w <= 10; ++w) Add(textsheet::Weight, std::to_string(w));
    SetSel(textsheet::Weight, std::min<int>(values_.borderWeight, 10) - 1);
    return result;
}

void CTextColorPage::OnOK() {
    // A negative result means no choice, and the old value stays.
    if (const intptr_t c = text_.SelectedData(); c >= 0) values_.font.color = static_cast<uint8_t>(c);
    if (const intptr_t c = border_.SelectedData(); c >= 0) values_.borderColor = static_cast<int>(c);
    if (const intptr_t c = fill_.SelectedData(); c >= 0) values_.fillColor = static_cast<int>(c);
    if (const int w = GetSel(textsheet::Weight); w >= 0) values_.borderWeight = static_cast<uint8_t>(w + 1);
}

void CTextColorPage::OnDrawItem(platform::DrawItemInfo& item) {
    // The first picker that draws the item ends the search. One without a panel is passed over,
    // and what none of them draws goes to the base.
    for (CColorComboBox* picker : {&text_, &border_, &fill_})
        if (picker->Panel() && picker->DrawItem(item)) return;
    CPropertyPage2::OnDrawItem(item);
}

COrientationPage::COrientationPage(GridTextValues& values) : values_(values) {
    SetDescription(gts_OrientationPage());
}

bool COrientationPage::OnInitDialog() {
    const bool result = CPropertyPage2::OnInitDialog();
    const uint8_t style = values_.font.style;
    // If several rotation bits are set, 90 wins over 270 and 270 over 180.
    const int radio = (style & kFontRotate90)    ? textsheet::Up
                      : (style & kFontRotate270) ? textsheet::Down
                      : (style & kFontRotate180) ? textsheet::UpsideDown
                                                 : textsheet::Normal;
    CheckRadio(textsheet::Normal, textsheet::UpsideDown, radio);
    return result;
}

void COrientationPage::OnOK() {
    // All three rotation bits are cleared first, so at most one is set afterwards and the other
    // style bits stay. Normal sets none.
    uint8_t style = static_cast<uint8_t>(values_.font.style & ~gts_Orientation(0xFF));
    switch (GetCheckedRadio(textsheet::Normal, textsheet::UpsideDown)) {
    case textsheet::Up: style |= kFontRotate90; break;
    case textsheet::Down: style |= kFontRotate270; break;
    case textsheet::UpsideDown: style |= kFontRotate180; break;
    default: break;
    }
    values_.font.style = style;
}

CStepPage::CStepPage(GridTextArray& array) : array_(array) { SetDescription(gts_SteppingPage()); }

bool CStepPage::OnInitDialog() {
    const bool result = CPropertyPage2::OnInitDialog();
    // These repeat the defaults of GridTextArray and must match them, since a page that was never
    // opened leaves the array as it is.
    SetText(textsheet::InstancesX, "1");
    SetText(textsheet::PitchX, "5");
    SetText(textsheet::InstancesY, "1");
    SetText(textsheet::PitchY, "2");
    return result;
}

void CStepPage::OnOK() {
    // Counts are read as unsigned: a typed minus sign makes a huge count, refused.
    auto count = [this](int id) { return static_cast<int64_t>(std::strtoull(GetText(id).c_str(), nullptr, 10) & 0xFFFFFFFFu); };
    array_.instancesX = count(textsheet::InstancesX);
    array_.instancesY = count(textsheet::InstancesY);
    // Pitches keep their sign: a negative one places the copies towards smaller x or y.
    array_.pitchX = static_cast<int32_t>(std::strtol(GetText(textsheet::PitchX).c_str(), nullptr, 10));
    array_.pitchY = static_cast<int32_t>(std::strtol(GetText(textsheet::PitchY).c_str(), nullptr, 10));
}

// ---- the sheet -----------------------------------------------------------------------------------

CGridTextSheet::CGridTextSheet(CCirDoc& document, CMDIView* view, GridTextObject* object, SchPoint, bool flag,
                               platform::Window* parent)
    : CPropertySheet2(flag ? "Flag" : "Grid Text", &gts_position, parent, &gts_page),
      adding(object == nullptr),
      isFlag(flag),
      document_(document),
      view_(view),
      object_(object),
      text_(values),
      colors_(values),
      orientation_(values),
      stepping_(array) {
    // The pages already hold references to values, so filling it here reaches them too; they first
    // read it in OnInitDialog.
    values = object ? GridTextValuesOf(*object) : NewGridTextValues(document);
    saved_ = values;
    AddPage(&text_);
    AddPage(&colors_);
    AddPage(&orientation_);
    // A flag gets no Stepping page, so its array stays 1 by 1.
    if (adding && !isFlag) AddPage(&stepping_);
    // There is no object yet for Apply to change.
    if (adding) {
        gts_page = 0;
        ShowApplyButton(false);
    }
}

CGridTextSheet::~CGridTextSheet() = default;

bool CGridTextSheet::OnInitDialog() { return CPropertySheet2::OnInitDialog(); }

void CGridTextSheet::OnOK() {
    // The counts are checked before the base handles OK, so a bad one keeps the sheet open on the
    // Stepping page. A page not yet initialised is not read, and the array's 1 by 1 stands.
    if (adding && stepping_.IsInitialised()) {
        stepping_.OnOK();
        if (CheckGridTextArray(array) != 0) {
            Reporter().Report(MessageRequest(kMsgGridTextInstances));
            SetActivePage(SteppingPageIndex());
            return;
        }
    }
    CPropertySheet2::OnOK();
    if (!adding && object_) ApplyGridTextChange(document_, *object_, values, &undoPending, view_);
}

void CGridTextSheet::ApplyAllPages() {
    CPropertySheet2::ApplyAllPages();
    // Tells OnCancel that the object may no longer have its old values.
    applied = true;
    if (!adding && object_) ApplyGridTextChange(document_, *object_, values, &undoPending, view_);
}

void CGridTextSheet::OnCancel() {
    CPropertySheet2::OnCancel();
    // Apply changed the text already: it gets back what it had.
    if (applied && object_) {
        // Apply has already cleared undoPending, so putting the values back joins the same undo
        // step.
        values = saved_;
        ApplyGridTextChange(document_, *object_, values, &undoPending, view_);
    }
}

int AddGridTextAt(CCirDoc& document, CMDIView* view, int page, SchPoint position, bool isFlag) {
    document.SelectObjects(kSelectAll, 0);
    CGridTextSheet sheet(document, view, nullptr, position, isFlag, view);
    int added = 0;
    if (sheet.DoModal() == platform::dlgid::Ok)
        added = AddGridTexts(document, page, position, sheet.values, sheet.array, isFlag, Prefs().nodeSnap != 0);
    // Runs after Cancel as well as after OK.
    if (Prefs().selectMode && view) view->RouteCommand(17561);
    // AddGridTexts gives -1 after it has reported the lack of memory; the caller sees 0.
    return std::max(added, 0);
}

bool EditGridText(CCirDoc& document, CMDIView* view, GridTextObject& text) {
    // The sheet keeps a pointer to the text, so the text must live until DoModal returns.
    CGridTextSheet sheet(document, view, &text, SchPoint{text.x, text.y}, (text.flags & kGridTextIsFlag) != 0, view);
    return sheet.DoModal() == platform::dlgid::Ok;
}

void RegisterGridTextMessages() {
    // The row count comes from the table's size, so a new row is registered without a change here.
    RegisterMessages(gts_Messages, static_cast<int>(sizeof gts_Messages / sizeof gts_Messages[0]));
}
