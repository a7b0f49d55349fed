/*
 * Runs a font chooser as a property page, and a sheet that can join it with a colour page. The
 * page works on font_, which LoadFontSpec fills from the caller's record; control events change it
 * through OnControl and end in OnFontChanged. The record is written by OnOK through StoreFontSpec,
 * and OnCancel puts back the copy taken at load. RefreshControls fills the controls from font_,
 * the faces first, then the styles and sizes that depend on the face. Loading may come before or
 * after the dialog is built, because OnInitDialog refreshes too.
 */
#include "shell/ui/fontpage.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/textstyles.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"

namespace shell {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
using platform::Rect;
namespace fp = fontpage;
namespace st = platform::style;

namespace {

platform::FontCatalog* fp_catalog = nullptr;

constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

platform::Color fp_Row(int index) {
    const ColorTableRow* row = GetColorRow(index);
    return row ? row->color : platform::MakeColor(0, 0, 0);
}

bool fp_SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A size in points as typed: a number with blanks around it; 0 for anything else.
double fp_ParseSize(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    // Anything left after the number, such as the "pt" of "12pt", makes the text invalid. Written
    // as !(value > 0), the test also fails a NaN, which strtod accepts, and the upper limit turns
    // away infinity.
    if (*end || !(value > 0) || value > 4000) return 0;
    return value;
}

}  // namespace

platform::FontCatalog& FontCatalogInUse() { return fp_catalog ? *fp_catalog : platform::InstalledFonts(); }

// The catalog is borrowed, not owned, so it has to outlive its use here. An open page reads its
// lists from the new catalog at the next rebuild but keeps the resolution it read in OnInitDialog.
platform::FontCatalog* InstallFontCatalog(platform::FontCatalog* catalog) {
    platform::FontCatalog* previous = fp_catalog;
    fp_catalog = catalog;
    return previous;
}

void FillStyleCombo(platform::ControlPanel& panel, int comboId) {
    panel.Reset(comboId);
    // Entry 0 stands for no style, and its -1 is what OnControl filters out. The styles must
    // follow in index order, because SelectStyleInCombo finds an entry by position and not by
    // data.
    panel.SetItemData(comboId, panel.Add(comboId, "<Select Style>"), -1);
    const std::vector<TextStyle>& styles = TextStyles();
    for (size_t i = 0; i < styles.size(); ++i)
        panel.SetItemData(comboId, panel.Insert(comboId, -1, styles[i].name), static_cast<intptr_t>(i));
}

void SelectStyleInCombo(platform::ControlPanel& panel, int comboId, const FontSpec& font) {
    panel.SetSel(comboId, FindTextStyle(font) + 1);
}

// ---- CFontPage ---------------------------------------------------------------------

void CFontPage::AddFontControls(platform::DialogDesc& desc, int x, int y, bool effects) {
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::Static, -1, "&Font:", x, y, 100, 8, 0});
    // The face list is sorted, so an entry's position says nothing about its place in faces_; the
    // item data carries that index.
    c.push_back(ControlDesc{ControlKind::ComboBox, fp::kFace, "", x, y + 10, 100, 80,
                            st::Editable | st::Sorted | st::OwnerDraw});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Font st&yle:", x + 106, y, 64, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, fp::kStyle, "", x + 106, y + 10, 64, 80, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "&Size:", x + 176, y, 36, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, fp::kSize, "", x + 176, y + 10, 36, 80, st::Editable});
    if (effects) {
        c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Effects", x, y + 30, 100, 42, 0});
        c.push_back(ControlDesc{ControlKind::CheckBox, fp::kStrikeout, "Stri&keout", x + 6, y + 42, 88, 10, 0});
        c.push_back(ControlDesc{ControlKind::CheckBox, fp::kUnderline, "&Underline", x + 6, y + 56, 88, 10, 0});
    }
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Sample", x + 106, y + 30, 106, 42, 0});
    c.push_back(
        ControlDesc{ControlKind::OwnerButton, fp::kSample, fp::kSampleText, x + 112, y + 42, 94, 24, st::NoTabStop});
}

CFontPage::CFontPage(unsigned templateId, int captionId, int effects)
    : CPropertyPage2(templateId, captionId), effects_(effects) {
    if (templateId == fp::kTemplate) {
        platform::DialogDesc desc;
        desc.caption = "Font";
        // The size is the controls' extent plus a margin of 7: the sample group ends at 7 + 106 +
        // 106 = 219 across and 7 + 30 + 42 = 79 down.
        desc.cx = 226;
        desc.cy = 86;
        AddFontControls(desc, 7, 7, effects != 0);
        SetDescription(std::move(desc));
    }
    sampleColor_ = fp_Row(kRowButtonText);
}

// Keeps the pointer, so the record has to live until OnOK or OnCancel has run. Built controls are
// refreshed at once. With a null target the working font keeps its old value, but the controls are
// cleared and disabled.
void CFontPage::LoadFontSpec(FontSpec* target, int filter) {
    target_ = target;
    filter_ = filter;
    if (target) {
        saved_ = *target;
        keptStyle_ = static_cast<uint8_t>(target->style & 0x8f);
        FontSpecToLogFont(*target, font_);
        charset_ = 0;
        pitchAndFamily_ = 0;
    }
    if (IsBuilt())
        RefreshControls();
    else
        loadedBeforeWindow_ = true;
}

bool CFontPage::OnInitDialog() {
    // The Style page has a Delete button of that id, no style combo.
    styleList_ = HasControl(fp::kNamedStyle) && KindOf(fp::kNamedStyle) == ControlKind::ComboBox;
    CPropertyPage2::OnInitDialog();
    if (styleList_) FillStyleCombo(*this, fp::kNamedStyle);
    // Read before the first refresh, because RebuildStylesAndSizes and SizeText divide by it.
    ppi_ = FontCatalogInUse().PixelsPerInch();
    SetLimitText(fp::kFace, 32);
    // Controls start empty and disabled until a record is loaded.
    RefreshControls();
    return true;
}

void CFontPage::RefreshControls() {
    const bool on = target_ != nullptr;
    for (int id : {fp::kFace, fp::kSize, fp::kStyle}) EnableControl(id, on);
    if (effects_)
        for (int id : {fp::kStrikeout, fp::kUnderline}) EnableControl(id, on);
    RebuildFaces();
    if (!on) {
        for (int id : {fp::kFace, fp::kSize, fp::kStyle}) {
            Reset(id);
            SetText(id, "");
        }
    } else {
        const int at = FindItem(fp::kFace, font_.face, true);
        if (at >= 0) {
            SetSel(fp::kFace, at);
            const intptr_t record = GetItemData(fp::kFace, at);
            if (record >= 0 && record < static_cast<intptr_t>(faces_.size())) {
                charset_ = faces_[record].charset;
                pitchAndFamily_ = faces_[record].pitchAndFamily;
            }
        } else {
            SetSel(fp::kFace, -1);
            SetText(fp::kFace, font_.face);
        }
        // The style numbers are bit patterns: 0x20 for bold and 1 for italic, so bold italic is
        // 33, while regular is 64 and has neither bit. Only a weight of exactly 700 counts as
        // bold.
        wantedStyle_ = fp::kRegular;
        if (font_.italic) wantedStyle_ = fp::kItalic;
        if (font_.weight == 700) wantedStyle_ = font_.italic ? fp::kBoldItalic : fp::kBold;
        SetText(fp::kSize, "");  // select the record's own height, not a size typed before
        RebuildStylesAndSizes();
    }
    if (effects_) {
        SetCheck(fp::kUnderline, on && font_.underline ? 1 : 0);
        SetCheck(fp::kStrikeout, on && font_.strikeout ? 1 : 0);
    }
    Redraw(fp::kSample);
}

// Refills the combo and faces_ together, so that item data and record indices stay matched. The
// text is read before the reset, then selected or put back at the end.
void CFontPage::RebuildFaces() {
    const std::string before = GetText(fp::kFace);
    Reset(fp::kFace);
    faces_.clear();
    if (!target_) return;
    for (const platform::FontFamilyInfo& family : FontCatalogInUse().Families()) {
        // filter_ is compared as a whole value, not bit by bit; a value other than these two lists
        // every family.
        if (filter_ == fp::kOutlineFaces && !family.scalable) continue;
        if (filter_ == fp::kFixedPitchFaces && !family.fixedPitch) continue;
        if (std::any_of(faces_.begin(), faces_.end(),
                        [&](const FaceRecord& f) { return fp_SameText(f.name, family.name); }))
            continue;
        FaceRecord record;
        record.name = family.name.substr(0, 31);
        record.pitchAndFamily = family.fixedPitch ? 1 : 2;
        record.outline = family.scalable;
        faces_.push_back(record);
        SetItemData(fp::kFace, Add(fp::kFace, record.name), static_cast<intptr_t>(faces_.size() - 1));
    }
    const int found = before.empty() ? -1 : FindItem(fp::kFace, before, false);
    if (found >= 0)
        SetSel(fp::kFace, found);
    else
        SetText(fp::kFace, before);
}

// Rounds to whole points by adding half the divisor: at 96 pixels per inch a height of -13 gives
// (13 * 72 + 48) / 96 = 984 / 96, so "10".
std::string CFontPage::SizeText() const {
    const int height = font_.height < 0 ? -font_.height : font_.height;
    return std::to_string((height * 72 + ppi_ / 2) / ppi_);
}

// Rebuilds both lists for font_.face, then restores the style from wantedStyle_ and the size from
// the text that was in the combo. A caller that wants the height in font_ shown has to empty the
// size text first, as RefreshControls does. font_ itself isn't changed.
void CFontPage::RebuildStylesAndSizes() {
    const std::string previousSize = GetText(fp::kSize);
    Reset(fp::kStyle);
    Reset(fp::kSize);
    if (font_.face.empty()) return;
    platform::FontFamilyInfo info;
    const bool installed = FontCatalogInUse().Family(font_.face, &info);
    // A face that is not installed is drawn by a substitute, which has every style.
    bool regular = !installed, bold = false, italic = false;
    std::vector<int> sizes;
    if (installed) {
        regular = info.regular;
        bold = info.bold || info.boldItalic;
        italic = info.italic || info.boldItalic;
        if (info.bitmap) {
            for (int pixels : info.pixelHeights) {
                // Bitmap faces offer the sizes they have, taken from pixels to twips and rounded
                // to points. At 96 pixels per inch 13 pixels give 195 twips and 10 points; 14 and
                // 15 pixels give 210 and 225 twips, both 11 points, so the second is dropped.
                const int twips = pixels * 1440 / ppi_;
                const int points = (twips + 10) / 20;
                if (std::find(sizes.begin(), sizes.end(), points) == sizes.end()) sizes.push_back(points);
            }
            std::sort(sizes.begin(), sizes.end());
        }
    }
    if (!installed || !info.bitmap) sizes.assign(std::begin(kStandardSizes), std::end(kStandardSizes));
    for (int size : sizes) Add(fp::kSize, std::to_string(size));

    auto addStyle = [&](const char* name, int number) { SetItemData(fp::kStyle, Add(fp::kStyle, name), number); };
    if (regular) {
        addStyle("Regular", fp::kRegular);
        addStyle("Bold", fp::kBold);
        addStyle("Italic", fp::kItalic);
        addStyle("Bold Italic", fp::kBoldItalic);
    } else {
        if (bold) addStyle("Bold", fp::kBold);
        if (italic) addStyle("Italic", fp::kItalic);
        if (bold || italic) addStyle("Bold Italic", fp::kBoldItalic);
    }
    // wantedStyle_ outlives a face that lacks the style: the first entry is shown for now, and the
    // earlier choice returns with the next face that offers it.
    int selected = -1;
    for (int i = 0; i < Count(fp::kStyle); ++i)
        if (GetItemData(fp::kStyle, i) == wantedStyle_) selected = i;
    if (selected >= 0) {
        SetSel(fp::kStyle, selected);
        currentStyle_ = wantedStyle_;
    } else {
        SetSel(fp::kStyle, 0);
        currentStyle_ = fp::kRegular;
    }
    const std::string size = fp_ParseSize(previousSize) > 0 ? previousSize : SizeText();
    const int at = FindItem(fp::kSize, size, true);
    if (at >= 0)
        SetSel(fp::kSize, at);
    else
        SetText(fp::kSize, size);
}

// Returns false for unusable text and for an unchanged height, so an emptied field leaves the last
// good size in place and reports no change.
bool CFontPage::ReadSize(const std::string& text) {
    const double points = fp_ParseSize(text);
    if (points <= 0) return false;
    // The cast cuts off the fraction: 11 points at 96 pixels per inch are 14.67 pixels and give
    // -14, which SizeText still turns back into 11.
    const int height = -static_cast<int>(points * ppi_ / 72);
    if (height == font_.height) return false;
    font_.height = height;
    return true;
}

void CFontPage::TakeFace(const FaceRecord& face) {
    // The record is copied before the calls below, so it may lie inside faces_ even if an override
    // of OnFontChanged rebuilds that list.
    font_.face = face.name.substr(0, 32);
    charset_ = face.charset;
    pitchAndFamily_ = face.pitchAndFamily;
    RebuildStylesAndSizes();
    OnFontChanged();
}

// Settles the face once typing is over. An entry that FindItem matches replaces the typed text
// before the comparison with font_.face, so leaving the field with the same face doesn't count as
// a change.
void CFontPage::TakeTypedFace() {
    std::string text = GetText(fp::kFace);
    const int completed = text.empty() ? -1 : FindItem(fp::kFace, text, false);
    if (completed >= 0) {
        text = GetItemText(fp::kFace, completed);
        SetSel(fp::kFace, completed);
    }
    if (text.empty() || fp_SameText(text, font_.face)) return;
    for (const FaceRecord& face : faces_)
        if (fp_SameText(face.name, text)) return TakeFace(face);
    // No listed record has this name, so a temporary one carries it. RebuildStylesAndSizes then
    // asks the catalog itself, which may know a face that the filter kept out of the list.
    FaceRecord typed;
    typed.name = text;
    typed.charset = fp::kDefaultCharset;
    typed.pitchAndFamily = 0;
    TakeFace(typed);
}

void CFontPage::OnControl(int id, Notify what) {
    if (!target_) return CPropertyPage2::OnControl(id, what);
    switch (id) {
    case fp::kFace:
        // A pick from the list takes effect at once, but typed text waits until the focus leaves,
        // so a half-typed name doesn't become the font.
        if (what == Notify::SelChanged) {
            const int sel = GetSel(fp::kFace);
            const intptr_t record = sel < 0 ? -1 : GetItemData(fp::kFace, sel);
            if (record >= 0 && record < static_cast<intptr_t>(faces_.size())) TakeFace(faces_[record]);
        } else if (what == Notify::FocusOut) {
            TakeTypedFace();
        }
        return;
    case fp::kStyle:
        if (what == Notify::SelChanged) {
            const int sel = GetSel(fp::kStyle);
            if (sel < 0) return;
            const int number = static_cast<int>(GetItemData(fp::kStyle, sel));
            currentStyle_ = wantedStyle_ = number;
            font_.weight = (number & 0x20) ? 700 : 400;
            font_.italic = (number & 1) != 0;
            OnFontChanged();
        }
        return;
    case fp::kSize:
        if (what == Notify::SelChanged || what == Notify::TextChanged) {
            const int sel = GetSel(fp::kSize);
            const std::string text =
                what == Notify::SelChanged && sel >= 0 ? GetItemText(fp::kSize, sel) : GetText(fp::kSize);
            if (ReadSize(text)) OnFontChanged();
        }
        return;
    case fp::kUnderline:
    case fp::kStrikeout:
        if (what == Notify::Clicked && effects_) {
            (id == fp::kUnderline ? font_.underline : font_.strikeout) = GetCheck(id) != 0;
            OnFontChanged();
        }
        return;
    case fp::kNamedStyle:
        if (what == Notify::SelChanged && styleList_) {
            const int sel = GetSel(fp::kNamedStyle);
            const intptr_t index = sel < 0 ? -1 : GetItemData(fp::kNamedStyle, sel);
            if (index >= 0) OnTextStyleChosen(static_cast<int>(index));
        }
        return;
    default: CPropertyPage2::OnControl(id, what);
    }
}

// Replaces the whole working font with the style's. RefreshControls doesn't report a change, so
// OnFontChanged has to follow it. The style's colour shows only in the sample, because
// StoreFontSpec keeps the record's own.
void CFontPage::OnTextStyleChosen(int index) {
    const std::vector<TextStyle>& styles = TextStyles();
    if (!target_ || index < 0 || index >= static_cast<int>(styles.size())) return;
    FontSpecToLogFont(styles[index].font, font_);
    SetSampleColor(styles[index].font.color);
    RefreshControls();
    OnFontChanged();
}

void CFontPage::OnFontChanged() {
    Redraw(fp::kSample);
    OnControlChanged();
}

void CFontPage::StoreFontSpec(FontSpec& target) const {
    platform::FontDesc font = font_;
    if (!effects_) font.underline = font.strikeout = false;
    // The limit applies to the stored height, not the working one: 100 points at 96 pixels per
    // inch make -133 in font_ but -96, or 72 points, in the record.
    font.height = std::clamp(font.height, -96, 72);
    FontSpec out = target;
    LogFontToFontSpec(out, font);
    // 0x70 covers the rotation bits. The page has no control for direction, so they come from the
    // target and not from the font's escapement.
    out.style = static_cast<uint8_t>((out.style & ~0x70) | (target.style & 0x70));
    out.color = target.color;
    target = out;
}

void CFontPage::SetSampleColor(int colorIndex) {
    sampleColor_ = fp_Row(colorIndex);
    Redraw(fp::kSample);
}

void CFontPage::OnOK() {
    if (target_) {
        // A face or size typed but not yet left is what the user sees chosen.
        if (IsBuilt() && FocusedId() == fp::kFace) TakeTypedFace();
        StoreFontSpec(*target_);
    }
    CPropertyPage2::OnOK();
}

void CFontPage::OnCancel() {
    // Restores the whole record as loaded, including what another page wrote into it meanwhile,
    // such as the colour byte.
    if (target_) *target_ = saved_;
    CPropertyPage2::OnCancel();
}

void CFontPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id == fp::kSample) return DrawSample(item);
    if (item.id == fp::kFace && item.item >= 0) return DrawFaceItem(item);
    CPropertyPage2::OnDrawItem(item);
}

void CFontPage::DrawSample(platform::DrawItemInfo& item) {
    if (!item.surface) return;
    platform::DrawSurface& s = *item.surface;
    // Filled before the check, so that an empty face or a missing record leaves a cleared box
    // instead of the old sample.
    s.FillRect(item.rect, fp_Row(15));
    if (GetText(fp::kFace).empty() || !target_) return;
    platform::FontDesc font = font_;
    // The sample stays level even for rotated text; font_ keeps its escapement because this is a
    // copy.
    font.escapement = 0;
    s.SetFont(font);
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    s.SetTextColor(sampleColor_);
    Rect r = item.rect;
    s.DrawTextBox(GetText(fp::kSample), r,
                  platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine);
}

void CFontPage::DrawFaceItem(platform::DrawItemInfo& item) {
    if (!item.surface) return;
    platform::DrawSurface& s = *item.surface;
    const platform::Color back = fp_Row(item.selected ? kRowButtonText2 : kRowWindow);
    const platform::Color text = item.selected ? fp_Row(kRowWindow) : fp_Row(kRowButtonText);
    s.FillRect(item.rect, back);
    const intptr_t record = GetItemData(fp::kFace, item.item);
    if (record >= 0 && record < static_cast<intptr_t>(faces_.size()) && faces_[record].outline) {
        // The outline mark: an open letter shape in a 16 by 15 cell.
        const int x = item.rect.left + 2;
        // Centres the mark: a row 19 high puts it 2 down, and a row lower than 15 starts it at the
        // top.
        const int y = item.rect.top + std::max(0, (item.rect.Height() - 15) / 2);
        s.FrameRect(Rect{x + 2, y + 2, x + 14, y + 5}, platform::BrushDesc::Solid(text));
        s.FrameRect(Rect{x + 6, y + 4, x + 10, y + 14}, platform::BrushDesc::Solid(text));
    }
    s.SetFont(GetControlFont(fp::kFace));
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    s.SetTextColor(text);
    Rect r{item.rect.left + 22, item.rect.top, item.rect.right, item.rect.bottom};
    s.DrawTextBox(GetItemText(fp::kFace, item.item), r, platform::TextBox::VCenter | platform::TextBox::SingleLine);
    if (item.focused) s.FrameRect(item.rect, platform::BrushDesc::Solid(text));
}

// ---- CFontProp -----------------------------------------------------------------------

namespace {
platform::Point fp_propPosition{-1, -1};
const char* fp_PropCaption(const FontSpec* font, const uint8_t* color) {
    if (font && color) return "Font And Color";
    return font ? "Font" : "Color";
}
}  // namespace

// The pages are members, constructed after the base, so they are added in the body and live as
// long as the sheet. A page whose pointer is null is still constructed but not added.
CFontProp::CFontProp(platform::Window* owner, FontSpec* font, int filter, uint8_t* color, int* startPage)
    : CPropertySheet2(fp_PropCaption(font, color), &fp_propPosition, owner, startPage),
      font_(font),
      color_(color),
      fontPage_(fontpage::kTemplate, 0, 1),
      colorPage_(true) {
    ShowApplyButton(false);
    if (font_) {
        fontPage_.LoadFontSpec(font_, filter);
        AddPage(&fontPage_);
    }
    if (color_) {
        colorPage_.SetTarget(color_);
        AddPage(&colorPage_);
    }
}

}  // namespace shell
