// The Print Preview dialog of a circuit: each schematic page as it will print
// (tiled over as many sheets as its print scale needs), the pages to print,
// the scale (a percentage or Auto), the paper orientation, and Print.
#pragma once

#include <memory>

#include "platform/types.h"
#include "shell/dialogs.h"

class CCirDoc;
class CMDIView;
namespace platform {
class DrawSurface;
}

namespace printpreview {
constexpr unsigned Dialog = 12511;
constexpr int NextPage = 1647;
constexpr int PriorPage = 1648;
constexpr int PageList = 12512;
constexpr int NextSheet = 1650;
constexpr int PriorSheet = 1649;
constexpr int SheetText = 101;
constexpr int Print = 57607;
constexpr int Setup = 57606;
constexpr int Properties = 15678;
constexpr int Auto = 450;
constexpr int User = 451;
constexpr int AutoPercent = 1651;
constexpr int Scale = 115;
constexpr int Apply = 12321;
constexpr int PageBox = 460;
}  // namespace printpreview

// File > Print Setup: the system's page setup for every printout. True on OK.
bool RunPrintSetup(platform::Window* parent);

// Paints a schematic page into `box` (device pixels of a window) as it will
// print: the sheets it is tiled over side by side, scaled to fit. Returns the
// zoom that Auto chose (or the circuit's own), 0 when nothing was drawn.
double PaintSchematicPreview(platform::DrawSurface& surface, const platform::Rect& box, CCirDoc& doc, int page);

class cpp_PageBox;

class CPrintPreviewDlg : public CDialog2 {
public:
    CPrintPreviewDlg(CCirDoc* doc, int page, platform::Window* parent);
    ~CPrintPreviewDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    int CurrentPage() const { return page_; }
    // The sheet of a text page shown, from 0, and how many it prints on.
    int CurrentSheet() const { return sheet_; }
    int SheetCount() const { return sheetCount_; }
    // The page box as it shows (tests and the desktop look at it).
    platform::Rect PageBoxRect() const;
    void PaintPageBox(platform::DrawSurface& surface);

protected:
    void OnControl(int id, platform::Notify what) override;
    void OnSize(int width, int height) override;

private:
    void FillPageList();
    void SetPage(int page);
    void UpdateControls();
    void UpdateSheetControls();
    void LayoutPageBox();
    void RepaintBox();
    // Reads the scale edit; false (after the message when asked) when out of range.
    bool ReadScale(bool withMessage);
    void ShowScale();

    CCirDoc* doc_;
    int page_;
    int sheet_ = 0;
    int sheetCount_ = 0;
    double keptScale_ = 1.0;
    bool setupChanged_ = false;
    std::unique_ptr<cpp_PageBox> box_;
};

// File > Print Preview of a circuit window: runs the dialog on the page of
// the active pane; true when the windows should be repainted.
bool RunPrintPreview(CCirDoc* doc, int page, platform::Window* parent);
