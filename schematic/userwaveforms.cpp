/*
 * Keeps the single port through which user waveforms look up their files, waveform names and last
 * time points, and lets another implementation be installed in it.
 */
#include "schematic/userwaveforms.h"

#include "core/port.h"

namespace {

// Without analysis control there are no files to offer.
class uw_NoFiles final : public UserWaveformFilesPort {
public:
    std::vector<std::string> FileNames() override { return {}; }
    std::vector<std::string> WaveformNames(const std::string&) override { return {}; }
    // The output value is left untouched, so callers must test the result first.
    bool LastTimePoint(const std::string&, const std::string&, double*) override { return false; }
};

PortSlot<UserWaveformFilesPort, uw_NoFiles> uw_port{"UserWaveformFilesPort", PortFill::kAtStartup};

}  // namespace

UserWaveformFilesPort& UserWaveformFiles() { return uw_port.Get(); }
UserWaveformFilesPort* InstallUserWaveformFiles(UserWaveformFilesPort* port) { return uw_port.Install(port); }
