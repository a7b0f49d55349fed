// Documents with their frames and views: creation by kind, the document list,
// closing, the active window, placements, command routing, drawing choices and
// the release of undo memory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/pool.h"
#include "platform/app.h"
#include "platform/draw.h"
#include "platform/frame.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "tests/support/tempdir.h"

namespace {

using platform::Application;
using platform::Placement;
using platform::Rect;

// A document that counts itself among the fixture's live documents.
class dt_Doc : public CDoc {
public:
    // The counter is held by reference, so the fixture that owns it has to outlive every document;
    // TearDown gets rid of the documents while the fixture still exists.
    explicit dt_Doc(int& live) : live_(live) { ++live_; }
    ~dt_Doc() override { --live_; }
    std::vector<int> commands;
    bool OnCommand(int id) override {
        // Refusing other ids lets a test see an unhandled command: 40003 finds no taker and
        // RouteCommand reports false.
        if (id != 40002) return false;
        commands.push_back(id);
        return true;
    }

private:
    int& live_;
};

// A view that records what reaches it. The handlers append to one list in call order, so a test
// can compare a whole sequence of routed commands at once.
class dt_View : public CMDIView {
public:
    int initialUpdates = 0;
    bool drewWithContext = false;
    std::vector<std::string> calls;
    // The comparison is made during painting because the context refers to the surface only then;
    // after a paint the drawing test expects its surface to be null again.
    void OnDraw(platform::DrawSurface& surface) override { drewWithContext = GetDrawContext().surface == &surface; }
    void OnInitialUpdate() override { ++initialUpdates; }
    // The flag becomes part of the entry, so "cut1" proves both that the call came and that it was
    // made with 1.
    void Cut(int flag) override { calls.push_back("cut" + std::to_string(flag)); }
    void Clear() override { calls.push_back("clear"); }
    void ShowProperties() override { calls.push_back("properties"); }
    bool OnCommand(int id) override {
        if (id == 40001) {
            calls.push_back("own");
            return true;
        }
        // The base class must see everything else: it turns the edit and property commands into
        // the virtual calls above and hands 40002 on to the document.
        return CMDIView::OnCommand(id);
    }
};

class dt_Frame : public CMDIFrame {};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = Application::Instance();
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(host.Create("Tarnwick", Rect{0, 0, 900, 700}));
        app->SetMainWindow(&host);
        host.Show(platform::show::Normal);
        // All five kinds share the same test classes, so the downcasts in Open and ViewOf hold
        // whichever kind a test asks for.
        for (int kind : {kDocCircuit, kDocText, kDocLibrary, kDocMonteCarlo, kDocAnalysisPlot})
            RegisterDocumentTemplate(dt_Template(kind));
        app->PumpEvents();
    }
    // The order matters. Run state comes first because it outlives a test and menuLock may still
    // point at a local variable of the test body. The host goes next, and the counts are checked
    // before CloseAllDocuments, which would otherwise hide documents that the loss of their
    // windows had left behind.
    void TearDown() override {
        RunState() = RunStateValues{};
        ClearRunContext();
        host.Destroy();
        // Taking the documents' windows away closes the documents.
        EXPECT_EQ(DocumentList().count, 0);
        EXPECT_EQ(liveDocuments_, 0);
        CloseAllDocuments();
        // The registered creators capture this fixture, so they must be gone before it is
        // destroyed.
        ClearDocumentTemplates();
        // The host is a member of the fixture and dies with it, so the application must let go of
        // the pointer first.
        app->SetMainWindow(nullptr);
        app->PumpEvents();  // the layer deletes frames and views here
    }

    // Builds a template whose parts a test may replace before registering it. Registering a kind a
    // second time takes the place of the earlier template, which the failure tests rely on.
    DocumentTemplate dt_Template(int kind) {
        DocumentTemplate t;
        t.kind = kind;
        t.createDocument = [this] { return std::unique_ptr<CDoc>(new dt_Doc(liveDocuments_)); };
        t.createFrame = [] { return std::unique_ptr<CMDIFrame>(new dt_Frame()); };
        t.createView = [] { return std::unique_ptr<CMDIView>(new dt_View()); };
        return t;
    }

    // Creates a document and shows its frame, which creation leaves hidden, then pumps events so
    // that showing and activation have taken effect on return. Gives null when creation fails, so
    // callers assert the result before using it.
    dt_Doc* Open(int kind, const char* title) {
        auto* doc = static_cast<dt_Doc*>(CreateDocumentOfKind(kind, title));
        if (doc) doc->MainView()->ShowFrame(platform::show::Normal);
        app->PumpEvents();
        return doc;
    }
    static dt_View* ViewOf(CDoc* doc) { return static_cast<dt_View*>(doc->MainView()); }

    Application* app = nullptr;
    platform::MainFrame host;
    // Raised and lowered by dt_Doc itself. Together with the list count it tells a document that
    // was merely unlinked from one that was really deleted.
    int liveDocuments_ = 0;
};

TEST_F(DocumentTest, CreatedDocumentsLiveInTheListWithTheirWindows) {
    CDoc* a = CreateDocumentOfKind(kDocCircuit, "/home/u/amp.cir");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Kind(), kDocCircuit);
    CMDIView* view = a->MainView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->frame, nullptr);
    // Document, view and frame refer to each other, and the next checks follow each link and
    // compare the kind copied to all three.
    EXPECT_EQ(view->GetDocument(), a);
    EXPECT_EQ(view->kind, kDocCircuit);
    EXPECT_EQ(view->frame->kind, kDocCircuit);
    EXPECT_EQ(view->frame->view, view);
    EXPECT_EQ(ViewOf(a)->initialUpdates, 1);
    EXPECT_FALSE(view->frame->IsVisible());  // made hidden; the caller shows it
    EXPECT_STREQ(a->PathName(), "/home/u/amp.cir");
    EXPECT_EQ(view->frame->Title(), "/home/u/amp.cir");
    // Eight bytes hold seven characters and the terminator, so "/home/u/amp.cir" is cut to
    // "/home/u" and still ends properly.
    char small[8];
    a->CopyPathName(small, sizeof small);
    EXPECT_STREQ(small, "/home/u");

    // New documents go to the tail, or to the head while the switch says so.
    CDoc* b = CreateDocumentOfKind(kDocText, "b.txt");
    // 1 selects the head and 2 the tail. With a and b already listed, c goes in front and the
    // order becomes c, a, b. The switch is put back at once because it outlasts this call.
    SetListInsertPosition(1);
    CDoc* c = CreateDocumentOfKind(kDocMonteCarlo, "mc");
    SetListInsertPosition(2);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(FirstDocument(), c);
    EXPECT_EQ(c->NextDocument(), a);
    EXPECT_EQ(a->NextDocument(), b);
    EXPECT_EQ(b->PreviousDocument(), a);
    EXPECT_EQ(DocumentList().count, 3);

    // Running OpenFrame again does not list the document twice.
    ASSERT_NE(a->OpenFrame(nullptr), nullptr);
    EXPECT_EQ(DocumentList().count, 3);
}

TEST_F(DocumentTest, KindsWithoutCreationOrTemplateGiveNothing) {
    // 5 has a template here but is made with each circuit; 7 has none.
    for (int kind : {4, 5, 8, 9, 10, 0, -1, 14, 99, kDoc3DPlot}) {
        EXPECT_EQ(CreateDocumentOfKind(kind, "x"), nullptr) << kind;
    }
    EXPECT_EQ(DocumentList().count, 0);
    EXPECT_EQ(liveDocuments_, 0);
    // No child window may stay behind in the host either; a refused kind leaves no trace on
    // screen.
    EXPECT_EQ(host.Children().size(), 0u);

    // A failed preparation or a template without a frame closes the half-made document.
    DocumentTemplate failing = dt_Template(kDocCircuit);
    // The document object already exists when preparation runs, so the refusal has to undo a
    // creation in progress.
    failing.prepareDocument = [](CDoc&) { return false; };
    RegisterDocumentTemplate(failing);
    EXPECT_EQ(CreateDocumentOfKind(kDocCircuit, "x"), nullptr);
    DocumentTemplate frameless = dt_Template(kDocText);
    // The creator is present but returns an empty pointer, which tests the failure of the frame
    // itself and not a missing function.
    frameless.createFrame = [] { return std::unique_ptr<CMDIFrame>(); };
    RegisterDocumentTemplate(frameless);
    EXPECT_EQ(CreateDocumentOfKind(kDocText, "x"), nullptr);
    EXPECT_EQ(DocumentList().count, 0);
    EXPECT_EQ(liveDocuments_, 0);
}

TEST_F(DocumentTest, ClosingUnlinksAndForgetsTheDocument) {
    dt_Doc* a = Open(kDocCircuit, "a.cir");
    dt_Doc* b = Open(kDocText, "b.txt");
    dt_Doc* c = Open(kDocLibrary, "c.lib");
    ASSERT_TRUE(a && b && c);
    // Three references outside the document list are set up here: two to the document a and one to
    // the view of b. Closing must clear each of them, or it would point at a deleted object.
    SetInitialCircuitDocument(a);
    CurrentRunContext().circuitDocument = a;
    CurrentRunContext().analysisView = b->MainView();

    // The menu lock holds every frame open.
    int lockWindow = 0;
    // The test needs nothing from the lock but a non-null pointer, so the address of a local
    // integer serves. It is cleared again before the closes that must succeed.
    RunState().menuLock = &lockWindow;
    EXPECT_FALSE(a->MainView()->frame->Close());
    EXPECT_EQ(DocumentList().count, 3);
    RunState().menuLock = nullptr;

    // The user closes the frame: the document leaves the list and is deleted.
    EXPECT_TRUE(a->MainView()->frame->Close());
    // The counts are read after pumping, so that deletion left to the event loop has happened by
    // then.
    app->PumpEvents();
    EXPECT_EQ(DocumentList().count, 2);
    EXPECT_EQ(liveDocuments_, 2);
    EXPECT_EQ(GetInitialCircuitDocument(), nullptr);
    EXPECT_EQ(CurrentRunContext().circuitDocument, nullptr);
    EXPECT_EQ(FirstDocument(), b);

    // File > Close from the menu, routed to the active view.
    b->MainView()->ActivateFrame();
    app->PumpEvents();
    // The host sends the command to its active child. c was opened last, so without activating b
    // first the wrong document would close and the check that c is now first would fail.
    EXPECT_TRUE(host.RouteCommand(viewcmd::FileClose));
    app->PumpEvents();
    // The run context held only a view of b, not the document, so this shows that closing forgets
    // views too.
    EXPECT_EQ(CurrentRunContext().analysisView, nullptr);
    EXPECT_EQ(FirstDocument(), c);

    // A posted close arrives through the event loop.
    CMDIView::PostCloseFrame(nullptr);
    // The null post just before must be ignored and must not disturb this one.
    CMDIView::PostCloseFrame(c->MainView());
    EXPECT_TRUE(app->RunUntil([] { return DocumentList().count == 0; }, 5000));
    EXPECT_EQ(liveDocuments_, 0);
}

TEST_F(DocumentTest, ActiveChildFrameFollowsTheZOrderOfListedDocuments) {
    // With no document open there is no active frame, and the answer is null.
    EXPECT_EQ(GetActiveChildFrame(), nullptr);
    dt_Doc* a = Open(kDocCircuit, "a.cir");
    dt_Doc* b = Open(kDocText, "b.txt");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(GetActiveChildFrame(), b->MainView()->frame);

    a->MainView()->ActivateFrame();
    app->PumpEvents();
    EXPECT_EQ(GetActiveChildFrame(), a->MainView()->frame);
    EXPECT_EQ(GetActiveView(), a->MainView());
    EXPECT_EQ(GetActiveDocument(), a);
    // What comes back is the frame itself, not its view. A window that is no document's frame,
    // such as the host, gives null.
    EXPECT_EQ(FindViewOfFrameWindow(b->MainView()->frame), b->MainView()->frame);
    EXPECT_EQ(FindViewOfFrameWindow(&host), nullptr);

    // A child window of no listed document is passed over.
    platform::MdiChild stranger;
    ASSERT_TRUE(stranger.Create(host, "tool", Rect{10, 10, 200, 100}));
    stranger.Show(platform::show::Normal);
    stranger.Activate();
    app->PumpEvents();
    // Confirms that the stranger really is in front; otherwise the next check would pass without
    // passing over anything.
    ASSERT_EQ(host.Children().front(), &stranger);
    EXPECT_EQ(GetActiveDocument(), a);

    // During a run the platform's active child is the answer, listed or not.
    RunState().activeAnalysis = 0;
    // The stranger is still the active child and is a plain MdiChild, not a document frame, so the
    // expected answer is null. Outside a run the search would have gone on to the frame of a.
    RunState().running = true;
    EXPECT_EQ(GetActiveChildFrame(), nullptr);
    RunState() = RunStateValues{};
    // The window is a local object, so it is destroyed here while the host still exists.
    stranger.Destroy();
}

TEST_F(DocumentTest, PlacementsAreFittedIntoTheClientArea) {
    dt_Doc* doc = Open(kDocCircuit, "a.cir");
    ASSERT_NE(doc, nullptr);
    CMDIView* view = doc->MainView();
    const Rect client = host.MdiClientRect();
    const int w = client.Width();
    const int h = client.Height();
    // The cases need room: the first one reaches to x 210 and y 170 and must lie wholly inside the
    // client area.
    ASSERT_GT(w, 300);
    ASSERT_GT(h, 200);

    struct Case {
        const char* what;
        Rect given;
        Rect expected;
    };
    // The second frame is 200 by 100 and sticks out by 100 and 50, so it is moved by that much and
    // keeps its size. The third is w + 40 wide, more than can fit, so it starts at 0 and is cut to
    // w.
    const std::vector<Case> cases = {
        {"inside", Rect{10, 20, 210, 170}, Rect{10, 20, 210, 170}},
        {"sticks out right and down", Rect{w - 100, h - 50, w + 100, h + 50}, Rect{w - 200, h - 100, w, h}},
        {"wider than the client", Rect{50, 0, 50 + w + 40, 100}, Rect{0, 0, w, 100}},
    };
    for (const Case& c : cases) {
        Placement p;
        // A Placement left at its defaults counts as none stored, as the check after the loop
        // shows, so the cases fill in the length, show code and rectangle.
        p.length = platform::kPlacementLength;
        p.showCode = platform::show::Normal;
        p.normal = c.given;
        view->ApplyFramePlacement(p);
        app->PumpEvents();
        EXPECT_EQ(view->frame->WindowRect(), c.expected) << c.what;
        EXPECT_TRUE(view->frame->IsActive()) << c.what;
    }

    // No placement stored: maximized instead.
    view->ApplyFramePlacement(Placement{});
    app->PumpEvents();
    EXPECT_TRUE(view->frame->IsMaximized());

    // A second window takes the placement of the zoomed one.
    dt_Doc* other = Open(kDocText, "b.txt");
    ASSERT_NE(other, nullptr);
    // Opening the second document made it active, so the first is brought forward and zoomed again
    // to have a known maximized frame.
    doc->MainView()->ActivateFrame();
    doc->MainView()->MaximizeFrame();
    app->PumpEvents();
    ASSERT_TRUE(view->frame->IsMaximized());
    // A frame does not count itself: the question is true for the other view and false for the
    // zoomed one.
    EXPECT_TRUE(other->MainView()->IsOtherChildMaximized());
    EXPECT_FALSE(view->IsOtherChildMaximized());
    Placement got;
    other->MainView()->GetFramePlacement(&got);
    EXPECT_EQ(got, view->frame->GetPlacement());
    EXPECT_EQ(got.showCode, platform::show::Maximized);

    // Fitting and the upper right quarter.
    view->frame->Restore();
    FitFrameToClient(view->frame);
    EXPECT_EQ(view->frame->WindowRect(), (Rect{0, 0, w, h}));
    MoveFrameToUpperRight(view->frame);
    // Halving is done in whole numbers, so the right edge is twice w / 2 and not w. A client 901
    // wide gives left 450 and right 900.
    EXPECT_EQ(view->frame->WindowRect(), (Rect{w / 2, 0, w / 2 + w / 2, h / 2}));
}

TEST_F(DocumentTest, CommandsRouteFromTheFrameThroughTheViewToTheDocument) {
    dt_Doc* doc = Open(kDocCircuit, "a.cir");
    ASSERT_NE(doc, nullptr);
    auto* view = ViewOf(doc);

    EXPECT_TRUE(host.RouteCommand(40001));  // the view's own
    EXPECT_TRUE(host.RouteCommand(40002));  // on to the document
    // Cut and Clear are sent to the host and Properties straight to the frame; both entry points
    // must end in the same view.
    EXPECT_TRUE(host.RouteCommand(viewcmd::EditCut));
    EXPECT_TRUE(host.RouteCommand(viewcmd::EditClear));
    EXPECT_TRUE(view->frame->RouteCommand(viewcmd::Properties));
    EXPECT_FALSE(host.RouteCommand(40003));
    EXPECT_EQ(view->calls, (std::vector<std::string>{"own", "cut1", "clear", "properties"}));
    EXPECT_EQ(doc->commands, std::vector<int>{40002});

    // Print is disabled in library views, under the menu lock and while a run computes.
    struct Case {
        const char* what;
        int kind;
        bool lock;
        bool running;
        bool paused;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"circuit", kDocCircuit, false, false, false, true},
        {"library view", kDocLibrary, false, false, false, false},
        {"menu lock", kDocCircuit, true, false, false, false},
        {"computing", kDocCircuit, false, true, false, false},
        {"paused run", kDocCircuit, false, true, true, true},
    };
    int lockWindow = 0;
    for (const Case& c : cases) {
        // Only the view's kind is changed while the document stays a circuit, so the library case
        // shows that the view's kind decides.
        view->kind = c.kind;
        // Each field is set afresh in every round, so no case inherits the lock or run flags of
        // the one before.
        RunState().menuLock = c.lock ? &lockWindow : nullptr;
        RunState().running = c.running;
        RunState().paused = c.paused;
        platform::CommandState state(viewcmd::FilePrint, true);
        // The return value says that someone answered the update, which holds for disabled
        // commands as well; the enabling is checked separately.
        EXPECT_TRUE(host.RouteUpdateCommand(state)) << c.what;
        EXPECT_EQ(state.Enabled(), c.enabled) << c.what;
    }
    RunState() = RunStateValues{};
    view->kind = kDocCircuit;

    platform::CommandState properties(viewcmd::Properties, true);
    // Starting out disabled means that the handler has to switch the command on; an untouched
    // state would fail.
    properties.Enable(false);
    EXPECT_TRUE(host.RouteUpdateCommand(properties));
    EXPECT_TRUE(properties.Enabled());

    // Esc returns to Select and remembers the mode it left.
    view->SetMode(17570);
    app->PostKeyDown(view, platform::key::Escape);
    app->PumpEvents();
    // The key goes to the view, but the mode is kept in the document, so both values are read
    // there.
    EXPECT_EQ(doc->modeCommand, viewcmd::ModeSelect);
    EXPECT_EQ(doc->previousModeCommand, 17570);
}

TEST_F(DocumentTest, DrawingFollowsDeviceFixedPageAndColourOutput) {
    InitColorTable();
    dt_Doc* doc = Open(kDocCircuit, "a.cir");
    ASSERT_NE(doc, nullptr);
    CMDIView* view = doc->MainView();
    // Colour 9 differs from kColorWhite, so the checks can tell the document's own background from
    // paper white.
    doc->backgroundStyle.color = 9;

    platform::Image page(300, 200);
    std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(page);
    CDrawContext screen(surface.get());
    CDrawContext printer(surface.get());
    // All three contexts share one image surface. Overwriting the technology and monochrome fields
    // makes them stand for other devices, so no printer is needed.
    printer.technology = platform::kTechRasterPrinter;
    CDrawContext mono(surface.get());
    mono.technology = platform::kTechRasterPrinter;
    mono.monochrome = 1;

    // Background: the document's on the screen, white on paper unless colour output is on.
    EXPECT_EQ(view->GetBackgroundColor(&screen), 9);
    EXPECT_EQ(view->GetBackgroundColor(&printer), kColorWhite);
    gColorOutput = true;
    EXPECT_EQ(view->GetBackgroundColor(&printer), 9);
    gColorOutput = false;
    const Rect pageRect{5, 5, 105, 55};
    // The document stores a pointer to this local rectangle, so it is set back to null below.
    // While set, it decides the draw area ahead of the device.
    doc->fixedPageRect = &pageRect;
    EXPECT_FALSE(view->UsesColorOutput(&screen));
    Rect area;
    view->GetDrawArea(&screen, &area);
    EXPECT_EQ(area, pageRect);
    doc->fixedPageRect = nullptr;
    view->GetDrawArea(&printer, &area);
    // A printer gets the whole surface, here the 300 by 200 image, while a screen gets the view's
    // client area.
    EXPECT_EQ(area, (Rect{0, 0, 300, 200}));
    view->GetDrawArea(&screen, &area);
    EXPECT_EQ(area, view->ClientRect());

    // Monochrome printers print every colour but "none" black, or white when
    // colour output is on and the window background is black.
    struct Case {
        int in;
        bool colorOutput;
        bool blackWindow;
        int out;
    };
    // Colour 12 becomes 15 only when both conditions hold. The last case has a black window but no
    // colour output and still gives 0.
    const std::vector<Case> cases = {
        {9, false, false, 0}, {kColorNone, false, false, kColorNone}, {12, true, false, 0}, {12, true, true, 15},
        {0, false, true, 0},
    };
    for (const Case& c : cases) {
        gColorOutput = c.colorOutput;
        SetColorRow(kRowWindow, c.blackWindow ? platform::MakeColor(0, 0, 0) : platform::MakeColor(255, 255, 255));
        int color = c.in;
        // The result is 1 on a monochrome printer even when the colour stays as it was, as with
        // kColorNone.
        EXPECT_EQ(view->MapColorForMonochrome(&mono, &color), 1);
        EXPECT_EQ(color, c.out) << c.in;
    }
    int color = 9;
    EXPECT_EQ(view->MapColorForMonochrome(&screen, &color), 0);
    // This one is a printer but not monochrome, so it returns 0 like the screen and leaves the
    // colour alone.
    EXPECT_EQ(view->MapColorForMonochrome(&printer, &color), 0);
    EXPECT_EQ(color, 9);
    gColorOutput = false;
    // The loop overwrote the window row of the shared table, so the system rows are refreshed
    // before the view paints for real.
    UpdateSystemColorRows();

    // The view erases its background in the document's colour.
    ASSERT_TRUE(view->frame->Show(platform::show::Maximized) || view->frame->IsVisible());
    app->PumpEvents();
    twtest::TempDir dir("tw_doc");
    ASSERT_TRUE(dir.Valid());
    const std::string png = dir.File("view.png");
    ASSERT_TRUE(view->SaveImage(png));
    platform::Image shot;
    ASSERT_TRUE(shot.Load(png));
    // OnDraw of the test view paints nothing, so the middle pixel shows the erased background.
    EXPECT_EQ(shot.PixelAt(shot.Width() / 2, shot.Height() / 2), GetColorRow(9)->color);
    EXPECT_TRUE(ViewOf(doc)->drewWithContext);
    EXPECT_EQ(view->GetDrawContext().surface, nullptr);
}

TEST_F(DocumentTest, ReleasingUndoMemoryKeepsOneEntryPerDocument) {
    dt_Doc* small = Open(kDocCircuit, "a.cir");
    dt_Doc* large = Open(kDocText, "b.txt");
    dt_Doc* busy = Open(kDocLibrary, "c.lib");
    ASSERT_TRUE(small && large && busy);
    // Adds n entries labelled by index and makes the one at index current the current undo. An
    // index outside the range, such as -1, leaves currentUndo as it was.
    auto fill = [](CDoc* doc, int n, int current) {
        for (int i = 0; i < n; ++i) {
            auto* e = doc->undoPool.AddNewAs<UndoEntry>(kUndoEntryType);
            ASSERT_NE(e, nullptr);
            SetString(&e->label, ("step " + std::to_string(i)).c_str());
            if (i == current) doc->currentUndo = e;
        }
    };
    // Three outcomes are set up. small has 2 entries with the last one current and ends empty;
    // large has 4 with "step 2" current and keeps that one; busy has undo suspended and keeps all
    // 3.
    fill(small, 2, 1);
    fill(large, 4, 2);
    fill(busy, 3, 2);
    busy->undoSuspended = 1;
    UndoEntry* kept = large->currentUndo;

    InstallUndoMemoryRelief();
    MemoryRelief().ReleaseUndoMemory();
    // The relief object is installed for the whole program, so it is taken out again before other
    // tests run.
    InstallMemoryRelief(nullptr);

    EXPECT_EQ(small->undoPool.count, 0);
    EXPECT_EQ(small->currentUndo, nullptr);
    ASSERT_EQ(large->undoPool.count, 1);
    // Comparing pointers shows that the surviving entry is the same object and not a copy.
    EXPECT_EQ(large->undoPool.first, kept);
    EXPECT_EQ(large->currentUndo, kept);
    EXPECT_STREQ(kept->label, "step 2");
    EXPECT_EQ(busy->undoPool.count, 3);
    busy->undoSuspended = 0;

    // With nothing current the entry a Redo would take stays.
    large->currentUndo = nullptr;
    // The kept entry is now followed by three new ones, four in all, and -1 leaves nothing
    // current. Releasing must then keep the first of them, which is the old "step 2".
    fill(large, 3, -1);
    large->ReleaseUndoMemory();
    ASSERT_EQ(large->undoPool.count, 1);
    EXPECT_EQ(large->undoPool.first, kept);
}

}  // namespace
