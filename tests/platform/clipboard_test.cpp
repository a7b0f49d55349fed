// The clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/draw.h"
#include "platform/image.h"

namespace {

namespace clipboard = platform::clipboard;

TEST(ClipboardTest, TextRoundTripsWithLineEndsAndAccents) {
    // The first text has CRLF line ends, the second the two-byte UTF-8 micro sign. Its literal is
    // split because a hex escape takes in every hex digit after it, so the F would otherwise
    // become part of the escape.
    const std::string texts[] = {"R1 1 2 10k\r\nC1 2 0 1u\r\n",
                                 "1 \xC2\xB5"
                                 "F"};
    for (const std::string& t : texts) {
        ASSERT_TRUE(clipboard::SetText(t));
        EXPECT_TRUE(clipboard::HasText());
        EXPECT_EQ(clipboard::GetText(), t);
    }
    // A byte that is not UTF-8 is taken as Latin-1.
    ASSERT_TRUE(clipboard::SetText("25\xB0"));
    // B0 on its own is a UTF-8 continuation byte with no lead byte, so the text is not valid
    // UTF-8. As Latin-1 it is the degree sign, which UTF-8 writes as C2 B0: three bytes go in,
    // four come out.
    EXPECT_EQ(clipboard::GetText(), "25\xC2\xB0");
}

TEST(ClipboardTest, PicturesRoundTripAndTextIsNotAPicture) {
    platform::Image img(5, 4, platform::MakeColor(255, 255, 255));
    // One pixel off the middle row shows an upside-down copy (row 1 of 4 would land in row 2), and
    // three different channel values show swapped colours.
    img.SetPixel(2, 1, platform::MakeColor(0, 128, 255));
    ASSERT_TRUE(clipboard::SetImage(img));
    EXPECT_TRUE(clipboard::HasImage());
    platform::Image back;
    ASSERT_TRUE(clipboard::GetImage(back));
    EXPECT_TRUE(back.SameContent(img));

    ASSERT_TRUE(clipboard::SetText("x"));
    EXPECT_FALSE(clipboard::HasImage());
    // The 1 by 1 size shows that a failed read leaves the caller's image as it was.
    platform::Image untouched(1, 1);
    EXPECT_FALSE(clipboard::GetImage(untouched));
    EXPECT_EQ(untouched.Width(), 1);
    EXPECT_FALSE(clipboard::SetImage(platform::Image()));
}

TEST(ClipboardTest, RecordedPicturesRoundTripWithAnImageBesideThem) {
    platform::Picture pic;
    // Drawing is recorded between Begin and End, so the picture goes to the clipboard after End.
    platform::DrawSurface& s = pic.Begin(platform::Size{20, 10});
    s.FillRect(platform::Rect{0, 0, 20, 10}, platform::MakeColor(0, 0, 255));
    pic.End();
    ASSERT_TRUE(clipboard::SetPicture(pic));
    EXPECT_TRUE(clipboard::HasPicture());
    platform::Image shown;
    // No image was set here: this one is made from the recording.
    ASSERT_TRUE(clipboard::GetImage(shown));
    EXPECT_EQ(shown.PixelAt(10, 5), platform::MakeColor(0, 0, 255));

    platform::Picture back;
    ASSERT_TRUE(clipboard::GetPicture(back));
    platform::Image replay(20, 10);
    {
        // The block destroys the surface before the pixel is read, so the check sees finished
        // drawing.
        std::unique_ptr<platform::DrawSurface> target = platform::CreateImageSurface(replay);
        back.Play(*target);
    }
    EXPECT_EQ(replay.PixelAt(10, 5), platform::MakeColor(0, 0, 255));

    ASSERT_TRUE(clipboard::SetText("no picture"));
    EXPECT_FALSE(clipboard::HasPicture());
    EXPECT_FALSE(clipboard::GetPicture(back));
    EXPECT_FALSE(clipboard::SetPicture(platform::Picture()));
}

// Images and the images beside recorded pictures are offered as PNG, the
// type pasting programs ask for.
TEST(ClipboardTest, ImagesAreOfferedAsPng) {
    // The list of types is fetched on each call, so the answer fits what the clipboard holds at
    // that moment.
    const auto offered = [](const char* type) {
        const std::vector<std::string> types = clipboard::OfferedTypes();
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    ASSERT_TRUE(clipboard::SetText("x"));
    EXPECT_FALSE(offered("image/png"));
    platform::Image img(6, 3, platform::MakeColor(255, 0, 0));
    ASSERT_TRUE(clipboard::SetImage(img));
    EXPECT_TRUE(offered("image/png"));
    platform::Image back;
    ASSERT_TRUE(clipboard::GetImage(back));
    EXPECT_TRUE(back.SameContent(img));

    platform::Picture pic;
    platform::DrawSurface& s = pic.Begin(platform::Size{8, 8});
    s.FillRect(platform::Rect{0, 0, 8, 8}, platform::MakeColor(0, 0, 255));
    pic.End();
    ASSERT_TRUE(clipboard::SetPicture(pic));
    EXPECT_TRUE(offered("image/png"));
    EXPECT_TRUE(offered("application/x-tarnwick-picture"));
}

}  // namespace
