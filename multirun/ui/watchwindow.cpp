#include "multirun/ui/watchwindow.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/ui/breakpointsdlg.h"
#include "multirun/watch.h"
#include "platform/ui/childedit.h"
#include "platform/draw.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "plots/g2ddoc.h"
#include "plots/ui/plotcursorview.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/numfmtdlg.h"
#include "shell/runstate.h"
#include "shell/ui/app.h"

namespace {

WatchList* ww_List() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    if (!open || open->kind < 0 || open->kind >= kWatchKindCount) return nullptr;
    AnalysisSettings* settings = EnsureAnalysisSettings(open->document);
    return settings ? &settings->watch[open->kind] : nullptr;
}

void ww_MarkChanged() {
    if (analysis::AnalysisSession* open = analysis::ShownSession())
        if (open->document) open->document->MarkDirty();
}

constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 18;
constexpr int kCellPad = 4;
// How near the border between the headers a press starts a drag of it.
constexpr int kBorderGrip = 3;

class CWatchView;
// The open Watch window (one at a time, as the main frame keeps it).
CWatchView* ww_view = nullptr;

class CWatchDoc final : public CDoc {
public:
    CWatchDoc() : CDoc(kDocWatch) {}
};

// The list of expressions beside their values, drawn by the view itself: a
// header row ("Expr", "Value"), one row per expression and the empty last row
// that takes a new one. Rows are edited in place.
class CWatchView final : public CMDIView, private platform::ChildEdit::Listener {
public:
    CWatchView() : CMDIView(kDocWatch) {
        ww_view = this;
        // The document keys, then the analysis window's keys that the list
        // does not use itself: the analysis menus show them while this
        // window is active, and they act on the plot from here as well.
        if (const platform::AcceleratorTable* table = GetAcceleratorTable(514))
            for (const platform::Accelerator& a : table->Entries()) keys_.Add(a.key, a.modifiers, a.command);
        const platform::AcceleratorTable plotKeys = PlotViewKeys();
        for (const platform::Accelerator& a : plotKeys.Entries())
            if (a.modifiers != platform::ModNone ||
                (a.key >= platform::key::Function(1) && a.key <= platform::key::Function(12)))
                keys_.Add(a.key, a.modifiers, a.command);
        SetAccelerators(&keys_);
    }
    ~CWatchView() override {
        if (ww_view == this) ww_view = nullptr;
    }

    void OnInitialUpdate() override {
        Refresh(-1);
        selected_ = 0;
    }

    // Values of one row (or all, -1); nothing while a run is in progress and
    // Print values during the run is off.
    void Refresh(int row) {
        const WatchList* list = ww_List();
        const int count = list ? static_cast<int>(list->expressions.size()) : 0;
        expressions_.resize(static_cast<size_t>(count));
        values.resize(static_cast<size_t>(count));
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            if (row != -1 && i != row) continue;
            const std::string& expression = list->expressions[static_cast<size_t>(i)];
            std::string value;
            if (!expression.empty()) EvaluateWatchExpression(analysis::ShownSession()->document, *list, expression.c_str(), value);
            // Only rows whose text changed are drawn again, so a refresh at
            // every point does not flicker.
            changed = changed || expressions_[static_cast<size_t>(i)] != expression || values[static_cast<size_t>(i)] != value;
            expressions_[static_cast<size_t>(i)] = expression;
            values[static_cast<size_t>(i)] = value;
        }
        if (selected_ > count) selected_ = count;
        if (changed || row == -1) Invalidate();
    }

    int RowCount() const { return static_cast<int>(expressions_.size()) + 1; }  // with the empty row
    int Selected() const { return selected_; }
    void Select(int row) {
        selected_ = std::max(0, std::min(row, RowCount() - 1));
        Invalidate();
    }

    // Starts the in-place edit of the selected row with `text`.
    void BeginEdit(const std::string& text) {
        if (box_.Exists()) return;
        const platform::Rect cell = RowRect(selected_);
        platform::FontDesc font;
        font.height = -12;
        editRow_ = selected_;
        box_.Create(*this, platform::Rect{cell.left, cell.top, ExprWidth(), cell.bottom}, false, font,
                    platform::MakeColor(0, 0, 0), platform::MakeColor(255, 255, 255), text, this);
        ww_MarkChanged();
    }
    bool Editing() const { return box_.Exists(); }
    platform::ChildEdit& Box() { return box_; }

    // The end of an edit: the text goes into the list (the empty row appends,
    // an empty text deletes the row) and the row after it is selected.
    void EndEdit(const std::string& text) {
        WatchList* list = ww_List();
        const int row = editRow_;
        editRow_ = -1;
        if (!list || row < 0) return;
        CommitWatchEdit(*list, row, text);
        ww_MarkChanged();
        Refresh(-1);
        Select(row + 1);
    }

    void DeleteRow(int row) {
        WatchList* list = ww_List();
        if (!list || row < 0 || row >= static_cast<int>(list->expressions.size())) return;
        CommitWatchEdit(*list, row, "");
        ww_MarkChanged();
        Refresh(-1);
        Select(row < static_cast<int>(list->expressions.size()) ? row : row - 1);
    }

    // F10: the number format of the values of the running kind.
    void ShowProperties() override {
        WatchList* list = ww_List();
        if (!list) return;
        std::string spec = list->format.text;
        CNumberFormatDlg dialog(spec);
        if (dialog.DoModal() != platform::dlgid::Ok || !dialog.changed) return;
        ParseFormatSpec(&list->format, spec.c_str());
        ww_MarkChanged();
        Refresh(-1);
    }
    void UpdateShowProperties(platform::CommandState& state) override { state.Enable(ww_List() != nullptr); }

    // The end of a drag of the header border: the Expr column keeps its share
    // of the width from now on (and in the circuit file).
    void EndBorderDrag(int x) {
        WatchList* list = ww_List();
        const int width = ClientRect().Width();
        if (!list || width <= 1) return;
        TakeWatchColumnDrag(*list, std::clamp(x, 1, width - 1), width);
        Invalidate();
    }
    int BorderX() const { return ExprWidth(); }

    void SortByExpression() {
        WatchList* list = ww_List();
        if (!list) return;
        SortWatchExpressions(*list);
        ww_MarkChanged();
        Refresh(-1);
    }

    // Tests and the demo player: a click at a view point, as the user's.
    void Click(platform::Point p, bool twice) {
        if (twice)
            OnDoubleClick(platform::MouseButton::Left, p, 0);
        else
            OnMouseDown(platform::MouseButton::Left, p, 0);
    }
    void Key(int key) { OnKeyDown(key, false, 0); }
    // A press on the header border, a move to `x` and the release there.
    void DragBorder(int x) {
        const platform::Point from{ExprWidth(), kHeaderHeight / 2}, to{x, kHeaderHeight / 2};
        OnMouseDown(platform::MouseButton::Left, from, 0);
        OnMouseMove(to, 0);
        OnMouseUp(platform::MouseButton::Left, to, 0);
    }
    void Char(int ch) { OnChar(ch); }
    platform::Rect RowRect(int row) const {
        const int top = kHeaderHeight + row * kRowHeight;
        return platform::Rect{0, top, ClientRect().Width(), top + kRowHeight};
    }

    std::vector<std::string> values;

    // The window belongs to the open analysis: what it does not take itself
    // (Run, Print values, Exit Analysis...) goes on to the analysis window.
    platform::CommandTarget* NextCommandTarget() override {
        const analysis::AnalysisSession* open = analysis::ShownSession();
        CG2DDoc* plot = open ? AnalysisDocumentOf(open->document) : nullptr;
        if (plot && plot->PlotView) return plot->PlotView;
        return CMDIView::NextCommandTarget();
    }

protected:
    platform::AcceleratorTable keys_;

    void OnDraw(platform::DrawSurface& surface) override {
        const platform::Rect client = ClientRect();
        const int exprWidth = ExprWidth();
        platform::FontDesc font;
        font.height = -12;
        surface.SetFont(font);
        surface.SetBackgroundMode(platform::BackgroundMode::Transparent);
        platform::BrushDesc header;
        header.color = platform::MakeColor(224, 224, 224);
        surface.FillRect(platform::Rect{0, 0, client.right, kHeaderHeight}, header);
        surface.SetTextColor(platform::MakeColor(0, 0, 0));
        surface.TextOut(platform::Point{kCellPad, 3}, "Expr");
        surface.TextOut(platform::Point{exprWidth + kCellPad, 3}, "Value");
        platform::PenDesc pen;
        pen.color = platform::MakeColor(160, 160, 160);
        surface.SetPen(pen);
        surface.MoveTo(platform::Point{exprWidth, 0});
        surface.LineTo(platform::Point{exprWidth, client.bottom});
        for (int row = 0; row < RowCount(); ++row) {
            const platform::Rect r = RowRect(row);
            if (r.top > client.bottom) break;
            if (row == selected_) {
                platform::BrushDesc selection;
                selection.color = platform::MakeColor(0, 120, 215);
                surface.FillRect(platform::Rect{0, r.top, exprWidth, r.bottom}, selection);
            }
            if (row >= static_cast<int>(expressions_.size())) continue;
            surface.SetTextColor(row == selected_ ? platform::MakeColor(255, 255, 255) : platform::MakeColor(0, 0, 0));
            surface.TextOut(platform::Point{kCellPad, r.top + 2}, expressions_[static_cast<size_t>(row)]);
            surface.SetTextColor(platform::MakeColor(0, 0, 0));
            surface.TextOut(platform::Point{exprWidth + kCellPad, r.top + 2}, values[static_cast<size_t>(row)]);
        }
    }

    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned) override {
        SetFocus();
        if (button != platform::MouseButton::Left) return;  // the right button does nothing
        if (p.y < kHeaderHeight && std::abs(p.x - ExprWidth()) <= kBorderGrip) {
            dragging_ = true;
            dragX_ = p.x;
            SetCapture();
            return;
        }
        if (p.y < kHeaderHeight) {
            // The Expr header sorts; the Value header does nothing.
            if (p.x < ExprWidth()) SortByExpression();
            return;
        }
        Select((p.y - kHeaderHeight) / kRowHeight);
    }

    void OnMouseMove(platform::Point p, unsigned) override {
        if (dragging_) {
            dragX_ = p.x;
            Invalidate();
        }
        const bool onBorder = dragging_ || (p.y < kHeaderHeight && std::abs(p.x - ExprWidth()) <= kBorderGrip);
        SetCursorShape(onBorder ? platform::CursorShape::SizeWE : platform::CursorShape::Arrow);
    }

    void OnMouseUp(platform::MouseButton button, platform::Point p, unsigned) override {
        if (!dragging_ || button != platform::MouseButton::Left) return;
        dragging_ = false;
        ReleaseCapture();
        EndBorderDrag(p.x);
    }

    void OnCaptureLost() override {
        if (!dragging_) return;
        dragging_ = false;
        Invalidate();
    }

    void OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned keyFlags) override {
        OnMouseDown(button, p, keyFlags);
        if (dragging_) return;
        if (p.y < kHeaderHeight) return;
        const int row = selected_;
        BeginEdit(row < static_cast<int>(expressions_.size()) ? expressions_[static_cast<size_t>(row)] : std::string());
    }

    void OnKeyDown(int key, bool repeat, unsigned modifiers) override {
        if (box_.Exists()) return;
        switch (key) {
        case platform::key::Delete: DeleteRow(selected_); return;
        case platform::key::Enter: Select(selected_ + 1); return;
        case platform::key::Up: Select(selected_ - 1); return;
        case platform::key::Down: Select(selected_ + 1); return;
        case platform::key::F10:
            if (modifiers == 0) {
                ShowProperties();
                return;
            }
            break;
        default: break;
        }
        CMDIView::OnKeyDown(key, repeat, modifiers);
    }

    // A typed character starts the edit of the selected row with it; the list
    // has no incremental search.
    void OnChar(int ch) override {
        if (box_.Exists() || ch <= ' ' || ch == 127) return;
        BeginEdit(std::string(1, static_cast<char>(ch)));
    }

    void OnSize(int width, int height) override {
        CMDIView::OnSize(width, height);
        Invalidate();
    }

private:
    int ExprWidth() const {
        if (dragging_) return std::clamp(dragX_, 1, std::max(1, ClientRect().Width() - 1));
        const WatchList* list = ww_List();
        const int width = ClientRect().Width();
        return list ? WatchExprColumnWidth(*list, width) : width * kWatchDefaultPercentWidth / 100;
    }
    // Destroying the box moves the focus, which would end the editing again.
    void OnEditEnd(platform::ChildEdit& edit) override {
        if (ending_) return;
        ending_ = true;
        const std::string text = edit.Text();
        box_.Destroy();
        EndEdit(text);
        ending_ = false;
        SetFocus();
    }

    std::vector<std::string> expressions_;
    int selected_ = 0;
    int editRow_ = -1;
    bool ending_ = false;
    bool dragging_ = false;
    int dragX_ = 0;
    platform::ChildEdit box_;
};

bool ww_Live() { return ww_view != nullptr; }

// The first opening: the Watch window under the circuit window on the left
// (a quarter of the height), the analysis window on the right half.
void ww_TileWithAnalysis(CCTDoc* circuit, CG2DDoc* plot) {
    CMainFrame* main = GetMainFrame();
    if (!main || !ww_view || !ww_view->frame) return;
    const platform::Rect area = main->MdiClientRect();
    const int w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return;
    const auto place = [](CMDIView* view, const platform::Rect& r) {
        if (!view || !view->frame) return;
        view->frame->Restore();
        view->frame->Move(r);
    };
    place(ww_view, platform::Rect{0, 3 * h / 4, w / 2, h});
    place(circuit ? circuit->MainView() : nullptr, platform::Rect{0, 0, w / 2, 3 * h / 4});
    place(plot ? plot->PlotView : nullptr, platform::Rect{w / 2, 0, w, h});
    ww_view->ActivateFrame();
}

}  // namespace

void InstallWatchWindow() { RegisterDocumentTemplate(MakeDocumentTemplate<CWatchDoc, CMDIFrame, CWatchView>(kDocWatch)); }

namespace {

void ww_Open(bool probe) {
    if (!analysis::ShownSession()) return;
    if (ww_Live()) {
        ww_view->ActivateFrame();
        return;
    }
    CDoc* document = CreateDocumentOfKind(kDocWatch, "Watch");
    if (!document || !ww_view) return;
    const WatchList* list = ww_List();
    const analysis::AnalysisSession* open = analysis::ShownSession();
    CG2DDoc* plot = open ? AnalysisDocumentOf(open->document) : nullptr;
    // Values are shown at every point of a run while the window is open.
    if (plot) plot->PrintValues = 1;
    const WindowPlacement* placement = list ? (probe ? &list->placementProbe : &list->placement) : nullptr;
    if (placement && placement->length == kPlacementLength) {
        ww_view->ApplyFramePlacement(ToPlatformPlacement(*placement));
        ww_view->ShowFrame(platform::show::Normal);
    } else {
        ww_view->ShowFrame(platform::show::Normal);
        ww_TileWithAnalysis(open ? open->document : nullptr, plot);
    }
    ww_view->ActivateFrame();
    ww_view->Refresh(-1);
}

}  // namespace

void OpenWatchWindow() {
    const analysis::AnalysisSession* open = analysis::ShownSession();
    const CG2DDoc* plot = open ? AnalysisDocumentOf(open->document) : nullptr;
    ww_Open(plot && plot->ProbeMode);
}

void ReopenWatchWindow(CG2DDoc& plot) {
    const analysis::AnalysisSession* open = plot.Analysis();
    const int kind = open ? open->kind : plot.RunningKind;
    AnalysisSettings* settings = plot.Circuit() ? EnsureAnalysisSettings(plot.Circuit()) : nullptr;
    if (!settings || kind < 0 || kind >= kWatchKindCount || ww_Live()) return;
    // The analysis is known as a probe before its document says so.
    const bool probe = plot.ProbeMode != 0 || RunState().probeMode;
    const WatchList& list = settings->watch[kind];
    if (probe ? list.shownProbe : list.shown) ww_Open(probe);
}

void CloseWatchWindow() {
    if (!ww_view) return;
    CWatchView* view = ww_view;
    CDoc* document = view->GetDocument();
    // The window may outlive this call by a turn of the event loop.
    ww_view = nullptr;
    if (document)
        document->OnCloseDocument();
    else
        view->DestroyWindow();
}

void RememberWatchWindow(CG2DDoc& plot) {
    const analysis::AnalysisSession* open = plot.Analysis();
    const int kind = open ? open->kind : plot.RunningKind;
    AnalysisSettings* settings = plot.Circuit() ? EnsureAnalysisSettings(plot.Circuit()) : nullptr;
    if (!settings || kind < 0 || kind >= kWatchKindCount) return;
    WatchList& list = settings->watch[kind];
    const bool probe = plot.ProbeMode != 0;
    (probe ? list.shownProbe : list.shown) = ww_Live() ? 1 : 0;
    if (!ww_Live()) return;
    platform::Placement placement;
    ww_view->GetFramePlacement(&placement);
    (probe ? list.placementProbe : list.placement) = FromPlatformPlacement(placement);
}

bool WatchWindowOpen() { return ww_Live(); }

void WatchUserClick(int row, bool twice) {
    if (!ww_view) return;
    const platform::Rect client = ww_view->ClientRect();
    platform::Point p{4, 4};
    if (row == -2) p.x = client.right - 4;
    if (row >= 0) p.y = ww_view->RowRect(row).top + 2;
    ww_view->Click(p, twice);
}

void WatchUserKey(int key) {
    if (!ww_view) return;
    if (ww_view->Editing())
        ww_view->Box().UserKey(key);
    else
        ww_view->Key(key);
}

void WatchUserChar(int ch) {
    if (ww_view) ww_view->Char(ch);
}

bool WatchUserType(const std::string& text, bool end) {
    if (!ww_view || !ww_view->Editing()) return false;
    platform::ChildEdit& box = ww_view->Box();
    box.UserType(text);
    if (end) box.UserKey(platform::key::Enter);
    return true;
}

void WatchUserDragBorder(int x) {
    if (ww_view) ww_view->DragBorder(x);
}

int WatchBorderX() { return ww_view ? ww_view->BorderX() : -1; }

void WatchUserProperties() {
    if (ww_view) ww_view->ShowProperties();
}

int WatchSelectedRow() { return ww_view ? ww_view->Selected() : -1; }

void RefreshWatchWindow() {
    if (ww_Live() && analysis::ShownSession()) ww_view->Refresh(-1);
}

int WatchRowCount() { return ww_view ? static_cast<int>(ww_view->values.size()) : 0; }

const char* WatchValueText(int row) {
    if (!ww_view || row < 0 || row >= WatchRowCount()) return "";
    return ww_view->values[static_cast<size_t>(row)].c_str();
}

bool WatchCommandTarget::OnCommand(int id) {
    if (id == kCmdBreakpoints) {
        EditBreakpoints();
        return true;
    }
    if (id != kCmdWatch) return false;
    if (WatchWindowOpen())
        CloseWatchWindow();
    else
        OpenWatchWindow();
    return true;
}

bool WatchCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() == kCmdBreakpoints) {
        state.Enable(analysis::ShownSession() != nullptr);
        return true;
    }
    if (state.Id() != kCmdWatch) return false;
    state.Enable(analysis::ShownSession() != nullptr);
    state.Check(WatchWindowOpen());
    return true;
}

WatchCommandTarget& WatchCommands() {
    static WatchCommandTarget target;
    return target;
}
