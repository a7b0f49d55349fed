// Where the plot windows save curves as named waveforms: the waveform files
// (USR) that sources and the curve functions of expressions read back. The
// files' format belongs to the multi-run layer, which installs the writer at
// start-up. Without it nothing can be saved: every call fails with a code.
#pragma once

#include <string>
#include <vector>

class CG2DDoc;

// The code a save without an installed writer (or any failed save) gives.
constexpr int kCurveFileFailed = 15055;

class CurveFilePort {
public:
    virtual ~CurveFilePort() = default;
    // Appends curve `curve` of run `run` of the document to the file (its
    // extension made USR) as the waveform `name`, replacing one of that name.
    // With `actualPoints` the run's stored points go unchanged; otherwise
    // `points` points spaced evenly from the run's first to its last X,
    // interpolated linearly between stored points. 0, or a result code; a
    // failed save leaves the file as it was.
    virtual int SaveCurve(CG2DDoc& document, const std::string& path, int run, int curve, const std::string& name,
                          int points, bool actualPoints) = 0;
    // The names of the file's waveforms in order; none for a file that is
    // not a waveform file (its first line is not "[Main]") or cannot be read.
    virtual std::vector<std::string> ListWaveforms(const std::string& path) = 0;
    // Drops the waveform `name` from the file: 0 or a result code.
    virtual int RemoveWaveform(const std::string& path, const std::string& name) = 0;
    // The file name with its extension made USR, found along the data search
    // path (as given when it is nowhere there).
    virtual std::string FindFile(const std::string& name) = 0;
};

CurveFilePort& CurveFiles();
// Installs the writer; null restores the null object. Returns the previous one.
CurveFilePort* InstallCurveFileWriter(CurveFilePort* port);
