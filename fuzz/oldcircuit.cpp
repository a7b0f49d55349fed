// Circuit files of the line-oriented fifth-generation layout: the input is read
// as a circuit file (hidden, silent) and, when it reads, written again both in
// that layout and in the current one, and the old-layout copy read back, so
// that the reader, both writers and the reader of what the writer made all see
// what a damaged file can hold.
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "fuzz/fuzz_support.h"

namespace {

int oldcircuit_Read(CCirDoc* document, const std::string& path) {
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath;
    const int code = ReadCircuitFile(document, file, path.c_str(), true);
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
    if (oldcircuit_Read(document.get(), path) == 0) {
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
