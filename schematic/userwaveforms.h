// What the schematic editor asks of the user waveform files (.USR) that a
// User source plays: the files its FILE attribute offers, the waveforms of a
// file its EXPRESSION attribute offers, and a waveform's length for its
// characteristic curve. Analysis control owns the files and implements this;
// the composition root installs it.
#pragma once

#include <string>
#include <vector>

class UserWaveformFilesPort {
public:
    virtual ~UserWaveformFilesPort() = default;
    // The names of the waveform files in the folders of the data search path.
    virtual std::vector<std::string> FileNames() = 0;
    // The waveform labels of a file (its extension made USR, found along the
    // data search path); none when it cannot be read.
    virtual std::vector<std::string> WaveformNames(const std::string& file) = 0;
    // The last time point of a file's waveform as a transient plays it; false
    // when the file or the waveform cannot be read.
    virtual bool LastTimePoint(const std::string& file, const std::string& label, double* time) = 0;
};
UserWaveformFilesPort& UserWaveformFiles();
// Returns the implementation installed before; nullptr restores the null object.
UserWaveformFilesPort* InstallUserWaveformFiles(UserWaveformFilesPort* port);
