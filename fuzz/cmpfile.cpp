// Component library files: the input is a library file, read as a current
// file (.cmp) or, by its first byte, as a headerless file of the oldest
// generation, whose shape numbers go through a small old-style shape table.
// What reads is written in the current version, read and written again: the
// two writes must agree byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/result.h"
#include "fuzz/fuzz_support.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/shapelib.h"

namespace {

std::string cmpfuzz_Save(ComponentLibrary& library, const std::string& path) {
    library.path = path;
    library.RefreshWritable();
    library.fileTime = 0;
    if (SaveComponentFile(&library, kCmpVersionCurrent)) return std::string();
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) abort();
    std::string bytes;
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, in)) > 0;) bytes.append(block, n);
    fclose(in);
    return bytes;
}

// Shapes 1 to 4 by number, and a gap at 3, as an old shape file leaves them.
ShapeLibrary& cmpfuzz_OldShapes() {
    static ShapeLibrary library;
    if (library.shapes.empty()) {
        for (const char* name : {"Resistor", "Capacitor", "Diode", "Opamp"}) library.AddShape(name);
        library.oldIndex = {nullptr, library.shapes[0].get(), library.shapes[1].get(), nullptr,
                            library.shapes[3].get()};
    }
    return library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool headerless = size >= 2 && (data[0] == 13 || data[0] == 14) && data[1] == 0;
    const std::string path = fuzz::WriteScratchFile(headerless ? "COMPLIB.LIB" : "input.cmp", data, size);
    ComponentLibrary library;
    if (LoadComponentFile(&library, path.c_str(), false, &cmpfuzz_OldShapes()) == 0) {
        library.BuildNameIndex();
        for (ComponentDef* d = library.First(); d; d = d->Next()) FindInLibrary(&library, d->Name(), nullptr, true);
        const std::string first = cmpfuzz_Save(library, fuzz::ScratchDir() + "/first.cmp");
        ComponentLibrary again;
        if (LoadComponentFile(&again, (fuzz::ScratchDir() + "/first.cmp").c_str(), false) != 0) abort();
        const std::string second = cmpfuzz_Save(again, fuzz::ScratchDir() + "/second.cmp");
        if (first != second) abort();
    }
    ClearPendingMessage();
    return 0;
}
