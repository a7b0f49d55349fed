// The digital warnings of a run: blocks of text written to the numeric
// output, counted so that DIGERRLIMIT can end them, and the texts of the
// warnings the interfaces give.
#pragma once

#include <string>

#include "digital/timing.h"

namespace digital {

class DigitalWarnings {
public:
    // Whether a further warning may be written: NOOUTMSG is off and the
    // run's count is below DIGERRLIMIT (0: no limit).
    bool Allowed(const DigitalOptions& options) const {
        return !options.noOutMsg && (options.errLimit <= 0 || count_ < options.errLimit);
    }
    // Writes the block to the numeric output as a warning and counts it.
    void Write(const std::string& text);
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

private:
    int count_ = 0;
};

// The block of an A/D interface whose input lies in none of its model's
// ranges: the part's qualified name, the node of its first pin, the voltage
// (clamped to +-100 V) and the time.
std::string AtoDHazardWarning(const std::string& part, const std::string& node, double volts, double time);

}  // namespace digital
