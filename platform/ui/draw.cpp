// DrawSurface over QPainter, and the conversions between our drawing types and Qt's.
#include "platform/draw.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/draw_qt.h"
#include "platform/image.h"

namespace platform {

namespace {

// Device pixels are whole numbers: logical coordinates are rounded after
// mapping, and kept far enough inside the int range that sums of them (sizes,
// pen offsets) cannot overflow.
int draw_Round(double v) {
    // This is 536870912: three such values still add up within an int, four would not.
    constexpr double kLimit = 1 << 29;
    if (!(v > -kLimit)) return -(1 << 29);  // also NaN
    if (v > kLimit) return 1 << 29;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::lround(v));
}

Color draw_ToMono(Color c) {
    // The weights add up to 100. Pure green gives 255 * 59 / 100 = 150 and turns white; pure red
    // gives 76 and turns black.
    int lum = (RedOf(c) * 30 + GreenOf(c) * 59 + BlueOf(c) * 11) / 100;
    return lum >= 128 ? MakeColor(255, 255, 255) : MakeColor(0, 0, 0);
}

// On/off lengths in pen widths of the built-in styles. A one-pixel pen uses the
// long pixel pattern so that dots and dashes stay visible at screen scale.
std::vector<double> draw_StyleDashes(PenStyle style, bool thin) {
    switch (style) {
    // Entries alternate between on and off. A dashed pen 4 pixels wide with 3, 1 draws 12 pixels
    // and leaves 4.
    case PenStyle::Dash: return thin ? std::vector<double>{18, 6} : std::vector<double>{3, 1};
    case PenStyle::Dot: return thin ? std::vector<double>{3, 3} : std::vector<double>{1, 1};
    case PenStyle::DashDot: return thin ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3, 1, 1, 1};
    case PenStyle::DashDotDot:
        return thin ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3, 1, 1, 1, 1, 1};
    // An empty list means no dashes, which callers take as an unbroken line.
    default: return {};
    }
}

Qt::BrushStyle draw_HatchToQt(HatchStyle h) {
    switch (h) {
    case HatchStyle::Horizontal: return Qt::HorPattern;
    case HatchStyle::Vertical: return Qt::VerPattern;
    case HatchStyle::DownwardDiagonal: return Qt::FDiagPattern;
    case HatchStyle::UpwardDiagonal: return Qt::BDiagPattern;
    case HatchStyle::Cross: return Qt::CrossPattern;
    case HatchStyle::DiagonalCross: return Qt::DiagCrossPattern;
    }
    return Qt::HorPattern;
}

// Text as Qt wants it; line breaks in CR LF, CR or LF form become LF.
QString draw_NormaliseBreaks(const QString& s) {
    QString out = s;
    // The pair has to go first; replaced singly, its CR and LF would become two line breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QChar('\r'), QChar('\n'));
    return out;
}

// What SaveState copies and RestoreState brings back as one value. Positions and lengths are in
// logical units, but the clip is already in device pixels, so a later change of mapping does not
// move it.
struct DrawSurfaceState {
    PenDesc pen;
    BrushDesc brush;
    FontDesc font;
    Color textColor = MakeColor(0, 0, 0);
    Color bkColor = MakeColor(255, 255, 255);
    BackgroundMode bkMode = BackgroundMode::Opaque;
    unsigned align = TextAlign::Left | TextAlign::Top;
    FillMode fillMode = FillMode::Alternate;
    MapMode mapMode = MapMode::Pixels;
    Point windowOrg;
    Point viewportOrg;
    // Both extents serve as divisors, one in each direction of the mapping, so neither may hold a
    // zero.
    Size windowExt{1, 1};
    Size viewportExt{1, 1};
    Point current;
    bool hasClip = false;
    QRegion clip;  // device pixels
};

// Holds the drawing state itself and passes it to the QPainter late. Setters record a value and
// raise a dirty flag, and the Apply and Prepare methods push what is flagged just before drawing.
// Points are mapped to device pixels here, so the painter's own transform stays the identity
// except inside TextOut.
class DrawQtSurface final : public DrawSurface {
public:
    using DrawSurface::DeviceToLogical;
    using DrawSurface::FillRect;
    using DrawSurface::LineTo;
    using DrawSurface::LogicalToDevice;
    using DrawSurface::MoveTo;
    DrawQtSurface(QPainter& painter, SurfaceKind kind, int ppiX, int ppiY, Size deviceSize, bool mono, QImage* image)
        : DrawQtSurface(&painter, nullptr, kind, ppiX, ppiY, deviceSize, mono, image) {}
    // Owns the painter (already begun on its device) and ends it with the surface.
    DrawQtSurface(std::unique_ptr<QPainter> painter, SurfaceKind kind, int ppiX, int ppiY, Size deviceSize, bool mono,
                  QImage* image)
        : DrawQtSurface(nullptr, std::move(painter), kind, ppiX, ppiY, deviceSize, mono, image) {}
    // Exactly one of external and owned is expected; with no external painter, *owned_ is
    // dereferenced. The resolutions are raised to at least 1 because AdjustIsotropic divides by
    // them.
    DrawQtSurface(QPainter* external, std::unique_ptr<QPainter> owned, SurfaceKind kind, int ppiX, int ppiY,
                  Size deviceSize, bool mono, QImage* image)
        : owned_(std::move(owned)),
          p_(external ? *external : *owned_),
          kind_(kind),
          ppiX_(std::max(1, ppiX)),
          ppiY_(std::max(1, ppiY)),
          deviceSize_(deviceSize),
          mono_(mono),
          image_(image) {
        // Only what differs is changed: on a picture every change is recorded and
        // replayed, and a replayed reset would undo the target's own settings.
        p_.save();
        if (!p_.transform().isIdentity()) p_.resetTransform();
        if (p_.hasClipping()) p_.setClipping(false);
        if (p_.testRenderHint(QPainter::Antialiasing)) p_.setRenderHint(QPainter::Antialiasing, false);
        if (p_.testRenderHint(QPainter::SmoothPixmapTransform))
            p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Equality means the hint is the wrong way round: a monochrome surface wants it off and
        // any other wants it on.
        if (p_.testRenderHint(QPainter::TextAntialiasing) == mono_)
            p_.setRenderHint(QPainter::TextAntialiasing, !mono_);
        if (p_.compositionMode() != QPainter::CompositionMode_SourceOver)
            p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        s_.font = DefaultFont();
        // The painter arrives with a pen, brush and font unknown to this class, so the first use
        // has to push them all.
        MarkDirty();
    }
    // Pairs with the save() in the constructor, so a borrowed painter gets its settings back. It
    // runs before owned_ is destroyed, while an owned painter is still active.
    ~DrawQtSurface() override { p_.restore(); }

    // The painter with this surface's clip in force, for direct use.
    QPainter& Painter() {
        ApplyClip();
        return p_;
    }
    // After someone else used the painter directly.
    void MarkDirty() {
        // The painter may now hold anyone's settings, so each flag is raised and the next drawing
        // call pushes this surface's state again.
        penDirty_ = brushDirty_ = fontDirty_ = bkDirty_ = clipDirty_ = true;
        fontCacheValid_ = false;
    }

    // --- device
    SurfaceKind Kind() const override { return kind_; }
    int Technology() const override {
        switch (kind_) {
        case SurfaceKind::Pdf:
        case SurfaceKind::Printer: return kTechRasterPrinter;
        case SurfaceKind::Picture: return kTechPicture;
        default: return kTechRasterDisplay;
        }
    }
    bool IsMonochrome() const override { return mono_; }
    bool UsesPalette() const override { return false; }
    int PixelsPerInchX() const override { return ppiX_; }
    int PixelsPerInchY() const override { return ppiY_; }
    Size DeviceSize() const override { return deviceSize_; }

    // --- state
    PenDesc SetPen(const PenDesc& pen) override {
        PenDesc old = s_.pen;
        s_.pen = pen;
        penDirty_ = true;
        return old;
    }
    PenDesc GetPen() const override { return s_.pen; }
    BrushDesc SetBrush(const BrushDesc& brush) override {
        BrushDesc old = s_.brush;
        s_.brush = brush;
        brushDirty_ = true;
        return old;
    }
    BrushDesc GetBrush() const override { return s_.brush; }
    FontDesc SetFont(const FontDesc& font) override {
        FontDesc old = s_.font;
        s_.font = font;
        fontDirty_ = true;
        fontCacheValid_ = false;
        return old;
    }
    FontDesc GetFont() const override { return s_.font; }
    // No flag is needed: PrepareText sets the painter's pen from this colour at each call.
    Color SetTextColor(Color c) override {
        Color old = s_.textColor;
        s_.textColor = c;
        return old;
    }
    Color GetTextColor() const override { return s_.textColor; }
    Color SetBackgroundColor(Color c) override {
        Color old = s_.bkColor;
        s_.bkColor = c;
        // The brush is flagged too, because a pattern brush has the background colour built into
        // its tile.
        bkDirty_ = brushDirty_ = true;
        return old;
    }
    Color GetBackgroundColor() const override { return s_.bkColor; }
    BackgroundMode SetBackgroundMode(BackgroundMode mode) override {
        BackgroundMode old = s_.bkMode;
        s_.bkMode = mode;
        bkDirty_ = true;
        return old;
    }
    BackgroundMode GetBackgroundMode() const override { return s_.bkMode; }
    unsigned SetTextAlign(unsigned align) override {
        unsigned old = s_.align;
        s_.align = align;
        return old;
    }
    FillMode SetFillMode(FillMode mode) override {
        FillMode old = s_.fillMode;
        s_.fillMode = mode;
        return old;
    }
    // Copies only the state kept here and leaves the painter alone; RestoreState therefore flags
    // everything afterwards.
    void SaveState() override { saved_.push_back(s_); }
    bool RestoreState() override {
        // More restores than saves are harmless to the state: it stays as it is and the caller
        // gets false.
        if (saved_.empty()) return false;
        s_ = saved_.back();
        saved_.pop_back();
        MarkDirty();
        return true;
    }

    // --- mapping
    MapMode SetMapMode(MapMode mode) override {
        MapMode old = s_.mapMode;
        s_.mapMode = mode;
        // Logical units to the inch. With 254 on a surface of 96 pixels per inch, 254 units span
        // 96 pixels, so one unit is a tenth of a millimetre. Zero means that the case has dealt
        // with the extents itself.
        int upi = 0;
        switch (mode) {
        case MapMode::Pixels:
            s_.windowExt = Size{1, 1};
            s_.viewportExt = Size{1, 1};
            break;
        case MapMode::LoMetric: upi = 254; break;
        case MapMode::HiMetric: upi = 2540; break;
        case MapMode::LoEnglish: upi = 100; break;
        case MapMode::HiEnglish: upi = 1000; break;
        case MapMode::Twips: upi = 1440; break;
        case MapMode::Isotropic: AdjustIsotropic(); break;
        // Keeps the extents of the previous mode until SetWindowExt or SetViewportExt changes
        // them.
        case MapMode::Anisotropic: break;
        }
        if (upi) {
            s_.windowExt = Size{upi, upi};
            // The minus sign makes logical y grow upwards: at 96 pixels per inch in LoMetric, y =
            // 254 lies 96 pixels above the origin.
            s_.viewportExt = Size{ppiX_, -ppiY_};
        }
        MappingChanged();
        return old;
    }
    MapMode GetMapMode() const override { return s_.mapMode; }
    // Moving an origin does not change the scale, so the pen width and the font stay valid and
    // nothing is flagged.
    Point SetWindowOrg(Point org) override {
        Point old = s_.windowOrg;
        s_.windowOrg = org;
        return old;
    }
    Point SetViewportOrg(Point org) override {
        Point old = s_.viewportOrg;
        s_.viewportOrg = org;
        return old;
    }
    Size SetWindowExt(Size ext) override {
        Size old = s_.windowExt;
        // Modes with a fixed scale keep their extents, and a zero is refused because the mapping
        // divides by it. The old extent is returned either way, so a caller cannot tell a refusal
        // from the result.
        if (!ScalableMode() || ext.cx == 0 || ext.cy == 0) return old;
        s_.windowExt = ext;
        if (s_.mapMode == MapMode::Isotropic) AdjustIsotropic();
        MappingChanged();
        return old;
    }
    Size GetWindowExt() const override { return s_.windowExt; }
    Size SetViewportExt(Size ext) override {
        Size old = s_.viewportExt;
        if (!ScalableMode() || ext.cx == 0 || ext.cy == 0) return old;
        s_.viewportExt = ext;
        // May shorten one side of the extent just set; GetViewportExt gives the adjusted size.
        if (s_.mapMode == MapMode::Isotropic) AdjustIsotropic();
        MappingChanged();
        return old;
    }
    Size GetViewportExt() const override { return s_.viewportExt; }
    Point LogicalToDevice(Point p) const override {
        // In LoMetric at 96 pixels per inch, with both origins at 0, the point 100,100 gives 100 *
        // 96 / 254 = 37.8, so 38,-38. The product is formed in double, where it cannot overflow an
        // int.
        return Point{draw_Round(double(p.x - s_.windowOrg.x) * s_.viewportExt.cx / s_.windowExt.cx) + s_.viewportOrg.x,
                     draw_Round(double(p.y - s_.windowOrg.y) * s_.viewportExt.cy / s_.windowExt.cy) + s_.viewportOrg.y};
    }
    Point DeviceToLogical(Point p) const override {
        // Rounding makes the way back inexact: in the same mapping device x 38 gives 100.5 and so
        // 101, not the 100 it came from.
        return Point{draw_Round(double(p.x - s_.viewportOrg.x) * s_.windowExt.cx / s_.viewportExt.cx) + s_.windowOrg.x,
                     draw_Round(double(p.y - s_.viewportOrg.y) * s_.windowExt.cy / s_.viewportExt.cy) + s_.windowOrg.y};
    }

    // --- clipping
    void SetClipRect(const Rect& r) override { SetClip(QRegion(DevRect(r))); }
    void SetClipRegion(const std::vector<Rect>& rects) override {
        // With no rectangles the region is empty but hasClip is still set, so GetClipBox returns
        // the empty Rect. That is the opposite of ResetClip, which lifts the clip.
        QRegion region;
        for (const Rect& r : rects) region += QRegion(DevRect(r));
        SetClip(region);
    }
    void IntersectClipRect(const Rect& r) override {
        QRegion rect(DevRect(r));
        SetClip(s_.hasClip ? s_.clip.intersected(rect) : rect);
    }
    void ExcludeClipRect(const Rect& r) override {
        // Something must be there to cut from, so without a clip the whole device serves as the
        // base.
        QRegion base = s_.hasClip ? s_.clip : QRegion(0, 0, deviceSize_.cx, deviceSize_.cy);
        SetClip(base.subtracted(QRegion(DevRect(r))));
    }
    void ResetClip() override {
        s_.hasClip = false;
        s_.clip = QRegion();
        clipDirty_ = true;
    }
    Rect GetClipBox() const override {
        QRect b = s_.hasClip ? s_.clip.boundingRect() : QRect(0, 0, deviceSize_.cx, deviceSize_.cy);
        if (b.isEmpty()) return Rect{};
        // Built from left plus width, because QRect's own right() is one less than the exclusive
        // edge that Rect uses.
        return DeviceToLogical(Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()});
    }

    // --- lines and shapes
    Point MoveTo(Point p) override {
        Point old = s_.current;
        s_.current = p;
        return old;
    }
    Point GetCurrentPosition() const override { return s_.current; }
    void LineTo(Point p) override {
        Point a = LogicalToDevice(s_.current);
        Point b = LogicalToDevice(p);
        // The position moves on even if the pen draws nothing, so the next LineTo starts from the
        // right place.
        s_.current = p;
        if (!PreparePen()) return;
        if (DevicePenWidth() <= 1) {
            QPolygon ends;
            ends << QPoint(a.x, a.y) << QPoint(b.x, b.y);
            ThinPolyline(ends);
            return;
        }
        p_.drawLine(QPoint(a.x, a.y), QPoint(b.x, b.y));
    }
    void Polyline(const Point* points, int count) override {
        // The current position is neither read nor moved here, unlike in LineTo.
        if (!points || count < 2 || !PreparePen()) return;
        QPolygon poly = DevPolygon(points, count);
        if (DevicePenWidth() <= 1)
            ThinPolyline(poly);
        else
            p_.drawPolyline(poly);
    }
    void Polygon(const Point* points, int count) override {
        if (!points || count < 2) return;
        PrepareShape();
        p_.drawPolygon(DevPolygon(points, count), QtFillRule());
    }
    void PolyPolygon(const Point* points, int pointCount, const int* counts, int polygons) override {
        if (!points || !counts || polygons <= 0) return;
        // Summed in a wider type so that large counts cannot wrap round. The total is checked
        // before any point is read, so the loop below stays within pointCount.
        long long total = 0;
        for (int i = 0; i < polygons; ++i) {
            if (counts[i] < 0) return;
            total += counts[i];
        }
        if (total > pointCount) return;
        QPainterPath path;
        // All parts go into one path, so the fill rule decides about overlaps: with Alternate, a
        // square inside a square is left as a hole.
        path.setFillRule(QtFillRule());
        const Point* cursor = points;
        for (int i = 0; i < polygons; ++i) {
            // A part of fewer than two points draws nothing, but the cursor still has to step over
            // it to reach the next part.
            if (counts[i] >= 2) {
                QPolygon poly = DevPolygon(cursor, counts[i]);
                // addPolygon leaves the outline open, so the first point is repeated to have the
                // pen draw the closing side.
                poly << poly.first();
                path.addPolygon(QPolygonF(poly));
            }
            cursor += counts[i];
        }
        PrepareShape();
        p_.drawPath(path);
    }
    void Rectangle(const Rect& r) override {
        PrepareShape();
        p_.drawRect(ShapeRect(r));
    }
    void RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) override {
        PrepareShape();
        // The arguments are full widths and heights of the corner ellipse, hence the halving; abs
        // drops the sign of a flipped axis.
        double rx = std::abs(ellipseWidth * ScaleX()) / 2.0;
        double ry = std::abs(ellipseHeight * ScaleY()) / 2.0;
        p_.drawRoundedRect(ShapeRect(r), rx, ry, Qt::AbsoluteSize);
    }
    void Ellipse(const Rect& r) override {
        PrepareShape();
        // As a path: a recorded picture keeps ellipses as paths, and the direct
        // ellipse rasteriser would place some pixels differently.
        QPainterPath path;
        path.addEllipse(ShapeRect(r));
        p_.drawPath(path);
    }
    void Arc(const Rect& r, Point start, Point end) override { ArcShape(0, r, start, end); }
    void Pie(const Rect& r, Point start, Point end) override { ArcShape(1, r, start, end); }
    void Chord(const Rect& r, Point start, Point end) override { ArcShape(2, r, start, end); }
    void PolyBezier(const Point* points, int count) override {
        if (!points || count < 4 || !PreparePen()) return;
        QPolygon poly = DevPolygon(points, count);
        QPainterPath path(poly[0]);
        // The first curve takes four points and each further one three, starting from the previous
        // end. Nine points give two curves, and the last two are ignored.
        for (int i = 1; i + 2 < count; i += 3) path.cubicTo(poly[i], poly[i + 1], poly[i + 2]);
        // drawPath would also fill the curve with the current brush. The flag makes the next shape
        // put that brush back.
        p_.setBrush(Qt::NoBrush);
        brushDirty_ = true;
        p_.drawPath(path);
    }
    void SetPixel(Point p, Color c) override {
        ApplyClip();
        Point d = LogicalToDevice(p);
        p_.fillRect(QRect(d.x, d.y, 1, 1), QtColor(c));
    }
    bool GetPixel(Point p, Color* c) const override {
        // Only a surface made over an image can be read. A point outside the image or the clip
        // gives false as well, and c may be null when the caller only wants that answer.
        if (!image_) return false;
        Point d = LogicalToDevice(p);
        if (d.x < 0 || d.y < 0 || d.x >= image_->width() || d.y >= image_->height()) return false;
        if (s_.hasClip && !s_.clip.contains(QPoint(d.x, d.y))) return false;
        if (c) *c = FromQColor(QColor(image_->pixel(d.x, d.y)));
        return true;
    }
    void FillRect(const Rect& r, const BrushDesc& brush) override {
        ApplyClip();
        ApplyBackground();
        // Without a pen the fill covers exactly the device rectangle. The surface's own pen and
        // brush in s_ are not changed, so the flags below bring them back.
        p_.setPen(Qt::NoPen);
        p_.setBrush(QtBrush(brush));
        penDirty_ = brushDirty_ = true;
        QRect d = DevRect(r);
        p_.drawRect(QRectF(d.x(), d.y(), d.width(), d.height()));
    }
    void FrameRect(const Rect& r, const BrushDesc& brush) override {
        QRect d = DevRect(r);
        if (d.isEmpty() || brush.style == BrushStyle::Null) return;
        ApplyClip();
        ApplyBackground();
        QBrush b = QtBrush(brush);
        // The frame is one device pixel thick at any scale. QRect's bottom() and right() are the
        // last pixels inside, so all four strips lie within the rectangle.
        p_.fillRect(QRect(d.left(), d.top(), d.width(), 1), b);
        p_.fillRect(QRect(d.left(), d.bottom(), d.width(), 1), b);
        p_.fillRect(QRect(d.left(), d.top(), 1, d.height()), b);
        p_.fillRect(QRect(d.right(), d.top(), 1, d.height()), b);
    }
    void DrawImage(const Rect& dest, const Image& image, const Rect& src) override {
        const QImage& img = ImageData(image);
        if (img.isNull()) return;
        ApplyClip();
        // An empty source stands for the whole image. The source is in image pixels, while the
        // destination is in logical units.
        QRect s = src.IsEmpty() ? img.rect() : QRect(src.left, src.top, src.Width(), src.Height());
        QRect d = DevRect(dest);
        if (d.isEmpty() || s.isEmpty()) return;
        if (mono_) {
            // Thresholded rather than dithered, and before any scaling to the destination, so each
            // source pixel becomes plain black or white.
            QImage mono = img.copy(s).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
            p_.drawImage(d, mono.convertToFormat(QImage::Format_RGB32));
        } else {
            p_.drawImage(d, img, s);
        }
    }

    // --- text
    void TextOut(Point p, std::string_view text) override {
        if (text.empty()) return;
        QString s = ToQString(text);
        PrepareText();
        const QFont& f = CurrentQFont();
        QFontMetricsF fm(f);
        // The font is already sized in device pixels, so these offsets are pixels from the anchor
        // point and need no mapping.
        double w = fm.horizontalAdvance(s);
        double dx = 0;
        switch (s_.align & TextAlign::HorizontalMask) {
        case TextAlign::Center: dx = -w / 2; break;
        case TextAlign::Right: dx = -w; break;
        default: break;
        }
        double dy = 0;
        switch (s_.align & TextAlign::VerticalMask) {
        case TextAlign::Baseline: dy = 0; break;
        case TextAlign::Bottom: dy = -fm.descent(); break;
        // drawText places the baseline, so text aligned by its top moves down by the ascent.
        default: dy = fm.ascent(); break;
        }
        Point d = LogicalToDevice(p);
        p_.save();
        // Moving the origin to the anchor makes the text turn about that point, and the alignment
        // offsets turn with it. The save and restore around this bring back the identity transform
        // that other drawing relies on.
        p_.translate(d.x, d.y);
        // The angle is in tenths of a degree, counter-clockwise, while QPainter turns clockwise,
        // hence the minus sign: 900 makes text run upwards.
        if (s_.font.escapement % 3600 != 0) p_.rotate(-s_.font.escapement / 10.0);
        p_.drawText(QPointF(std::round(dx), std::round(dy)), s);
        p_.restore();
    }
    int DrawTextBox(std::string_view text, Rect& r, unsigned flags) override {
        QString s = ToQString(text);
        int qflags = 0;
        if (flags & TextBox::Right)
            qflags |= Qt::AlignRight;
        else if (flags & TextBox::Center)
            qflags |= Qt::AlignHCenter;
        else
            qflags |= Qt::AlignLeft;
        if (flags & TextBox::SingleLine) {
            qflags |= Qt::TextSingleLine;
            if (flags & TextBox::Bottom)
                qflags |= Qt::AlignBottom;
            else if (flags & TextBox::VCenter)
                qflags |= Qt::AlignVCenter;
            else
                qflags |= Qt::AlignTop;
            // The pair is replaced first, so that it leaves one space and not two.
            s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            s.replace(QChar('\r'), QChar(' '));
            s.replace(QChar('\n'), QChar(' '));
        } else {
            qflags |= Qt::AlignTop;
            s = draw_NormaliseBreaks(s);
        }
        if (flags & TextBox::WordBreak) qflags |= Qt::TextWordWrap;
        if (flags & TextBox::ExpandTabs) qflags |= Qt::TextExpandTabs;
        if (flags & TextBox::NoClip) qflags |= Qt::TextDontClip;
        QRect d = DevRect(r);
        const QFont& f = CurrentQFont();
        // Measuring only: nothing is drawn, the left and top of r stay, and its right and bottom
        // are moved to fit the text.
        if (flags & TextBox::CalcRect) {
            QFontMetrics fm(f);
            // Without word breaks the width is unbounded, as when measuring a label.
            QRect limit(0, 0, (flags & TextBox::WordBreak) ? std::max(1, d.width()) : 1 << 20, 1 << 20);
            QRect b = s.isEmpty() ? QRect() : fm.boundingRect(limit, qflags & ~Qt::AlignVertical_Mask, s);
            int w = draw_Round(b.width() / std::abs(ScaleX()));
            int h = draw_Round(b.height() / std::abs(ScaleY()));
            // A rectangle given with right below left keeps that direction and grows leftwards.
            if (r.right >= r.left)
                r.right = r.left + w;
            else
                r.right = r.left - w;
            // Where logical y grows upwards the bottom is the smaller number: text 20 pixels high
            // in LoMetric at 96 per inch is 53 units, so top 0 gives bottom -53.
            if (ScaleY() > 0)
                r.bottom = r.top + h;
            else
                r.bottom = r.top - h;
            return h;
        }
        if (s.isEmpty()) return 0;
        PrepareText();
        QRectF bounds;
        p_.drawText(QRectF(d), qflags, s, &bounds);
        return draw_Round(bounds.height() / std::abs(ScaleY()));
    }
    Size GetTextExtent(std::string_view text) const override {
        const QFont& f = CurrentQFont();
        QFontMetrics fm(f);
        // Empty text has no width but still reports the font's height.
        int w = text.empty() ? 0 : fm.horizontalAdvance(ToQString(text));
        return Size{draw_Round(w / std::abs(ScaleX())), draw_Round(fm.height() / std::abs(ScaleY()))};
    }
    TextMetrics GetTextMetrics() const override {
        const QFont& f = CurrentQFont();
        QFontMetrics fm(f);
        double sx = std::abs(ScaleX()), sy = std::abs(ScaleY());
        TextMetrics m;
        m.ascent = draw_Round(fm.ascent() / sy);
        m.descent = draw_Round(fm.descent() / sy);
        m.height = m.ascent + m.descent;
        // The internal leading is what the cell has beyond the character height: an ascent of 12
        // and a descent of 4 with a pixel size of 13 leave 3.
        int em = f.pixelSize() > 0 ? f.pixelSize() : fm.ascent() + fm.descent();
        m.internalLeading = std::max(0, draw_Round((fm.ascent() + fm.descent() - em) / sy));
        m.externalLeading = std::max(0, draw_Round(fm.leading() / sy));
        m.averageCharWidth = draw_Round(fm.averageCharWidth() / sx);
        m.maxCharWidth = draw_Round(fm.maxWidth() / sx);
        return m;
    }

    // Logical rectangle to device pixels left..right-1, top..bottom-1.
    QRect DevRect(const Rect& r) const {
        Rect d = DrawSurface::LogicalToDevice(r);
        return QRect(d.left, d.top, std::max(0, d.Width()), std::max(0, d.Height()));
    }

private:
    bool ScalableMode() const { return s_.mapMode == MapMode::Isotropic || s_.mapMode == MapMode::Anisotropic; }
    // Device pixels per logical unit, negative on a flipped axis; code that needs a length takes
    // the absolute value.
    double ScaleX() const { return double(s_.viewportExt.cx) / s_.windowExt.cx; }
    double ScaleY() const { return double(s_.viewportExt.cy) / s_.windowExt.cy; }
    // Pen widths, dashes and font sizes are worked out from the scale, so they go stale with it.
    // The clip does not, being held in device pixels.
    void MappingChanged() {
        penDirty_ = fontDirty_ = true;
        fontCacheValid_ = false;
    }
    // Equal physical length per logical unit on both axes: the axis with the
    // larger scale gives way.
    void AdjustIsotropic() {
        Size& we = s_.windowExt;
        Size& ve = s_.viewportExt;
        // Scales are compared per inch, so unequal resolutions still give equal lengths. A window
        // of 100 by 100 and a viewport of 200 by 100 at 96 per inch give 2/96 and 1/96, so the
        // viewport's width drops to 100. Its sign is kept, and it never shrinks to zero.
        double xs = std::abs(double(ve.cx) / we.cx) / ppiX_;
        double ys = std::abs(double(ve.cy) / we.cy) / ppiY_;
        if (xs < ys) {
            int v = std::max(1, draw_Round(std::abs(double(we.cy)) * xs * ppiY_));
            ve.cy = ve.cy < 0 ? -v : v;
        } else if (ys < xs) {
            int v = std::max(1, draw_Round(std::abs(double(we.cx)) * ys * ppiX_));
            ve.cx = ve.cx < 0 ? -v : v;
        }
    }
    void SetClip(const QRegion& region) {
        s_.hasClip = true;
        s_.clip = region;
        clipDirty_ = true;
    }
    void ApplyClip() {
        if (!clipDirty_) return;
        clipDirty_ = false;
        if (s_.hasClip)
            p_.setClipRegion(s_.clip);
        else if (p_.hasClipping())
            p_.setClipping(false);
    }
    QColor QtColor(Color c) const { return ToQColor(mono_ ? draw_ToMono(c) : c); }
    Qt::FillRule QtFillRule() const { return s_.fillMode == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill; }
    int DevicePenWidth() const {
        // Zero or less asks for the thinnest line. A positive width never falls below one pixel: 3
        // units at a scale of 0.1 round to 0 and are raised to 1. Only the horizontal scale
        // counts.
        if (s_.pen.width <= 0) return 0;
        return std::max(1, draw_Round(s_.pen.width * std::abs(ScaleX())));
    }
    QPen QtPen() const {
        const PenDesc& pd = s_.pen;
        if (pd.style == PenStyle::Null) return QPen(Qt::NoPen);
        int w = DevicePenWidth();
        QPen pen(QtColor(pd.color));
        pen.setWidth(w);
        bool thin = w <= 1;
        // A one-pixel line ends short of its last point; wide pens take their caps.
        if (thin)
            pen.setCapStyle(Qt::FlatCap);
        else
            pen.setCapStyle(pd.cap == PenCap::Flat     ? Qt::FlatCap
                            : pd.cap == PenCap::Square ? Qt::SquareCap
                                                       : Qt::RoundCap);
        pen.setJoinStyle(pd.join == PenJoin::Miter   ? Qt::MiterJoin
                         : pd.join == PenJoin::Bevel ? Qt::BevelJoin
                                                     : Qt::RoundJoin);
        std::vector<double> dashes = PenDashes(w);
        if (!dashes.empty()) pen.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
        return pen;
    }
    // Dash and gap lengths of the current pen in units of its device width (pixels
    // for thin pens); empty for a solid pen.
    std::vector<double> PenDashes(int deviceWidth) const {
        const PenDesc& pd = s_.pen;
        if (pd.style != PenStyle::Custom) return draw_StyleDashes(pd.style, deviceWidth <= 1);
        std::vector<double> dashes;
        // Custom lengths are in logical units, but Qt counts dashes in pen widths: a length of 10
        // at scale 2 with a pen of 4 pixels becomes 20 / 4 = 5.
        double unit = std::max(1, deviceWidth);
        for (int len : pd.dashes) dashes.push_back(std::max(0.0, len * std::abs(ScaleX())) / unit);
        // On and off must pair up, so an odd list is run through twice: 5, 2, 3 becomes 5 on, 2
        // off, 3 on, 5 off, 2 on, 3 off.
        if (dashes.size() % 2) {
            std::vector<double> twice = dashes;
            dashes.insert(dashes.end(), twice.begin(), twice.end());
        }
        double total = 0;
        for (double d : dashes) total += d;
        // A pattern without any length could not advance, so the line is drawn solid.
        if (total <= 0) dashes.clear();
        return dashes;
    }
    // One-pixel lines are rasterised here rather than by the toolkit, whose aliased
    // lines keep the last point and drop the first when drawn leftward or upward.
    // The program relies on "first point in, last point out" in every direction, so
    // that lines meeting end to end neither overlap nor leave a gap, and dashes run
    // on round the corners of a polyline.
    //
    // A segment far longer than the device is first cut to the part that can
    // show, the dash pattern stepped on over what was cut away, so that a line
    // to a point far off the device costs no more than one across it.
    void ThinPolyline(const QPolygon& poly) {
        const std::vector<double> dashes = PenDashes(1);
        // Pixels of the dashes and of the gaps are gathered over the whole polyline, then drawn in
        // one call for each colour.
        QPolygon on, off;
        size_t dash = 0;
        double run = 0;
        double pattern = 0;
        for (double d : dashes) pattern += d;
        auto skip = [&](double steps) {
            if (pattern <= 0) return;
            // Whole repeats change nothing, so only the remainder is walked: with 18, 6 from the
            // start, 100 steps leave 100 - 4 * 24 = 4, which is 4 pixels into the first dash. The
            // guard ends the loop even if rounding keeps a small rest alive.
            steps = std::fmod(steps, pattern);
            for (size_t guard = 0; steps > 0 && guard <= 2 * dashes.size(); ++guard) {
                const double left = dashes[dash] - run;
                if (steps < left) {
                    run += steps;
                    return;
                }
                steps -= left;
                run = 0;
                dash = (dash + 1) % dashes.size();
            }
        };
        // For a device of 800 by 600 this is 4 * 1400 + 4096 = 9696 pixels. Shorter segments are
        // walked in full, and the painter's clipping deals with what falls outside.
        const long long reach = 4LL * (deviceSize_.cx + deviceSize_.cy) + 4096;
        for (int i = 0; i + 1 < poly.size(); ++i) {
            int x = poly[i].x(), y = poly[i].y();
            int x1 = poly[i + 1].x(), y1 = poly[i + 1].y();
            // The longer axis gives the number of pixels the walk below plots, so it is also how
            // far the dash pattern has to advance.
            const long long length = std::max(std::llabs(1LL * x1 - x), std::llabs(1LL * y1 - y));
            if (length > reach) {
                // Liang-Barsky against the device, two pixels to spare.
                const double bx0 = -2, by0 = -2, bx1 = deviceSize_.cx + 2.0, by1 = deviceSize_.cy + 2.0;
                const double ddx = double(x1) - x, ddy = double(y1) - y;
                double t0 = 0, t1 = 1;
                bool visible = true;
                // The entries stand for the left, right, top and bottom edges. A negative p means
                // the line enters across that edge and raises t0; a positive one means it leaves
                // and lowers t1. Once t0 passes t1 no part is inside.
                const double p[4] = {-ddx, ddx, -ddy, ddy};
                const double q[4] = {x - bx0, bx1 - x, y - by0, by1 - y};
                for (int k = 0; k < 4 && visible; ++k) {
                    // The line runs parallel to this edge, so it is either wholly on the inner
                    // side or wholly out of sight.
                    if (p[k] == 0) {
                        visible = q[k] >= 0;
                    } else {
                        const double t = q[k] / p[k];
                        if (p[k] < 0) t0 = std::max(t0, t);
                        else t1 = std::min(t1, t);
                        visible = t0 <= t1;
                    }
                }
                if (!visible) {
                    // An unseen segment still uses up its share of the pattern, so the dashes of
                    // the next one start in step.
                    skip(double(length));
                    continue;
                }
                // On an 800 by 600 device a level line from x -20000 to 20000 has t0 = 19998 /
                // 40000 and t1 = 20802 / 40000. The pattern skips 19998 steps and the walk runs
                // from -2 to 802.
                skip(t0 * double(length));
                const int nx = int(std::lround(x + t0 * ddx)), ny = int(std::lround(y + t0 * ddy));
                if (t1 < 1) {
                    x1 = int(std::lround(x + t1 * ddx));
                    y1 = int(std::lround(y + t1 * ddy));
                }
                x = nx;
                y = ny;
            }
            const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
            const int dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
            // Integer error walk in the manner of Bresenham; dy is held negative, so a single
            // error term serves all directions.
            int err = dx + dy;
            // Stops on reaching the end without plotting it: from 0,0 to 3,0 the pixels are 0, 1
            // and 2. A segment of no length therefore plots nothing.
            while (x != x1 || y != y1) {
                (dashes.empty() || dash % 2 == 0 ? on : off) << QPoint(x, y);
                // run counts the pixels spent in the current entry and dash says which entry it
                // is; even entries are drawn and odd ones are gaps. With 3, 3 the fourth pixel is
                // the first of the gap.
                if (!dashes.empty() && ++run >= dashes[dash]) {
                    run = 0;
                    dash = (dash + 1) % dashes.size();
                }
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
        }
        QPen dot(QtColor(s_.pen.color));
        dot.setWidth(1);
        dot.setCapStyle(Qt::SquareCap);
        p_.setPen(dot);
        if (!on.isEmpty()) p_.drawPoints(on);
        // Gaps are painted in the background colour only in opaque mode; otherwise what lies below
        // shows through.
        if (!off.isEmpty() && s_.bkMode == BackgroundMode::Opaque) {
            dot.setColor(QtColor(s_.bkColor));
            p_.setPen(dot);
            p_.drawPoints(off);
        }
        // The painter still holds the pen used for the points, so the surface's own pen must be
        // set again before the next shape.
        penDirty_ = true;
    }
    QBrush QtBrush(const BrushDesc& bd) const {
        switch (bd.style) {
        case BrushStyle::Null: return QBrush(Qt::NoBrush);
        case BrushStyle::Solid: return QBrush(QtColor(bd.color));
        case BrushStyle::Hatch: return QBrush(QtColor(bd.color), draw_HatchToQt(bd.hatch));
        case BrushStyle::Pattern: {
            QImage tile(8, 8, QImage::Format_RGB32);
            QRgb on = QtColor(bd.color).rgb(), off = QtColor(s_.bkColor).rgb();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) tile.setPixel(x, y, (bd.pattern[y] & (0x80 >> x)) ? on : off);
            return QBrush(tile);
        }
        }
        return QBrush(Qt::NoBrush);
    }
    void ApplyBackground() {
        if (!bkDirty_) return;
        bkDirty_ = false;
        p_.setBackgroundMode(s_.bkMode == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
        p_.setBackground(QBrush(QtColor(s_.bkColor)));
    }
    // False when the pen draws nothing.
    bool PreparePen() {
        ApplyClip();
        ApplyBackground();
        if (penDirty_) {
            p_.setPen(QtPen());
            penDirty_ = false;
        }
        return s_.pen.style != PenStyle::Null;
    }
    // The result of PreparePen is ignored on purpose: with a null pen the painter gets no outline,
    // but the fill is still wanted.
    void PrepareShape() {
        PreparePen();
        if (brushDirty_) {
            p_.setBrush(QtBrush(s_.brush));
            brushDirty_ = false;
        }
    }
    void PrepareText() {
        ApplyClip();
        ApplyBackground();
        p_.setPen(QPen(QtColor(s_.textColor)));
        // Text is drawn with the painter's pen, so the line pen has been displaced and has to be
        // set again.
        penDirty_ = true;
        if (fontDirty_) {
            p_.setFont(CurrentQFont());
            fontDirty_ = false;
        }
    }
    const QFont& CurrentQFont() const {
        // Measuring methods are const and use the font too, so the converted font is cached in
        // mutable members. A new font or scale clears the valid flag, and so does MarkDirty.
        if (!fontCacheValid_) {
            FontDesc fd = s_.font;
            if (fd.height == 0) {
                // The default height is in pixels of a 96-per-inch screen.
                int h = DefaultFont().height;
                // A default height of -12 at 192 pixels per inch and scale 1 becomes -24. A result
                // rounded to 0 would count as no height given, hence the -1 below.
                fd.height = draw_Round(h * double(ppiY_) / 96.0 / std::abs(ScaleY()));
                if (fd.height == 0) fd.height = -1;
            }
            fontCache_ = ToQFont(fd, std::abs(ScaleY()));
            if (mono_) fontCache_.setStyleStrategy(QFont::NoAntialias);
            fontCacheValid_ = true;
        }
        return fontCache_;
    }
    // Outlined shapes cover left..right-1: the pen's centre line runs one pixel
    // inside the right and bottom edges; without a pen the fill reaches them.
    QRectF ShapeRect(const Rect& r) const {
        QRect d = DevRect(r);
        if (s_.pen.style == PenStyle::Null) return QRectF(d.x(), d.y(), d.width(), d.height());
        // A rectangle 10 pixels wide gets an outline box of 9, so a one-pixel pen covers pixels 0
        // to 9 and no more.
        return QRectF(d.x(), d.y(), std::max(0, d.width() - 1), std::max(0, d.height() - 1));
    }
    QPolygon DevPolygon(const Point* points, int count) const {
        QPolygon poly(count);
        for (int i = 0; i < count; ++i) {
            Point d = LogicalToDevice(points[i]);
            poly[i] = QPoint(d.x, d.y);
        }
        return poly;
    }
    // kind 0 arc, 1 pie, 2 chord.
    void ArcShape(int kind, const Rect& r, Point start, Point end) {
        QRectF box = ShapeRect(r);
        if (box.width() <= 0 || box.height() <= 0) return;
        QPointF c = box.center();
        // The two points only give directions from the centre; they need not lie on the ellipse.
        Point ds = LogicalToDevice(start), de = LogicalToDevice(end);
        // Angles of the rays on the unit circle the ellipse is stretched from,
        // counter-clockwise as seen on the device (y grows downwards).
        auto angle = [&](Point p) {
            double dx = (p.x - c.x()) / (box.width() / 2);
            double dy = -(p.y - c.y()) / (box.height() / 2);
            // A point at the centre has no direction and counts as angle 0.
            if (dx == 0 && dy == 0) return 0.0;
            return std::atan2(dy, dx) * 180.0 / M_PI;
        };
        double a0 = angle(ds), a1 = angle(de);
        // Brought into the range above 0 and up to 360, so the sweep is counter-clockwise: from 90
        // to 0 gives -90 and so 270. Equal angles give a full turn.
        double span = a1 - a0;
        while (span <= 0) span += 360.0;
        while (span > 360.0) span -= 360.0;
        // Qt counts angles in sixteenths of a degree, so 270 degrees become 4320.
        int qa = draw_Round(a0 * 16), qs = draw_Round(span * 16);
        if (kind == 0) {
            // An arc has no inside, so with a null pen there is nothing to draw; pie and chord go
            // on because they may still be filled.
            if (!PreparePen()) return;
            p_.drawArc(box, qa, qs);
        } else {
            PrepareShape();
            if (kind == 1)
                p_.drawPie(box, qa, qs);
            else
                p_.drawChord(box, qa, qs);
        }
    }

    // Has to stay declared before p_, which may bind to *owned_: members are initialised in the
    // order of declaration.
    std::unique_ptr<QPainter> owned_;
    QPainter& p_;
    SurfaceKind kind_;
    int ppiX_, ppiY_;
    Size deviceSize_;
    bool mono_;
    // Not owned, and null except on surfaces from CreateImageSurface; GetPixel reads from it.
    QImage* image_;
    DrawSurfaceState s_;
    std::vector<DrawSurfaceState> saved_;
    bool penDirty_ = true, brushDirty_ = true, fontDirty_ = true, bkDirty_ = true, clipDirty_ = true;
    mutable bool fontCacheValid_ = false;
    mutable QFont fontCache_;
};

// A window that hands its paint event to a callback: the widget paint path of
// RenderOffscreenWindow.
class DrawCallbackWidget final : public QWidget {
public:
    explicit DrawCallbackWidget(const std::function<void(DrawSurface&)>& paint) : paint_(paint) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        // The white ground is filled in by Qt before paintEvent runs, so the callback starts on a
        // blank sheet.
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Created after the painter and so destroyed before it, which lets the surface restore the
        // painter's state while the painter is still active.
        auto surface = CreateWidgetSurface(painter, *this);
        if (paint_) paint_(*surface);
    }

private:
    // A reference and not a copy: the function must live as long as the widget, as it does in
    // RenderOffscreenWindow.
    const std::function<void(DrawSurface&)>& paint_;
};

}  // namespace

// ---------------------------------------------------------------------------
Rect DrawSurface::LogicalToDevice(const Rect& r) const {
    // With a flipped axis the mapped corners change places, so they are sorted again to keep left
    // at or below right and top at or below bottom.
    Point a = LogicalToDevice(Point{r.left, r.top});
    Point b = LogicalToDevice(Point{r.right, r.bottom});
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rect DrawSurface::DeviceToLogical(const Rect& r) const {
    Point a = DeviceToLogical(Point{r.left, r.top});
    Point b = DeviceToLogical(Point{r.right, r.bottom});
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::unique_ptr<DrawSurface> CreatePainterSurface(QPainter& painter, SurfaceKind kind, int ppiX, int ppiY,
                                                  Size deviceSize, bool monochrome) {
    return std::make_unique<DrawQtSurface>(painter, kind, ppiX, ppiY, deviceSize, monochrome, nullptr);
}

// The size and resolution are read once, so a surface does not follow a later resize. It also
// refers to the painter and must not outlive it.
std::unique_ptr<DrawSurface> CreateWidgetSurface(QPainter& painter, QWidget& widget) {
    return std::make_unique<DrawQtSurface>(painter, SurfaceKind::Widget, widget.logicalDpiX(), widget.logicalDpiY(),
                                           Size{widget.width(), widget.height()}, false, nullptr);
}

// Null for a surface of another class. A caller that changes the painter's settings has to call
// MarkPainterUsed afterwards, or the surface goes on believing that its own are in force.
QPainter* PainterOf(DrawSurface& surface) {
    auto* qs = dynamic_cast<DrawQtSurface*>(&surface);
    return qs ? &qs->Painter() : nullptr;
}

void MarkPainterUsed(DrawSurface& surface) {
    if (auto* qs = dynamic_cast<DrawQtSurface*>(&surface)) qs->MarkDirty();
}

QRect DeviceRectOf(DrawSurface& surface, const Rect& r) {
    if (auto* qs = dynamic_cast<DrawQtSurface*>(&surface)) return qs->DevRect(r);
    Rect d = surface.LogicalToDevice(r);
    return QRect(d.left, d.top, d.Width(), d.Height());
}

// Null for an empty image or if painting cannot begin. The surface keeps both the painter and a
// pointer to the pixels, so the image must outlive it.
std::unique_ptr<DrawSurface> CreateImageSurface(Image& image) {
    if (image.IsNull()) return nullptr;
    QImage& data = ImageData(image);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&data)) return nullptr;
    return std::make_unique<DrawQtSurface>(std::move(painter), SurfaceKind::Image, image.PixelsPerInch(),
                                           image.PixelsPerInch(), image.GetSize(), image.IsMonochrome(), &data);
}

QColor ToQColor(Color c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

Color FromQColor(const QColor& c) { return MakeColor(c.red(), c.green(), c.blue()); }

QString ToQString(std::string_view text) {
    if (text.empty()) return QString();
    QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    // Stateless makes a sequence cut off at the end an error instead of being held back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion, so hasError has a meaning only afterwards. One bad
    // byte has the whole text read as Latin-1, where the single byte E9 gives é.
    QString s = decoder(bytes);
    if (decoder.hasError()) return QString::fromLatin1(bytes);
    return s;
}

QFont ToQFont(const FontDesc& fd, double pixelsPerLogical) {
    QFont f;
    if (!fd.face.empty()) f.setFamilies(QStringList{ToQString(fd.face)});
    f.setStyleHint(fd.fixedPitch ? QFont::Monospace : QFont::AnyStyle);
    f.setFixedPitch(fd.fixedPitch);
    // Qt takes weights from 1 to 1000, so values outside are brought to the nearer end.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(fd.weight, 1, 1000)));
    f.setItalic(fd.italic);
    f.setUnderline(fd.underline);
    f.setStrikeOut(fd.strikeout);
    double px = 0;
    // A negative height is the character height and is used directly; a positive one is the height
    // of the whole cell and has to be converted.
    if (fd.height < 0) {
        px = -fd.height * pixelsPerLogical;
    } else if (fd.height > 0) {
        // A cell height: find the character height whose ascent + descent fills it.
        QFont probe = f;
        // Measured once at 100 pixels and scaled: if ascent and descent come to 118 there, a cell
        // of 24 pixels gives 24 * 100 / 118 = 20.3, so 20.
        probe.setPixelSize(100);
        QFontMetricsF m(probe);
        double cell = m.ascent() + m.descent();
        px = cell > 0 ? fd.height * pixelsPerLogical * 100.0 / cell : fd.height * pixelsPerLogical;
    } else {
        px = 12 * pixelsPerLogical;
    }
    // Qt does not accept a pixel size of zero or less, so tiny fonts stop at 1.
    f.setPixelSize(std::max(1, draw_Round(px)));
    return f;
}

FontDesc FromQFont(const QFont& f) {
    FontDesc fd;
    QStringList families = f.families();
    fd.face = (families.isEmpty() ? f.family() : families.first()).toStdString();
    // A font set in points reports -1 here, so its size is converted at 96 pixels per inch: 9
    // points give 12. The height is negative so that ToQFont takes it as a character height.
    if (f.pixelSize() > 0)
        fd.height = -f.pixelSize();
    else
        fd.height = -std::max(1, draw_Round(f.pointSizeF() * 96.0 / 72.0));
    fd.weight = f.weight();
    fd.italic = f.italic();
    fd.underline = f.underline();
    fd.strikeout = f.strikeOut();
    fd.fixedPitch = f.fixedPitch();
    return fd;
}

FontDesc DefaultFont() {
    // Without an application object there is no system font to ask for, so a fixed height is used
    // and the face stays unset.
    if (!qGuiApp) {
        FontDesc fd;
        fd.height = -12;
        return fd;
    }
    return FromQFont(QGuiApplication::font());
}

PenDesc GetStockPen(StockPen which) {
    switch (which) {
    case StockPen::White: return PenDesc::Solid(MakeColor(255, 255, 255));
    case StockPen::Null: return PenDesc::Null();
    default: return PenDesc::Solid(MakeColor(0, 0, 0));
    }
}

BrushDesc GetStockBrush(StockBrush which) {
    switch (which) {
    case StockBrush::White: return BrushDesc::Solid(MakeColor(255, 255, 255));
    case StockBrush::LightGray: return BrushDesc::Solid(MakeColor(192, 192, 192));
    case StockBrush::Gray: return BrushDesc::Solid(MakeColor(128, 128, 128));
    case StockBrush::DarkGray: return BrushDesc::Solid(MakeColor(64, 64, 64));
    case StockBrush::Black: return BrushDesc::Solid(MakeColor(0, 0, 0));
    default: return BrushDesc::Null();
    }
}

Image RenderOffscreenWindow(Size size, const std::function<void(DrawSurface&)>& paint) {
    // Widgets need a full QApplication; with only a core or GUI application, or with an empty
    // size, the result is a null image.
    if (size.cx <= 0 || size.cy <= 0 || !qobject_cast<QApplication*>(QCoreApplication::instance())) return Image();
    DrawCallbackWidget widget(paint);
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size.cx, size.cy);
    // grab() runs the widget's paint event before it returns, so the callback is finished by the
    // time the pixmap is converted.
    QPixmap pixmap = widget.grab();
    return ImageFromQImage(pixmap.toImage());
}

}  // namespace platform
