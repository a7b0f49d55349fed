/*
 * Drives the shape editor and the dialogs it opens without a screen, by answering each modal
 * request from code. A test installs an answerer that recognises the dialog by its type, acts on
 * it as a user would and returns the button that closes it, while a scripted reporter answers the
 * message boxes. The fixture gives each test a library file with two empty shapes, and most
 * results are checked twice: in the live editing session and in the file read back from disk.
 * Libraries, remembered editor settings and preferences are shared state, so tests reset or
 * restore what they touch. The pin-type pictures are checked on their own, without the fixture.
 */
#include "schematic/shapeeditdlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "core/report_port.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "platform/ui/tooltip.h"
#include "schematic/boxdlgs.h"
#include "tests/support/tempdir.h"

// Answers every message with one button and keeps the codes it was asked.
class ShapeEditAnswers final : public MessageReporter {
public:
    // Records the code before answering, so a refused or cancelled message still counts. Queued
    // answers are used up from the front; once none are left the reply is Yes, which means a test
    // that queues nothing agrees to the save prompt and its edits reach the file.
    int Report(const MessageRequest& request) override {
        codes.push_back(request.code());
        const int answer = answers.empty() ? platform::dlgid::Yes : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    }
    void Beep() override {}
    std::vector<int> codes;
    std::vector<int> answers;
};

// Gives each test one writable library, mine.shp in a temporary directory, holding "Box" and then
// "Other". The first is the shape the editor opens with, so that is where drawings land.
class ShapeEditDlgTest : public ::testing::Test {
protected:
    // Libraries and remembered settings outlive a single test, so both are cleared before the new
    // library is added.
    void SetUp() override {
        ShapeLibraries().FreeAll();
        ShapeEditorRemembered() = ShapeEditorSettings{};
        const int index = ShapeLibraries().AddShapeLibrary(dir_.File("mine.shp"));
        library_ = ShapeLibraries().At(index);
        library_->writable = true;
        library_->AddShape("Box");
        library_->AddShape("Other");
        // The file has to exist on disk as well as in memory, because answering No to the save
        // prompt reads it again. A failed write is fatal here, and the test body is then not run.
        ASSERT_EQ(WriteShapeLibrary(*library_, kShapeFileVersion), 0);
    }
    void TearDown() override { ShapeLibraries().FreeAll(); }

    // Runs the editor; `drive` acts in it and answers the button to press.
    int Run(const std::function<int(CShapeEditDlg&)>& drive) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            if (auto* dialog = dynamic_cast<CShapeEditDlg*>(&r)) return drive(*dialog);
            return platform::dlgid::Cancel;
        });
        // Declared before the dialog, so the reporter is still in place while the dialog is being
        // destroyed.
        ThreadReporterScope scope(reporter_);
        CShapeEditDlg dialog(nullptr);
        return dialog.DoModal();
    }

    // Plays a full drag with one tool: choose it, press, move to the midpoint, move to the end,
    // release. Coordinates are drawing units, and ToArea converts them anew for each event, so a
    // scroll or zoom in between is taken into account. Equal start and end points amount to a
    // click, which is how texts and included shapes are placed below.
    static void Draw(CShapeEditDlg& dialog, int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        dialog.OnCommand(tool);
        dialog.AreaButtonDown(platform::MouseButton::Left, dialog.ToArea(x1, y1), 0);
        dialog.AreaMouseMove(dialog.ToArea((x1 + x2) / 2, (y1 + y2) / 2), platform::MouseLeft);
        dialog.AreaMouseMove(dialog.ToArea(x2, y2), platform::MouseLeft);
        dialog.AreaButtonUp(platform::MouseButton::Left, dialog.ToArea(x2, y2), 0);
    }

    twtest::TempDir dir_;
    ShapeLibrary* library_ = nullptr;
    ShapeEditAnswers reporter_;
};

TEST_F(ShapeEditDlgTest, DrawsASnappedRectangleAndSavesItToTheLibraryFile) {
    ShapeRect drawn;
    const int result = Run([&](CShapeEditDlg& dialog) {
        EXPECT_EQ(dialog.CurrentShape()->name, "Box");
        EXPECT_EQ(dialog.LayoutFaults(), std::vector<std::string>{});
        Draw(dialog, shapeeditdlg::ToolRectangle, 13, 21, 45, 60);
        EXPECT_EQ(dialog.Session().objects.size(), 1u);
        // The session belongs to the dialog, which is gone once Run returns, so the rectangle is
        // copied out. The size check above doesn't stop the test, hence the guard before indexing.
        if (!dialog.Session().objects.empty()) drawn = dialog.Session().objects[0].rect;
        return shapeeditdlg::Close;
    });
    EXPECT_EQ(result, shapeeditdlg::Close);
    // Each corner goes to the nearest multiple of 8: 13 to 16, 21 to 24, 45 to 48, and 60, which
    // lies halfway between 56 and 64, up to 64.
    EXPECT_EQ(drawn, (ShapeRect{16, 24, 48, 64}));
    EXPECT_EQ(reporter_.codes, std::vector<int>{shapeeditdlg::MsgSavePrompt});

    ShapeLibrary reread;
    ASSERT_EQ(ReadShapeLibrary(reread, dir_.File("mine.shp"), false), 0);
    const Shape* box = reread.FindOwnShape("Box");
    ASSERT_NE(box, nullptr);
    ShapeObjectList objects;
    UnpackShapeRecords(objects, *box, 0, 0);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].kind, kShapeRectangle);
    // Stored coordinates are relative to an origin of the shape and not to the drawing area. Here
    // both axes are shifted by 32: 16 becomes -16, 24 becomes -8, 48 becomes 16 and 64 becomes 32.
    // The size stays 32 by 40.
    EXPECT_EQ(objects[0].rect, (ShapeRect{-16, -8, 16, 32}));
}

TEST_F(ShapeEditDlgTest, CancelKeepsTheEditsAndNoReadsTheFileAgain) {
    // Cancel answers the prompt raised by PressButton inside the callback; No answers the one
    // raised by the Close that the callback returns.
    reporter_.answers = {platform::dlgid::Cancel, platform::dlgid::No};
    Run([&](CShapeEditDlg& dialog) {
        Draw(dialog, shapeeditdlg::ToolEllipse, 40, 40, 80, 64);
        dialog.PressButton(shapeeditdlg::Close);
        // Cancelling the prompt must leave the dialog open with the unsaved ellipse still in its
        // session.
        EXPECT_FALSE(dialog.HasEnded());
        EXPECT_EQ(dialog.Session().objects.size(), 1u);
        // Undo takes the new ellipse back; Ctrl+Z brings it again.
        dialog.OnCommand(57643);
        EXPECT_TRUE(dialog.Session().objects.empty());
        dialog.OnDialogKey('Z', platform::ModCtrl);
        EXPECT_EQ(dialog.Session().objects.size(), 1u);
        return shapeeditdlg::Close;
    });
    EXPECT_EQ(reporter_.codes.size(), 2u);
    ASSERT_EQ(ShapeLibraries().Count(), 1);
    const Shape* box = ShapeLibraries().At(0)->FindOwnShape("Box");
    ASSERT_NE(box, nullptr);
    // An empty shape may have no blob at all or a blob with zero records; both mean the ellipse
    // was dropped.
    EXPECT_TRUE(box->blob.empty() || ShapeRecordReader(box->blob).Count() == 0);
}

TEST_F(ShapeEditDlgTest, RenamingRefusesANameAnotherShapeHas) {
    Run([&](CShapeEditDlg& dialog) {
        // Names are compared without regard to case, so "OTHER" collides with "Other". The refusal
        // leaves the shape's name alone and also puts the old text back in the control.
        dialog.UserSetText(shapeeditdlg::Name, "OTHER");
        EXPECT_EQ(dialog.CurrentShape()->name, "Box");
        EXPECT_EQ(dialog.GetText(shapeeditdlg::Name), "Box");
        dialog.UserSetText(shapeeditdlg::Name, "Square");
        EXPECT_EQ(dialog.CurrentShape()->name, "Square");
        return shapeeditdlg::Close;
    });
    ASSERT_FALSE(reporter_.codes.empty());
    EXPECT_EQ(reporter_.codes.front(), shapeeditdlg::MsgNameUsed);
    ShapeLibrary reread;
    ASSERT_EQ(ReadShapeLibrary(reread, dir_.File("mine.shp"), false), 0);
    // No drawing was done, so the rename alone is enough to bring up the save prompt, which gets
    // the default Yes.
    EXPECT_NE(reread.FindOwnShape("Square"), nullptr);
}

TEST_F(ShapeEditDlgTest, ObjectEditorTakesTypedCoordinatesAddsAndDeletesObjects) {
    namespace sed = shapeeditdlg;
    std::vector<std::string> fieldTexts;
    ShapeRect edited;
    size_t afterAdd = 0, afterDelete = 0;
    // One answerer serves all nested dialogs. RunObjectEditor opens the object editor from inside
    // the first branch, and adding a polygon there opens the point count dialog, so this function
    // is entered again before the outer calls return. The results go into locals captured by
    // reference.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (auto* dialog = dynamic_cast<CShapeEditDlg*>(&r)) {
            Draw(*dialog, sed::ToolRectangle, 13, 21, 45, 60);
            // Runs the object editor to its end with object 0 current; the next line therefore
            // sees the rectangle after the typed edits.
            dialog->RunObjectEditor(0);
            if (!dialog->Session().objects.empty()) edited = dialog->Session().objects[0].rect;
            return sed::Close;
        }
        if (auto* editor = dynamic_cast<CObjectEditDlg*>(&r)) {
            EXPECT_EQ(editor->LayoutFaults(), std::vector<std::string>{});
            // X2 of the rectangle: 800 lies beyond the drawing and is put back.
            editor->UserSetText(sed::FirstField + 2, "800");
            editor->ValidateField(sed::FirstField + 2);
            fieldTexts.push_back(editor->GetText(sed::FirstField + 2));
            editor->UserSetText(sed::FirstField + 2, "100");
            editor->ValidateField(sed::FirstField + 2);
            fieldTexts.push_back(editor->GetText(sed::FirstField + 2));
            // An open polygon needs a point count first, so this click doesn't return until the
            // count dialog has been answered with 3.
            editor->UserClick(sed::ToolPolyOpen);
            afterAdd = editor->Count(sed::Objects);
            // The object just added is the current one, so it is the polygon that goes and the
            // rectangle that stays. The check on `edited` depends on this.
            editor->UserClick(sed::ObjectDelete);
            afterDelete = editor->Count(sed::Objects);
            return sed::Close;
        }
        if (auto* count = dynamic_cast<CPointCountDlg*>(&r)) {
            count->UserSetText(sed::PointCountEdit, "3");
            return platform::dlgid::Ok;
        }
        return platform::dlgid::Cancel;
    });
    ThreadReporterScope scope(reporter_);
    CShapeEditDlg dialog(nullptr);
    dialog.DoModal();
    EXPECT_EQ(fieldTexts, (std::vector<std::string>{"48", "100"}));
    // Only X2 changed, from 48 to 100. As 100 is no multiple of 8, typed coordinates are evidently
    // not snapped the way drawn ones are.
    EXPECT_EQ(edited, (ShapeRect{16, 24, 100, 64}));
    EXPECT_EQ(afterAdd, 2u);
    EXPECT_EQ(afterDelete, 1u);
}

TEST_F(ShapeEditDlgTest, DrawsArcsBlocksTextsIncludedShapesAndMirrors) {
    namespace sed = shapeeditdlg;
    std::vector<int> kinds;
    ShapeRect arcBox, mirrored;
    size_t rootChoices = 0, afterMirror = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (auto* dialog = dynamic_cast<CShapeEditDlg*>(&r)) {
            Draw(*dialog, sed::ToolArc, 40, 40, 80, 72);
            Draw(*dialog, sed::ToolBlock, 40, 96, 80, 112);
            // A click with this tool or the next opens a dialog, for the text or for the shape to
            // include, and the object is added when that is answered with Ok.
            Draw(*dialog, sed::ToolText, 100, 100, 100, 100);
            Draw(*dialog, sed::ToolRoot, 120, 40, 120, 40);
            for (const ShapeObject& o : dialog->Session().objects) kinds.push_back(o.kind);
            if (!dialog->Session().objects.empty()) arcBox = dialog->Session().objects[0].rect;
            // The block alone, mirrored to its right.
            SelectAllShapeObjects(dialog->Session().objects, 0);
            if (dialog->Session().objects.size() > 1) dialog->Session().objects[1].flags |= kRecordSelected;
            dialog->OnCommand(sed::Mirror);
            afterMirror = dialog->Session().objects.size();
            // The mirrored copy is appended, so it is the last object and the originals keep their
            // indexes.
            mirrored = dialog->Session().objects.back().BoxOf();
            return sed::Close;
        }
        if (auto* text = dynamic_cast<CShapeTextDlg*>(&r)) {
            text->UserSetText(sed::TextEdit, "CLK");
            return platform::dlgid::Ok;
        }
        if (auto* root = dynamic_cast<CChooseRootShapeDlg*>(&r)) {
            rootChoices = root->Count(sed::RootList);
            root->UserSelect(sed::RootList, 1);  // "Other"
            return platform::dlgid::Ok;
        }
        if (dynamic_cast<CMirrorBox*>(&r)) return platform::dlgid::Ok;
        return platform::dlgid::Cancel;
    });
    ThreadReporterScope scope(reporter_);
    CShapeEditDlg dialog(nullptr);
    dialog.DoModal();
    EXPECT_EQ(kinds, (std::vector<int>{kShapeArc, kShapeBlock, kShapeText, kShapeRoot}));
    EXPECT_EQ(arcBox, (ShapeRect{40, 40, 80, 72}));
    EXPECT_EQ(rootChoices, 2u);
    EXPECT_EQ(afterMirror, 5u);
    // The block drawn 40 wide grew to 48 so that its pins keep their pitch of 16.
    EXPECT_EQ(mirrored, (ShapeRect{88, 96, 136, 112}));

    ShapeLibrary reread;
    ASSERT_EQ(ReadShapeLibrary(reread, dir_.File("mine.shp"), false), 0);
    // Links to included shapes are resolved in a separate step after reading, so this has to come
    // before rootLinks is examined.
    reread.ResolveRootLinks();
    const Shape* box = reread.FindOwnShape("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ShapeRecordReader(box->blob).Count(), 5);
    ASSERT_EQ(box->rootLinks.size(), 1u);
    // Compared by address: the link must point at the "Other" of the library just read, not at the
    // one the editor was using.
    EXPECT_EQ(box->rootLinks[0], reread.FindOwnShape("Other"));
}

TEST_F(ShapeEditDlgTest, RemoveFileDropsTheLibraryFromTheListAfterAsking) {
    namespace sed = shapeeditdlg;
    const int second = ShapeLibraries().AddShapeLibrary(dir_.File("more.shp"));
    ShapeLibraries().At(second)->writable = true;
    ShapeLibraries().At(second)->AddShape("Extra");
    // One answer for each click on RemoveFile, in order. A further message before them would take
    // the Cancel and shift the rest.
    reporter_.answers = {platform::dlgid::Cancel, platform::dlgid::Ok};
    Run([&](CShapeEditDlg& dialog) {
        dialog.UserSelect(sed::Library, 1);
        EXPECT_EQ(dialog.CurrentShape()->name, "Extra");
        dialog.UserClick(sed::RemoveFile);  // Cancel keeps it
        EXPECT_EQ(ShapeLibraries().Count(), 2);
        dialog.UserClick(sed::RemoveFile);
        EXPECT_EQ(ShapeLibraries().Count(), 1);
        // With the current library gone the editor falls back to the remaining one and its first
        // shape.
        EXPECT_EQ(dialog.CurrentShape()->name, "Box");
        EXPECT_FALSE(dialog.IsControlEnabled(sed::RemoveFile));  // the last library stays
        return sed::Close;
    });
    // Counts this message alone, so other prompts on closing don't matter.
    EXPECT_EQ(std::count(reporter_.codes.begin(), reporter_.codes.end(), sed::MsgRemoveFile), 2);
}

TEST_F(ShapeEditDlgTest, TranslateWritesAnOlderFormatElsewhereAndRefusesALoadedFile) {
    namespace sed = shapeeditdlg;
    // Each translate dialog takes the front path and removes it, so the first click aims at the
    // loaded file and the second at a new one.
    std::vector<std::string> targets = {dir_.File("mine.shp"), dir_.File("old.shp")};
    std::vector<std::string> faults;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (auto* dialog = dynamic_cast<CShapeEditDlg*>(&r)) {
            Draw(*dialog, sed::ToolRectangle, 40, 40, 80, 64);
            dialog->UserClick(sed::Translate);  // the loaded file itself: refused
            dialog->UserClick(sed::Translate);
            // Translating writes a copy elsewhere: the session and the current library must be the
            // same afterwards.
            EXPECT_EQ(dialog->Session().objects.size(), 1u);
            EXPECT_EQ(dialog->CurrentLibrary()->path, dir_.File("mine.shp"));
            faults = dialog->LayoutFaults();
            return sed::Close;
        }
        if (auto* translate = dynamic_cast<CTranslateShapeDlg*>(&r)) {
            EXPECT_EQ(translate->LayoutFaults(), std::vector<std::string>{});
            translate->UserSetText(sed::TranslateName, targets.front());
            targets.erase(targets.begin());
            translate->UserClick(sed::TranslateTw6);
            return platform::dlgid::Ok;
        }
        return platform::dlgid::Cancel;
    });
    // Ok acknowledges the refusal. The save prompt still comes after a successful translation,
    // since that doesn't count as saving, and gets No.
    reporter_.answers = {platform::dlgid::Ok, platform::dlgid::No};
    ThreadReporterScope scope(reporter_);
    CShapeEditDlg dialog(nullptr);
    dialog.DoModal();
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(reporter_.codes.size(), 2u);  // the refusal, then the save prompt

    ShapeLibrary old;
    ASSERT_EQ(ReadShapeLibrary(old, dir_.File("old.shp"), false), 0);
    EXPECT_EQ(old.version, 10);
    const Shape* box = old.FindOwnShape("Box");
    ASSERT_NE(box, nullptr);
    // The rectangle was never saved to mine.shp, yet it is in the translated file, so translation
    // takes the current edits along.
    EXPECT_EQ(ShapeRecordReader(box->blob).Count(), 1);
}

TEST_F(ShapeEditDlgTest, KeysSwitchToolsAndAMotorKeepsItsSize) {
    namespace sed = shapeeditdlg;
    Run([&](CShapeEditDlg& dialog) {
        dialog.OnCommand(sed::ToolEllipse);
        struct Case {
            int key;
            unsigned modifiers;
            int tool;
        } cases[] = {{platform::key::Space, 0, sed::ToolSelect},
                     {platform::key::Space, 0, sed::ToolEllipse},
                     {'E', platform::ModCtrl, sed::ToolSelect}};
        for (const Case& c : cases) {
            dialog.OnDialogKey(c.key, c.modifiers);
            EXPECT_EQ(dialog.Tool(), c.tool) << c.key;
        }
        // A motor is 48 by 40 at the press point whatever the drag, a click included.
        Draw(dialog, 17605, 64, 64, 200, 90);
        Draw(dialog, 17605, 160, 160, 160, 160);
        EXPECT_EQ(dialog.Session().objects.size(), 2u);
        for (const ShapeObject& o : dialog.Session().objects) {
            EXPECT_EQ(o.kind, kShapeMotor);
            EXPECT_EQ(o.rect.Width(), 48);
            EXPECT_EQ(o.rect.Height(), 40);
        }
        return sed::Close;
    });
}

TEST_F(ShapeEditDlgTest, ObjectEditorAddsEveryKindAtItsDefaultPlaceAndFillsThem) {
    namespace sed = shapeeditdlg;
    struct Case {
        int tool, kind;
        ShapeRect rect;
    } cases[] = {{sed::ToolRectangle, kShapeRectangle, {5, 5, 20, 20}},
                 {17594, kShapeSevenSegment, {32, 40, 96, 152}},
                 {17604, kShapeAnalogLed, {24, 24, 40, 40}},
                 {17599, kShapeDpstSwitch, {16, 16, 64, 64}},
                 {17605, kShapeMotor, {32, 32, 80, 72}},
                 {sed::ToolArc, kShapeArc, {5, 5, 20, 20}},
                 {sed::ToolRoot, kShapeRoot, {20, 20, 20, 20}}};
    std::vector<ShapeObject> made;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (auto* dialog = dynamic_cast<CShapeEditDlg*>(&r)) {
            dialog->RunObjectEditor(0);
            made = dialog->Session().objects;
            return sed::Close;
        }
        if (auto* editor = dynamic_cast<CObjectEditDlg*>(&r)) {
            EXPECT_EQ(editor->LayoutFaults(), std::vector<std::string>{});
            for (const Case& c : cases) editor->UserClick(c.tool);
            // A newly added object becomes current, so this click is aimed at the last entry of
            // the table. It must leave the flag unset, while the same click on object 0 sets it.
            editor->UserClick(sed::Solid);  // the included shape is current: it takes no fill
            editor->UserSelect(sed::Objects, 0);
            editor->UserClick(sed::Solid);
            return sed::Close;
        }
        if (auto* root = dynamic_cast<CChooseRootShapeDlg*>(&r)) {
            root->UserSelect(sed::RootList, 1);
            return platform::dlgid::Ok;
        }
        return platform::dlgid::Cancel;
    });
    ThreadReporterScope scope(reporter_);
    CShapeEditDlg dialog(nullptr);
    dialog.DoModal();
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(made.size(), std::size(cases));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].kind, cases[i].kind) << i;
        EXPECT_EQ(made[i].rect, cases[i].rect) << i;
        EXPECT_EQ(made[i].flags & kRecordSolid, i == 0 ? kRecordSolid : 0) << i;
    }
    // The link is the address of a shape in the live library, which is why library_ is used here
    // and not a copy read from the file.
    EXPECT_EQ(made.back().link, library_->FindOwnShape("Other"));
}

TEST_F(ShapeEditDlgTest, ObjectEditorGivesABlockPinTheTypeChosenFromItsMenu) {
    namespace sed = shapeeditdlg;
    std::string shown;
    std::vector<std::string> offered;
    int pinType = -1;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (auto* dialog = dynamic_cast<CShapeEditDlg*>(&r)) {
            dialog->RunObjectEditor(0);
            // Pin 1 is read from the session after the object editor has closed, which shows that
            // the choice reached the object and not just the button's text.
            if (!dialog->Session().objects.empty()) pinType = BlockPinType(dialog->Session().objects[0], 1);
            return sed::Close;
        }
        if (auto* editor = dynamic_cast<CObjectEditDlg*>(&r)) {
            editor->UserClick(sed::ToolBlock);
            EXPECT_TRUE(editor->IsControlVisible(sed::FirstPinType + 1));
            EXPECT_FALSE(editor->IsControlVisible(sed::FirstPinType + 7));  // a 16-unit block has fewer pins
            // Opens the pin-type menu, and the click waits for it: the popup branch below runs
            // before GetText on the next line.
            editor->UserClick(sed::FirstPinType + 1);
            shown = editor->GetText(sed::FirstPinType + 1);
            return sed::Close;
        }
        if (auto* popup = dynamic_cast<platform::PopupMenuRequest*>(&r)) {
            // Each pin type is offered with its name and its picture.
            const platform::Menu& menu = popup->GetMenu();
            // Pin types run without gaps from 0, so a type serves as its own menu position and,
            // added to PinTypeItem, as its command id. An item inserted in between would break
            // both.
            EXPECT_EQ(menu.ItemCount(), kPinLine + 1);
            for (int t = kPinNone; t <= kPinLine; ++t) {
                const platform::Menu::ItemInfo item = menu.ItemAt(t);
                EXPECT_EQ(item.id, sed::PinTypeItem + t);
                EXPECT_TRUE(item.icon.SameContent(PinTypePicture(t))) << t;
                offered.push_back(item.text);
            }
            return sed::PinTypeItem + kPinClock;
        }
        return platform::dlgid::Cancel;
    });
    ThreadReporterScope scope(reporter_);
    CShapeEditDlg dialog(nullptr);
    dialog.DoModal();
    EXPECT_EQ(offered, (std::vector<std::string>{"None", "Clock", "Inverted", "Inv. Clock", "Line"}));
    EXPECT_EQ(shown, "Clock");
    EXPECT_EQ(pinType, kPinClock);
}

// Chooses the paths it is given, in order.
class ShapeFilesChosen final : public ShapeFileChooser {
public:
    bool ChooseSavePath(const std::string&, const char*, std::string& chosen) override { return Next(chosen); }
    bool ChooseOpenPath(const std::string&, std::string& chosen) override { return Next(chosen); }
    std::vector<std::string> paths;

private:
    bool Next(std::string& chosen) {
        // An empty queue answers false and leaves `chosen` as it was.
        if (paths.empty()) return false;
        chosen = paths.front();
        paths.erase(paths.begin());
        return true;
    }
};

TEST_F(ShapeEditDlgTest, NewOpenAndSaveAsBringLibraryFilesIntoTheEditor) {
    namespace sed = shapeeditdlg;
    ShapeFilesChosen files;
    // Used in turn by Ctrl+N, OpenFile and SaveFileAs.
    files.paths = {dir_.File("fresh.shp"), dir_.File("mine.shp"), dir_.File("copy.shp")};
    ShapeLibraries().SetFileChooser(&files);
    reporter_.answers = {platform::dlgid::Yes, platform::dlgid::Yes, platform::dlgid::Yes};
    Run([&](CShapeEditDlg& dialog) {
        dialog.OnDialogKey('N', platform::ModCtrl);  // a new, empty file gets the shape "Blank"
        EXPECT_EQ(ShapeLibraries().Count(), 2);
        EXPECT_EQ(dialog.CurrentLibrary()->path, dir_.File("fresh.shp"));
        EXPECT_EQ(dialog.CurrentShape()->name, "Blank");
        dialog.UserClick(sed::OpenFile);  // already loaded: it becomes current again
        EXPECT_EQ(ShapeLibraries().Count(), 2);
        EXPECT_EQ(dialog.CurrentShape()->name, "Box");
        Draw(dialog, sed::ToolRectangle, 40, 40, 80, 64);
        dialog.UserClick(sed::SaveFileAs);
        // After saving under a new name the editor goes on working with the new file.
        EXPECT_EQ(dialog.CurrentLibrary()->path, dir_.File("copy.shp"));
        return sed::Close;
    });
    // The registered chooser is a local of this test, so it is taken out before it goes out of
    // scope.
    ShapeLibraries().SetFileChooser(nullptr);
    ShapeLibrary copy;
    ASSERT_EQ(ReadShapeLibrary(copy, dir_.File("copy.shp"), false), 0);
    const Shape* box = copy.FindOwnShape("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ShapeRecordReader(box->blob).Count(), 1);
}

// A drag that leaves the drawing area scrolls it one line (8 units at the
// zoom) toward the pointer on every move and every tick of the timer while
// the pointer stays outside; an idle pointer outside scrolls nothing.
TEST_F(ShapeEditDlgTest, DraggingPastTheEdgeScrollsTowardThePointer) {
    Run([&](CShapeEditDlg& dialog) {
        // ToArea(0, 0) gives the drawing origin in area coordinates. It starts at 0 and moves left
        // or up as the view scrolls right or down, so one line of scrolling to the right reads as
        // -line.
        const int line = static_cast<int>(8 * ShapeEditorRemembered().zoom);
        dialog.AreaMouseMove(platform::Point{-40, 10}, 0);
        EXPECT_EQ(dialog.ToArea(0, 0).x, 0) << "no drag, no scroll";
        dialog.OnCommand(shapeeditdlg::ToolSelect);
        dialog.AreaButtonDown(platform::MouseButton::Left, dialog.ToArea(400, 400), 0);
        dialog.AreaMouseMove(platform::Point{100000, 100000}, platform::MouseLeft);  // past the right and bottom
        EXPECT_EQ(dialog.ToArea(0, 0).x, -line);
        EXPECT_EQ(dialog.ToArea(0, 0).y, -line);
        // The pointer hasn't moved since the last event, but the button is still down and it is
        // still outside, so the tick scrolls another line, to -2 * line.
        dialog.OnTimer(shapeeditdlg::AutoScrollTimer);
        EXPECT_EQ(dialog.ToArea(0, 0).x, -2 * line);
        dialog.AreaMouseMove(platform::Point{-5, 100}, platform::MouseLeft);  // back out at the left
        // The pointer is now beyond the left edge, so the view goes back one line, from -2 * line
        // to -line.
        EXPECT_EQ(dialog.ToArea(0, 0).x, -line);
        dialog.AreaButtonUp(platform::MouseButton::Left, platform::Point{-5, 100}, 0);
        dialog.OnTimer(shapeeditdlg::AutoScrollTimer);
        // Neither the release outside the area nor the tick after it may scroll any further.
        EXPECT_EQ(dialog.ToArea(0, 0).x, -line) << "the drag ended";
        return shapeeditdlg::Close;
    });
}

// With the "Select Mode" preference the Select tool comes back after each
// object drawn; without it the drawing tool stays.
TEST_F(ShapeEditDlgTest, SelectModeReturnsToTheSelectToolAfterDrawing) {
    // Preferences are shared by the whole process, so the old value is put back at the end.
    const int32_t kept = Prefs().selectMode;
    for (const int32_t selectMode : {0, 1}) {
        Prefs().selectMode = selectMode;
        // No discards the rectangle, so the second round starts with an empty "Box" again. With
        // Yes it would open with the saved one and count two objects.
        reporter_.answers = {platform::dlgid::No};
        Run([&](CShapeEditDlg& dialog) {
            Draw(dialog, shapeeditdlg::ToolRectangle, 16, 16, 48, 48);
            EXPECT_EQ(dialog.Session().objects.size(), 1u);
            EXPECT_EQ(dialog.Tool(), selectMode ? shapeeditdlg::ToolSelect : shapeeditdlg::ToolRectangle);
            return shapeeditdlg::Close;
        });
    }
    Prefs().selectMode = kept;
}

// Each tool button names itself in a tool tip and says what it does along
// the bottom while the pointer is over it.
TEST_F(ShapeEditDlgTest, ToolButtonsHaveToolTipsAndPrompts) {
    Run([&](CShapeEditDlg& dialog) {
        const struct {
            int id;
            const char* tip;
            const char* prompt;
        } cases[] = {
            {shapeeditdlg::ToolRectangle, "Rectangle", "Draws a rectangle. Click and drag in the drawing area."},
            {shapeeditdlg::Translate, "Translate",
             "Translates the selected shape file to an older Tarnwick shape format."},
            {17605, "Motor", "Draws a motor."},
            {shapeeditdlg::ZoomIn, "Zoom In", "Shows the shape larger."},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(platform::ControlToolTip(dialog, c.id), c.tip) << c.id;
            // The prompt is set by this call and stays in the bar, so it has to be made for each
            // control before the text is read.
            dialog.OnPrompt(c.id);
            EXPECT_EQ(dialog.PromptBar().Text(), c.prompt) << c.id;
        }
        // The shape list is not a button and has an empty tip.
        EXPECT_EQ(platform::ControlToolTip(dialog, shapeeditdlg::List), "");
        return shapeeditdlg::Close;
    });
}

// The five pin-type pictures differ from one another: a plain pin, a clock
// wedge inside the side, a bubble outside it, both, and a side-less line.
TEST(PinTypePictures, EachTypeHasAPictureOfItsOwn) {
    std::vector<platform::Image> pictures;
    for (int type = kPinNone; type <= kPinLine; ++type) {
        platform::Image image(shapeeditdlg::PinPictureSize, shapeeditdlg::PinPictureSize);
        {
            std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(image);
            ASSERT_TRUE(surface);
            DrawPinTypePicture(*surface, platform::Point{0, 0}, type);
        }
        // Compared with an untouched image of the same size: more than 10 pixels must have
        // changed, so a blank picture can't pass as merely different from the others.
        EXPECT_GT(image.CountDifferences(platform::Image(image.Width(), image.Height())), 10) << type;
        // Comparing with the earlier pictures only still covers each pair once.
        for (size_t other = 0; other < pictures.size(); ++other)
            EXPECT_FALSE(image.SameContent(pictures[other])) << type << " and " << other;
        pictures.push_back(image);
    }
    // The clock's wedge stands right of the side, where a plain pin has nothing.
    auto dark = [](const platform::Image& image, int x, int y) { return platform::RedOf(image.PixelAt(x, y)) < 128; };
    bool wedge = false;
    for (int y = 5; y < 17; ++y)
        for (int x = 17; x < 21; ++x) wedge = wedge || dark(pictures[kPinClock], x, y);
    EXPECT_TRUE(wedge);
    bool plain = false;
    for (int y = 5; y < 17; ++y)
        for (int x = 17; x < 21; ++x) plain = plain || dark(pictures[kPinNone], x, y);
    EXPECT_FALSE(plain);
}
