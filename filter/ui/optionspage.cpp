/*
 * Moves the output and plotting options between the sheet's FilterDesign and the controls of one
 * property page. ShowOptions fills the controls from the design and ReadOptions writes them back,
 * so other code sees a changed control only after a read. A click on a plot, circuit or format
 * control reads at once and recomputes through the Design page, while edits to the digits and data
 * point fields wait until focus leaves them. The macro name and the Save To choice start no
 * recompute themselves and are picked up by the next read, at the latest on OK.
 */
#include "filter/ui/optionspage.h"

#include "filter/ui/filtersheet.h"

namespace filter {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
namespace st = platform::style;

namespace {

// Adds one number format group; `offset` shifts its control ids so that two groups can share the
// page, 0 for polynomials and kCompOffset for component values. The radios form a 2 by 2 grid: i =
// 3 lands at x + 6 + 72, y + 12 + 12.
void op_AddFormat(std::vector<ControlDesc>& c, const char* title, int offset, int x, int y) {
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, title, x, y, 155, 62, 0});
    const char* const styles[] = {"Scientific", "Engineering", "Decimal", "Default"};
    for (int i = 0; i < 4; ++i)
        c.push_back(ControlDesc{ControlKind::RadioButton, kFormatScientific + offset + i, styles[i], x + 6 + (i % 2) * 72,
                                y + 12 + (i / 2) * 12, 68, 10, i == 0 ? st::Group : 0u});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Digits", x + 6, y + 42, 30, 8, 0});
    // Group here ends the radio group begun by Scientific, so the four formats exclude each other
    // and nothing else.
    c.push_back(ControlDesc{ControlKind::Edit, kFormatDigitsEdit + offset, "", x + 40, y + 40, 30, 12, st::Group});
    c.push_back(ControlDesc{ControlKind::Spin, kFormatDigitsSpin + offset, "", x + 70, y + 40, 10, 12, st::AutoBuddy});
}

}  // namespace

CFilterOptionsPage::CFilterOptionsPage(CFilterSheet& sheet) : CPropertyPage2(optid::kTemplate, 0), sheet_(sheet) {
    platform::DialogDesc desc;
    desc.caption = "Options";
    desc.cx = 386;
    desc.cy = 218;
    // c refers into desc, so the controls have to be added before desc is moved into
    // SetDescription.
    auto& c = desc.controls;
    op_AddFormat(c, "Component Value Format", optid::kCompOffset, 5, 3);
    op_AddFormat(c, "Polynomial Format", 0, 5, 68);
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Plot", 166, 3, 161, 85, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kPlotGain, "Gain", 172, 14, 70, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kPlotPhase, "Phase", 172, 26, 70, 10, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kPlotDelay, "Group Delay", 172, 38, 70, 10, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kSeparate, "Separate Plots", 248, 14, 76, 10, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kAutoScale, "Auto Scale", 248, 26, 76, 10, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Number of Data Points", 172, 58, 86, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, optid::kDataPoints, "", 262, 56, 56, 12, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Circuit", 166, 91, 75, 28, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kShow, "Show", 172, 103, 60, 10, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Save To", 245, 91, 82, 40, 0});
    c.push_back(ControlDesc{ControlKind::RadioButton, optid::kNewCircuit, "New Circuit", 251, 103, 72, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::RadioButton, optid::kCurrentCircuit, "Current Circuit", 251, 115, 72, 10, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Text", 5, 133, 155, 40, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kShowTitle, "Show Title", 11, 145, 90, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kShowPolynomial, "Show Polynomial", 11, 157, 90, 10, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Create", 166, 133, 161, 62, 0});
    c.push_back(ControlDesc{ControlKind::RadioButton, optid::kCreateCircuit, "Circuit", 172, 145, 50, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::RadioButton, optid::kCreateMacro, "Macro", 226, 145, 50, 10, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, optid::kAutoName, "Auto", 280, 145, 40, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::Edit, optid::kMacroName, "", 172, 160, 150, 12, 0});
    SetDescription(std::move(desc));
}

bool CFilterOptionsPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    FilterDesign& d = sheet_.Design();
    // Both format editors are attached before ShowOptions, which writes the design's specs through
    // them.
    comp_.Attach(*this, d.compFormat.text, optid::kCompOffset);
    poly_.Attach(*this, d.polyFormat.text, 0);
    AddSheetEdit(optid::kDataPoints);
    AddSheetEdit(optid::kMacroName);
    ShowOptions();
    return true;
}

void CFilterOptionsPage::ShowOptions() {
    const FilterDesign& d = sheet_.Design();
    comp_.ShowSpec(d.compFormat.text);
    poly_.ShowSpec(d.polyFormat.text);
    SetCheck(optid::kPlotGain, d.plotGain);
    SetCheck(optid::kPlotPhase, d.plotPhase);
    SetCheck(optid::kPlotDelay, d.plotGroupDelay);
    SetCheck(optid::kSeparate, d.separatePlots);
    SetCheck(optid::kAutoScale, d.autoScale);
    SetCheck(optid::kShow, d.viewCircuit);
    SetInt(optid::kDataPoints, d.dataPoints);
    // CheckRadio gets the first and last id of a group, so the two ids of a pair must stay
    // adjacent. A saveTo other than 1 shows as Current Circuit, which ReadOptions stores as 2;
    // saveAs works the same way.
    CheckRadio(optid::kNewCircuit, optid::kCurrentCircuit, d.saveTo == 1 ? optid::kNewCircuit : optid::kCurrentCircuit);
    SetCheck(optid::kShowTitle, d.saveTitleText);
    SetCheck(optid::kShowPolynomial, d.savePolynomialText);
    CheckRadio(optid::kCreateCircuit, optid::kCreateMacro, d.saveAs == 1 ? optid::kCreateCircuit : optid::kCreateMacro);
    SetCheck(optid::kAutoName, d.autoMacroName);
    SetText(optid::kMacroName, d.macroName.substr(0, 260));
    // Comes last because it reads the Macro and Auto states set just above.
    EnableMacroName();
}

void CFilterOptionsPage::ReadOptions() {
    FilterDesign& d = sheet_.Design();
    ParseFormatSpec(&d.compFormat, comp_.ReadSpec().c_str());
    ParseFormatSpec(&d.polyFormat, poly_.ReadSpec().c_str());
    d.plotGain = GetCheck(optid::kPlotGain) != 0;
    d.plotPhase = GetCheck(optid::kPlotPhase) != 0;
    d.plotGroupDelay = GetCheck(optid::kPlotDelay) != 0;
    d.separatePlots = GetCheck(optid::kSeparate) != 0;
    d.autoScale = GetCheck(optid::kAutoScale) != 0;
    d.viewCircuit = GetCheck(optid::kShow) != 0;
    d.saveTo = GetCheck(optid::kNewCircuit) ? 1 : 2;
    d.saveTitleText = GetCheck(optid::kShowTitle) != 0;
    d.savePolynomialText = GetCheck(optid::kShowPolynomial) != 0;
    d.saveAs = GetCheck(optid::kCreateCircuit) ? 1 : 2;
    d.autoMacroName = GetCheck(optid::kAutoName) != 0;
    int error = 0;
    const double points = NumericFields().EvaluateNumericText(GetText(optid::kDataPoints).substr(0, 100).c_str(),
                                                              &error, true);
    // A count is taken if it parses and lies in 200 to 10000, cut to a whole number: 512.7 becomes
    // 512. For 150 or unreadable text the design keeps its old count, and the SetInt below puts
    // that back in the field.
    if (!error && points >= 200 && points <= 10000) d.dataPoints = static_cast<int32_t>(points);
    SetInt(optid::kDataPoints, d.dataPoints);
    d.macroName = GetText(optid::kMacroName).substr(0, 260);
}

// The name can be typed only for a macro with Auto off. The controls are asked, not the design, so
// this is right even before ReadOptions has run.
void CFilterOptionsPage::EnableMacroName() {
    const bool macro = GetCheck(optid::kCreateMacro) != 0;
    EnableControl(optid::kMacroName, macro && !GetCheck(optid::kAutoName));
    EnableControl(optid::kAutoName, macro);
}

bool CFilterOptionsPage::OnSetActive() {
    const bool result = CPropertyPage2::OnSetActive();
    // The check box is asked rather than the design's autoMacroName, because a click on Auto does
    // not run ReadOptions and the design may lag behind. With Auto on, the name is made anew
    // whenever the page becomes active.
    if (GetCheck(optid::kAutoName)) sheet_.MakeMacroName();
    SetText(optid::kMacroName, sheet_.Design().macroName.substr(0, 260));
    EnableMacroName();
    return result;
}

void CFilterOptionsPage::OnOK() {
    ReadOptions();
    CPropertyPage2::OnOK();
}

// Stores the options and designs again. The read comes first so that viewCircuit holds the new
// Show state when it decides whether the attached circuit closes, and stagesEdited is set before
// Recompute so that the recompute finds it set.
void CFilterOptionsPage::PlotOptionChanged() {
    ReadOptions();
    if (!sheet_.Design().viewCircuit) sheet_.CloseAttachedCircuit();
    sheet_.Design().stagesEdited = 1;
    sheet_.DesignPage().Recompute();
}

void CFilterOptionsPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked) {
        switch (id) {
        case optid::kAutoName:
            if (GetCheck(optid::kAutoName)) {
                sheet_.MakeMacroName();
                SetText(optid::kMacroName, sheet_.Design().macroName.substr(0, 260));
            }
            EnableMacroName();
            break;
        case optid::kShowTitle:
        case optid::kShowPolynomial:
            // The two text choices are stored in any case, but a recompute is needed only while
            // the circuit is on view.
            ReadOptions();
            if (sheet_.Design().viewCircuit) sheet_.DesignPage().Recompute();
            break;
        case optid::kCreateCircuit:
        case optid::kCreateMacro:
            EnableMacroName();
            // With Show off, the new Create choice stays in the buttons until the next
            // ReadOptions.
            if (GetCheck(optid::kShow)) PlotOptionChanged();
            break;
        case optid::kPlotGain:
        case optid::kPlotPhase:
        case optid::kPlotDelay:
        case optid::kSeparate:
        case optid::kAutoScale:
        case optid::kShow: PlotOptionChanged(); break;
        default:
            // One range catches the format radios of both groups, since the component group's ids
            // are the polynomial group's plus kCompOffset.
            if (id >= kFormatScientific && id <= kFormatDefault + optid::kCompOffset) PlotOptionChanged();
            break;
        }
    } else if (what == Notify::TextChanged &&
               (id == optid::kDataPoints || id == kFormatDigitsEdit || id == kFormatDigitsEdit + optid::kCompOffset)) {
        // Typing only marks the field, and leaving it recomputes once: entering "1000" does not
        // recompute for each digit. Leaving an untouched field recomputes nothing.
        fieldDirty_ = true;
    } else if (what == Notify::FocusOut && fieldDirty_ &&
               (id == optid::kDataPoints || id == kFormatDigitsEdit || id == kFormatDigitsEdit + optid::kCompOffset)) {
        fieldDirty_ = false;
        PlotOptionChanged();
    }
    CPropertyPage2::OnControl(id, what);
}

}  // namespace filter
