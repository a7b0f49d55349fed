// Shape library files: the input is a shape file in any version (its first
// byte picks the old header-less layout or the current one), read as the
// program reads it. Every shape is then unpacked and packed again and drawn
// in all orientations, and the library is written in every version it can
// be written in; what it writes in the current version must read back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "library/shapelib.h"
#include "library/shaperender.h"
#include "platform/image.h"

// Text records name any face; the toolkit keeps the fonts it made for them in
// caches that live as long as the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libfreetype\nleak:libharfbuzz\nleak:libQt6Gui\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        return true;
    }();
    (void)started;
    if (size < 1) return 0;
    const bool oldLayout = (data[0] & 1) != 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    ShapeLibrary library;
    ParseShapeLibrary(library, bytes, oldLayout, false, "fuzz.shp");

    platform::Image image(48, 48);
    auto surface = platform::CreateImageSurface(image);
    for (const auto& shape : library.shapes) {
        for (int o = 0; o < 8; ++o) {
            ShapeRenderer renderer(kDrawModeNormal, surface.get());
            DrawPackedShape(renderer, shape.get(), o, 24, 24, kDrawPlacedPart | kDrawHandles);
        }
        ShapeObjectList list;
        UnpackShapeRecords(list, *shape, 0, 0);
        ShapeRenderer editor(kDrawModeNormal, surface.get());
        DrawShapeObjects(editor, list, kDrawRecord | kDrawHandles);
        Shape copy;
        PackShapeObjects(copy, list, true);
    }
    for (int version : {10, 11, 12}) {
        ShapeLibrary back;
        ParseShapeLibrary(back, ShapeLibraryBytes(library, version), false, false, "fuzz.shp");
    }
    const std::vector<uint8_t> current = ShapeLibraryBytes(library, kShapeFileVersion);
    ShapeLibrary again;
    if (ParseShapeLibrary(again, current, false, false, "fuzz.shp") != 0) abort();
    if (ShapeLibraryBytes(again, kShapeFileVersion) != current) abort();
    return 0;
}
