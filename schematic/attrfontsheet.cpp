/*
 * Edits the fonts and colours of a part's attribute texts and turns the result into one undo step.
 * EditPartAttributeFonts takes a snapshot of the fonts, runs the sheet, whose page is handed
 * pointers to those same fonts, and then compares, rewinds and reapplies them around
 * SaveUndoState. Snapshot and fonts are matched by place in the attribute list, so the list must
 * keep its order and length while the sheet is open.
 */
#include "schematic/attrfontsheet.h"

#include <vector>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/edit.h"

namespace schematic {

namespace {
platform::Point afs_position{-1, -1};
}

CColorFontPageAtt::CColorFontPageAtt(CCirDoc* document, PartAttribute* list, PartAttribute* current)
    : document_(document), list_(list), current_(current) {}

void CColorFontPageAtt::AddRows() {
    const uint32_t flags = shell::kRowHasColor | shell::kRowHasFont;
    int row = 0;
    if (!list_) {
        if (current_) AddRow(current_->Name(), 0, flags, &current_->font, nullptr);
        return;
    }
    for (PartAttribute* a = list_; a; a = a->Next(), ++row) {
        AddRow(a->Name(), 0, flags, &a->font, nullptr);
        if (a == current_) SetStartRow(row);
    }
}

bool CColorFontPageAtt::OnInitDialog() {
    CColorFontPage::OnInitDialog();
    ShowControl(shell::colorfont::kSetDefault, false);
    return true;
}

void CColorFontPageAtt::CopyFromDefaults() {
    if (!document_) return;
    const FontSpec& text = document_->fonts.attributeText;
    const int selected = SelectedRow();
    for (shell::ColorFontItem& row : Rows()) {
        row.font.height = text.height;
        row.font.face = text.face;
        // Bits 0 to 3 and 7 come from the default text, bits 4 to 6 stay the row's own: default
        // 0x15 on a row with 0x32 gives 0x05 | 0x30 = 0x35.
        row.font.style = static_cast<uint8_t>((text.style & 0x8f) | (row.font.style & 0x70));
        row.color = text.color;
    }
    // The controls still show the selected row's old values; without the reload they would
    // disagree with the row just overwritten.
    LoadRow(selected);
    OnControlChanged();
}

CColorFontSheet::CColorFontSheet(const char* caption, platform::Window* owner, CCirDoc* document, PartAttribute* list,
                                 PartAttribute* current)
    : CPropertySheet2(caption, &afs_position, owner, nullptr), page_(document, list, current) {
    ShowApplyButton(false);
    AddPage(&page_);
}

bool EditPartAttributeFonts(platform::Window* owner, CCirDoc* document, SchematicObject* part, PartAttribute* current) {
    if (!document || !part || !part->attributes.first) return false;
    auto* first = static_cast<PartAttribute*>(part->attributes.first);
    std::vector<FontSpec> before;
    for (PartAttribute* a = first; a; a = a->Next()) before.push_back(a->font);
    CColorFontSheet sheet("Font And Color", owner, document, first, current ? current : first);
    if (sheet.DoModal() != platform::dlgid::Ok) return false;
    std::vector<FontSpec> after;
    bool changed = false;
    size_t i = 0;
    for (PartAttribute* a = first; a; a = a->Next(), ++i) {
        after.push_back(a->font);
        changed = changed || a->font.Differs(before[i]);
    }
    if (!changed) return false;
    // The undo step must hold the texts as they were: put them back for it.
    i = 0;
    for (PartAttribute* a = first; a; a = a->Next(), ++i) a->font = before[i];
    SaveUndoState(document, "Font Change");
    i = 0;
    // The new fonts go in only after the undo state is saved, and before the layout, which has to
    // work from the final fonts.
    for (PartAttribute* a = first; a; a = a->Next(), ++i) a->font = after[i];
    part->LayoutAttributeTexts();
    document->MarkDirty();
    return true;
}

}  // namespace schematic
