// A circuit without a window and an image to draw into, for the geometry,
// graphics and title block tests: parts of definitions with real shapes,
// wires, graphic objects and grid texts, and pixel counts by colour index.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "library/shape.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "shell/document.h"
#include "document/undo.h"

namespace schtest {

class Sheet {
public:
    explicit Sheet(int width = 320, int height = 240) : image(width, height) {
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        surface = platform::CreateImageSurface(image);
        dc = std::make_unique<CDrawContext>(surface.get());
        Clear();
    }
    void Clear() { image.Fill(platform::MakeColor(255, 255, 255)); }
    platform::Color Color(int index) const { return dc->GetColorValue(index); }
    bool Is(int x, int y, int index) const { return image.PixelAt(x, y) == Color(index); }
    bool IsBlank(int x, int y) const { return image.PixelAt(x, y) == platform::MakeColor(255, 255, 255); }
    // Pixels of the colour inside [left, right) x [top, bottom).
    int Count(int index, const platform::Rect& r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += Is(x, y, index);
        return n;
    }
    int Inked(const platform::Rect& r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += !IsBlank(x, y);
        return n;
    }

    platform::Image image;
    std::unique_ptr<platform::DrawSurface> surface;
    std::unique_ptr<CDrawContext> dc;
};

class Circuit {
public:
    Circuit() : doc(std::make_unique<CCirDoc>()) {}

    // A definition whose shape covers `rect` (circuit units) with pins at the
    // grid offsets.
    ComponentDef* Def(platform::Rect rect, const std::vector<std::pair<int, int>>& pins) {
        shapes.push_back(std::make_unique<Shape>());
        shapes.back()->rect = ShapeRect{rect.left, rect.top, rect.right, rect.bottom};
        ComponentDef* d = NewDef(pins);
        d->shapeLink = shapes.back().get();
        return d;
    }
    // A definition without a shape.
    ComponentDef* Bare(const std::vector<std::pair<int, int>>& pins) { return NewDef(pins); }

    SchematicObject* Part(ComponentDef* def, int x, int y, int orientation = 0, int page = 0) {
        SchematicObject* o = Object(kObjectComponent, x, y, x, y, page);
        o->definition = def;
        o->orientation = static_cast<int16_t>(orientation);
        return o;
    }
    SchematicObject* Wire(int x1, int y1, int x2, int y2, int page = 0) {
        return Object(kObjectWire, x1, y1, x2, y2, page);
    }
    SchematicObject* Graphic(int type, int x1, int y1, int x2, int y2, int line = 0, int fill = 74, int page = 0) {
        SchematicObject* o = Object(kObjectGraphic, x1, y1, x2, y2, page);
        o->graphicType = static_cast<int16_t>(type);
        o->borderColor = static_cast<uint8_t>(line);
        o->fillColor = static_cast<uint8_t>(fill);
        return o;
    }
    GridTextObject* Text(const char* text, int x, int y, int page = 0) {
        GridTextObject* t = doc->NewGridText();
        EXPECT_NE(t, nullptr);
        SetString(&t->text, text);
        t->x = x;
        t->y = y;
        t->page = page;
        return t;
    }
    SchematicObject* Object(int16_t kind, int x1, int y1, int x2, int y2, int page) {
        SchematicObject* o = doc->NewSchematicObject();
        EXPECT_NE(o, nullptr);
        o->objectKind = kind;
        o->x1 = x1;
        o->y1 = y1;
        o->x2 = x2;
        o->y2 = y2;
        o->page = page;
        return o;
    }

    // Parts point to the definitions and shapes: the circuit goes first.
    std::vector<std::unique_ptr<Shape>> shapes;
    std::vector<std::unique_ptr<ComponentDef>> defs;
    std::unique_ptr<CCirDoc> doc;

private:
    ComponentDef* NewDef(const std::vector<std::pair<int, int>>& pins) {
        defs.push_back(std::make_unique<ComponentDef>());
        ComponentDef* d = defs.back().get();
        d->type = kTypeMacro;
        d->SetName("DEF");
        if (!pins.empty()) {
            EXPECT_EQ(0, d->ResizePins(static_cast<int>(pins.size())));
        }
        for (size_t i = 0; i < pins.size(); ++i) {
            d->pins[i].x = static_cast<int16_t>(pins[i].first);
            d->pins[i].y = static_cast<int16_t>(pins[i].second);
        }
        return d;
    }
};

// Undo steps are kept only for documents with a view: a bare view stands in
// for the length of a test.
class UndoView {
public:
    explicit UndoView(CCirDoc& doc) : doc_(doc) {
        UseCircuitUndoEntries(doc);
        doc.mainView = &view_;
    }
    ~UndoView() { doc_.mainView = nullptr; }
    UndoView(const UndoView&) = delete;
    UndoView& operator=(const UndoView&) = delete;

private:
    CCirDoc& doc_;
    CMDIView view_;
};

}  // namespace schtest
