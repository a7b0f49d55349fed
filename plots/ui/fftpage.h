// The "FFT" page of a 2D plot window's Properties sheet: the window of the
// running analysis kind that the Fourier operators of curve expressions
// resample (upper and lower limit), the number of points, and how many
// harmonics (with or without DC) the autoscale of Fourier curves considers.
// In the defaults sheet it edits the defaults of new analysis plot windows
// or of FFT windows.
#pragma once

#include <string>

#include "shell/dialogs.h"

struct FFTSettings;
class FFTParams;

namespace fftpage {
constexpr unsigned Template = 308;
constexpr int UpperLabel = 101, LowerLabel = 102;
constexpr int UpperEdit = 1670, LowerEdit = 1671, PointsCombo = 1672, IncludeDC = 1673, HarmonicsEdit = 1674;

// The values the page edits, as texts (an empty limit is the kind's default).
struct FftTexts {
    std::string upper, lower, points, harmonics;
    int includeDC = 0;

    bool operator==(const FftTexts&) const = default;
    static FftTexts Of(const FFTSettings& settings);
    static FftTexts Of(const FFTParams& params);
    void Store(FFTSettings& settings) const;
    void Store(FFTParams& params) const;
    // Limits empty, 1024 points, 10 harmonics, DC left out.
    void ResetDefaults();
    // The limits of an analysis kind: AC "FMAX".."0", transient and
    // distortion "TMAX".."TMIN"; DC none.
    void SetDefaultLimits(int analysisKind);
    // Empty texts show what a run takes for them: the kind's limits, 1024
    // points, 10 harmonics.
    void FillEmpty(int analysisKind);
};
}  // namespace fftpage

class CFFTPage : public CPropertyPage2 {
public:
    // A document's page: `settings` are the running kind's (kind 0, 1 or 3).
    CFFTPage(FFTSettings& settings, int analysisKind, const int* closeState);
    // The defaults page of analysis plot windows or (fftWindows) of FFT windows.
    explicit CFFTPage(bool fftWindows);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void CopyFromDefaults() override;
    void CopyToDefaults() override;

    // The result of the last OnOK (0, or the code of a refused window).
    int LastResult() const { return result_; }
    const fftpage::FftTexts& Working() const { return working_; }

private:
    void Show();
    void Take(std::string fftpage::FftTexts::*field, const std::string& text);
    int Evaluate();
    FFTParams& Defaults() const;
    FFTSettings* settings_ = nullptr;
    int kind_ = -1;
    bool defaultsMode_ = false;
    bool fftWindows_ = false;
    const int* closeState_ = nullptr;
    fftpage::FftTexts working_, saved_;
    bool showing_ = false;
    int result_ = 0;
};
