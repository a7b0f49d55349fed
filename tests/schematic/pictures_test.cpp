// Pictures on schematic pages: which files count as pictures, and a picture
// object drawn with its image, fill and frame, erased, and left out when it
// has no width.
#include "schematic/pictures.h"

#include <gtest/gtest.h>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/graphicdlgs.h"
#include "schematic/graphics.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/support/tempdir.h"

namespace {

using platform::MakeColor;

TEST(PictureFiles, ExtensionsCompareInCapitals) {
    struct Case {
        const char* name;
        bool picture;
    };
    // Only the end of the file name counts: the dots in "/a.b/" and "dir.png/" belong to folders,
    // and "x.PN" has just the beginning of a known extension.
    for (const Case& c : {Case{"logo.png", true}, Case{"logo.txt", false}, Case{"LOGO.Jpe", true},
                          Case{"/a.b/photo.TIFF", true}, Case{"photo.tif", true}, Case{"noext", false},
                          Case{"dir.png/readme", false}, Case{"x.PN", false}, Case{"", false}})
        EXPECT_EQ(IsPictureFile(c.name), c.picture) << c.name;
}

// Gives each test a small red picture file in its own temporary folder and draws it through a
// FigureDrawContext.
class PictureDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette outlives a single test, so it is created only when none exists yet, and the
        // colour table is set up after it.
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        // One solid colour keeps its value when 4 x 4 pixels are stretched to 40 x 30, so the
        // checks can ask for exact red.
        platform::Image red(4, 4, MakeColor(255, 0, 0));
        file_ = dir_.File("red.png");
        ASSERT_TRUE(red.Save(file_));
    }
    // A picture from (10,10) to (50,40) drawn 1:1 on a grey image.
    platform::Image Draw(int mode, int x2 = 50, int fill = kColorNone) {
        // Grey differs from the red image, the black frame and the white of erasing, so untouched
        // pixels can be told apart.
        platform::Image image(80, 60, MakeColor(100, 100, 100));
        auto surface = platform::CreateImageSurface(image);
        CDrawContext dc(surface.get());
        FigureDrawContext f;
        f.Init(mode);
        f.kind = kFigurePicture;
        f.corners[0] = {10, 10};
        // Passing x2 = 10 puts both corners on the same x, which gives a picture without width.
        f.corners[1] = {x2, 40};
        f.style.width = 3;
        f.style.fillColor = uint8_t(fill);
        f.currentColor = kColorWhite;
        // Points into the fixture's own string, which stays alive throughout the drawing.
        f.pictureFile = file_.c_str();
        f.Draw(dc);
        return image;
    }
    twtest::TempDir dir_;
    std::string file_;
};

TEST_F(PictureDraw, ImageFillsTheFrameAndEraseCoversTheWeight) {
    const platform::Image drawn = Draw(kDrawModeNormal);
    EXPECT_EQ(drawn.PixelAt(30, 25), MakeColor(255, 0, 0));  // the image, stretched
    EXPECT_EQ(drawn.PixelAt(10, 25), MakeColor(0, 0, 0));    // the frame
    EXPECT_EQ(drawn.PixelAt(70, 25), MakeColor(100, 100, 100));

    // No width: nothing at all, not even the frame.
    const platform::Image empty = Draw(kDrawModeNormal, 10);
    EXPECT_EQ(empty.PixelAt(10, 25), MakeColor(100, 100, 100));

    // Erasing a picture of weight 3 paints 5 units beyond it on every side.
    const platform::Image erased = Draw(kDrawModeErase);
    // With 5 units added, 10..50 by 10..40 becomes 5..55 by 5..45: (5, 5) and (55, 45) are the
    // outermost painted corners, and (4, 4) keeps its grey.
    EXPECT_EQ(erased.PixelAt(5, 5), MakeColor(255, 255, 255));
    EXPECT_EQ(erased.PixelAt(55, 45), MakeColor(255, 255, 255));
    EXPECT_EQ(erased.PixelAt(4, 4), MakeColor(100, 100, 100));
}

}  // namespace

namespace {

// Runs the picture dialog twice on one object, first answered with OK through ChangeGraphicObject,
// then with Cancel through EditPicture.
TEST(PictureDialog, OkChangesTheObjectAsOneUndoStep) {
    if (!GetProgramPalette()) CreateProgramPalette();
    InitColorTable();
    schtest::Circuit c;
    schtest::UndoView undo(*c.doc);
    CCirDoc& doc = *c.doc;
    SchematicObject* picture = doc.NewSchematicObject();
    picture->objectKind = kObjectGraphic;
    picture->graphicType = kFigurePicture;
    picture->x2 = picture->y2 = 10;
    picture->lineWeight = 1;
    picture->fillColor = kColorNone;
    int runs = 0;
    // Stands in for the user: it fills in the dialog as soon as it opens, and the run count
    // decides which button ends it.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        auto* d = dynamic_cast<platform::Dialog*>(&r);
        if (!d) return 2;
        ++runs;
        // The list index is the weight less one: weight 1 shows entry 0 in the first run, and
        // selecting entry 4 stores weight 5, which the second run finds selected again.
        EXPECT_EQ(d->GetSel(picturedlg::Weight), picture->lineWeight - 1);
        d->UserSetText(picturedlg::File, "logo.png");
        d->UserSelect(picturedlg::Weight, 4);
        return runs == 1 ? platform::dlgid::Ok : platform::dlgid::Cancel;
    });
    EXPECT_EQ(ChangeGraphicObject(doc, *picture, nullptr), 1);
    EXPECT_STREQ(GetAttributeText(picture, kAttrFile), "logo.png");
    EXPECT_EQ(picture->lineWeight, 5);
    // The file name and the weight changed together, yet they add a single undo entry.
    EXPECT_EQ(doc.undoPool.count, 1);
    EXPECT_TRUE(doc.IsModified());
    // Cancel changes nothing.
    EXPECT_EQ(EditPicture(doc, *picture, nullptr), 0);
    EXPECT_EQ(picture->lineWeight, 5);
    // The count still being 1 shows that the cancelled run left no undo entry behind.
    EXPECT_EQ(doc.undoPool.count, 1);
}

}  // namespace
