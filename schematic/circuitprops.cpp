/*
 * Builds and runs the property sheet of an open circuit or text document, with the colour/font and
 * bold-grid pages that can also serve the preferences when no document is given. The pages hold
 * raw pointers into the document, so the document must outlive the sheet. A table drives the
 * circuit's colour/font rows: AddRows pairs a target record with its default item, and the two
 * copy commands move styles between those sides. Values saved when a page opens are what Cancel
 * puts back. After OK or Apply the sheet re-evaluates a circuit's formula texts and repaints the
 * view.
 */
#include "schematic/circuitprops.h"

#include <algorithm>
#include <cstddef>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "schematic/titleblockpage.h"
#include "shell/document.h"
#include "shell/ui/prefsheet.h"
#include "shell/ui/spicetypepage.h"
#include "shell/ui/toolbarpage.h"

namespace schematic {

namespace cf = shell::colorfont;
namespace cp = cirprops;
using platform::ControlDesc;
using platform::ControlKind;

namespace {

// The row the last OK of any Color/Font page of a document left selected.
int cp_lastRow = 0;

// The three sets build on one another: a font row has a colour too, and a fixed-pitch row is also
// a font row, so a test for a lower bit matches the higher kinds as well.
constexpr uint32_t kCpColor = shell::kRowHasColor;
constexpr uint32_t kCpFont = shell::kRowHasColor | shell::kRowHasFont;
constexpr uint32_t kCpFixed = shell::kRowHasColor | shell::kRowHasFont | shell::kRowFixedPitch;

// Where a circuit row's own record sits in the document.
enum class CpTarget {
    TextArea,
    TextAreaBackground,
    Background,
    Fonts,  // a member of the circuit's font block
};

// member is null for rows whose record is not a plain field of the font block; cp_CircuitTarget
// finds those through where or item instead.
struct CpRow {
    const char* name;
    int help;
    uint32_t flags;
    int item;  // the preferences item that is the row's default
    CpTarget where;
    FontSpec CircuitFontBlock::* member;
};

// The circuit's rows in the order the list shows them.
const CpRow kCpCircuitRows[] = {
    {"Text Area", 19157, kCpFixed, kItemTextArea, CpTarget::TextArea, nullptr},
    {"Text Area Background", 19156, kCpColor, kItemTextAreaBackground, CpTarget::TextAreaBackground, nullptr},
    {"Window Background", 19156, kCpColor, kItemCircuitBackground, CpTarget::Background, nullptr},
    {"Default Grid Text", 19103, kCpFont, kItemGridText, CpTarget::Fonts, &CircuitFontBlock::gridText},
    {"Title Block", 19171, kCpFont, kItemTitleBlock, CpTarget::Fonts, &CircuitFontBlock::titleBlock},
    {"Text Banner", 19172, kCpFont, kItemTextBannerText, CpTarget::Fonts, &CircuitFontBlock::textBanner},
    {"Text Banner Background", 19173, kCpColor, kItemTextBannerBackground, CpTarget::Fonts,
     &CircuitFontBlock::titleBlockBackground},
    {"Component", 19108, kCpColor, kItemComponent, CpTarget::Fonts, &CircuitFontBlock::component},
    {"Default Attribute Text", 19109, kCpFont, kItemAttributeText, CpTarget::Fonts, &CircuitFontBlock::attributeText},
    {"Wire", 19111, kCpColor, kItemWire, CpTarget::Fonts, &CircuitFontBlock::wire},
    {"Digital Path", 19123, kCpColor, kItemDigitalPath, CpTarget::Fonts, &CircuitFontBlock::digitalPath},
    {"Select", 19113, kCpColor, kItemSelect, CpTarget::Fonts, nullptr},
    {"Block Select", 19114, kCpColor, kItemBlockSelect, CpTarget::Fonts, &CircuitFontBlock::blockSelect},
    {"Select Box", 19122, kCpColor, kItemSelectBox, CpTarget::Fonts, nullptr},
    {"Node Highlight", 19124, kCpColor, kItemNodeHighlight, CpTarget::Fonts, &CircuitFontBlock::nodeHighlight},
    {"Node Number", 19115, kCpFont, kItemNodeNumber, CpTarget::Fonts, &CircuitFontBlock::nodeNumber},
    {"Node Voltage", 19117, kCpColor, kItemNodeVoltage, CpTarget::Fonts, &CircuitFontBlock::nodeVoltage},
    {"Dynamic AC Display Background", 19118, kCpColor, kItemDynamicAcVoltage, CpTarget::Fonts,
     &CircuitFontBlock::dynamicAcVoltage},
    {"Current", 19183, kCpFont, kItemCurrent, CpTarget::Fonts, &CircuitFontBlock::current},
    {"Power/Condition", 19184, kCpFont, kItemPower, CpTarget::Fonts, &CircuitFontBlock::powerCondition},
    {"Pin Connection", 19120, kCpFont, kItemPin, CpTarget::Fonts, &CircuitFontBlock::pinConnection},
    {"Digital 0", 19148, kCpColor, kItemDigital0, CpTarget::Fonts, nullptr},
    {"Digital R", 19149, kCpColor, kItemDigitalR, CpTarget::Fonts, nullptr},
    {"Digital F", 19150, kCpColor, kItemDigitalF, CpTarget::Fonts, nullptr},
    {"Digital 1", 19151, kCpColor, kItemDigital1, CpTarget::Fonts, nullptr},
    {"Digital X", 19152, kCpColor, kItemDigitalX, CpTarget::Fonts, nullptr},
    {"Digital Z", 19153, kCpColor, kItemDigitalZ, CpTarget::Fonts, nullptr},
};

// The record of the circuit that a row edits.
FontSpec* cp_CircuitTarget(CCTDoc& doc, const CpRow& row) {
    // The cast gives null for a document that is no circuit. The first three targets lie in the
    // common document class, so they are answered without looking at circuit.
    auto* circuit = dynamic_cast<CCirDoc*>(&doc);
    switch (row.where) {
    case CpTarget::TextArea: return &doc.textPageFont;
    case CpTarget::TextAreaBackground: return &doc.textBackgroundColor;
    case CpTarget::Background: return &doc.backgroundStyle;
    case CpTarget::Fonts: break;
    }
    // Both selection rows say Fonts in the table, yet their records belong to the document itself.
    // They have to be tested before the null check on circuit and before member, which is null for
    // them.
    if (row.item == kItemSelect) return &doc.selectStyle;
    if (row.item == kItemSelectBox) return &doc.selectBoxStyle;
    if (!circuit) return nullptr;
    // The digital rows index an array by their distance from kItemDigital0, which itself gives
    // element 0. The item numbers up to kItemDigitalZ must therefore stay consecutive and in the
    // array's order.
    if (row.item >= kItemDigital0 && row.item <= kItemDigitalZ) return &circuit->fonts.digitalState[row.item - kItemDigital0];
    return row.member ? &(circuit->fonts.*row.member) : nullptr;
}

}  // namespace

// ---- CDocColorFontPage ----------------------------------------------------------------------------

CDocColorFontPage::CDocColorFontPage(CCTDoc* document, int kind, int32_t* saveOptions)
    : document_(document), kind_(kind), saveOptions_(document ? saveOptions : nullptr) {
    if (kind_ == kDocText && document_) {
        // The box sits right of Set Default, as tall as the button.
        platform::DialogDesc desc = platform::ControlPanel::Description();
        // The check box starts at 315 and is 90 wide, so it ends at 405; the extra width makes
        // room for it right of the existing controls.
        desc.cx += 92;
        desc.controls.push_back(
            ControlDesc{ControlKind::CheckBox, cp::kSaveOptions, "Save Options to File", 315, 98, 90, 14, 0});
        SetDescription(std::move(desc));
    }
}

// In defaults mode a row gets a null record and just its preferences item. With a document it gets
// both, which gives Default and Set Default two sides to copy between.
void CDocColorFontPage::AddRows() {
    if (kind_ == kDocText) {
        AddRow("Text", 19157, kCpFixed, document_ ? &document_->textPageFont : nullptr, &ItemStyleTable[kItemTextText]);
        AddRow("Text Background", 19156, kCpColor, document_ ? &document_->textBackgroundColor : nullptr,
               &ItemStyleTable[kItemTextBackground]);
        return;
    }
    for (const CpRow& row : kCpCircuitRows)
        AddRow(row.name, row.help, row.flags, document_ ? cp_CircuitTarget(*document_, row) : nullptr,
               &ItemStyleTable[row.item]);
}

bool CDocColorFontPage::OnInitDialog() {
    // The remembered row is handed over before the base class sets up the page. The flag's old
    // value is saved further down, before the user can change the box.
    SetStartRow(cp_lastRow);
    CColorFontPage::OnInitDialog();
    if (DefaultsMode()) ShowControl(cf::kSetDefault, false);
    if (saveOptions_) {
        savedSaveOptions_ = *saveOptions_;
        SetCheck(cp::kSaveOptions, *saveOptions_ ? 1 : 0);
    }
    return true;
}

void CDocColorFontPage::OnPrompt(int id) {
    // Without a document the Default button restores built-in styles rather than the preferences,
    // so it shows a prompt of its own, number 1350.
    if (id == cf::kDefault && DefaultsMode()) return CColorFontPage::OnPrompt(1350);
    CColorFontPage::OnPrompt(id);
}

// Edits of the selected row are stored first, so a row without a default item keeps them. In
// defaults mode the preferences items are reset before the loop, because the loop then copies from
// those same items into the rows.
void CDocColorFontPage::CopyFromDefaults() {
    StoreSelectedRow();
    if (DefaultsMode()) {
        if (kind_ == kDocText)
            ResetTextWindowItemStyles();
        else
            ResetSchematicItemStyles();
    }
    for (shell::ColorFontItem& row : Rows()) {
        if (!row.defaultFont) continue;
        row.font.height = row.defaultFont->height;
        row.font.face = row.defaultFont->face;
        row.font.style = row.defaultFont->style;
        // The row keeps its colour beside the font record, not inside it, so it is copied
        // separately from height, face and style.
        row.color = row.defaultFont->color;
    }
    Grid().FillList();
    const int row = SelectedRow();
    // With no selection SelectedRow is negative and the first row is chosen, so the controls
    // loaded next belong to a row of the list.
    SetSel(cf::kRows, row < 0 ? 0 : row);
    LoadRow(SelectedRow());
    MatchStyle();
    CColorFontPage::CopyFromDefaults();
}

void CDocColorFontPage::CopyToDefaults() {
    // In defaults mode the rows already stand for the preferences items, so there is no second
    // side to copy to.
    if (DefaultsMode()) return;
    StoreSelectedRow();
    for (const shell::ColorFontItem& row : Rows()) {
        if (!row.defaultFont) continue;
        row.defaultFont->height = row.font.height;
        row.defaultFont->face = row.font.face;
        row.defaultFont->style = row.font.style;
        // The item stores its colour in eight bits, so a row's value has to lie in 0 to 255 to
        // arrive unchanged.
        row.defaultFont->color = static_cast<uint8_t>(row.color);
    }
}

void CDocColorFontPage::UpdateDocument(bool ok) {
    if (!document_) return;
    // OK stores the box as exactly 1 or 0, while Cancel writes back the value read in
    // OnInitDialog. The text font is applied again in both cases.
    if (saveOptions_) *saveOptions_ = ok ? (GetCheck(cp::kSaveOptions) ? 1 : 0) : savedSaveOptions_;
    document_->ApplyTextFont(nullptr, 1);
}

void CDocColorFontPage::OnOK() {
    CColorFontPage::OnOK();
    // A page closed without a selection leaves the remembered row alone, so the next page still
    // opens on the last real choice.
    if (SelectedRow() >= 0) cp_lastRow = SelectedRow();
    UpdateDocument(true);
}

void CDocColorFontPage::OnCancel() {
    // A page that was not opened has no saved flag: savedSaveOptions_ would still be 0, and
    // UpdateDocument would write that over the caller's setting.
    if (!IsInitialised()) return CColorFontPage::OnCancel();
    CColorFontPage::OnCancel();
    UpdateDocument(false);
}

// ---- CCirViewPage ---------------------------------------------------------------------------------

namespace {

platform::DialogDesc cp_ViewDescription() {
    platform::DialogDesc d;
    d.caption = "View";
    d.cx = 186;
    d.cy = 60;
    d.controls = {
        {ControlKind::GroupBox, -1, "User Grids", 7, 7, 90, 34, 0},
        {ControlKind::Edit, cp::kUserGrid, "", 16, 20, 70, 13, 0},
        {ControlKind::Button, cf::kDefault, "Default", 106, 10, 72, 14, 0},
        {ControlKind::Button, cf::kSetDefault, "Set Default", 106, 28, 72, 14, 0},
    };
    return d;
}

}  // namespace

CCirViewPage::CCirViewPage(int32_t* interval, bool defaults)
    : CPropertyPage2(cp::kViewTemplate, 0), interval_(interval), defaults_(defaults) {
    SetDescription(cp_ViewDescription());
}

bool CCirViewPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // Saved for OnCancel, which puts this number back even if OnOK has already written a new one.
    if (interval_) saved_ = *interval_;
    if (defaults_) ShowControl(cf::kSetDefault, false);
    SetInt(cp::kUserGrid, interval_ ? *interval_ : cp::kUserGridDefault);
    return focus;
}

// Clamps the typed number to the permitted range: 700 becomes 500 and 0 becomes 1, and the field
// is rewritten to match. Text that is no integer returns false and leaves *value as the caller set
// it.
bool CCirViewPage::ReadLimited(int* value) {
    bool ok = false;
    const int typed = GetInt(cp::kUserGrid, &ok);
    if (!ok) return false;
    *value = std::clamp(typed, cp::kUserGridMin, cp::kUserGridMax);
    if (*value != typed) SetInt(cp::kUserGrid, *value);
    return true;
}

void CCirViewPage::OnControl(int id, platform::Notify what) {
    if (id == cp::kUserGrid) {
        // Leaving the field corrects an out-of-range number on screen. The result is dropped,
        // because the interval itself is not written until OnOK.
        if (what == platform::Notify::FocusOut) {
            int value = 0;
            ReadLimited(&value);
        } else if (what == platform::Notify::TextChanged) {
            OnControlChanged();
        }
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

void CCirViewPage::CopyFromDefaults() {
    // A page that edits the preference cannot take its default from that same preference, so it
    // uses the built-in 10.
    SetInt(cp::kUserGrid, defaults_ ? cp::kUserGridDefault : Prefs().gridUser);
    OnControlChanged();
}

void CCirViewPage::CopyToDefaults() {
    int value = 0;
    if (ReadLimited(&value)) Prefs().gridUser = value;
}

void CCirViewPage::OnOK() {
    // Text that is no integer leaves the interval as it was.
    int value = 0;
    if (interval_ && ReadLimited(&value)) *interval_ = value;
    CPropertyPage2::OnOK();
}

void CCirViewPage::OnCancel() {
    // On a page that was not opened saved_ is still 0, below the smallest permitted interval, so
    // it must not be written back.
    if (interval_ && IsInitialised()) *interval_ = saved_;
    CPropertyPage2::OnCancel();
}

// ---- the sheet -------------------------------------------------------------------------------------

CCircuitPropertiesSheet::CCircuitPropertiesSheet(CMDIView& view, CCTDoc& document, int32_t* saveOptions)
    : CPropertySheet2("Properties", nullptr, &view, nullptr), view_(view), document_(document) {
    // A kind other than text is treated as a circuit for the colour rows. The View and Title Block
    // pages below also need the document to really be a CCirDoc.
    const int kind = document.kind == kDocText ? kDocText : kDocCircuit;
    // AddPage receives a raw pointer, while the unique_ptr member owns the page and keeps it alive
    // as long as the sheet.
    colorFont_ = std::make_unique<CDocColorFontPage>(&document, kind, saveOptions);
    AddPage(colorFont_.get());
    spiceType_ = std::make_unique<CSpiceTypePage>(&document.dialect);
    AddPage(spiceType_.get());
    if (auto* circuit = dynamic_cast<CCirDoc*>(&document); circuit && kind == kDocCircuit) {
        viewPage_ = std::make_unique<CCirViewPage>(&circuit->userGrid, false);
        AddPage(viewPage_.get());
        titleBlock_ = std::make_unique<CTitleBlockPage>(&circuit->titleBlock, true);
        AddPage(titleBlock_.get());
    }
    toolBar_ = std::make_unique<CLocalToolBarPage>(document);
    AddPage(toolBar_.get());
}

CCircuitPropertiesSheet::~CCircuitPropertiesSheet() = default;

bool CCircuitPropertiesSheet::OnInitDialog() {
    shell::LimitsDialog().CloseLimitsDialog();
    return CPropertySheet2::OnInitDialog();
}

void CCircuitPropertiesSheet::AfterChange() {
    // Texts with formulas are evaluated before the repaint, so the view draws their new results.
    if (auto* circuit = dynamic_cast<CCirDoc*>(&document_)) EvaluateFormulaTexts(circuit);
    view_.Invalidate();
}

void CCircuitPropertiesSheet::OnOK() {
    CPropertySheet2::OnOK();
    // OK counts as a change even when nothing was altered.
    document_.MarkDirty();
    AfterChange();
}

void CCircuitPropertiesSheet::ApplyAllPages() {
    CPropertySheet2::ApplyAllPages();
    AfterChange();
}

void CCircuitPropertiesSheet::OnCancel() {
    // A second cancel would run the pages' restoring code and the tool bar's Revert again, so it
    // ends here.
    if (Cancelled()) return;
    CPropertySheet2::OnCancel();
    // The tool bar is reverted explicitly after the pages have been cancelled, and just when its
    // page was opened.
    if (toolBar_->IsInitialised()) toolBar_->Revert();
    view_.Invalidate();
}

int ShowCircuitProperties(CMDIView& view, int32_t* saveOptions) {
    auto* document = dynamic_cast<CCTDoc*>(view.GetDocument());
    if (!document) return 0;
    int result = 0;
    {
        CCircuitPropertiesSheet sheet(view, *document, saveOptions);
        result = sheet.DoModal();
    }
    // The inner block has destroyed the sheet by now, so the focus goes to the view after the
    // dialog is gone.
    view.FocusView();
    return result;
}

}  // namespace schematic
