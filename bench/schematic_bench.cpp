// Redrawing a schematic page of 2,000 parts (resistors, capacitors, NPN
// transistors and batteries from the shipped library, in all orientations,
// with their attribute texts) and 2,000 wires into a 1000 x 800 image: the
// whole page at zoom 4, and a window of it at zoom 1 with the grid on.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "library/shapelib.h"
#include "library/shapestartup.h"
#include "platform/app.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/pagedraw.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"

namespace {

constexpr int kColumns = 50;
constexpr int kRows = 40;  // 2,000 parts

// The initialiser of the local static runs once, on the first call, and the application object
// then lives until the program ends. Whichever benchmark comes first does the set-up, outside its
// timed loop.
void StartDrawing() {
    static std::unique_ptr<platform::Application> app = [] {
        // Qt picks its platform while the application object is built, so the variable has to be
        // set before that; the offscreen one needs no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto made = std::make_unique<platform::Application>();
        CreateProgramPalette();
        InitColorTable();
        InstallShapeLibraries();
        ShapeLibraries().LoadShapeLibrary(ShapeLibraries().AddShapeLibrary(TW_SOURCE_DIR "/data/library/Standard.shp"),
                                          false);
        InstallComponentLibraries();
        AddLibrary(TW_SOURCE_DIR "/data/library/Demo.cmp");
        LoadAllLibraries();
        return made;
    }();
}

std::unique_ptr<CCirDoc> MakePage() {
    auto doc = std::make_unique<CCirDoc>();
    doc->backgroundStyle.color = kColorWhite;
    doc->fonts.wire.color = 10;
    doc->fonts.component.color = 12;
    const char* names[] = {"Resistor", "Capacitor", "NPN", "Battery"};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            SchematicObject* part = doc->NewSchematicObject();
            part->objectKind = kObjectComponent;
            // The kind steps along rows and columns alike, so neighbours differ.
            part->definition = FindComponentByName(names[(r + c) % 4]);
            part->x1 = 10 + 10 * c;
            part->y1 = 10 + 9 * r;
            // The running part number modulo 8 picks the orientation. Row 1 starts at 50 % 8 = 2,
            // so the sequence shifts by two from one row to the next.
            part->orientation = int16_t((r * kColumns + c) % 8);
            part->page = 0;
            PartAttribute* name = SetAttribute(doc.get(), part, kAttrPart, "R1");
            // Only an attribute that was really made gets the flag; the result may be null.
            if (name) name->flags |= kAttrShowValue;
            SchematicObject* wire = doc->NewSchematicObject();
            wire->objectKind = kObjectWire;
            wire->x1 = 10 + 10 * c;
            wire->y1 = 14 + 9 * r;
            wire->x2 = 18 + 10 * c;
            wire->y2 = 14 + 9 * r;
            wire->page = 0;
        }
    return doc;
}

// Page, image and draw state are made once, so the loop times only the request, the white fill and
// DrawPage. The draw state is passed to every redraw, and what one leaves in it the next one
// finds.
void RedrawPage(benchmark::State& state, double zoom, int gridType) {
    StartDrawing();
    auto doc = MakePage();
    doc->gridType = gridType;
    platform::Image image(1000, 800);
    auto surface = platform::CreateImageSurface(image);
    // The context gets a bare pointer to the surface, which is itself made from the image;
    // declared in this order, they are destroyed in the reverse.
    CDrawContext dc(surface.get());
    SchematicDrawState draw;
    for (auto _ : state) {
        PageDrawRequest r;
        r.paneRect = platform::Rect{0, 0, 1000, 800};
        // The update area equals the pane, so each iteration asks for a full redraw.
        r.updateRect = r.paneRect;
        r.zoom = zoom;
        r.drawContext = &dc;
        r.document = doc.get();
        r.state = &draw;
        surface->FillRect(r.paneRect, platform::MakeColor(255, 255, 255));
        benchmark::DoNotOptimize(DrawPage(r));
    }
}

void BM_RedrawWholePage(benchmark::State& state) { RedrawPage(state, 4.0, kCmdNoGrid); }
void BM_RedrawWindowWithGrid(benchmark::State& state) { RedrawPage(state, 1.0, 17422); }

BENCHMARK(BM_RedrawWholePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawWindowWithGrid)->Unit(benchmark::kMillisecond);

}  // namespace
