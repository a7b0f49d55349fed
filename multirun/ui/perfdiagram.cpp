/*
 * Draws a small explanatory picture for a performance function, looked up by index in a constant
 * table. DrawPerformanceDiagram insets a plotting area inside the frame, builds a scale that turns
 * sample values into pixels, draws the curve and then walks the function's annotation records in
 * order. The view number links two places: dg_Range picks the samples and dg_Scale::At the
 * magnification. Record order matters, since a dimension is measured from the point of the record
 * before it. The painter notes labels and counts lines as it draws, and that tally goes back to
 * the caller.
 */
#include "multirun/ui/perfdiagram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "multirun/perfunc.h"
#include "plots/ui/samplewave.h"
#include "shell/ui/colortable.h"

namespace {

constexpr int kSamples = plots::kSampleWavePoints;
constexpr double kSampleStep = 2e-8;  // the pulse's X step; a second copy follows 1 us later

// The loop's gain in dB and phase in degrees at 1e5 x 10^(0.06 k) Hz, row k:
// straight between the rows that fix the shape (the gain peaks at row 28 and
// crosses 0 dB between rows 30 and 31).
double dg_Between(const double (*anchors)[2], int count, int k) {
    // Anchors must be in ascending row order, and k must not lie below the first. The first anchor
    // at or beyond k closes the interval: gain row 24 falls between rows 20 and 28, so t = 0.5 and
    // the result is 1.2 + 0.5 * 3.107 = 2.7535. Rows past the last anchor keep its value.
    for (int i = 1; i < count; ++i) {
        if (k > anchors[i][0]) continue;
        const double t = (k - anchors[i - 1][0]) / (anchors[i][0] - anchors[i - 1][0]);
        return anchors[i - 1][1] + t * (anchors[i][1] - anchors[i - 1][1]);
    }
    return anchors[count - 1][1];
}
double dg_Gain(int k) {
    static constexpr double anchors[][2] = {{0, 0.0027}, {20, 1.2}, {28, 4.307}, {30, 0.198}, {31, -2.961}, {50, -51.91}};
    // The count is passed by hand and has to match the number of anchors above; dg_Phase does the
    // same with 5.
    return dg_Between(anchors, 6, k);
}
double dg_Phase(int k) {
    static constexpr double anchors[][2] = {{0, 0}, {20, -40}, {30, -125.79}, {35, -163.25}, {50, -178.17}};
    return dg_Between(anchors, 5, k);
}

struct Annotation {
    // Index into the sample curve. Indexes from 51 up lie in the second pulse, so 58 is sample 7
    // one period later.
    int sample;
    int placement;  // 0 right of the point, 1 centred, 2 ending at it, 1001 centred on the interval
    const char* label;
    // Bits that choose what is drawn. 0x001 is a vertical line to the point, 0x008 one up to the
    // top; 0x002 is a horizontal line to the point, 0x004 one across the frame. 0x010 and 0x100
    // are horizontal dimensions with arrows pointing outward or inward, 0x020 a vertical
    // dimension, 0x040 a label alone. 0x200, 0x400 and 0x800 select colours.
    int kinds;
    // How many text lines the label is raised above the bottom label row, so that stacked labels
    // do not collide.
    int rows;
};

// One table entry, found by the function's index; the order of kPictures must therefore follow the
// function numbering.
struct FunctionPicture {
    const char* caption;
    // 0 shows one pulse at normal scale, 1, 2, 3 and 5 widen part of it, 6 fits two pulses and 7
    // stretches it vertically.
    int view;
    Annotation records[6];
    // Records in use; the drawing loop stops here, so this must be raised when a record is added.
    int count;
};

// Per function: its caption, view and annotation records.
constexpr FunctionPicture kPictures[kPerformanceFunctionCount] = {
    {"Finds DX from Y=LOW to Y=HIGH", 2,
     {{6, 2, "Low", 0x402, 0}, {9, 0, "High", 0x402, 0}, {6, 2, "", 0x001, 0}, {9, 0, "", 0x001, 0},
      {6, 1001, "DX", 0x100, 0}}, 5},
    {"Finds DX from Y=HIGH to Y=LOW", 5,
     {{24, 2, "High", 0x402, 0}, {28, 0, "Low", 0x402, 0}, {24, 2, "", 0x001, 0}, {28, 0, "", 0x001, 0},
      {24, 1001, "DX", 0x100, 0}}, 5},
    {"Finds X at the N'th local Y peak", 0, {{10, 1, "N=1", 0x201, 0}, {21, 1, "N=2", 0x201, 0}, {35, 1, "N=3", 0x201, 0}}, 3},
    {"Finds Y at the N'th local Y peak", 0, {{10, 1, "N=1", 0x202, 0}, {21, 1, "N=2", 0x202, 0}, {35, 1, "N=3", 0x202, 0}}, 3},
    {"Finds X at the N'th local Y valley", 0, {{15, 1, "N=1", 0x201, 0}, {30, 1, "N=2", 0x201, 0}}, 2},
    {"Finds Y at the N'th local Y valley", 0, {{15, 1, "N=1", 0x202, 0}, {30, 1, "N=2", 0x202, 0}}, 2},
    {"Finds DY from peak to valley", 7, {{10, 1, "", 0x002, 0}, {15, 1, "", 0x002, 0}, {10, 1, "DY", 0x420, 0}}, 3},
    {"Finds Period between n'th and n+2'th midpoints", 6,
     {{7, 1, "", 0x001, 0}, {58, 1, "", 0x001, 0}, {7, 1001, "Period", 0x010, 0}, {7, 0, "N", 0x404, 0}}, 4},
    {"Finds F=1/period at pulse midpoint", 6,
     {{7, 1, "", 0x801, 1}, {58, 1, "", 0x801, 1}, {7, 1001, "Period", 0x810, 1}, {7, 1001, "F=1/Period", 0x040, 0},
      {7, 0, "N", 0x404, 0}}, 5},
    {"Finds Width at specified level", 0,
     {{7, 1, "", 0x001, 0}, {27, 1, "", 0x001, 0}, {7, 1001, "Width", 0x010, 0}, {7, 0, "Level", 0x404, 0}}, 4},
    {"Finds X at maximum Y", 0, {{10, 1, "X Value", 0x001, 0}}, 1},
    {"Finds maximum Y", 2, {{10, 1, "Y Value", 0x002, 0}}, 1},
    {"Finds X at minimum Y", 0, {{30, 1, "X Value", 0x001, 0}}, 1},
    {"Finds minimum Y", 0, {{30, 1, "Y Value", 0x002, 0}}, 1},
    {"Finds X at specified Y", 3,
     {{7, 1, "X Value", 0x001, 1}, {27, 1, "X Value", 0x001, 1}, {7, 0, "Y Level", 0x404, 0}, {7, 1, "N=1", 0x440, 0},
      {27, 1, "N=2", 0x440, 0}}, 5},
    {"Finds Y at specified X", 2, {{7, 1, "Y Value", 0x002, 0}, {7, 1, "X Level", 0x408, 0}}, 2},
    {"Finds DX from Y=YLOW to Y=YHIGH", 1,
     {{6, 1, "", 0x001, 1}, {9, 1, "", 0x001, 1}, {6, 1001, "", 0x010, 1}, {6, 0, "X Delta", 0x040, 0},
      {9, 0, "Y High", 0x404, 0}, {6, 0, "Y Low", 0x404, 0}}, 6},
    {"Finds DY from X=XLOW to X=XHIGH", 3,
     {{13, 1, "X Low", 0x408, 0}, {28, 1, "X High", 0x408, 0}, {13, 1, "", 0x002, 0}, {28, 1, "", 0x002, 0},
      {13, 1001, "Y Delta", 0x020, 1}}, 5},
    {"Finds MAX X - MIN X from Y=YLOW to Y=YHIGH", 0,
     {{15, 1, "Y Low", 0x404, 0}, {34, 1, "Y High", 0x404, 0}, {21, 1, "", 0x001, 0}, {30, 1, "", 0x001, 0},
      {15, 1001, "X Range", 0x010, 0}}, 5},
    {"Finds MAX Y - MIN Y from X=XLOW to X=XHIGH", 0,
     {{15, 1, "X Low", 0x408, 0}, {34, 1, "X High", 0x408, 0}, {21, 1, "", 0x002, 0}, {30, 1, "", 0x002, 0},
      {15, 1001, "Y Range", 0x020, 0}}, 5},
    {"Finds DY/DX AT X VALUE", 2,
     {{6, 0, "Y1", 0x802, 0}, {9, 0, "Y2", 0x802, 0}, {6, 2, "X1", 0x801, 2}, {9, 0, "X2", 0x801, 2},
      {9, 1001, "X Value", 0x408, 1}, {0, 0, "Slope=(Y2-Y1)/(X2-X1)", 0x040, 0}}, 6},
    {"Finds PH(Y) WHERE DB(Y)=0", 0, {}, 0},
};

platform::Color dg_Color(int index) {
    const ColorTableRow* row = GetColorRow(index);
    // A colour index without a table row is drawn in black.
    return row ? row->color : platform::MakeColor(0, 0, 0);
}

// The picture's coordinate frame: the samples of one view mapped into the
// plotting area.
class dg_Scale {
public:
    dg_Scale(const platform::Rect& area, int function) : area_(area), function_(function) {
        // The limits come from the first pulse, even for the view that shows two. For the phase
        // margin picture the phase values widen the Y range too, since gain and phase share one
        // axis.
        for (int i = 0; i < kSamples; ++i) {
            const double x = X(i), y = Y(i);
            xmin_ = std::min(xmin_, x), xmax_ = std::max(xmax_, x);
            ymin_ = std::min(ymin_, y), ymax_ = std::max(ymax_, y);
            if (function == kPerfPhaseMargin) ymin_ = std::min(ymin_, dg_Phase(i)), ymax_ = std::max(ymax_, dg_Phase(i));
        }
        // A flat range is widened to 1 so that At does not divide by zero.
        if (!(xmax_ > xmin_)) xmax_ = xmin_ + 1;
        if (!(ymax_ > ymin_)) ymax_ = ymin_ + 1;
    }
    // Raw sample values: the pulse (on its side for X_Range), or the gain
    // over the logarithm of the frequency.
    double X(int i) const {
        // The logarithm makes the points evenly spaced, as each row multiplies the frequency by
        // the same factor.
        if (function_ == kPerfPhaseMargin) return std::log(1e5 * std::pow(10.0, 0.06 * i));
        // Index 50 gives 50 * 2e-8 = 1e-6, and index 51 starts the second copy at that same X, so
        // the two pulses join without a gap.
        const double x = (i % kSamples) * kSampleStep + (i >= kSamples ? 1e-6 : 0.0);
        return function_ == kPerfXRange ? plots::SampleWaveValue(i % kSamples) : x;
    }
    double Y(int i) const {
        if (function_ == kPerfPhaseMargin) return dg_Gain(i);
        const double x = (i % kSamples) * kSampleStep + (i >= kSamples ? 1e-6 : 0.0);
        return function_ == kPerfXRange ? x : plots::SampleWaveValue(i % kSamples);
    }
    platform::Point At(double x, double y, int view) const {
        const double w = area_.right - area_.left, h = area_.bottom - area_.top;
        double stretch = 1;
        // The stretch has to suit the sample range in dg_Range. View 2 ends at sample 24 of 50 and
        // doubles the scale, filling 24 / 50 * 2 = 0.96 of the width; view 6 halves it so that two
        // pulses fit.
        switch (view) {
        case 1: stretch = 3; break;
        case 2: stretch = 2; break;
        case 3:
        case 5: stretch = 1.5; break;
        case 6: stretch = 0.5; break;
        default: break;
        }
        const double dx = w * stretch / (xmax_ - xmin_);
        // View 5 shows the end of the pulse, so it is anchored at the right edge and grows
        // leftwards; the other views are anchored at the left.
        const double px = view == 5 ? area_.right - (xmax_ - x) * dx : area_.left + (x - xmin_) * dx;
        const double dy = h * (view == 7 ? 1.5 : 1.0) / (ymax_ - ymin_);
        // Pixel rows grow downwards, so the largest Y lands on the top of the area.
        const double py = area_.top + (ymax_ - y) * dy;
        return {static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
    }
    platform::Point Sample(int i, int view) const { return At(X(i), Y(i), view); }

private:
    platform::Rect area_;
    int function_;
    double xmin_ = 1e300, xmax_ = -1e300, ymin_ = 1e300, ymax_ = -1e300;
};

void dg_Range(int view, int& first, int& last) {
    // Both ends are inclusive. A changed range needs a matching stretch in dg_Scale::At, or the
    // curve will overrun the area or leave part of it blank.
    first = 0;
    last = kSamples - 1;
    switch (view) {
    case 1: last = 16; break;
    case 2: last = 24; break;
    case 3: last = 33; break;
    case 5: first = 17; break;
    case 6: last = 2 * kSamples - 1; break;
    default: break;
    }
}

class dg_Painter {
public:
    dg_Painter(platform::DrawSurface& s, PerformanceDiagramPicture& picture) : s_(s), picture_(picture) {}
    void Line(platform::Point a, platform::Point b, int color) {
        platform::PenDesc pen = platform::PenDesc::Solid(dg_Color(color));
        pen.style = platform::PenStyle::Dot;
        s_.SetPen(pen);
        s_.MoveTo(a);
        s_.LineTo(b);
        // Counts dotted lines; the curves and the arrowheads are drawn without passing through
        // here.
        ++picture_.lines;
    }
    void Arrow(platform::Point tip, int dx, int color) {
        s_.SetPen(platform::PenDesc::Solid(dg_Color(color)));
        s_.SetBrush(platform::BrushDesc::Solid(dg_Color(color)));
        // dx is the pointing direction: 1 puts the base 4 pixels left of the tip, so the arrow
        // points right, and -1 points it left.
        const platform::Point p[3] = {tip, {tip.x - 4 * dx, tip.y - 2}, {tip.x - 4 * dx, tip.y + 2}};
        s_.Polygon(p, 3);
    }
    void VArrow(platform::Point tip, int dy, int color) {
        s_.SetPen(platform::PenDesc::Solid(dg_Color(color)));
        s_.SetBrush(platform::BrushDesc::Solid(dg_Color(color)));
        // Here dy = 1 points down and -1 points up.
        const platform::Point p[3] = {tip, {tip.x - 2, tip.y - 4 * dy}, {tip.x + 2, tip.y - 4 * dy}};
        s_.Polygon(p, 3);
    }
    // Writes `text` with its top left at `at`; the first `lead` characters in
    // `color`, the rest in `restColor`.
    void Text(platform::Point at, const std::string& text, int color, size_t lead = std::string::npos, int restColor = 2) {
        if (text.empty()) return;
        // The text is recorded once and whole, even when it is written in two colours below.
        picture_.labels.push_back(text);
        const std::string head = text.substr(0, std::min(lead, text.size()));
        s_.SetTextColor(dg_Color(color));
        s_.TextOut(at, head);
        if (head.size() < text.size()) {
            s_.SetTextColor(dg_Color(restColor));
            s_.TextOut({at.x + s_.GetTextExtent(head).cx, at.y}, text.substr(head.size()));
        }
    }
    int Width(const std::string& text) const { return text.empty() ? 0 : s_.GetTextExtent(text).cx; }

private:
    platform::DrawSurface& s_;
    PerformanceDiagramPicture& picture_;
};

}  // namespace

const char* PerformanceDiagramCaption(int index) {
    return index >= 0 && index < kPerformanceFunctionCount ? kPictures[index].caption : "";
}

PerformanceDiagramPicture DrawPerformanceDiagram(platform::DrawSurface& s, const platform::Rect& frame, int index) {
    PerformanceDiagramPicture picture;
    // Returning before SaveState keeps the save and restore calls paired.
    if (index < 0 || index >= kPerformanceFunctionCount) return picture;
    s.SaveState();
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    s.FrameRect(frame, platform::BrushDesc::Solid(dg_Color(0)));
    const platform::TextMetrics tm = s.GetTextMetrics();
    // At least 1, so that the insets and label rows do not collapse when the font reports no
    // height.
    const int L = std::max(1, tm.height + tm.externalLeading);
    platform::Rect area = frame;
    area.right -= 3;
    area.left += index == kPerfXRange ? 4 * L : L;
    area.top += index == kPerfXRange ? 3 : L;
    area.bottom -= index == kPerfPhaseMargin ? L : 2 * L;
    const FunctionPicture& f = kPictures[index];
    const dg_Scale scale(area, index);
    dg_Range(f.view, picture.firstSample, picture.lastSample);
    dg_Painter paint(s, picture);

    std::vector<platform::Point> line;
    for (int i = picture.firstSample; i <= picture.lastSample; ++i) line.push_back(scale.Sample(i, f.view));
    s.SetPen(platform::PenDesc::Solid(dg_Color(0)));
    s.Polyline(line.data(), static_cast<int>(line.size()));

    if (index == kPerfPhaseMargin) {
        std::vector<platform::Point> phase;
        for (int i = 0; i < kSamples; ++i) phase.push_back(scale.At(scale.X(i), dg_Phase(i), 0));
        s.Polyline(phase.data(), static_cast<int>(phase.size()));
        // Index 35 is also sample 35, because this function's view starts at sample 0; a view with
        // a later start would shift it.
        const platform::Point g = line[35], p = phase[35];
        paint.Text({g.x, g.y - L}, "OdB", 2);
        paint.Line(g, p, 2);
        paint.Line(p, {frame.left + 3, p.y}, 2);
        paint.Text({frame.left + 3, p.y - L}, "Phase", 2);
        paint.Text({line[0].x, line[0].y - L}, "Gain", 0);
        paint.Text(phase[0], "Phase", 0);
        // The first 14 characters, up to the equals sign, take colour 9 and the rest colour 2, the
        // colour of the phase construction lines.
        paint.Text({line[0].x, area.bottom - 2}, "Phase Margin = Phase - 180", 9, std::strlen("Phase Margin ="));
    }

    platform::Point previous = line.empty() ? platform::Point{} : line.front();
    for (int r = 0; r < f.count; ++r) {
        const Annotation& a = f.records[r];
        const platform::Point pt = scale.Sample(a.sample, f.view);
        if (!a.label) continue;
        const std::string label = a.label;
        // Line and label colours differ for 0x200, which turns just the label to colour 12: a
        // record of 0x201 has a line in 9 and text in 12.
        const int lineColor = a.kinds & 0x400 ? 12 : a.kinds & 0x800 ? 2 : 9;
        const int labelColor = a.kinds & 0x600 ? 12 : a.kinds & 0x800 ? 2 : 9;
        const int labelTop = area.bottom + L - 2 - a.rows * L;
        const int w = paint.Width(label);
        int lx = pt.x + 2;
        if (a.placement == 1) lx = pt.x - w / 2;
        if (a.placement == 2) lx = pt.x - w;
        // Centres the label between this point and the previous record's.
        if (a.placement == 1001) lx = (previous.x + pt.x) / 2 - w / 2;
        // A label near the edge stays whole.
        lx = std::max(lx, frame.left + 2);
        const int mid = labelTop + L / 2;
        size_t lead = std::string::npos;
        if (label == "F=1/Period") lead = 4;
        if (label == "Slope=(Y2-Y1)/(X2-X1)") lead = 6;
        bool onLine = false;
        if (a.kinds & (0x001 | 0x008)) {
            // An unlabelled line starts at half the text height, where the arrows of a dimension
            // with the same row value run; a labelled one starts at the label's top.
            const int from = label.empty() ? labelTop + L / 2 : labelTop;
            paint.Line({pt.x, from}, {pt.x, a.kinds & 0x008 ? area.top - L : pt.y}, lineColor);
            onLine = true;
        }
        if (a.kinds & 0x010) {
            // The two points may come in either order, as in the width picture, where record 27
            // precedes the dimension at 7.
            const int left = std::min(previous.x, pt.x), right = std::max(previous.x, pt.x);
            paint.Line({lx - 2, mid}, {left, mid}, lineColor);
            paint.Line({lx + w + 2, mid}, {right, mid}, lineColor);
            paint.Arrow({left, mid}, -1, lineColor);
            paint.Arrow({right, mid}, 1, lineColor);
            onLine = true;
        }
        if (a.kinds & 0x100) {
            const int left = std::min(previous.x, pt.x), right = std::max(previous.x, pt.x);
            // The lines sit outside the interval and the arrows point in, which leaves a narrow
            // interval clear.
            paint.Line({left - L, mid}, {left, mid}, lineColor);
            paint.Line({right + L, mid}, {right, mid}, lineColor);
            paint.Arrow({left, mid}, 1, lineColor);
            paint.Arrow({right, mid}, -1, lineColor);
            onLine = true;
        }
        if (a.kinds & 0x020) {
            // A vertical dimension stands at a fixed distance from the frame's left edge, with a
            // gap one text line high around its centre for the label.
            const int x = frame.left + L, centre = (previous.y + pt.y) / 2;
            paint.Line({x, centre - L / 2}, {x, previous.y}, lineColor);
            paint.Line({x, centre + L / 2}, {x, pt.y}, lineColor);
            paint.VArrow({x, std::min(previous.y, pt.y)}, -1, lineColor);
            paint.VArrow({x, std::max(previous.y, pt.y)}, 1, lineColor);
            paint.Text({frame.left + 2, centre - L / 2}, label, labelColor);
        } else if (a.kinds & (0x002 | 0x004)) {
            // The line begins just after the label, or at the frame's edge when there is none.
            const int right = label.empty() ? frame.left + 2 : frame.left + 2 + w + 2;
            paint.Line({right, pt.y}, {a.kinds & 0x004 ? frame.right - 2 : pt.x, pt.y}, lineColor);
            paint.Text({frame.left + 2, pt.y - L / 2}, label, labelColor);
        } else if (onLine || (a.kinds & 0x040)) {
            paint.Text({lx, labelTop}, label, labelColor, lead);
        }
        // Must come last, as the next record may measure from this point.
        previous = pt;
    }
    s.RestoreState();
    return picture;
}
