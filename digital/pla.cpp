/*
 * Turns a programmable array's fuse data into the input list of each output and evaluates such an
 * output as one gate. LoadPlaFuseMap picks the source, a JEDEC file or the part's inline text, and
 * both readers produce the same map with 1 for a connected fuse. PlaRows then steps through that
 * map output by output and collects the connected nodes with their inversion flags. The family at
 * the end evaluates a device whose inputs and inverted inputs have that same shape. Faults travel
 * as a PlaError up to LoadPlaFuseMap, which reports them against the part.
 */
#include "digital/pla.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/result.h"
#include "digital/families.h"
#include "digital/stimulus.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"

namespace digital {

namespace {

constexpr int kPlaMsgRadix = 13234;
constexpr int kPlaMsgIllegalValue = 13235;
constexpr int kPlaMsgNoFuseCount = 13236;
constexpr int kPlaMsgDefault = 13237;
constexpr int kPlaMsgMissingAddress = 13238;
constexpr int kPlaMsgOneQf = 13239;
constexpr int kPlaMsgTooManyFuses = 13240;
constexpr int kPlaMsgUndefined = 13241;
constexpr int kPlaMsgNoData = 13242;
constexpr int kPlaMsgIllegalAddress = 13249;
constexpr int kPlaMsgTooMuchData = 13250;

// Marks a fuse that no field has set yet. It must not outlive ReadJedecText, since PlaRows takes
// every value but 1 as open.
constexpr uint8_t kFuseUndefined = 2;

// Fills the error and returns the code that callers hand straight back, so a fault is raised and
// returned in one statement.
int pl_Fail(PlaError& error, int id, std::string argument = {}, int line = 0) {
    error.id = id;
    error.argument = std::move(argument);
    error.line = line;
    return kResultShown;
}

bool pl_Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The digits as '0'/'1' characters: radix B copies, O and X expand each
// digit to three and four bits (other characters are repeated, and refused
// by the caller).
std::string pl_Expand(const std::string& digits, char radix) {
    if (radix != 'O' && radix != 'X') return digits;
    // An octal digit is 0-7: an 8 or 9 passes as a non-digit so that it is refused.
    constexpr char kEight = '\x01', kNine = '\x02';
    std::string checked = digits;
    if (radix == 'O')
        for (char& c : checked)
            if (c == '8' || c == '9') c = c == '8' ? kEight : kNine;
    // The format string needs one entry per digit, hence its length. Octal "58" becomes "101" and
    // three placeholders here, then "101888" after the loop below, and the caller refuses the
    // first 8.
    std::string bits = ExpandRadixDigits(checked, std::string(checked.size(), radix == 'O' ? '3' : '4'));
    for (char& c : bits)
        if (c == kEight || c == kNine) c = c == kEight ? '8' : '9';
    return bits;
}

// A decimal number at `p`; false when there is none or it overflows.
bool pl_Decimal(const std::string& text, size_t& p, long& value) {
    const size_t start = p;
    value = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        value = value * 10 + (text[p] - '0');
        if (value > 2000000000L) return false;
        ++p;
    }
    return p > start;
}

// Stores one L or K field's digits from `address` on: '0' connects, '1'
// opens, white space is skipped.
int pl_StoreFuses(PlaFuseMap& map, long address, const std::string& digits, PlaError& error, int line) {
    for (char c : digits) {
        if (pl_Blank(c)) continue;
        if (c != '0' && c != '1') return pl_Fail(error, kPlaMsgIllegalValue, std::string(1, c), line);
        if (address >= static_cast<long>(map.fuses.size())) return pl_Fail(error, kPlaMsgTooManyFuses, {}, line);
        map.fuses[static_cast<size_t>(address++)] = c == '0' ? 1 : 0;
    }
    return 0;
}

// The twelve types are two runs of the same six functions, so the remainder drops the complement
// variant: 101 and 107 both give 0, and 110 gives 3, the NAND.
int pl_Base(int type) { return (type - kTypeFirstPlaArray) % 6; }  // AND OR XOR NAND NOR NXOR

// The message of a map's fault against its part, its argument passed as
// the message's format wants it.
int pl_Report(SchematicObject* part, const char* rows, const PlaError& error) {
    const int scope = PartScope(part);
    switch (error.id) {
    case kPlaMsgIllegalValue:
        return ReportCompilerMessage(part, scope, rows, error.id, error.argument.empty() ? '?' : error.argument[0]);
    case kPlaMsgUndefined:
    case kPlaMsgIllegalAddress: return ReportCompilerMessage(part, scope, rows, error.id, std::atoi(error.argument.c_str()));
    default: return ReportCompilerMessage(part, scope, rows, error.id, error.argument.c_str());
    }
}

}  // namespace

bool IsPlaArray(int type) { return type >= kTypeFirstPlaArray && type <= kTypeLastPlaArray; }

bool IsComplementPla(int type) { return type >= kTypeFirstPlaArray + 6 && type <= kTypeLastPlaArray; }

// Returns 0 for a count that is not positive or is above kMaxPlaFuses, and LoadPlaFuseMap treats
// that as a fault. A complement array with 4 inputs and 3 outputs has 4 * 3 * 2 = 24 fuses.
int CountPlaFuses(int type, int inputs, int outputs) {
    const long count = static_cast<long>(inputs) * outputs * (IsComplementPla(type) ? 2 : 1);
    return count > 0 && count <= kMaxPlaFuses ? static_cast<int>(count) : 0;
}

int ParseInlinePlaData(const std::string& data, int fuseCount, PlaFuseMap& out, PlaError& error) {
    error = {};
    out = {};
    // All fuses start open, so empty data is valid and yields an array with nothing connected.
    out.fuses.assign(static_cast<size_t>(fuseCount > 0 ? fuseCount : 0), 0);
    size_t p = 0;
    while (p < data.size() && (pl_Blank(data[p]) || data[p] == '(' || data[p] == '{')) ++p;
    if (p >= data.size()) return 0;
    const char radix = static_cast<char>(std::toupper(static_cast<unsigned char>(data[p])));
    if (radix != 'B' && radix != 'O' && radix != 'X') return pl_Fail(error, kPlaMsgRadix);
    // Text between the radix letter and the first '$' is passed over. Without any '$' there are no
    // digits and the fuses stay open.
    const size_t open = data.find('$', p + 1);
    std::string digits;
    if (open != std::string::npos) {
        const size_t close = data.find('$', open + 1);
        // When the closing '$' is absent, `close` is npos and the digits run to the end of the
        // text.
        for (size_t k = open + 1; k < data.size() && k != close; ++k)
            if (!pl_Blank(data[k])) digits.push_back(data[k]);
    }
    const std::string bits = pl_Expand(digits, radix);
    size_t fuse = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') return pl_Fail(error, kPlaMsgIllegalValue, std::string(1, c));
        // Digits beyond the map are dropped without a fault, because a radix digit can carry more
        // bits than are left. X$A5$ expands to 10100101; a map of six fuses takes 101001.
        if (fuse >= out.fuses.size()) break;
        out.fuses[fuse++] = c == '1' ? 1 : 0;
    }
    return 0;
}

// Walks the text field by field, each running from a letter to the next '*'. The map can be
// allocated only once the fuse count is known, so a QF field must come before the first L or K
// field. The line count is kept along the way for the error messages.
int ReadJedecText(const std::string& text, PlaFuseMap& out, PlaError& error) {
    error = {};
    out = {};
    uint8_t defaultFuse = kFuseUndefined;
    // Negative means that no QF field has been seen, which keeps a declared count of 0 distinct
    // from a missing one.
    long fuseCount = -1;
    bool created = false;
    int line = 1;
    size_t p = 0;
    // A file with the STX mark keeps its design notes before it and in the
    // field that follows it; the ETX mark ends the data.
    if (const size_t stx = text.find('\x02'); stx != std::string::npos) {
        for (size_t k = 0; k < stx; ++k)
            if (text[k] == '\n') ++line;
        const size_t star = text.find('*', stx);
        // When there is no '*' after the mark, `star` is npos and the rest of the text is counted
        // and skipped.
        for (size_t k = stx; k < text.size() && k <= star; ++k)
            if (text[k] == '\n') ++line;
        p = star == std::string::npos ? text.size() : star + 1;
    }
    // A missing ETX gives npos, the largest size_t, so the minimum falls back to the text's
    // length.
    const size_t end = std::min(text.size(), text.find('\x03', p));
    while (p < end) {
        const char c = text[p];
        if (c == '\n') ++line;
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++p;
            continue;
        }
        // Remembered before the newlines inside the field are counted, so that a message names the
        // line where the field begins.
        const int fieldLine = line;
        size_t stop = text.find('*', p);
        if (stop == std::string::npos || stop > end) stop = end;
        const std::string field = text.substr(p, stop - p);
        for (char k : field)
            if (k == '\n') ++line;
        // Set before the field is interpreted, so the `continue` for other Q fields below still
        // moves on.
        p = stop + 1;
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
        if (kind == 'F') {
            size_t q = 1;
            while (q < field.size() && pl_Blank(field[q])) ++q;
            if (q >= field.size() || (field[q] != '0' && field[q] != '1')) return pl_Fail(error, kPlaMsgDefault, {}, fieldLine);
            // Same polarity as the L digits: F0 makes the unlisted fuses connected, F1 makes them
            // open.
            defaultFuse = field[q] == '0' ? 1 : 0;
        } else if (kind == 'Q') {
            if (field.size() < 2 || std::toupper(static_cast<unsigned char>(field[1])) != 'F') continue;
            if (fuseCount >= 0) return pl_Fail(error, kPlaMsgOneQf, {}, fieldLine);
            size_t q = 2;
            while (q < field.size() && pl_Blank(field[q])) ++q;
            long count = 0;
            if (!pl_Decimal(field, q, count) || count > kMaxPlaFuses)
                return pl_Fail(error, kPlaMsgTooManyFuses, {}, fieldLine);
            fuseCount = count;
        } else if (kind == 'L' || kind == 'K') {
            if (fuseCount < 0) return pl_Fail(error, kPlaMsgNoFuseCount, {}, fieldLine);
            if (!created) {
                // Filled with the default known at this moment; without an earlier F field the
                // fuses stay marked undefined. An F field read later does not change the map.
                out.fuses.assign(static_cast<size_t>(fuseCount), defaultFuse);
                created = true;
            }
            size_t q = 1;
            while (q < field.size() && pl_Blank(field[q])) ++q;
            // The sign is read apart from the digits because pl_Decimal takes digits only, and the
            // message should show the whole negative address.
            const bool negative = q < field.size() && field[q] == '-';
            if (negative) ++q;
            long address = 0;
            if (!pl_Decimal(field, q, address)) {
                if (negative) return pl_Fail(error, kPlaMsgIllegalAddress, "-", fieldLine);
                return pl_Fail(error, kPlaMsgMissingAddress, {}, fieldLine);
            }
            if (negative) return pl_Fail(error, kPlaMsgIllegalAddress, "-" + std::to_string(address), fieldLine);
            if (q < field.size() && !pl_Blank(field[q])) return pl_Fail(error, kPlaMsgMissingAddress, {}, fieldLine);
            std::string digits = field.substr(q);
            if (kind == 'K') {
                // Blanks go first because the expansion would repeat each of them four times. The
                // digit A becomes 1010, which leaves fuses open, connected, open, connected.
                std::string packed;
                for (char k : digits)
                    if (!pl_Blank(k)) packed.push_back(k);
                digits = pl_Expand(packed, 'X');
            }
            if (int rc = pl_StoreFuses(out, address, digits, error, fieldLine)) return rc;
        }
    }
    if (!created) return pl_Fail(error, kPlaMsgNoData, {}, line);
    // Without a default, each address must have been covered by an L or K field. The lowest one
    // left out is reported, with the last line reached.
    for (size_t k = 0; k < out.fuses.size(); ++k)
        if (out.fuses[k] == kFuseUndefined) return pl_Fail(error, kPlaMsgUndefined, std::to_string(k), line);
    out.fromFile = true;
    return 0;
}

// Computes fuse addresses by stepping: `t` is the address of the current output's first true fuse
// and `c` that of its first complement fuse. Inline maps interleave the two, so with 3 inputs a
// row is 6 fuses long, and output 1 finds input 2 at 6 + 2 * 2 = 10 and its complement at 11. On a
// fault `rows` may already hold the outputs done before it.
int PlaRows(int type, const PlaFuseMap& map, const std::vector<int>& inputNodes, int outputs, const PlaLayout& layout,
            std::vector<PlaRow>& rows, PlaError& error) {
    error = {};
    rows.clear();
    const long inputs = static_cast<long>(inputNodes.size());
    const bool complement = IsComplementPla(type);
    long stride = complement ? 2 : 1;
    long rowLength = stride * inputs;
    long t = 0, c = 1;
    if (map.fromFile) {
        t = layout.offset;
        c = layout.complementOffset;
        // The input scale also changes the row length, so it is applied before an output scale
        // replaces that length.
        if (layout.inputScale > 0) {
            stride = layout.inputScale;
            rowLength = stride * inputs;
        }
        if (layout.outputScale > 0) rowLength = layout.outputScale;
    }
    const long count = static_cast<long>(map.fuses.size());
    // Layout offsets come from the model and may point outside the map on either side, so the
    // range is tested before the fuse is read and reported through `ok`.
    auto connected = [&](long f, bool& ok) {
        ok = f >= 0 && f < count;
        return ok && map.fuses[static_cast<size_t>(f)] == 1;
    };
    for (int k = 0; k < outputs; ++k) {
        PlaRow row;
        for (long i = 0; i < inputs; ++i) {
            const long f = t + i * stride;
            bool ok = false;
            const bool trueFuse = connected(f, ok);
            if (!ok) return pl_Fail(error, kPlaMsgTooMuchData);
            if (trueFuse) {
                row.inputs.push_back(inputNodes[static_cast<size_t>(i)]);
                row.inverted.push_back(0);
            }
            if (!complement) continue;
            // `t` and `c` advance together, so their distance is the same for every output, and
            // this address equals c + i * stride.
            const bool complementFuse = connected(f + (c - t), ok);
            if (!ok) return pl_Fail(error, kPlaMsgTooMuchData);
            // With both fuses connected the input enters the row once, read true.
            if (complementFuse && !trueFuse) {
                row.inputs.push_back(inputNodes[static_cast<size_t>(i)]);
                row.inverted.push_back(1);
            }
        }
        rows.push_back(std::move(row));
        t += rowLength;
        c += rowLength;
    }
    return 0;
}

int LoadPlaFuseMap(SchematicObject* part, int inputs, int outputs, PlaFuseMap& out) {
    const int type = part->definition->type;
    // Taken as written: a path's case matters on disk.
    const char* file = GetAttributeText(part, kAttrFile);
    std::string name;
    for (char c : std::string(file ? file : ""))
        if (c != '"') name.push_back(c);
    while (!name.empty() && pl_Blank(name.back())) name.pop_back();
    while (!name.empty() && pl_Blank(name.front())) name.erase(name.begin());
    PlaError error;
    if (name.empty()) {
        const int count = CountPlaFuses(type, inputs, outputs);
        if (count <= 0) return ReportCompilerMessage(part, PartScope(part), nullptr, 10914);
        const char* data = GetAttributeText(part, kAttrData);
        if (ParseInlinePlaData(data ? data : "", count, out, error)) return pl_Report(part, nullptr, error);
        return 0;
    }
    char path[kPathSize] = {};
    std::snprintf(path, sizeof path, "%s", name.c_str());
    std::string text;
    if (int rc = ReadDigitalTextFile(path, text)) return ReportCompilerMessage(part, PartScope(part), nullptr, rc, path);
    // The fault is reported with the file and line as extra rows; inline data has neither and
    // passes null instead.
    if (ReadJedecText(text, out, error)) {
        const std::string rows = std::string("File:\t") + path + "\nLine:\t" + std::to_string(error.line) + "\n";
        return pl_Report(part, rows.c_str(), error);
    }
    out.file = path;
    return 0;
}

namespace {

// One output of an array: the gate of the array's function over its row's
// connected inputs, a complement-only input read inverted.
class PlaArrayFamily final : public PrimitiveFamily {
public:
    const char* Name() const override { return "programmable array"; }
    int ModelType() const override { return kModelUpld; }

    // Builds one state per input, then reduces them with LevelOfRow. The device's own low and high
    // strengths are handed back through `low` and `high`, and the result takes the one that
    // matches its final level.
    State Evaluate(Kernel& kernel, int d, int, int, uint32_t, int&, uint8_t& low, uint8_t& high) const override {
        const Device& dev = kernel.device(d);
        low = dev.defLow;
        high = dev.defHigh;
        const int n = static_cast<int>(dev.inputs.size());
        // Up to 16 inputs are gathered on the stack, so wider rows alone pay for an allocation at
        // each evaluation.
        State stack[16];
        std::vector<State> heap;
        State* in = stack;
        if (n > 16) {
            heap.resize(static_cast<size_t>(n));
            in = heap.data();
        }
        for (int i = 0; i < n; ++i) {
            const int node = dev.inputs[static_cast<size_t>(i)];
            // An input without a node counts as unknown with no strength.
            State s = node > 0 ? kernel.Current(node) : MakeState(kUnknown, 0);
            // The flag list may be shorter than the input list; inputs past its end are read as
            // they are. Inversion changes the level and keeps the strength.
            if (static_cast<size_t>(i) < dev.invertedInputs.size() && dev.invertedInputs[static_cast<size_t>(i)])
                s = MakeState(InvertLevel(LevelOf(s)), StrengthOf(s));
            in[i] = s;
        }
        const int level = LevelOfRow(dev.componentType, in, n);
        return MakeState(level, FinalLevel(level) == kLow ? low : high);
    }

    void Schedule(Kernel& kernel, int d, int o, State state, int, uint32_t now, uint8_t low,
                  uint8_t high) const override {
        ScheduleGateOutput(kernel, d, o, state, now, low, high);
    }

    // A row without a connected fuse is never evaluated: it holds the value
    // of its function over no inputs.
    State InitialState(const Kernel& kernel, int d) const override {
        const Device& dev = kernel.device(d);
        if (!dev.inputs.empty()) return kStrongUnknown;
        // Over no inputs, AND, NOR and NXOR give high, while OR, XOR and NAND give low.
        const int level = LevelOfRow(dev.componentType, nullptr, 0);
        return MakeState(level, level == kLow ? dev.defLow : dev.defHigh);
    }

private:
    static int LevelOfRow(int type, const State* in, int n) {
        int level = kUndefined;
        // Functions 3 to 5 are the inverted forms of 0 to 2, so the remainder picks the gate and
        // the last line of the method inverts it.
        switch (pl_Base(type) % 3) {
        case 0: level = n > 0 ? AndLevels(in, n, true) : kHigh; break;
        case 1: level = n > 0 ? OrLevels(in, n) : kLow; break;
        default:
            // Exclusive-or over the connected inputs in turn: two inputs give
            // the plain gate, one passes through, none gives 0.
            level = kLow;
            for (int i = 0; i < n; ++i) {
                // A level without strength drives nothing and counts as unknown. The first input
                // becomes the running level without passing through XorLevel, so its high
                // impedance has to be turned into unknown here.
                const int v = StrengthOf(in[i]) == 0 ? kUnknown : LevelOf(in[i]);
                level = i == 0 ? (v == kHighZ ? kUnknown : v) : XorLevel(level, v);
            }
            break;
        }
        return pl_Base(type) >= 3 ? InvertLevel(level) : level;
    }
};

// The conversion in each text must agree with the argument type pl_Report passes for that id.
const MessageRow kPlaMessageRows[] = {
    {kPlaMsgRadix, "%ERadix flag must be 'B','O', or 'X'."},
    {kPlaMsgIllegalValue, "%EIllegal value '%c' in program data."},
    {kPlaMsgNoFuseCount, "%EHave not defined number of fuses."},
    {kPlaMsgDefault, "%EIllegal default fuse state field."},
    {kPlaMsgMissingAddress, "%EMissing fuse address."},
    {kPlaMsgOneQf, "%EOnly one QF allowed."},
    {kPlaMsgTooManyFuses, "%EToo many fuses."},
    {kPlaMsgUndefined, "%EAddress %d has not been defined.\nEither define with K or L, or default with F."},
    {kPlaMsgNoData, "%ENo data."},
    {kPlaMsgIllegalAddress, "%EIllegal address %d."},
    {kPlaMsgTooMuchData, "%EPLA file has too much data."},
};

}  // namespace

const PrimitiveFamily& PlaFamily() {
    // Built on the first call and shared by all devices; the family has no state of its own.
    static const PlaArrayFamily family;
    return family;
}

void RegisterPlaMessages() {
    RegisterMessages(kPlaMessageRows, static_cast<int>(sizeof kPlaMessageRows / sizeof kPlaMessageRows[0]));
}

}  // namespace digital
