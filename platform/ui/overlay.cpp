// The overlay layer of transient marks drawn over a window's content.
#include <QPainter>

#include <algorithm>

#include "platform/draw.h"
#include "platform/ui/draw_qt.h"

namespace platform {

namespace {

// Keeps a list of transient marks and paints them over whatever the window has drawn. Toggling a
// mark that is not in the list adds it, and toggling an equal one takes it out; either way the
// padded bounds of the mark go to the change callback, so that the owner can repaint that area.
// Paint then walks the list in order, later marks over earlier ones. Text boxes go through the
// surface, other shapes through its QPainter if it has one, or else through plain surface calls.
Rect ovl_MarkBounds(const OverlayMark& m) {
    if (m.points.empty()) return Rect{};
    Rect b{m.points[0].x, m.points[0].y, m.points[0].x, m.points[0].y};
    for (const Point& p : m.points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    // Room for the pen on every side and for the exclusive right/bottom edges.
    int pad = (m.invert ? 1 : std::max(1, m.pen.width)) + 1;
    // A flat line from (10,10) to (20,10) with pen width 3 has pad 4 and gives (6,6)-(24,14).
    // Without the pad its height would be zero and Notify would drop it as empty.
    return Rect{b.left - pad, b.top - pad, b.right + pad, b.bottom + pad};
}

Rect ovl_Union(const Rect& a, const Rect& b) {
    // An empty operand adds nothing, so Bounds can start from a default Rect without pulling the
    // origin into the result.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Fields not set here keep their defaults, so two calls with the same arguments build equal marks,
// which is what lets a second toggle remove the first.
OverlayMark ovl_TwoPointMark(OverlayMark::Shape shape, Point a, Point b, bool invert) {
    OverlayMark m;
    m.shape = shape;
    m.points = {a, b};
    m.invert = invert;
    return m;
}

// Two corners as the device rectangle a Rectangle call would cover.
QRect ovl_BoxOf(const OverlayMark& m) {
    // The corners may come in any order: (30,5) and (10,25) give x 10, y 5, width 20, height 20.
    int l = std::min(m.points[0].x, m.points[1].x), r = std::max(m.points[0].x, m.points[1].x);
    int t = std::min(m.points[0].y, m.points[1].y), b = std::max(m.points[0].y, m.points[1].y);
    return QRect(l, t, r - l, b - t);
}

void ovl_PaintQt(QPainter& p, const OverlayMark& m) {
    QPen pen;
    if (m.invert) {
        // Difference with white inverts what lies below, as the classic
        // exclusive-or marks did, without touching the content itself.
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        // A channel of 200 becomes 55. Width 0 is Qt's cosmetic pen, one pixel wide under any
        // transform; the mark's own pen is ignored.
        pen = QPen(Qt::white, 0);
    } else {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m.pen.style == PenStyle::Null) return;
        pen = QPen(ToQColor(m.pen.color), std::max(0, m.pen.width));
    }
    // Qt's default square caps would lengthen each dash by half a pen width at both ends and close
    // the gaps of the focus rectangle.
    pen.setCapStyle(Qt::FlatCap);
    if (m.shape == OverlayMark::Shape::FocusRect) pen.setDashPattern({1, 1});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (m.shape) {
    case OverlayMark::Shape::Line:
    case OverlayMark::Shape::Polyline: {
        QPolygon poly;
        for (const Point& pt : m.points) poly << QPoint(pt.x, pt.y);
        p.drawPolyline(poly);
        break;
    }
    case OverlayMark::Shape::Rectangle:
    case OverlayMark::Shape::FocusRect:
    case OverlayMark::Shape::Ellipse: {
        if (m.points.size() < 2) return;
        QRect box = ovl_BoxOf(m);
        if (box.width() < 1 || box.height() < 1) return;
        // A box from 10 to an exclusive 30 has width 20; its outline must run from pixel 10 to
        // pixel 29, so one is taken off both sizes.
        QRectF f(box.x(), box.y(), box.width() - 1, box.height() - 1);
        if (m.shape == OverlayMark::Shape::Ellipse)
            p.drawEllipse(f);
        else
            p.drawRect(f);
        break;
    }
    case OverlayMark::Shape::TextBox: break;  // drawn through the surface
    }
}

// Through the surface on every kind of surface: the text needs its fonts.
void ovl_PaintTextBox(DrawSurface& s, const OverlayMark& m) {
    if (m.points.size() < 2) return;
    QRect b = ovl_BoxOf(m);
    // QRect::right() is left + width - 1, so the exclusive edges are rebuilt from the width and
    // height.
    Rect r{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
    // With a null pen the frame and the text take the fill colour and do not stand out from the
    // box.
    const Color ink = m.pen.style == PenStyle::Null ? m.fill : m.pen.color;
    s.FrameRect(r, BrushDesc::Solid(ink));
    Rect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // A box two pixels wide or high is all frame, with nothing left to fill.
    if (inside.right > inside.left && inside.bottom > inside.top) s.FillRect(inside, m.fill);
    if (m.text.empty()) return;
    s.SetFont(m.font);
    s.SetTextColor(ink);
    s.SetBackgroundColor(m.fill);
    s.SetBackgroundMode(BackgroundMode::Transparent);
    s.DrawTextBox(m.text, inside, TextBox::Center | TextBox::VCenter | TextBox::SingleLine | TextBox::NoClip);
}

// Surfaces not made by this layer get plain pen drawing.
void ovl_PaintPortable(DrawSurface& s, const OverlayMark& m) {
    // There is no inversion on this path: an inverted mark comes out as a plain black outline.
    PenDesc pen = m.invert ? PenDesc::Solid(MakeColor(0, 0, 0)) : m.pen;
    if (m.shape == OverlayMark::Shape::FocusRect) {
        pen.style = PenStyle::Custom;
        pen.dashes = {1, 1};
    }
    s.SetPen(pen);
    // A null brush keeps the content inside rectangles and ellipses visible.
    s.SetBrush(BrushDesc::Null());
    if (m.shape == OverlayMark::Shape::Line || m.shape == OverlayMark::Shape::Polyline) {
        s.Polyline(m.points.data(), static_cast<int>(m.points.size()));
    } else if (m.points.size() >= 2) {
        QRect b = ovl_BoxOf(m);
        Rect r{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
        if (m.shape == OverlayMark::Shape::Ellipse)
            s.Ellipse(r);
        else
            s.Rectangle(r);
    }
}

}  // namespace

// Returns true when the mark is shown after the call. To move a mark, toggle it with its old
// values first; new values match nothing in the list and add a second mark. The callback runs
// after the list has changed, so a repaint made from it sees the new state.
bool OverlayLayer::Toggle(const OverlayMark& mark) {
    auto it = std::find(marks_.begin(), marks_.end(), mark);
    bool shown = it == marks_.end();
    if (shown)
        marks_.push_back(mark);
    else
        marks_.erase(it);
    Notify(ovl_MarkBounds(mark));
    return shown;
}

bool OverlayLayer::ToggleRect(const Rect& r, bool invert) {
    return Toggle(
        ovl_TwoPointMark(OverlayMark::Shape::Rectangle, Point{r.left, r.top}, Point{r.right, r.bottom}, invert));
}

bool OverlayLayer::ToggleLine(Point a, Point b, bool invert) {
    return Toggle(ovl_TwoPointMark(OverlayMark::Shape::Line, a, b, invert));
}

bool OverlayLayer::ToggleTextBox(const Rect& r, std::string_view text, const FontDesc& font, Color textColor,
                                 Color fill) {
    OverlayMark m =
        ovl_TwoPointMark(OverlayMark::Shape::TextBox, Point{r.left, r.top}, Point{r.right, r.bottom}, false);
    // The text colour travels as the pen colour, which ovl_PaintTextBox uses for both the frame
    // and the text.
    m.pen = PenDesc::Solid(textColor);
    m.text = std::string(text);
    m.font = font;
    m.fill = fill;
    return Toggle(m);
}

void OverlayLayer::Clear() {
    if (marks_.empty()) return;
    // Must be taken before the list is emptied; afterwards Bounds is empty and Notify would report
    // nothing.
    Rect dirty = Bounds();
    marks_.clear();
    Notify(dirty);
}

Rect OverlayLayer::Bounds() const {
    Rect b;
    for (const OverlayMark& m : marks_) b = ovl_Union(b, ovl_MarkBounds(m));
    return b;
}

void OverlayLayer::Paint(DrawSurface& surface) const {
    if (marks_.empty()) return;
    surface.SaveState();
    // Marks are held in device pixels, so the mapping and origins left by the content's drawing
    // are put aside until RestoreState.
    surface.SetMapMode(MapMode::Pixels);
    surface.SetWindowOrg(Point{});
    surface.SetViewportOrg(Point{});
    QPainter* p = PainterOf(surface);
    for (const OverlayMark& m : marks_) {
        if (m.shape == OverlayMark::Shape::TextBox) {
            ovl_PaintTextBox(surface, m);
        } else if (p) {
            // ovl_PaintQt changes the composition mode, pen and brush. Saving around each mark
            // keeps an inverted mark's difference mode from leaking into a text box drawn next
            // through the surface.
            p->save();
            p->resetTransform();
            p->setRenderHint(QPainter::Antialiasing, false);
            ovl_PaintQt(*p, m);
            p->restore();
            MarkPainterUsed(surface);
        } else {
            ovl_PaintPortable(surface, m);
        }
    }
    surface.RestoreState();
}

void OverlayLayer::Notify(const Rect& dirty) const {
    if (changed_ && !dirty.IsEmpty()) changed_(dirty);
}

}  // namespace platform
