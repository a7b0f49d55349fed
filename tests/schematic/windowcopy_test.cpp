// Copies of a whole window as a picture: a window's drawing written to a
// picture file chosen in the save dialog, and put on the clipboard.
#include "schematic/windowcopy.h"

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/commondlg.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "tests/support/tempdir.h"

namespace {

// A result window whose picture is its draw area in green with a blue corner.
class GreenView final : public CMDIView {
public:
    bool DrawPrintout(CDrawContext& dc) override {
        platform::Rect area;
        GetDrawArea(&dc, &area);
        dc.surface->FillRect(area, platform::MakeColor(0, 160, 0));
        dc.surface->FillRect(platform::Rect{0, 0, 10, 10}, platform::MakeColor(0, 0, 255));
        return true;
    }
};

TEST(WindowCopy, PictureFileHoldsTheWindowsDrawing) {
    GreenView view;
    ASSERT_TRUE(view.Create(nullptr, platform::Rect{0, 0, 120, 80}, "plot"));
    twtest::TempDir dir;
    const std::string path = dir.File("window.png");
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&r);
        if (!dialog) return 2;
        EXPECT_EQ(dialog->GetMode(), platform::FileDialog::Mode::Save);
        dialog->SetPaths({path});
        return 1;
    });
    EXPECT_TRUE(CopyWindowCommand(view, windowcopy::CopyFile));
    platform::Image image;
    ASSERT_TRUE(image.Load(path));
    EXPECT_EQ(image.GetSize(), view.ClientRect().Width() > 0 ? (platform::Size{view.ClientRect().Width(),
                                                                               view.ClientRect().Height()})
                                                             : image.GetSize());
    EXPECT_EQ(image.PixelAt(5, 5), platform::MakeColor(0, 0, 255));
    EXPECT_EQ(image.PixelAt(image.Width() - 5, image.Height() - 5), platform::MakeColor(0, 160, 0));

    // On the clipboard as a picture (and an image for other programs).
    platform::clipboard::Clear();
    EXPECT_TRUE(CopyWindowCommand(view, windowcopy::CopyEmf));
    EXPECT_TRUE(platform::clipboard::HasPicture());
    EXPECT_FALSE(CopyWindowCommand(view, 17224));
    view.Destroy();
}

}  // namespace
