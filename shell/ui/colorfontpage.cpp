/*
 * Edits a list of rows, each with a working font and colour, through one set of font controls and
 * one colour grid. The grid writes straight into the selected row's colour, while font edits stay
 * in the controls until StoreSelectedRow or the base class's OnOK moves them into the row. LoadRow
 * records which row the controls stand for, and a change of selection has to store that row before
 * it loads the next. WriteTargets then fills the records behind the rows, with the working values
 * on OK and the initial ones on Cancel.
 */
#include "shell/ui/colorfontpage.h"

#include "shell/textstyles.h"

namespace shell {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
namespace cf = colorfont;
namespace fp = fontpage;

platform::DialogDesc CColorFontPage::Description(const char* caption, const char* listTitle, bool styleCombo,
                                                 bool effects) {
    platform::DialogDesc desc;
    desc.caption = caption;
    desc.cx = 318;
    desc.cy = 196;
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::Static, -1, listTitle, 7, 7, 110, 8, 0});
    c.push_back(ControlDesc{ControlKind::ListBox, cf::kRows, "", 7, 17, 110, 96, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Color", 124, 7, 60, 8, 0});
    // Only the grid's first cell is laid out here; ColorGrid repeats it eight by eight. Cells of
    // 12 by 10 end at 124 + 96 = 220 and 33 + 80 = 113, short of the style column at 230 and the
    // font controls at 120.
    c.push_back(ControlDesc{ControlKind::OwnerButton, kColorGridFirstId, "", 124, 33, 12, 10, 0});
    if (styleCombo) {
        c.push_back(ControlDesc{ControlKind::Static, -1, "Named Style", 230, 7, 80, 8, 0});
        c.push_back(ControlDesc{ControlKind::ComboBox, fp::kNamedStyle, "", 230, 17, 80, 100, 0});
    }
    c.push_back(ControlDesc{ControlKind::Button, cf::kDefault, "Default", 230, 80, 80, 14, 0});
    c.push_back(ControlDesc{ControlKind::Button, cf::kSetDefault, "Set Default", 230, 98, 80, 14, 0});
    AddFontControls(desc, 7, 120, effects);
    return desc;
}

CColorFontPage::CColorFontPage(unsigned templateId, int captionId, int effects)
    : CFontPage(templateId, captionId, effects) {
    if (templateId == cf::kTemplate) SetDescription(Description("Color/Font", "Objects", true, false));
}

void CColorFontPage::AddRow(const std::string& name, int help, uint32_t flags, FontSpec* target,
                            FontSpec* defaultFont) {
    ColorFontItem row;
    row.name = name;
    row.help = help;
    row.flags = flags;
    // Without a target the row edits its default directly. With neither, it starts from SetDefault
    // and colour 0, and WriteTargets passes it over.
    row.target = target ? target : defaultFont;
    row.defaultFont = defaultFont;
    if (row.target) {
        row.font = *row.target;
        row.color = row.target->color;
    } else {
        row.font.SetDefault();
    }
    row.initialFont = row.font;
    row.initialColor = row.color;
    rows_.push_back(row);
}

int CColorFontPage::SelectedRow() const {
    // Before the controls are built the start row answers; an empty list or an index out of range
    // gives -1.
    const int sel = IsBuilt() ? GetSel(cf::kRows) : startRow_;
    return sel >= 0 && sel < static_cast<int>(rows_.size()) ? sel : -1;
}

bool CColorFontPage::OnInitDialog() {
    AddRows();
    if (startRow_ < 0 || startRow_ >= static_cast<int>(rows_.size())) startRow_ = 0;
    CFontPage::OnInitDialog();
    // Taken again because an override of AddRows can change working values after AddRow; Cancel
    // writes back what is recorded here.
    for (ColorFontItem& row : rows_) {
        row.initialFont = row.font;
        row.initialColor = row.color;
    }
    // The grid keeps a pointer to rows_ and fills the list from it, so the rows have to be in
    // place by now.
    grid_.AttachToFontItems(*this, cf::kRows, &rows_, kColorGridFirstId, rows_.empty() ? -1 : startRow_, false);
    LoadRow(SelectedRow());
    if (HasStyleList()) {
        const int row = SelectedRow();
        if (row >= 0 && (rows_[row].flags & kRowHasFont))
            SelectStyleInCombo(*this, fp::kNamedStyle, RowFont(row));
        else
            SetSel(fp::kNamedStyle, 0);
    }
    return true;
}

FontSpec CColorFontPage::RowFont(int row) const {
    FontSpec font = rows_[row].font;
    // The controls may hold edits not yet stored in this row, so they go into the copy; the row
    // itself stays as it is.
    if (row == loadedRow_ && Target() == &rows_[row].font) StoreFontSpec(font);
    font.color = static_cast<uint8_t>(rows_[row].color);
    return font;
}

// Goes by loadedRow_, because after a selection change the list already names the new row while
// the controls still hold the old one's font.
void CColorFontPage::StoreSelectedRow() {
    if (loadedRow_ >= 0 && loadedRow_ < static_cast<int>(rows_.size()) && Target() == &rows_[loadedRow_].font)
        StoreFontSpec(rows_[loadedRow_].font);
}

void CColorFontPage::LoadRow(int row) {
    loadedRow_ = row;
    const bool valid = row >= 0 && row < static_cast<int>(rows_.size());
    if (valid && (rows_[row].flags & kRowHasFont)) {
        const bool fixed = (rows_[row].flags & kRowFixedPitch) != 0;
        LoadFontSpec(&rows_[row].font, fixed ? fp::kFixedPitchFaces : fp::kAllFaces);
        SetSampleColor(rows_[row].color);
        EnableControl(fp::kNamedStyle, !fixed);
    } else {
        LoadFontSpec(nullptr, 0);
        EnableControl(fp::kNamedStyle, false);
    }
    grid_.SetEnabled(valid && (rows_[row].flags & kRowHasColor));
    // SetEnabled repaints only when the state changes, so this call is what shows the new row's
    // colour between two rows that are both enabled.
    grid_.RefreshSelection();
}

void CColorFontPage::MatchStyle() {
    const int row = SelectedRow();
    if (HasStyleList() && row >= 0 && (rows_[row].flags & kRowHasFont))
        SelectStyleInCombo(*this, fp::kNamedStyle, RowFont(row));
}

void CColorFontPage::OnControl(int id, Notify what) {
    if (id == cf::kRows) {
        if (what == Notify::SelChanged) {
            StoreSelectedRow();
            grid_.OnControl(id, what);
            LoadRow(SelectedRow());
            MatchStyle();
        }
        return;
    }
    // An event the grid claims that is no click ends here. After a click on an enabled grid the
    // colour is already in the row, and the sample and the style combo have to follow it.
    if (grid_.OnControl(id, what)) {
        if (what != Notify::Clicked) return;
        const int row = SelectedRow();
        if (row >= 0 && (rows_[row].flags & kRowHasFont)) {
            SetSampleColor(rows_[row].color);
            MatchStyle();
        }
        OnControlChanged();
        return;
    }
    CFontPage::OnControl(id, what);
    // A font changed by hand may now equal a style, or no longer.
    if (id == fp::kFace || id == fp::kStyle || id == fp::kSize) MatchStyle();
}

void CColorFontPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (!grid_.OnDrawItem(item)) CFontPage::OnDrawItem(item);
}

void CColorFontPage::OnPrompt(int id) {
    const int row = SelectedRow();
    if (id == cf::kRows && row >= 0 && rows_[row].help) return CFontPage::OnPrompt(rows_[row].help);
    CFontPage::OnPrompt(id);
}

void CColorFontPage::OnTextStyleChosen(int index) {
    const std::vector<TextStyle>& styles = TextStyles();
    const int row = SelectedRow();
    if (row < 0 || index < 0 || index >= static_cast<int>(styles.size())) return;
    ColorFontItem& r = rows_[row];
    r.font.height = styles[index].font.height;
    r.font.face = styles[index].font.face;
    // The low four bits come from the text style and bits 0x70 stay the row's own: style 0x13 on a
    // row with 0x25 gives 0x03 | 0x20 = 0x23.
    r.font.style = static_cast<uint8_t>((styles[index].font.style & 0x0f) | (r.font.style & 0x70));
    r.color = styles[index].font.color;
    // Without this reload the controls would keep the old font, and the next store would put it
    // back over the style's.
    LoadRow(row);
    OnControlChanged();
}

void CColorFontPage::CopyFromDefaults() {
    OnControlChanged();
    Redraw(fp::kSample);
    grid_.RefreshSelection();
}

// Copies field by field and takes the colour from the row's index, not from the font's own colour
// byte. When two rows share a target, the later row wins.
void CColorFontPage::WriteTargets(bool initial) {
    for (ColorFontItem& row : rows_) {
        if (!row.target) continue;
        const FontSpec& font = initial ? row.initialFont : row.font;
        row.target->height = font.height;
        row.target->face = font.face;
        row.target->style = font.style;
        row.target->color = static_cast<uint8_t>(initial ? row.initialColor : row.color);
    }
}

void CColorFontPage::OnOK() {
    CFontPage::OnOK();  // the font controls into the selected row
    WriteTargets(false);
}

void CColorFontPage::OnCancel() {
    CFontPage::OnCancel();
    WriteTargets(true);
}

}  // namespace shell
