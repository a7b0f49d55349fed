// Several windows of an analysis on one printed sheet: the analysis plots,
// histograms and other result windows and the schematic pages of the circuit,
// each in its own rectangle (tiled automatically or placed by the user), and
// the Printer Preview dialog that chooses and arranges them.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/print.h"
#include "platform/types.h"
#include "platform/window.h"
#include "schematic/printlayout.h"
#include "shell/dialogs.h"

class CCirDoc;
class CDoc;
class CDrawContext;

namespace plotpreview {
constexpr unsigned Dialog = 12514;
constexpr int Print = 57607;
constexpr int Setup = 57606;
constexpr int Tile = 57651;
constexpr int All = 458;
constexpr int Close = 23;
constexpr int AutoTile = 450;
constexpr int PrintBackground = 19709;
constexpr int BlackBorder = 457;
constexpr int Items = 455;
constexpr int PageBox = 460;
}  // namespace plotpreview

// One window (or schematic page) on the sheet. The selected flag and the
// placement live in the document (a page's in its page record).
struct AnalysisPrintItem {
    CDoc* document = nullptr;
    int page = -1;  // schematic page of the circuit; -1 for a window
    int32_t* selected = nullptr;
    double* placement = nullptr;  // left, top, right, bottom
    platform::Rect rect;          // where it was drawn last
};

// The items of an analysis kind: the circuit's schematic pages, then every
// other result window with a view, in the order of the document list. A
// placement never set becomes the whole sheet.
std::vector<AnalysisPrintItem> BuildAnalysisPrintItems(CDoc* circuit, int kind);
// Tiles the selected items over the sheet; the row count of the tallest column.
int TileAnalysisItems(std::vector<AnalysisPrintItem>& items);
// Whether an item is hidden where later items cover it: always, except with
// the border off while printouts use the background colour.
bool AnalysisItemsClipOverlaps(const CDoc* circuit, bool border);
// Draws the selected items into `area` (device pixels), later ones over
// earlier ones, each with a frame when `border`. With `clipOverlaps` an item
// is not drawn where later items cover it; without, it shows through what
// they leave unpainted. `only` >= 0 draws that item alone (placed among all).
void DrawAnalysisItems(CDrawContext& dc, std::vector<AnalysisPrintItem>& items, const platform::Rect& area,
                       bool border, bool clipOverlaps = true, int only = -1);
// Prints the selected items on one sheet; true when the sheet was printed.
// The "Printing" dialog stands over `owner` (the main window when null);
// a cancel there drops the sheet.
bool PrintAnalysisItems(std::vector<AnalysisPrintItem>& items, const platform::PrintSettings& settings, bool border,
                        platform::Window* owner = nullptr, bool clipOverlaps = true);
// File > Print of an analysis window: the circuit's arrangement of the kind,
// tiled when Auto Tile is on (always for a SPICE text circuit, which keeps
// no arrangement), without a dialog. 0 or a shown failure.
int PrintAnalysisWindows(CDoc* circuit, int kind);

class cpl_PageBox;

class CPlotPrintPreviewDlg : public CDialog2 {
public:
    CPlotPrintPreviewDlg(CDoc* circuit, int kind, platform::Window* parent);
    ~CPlotPrintPreviewDlg() override;
    bool OnInitDialog() override;
    void OnCancel() override { EndDialog(1); }
    std::vector<AnalysisPrintItem>& Items() { return items_; }
    void PaintPageBox(platform::DrawSurface& surface);
    platform::Rect PageBoxRect() const;

    // The mouse in the page box (box coordinates). While Auto Tile is off a
    // left drag on a handle of a window resizes it, elsewhere on it moves
    // it; a right click brings the window to the front.
    void BoxMouseDown(platform::MouseButton button, platform::Point p);
    void BoxMouseMove(platform::Point p);
    void BoxMouseUp();
    // Where placements are measured: the printable area inset by 1.
    platform::Rect DragArea() const;
    // The paper's printable area within the page box.
    platform::Rect PrintableArea() const;

protected:
    void OnControl(int id, platform::Notify what) override;
    void OnSize(int width, int height) override;

private:
    void LayoutPageBox();
    void Repaint();
    void BringToFront(size_t index);
    // The selected item under `p`: its handle's edges, or 0 inside it; -1 when none.
    int ItemAt(platform::Point p, unsigned* edges) const;
    bool AutoTileOn() const;
    bool BorderOn() const;

    CDoc* document_;
    CCirDoc* circuit_;  // null for a SPICE text circuit
    int kind_;
    std::vector<AnalysisPrintItem> items_;
    std::unique_ptr<cpl_PageBox> box_;
    int dragItem_ = -1;
    unsigned dragEdges_ = 0;
    platform::Point dragLast_;
};

// What the Printer Preview needs of the analysis windows: the Analysis
// Limits window would sit over the full-screen preview, so it closes first
// (keeping what was typed). Without the analysis windows there is none.
class AnalysisPreviewPort {
public:
    virtual ~AnalysisPreviewPort() = default;
    virtual void CloseLimitsWindow() = 0;
};
AnalysisPreviewPort& AnalysisPreview();
AnalysisPreviewPort* InstallAnalysisPreview(AnalysisPreviewPort* port);

// File > Print Preview while an analysis runs.
void RunAnalysisPrintPreview(CDoc* circuit, int kind, platform::Window* parent);
