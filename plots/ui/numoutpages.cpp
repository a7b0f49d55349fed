/*
 * Edits the numeric output settings on two property pages, one for header texts and delimiter, one
 * for the content switches. Each page works on the caller's settings: it copies the old values
 * when it opens, and on cancel puts them back unless the sheet's close state says OK. A delimiter
 * goes into the settings as soon as it is picked, while header texts and ticked switches are
 * normally collected on OK. Header texts are stored as one line, with each break written as a
 * backslash and an n, and converted on the way in and out.
 */
#include "plots/ui/numoutpages.h"

#include <algorithm>

#include "core/memory.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "plots/plotprops.h"

namespace np = numoutpage;
using platform::ControlKind;
using platform::Notify;

namespace {

// The index here also selects the group title, numOutHeaders[i] and savedHeader_[i], so the order
// left, center, right must be the same in all of them.
constexpr int kHeaderEdits[3] = {np::LeftEdit, np::CenterEdit, np::RightEdit};

// Entry i labels the control FirstSwitch + i, which shows settings_[i]. Reordering the texts alone
// would put them on the wrong switches.
const char* const kSwitchTexts[np::SwitchCount] = {
    "Include Numeric Output",         "Include Model Parameters", "Include Analysis Limits",
    "Include Waveform Values",        "Include Operating Point Values", "Include Zero Parameters",
    " Include Undefined Parameters",
};

// A null closeState counts as not closed with OK, so a cancel then restores the old values.
bool np_ClosedWithOk(const int* closeState) { return closeState && *closeState == plotprops::kSheetClosedOk; }

platform::DialogDesc np_HeaderDescription() {
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "Header";
    d.cx = 330;
    d.cy = 250;
    const char* const groups[3] = {"Left", "Center", "Right"};
    for (int i = 0; i < 3; ++i) {
        // The columns start at 7, 113 and 219; with boxes 100 wide this leaves gaps of 6.
        const int x = 7 + i * 106;
        d.controls.push_back({ControlKind::GroupBox, -1, groups[i], x, 4, 100, 120, 0});
        d.controls.push_back(
            {ControlKind::Edit, kHeaderEdits[i], "", x + 5, 15, 90, 102, st::MultiLine | st::WantReturn});
    }
    d.controls.push_back({ControlKind::GroupBox, -1, "Delimiters", 7, 130, 200, 84, 0});
    // Group on this radio alone joins the five delimiters into one exclusive set.
    d.controls.push_back({ControlKind::RadioButton, np::TabRadio, "Tab", 14, 142, 80, 10, st::Group});
    d.controls.push_back({ControlKind::RadioButton, np::SemicolonRadio, "Semicolon", 14, 156, 80, 10, 0});
    d.controls.push_back({ControlKind::RadioButton, np::CommaRadio, "Comma", 14, 170, 80, 10, 0});
    d.controls.push_back({ControlKind::RadioButton, np::SpaceRadio, "Space", 14, 184, 80, 10, 0});
    d.controls.push_back({ControlKind::RadioButton, np::OtherRadio, "Other", 14, 198, 40, 10, 0});
    d.controls.push_back({ControlKind::Edit, np::OtherEdit, "", 58, 197, 20, 12, 0});
    return d;
}

platform::DialogDesc np_ContentDescription() {
    platform::DialogDesc d;
    d.caption = "Numeric Output";
    d.cx = 330;
    d.cy = 250;
    // The left edges come out at 14 for the first switch, 26 for switches 1 to 4 and 38 from 5 on.
    // UpdateEnabling uses the same limit of 5, so the two must change together.
    for (int i = 0; i < np::SwitchCount; ++i) {
        // The switches that depend on the first one are set in under it.
        const int indent = i == 0 ? 0 : (i >= 5 ? 24 : 12);
        d.controls.push_back(
            {ControlKind::CheckBox, np::FirstSwitch + i, kSwitchTexts[i], 14 + indent, 10 + 16 * i, 170, 10, 0});
    }
    d.controls.push_back({ControlKind::Button, kCmdCopyFromDefaults, "&Default", 220, 10, 60, 14, 0});
    d.controls.push_back({ControlKind::Button, kCmdCopyToDefaults, "&Set Default", 220, 28, 60, 14, 0});
    return d;
}

}  // namespace

std::string np::StoredHeaderText(const std::string& shown) {
    std::string stored;
    for (size_t i = 0; i < shown.size(); ++i) {
        // In a CR LF pair the CR is dropped and the LF writes the two characters, so the pair
        // gives one break and not two. A lone CR counts as a break as well.
        if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
        if (shown[i] == '\n' || shown[i] == '\r')
            stored += "\\n";
        else
            stored += shown[i];
    }
    return stored;
}

std::string np::ShownHeaderText(const char* stored) {
    std::string shown;
    for (const char* p = stored ? stored : ""; *p; ++p) {
        // Reading p[1] is valid even at the last character, where it is the terminator. This extra
        // step and that of the loop together pass both characters of the mark.
        if (p[0] == '\\' && p[1] == 'n') {
            shown += '\n';
            ++p;
        } else {
            shown += *p;
        }
    }
    return shown;
}

// A stored 0 is shown as Space. A character without a radio of its own, such as '|', selects
// Other, and OnInitDialog then puts it in the edit field.
int np::DelimiterRadio(char delimiter) {
    switch (delimiter) {
    case '\t': return TabRadio;
    case ';': return SemicolonRadio;
    case ',': return CommaRadio;
    case ' ':
    case 0: return SpaceRadio;
    default: return OtherRadio;
    }
}

char np::DelimiterOfRadio(int radio, const std::string& otherText) {
    switch (radio) {
    case TabRadio: return '\t';
    case SemicolonRadio: return ';';
    case CommaRadio: return ',';
    case SpaceRadio: return ' ';
    // Other with an empty field falls back to a space, so there is a delimiter even before one is
    // typed.
    default: return otherText.empty() ? ' ' : otherText[0];
    }
}

// ---- the header page ------------------------------------------------------------------------------

CG2DNumOutPage::CG2DNumOutPage(AnalysisKindSettings& settings, const int* closeState)
    : CPropertyPage2(np::HeaderTemplate, 0), settings_(settings), closeState_(closeState) {
    SetDescription(np_HeaderDescription());
}

CG2DNumOutPage::~CG2DNumOutPage() = default;

bool CG2DNumOutPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // While showing_ is set, OnControl ignores notifications. Otherwise filling the header fields
    // could mark the page as changed, and filling the Other field could select that radio.
    showing_ = true;
    for (int i = 0; i < 3; ++i) {
        // Kept in its stored form, so a cancel needs no conversion. A null header is remembered as
        // an empty text.
        savedHeader_[i] = settings_.numOutHeaders[i] ? settings_.numOutHeaders[i] : "";
        SetText(kHeaderEdits[i], np::ShownHeaderText(settings_.numOutHeaders[i]));
    }
    savedDelimiter_ = settings_.numOutDelimiter;
    SetLimitText(np::OtherEdit, 1);
    const char delimiter = static_cast<char>(settings_.numOutDelimiter);
    const int radio = np::DelimiterRadio(delimiter);
    CheckRadio(np::TabRadio, np::OtherRadio, radio);
    if (radio == np::OtherRadio) SetText(np::OtherEdit, std::string(1, delimiter));
    showing_ = false;
    return focus;
}

// The cast comes before the comparison because char may be signed: the byte 181 would then read as
// -75. An unchanged delimiter returns early, so merely passing through the Other field does not
// mark the page as changed.
void CG2DNumOutPage::TakeDelimiter(char delimiter) {
    const auto stored = static_cast<uint8_t>(delimiter);
    if (settings_.numOutDelimiter == stored) return;
    settings_.numOutDelimiter = stored;
    OnControlChanged();
}

void CG2DNumOutPage::OnControl(int id, Notify what) {
    if (showing_) return;
    if (id >= np::TabRadio && id <= np::OtherRadio && what == Notify::Clicked) {
        TakeDelimiter(np::DelimiterOfRadio(id, GetText(np::OtherEdit)));
        return;
    }
    // Entering the field is enough to select Other. If it is still empty, the delimiter becomes a
    // space at once.
    if (id == np::OtherEdit && (what == Notify::TextChanged || what == Notify::FocusIn || what == Notify::FocusOut)) {
        CheckRadio(np::TabRadio, np::OtherRadio, np::OtherRadio);
        TakeDelimiter(np::DelimiterOfRadio(np::OtherRadio, GetText(np::OtherEdit)));
        return;
    }
    if (what == Notify::TextChanged && std::find(std::begin(kHeaderEdits), std::end(kHeaderEdits), id) != std::end(kHeaderEdits)) {
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

void CG2DNumOutPage::OnOK() {
    for (int i = 0; i < 3; ++i) SetString(&settings_.numOutHeaders[i], np::StoredHeaderText(GetText(kHeaderEdits[i])).c_str());
    CPropertyPage2::OnOK();
}

void CG2DNumOutPage::OnCancel() {
    if (!np_ClosedWithOk(closeState_)) {
        for (int i = 0; i < 3; ++i) SetString(&settings_.numOutHeaders[i], savedHeader_[i].c_str());
        settings_.numOutDelimiter = savedDelimiter_;
    }
    CPropertyPage2::OnCancel();
}

// ---- the content page -----------------------------------------------------------------------------

CG2DNumericOutputPage::CG2DNumericOutputPage(int32_t* settings, bool defaultsMode, const int* closeState)
    : CPropertyPage2(np::ContentTemplate, 0), settings_(settings), defaultsMode_(defaultsMode),
      closeState_(closeState) {
    SetDescription(np_ContentDescription());
    SetRestoreDefaultsPrompt(defaultsMode);
}

bool CG2DNumericOutputPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // settings_ must point to at least SwitchCount values, since the pages copy and index that
    // many.
    std::copy(settings_, settings_ + np::SwitchCount, saved_);
    if (defaultsMode_) ShowControl(kCmdCopyToDefaults, false);
    Show();
    return focus;
}

// The enabling comes last because it reads the check boxes just set.
void CG2DNumericOutputPage::Show() {
    for (int i = 0; i < np::SwitchCount; ++i) SetCheck(np::FirstSwitch + i, settings_[i] ? 1 : 0);
    UpdateEnabling();
}

// Disabled boxes are read like the others, so a switch greyed out by its parent keeps its own
// value.
void CG2DNumericOutputPage::Read() {
    for (int i = 0; i < np::SwitchCount; ++i) settings_[i] = GetCheck(np::FirstSwitch + i) != 0 ? 1 : 0;
}

// Switches from 5 on need both the first and the second switch. With output on and model
// parameters off, 1 to 4 are enabled and the rest greyed; with output off, all but the first are.
void CG2DNumericOutputPage::UpdateEnabling() {
    const bool output = GetCheck(np::FirstSwitch) != 0;
    const bool models = output && GetCheck(np::FirstSwitch + 1) != 0;
    for (int i = 1; i < np::SwitchCount; ++i) EnableControl(np::FirstSwitch + i, i >= 5 ? models : output);
}

void CG2DNumericOutputPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked && id >= np::FirstSwitch && id < np::FirstSwitch + np::SwitchCount) {
        // Just the first two switches govern others, so a click further down needs no new
        // enabling.
        if (id <= np::FirstSwitch + 1) UpdateEnabling();
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

// Overwrites settings_ at once, without reading the boxes, so ticks not yet stored are lost;
// saved_ still allows a cancel. In defaults mode every switch is set to 1 instead of being taken
// from the preferences.
void CG2DNumericOutputPage::CopyFromDefaults() {
    if (defaultsMode_)
        std::fill(settings_, settings_ + np::SwitchCount, 1);
    else
        std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), settings_);
    Show();
    OnControlChanged();
}

// Read comes first so that the preferences get what is on screen, not the values last stored. It
// updates settings_ too.
void CG2DNumericOutputPage::CopyToDefaults() {
    Read();
    std::copy(settings_, settings_ + np::SwitchCount, Prefs().numericOutput);
}

// The boxes are read before the base class handles OK, so the settings are already current by
// then.
void CG2DNumericOutputPage::OnOK() {
    Read();
    CPropertyPage2::OnOK();
}

void CG2DNumericOutputPage::OnCancel() {
    if (!np_ClosedWithOk(closeState_)) std::copy(saved_, saved_ + np::SwitchCount, settings_);
    CPropertyPage2::OnCancel();
}
