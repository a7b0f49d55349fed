// The waveform of a SPICE-style independent source (types ISpice and VSpice):
// its whole description lives in the part's VALUE ("DC 0 AC 1 0 PULSE 0 5
// 100n ..."). This file splits VALUE into the fields the Attribute dialog
// shows (DC value, AC magnitude and phase, one waveform keyword with its
// parameters or a PWL table) and builds VALUE back from them, keeps the preset
// buttons of every waveform page (stored in tarn.dat under [AttSettings]) and
// holds the page that edits it all.
#pragma once

#include <string>
#include <vector>

#include "shell/dialogs.h"

class SectionFile;

// Waveform kinds, in the order of the editor's tabs.
enum SourceWaveformKind : int {
    kWaveNone = 0,
    kWavePulse,
    kWaveSin,
    kWaveExp,
    kWavePwl,
    kWaveSffm,
    kWaveNoise,
    kWaveGaussian,
};
constexpr int kWaveKindCount = 8;
constexpr int kWaveMaxParameters = 7;

// The two preset blocks: voltage sources (VSpice) and current sources (ISpice).
enum SourceBlock : int { kBlockVoltage = 0, kBlockCurrent = 1 };
constexpr int kPresetSlots = 6;  // slot 0: "Default", 1-5: the named buttons

// The keyword written into VALUE ("" for none), the tab text, the number of
// parameter fields (PWL: 0, it has one table field instead).
const char* WaveformKeyword(int kind);
const char* WaveformTabText(int kind);
int WaveformParameterCount(int kind);
// The label of parameter `index` of a kind; current sources read "I1", "IO"
// where voltage sources read "V1", "VO".
std::string WaveformParameterLabel(int kind, int index, SourceBlock block);
// The value a new page shows in parameter `index` (the PWL table for index 0
// of PWL).
const char* WaveformDefaultParameter(int kind, int index);

// What the editor shows of VALUE.
struct SourceValueFields {
    int kind = kWaveNone;
    std::string dc;           // "" when VALUE has no DC value
    std::string acMagnitude;  // "" when VALUE has no AC part
    std::string acPhase;
    std::vector<std::string> parameters;  // as many as given, at most the kind's count
    std::string table;                    // PWL: the table as written

    bool operator==(const SourceValueFields&) const = default;
};

// What a user may type into a DC or parameter field, and into an AC field
// (a field VALUE filled with a longer text takes that text whole).
constexpr int kWaveFieldChars = 99;
constexpr int kWaveAcFieldChars = 29;

// VALUE of the fields: "DC d", " AC m p", a blank after them when there was
// any, then the keyword and the parameters up to the last filled one (an empty
// field before it written as 0), or the PWL table.
std::string ComposeSourceValue(const SourceValueFields& fields);

// Replaces the circuit's .define symbols in a field (numeric mode). The
// Attribute dialog hands its circuit's; without one fields stay as written.
class SourceDefineSubstitution {
public:
    virtual ~SourceDefineSubstitution() = default;
    virtual std::string Substitute(const std::string& text) = 0;
};

// Splits VALUE: "DC x", "AC m [p]", a keyword (any case, with or without
// parentheses around its arguments) and its parameters; a bare leading
// number is the DC value. The PWL table is kept as written; the other fields
// go through `substitution` when one is given. Text the grammar does not know
// is left out. False when nothing in the text was understood.
bool ParseSourceValue(const std::string& value, SourceValueFields* out,
                      SourceDefineSubstitution* substitution = nullptr);

// ---- presets ------------------------------------------------------------------------

struct SourcePreset {
    std::string name;     // button text; an empty name hides the button
    std::string setting;  // the complete VALUE the button sets
};

// The process-wide table: block x kind x slot.
SourcePreset& SourcePresetAt(SourceBlock block, int kind, int slot);
// Writes the default presets of one kind, or of every kind with -1, of a block.
void ResetSourcePresets(SourceBlock block, int kind);
// Both blocks, every kind (the program-wide reset of defaults).
void ResetAllSourcePresets();
// The [AttSettings] section of tarn.dat: keys "V.Pulse.Btn.1" and
// "V.Pulse.Setting.1" for block letter, tab text and slot 1-5; only non-empty
// values are written.
int SerializeSourcePresets(SectionFile& file);
// Registers the routine above with the settings file (start-up).
void RegisterSourcePresetSettings();

// ---- the editor page ----------------------------------------------------------------

namespace wavepage {
constexpr unsigned Page = 12850;
constexpr int Tabs = 1370;
constexpr int AcMagnitude = 3032;
constexpr int AcPhase = 3034;
constexpr int Dc = 3036;
constexpr int FirstLabel = 3041;  // to 3047
constexpr int FirstField = 3048;  // to 3054
constexpr int Table = 3055;
constexpr int DefaultButton = 1371;
constexpr int FirstPreset = 1372;  // to 1376
constexpr int SaveSettings = 1599;
constexpr int DefaultSettings = 1600;
constexpr int DcLabel = 3037, AcMagnitudeLabel = 3033, AcPhaseLabel = 3035;
}  // namespace wavepage

// The help-bar prompt of a control of the editor on the page of `kind` ("" for
// none); the level fields of a current source speak of current.
std::string SourceWaveformPrompt(int id, int kind, SourceBlock block);

// Who hears of VALUE changes made on the page (the Attribute dialog: it
// refills its attribute list and reruns an open characteristic curve) and
// serves the "Save Settings" button (its Save Settings dialog).
class SourceWaveformOwner {
public:
    virtual ~SourceWaveformOwner() = default;
    virtual void SourceValueChanged(const std::string& value) = 0;
    // Stores `value` as a named preset of the kind; true when one was stored.
    virtual bool SaveSourceSettings(const std::string& value, SourceBlock block, int kind) = 0;
};

// The waveform editor: a tab per waveform kind over the DC and AC fields, the
// kind's parameter fields (or the PWL table), "Default" and five preset
// buttons. Editing a field rebuilds VALUE when the field loses the focus;
// switching tabs rebuilds it from the new page; SetValue refills the fields.
class CSourceWaveformPage : public CPropertyPage2 {
public:
    CSourceWaveformPage(SourceBlock block, SourceWaveformOwner* owner,
                        SourceDefineSubstitution* substitution = nullptr);
    ~CSourceWaveformPage() override;

    bool OnInitDialog() override;
    // VALUE as the page holds it; SetValue parses it into the fields and
    // selects its kind's tab (an empty VALUE gets the Pulse page's defaults).
    const std::string& Value() const { return value_; }
    void SetValue(const std::string& value);
    int CurrentKind() const { return kind_; }
    // The fields of each page, as they stand.
    const SourceValueFields& PageFields(int kind) const { return pages_[kind]; }
    // Rebuilds VALUE from the shown fields, as a field losing the focus does.
    void CommitFields() { Compose(); }

    // Hosted in another panel (the Attribute dialog's lower area): the
    // page's controls are added to `host` inside `area` (host pixels) and the
    // page works on them from then on; the host hands their notifications to
    // HandleControl, which says whether the control was the page's.
    void CreateIn(platform::ControlPanel& host, const platform::Rect& area);
    int HeightIn(const platform::ControlPanel& host) const;
    bool HandleControl(int id, platform::Notify what);
    std::string Prompt(int id) const { return SourceWaveformPrompt(id, kind_, block_); }

protected:
    void OnControl(int id, platform::Notify what) override;

private:
    platform::ControlPanel& P() { return *panel_; }
    void InitControls();
    void ShowPage(int kind);
    void SetField(int id, const std::string& text);
    void ReadPage();
    void Compose();
    void LabelButtons();
    void ApplyPreset(int slot);

    SourceBlock block_;
    SourceWaveformOwner* owner_;
    SourceDefineSubstitution* substitution_;
    std::string value_;
    int kind_ = kWavePulse;
    SourceValueFields pages_[kWaveKindCount];
    bool suppress_ = false;
    platform::ControlPanel* panel_ = this;  // where the controls live
};
