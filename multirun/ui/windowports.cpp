#include "multirun/ui/windowports.h"

#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/ui/limitsmenus.h"
#include "document/cirdoc.h"
#include "multirun/ui/dynamic.h"
#include "multirun/ui/fftwindow.h"
#include "multirun/ui/g3dwindow.h"
#include "multirun/ui/perfwindow.h"
#include "multirun/interactive.h"
#include "multirun/ui/mcwindow.h"
#include "multirun/ui/mcoptionsdlg.h"
#include "multirun/ui/optimizedlg.h"
#include "multirun/ui/probemode.h"
#include "multirun/ui/steppingdlg.h"
#include "multirun/userfile.h"
#include "multirun/ui/watchwindow.h"
#include "plots/g2ddoc.h"
#include "plots/ui/seriesdialogs.h"
#include "schematic/userwaveforms.h"

namespace {

class wp_SeriesDialogs final : public SeriesDialogsPort {
public:
    bool Handles(int command) const override {
        return command == kCmdSteppingDialog || command == kCmdMonteCarloOptions || command == kCmdOptimize;
    }
    void Run(CG2DDoc& document, int command) override {
        AnalysisKindSettings* settings = document.KindSettings(document.RunningKind);
        if (!settings) return;
        if (command == kCmdOptimize) {
            // The optimizer reruns the analysis the window shows.
            analysis::AnalysisSession* session = analysis::ShownSession();
            if (!session || session->document != document.Circuit() || session->kind != document.RunningKind) return;
            COptimizeDlg dialog(document, *session);
            dialog.DoModal();
        } else if (command == kCmdSteppingDialog) {
            CSteppingDlg dialog(*settings, document.Circuit());
            dialog.DoModal();
        } else {
            CMCOptionsDlg dialog(*settings, document.Circuit());
            dialog.DoModal();
        }
    }
};

wp_SeriesDialogs wp_seriesDialogs;

// The Watch window beside the run; the analysis window's closing also ends
// its probe mode and takes its histogram windows away.
class wp_WatchWindow final : public WatchDisplayPort {
public:
    void Refresh() override { RefreshWatchWindow(); }
    bool Shown() override { return WatchWindowOpen(); }
    void AnalysisOpened(CG2DDoc& document) override { ReopenWatchWindow(document); }
    void AnalysisClosing(CG2DDoc& document) override {
        ForgetProbeSession(document);
        RememberWatchWindow(document);
        EndProbeMode(document);
        CloseWatchWindow();
        // The windows made from the analysis window's curves go with it, in
        // the order 3D, performance, histograms, FFT; the next run brings
        // them back.
        Close3DWindows(document);
        ClosePerformanceWindows(document);
        CloseHistogramWindows(document);
        CloseFFTWindows(document);
    }
};

wp_WatchWindow wp_watchWindow;

class wp_FileLists final : public UserWaveformFilesPort {
public:
    std::vector<std::string> FileNames() override { return ListUserWaveformFiles(); }
    std::vector<std::string> WaveformNames(const std::string& file) override { return SourceFileWaveforms(file); }
    bool LastTimePoint(const std::string& file, const std::string& label, double* time) override {
        return SourceWaveformEnd(file, label, time);
    }
};

// Each file's waveforms as CurveX("<base>","<label>") and CurveY(...), the
// base name being the file name cut at its first ".".
class wp_Curves final : public WaveformCurvesPort {
public:
    std::vector<WaveformCurveFile> CurveFiles() override {
        std::vector<WaveformCurveFile> files;
        for (const std::string& name : ListUserWaveformFiles()) {
            WaveformCurveFile file;
            file.name = name;
            const std::string base = name.substr(0, name.find('.'));
            for (const std::string& label : ListUserWaveforms(FindUserWaveformFile(name))) {
                file.curveX.push_back("CurveX(\"" + base + "\",\"" + label + "\")");
                file.curveY.push_back("CurveY(\"" + base + "\",\"" + label + "\")");
            }
            if (!file.curveX.empty()) files.push_back(std::move(file));
        }
        return files;
    }
};

}  // namespace

WaveformCurvesPort& UserWaveformCurves() {
    static wp_Curves curves;
    return curves;
}

UserWaveformFilesPort& UserWaveformFileLists() {
    static wp_FileLists lists;
    return lists;
}

void InstallMultirunWindowPorts() {
    InstallSeriesDialogs(&wp_seriesDialogs);
    InstallWatchDisplay(&wp_watchWindow);
    InstallDynamicRerun(&DynamicAnalysis());
    InstallProbeMode();
    InstallWatchWindow();
}
