// The schematic window on the real main window, off-screen: circuits open in
// it, zoom steps through the table and holds at its ends, scrolling stays in
// its range, splits show four panes and go away again, pages change in the
// active pane, and a pane paints its page.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "platform/app.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/ui/clipboard.h"
#include "schematic/cirview.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/mainframe.h"
#include "shell/dialogs.h"
#include "platform/dialog.h"

namespace {

class SchematicWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        RegisterCircuitTemplate();
        InstallSchematicViewer();
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Move(platform::Rect{0, 0, 1024, 768});
        frame_->Show(platform::show::Normal);
        doc_ = NewCircuitDocument();
        ASSERT_NE(doc_, nullptr);
        // Objects from grid (10, 10) to (200, 100) on the first page.
        for (const platform::Rect& w : {platform::Rect{10, 10, 200, 10}, platform::Rect{200, 10, 200, 100}}) {
            SchematicObject* o = doc_->NewSchematicObject();
            ASSERT_NE(o, nullptr);
            o->objectKind = kObjectWire;
            o->x1 = w.left, o->y1 = w.top, o->x2 = w.right, o->y2 = w.bottom;
            o->page = 0;
            wires_.push_back(o);
        }
        doc_->backgroundStyle.color = kColorWhite;
        doc_->fonts.wire.color = 10;
        view_ = dynamic_cast<CCirView*>(doc_->OpenFrame("circuit"));
        ASSERT_NE(view_, nullptr) << "circuits open in the schematic view";
        doc_->MainFrameWindow()->Show(platform::show::Normal);
        FitFrameToClient(doc_->MainFrameWindow());
        app_->PumpEvents();
    }
    void TearDown() override {
        if (doc_) doc_->OnCloseDocument();
        app_->PumpEvents();
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        ClearRunContext();
    }
    double Scale(int pane) const { return doc_->pages[doc_->paneCurrentPage[pane]].scale[pane]; }

    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    CCirDoc* doc_ = nullptr;
    CCirView* view_ = nullptr;
    std::vector<SchematicObject*> wires_;
};

TEST_F(SchematicWindow, ZoomStepsThroughTheTableAndHoldsAtItsEnds) {
    ASSERT_EQ(view_->ActivePane(), 3);
    EXPECT_FALSE(view_->GetPaneRect(3).IsEmpty());
    for (int pane : {0, 1, 2}) EXPECT_TRUE(view_->GetPaneRect(pane).IsEmpty()) << pane;
    EXPECT_DOUBLE_EQ(Scale(3), 1.0);
    for (int i = 0; i < 12; ++i) view_->OnCommand(schcmd::ZoomIn);
    EXPECT_DOUBLE_EQ(Scale(3), 0.25);
    for (int i = 0; i < 12; ++i) view_->OnCommand(schcmd::ZoomOut);
    EXPECT_DOUBLE_EQ(Scale(3), 8.0);
    platform::CommandState out(schcmd::ZoomOut), in(schcmd::ZoomIn);
    view_->OnUpdateCommand(out);
    view_->OnUpdateCommand(in);
    EXPECT_FALSE(out.Enabled());
    EXPECT_TRUE(in.Enabled());
    // A zoom read from a file that is not in the table draws as 1.0.
    doc_->pages[0].scale[3] = 1.5;
    EXPECT_DOUBLE_EQ(view_->PaneZoom(3), 1.0);
}

TEST_F(SchematicWindow, ScrollingStaysInsideItsRange) {
    view_->ScrollPaneTo(-50, -70, 3);
    EXPECT_EQ(view_->PaneOrigin(3).x, 0);
    EXPECT_EQ(view_->PaneOrigin(3).y, 0);
    EXPECT_TRUE(view_->ScrollPaneTo(100000, 100000, 3));
    EXPECT_EQ(view_->PaneOrigin(3).x, 200 * 8 + 1600);
    EXPECT_EQ(view_->PaneOrigin(3).y, 100 * 8 + 1600);
    EXPECT_FALSE(view_->ScrollPaneTo(100000, 100000, 3)) << "already there";
    view_->OnCommand(schcmd::ScrollHome);
    EXPECT_EQ(view_->PaneOrigin(3).x, 0);
    view_->OnCommand(schcmd::LineDown);
    EXPECT_EQ(view_->PaneOrigin(3).y, 48);
    view_->OnPaneScroll(3, false, platform::ScrollCode::Thumb, 500);
    EXPECT_EQ(view_->PaneOrigin(3).x, 500);
}

TEST_F(SchematicWindow, SplitsShowFourPanesAndPagesChangeInTheActivePane) {
    const platform::Rect client = view_->ClientRect();
    ASSERT_GT(client.Width(), 200);
    ASSERT_GT(client.Height(), 200);
    view_->SetSplitX(client.Width() / 2);
    view_->SetSplitY(client.Height() / 2);
    view_->LayoutPaneBars();
    for (int pane = 0; pane < 4; ++pane) EXPECT_TRUE(view_->IsPaneVisible(pane)) << pane;
    // Panes do not overlap.
    EXPECT_LT(view_->GetPaneRect(1).right, view_->GetPaneRect(0).left);
    EXPECT_LT(view_->GetPaneRect(1).bottom, view_->GetPaneRect(2).top);
    platform::CommandState remove(schcmd::RemoveSplits);
    view_->OnUpdateCommand(remove);
    EXPECT_TRUE(remove.Enabled());
    view_->OnCommand(schcmd::RemoveSplits);
    for (int pane : {0, 1, 2}) EXPECT_FALSE(view_->IsPaneVisible(pane)) << pane;

    // Split Vertical puts the schematic beside the text page.
    view_->OnCommand(schcmd::SplitVertical);
    EXPECT_TRUE(view_->IsPaneVisible(1));
    EXPECT_TRUE(view_->IsPaneVisible(0));
    EXPECT_EQ(doc_->PageKind(doc_->paneCurrentPage[1]), kPageSchematic);
    EXPECT_EQ(doc_->PageKind(doc_->paneCurrentPage[0]), kPageText);
    view_->OnCommand(schcmd::RemoveSplits);

    ASSERT_EQ(view_->ActivePane(), 3);
    EXPECT_EQ(doc_->paneCurrentPage[3], 0);
    view_->OnCommand(schcmd::NextPage);
    EXPECT_EQ(doc_->paneCurrentPage[3], 1);
    view_->OnCommand(schcmd::PreviousPage);
    EXPECT_EQ(doc_->paneCurrentPage[3], 0);
    view_->OnCommand(schcmd::PreviousPage);
    EXPECT_EQ(doc_->paneCurrentPage[3], 0) << "no page before the first";
    // Toggle Drawing/Text goes to the text page and back.
    view_->OnCommand(schcmd::ToggleDrawingText);
    EXPECT_EQ(doc_->PageKind(doc_->paneCurrentPage[3]), kPageText);
    view_->OnCommand(schcmd::ToggleDrawingText);
    EXPECT_EQ(doc_->paneCurrentPage[3], 0);
}

TEST_F(SchematicWindow, APanePaintsItsPageAtItsOrigin) {
    const platform::Rect client = view_->ClientRect();
    const platform::Rect pane = view_->GetPaneRect(3);
    // Scrolled so that the wire at grid y 10 (circuit 80) lies at pixel y 30.
    view_->ScrollPaneTo(0, 50, 3);
    platform::Image image = platform::RenderOffscreenWindow(
        platform::Size{client.Width(), client.Height()}, [&](platform::DrawSurface& s) {
            CDrawContext dc(&s);
            s.FillRect(client, dc.GetColorValue(kColorWhite));
            view_->DrawPane(dc, 3, client);
        });
    const platform::Color wire = CDrawContext(nullptr).GetColorValue(10);
    EXPECT_EQ(image.PixelAt(pane.left + 200, pane.top + 30), wire);
    EXPECT_NE(image.PixelAt(pane.left + 200, pane.top + 80), wire);
    // Nothing is drawn outside the pane.
    EXPECT_NE(image.PixelAt(pane.right + 2, pane.top + 30), wire);
}

// The picture put on the clipboard by one of the image copy commands.
platform::Image CopiedImage(CCirView& view, int command) {
    platform::clipboard::Clear();
    EXPECT_TRUE(view.OnCommand(command));
    platform::Image image;
    EXPECT_TRUE(platform::clipboard::GetImage(image)) << command;
    return image;
}

// The frame made smaller so that the window lies on the desktop's work area.
void FitOnWorkArea(platform::Application* app, CMainFrame& frame, CCirDoc* doc) {
    const platform::Rect work = app->Metrics().workArea;
    frame.Move(platform::Rect{work.left, work.top, work.left + 640, work.top + 480});
    FitFrameToClient(doc->MainFrameWindow());
    app->PumpEvents();
}

TEST_F(SchematicWindow, VisibleImageLeavesOutScrollBarsAndSelectionMarks) {
    FitOnWorkArea(app_, *frame_, doc_);
    // Selected wires drawn in the selection colour itself, not over a block.
    struct BlockSelectOff {
        int32_t saved = Prefs().blockSelectFlag;
        BlockSelectOff() { Prefs().blockSelectFlag = 0; }
        ~BlockSelectOff() { Prefs().blockSelectFlag = saved; }
    } plainSelection;
    doc_->selectStyle.color = 12;
    for (SchematicObject* o : wires_) o->state |= 1;
    const platform::Rect pane = view_->GetPaneRect(3);
    const platform::Color wire = CDrawContext(nullptr).GetColorValue(10);
    const platform::Color selected = CDrawContext(nullptr).GetColorValue(12);
    ASSERT_NE(wire, selected);
    // The window on screen shows the wire as selected.
    const platform::Image shown = view_->GrabClient(view_->ClientRect());
    ASSERT_FALSE(shown.IsNull());
    EXPECT_EQ(shown.PixelAt(pane.left + 200, pane.top + 80), selected);

    const platform::Image image = CopiedImage(*view_, viewcmd::CopyVisibleImage);
    const platform::Rect client = view_->ClientRect();
    EXPECT_EQ(image.Width(), client.Width() - VScrollWidth());
    EXPECT_EQ(image.Height(), client.Height() - HScrollHeight());
    EXPECT_EQ(image.PixelAt(pane.left + 200, pane.top + 80), wire);
    EXPECT_EQ(image.PixelAt(pane.left + 200, pane.top + 120), CDrawContext(nullptr).GetColorValue(kColorWhite));
    // The window paints its selection again afterwards.
    EXPECT_EQ(view_->GrabClient(view_->ClientRect()).PixelAt(pane.left + 200, pane.top + 80), selected);
}

TEST_F(SchematicWindow, BoxImageHoldsTheSelectBoxOrElseTheWholeVisibleArea) {
    FitOnWorkArea(app_, *frame_, doc_);
    platform::CommandState boxState(viewcmd::CopyBoxImage), visibleState(viewcmd::CopyVisibleImage);
    view_->OnUpdateCommand(boxState);
    view_->OnUpdateCommand(visibleState);
    EXPECT_FALSE(boxState.Enabled()) << "no select box";
    EXPECT_TRUE(visibleState.Enabled());
    const platform::Image whole = CopiedImage(*view_, viewcmd::CopyVisibleImage);
    const platform::Image noBox = CopiedImage(*view_, viewcmd::CopyBoxImage);
    EXPECT_EQ(noBox.GetSize(), whole.GetSize()) << "sent anyway, the whole visible area";

    // A box around the wire's start, in a scrolled and zoomed pane: its
    // corners are circuit units and go through the pane's scale and origin.
    view_->OnCommand(schcmd::ZoomOut);
    view_->ScrollPaneTo(40, 16, 3);
    doc_->selectBox = platform::Rect{6, 4, 30, 20};
    view_->OnUpdateCommand(boxState);
    EXPECT_TRUE(boxState.Enabled());
    const platform::Image box = CopiedImage(*view_, viewcmd::CopyBoxImage);
    const platform::Point a = view_->CircuitToPane(3, platform::Point{6, 4});
    const platform::Point b = view_->CircuitToPane(3, platform::Point{30, 20});
    EXPECT_EQ(box.Width(), b.x - a.x + 1);
    EXPECT_EQ(box.Height(), b.y - a.y + 1);
    const platform::Point start = view_->CircuitToPane(3, platform::Point{12, 10});
    const platform::Color wire = CDrawContext(nullptr).GetColorValue(10);
    EXPECT_EQ(box.PixelAt(start.x - a.x, start.y - a.y), wire);
    // No box frame in the picture.
    EXPECT_NE(box.PixelAt(0, box.Height() / 2), CDrawContext(nullptr).GetColorValue(doc_->selectBoxStyle.color));

    // A box wholly out of view gives nothing and leaves the clipboard alone.
    doc_->selectBox = platform::Rect{5000, 5000, 5010, 5010};
    platform::clipboard::SetText("kept");
    view_->OnCommand(viewcmd::CopyBoxImage);
    EXPECT_EQ(platform::clipboard::GetText(), "kept");
}

TEST_F(SchematicWindow, ImageOfAWindowPartlyOffTheWorkAreaHoldsTheVisiblePart) {
    const platform::Rect work = app_->Metrics().workArea;
    ASSERT_FALSE(work.IsEmpty());
    frame_->Move(platform::Rect{work.right - 300, work.bottom - 250, work.right + 400, work.bottom + 350});
    FitFrameToClient(doc_->MainFrameWindow());
    app_->PumpEvents();
    const platform::Point origin = view_->ClientToScreen(platform::Point{0, 0});
    ASSERT_LT(origin.x, work.right);
    ASSERT_LT(origin.y, work.bottom);
    ASSERT_GT(origin.x + view_->ClientRect().Width(), work.right);
    const platform::Image image = CopiedImage(*view_, viewcmd::CopyVisibleImage);
    EXPECT_EQ(image.Width(), work.right - origin.x);
    EXPECT_EQ(image.Height(), work.bottom - origin.y);
}

// A dialog opened over a schematic whose cross-hair shows takes the
// cross-hair off first: its lines are drawn by inverting pixels, and a
// dialog moved over them would leave them behind.
TEST_F(SchematicWindow, ADialogTakesTheCrossHairOffTheSchematic) {
    doc_->displayFlags |= kShowCrossHair;
    const platform::Rect pane = view_->GetPaneRect(view_->ActivePane());
    ASSERT_FALSE(pane.IsEmpty());
    app_->PostMouse(view_, platform::MouseEventKind::Move, platform::MouseButton::Left,
                    platform::Point{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2}, 0);
    app_->PumpEvents();
    ASSERT_EQ(view_->Overlay().Marks().size(), 2u) << "the cross-hair's two lines";

    class Box : public CDialog2 {
    public:
        Box() : CDialog2(700u, static_cast<platform::Point*>(nullptr), nullptr) {
            platform::DialogDesc d;
            d.caption = "Box";
            d.cx = 120, d.cy = 60;
            d.controls = {{platform::ControlKind::DefaultButton, 1, "OK", 6, 40, 40, 14, 0}};
            SetDescription(d);
        }
    } box;
    size_t marksUnderDialog = 99;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) {
        marksUnderDialog = view_->Overlay().Marks().size();
        return platform::dlgid::Ok;
    });
    box.DoModal();
    EXPECT_EQ(marksUnderDialog, 0u);
}

}  // namespace
