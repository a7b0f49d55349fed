// Shapes carried by circuit files: the input is the body of a "shapedef"
// section (its first byte picks the 8.00 or the 8.01 circuit version), read
// through the circuit file reader into a fresh document with the standard
// shape library loaded, so that unknown shapes go to the import library and
// what they include is copied in. The document is then saved, which writes
// the shapes it carries back; the import library is emptied after each input.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/paths.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "fuzz/circuit_roundtrip.h"
#include "fuzz/fuzz_support.h"
#include "library/shapedef.h"
#include "library/shapelib.h"

namespace {

const std::string& StandardLibrary() {
    static const std::string path = std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        InstallCircuitDocument();
        InstallShapeDefSections();
        SetProgramDirectory(fuzz::ScratchDir().c_str());
        return true;
    }();
    (void)started;
    if (size < 1) return 0;
    std::string text = "[Main]\nFileType=CIR\nVersion=";
    text += (data[0] & 1) ? "8.00" : "8.01";
    text += "\nProgram=Tarnwick\nScreen=800,800\n\n[shapedef]\n";
    text += fuzz::AsText(data + 1, size - 1);
    const std::string path = fuzz::WriteScratchFile("shapes.cir", reinterpret_cast<const uint8_t*>(text.data()),
                                                    text.size());
    ShapeLibraryList& libraries = ShapeLibraries();
    libraries.AddShapeLibrary(StandardLibrary());
    libraries.LoadShapeLibrary(0, false);
    fuzz::ReadAndSaveCircuit(path);
    libraries.FreeAll();
    unlink((fuzz::ScratchDir() + "/import.shp").c_str());
    ClearPendingMessage();
    return 0;
}
