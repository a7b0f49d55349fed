// Circuit files of the line-oriented fourth- and fifth-generation layouts: the input is read
// as a circuit file (hidden, silent) and, when it reads, written again both in
// that layout and in the current one, and the old-layout copy read back, so
// that the reader, both writers and the reader of what the writer made all see
// what a damaged file can hold.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/oldcircuit.h"
#include "fuzz/fuzz_support.h"

namespace {

int oldcircuit_Read(CCirDoc* document, const std::string& path) {
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath;
    const int code = ReadCircuitFile(document, file, path.c_str(), true);
    file.Close();
    return code;
}

// Fourth-generation files are refused by the ordinary open until they can be
// converted; their layout is read here directly.
int oldcircuit_ReadFourth(CCirDoc* document, const std::string& path) {
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath;
    int code = file.OpenText(path.c_str());
    if (!code) {
        char first[51] = {};
        code = file.ReadLine(first, sizeof first);
        file.version = ParseVersionText(first);
        if (!code) code = file.version == kCirVersion400 ? document::ReadOldCircuitFile(document, file) : kResultBadFormat;
    }
    file.Close();
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        InstallCircuitDocument();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::WriteScratchFile("old.cir", data, size);
    auto document = std::make_unique<CCirDoc>();
    const bool fourth = size >= 4 && memcmp(data, "4.00", 4) == 0;
    if ((fourth ? oldcircuit_ReadFourth(document.get(), path) : oldcircuit_Read(document.get(), path)) == 0) {
        const std::string old = fuzz::ScratchDir() + "/saved_old.cir";
        if (SaveCircuitFile(document.get(), old.c_str(), kCirVersion503) == 0) {
            auto again = std::make_unique<CCirDoc>();
            oldcircuit_Read(again.get(), old);
        }
        SaveCircuitFile(document.get(), (fuzz::ScratchDir() + "/saved.cir").c_str(), kCirVersion801);
    }
    ClearPendingMessage();
    return 0;
}
