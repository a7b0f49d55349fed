// What the circuit-file harnesses do with each input: read it as a hidden,
// silent circuit, and when it reads, save it again, so that both the readers
// and the writers of every section see what a damaged file can hold.
#pragma once

#include <memory>
#include <string>

#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline void ReadAndSaveCircuit(const std::string& path) {
    auto document = std::make_unique<CCirDoc>();
    int code = 0;
    {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath;
        code = ReadCircuitFile(document.get(), file, path.c_str(), true);
        file.Close();
    }
    if (code == 0) SaveCircuitFile(document.get(), (ScratchDir() + "/saved.cir").c_str(), kCirVersion801);
}

}  // namespace fuzz
