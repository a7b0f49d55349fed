/*
 * Checks how a FontSpec record becomes a platform font and back, how heights convert between
 * points and pixels, and how a drawing context measures text. The conversion tests build a record
 * with Spec, pass it through one function and compare the outcome field by field. The measuring
 * tests need no window: they work on a small image surface wrapped in a CDrawContext and derive
 * their expected sizes from the metrics of the selected font. The last test drives the complete
 * font sheet with scripted answers and its own font catalog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fontspec.h"
#include "platform/app.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/drawcontext.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/fonts.h"
#include "tests/shell/testfontcatalog.h"

using platform::FontDesc;
using platform::Rect;

namespace {

// Keeps the process-wide default height as each test found it.
class FontsTest : public ::testing::Test {
protected:
    void SetUp() override { savedDefault_ = DefaultFontHeight(); }
    void TearDown() override { SetDefaultFontHeight(savedDefault_); }

    // The style byte goes in unchecked, so tests can combine rotation bits or set every bit at
    // once.
    static FontSpec Spec(int height, const char* face, uint8_t style, uint8_t color = 0) {
        FontSpec s;
        s.height = static_cast<int16_t>(height);
        s.face = static_cast<uint16_t>(FindOrAddFontFace(face));
        s.style = style;
        s.color = color;
        return s;
    }

    int savedDefault_ = 0;
};

TEST_F(FontsTest, RecordToFontFollowsTheStyleBits) {
    // The default differs from the -20 in the records, which shows that a record's own height
    // takes precedence.
    SetDefaultFontHeight(-15);
    struct Case {
        uint8_t style;
        int weight;
        bool italic, underline, strikeout;
        int escapement;
    };
    // Escapement is in tenths of a degree, so a quarter turn is 900. When two rotation bits are
    // set their angles are not added: 90 with 180 gives 1800, and 90 with 270 gives 2700.
    const Case cases[] = {
        {0, 400, false, false, false, 0},
        {kFontBold, 700, false, false, false, 0},
        {kFontItalic | kFontUnderline, 400, true, true, false, 0},
        {kFontStrikeout, 400, false, false, true, 0},
        {kFontRotate90, 400, false, false, false, 900},
        {kFontRotate270, 400, false, false, false, 2700},
        {kFontRotate180, 400, false, false, false, 1800},
        {kFontRotate90 | kFontRotate270, 400, false, false, false, 2700},  // the last set bit wins
        {kFontRotate90 | kFontRotate180, 400, false, false, false, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        FontDesc font;
        FontSpecToLogFont(Spec(-20, "Courier New", c.style), font);
        EXPECT_EQ(font.weight, c.weight);
        EXPECT_EQ(font.italic, c.italic);
        EXPECT_EQ(font.underline, c.underline);
        EXPECT_EQ(font.strikeout, c.strikeout);
        EXPECT_EQ(font.escapement, c.escapement);
        EXPECT_EQ(font.height, -20);
        EXPECT_EQ(font.face, "Courier New");
    }
}

TEST_F(FontsTest, HeightZeroMeansTheDefaultOrTwelve) {
    FontDesc font;
    SetDefaultFontHeight(-15);
    FontSpecToLogFont(Spec(0, "Arial", 0), font);
    EXPECT_EQ(font.height, -15);
    // With the default also at zero, the fallback is a positive 12, not a negative height like the
    // ones used elsewhere.
    SetDefaultFontHeight(0);
    FontSpecToLogFont(Spec(0, "Arial", 0), font);
    EXPECT_EQ(font.height, 12);

    // Fixed pitch is passed as a separate argument and is not part of the record, so a font made
    // from the record alone lacks it.
    AttachFontFromSpec(font, Spec(0, "Arial", 0), kFontFixedPitch);
    EXPECT_TRUE(font.fixedPitch);
    EXPECT_FALSE(CreateFontFromSpec(Spec(0, "Arial", 0)).fixedPitch);
}

TEST_F(FontsTest, FontToRecordMapsBackWhatTheRecordCanHold) {
    struct Case {
        int weight;
        bool italic, underline, strikeout;
        int escapement;
        uint8_t style;
    };
    // The way back is narrower than the way out: an escapement of 1800 gives no rotation bit, so a
    // record turned by 180 degrees loses its rotation in a round trip. A weight other than 700 is
    // also lost.
    const Case cases[] = {
        {700, false, false, false, 0, kFontBold},
        {600, false, false, false, 0, 0},  // bold only at exactly 700
        {800, false, false, false, 0, 0},
        {400, true, true, true, 0, kFontItalic | kFontUnderline | kFontStrikeout},
        {400, false, false, false, 900, kFontRotate90},
        {400, false, false, false, 2700, kFontRotate270},
        {400, false, false, false, 1800, 0},
    };
    for (const Case& c : cases) {
        // Weight and escapement are packed into one number to label a failure: weight 400 with
        // escapement 900 reads 4000900.
        SCOPED_TRACE(c.weight * 10000 + c.escapement);
        FontDesc font;
        font.face = "Times New Roman";
        font.height = -17;
        font.weight = c.weight;
        font.italic = c.italic;
        font.underline = c.underline;
        font.strikeout = c.strikeout;
        font.escapement = c.escapement;
        // Starting with every style bit set reveals any bit that the conversion merely adds to
        // instead of replacing.
        FontSpec spec = Spec(5, "Arial", 0xff, 9);
        LogFontToFontSpec(spec, font);
        EXPECT_EQ(spec.style, c.style);
        EXPECT_EQ(spec.height, -17);
        EXPECT_STREQ(FontFaceName(spec.face), "Times New Roman");
        EXPECT_EQ(spec.color, 9);  // untouched
    }
}

TEST_F(FontsTest, HeightsBetweenPointsAndLogicalUnits) {
    int dpi = platform::Application::Instance()->Metrics().logicalDpiY;
    // The expected numbers hold only at 96 pixels per inch, so the test is skipped on other
    // displays.
    if (dpi != 96) GTEST_SKIP() << "display at " << dpi << " pixels per inch";
    struct Case {
        int height, points;
    };
    // Negative heights are pixels and are converted: -15 gives 11.25 and so 11, -13 gives 9.75 and
    // so 10. A positive height comes back unchanged, so 12 stays 12.
    const Case cases[] = {{12, 12}, {-16, 12}, {-15, 11}, {-13, 10}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(LogicalHeightToPoints(c.height), c.points) << c.height;
    EXPECT_EQ(PointsToLogicalHeight(12), -16);
    EXPECT_EQ(PointsToLogicalHeight(8), -11);  // 10.67 rounds to 11
    // The sign is always reversed, so negative points give a positive height.
    EXPECT_EQ(PointsToLogicalHeight(-8), 11);
    EXPECT_GT(SystemFontHeight(), 0);
}

TEST_F(FontsTest, DeviceFontsTakeTenthsOfAPoint) {
    struct Case {
        int ppi, height;
    };
    // The record's 120 is read as 12.0 points, and pixels are points times resolution over 72: 16
    // at 96, 32 at 192 and 100 at 600.
    const Case cases[] = {{96, -16}, {192, -32}, {600, -100}};
    for (const Case& c : cases) {
        platform::Image image(4, 4);
        // The resolution is set before the surface is made, so the drawing context works with it
        // from the start.
        image.SetPixelsPerInch(c.ppi);
        auto surface = platform::CreateImageSurface(image);
        CDrawContext dc(surface.get());
        FontDesc font;
        CreateFontForDevice(font, Spec(120, "Arial", kFontBold), dc);
        EXPECT_EQ(font.height, c.height) << c.ppi;
        EXPECT_EQ(font.weight, 700);
    }
}

TEST_F(FontsTest, SelectorKeepsAFontUntilTheRecordChanges) {
    platform::Image image(4, 4);
    auto surface = platform::CreateImageSurface(image);
    CDrawContext dc(surface.get());
    // This font is taken before the first Select, because it is the one Release has to bring back.
    FontDesc original = surface->GetFont();
    FontSelector selector;
    FontSpec a = Spec(-14, "Arial", 0, 1);
    FontSpec b = Spec(-14, "Arial", kFontItalic);

    selector.Select(dc, a);
    EXPECT_EQ(GetCurrentFontObject(dc), CreateFontFromSpec(a));
    FontDesc other;
    other.face = "Other";
    // A marker font is put on the surface behind the selector's back. If the next Select did set a
    // font, the marker would be gone, so its survival proves that the call was skipped.
    surface->SetFont(other);
    FontSpec aRed = a;
    // Colour is not part of the font, so a record that differs only in colour does not count as a
    // change.
    aRed.color = 9;
    selector.Select(dc, aRed);  // same height, face and style: nothing happens
    EXPECT_EQ(surface->GetFont(), other);
    selector.Select(dc, b);
    EXPECT_EQ(surface->GetFont(), CreateFontFromSpec(b));
    selector.Release(dc);
    // Release returns to the font from before the first Select, not to the marker that was set in
    // between.
    EXPECT_EQ(surface->GetFont(), original);
    EXPECT_FALSE(selector.IsActive());
}

TEST_F(FontsTest, TextBlocksMeasureTheirLines) {
    platform::Image image(4, 4);
    auto surface = platform::CreateImageSurface(image);
    CDrawContext dc(surface.get());
    surface->SetFont(CreateFontFromSpec(Spec(-16, "Arial", 0)));
    platform::TextMetrics m;
    ASSERT_TRUE(dc.GetTextMetrics(m));
    const int h = m.height;
    ASSERT_GT(h, 0);
    // A single line height includes the external leading, whereas the text blocks below advance by
    // the character height alone unless a line height is given.
    EXPECT_EQ(dc.GetLineHeight(), m.height + m.externalLeading);
    const int one = dc.GetTextWidth("one");
    const int three = dc.GetTextWidth("three");
    // The two words must differ in width, or the cases could not show that the widest line decides
    // the width of a block.
    ASSERT_GT(three, one);

    struct Case {
        const char* text;
        int lineHeight;
        int lines;
        int width;
    };
    // A block with several lines is 5 wider than its widest line; a single line gets no such
    // addition. An empty line between two breaks counts, so "one\r\n\r\nthree" has three lines,
    // and even an empty text takes up one line of height.
    const Case cases[] = {
        {"three", 0, 1, three},
        {"one\r\nthree", 0, 2, three + 5},  // a CR LF pair is one break
        {"three\none", 0, 2, three + 5},
        {"one\rthree\rone", 0, 3, three + 5},
        {"one\r\n\r\nthree", 0, 3, three + 5},
        {"one\r\nthree", 30, 2, three + 5},
        {"", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the upper left corner is input. The right and bottom edges are computed from it, so
        // the zeros here are replaced.
        Rect r{10, 20, 0, 0};
        int height = dc.MeasureTextBlock(c.text, r, c.lineHeight);
        int step = c.lineHeight ? c.lineHeight : h;
        EXPECT_EQ(height, step * c.lines);
        EXPECT_EQ(r, (Rect{10, 20, 10 + c.width, 20 + step * c.lines}));
    }
    Rect r{10, 20, 30, 40};
    // A null text differs from an empty one: the height is 0 and the rectangle is cleared, corner
    // included.
    EXPECT_EQ(dc.MeasureTextBlock(nullptr, r, 0), 0);
    EXPECT_EQ(r, Rect{});
    EXPECT_EQ(dc.GetTextWidth(nullptr), 0);
    EXPECT_EQ(dc.GetTextWidth(""), 0);
}

TEST_F(FontsTest, RotatedTextRectanglesTurnAboutTheCorner) {
    platform::Image image(4, 4);
    auto surface = platform::CreateImageSurface(image);
    CDrawContext dc(surface.get());
    surface->SetFont(CreateFontFromSpec(Spec(-16, "Arial", 0)));
    // The lambda lets the height be a constant although GetTextMetrics returns it through an
    // argument.
    const int a = [&] {
        platform::TextMetrics m;
        dc.GetTextMetrics(m);
        return m.height;
    }();
    const int w = dc.GetTextWidth("Label");
    const int x = 100, y = 50;
    struct Case {
        int style;
        Rect want;
    };
    // The rectangles are not normalised, so a rotated one can have its right edge left of its left
    // edge. With a = 18 and w = 40 the upright text gives {100, 32, 141, 51}, and the 90 degree
    // turn gives {100, 50, 118, 9}, whose bottom lies above its top. Bold changes nothing, because
    // widths come from the font already on the surface.
    const Case cases[] = {
        {0, {x, y - a, x + w + 1, y + 1}},          {kFontBold, {x, y - a, x + w + 1, y + 1}},
        {kFontRotate180, {x - 1, y - a, x - w, y}}, {kFontRotate90, {x, y, x + a, y - w - 1}},
        {kFontRotate270, {x, y, x - a, y + w + 1}}, {kFontRotate90 | kFontRotate180, {x - 1, y - a, x - w, y}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Rect r{x, y, 0, 0};
        dc.GetRotatedTextRect("Label", c.style, r);
        EXPECT_EQ(r, c.want);
    }
    // Upright text stands above the corner, so a second line moves the top up by another height
    // while the bottom stays. The width gains the 5 of a block with several lines.
    Rect two{x, y, 0, 0};
    dc.GetRotatedTextRect("Label\r\nLabel", 0, two);
    EXPECT_EQ(two, (Rect{x, y - 2 * a, x + w + 5 + 1, y + 1}));
}

// The font sheet of a text: its font page changes face, size and style; the
// rotation stays, and so does the colour while its page is left alone.
TEST_F(FontsTest, FontDialogChangesFaceSizeAndStyleOnly) {
    twtest::TestCatalog catalog;
    // The catalog is a local object registered for the whole process, so the former one is put
    // back once the last sheet has closed.
    platform::FontCatalog* previous = shell::InstallFontCatalog(&catalog);
    FontSpec spec = Spec(-16, "Arial", kFontRotate90 | kFontItalic, 9);
    FontSpec before = spec;
    {
        // The block ends this answerer before the second one is created. Its edit followed by
        // Cancel must leave the record exactly as it was.
        platform::ScopedModalAnswerer answer([](platform::ModalRequest& request) {
            // The cast is to a reference, so a request of any other type throws instead of passing
            // unnoticed.
            auto& sheet = dynamic_cast<shell::CFontProp&>(request);
            sheet.FontPage()->UserSetText(shell::fontpage::kSize, "30");
            return platform::dlgid::Cancel;
        });
        EXPECT_EQ(ShowFontDialog(nullptr, spec, 0), 0);
        EXPECT_FALSE(spec.Differs(before));
    }
    FontDesc offered;
    std::string caption;
    platform::ScopedModalAnswerer answer([&](platform::ModalRequest& request) {
        EXPECT_EQ(request.Kind(), platform::ModalKind::PropertySheet);
        auto& sheet = dynamic_cast<shell::CFontProp&>(request);
        caption = sheet.Title();
        shell::CFontPage& page = *sheet.FontPage();
        // This is read before any edit, so it shows what the page starts from: the record's own
        // font, including its rotation.
        offered = page.WorkingFont();
        namespace fp = shell::fontpage;
        page.UserSetText(fp::kFace, "Courier New");
        // Face and style are settled in this order because the offered styles depend on the face.
        page.NotifyParent(fp::kFace, platform::Notify::FocusOut);
        page.UserSetText(fp::kSize, "16");  // -21.3 pixels at 96 per inch
        page.UserSelect(fp::kStyle, page.FindItem(fp::kStyle, "Bold"));
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(ShowFontDialog(nullptr, spec, 0), 1);
    shell::InstallFontCatalog(previous);
    EXPECT_EQ(caption, "Font And Color");
    EXPECT_EQ(offered, CreateFontFromSpec(before));
    // 16 points are 21.33 pixels at 96 per inch, which rounds to 21, and the sign marks a height
    // in pixels.
    EXPECT_EQ(spec.height, -21);
    EXPECT_STREQ(FontFaceName(spec.face), "Courier New");
    // Choosing "Bold" clears the italic bit the record came with, while the rotation bit, which
    // the page does not offer, stays.
    EXPECT_EQ(spec.style, kFontBold | kFontRotate90);
    EXPECT_EQ(spec.color, 9);
}

}  // namespace
