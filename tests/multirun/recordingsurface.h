// A drawing surface over a memory image that also records what was drawn:
// every polygon with the brush it was filled with, every line with its pen,
// every text with its font's escapement. Drawing tests check the record
// rather than guess from pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/image.h"

namespace twtest {

// Passes drawing and state calls on to an inner surface made over the public image, so pixels and
// state are real, and keeps a record on the way. LineTo, Polyline, Polygon, TextOut and
// DrawTextBox append an entry before they forward the call, with the pen, brush or font read back
// from the inner surface at that moment. Rectangles, ellipses, fills and images go to the inner
// surface alone. The record lists grow in call order and nothing here empties them, so a test that
// draws in stages clears them itself.
class RecordingSurface final : public platform::DrawSurface {
public:
    // Points are kept as the caller passed them, before the inner surface applies its mapping. A
    // line's entry also carries the brush that was set, a polygon's also the pen.
    struct Shape {
        std::vector<platform::Point> points;
        platform::BrushDesc brush;
        platform::PenDesc pen;
    };
    struct Text {
        std::string text;
        platform::Point at;
        int escapement = 0;
        platform::Size extent;  // in the font it was written in
    };

    // The inner surface is an image surface whatever kind is asked for: kind changes only the
    // answers of Kind and Technology. The monochrome flag goes into both the image and
    // IsMonochrome, so the two agree.
    RecordingSurface(int width, int height, platform::SurfaceKind kind = platform::SurfaceKind::Image,
                     bool monochrome = false)
        : image(width, height, platform::MakeColor(255, 255, 255), monochrome),
          inner_(platform::CreateImageSurface(image)),
          kind_(kind),
          monochrome_(monochrome) {}

    std::vector<Shape> polygons;
    std::vector<Shape> lines;
    std::vector<Text> texts;
    // Must stay declared above inner_: members are built in this order and destroyed in reverse,
    // so the image exists before the surface made over it and outlives it.
    platform::Image image;

    // Filled polygons whose brush is a solid colour.
    std::vector<platform::Color> FillColors() const {
        std::vector<platform::Color> out;
        // Colours come out in drawing order with duplicates kept: a solid red, a non-solid and
        // another solid red polygon give two entries, both red.
        for (const Shape& s : polygons)
            if (s.brush.style == platform::BrushStyle::Solid) out.push_back(s.brush.color);
        return out;
    }

    using Point = platform::Point;
    using Rect = platform::Rect;
    using Size = platform::Size;
    using Color = platform::Color;

    platform::SurfaceKind Kind() const override { return kind_; }
    int Technology() const override {
        // Resolution and device size still come from the image, so a surface of the printer kind
        // reports the image's pixels per inch.
        return kind_ == platform::SurfaceKind::Printer ? platform::kTechRasterPrinter : inner_->Technology();
    }
    bool IsMonochrome() const override { return monochrome_; }
    bool UsesPalette() const override { return false; }
    int PixelsPerInchX() const override { return inner_->PixelsPerInchX(); }
    int PixelsPerInchY() const override { return inner_->PixelsPerInchY(); }
    Size DeviceSize() const override { return inner_->DeviceSize(); }
    // Drawing state lives in the inner surface alone, with no copy here that could drift; after
    // RestoreState the next entry takes the pen that is then in force.
    platform::PenDesc SetPen(const platform::PenDesc& pen) override { return inner_->SetPen(pen); }
    platform::PenDesc GetPen() const override { return inner_->GetPen(); }
    platform::BrushDesc SetBrush(const platform::BrushDesc& brush) override { return inner_->SetBrush(brush); }
    platform::BrushDesc GetBrush() const override { return inner_->GetBrush(); }
    platform::FontDesc SetFont(const platform::FontDesc& font) override { return inner_->SetFont(font); }
    platform::FontDesc GetFont() const override { return inner_->GetFont(); }
    Color SetTextColor(Color c) override { return inner_->SetTextColor(c); }
    Color GetTextColor() const override { return inner_->GetTextColor(); }
    Color SetBackgroundColor(Color c) override { return inner_->SetBackgroundColor(c); }
    Color GetBackgroundColor() const override { return inner_->GetBackgroundColor(); }
    platform::BackgroundMode SetBackgroundMode(platform::BackgroundMode m) override {
        return inner_->SetBackgroundMode(m);
    }
    platform::BackgroundMode GetBackgroundMode() const override { return inner_->GetBackgroundMode(); }
    unsigned SetTextAlign(unsigned align) override { return inner_->SetTextAlign(align); }
    platform::FillMode SetFillMode(platform::FillMode mode) override { return inner_->SetFillMode(mode); }
    void SaveState() override { inner_->SaveState(); }
    bool RestoreState() override { return inner_->RestoreState(); }
    platform::MapMode SetMapMode(platform::MapMode mode) override { return inner_->SetMapMode(mode); }
    platform::MapMode GetMapMode() const override { return inner_->GetMapMode(); }
    Point SetWindowOrg(Point org) override { return inner_->SetWindowOrg(org); }
    Point SetViewportOrg(Point org) override { return inner_->SetViewportOrg(org); }
    Size SetWindowExt(Size ext) override { return inner_->SetWindowExt(ext); }
    Size GetWindowExt() const override { return inner_->GetWindowExt(); }
    Size SetViewportExt(Size ext) override { return inner_->SetViewportExt(ext); }
    Size GetViewportExt() const override { return inner_->GetViewportExt(); }
    Point LogicalToDevice(Point p) const override { return inner_->LogicalToDevice(p); }
    Point DeviceToLogical(Point p) const override { return inner_->DeviceToLogical(p); }
    void SetClipRect(const Rect& r) override { inner_->SetClipRect(r); }
    void SetClipRegion(const std::vector<Rect>& rects) override { inner_->SetClipRegion(rects); }
    void IntersectClipRect(const Rect& r) override { inner_->IntersectClipRect(r); }
    void ExcludeClipRect(const Rect& r) override { inner_->ExcludeClipRect(r); }
    void ResetClip() override { inner_->ResetClip(); }
    Rect GetClipBox() const override { return inner_->GetClipBox(); }
    Point MoveTo(Point p) override { return inner_->MoveTo(p); }
    Point GetCurrentPosition() const override { return inner_->GetCurrentPosition(); }
    void LineTo(Point p) override {
        // The start point is read before the inner LineTo moves the current position. MoveTo
        // (10,10), LineTo (20,10), LineTo (20,30) gives two entries, (10,10)-(20,10) and
        // (20,10)-(20,30); a chain is not joined into one shape.
        lines.push_back(Shape{{inner_->GetCurrentPosition(), p}, GetBrush(), GetPen()});
        inner_->LineTo(p);
    }
    void Polyline(const Point* points, int count) override {
        // One entry holds the whole run of points. They are copied, so the caller's array may go
        // afterwards; count must not be negative, and 0 records an empty shape.
        lines.push_back(Shape{std::vector<Point>(points, points + count), GetBrush(), GetPen()});
        inner_->Polyline(points, count);
    }
    void Polygon(const Point* points, int count) override {
        polygons.push_back(Shape{std::vector<Point>(points, points + count), GetBrush(), GetPen()});
        inner_->Polygon(points, count);
    }
    void PolyPolygon(const Point* points, int pointCount, const int* counts, int n) override {
        inner_->PolyPolygon(points, pointCount, counts, n);
    }
    void Rectangle(const Rect& r) override { inner_->Rectangle(r); }
    void RoundRect(const Rect& r, int w, int h) override { inner_->RoundRect(r, w, h); }
    void Ellipse(const Rect& r) override { inner_->Ellipse(r); }
    void Arc(const Rect& r, Point a, Point b) override { inner_->Arc(r, a, b); }
    void Pie(const Rect& r, Point a, Point b) override { inner_->Pie(r, a, b); }
    void Chord(const Rect& r, Point a, Point b) override { inner_->Chord(r, a, b); }
    void PolyBezier(const Point* points, int count) override { inner_->PolyBezier(points, count); }
    void SetPixel(Point p, Color c) override { inner_->SetPixel(p, c); }
    bool GetPixel(Point p, Color* c) const override { return inner_->GetPixel(p, c); }
    void FillRect(const Rect& r, const platform::BrushDesc& brush) override { inner_->FillRect(r, brush); }
    void FrameRect(const Rect& r, const platform::BrushDesc& brush) override { inner_->FrameRect(r, brush); }
    // A default argument follows the static type at the call, so this one counts for calls through
    // RecordingSurface, while calls through DrawSurface use whatever that class declares.
    void DrawImage(const Rect& dest, const platform::Image& img, const Rect& src = Rect{}) override {
        inner_->DrawImage(dest, img, src);
    }
    void TextOut(Point p, std::string_view text) override {
        // The anchor is stored as given, whatever text alignment is set. The extent is measured
        // now because another font may be selected by the time a test looks.
        texts.push_back(Text{std::string(text), p, GetFont().escapement, inner_->GetTextExtent(text)});
        inner_->TextOut(p, text);
    }
    int DrawTextBox(std::string_view text, Rect& r, unsigned flags) override {
        // Recorded first because r is a mutable reference the inner call may change. The entry is
        // added whatever flags say, and its extent is that of the text, not of the box.
        texts.push_back(Text{std::string(text), Point{r.left, r.top}, GetFont().escapement, inner_->GetTextExtent(text)});
        return inner_->DrawTextBox(text, r, flags);
    }
    Size GetTextExtent(std::string_view text) const override { return inner_->GetTextExtent(text); }
    platform::TextMetrics GetTextMetrics() const override { return inner_->GetTextMetrics(); }

private:
    std::unique_ptr<platform::DrawSurface> inner_;
    platform::SurfaceKind kind_;
    bool monochrome_;
};

}  // namespace twtest
