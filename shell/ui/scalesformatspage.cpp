/*
 * Edits one set of plot defaults through working copies. The kind given to the constructor picks
 * the template, hence which rows and boxes exist, and also where Load reads and OnOK writes: the
 * 3D kind uses its own preference fields, the others a PlotDefaults found by Target. A format
 * button changes a working format and the text beside it, and the change reaches the preferences
 * in OnOK. Default works the other way round, resetting the preferences first and then loading the
 * page from them again.
 */
#include "shell/ui/scalesformatspage.h"

#include <algorithm>
#include <string>

#include "core/memory.h"
#include "core/preferences.h"
#include "shell/ui/numfmtdlg.h"

namespace sf = scalesformats;

namespace {

// Indexes into formats. X, Y and Z have to stay consecutive in each group, because Load and OnOK
// reach them as kSfScaleX + i and kSfValueX + i.
enum : int { kSfScaleX, kSfScaleY, kSfScaleZ, kSfValueX, kSfValueY, kSfValueZ, kSfOptimizer, kSfWatch };

struct SfRow {
    int button, text, format;
    const char* caption;
};

// The format buttons, the texts beside them and the working format each edits.
constexpr SfRow kSfRows[] = {
    {sf::FormatX, sf::TextScaleX, kSfScaleX, "X Scale Format"},
    {sf::FormatY, sf::TextScaleY, kSfScaleY, "Y Scale Format"},
    {sf::FormatZ, sf::TextScaleZ, kSfScaleZ, "Z Scale Format"},
    {sf::ValueX, sf::TextValueX, kSfValueX, "X Value Format"},
    {sf::ValueY, sf::TextValueY, kSfValueY, "Y Value Format"},
    {sf::ValueZ, sf::TextValueZ, kSfValueZ, "Z Value Format"},
    {sf::Optimizer, sf::TextOptimizer, kSfOptimizer, "Optimizer Values Format"},
    {sf::Watch, sf::TextWatch, kSfWatch, "Watch Values Format"},
};

// Z rows belong to the 3D template and the optimizer and watch rows to the analysis one, so the
// plot template shows four format rows and the other two show six each.
bool sf_HasRow(unsigned templateId, int format) {
    switch (format) {
    case kSfScaleZ:
    case kSfValueZ: return templateId == sf::ThreeDTemplate;
    case kSfOptimizer:
    case kSfWatch: return templateId == sf::AnalysisTemplate;
    default: return true;
    }
}

// Has to agree with the tests of kind_ in the page: the template decides which controls exist, the
// kind which of them are filled and read.
unsigned sf_Template(int kind) {
    switch (kind) {
    case 5: return sf::AnalysisTemplate;
    case 7: return sf::ThreeDTemplate;
    default: return sf::PlotTemplate;
    }
}

platform::DialogDesc sf_Description(unsigned templateId) {
    using platform::ControlKind;
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "Scales and Formats";
    d.cx = 340;
    // y runs down the left column and ry down the right one, and the page takes the height of the
    // longer. For the plot template y ends at 7 + 4 * 17 + 3 * 17 = 126 and ry at 7 + 5 * 14 + 22
    // = 99, so cy is 156.
    int y = 7;
    for (const SfRow& row : kSfRows) {
        if (!sf_HasRow(templateId, row.format)) continue;
        d.controls.push_back({ControlKind::Button, row.button, row.caption, 7, y, 90, 14, 0});
        d.controls.push_back({ControlKind::Static, row.text, "", 102, y + 3, 90, 8, 0});
        y += 17;
    }
    const bool factors = templateId != sf::ThreeDTemplate;
    if (factors) {
        d.controls.push_back({ControlKind::Static, -1, "Scale Factor X", 7, y + 2, 55, 8, 0});
        d.controls.push_back({ControlKind::ComboBox, sf::FactorX, "", 64, y, 40, 60, st::Editable});
        d.controls.push_back({ControlKind::Static, -1, "Y", 110, y + 2, 8, 8, 0});
        d.controls.push_back({ControlKind::ComboBox, sf::FactorY, "", 120, y, 40, 60, st::Editable});
        y += 17;
        d.controls.push_back({ControlKind::Static, -1, "Scale Units X", 7, y + 2, 55, 8, 0});
        d.controls.push_back({ControlKind::ComboBox, sf::UnitX, "", 64, y, 40, 60, st::Editable});
        d.controls.push_back({ControlKind::Static, -1, "Y", 110, y + 2, 8, 8, 0});
        d.controls.push_back({ControlKind::ComboBox, sf::UnitY, "", 120, y, 40, 60, st::Editable});
        y += 17;
    }
    // The 3D defaults keep formats and the slope only: grid counts and scaling
    // switches there would show empty and never be stored.
    const bool scaling = templateId != sf::ThreeDTemplate;
    if (scaling) {
        d.controls.push_back({ControlKind::Static, -1, "Auto/Static Grids X", 7, y + 2, 70, 8, 0});
        d.controls.push_back({ControlKind::Edit, sf::GridsX, "", 80, y, 24, 12, 0});
        d.controls.push_back({ControlKind::Static, -1, "Y", 110, y + 2, 8, 8, 0});
        d.controls.push_back({ControlKind::Edit, sf::GridsY, "", 120, y, 24, 12, 0});
        y += 17;
    }
    int ry = 7;
    const auto box = [&](int id, const char* text) {
        d.controls.push_back({ControlKind::CheckBox, id, text, 198, ry, 138, 10, 0});
        ry += 14;
    };
    if (scaling) {
        box(sf::EnableX, "Enable Scaling X");
        box(sf::EnableY, "Enable Scaling Y");
        box(sf::SameY, "Same Y Scales for Each Plot Group");
        box(sf::StaticGrids, "Static Grids");
        box(sf::KeepX, "Keep X Scales the Same");
    }
    // The slope box exists on the analysis and 3D templates, matching the kinds for which
    // OnInitDialog fills it.
    if (templateId != sf::PlotTemplate) {
        d.controls.push_back({ControlKind::Static, -1, "Slope Calculation", 198, ry + 2, 138, 8, 0});
        ry += 12;
        d.controls.push_back({ControlKind::ComboBox, sf::Slope, "", 198, ry, 70, 60, 0});
        ry += 18;
    }
    d.controls.push_back({ControlKind::Button, sf::Default, "Default", 198, ry + 4, 60, 14, 0});
    ry += 22;
    // Room below the last row: the sheet measures its pages in its own font.
    d.cy = std::max(y, ry) + 30;
    return d;
}

void sf_CopyFormat(FormatSpec& to, const FormatSpec& from) { to = from; }

}  // namespace

CScalesFormatsPage::CScalesFormatsPage(int kind) : CPropertyPage2(sf_Template(kind), 0), kind_(kind) {
    SetDescription(sf_Description(sf_Template(kind)));
    // Gives every working format a parsed value at once; Load replaces those the kind uses, and
    // the rest, such as the Z formats for kind 5, stay at "3".
    for (FormatSpec& f : formats) ParseFormatSpec(&f, "3");
}

PlotDefaults* CScalesFormatsPage::Target() const {
    Preferences& p = Prefs();
    switch (kind_) {
    case 5: return &p.analysisPlot;
    case 12: return &p.performancePlot;
    case 13: return &p.fftPlot;
    // Null for kind 7, whose values live in the 3D fields of the preferences, and for unknown
    // kinds, which then load and store no plot values.
    default: return nullptr;
    }
}

void CScalesFormatsPage::FillFactorCombo(int id, const char* text) {
    // Load runs again after Default, so the list is emptied before the two words go in; otherwise
    // they would appear twice. A null text shows as an empty field.
    Reset(id);
    Add(id, "Auto");
    Add(id, "None");
    SetText(id, text ? text : "");
}

bool CScalesFormatsPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // Filled here and not in Load, which runs again after Default, and ahead of it, because Load
    // selects by index: 0 Normal, 1 dB/Octave, 2 dB/Decade.
    if (kind_ == 5 || kind_ == 7) {
        for (const char* name : {"Normal", "dB/Octave", "dB/Decade"}) Add(sf::Slope, name);
    }
    Load();
    return focus;
}

void CScalesFormatsPage::Load() {
    Preferences& p = Prefs();
    if (kind_ == 7) {
        for (int i = 0; i < 3; ++i) {
            sf_CopyFormat(formats[kSfScaleX + i], p.scaleFormat3D[i]);
            sf_CopyFormat(formats[kSfValueX + i], p.valueFormat3D[i]);
        }
        // A stored slope outside 0 to 2 shows as Normal, and OnOK then stores that 0.
        SetSel(sf::Slope, p.slope3D >= 0 && p.slope3D <= 2 ? p.slope3D : 0);
        ShowFormats();
        // Leaves early: the factor, grid and scaling controls filled below are not on the 3D
        // template.
        return;
    }
    if (kind_ == 5) {
        sf_CopyFormat(formats[kSfOptimizer], p.optimizeFormat);
        sf_CopyFormat(formats[kSfWatch], p.watchFormat);
        SetSel(sf::Slope, p.slope2D >= 0 && p.slope2D <= 2 ? p.slope2D : 0);
    }
    if (PlotDefaults* plot = Target()) {
        sf_CopyFormat(formats[kSfScaleX], plot->scaleFormatX);
        sf_CopyFormat(formats[kSfScaleY], plot->scaleFormatY);
        sf_CopyFormat(formats[kSfValueX], plot->valueFormatX);
        sf_CopyFormat(formats[kSfValueY], plot->valueFormatY);
        FillFactorCombo(sf::FactorX, plot->scaleFactorX);
        FillFactorCombo(sf::FactorY, plot->scaleFactorY);
        FillFactorCombo(sf::UnitX, plot->scaleUnitX);
        FillFactorCombo(sf::UnitY, plot->scaleUnitY);
        SetCheck(sf::SameY, plot->sameYScales ? 1 : 0);
        SetCheck(sf::EnableX, plot->enableXScaling ? 1 : 0);
        SetCheck(sf::EnableY, plot->enableYScaling ? 1 : 0);
        SetCheck(sf::KeepX, plot->keepXScalesSame ? 1 : 0);
        SetCheck(sf::StaticGrids, plot->staticGrids ? 1 : 0);
        SetInt(sf::GridsX, plot->gridCountX);
        SetInt(sf::GridsY, plot->gridCountY);
    }
    ShowFormats();
}

void CScalesFormatsPage::ShowFormats() {
    // Runs over the rows of all templates, so those without a text control on this page are passed
    // over.
    for (const SfRow& row : kSfRows)
        if (HasControl(row.text)) SetText(row.text, formats[row.format].text);
}

void CScalesFormatsPage::OnControl(int id, platform::Notify what) {
    if (what == platform::Notify::Clicked) {
        for (const SfRow& row : kSfRows) {
            if (row.button != id) continue;
            // The dialog gets a copy of the text, so Cancel or an unchanged OK leaves the working
            // format as it was.
            std::string spec = formats[row.format].text;
            CNumberFormatDlg dialog(spec);
            if (dialog.DoModal() == platform::dlgid::Ok && dialog.changed) {
                ParseFormatSpec(&formats[row.format], spec.c_str());
                OnControlChanged();
                ShowFormats();
            }
            return;
        }
        if (id == sf::Default) {
            // These act on the preferences at once; Cancel keeps them.
            if (kind_ == 5)
                ResetAnalysisPlotFormats();
            else if (kind_ == 7)
                Reset3DFormats();
            else if (PlotDefaults* plot = Target())
                ResetPlotScales(*plot);
            OnControlChanged();
            // Reads the reset values back, which also drops edits on this page that were not yet
            // stored.
            Load();
            return;
        }
        if (id == sf::SameY || id == sf::EnableX || id == sf::EnableY || id == sf::KeepX || id == sf::StaticGrids) {
            OnControlChanged();
            return;
        }
    }
    if ((id == sf::GridsX || id == sf::GridsY) && what == platform::Notify::TextChanged) {
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

void CScalesFormatsPage::OnOK() {
    Preferences& p = Prefs();
    if (kind_ == 7) {
        for (int i = 0; i < 3; ++i) {
            sf_CopyFormat(p.scaleFormat3D[i], formats[kSfScaleX + i]);
            sf_CopyFormat(p.valueFormat3D[i], formats[kSfValueX + i]);
        }
        // No selection (a negative index) keeps the stored slope.
        if (const int slope = GetSel(sf::Slope); slope >= 0) p.slope3D = slope;
        CPropertyPage2::OnOK();
        return;
    }
    if (kind_ == 5) {
        if (const int slope = GetSel(sf::Slope); slope >= 0) p.slope2D = slope;
        sf_CopyFormat(p.optimizeFormat, formats[kSfOptimizer]);
        sf_CopyFormat(p.watchFormat, formats[kSfWatch]);
    }
    if (PlotDefaults* plot = Target()) {
        sf_CopyFormat(plot->scaleFormatX, formats[kSfScaleX]);
        sf_CopyFormat(plot->scaleFormatY, formats[kSfScaleY]);
        sf_CopyFormat(plot->valueFormatX, formats[kSfValueX]);
        sf_CopyFormat(plot->valueFormatY, formats[kSfValueY]);
        SetString(&plot->scaleFactorX, GetText(sf::FactorX).c_str());
        SetString(&plot->scaleFactorY, GetText(sf::FactorY).c_str());
        SetString(&plot->scaleUnitX, GetText(sf::UnitX).c_str());
        SetString(&plot->scaleUnitY, GetText(sf::UnitY).c_str());
        plot->sameYScales = GetCheck(sf::SameY) ? 1 : 0;
        plot->enableXScaling = GetCheck(sf::EnableX) ? 1 : 0;
        plot->enableYScaling = GetCheck(sf::EnableY) ? 1 : 0;
        plot->keepXScalesSame = GetCheck(sf::KeepX) ? 1 : 0;
        plot->staticGrids = GetCheck(sf::StaticGrids) ? 1 : 0;
        // The local starts at the stored count, so a read that leaves it alone writes the old
        // count back; 2 and 100 are the limits passed.
        int grids = plot->gridCountX;
        ReadBoundedInt(grids, sf::GridsX, 2, 100);
        plot->gridCountX = grids;
        grids = plot->gridCountY;
        ReadBoundedInt(grids, sf::GridsY, 2, 100);
        plot->gridCountY = grids;
    }
    CPropertyPage2::OnOK();
}
