/*
 * Turns checked IBIS records into SPICE subcircuits plus a deck that drives them. Prepare has to
 * run before Write, because it fills table gaps, makes waveforms from ramps and sets the driver
 * flags that later steps read. Write first makes a dry run that collects names for the heading,
 * then translates the models corner by corner: for a driver, a test circuit goes to the runner,
 * its curves become switching coefficients, and the buffer subcircuit that calls them follows. The
 * current corner, thresholds and die capacitance travel in members, so helpers depend on their
 * caller having set these.
 */
#include "ibis/translator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/desktop.h"
#include "core/port.h"

namespace ibis {

namespace {

const int kCorners[3] = {kTyp, kMin, kMax};
// The switching threshold is Vinh raised by this factor.
const double kThresholdFactor = 1.01;

// Fallback for the slot below. Its nonzero result makes ExtractSwitchingCoefficients give up the
// driver's corner, and the message ends up as the reason in the output and in problems_.
class NoRunner final : public TestCircuitRunner {
public:
    int RunTransient(const std::string&, RunCurves&, std::string& message) override {
        message = "No simulator is available to run the test circuit.";
        return 1;
    }
};
PortSlot<TestCircuitRunner, NoRunner> tr_runner{"IbisTestCircuitRunner", PortFill::kAtStartup};

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const char* CornerText(int corner) { return CornerName(corner); }

// Linear interpolation over a curve's points, searching on from `cursor`.
double CurveValueAt(const std::vector<std::pair<double, double>>& points, double x, size_t& cursor) {
    // Outside the curve the end values are held: an x before the first point gives the first
    // value, one past the last gives the last. The caller keeps `cursor` between calls, so a
    // series of rising x values walks over the points once.
    if (points.empty()) return 0.0;
    if (cursor >= points.size()) cursor = 0;
    if (points[cursor].first > x) cursor = 0;
    while (cursor + 1 < points.size() && points[cursor + 1].first < x) ++cursor;
    if (cursor + 1 >= points.size() || x <= points[cursor].first) return points[cursor].second;
    const auto& a = points[cursor];
    const auto& b = points[cursor + 1];
    if (b.first == a.first) return b.second;
    return a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first);
}

}  // namespace

TestCircuitRunner& InstalledTestCircuitRunner() { return tr_runner.Get(); }
TestCircuitRunner* InstallTestCircuitRunner(TestCircuitRunner* runner) { return tr_runner.Install(runner); }

// Tells which types get IN, EN and OUT terminals, pull-up and pull-down tables and switching
// coefficients. It is not a subset of IsTranslatableType: a three-state ECL model counts as a
// driver but is still reported as incomplete.
bool IsDriverType(int type) {
    switch (type) {
        case kOutput: case kIO: case kThreeState: case kIOOpenDrain: case kIOOpenSink: case kIOOpenSource:
        case kOutputECL: case kIOECL: case kThreeStateECL:
        // An open drain pulls low; it is written as a driver without a pull-up.
        case kOpenDrain:
            return true;
        default:
            return false;
    }
}

bool IsTranslatableType(int type) {
    switch (type) {
        case kInput: case kOutput: case kIO: case kThreeState: case kOpenDrain: case kIOOpenDrain: case kOutputECL:
        case kIOECL:
            return true;
        default:
            return false;
    }
}

double CornerValue(const RNG* range, int corner) {
    if (!range || !range->At(corner).IsNumber()) return 0.0;
    return range->At(corner).v;
}

double FixtureVoltage(const Waveform& w, int corner) {
    const double typical = w.vFixture.value_or(0.0);
    if (corner == kMin) return w.vFixtureMin.value_or(typical);
    if (corner == kMax) return w.vFixtureMax.value_or(typical);
    return typical;
}

// Keeps one significant digit: 0.034 has p = 0.01 and gives 0.03, while 0.096 rounds up to 0.1.
// Zero has no logarithm, so it gets a tiny p and comes back as 0.
double RoundToOneDigit(double x) {
    const double p = x == 0.0 ? 1e-50 : std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    return p * std::round(x / p);
}

std::string FormatG(double x) { return Format("%g", x); }

// The first row stands for the whole column, so a corner whose first entry is NA counts as empty
// even if later rows hold numbers.
bool TableHasData(const Table* table, int corner) {
    return table && !table->rows.empty() && table->rows.front().At(corner).IsNumber();
}

double RowAbscissa(const RNGP& row, int corner) {
    if (corner == kMin && row.xmin.IsNumber()) return row.xmin.v;
    if (corner == kMax && row.xmax.IsNumber()) return row.xmax.v;
    return row.x.v;
}

namespace {

// Replaces NA entries between two known ones by linear interpolation, corner by corner. NA entries
// before the first number or after the last stay NA, since nothing is extrapolated, and entries
// that were not given are left alone.
void FillNaTable(Table* table) {
    if (!table) return;
    std::vector<RNGP>& rows = table->rows;
    for (RNGP& row : rows) {
        if (row.xmin.status == kNumber) break;
        row.xmin = row.x;
        row.xmax = row.x;
    }
    for (int corner : kCorners)
        for (size_t i = 1; i < rows.size(); ++i) {
            Value& y = rows[i].At(corner);
            if (y.status != kNA) continue;
            size_t next = i + 1;
            while (next < rows.size() && rows[next].At(corner).status != kNumber) ++next;
            // The row before may itself have just been filled. With x = 0, 1, 2, 3 and values 0,
            // NA, NA, 6, row 1 becomes 2; row 2 is then taken from (1, 2) and (3, 6) and gives 4,
            // still on the same line.
            const RNGP& before = rows[i - 1];
            if (next >= rows.size() || !before.At(corner).IsNumber()) continue;
            const double x0 = RowAbscissa(before, corner), x1 = RowAbscissa(rows[next], corner);
            const double y0 = before.At(corner).v, y1 = rows[next].At(corner).v;
            const double x = RowAbscissa(rows[i], corner);
            y.v = x1 == x0 ? (y0 + y1) / 2 : y0 + (y1 - y0) / (x1 - x0) * (x - x0);
            y.status = kNumber;
        }
}

}  // namespace

void FillNaTables(IBIS& root) {
    for (auto& model : root.models) {
        MDL& m = *model;
        for (size_t i = 0; i < m.rising.size() && i < 2; ++i) FillNaTable(&m.rising[i]->table);
        for (size_t i = 0; i < m.falling.size() && i < 2; ++i) FillNaTable(&m.falling[i]->table);
        FillNaTable(m.pulldown.get());
        FillNaTable(m.pullup.get());
        FillNaTable(m.gndClamp.get());
        FillNaTable(m.powerClamp.get());
    }
}

// Appends one rising and one falling waveform made from the ramp, so later steps treat the model
// like one with measured curves. As the lists are then no longer empty, a repeated Prepare does
// not add them again.
void BuildRampWaveforms(MDL& m) {
    if (!m.ramp) return;
    // A ramp covers the 20% to 80% part of the swing, 0.6 of it, hence 1 / 0.6. A slope of 1.98 V
    // in 0.6 ns becomes 3.3 V in 1 ns.
    const double k = 1.6666666666666667;
    double vr[3], tr[3], vf[3], tf[3];
    for (int c = 0; c < 3; ++c) {
        vr[c] = m.ramp->rising ? m.ramp->rising->c[c].dv * k : 0.0;
        tr[c] = m.ramp->rising ? m.ramp->rising->c[c].dt * k : 0.0;
        vf[c] = m.ramp->falling ? m.ramp->falling->c[c].dv * k : 0.0;
        tf[c] = m.ramp->falling ? m.ramp->falling->c[c].dt * k : 0.0;
        // Both edges are brought to the larger swing with their slopes kept: a fall of 3.0 V in 1
        // ns beside a rise of 3.3 V becomes 3.3 V in 1.1 ns. An edge without voltage or time is
        // left as it is, which avoids dividing by zero.
        const double swing = std::max(vr[c], vf[c]);
        if (tf[c] != 0.0 && vf[c] != 0.0) {
            tf[c] = tf[c] * swing / vf[c];
            vf[c] = swing;
        }
        if (tr[c] != 0.0 && vr[c] != 0.0) {
            tr[c] = tr[c] * swing / vr[c];
            vr[c] = swing;
        }
    }
    const double rFixture = m.ramp->rLoadGiven ? m.ramp->rLoad : 50.0;
    auto make = [&](bool rising) {
        auto w = std::make_unique<Waveform>();
        w->rFixture = rFixture;
        w->table.rows.resize(100);
        for (int i = 0; i < 100; ++i) {
            RNGP& row = w->table.rows[static_cast<size_t>(i)];
            Value* x[3] = {&row.x, &row.xmin, &row.xmax};
            Value* y[3] = {&row.typ, &row.min, &row.max};
            for (int c = 0; c < 3; ++c) {
                x[c]->v = i * (rising ? tr[c] : tf[c]) / 100;
                // Rising points run from 0 to 99% of the swing; falling ones start one step below
                // the top and reach the bottom at i = 99. With both swings at 3.3 V the fall
                // begins at 3.267 and ends at 0.
                y[c]->v = rising ? i * vr[c] / 100 : vr[c] - (i + 1) * vf[c] / 100;
                x[c]->status = y[c]->status = kNumber;
            }
        }
        return w;
    };
    m.rising.push_back(make(true));
    m.falling.push_back(make(false));
}

// Lists the corner's points as SPICE continuation lines. If the entries are zero throughout, the
// result is empty, which WriteTableSubckts answers with a substitute; that test looks at the
// values before zeros are replaced by 1e-15.
std::string BuildTableText(const Table& table, int corner, const double* rail, bool replaceZero) {
    std::string text;
    bool anyNonZero = false;
    std::string extra;
    bool extraFirst = false;
    if (rail && !table.rows.empty()) {
        double largest = RowAbscissa(table.rows.front(), corner);
        bool ascending = false;
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const double x = RowAbscissa(table.rows[i], corner);
            largest = std::max(largest, x);
            if (i > 0 && x > RowAbscissa(table.rows[i - 1], corner)) ascending = true;
        }
        // A table that ends below the rail gets a point with almost no current at twice the rail:
        // for a rail of 3.3 and a largest voltage of 0 that is 6.6,1p. It goes last when the rows
        // rise and first when they fall, to keep one direction.
        if (largest < *rail) {
            extra = Format("\n+%g,1p ;added", 2 * *rail);
            extraFirst = !ascending;
        }
    }
    if (extraFirst) text += extra;
    for (const RNGP& row : table.rows) {
        double y = row.At(corner).v;
        if (y != 0.0) anyNonZero = true;
        if (replaceZero && y == 0.0) y = 1e-15;
        text += Format("\n+%g,%g", RowAbscissa(row, corner), y);
    }
    if (!extraFirst) text += extra;
    return anyNonZero ? text : std::string();
}

// A selector name takes precedence over a model name and gives one row per entry, so a pin with a
// three-way selector appears three times. A model that is not found leaves the type blank. The
// rows point at the pins, which have to outlive them.
std::vector<ListRow> BuildListRows(const IBIS& root, const std::vector<const PIN*>& pins) {
    std::vector<ListRow> rows;
    auto typeOf = [&](const std::string& name) {
        const MDL* m = root.FindModel(name);
        return std::string(m ? MDL_TypeText(m->type) : "");
    };
    for (const PIN* pin : pins) {
        const MSEL* selector = nullptr;
        for (const auto& s : root.selectors)
            if (SameName(s->name, pin->model)) {
                selector = s.get();
                break;
            }
        if (selector) {
            for (const MSELEntry& e : selector->entries)
                rows.push_back({pin->name, pin->signal, e.model, typeOf(e.model), pin});
        } else {
            rows.push_back({pin->name, pin->signal, pin->model, typeOf(pin->model), pin});
        }
    }
    return rows;
}

bool NamesDriver(const IBIS& root, const std::string& name) {
    for (const auto& m : root.models)
        if (SameName(m->name, name) && IsDriverType(m->type)) return true;
    for (const auto& s : root.selectors)
        if (SameName(s->name, name))
            for (const MSELEntry& e : s->entries)
                for (const auto& m : root.models)
                    if (SameName(m->name, e.model) && IsDriverType(m->type)) return true;
    return false;
}

Translator::Translator(IBIS& root, TestCircuitRunner& runner) : root_(root), runner_(runner) {}

// Sets up the state that the other methods look up by the model's address, so the models have to
// stay in place afterwards. Non-drivers stop after the driver flag, as they need no waveforms.
void Translator::Prepare() {
    FillNaTables(root_);
    for (auto& model : root_.models) {
        MDL& m = *model;
        ModelState& s = state_[&m];
        s.driver = IsDriverType(m.type);
        if (!s.driver) continue;
        if (m.rising.empty() && m.falling.empty()) {
            if (m.ramp)
                BuildRampWaveforms(m);
            else
                s.incomplete = s.missingRamp = true;
        }
        // The coefficients are solved from pairs of rising and falling
        // curves; uneven counts leave nothing to solve.
        if (std::min<size_t>(m.rising.size(), 2) != std::min<size_t>(m.falling.size(), 2))
            s.incomplete = s.unevenWaveforms = true;
    }
}

// Golden names leave out the pin and end in the fixture suffix. Otherwise the pin keeps buffers of
// one model apart: model buf on pin 7 starts with BUF_7_. WriteDriveInstance builds its call
// through here too, so instance and definition agree.
std::string Translator::BufferSubcktName(const MDL& model, const ListRow& row, const char* suffix) const {
    if (options_.golden) return Upper(Format("%s_%sVCC%s", model.name.c_str(), CornerText(corner_), suffix));
    return Upper(Format("%s_%s_%sVCC", model.name.c_str(), row.pin.c_str(), CornerText(corner_)));
}

std::string Translator::ModelCornerPrefix(const MDL& model, const char* suffix) const {
    return Upper(Format("%s_%sVCC%s", model.name.c_str(), CornerText(corner_), suffix));
}

// Curve 1 is the one with the lower fixture voltage and curve 2 the other, whatever their order in
// the file: with fixtures at 3.3 and 0, `which` 1 gives the second. A lone waveform serves as
// curve 1 alone. The choice is made for corner_, and a curve without data there yields null.
const Waveform* Translator::SelectWaveform(const MDL& model, bool rising, int which) const {
    const auto& list = rising ? model.rising : model.falling;
    const Waveform* pick = nullptr;
    if (list.size() == 1) {
        pick = which == 1 ? list[0].get() : nullptr;
    } else if (list.size() >= 2) {
        const bool secondLower = FixtureVoltage(*list[1], corner_) < FixtureVoltage(*list[0], corner_);
        if (which == 1) pick = secondLower ? list[1].get() : list[0].get();
        else pick = secondLower ? list[0].get() : list[1].get();
    }
    if (pick && !TableHasData(&pick->table, corner_)) return nullptr;
    return pick;
}

namespace {

// A header field; further lines of a multi-line text align under the first.
void WriteCommentField(std::ostream& f, const char* format, const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    // The label up to the colon is blanked but the asterisk in column 0 stays, so further lines of
    // a note remain SPICE comments.
    std::string continuation = format;
    const size_t colon = continuation.find(':');
    if (colon != std::string::npos)
        for (size_t i = 1; i <= colon; ++i) continuation[i] = ' ';
    std::istringstream lines(*text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string& fmt = first ? std::string(format) : continuation;
        const size_t at = fmt.find("%s");
        // The text is spliced in at %s instead of going through printf, so percent signs in a note
        // come out unchanged. The format has to contain %s.
        f << fmt.substr(0, at) << line << fmt.substr(at + 2);
        first = false;
    }
}

}  // namespace

void Translator::WriteTranslationHeader(std::ostream& f) {
    f << "*\n";
    if (!root_.headers.empty()) {
        const FILEHDR& h = *root_.headers.front();
        WriteCommentField(f, "* Ver:          %s\n", h.version);
        WriteCommentField(f, "* Name:         %s\n", h.fileName);
        WriteCommentField(f, "* Rev:          %s\n", h.fileRev);
        WriteCommentField(f, "* Date:         %s\n", h.date);
        WriteCommentField(f, "* Source:       %s\n", h.source);
        WriteCommentField(f, "* Notes:        %s\n", h.notes);
        WriteCommentField(f, "* Disclaimer:   %s\n", h.disclaimer);
        WriteCommentField(f, "* Copyright:    %s\n", h.copyright);
    }
    f << "*\n";
    if (component_) {
        f << "* Component:    " << component_->name << "\n";
        f << "* Manufacturer: " << component_->manufacturer << "\n";
    }
    f << "* Output file:  " << options_.outputPath << "\n";
    f << "*\n";
    WriteModelSummary(f);
}

// Runs the translation without writing subcircuits, to collect the names for the heading. Messages
// about incomplete models do go to `f` in this run.
void Translator::WriteModelSummary(std::ostream& f) {
    outputNames_.clear();
    inputNames_.clear();
    TranslateComponent(f, false);
    f << "*\n";
    if (!outputNames_.empty()) {
        f << "* Output Buffer Models:\n";
        for (const std::string& n : outputNames_) f << "*    " << n << "\n";
        f << "*\n";
    }
    if (!inputNames_.empty()) {
        f << "* Input Buffer Models:\n";
        for (const std::string& n : inputNames_) f << "*    " << n << "\n";
        f << "*\n";
    }
    f << "* Total: " << outputNames_.size() + inputNames_.size() << " Pin Models Created\n";
    f << "*\n";
    if (options_.golden && outputNames_.empty()) f << "* Warning no outputs specified\n*\n";
}

// Walks models first and rows second, so the output follows the order of the models. The result
// tells per row whether a model of that name exists, even if it could not be translated.
std::vector<bool> Translator::TranslateComponent(std::ostream& f, bool writing) {
    // The dry run leaves these set; without clearing them, golden mode would skip the drivers in
    // the writing run.
    for (auto& entry : state_) entry.second.processed = false;
    std::vector<bool> found(rows_->size(), false);
    for (auto& model : root_.models) {
        const MDL& m = *model;
        ModelState& s = state_[&m];
        for (size_t i = 0; i < rows_->size(); ++i) {
            const ListRow& row = (*rows_)[i];
            if (!SameName(row.model, m.name)) continue;
            found[i] = true;
            if (options_.golden && (!s.driver || s.processed)) continue;
            if (!IsTranslatableType(m.type) || s.incomplete) {
                // Also marks types that have no translation, so that WriteDriveDeck passes over
                // them.
                s.incomplete = true;
                const char* reason = s.missingRamp ? ". Missing Ramp"
                                     : s.unevenWaveforms ? ". Unequal numbers of rising and falling waveforms"
                                                         : "";
                f << Format("*** Incomplete Model=%s type=%s pin=%s%s\n", m.name.c_str(), MDL_TypeText(m.type),
                            row.pin.c_str(), reason);
                // An unsupported type has no reason text and is not listed as a problem. Testing
                // `writing` keeps the dry run from adding the same entry a second time.
                if (writing && *reason)
                    problems_.push_back(Format("Model %s is incomplete%s", m.name.c_str(), reason));
                continue;
            }
            // Collects the longest waveform time over the corners; WriteDriveInstance derives its
            // pulse period from it.
            s.maxWaveformTime = 0.0;
            for (int corner : kCorners) {
                corner_ = corner;
                // WriteDriveDeck makes the same test on the tables; loosening that one alone would
                // let the deck call golden buffers that were not written.
                if (options_.golden && !(TableHasData(m.pulldown.get(), corner) && TableHasData(m.pullup.get(), corner)))
                    continue;
                if (writing) {
                    StatusBar().SetStatusText(Format("Processing Model %s\n", m.name.c_str()).c_str());
                    // ExtractSwitchingCoefficients, WriteFixture and WriteBufferSubckt read these
                    // members, so they are set before those run. Missing thresholds become 2.0 and
                    // 0.8 V.
                    cComp_ = m.cComp ? m.cComp->At(corner).v : 0.0;
                    vinh_ = m.vinh.value_or(2.0);
                    vinl_ = m.vinl.value_or(0.8);
                    std::string why;
                    if (!ExtractSwitchingCoefficients(f, m, why)) {
                        // A buffer without its coefficient subcircuits would
                        // call subcircuits that were never written.
                        f << Format("*** No switching coefficients for Model=%s corner=%s: %s\n", m.name.c_str(),
                                    CornerText(corner), why.c_str());
                        problems_.push_back(Format("Model %s, corner %s: %s", m.name.c_str(), CornerText(corner),
                                                   why.c_str()));
                        continue;
                    }
                }
                if (options_.golden && s.driver) {
                    WriteBufferSubckt(f, row, m, writing, 1);
                    WriteBufferSubckt(f, row, m, writing, 2);
                } else {
                    WriteBufferSubckt(f, row, m, writing, 0);
                }
                s.processed = true;
            }
        }
    }
    return found;
}

// With `writing` off this just records the name. The early return for a missing fixture waveform
// stands before that, so the heading does not list a variant that has no fixture to be written
// with.
void Translator::WriteBufferSubckt(std::ostream& f, const ListRow& row, const MDL& model, bool writing, int variant) {
    const ModelState& s = state_[&model];
    const bool package = component_ && component_->package;
    const Waveform* fixture = nullptr;
    if (options_.golden && package && s.driver) {
        fixture = SelectWaveform(model, true, variant);
        if (!fixture) return;
    }
    const char* suffix = variant == 1 ? "_LOWVFIX" : variant == 2 ? "_HIGHVFIX" : "";
    const std::string name = BufferSubcktName(model, row, suffix);
    if (!writing) {
        (s.driver ? outputNames_ : inputNames_).push_back(name);
        return;
    }
    f << "*\n";
    if (s.driver)
        f << ".SUBCKT " << name << " IN EN OUT VCC VEE\n";
    else
        f << ".SUBCKT " << name << " IN VCC VEE\n";
    if (component_) {
        f << "* Component:    " << component_->name << "\n";
        f << "* Manufacturer: " << component_->manufacturer << "\n";
    }
    f << "* Model:        " << model.name << "\n";
    f << "* Pin:          " << row.pin << "\n";
    // In golden mode a driver's die is the output node itself, as the test fixture takes the place
    // of the package; otherwise DIE is an internal node.
    const char* die = options_.golden && s.driver ? "OUT" : "DIE";
    f << Format("C_COMP %s VEE %g\n", die, cComp_);
    f << Format("R_COMP %s VEE %g\n", die, 1.0 / options_.gmin);
    if (s.driver) {
        const double t = vinh_ * kThresholdFactor;
        // The rising coefficients count while both IN and EN are at or above the threshold, the
        // falling ones otherwise, so disabling the buffer acts like a falling edge. With Vinh 2.0
        // the threshold is 2.02 V.
        f << Format("G1 %s VEE VALUE = {(V(IPD)*V(XVKDR.VKDR)*((V(IN)>=%g)*(V(EN)>=%g))+V(IPD)*V(XVKDF.VKDF)*(((V(IN)>=%g)"
                    "*(V(EN)>=%g)==0)))}\n",
                    die, t, t, t, t);
        f << Format("G2 %s VCC VALUE = {(V(IPU)*V(XVKUR.VKUR)*((V(IN)>=%g)*(V(EN)>=%g))+V(IPU)*V(XVKUF.VKUF)*(((V(IN)>=%g)"
                    "*(V(EN)>=%g)==0)))}\n",
                    die, t, t, t, t);
    }
    if (package) {
        if (options_.golden) {
            if (fixture) WriteFixture(f, *fixture, '1', '1', true);
        } else {
            const char* p = s.driver ? "OUT" : "IN";
            const PIN* pin = row.pinRecord;
            const CMPNTPKG& pkg = *component_->package;
            // A number in the pin's own row wins over the package's value for the corner; with
            // neither, the element is written as 0.
            auto value = [&](const Value* v, const RNG* range) {
                return v && v->IsNumber() ? v->v : CornerValue(range, corner_);
            };
            f << Format("L_PIN %s 12 %g\n", die, value(pin ? &pin->l : nullptr, pkg.lPkg.get()));
            f << Format("R_PIN %s 12 %g\n", p, value(pin ? &pin->r : nullptr, pkg.rPkg.get()));
            f << Format("C_PIN 0 %s %g\n", p, value(pin ? &pin->c : nullptr, pkg.cPkg.get()));
        }
    }
    f << "*** COMMON TO ALL PINS IN THE PACKAGE\n";
    const std::string prefix = ModelCornerPrefix(model, "_");
    if (s.driver) {
        // Terminals 3 and 4 are the controlling voltage: VCC to die for the pull-up, die to VEE
        // for the pull-down. The table's current appears as a voltage on IPU and IPD, where G1 and
        // G2 multiply it by the coefficients.
        f << "XE4 IPU 0 VCC " << die << " " << prefix << "PULLUP\n";
        f << "XE5 IPD VEE " << die << " VEE " << prefix << "PULLDOWN\n";
    }
    f << "XGC " << die << " VEE " << die << " VEE " << prefix << "GND_CLAMP\n";
    f << "XPC " << die << " VCC VCC " << die << " " << prefix << "POWER_CLAMP\n";
    if (s.driver) {
        f << "*** PWLs\n";
        // The instance names matter: G1 and G2 read V(XVKDR.VKDR) and the like, meaning the
        // sources inside the subcircuits that ExtractSwitchingCoefficients writes.
        f << "XVKUR 10 IN EN " << prefix << "VKUR\n";
        f << "XVKDR 14 IN EN " << prefix << "VKDR\n";
        f << "XVKUF 11 IN EN " << prefix << "VKUF\n";
        f << "XVKDF 15 IN EN " << prefix << "VKDF\n";
    }
    f << ".ENDS " << name << "\n*\n";
}

// Writes the tables in two forms. With `named` null they have bare names and current sources G1,
// which the test circuit's plots read as I(XGPUR1.G1). With a model the names are prefixed, and
// pull-up and pull-down use E1, so that the buffer gets the current as a voltage.
void Translator::WriteTableSubckts(std::ostream& f, const std::string& pullup, const std::string& pulldown,
                                   const std::string& powerClamp, const std::string& gndClamp, const MDL* named,
                                   const MDL& model) {
    const std::string prefix = named ? ModelCornerPrefix(*named, "_") : std::string();
    const char* element = named ? "E1" : "G1";
    const char* resistor = named ? "" : "R1 1 2 1\n";
    const bool openDrain = model.type == kOpenDrain || model.type == kIOOpenDrain;
    if (state_[&model].driver) {
        // Substitute for an absent or all-zero table: a straight line through the first waveform's
        // fixture resistor, else the ramp's load, else 50 ohms. At 50 ohms, 2 V gives 0.04.
        auto fallback = [&](const std::vector<std::unique_ptr<Waveform>>& list) {
            if (!list.empty() && list.front()->rFixture && *list.front()->rFixture != 0.0) return *list.front()->rFixture;
            if (model.ramp && model.ramp->rLoad != 0.0) return model.ramp->rLoad;
            return 50.0;
        };
        f << "*\n.SUBCKT " << prefix << "PULLUP 1 2 3 4\n" << resistor;
        if (!pullup.empty())
            f << element << " 1 2 TABLE {V(3,4)} = " << pullup << "\n";
        else if (openDrain && !model.pullup)
            f << element << " 1 2 VALUE = {0}\n";  // an open drain has no pull-up side
        else
            f << Format("%s 1 2 VALUE {V(3,4)/%g}\n", element, fallback(model.rising));
        f << ".ENDS " << prefix << "PULLUP\n*\n";
        f << "*\n.SUBCKT " << prefix << "PULLDOWN 1 2 3 4\n" << resistor;
        if (!pulldown.empty())
            f << element << " 1 2 TABLE {V(3,4)} = " << pulldown << "\n";
        else
            f << Format("%s 1 2 VALUE {V(3,4)/%g}\n", element, fallback(model.falling));
        f << ".ENDS " << prefix << "PULLDOWN\n*\n";
    }
    f << ".SUBCKT " << prefix << "POWER_CLAMP 1 2 3 4\n" << resistor;
    if (!powerClamp.empty())
        f << "G1 1 2 TABLE {V(3,4)} = " << powerClamp << "\n";
    else
        f << "G1 1 2 VALUE = {0}\n";
    f << ".ENDS " << prefix << "POWER_CLAMP\n*\n";
    f << ".SUBCKT " << prefix << "GND_CLAMP 1 2 3 4\n" << resistor;
    if (!gndClamp.empty())
        f << "G1 1 2 TABLE {V(3,4)} = " << gndClamp << "\n";
    else
        f << "G1 1 2 VALUE = {0}\n";
    f << ".ENDS " << prefix << "GND_CLAMP\n*\n";
}

// Writes the load a waveform was measured with. Inside a buffer the plain node names do. In the
// test circuit up to four fixtures share one level, so suffixes keep them apart, and the die's
// capacitance and resistor are added because no buffer supplies them there.
void Translator::WriteFixture(std::ostream& f, const Waveform& w, char elementSuffix, char nodeSuffix, bool inside) {
    const double vf = FixtureVoltage(w, corner_);
    std::string a = "OUT", b = "OUTB", v = "V_FIX", suffix;
    if (!inside) {
        a = std::string("OUTA") + nodeSuffix;
        b = std::string("OUTB") + nodeSuffix;
        v = std::string("V_FIX") + nodeSuffix;
        suffix = std::string(1, elementSuffix);
        f << Format("C_COMP%c 0 %s %g\n", elementSuffix, a.c_str(), cComp_);
        f << Format("R_COMP%c 0 %s %g\n", elementSuffix, a.c_str(), 1.0 / options_.gmin);
    }
    // Without an inductor the two nodes it would join become one, so the resistor connects
    // straight to the output.
    if (w.lFixture && *w.lFixture != 0.0)
        f << Format("L_FIXTURE%s %s %s %g\n", suffix.c_str(), a.c_str(), b.c_str(), *w.lFixture);
    else
        b = a;
    if (w.rFixture)
        f << Format("R_FIXTURE%s %s %s %g\n", suffix.c_str(), b.c_str(), vf != 0.0 ? v.c_str() : "0", *w.rFixture);
    if (vf != 0.0) f << Format("V_FIXTURE%s %s 0 %g\n", suffix.c_str(), v.c_str(), vf);
    if (w.cFixture && *w.cFixture != 0.0)
        f << Format("C_FIXTURE%s 0 %s %g\n", suffix.c_str(), b.c_str(), *w.cFixture);
}

// Finds how strongly the pull-up and pull-down conduct over time on each edge. It imposes the
// measured waveforms on the tables in a test circuit, has the runner work out the coefficients and
// writes them to `out` as sampled PWL subcircuits. False means that corner_ got no coefficients,
// with the cause in `why`. A non-driver gets its clamp tables and needs no run.
bool Translator::ExtractSwitchingCoefficients(std::ostream& out, const MDL& m, std::string& why) {
    ModelState& s = state_[&m];
    std::ostringstream test;
    const Rails rails = ModelRails(m, corner_);
    const std::string pulldown = m.pulldown ? BuildTableText(*m.pulldown, corner_, nullptr, true) : "";
    const std::string pullup = m.pullup ? BuildTableText(*m.pullup, corner_, nullptr, true) : "";
    const std::string gnd = m.gndClamp ? BuildTableText(*m.gndClamp, corner_, &rails.pullup, true) : "";
    const std::string power = m.powerClamp ? BuildTableText(*m.powerClamp, corner_, &rails.pullup, true) : "";
    // Slots 0 and 1 hold rising curves 1 and 2, slots 2 and 3 the falling ones; `texts` and
    // kPwlNames use the same order.
    const Waveform* waves[4] = {};
    std::string texts[4];
    double end = 0.0;
    int rising = 0, falling = 0;
    if (s.driver) {
        if (!root_.headers.empty()) test << "* File " << root_.headers.front()->fileName << "\n";
        test << "* Process " << CornerText(corner_) << "\n";
        test << "* Component " << (component_ ? component_->name : std::string()) << "\n";
        // One entry per curve slot. Node numbers differ between entries because the curves share
        // one circuit, and the node suffix has to match the OUTA node named in `source`.
        struct Curve {
            bool rising;
            int which;
            const char* header;
            const char* instances;
            char elementSuffix, nodeSuffix;
            const char* source;
        };
        static const Curve kCurves[4] = {
            {true, 1, "****** RISING CURVE 1 %g\n",
             "XGPUR1 0 10 VCC 1 Pullup\nXGPCR1 0 11 PCC 1 POWER_Clamp\nXGPDR1 18 0 1 VEE Pulldown\n"
             "XGCR1  19 0 1 GCC GND_Clamp\n",
             '1', '2', "XVR1 1 0 PWLR1\nVIOR1 1 OUTA2 0\n"},
            {true, 2, "****** RISING CURVE 2 %g\n",
             "XGPUR2 0 12 VCC 3 Pullup\nXGPCR2 0 13 PCC 3 POWER_Clamp\nXGPDR2 20 0 3 VEE Pulldown\n"
             "XGCR2  21 0 3 GCC GND_Clamp\n",
             '2', '4', "XVR2 3 0 PWLR2\nVIOR2 3 OUTA4 0\n"},
            {false, 1, "****** FALLING CURVE 1 %g\n",
             "XGPUF1 0 14 VCC 6 Pullup\nXGPCF1 0 15 PCC 6 POWER_Clamp\nXGPDF1 22 0 6 VEE Pulldown\n"
             "XGCF1  23 0 6 GCC GND_Clamp\n",
             '3', '7', "XVF1 6 0 PWLF1\nVIOF1 6 OUTA7 0\n"},
            {false, 2, "****** FALLING CURVE 2 %g\n",
             "XGPUF2 0 16 VCC 9 Pullup\nXGPCF2 0 17 PCC 9 POWER_Clamp\nXGPDF2 24 0 9 VEE Pulldown\n"
             "XGCF2  25 0 9 GCC GND_Clamp\n",
             '4', '8', "XVF2 9 0 PWLF2\nVIOF2 9 OUTA8 0\n"},
        };
        for (int i = 0; i < 4; ++i) {
            const Curve& c = kCurves[i];
            const Waveform* w = SelectWaveform(m, c.rising, c.which);
            if (!w) continue;
            waves[i] = w;
            test << Format(c.header, FixtureVoltage(*w, corner_));
            test << c.instances;
            WriteFixture(test, *w, c.elementSuffix, c.nodeSuffix, false);
            texts[i] = BuildTableText(w->table, corner_, nullptr, false);
            for (const RNGP& row : w->table.rows) end = std::max(end, RowAbscissa(row, corner_));
            // The zero-volt VIO source works as an ammeter between the driven node and the
            // fixture; the plots below read its current.
            test << c.source;
            ++(c.rising ? rising : falling);
        }
        test << "************\n";
        test << Format("V47 VCC 0 %g\nV46 VEE 0 %g\nV48 PCC 0 %g\nV49 GCC 0 %g\n", rails.pullup, rails.pulldown,
                       rails.powerClamp, rails.gndClamp);
        test << "************\n";
        WriteTableSubckts(test, pullup, pulldown, power, gnd, nullptr, m);
    }
    WriteTableSubckts(out, pullup, pulldown, power, gnd, &m, m);
    if (!s.driver) return true;

    const double t = vinh_ * kThresholdFactor;
    if (waves[0]) {
        test << "*\n.SUBCKT PWLR1 1 2\nV1 1 2 DC  0 AC 1 0 PWL " << texts[0] << "\n.ENDS PWLR1\n*\n";
        if (options_.golden) {
            const char* suffixes[2] = {"_LOWVFIX", "_HIGHVFIX"};
            for (int v = 0; v < 2; ++v) {
                out << "*\n.SUBCKT PWL_" << ModelCornerPrefix(m, suffixes[v]) << " IN OUT;for debug\n";
                out << Format("V1 RISE 0 DC  0 AC 1 0 PWL NOBRKPNTS TRIGGER={V(IN)>=%g} ", t) << texts[v] << "\n";
                out << Format("V2 FALL 0 DC  0 AC 1 0 PWL NOBRKPNTS TRIGGER={V(IN)<%g} ", t) << texts[2 + v] << "\n";
                out << Format("E1 OUT 0 VALUE = {V(RISE)*(V(IN)>=%g)+V(FALL)*(V(IN)<=%g)}\n", t, t);
                out << ".ENDS\n*\n";
            }
            // Corner codes are bits, so this remembers which corners have a debug subcircuit:
            // typical and maximum together give 5. WriteDriveInstance adds its comparison instance
            // for those alone.
            s.debugPwlCorners |= corner_;
        }
    }
    static const char* const kPwlNames[4] = {"PWLR1", "PWLR2", "PWLF1", "PWLF2"};
    for (int i = 1; i < 4; ++i)
        if (waves[i]) test << ".SUBCKT " << kPwlNames[i] << " 1 2\nV1 1 2 DC  0 AC 1 0 PWL " << texts[i] << "\n.ENDS "
                           << kPwlNames[i] << "\n*\n";
    test << "************\n.TEMP 27\n";
    // Taken before `end` is stretched, since the drive deck's period goes by the real waveform
    // length.
    s.maxWaveformTime = std::max(s.maxWaveformTime, end);
    // The run lasts about five times the longest waveform: 4 ns gives 20 ns, with a step of 0.1
    // ns. Waveforms without a time span fall back to 10 ns.
    end = RoundToOneDigit(5 * end);
    if (end == 0.0) end = 1e-8;
    test << Format(".TRAN %g %g 0 %g\n", end / 200, end, end / 200);
    // The mode is the number of curve pairs, 1 or 2. Unequal counts or no curves give 0, for which
    // no plots are written and the method fails below.
    const int mode = rising == falling ? rising : 0;
    if (mode == 2) {
        test << ".PLOT TRAN\n"
                "+ ((-I(VIOR2)-((I(XGPUR1.G1)*(-I(VIOR2)-I(XGPCR2.G1)-I(XGCR2.G1))-I(XGPUR2.G1)*(-I(VIOR1)-I(XGPCR1.G1)\n"
                "+ -I(XGCR1.G1)))/(-I(XGPDR1.G1)*I(XGPUR2.G1)+I(XGPUR1.G1)*I(XGPDR2.G1)))*I(XGPDR2.G1)-I(XGPCR2.G1)-I(XGCR2.G1))/\n"
                "+ I(XGPUR2.G1)) 0,2.5\n";
        // The plots have to stay in the order pull-up rising, pull-down rising, pull-up falling,
        // pull-down falling: the resulting curves are matched to kHeads by position alone.
        test << ".PLOT TRAN\n"
                "+ ((I(XGPUR1.G1)*(-I(VIOR2)-I(XGPCR2.G1)-I(XGCR2.G1))-I(XGPUR2.G1)*(-I(VIOR1)-I(XGPCR1.G1)-I(XGCR1.G1)))/(\n"
                "+ -I(XGPDR1.G1)*I(XGPUR2.G1)+I(XGPUR1.G1)*I(XGPDR2.G1))) 0,2.5\n";
        test << ".PLOT TRAN\n"
                "+ ((-I(VIOF1)-((I(XGPUF2.G1)*(-I(VIOF1)-I(XGPCF1.G1)-I(XGCF1.G1))-I(XGPUF1.G1)*(-I(VIOF2)-I(XGPCF2.G1)\n"
                "+ -I(XGCF2.G1)))/(-I(XGPDF2.G1)*I(XGPUF1.G1)+I(XGPUF2.G1)*I(XGPDF1.G1)))*I(XGPDF1.G1)-I(XGPCF1.G1)-I(XGCF1.G1))/\n"
                "+ I(XGPUF1.G1)) 0,2.5\n";
        test << ".PLOT TRAN\n"
                "+ ((I(XGPUF2.G1)*(-I(VIOF1)-I(XGPCF1.G1)-I(XGCF1.G1))-I(XGPUF1.G1)*(-I(VIOF2)-I(XGPCF2.G1)-I(XGCF2.G1)))/(\n"
                "+ -I(XGPDF2.G1)*I(XGPUF1.G1)+I(XGPUF2.G1)*I(XGPDF1.G1))) 0,2.5\n";
    } else if (mode == 1) {
        // One fixture gives one balance per edge, so the second condition is Ku + Kd = 1. With a
        // pull-up current of -40, a pull-down current of 60 and the other three adding to -10, Ku
        // = (60 - 10) / (60 + 40) = 0.5.
        test << ".PLOT TRAN\n+ ((I(VIOR1)+I(XGPCR1.G1)+I(XGCR1.G1)+I(XGPDR1.G1))/(I(XGPDR1.G1)-I(XGPUR1.G1)))\n";
        test << ".PLOT TRAN\n+ (1-(I(VIOR1)+I(XGPCR1.G1)+I(XGCR1.G1)+I(XGPDR1.G1))/(I(XGPDR1.G1)-I(XGPUR1.G1)))\n";
        test << ".PLOT TRAN\n+ ((I(VIOF1)+I(XGPCF1.G1)+I(XGCF1.G1)+I(XGPDF1.G1))/(I(XGPDF1.G1)-I(XGPUF1.G1)))\n";
        test << ".PLOT TRAN\n+ (1-(I(VIOF1)+I(XGPCF1.G1)+I(XGCF1.G1)+I(XGPDF1.G1))/(I(XGPDF1.G1)-I(XGPUF1.G1)))\n";
    }
    test << ".END\n";
    if (mode == 0) {
        why = rising == 0 ? "no waveform has data at this corner" : "unequal numbers of rising and falling waveforms";
        return false;
    }

    {
        // The inner block closes the file before the runner opens it. Flushing first makes a
        // failed write show in the stream's state.
        std::ofstream file(options_.testCircuitPath, std::ios::binary | std::ios::trunc);
        file << test.str();
        file.flush();
        if (!file) {
            why = "cannot write the test circuit " + options_.testCircuitPath;
            return false;
        }
    }
    RunCurves run;
    if (runner_.RunTransient(options_.testCircuitPath, run, why) != 0) return false;
    if (run.curves.size() < 4) {
        why = "the test circuit's run gave no coefficient curves";
        return false;
    }

    const int n = options_.points;
    if (n <= 1) return true;
    if (!std::isfinite(end) || !std::isfinite(run.tStart) || end < run.tStart) {
        why = "the waveforms' times give no sampling range";
        return false;
    }
    const double t0 = run.tStart;
    const double s0 = (end - t0) / (n - 1);
    // The even spacing is rounded to a power of ten, so the sample count differs from `points`: 20
    // ns over 400 points gives 0.0501 ns, rounded to 0.1 ns, hence about 201 samples.
    const double step = s0 == 0.0 ? 1e-50 : std::pow(10.0, std::round(std::log10(std::fabs(s0))));
    const std::string prefix = ModelCornerPrefix(m, "_");
    // The two triggers are complements and repeat the conditions of G1 and G2 in
    // WriteBufferSubckt; if they drifted apart, a coefficient curve would start at another moment
    // than the one it is used from.
    const std::string riseTrigger = Format("((V(IN)>=%g)*(V(EN)>=%g))", t, t);
    const std::string fallTrigger = Format("((V(IN)>=%g)*(V(EN)>=%g))==0", t, t);
    static const char* const kHeads[4] = {
        "*\n.SUBCKT %sVKUR 10 IN EN\nVKUR 10 0 PWL NOBRKPNTS TRIGGER={%s}\n+",
        "*\n.SUBCKT %sVKDR 14 IN EN\nVKDR 14 0 PWL NOBRKPNTS TRIGGER={%s}\n+",
        "*\n.SUBCKT %sVKUF 11 IN EN\nVKUF 11 0 PWL NOBRKPNTS TRIGGER={%s}\n+",
        "*\n.SUBCKT %sVKDF 15 IN EN\nVKDF 15 0 PWL NOBRKPNTS TRIGGER={%s}\n+",
    };
    for (int a = 0; a < 4; ++a) {
        const auto& points = run.curves[static_cast<size_t>(a)];
        std::string text = Format(kHeads[a], prefix.c_str(), (a < 2 ? riseTrigger : fallTrigger).c_str());
        const double expected = (end - t0) / step + 1;
        if (expected > 0 && expected < 1e6) text.reserve(text.size() + 26 * static_cast<size_t>(expected));
        // Where the two fixtures draw the same currents the solution divides
        // by zero: the coefficient holds its last value there.
        double held = std::nan("");
        // Seeds the held value with the first finite one: after two undefined points and 0.2, the
        // listing begins with 0.2. A curve without finite values becomes 0 throughout.
        for (const auto& p : points)
            if (std::isfinite(p.second)) {
                held = p.second;
                break;
            }
        if (!std::isfinite(held)) held = 0.0;
        size_t cursor = 0;
        int count = 0;
        // The rounded step gives at most about 3 n samples; the bound keeps a
        // degenerate range from running on.
        const int limit = 4 * n + 10;
        for (double x = t0; x <= end && count < limit; x += step) {
            double y = CurveValueAt(points, x, cursor);
            if (!std::isfinite(y)) y = held;
            held = y;
            text += Format(" (%g,%g)", x, y);
            if (++count % 5 == 0) text += "\n+";
        }
        out << text << "\n.ENDS\n*\n";
    }
    return true;
}

// Writes one numbered buffer instance with its input pulse, enable and supplies. `k` keeps node
// and element names unique, and the plot command is gathered in `plotText` for the end of the
// deck. It reads corner_ and vinh_, which WriteDriveDeck sets first.
void Translator::WriteDriveInstance(std::ostream& f, const MDL& model, const ListRow& row, int k,
                                    std::string& plotText, const char* suffix) {
    const ModelState& s = state_[&model];
    // The period is about four waveform lengths. For 3 ns the raw value is 12 ns, which gives a
    // period of 10 ns, a delay of 0.1 ns, edges of 0.2 ns and a width of 6 ns.
    const double rawPeriod = s.maxWaveformTime != 0.0 ? 4 * s.maxWaveformTime : 1e-8;
    const double period = RoundToOneDigit(rawPeriod);
    const double delay = RoundToOneDigit(rawPeriod / 100), rise = RoundToOneDigit(rawPeriod / 50);
    const double width = RoundToOneDigit(rawPeriod / 2);
    stopTime_ = std::max(stopTime_, 2 * period);
    // The high level lies 10% above Vinh, clear of the raised threshold in the buffer: with Vinh
    // 2.0 that is 2.2 V against 2.02 V.
    f << Format("V%d IN%d 0 PULSE (%g %g %g %g %g %g %g)\n", k, k, model.vinl.value_or(0.0), 1.1 * vinh_, delay, rise,
                rise, width, period);
    const std::string n = BufferSubcktName(model, row, suffix);
    f << Format("VV%d EN%d 0 %g\n", k, k, 1.1 * vinh_);
    f << Format("X%d IN%d EN%d %s VCC%d VEE%d %s\n", k, k, k, n.c_str(), k, k, n.c_str());
    const Rails rails = ModelRails(model, corner_);
    f << Format("VC%d VCC%d 0 %g\n", k, k, rails.pullup);
    f << Format("VE%d VEE%d 0 %g\n", k, k, rails.pulldown);
    std::string plot;
    if (options_.golden && s.driver && (s.debugPwlCorners & corner_)) {
        f << Format("XP%d IN%d %sS PWL_%s\n", k, k, n.c_str(), n.c_str());
        plot = Format("TRAN V([IN%d]) V([%s]) V([%sS])\n", k, n.c_str(), n.c_str());
    } else {
        plot = Format("TRAN V([IN%d]) V([%s])\n", k, n.c_str());
    }
    plotText += (k < 2 ? ".PLOT " : ".PRINT ") + plot;
    f << "*\n";
}

// The first row that names a model represents it, so a model used by twenty pins is not driven
// twenty times. Instances are written first and their collected plot commands last.
void Translator::WriteDriveDeck(std::ostream& f, const std::vector<ListRow>& rows) {
    f << "*** TEST CIRCUIT FOR DRIVING THE BUFFER.\n";
    int k = 0;
    std::string plotText;
    // This clears the flags that Write evaluates, so Write has to build its list of untranslated
    // models before calling here.
    for (auto& entry : state_) entry.second.processed = false;
    for (auto& model : root_.models) {
        const MDL& m = *model;
        if (state_[&m].incomplete) continue;
        const ListRow* row = nullptr;
        for (const ListRow& r : rows)
            if (SameName(r.model, m.name)) {
                row = &r;
                break;
            }
        if (!row) continue;
        for (int corner : kCorners) {
            corner_ = corner;
            if (!(TableHasData(m.pulldown.get(), corner) && TableHasData(m.pullup.get(), corner))) continue;
            vinh_ = m.vinh.value_or(2.0);
            vinl_ = m.vinl.value_or(0.8);
            if (options_.golden) {
                if (SelectWaveform(m, true, 1)) WriteDriveInstance(f, m, *row, k++, plotText, "_LOWVFIX");
                if (SelectWaveform(m, true, 2)) WriteDriveInstance(f, m, *row, k++, plotText, "_HIGHVFIX");
            } else {
                WriteDriveInstance(f, m, *row, k++, plotText, "");
            }
        }
    }
    f << "*\n.TEMP 27\n";
    // The stop time is still 0 when no instance was written, and the transient run needs a
    // positive length.
    if (stopTime_ == 0.0) stopTime_ = 1e-8;
    f << Format(".TRAN %g %g 0 %g\n", stopTime_ / 1000, stopTime_, stopTime_ / 1000);
    f << plotText << ".END\n";
}

// The members are set before the heading is written, since its dry run already uses the component,
// rows and options. The rows are kept by address for the duration of this call alone.
void Translator::Write(std::ostream& out, const CMPNT* component, const std::vector<ListRow>& rows,
                       const TranslateOptions& options) {
    component_ = component;
    rows_ = &rows;
    options_ = options;
    stopTime_ = 0.0;
    problems_.clear();
    WriteTranslationHeader(out);
    const std::vector<bool> found = TranslateComponent(out, true);
    missingModels_.clear();
    untranslatedModels_.clear();
    const auto listOnce = [](std::vector<std::string>& list, const std::string& name) {
        for (const std::string& listed : list)
            if (SameName(listed, name)) return;
        list.push_back(name);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& name = rows[i].model;
        // Rails and unconnected pins name no model.
        if (SameName(name, "POWER") || SameName(name, "GND") || SameName(name, "NC")) continue;
        if (!found[i]) {
            listOnce(missingModels_, name);
            continue;
        }
        const MDL* model = root_.FindModel(name);
        if (!model) continue;
        const ModelState& s = state_[model];
        // Golden mode leaves non-drivers out on purpose, so they are not reported as untranslated.
        if (!s.processed && (!options_.golden || s.driver)) listOnce(untranslatedModels_, model->name);
    }
    std::string last;
    bool haveLast = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (found[i]) continue;
        // Collapses repeated misses of the same name: A, A, B, A gives three lines. Names such as
        // POWER, which the lists above skip, can still appear here.
        if (!(haveLast && SameName(rows[i].model, last)))
            out << "*** Did not find a Model for=" << rows[i].model << "\n";
        last = rows[i].model;
        haveLast = true;
    }
    WriteDriveDeck(out, rows);
    rows_ = nullptr;
}

}  // namespace ibis
