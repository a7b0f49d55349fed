/*
 * Converts between the stored FontSpec record and the FontDesc that surfaces draw with, and
 * handles fonts on a drawing context. FontSpecToLogFont and LogFontToFontSpec are the two
 * directions, and the functions that create or select a font from a record build on the first. The
 * height functions convert between points and pixels at the screen's resolution. The CDrawContext
 * methods measure with the font the surface holds at that moment, so the font has to be selected
 * first.
 */
#include "shell/ui/fonts.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/app.h"
#include "platform/ui/commondlg.h"
#include "platform/image.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fontpage.h"
#include "shell/drawcontext.h"

using platform::FontDesc;
using platform::Rect;

namespace {

// a * b / c rounded to the nearest, halves away from zero; 0 for c == 0.
int fn_MulDiv(int a, int b, int c) {
    if (c == 0) return 0;
    // 64 bits hold the full product. Rounding works on the magnitude to be the same on both sides
    // of zero: 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. Results outside int are clamped.
    int64_t product = int64_t(a) * b;
    bool negative = (product < 0) != (c < 0);
    int64_t magnitude = (std::llabs(product) + std::llabs(int64_t(c)) / 2) / std::llabs(int64_t(c));
    int64_t result = negative ? -magnitude : magnitude;
    if (result > INT_MAX) return INT_MAX;
    if (result < INT_MIN) return INT_MIN;
    return static_cast<int>(result);
}

int fn_ScreenPixelsPerInchY() {
    platform::Application* app = platform::Application::Instance();
    int dpi = app ? app->Metrics().logicalDpiY : 96;
    return dpi > 0 ? dpi : 96;
}

int16_t fn_ClampHeight(int height) {
    if (height > INT16_MAX) return INT16_MAX;
    if (height < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(height);
}

}  // namespace

// ---- records and fonts -----------------------------------------------------------------

void FontSpecToLogFont(const FontSpec& spec, FontDesc& out) {
    out = FontDesc{};
    out.weight = (spec.style & kFontBold) ? 700 : 400;
    out.italic = (spec.style & kFontItalic) != 0;
    out.underline = (spec.style & kFontUnderline) != 0;
    out.strikeout = (spec.style & kFontStrikeout) != 0;
    // Escapement is in tenths of a degree. The later tests win, so with several direction bits set
    // 180 goes before 270, and 270 before 90.
    if (spec.style & kFontRotate90) out.escapement = 900;
    if (spec.style & kFontRotate270) out.escapement = 2700;
    if (spec.style & kFontRotate180) out.escapement = 1800;
    out.face = FontFaceName(spec.face);
    out.height = spec.height ? spec.height : DefaultFontHeight() ? DefaultFontHeight() : 12;
}

void LogFontToFontSpec(FontSpec& spec, const FontDesc& font) {
    uint8_t style = font.weight == 700 ? kFontBold : 0;
    if (font.underline) style |= kFontUnderline;
    if (font.italic) style |= kFontItalic;
    if (font.strikeout) style |= kFontStrikeout;
    if (font.escapement == 900) style |= kFontRotate90;
    if (font.escapement == 2700) style |= kFontRotate270;
    spec.style = style;
    spec.height = fn_ClampHeight(font.height);
    spec.face = static_cast<uint16_t>(FindOrAddFontFace(font.face.c_str()));
}

void AttachFontFromSpec(FontDesc& font, const FontSpec& spec, int extraPitchBits) {
    FontSpecToLogFont(spec, font);
    // Set after the conversion, which resets the whole font.
    if (extraPitchBits & kFontFixedPitch) font.fixedPitch = true;
}

FontDesc CreateFontFromSpec(const FontSpec& spec) {
    FontDesc font;
    AttachFontFromSpec(font, spec, 0);
    return font;
}

void CreateFontForDevice(FontDesc& font, const FontSpec& spec, const CDrawContext& dc) {
    FontSpecToLogFont(spec, font);
    int dpi = dc.surface ? dc.surface->PixelsPerInchY() : 96;
    // The divisor is ten times 72, so the record's height counts as tenths of a point: 100 at 96
    // dots per inch gives 9600 / 720 = 13.33 and a height of -13.
    font.height = -fn_MulDiv(font.height, dpi, 720);
}

FontDesc GetCurrentFontObject(const CDrawContext& dc) {
    return dc.surface ? dc.surface->GetFont() : platform::DefaultFont();
}

// Puts the original font back before choosing another, so that previous_ stays the font the
// surface had before the first Select and Release can restore it. Both calls have to get a context
// on the same surface, since it isn't remembered here.
void FontSelector::Select(CDrawContext& dc, const FontSpec& spec) {
    if (!dc.surface) return;
    if (active_ && spec.height == height && spec.face == face && spec.style == style) return;
    if (active_) dc.surface->SetFont(previous_);
    created_ = CreateFontFromSpec(spec);
    previous_ = dc.surface->SetFont(created_);
    active_ = true;
    height = spec.height;
    face = spec.face;
    style = spec.style;
    color = spec.color;
}

void FontSelector::Release(CDrawContext& dc) {
    if (!active_) return;
    if (dc.surface) dc.surface->SetFont(previous_);
    active_ = false;
}

// ---- heights ---------------------------------------------------------------------------------

int PointsToLogicalHeight(int points) { return -fn_MulDiv(points, fn_ScreenPixelsPerInchY(), 72); }

int LogicalHeightToPoints(int height) {
    if (height >= 0) return height;
    return fn_MulDiv(-height, 72, fn_ScreenPixelsPerInchY());
}

int SystemFontHeight() {
    // Measured, because the desktop states its font by character height while
    // the default text height derives from the cell height.
    platform::Application* application = platform::Application::Instance();
    if (!application) return 16;
    // The desktop's font stays while the program runs, and measuring it
    // loads and shapes a font: a first start asks for it dozens of times.
    static std::mutex lock;
    static const platform::Application* measuredFor = nullptr;
    static int measured = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (measuredFor == application) return measured;
    platform::Image image(1, 1);
    auto surface = platform::CreateImageSurface(image);
    // This fallback isn't cached, so a later call tries to measure again.
    if (!surface) return 16;
    surface->SetFont(platform::DefaultFont());
    const int height = surface->GetTextMetrics().height;
    measured = height > 0 ? height : 16;
    measuredFor = application;
    return measured;
}

// options serves as the face filter. The pages edit spec itself, and a cancelled font page puts
// the loaded record back.
int ShowFontDialog(platform::Window* parent, FontSpec& spec, unsigned options) {
    // The font page keeps the text's direction and leaves the colour to the
    // colour page, which writes the record's colour byte.
    shell::CFontProp sheet(parent, &spec, static_cast<int>(options), &spec.color, nullptr);
    return sheet.DoModal() == platform::dlgid::Ok ? 1 : 0;
}

// ---- measurement ------------------------------------------------------------------------------

int CDrawContext::GetTextWidth(const char* text) const {
    if (!surface || !text || !*text) return 0;
    return surface->GetTextExtent(text).cx;
}

bool CDrawContext::GetTextMetrics(platform::TextMetrics& out) const {
    // Reset first, so that a false return still leaves defaults in out; GetLineHeight and
    // MeasureTextBlock rely on this and don't look at the result.
    out = platform::TextMetrics{};
    if (!surface) return false;
    out = surface->GetTextMetrics();
    return true;
}

int CDrawContext::GetLineHeight() const {
    platform::TextMetrics m;
    GetTextMetrics(m);
    return m.height + m.externalLeading;
}

int CDrawContext::MeasureTextBlock(const char* text, Rect& r, int lineHeight) const {
    if (!text) {
        r = Rect{};
        return 0;
    }
    if (lineHeight == 0) {
        platform::TextMetrics m;
        GetTextMetrics(m);
        lineHeight = m.height;
    }
    std::string_view rest(text);
    // A text with a '\r' in it is split at '\r', and a '\n' right after one is swallowed, so
    // "ab\r\ncd" is two lines. A break at the end adds an empty line, and an empty text counts as
    // one line.
    char breakChar = rest.find('\r') != std::string_view::npos ? '\r' : '\n';
    int lines = 0;
    int widest = 0;
    for (;;) {
        size_t end = rest.find(breakChar);
        std::string_view line = rest.substr(0, end);
        ++lines;
        if (surface && !line.empty()) widest = std::max(widest, surface->GetTextExtent(line).cx);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
        if (breakChar == '\r' && !rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    }
    r.bottom = r.top + lineHeight * lines;
    r.right = r.left + widest + (lines > 1 ? 5 : 0);
    return lineHeight * lines;
}

// On entry r.left and r.top are the anchor point. The edges may run backwards: with x 10, y 50,
// width 30 and height 12, level text gives 10, 38, 41, 51, but the 90 degree case gives 10, 50,
// 22, 19, whose bottom lies above its top.
void CDrawContext::GetRotatedTextRect(const char* text, int style, Rect& r) const {
    int x = r.left;
    int y = r.top;
    Rect block{x, y, x, y};
    int a = MeasureTextBlock(text, block, 0);
    int w = block.Width();
    if (style & kFontRotate180) {
        r = Rect{x - 1, y - a, x - w, y};
    } else if (style & kFontRotate90) {
        r = Rect{x, y, x + a, y - w - 1};
    } else if (style & kFontRotate270) {
        r = Rect{x, y, x - a, y + w + 1};
    } else {
        r = Rect{x, y - a, x + w + 1, y + 1};
    }
}
