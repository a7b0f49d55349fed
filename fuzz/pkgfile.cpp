// Package library files: the input is a .PKG file, read as the program reads
// it (no component libraries are loaded, so every package keeps the name of
// its component). What reads is written, read and written again: the two
// texts must agree, and every row must stay within its package.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "library/packages.h"

namespace {

// Inputs that ask for this many rows in all are cut short: a few hundred
// "PinCnt=32767" lines are legal but only measure the allocator.
constexpr size_t kMaxRows = 200000;

// The file read, or null when it is refused (no text); a refusal of the
// program's own writing is a fault.
PackageFile* pkgfuzz_Read(const std::string& path, bool mustRead) {
    FreePackageTable();
    PackageFile& file = *Packages().At(AddPackageFile(path.c_str()));
    if (ReadPackageFile(file) == 0) return &file;
    if (mustRead) abort();
    FreePackageTable();
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("fuzz.pkg", data, size);
    PackageFile* read = pkgfuzz_Read(path, false);
    if (!read) return 0;
    PackageFile& file = *read;
    size_t rows = 0;
    for (const auto& p : file.packages) {
        rows += p->pins.size();
        p->ListText();
        for (PcbFormat f : {PcbFormat::kAccel, PcbFormat::kOrCad, PcbFormat::kProtel, PcbFormat::kPads})
            if (!p->FormatName(f)) abort();
    }
    if (rows > kMaxRows) {
        FreePackageTable();
        return 0;
    }
    const std::string first = PackageFileText(file);
    const std::string again = fuzz::WriteScratchFile("again.pkg", reinterpret_cast<const uint8_t*>(first.data()), first.size());
    PackageFile* back = pkgfuzz_Read(again, true);
    if (PackageFileText(*back) != first) abort();
    FreePackageTable();
    return 0;
}
