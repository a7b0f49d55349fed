/*
 * Lays out and runs the page on which a filter is specified. One table of fields drives the
 * creation, filling, reading and showing of the edits, so a field's entry decides its whole
 * treatment. A user's change passes through OnControl and Changed, which show the right group and
 * then call Recompute; that reads the controls into the sheet's spec, designs the filter and
 * refreshes the orders, the plots and the pole table. The spec and the controls mirror each other,
 * so code that alters one must update the other before the next read. A shared counter keeps these
 * updates from starting a further recompute.
 */
#include "filter/ui/designpage.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "filter/designer.h"
#include "filter/ui/filtersheet.h"
#include "platform/app.h"

namespace filter {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
namespace st = platform::style;

namespace {

constexpr double kFreqLow = 1e-6, kFreqHigh = 1e20;

// An entry points to either a double or an integer member, the other pointer being null; then come
// the accepted range and the flags ripple, bounded and steepness. Entries of one group must stay
// in display order, because dp_RowInGroup counts them: 16252 is the third of its group and gets
// row 2.
const DesignField kFields[] = {
    {16240, "Passband Gain", kGroupLowPass1, &FilterSpec::lpGain, nullptr, -100, 100, false, true, false},
    {16241, "Passband Ripple (R)", kGroupLowPass1, &FilterSpec::lpRipple, nullptr, 0.001, 10, true, true, false},
    {16242, "Passband (Fc)", kGroupLowPass1, &FilterSpec::lpPassband, nullptr, kFreqLow, kFreqHigh, false, true, false},
    {16243, "Stopband Atten. (A)", kGroupLowPass1, &FilterSpec::lpAtten, nullptr, 0, 200, false, true, false},
    {16244, "Stopband (Fs)", kGroupLowPass1, &FilterSpec::lpStopband, nullptr, kFreqLow, kFreqHigh, false, true, false},
    {16270, "Passband Gain", kGroupHighPass1, &FilterSpec::hpGain, nullptr, -100, 100, false, true, false},
    {16271, "Passband Ripple (R)", kGroupHighPass1, &FilterSpec::hpRipple, nullptr, 0.001, 10, true, true, false},
    {16272, "Passband (Fc)", kGroupHighPass1, &FilterSpec::hpPassband, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16273, "Stopband Atten. (A)", kGroupHighPass1, &FilterSpec::hpAtten, nullptr, 0, 200, false, true, false},
    {16274, "Stopband (Fs)", kGroupHighPass1, &FilterSpec::hpStopband, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16250, "Center Freq. (Fc)", kGroupBandPass1, &FilterSpec::bpCenter, nullptr, 0, 0, false, false, false},
    {16251, "Passband Gain", kGroupBandPass1, &FilterSpec::bpGain, nullptr, -100, 100, false, true, false},
    {16252, "Passband Ripple (R)", kGroupBandPass1, &FilterSpec::bpRipple, nullptr, 0.001, 10, true, true, false},
    {16253, "Passband (PB)", kGroupBandPass1, &FilterSpec::bpPassband, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16254, "Stopband Atten. (A)", kGroupBandPass1, &FilterSpec::bpAtten, nullptr, 0, 200, false, true, false},
    {16255, "Stopband (SB)", kGroupBandPass1, &FilterSpec::bpStopband, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16260, "Center Freq. (Fc)", kGroupNotch1, &FilterSpec::notchCenter, nullptr, 0, 0, false, false, false},
    {16261, "Passband Gain", kGroupNotch1, &FilterSpec::notchGain, nullptr, -100, 100, false, true, false},
    {16262, "Passband Ripple (R)", kGroupNotch1, &FilterSpec::notchRipple, nullptr, 0.001, 10, true, true, false},
    {16263, "Passband (PB)", kGroupNotch1, &FilterSpec::notchPassband, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16264, "Stopband Atten. (A)", kGroupNotch1, &FilterSpec::notchAtten, nullptr, 0, 200, false, true, false},
    {16265, "Stopband (SB)", kGroupNotch1, &FilterSpec::notchStopband, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16220, "Gain", kGroupLowHigh2, &FilterSpec::lpGain2, nullptr, -100, 100, false, true, false},
    {16221, "Passband Frequency", kGroupLowHigh2, &FilterSpec::lpCutoff2, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16222, "Ripple", kGroupLowHigh2, &FilterSpec::lpRipple2, nullptr, 0.001, 10, true, true, false},
    {16223, "Order", kGroupLowHigh2, nullptr, &FilterSpec::lpOrder2, 2, 32, false, true, false},
    {16224, "Steepness Factor", kGroupLowHigh2, &FilterSpec::lpSteepness2, nullptr, kMinSteepness, 100, false, true,
     true},
    {16230, "Gain", kGroupBandNotch2, &FilterSpec::bpGain2, nullptr, -100, 100, false, true, false},
    {16231, "Center Frequency", kGroupBandNotch2, &FilterSpec::bpCenter2, nullptr, kFreqLow, kFreqHigh, false, true,
     false},
    {16232, "Ripple", kGroupBandNotch2, &FilterSpec::bpRipple2, nullptr, 0.001, 10, true, true, false},
    {16233, "Order", kGroupBandNotch2, nullptr, &FilterSpec::bpOrder2, 2, 32, false, true, false},
    {16234, "Q", kGroupBandNotch2, &FilterSpec::bpQ, nullptr, 0.001, 1e6, false, true, false},
    {16235, "Steepness Factor", kGroupBandNotch2, &FilterSpec::bpSteepness2, nullptr, kMinSteepness, 100, false,
     true, true},
    {16280, "Gain", kGroupDelay, &FilterSpec::delayGain2, nullptr, -100, 100, false, true, false},
    {16281, "Order", kGroupDelay, nullptr, &FilterSpec::delayOrder2, 2, 32, false, true, false},
    {16282, "Delay", kGroupDelay, &FilterSpec::delayTime, nullptr, 1e-16, 1e6, false, true, false},
    {16283, "Steepness Factor", kGroupDelay, &FilterSpec::delaySteepness2, nullptr, kMinSteepness, 100, false, true,
     true},
};

const char* const kTypeCaptions[] = {"Low-Pass", "High-Pass", "Bandpass", "Notch", "Delay"};
const char* const kResponseCaptions[] = {"Butterworth", "Chebyshev", "Bessel", "Elliptic", "Inverse Chebyshev"};
// Ten times the decimal logarithm of 2, the half-power edge in dB. It is only ever shown as text
// in the ripple edits; the stored ripple keeps its own value.
constexpr const char* kButterworthRipple = "3.0103";
// The stage template file has no room for a first-order all-pass, so the
// user is told what an odd delay's circuit leaves out and what that costs.
constexpr const char* kOddDelayNoteText =
    "An odd order's first-order factor is left out: the circuit realises the second-order factors only, and its "
    "delay rises up to 13 % above the set delay before it falls.";

// The designers share one re-entrance flag: the notifications that a
// recompute's own control changes cause must not start another.
int dp_recomputing = 0;

// Counting in the constructor and destructor releases the flag on every way out of the scope, and
// a count rather than a bool lets scopes nest.
struct dp_RecomputeScope {
    dp_RecomputeScope() { ++dp_recomputing; }
    ~dp_RecomputeScope() { --dp_recomputing; }
};

platform::PenDesc dp_Pen(platform::Color color) {
    platform::PenDesc pen;
    pen.color = color;
    return pen;
}

// Sixteen significant digits bring a short decimal back as it was typed: 0.1 gives 0.1, where
// seventeen would give 0.10000000000000001.
std::string dp_Number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    return buffer;
}

// Row of a field within its group: the groups' fields stand at the same place.
int dp_RowInGroup(const DesignField& field) {
    int row = 0;
    for (const DesignField& f : kFields) {
        // Compared by address, so the argument must be an element of kFields itself; a copy would
        // run to the end and get the size of its group as its row.
        if (&f == &field) return row;
        if (f.group == field.group) ++row;
    }
    return row;
}

}  // namespace

const DesignField* DesignFields(int* count) {
    if (count) *count = static_cast<int>(std::size(kFields));
    return kFields;
}

// Describes the dialog in code. IsActive() must already be settled on the sheet, since it decides
// here whether the delay's edits and the note exist at all; later loops skip that group by the
// same test.
CFilterDesignPage::CFilterDesignPage(CFilterSheet& sheet) : CPropertyPage2(designid::kTemplate, 0), sheet_(sheet) {
    platform::DialogDesc desc;
    desc.caption = "Design";
    desc.cx = 386;
    desc.cy = 218;
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Type", 5, 3, 76, 78, 0});
    for (int t = 0; t < kTypeCount; ++t)
        c.push_back(ControlDesc{ControlKind::RadioButton, designid::kTypeFirst + t, kTypeCaptions[t], 11, 14 + 12 * t,
                                66, 10, t == 0 ? st::Group : 0u});
    c.push_back(ControlDesc{ControlKind::OwnerButton, designid::kSketch, "", 85, 8, 118, 73, st::NoTabStop});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Response", 207, 3, 174, 78, 0});
    for (int r = 0; r < kResponseCount; ++r) {
        c.push_back(ControlDesc{ControlKind::RadioButton, designid::kResponseFirst + r, kResponseCaptions[r], 212,
                                14 + 12 * r, 84, 10, r == 0 ? st::Group : 0u});
        c.push_back(ControlDesc{ControlKind::Static, designid::kOrderFirst + r, "", 302, 15 + 12 * r, 40, 8, 0});
    }
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Specifications", 5, 84, 198, 130, 0});
    c.push_back(ControlDesc{ControlKind::RadioButton, designid::kMode1, "Mode 1", 11, 95, 50, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::RadioButton, designid::kMode2, "Mode 2", 66, 95, 50, 10, 0});
    // The edits of different groups lie on top of one another, the row alone setting the place:
    // row 2 has its label at y 143 and its edit at y 141. All start hidden, and ShowFields brings
    // up one group.
    for (const DesignField& f : kFields) {
        if (f.group == kGroupDelay && !sheet.IsActive()) continue;
        const int row = dp_RowInGroup(f);
        c.push_back(ControlDesc{ControlKind::Static, f.id + designid::kLabelOffset, f.label, 11, 113 + 15 * row, 94, 8,
                                st::Hidden});
        c.push_back(ControlDesc{ControlKind::Edit, f.id, "", 108, 111 + 15 * row, 89, 12, st::Hidden});
    }
    // The note's place from y 162 overlaps the delay group's fourth row, the steepness factor at y
    // 156 to 168. That row never shows with a delay, because ShowFields replaces the elliptic
    // response there.
    if (sheet.IsActive())
        c.push_back(ControlDesc{ControlKind::Static, designid::kOddDelayNote, kOddDelayNoteText, 11, 162, 186, 48,
                                st::Hidden});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Poles and Zeros", 207, 84, 174, 130, 0});
    c.push_back(ControlDesc{ControlKind::ListView, designid::kPolesZeros, "", 212, 95, 164, 114, 0});
    SetDescription(std::move(desc));
}

FilterDesign& CFilterDesignPage::StageDesign() { return sheet_.Design(); }

bool CFilterDesignPage::RecomputeRunning() const { return dp_recomputing > 0; }

// An index out of range gets a static empty string, so the returned reference is valid in either
// case. The text behind a valid index changes with the next Recompute.
const std::string& CFilterDesignPage::OrderText(int response) const {
    static const std::string none;
    return response >= 0 && response < kResponseCount ? orders_[response] : none;
}

// The button ids run in the order of the type values, so the difference to the first id is the
// type. With no button checked the id is 0 and low-pass is assumed.
int CFilterDesignPage::CheckedType() const {
    const int id = GetCheckedRadio(designid::kTypeFirst, designid::kTypeFirst + kTypeCount - 1);
    return id ? id - designid::kTypeFirst : kLowPass;
}

int CFilterDesignPage::CheckedResponse() const {
    const int id = GetCheckedRadio(designid::kResponseFirst, designid::kResponseFirst + kResponseCount - 1);
    return id ? id - designid::kResponseFirst : kButterworth;
}

// The order matters: SetRadios first repairs type, response and mode, FillFields then writes the
// spec into the edits, and only then may Recompute run, since it begins by reading those edits
// back into the spec.
bool CFilterDesignPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    polesZeros_.Create(*this, designid::kPolesZeros);
    polesZeros_.SetOwner(this);
    const int stageWidth = MeasureText(designid::kPolesZeros, "Stage").cx + 12;
    const int listWidth = GetItemRect(designid::kPolesZeros).Width();
    // The three value columns share what the first leaves, less a small margin. With a list of 328
    // and a title text of 28, the first column is 40 and the others (328 - 28 - 16) / 3 = 94 each,
    // 322 together.
    const int width = (listWidth - MeasureText(designid::kPolesZeros, "Stage").cx - 16) / 3;
    polesZeros_.AddColumn("Stage", stageWidth, CReportListCtrl::kReadOnly);
    for (const char* title : {"F0", "Q0", "FN"}) polesZeros_.AddColumn(title, width, CReportListCtrl::kEditable);
    polesZeros_.roles = StageColumns{-1, -1, 1, 2, 3};
    for (const DesignField& f : kFields) AddSheetEdit(f.id);
    EnableControl(16281, false);
    SetRadios();
    FillFields();
    ShowFields();
    Recompute();
    Redraw(designid::kSketch);
    return true;
}

// Brings the stored choice into the range this sheet offers and shows it. Without IsActive() the
// types end before the delay and the responses before Bessel, so a stored delay becomes a
// low-pass. The type is repaired first because it indexes the captions and the mode array below.
void CFilterDesignPage::SetRadios() {
    FilterSpec& s = sheet_.Design().spec;
    const int types = sheet_.IsActive() ? kTypeCount : kDelay;
    const int responses = sheet_.IsActive() ? kResponseCount : kBessel;
    if (s.type < 0 || s.type >= types) s.type = kLowPass;
    if (s.response < 0 || s.response >= responses) s.response = kButterworth;
    CheckRadio(designid::kTypeFirst, designid::kTypeFirst + kTypeCount - 1, designid::kTypeFirst + s.type);
    sheet_.SetTypeTitle(kTypeCaptions[s.type]);
    CheckRadio(designid::kResponseFirst, designid::kResponseFirst + kResponseCount - 1,
               designid::kResponseFirst + s.response);
    if (!sheet_.IsActive()) {
        for (int id : {designid::kResponseFirst + kBessel, designid::kResponseFirst + kElliptic,
                       designid::kResponseFirst + kInverseChebyshev, designid::kTypeFirst + kDelay,
                       designid::kOrderFirst + kBessel, designid::kOrderFirst + kElliptic,
                       designid::kOrderFirst + kInverseChebyshev})
            ShowControl(id, false);
    }
    int& mode = s.mode[s.type];
    if (mode != 1 && mode != 2) mode = 1;
    CheckRadio(designid::kMode1, designid::kMode2, mode == 1 ? designid::kMode1 : designid::kMode2);
}

void CFilterDesignPage::FillFields() {
    const FilterSpec& s = sheet_.Design().spec;
    const bool butterworth = s.response == kButterworth;
    for (const DesignField& f : kFields) {
        if (f.group == kGroupDelay && !sheet_.IsActive()) continue;
        // Integers are tested first: their entries have a null `number`, which the last branch
        // would go through.
        if (f.integer)
            SetInt(f.id, s.*f.integer);
        else if (f.ripple && butterworth)
            SetText(f.id, kButterworthRipple);
        else
            SetText(f.id, dp_Number(s.*f.number));
    }
}

// Takes the radios and the edits, hidden groups included, into the spec. A bounded entry that does
// not evaluate or lies out of range leaves the stored value alone, and writing that value back
// makes the edit revert. Orders are truncated: 5.9 is stored and shown as 5, while 1.9 becomes 1,
// below the minimum of 2, and is refused.
void CFilterDesignPage::ReadFields() {
    FilterDesign& d = sheet_.Design();
    FilterSpec& s = d.spec;
    s.type = CheckedType();
    s.response = CheckedResponse();
    s.typeCaption = kTypeCaptions[s.type];
    s.responseCaption = kResponseCaptions[s.response];
    s.mode[s.type] = GetCheck(designid::kMode1) ? 1 : 2;
    const bool butterworth = s.response == kButterworth;
    for (const DesignField& f : kFields) {
        if (f.group == kGroupDelay && !sheet_.IsActive()) continue;
        const std::string text = GetText(f.id).substr(0, 100);
        int error = 0;
        const double value = NumericFields().EvaluateNumericText(text.c_str(), &error, true);
        // The center frequencies of Mode 1 take this path: a number that evaluates is stored
        // without a look at the range, and the text stays as the user typed it.
        if (!f.bounded) {
            if (!error) s.*f.number = value;
            continue;
        }
        if (f.integer) {
            const double whole = std::trunc(value);
            if (!error && whole >= f.low && whole <= f.high) s.*f.integer = static_cast<int32_t>(whole);
            SetInt(f.id, s.*f.integer);
        } else if (f.ripple && butterworth) {
            // The 3 dB edge of a Butterworth filter is no choice: the stored
            // ripple waits for the next response that has one.
            SetText(f.id, kButterworthRipple);
        } else {
            if (!error && value >= f.low && value <= f.high) s.*f.number = value;
            SetText(f.id, dp_Number(s.*f.number));
        }
    }
}

// In Mode 2 low-pass and high-pass share one group and so the same stored values, as do band-pass
// and notch; a gain typed for one is the other's too. Delay uses its own group whatever mode is
// stored.
int CFilterDesignPage::VisibleGroup() const {
    const FilterSpec& s = sheet_.Design().spec;
    const int mode = s.type == kDelay ? 2 : s.mode[s.type];
    if (mode == 1) {
        switch (s.type) {
        case kHighPass: return kGroupHighPass1;
        case kBandPass: return kGroupBandPass1;
        case kNotch: return kGroupNotch1;
        default: return kGroupLowPass1;
        }
    }
    if (s.type == kBandPass || s.type == kNotch) return kGroupBandNotch2;
    if (s.type == kDelay) return kGroupDelay;
    return kGroupLowHigh2;
}

// Settles which response may go with the type before it shows anything: a delay has no elliptic or
// inverse Chebyshev, the other types no Bessel, and Butterworth steps in.
void CFilterDesignPage::ShowFields() {
    FilterSpec& s = sheet_.Design().spec;
    int& mode = s.mode[s.type];
    if (mode != 1 && mode != 2) mode = 1;
    if (s.type == kDelay) {
        mode = 2;
        CheckRadio(designid::kMode1, designid::kMode2, designid::kMode2);
        if (s.response == kElliptic || s.response == kInverseChebyshev) s.response = kButterworth;
    } else if (s.response == kBessel) {
        s.response = kButterworth;
    }
    // The radio has to follow the replaced response, because ReadFields takes the response from
    // the radios and would bring the old one back.
    CheckRadio(designid::kResponseFirst, designid::kResponseFirst + kResponseCount - 1,
               designid::kResponseFirst + s.response);
    const int group = VisibleGroup();
    const bool elliptic = s.response == kElliptic;
    for (const DesignField& f : kFields) {
        if (f.group == kGroupDelay && !sheet_.IsActive()) continue;
        // A steepness factor is shown for the elliptic response only, so its row stays empty with
        // the others.
        const bool show = f.group == group && (!f.steepness || elliptic);
        ShowControl(f.id, show);
        ShowControl(f.id + designid::kLabelOffset, show);
    }
    const bool delay = s.type == kDelay;
    if (sheet_.IsActive()) ShowControl(designid::kOddDelayNote, delay && s.delayOrder2 % 2 != 0);
    EnableControl(designid::kResponseFirst + kBessel, delay);
    EnableControl(designid::kMode1, !delay);
    EnableControl(designid::kResponseFirst + kElliptic, !delay);
    EnableControl(designid::kResponseFirst + kInverseChebyshev, !delay);
    // Ripple can be typed for each response but Butterworth, whose edge is fixed, and inverse
    // Chebyshev in Mode 2. Disabled edits keep their place and text.
    const bool ripples = s.response != kButterworth && !(mode == 2 && s.response == kInverseChebyshev);
    for (const DesignField& f : kFields)
        if (f.ripple) EnableControl(f.id, ripples);
}

void CFilterDesignPage::ShowOrders() {
    for (int r = 0; r < kResponseCount; ++r) SetText(designid::kOrderFirst + r, orders_[r]);
}

// Reads the controls, designs once for each offered response to fill the order column, then
// designs the chosen response. The chosen one must come last, so that the record ends with its
// stages and not with those of a trial. The scope covers the whole run, as nearly every step
// writes to controls.
void CFilterDesignPage::Recompute() {
    dp_RecomputeScope scope;
    FilterDesign& d = sheet_.Design();
    ReadFields();
    // The order each offered response needs for this specification.
    const int responses = sheet_.IsActive() ? kResponseCount : kBessel;
    // Each trial sets the response and leaves its order in the record, so both are kept here and
    // put back after the loop.
    const int32_t response = d.spec.response;
    const int32_t order = d.order;
    d.quiet = 1;
    for (int r = 0; r < kResponseCount; ++r) {
        orders_[r].clear();
        if (r >= responses) continue;
        // Bessel gets a fixed text and no trial design.
        if (r == kBessel) {
            orders_[r] = "2";
            continue;
        }
        d.spec.response = r;
        // A response that cannot meet the specification keeps the empty text set above.
        if (DesignFilter(d, 0) == 0) orders_[r] = std::to_string(d.order);
    }
    d.quiet = 0;
    d.spec.response = response;
    d.order = order;
    ShowOrders();
    // The live design builds no circuit through the program's builder (each
    // keystroke would open another window, and a macro design would ask for
    // its name before the sheet is even up): with Show on the sheet refills
    // its one attached window as a plain circuit, and OK builds the real one.
    const int32_t view = d.viewCircuit;
    d.viewCircuit = 0;
    // On failure the last good spec replaces the entered one. Radios, edits and the visible group
    // must all be brought back to it, as type and mode may differ too, and the second design makes
    // the stages agree with the spec again.
    if (DesignFilter(d, 0) != 0) {
        // Back to the last specification that designed.
        d.spec = d.lastDesignedSpec;
        SetRadios();
        FillFields();
        ShowOrders();
        ShowFields();
        DesignFilter(d, 0);
    }
    d.viewCircuit = view;
    if (d.viewCircuit) sheet_.UpdateAttachedCircuit();
    // The plots are redrawn only for a change announced by Changed or for edited stages. Clearing
    // both flags keeps a later plain Recompute, such as the one in OnSetActive, from plotting
    // again.
    if (d.setArrays || d.stagesEdited) sheet_.ReplotResponseWindows();
    d.setArrays = 0;
    d.stagesEdited = 0;
    FillPolesZeros();
}

void CFilterDesignPage::FillPolesZeros() {
    FilterDesign& d = sheet_.Design();
    bool odd = false, lowOrHigh = false;
    const int rows = d.StageCount(&odd, &lowOrHigh);
    // For an odd low-pass or high-pass the gain entry just past the listed rows is set to 1: with
    // 2 rows, entry 2. The bound keeps this write inside the array when all stages are in use.
    if (odd && lowOrHigh && rows < kMaxStages) d.stageGain[rows] = 1;
    // Drawing is held back while the rows are deleted and filled, and must be switched on again at
    // the end.
    SetRedraw(designid::kPolesZeros, false);
    polesZeros_.DeleteAllRows();
    for (int r = 0; r < rows && r < kMaxStages; ++r) {
        polesZeros_.SetCell(0, r, std::to_string(r + 1));
        polesZeros_.FillStageRow(r);
    }
    SetRedraw(designid::kPolesZeros, true);
}

// The way in for a user's change. ShowFields goes first because it may replace the response and
// move the radios that Recompute then reads. Calls that come from a running recompute's own
// control writes end here.
void CFilterDesignPage::Changed() {
    if (RecomputeRunning()) return;
    sheet_.Design().setArrays = 1;
    ShowFields();
    Recompute();
}

void CFilterDesignPage::OnControl(int id, Notify what) {
    FilterSpec& s = sheet_.Design().spec;
    if (what == Notify::Clicked && id >= designid::kTypeFirst && id < designid::kTypeFirst + kTypeCount) {
        const int type = id - designid::kTypeFirst;
        if (type != s.type) {
            s.type = type;
            sheet_.SetTypeTitle(kTypeCaptions[type]);
            if (type == kDelay) {
                s.mode[kDelay] = 2;
                CheckRadio(designid::kMode1, designid::kMode2, designid::kMode2);
            } else {
                // Each type remembers its own mode, and the radio must move with the type:
                // ReadFields stores the radio's state under the current type, so a button left
                // standing would carry the former type's mode over.
                CheckRadio(designid::kMode1, designid::kMode2, s.mode[type] == 2 ? designid::kMode2 : designid::kMode1);
            }
            if (!RecomputeRunning()) {
                // The radios of this type and response are the page's now.
                ShowFields();
                Changed();
            }
        }
        Redraw(designid::kSketch);
        return;
    }
    if (what == Notify::Clicked && (id == designid::kMode1 || id == designid::kMode2)) {
        s.mode[s.type] = id == designid::kMode1 ? 1 : 2;
        Changed();
        Redraw(designid::kSketch);
        return;
    }
    if (what == Notify::Clicked && id >= designid::kResponseFirst && id < designid::kResponseFirst + kResponseCount) {
        const int response = id - designid::kResponseFirst;
        if (response == s.response) return;
        // Under Butterworth the ripple edits show 3.0103. That lies within the accepted 0.001 to
        // 10, so without this step ReadFields would store it over a ripple of, say, 0.5 that was
        // waiting for the new response.
        if (s.response == kButterworth) {
            for (const DesignField& f : kFields)
                if (f.ripple) SetText(f.id, dp_Number(s.*f.number));
        }
        s.response = response;
        Changed();
        return;
    }
    // Typing only marks the page; the design waits until the focus leaves, so that the first digit
    // of 1000 is not designed as 1.
    if (what == Notify::TextChanged) {
        for (const DesignField& f : kFields)
            if (f.id == id) fieldDirty_ = true;
    }
    // Only a field of the table ends the wait; when another control loses the focus, the mark
    // stays. It is cleared before Changed so that the same edit is not taken twice.
    if (what == Notify::FocusOut && fieldDirty_) {
        bool field = false;
        for (const DesignField& f : kFields) field = field || f.id == id;
        if (field) {
            fieldDirty_ = false;
            Changed();
            // The recompute rewrites the edits, so the text of the field that has the focus by now
            // is selected afresh, ready to be typed over.
            const int now = FocusedId();
            for (const DesignField& f : kFields)
                if (f.id == now) SelectText(now, 0, -1);
            Redraw(designid::kSketch);
        }
    }
    CPropertyPage2::OnControl(id, what);
}

// Calls Recompute and not Changed: coming back to the page is no change of the specification, so
// setArrays is not raised.
bool CFilterDesignPage::OnSetActive() {
    const bool result = CPropertyPage2::OnSetActive();
    Recompute();
    return result;
}

bool CFilterDesignPage::OnKillActive() {
    // A field still being typed in counts before the page is left.
    if (fieldDirty_) {
        fieldDirty_ = false;
        Changed();
    }
    if (polesZeros_.EditorVisible()) polesZeros_.CommitEdit();
    return CPropertyPage2::OnKillActive();
}

// Commits an open cell edit and reads the edits once more, so that the record holds what the page
// shows before the macro name is made from the sheet. The response windows and the attached
// circuit close before the base class ends the page.
void CFilterDesignPage::OnOK() {
    if (polesZeros_.EditorVisible()) polesZeros_.CommitEdit();
    ReadFields();
    sheet_.MakeMacroName();
    sheet_.CloseResponseWindows();
    sheet_.CloseAttachedCircuit();
    CPropertyPage2::OnOK();
}

// Closes the same windows as OnOK but neither commits a cell edit nor reads the fields.
void CFilterDesignPage::OnCancel() {
    sheet_.CloseResponseWindows();
    sheet_.CloseAttachedCircuit();
    CPropertyPage2::OnCancel();
}

void CFilterDesignPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id != designid::kSketch || !item.surface) {
        CPropertyPage2::OnDrawItem(item);
        return;
    }
    DrawSketch(*item.surface, item.rect);
}

// Draws the tolerance scheme of Mode 1 for the checked type, with the letters that the field
// labels carry in brackets. The type and mode come from the radios.
void CFilterDesignPage::DrawSketch(platform::DrawSurface& g, const platform::Rect& rect) {
    using platform::Point;
    const platform::Color face = platform::Application::Instance()->GetSystemColor(platform::SystemColor::ButtonFace);
    g.FillRect(rect, face);
    const FilterSpec& s = sheet_.Design().spec;
    const int type = CheckedType();
    const int mode = type == kDelay ? 2 : (GetCheck(designid::kMode1) ? 1 : 2);
    (void)s;
    // Mode 2 and the delay have no scheme; the fill above has already wiped an earlier one.
    if (type == kDelay || mode == 2) return;
    // A raised panel; the scheme in its upper three quarters.
    g.FillRect(rect, face);
    g.SetPen(dp_Pen(platform::MakeColor(255, 255, 255)));
    // LineTo goes on from where the last line ended: up the left side and along the top in white,
    // then down the right side and back along the bottom in grey. Reordering the calls would break
    // the frame.
    g.Line(rect.left, rect.bottom - 1, rect.left, rect.top);
    g.LineTo(rect.right - 1, rect.top);
    g.SetPen(dp_Pen(platform::MakeColor(128, 128, 128)));
    g.LineTo(rect.right - 1, rect.bottom - 1);
    g.LineTo(rect.left, rect.bottom - 1);
    // The strip left below holds the frequency captions. A button 100 high gets an area from 4 to
    // 79, and captions centered 8 below its bottom edge.
    const platform::Rect area{rect.left + 4, rect.top + 4, rect.right - 4, rect.top + rect.Height() * 3 / 4 + 4};
    g.FillRect(area, platform::MakeColor(255, 255, 255));
    g.FrameRect(area, platform::BrushDesc::Solid(platform::MakeColor(0, 0, 0)));
    const int x0 = area.left, y0 = area.top, w = area.Width(), h = area.Height();
    // Mirrors the low-pass drawing for a high-pass, so one set of points serves both: with w =
    // 240, x = 80 stays 80 for a low-pass and becomes 160 for a high-pass, counted from x0.
    auto X = [&](int x) { return type == kHighPass ? x0 + w - x : x0 + x; };
    platform::FontDesc font = g.GetFont();
    font.height = -11;  // 8 points at 96 pixels per inch
    g.SetFont(font);
    g.SetBackgroundMode(platform::BackgroundMode::Transparent);
    g.SetTextColor(platform::MakeColor(0, 0, 0));
    g.SetBrush(platform::BrushDesc::Solid(platform::MakeColor(192, 220, 255)));
    g.SetPen(dp_Pen(platform::MakeColor(0, 0, 160)));
    auto label = [&](int x, int y, const char* text) {
        const platform::Size size = g.GetTextExtent(text);
        g.TextOut(Point{x - size.cx / 2, y - size.cy / 2}, text);
    };
    if (type == kLowPass || type == kHighPass) {
        // The filled shape is the corridor for the response: its upper edge stays at h / 8 up to
        // Fs at 2w / 3 and then drops to 6h / 8, while its lower edge leaves 3h / 8 already at Fc,
        // w / 3. R measures the passband height, A the drop into the stopband.
        const Point poly[8] = {{X(0), y0 + h / 8},           {X(2 * w / 3), y0 + h / 8}, {X(2 * w / 3), y0 + 6 * h / 8},
                               {X(w), y0 + 6 * h / 8},       {X(w), y0 + h},             {X(w / 3), y0 + h},
                               {X(w / 3), y0 + 3 * h / 8},   {X(0), y0 + 3 * h / 8}};
        g.Polygon(poly, 8);
        const int rx = X(2 * w / 3 + g.GetTextExtent("F").cx + 4);
        label(rx, y0 + h / 4, "R");
        g.Line(rx - 3, y0 + h / 8, rx + 3, y0 + h / 8);
        g.Line(rx - 3, y0 + 3 * h / 8, rx + 3, y0 + 3 * h / 8);
        const int ax = X(w - g.GetTextExtent("A").cx - 6);
        g.Line(ax, y0 + h / 8, ax, y0 + 6 * h / 8);
        // The letter goes on the passband side of its line, which is the right side once the
        // drawing is mirrored.
        label(ax + (type == kHighPass ? 6 : -6), y0 + 3 * h / 8, "A");
        label(X(w / 3), area.bottom + 8, "Fc");
        label(X(2 * w / 3), area.bottom + 8, "Fs");
        return;
    }
    // Band-pass and notch share this grid, symmetrical about the center: with w = 160 the inner
    // edges lie at 60 and 100 and the outer ones at 40 and 120, both pairs around 80, where Fc is
    // written.
    const int X1 = x0 + 2 * w / 8, X2 = x0 + 3 * w / 8, X3 = x0 + 5 * w / 8, X4 = x0 + 6 * w / 8, X5 = x0 + w;
    const int Y0 = y0 + h / 5, Y1 = y0 + 2 * h / 5, Y2 = y0 + 4 * h / 5, Y3 = y0 + h;
    if (type == kBandPass) {
        // The outer pair X1, X4 bounds the stopband width and the inner pair X2, X3 the passband;
        // the notch below swaps the two roles and turns the shape upside down.
        const Point poly[12] = {{x0, Y2}, {X1, Y2}, {X1, Y0}, {X4, Y0}, {X4, Y2}, {X5, Y2},
                                {X5, Y3}, {X3, Y3}, {X3, Y1}, {X2, Y1}, {X2, Y3}, {x0, Y3}};
        g.Polygon(poly, 12);
        label((X1 + X4) / 2, Y0 - 6, "SB");
        label((X2 + X3) / 2, (Y1 + Y2) / 2, "PB");
    } else {
        const Point poly[12] = {{x0, Y0}, {X2, Y0}, {X2, Y2}, {X3, Y2}, {X3, Y0}, {X5, Y0},
                                {X5, Y1}, {X4, Y1}, {X4, Y3}, {X1, Y3}, {X1, Y1}, {x0, Y1}};
        g.Polygon(poly, 12);
        label((X1 + X4) / 2, Y0 - 6, "PB");
        label((X2 + X3) / 2, (Y2 + Y3) / 2, "SB");
    }
    label((x0 + X1) / 2, (Y0 + Y1) / 2, "R");
    label(X4 + 8, (Y1 + Y2) / 2, "A");
    label((X2 + X3) / 2, area.bottom + 8, "Fc");
}

}  // namespace filter
