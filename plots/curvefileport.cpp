/*
 * Gives plot code one access point to the waveform file writer, with a fallback that refuses saves
 * and removals and lists nothing until a writer is installed.
 */
#include "plots/curvefileport.h"

#include "core/port.h"

namespace {

// A program without the writer must not pretend a curve was saved.
class cf_NoCurveFiles final : public CurveFilePort {
public:
    int SaveCurve(CG2DDoc&, const std::string&, int, int, const std::string&, int, bool) override {
        return kCurveFileFailed;
    }
    std::vector<std::string> ListWaveforms(const std::string&) override { return {}; }
    int RemoveWaveform(const std::string&, const std::string&) override { return kCurveFileFailed; }
    // Returns the name unchanged, so without a writer the extension is not turned into USR either.
    std::string FindFile(const std::string& name) override { return name; }
};

PortSlot<CurveFilePort, cf_NoCurveFiles> cf_curveFiles{"CurveFilePort", PortFill::kAtStartup};

}  // namespace

CurveFilePort& CurveFiles() { return cf_curveFiles.Get(); }
CurveFilePort* InstallCurveFileWriter(CurveFilePort* port) { return cf_curveFiles.Install(port); }
