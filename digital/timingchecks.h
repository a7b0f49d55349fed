// The set-up, hold and width checks of flip-flops and latches: a violation
// is written as a "Digital Warning" block into the run's numeric output and
// counted; it never changes a node. One per run.
#pragma once

#include <cstdint>
#include <string>

#include "digital/kernel.h"

namespace digital {

// Appends one printf-formatted line of a warning block.
void AppendWarningLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

class FlipFlopTimingChecks final : public TimingCheckPort {
public:
    // The tick length the printed times are measured in; clears the count.
    void Start(double tickSeconds) {
        tick_ = tickSeconds;
        count_ = 0;
    }
    int WarningCount() const { return count_; }
    // Whether a further warning may be written (DIGERRLIMIT, NOOUTMSG).
    bool WarningAllowed(const Kernel& kernel) const override;
    void WriteWarning(const std::string& block) override;
    double TickSeconds() const override { return tick_; }

    bool Check(Kernel& kernel, int device, int parameter, uint32_t since, uint32_t now, const char* pin) override;

    // The block of one violation: "\nDigital Warning\n" and its lines.
    std::string Report(const Device& dev, int parameter, double required, double measured, double since, double now,
                       const char* pin) const;

private:
    double tick_ = 1e-9;
    int count_ = 0;
};

}  // namespace digital
