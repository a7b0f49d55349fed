// Monte Carlo > Options...: the distribution, the switch, the number of runs,
// the zero-tolerance first run, the Report When condition and the seed of the
// running analysis kind, kept with the circuit.
#pragma once

#include "shell/dialogs.h"

struct AnalysisKindSettings;
class CDoc;

constexpr unsigned kMonteCarloOptionsTemplate = 17155;
enum MonteCarloOptionsControl : int {
    kIdMcRuns = 17156,
    kIdMcGauss = 17157,
    kIdMcUniform = 17158,
    kIdMcWorstCase = 17159,
    kIdMcReportWhen = 17160,
    kIdMcOn = 17162,
    kIdMcOff = 17163,
    kIdMcSeed = 17164,
    kIdMcZeroTolerance = 17165,
};

class CMCOptionsDlg : public CDialog2 {
public:
    // `circuit` is marked modified by OK.
    CMCOptionsDlg(AnalysisKindSettings& settings, CDoc* circuit);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    AnalysisKindSettings& settings_;
    CDoc* circuit_;
};
