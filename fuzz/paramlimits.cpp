// Model parameter limits files: the input is a user.san; it is read into the
// table, written back and read again, which must give the same table.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/result.h"
#include "fuzz/fuzz_support.h"
#include "models/modeltypes.h"
#include "models/paramlimits.h"

namespace {

// Checks that a limits table survives being written and read back, comparing the lower and upper
// bound of each entry separately. Both reads land in the one shared table, so the first result is
// copied out before the second read. Any difference in entry count or in a bound aborts the run.
bool SameSide(uint8_t noneA, double a, uint8_t noneB, double b) {
    if (noneA != noneB) return false;
    // A bound marked as absent must also hold zero in both tables.
    if (noneA) return a == 0 && b == 0;
    // Written with fifteen significant digits.
    return a == b || std::abs(a - b) <= std::abs(a) * 1e-13;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartModelLayer();
    if (size > 65536) return 0;
    static const bool started = models::InitModelLimits() == 0;
    if (!started) std::abort();
    const std::string path = fuzz::WriteScratchFile("user.san", data, size);
    // The result is ignored on purpose: whatever table a refused file leaves must still
    // round-trip.
    models::ReadLimitsFileAt(path.c_str(), false);
    std::vector<models::ParamLimit> read[kModelTypeCount];
    for (int type = 0; type < kModelTypeCount; ++type) read[type] = models::ModelLimits().Blocks[type];
    const std::string written = fuzz::ScratchDir() + "/written.san";
    if (models::WriteLimitsFileAt(written.c_str()) != 0) std::abort();
    models::ReadLimitsFileAt(written.c_str(), false);
    for (int type = 0; type < kModelTypeCount; ++type) {
        const auto& again = models::ModelLimits().Blocks[type];
        // Equal sizes are established first, so one index is valid in both lists below.
        if (again.size() != read[type].size()) std::abort();
        for (size_t i = 0; i < again.size(); ++i) {
            // The tolerance is relative to the first reading: 1000 may come back off by 1e-10, but
            // 0 must return as exactly 0.
            const models::ParamLimit& a = read[type][i];
            const models::ParamLimit& b = again[i];
            if (!SameSide(a.MinNone, a.Min, b.MinNone, b.Min) || !SameSide(a.MaxNone, a.Max, b.MaxNone, b.Max))
                std::abort();
        }
    }
    ClearPendingMessage();
    return 0;
}
