/*
 * Turns clicks on a circuit drawing or its text, and probe menu commands, into curve records, then
 * has the host plot them from a saved data file. The record list, state_, saveMode_ and
 * pendingNode_ are shared by the session's methods. A click or command edits the records and sets
 * state_, WriteDataFile hands that state to the host, and BuildPlotCurves turns the records into
 * plot texts according to the same state. A stale data file has to be renewed before a record is
 * added, because NewRun empties the list. A record that cannot be plotted is removed and the rest
 * are drawn again.
 */
#include "multirun/ui/probeclick.h"

#include <algorithm>

#include "core/chars.h"
#include "document/component_defs.h"

const char* const kProbeClickPrompt = "Click on a node or a part.";

namespace {

// Stands for "not beside this pair". It is far above a squared distance between drawing points, so
// the comparison in FindNearestPinPair rejects it without a separate test.
constexpr double kNoPair = 1e30;

// Takes the bounds in either order and counts both ends as inside, so callers need not sort the
// pin coordinates.
bool pc_Between(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

double pc_Squared(platform::Point a, platform::Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// Gives the squared distance from the click to the line through the two pins, or kNoPair when the
// foot or the click is not beside the pair; nearerEnd is then left untouched. For a at (0,0), b at
// (10,0) and a click at (3,4), the slope becomes 1e-10, the foot is about (3,0) and the result
// about 16. nearerEnd is 1, since 25 is less than 65.
double ProbePinPairDistance(platform::Point a, platform::Point b, platform::Point click, int& nearerEnd) {
    const double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y, px = click.x, py = click.y;
    // A vertical pair gets a steep slope and a horizontal one a shallow one, so
    // the foot of the perpendicular needs no special case.
    double m = (y2 - y1) / (x2 != x1 ? x2 - x1 : 1e-6);
    // The foot formula divides by m, so a zero slope must be replaced first. This also covers two
    // pins at the same point.
    if (m == 0) m = 1e-10;
    const double intercept = y1 - m * x1;
    // Solves m*x + intercept = py - (x - px)/m for x, the crossing of the pair's line with the
    // perpendicular through the click.
    const double fx = (px / m + py - intercept) / (m + 1 / m);
    const double fy = intercept + m * fx;
    // One axis is enough. On a vertical pair rounding can put fx slightly off the shared x, while
    // fy still lies between the ends.
    const bool footBeside = pc_Between(fx, x1, x2) || pc_Between(fy, y1, y2);
    // An axis on which both pins have the same coordinate has no span to be beside, so it is left
    // out of the test.
    const bool clickBeside = (x1 != x2 && pc_Between(px, x1, x2)) || (y1 != y2 && pc_Between(py, y1, y2));
    if (!footBeside || !clickBeside) return kNoPair;
    nearerEnd = pc_Squared(click, a) < pc_Squared(click, b) ? 1 : 2;
    return (px - fx) * (px - fx) + (py - fy) * (py - fy);
}

// Tries pairs of pins and keeps the one whose line passes closest to the click. The indexes in the
// result refer to the pins argument; a negative nearPin means no pair was found, so callers must
// test it before indexing.
ProbePinPair FindNearestPinPair(const std::vector<ProbePin>& pins, platform::Point click) {
    ProbePinPair best;
    double bestDistance = kNoPair;
    bool anyBox = false;
    platform::Rect box;
    for (size_t i = 0; i < pins.size(); ++i) {
        if (pins[i].extra) continue;
        const platform::Point p = pins[i].at;
        if (!anyBox) box = {p.x, p.y, p.x, p.y};
        anyBox = true;
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
        for (size_t j = i + 1; j < pins.size(); ++j) {
            int nearer = 1;
            const double d = ProbePinPairDistance(p, pins[j].at, click, nearer);
            // The strict order keeps the earlier pair when two are equally close, and drops
            // kNoPair results because bestDistance starts at that value.
            if (d >= bestDistance) continue;
            bestDistance = d;
            // On a tie of the two ends the second pin is the near one.
            const bool firstNearer = pc_Squared(click, p) < pc_Squared(click, pins[j].at);
            best.nearPin = static_cast<int>(firstNearer ? i : j);
            best.farPin = static_cast<int>(firstNearer ? j : i);
        }
    }
    // The distance test alone accepts a click far out to the side of a pair, so the click must
    // also lie within 4 units of the box around the pins. With pins at (0,0) and (10,0), a click
    // at (3,4) counts and one at (3,5) does not.
    constexpr int kSlack = 4;
    if (best.nearPin >= 0 && (click.x < box.left - kSlack || click.x > box.right + kSlack ||
                              click.y < box.top - kSlack || click.y > box.bottom + kSlack))
        best = {};
    return best;
}

bool ProbesPinPairs(int modelType) {
    switch (modelType) {
    case kProbeModelNpn:
    case kProbeModelPnp:
    case kProbeModelNmos:
    case kProbeModelPmos:
    case kProbeModelNjf:
    case kProbeModelPjf:
    case kProbeModelGasfet:
    case kProbeModelTrn: return true;
    default: return false;
    }
}

// For kProbeModelTrn both letters come from the near pin's name, so "AP" gives 'A' and 'P' and
// farName is ignored. Other models take the first letter of each pin's name. A missing letter
// becomes a blank.
void SetProbePinLetters(ProbeCurve& curve, int modelType, const std::string& nearName, const std::string& farName) {
    curve.pin = nearName.empty() ? ' ' : nearName[0];
    if (modelType == kProbeModelTrn)
        curve.secondPin = nearName.size() > 1 ? nearName[1] : ' ';
    else
        curve.secondPin = farName.empty() ? ' ' : farName[0];
}

// Runs the host once in the current state and returns its result, 0 for success. Callers set
// state_ first. It stays set during RunProbe, where BuildPlotCurves depends on it, and goes back
// to idle on success and failure alike, so a second pass must set it again.
int ProbeSession::WriteDataFile(ProbeHost& host) {
    saveMode_ = Row()[kProbeSave] == kProbeSaveAll ? 2 : 1;
    // The host is not given kNewRun from here: a new run is carried out as a file write.
    if (state_ == kNewRun) state_ = kWriteFile;
    if (state_ == kWriteFile) host.ShowStatus("Wait. Writing Probe Data File.");
    const int result = host.RunProbe(state_);
    state_ = kIdle;
    return result;
}

// Writes a fresh data file with a single placeholder record to drive the run. The list is empty
// afterwards, so indexes and references to records taken before this call are no longer valid.
void ProbeSession::NewRun(ProbeHost& host) {
    state_ = kNewRun;
    Curves().clear();
    ProbeCurve& placeholder = set_.Add(settings_, kind_, true);
    placeholder.digital = host.NoAnalogNodes() ? 1 : 0;
    placeholder.node = 1;
    WriteDataFile(host);
    Curves().clear();
}

// Writes the data file again and, if that succeeds and there are records, plots them in a second
// pass. Nothing happens while the session is off.
void ProbeSession::Rewrite(ProbeHost& host) {
    if (state_ == kOff) return;
    state_ = kWriteFile;
    // The data run shows no curves; they are plotted from the new file.
    if (WriteDataFile(host) != 0 || Curves().empty()) return;
    state_ = kReplot;
    WriteDataFile(host);
}

// Appends a curve given by its text, on X when axis is 0 and otherwise on Y. Node -1 marks it as
// not tied to a node. It only prepares the replot; the caller starts it, so several texts can be
// added before one run.
void ProbeSession::AddCurveText(const std::string& text, int axis) {
    ProbeCurve& curve = set_.Add(settings_, kind_, true);
    (axis == 0 ? curve.xText : curve.yText) = text;
    curve.digital = 0;
    curve.node = -1;
    state_ = kReplot;
}

// Plots the records, and on failure cuts the list back to its first `previous` entries and plots
// those. With 3 earlier curves and 2 added, one bad text removes both new ones. Passing failed as
// true skips the first attempt and goes straight to the cut.
void ProbeSession::Replot(ProbeHost& host, bool failed, size_t previous) {
    if (!failed) {
        state_ = kReplot;
        if (WriteDataFile(host) == 0) return;
        // With no new record to drop, the same records would fail again
        // and say so a second time.
        if (Curves().size() <= previous) return;
    }
    if (Curves().empty()) return;
    if (Curves().size() > previous) Curves().resize(previous);
    state_ = kReplot;
    WriteDataFile(host);
}

// Builds one plot curve per record, in the same order. It also writes back to the records: the
// built texts are stored in them, and a file-writing pass overwrites their node, part name and
// function ids.
std::vector<ProbeSession::PlotCurve> ProbeSession::BuildPlotCurves(const ProbeTextContext& context, bool toggle) {
    const int32_t* row = Row();
    std::vector<ProbeCurve>& records = Curves();
    std::vector<PlotCurve> plot(records.size());
    bool analog = false, digital = false;
    for (size_t i = 0; i < records.size(); ++i) {
        ProbeCurve& r = records[i];
        PlotCurve& c = plot[i];
        c.curveId = r.curveId;
        c.plotGroup = r.plotGroup;
        char xLetter, yLetter;
        if (state_ == kWriteFile) {
            // The placeholder only drives the run that writes the data file.
            c.plotGroup = 1;
            r.partName.clear();
            r.node = 1;
            r.xFunctionId = row[kProbeXSelection1];
            r.yFunctionId = row[kProbeYSelection1];
            yLetter = r.digital ? 'D' : 'V';
            xLetter = kind_ == 1 ? 'F' : 'T';
        } else {
            yLetter = r.digital ? 'D' : ProbeQuantityLetter(kind_, r.yId, row[kProbeYFirst0]);
            xLetter = ProbeQuantityLetter(kind_, r.xId, row[kProbeXFirst0]);
        }
        if (r.xText.empty()) r.builtX = BuildProbeCurveText(r, xLetter, 0, context);
        if (r.yText.empty()) r.builtY = BuildProbeCurveText(r, yLetter, 1, context);
        // Curves of one plot group share the X text of the group's first curve. If curves 0 and 2
        // are in group 1 and curve 1 is in group 2, curve 2 takes its X from curve 0 and curve 1
        // uses its own.
        size_t source = i;
        for (size_t j = 0; j < i; ++j)
            if (plot[j].plotGroup == c.plotGroup) {
                source = j;
                break;
            }
        const ProbeCurve& s = records[source];
        c.xText = s.xText.empty() ? s.builtX : s.xText;
        c.yText = r.yText.empty() ? r.builtY : r.yText;
        // From here on the text stands for the curve: later passes find it filled and do not
        // rebuild it from the node, part or quantity. It is stored after c.xText is chosen, which
        // still works because an empty xText falls back to builtX.
        if (r.xText.empty()) r.xText = r.builtX;
        if (r.yText.empty()) r.yText = r.builtY;
        c.digital = r.digital == 1;
        (c.digital ? digital : analog) = true;
    }
    // This regroups the plot curves and not the records, so turning the option off brings the
    // records' own groups back. The X texts were already chosen by the old groups.
    if (analog && digital && row[kProbeSeparate])
        for (PlotCurve& c : plot) c.plotGroup = c.digital ? 1 : 2;
    // ToggleLast works on the records, so the plot has to be built again from them. Passing false
    // ends the recursion after one extra pass.
    if (toggle && set_.ToggleLast()) return BuildPlotCurves(context, false);
    return plot;
}

// Plots power or energy terms in place of a node curve. A hit part offers its own terms, and any
// other click offers the totals. A single part term is plotted at once; otherwise the host asks
// which to take, and an empty choice adds nothing. The result is 0 on every path, as Replot deals
// with failures itself.
int ProbeSession::PowerTerms(ProbeHost& host, bool vertical, const ProbeHit* hit, platform::Point at, bool power) {
    // The record the click added gives way to the power curves.
    if (!Curves().empty()) Curves().pop_back();
    const size_t count = Curves().size();
    const char letter = power ? 'P' : 'E';
    std::vector<std::string> texts;
    if (hit && hit->kind == ProbeHit::kPart) {
        texts = ProbePowerTexts(letter, hit->partName, hit->operandMask, kind_);
        // A part without power terms gives no curve.
        if (texts.empty()) return 0;
        if (texts.size() == 1) {
            AddCurveText(texts[0], vertical ? 1 : 0);
            Replot(host, false, count);
            return 0;
        }
    } else {
        texts = ProbePowerTotals(letter, kind_);
    }
    const std::string title = std::string(power ? "Power" : "Energy") + (vertical ? " Vertical" : " Horizontal");
    const std::vector<std::string> chosen = host.ChoosePowerTexts(title, texts, at);
    if (chosen.empty()) return 0;
    for (const std::string& text : chosen) AddCurveText(text, vertical ? 1 : 0);
    Replot(host, false, count);
    return 0;
}

// Handles a click in the drawing. With usePins a pin under the click is tried first, then whatever
// HitTest finds. Shift on an analog node stores it in pendingNode_ and waits for a second click to
// give the other node. Returns 0 when the click was taken, 1 when nothing was hit, or else the
// host's failure code.
int ProbeSession::OnClick(ProbeHost& host, platform::Point at, bool usePins, int keys) {
    const bool shift = (keys & kProbeKeyShift) != 0;
    const bool ctrl = (keys & kProbeKeyCtrl) != 0;
    if (host.SaveFileStale()) NewRun(host);
    // After a Shift click the record made then is still last in the list and is used again. NewRun
    // may have emptied the list in the meantime, hence the second test; it also ensures that
    // size() - 1 below is valid.
    if (pendingNode_ == -1 || Curves().empty()) {
        // In One Curve mode Add drops the earlier curves unless Ctrl is held.
        set_.Add(settings_, kind_, ctrl);
    }
    const size_t index = Curves().size() - 1;
    set_.Init(settings_, kind_, index);
    // This reference points into the list, so after a call that adds or removes records it must
    // not be used. The branches that make such calls return directly.
    ProbeCurve& r = Curves()[index];
    r.digital = 0;
    int node = -1;
    bool pinHit = false;
    bool named = false;

    if (usePins) {
        bool digital = false;
        node = host.PinNodeAt(at, digital);
        r.digital = digital ? 1 : 0;
        if (shift && node >= 0 && pendingNode_ == -1 && !digital) {
            pendingNode_ = node;
            host.ShowStatus("");
            return 0;
        }
    }

    ProbeHit hit;
    bool hitTested = false;
    // These are the Inoise and Onoise ids of the AC tables below, for example 16032 + 3 = 16035 on
    // Y and 16045 + 3 = 16048 on X.
    const bool noise = kind_ == 1 && (r.xId == 16048 || r.xId == 16049 || r.yId == 16035 || r.yId == 16036);
    if (noise) {
        // Noise belongs to the whole circuit: any click plots it.
        named = true;
    } else if (node >= 0) {
        pinHit = true;
    } else {
        hit = host.HitTest(at, usePins ? 4 : 12);
        hitTested = hit.kind != ProbeHit::kNothing;
        switch (hit.kind) {
        case ProbeHit::kNodeText:
            if (hit.node >= 0) {
                node = hit.node;
                r.digital = hit.digital ? 1 : 0;
            }
            break;
        case ProbeHit::kPart:
            // A two-pin part also supplies a node, that of its first pin, so it can be plotted
            // even when it is not accepted as a named part below.
            if (hit.pins.size() == 2) node = hit.pins[0].node;
            if (hit.type != 0 && hit.classCode != kProbeClassUnprobed) {
                r.partName = hit.partName;
                named = true;
                r.digital = hit.digitalKind;
                // A part is plotted by its name, so a node held from an earlier Shift click is
                // dropped.
                pendingNode_ = -1;
                if (hit.digitalKind == kDigitalPrimitive || hit.type == kProbeTypeMacro ||
                    hit.type == kProbeTypeSubckt) {
                    // AddChosen cuts the list back to index, which removes this click's record, so
                    // the function has to end here.
                    AddChosen(host, host.SelectPartVariables(hit), index);
                    return 0;
                }
                if (ProbesPinPairs(hit.modelType)) {
                    const ProbePinPair pair = FindNearestPinPair(hit.pins, at);
                    if (pair.nearPin >= 0)
                        SetProbePinLetters(r, hit.modelType, hit.pins[static_cast<size_t>(pair.nearPin)].name,
                                           hit.pins[static_cast<size_t>(pair.farPin)].name);
                }
            }
            break;
        case ProbeHit::kWire:
            node = hit.node;
            if (hit.digital) {
                r.digital = 1;
                pendingNode_ = -1;
            } else {
                r.digital = 0;
                if (shift && pendingNode_ == -1) {
                    pendingNode_ = node;
                    host.ShowStatus("");
                    return 0;
                }
            }
            break;
        case ProbeHit::kNothing: break;
        }
    }

    // PowerTerms gets null when no object was tested or found, and then offers the circuit totals.
    // The ids below are the Power and Energy entries of the caption tables, such as 16008 + 3 =
    // 16011 for Power; Y is checked before X.
    const ProbeHit* object = hitTested ? &hit : nullptr;
    if (r.yId == 16011 || r.yId == 16034 || r.yId == 16059) return PowerTerms(host, true, object, at, true);
    if (r.yId == 16010) return PowerTerms(host, true, object, at, false);
    if (r.xId == 16023 || r.xId == 16047 || r.xId == 16062) return PowerTerms(host, false, object, at, true);
    if (r.xId == 16022) return PowerTerms(host, false, object, at, false);

    int result = 0;
    state_ = kReplot;
    // A click with neither a node nor a name has nothing to plot. The idle state skips the run and
    // leads to the removal below.
    if (node == -1 && !named) {
        state_ = kIdle;
        result = 1;
    }
    r.node = node;
    // The node of the first click comes first. Shift on node 3 and then a click on node 5 gives
    // node 3 and secondNode 5.
    if (pendingNode_ != -1) {
        r.node = pendingNode_;
        r.secondNode = node;
    }
    if (state_ != kIdle) {
        result = WriteDataFile(host);
        if (result == 0) {
            pendingNode_ = -1;
            return 0;
        }
    }

    // Nothing hit, or the curve could not be plotted: it goes again.
    if (!Curves().empty()) Curves().pop_back();
    if (pendingNode_ != -1) {
        pendingNode_ = -1;
        host.ShowStatus("");
        host.ShowStatus(kProbeClickPrompt);
        return result;
    }
    // The pin's node could not be plotted, so the same click is tried once more on the object
    // under it. With usePins false, pinHit stays false and this cannot repeat.
    if (pinHit && usePins && result != 1) return OnClick(host, at, false, keys);
    state_ = kReplot;
    WriteDataFile(host);
    pendingNode_ = -1;
    return result;
}

namespace {

// Indexed by an id's offset in its range, so order and length must match the ranges in
// ProbeQuantityCaption. These 12 entries serve both 16008 to 16019 for Y and 16020 to 16031 for X.
const char* const kQuantityCaptions[] = {"Voltage",     "Current", "Energy",     "Power",   "Resistance", "Charge",
                                         "Capacitance", "Flux",    "Inductance", "B Field", "H Field",    "Time"};
const char* const kAcCaptions[] = {"Voltage", "Current", "Power", "Inoise", "Onoise", "Frequency"};
const char* const kDcCaptions[] = {"Voltage", "Current", "Power"};

bool pc_In(int id, int first, int last) { return id >= first && id <= last; }

}  // namespace

// Finds the caption by range: 16034 is 16034 - 16032 = 2 in the AC table, "Power". An id outside
// the ranges gives an empty string.
std::string ProbeQuantityCaption(int id) {
    if (pc_In(id, 16008, 16019)) return kQuantityCaptions[id - 16008];
    if (pc_In(id, 16020, 16031)) return kQuantityCaptions[id - 16020];
    if (pc_In(id, 16032, 16037)) return kAcCaptions[id - 16032];
    if (pc_In(id, 16045, 16050)) return kAcCaptions[id - 16045];
    if (pc_In(id, 16057, 16059)) return kDcCaptions[id - 16057];
    if (pc_In(id, 16060, 16062)) return kDcCaptions[id - 16060];
    return {};
}

char ProbeSession::CurrentLetter() const {
    return ProbeQuantityLetter(kind_, Row()[kProbeYSelection0], Row()[kProbeYFirst0]);
}

std::string ProbeSession::AxisCaption() const {
    return ProbeQuantityCaption(Row()[kProbeYSelection0]) + " vs. " + ProbeQuantityCaption(Row()[kProbeXSelection0]);
}

// Copies the X quantity of the first curve in the current plot group into the settings, so the
// next curve matches it. A group without curves leaves the setting alone.
void ProbeSession::SyncGroupX() {
    int32_t* row = settings_.rows[kind_];
    for (const ProbeCurve& c : Curves())
        if (c.plotGroup == row[kProbePlotGroup]) {
            row[kProbeXSelection0] = c.xId;
            return;
        }
}

// Stores the id in the selection slot whose range holds it and tells whether there was one. A
// range starting at 0 is treated as unused, and at most two slots are read per axis.
bool ProbeSession::TakeSelection(int id) {
    int32_t* row = settings_.rows[kind_];
    // Slot i of X: selection 4+i, first 7+i, last 9+i; of Y: 11+i, 14+i, 16+i.
    for (int slot = 0; slot < row[kProbeSlotCount] && slot < 2; ++slot)
        for (const int base : {kProbeXSelection0, kProbeYSelection0}) {
            const int first = row[base + 3 + slot], last = row[base + 5 + slot];
            if (first != 0 && pc_In(id, first, last)) {
                row[base + slot] = id;
                return true;
            }
        }
    return false;
}

// Carries out a menu command and returns false when the id is not a probe command. Scale, quantity
// and plot group choices only change the settings row; they do not redraw the curves already
// there.
bool ProbeSession::ExecuteCommand(ProbeHost& host, int id) {
    int32_t* row = settings_.rows[kind_];
    switch (id) {
    case kCmdProbeNewRun:
        NewRun(host);
        host.ClearPlot();
        return true;
    case kCmdProbeDeleteAll:
        if (state_ != kOff) {
            Curves().clear();
            host.ClearPlot();
        }
        return true;
    case kCmdProbeSeparate:
        row[kProbeSeparate] = row[kProbeSeparate] ? 0 : 1;
        state_ = kReplot;
        host.RunProbe(state_);
        return true;
    case kProbeOneCurve:
    case kProbeManyCurves:
        row[kProbeTrace] = id;
        if (id == kProbeManyCurves) SyncGroupX();
        return true;
    case kProbeSaveAll:
    case kProbeSaveVI: {
        row[kProbeSave] = id;
        saveMode_ = id == kProbeSaveAll ? 2 : 1;
        // Only a data file written in the other mode needs a new run.
        const int other = id == kProbeSaveAll ? 1 : 2;
        if (host.DataFileSaveMode() == other) NewRun(host);
        return true;
    }
    case kCmdProbeVerticalLinear: row[kProbeYScale] = 2; return true;
    case kCmdProbeVerticalLog: row[kProbeYScale] = 1; return true;
    case kCmdProbeHorizontalLinear: row[kProbeXScale] = 2; return true;
    case kCmdProbeHorizontalLog: row[kProbeXScale] = 1; return true;
    case kCmdProbeDeleteCurves: {
        if (Curves().empty()) return true;
        std::vector<std::string> texts;
        for (const ProbeCurve& c : Curves()) texts.push_back(c.yText.empty() ? c.builtY : c.yText);
        std::vector<int> chosen = host.ChooseCurvesToDelete(texts);
        if (chosen.empty()) return true;
        // Erasing from the highest index down keeps the remaining indexes valid. Choosing 0 and 2
        // of three curves erases 2, then 0, and leaves the old curve 1.
        std::sort(chosen.rbegin(), chosen.rend());
        for (const int i : chosen)
            if (i >= 0 && static_cast<size_t>(i) < Curves().size()) Curves().erase(Curves().begin() + i);
        if (Curves().empty()) {
            host.ClearPlot();
        } else {
            state_ = kReplot;
            host.RunProbe(state_);
        }
        state_ = kIdle;
        return true;
    }
    case kCmdProbeAddCurve: {
        // This must come before Add, as NewRun would clear the new record along with the others.
        if (host.SaveFileStale()) NewRun(host);
        const std::string text = host.AskExpression();
        if (text.empty()) return true;
        ProbeCurve& curve = set_.Add(settings_, kind_, false);
        curve.yText = text;
        state_ = kReplot;
        if (WriteDataFile(host) != 0) {
            // A text that cannot be plotted goes again.
            Curves().pop_back();
            state_ = kReplot;
            WriteDataFile(host);
        }
        return true;
    }
    case kCmdProbeSpace: {
        static constexpr int kVoltage[3] = {16008, 16032, 16057};
        int32_t& y = row[kProbeYSelection0];
        // Switches between voltage and the id after it, which is current. For kind 0, 16008
        // becomes 16009 and 16009 becomes 16008; another quantity such as 16011 goes to voltage.
        y = y == kVoltage[kind_] ? kVoltage[kind_] + 1 : kVoltage[kind_];
        return true;
    }
    default: break;
    }
    if (pc_In(id, kCmdProbeGroup1, kCmdProbeGroup9)) {
        // Maps the first group command to 1 and the ninth to 9.
        row[kProbePlotGroup] = id - (kCmdProbeGroup1 - 1);
        if (row[kProbeTrace] == kProbeManyCurves) SyncGroupX();
        return true;
    }
    return TakeSelection(id);
}

// Reports how a menu item should look without changing the session. A false result means the id
// was not recognized here, and enabled and checked then keep their defaults.
bool ProbeSession::CommandState(ProbeHost& host, int id, bool& enabled, bool& checked) const {
    const int32_t* row = Row();
    enabled = true;
    checked = false;
    switch (id) {
    case kCmdProbeNewRun:
    case kCmdProbeAddCurve: return true;
    case kCmdProbeDeleteCurves: enabled = !set_.Empty(); return true;
    case kCmdProbeDeleteAll: enabled = state_ != kOff && !set_.Empty(); return true;
    case kCmdProbeSeparate:
        enabled = host.MixedNodes();
        checked = row[kProbeSeparate] != 0;
        return true;
    case kProbeOneCurve:
    case kProbeManyCurves: checked = row[kProbeTrace] == id; return true;
    case kProbeSaveAll:
    case kProbeSaveVI: checked = row[kProbeSave] == id; return true;
    // A value other than 1 counts as linear, so exactly one of the linear and log items is
    // checked.
    case kCmdProbeVerticalLinear: checked = row[kProbeYScale] != 1; return true;
    case kCmdProbeVerticalLog: checked = row[kProbeYScale] == 1; return true;
    case kCmdProbeHorizontalLinear: checked = row[kProbeXScale] != 1; return true;
    case kCmdProbeHorizontalLog: checked = row[kProbeXScale] == 1; return true;
    default: break;
    }
    if (pc_In(id, kCmdProbeGroup1, kCmdProbeGroup9)) {
        checked = id == row[kProbePlotGroup] + (kCmdProbeGroup1 - 1);
        return true;
    }
    // Quantities beyond voltage and current need a data file that holds them.
    static constexpr int kFullOnlyY[3][2] = {{16010, 16018}, {16034, 16034}, {16059, 16059}};
    // Indexed by kind, with the first and last id that need the full file. For kind 0 this is
    // Energy to H Field, 16022 to 16030, which leaves Time at 16031 enabled in a voltage and
    // current file.
    static constexpr int kFullOnlyX[3][2] = {{16022, 16030}, {16047, 16047}, {16062, 16062}};
    for (int slot = 0; slot < row[kProbeSlotCount] && slot < 2; ++slot) {
        if (pc_In(id, row[kProbeYFirst0 + slot], row[kProbeYLast0 + slot])) {
            enabled = !(saveMode_ == 1 && pc_In(id, kFullOnlyY[kind_][0], kFullOnlyY[kind_][1]));
            checked = id == row[kProbeYSelection0] || id == row[kProbeYSelection1];
            return true;
        }
        if (pc_In(id, row[kProbeXFirst0 + slot], row[kProbeXLast0 + slot])) {
            // Every curve of a plot group shares the group's X.
            bool groupHasCurve = false;
            for (const ProbeCurve& c : set_.Items()) groupHasCurve = groupHasCurve || c.plotGroup == row[kProbePlotGroup];
            enabled = !(row[kProbeTrace] == kProbeManyCurves && groupHasCurve) &&
                      !(saveMode_ == 1 && pc_In(id, kFullOnlyX[kind_][0], kFullOnlyX[kind_][1]));
            checked = id == row[kProbeXSelection0] || id == row[kProbeXSelection1];
            return true;
        }
    }
    return false;
}

void ProbeSession::AddChosen(ProbeHost& host, const std::vector<std::string>& texts, size_t previous) {
    // The record the click added gives way to one per chosen text.
    Curves().resize(previous);
    if (texts.empty()) return;
    for (const std::string& text : texts) AddCurveText(text, 1);
    Replot(host, false, previous);
}

bool ProbeSession::IsNoiseProbe() const {
    const int32_t* row = Row();
    if (kind_ != 1) return false;
    const int x = row[kProbeXSelection0], y = row[kProbeYSelection0];
    return x == 16048 || x == 16049 || y == 16035 || y == 16036;
}

// Handles a click on a word in the circuit text. A part word plots variables of that part; another
// word must match the node name of one of the part's pins, ignoring case. For noise neither is
// looked up, and the click plots directly.
void ProbeSession::OnTextClick(ProbeHost& host, const std::string& partWord, const std::string& clickedWord,
                               bool isPartWord, int keys) {
    const bool noise = IsNoiseProbe();
    ProbeHit part;
    const ProbePin* pin = nullptr;
    bool found = false;
    bool go = true;
    if (!noise) {
        found = host.FindPart(partWord, part);
        go = found;
        if (found && !isPartWord) {
            for (const ProbePin& p : part.pins)
                if (CompareNoCase(p.nodeName.c_str(), clickedWord.c_str()) == 0) {
                    pin = &p;
                    break;
                }
            go = pin != nullptr;
            if (pin && (keys & kProbeKeyShift) && pendingNode_ == -1 && !pin->digital) {
                // Unlike OnClick, no record has been added yet. The next click adds one and joins
                // the two nodes in it.
                pendingNode_ = pin->node;
                host.ShowStatus("");
                return;
            }
        }
    }
    if (go) {
        if (host.SaveFileStale()) NewRun(host);
        set_.Add(settings_, kind_, (keys & kProbeKeyCtrl) != 0);
        const size_t index = Curves().size() - 1;
        if (found && isPartWord) {
            if (pendingNode_ != -1) {
                Curves().pop_back();
            } else if (part.digitalKind == kDigitalPrimitive || part.type == kProbeTypeMacro ||
                       part.type == kProbeTypeSubckt) {
                AddChosen(host, host.SelectPartVariables(part), index);
            } else {
                std::vector<std::string> items = host.DeviceVariables(part, CurrentLetter());
                // The choice is offered only for more than one variable. An empty list makes
                // AddChosen just remove the record added above.
                if (items.size() > 1) items = host.ChooseVariables(items);
                AddChosen(host, items, index);
            }
        } else {
            ProbeCurve& r = Curves()[index];
            r.digital = pin && pin->digital ? 1 : 0;
            // The pin is null here only for a noise curve, which needs no node.
            if (pin) {
                r.node = pin->node;
                if (pendingNode_ != -1) {
                    r.node = pendingNode_;
                    r.secondNode = pin->node;
                }
            }
            state_ = kReplot;
            if (WriteDataFile(host) != 0) {
                Curves().pop_back();
                state_ = kReplot;
                WriteDataFile(host);
            }
        }
    }
    // Whether or not a curve was plotted, a held node does not outlast this click; only the Shift
    // return above keeps it.
    pendingNode_ = -1;
    host.ShowStatus("");
    host.ShowStatus(kProbeClickPrompt);
}
