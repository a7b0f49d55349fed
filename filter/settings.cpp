#include "filter/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/chars.h"
#include "core/filestream.h"
#include "filter/designer.h"

namespace filter {

namespace {

constexpr int kCircuitCount = 8;
constexpr int kStoredStageCircuits = 33;

bool HasZeros(int response) { return response == kElliptic || response == kInverseChebyshev; }

// Delay filters are never elliptic or inverse Chebyshev, so those two lists
// would only carry noise.
bool CircuitListWritten(int type, int response) { return !(type == kDelay && HasZeros(response)); }

// ---- writing --------------------------------------------------------------

class Writer {
public:
    void Header(const char* name) {
        if (!text_.empty()) text_ += '\n';
        text_ += '[';
        text_ += name;
        text_ += "]\n";
    }
    void Key(const char* key, std::string_view value) {
        text_ += key;
        if (!value.empty()) {
            text_ += '=';
            // A value is one line: the file would otherwise grow keys of its own.
            for (char c : value) text_ += (c == '\n' || c == '\r') ? ' ' : c;
        }
        text_ += '\n';
    }
    void YesNo(const char* key, bool on) { Key(key, on ? "Yes" : "No"); }
    void Int(const char* key, long value) { Key(key, std::to_string(value)); }
    void Double(const char* key, double value) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.16g", value);
        // Sixteen digits do not name every double: a designed pole frequency
        // would come back slightly different, so those few get seventeen.
        if (std::strtod(buffer, nullptr) != value && value == value)
            std::snprintf(buffer, sizeof buffer, "%.17g", value);
        Key(key, buffer);
    }
    std::string& Text() { return text_; }

private:
    std::string text_;
};

void WriteModeSections(Writer& w, const FilterDesign& d) {
    const FilterSpec& s = d.spec;
    w.Header("Low Pass Mode 1");
    w.Double("Passband Gain", s.lpGain);
    w.Double("Passband Ripple", s.lpRipple);
    w.Double("Stopband Atten.", s.lpAtten);
    w.Double("Passband", s.lpPassband);
    w.Double("Stopband", s.lpStopband);
    w.Header("High Pass Mode 1");
    w.Double("Passband Gain", s.hpGain);
    w.Double("Passband Ripple", s.hpRipple);
    w.Double("Stopband Atten.", s.hpAtten);
    w.Double("Passband", s.hpPassband);
    w.Double("Stopband", s.hpStopband);
    w.Header("Band Pass Mode 1");
    w.Double("Passband Gain", s.bpGain);
    w.Double("Passband Ripple", s.bpRipple);
    w.Double("Stopband Atten.", s.bpAtten);
    w.Double("Center Freq.", s.bpCenter);
    w.Double("Passband", s.bpPassband);
    w.Double("Stopband", s.bpStopband);
    w.Header("Notch Mode 1");
    w.Double("Passband Gain", s.notchGain);
    w.Double("Passband Ripple", s.notchRipple);
    w.Double("Stopband Atten.", s.notchAtten);
    w.Double("Center Freq.", s.notchCenter);
    w.Double("Passband", s.notchPassband);
    w.Double("Stopband", s.notchStopband);
    w.Header("Low-Pass High-Pass Mode 2");
    w.Double("Gain", s.lpGain2);
    w.Double("Cutoff Frequency", s.lpCutoff2);
    w.Double("Ripple", s.lpRipple2);
    w.Double("Order", s.lpOrder2);
    w.Double("Steepness Factor", s.lpSteepness2);
    w.Header("Band Pass Notch Mode 2");
    w.Double("Gain", s.bpGain2);
    w.Double("Center Frequency", s.bpCenter2);
    w.Double("Ripple", s.bpRipple2);
    w.Double("Order", s.bpOrder2);
    w.Double("Q", s.bpQ);
    w.Double("Steepness Factor", s.bpSteepness2);
    if (d.active) {
        w.Header("Delay Mode 2");
        w.Double("Gain", s.delayGain2);
        w.Double("Order", s.delayOrder2);
        w.Double("Delay", s.delayTime);
        w.Double("Steepness Factor", s.delaySteepness2);
    }
}

// ---- reading --------------------------------------------------------------

std::string_view Trim(std::string_view text);

// The first `limit` characters of a value, without blanks the cut leaves at
// its end (they would not survive the next reading).
std::string Cut(std::string_view value, size_t limit) { return std::string(Trim(value.substr(0, limit))); }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool Same(std::string_view a, const char* b) {
    const size_t n = std::strlen(b);
    return a.size() == n && CompareNoCaseN(a.data(), b, n) == 0;
}

bool StartsWith(std::string_view a, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return a.size() >= n && CompareNoCaseN(a.data(), prefix, n) == 0;
}

double Number(std::string_view value) {
    const std::string copy(value);
    return std::strtod(copy.c_str(), nullptr);
}

int32_t Integer(std::string_view value) {
    const std::string copy(value);
    errno = 0;
    const long n = std::strtol(copy.c_str(), nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(n);
}

bool YesValue(std::string_view value) { return Same(value, "Yes"); }

// "F0 12" with prefix "F0 ": the index 12; false unless the rest is an integer.
bool IndexedKey(std::string_view key, const char* prefix, int* index) {
    if (!StartsWith(key, prefix)) return false;
    std::string rest(key.substr(std::strlen(prefix)));
    if (rest.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(rest.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || n < INT_MIN || n > INT_MAX) return false;
    *index = static_cast<int>(n);
    return true;
}

void SteepnessFromFile(double& field, std::string_view value) {
    field = Number(value);
    // Below the page's own bound an elliptic design cannot be found.
    if (!(field >= kMinSteepness)) field = kMinSteepness;
}

class Reader {
public:
    Reader(FilterDesign& design) : d_(design), s_(design.spec) {}

    void Line(std::string_view section, std::string_view key, std::string_view value) {
        if (Same(section, "Main"))
            Main(key, value);
        else if (stop_)
            return;
        else if (Same(section, "Data"))
            Data(key, value);
        else if (Same(section, "Low Pass Mode 1"))
            EdgeMode(key, value, s_.lpGain, s_.lpRipple, s_.lpAtten, nullptr, s_.lpPassband, s_.lpStopband);
        else if (Same(section, "High Pass Mode 1"))
            EdgeMode(key, value, s_.hpGain, s_.hpRipple, s_.hpAtten, nullptr, s_.hpPassband, s_.hpStopband);
        else if (Same(section, "Band Pass Mode 1"))
            EdgeMode(key, value, s_.bpGain, s_.bpRipple, s_.bpAtten, &s_.bpCenter, s_.bpPassband, s_.bpStopband);
        else if (Same(section, "Notch Mode 1"))
            EdgeMode(key, value, s_.notchGain, s_.notchRipple, s_.notchAtten, &s_.notchCenter, s_.notchPassband,
                     s_.notchStopband);
        else if (Same(section, "Low-Pass High-Pass Mode 2"))
            LowHighMode2(key, value);
        else if (Same(section, "Band Pass Notch Mode 2"))
            BandMode2(key, value);
        else if (Same(section, "Delay Mode 2") && d_.active)
            DelayMode2(key, value);
    }
    bool Stopped() const { return stop_; }

private:
    void Main(std::string_view key, std::string_view value) {
        if (Same(key, "FileType") && !Same(value, FilterSettingsFileName(d_.active))) stop_ = true;
    }

    void Data(std::string_view key, std::string_view value) {
        int index = 0;
        if (Same(key, "Format Poly")) {
            ParseFormatSpec(&d_.polyFormat, std::string(value.substr(0, sizeof d_.polyFormat.text - 1)).c_str());
        } else if (Same(key, "Format Comp")) {
            ParseFormatSpec(&d_.compFormat, std::string(value.substr(0, sizeof d_.compFormat.text - 1)).c_str());
        } else if (Same(key, "Plot Gain")) {
            d_.plotGain = YesValue(value);
        } else if (Same(key, "Plot Phase")) {
            d_.plotPhase = YesValue(value);
        } else if (Same(key, "Plot Group Delay")) {
            d_.plotGroupDelay = YesValue(value);
        } else if (Same(key, "Separate Plots")) {
            d_.separatePlots = YesValue(value);
        } else if (Same(key, "Save To")) {
            d_.saveTo = Same(value, "New") ? 1 : 2;
        } else if (Same(key, "Save As")) {
            d_.saveAs = Same(value, "Circuit") ? 1 : 2;
        } else if (Same(key, "Auto Macro Name")) {
            d_.autoMacroName = Same(value, "True");
        } else if (Same(key, "Macro Name")) {
            d_.macroName = Cut(value, kMacroNameChars);
        } else if (Same(key, "Save Title Text")) {
            d_.saveTitleText = YesValue(value);
        } else if (Same(key, "Save Polynomial Text")) {
            d_.savePolynomialText = YesValue(value);
        } else if (Same(key, "Number of Data Points")) {
            const int32_t n = Integer(value);
            d_.dataPoints = n < 200 ? 200 : n > 10000 ? 10000 : n;
        } else if (Same(key, "ViewCir")) {
            d_.viewCircuit = YesValue(value);
        } else if (Same(key, "AutoScale")) {
            d_.autoScale = YesValue(value);
        } else if (Same(key, "SetArrays")) {
            d_.setArrays = YesValue(value);
        } else if (Same(key, "Resistor File")) {
            d_.resistorValues.path = std::string(value);
        } else if (Same(key, "Resistor Exact")) {
            d_.resistorValues.exact = YesValue(value);
        } else if (Same(key, "Capacitor File")) {
            d_.capacitorValues.path = std::string(value);
        } else if (Same(key, "Capacitor Exact")) {
            d_.capacitorValues.exact = YesValue(value);
        } else if (Same(key, "Type")) {
            // The passive designer has no delay filters and only two responses.
            for (int t = 0; t < (d_.active ? kTypeCount : kDelay); ++t)
                if (Same(value, FilterTypeName(t))) {
                    s_.type = t;
                    break;
                }
        } else if (Same(key, "Response")) {
            for (int r = 0; r < (d_.active ? kResponseCount : kBessel); ++r)
                if (Same(value, FilterResponseName(r))) {
                    s_.response = r;
                    break;
                }
        } else if (Same(key, "Impedance Scale Factor")) {
            s_.impedanceScale = Number(value);
        } else if (Same(key, "Gain Adjust Stage")) {
            if (d_.active) s_.gainAdjustStage = Integer(value);
        } else if (IndexedKey(key, "Gain ", &index)) {
            if (d_.active && index >= 0 && index < kMaxStages) d_.stageGain[index] = Number(value);
        } else if (IndexedKey(key, "F0 ", &index)) {
            if (index >= 0 && index < kMaxStages) d_.stageF0[index] = Number(value);
        } else if (IndexedKey(key, "Q0 ", &index)) {
            if (index >= 0 && index < kMaxStages) d_.stageQ0[index] = Number(value);
        } else if (IndexedKey(key, "FN ", &index)) {
            if (index >= 0 && index < kMaxStages) d_.stageFN[index] = Number(value);
        } else if (ModeKey(key, value)) {
        } else if (d_.active) {
            ActiveKey(key, value);
        } else {
            PassiveKey(key, value);
        }
    }

    bool ModeKey(std::string_view key, std::string_view value) {
        const int types = d_.active ? kTypeCount : kDelay;
        for (int t = 0; t < types; ++t) {
            const std::string name = std::string(FilterTypeName(t)) + " mode";
            if (Same(key, name.c_str())) {
                s_.mode[t] = Integer(value);
                return true;
            }
        }
        return false;
    }

    void ActiveKey(std::string_view key, std::string_view value) {
        if (Same(key, "Opamp Model")) {
            s_.opampModel = Cut(value, kOpampModelChars);
            return;
        }
        if (Same(key, "Same Circuit")) {
            s_.sameCircuit = YesValue(value);
            return;
        }
        if (Same(key, "Odd Low Pass Stage")) {
            s_.oddLowPassStage = Integer(value);
            return;
        }
        if (Same(key, "Odd High Pass Stage")) {
            s_.oddHighPassStage = Integer(value);
            return;
        }
        for (int c = 0; c < kCircuitCount; ++c)
            if (Same(key, StageCircuitName(c))) {
                circuitNumber_[c] = Integer(value);
                numbered_[c] = true;
                return;
            }
        for (int t = 0; t < kTypeCount; ++t)
            for (int r = 0; r < kResponseCount; ++r) {
                const std::string name = std::string(FilterTypeName(t)) + " " + FilterResponseName(r) + " Circuits";
                if (Same(key, name.c_str())) {
                    if (CircuitListWritten(t, r)) CircuitList(t, r, value);
                    return;
                }
            }
    }

    // Each field names a circuit by the numbers this file gave the circuits;
    // a field naming none, or a circuit the designer does not offer there,
    // takes no stage position.
    void CircuitList(int type, int response, std::string_view value) {
        int stage = 0;
        while (stage < kStoredStageCircuits && !value.empty()) {
            const size_t comma = value.find(',');
            const std::string_view field = Trim(value.substr(0, comma));
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            if (field.empty()) continue;
            const int32_t number = Integer(field);
            for (int c = 0; c < kCircuitCount; ++c) {
                if (!numbered_[c] || circuitNumber_[c] != number) continue;
                if (d_.CircuitOffered(HasZeros(response), c, type)) s_.stageCircuit[type][response][stage++] = c;
                break;
            }
        }
    }

    void PassiveKey(std::string_view key, std::string_view value) {
        if (Same(key, "Inductor File")) {
            d_.inductorValues.path = std::string(value);
        } else if (Same(key, "Inductor Exact")) {
            d_.inductorValues.exact = YesValue(value);
        } else if (Same(key, "Source Load Resistor")) {
            s_.sourceLoadR = Number(value);
        } else if (Same(key, "Circuit")) {
            if (Same(value, "Standard"))
                s_.ladderForm = 0;
            else if (Same(value, "Dual"))
                s_.ladderForm = 1;
        }
    }

    void EdgeMode(std::string_view key, std::string_view value, double& gain, double& ripple, double& atten,
                  double* center, double& passband, double& stopband) {
        if (Same(key, "Passband Gain"))
            gain = Number(value);
        else if (Same(key, "Passband Ripple"))
            ripple = Number(value);
        else if (Same(key, "Stopband Atten."))
            atten = Number(value);
        else if (center && Same(key, "Center Freq."))
            *center = Number(value);
        else if (Same(key, "Passband"))
            passband = Number(value);
        else if (Same(key, "Stopband"))
            stopband = Number(value);
    }

    void LowHighMode2(std::string_view key, std::string_view value) {
        if (Same(key, "Gain"))
            s_.lpGain2 = Number(value);
        else if (Same(key, "Cutoff Frequency"))
            s_.lpCutoff2 = Number(value);
        else if (Same(key, "Ripple"))
            s_.lpRipple2 = Number(value);
        else if (Same(key, "Order"))
            s_.lpOrder2 = Integer(value);
        else if (Same(key, "Steepness Factor"))
            SteepnessFromFile(s_.lpSteepness2, value);
    }

    void BandMode2(std::string_view key, std::string_view value) {
        if (Same(key, "Gain"))
            s_.bpGain2 = Number(value);
        else if (Same(key, "Center Frequency"))
            s_.bpCenter2 = Number(value);
        else if (Same(key, "Ripple"))
            s_.bpRipple2 = Number(value);
        else if (Same(key, "Order"))
            s_.bpOrder2 = Integer(value);
        else if (Same(key, "Q"))
            s_.bpQ = Number(value);
        else if (Same(key, "Steepness Factor"))
            SteepnessFromFile(s_.bpSteepness2, value);
    }

    void DelayMode2(std::string_view key, std::string_view value) {
        if (Same(key, "Gain"))
            s_.delayGain2 = Number(value);
        else if (Same(key, "Order"))
            s_.delayOrder2 = Integer(value);
        else if (Same(key, "Delay"))
            s_.delayTime = Number(value);
        else if (Same(key, "Steepness Factor"))
            SteepnessFromFile(s_.delaySteepness2, value);
    }

    FilterDesign& d_;
    FilterSpec& s_;
    bool stop_ = false;
    int32_t circuitNumber_[kCircuitCount] = {};
    bool numbered_[kCircuitCount] = {};
};

}  // namespace

const char* FilterSettingsFileName(bool active) { return active ? "Active.flt" : "Passive.flt"; }

std::string FilterSettingsText(const FilterDesign& d) {
    const FilterSpec& s = d.spec;
    Writer w;
    w.Header("Main");
    w.Key("FileType", FilterSettingsFileName(d.active));
    w.Key("Version", "1.00");
    w.Key("Program", kBinaryProgramName);
    w.Header("Data");
    w.Key("Format Poly", d.polyFormat.text);
    w.Key("Format Comp", d.compFormat.text);
    w.YesNo("Plot Gain", d.plotGain);
    w.YesNo("Plot Phase", d.plotPhase);
    w.YesNo("Plot Group Delay", d.plotGroupDelay);
    w.YesNo("Separate Plots", d.separatePlots);
    w.Key("Save To", d.saveTo == 1 ? "New" : "Current");
    w.Key("Save As", d.saveAs == 1 ? "Circuit" : "Macro");
    w.Key("Auto Macro Name", d.autoMacroName ? "True" : "False");
    w.Key("Macro Name", d.macroName);
    w.YesNo("Save Title Text", d.saveTitleText);
    w.YesNo("Save Polynomial Text", d.savePolynomialText);
    w.Int("Number of Data Points", d.dataPoints);
    w.YesNo("ViewCir", d.viewCircuit);
    w.YesNo("AutoScale", d.autoScale);
    w.YesNo("SetArrays", d.setArrays);
    w.Key("Resistor File", d.resistorValues.path);
    w.YesNo("Resistor Exact", d.resistorValues.exact);
    w.Key("Capacitor File", d.capacitorValues.path);
    w.YesNo("Capacitor Exact", d.capacitorValues.exact);
    if (!d.active) {
        w.Key("Inductor File", d.inductorValues.path);
        w.YesNo("Inductor Exact", d.inductorValues.exact);
    } else {
        w.Key("Opamp Model", s.opampModel);
    }
    w.Key("Type", FilterTypeName(s.type));
    w.Key("Response", FilterResponseName(s.response));
    if (d.active) w.YesNo("Same Circuit", s.sameCircuit);
    w.Double("Impedance Scale Factor", s.impedanceScale);
    if (!d.active) w.Double("Source Load Resistor", s.sourceLoadR);
    if (d.active) {
        w.Int("Odd Low Pass Stage", s.oddLowPassStage);
        w.Int("Odd High Pass Stage", s.oddHighPassStage);
        w.Int("Gain Adjust Stage", s.gainAdjustStage);
        for (int i = 0; i < kMaxStages; ++i) w.Double(("Gain " + std::to_string(i)).c_str(), d.stageGain[i]);
    }
    for (int i = 0; i < kMaxStages; ++i) w.Double(("F0 " + std::to_string(i)).c_str(), d.stageF0[i]);
    for (int i = 0; i < kMaxStages; ++i) w.Double(("Q0 " + std::to_string(i)).c_str(), d.stageQ0[i]);
    for (int i = 0; i < kMaxStages; ++i) w.Double(("FN " + std::to_string(i)).c_str(), d.stageFN[i]);
    const int types = d.active ? kTypeCount : kDelay;
    for (int t = 0; t < types; ++t) w.Int((std::string(FilterTypeName(t)) + " mode").c_str(), s.mode[t]);
    if (d.active) {
        for (int c = 0; c < kCircuitCount; ++c) w.Int(StageCircuitName(c), c);
        for (int t = 0; t < kTypeCount; ++t)
            for (int r = 0; r < kResponseCount; ++r) {
                if (!CircuitListWritten(t, r)) continue;
                std::string list;
                for (int i = 0; i < kStoredStageCircuits; ++i) {
                    if (i) list += ',';
                    list += std::to_string(s.stageCircuit[t][r][i]);
                }
                w.Key((std::string(FilterTypeName(t)) + " " + FilterResponseName(r) + " Circuits").c_str(), list);
            }
    } else {
        w.Key("Circuit", s.ladderForm == 1 ? "Dual" : "Standard");
    }
    WriteModeSections(w, d);
    return std::move(w.Text());
}

void ReadFilterSettingsText(FilterDesign& design, std::string_view text) {
    Reader reader(design);
    std::string section;
    while (!text.empty() && !reader.Stopped()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            section = std::string(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            continue;
        }
        const size_t equals = line.find('=');
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : Trim(line.substr(equals + 1));
        reader.Line(section, key, value);
    }
}

bool ReadFilterSettings(FilterDesign& design, const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // A settings file is a few kilobytes; a larger one is not ours.
    constexpr std::streamsize kMaxBytes = 1 << 20;
    std::string text(static_cast<size_t>(kMaxBytes), '\0');
    in.read(text.data(), kMaxBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    ReadFilterSettingsText(design, text);
    return true;
}

int WriteFilterSettings(const FilterDesign& design, const char* path) {
    return ReplaceFileContents(path, FilterSettingsText(design));
}

}  // namespace filter
