// The Properties sheet of a 3D window: what the surface shows (Plot), how it
// is drawn (Options), the number formats of its scales and cursor values
// (Scales and Formats), its colours (Color), its text font (Font) and the
// window's local tool bar. The pages write into the document at once or on
// OK; OK and Apply prepare the surface again, Cancel puts back what the
// pages found when they opened.
#pragma once

#include <memory>
#include <string>

#include "multirun/g3ddoc.h"
#include "plots/ui/plotpage.h"
#include "shell/dialogs.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/toolbarpage.h"

class CG3DView;
class CG3DGetSheet;

namespace g3dsheet {
// Plot page.
constexpr int XCombo = 14620, YCombo = 14621, ZCombo = 14622;
// Options page.
constexpr int TitleEdit = 6403, AutoBox = 6404, ContourBox = 6405, BackgroundBox = 6406, AxesBox = 6407,
              GridBox = 6408, ScalesBox = 6409, IsolinesBox = 6410, FlashBox = 6411;
constexpr int PatchesXEdit = 6422, PatchesZEdit = 6423;
constexpr int TitleLimit = 159;
// Scales and Formats page, X Y Z in order.
constexpr int ScaleButton[3] = {19760, 19761, 19762}, ValueButton[3] = {19763, 19764, 19765};
constexpr int ScaleText[3] = {19766, 19767, 19768}, ValueText[3] = {19770, 19771, 19772};
constexpr int SlopeCombo = 20223, DefaultButton = 1348, SetDefaultButton = 1349;
// Color page.
constexpr int ObjectList = 6424, ClearRadio = 6425, GreenRadio = 6430;
constexpr int ColorCount = 9;
// The message of an X and Z axis on the same variable.
constexpr int kMsgSameXZ = 13785;
}  // namespace g3dsheet

class CG3DPlotPage : public CPlotPage {
public:
    CG3DPlotPage(CG3DGetSheet& sheet, CG3DDoc& doc);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    // The page's present choices into a document (the sheet's or a scratch one).
    void ApplyTo(CG3DDoc& d);

private:
    void FillYList();
    void UpdateExpressionControls();
    CG3DGetSheet& sheet_;
    CG3DDoc& doc_;
    PlotSource savedSource_;
    int32_t savedUsesPerformance_ = 0;
};

class CG3DOptionsPage : public CPropertyPage2 {
public:
    CG3DOptionsPage(CG3DGetSheet& sheet, CG3DDoc& doc);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void ShowAutoTitle();

private:
    CG3DGetSheet& sheet_;
    CG3DDoc& doc_;
    int32_t saved_[7] = {};
    std::string savedTitle_;
    int32_t savedAuto_ = 0, savedPatchesX_ = 0, savedPatchesZ_ = 0;
    bool auto_ = false;
};

class CG3DFormatPage : public CPropertyPage2 {
public:
    explicit CG3DFormatPage(CG3DDoc& doc);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void CopyFromDefaults() override;
    // What a "Format" button's dialog gives: the row's format takes `text`.
    void SetFormat(int axis, bool value, const std::string& text);

private:
    void ShowFormats();
    CG3DDoc& doc_;
    FormatSpec savedScale_[3], savedValue_[3];
    int32_t savedSlope_ = 0;
};

class CG3DColorPage : public CPropertyPage2 {
public:
    // `doc` null: the program's defaults for new 3D windows.
    CG3DColorPage(CG3DGetSheet* sheet, CG3DDoc* doc);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void CopyFromDefaults() override;
    void CopyToDefaults() override;
    shell::ColorGrid& Grid() { return grid_; }
    int32_t Working(int object) const { return working_[object]; }

private:
    void Store(const int32_t* colours, int32_t patch);
    CG3DGetSheet* sheet_;
    CG3DDoc* doc_;
    std::vector<std::string> names_;
    int32_t working_[g3dsheet::ColorCount] = {};
    int32_t saved_[g3dsheet::ColorCount] = {};
    int32_t savedPatch_ = 0;
    shell::ColorGrid grid_;
};

class CG3DFontPage : public shell::CFontPage {
public:
    explicit CG3DFontPage(CG3DDoc& doc);
    bool OnInitDialog() override;

private:
    CG3DDoc& doc_;
};

class CG3DGetSheet : public CPropertySheet2 {
public:
    // Mode 1: opened by the window's Properties command; 2: for a new window
    // (opens on the Plot page).
    CG3DGetSheet(CG3DView& view, CG3DDoc& doc, int mode);
    ~CG3DGetSheet() override;

    bool OnInitDialog() override;
    void ApplyAllPages() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id) override;

    int Mode() const { return mode_; }
    bool SingleRunVariable() const { return singleRunVariable_; }
    CG3DPlotPage* PlotPage() { return plot_.get(); }
    CG3DOptionsPage* OptionsPage() { return options_.get(); }
    CG3DFormatPage* FormatPage() { return format_.get(); }
    CG3DColorPage* ColorPage() { return color_.get(); }
    CG3DFontPage* FontPage() { return font_.get(); }

private:
    void Prepare();
    CG3DView& view_;
    CG3DDoc& doc_;
    int mode_;
    bool singleRunVariable_ = false;
    std::unique_ptr<CG3DPlotPage> plot_;
    std::unique_ptr<CG3DOptionsPage> options_;
    std::unique_ptr<CG3DFormatPage> format_;
    std::unique_ptr<CG3DColorPage> color_;
    std::unique_ptr<CG3DFontPage> font_;
    std::unique_ptr<CLocalToolBarPage> toolBar_;
};

// Runs the sheet modally on the view's document: 1 OK, 2 Cancel (0 when it
// could not open).
int Edit3DProperties(CG3DView& view, int mode);
// Registers the sheet's messages.
void Register3DSheetMessages();
