/*
 * Runs a palette of colour buttons that edits the colour of one line: a single value, an array
 * entry, a font row or a line kept by a ColorLineSource. An attach call comes first, since it sets
 * the host and builds the buttons from the host's first one. The host then passes events to
 * OnControl, which stores the clicked button's colour for the selected line and repaints the old
 * and new buttons, while OnDrawItem paints from the current state. CColorPage and CColorDlg run a
 * grid on a working copy and write the target byte on OK.
 */
#include "shell/ui/colorgrid.h"

#include "shell/ui/colortable.h"

namespace shell {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Rect;

namespace {

platform::Color cg_Row(int index) {
    // While the palette is edited its buttons show the edited colours.
    if (index >= kFixedColorCount && index < kPaletteColorCount && IsPaletteBeingEdited())
        return GetPaletteColor(index, true);
    // An index without a table row is drawn black.
    const ColorTableRow* row = GetColorRow(index);
    return row ? row->color : platform::MakeColor(0, 0, 0);
}

// Empty or inverted rectangles are skipped, so a button too small for its bevels loses them and
// nothing is drawn outside it.
void cg_Fill(platform::DrawSurface& s, int left, int top, int right, int bottom, int colorIndex) {
    if (right > left && bottom > top) s.FillRect(Rect{left, top, right, bottom}, cg_Row(colorIndex));
}

// One pixel of bevel along the four edges of `r`: top and left in one colour
// index, bottom and right in another.
void cg_Edge(platform::DrawSurface& s, const Rect& r, int topLeft, int bottomRight) {
    // The top and left strips stop one pixel short, which leaves the top-right and bottom-left
    // corners to the second colour. For a 12 by 10 rectangle at 0,0 the top strip covers x 0 to
    // 10, and column 11 belongs to the right strip.
    cg_Fill(s, r.left, r.top, r.right - 1, r.top + 1, topLeft);
    cg_Fill(s, r.left, r.top, r.left + 1, r.bottom - 1, topLeft);
    cg_Fill(s, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    cg_Fill(s, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

Rect cg_Inset(Rect r, int by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

// ---- ColorGrid -------------------------------------------------------------------

void ColorGrid::AttachSingle(platform::ControlPanel& host, int32_t* colours, int firstId, bool noColor) {
    host_ = &host;
    listId_ = 0;
    colours_ = colours;
    count_ = 0;
    firstId_ = firstId;
    noColor_ = noColor;
    CreateButtons();
}

void ColorGrid::Attach(platform::ControlPanel& host, int listId, const std::vector<std::string>* names,
                       int32_t* colours, int count, int firstId, int selection, bool noColor, ColorLineSource* source) {
    host_ = &host;
    listId_ = listId;
    names_ = names;
    colours_ = colours;
    count_ = count;
    firstId_ = firstId;
    noColor_ = noColor;
    source_ = source;
    CreateButtons();
    if (listId_ && names_) {
        FillList();
        host_->SetSel(listId_, selection);
    }
}

// Keeps the pointer, not a copy: the vector has to outlive the grid's use, and clicks change the
// rows' working colours in place.
void ColorGrid::AttachToFontItems(platform::ControlPanel& host, int listId, std::vector<ColorFontItem>* items,
                                  int firstId, int selection, bool noColor) {
    host_ = &host;
    listId_ = listId;
    items_ = items;
    count_ = items ? static_cast<int>(items->size()) : 0;
    firstId_ = firstId;
    noColor_ = noColor;
    CreateButtons();
    if (listId_) {
        FillList();
        host_->SetSel(listId_, selection);
    }
}

// On a fresh grid no colour store is set, so GetColor gives -1: no button is drawn sunken, and
// OnControl claims a click without changing anything.
void ColorGrid::AttachButtons(platform::ControlPanel& host, int firstId, int firstButton) {
    host_ = &host;
    listId_ = 0;
    colours_ = nullptr;
    count_ = 0;
    firstId_ = firstId;
    firstButton_ = firstButton;
    noColor_ = false;
    CreateButtons();
}

bool ColorGrid::CreateButtons() {
    // The first button is the host's own control; the others repeat its cell.
    const Rect first = host_->GetItemRect(firstId_ + firstButton_);
    const int w = first.Width();
    const int h = first.Height();
    for (int i = firstButton_ + 1; i < kColorGridButtons; ++i) {
        // The column uses `i` itself, which works because firstButton_ is a multiple of 8, while
        // the row counts from firstButton_. With firstButton_ 16, button 27 lands in column 3 of
        // row 1.
        const int x = first.left + (i % 8) * w;
        const int y = first.top + ((i - firstButton_) / 8) * h;
        // Buttons that exist already are kept, so attaching again creates no second control with
        // the same id.
        if (host_->HasControl(firstId_ + i)) continue;
        if (!host_->AddControlPixels(ControlDesc{ControlKind::OwnerButton, firstId_ + i, "", 0, 0, 0, 0, 0},
                                     Rect{x, y, x + w, y + h}))
            return false;
    }
    if (noColor_ && !host_->HasControl(firstId_ + kColorGridButtons)) {
        const int text = host_->MeasureText(firstId_, "No Color").cy;
        // Spans the eight columns and ends one pixel above the grid. With the grid's top at 40 and
        // text 13 high it runs from 21 to 39, five pixels more than the text.
        const Rect r{first.left, first.top - text - 6, first.left + 8 * w, first.top - 1};
        if (!host_->AddControlPixels(
                ControlDesc{ControlKind::OwnerButton, firstId_ + kColorGridButtons, "No Color", 0, 0, 0, 0, 0}, r))
            return false;
    }
    return true;
}

void ColorGrid::FillList() {
    if (!host_ || !listId_) return;
    host_->Reset(listId_);
    if (items_) {
        for (const ColorFontItem& item : *items_) host_->Add(listId_, item.name);
    } else if (names_) {
        for (const std::string& name : *names_)
            if (!name.empty()) host_->Add(listId_, name);
    }
}

int ColorGrid::GetColor(int line) const {
    if (line < 0) return -1;
    if (colours_) return (count_ == 0 && line > 0) || (count_ > 0 && line >= count_) ? -1 : colours_[line];
    if (items_) return line < static_cast<int>(items_->size()) ? (*items_)[line].color : -1;
    if (source_) return source_->LineColor(line, firstId_);
    return -1;
}

void ColorGrid::SetColor(int line, int color) {
    // A line that reads as having no colour is left alone, but a source may still be given one for
    // it. OnControl stops earlier on such lines, so this matters to direct callers.
    if (GetColor(line) < 0 && !(line >= 0 && source_)) return;
    if (colours_)
        colours_[line] = color;
    else if (items_)
        (*items_)[line].color = color;
    else if (source_)
        source_->SetLineColor(line, firstId_, color);
}

int ColorGrid::SelectedLine() const {
    if (!host_) return -1;
    if (!listId_) return 0;
    const int sel = host_->GetSel(listId_);
    return sel < 0 ? -1 : sel - listOffset_;
}

int ColorGrid::ButtonColor(int index) const {
    if (index == kColorGridButtons) return kNoColorIndex;
    if (listId_ && host_ && host_->GetSel(listId_) < 0) return kColorGridUnselected;
    return index;
}

// While the list has no selection every palette button stands for colour 7, yet none is sunken,
// because the line's colour is then -1. With a line of colour 12 selected only button 12 is
// sunken; with colour 74 it is the "No Color" button, if the grid has one.
bool ColorGrid::IsSunken(int index) const {
    if (!enabled_ || index < 0 || index > kColorGridButtons) return false;
    if (index == kColorGridButtons && !noColor_) return false;
    const int line = SelectedLine();
    const int color = line < 0 ? -1 : GetColor(line);
    return color >= 0 && ButtonColor(index) == color;
}

// Turns a colour back into its button, the reverse of ButtonColor. Colours 64 to 73 have no
// button, so nothing is repainted for them.
void ColorGrid::Repaint(int color) {
    if (!host_) return;
    if (color == kNoColorIndex) {
        if (noColor_) host_->Redraw(firstId_ + kColorGridButtons);
    } else if (color >= 0 && color < kColorGridButtons) {
        host_->Redraw(firstId_ + color);
    }
}

void ColorGrid::RefreshSelection() {
    if (!host_) return;
    // Without a selection every button shows colour 7; with one only two
    // change, but a change of selection may come from either state.
    for (int i = 0; i <= kColorGridButtons; ++i)
        if (host_->HasControl(firstId_ + i)) host_->Redraw(firstId_ + i);
    const int line = SelectedLine();
    current_ = line < 0 ? -1 : GetColor(line);
}

void ColorGrid::SetEnabled(bool enabled) {
    // An unchanged state repaints nothing; a caller whose line has changed as well needs
    // RefreshSelection.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (host_)
        for (int i = 0; i < kColorGridButtons; ++i) host_->Redraw(firstId_ + i);
}

bool ColorGrid::OnControl(int id, platform::Notify what) {
    if (!host_) return false;
    if (listId_ && id == listId_) {
        if (what == platform::Notify::SelChanged) RefreshSelection();
        return false;  // the host acts on its list too
    }
    // A grid spans 65 ids, 19800 to 19864 for the first one, and the next grid's ids start right
    // after at 19865. Id 64 of the span is claimed only when the "No Color" button is in use.
    const int index = id - firstId_;
    if (index < 0 || index > kColorGridButtons) return false;
    if (index == kColorGridButtons && !noColor_) return false;
    // True means the id is the grid's, even when nothing changes, so the host does not handle the
    // event a second time.
    if (what != platform::Notify::Clicked) return true;
    const int line = SelectedLine();
    if (!enabled_ || line < 0) return true;
    // Read before SetColor overwrites it, as the old button has to be redrawn raised. Going from
    // colour 3 to 12 repaints buttons 3 and 12; IsSunken reads the stored colour, so the store
    // comes before both repaints.
    const int previous = GetColor(line);
    if (previous < 0) return true;
    SetColor(line, ButtonColor(index));
    Repaint(previous);
    Repaint(ButtonColor(index));
    current_ = ButtonColor(index);
    return true;
}

bool ColorGrid::OnDrawItem(platform::DrawItemInfo& item) {
    const int index = item.id - firstId_;
    if (!host_ || index < 0 || index > kColorGridButtons || !item.surface) return false;
    DrawButton(item, index);
    return true;
}

void ColorGrid::DrawButton(platform::DrawItemInfo& item, int index) {
    platform::DrawSurface& s = *item.surface;
    Rect r = item.rect;
    const platform::BrushDesc background = DialogBackgroundBrush();
    // The two outer pixels are painted as background first, since the focus frame below uses the
    // same two; a button that has lost the focus is thus cleared of it.
    s.FrameRect(r, background);
    r = cg_Inset(r, 1);
    s.FrameRect(r, background);
    r = cg_Inset(r, 1);
    const bool sunken = IsSunken(index);
    if (sunken) current_ = ButtonColor(index);
    if (sunken) {
        cg_Edge(s, r, kRowButtonShadow, kRowButtonHighlight);
        cg_Edge(s, cg_Inset(r, 1), 0, kRowButtonFace2);
    } else {
        cg_Edge(s, r, kRowButtonHighlight, 0);
        cg_Edge(s, cg_Inset(r, 1), kRowButtonFace2, kRowButtonShadow);
    }
    // Two background pixels and two bevel pixels are gone on each side by now, so a 28 by 18
    // button keeps a 20 by 10 face.
    Rect inside = cg_Inset(r, 2);
    if (inside.IsEmpty()) return;
    if (index == kColorGridButtons) {
        s.FillRect(inside, cg_Row(kRowButtonFace2));
        s.SetBackgroundMode(platform::BackgroundMode::Transparent);
        s.SetTextColor(cg_Row(enabled_ ? kRowButtonText : kRowButtonShadow));
        s.SetFont(host_->GetControlFont(item.id));
        Rect text = inside;
        s.DrawTextBox("No Color", text,
                      platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine);
    } else {
        // A disabled grid shows colour 7 on each palette button, the same look as a list without a
        // selection.
        s.FillRect(inside, cg_Row(enabled_ ? ButtonColor(index) : kColorGridUnselected));
    }
    if (item.focused && enabled_) {
        const platform::BrushDesc focus = platform::BrushDesc::Solid(cg_Row(0));
        s.FrameRect(item.rect, focus);
        s.FrameRect(cg_Inset(item.rect, 1), focus);
    }
}

// ---- small colour routines --------------------------------------------------------

platform::Color ControlColour(platform::DrawSurface& surface, int colorIndex) {
    const platform::Color text = cg_Row(colorIndex);
    // Compares the colours themselves, not the indices, so another index that looks the same as
    // colour 15 also gets colour 0 behind it.
    const platform::Color back = text == cg_Row(15) ? cg_Row(0) : cg_Row(15);
    surface.SetTextColor(text);
    surface.SetBackgroundColor(back);
    return back;
}

void FillClientBackground(platform::DrawSurface& surface, const platform::Rect& client,
                          const platform::BrushDesc& brush) {
    surface.FillRect(Rect{client.left, client.top, client.right + 1, client.bottom + 1}, brush);
}

platform::BrushDesc DialogBackgroundBrush() { return platform::BrushDesc::Solid(cg_Row(kRowButtonFace)); }

// ---- the Color page and dialog ----------------------------------------------------

namespace {

// Button 0 of the grid sits low enough for the "No Color" button above it.
// A sheet's tab bar may take some of a page's height: the page keeps room
// below the grid.
platform::DialogDesc cg_GridDescription(bool dialog) {
    platform::DialogDesc desc;
    desc.caption = "Color";
    desc.cx = dialog ? 190 : 126;
    desc.cy = dialog ? 102 : 118;
    // Eight cells of 14 by 9 reach 7 + 112 = 119 and 22 + 72 = 94. That clears the dialog's
    // buttons at 134 and leaves 24 units below the grid on the page, 8 in the dialog.
    desc.controls.push_back(ControlDesc{ControlKind::OwnerButton, kColorGridFirstId, "", 7, 22, 14, 9, 0});
    if (dialog) {
        desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 134, 7, 50, 14, 0});
        desc.controls.push_back(
            ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 134, 24, 50, 14, 0});
        desc.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Help, "Help", 134, 41, 50, 14, 0});
    }
    return desc;
}

}  // namespace

CColorPage::CColorPage(bool noColor) : CPropertyPage2(kColorPageTemplate, 0), noColor_(noColor) {
    SetDescription(cg_GridDescription(false));
}

// The grid edits 32-bit values, so the byte is widened into working_ and narrowed again in OnOK.
// With a null target the page starts at colour 0 and OnOK writes nothing.
void CColorPage::SetTarget(uint8_t* color) {
    target_ = color;
    working_ = color ? *color : 0;
}

bool CColorPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    // The grid keeps the address of working_, so clicks change it directly and the target stays
    // untouched until OnOK.
    grid_.AttachSingle(*this, &working_, kColorGridFirstId, noColor_);
    return true;
}

void CColorPage::OnOK() {
    if (target_) *target_ = static_cast<uint8_t>(working_);
    CPropertyPage2::OnOK();
}

void CColorPage::OnControl(int id, platform::Notify what) {
    if (grid_.OnControl(id, what)) {
        // The grid also claims events that are no clicks; those must not mark the page as changed.
        if (what == platform::Notify::Clicked) OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

void CColorPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (!grid_.OnDrawItem(item)) CPropertyPage2::OnDrawItem(item);
}

namespace {
// Shared by the Color dialogs, which hand its address to their base class, so it has to outlive
// each of them.
platform::Point cg_dialogPosition{-1, -1};
}

// Holds a reference to the caller's byte, which therefore has to live as long as the dialog. Only
// OnOK writes it, so closing with Cancel leaves it as it was.
CColorDlg::CColorDlg(platform::Window* parent, bool noColor, uint8_t& target)
    : CDialog2(kColorDialogTemplate, &cg_dialogPosition, parent), target_(target), working_(target), noColor_(noColor) {
    SetDescription(cg_GridDescription(true));
}

bool CColorDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    grid_.AttachSingle(*this, &working_, kColorGridFirstId, noColor_);
    return true;
}

void CColorDlg::OnOK() {
    target_ = static_cast<uint8_t>(working_);
    CDialog2::OnOK();
}

void CColorDlg::OnControl(int id, platform::Notify what) {
    // OK, Cancel and Help have ids outside the grid's span and so reach the base class.
    if (grid_.OnControl(id, what)) return;
    CDialog2::OnControl(id, what);
}

void CColorDlg::OnDrawItem(platform::DrawItemInfo& item) {
    if (!grid_.OnDrawItem(item)) CDialog2::OnDrawItem(item);
}

int PickColor(platform::Window* parent, uint8_t& color, bool noColor) {
    CColorDlg dialog(parent, noColor, color);
    return dialog.DoModal() == platform::dlgid::Ok ? 1 : 0;
}

}  // namespace shell
