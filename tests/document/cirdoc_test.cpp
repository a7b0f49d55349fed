// The circuit document: a new circuit's set-up, its records, the run context,
// saving through the circuit file, and the object order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/attributes.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/docmessages.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"

namespace {

// Its destructor writes through the caller's flag, so the flag must outlive the object. Deleting
// it through the base class still sets the flag, because the override makes the destructor
// virtual.
struct cdt_Owned : SchematicOwnedObject {
    explicit cdt_Owned(bool* flag) : destroyed(flag) {}
    ~cdt_Owned() override { *destroyed = true; }
    bool* destroyed;
};

// A hidden analysis document that records being closed.
class cdt_AnalysisDoc : public CDoc {
public:
    // With autoDelete off, closing leaves the object alive, so the test that made it can still
    // hold the pointer and must delete it itself.
    explicit cdt_AnalysisDoc(bool* flag) : CDoc(kDocAnalysisPlot), closed(flag) { autoDelete = false; }
    void OnCloseDocument() override {
        *closed = true;
        // The flag is set before the base class closes the document, so it records the call
        // whatever the base does next.
        CDoc::OnCloseDocument();
    }
    bool* closed;
};

// Answers each modal request with Ok so that no test blocks on a dialog, and keeps the text of
// message boxes in texts for the tests to check. Requests of another type are answered too but
// leave no text.
class CirDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDocumentMessages();
        answerer_ = std::make_unique<platform::ScopedModalAnswerer>([this](platform::ModalRequest& r) -> int {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&r)) texts.push_back(box->GetText(kMsgBoxText));
            return platform::dlgid::Ok;
        });
    }
    void TearDown() override {
        // The answerer's lambda holds this, so it goes before the fixture does. The run context is
        // cleared because tests make documents on their own stack current, and those are gone by
        // now.
        answerer_.reset();
        ClearRunContext();
    }
    std::vector<std::string> texts;
    std::unique_ptr<platform::ScopedModalAnswerer> answerer_;
};

TEST_F(CirDocTest, NewCircuitHasItsPagesVersionAndDefaults) {
    CCirDoc doc;
    EXPECT_EQ(doc.Kind(), kDocCircuit);
    ASSERT_EQ(doc.PageCount(), 4);
    const struct {
        const char* name;
        int kind;
        int print;
    } expected[] = {
        {"Main", kPageSchematic, 1}, {"Text", kPageText, 0}, {"Models", kPageText, 0}, {"Info", kPageInfo, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(doc.GetPageName(i), expected[i].name);
        EXPECT_EQ(doc.PageKind(i), expected[i].kind);
        EXPECT_EQ(doc.Page(i)->print, expected[i].print);
        EXPECT_EQ(doc.Page(i)->scale[3], 1.0);
    }
    EXPECT_EQ(doc.fileVersion, 0x80001);
    EXPECT_EQ(doc.fonts.zoom, 1.0);
    EXPECT_EQ(doc.printerScale, 1.0);
    EXPECT_EQ(doc.gridType, 17421);
    EXPECT_EQ(doc.displayFlags, 48);
    for (int32_t c : doc.partCounters) EXPECT_EQ(c, 0);
    EXPECT_EQ(doc.paneCount, 4);
    EXPECT_EQ(doc.needsNumbering, 1);
    EXPECT_EQ(doc.modeCommand, 17562);
    // The grid is compared with the preference and not with a number, since a new circuit takes it
    // from the user's settings.
    EXPECT_EQ(doc.userGrid, Prefs().gridUser);
    EXPECT_EQ(doc.untitled, 1);
    EXPECT_EQ(doc.IsDirty(), 0);
    EXPECT_TRUE(doc.flags & kDocFlagCircuitOrText);
    EXPECT_EQ(doc.fonts.gridText.color, ItemStyleTable[kItemGridText].color);
    EXPECT_EQ(doc.GetModelsPageIndex(), 2);
    EXPECT_EQ(doc.GetTextPageIndex(), 1);
    EXPECT_EQ(doc.GetActiveSchematicPage(), 0);
    // Pages 1 and 2 are both text pages; the active one starts as the first of them.
    EXPECT_EQ(doc.GetActiveTextPage(), 1);
}

TEST_F(CirDocTest, NewRecordsTakeTheirDefaultsAndReleaseWhatTheyOwn) {
    CCirDoc doc;
    SchematicObject* o = doc.NewSchematicObject();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, kPoolSchematicObject);
    EXPECT_EQ(o->borderColor, kColorNone);
    EXPECT_EQ(o->fillColor, kColorNone);
    EXPECT_EQ(o->fillPattern, 10);
    EXPECT_EQ(o->lineWeight, 1);
    EXPECT_EQ(o->level, 1);
    EXPECT_EQ(o->flag, 1);
    EXPECT_EQ(o->dialect, kSpiceDialectNone);
    // One sum checks three switches: with each at 0 or 1, only all three on give 3.
    EXPECT_EQ(o->showCurrent + o->showPower + o->showCondition, 3);
    EXPECT_EQ(o->page, 0);
    EXPECT_EQ(o->attributes.count, 0);

    GridTextObject* g = doc.NewGridText();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->node, -1);
    EXPECT_EQ(g->scope, 1);
    EXPECT_EQ(g->borderColor, kColorNone);
    // A new grid text starts with the font of its own document, not a fixed one.
    EXPECT_FALSE(g->font.Differs(doc.fonts.gridText));

    // Everything a record owns goes with it (the sanitizer checks the rest).
    bool destroyed = false;
    // The record takes ownership of this object, which is why the test never deletes it.
    o->ownedObject = new cdt_Owned(&destroyed);
    SetString(&o->ownedText, "owned");
    // The array must come from the program's allocator, because the record releases it. pinCount
    // is set by hand to match the three entries.
    o->pinNodes = static_cast<int32_t*>(MemAllocZero(3 * sizeof(int32_t)));
    o->pinCount = 3;
    ASSERT_NE(SetAttribute(&doc, o, kAttrPart, "R1"), nullptr);
    SetString(&g->text, "IN");
    SetString(&g->formulaResult, "1");
    doc.objects.Delete(o);
    EXPECT_TRUE(destroyed);
    // The grid text still exists here, so a count of 0 also shows that it is not counted in this
    // pool. Its strings are released when the document goes.
    EXPECT_EQ(doc.objects.count, 0);
}

TEST_F(CirDocTest, EditsMarkTheCircuitChangedAndDueForNumbering) {
    CCirDoc doc;
    // A new circuit starts with this at 1, so it is cleared first; otherwise the check below would
    // pass without the call doing anything.
    doc.needsNumbering = 0;
    doc.OnObjectsChanged();
    EXPECT_EQ(doc.IsDirty(), 1);
    EXPECT_EQ(doc.contentChanged, 1);
    EXPECT_EQ(doc.needsNumbering, 1);
    // Saving does not clear content-changed.
    doc.SetDirty(0);
    EXPECT_EQ(doc.contentChanged, 1);
}

TEST_F(CirDocTest, SavingWritesTheCircuitFile) {
    InstallCircuitFile();
    twtest::TempDir dir("cdt");
    ASSERT_TRUE(dir.Valid());
    const std::string& folder = dir.Path();
    CCirDoc doc;
    // Marked dirty so that both results can be told apart: the failed save must leave the mark and
    // the good one must clear it.
    doc.MarkDirty();
    // A file that cannot be written is reported by its path, and nothing
    // pretends it was saved.
    const std::string unreachable = folder + "/missing/cdt_a.cir";
    // The result says that the user has already been told, which is why exactly one message box
    // text is expected below.
    EXPECT_EQ(doc.SaveToPath(unreachable.c_str()), kResultShown);
    EXPECT_EQ(doc.untitled, 1);
    EXPECT_EQ(doc.IsDirty(), 1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(unreachable), std::string::npos);

    const std::string path = folder + "/cdt_a.cir";
    EXPECT_EQ(doc.SaveToPath(path.c_str()), 0);
    EXPECT_EQ(doc.untitled, 0);
    EXPECT_EQ(doc.IsDirty(), 0);
    // Only the last part of the path is kept as the file name.
    EXPECT_STREQ(doc.fileName, "cdt_a.cir");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 0);
}

TEST_F(CirDocTest, TemplateMakesCircuitsAndTheRunContextFollowsMakeCurrent) {
    RegisterCircuitTemplate();
    CCirDoc* doc = NewCircuitDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->PageCount(), 4);
    bool closed = false;
    // Made with new and linked by a plain pointer. It survives the circuit's closing because its
    // autoDelete is off, and is deleted at the end of the test.
    auto* analysis = new cdt_AnalysisDoc(&closed);
    doc->analysisDocument = analysis;
    doc->MakeCurrent();
    EXPECT_EQ(CurrentRunContext().circuitDocument, doc);
    EXPECT_EQ(CurrentRunContext().analysisDocument, analysis);
    EXPECT_EQ(CurrentCircuitDocument(), doc);
    // Closing a circuit closes its hidden analysis document first.
    doc->OnCloseDocument();
    EXPECT_TRUE(closed);
    delete analysis;
}

TEST_F(CirDocTest, SourceFilesOfTheCurrentCircuitAreFoundByPath) {
    InstallDocumentTextSource();
    CCirDoc doc;
    CCirDoc sub;
    // This entry has a document, unlike the third, so a null result for its path can only come
    // from its being first.
    doc.sourceFiles.push_back({"/lib/main.cir", &sub, "", nullptr, 0, 0});  // the circuit itself
    doc.sourceFiles.push_back({"/lib/sub.lib", &sub, "X1", nullptr, 0, 0});
    doc.sourceFiles.push_back({"/lib/gone.lib", nullptr, "X2", nullptr, 0, 0});
    // The lookup searches the source files of the current circuit, so this has to come before it.
    doc.MakeCurrent();
    TextSourceProvider* source = GetTextSourceProvider();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->FindSourceDocument("/lib/sub.lib"), &sub);
    // The first entry is the circuit itself and entries without a document
    // are not open: neither is found among the source files.
    EXPECT_EQ(source->FindSourceDocument("/lib/main.cir"), nullptr);
    EXPECT_EQ(source->FindSourceDocument("/lib/gone.lib"), nullptr);
    EXPECT_EQ(source->FindSourceDocument(nullptr), nullptr);
}

TEST_F(CirDocTest, ReorderMovesTheSelectionKeepingItsOrder) {
    CCirDoc doc;
    std::vector<SchematicObject*> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(doc.NewSchematicObject());
        // x1 serves as a label, so the list order can be read back as numbers.
        made.back()->x1 = i;
    }
    made[1]->state |= kObjectSelected;
    made[3]->state |= kObjectSelected;
    auto order = [&] {
        std::vector<int> xs;
        for (PoolItem* i = doc.objects.first; i; i = i->next) xs.push_back(static_cast<SchematicObject*>(i)->x1);
        return xs;
    };
    // Here 2 sends the selected objects to the end of the list: 0,1,2,3,4 with 1 and 3 selected
    // becomes 0,2,4,1,3.
    doc.ReorderSelected(2);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 4, 1, 3}));
    // The selection is still set, so 1 brings the same two to the front: 0,2,4,1,3 becomes
    // 1,3,0,2,4. In both moves each group keeps its inner order.
    doc.ReorderSelected(1);
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 0, 2, 4}));
    // Objects are relinked, neither copied nor lost.
    EXPECT_EQ(doc.objects.count, 5);
}

TEST_F(CirDocTest, TextZoomStaysWithinItsLimitsAndKeepsTheSign) {
    const struct {
        int height;
        bool zoomIn;
        int expected;
    } cases[] = {{12, true, 13}, {72, true, 72}, {71, true, 72},  {-72, true, -72}, {-10, true, -11},
                 {3, false, 2},  {2, false, 2},  {-2, false, -2}, {-3, false, -2},  {0, true, 1}};
    // Each step changes the size by one and keeps the sign, so -10 grows to -11. Growing stops at
    // 72 and shrinking at 2 in either sign; 0 counts as positive and grows to 1.
    for (const auto& c : cases) EXPECT_EQ(ZoomTextHeight(c.height, c.zoomIn), c.expected) << c.height;
}

TEST_F(CirDocTest, LocationsOfClosedDocuments) {
    InstallCircuitDocument();
    twtest::TempDir dir("cdt");
    ASSERT_TRUE(dir.Valid());
    const std::string& folder = dir.Path();
    const std::string path = folder + "/cdt_gone.cir";
    {
        // The inner scope leaves the file on disk while the document that wrote it is destroyed.
        CCirDoc saved;
        ASSERT_EQ(SaveCircuitFile(&saved, path.c_str(), kCirVersion801), 0);
    }
    // Finds an open document by its path, or gives null when the list has none.
    auto listed = [&path]() -> CDoc* {
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (path == d->PathName()) return d;
        return nullptr;
    };
    // Being alive on the stack, it keeps the object pointer below valid, so the test can check
    // that Show left the object unselected.
    CCirDoc gone;  // never listed: as good as closed
    SchematicObject* o = gone.NewSchematicObject();

    // A schematic place went with its document: nothing is shown or opened.
    SourceLocation object;
    object.kind = kLocationObject;
    object.object = o;
    object.document = &gone;
    CopyTextBounded(object.path, path.c_str(), sizeof object.path);
    object.Show();
    EXPECT_EQ(listed(), nullptr);
    EXPECT_EQ(o->state & kObjectSelected, 0);
    EXPECT_EQ(object.kind, 0);

    // A text place opens its file again (hidden here, so without a window).
    SourceLocation text;
    text.kind = kLocationText;
    text.document = &gone;
    // These flags also pass through to the reading of the file, so it opens with neither a window
    // nor messages.
    text.openFlags = int32_t(kLoadHidden | kLoadSilent);
    CopyTextBounded(text.path, path.c_str(), sizeof text.path);
    text.Show();
    CDoc* reopened = listed();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Kind(), kDocCircuit);
    EXPECT_EQ(text.kind, 0);  // cleared after showing
    // Closing takes the document off the list; the pointer is not used after this.
    reopened->OnCloseDocument();
    EXPECT_EQ(listed(), nullptr);
}

TEST_F(CirDocTest, TitleBlockComesFromTheProgramDefault) {
    TitleBlockSettings block;
    SetString(&block.fields[0], "$name");
    block.oneTitle = 0;
    block.show = 1;
    StoreDefaultTitleBlock(block);
    {
        // The default is read when a document is constructed, so it must be stored before this
        // line.
        CCirDoc doc;
        EXPECT_STREQ(doc.titleBlock.fields[0], "$name");
        EXPECT_EQ(doc.titleBlock.oneTitle, 0);
        EXPECT_EQ(doc.titleBlock.show, 1);
    }
    FreeTitleBlock(&block);
    TitleBlockSettings empty;
    // The default is shared by the whole program, so an empty one is stored to keep "$name" out of
    // circuits made by later tests.
    StoreDefaultTitleBlock(empty);
    FreeTitleBlock(&empty);
}

// A circuit in its window: the view makes a tab strip per pane, and closing
// the window asks about unsaved changes.
TEST_F(CirDocTest, CircuitWindowHasTabStripsAndAsksBeforeClosing) {
    platform::Application* app = platform::Application::Instance();
    ASSERT_NE(app, nullptr);
    platform::MainFrame host;
    ASSERT_TRUE(host.Create("Tarnwick", platform::Rect{0, 0, 900, 700}));
    app->SetMainWindow(&host);
    RegisterCircuitTemplate();
    auto* doc = dynamic_cast<CCirDoc*>(CreateDocumentOfKind(kDocCircuit, "/tmp/cdt_window.cir"));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CCTView*>(doc->MainView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(doc->MainCTView(), view);
    for (int pane = 0; pane < kMaxPanes; ++pane) ASSERT_NE(view->TabStrip(pane), nullptr) << pane;
    host.Show(platform::show::Normal);
    view->Move(platform::Rect{0, 0, 600, 400});
    // Lets the pending show and move events run before the strip is measured.
    app->PumpEvents();
    CCirTabs* strip = view->TabStrip(0);
    // The strip runs along the bottom of the view, as wide as the view.
    EXPECT_EQ(strip->WindowRect().right - strip->WindowRect().left, view->ClientRect().right);
    const int h = strip->ClientRect().bottom;
    ASSERT_GT(h, 4);
    EXPECT_EQ(strip->HitTest(CCirTabs::TabsLeft(h) + 2, 1), 0);
    EXPECT_EQ(strip->HitTest(CCirTabs::TabsLeft(h) - 1, 1), -1);
    // Steps past the first tab: half the strip height, the tab's width, another half, then 2
    // pixels more. With a height of 20 and a width of 50 that is 9 + 50 + 9 + 2, or 70 pixels
    // right of where the tabs begin.
    const int second = CCirTabs::TabsLeft(h) + (h - 2) / 2 + strip->TabWidth(0) + (h - 2) / 2 + 2;
    EXPECT_EQ(strip->HitTest(second, h - 3), 1);

    // Revert waits for a file the document was saved to or read from.
    platform::CommandState revert(iocmd::FileRevert);
    ASSERT_TRUE(view->OnUpdateCommand(revert));
    // A path alone is not enough: the document was created with one but is still untitled.
    EXPECT_FALSE(revert.Enabled());
    doc->untitled = 0;
    platform::CommandState revertTitled(iocmd::FileRevert), save(iocmd::FileSave);
    ASSERT_TRUE(view->OnUpdateCommand(revertTitled));
    ASSERT_TRUE(view->OnUpdateCommand(save));
    EXPECT_TRUE(revertTitled.Enabled());
    EXPECT_TRUE(save.Enabled());

    // Showing a text page in a pane remembers it as the active text page.
    view->ShowPageInPane(1, 2);
    EXPECT_EQ(doc->GetPanePageIndex(1), 2);
    EXPECT_EQ(doc->GetActiveTextPage(), 2);

    doc->MarkDirty();
    // The answerer captures this by reference, so changing it later changes the answer to the next
    // prompt.
    int pressed = platform::dlgid::Cancel;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& r) -> int {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&r)) texts.push_back(box->GetText(kMsgBoxText));
        return pressed;
    });
    // Cancel makes Close return false and leaves the document in the list.
    EXPECT_FALSE(view->frame->Close());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Save changes in 'cdt_window.cir'?"), std::string::npos);
    EXPECT_EQ(DocumentList().count, 1);
    pressed = platform::dlgid::No;
    EXPECT_TRUE(view->frame->Close());
    // Events are pumped before the list is checked, so that work queued by the close is done.
    app->PumpEvents();
    EXPECT_EQ(DocumentList().count, 0);
    // The host window is a local, so it is destroyed and the application's pointer to it cleared
    // before it goes out of scope.
    host.Destroy();
    app->SetMainWindow(nullptr);
    ClearDocumentTemplates();
    app->PumpEvents();
}

}  // namespace
