// Copies of a whole window as a picture: a window's drawing written to a
// picture file chosen in the save dialog, and put on the clipboard.
#include "schematic/windowcopy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/wmfpicture.h"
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

// What a metafile reader needs of a placeable metafile holding one bitmap.
struct ReadWmf {
    explicit ReadWmf(const std::string& bytes) : b(bytes) {}
    unsigned Word(size_t at) const { return at + 1 < b.size() ? uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 : 0xFFFFFFFF; }
    uint32_t DWord(size_t at) const { return Word(at) | Word(at + 2) << 16; }
    // The colour of bitmap pixel (x, y), y from the top.
    platform::Color Pixel(int x, int y) const {
        const size_t bits = kDib + 40;
        const int w = int(DWord(kDib + 4)), h = int(DWord(kDib + 8));
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        const size_t at = bits + size_t(h - 1 - y) * row + size_t(x) * 3;
        return platform::MakeColor(uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at]));
    }
    static constexpr size_t kStretch = 22 + 18 + 10 + 10;  // after the two window records
    static constexpr size_t kDib = kStretch + 28;
    std::string b;
};

TEST(WindowCopy, PictureFileIsAPlaceableMetafileOfTheWindow) {
    GreenView view;
    ASSERT_TRUE(view.Create(nullptr, platform::Rect{0, 0, 120, 80}, "plot"));
    twtest::TempDir dir;
    const std::string path = dir.File("window.wmf");
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&r);
        if (!dialog) return 2;
        dialog->SetPaths({path});
        return 1;
    });
    EXPECT_TRUE(CopyWindowCommand(view, windowcopy::CopyFile));
    std::ifstream in(path, std::ios::binary);
    const ReadWmf wmf{std::string(std::istreambuf_iterator<char>(in), {})};
    ASSERT_GT(wmf.b.size(), 100u);
    EXPECT_EQ(wmf.DWord(0), 0x9AC6CDD7u);
    unsigned sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= wmf.Word(i);
    EXPECT_EQ(wmf.Word(20), sum) << "placeable header checksum";
    const int w = view.ClientRect().Width(), h = view.ClientRect().Height();
    EXPECT_EQ(wmf.Word(10), unsigned(w));  // bounding box right, bottom
    EXPECT_EQ(wmf.Word(12), unsigned(h));
    EXPECT_EQ(wmf.Word(14), unsigned(kWmfUnitsPerInch));
    // The metafile's own size (in words) is the whole rest of the file.
    EXPECT_EQ(size_t(wmf.DWord(22 + 6)) * 2 + 22, wmf.b.size());
    EXPECT_EQ(wmf.Word(ReadWmf::kStretch + 4), 0x0F43u);
    EXPECT_EQ(wmf.DWord(ReadWmf::kDib + 4), uint32_t(w));
    EXPECT_EQ(wmf.Pixel(5, 5), platform::MakeColor(0, 0, 255));
    EXPECT_EQ(wmf.Pixel(w - 5, h - 5), platform::MakeColor(0, 160, 0));
    // It ends with the end-of-file record.
    EXPECT_EQ(wmf.DWord(wmf.b.size() - 6), 3u);
    EXPECT_EQ(wmf.Word(wmf.b.size() - 2), 0u);
    view.Destroy();
}

TEST(WindowCopy, HugePicturesKeepTheirFrameWithFewerPixels) {
    platform::Image wide(kWmfLongestSide * 2, 3, platform::MakeColor(10, 20, 30));
    const ReadWmf wmf{EncodePlaceableWmf(wide, 40000, 15)};
    // The frame fits 16 bits with its shape; the bitmap the longest side.
    EXPECT_EQ(wmf.Word(10), 32767u);
    EXPECT_EQ(wmf.Word(12), 12u);
    EXPECT_EQ(wmf.DWord(ReadWmf::kDib + 4), uint32_t(kWmfLongestSide));
    EXPECT_EQ(wmf.Pixel(kWmfLongestSide - 1, 0), platform::MakeColor(10, 20, 30));
    EXPECT_EQ(size_t(wmf.DWord(22 + 6)) * 2 + 22, wmf.b.size());
    EXPECT_TRUE(EncodePlaceableWmf(platform::Image()).empty());
}

}  // namespace
