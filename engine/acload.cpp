/*
 * Builds the complex equations of a circuit for one AC frequency and, once they are solved,
 * derives device currents and powers. LoadAcDevices walks the load rows in a fixed order, and each
 * row's loads stamp through AcStamps. A reserve pass creates the list of matrix entries; later
 * passes get the same entries back purely by position. The sequence of stamps must therefore be
 * the same in each pass, even where a value is zero. ComputeAcDeviceResults goes over the same row
 * order after the solve and adds up the power totals.
 */
#include "engine/acload.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/passives.h"
#include "compiler/sources.h"
#include "core/result.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"

namespace {

// Reported when there is no usable entry list, when a load asks for more stamps than the list
// holds, and when it ends with fewer.
constexpr int kAcBadArgument = 101;
constexpr int kAcCouplingOutOfRange = 10836;  // "%EK value must be >= -1.0 and <= 1.0."
constexpr double kAcDegreesToRadians = 0.017453292519943295;

// Indexed by row number, so slot 0 stays unused. The pointers are borrowed: nothing here deletes
// them, and an installed object must outlive the runs that use its row.
AcKindLoads* gAcRowLoads[kDeviceLoadRowCount + 1] = {};

// The rows in the order of every complex load: each registered kind's row
// at the kind's place (kinds on one row share it), the rows of the kinds the
// AC load leaves out not at all. Registration is over before any run.

const std::vector<int>& ac_Order(AcStamps& ac) {
    // The order is worked out on first use and then read back from the AcStamps object; an empty
    // vector stands for not yet built.
    std::vector<int>& order = ac.RowOrder();
    if (!order.empty()) return order;
    std::array<int, kDeviceLoadRowCount + 1> place{};
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        if (facts.acOrder <= 0 || facts.loadRow < 1 || facts.loadRow > kDeviceLoadRowCount) continue;
        int& at = place[static_cast<size_t>(facts.loadRow)];
        // The smallest acOrder among the kinds on a row decides its place: kinds with 7 and 3 on
        // one row put it at 3. Zero can mean "no kind seen" because kinds with acOrder 0 or less
        // were skipped above.
        if (at == 0 || facts.acOrder < at) at = facts.acOrder;
    }
    for (int row = 1; row <= kDeviceLoadRowCount; ++row)
        if (place[static_cast<size_t>(row)] > 0) order.push_back(row);
    // Rows were pushed in ascending number and the sort is stable, so rows with equal places stay
    // in row order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return place[static_cast<size_t>(a)] < place[static_cast<size_t>(b)]; });
    return order;
}

bool ac_RowHasDevices(const SimulatorState& state, int row) {
    return state.Circuit && RowHasRegisteredDevices(state.Circuit->devices, row);
}

// Plain complex product without a conjugate, also where it forms powers: (1+2j)(3+4j) gives
// -5+10j.
ComplexNumber ac_Product(ComplexNumber a, ComplexNumber b) {
    return ComplexNumber{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

}  // namespace

// ---- stamps ---------------------------------------------------------------------------------------

AcStamps::AcStamps(SimulatorState& state, std::vector<double>& rhs, const std::vector<double>& solution)
    : state_(state), rhs_(rhs), solution_(solution) {}

// Puts the per-load state back before the first stamp. noiseInputRows has to be emptied here:
// IsNoiseInput refuses to match while it holds a row, so without this the input source would be
// recognised on the first load only.
void AcStamps::BeginLoad() {
    error_ = 0;
    stamps_ = 0;
    iterationRequested = false;
    noiseInputRows.clear();
    EntryList* list = state_.Entries();
    ResetLoad(list, state_.Cursor, rhs_.data(), rhs_.size(), reservePass);
    // The limit is the list's length only when there is a list to replay; it is 0 during a reserve
    // pass or without an active cursor.
    stampLimit_ = list && !reservePass && state_.Cursor.Active() ? list->Size() : 0;
    // The trash cans collect every stamp on ground: clear them too.
    if (SparseMatrix* matrix = state_.Matrix()) matrix->ClearTrash();
}

// Matches a source against the noise input pair in either polarity: an input of nodes 3 and 0 also
// matches a source from 0 to 3. Only the first match of a load counts, since a recorded row ends
// the search, and a pair of two zeros means that no input is set.
bool AcStamps::IsNoiseInput(int32_t node1, int32_t node2) const {
    if (!noiseActive || !noiseInputRows.empty() || (noiseInputNode1 == 0 && noiseInputNode2 == 0)) return false;
    return (node1 == noiseInputNode1 && node2 == noiseInputNode2) ||
           (node1 == noiseInputNode2 && node2 == noiseInputNode1);
}

// Returns the matrix element for the next stamp, or null after recording an error with Fail. The
// stamp is counted before anything is checked, so the count covers refused stamps too.
[[gnu::noinline]] MatrixElement* AcStamps::CheckedElement(int32_t row, int32_t col) {
    ++stamps_;
    if (!reservePass) {
        EntryList* list = state_.Entries();
        // A load that stamps beyond its reserve pass would write past the
        // list: it is refused and reported instead.
        if (!list || stamps_ > list->Size() || !state_.Cursor.Active()) {
            Fail(kAcBadArgument);
            return nullptr;
        }
        // Row and column are ignored here. The n-th stamp gets the n-th entry, so a stamp that is
        // skipped or moved would send the values after it to the wrong elements.
        return state_.Cursor.Next();
    }
    EntryList* list = state_.Entries();
    if (!list || !list->matrix) {
        Fail(kAcBadArgument);
        return nullptr;
    }
    // Noise analysis works on the transposed matrix, made by swapping the indices as entries are
    // reserved. A replay never looks at the indices, so a change of noiseActive takes effect on
    // the matrix only through a new reserve pass.
    if (noiseActive) std::swap(row, col);
    if (int rc = ReserveEntry(*list, row, col)) {
        Fail(rc);
        return nullptr;
    }
    return list->items.back();
}

// Makes a current g * (V(c) - V(d)) leave node a and enter node b. The first pair gives the rows,
// the second the controlling columns.
void AcStamps::Transconductance(int32_t a, int32_t b, int32_t c, int32_t d, double g) {
    Four<false>({a, a, b, b}, {c, d, c, d}, {g, -g, -g, g});
}

// Stamps the four real parts first and then the four imaginary ones. A purely real y still takes
// all eight entries, which keeps the count independent of the value.
void AcStamps::Transadmittance(int32_t a, int32_t b, int32_t c, int32_t d, ComplexNumber y) {
    Transconductance(a, b, c, d, y.re);
    Four<true>({a, a, b, b}, {c, d, c, d}, {y.im, -y.im, -y.im, y.im});
}

// Ties branch current k to its terminals: row k gets V(p) - V(n), and the current leaves node p
// and enters node n. The right side of row k, or further stamps in it, complete the equation.
void AcStamps::Branch(int32_t k, int32_t p, int32_t n) {
    Four<false>({k, k, p, n}, {p, n, k, k}, {1.0, -1.0, 1.0, -1.0});
}

void AcStamps::VoltageSource(int32_t k, int32_t p, int32_t n, ComplexNumber v) {
    AddRhs(k, v);
    Branch(k, p, n);
}

// The s and o arguments are the branch rows of the sensing and the output side. The flags sensing
// and output say whether this call also stamps the branch equations of that side; with a flag
// false the call adds only the gain terms to rows stamped by another call.
void AcStamps::ControlledSource(int kind, bool sensing, bool output, int32_t s, int32_t o, int32_t cPlus,
                                int32_t cMinus, int32_t oPlus, int32_t oMinus, ComplexNumber g) {
    switch (kind) {
    case kVoltageControlledCurrent: Transadmittance(oPlus, oMinus, cPlus, cMinus, g); break;
    case kCurrentControlledCurrent:
        if (sensing) Branch(s, cPlus, cMinus);
        Real(oPlus, s, g.re);
        Imag(oPlus, s, g.im);
        Real(oMinus, s, -g.re);
        Imag(oMinus, s, -g.im);
        break;
    case kVoltageControlledVoltage: {
        // One branch row serves this kind, s if sensing is set and o otherwise. With the output
        // part it reads V(oPlus) - V(oMinus) - g * (V(cPlus) - V(cMinus)) = 0.
        const int32_t r = sensing ? s : o;
        Real(r, cPlus, -g.re);
        Imag(r, cPlus, -g.im);
        Real(r, cMinus, g.re);
        Imag(r, cMinus, g.im);
        if (output) Branch(r, oPlus, oMinus);
        break;
    }
    case kCurrentControlledVoltage:
        if (sensing) Branch(s, cPlus, cMinus);
        if (output) Branch(o, oPlus, oMinus);
        // Completes output row o to V(oPlus) - V(oMinus) - g * I(s) = 0, where I(s) is the current
        // of the sensing branch.
        Real(o, s, -g.re);
        Imag(o, s, -g.im);
        break;
    default: break;
    }
}

// Real and imaginary parts lie side by side: unknown 3 uses slots 6 and 7 and needs a vector of at
// least 8 values. Ground, negative indices and indices past the end are dropped, so callers can
// pass node 0 without a test.
void AcStamps::AddRhs(int32_t k, ComplexNumber v) {
    if (k <= 0 || 2 * static_cast<size_t>(k) + 1 >= rhs_.size()) return;
    rhs_[2 * static_cast<size_t>(k)] += v.re;
    rhs_[2 * static_cast<size_t>(k) + 1] += v.im;
}

// Reads the solution in the same paired layout as AddRhs writes. Ground and indices outside the
// vector read as zero volts.
ComplexNumber AcStamps::V(int32_t k) const {
    if (k <= 0 || 2 * static_cast<size_t>(k) + 1 >= solution_.size()) return ComplexNumber{0.0, 0.0};
    return ComplexNumber{solution_[2 * static_cast<size_t>(k)], solution_[2 * static_cast<size_t>(k) + 1]};
}

ComplexNumber AcStamps::Diff(int32_t a, int32_t b) const {
    ComplexNumber v = V(a);
    v.Subtract(V(b));
    return v;
}

// ---- result operations ----------------------------------------------------------------------------

void AcStamps::AddPower(DeviceRecord& device, int term, ComplexNumber s, bool store) {
    // The term indexes the device's three power values, so one outside 0 to 2 is ignored before it
    // can reach them.
    if (term < 0 || term > 2) return;
    // The store flag affects the device value alone: it replaces the value instead of adding to
    // it. The circuit totals below are added to in both cases, so storing the same term twice for
    // a device counts it twice in the totals.
    if (store) {
        AcPowerOf(device)[term] = s;
    } else {
        AcPowerOf(device)[term].Add(s);
    }
    PowerTotals& totals = state_.Power;
    switch (term) {
    case kPowerDissipated:
        totals.PowerDissipated += s.re;
        totals.PowerDissipatedAlt += s.im;
        break;
    case kPowerStored:
        totals.PowerStored += s.re;
        totals.PowerStoredAlt += s.im;
        break;
    default:
        totals.PowerGenerated += s.re;
        totals.PowerGeneratedAlt += s.im;
        break;
    }
}

// Forms i = v * (G + jB) and the power v * i, stores the power under the given term and returns
// the current. With v = 2 and G = 0.5 the current is 1 and the power 2.
ComplexNumber AcStamps::AdmittanceResult(DeviceRecord& device, int32_t a, int32_t b, double G, double B, int term) {
    const ComplexNumber v = Diff(a, b);
    const ComplexNumber i = ac_Product(v, ComplexNumber{G, B});
    AddPower(device, term, ac_Product(v, i), true);
    return i;
}

ComplexNumber AcStamps::ConductanceResult(DeviceRecord& device, int32_t a, int32_t b, double g) {
    const ComplexNumber v = Diff(a, b);
    const ComplexNumber i{v.re * g, v.im * g};
    AddPower(device, kPowerDissipated, ac_Product(v, i));
    return i;
}

// Multiplies by jx written out: the current's real part is -x times the voltage's imaginary part.
// With v = 3+4j and x = 2 it is -8+6j.
ComplexNumber AcStamps::SusceptanceResult(DeviceRecord& device, int32_t a, int32_t b, double x) {
    const ComplexNumber v = Diff(a, b);
    const ComplexNumber i{-v.im * x, v.re * x};
    AddPower(device, kPowerStored, ac_Product(v, i));
    return i;
}

// Here a and b are the controlling nodes and c and d the output, the reverse of the argument order
// of Transconductance. The power is negated because it is booked as generated, not as absorbed.
ComplexNumber AcStamps::TransconductanceResult(DeviceRecord& device, int32_t a, int32_t b, int32_t c, int32_t d,
                                               ComplexNumber gm) {
    const ComplexNumber i = ac_Product(gm, Diff(a, b));
    ComplexNumber s = ac_Product(Diff(c, d), i);
    s.Scale(-1.0);
    AddPower(device, kPowerGenerated, s);
    return i;
}

// ---- the engine's own elements ----------------------------------------------------------------------

namespace {

bool ac_HasTokens(const DeviceExpression& expression) { return expression.TokenCount() > 0; }

bool ac_ModelHasValues(const ModelRecord* model) { return model != nullptr && model->Values != nullptr; }

// Whether a circuit's list holds records: the kinds of an empty one are not
// asked for at every frequency.
bool ac_Holds(const SimulatorState& state, int list) {
    return state.Circuit && state.Circuit->devices.lists[list].pool.count > 0;
}

// The effective values of a kind's elements by position, as the last DC load
// left them; an element past them (added after the reserve) uses its own.
class ac_Effective {
public:
    // Keeps the vector's data pointer and length, so the vector must not be resized while this
    // object is in use.
    explicit ac_Effective(std::vector<double>& values) : values_(values.data()), count_(values.size()) {}
    // Returns a reference, so a write through it lands in the shared effective values or, past
    // their end, in the element's own value.
    double& At(int32_t position, double& own) const {
        return static_cast<size_t>(position) < count_ ? values_[static_cast<size_t>(position)] : own;
    }

private:
    double* values_;
    size_t count_;
};

// An element whose value has an AC expression takes the expression's value
// at the present AC solution (and makes the point iterate); otherwise the
// value its last DC load used.
int ac_ElementValue(AcStamps& ac, DeviceExpression& expression, double& working, double effective, double& value,
                    bool resistor) {
    value = effective;
    if (!ac_HasTokens(expression)) return kOk;
    // The expression may read the solution that this load helps to produce, so one solve need not
    // settle it. The flag is cleared by BeginLoad and raised again by each load that meets such an
    // element.
    ac.iterationRequested = true;
    ComplexNumber result{0.0, 0.0};
    if (int rc = EvaluateExpression(&expression.Compiled(), &result)) return rc;
    // Only the real part of the result becomes the element value. Resistors are held to rmin
    // because their value is divided into 1 later.
    value = resistor ? ClampToRmin(result.re, ac.State().Options.rmin) : ClampTiny(result.re);
    working = value;
    return kOk;
}

class ac_Capacitors final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        const ac_Effective values(state.ElementMemory.capacitorEffective);
        const double omega = ac.Omega();
        return ForEachRecord<CapacitorRecord>(
            state.Circuit, kListCapacitors, [&](CapacitorRecord& c, int32_t position) {
                double capacitance = 0.0;
                double& effective = values.At(position, c.working);
                if (int rc = ac_ElementValue(ac, c.frequency, c.working, effective, capacitance, false)) return rc;
                // Kept for AcResults, which looks up the same position and so computes the current
                // from the capacitance that was stamped.
                effective = capacitance;
                ac.Susceptance(c.node1, c.node2, omega * capacitance);
                return 0;
            });
    }
    int AcResults(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        return ForEachRecord<CapacitorRecord>(
            state.Circuit, kListCapacitors, [&](CapacitorRecord& c, int32_t position) {
                // The admittance is rebuilt from the stored effective value, so this must run at
                // the same frequency as the load whose solution it reads.
                const double y = ac.Omega() * Effective(state, position, c);
                ResetPower(c);
                c.acCurrent = ac.AdmittanceResult(c, c.node1, c.node2, 0.0, y, kPowerStored);
                return 0;
            });
    }
    static void ResetPower(DeviceRecord& d) { ResetAcPower(d); }

private:
    static double& Effective(SimulatorState& state, int32_t position, CapacitorRecord& c) {
        std::vector<double>& values = state.ElementMemory.capacitorEffective;
        if (static_cast<size_t>(position) < values.size()) return values[static_cast<size_t>(position)];
        return c.working;
    }
};

double ac_Inductance(const InductorRecord& l) {
    const double model = ac_ModelHasValues(l.model) ? l.model->Values[0] : 1.0;
    return l.temperatureFactor * l.working * model;
}

int ac_Coefficient(DeviceExpression* expression, double value, double& k) {
    // The plain value is the default; an expression with tokens replaces it with the real part of
    // its result.
    k = value;
    if (expression && ac_HasTokens(*expression)) {
        ComplexNumber result{0.0, 0.0};
        if (int rc = EvaluateExpression(&expression->Compiled(), &result)) return rc;
        k = result.re;
    }
    // Written as a negated range test so that a NaN coefficient, for which both comparisons are
    // false, is refused as well.
    if (!(k >= -1.0 && k <= 1.0)) return kAcCouplingOutOfRange;
    return kOk;
}

class ac_Inductors final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        // A circuit without inductors has no couplings either.
        if (!ac_Holds(state, kListInductors) && !ac_Holds(state, kListTransformerCouplings) &&
            !ac_Holds(state, kListInductorCouplings))
            return 0;
        const double omega = ac.Omega();
        if (int rc = ForEachRecord<InductorRecord>(state.Circuit, kListInductors, [&](InductorRecord& l, int32_t) {
                if (ac_HasTokens(l.frequency)) {
                    double value = 0.0;
                    // The inductor's own working value is passed as both working and effective
                    // value. The result lands in l.working, where ac_Inductance picks it up for
                    // this branch and for the couplings further down.
                    if (int r = ac_ElementValue(ac, l.frequency, l.working, l.working, value, false)) return r;
                }
                const int32_t k = l.branch;
                ac.Real(l.node1, k, 1.0);
                ac.Real(k, l.node1, 1.0);
                ac.Real(k, l.node2, -1.0);
                ac.Real(l.node2, k, -1.0);
                // Completes branch row k to V(node1) - V(node2) - j * omega * L * I(k) = 0.
                ac.Imag(k, k, -omega * ac_Inductance(l));
                return 0;
            }))
            return rc;
        // The couplings: each transformer's windings, then every pair of a K
        // statement's inductors, as the DC load orders them.
        auto pair = [&](const InductorRecord* a, const InductorRecord* b, double k) {
            // Mutual inductance k * sqrt(La * Lb): 4 mH and 1 mH with k = 0.5 give 1 mH. The
            // absolute value keeps a negative product from turning into NaN. A missing winding
            // gives 0 and branch 0, yet both stamps below are still made, which keeps the sequence
            // unchanged.
            const double mutual = a && b ? k * std::sqrt(std::fabs(ac_Inductance(*a) * ac_Inductance(*b))) : 0.0;
            const int32_t ka = a ? a->branch : 0, kb = b ? b->branch : 0;
            ac.Imag(ka, kb, -omega * mutual);
            ac.Imag(kb, ka, -omega * mutual);
        };
        // Runs after the inductor loop because the mutual terms need the working values that the
        // inductors' expressions have just set.
        if (int rc = TransformerDeviceKind().ForEach(state.Circuit, [&](TransformerCouplingRecord& t, int32_t) {
                double k = 0.0;
                DeviceExpression* expression = t.expressionCount > 0 && t.expressions ? &t.expressions[0] : nullptr;
                if (int r = ac_Coefficient(expression, t.coupling, k)) return r;
                pair(t.primary, t.secondary, k);
                return 0;
            }))
            return rc;
        return CouplingDeviceKind().ForEach(state.Circuit, [&](InductorCouplingRecord& c, int32_t) {
            // A coupling needs two inductors to form a pair; with fewer the load stops with an
            // error.
            if (c.inductors.size() < 2) return int{kResultNotBuilt};
            double k = 0.0;
            if (int r = ac_Coefficient(&c.coupling, 0.0, k)) return r;
            // Visits each unordered pair once: three inductors give 0-1, 0-2 and 1-2, all with the
            // same coefficient.
            for (size_t i = 0; i < c.inductors.size(); ++i)
                for (size_t j = i + 1; j < c.inductors.size(); ++j) pair(c.inductors[i], c.inductors[j], k);
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<InductorRecord>(ac.State().Circuit, kListInductors, [&](InductorRecord& l, int32_t) {
            ac_Capacitors::ResetPower(l);
            // The inductor current is itself an unknown of the system, so it is read from the
            // solution and not computed from the voltage.
            const ComplexNumber i = ac.V(l.branch);
            ComplexNumber s = ac.Diff(l.node1, l.node2);
            const ComplexNumber v = s;
            s = ComplexNumber{v.re * i.re - v.im * i.im, v.re * i.im + v.im * i.re};
            ac.AddPower(l, kPowerStored, s, true);
            return 0;
        });
    }
};

class ac_Resistors final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        // Read once: the stamps write through pointers the compiler cannot
        // tell from these, and would have them read again for every resistor.
        const ac_Effective values(state.ElementMemory.resistorEffective);
        const double rmin = state.Options.rmin;
        return ForEachRecord<ResistorRecord>(state.Circuit, kListResistors, [&](ResistorRecord& r, int32_t position) {
            double& effective = values.At(position, r.working);
            double resistance = effective;
            if (DeviceExpression* frequency = r.Frequency())
                if (int rc = ac_ElementValue(ac, *frequency, r.working, effective, resistance, true)) return rc;
            // The clamped value is written back, so the reciprocal on the next line and the later
            // results start from the same resistance.
            effective = ClampToRmin(resistance, rmin);
            ac.Conductance(r.node1, r.node2, 1.0 / effective);
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        return ForEachRecord<ResistorRecord>(state.Circuit, kListResistors, [&](ResistorRecord& r, int32_t position) {
            ac_Capacitors::ResetPower(r);
            // Repeats the load's clamp before dividing, so the dissipated power belongs to the
            // conductance that was stamped.
            const double g = 1.0 / ClampToRmin(Effective(state, position, r), state.Options.rmin);
            ac.AdmittanceResult(r, r.node1, r.node2, g, 0.0, kPowerDissipated);
            return 0;
        });
    }

private:
    static double& Effective(SimulatorState& state, int32_t position, ResistorRecord& r) {
        std::vector<double>& values = state.ElementMemory.resistorEffective;
        if (static_cast<size_t>(position) < values.size()) return values[static_cast<size_t>(position)];
        return r.working;
    }
};

// The three switch kinds keep the resistance their last DC load chose: the
// control state does not change during an AC run.
template <class Record, int kList>
class ac_SwitchRow final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<Record>(ac.State().Circuit, kList, [&](Record& r, int32_t) {
            // PinsOf and Resistance are overloaded per record type; they hide the different field
            // layouts, so one template serves the three switch kinds.
            const Pins p = PinsOf(r);
            ac.Conductance(p.a, p.b, Conductance(ac.State(), r));
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<Record>(ac.State().Circuit, kList, [&](Record& r, int32_t) {
            const Pins p = PinsOf(r);
            ac_Capacitors::ResetPower(r);
            ac.AdmittanceResult(r, p.a, p.b, Conductance(ac.State(), r), 0.0, kPowerDissipated);
            return 0;
        });
    }

private:
    struct Pins {
        int32_t a, b;
    };
    static Pins PinsOf(const SwitchRecord& r) { return {r.nodes[0], r.nodes[1]}; }
    static Pins PinsOf(const VoltageSwitchRecord& r) { return {r.nodes[0], r.nodes[1]}; }
    static Pins PinsOf(const CurrentSwitchRecord& r) { return {r.node1, r.node2}; }
    static double Resistance(const SwitchRecord& r) { return r.resistance; }
    static double Resistance(const VoltageSwitchRecord& r) { return r.sw.resistance; }
    static double Resistance(const CurrentSwitchRecord& r) { return r.sw.resistance; }
    static double Conductance(const SimulatorState& state, const Record& r) {
        // rmin is the lower bound that keeps a closed switch's conductance finite: a resistance of
        // 0 with an rmin of 1e-6 gives 1e6. fmax also yields rmin if the resistance is NaN.
        return 1.0 / std::fmax(Resistance(r), state.Options.rmin);
    }
};

// The AC value of a SPICE-format source: magnitude at its phase in degrees.
// Most sources have no phase: the cosine of a zero is 1 and its sine the zero
// itself (its sign kept), the same bits without the library's call at every
// frequency.
ComplexNumber ac_SourceValue(const SourceRecord& s) {
    const double magnitude = s.values[kSourceFieldAcMagnitude];
    const double phase = s.values[kSourceFieldAcPhase] * kAcDegreesToRadians;
    if (phase == 0.0) return ComplexNumber{magnitude, magnitude * phase};
    // A magnitude of 2 at 90 degrees becomes about 0+2j.
    return ComplexNumber{magnitude * std::cos(phase), magnitude * std::sin(phase)};
}

class ac_IndependentSources final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        const ComplexNumber unit{1.0, 0.0};
        // Only the Noise Input source makes the gain of INOISE: other sources
        // with AC values must not raise it. Its rows are kept with a unit
        // value, so that a source without an AC magnitude still has a gain.
        if (ac_Holds(state, kListSineSources))
            SineSourceDeviceKind().ForEach(state.Circuit, [&](SineSourceRecord& s, int32_t) {
                if (ac.IsNoiseInput(s.node1, s.node2)) ac.noiseInputRows.push_back({s.branch, unit});
                // Sine sources excite the circuit with 1 at phase 0. The branch starts at the
                // internal node, whereas the noise input is matched by the outer node1.
                ac.VoltageSource(s.branch, s.internalNode, s.node2, unit);
                return 0;
            });
        if (ac_Holds(state, kListPulseSources))
            PulseSourceDeviceKind().ForEach(state.Circuit, [&](PulseSourceRecord& s, int32_t) {
                if (ac.IsNoiseInput(s.node1, s.node2)) ac.noiseInputRows.push_back({s.branch, unit});
                ac.VoltageSource(s.branch, s.node1, s.node2, unit);
                return 0;
            });
        // A file-driven source plays its waveform against the frequency.
        const auto userSources = [&](UserSourceRecord& s, int32_t) {
            // Without a loaded waveform there is nothing to evaluate at this frequency, so the
            // load stops with an error instead of stamping zero.
            if (!s.player.Loaded()) return int{kResultNotBuilt};
            ComplexNumber v{0.0, 0.0};
            s.player.Evaluate(ac.frequency, v.re, v.im);
            if (ac.IsNoiseInput(s.node1, s.node2)) ac.noiseInputRows.push_back({s.branch, unit});
            ac.VoltageSource(s.branch, s.node1, s.node2, v);
            return 0;
        };
        if (ac_Holds(state, kListUserSources))
            if (int rc = UserSourceDeviceKind().ForEach(state.Circuit, userSources)) return rc;
        return SpiceSourceDeviceKind().ForEach(state.Circuit, [&](SourceRecord& s, int32_t) {
            const ComplexNumber v = ac_SourceValue(s);
            // Asked once and remembered: as soon as a row is pushed to noiseInputRows,
            // IsNoiseInput answers false, even for this same source.
            const bool input = ac.IsNoiseInput(s.node1, s.node2);
            // The magnitude is kept separately because the rows recorded below carry unit values,
            // whatever the source's own AC value is.
            if (input) ac.noiseInputScale = std::hypot(v.re, v.im);
            if (s.sourceKind == kSourceVoltage) {
                if (input) ac.noiseInputRows.push_back({s.branch, unit});
                ac.VoltageSource(s.branch, s.node1, s.node2, v);
            } else {
                if (input) {
                    // A current source has no branch row. Its unit excitation is a pair of node
                    // entries with the same signs as the right side below.
                    ac.noiseInputRows.push_back({s.node1, ComplexNumber{-1.0, 0.0}});
                    ac.noiseInputRows.push_back({s.node2, unit});
                }
                // The source current flows from node1 through the source to node2, so it is taken
                // out of node1 and fed into node2.
                ac.AddRhs(s.node1, ComplexNumber{-v.re, -v.im});
                ac.AddRhs(s.node2, v);
            }
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        // A branch source drives -I(k) out of its plus terminal.
        auto branchResult = [&](DeviceRecord& d, int32_t k, int32_t p, int32_t n) {
            // Clears the device's earlier power values, then books the voltage times the outgoing
            // current as generated power. The returned current has the sign of that outgoing
            // current.
            ac_Capacitors::ResetPower(d);
            ComplexNumber i = ac.V(k);
            i.Scale(-1.0);
            const ComplexNumber v = ac.Diff(p, n);
            ac.AddPower(d, kPowerGenerated, ComplexNumber{v.re * i.re - v.im * i.im, v.re * i.im + v.im * i.re}, true);
            return i;
        };
        SineSourceDeviceKind().ForEach(state.Circuit, [&](SineSourceRecord& s, int32_t) {
            branchResult(s, s.branch, s.internalNode, s.node2);
            return 0;
        });
        PulseSourceDeviceKind().ForEach(state.Circuit, [&](PulseSourceRecord& s, int32_t) {
            branchResult(s, s.branch, s.node1, s.node2);
            return 0;
        });
        UserSourceDeviceKind().ForEach(state.Circuit, [&](UserSourceRecord& s, int32_t) {
            branchResult(s, s.branch, s.node1, s.node2);
            return 0;
        });
        return SpiceSourceDeviceKind().ForEach(state.Circuit, [&](SourceRecord& s, int32_t) {
            if (s.sourceKind == kSourceVoltage) {
                s.acCurrent = branchResult(s, s.branch, s.node1, s.node2);
                return 0;
            }
            ac_Capacitors::ResetPower(s);
            const ComplexNumber v = ac_SourceValue(s);
            const ComplexNumber u = ac.Diff(s.node1, s.node2);
            s.acCurrent = v;
            // The current runs from node1 to node2 inside the source, so the generated power is
            // minus voltage times current: u = -5 and v = 2 give +10.
            ac.AddPower(s, kPowerGenerated, ComplexNumber{-(u.re * v.re - u.im * v.im), -(u.re * v.im + u.im * v.re)},
                        true);
            return 0;
        });
    }
};

// Held together: asked for every row twice per frequency, one object costs
// one initialization test rather than seven.
struct ac_BuiltInRows {
    ac_Capacitors capacitors;
    ac_Inductors inductors;
    ac_Resistors resistors;
    ac_SwitchRow<SwitchRecord, kListSwitches> switches;
    ac_SwitchRow<VoltageSwitchRecord, kListSSwitches> voltageSwitches;
    ac_SwitchRow<CurrentSwitchRecord, kListWSwitches> currentSwitches;
    ac_IndependentSources sources;
};

AcKindLoads* ac_BuiltIn(int row) {
    // Built on the first call and kept until the program ends, so a load plan may hold pointers to
    // these members.
    static ac_BuiltInRows rows;
    switch (row) {
    case kRowCapacitors: return &rows.capacitors;
    case kRowInductors: return &rows.inductors;
    case kRowResistors: return &rows.resistors;
    case kRowSwitches: return &rows.switches;
    case kRowSSwitches: return &rows.voltageSwitches;
    case kRowWSwitches: return &rows.currentSwitches;
    case kRowIndependentSources: return &rows.sources;
    default: return nullptr;
    }
}

// The installed AC loads of a row; the rows of the engine's own elements
// always load them.
AcKindLoads* ac_Loads(int row) {
    // The built-in loads win: an object installed for one of these rows is stored but not used.
    if (AcKindLoads* builtIn = ac_BuiltIn(row)) return builtIn;
    return gAcRowLoads[row];
}

// Every row of the AC order, as the reserve pass loads them; with a plan,
// what it finds is kept there: the engine's own rows (the switch rows keep
// lists no kind registers on them, and an empty row returns at once), and
// the other rows whose circuit has devices or whose load stamped anyway.
int ac_LoadEveryRow(AcStamps& ac, AcLoadPlan* plan) {
    SimulatorState& state = ac.State();
    // The plan is emptied first, and its matrix and circuit are filled in only after the whole
    // walk has succeeded. An error on the way therefore leaves it without the new matrix and
    // circuit.
    if (plan) *plan = AcLoadPlan{};
    int count = 0;
    for (const int row : ac_Order(ac)) {
        AcKindLoads* loads = ac_Loads(row);
        // The device test is made only where its answer is needed: to report a row without loads,
        // or to decide what goes into the plan.
        const bool devices = (!loads || plan) && ac_RowHasDevices(state, row);
        if (!loads) {
            // A row with devices but no loads ends the run with an error; skipping it would solve
            // the circuit without those devices. An empty row is passed over.
            if (devices) return kResultNotBuilt;
            continue;
        }
        const size_t stamps = ac.StampCount();
        if (int rc = loads->LoadAc(ac)) return rc;
        // Stamp methods return no status, so a stamp refused inside LoadAc shows up only in the
        // error kept by AcStamps and has to be asked for after each row.
        if (ac.Error()) return ac.Error();
        if (plan && (ac_BuiltIn(row) || devices || ac.StampCount() != stamps))
            plan->loads[static_cast<size_t>(count++)] = loads;
    }
    if (plan) {
        plan->count = count;
        plan->matrix = state.Matrix();
        plan->circuit = state.Circuit;
    }
    return kOk;
}

}  // namespace

// ---- the load of the whole circuit ------------------------------------------------------------------

void InstallAcKindLoads(int row, AcKindLoads* loads) {
    // Row numbers outside 1 to kDeviceLoadRowCount are ignored without a report. A second call for
    // a row replaces the first, and null removes its loads.
    if (row >= 1 && row <= kDeviceLoadRowCount) gAcRowLoads[row] = loads;
}

int LoadAcDevices(AcStamps& ac, int32_t noiseOutput1, int32_t noiseOutput2, std::vector<double>* excitation) {
    SimulatorState& state = ac.State();
    // Both the matrix and the entry list must exist before the first load, the reserve pass
    // included.
    if (!state.Matrix() || !state.Entries()) return kResultNotBuilt;
    ac.BeginLoad();
    AcLoadPlan* plan = ac.plan;
    // The plan's shortcut is taken only for the matrix and circuit it was made from. A reserve
    // pass walks the full order and makes the plan anew, so rows that gained devices since then
    // are picked up. Without a plan, each load takes the full walk.
    if (!plan || ac.reservePass || plan->matrix != state.Matrix() || plan->circuit != state.Circuit) {
        if (int rc = ac_LoadEveryRow(ac, plan)) return rc;
    } else {
        for (int i = 0; i < plan->count; ++i) {
            if (int rc = plan->loads[static_cast<size_t>(i)]->LoadAc(ac)) return rc;
            if (ac.Error()) return ac.Error();
        }
    }
    // Every load after the reserve pass must have walked the whole list.
    if (!ac.reservePass && ac.StampCount() != state.Entries()->Size()) return kAcBadArgument;
    // Noise mode: the transposed system is excited at the output pair; the
    // ordinary excitation is kept for the input-referred gain.
    if (ac.noiseActive) {
        std::vector<double>& rhs = ac.Rhs();
        // Copied before the vector is cleared, since this is the last moment at which the sources'
        // own excitation exists.
        if (excitation) *excitation = rhs;
        std::fill(rhs.begin(), rhs.end(), 0.0);
        // A unit current is drawn from the first output node and fed into the second. If one of
        // them is ground, AddRhs drops it and a single entry remains.
        ac.AddRhs(noiseOutput1, ComplexNumber{-1.0, 0.0});
        ac.AddRhs(noiseOutput2, ComplexNumber{1.0, 0.0});
    }
    return kOk;
}

// Tells whether device quantities or energy totals are requested from this circuit. Without a
// circuit there are no requests to look at, and the answer is true.
bool AcDeviceResultsRead(const SimulatorState& state) {
    if (!state.Circuit) return true;
    const DeviceListSet& lists = state.Circuit->devices;
    return lists.referencedQuantityBits != 0 || lists.energyTotalsRequest != 0;
}

int ComputeAcDeviceResults(AcStamps& ac) {
    // In noise mode the solution belongs to the transposed system excited at the output, so its
    // values are not node voltages and would give meaningless powers.
    if (ac.noiseActive) return kOk;
    // AddPower only ever adds to the totals, so they must start from zero at each frequency.
    ClearPowerTotals(ac.State().Power);
    for (const int row : ac_Order(ac)) {
        AcKindLoads* loads = ac_Loads(row);
        // A row without loads is skipped silently here; the full walk of the load has already
        // refused such a row if it held devices.
        if (!loads) continue;
        if (int rc = loads->AcResults(ac)) return rc;
    }
    return kOk;
}
