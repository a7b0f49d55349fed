// The run-value box offsets a circuit file keeps beside its schematic: the
// input is a circuit file read with the "Condition Offsets" section taken by
// the schematic side, as the program reads it, and saved again. Entries name
// parts that may not exist and carry any numbers.
#include <cstdint>
#include <string>

#include "core/result.h"
#include "document/cirdoc.h"
#include "fuzz/circuit_roundtrip.h"
#include "fuzz/fuzz_support.h"
#include "schematic/runvalues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        InstallCircuitDocument();
        InstallConditionOffsetsSection();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::WriteScratchFile("offsets.cir", data, size);
    fuzz::ReadAndSaveCircuit(path);
    ClearPendingMessage();
    return 0;
}
