/*
 * Converts a filter design to sectioned key=value text and back. VisitKeys names the sections and
 * keys below [Main] once and calls a visitor for each: Writer appends a line per call, while
 * Reader gets one line of the file and lets a whole walk look for the key that takes it. Whether
 * the design is active decides which keys exist, so that flag must be set before reading. [Main]
 * is handled apart from the walk, because its FileType decides whether reading goes on. Circuit
 * numbers have to come before the circuit lists in the text, since the lists are decoded through
 * them.
 */
#include "filter/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>

#include "core/chars.h"
#include "core/filestream.h"
#include "core/textinput.h"
#include "filter/designer.h"

namespace filter {

namespace {

// Also the size of the reader's number table, so circuit indexes run from 0 to 7.
constexpr int kCircuitCount = 8;
// Entries in each circuit list, however many stages the design uses. Both directions index the
// stage arrays up to this count, so it must not exceed kMaxStages.
constexpr int kStoredStageCircuits = 33;

// The answer is also passed to CircuitOffered, which decides whether a listed circuit may be used.
bool HasZeros(int response) { return response == kElliptic || response == kInverseChebyshev; }

// Delay filters are never elliptic or inverse Chebyshev, so those two lists
// would only carry noise.
bool CircuitListWritten(int type, int response) { return !(type == kDelay && HasZeros(response)); }

// Form 1 is the only one with its own name; anything else is written as "Standard" and therefore
// comes back as 0.
const char* LadderFormName(int form) { return form == 1 ? "Dual" : "Standard"; }

// A section of the designs by pass and stop edges; `center` only for the
// band types. `Number` is const for the writer.
template <class Keys, class Number>
void EdgeSection(Keys& k, const char* name, Number& gain, Number& ripple, Number& atten,
                 std::type_identity_t<Number>* center, Number& passband, Number& stopband) {
    k.Section(name);
    k.Number("Passband Gain", gain);
    k.Number("Passband Ripple", ripple);
    k.Number("Stopband Atten.", atten);
    // Low pass and high pass pass nullptr here. That compiles because type_identity_t keeps this
    // parameter out of template deduction, so Number is settled by the other arguments.
    if (center) k.Number("Center Freq.", *center);
    k.Number("Passband", passband);
    k.Number("Stopband", stopband);
}

// Every key below [Main], in file order, listed once: the writer and the
// reader both walk this list, so a key cannot be written under one name or
// condition and read under another. `Design` is const for the writer.
template <class Design, class Keys>
void VisitKeys(Design& d, Keys& k) {
    auto& s = d.spec;
    k.Section("Data");
    k.Format("Format Poly", d.polyFormat);
    k.Format("Format Comp", d.compFormat);
    k.Flag("Plot Gain", d.plotGain);
    k.Flag("Plot Phase", d.plotPhase);
    k.Flag("Plot Group Delay", d.plotGroupDelay);
    k.Flag("Separate Plots", d.separatePlots);
    k.Choice("Save To", d.saveTo, "New", "Current");
    k.Choice("Save As", d.saveAs, "Circuit", "Macro");
    k.Flag("Auto Macro Name", d.autoMacroName, "True", "False");
    k.Text("Macro Name", d.macroName, kMacroNameChars);
    k.Flag("Save Title Text", d.saveTitleText);
    k.Flag("Save Polynomial Text", d.savePolynomialText);
    // The bounds act on reading only: 50 in the file becomes 200, while the writer stores the
    // number as it is.
    k.Integer("Number of Data Points", d.dataPoints, 200, 10000);
    k.Flag("ViewCir", d.viewCircuit);
    k.Flag("AutoScale", d.autoScale);
    k.Flag("SetArrays", d.setArrays);
    k.Text("Resistor File", d.resistorValues.path);
    k.Flag("Resistor Exact", d.resistorValues.exact);
    k.Text("Capacitor File", d.capacitorValues.path);
    k.Flag("Capacitor Exact", d.capacitorValues.exact);
    // The active flag is not a key itself. A key that belongs only to the other kind of design
    // finds no match in the walk and is dropped.
    if (!d.active) {
        k.Text("Inductor File", d.inductorValues.path);
        k.Flag("Inductor Exact", d.inductorValues.exact);
    } else {
        k.Text("Opamp Model", s.opampModel, kOpampModelChars);
    }
    // The passive designer has no delay filters and only two responses.
    const int types = d.active ? kTypeCount : kDelay;
    // The count limits only the reader's search. A name outside it leaves the type as it was, and
    // the writer ignores the count.
    k.Named("Type", s.type, FilterTypeName, types);
    k.Named("Response", s.response, FilterResponseName, d.active ? kResponseCount : kBessel);
    if (d.active) k.Flag("Same Circuit", s.sameCircuit);
    k.Number("Impedance Scale Factor", s.impedanceScale);
    if (!d.active) k.Number("Source Load Resistor", s.sourceLoadR);
    if (d.active) {
        k.Integer("Odd Low Pass Stage", s.oddLowPassStage);
        k.Integer("Odd High Pass Stage", s.oddHighPassStage);
        k.Integer("Gain Adjust Stage", s.gainAdjustStage);
        // The prefixes end in a blank and the stage index follows, as in "Gain 0". "Gain Adjust
        // Stage" begins the same way, but the line above takes it first and IndexedKey refuses a
        // rest that is not an integer.
        k.Numbers("Gain ", d.stageGain);
    }
    k.Numbers("F0 ", d.stageF0);
    k.Numbers("Q0 ", d.stageQ0);
    k.Numbers("FN ", d.stageFN);
    k.Modes(s.mode, types);
    if (d.active)
        k.Circuits(s.stageCircuit);
    else
        k.Named("Circuit", s.ladderForm, LadderFormName, 2);

    // These sections repeat the same key names, so a line finds its field only through the section
    // it stands in.
    EdgeSection(k, "Low Pass Mode 1", s.lpGain, s.lpRipple, s.lpAtten, nullptr, s.lpPassband, s.lpStopband);
    EdgeSection(k, "High Pass Mode 1", s.hpGain, s.hpRipple, s.hpAtten, nullptr, s.hpPassband, s.hpStopband);
    EdgeSection(k, "Band Pass Mode 1", s.bpGain, s.bpRipple, s.bpAtten, &s.bpCenter, s.bpPassband, s.bpStopband);
    EdgeSection(k, "Notch Mode 1", s.notchGain, s.notchRipple, s.notchAtten, &s.notchCenter, s.notchPassband,
                s.notchStopband);
    k.Section("Low-Pass High-Pass Mode 2");
    k.Number("Gain", s.lpGain2);
    k.Number("Cutoff Frequency", s.lpCutoff2);
    k.Number("Ripple", s.lpRipple2);
    k.Integer("Order", s.lpOrder2);
    // Kept apart from Number so that the reader can enforce a lower bound; the writer treats both
    // alike.
    k.Steepness("Steepness Factor", s.lpSteepness2);
    k.Section("Band Pass Notch Mode 2");
    k.Number("Gain", s.bpGain2);
    k.Number("Center Frequency", s.bpCenter2);
    k.Number("Ripple", s.bpRipple2);
    k.Integer("Order", s.bpOrder2);
    k.Number("Q", s.bpQ);
    k.Steepness("Steepness Factor", s.bpSteepness2);
    if (d.active) {
        k.Section("Delay Mode 2");
        k.Number("Gain", s.delayGain2);
        k.Integer("Order", s.delayOrder2);
        k.Number("Delay", s.delayTime);
        k.Steepness("Steepness Factor", s.delaySteepness2);
    }
}

std::string ModeKeyName(int type) { return std::string(FilterTypeName(type)) + " mode"; }

// Writer and reader both build the key here, so a changed name would stop lists in existing files
// from being recognised.
std::string CircuitListKey(int type, int response) {
    return std::string(FilterTypeName(type)) + " " + FilterResponseName(response) + " Circuits";
}

// ---- writing --------------------------------------------------------------

class Writer {
public:
    // The blank line goes before a section rather than after it, so the text neither starts nor
    // ends with one.
    void Section(const char* name) {
        if (!text_.empty()) text_ += '\n';
        text_ += '[';
        text_ += name;
        text_ += "]\n";
    }
    // An empty value leaves out the equals sign as well. The reader takes a line without one as a
    // key with an empty value, so an empty text survives the round trip.
    void Key(const char* key, std::string_view value) {
        text_ += key;
        if (!value.empty()) {
            text_ += '=';
            // A value is one line: the file would otherwise grow keys of its own.
            for (char c : value) text_ += (c == '\n' || c == '\r') ? ' ' : c;
        }
        text_ += '\n';
    }
    void Format(const char* key, const FormatSpec& format) { Key(key, format.text); }
    void Flag(const char* key, int32_t on, const char* yes = "Yes", const char* no = "No") { Key(key, on ? yes : no); }
    // Any choice but 1 is written as the second name and is read back as 2.
    void Choice(const char* key, int32_t choice, const char* first, const char* second) {
        Key(key, choice == 1 ? first : second);
    }
    // The limit is ignored here; a longer text is written whole and cut when it is read.
    void Text(const char* key, const std::string& text, size_t = 0) { Key(key, text); }
    void Named(const char* key, int32_t index, const char* (*name)(int), int) { Key(key, name(index)); }
    void Integer(const char* key, long value, int32_t = 0, int32_t = 0) { Key(key, std::to_string(value)); }
    // For example, 0.1 + 0.2 prints as 0.3 with sixteen digits, which reads back as another
    // double, so it is written as 0.30000000000000004. The value == value test leaves out NaN,
    // which equals nothing and would fail the comparison however many digits it had.
    void Number(const char* key, double value) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.16g", value);
        // Sixteen digits do not name every double: a designed pole frequency
        // would come back slightly different, so those few get seventeen.
        if (std::strtod(buffer, nullptr) != value && value == value)
            std::snprintf(buffer, sizeof buffer, "%.17g", value);
        Key(key, buffer);
    }
    void Steepness(const char* key, double value) { Number(key, value); }
    // Writes all kMaxStages entries, including those of stages the design does not use, with
    // indexes from 0.
    void Numbers(const char* prefix, const StageArray& values) {
        for (int i = 0; i < kMaxStages; ++i) Number((prefix + std::to_string(i)).c_str(), values[i]);
    }
    void Modes(const int32_t (&mode)[kTypeCount], int types) {
        for (int t = 0; t < types; ++t) Integer(ModeKeyName(t).c_str(), mode[t]);
    }
    void Circuits(const int32_t (&stageCircuit)[kTypeCount][kResponseCount][kMaxStages]) {
        // Records the number each circuit name stands for. The lists below hold bare numbers, and
        // the reader can decode them only if these lines came first.
        for (int c = 0; c < kCircuitCount; ++c) Integer(StageCircuitName(c), c);
        for (int t = 0; t < kTypeCount; ++t)
            for (int r = 0; r < kResponseCount; ++r) {
                if (!CircuitListWritten(t, r)) continue;
                std::string list;
                for (int i = 0; i < kStoredStageCircuits; ++i) {
                    if (i) list += ',';
                    list += std::to_string(stageCircuit[t][r][i]);
                }
                Key(CircuitListKey(t, r).c_str(), list);
            }
    }
    // Returns a reference so that the finished text can be moved out instead of copied.
    std::string& Text() { return text_; }

private:
    std::string text_;
};

// ---- reading --------------------------------------------------------------

std::string_view Trim(std::string_view text);

// The first `limit` characters of a value, without blanks the cut leaves at
// its end (they would not survive the next reading).
std::string Cut(std::string_view value, size_t limit) { return std::string(Trim(value.substr(0, limit))); }

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Lines are split at the line feed only, so files with CRLF line ends leave a carriage return
    // here.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The length test comes first: it stops a text that merely begins with b from matching, and it
// keeps the comparison inside a view that has no terminator.
bool Same(std::string_view a, const char* b) {
    const size_t n = std::strlen(b);
    return a.size() == n && CompareNoCaseN(a.data(), b, n) == 0;
}

bool StartsWith(std::string_view a, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return a.size() >= n && CompareNoCaseN(a.data(), prefix, n) == 0;
}

// The copy supplies the terminator strtod needs. Text that does not start with a number gives 0,
// and anything after the number is ignored.
double NumberValue(std::string_view value) {
    const std::string copy(value);
    return std::strtod(copy.c_str(), nullptr);
}

// strtol stops at LONG_MIN or LONG_MAX on overflow, and the two tests then narrow the result where
// long is wider than int. Text without leading digits gives 0.
int32_t IntegerValue(std::string_view value) {
    const std::string copy(value);
    errno = 0;
    const long n = std::strtol(copy.c_str(), nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(n);
}

// "F0 12" with prefix "F0 ": the index 12; false unless the rest is an integer.
bool IndexedKey(std::string_view key, const char* prefix, int* index) {
    if (!StartsWith(key, prefix)) return false;
    std::string rest(key.substr(std::strlen(prefix)));
    if (rest.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(rest.c_str(), &end, 10);
    // "F0 12x" fails because characters remain after the number. "F0 -1" passes, so the caller has
    // to check the range of the index.
    if (*end != 0 || errno != 0 || n < INT_MIN || n > INT_MAX) return false;
    *index = static_cast<int>(n);
    return true;
}

// Takes one line of the file at a time and walks the key list for it: the
// first key of the line's section with the line's name takes the value.
class Reader {
public:
    // Keeps a reference and stores each value as soon as it is matched, so the design must outlive
    // the reader.
    Reader(FilterDesign& design) : d_(design) {}

    void Line(std::string_view section, std::string_view key, std::string_view value) {
        // The writer puts [Main] first, so a FileType naming the other designer stops the reader
        // before any key has reached the design.
        if (Same(section, "Main")) {
            if (Same(key, "FileType") && !Same(value, FilterSettingsFileName(d_.active))) stop_ = true;
            return;
        }
        if (stop_) return;
        // These are views into the caller's buffers and are used only during the walk below.
        section_ = section;
        key_ = key;
        value_ = value;
        // Both flags describe a single walk. A matched_ left over from the previous line would
        // make this one match nothing.
        inSection_ = false;
        matched_ = false;
        VisitKeys(d_, *this);
    }
    bool Stopped() const { return stop_; }

    void Section(const char* name) { inSection_ = Same(section_, name); }
    void Format(const char* key, FormatSpec& format) {
        // Cut to leave room for the terminator in the fixed text array, then copied because the
        // view itself is not terminated.
        if (Match(key)) ParseFormatSpec(&format, std::string(value_.substr(0, sizeof format.text - 1)).c_str());
    }
    // Only the yes word turns a flag on. Any other value, an empty one included, turns it off
    // rather than leaving it alone.
    void Flag(const char* key, int32_t& on, const char* yes = "Yes", const char* = "No") {
        if (Match(key)) on = Same(value_, yes);
    }
    // Everything but the first name gives 2, so an unknown word does not keep the old choice.
    void Choice(const char* key, int32_t& choice, const char* first, const char*) {
        if (Match(key)) choice = Same(value_, first) ? 1 : 2;
    }
    void Text(const char* key, std::string& text, size_t limit = std::string_view::npos) {
        if (Match(key)) text = Cut(value_, limit);
    }
    // An unknown name leaves the index unchanged, yet the line still counts as matched.
    void Named(const char* key, int32_t& index, const char* (*name)(int), int count) {
        if (!Match(key)) return;
        for (int i = 0; i < count; ++i)
            if (Same(value_, name(i))) {
                index = i;
                return;
            }
    }
    void Integer(const char* key, int32_t& value, int32_t low = INT_MIN, int32_t high = INT_MAX) {
        if (!Match(key)) return;
        const int32_t n = IntegerValue(value_);
        value = n < low ? low : n > high ? high : n;
    }
    void Number(const char* key, double& value) {
        if (Match(key)) value = NumberValue(value_);
    }
    void Steepness(const char* key, double& value) {
        if (!Match(key)) return;
        value = NumberValue(value_);
        // Below the page's own bound an elliptic design cannot be found.
        if (!(value >= kMinSteepness)) value = kMinSteepness;
    }
    void Numbers(const char* prefix, StageArray& values) {
        int index = 0;
        // Does the work of Match by hand, because the key is a prefix with an index and not a
        // fixed name.
        if (matched_ || !inSection_ || !IndexedKey(key_, prefix, &index)) return;
        // Set before the range check, so a line with an index outside the array is used up and its
        // value dropped.
        matched_ = true;
        if (index >= 0 && index < kMaxStages) values[index] = NumberValue(value_);
    }
    void Modes(int32_t (&mode)[kTypeCount], int types) {
        for (int t = 0; t < types && !matched_; ++t) Integer(ModeKeyName(t).c_str(), mode[t]);
    }
    void Circuits(int32_t (&stageCircuit)[kTypeCount][kResponseCount][kMaxStages]) {
        // Circuit names come first: such a line fills the number table and changes nothing in the
        // design.
        for (int c = 0; c < kCircuitCount; ++c)
            if (Match(StageCircuitName(c))) {
                circuitNumber_[c] = IntegerValue(value_);
                numbered_[c] = true;
                return;
            }
        for (int t = 0; t < kTypeCount; ++t)
            for (int r = 0; r < kResponseCount; ++r)
                if (CircuitListWritten(t, r) && Match(CircuitListKey(t, r).c_str())) {
                    CircuitList(stageCircuit[t][r], HasZeros(r), t);
                    return;
                }
    }

private:
    bool Match(const char* key) {
        // After a match the walk still runs to its end, and this test makes the remaining calls do
        // nothing.
        if (matched_ || !inSection_ || !Same(key_, key)) return false;
        matched_ = true;
        return true;
    }

    // Each field names a circuit by the numbers this file gave the circuits;
    // a field naming none, or a circuit the designer does not offer there,
    // takes no stage position.
    void CircuitList(int32_t (&stages)[kMaxStages], bool zeros, int type) {
        // If the file numbered the circuits 0 to 7, "3,,9,5" puts circuit 3 in stage 0 and circuit
        // 5 in stage 1, provided both are offered; the blank and the 9 are passed over. Stages
        // beyond the last accepted field keep the circuits they had.
        std::string_view value = value_;
        int stage = 0;
        while (stage < kStoredStageCircuits && !value.empty()) {
            const size_t comma = value.find(',');
            const std::string_view field = Trim(value.substr(0, comma));
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            if (field.empty()) continue;
            const int32_t number = IntegerValue(field);
            for (int c = 0; c < kCircuitCount; ++c) {
                // Without the numbered_ test, a circuit missing from the file would answer to 0,
                // the initial value of its table entry.
                if (!numbered_[c] || circuitNumber_[c] != number) continue;
                if (d_.CircuitOffered(zeros, c, type)) stages[stage++] = c;
                // The first circuit with this number settles the field, even when it is not
                // offered.
                break;
            }
        }
    }

    FilterDesign& d_;
    bool stop_ = false;
    std::string_view section_, key_, value_;
    bool inSection_ = false;
    bool matched_ = false;
    // Unlike the per-line state above, this table lasts from line to line, because the lists come
    // later than the numbers.
    int32_t circuitNumber_[kCircuitCount] = {};
    bool numbered_[kCircuitCount] = {};
};

}  // namespace

// Serves both as the file's name and as the FileType value inside it.
const char* FilterSettingsFileName(bool active) { return active ? "Active.flt" : "Passive.flt"; }

std::string FilterSettingsText(const FilterDesign& d) {
    Writer w;
    w.Section("Main");
    w.Key("FileType", FilterSettingsFileName(d.active));
    // Of the [Main] keys the reader looks only at FileType, so neither this nor Program affects
    // reading.
    w.Key("Version", "1.00");
    w.Key("Program", kBinaryProgramName);
    VisitKeys(d, w);
    return std::move(w.Text());
}

void ReadFilterSettingsText(FilterDesign& design, std::string_view text) {
    Reader reader(design);
    // Empty until the first header, so keys that stand before any section match nothing.
    std::string section;
    while (!text.empty() && !reader.Stopped()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name: "[Data" and "[Data]"
            // both give "Data".
            section = std::string(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            continue;
        }
        // Only the first equals sign separates, so a value such as a file path may contain others.
        const size_t equals = line.find('=');
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : Trim(line.substr(equals + 1));
        reader.Line(section, key, value);
    }
}

bool ReadFilterSettings(FilterDesign& design, const char* path) {
    InputFileStream in(path);
    if (!in) return false;
    // A settings file is a few kilobytes; a larger one is not ours.
    constexpr std::streamsize kMaxBytes = 1 << 20;
    std::string text(static_cast<size_t>(kMaxBytes), '\0');
    // Reaching the end of the file before the buffer is full is the normal case. gcount then gives
    // the real length, and without the resize the text would end in a long run of zero bytes.
    in.read(text.data(), kMaxBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    ReadFilterSettingsText(design, text);
    return true;
}

int WriteFilterSettings(const FilterDesign& design, const char* path) {
    return ReplaceFileContents(path, FilterSettingsText(design));
}

}  // namespace filter
