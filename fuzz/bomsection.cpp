// The "BOM" section of circuit files: the input is the section's body, put
// after a current file's header and read into a fresh document. Whatever the
// text held, the settings read are a fixed point of writing: the section
// written, read again and written again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/result.h"
#include "document/cirdoc.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/circuit_roundtrip.h"

namespace {

std::string bf_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The saved file's BOM section, or "" when it wrote none.
std::string bf_Section(const std::string& file) {
    const size_t start = file.find("[BOM]");
    if (start == std::string::npos) return {};
    const size_t end = file.find("\n[", start + 1);
    return file.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Reads the file and saves it to `saved`; false when it did not read.
bool bf_ReadAndSave(const std::string& path, const std::string& saved) {
    auto document = std::make_unique<CCirDoc>();
    int code = 0;
    {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath;
        code = ReadCircuitFile(document.get(), file, path.c_str(), true);
        file.Close();
    }
    return code == 0 && SaveCircuitFile(document.get(), saved.c_str(), kCirVersion801) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        InstallCircuitDocument();
        return true;
    }();
    (void)started;
    const std::string text = "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\nProgram=Tarnwick\r\n\r\n[BOM]\r\n" +
                             fuzz::AsText(data, size);
    const std::string path =
        fuzz::WriteScratchFile("bom.cir", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::string once = fuzz::ScratchDir() + "/once.cir", twice = fuzz::ScratchDir() + "/twice.cir";
    if (bf_ReadAndSave(path, once) && bf_ReadAndSave(once, twice)) {
        const std::string first = bf_Section(bf_Read(once));
        if (first.empty() || first != bf_Section(bf_Read(twice))) std::abort();
    }
    ClearPendingMessage();
    return 0;
}
