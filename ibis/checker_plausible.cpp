// Checks beyond the syntax, run after an .ibs file has been read: whether the
// V-I tables can produce the voltages the waveforms and the timing load claim,
// absurd currents, and parasitics and ramp times outside believable ranges.
// They report and count; they never change the records.
#include <cmath>

#include "ibis/checker.h"

namespace ibis {

namespace {

// CheckRampTime uses this order to label Slope corners by index, so reordering the array would
// attach the wrong corner names to its messages.
constexpr int kCorners[3] = {kTyp, kMin, kMax};

bool IsECL(int t) { return t == kInputECL || t == kOutputECL || t == kIOECL || t == kThreeStateECL; }

// A row is usable only when both its voltage and this corner's current are numbers, so a gap in
// one corner does not drop the row for the others.
bool ValidAt(const RNGP& r, int corner) { return r.x.IsNumber() && r.At(corner).IsNumber(); }

// The pin voltage at which the table current equals the current into a
// resistor R to Vf, I = (Vf - V)/R; the end segments are extended.
bool LoadLineIntersection(const Table& t, int corner, double vf, double r, double& outV, double& outI) {
    // Working with the conductance g turns the load line into I = g*(vf - V). A resistance of
    // practically zero becomes a huge finite conductance instead of a division by zero.
    const double g = r < 1e-32 ? 1e32 : 1.0 / r;
    const size_t n = t.rows.size();
    // Returns the first usable row at or after i, or n when none is left. Segments therefore
    // bridge rows with missing values instead of stopping at them.
    auto next = [&](size_t i) {
        while (i < n && !ValidAt(t.rows[i], corner)) ++i;
        return i;
    };
    size_t i0 = next(0);
    // A line needs two usable points. With fewer, the search fails and leaves outV and outI
    // untouched.
    if (i0 == n) return false;
    size_t i1 = next(i0 + 1);
    if (i1 == n) return false;
    double x0 = t.rows[i0].x.v, y0 = t.rows[i0].At(corner).v;
    double x1 = t.rows[i1].x.v, y1 = t.rows[i1].At(corner).v;
    if (x1 < x0) return false;
    for (bool firstSegment = true;; firstSegment = false) {
        // Two points at the same voltage form a vertical step, which gets a huge finite slope
        // rather than a division by zero.
        const double s = x1 - x0 < 1e-32 ? 1e32 : (y1 - y0) / (x1 - x0);
        // The segment and the load line have the same slope here, so the divisor below would
        // vanish. The whole search ends, not just this segment.
        if (std::fabs(-g - s) < 1e-32) return false;
        // Solves y0 + s*(v - x0) = g*(vf - v) for v. With points (0 V, 0 A) and (1 V, 0.1 A), vf =
        // 2 and r = 10, both s and g are 0.1, so v = -0.2 / -0.2 = 1 V and the current is 0.1 A.
        const double v = (y0 - s * x0 - g * vf) / (-g - s);
        const size_t i2 = next(i1 + 1);
        // The first segment also accepts crossings to its left, and the last one accepts whatever
        // it yields, which is how the table ends are extrapolated. The 1e-6 tolerance catches a
        // crossing at a shared point that rounding has pushed just past the end of one segment and
        // just before the start of the next.
        if ((firstSegment && v <= x0) || (v >= x0 && v <= x1) || i2 == n || std::fabs(x0 - v) <= 1e-6) {
            outV = v + 0.0;  // never a negative zero in the log
            // The current is read off the load line, not the table; at the crossing the two agree.
            outI = g * vf - g * v;
            return true;
        }
        i1 = i2;
        x0 = x1;
        y0 = y1;
        x1 = t.rows[i1].x.v;
        y1 = t.rows[i1].At(corner).v;
    }
}

// A table on the pin-voltage axis (an absent one is empty).
Table PinAxis(const Table* t, double rail, bool mirror) {
    // Works on a copy because the flip and the shift change the table in place, and the model's
    // own table must stay as read.
    Table copy = t ? *t : Table{};
    // The flip has to precede the shift. A rail-relative table has pin voltage = rail - table
    // voltage, so 1.0 V against a 3.3 V rail lands at 2.3 V; shifting first would give -4.3 V.
    if (mirror) TABLE_MirrorX(copy);
    TABLE_ShiftX(copy, rail);
    return copy;
}

double Percent(double error, double by, double otherwise) {
    // Falls back to the second reference when the first is zero, and to 0 when both are. An error
    // of 0.05 against 0 and 0.05 gives 100.
    const double d = by != 0.0 ? by : otherwise;
    return d != 0.0 ? 100.0 * error / d : 0.0;
}

}  // namespace

// Compares the settled ends of one waveform with the voltages at which the combined low-state and
// high-state tables balance the test fixture. Both tables must already be on the pin-voltage axis,
// as CheckCornerDc prepares them.
void Checker::CheckWaveformEndpoints(const MDL& m, int corner, const Waveform& w, const Table& low, const Table& high,
                                     bool rising) {
    // Without a fixture resistor the load is practically an open circuit, so the crossing falls
    // where the table current is about zero.
    const double r = w.rFixture ? *w.rFixture : 1e32;
    double vf = w.vFixture ? *w.vFixture : 0.0;
    // The min and max fixture voltages replace the typical one only at their own corner; when one
    // is absent, the typical value stays in force.
    if (corner == kMin && w.vFixtureMin) vf = *w.vFixtureMin;
    if (corner == kMax && w.vFixtureMax) vf = *w.vFixtureMax;
    if (w.table.rows.empty()) return;
    const RNGP& first = w.table.rows.front();
    const RNGP& last = w.table.rows.back();
    if (!first.At(corner).IsNumber() || !last.At(corner).IsNumber()) return;
    // A rising waveform starts low and a falling one ends low, so the roles of the first and last
    // rows swap.
    const double vlo = rising ? first.At(corner).v : last.At(corner).v;
    const double vhi = rising ? last.At(corner).v : first.At(corner).v;
    double dcLo = 0.0, dcHi = 0.0, current = 0.0;
    if (!LoadLineIntersection(low, corner, vf, r, dcLo, current) ||
        !LoadLineIntersection(high, corner, vf, r, dcHi, current))
        return;
    const double swing = std::fabs(vhi - vlo);
    const double eLo = std::fabs(dcLo - vlo), eHi = std::fabs(dcHi - vhi);
    // Tolerances scale with the waveform's own swing, and the worse end decides. For a 3 V swing,
    // up to 0.06 V passes silently, up to 0.3 V is a warning and anything beyond is an error.
    if (eLo <= 0.02 * swing && eHi <= 0.02 * swing) return;
    const bool warning = eLo <= 0.10 * swing && eHi <= 0.10 * swing;
    const char* fixture = corner == kMin ? "V_fixture_min" : corner == kMax ? "V_fixture_max" : "V_fixture";
    const char* format =
        "Model %s: The [%s Waveform] \n      with [R_fixture]=%g Ohms and [%s]=%gV\n      has %s column DC endpoints "
        "of %5.2fV and %5.2fv, but\n      an equivalent load applied to the model's I-V tables yields\n      "
        "different voltages (%5.2fV and %5.2fV),\n      a difference of %5.2f%% and %5.2f%%, respectively.";
    // The printed percentages are relative to the DC voltage, not the swing, so they don't line up
    // with the 2% and 10% limits. With a 3 V swing, 0.5 V claimed against 0.4 V computed is 3.3%
    // of the swing but prints as 25%.
    const double pLo = Percent(eLo, dcLo, vlo), pHi = Percent(eHi, dcHi, vhi);
    if (warning)
        ERR_Warning(format, m.name.c_str(), rising ? "Rising" : "Falling", r, fixture, vf, CornerName(corner), vlo, vhi,
                    dcLo, dcHi, pLo, pHi);
    else
        ERR_Error(format, m.name.c_str(), rising ? "Rising" : "Falling", r, fixture, vf, CornerName(corner), vlo, vhi,
                  dcLo, dcHi, pLo, pHi);
}

namespace {

// Vmeas at a corner: the [Model Spec] one when its typical value is given (its
// own corner value when that is given too), else the model's.
std::optional<double> VmeasAt(const MDL& m, int corner) {
    const RNG* spec = m.modelSpec ? m.modelSpec->values[MSPEC::kVmeas].get() : nullptr;
    if (spec && spec->typ.IsNumber()) return spec->At(corner).IsNumber() ? spec->At(corner).v : spec->typ.v;
    return m.vmeas;
}

}  // namespace

// Applies the timing load, Rref to Vref, to each state. A null table skips that state.
void Checker::CheckVmeasReachable(const MDL& m, int corner, const Table* low, const Table* high) {
    const std::optional<double> vmeas = VmeasAt(m, corner);
    if (!vmeas || !m.rref || !m.vref) return;
    double dcLo = 0.0, dcHi = 0.0, current = 0.0;
    const bool haveLo = low && LoadLineIntersection(*low, corner, *m.vref, *m.rref, dcLo, current);
    const bool haveHi = high && LoadLineIntersection(*high, corner, *m.vref, *m.rref, dcHi, current);
    // The low state must settle at or below Vmeas and the high state at or above it, or an edge
    // would never cross the measuring point. With Vmeas = 1.5 V, a high state that reaches only
    // 1.2 V is reported. A table without a crossing raises nothing, and two bad states share one
    // message.
    if ((haveLo && dcLo > *vmeas) || (haveHi && dcHi < *vmeas))
        ERR_Warning("Model '%s': %s VI curves cannot drive through Vmeas=%gV\n          given load Rref=%g Ohms to "
                    "Vref=%gV", m.name.c_str(), CornerName(corner), *vmeas, *m.rref, *m.vref);
}

// The result is true on every path; findings show up only in the counters, which CheckModelsDc
// compares.
bool Checker::CheckCornerDc(const MDL& m, int corner) {
    if (m.pulldown && m.pullup && TABLE_TooShort(*m.pulldown, corner) && TABLE_TooShort(*m.pullup, corner)) return true;
    const Rails rails = ModelRails(m, corner);
    // Pullup and power clamp voltages are measured down from their rail and need the flip. The
    // pulldown needs it only for ECL types, and the ground clamp never does.
    const Table pulldown = PinAxis(m.pulldown.get(), rails.pulldown, IsECL(m.type));
    const Table pullup = PinAxis(m.pullup.get(), rails.pullup, true);
    const Table powerClamp = PinAxis(m.powerClamp.get(), rails.powerClamp, true);
    const Table gndClamp = PinAxis(m.gndClamp.get(), rails.gndClamp, false);
    // The clamps conduct in parallel with whichever driver half is on, so their sum goes into both
    // the low and the high table.
    const Table clamps = TABLE_Sum(&powerClamp, &gndClamp, corner);
    const Table low = TABLE_Sum(&clamps, &pulldown, corner);
    const Table high = TABLE_Sum(&clamps, &pullup, corner);
    for (const auto& w : m.rising) CheckWaveformEndpoints(m, corner, *w, low, high, true);
    for (const auto& w : m.falling) CheckWaveformEndpoints(m, corner, *w, low, high, false);
    // Only a table that is present but too short disables its side. For an absent one the sum is
    // still checked, with an empty table in its place.
    const bool noLow = m.pulldown && TABLE_TooShort(*m.pulldown, corner);
    const bool noHigh = m.pullup && TABLE_TooShort(*m.pullup, corner);
    CheckVmeasReachable(m, corner, noLow ? nullptr : &low, noHigh ? nullptr : &high);
    return true;
}

bool Checker::CheckClampExtremes(const MDL& m) {
    bool ok = true;
    const struct {
        const Table* table;
        const char* name;
    } clamps[] = {{m.gndClamp.get(), "GND_Clamp"}, {m.powerClamp.get(), "POWER_Clamp"}};
    for (const auto& clamp : clamps) {
        if (!clamp.table) continue;
        for (int corner : kCorners) {
            double current = 0.0;
            // The -1.5 V is on the table's own axis, since these tables are not passed through
            // PinAxis. For the power clamp that means 1.5 V above its rail.
            if (TABLE_TooShort(*clamp.table, corner) || !TABLE_ValueAt(*clamp.table, corner, -1.5, current)) continue;
            if (std::fabs(current) > 10.0) {
                ERR_Warning("Model '%s': Extreme currents present in %s %s VI Curve (%gA @ %gV)", m.name.c_str(),
                            CornerName(corner), clamp.name, current, -1.5);
                ok = false;
            }
        }
    }
    return ok;
}

bool Checker::CheckOpenDrainCurrents(const MDL& m) {
    auto anyCurrent = [](const Table* t) {
        if (!t) return false;
        // One nonzero number in any corner is enough; missing values don't count as current.
        for (const RNGP& r : t->rows)
            for (int corner : kCorners)
                if (r.At(corner).IsNumber() && r.At(corner).v != 0.0) return true;
        return false;
    };
    const int t = m.type;
    if ((t == kOpenDrain || t == kIOOpenDrain || t == kOpenSink || t == kIOOpenSink) && anyCurrent(m.pullup.get())) {
        ERR_Warning("Model '%s': Currents <> 0.0mA in 'Pullup' for Open_drain/Open_sink device", m.name.c_str());
        return false;
    }
    if ((t == kOpenSource || t == kIOOpenSource) && anyCurrent(m.pulldown.get())) {
        ERR_Warning("Model '%s': Currents <> 0.0mA in 'Pulldown' for Open_source device", m.name.c_str());
        return false;
    }
    return true;
}

int Checker::CheckModelsDc() {
    int failing = 0;
    const IBIS* root = Current();
    // Walks the list backwards, which also sets the order of the messages.
    for (auto it = root->models.rbegin(); it != root->models.rend(); ++it) {
        const MDL& m = **it;
        // Failure is judged by whether the counters moved, because the return values are not used
        // here. A model with several messages still counts once.
        const CheckCounts before = counts_;
        const int t = m.type;
        const bool driver = t != kInput && t != kInputECL && t != kTerminator && t != kSeries && t != kSeriesSwitch;
        // The DC work needs something to compare against: a waveform, or a complete timing load of
        // Vmeas, Rref and Vref.
        if (driver && (!m.rising.empty() || !m.falling.empty() || (VmeasAt(m, kTyp) && m.rref && m.vref)))
            for (int corner : kCorners) CheckCornerDc(m, corner);
        CheckClampExtremes(m);
        CheckOpenDrainCurrents(m);
        if (counts_.errors != before.errors || counts_.warnings != before.warnings) ++failing;
    }
    return failing;
}

bool Checker::CheckRange(const RNG* range, const char* format, double lo, double hi, const char* name, double scale) {
    if (!range) return true;
    bool ok = true;
    for (int corner : kCorners) {
        const Value& v = range->At(corner);
        // Both limits are inclusive, and a missing corner value is not a failure.
        if (!v.IsNumber() || (v.v >= lo && v.v <= hi)) continue;
        // The format must take two strings and then three doubles, in this order. The scale
        // affects only the printed numbers: 2e-9 F with a scale of 1e12 prints as 2000 pF.
        ERR_Warning(format, name, CornerName(corner), v.v * scale, lo * scale, hi * scale);
        ok = false;
    }
    return ok;
}

bool Checker::CheckRampTime(const Slope* slope, const char* edge, double limit, const char* name, const char* kind) {
    if (!slope) return true;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        const Slope::Corner& c = slope->c[k];
        // Only a corner with a numeric ramp whose time is strictly above the limit is reported.
        if (c.status != kNumber || !(c.dt > limit)) continue;
        ERR_Warning("%s '%s': %s %s Ramptime %5.3ensec unusually large ( > %5.3ensec )", kind, name,
                    CornerName(kCorners[k]), edge, c.dt * 1e9, limit * 1e9);
        ok = false;
    }
    return ok;
}

bool Checker::CheckMissingTables(const MDL& m) {
    const int t = m.type;
    const char* name = m.name.c_str();
    bool ok = true;
    // These types drive both ways and need both tables, each reported separately. The open types
    // below need only the half they drive with, and the remaining types pass.
    if (t == kOutput || t == kIO || t == kThreeState || t == kOutputECL || t == kIOECL || t == kThreeStateECL) {
        if (!m.pullup) {
            ERR_Warning("[Model] %s has no description of the buffer's high state\n         DC drive characteristics "
                        "(no [Pullup] table).  This warning\n         can be silenced by using an open drain "
                        "Model_type or by\n         adding a [Pullup] table.", name);
            ok = false;
        }
        if (!m.pulldown) {
            ERR_Warning("[Model] %s has no description of the buffer's low state DC\n         drive characteristics "
                        "(no [Pulldown] table).  This warning\n         can be silenced by using an open source "
                        "Model_type or by\n         adding a [Pulldown] table.", name);
            ok = false;
        }
    } else if ((t == kOpenDrain || t == kIOOpenDrain || t == kOpenSink || t == kIOOpenSink) && !m.pulldown) {
        ERR_Warning("[Model] %s has no description of the buffer's low state DC\n         drive characteristics (no "
                    "[Pulldown] table).  This warning\n         can be silenced by changing the Model_type or by "
                    "adding a\n         [Pulldown] table.", name);
        ok = false;
    } else if ((t == kOpenSource || t == kIOOpenSource) && !m.pullup) {
        ERR_Warning("[Model] %s has no description of the buffer's high state\n         DC drive characteristics (no "
                    "[Pullup] table).  This warning\n         can be silenced by changing the Model_type or by "
                    "adding a\n         [Pullup] table.", name);
        ok = false;
    }
    return ok;
}

int Checker::CheckModelsRanges() {
    int failing = 0;
    const IBIS* root = Current();
    for (auto it = root->models.rbegin(); it != root->models.rend(); ++it) {
        const MDL& m = **it;
        // The limits are in farads, so 1e-9 is shown as 1000 pF.
        bool ok = CheckRange(m.cComp.get(), "Model '%s': C_comp %s value %gpF out of expected range (%gpF, %gpF)  ", 0,
                             1e-9, m.name.c_str(), 1e12);
        if (m.ramp) {
            // The call stands left of && so that it runs even after an earlier failure; the other
            // order would suppress later messages.
            ok = CheckRampTime(m.ramp->rising.get(), "Rising", 0.001, m.name.c_str(), "Model") && ok;
            ok = CheckRampTime(m.ramp->falling.get(), "Falling", 0.001, m.name.c_str(), "Model") && ok;
        }
        ok = CheckMissingTables(m) && ok;
        if (!ok) ++failing;
    }
    return failing;
}

int Checker::CheckComponentParasitics() {
    int failing = 0;
    const IBIS* root = Current();
    for (auto it = root->components.rbegin(); it != root->components.rend(); ++it) {
        const CMPNT& c = **it;
        const char* name = c.name.c_str();
        bool ok = true;
        if (c.package) {
            const struct {
                const RNG* range;
                const char* format;
                double hi, scale;
                const char* order;
            } ranges[] = {
                {c.package->rPkg.get(), "CMPT '%s': Rpkg %s value %g Ohms not within expected range (%g Ohms, %g Ohms)",
                 50, 1, "CMPT '%s': Rpkg Max value < Min value"},
                {c.package->lPkg.get(), "CMPT '%s': Lpkg %s value %gnH not within expected range (%gnH, %gnH)", 1e-6,
                 1e9, "CMPT '%s': Lpkg Max value < Min value"},
                {c.package->cPkg.get(), "CMPT '%s': Cpkg %s value %gpF not within expected range (%gpF, %gpF)", 1e-9,
                 1e12, "CMPT '%s': Cpkg Max value < Min value"},
            };
            for (const auto& r : ranges) {
                ok = CheckRange(r.range, r.format, 0, r.hi, name, r.scale) && ok;
                // Only max against min is compared, both must be numbers, and equal values pass.
                if (r.range && r.range->min.IsNumber() && r.range->max.IsNumber() && r.range->max.v < r.range->min.v) {
                    ERR_Warning(r.order, name);
                    ok = false;
                }
            }
        }
        // Pins share the package's upper limits but have no lower one, and a value exactly at the
        // limit passes.
        for (const PIN& p : c.pins) {
            if (p.r.IsNumber() && p.r.v > 50) {
                ERR_Warning("CMPT '%s', Pin '%s': Pin Resistance %g Ohms greater than %g Ohms", name, p.name.c_str(),
                            p.r.v, 50.0);
                ok = false;
            }
            if (p.l.IsNumber() && p.l.v > 1e-6) {
                // The literal 1000 is the 1e-6 H limit expressed in nH, so the two must change
                // together.
                ERR_Warning("CMPT '%s', Pin '%s': Pin Inductance %gnH greater than %gnH", name, p.name.c_str(),
                            p.l.v * 1e9, 1000.0);
                ok = false;
            }
            if (p.c.IsNumber() && p.c.v > 1e-9) {
                ERR_Warning("CMPT '%s', Pin '%s': Pin Capacitance %gpF greater than %gpF", name, p.name.c_str(),
                            p.c.v * 1e12, 1000.0);
                ok = false;
            }
        }
        // However many package and pin messages were issued, the component adds one to the result.
        if (!ok) ++failing;
    }
    return failing;
}

}  // namespace ibis
