/*
 * Edits an attribute's text in a box laid over a schematic pane and stores the result in the part.
 * Start records the view, pane, part, attribute and scaled font before it creates the box, because
 * RectFor measures with those members. While the user types, OnEditChanged widens the box; the end
 * of editing leads to Commit, which takes the text, destroys the box and hands the text to
 * CommitInPlaceEdit. That function also works without a circuit, but then makes no undo step and
 * no redraw.
 */
#include "schematic/attrdlg_inplace.h"

#include <algorithm>
#include <cmath>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/partnames.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/attrdlg_rules.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

std::string InPlaceAttributeValue(const PartAttribute* attribute, const std::string& text) {
    // A model name is only cut here; the character filter of CleanModelName is not applied to
    // in-place text.
    if (IsModelAttribute(attribute) && text.size() > kModelNameMax) return text.substr(0, kModelNameMax);
    if (attribute && attribute->nameId == kAttrGate) return GateValue(text);
    return text;
}

bool CommitInPlaceEdit(CCirDoc* circuit, SchematicObject* part, PartAttribute* attribute, const std::string& text) {
    // The comparison is exact, so a change of case alone is still committed.
    if (!part || !attribute || text == attribute->Value()) return false;
    // The undo step opens before SetValue so that it can still take in the old text.
    if (circuit) circuit->BeginObjectChange(part, "Text change");
    attribute->SetValue(InPlaceAttributeValue(attribute, text).c_str());
    if (circuit) RecountFromPart(circuit, part);
    part->LayoutAttributeTexts();
    if (circuit) {
        circuit->OnObjectsChanged();
        circuit->RedrawMainView(8);
    }
    return true;
}

bool CInPlaceEdit::Start(CCirView& view, int pane, SchematicObject* part, PartAttribute* attribute, bool multiLine) {
    // This must come before the members are overwritten: Commit writes the old box's text through
    // part_ and attribute_. The old box is closed even if the checks below then refuse the new
    // one.
    CommitIfOpen();
    CCirDoc* doc = view.GetCirDoc();
    if (!doc || !part || !attribute || !view.IsPaneVisible(pane)) return false;
    view_ = &view;
    pane_ = pane;
    part_ = part;
    attribute_ = attribute;
    // The attribute's face and size at the pane's zoom (rounded up), upright.
    FontSpec upright = attribute->font;
    upright.style = static_cast<uint8_t>(upright.style & ~0x70);
    font_ = CreateFontFromSpec(upright);
    // The zoom is a divisor here and in RectFor, so the lower bound keeps a zero zoom from
    // dividing.
    const double zoom = std::max(view.PaneZoom(pane), 1e-6);
    if (font_.height != 0) {
        // Adding 0.99 before the cast rounds up: height -13 at zoom 2 gives 6.5 + 0.99 = 7.49, so
        // 7, and the sign is put back to give -7. A height of 0 is left as it is.
        const double scaled = std::abs(font_.height) / zoom + 0.99;
        font_.height = (font_.height < 0 ? -1 : 1) * std::max(1, static_cast<int>(scaled));
    }
    const ColorTableRow* ink = GetColorRow(attribute->font.color);
    const ColorTableRow* paper = GetColorRow(doc->backgroundStyle.color);
    return box_.Create(view, RectFor(attribute->Value()), multiLine, font_,
                       ink ? ink->color : platform::MakeColor(0, 0, 0),
                       paper ? paper->color : platform::MakeColor(255, 255, 255), attribute->Value(), this);
}

platform::Rect CInPlaceEdit::RectFor(const std::string& text) const {
    // The small image is never shown; it only supplies a surface to measure text on.
    platform::Image scratch(4, 4);
    auto surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    platform::Rect circuit;
    GetAttributeTextRect(dc, part_, attribute_, &circuit, nullptr);
    const double zoom = std::max(view_->PaneZoom(pane_), 1e-6);
    const platform::Rect pane = view_->GetPaneRect(pane_);
    const platform::Point origin = view_->PaneOrigin(pane_);
    // Floor, unlike a plain cast, rounds the same way on both sides of the origin: with origin 10
    // and zoom 2, 31 gives 10 and 7 gives -2.
    auto x = [&](int c) { return pane.left + static_cast<int>(std::floor((c - origin.x) / zoom)); };
    auto y = [&](int c) { return pane.top + static_cast<int>(std::floor((c - origin.y) / zoom)); };
    platform::Rect r{x(circuit.left), y(circuit.top), x(circuit.right), y(circuit.bottom + 1)};
    // The typed text in the box's font decides the width; a text height more
    // leaves room for the caret, and the frame takes a few pixels round it.
    surface->SetFont(font_);
    const platform::TextMetrics metrics = surface->GetTextMetrics();
    int width = 0, lines = 0;
    size_t start = 0;
    // The <= gives an empty text one line and counts the empty line after a final break: "a\n" has
    // size 2, so start takes the values 0 and 2 and lines ends at 2.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        width = std::max(width, surface->GetTextExtent(text.substr(start, end - start).c_str()).cx);
        ++lines;
        start = end + 1;
    }
    const bool multiLine = box_.Exists() ? box_.MultiLine() : false;
    if (!multiLine) r.left -= metrics.height / 3;
    r.right = std::max(r.right, r.left + width) + metrics.height;
    r.bottom = std::max(r.bottom, r.top + lines * metrics.height) + (multiLine ? metrics.height : 0);
    r.top -= 3;
    r.bottom += 2;
    const platform::Rect client = view_->ClientRect();
    // The box stops at the view's right edge but stays at least one text height wide, even when it
    // starts beyond that edge.
    if (r.right > client.right) r.right = std::max(r.left + metrics.height, client.right);
    return r;
}

void CInPlaceEdit::OnEditChanged(platform::ChildEdit& edit) {
    if (edit.MultiLine() || committing_) return;
    const platform::Rect needed = RectFor(edit.Text());
    const platform::Rect now = edit.GetRect();
    // Only the right edge moves, and only outwards, so deleting text does not shrink the box.
    if (now.Width() < needed.Width()) edit.Move(platform::Rect{now.left, now.top, now.left + needed.Width(), now.bottom});
}

void CInPlaceEdit::OnEditEnd(platform::ChildEdit&) { Commit(); }

void CInPlaceEdit::CommitIfOpen() {
    if (box_.Exists()) Commit();
}

void CInPlaceEdit::Commit() {
    // Destroying the box moves the focus, which would end the editing again.
    if (committing_ || !box_.Exists()) return;
    committing_ = true;
    // The text has to be read while the box still exists.
    const std::string text = box_.Text();
    box_.Destroy();
    CCirDoc* doc = view_ ? view_->GetCirDoc() : nullptr;
    if (doc && CommitInPlaceEdit(doc, part_, attribute_, text)) view_->Invalidate();
    // The pointers are dropped so that none is kept to a part that may be deleted before the next
    // Start.
    part_ = nullptr;
    attribute_ = nullptr;
    committing_ = false;
}
