/*
 * Edits the FFT settings either of one analysis or of the preferences, depending on the
 * constructor used. OnInitDialog loads the texts into working_ and keeps an untouched copy in
 * saved_; edits reach working_ through OnControl and Take, and Show writes it back to the
 * controls. The target structure is written by OnOK from working_, or by OnCancel from saved_.
 * Values stay text throughout the page, and Evaluate has the stored ones checked for an analysis.
 */
#include "plots/ui/fftpage.h"

#include "core/analysiskind.h"
#include "core/fftparams.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "plots/fftcurves.h"
#include "plots/plotprops.h"

namespace fp = fftpage;
using platform::ControlKind;
using platform::Notify;

namespace {

// The settings hold C strings that may be null, and building a std::string from null is undefined.
std::string fp_Text(const char* text) { return text ? text : ""; }

std::string fp_Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    // The last search cannot fail, since a non-blank was found above. For "  10 " first is 2 and
    // last is 3, which gives length 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

platform::DialogDesc fp_Description() {
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "FFT";
    d.cx = 330;
    d.cy = 250;
    // Labels with id -1 are never addressed again; the two limit labels have ids of their own
    // because OnInitDialog changes their text.
    d.controls = {
        {ControlKind::Static, fp::UpperLabel, "Upper Time Limit", 14, 12, 110, 8, 0},
        {ControlKind::Edit, fp::UpperEdit, "", 126, 10, 90, 12, 0},
        {ControlKind::Static, fp::LowerLabel, "Lower Time Limit", 14, 30, 110, 8, 0},
        {ControlKind::Edit, fp::LowerEdit, "", 126, 28, 90, 12, 0},
        {ControlKind::Static, -1, "Number of Points", 14, 48, 110, 8, 0},
        {ControlKind::ComboBox, fp::PointsCombo, "", 126, 46, 90, 120, st::Editable},
        {ControlKind::GroupBox, -1, "Auto Scaling", 7, 68, 209, 48, 0},
        {ControlKind::CheckBox, fp::IncludeDC, "Include DC Harmonic", 14, 80, 120, 10, 0},
        {ControlKind::Static, -1, "AutoScale First", 14, 98, 70, 8, 0},
        {ControlKind::Edit, fp::HarmonicsEdit, "", 86, 96, 40, 12, 0},
        {ControlKind::Static, -1, "Harmonics", 132, 98, 60, 8, 0},
        {ControlKind::Button, kCmdCopyFromDefaults, "&Default", 230, 10, 60, 14, 0},
        {ControlKind::Button, kCmdCopyToDefaults, "&Set Default", 230, 28, 60, 14, 0},
    };
    return d;
}

}  // namespace

fp::FftTexts fp::FftTexts::Of(const FFTSettings& s) {
    FftTexts t;
    t.upper = fp_Text(s.max);
    t.lower = fp_Text(s.min);
    t.points = fp_Text(s.points);
    t.harmonics = fp_Text(s.autoScaleHarmonics);
    t.includeDC = s.includeDCHarmonic;
    return t;
}

fp::FftTexts fp::FftTexts::Of(const FFTParams& p) {
    FftTexts t;
    t.upper = fp_Text(p.Upper);
    t.lower = fp_Text(p.Lower);
    t.points = fp_Text(p.Points);
    t.harmonics = fp_Text(p.Harmonics);
    t.includeDC = p.IncludeDC;
    return t;
}

void fp::FftTexts::Store(FFTSettings& s) const {
    SetString(&s.max, upper.c_str());
    SetString(&s.min, lower.c_str());
    SetString(&s.points, points.c_str());
    SetString(&s.autoScaleHarmonics, harmonics.c_str());
    s.includeDCHarmonic = includeDC;
}

void fp::FftTexts::Store(FFTParams& p) const {
    SetString(&p.Upper, upper.c_str());
    SetString(&p.Lower, lower.c_str());
    SetString(&p.Points, points.c_str());
    SetString(&p.Harmonics, harmonics.c_str());
    p.IncludeDC = includeDC;
}

void fp::FftTexts::ResetDefaults() {
    upper.clear();
    lower.clear();
    points = "1024";
    harmonics = "10";
    includeDC = 0;
}

// Kinds not named here leave both limits as they were, which FillEmpty and CopyFromDefaults rely
// on.
void fp::FftTexts::SetDefaultLimits(int analysisKind) {
    if (analysisKind == kAnalysisAc) {
        upper = "FMAX";
        lower = "0";
    } else if (analysisKind == kAnalysisTransient || analysisKind == kAnalysisDistortion) {
        upper = "TMAX";
        lower = "TMIN";
    }
}

// Only empty fields are filled: a transient analysis with no upper limit and lower "1u" gets
// "TMAX" and keeps "1u". For a kind without default limits, such as DC, an empty limit stays
// empty.
void fp::FftTexts::FillEmpty(int analysisKind) {
    FftTexts limits;
    limits.SetDefaultLimits(analysisKind);
    if (upper.empty()) upper = limits.upper;
    if (lower.empty()) lower = limits.lower;
    if (points.empty()) points = "1024";
    if (harmonics.empty()) harmonics = "10";
}

// ---- the page -----------------------------------------------------------------------------------

CFFTPage::CFFTPage(FFTSettings& settings, int analysisKind, const int* closeState)
    : CPropertyPage2(fp::Template, 0), settings_(&settings), kind_(analysisKind), closeState_(closeState) {
    SetDescription(fp_Description());
}

CFFTPage::CFFTPage(bool fftWindows) : CPropertyPage2(fp::Template, 0), defaultsMode_(true), fftWindows_(fftWindows) {
    SetDescription(fp_Description());
    SetRestoreDefaultsPrompt(true);
}

FFTParams& CFFTPage::Defaults() const { return fftWindows_ ? Prefs().fftWindowFft : Prefs().analysisFft; }

bool CFFTPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // Doubling from 1024 to 262144 gives nine entries; the box is editable, so other counts can be
    // typed.
    for (int n = 1024; n <= 262144; n *= 2) Add(fp::PointsCombo, std::to_string(n));
    if (defaultsMode_) ShowControl(kCmdCopyToDefaults, false);
    working_ = defaultsMode_ ? fp::FftTexts::Of(Defaults()) : fp::FftTexts::Of(*settings_);
    // Copied before FillEmpty and the AC override, so that cancelling puts back the texts as they
    // were stored, empty ones included.
    saved_ = working_;
    if (!defaultsMode_) working_.FillEmpty(kind_);
    const bool time = defaultsMode_ || fftWindows_ || kind_ == kAnalysisTransient || kind_ == kAnalysisDistortion;
    SetText(fp::UpperLabel, time ? "Upper Time Limit" : "Upper Frequency Limit");
    SetText(fp::LowerLabel, time ? "Lower Time Limit" : "Lower Frequency Limit");
    if (defaultsMode_) {
        EnableControl(fp::UpperEdit, false);
        EnableControl(fp::LowerEdit, false);
    }
    if (!defaultsMode_ && kind_ == kAnalysisAc) {
        EnableControl(fp::LowerEdit, false);
        // The lower limit of an AC analysis cannot be edited, so a different stored value is
        // replaced here and "0" is what OK stores.
        working_.lower = "0";
    }
    if (!defaultsMode_ && kind_ == kAnalysisDistortion) {
        EnableControl(fp::UpperEdit, false);
        EnableControl(fp::LowerEdit, false);
        EnableControl(fp::PointsCombo, false);
    }
    Show();
    return focus;
}

void CFFTPage::Show() {
    // While this is set OnControl ignores notifications, so filling the fields does not count as
    // an edit by the user.
    showing_ = true;
    SetText(fp::UpperEdit, working_.upper);
    SetText(fp::LowerEdit, working_.lower);
    SetText(fp::PointsCombo, working_.points);
    SetText(fp::HarmonicsEdit, working_.harmonics);
    SetCheck(fp::IncludeDC, working_.includeDC ? 1 : 0);
    showing_ = false;
}

// The field is chosen by member pointer, so all text fields share one path. Comparing after
// trimming means that typing a blank after "10" does not mark the page as changed.
void CFFTPage::Take(std::string fp::FftTexts::*field, const std::string& text) {
    const std::string trimmed = fp_Trimmed(text);
    if (working_.*field == trimmed) return;
    working_.*field = trimmed;
    OnControlChanged();
}

void CFFTPage::OnControl(int id, Notify what) {
    if (showing_) return;
    if (what == Notify::TextChanged) {
        if (id == fp::UpperEdit) return Take(&fp::FftTexts::upper, GetText(id));
        if (id == fp::LowerEdit) return Take(&fp::FftTexts::lower, GetText(id));
        if (id == fp::HarmonicsEdit) return Take(&fp::FftTexts::harmonics, GetText(id));
        if (id == fp::PointsCombo) return Take(&fp::FftTexts::points, GetText(id));
    }
    if (id == fp::PointsCombo && what == Notify::SelChanged) {
        const int sel = GetSel(id);
        // A pick from the list is read from the chosen item rather than from the edit part; a
        // negative index means that nothing is selected.
        if (sel >= 0) Take(&fp::FftTexts::points, GetItemText(id, sel));
        return;
    }
    if (id == fp::IncludeDC && what == Notify::Clicked) {
        working_.includeDC = GetCheck(id) != 0 ? 1 : 0;
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

// On the preferences page this brings back the built-in values. For an analysis it takes the
// preference texts and then sets the limits by kind, so AC ends with "FMAX" and "0" whatever
// limits the preferences hold. For DC the texts stay as they are.
void CFFTPage::CopyFromDefaults() {
    if (defaultsMode_) {
        working_.ResetDefaults();
    } else if (kind_ != kAnalysisDc) {
        working_ = fp::FftTexts::Of(Defaults());
        working_.SetDefaultLimits(kind_);
    }
    OnControlChanged();
    Show();
}

// Writes to the preferences at once. Cancelling an analysis page afterwards restores only that
// analysis's settings, not these defaults.
void CFFTPage::CopyToDefaults() { working_.Store(Defaults()); }

// Reads the stored settings, not working_, so callers must call Store first. The evaluated limits
// are dropped and only the result code is returned; it is 0 without any check for the preferences
// page and for DC.
int CFFTPage::Evaluate() {
    if (defaultsMode_ || kind_ == kAnalysisDc || !settings_) return 0;
    FFTParams evaluated;
    return EvaluateFFTLimits(evaluated, *settings_, kind_, true);
}

void CFFTPage::OnOK() {
    if (defaultsMode_)
        working_.Store(Defaults());
    else
        working_.Store(*settings_);
    // A refused window is reported; what was typed stays stored and the
    // sheet closes, so the user can see it again next time.
    result_ = Evaluate();
    CPropertyPage2::OnOK();
}

void CFFTPage::OnCancel() {
    // When the sheet was already closed with OK, restoring saved_ would undo what OnOK stored.
    // Without a closeState_ pointer the old texts are always put back.
    const bool ok = closeState_ && *closeState_ == plotprops::kSheetClosedOk;
    if (!ok) {
        if (defaultsMode_) {
            saved_.Store(Defaults());
        } else {
            saved_.Store(*settings_);
            Evaluate();
        }
    }
    CPropertyPage2::OnCancel();
}
