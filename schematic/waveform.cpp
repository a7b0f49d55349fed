/*
 * Turns the VALUE text of a voltage or current source into fields and back, keeps a table of
 * presets, and runs the property page that edits such a text. ParseSourceValue fills one set of
 * fields per waveform kind, the page shows the set of the current kind, and ComposeSourceValue
 * writes the text that goes to the owner. Presets are VALUE texts themselves, so a preset button
 * takes the same way through the parser. All pages share the preset table, which gets its defaults
 * at first use and is read and written as a settings section.
 */
#include "schematic/waveform.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/sectionfile.h"
#include "core/settings.h"

using platform::ControlKind;

namespace {

// One waveform kind. Only the first count labels are set; the entries after them are null.
struct wf_Kind {
    const char* keyword;
    const char* tab;
    int count;
    const char* labels[kWaveMaxParameters];
    // Usually one text per parameter. PWL has a count of 0 but keeps its whole default table in
    // the first entry.
    const char* defaults[kWaveMaxParameters];
};

// The row number is the kind: it indexes the tabs, the page's field sets and the presets, so the
// order must match the kWave constants. A default within the count must not be null, which is why
// the seed of Noise is an empty text.
const wf_Kind wf_kinds[kWaveKindCount] = {
    {"", "None", 0, {}, {}},
    {"PULSE", "Pulse", 7, {"V1", "V2", "TD", "TR", "TF", "PW", "PER"}, {"0", "5", "100n", "10n", "10n", "400n", "1u"}},
    {"SIN", "Sin", 6, {"VO", "VA", "F0", "TD", "DF", "PH"}, {"0", "1", "1meg", "100ns", "1e6", "0"}},
    {"EXP", "Exp", 6, {"V1", "V2", "TD1", "TC1", "TD2", "TC2"}, {"0", "1", "100n", "100n", "500n", "100n"}},
    {"PWL", "PWL", 0, {}, {"0,1 100n,2 400n,3 500n,4 600n,1 700n,2 1u,0"}},
    {"SFFM", "SFFM", 5, {"VO", "VA", "F0", "MI", "FM"}, {"0", "1", "1e6", ".5", "1e7"}},
    {"NOISE", "Noise", 5, {"Interval", "Amplitude", "Start Time", "End Time", "Seed"}, {"10n", "1", "0", "1u", ""}},
    {"GAUSSIAN", "Gaussian", 4, {"Amplitude", "Time to Peak", "Width at 50%", "Period"}, {"1", "500n", "200n", "1u"}},
};

bool wf_ValidKind(int kind) { return kind >= 0 && kind < kWaveKindCount; }

// The keyword's kind, or -1.
int wf_KindOfKeyword(const std::string& word) {
    // Starts at 1 because the row for no waveform has an empty keyword, which an empty word would
    // match.
    for (int k = 1; k < kWaveKindCount; ++k)
        if (strcasecmp(word.c_str(), wf_kinds[k].keyword) == 0) return k;
    return -1;
}

// The words that start a new part of VALUE. They end the run of values before them, so in "DC AC
// 1" DC stays empty and is not given the text "AC".
bool wf_IsSectionWord(const std::string& word) {
    return strcasecmp(word.c_str(), "DC") == 0 || strcasecmp(word.c_str(), "AC") == 0 || wf_KindOfKeyword(word) >= 0;
}

// Words of VALUE with their start offsets; parentheses and commas separate
// like blanks (SPICE writes both "PULSE 0 5" and "PULSE(0,5)").
struct wf_Word {
    std::string text;
    // The offset in the original text; PWL needs it to take its table over unsplit.
    size_t start;
};
// "PULSE(0,5)" gives "PULSE" at 0, "0" at 6 and "5" at 8. Several separators in a row count as
// one, so an empty place between two commas yields no word.
std::vector<wf_Word> wf_Split(const std::string& text) {
    std::vector<wf_Word> words;
    size_t i = 0;
    // The cast matters: isspace is undefined for the negative values a plain char can have.
    auto separator = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == ','; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        // Separators at the end of the text stop here and do not add an empty word.
        if (i >= text.size()) break;
        const size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        words.push_back({text.substr(start, i - start), start});
    }
    return words;
}

// A text of nothing but blanks becomes empty, as the first loop runs up to the end.
std::string wf_Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// A word that can stand for a value: anything but the section keywords.
bool wf_IsValueWord(const std::string& word) { return !word.empty() && !wf_IsSectionWord(word); }

}  // namespace

// This and the two functions below answer a kind outside the table with an empty text or 0, so
// callers need not test it first.
const char* WaveformKeyword(int kind) { return wf_ValidKind(kind) ? wf_kinds[kind].keyword : ""; }
const char* WaveformTabText(int kind) { return wf_ValidKind(kind) ? wf_kinds[kind].tab : ""; }
int WaveformParameterCount(int kind) { return wf_ValidKind(kind) ? wf_kinds[kind].count : 0; }

std::string WaveformParameterLabel(int kind, int index, SourceBlock block) {
    if (!wf_ValidKind(kind) || index < 0 || index >= wf_kinds[kind].count) return "";
    std::string label = wf_kinds[kind].labels[index];
    // Only the level labels of Pulse, Exp, Sin and SFFM name the source's quantity.
    const bool level = (kind == kWavePulse || kind == kWaveExp || kind == kWaveSin || kind == kWaveSffm) && index < 2;
    // For a current source the Pulse label "V1" becomes "I1" and the Sin label "VA" becomes "IA";
    // "TD" keeps its text, as its index is past the two levels.
    if (level && block == kBlockCurrent && !label.empty() && label[0] == 'V') label[0] = 'I';
    return label;
}

const char* WaveformDefaultParameter(int kind, int index) {
    // Tested against the size of the array and not the kind's count, so that the default table of
    // PWL can be read at index 0.
    if (!wf_ValidKind(kind) || index < 0 || index >= kWaveMaxParameters) return "";
    const char* text = wf_kinds[kind].defaults[index];
    return text ? text : "";
}

// Writes DC, AC and the waveform in that order and leaves out empty parts. DC 0, AC 1 with phase 0
// and a Sin with "0", "1", an empty field and "2" give "DC 0 AC 1 0 SIN 0 1 0 2".
std::string ComposeSourceValue(const SourceValueFields& fields) {
    std::string text;
    if (!fields.dc.empty()) text = "DC " + fields.dc;
    std::string magnitude = fields.acMagnitude;
    // The first value after AC is read as the magnitude, so a phase on its own needs a 0 in front
    // of it or it would come back as the magnitude.
    if (magnitude.empty() && !fields.acPhase.empty()) magnitude = "0";
    if (!magnitude.empty()) {
        if (!text.empty()) text += ' ';
        text += "AC " + magnitude;
        if (!fields.acPhase.empty()) text += " " + fields.acPhase;
    }
    if (!text.empty()) text += ' ';
    if (fields.kind <= kWaveNone || fields.kind >= kWaveKindCount) return text;
    text += wf_kinds[fields.kind].keyword;
    // The table goes out as it was typed; PWL has no single parameters to count.
    if (fields.kind == kWavePwl) {
        if (!fields.table.empty()) text += " " + fields.table;
        return text;
    }
    // Parameters beyond the kind's count are not written.
    const size_t count = std::min(fields.parameters.size(), static_cast<size_t>(wf_kinds[fields.kind].count));
    // One past the last filled parameter. Empty ones after it are dropped; empty ones before it
    // become "0", since a value is known by its place alone. Pulse with "0", "5", an empty field
    // and "10n" gives "PULSE 0 5 0 10n".
    size_t last = 0;
    for (size_t i = 0; i < count; ++i)
        if (!fields.parameters[i].empty()) last = i + 1;
    for (size_t i = 0; i < last; ++i) text += " " + (fields.parameters[i].empty() ? std::string("0") : fields.parameters[i]);
    return text;
}

// Reads the words once from left to right. The result is true when at least one part was
// recognised, but out is filled in either case, with empty texts for what was missing. Both
// pointers may be null.
bool ParseSourceValue(const std::string& value, SourceValueFields* out, SourceDefineSubstitution* substitution) {
    SourceValueFields fields;
    const std::vector<wf_Word> words = wf_Split(value);
    // Applied to single values; the PWL table is taken over without substitution.
    auto field = [&](const std::string& text) { return substitution ? substitution->Substitute(text) : text; };
    bool understood = false;
    size_t i = 0;
    while (i < words.size()) {
        const std::string& word = words[i].text;
        if (strcasecmp(word.c_str(), "DC") == 0) {
            ++i;
            if (i < words.size() && wf_IsValueWord(words[i].text)) fields.dc = field(words[i++].text);
            understood = true;
        } else if (strcasecmp(word.c_str(), "AC") == 0) {
            ++i;
            if (i < words.size() && wf_IsValueWord(words[i].text)) fields.acMagnitude = field(words[i++].text);
            if (i < words.size() && wf_IsValueWord(words[i].text)) fields.acPhase = field(words[i++].text);
            understood = true;
        } else if (const int kind = wf_KindOfKeyword(word); kind >= 0) {
            // A later keyword replaces the waveform before it.
            fields.kind = kind;
            // Emptied so that nothing of an earlier waveform is left among the new one's values.
            fields.parameters.clear();
            fields.table.clear();
            understood = true;
            if (kind == kWavePwl) {
                // The table runs to the end of VALUE, as written (REPEAT blocks included).
                const size_t start = words[i].start + word.size();
                // In "DC 0 PWL(0 0 1 1)" the keyword ends at offset 8, the rest is "(0 0 1 1)" and
                // the table becomes "0 0 1 1". A table such as "(0,0)(1,1)" has a second opening
                // parenthesis and keeps them all.
                fields.table = wf_Trim(value.substr(start));
                // "PWL(0 0 1 1)": the parentheses belong to the keyword.
                if (fields.table.size() >= 2 && fields.table.front() == '(' && fields.table.back() == ')' &&
                    fields.table.find('(', 1) == std::string::npos)
                    fields.table = wf_Trim(fields.table.substr(1, fields.table.size() - 2));
                // Nothing is left to read: a DC or AC after PWL is part of the table.
                break;
            }
            ++i;
            // Stops at the kind's count, so a seventh value after SIN is not stored; the main loop
            // then passes over it.
            while (i < words.size() && wf_IsValueWord(words[i].text) &&
                   static_cast<int>(fields.parameters.size()) < wf_kinds[kind].count)
                fields.parameters.push_back(field(words[i++].text));
        } else if (i == 0 && fields.dc.empty()) {
            // "V1 1 0 5": a bare first value is the DC value.
            fields.dc = field(word);
            understood = true;
            ++i;
        } else {
            // A word that fits nowhere is skipped and does not make the parse fail.
            ++i;
        }
    }
    if (out) *out = std::move(fields);
    return understood;
}

// ---- presets ------------------------------------------------------------------------

namespace {

using wf_Table = std::array<std::array<std::array<SourcePreset, kPresetSlots>, kWaveKindCount>, 2>;

wf_Table& wf_Table_() {
    // Created once and never deleted, so it can still be used while other static objects are
    // destroyed at the program's end.
    static wf_Table* table = new wf_Table();
    return *table;
}

void wf_FillDefaults(wf_Table& table, SourceBlock block, int kind);

// The table, with the default presets until tarn.dat or the user changes them.
wf_Table& wf_Presets() {
    // The initializer of a static runs once, at the first call. It fills through wf_Table_
    // directly, because calling wf_Presets here would enter its own initialization again.
    static const bool filled = [] {
        for (SourceBlock b : {kBlockVoltage, kBlockCurrent}) wf_FillDefaults(wf_Table_(), b, -1);
        return true;
    }();
    (void)filled;
    return wf_Table_();
}

struct wf_DefaultPreset {
    int kind;
    // Slot 0 belongs to the Default button, the slots after it to the named buttons.
    int slot;
    const char* name;
    const char* setting;  // "%s" is the block's unit prefix
};

// Each setting must be a text ParseSourceValue understands. The keywords may be in any case, and a
// slot without a row stays empty.
const wf_DefaultPreset wf_defaults[] = {
    {0, 0, "Default", "DC 0 AC 1 0"},
    {1, 0, "Default", "DC 0 AC 1 0 Pulse 0 0 0 0 0 0 0"},
    {1, 1, "Typical", "DC 0 AC 1 0 Pulse 0 5%s 100n 20n 20n 400n 1u"},
    {1, 2, "Square", "DC 0 AC 1 0 Pulse 0 5%s 0 0 0 500n 1U"},
    {1, 3, "Triangle", "DC 0 AC 1 0 Pulse -5 5%s 0 500n 500n 0 1u"},
    {1, 4, "Impulse", "DC 0 AC 1 0 Pulse 0 1e9 0 1p 1p 1n 1u"},
    {1, 5, "Sawtooth", "DC 0 AC 1 0 Pulse 0 5%s 0 500n 0 0 1u"},
    {2, 0, "Default", "DC 0 AC 1 0 Sin 0 0 0 0 0 0"},
    {2, 1, "Typical", "DC 0 AC 1 0 Sin 0 1%s 1meg 0 0 0"},
    {2, 2, "Damped", "DC 0 AC 1 0 Sin 0 1%s 1meg 100ns 1e6 0"},
    {2, 3, "PhaseA", "DC 0 AC 1 0 Sin 0 169.7 60 0 0 0"},
    {2, 4, "PhaseB", "DC 0 AC 1 0 Sin 0 169.7 60 0 0 120"},
    {2, 5, "PhaseC", "DC 0 AC 1 0 Sin 0 169.7 60 0 0 240"},
    {3, 0, "Default", "DC 0 AC 1 0 Exp 0 0 0 0 0 0"},
    {3, 1, "Slow", "DC 0 AC 1 0 Exp 0 1 100n 100n 500n 100n"},
    {3, 2, "Fast", "DC 0 AC 1 0 Exp 0 1 100n 10n 500n 10n"},
    {4, 0, "Default", "DC 0 AC 1 0 PWL 0,0 1u,0"},
    {4, 1, "Typical", "DC 0 AC 1 0 PWL 0,1 100n,2 400n,3 500n,4 600n,1 700n,2 1u,0"},
    {4, 2, "Repeat1", "DC 0 AC 1 0 PWL REPEAT FOR 5 0,0 5n,0 6n,5 9n,5 10n,0 ENDREPEAT"},
    {4, 3, "Repeat2", "DC 0 AC 1 0 PWL REPEAT FOREVER 0,0 5N,0 6N,5 9N,5 10N,0 ENDREPEAT"},
    {4, 4, "Repeat3",
     "DC 0 AC 1 0 PWL REPEAT FOR 5 (0,0)(10U,0)(10.1U,1964)(15.1U,1964)(15.2U,0)(65U,0) ENDREPEAT REPEAT FOR 5  "
     "(325u,0)(335u,0)(335.1u,1964)(340.1u,1964)(340.2u,0)(390u,0)  ENDREPEAT REPEAT FOR 5 "
     "(1950u,0)(1960u,0)(1960.1u,1964)(1975.1u,1964)(1975.2u,0)(2285u,0) ENDREPEAT"},
    {5, 0, "Default", "DC 0 AC 1 0 SFFM 0 0 0 0 0"},
    {5, 1, "Modulate1", "DC 0 AC 1 0 SFFM 0 1%s 1e6 .5 1e7"},
    {5, 2, "Modulate2", "DC 0 AC 1 0 SFFM 2%s 1%s 8Meg 4 1Meg"},
    {6, 0, "Default", "DC 0 AC 1 0 Noise 0 0 0 0 0"},
    {6, 1, "Noise1", "DC 0 AC 1 0 Noise 10n 1 0 1u 0"},
    {7, 0, "Default", "DC 0 AC 1 0 Gaussian 0 0 200n 0"},
    {7, 1, "Wide", "DC 0 AC 1 0 Gaussian 1 500N 400N 1U"},
    {7, 2, "Narrow", "DC 2 AC 1 0 Gaussian 1 500N 100N 1U"},
};

// Replaces each "%s" with "m" for a current source and with nothing for a voltage source: "5%s"
// becomes "5m" or "5". The text is not used as a printf format, so a percent sign before another
// character is kept.
std::string wf_Expand(const char* setting, SourceBlock block) {
    std::string text;
    for (const char* p = setting; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (block == kBlockCurrent) text += 'm';
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

// Indexed by the source block; the letter begins each key in the settings file.
const char wf_blockLetters[2] = {'V', 'I'};

// A negative kind fills all kinds of the block.
void wf_FillDefaults(wf_Table& table, SourceBlock block, int kind) {
    for (int k = 0; k < kWaveKindCount; ++k) {
        if (kind >= 0 && k != kind) continue;
        // Clears every slot first, including those without a default. Exp has defaults in slots 0
        // to 2, so a preset the user saved in slot 3 is gone afterwards.
        for (SourcePreset& slot : table[block][k]) slot = SourcePreset{};
        for (const wf_DefaultPreset& d : wf_defaults)
            if (d.kind == k) table[block][k][d.slot] = SourcePreset{d.name, wf_Expand(d.setting, block)};
    }
}

}  // namespace

SourcePreset& SourcePresetAt(SourceBlock block, int kind, int slot) {
    // Stands in for a preset that does not exist. It is blanked at each such call, so what a
    // caller writes into it does not last, and two such calls return the same object.
    static SourcePreset none;
    if ((block != kBlockVoltage && block != kBlockCurrent) || !wf_ValidKind(kind) || slot < 0 || slot >= kPresetSlots) {
        none = SourcePreset{};
        return none;
    }
    return wf_Presets()[block][kind][slot];
}

void ResetSourcePresets(SourceBlock block, int kind) {
    // Checked because block indexes the table. The kind needs no check: one past the last matches
    // nothing, and a negative one means all.
    if (block != kBlockVoltage && block != kBlockCurrent) return;
    wf_FillDefaults(wf_Presets(), block, kind);
}

void ResetAllSourcePresets() {
    ResetSourcePresets(kBlockVoltage, -1);
    ResetSourcePresets(kBlockCurrent, -1);
}

namespace {

// "V.Pulse.Btn.1": the block's letter, the kind's tab text, the field, the slot.
std::string wf_PresetKey(int block, int kind, const char* field, int slot) {
    std::string key(1, wf_blockLetters[block]);
    key += '.';
    key += wf_kinds[kind].tab;
    key += field;
    key += std::to_string(slot);
    return key;
}

// Changes the letters A to Z alone and does not depend on the locale, so both sides of a key
// comparison are folded alike.
std::string wf_LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// One function for both directions, chosen by the file's mode. Writing returns the last error a
// key gave, or 0; reading returns 0.
int SerializeSourcePresets(SectionFile& file) {
    if (file.IsWriting()) {
        // An error does not stop the loop: the remaining presets are still written.
        int result = 0;
        for (int b = 0; b < 2; ++b)
            for (int k = 1; k < kWaveKindCount; ++k)
                for (int s = 1; s < kPresetSlots; ++s) {
                    // Both loops start at 1. The presets of no waveform and the Default slots are
                    // not saved, so they keep coming from the program.
                    const SourcePreset& preset = wf_Presets()[b][k][s];
                    if (!preset.name.empty()) {
                        if (int r = file.WriteKey(wf_PresetKey(b, k, ".Btn.", s).c_str(), preset.name.c_str()))
                            result = r;
                    }
                    if (!preset.setting.empty()) {
                        if (int r = file.WriteKey(wf_PresetKey(b, k, ".Setting.", s).c_str(), preset.setting.c_str()))
                            result = r;
                    }
                }
        return result;
    }
    // Every key the section can hold, made once and found by its lower-case
    // text: formatting them for each row read, or comparing each row with all
    // of them, made this section a large part of the program's start.
    std::unordered_map<std::string, std::string*> keys;
    for (int b = 0; b < 2; ++b)
        for (int k = 1; k < kWaveKindCount; ++k)
            for (int s = 1; s < kPresetSlots; ++s) {
                SourcePreset& preset = wf_Presets()[b][k][s];
                // The pointers lead straight into the preset table. Its arrays have a fixed size,
                // so they stay valid while rows are read.
                keys.emplace(wf_LowerAscii(wf_PresetKey(b, k, ".Btn.", s)), &preset.name);
                keys.emplace(wf_LowerAscii(wf_PresetKey(b, k, ".Setting.", s)), &preset.setting);
            }
    char line[4096], name[64], value[4096];
    while (file.ReadEntry(line, sizeof line)) {
        SplitKeyValue(line, name, sizeof name, value, sizeof value);
        const auto known = keys.find(wf_LowerAscii(name));
        // An unknown key is passed over. Slots the file does not name keep what they had, at first
        // the defaults.
        if (known == keys.end()) continue;
        // Blanks around a text mean nothing to a button or a VALUE, and the
        // file would not keep them.
        *known->second = wf_Trim(value);
    }
    return 0;
}

void RegisterSourcePresetSettings() { RegisterSettingsSection("AttSettings", SerializeSourcePresets); }

// ---- the editor page ----------------------------------------------------------------

namespace wp = wavepage;

namespace {

// Sizes and places are in dialog units, which MapDialogRect turns into pixels. The parameter rows
// and the PWL table share the same area, and ShowPage shows one or the other.
platform::DialogDesc wp_Desc() {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "Waveform";
    d.cx = 300;
    d.cy = 188;
    d.controls.push_back({ControlKind::Tab, wp::Tabs, "", 4, 4, 292, 14, 0});
    d.controls.push_back({ControlKind::Static, wp::DcLabel, "DC", 8, 26, 40, 8, 0});
    d.controls.push_back({ControlKind::Edit, wp::Dc, "", 52, 24, 60, 12, 0});
    d.controls.push_back({ControlKind::Static, wp::AcMagnitudeLabel, "AC magnitude", 120, 26, 50, 8, 0});
    d.controls.push_back({ControlKind::Edit, wp::AcMagnitude, "", 172, 24, 40, 12, 0});
    d.controls.push_back({ControlKind::Static, wp::AcPhaseLabel, "AC Phase", 218, 26, 34, 8, 0});
    d.controls.push_back({ControlKind::Edit, wp::AcPhase, "", 254, 24, 40, 12, 0});
    for (int i = 0; i < kWaveMaxParameters; ++i) {
        // Rows are 15 units apart: the first field is at 44, the seventh at 134.
        const int y = 44 + i * 15;
        d.controls.push_back({ControlKind::Static, wp::FirstLabel + i, "", 8, y + 2, 60, 8, 0});
        d.controls.push_back({ControlKind::Edit, wp::FirstField + i, "", 72, y, 90, 12, 0});
    }
    d.controls.push_back({ControlKind::Edit, wp::Table, "", 8, 44, 154, 100, MultiLine});
    d.controls.push_back({ControlKind::Button, wp::DefaultButton, "Default", 176, 44, 60, 14, 0});
    // The five buttons are those OnControl accepts and LabelButtons names; all three places have
    // to change together.
    for (int i = 0; i < 5; ++i)
        d.controls.push_back({ControlKind::Button, wp::FirstPreset + i, "", 176, 62 + i * 18, 60, 14, 0});
    d.controls.push_back({ControlKind::Button, wp::SaveSettings, "Save Settings", 8, 166, 70, 14, 0});
    d.controls.push_back({ControlKind::Button, wp::DefaultSettings, "Default Settings", 84, 166, 70, 14, 0});
    return d;
}

}  // namespace

// Owner and substitution are kept as plain pointers, and both may be null: the code tests them
// before use.
CSourceWaveformPage::CSourceWaveformPage(SourceBlock block, SourceWaveformOwner* owner,
                                         SourceDefineSubstitution* substitution)
    : CPropertyPage2(wp::Page, 0), block_(block), owner_(owner), substitution_(substitution) {
    SetDescription(wp_Desc());
    // Every page starts with its kind's defaults.
    for (int k = 0; k < kWaveKindCount; ++k) {
        SourceValueFields& f = pages_[k];
        f.kind = k;
        f.dc = "0";
        f.acMagnitude = "1";
        f.acPhase = "0";
        // The default must not be null here, as a std::string cannot be made from a null pointer.
        for (int i = 0; i < wf_kinds[k].count; ++i) f.parameters.push_back(wf_kinds[k].defaults[i]);
        if (k == kWavePwl) f.table = wf_kinds[k].defaults[0];
    }
}

// Removes its controls from the host it was created in, so the host has to outlive the page.
CSourceWaveformPage::~CSourceWaveformPage() {
    // Hosted, the controls are the host's: they go with the page.
    if (panel_ != this)
        for (const platform::ControlDesc& d : Description().controls) panel_->RemoveControl(d.id);
}

bool CSourceWaveformPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // Runs after the base class has set up the dialog, since it fills the controls.
    InitControls();
    return focus;
}

// The height in pixels the page needs inside the host, measured with the host's own dialog units.
int CSourceWaveformPage::HeightIn(const platform::ControlPanel& host) const {
    return host.MapDialogRect(platform::Rect{0, 0, 0, Description().cy}).bottom;
}

void CSourceWaveformPage::CreateIn(platform::ControlPanel& host, const platform::Rect& area) {
    // Works once, and only in a host that is already built. A second call, or one for an unbuilt
    // host, changes nothing.
    if (panel_ != this || !host.IsBuilt()) return;
    for (const platform::ControlDesc& d : Description().controls) {
        // The place is worked out from the host's origin and then moved by the corner of the area.
        const platform::Rect r = host.MapDialogRect(platform::Rect{d.x, d.y, d.x + d.cx, d.y + d.cy});
        host.AddControlPixels(d, platform::Rect{area.left + r.left, area.top + r.top, area.left + r.right,
                                                area.top + r.bottom});
    }
    // From here on panel_ is not the page itself, which is how HandleControl, OnControl and the
    // destructor know that it is hosted.
    panel_ = &host;
    InitControls();
}

// The host offers its notifications here. False means that the page is not hosted or that the
// control is not one of its own; true means the control belongs to the page, even if nothing had
// to be done.
bool CSourceWaveformPage::HandleControl(int id, platform::Notify what) {
    if (panel_ == this) return false;
    bool ours = false;
    for (const platform::ControlDesc& d : Description().controls) ours = ours || d.id == id;
    if (!ours) return false;
    OnControl(id, what);
    return true;
}

void CSourceWaveformPage::InitControls() {
    for (int k = 0; k < kWaveKindCount; ++k) P().Add(wp::Tabs, wf_kinds[k].tab);
    P().SetLimitText(wp::Dc, kWaveFieldChars);
    P().SetLimitText(wp::AcMagnitude, kWaveAcFieldChars);
    P().SetLimitText(wp::AcPhase, kWaveAcFieldChars);
    for (int i = 0; i < kWaveMaxParameters; ++i) P().SetLimitText(wp::FirstField + i, kWaveFieldChars);
    // Without a value from outside the page starts with the Pulse defaults. The composed text is
    // then parsed again below like any other, and the owner is not told.
    if (value_.empty()) {
        ShowPage(kWavePulse);
        value_ = ComposeSourceValue(pages_[kWavePulse]);
    }
    SetValue(value_);
}

// Shows a text without telling the owner; ApplyPreset does that itself afterwards. It may be
// called before the controls exist: the text is kept and InitControls shows it later.
void CSourceWaveformPage::SetValue(const std::string& value) {
    value_ = value;
    SourceValueFields parsed;
    ParseSourceValue(value, &parsed, substitution_);
    // The parsed kind's page takes the texts; missing ones stay empty.
    SourceValueFields& page = pages_[parsed.kind];
    // Replaces just the fields of the parsed kind; the other kinds keep their texts for when their
    // tab is chosen.
    page = parsed;
    // Gives every field of the kind an entry, empty if VALUE had fewer values. After "PULSE 0 5"
    // there are seven, five of them empty.
    page.parameters.resize(wf_kinds[parsed.kind].count);
    // While the controls are being filled Compose returns at once, so a notification in between
    // cannot write back a half-filled page.
    suppress_ = true;
    if (P().IsBuilt()) ShowPage(parsed.kind);
    // Set here as well because ShowPage, which also sets it, is skipped while there are no
    // controls.
    kind_ = parsed.kind;
    suppress_ = false;
}

void CSourceWaveformPage::SetField(int id, const std::string& text) {
    // A field holds the longest text VALUE gave it: a shorter limit would cut
    // the text, and the next composition would store it cut.
    const int limit = id == wp::AcMagnitude || id == wp::AcPhase ? kWaveAcFieldChars : kWaveFieldChars;
    // The limit is raised before the text goes in; the other way round the text could already be
    // cut.
    P().SetLimitText(id, std::max(limit, static_cast<int>(text.size())));
    P().SetText(id, text);
}

// Overwrites the controls without saving them. A caller that wants to keep typed texts must call
// ReadPage first, while kind_ still names the old page.
void CSourceWaveformPage::ShowPage(int kind) {
    kind_ = kind;
    const SourceValueFields& f = pages_[kind];
    P().SetSel(wp::Tabs, kind);
    SetField(wp::Dc, f.dc);
    SetField(wp::AcMagnitude, f.acMagnitude);
    SetField(wp::AcPhase, f.acPhase);
    const int count = wf_kinds[kind].count;
    // Goes over all rows, not just the kind's own, so that rows left from a kind with more
    // parameters are hidden and emptied.
    for (int i = 0; i < kWaveMaxParameters; ++i) {
        const bool shown = i < count;
        P().ShowControl(wp::FirstLabel + i, shown);
        P().ShowControl(wp::FirstField + i, shown);
        P().SetText(wp::FirstLabel + i, shown ? WaveformParameterLabel(kind, i, block_) : "");
        SetField(wp::FirstField + i, shown && i < static_cast<int>(f.parameters.size()) ? f.parameters[i] : "");
    }
    P().ShowControl(wp::Table, kind == kWavePwl);
    P().SetText(wp::Table, f.table);
    // With no waveform there is nothing to save or restore: its presets have no named buttons.
    P().EnableControl(wp::SaveSettings, kind != kWaveNone);
    P().EnableControl(wp::DefaultSettings, kind != kWaveNone);
    LabelButtons();
}

void CSourceWaveformPage::LabelButtons() {
    for (int slot = 1; slot < kPresetSlots; ++slot) {
        // Slot 1 is the first named button; slot 0 has the fixed Default button and is not
        // labelled here.
        const int id = wp::FirstPreset + slot - 1;
        const SourcePreset& preset = SourcePresetAt(block_, kind_, slot);
        P().SetText(id, preset.name);
        // A slot without a name has no visible button.
        P().ShowControl(id, kind_ != kWaveNone && !preset.name.empty());
    }
}

void CSourceWaveformPage::ReadPage() {
    SourceValueFields& f = pages_[kind_];
    f.kind = kind_;
    f.dc = P().GetText(wp::Dc);
    f.acMagnitude = P().GetText(wp::AcMagnitude);
    f.acPhase = P().GetText(wp::AcPhase);
    // Emptied and set to the kind's count first, so the loop below can assign by index.
    f.parameters.assign(wf_kinds[kind_].count, "");
    for (int i = 0; i < wf_kinds[kind_].count; ++i) f.parameters[i] = P().GetText(wp::FirstField + i);
    // The table control is hidden for the other kinds, so their stored table is left as it is.
    if (kind_ == kWavePwl) f.table = P().GetText(wp::Table);
}

// Takes the controls into the current kind's fields, makes the new VALUE and hands it to the
// owner. It runs when a field loses the focus and after a change of tab.
void CSourceWaveformPage::Compose() {
    if (suppress_) return;
    ReadPage();
    value_ = ComposeSourceValue(pages_[kind_]);
    if (owner_) owner_->SourceValueChanged(value_);
}

void CSourceWaveformPage::ApplyPreset(int slot) {
    const SourcePreset& preset = SourcePresetAt(block_, kind_, slot);
    // A slot without a setting leaves the page and the owner's value unchanged.
    if (preset.setting.empty()) return;
    // The setting decides the page: if it names another waveform, the page changes to that kind.
    // The owner gets the text as stored, "Pulse" included, since it is not composed anew.
    SetValue(preset.setting);
    if (owner_) owner_->SourceValueChanged(value_);
}

void CSourceWaveformPage::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (id == wp::Tabs && what == Notify::SelChanged) {
        const int kind = P().GetSel(wp::Tabs);
        // A selection outside the table is ignored, and so is choosing the tab that already shows.
        if (kind >= 0 && kind < kWaveKindCount && kind != kind_) {
            // The fields of the page left stay for a return to it.
            ReadPage();
            ShowPage(kind);
            // Sends the owner a value with the new waveform even though no field was edited.
            Compose();
        }
        return;
    }
    const bool field = id == wp::Dc || id == wp::AcMagnitude || id == wp::AcPhase || id == wp::Table ||
                       (id >= wp::FirstField && id < wp::FirstField + kWaveMaxParameters);
    // The value is made when the focus leaves a field and not at each key, so half-typed numbers
    // do not reach the owner.
    if (field && what == Notify::FocusOut) {
        Compose();
        return;
    }
    if (what != Notify::Clicked) {
        // The base class gets a notification only when the page is a dialog of its own; in a host
        // it ends here.
        if (panel_ == this) CPropertyPage2::OnControl(id, what);
        return;
    }
    if (id == wp::DefaultButton) {
        ApplyPreset(0);
    } else if (id >= wp::FirstPreset && id < wp::FirstPreset + 5) {
        ApplyPreset(id - wp::FirstPreset + 1);
    } else if (id == wp::SaveSettings) {
        // The owner does the saving. The buttons are named again only if it reports success, as a
        // preset's name may have changed.
        if (kind_ != kWaveNone && owner_ && owner_->SaveSourceSettings(value_, block_, kind_)) LabelButtons();
    } else if (id == wp::DefaultSettings) {
        if (kind_ != kWaveNone) {
            // Restores the buttons of this kind and block alone. The fields and the current value
            // stay as they are until a button is pressed.
            ResetSourcePresets(block_, kind_);
            LabelButtons();
        }
    } else if (panel_ == this) {
        CPropertyPage2::OnControl(id, what);
    }
}

// ---- prompts ------------------------------------------------------------------------

namespace {

struct wf_FieldPrompt {
    int kind;
    int field;             // 0 for 3048
    const char* voltage;
    const char* current;  // null: as for a voltage source
};

// Searched by kind and field, so the order of the rows does not matter. PWL has none, since its
// table has a prompt of its own.
const wf_FieldPrompt wf_fieldPrompts[] = {
    {kWavePulse, 0, "The initial voltage value of the source", "The initial current value of the source"},
    {kWavePulse, 1, "The pulsed voltage value of the source", "The pulsed current value of the source"},
    {kWavePulse, 2, "The time delay before the pulse", nullptr},
    {kWavePulse, 3, "The rise time of the pulse", nullptr},
    {kWavePulse, 4, "The fall time of the pulse ", nullptr},
    {kWavePulse, 5, "The width of the pulse", nullptr},
    {kWavePulse, 6, "The period of the pulse", nullptr},
    {kWaveSin, 0, "The DC voltage offset of the sine source", "The DC current offset of the sine source"},
    {kWaveSin, 1, "The voltage amplitude of the sine source", "The current amplitude of the sine source"},
    {kWaveSin, 2, "The frequency of the sine source", nullptr},
    {kWaveSin, 3, "The time delay before the start of the sine source ", nullptr},
    {kWaveSin, 4, "The damping factor in inverse seconds. Actually an inverse exponential time constant.", nullptr},
    {kWaveSin, 5, "The phase shift in the sine wave at Time = 0.", nullptr},
    {kWaveExp, 0, "The initial voltage value of the source", "The initial current value of the source"},
    {kWaveExp, 1, "The pulsed voltage value of the source", "The pulsed current value of the source"},
    {kWaveExp, 2, "The delay time before the rise begins measured from Time = 0", nullptr},
    {kWaveExp, 3, "The rise time constant", nullptr},
    {kWaveExp, 4, "The delay time before the fall begins measured from Time = 0", nullptr},
    {kWaveExp, 5, "The fall time constant", nullptr},
    {kWaveSffm, 0, "The DC voltage offset", "The DC current offset"},
    {kWaveSffm, 1, "The peak voltage amplitude", "The peak current amplitude"},
    {kWaveSffm, 2, "The carrier frequency", nullptr},
    {kWaveSffm, 3, "The modulation index", nullptr},
    {kWaveSffm, 4, "The modulation frequency", nullptr},
    {kWaveNoise, 0, "The interval between random changes in the source value.", nullptr},
    {kWaveNoise, 1, "The maximum amplitude of between random changes in the source value.", nullptr},
    {kWaveNoise, 2, "The time when random changes start.", nullptr},
    {kWaveNoise, 3, "The time when random changes stop.", nullptr},
    {kWaveNoise, 4, "Random number generator seed. Seed must be >0 to produce a repeatable sequence.", nullptr},
    {kWaveGaussian, 0, "The peak amplitude of the source.", nullptr},
    {kWaveGaussian, 1, "The time to get to the peak value.", nullptr},
    {kWaveGaussian, 2, "The width in time at 50% peak amplitude.", nullptr},
    {kWaveGaussian, 3, "The repetition period of the source.", nullptr},
};

}  // namespace

// For a current source the second text is used if there is one: the amplitude of Sin has its own,
// the frequency shares the voltage text. A field the kind does not have, or an unknown control,
// gives an empty prompt.
std::string SourceWaveformPrompt(int id, int kind, SourceBlock block) {
    if (id >= wp::FirstField && id < wp::FirstField + kWaveMaxParameters) {
        for (const wf_FieldPrompt& p : wf_fieldPrompts)
            if (p.kind == kind && p.field == id - wp::FirstField)
                return block == kBlockCurrent && p.current ? p.current : p.voltage;
        return "";
    }
    if (id >= wp::FirstPreset && id < wp::FirstPreset + 5) return "Recalls parameters under the button name.";
    switch (id) {
        case wp::DefaultButton: return "Replaces the existing parameters with default values.";
        case wp::SaveSettings: return "Retains parameter edits and lets you change the source name.";
        case wp::DefaultSettings: return "Restores the names and associated parameter values of the buttons.";
        case wp::AcMagnitude: return "This is the magnitude of the signal used in AC analysis.";
        case wp::AcPhase: return "This is the phase in degrees of the signal used in AC analysis.";
        case wp::Dc: return "This is the magnitude of the signal used in DC analysis.";
        case wp::Table: return "The piecewise linear table for the source. Syntax is t1,v1 t2,v2,...tn,vn";
        default: return "";
    }
}
