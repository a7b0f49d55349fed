// Probe clicks: which curve a click on the schematic asks for in probe mode.
// The geometry of a click between two pins of a part, and the click itself
// over the small view of the schematic and of the probe run that the window
// layer supplies (`ProbeHost`), so the whole decision runs headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "multirun/probe.h"
#include "platform/types.h"

// Squared distance from the click to the line through pins a and b, or 1e30
// when the click does not lie beside the segment. `nearerEnd` is 1 when the
// click is nearer a, else 2.
double ProbePinPairDistance(platform::Point a, platform::Point b, platform::Point click, int& nearerEnd);

struct ProbePin {
    platform::Point at;
    std::string name;    // "Base", "A+"
    bool extra = false;  // marked with an extra text by its definition: not probed
    int node = -1;
    bool digital = false;
    std::string nodeName{};  // the first name of its node
};

// The pin pair of a part whose segment passes nearest the click: `nearPin`
// the pin nearer the click, -1 when no pair qualifies or the click lies more
// than 4 units outside the box of the part's pins.
struct ProbePinPair {
    int nearPin = -1;
    int farPin = -1;
};
ProbePinPair FindNearestPinPair(const std::vector<ProbePin>& pins, platform::Point click);

// Model types whose parts are probed between two pins.
enum ProbeModelType : int {
    kProbeModelNpn = 2,
    kProbeModelNmos = 3,
    kProbeModelNjf = 4,
    kProbeModelTrn = 7,
    kProbeModelGasfet = 9,
    kProbeModelPnp = 15,
    kProbeModelPmos = 16,
    kProbeModelPjf = 17,
};
bool ProbesPinPairs(int modelType);
// The record's pin letters from the pair's pin names: the two first letters,
// or for a transmission line the port letter and its sign ("A+" gives A, +).
void SetProbePinLetters(ProbeCurve& curve, int modelType, const std::string& nearName, const std::string& farName);

// What the hit test of the schematic found under a click.
struct ProbeHit {
    enum Kind { kNothing, kNodeText, kPart, kWire } kind = kNothing;
    int node = -1;         // node text, wire: its node (-1 a node text names no node)
    bool digital = false;  // node text, wire: a digital node
    // Part:
    std::string partName;  // its PART text
    int type = 0;          // component type number (22 Macro, 49 Subckt)
    int classCode = 0;     // 8400: ground, jumpers and ties
    int digitalKind = 0;   // ComponentDigitalKind of its type
    int modelType = 0;
    uint32_t operandMask = 0;
    std::vector<ProbePin> pins;
};
constexpr int kProbeTypeMacro = 22;
constexpr int kProbeTypeSubckt = 49;
constexpr int kProbeClassUnprobed = 8400;

constexpr int kProbeKeyShift = 4;
constexpr int kProbeKeyCtrl = 8;

// What a probe click needs of the schematic window and of the probe run.
// Implemented by the owner of the analysis window.
class ProbeHost {
public:
    virtual ~ProbeHost() = default;
    // The node of a pin lying exactly at the point, -1 none.
    virtual int PinNodeAt(platform::Point at, bool& digital) = 0;
    virtual ProbeHit HitTest(platform::Point at, int optionBits) = 0;
    // The circuit changed since the probe data file was written.
    virtual bool SaveFileStale() = 0;
    // The circuit has no analog node (the placeholder curve is then digital).
    virtual bool NoAnalogNodes() = 0;
    // Runs the probe analysis for the state (1 write the data file, 3
    // re-plot the records from it): 0 or the failure's code (reported).
    virtual int RunProbe(int state) = 0;
    // The status bar's message pane.
    virtual void ShowStatus(const std::string& text) = 0;
    // The "Select Variables" list of a part that holds parts: the chosen
    // curve texts, none on Cancel.
    virtual std::vector<std::string> SelectPartVariables(const ProbeHit& part) = 0;
    // The Power (Energy) dialog at the click: the chosen texts, none on Cancel.
    virtual std::vector<std::string> ChoosePowerTexts(const std::string& title, const std::vector<std::string>& texts,
                                                      platform::Point at) = 0;
    // The save mode the existing data file was written in (2 all quantities,
    // 1 voltages and currents only, 0 none).
    virtual int DataFileSaveMode() = 0;
    // The compiled circuit has both analog and digital nodes.
    virtual bool MixedNodes() = 0;
    // The plot's curves and their data cleared, the view erased.
    virtual void ClearPlot() = 0;
    // The Add Expression dialog: the typed text, empty on Cancel.
    virtual std::string AskExpression() = 0;
    // The part a text page's statement names (its pins with their node names).
    virtual bool FindPart(const std::string& name, ProbeHit& part) = 0;
    // The device quantities of a part for the Vertical letter ("VBE(Q1)",
    // in AC wrapped in the Vertical function, "DB(VBE(Q1))").
    virtual std::vector<std::string> DeviceVariables(const ProbeHit& part, char letter) = 0;
    // The "Select Variables" list of device quantities: the chosen texts.
    virtual std::vector<std::string> ChooseVariables(const std::vector<std::string>& texts) = 0;
    // The Delete Curves list: the chosen indices, none on Cancel.
    virtual std::vector<int> ChooseCurvesToDelete(const std::vector<std::string>& yTexts) = 0;
};

// The menu caption of a quantity id of either axis ("Voltage", "B Field",
// "Onoise"); empty for any other id.
std::string ProbeQuantityCaption(int id);

// The probe mode of one analysis: its curve records, its state and the node
// a Shift click left pending.
class ProbeSession {
public:
    enum State : int { kOff = 0, kWriteFile = 1, kReplot = 3, kNewRun = 4, kIdle = 5 };

    ProbeSession(ProbeSettings& settings, int kind) : settings_(settings), kind_(kind) {}
    std::vector<ProbeCurve>& Curves() { return set_.Curves(); }
    int State() const { return state_; }
    int PendingNode() const { return pendingNode_; }

    // The data file cycle as the state asks: 0 or the run's code. State 5 after.
    int WriteDataFile(ProbeHost& host);
    // Simulates again for a new data file; the curves are dropped.
    void NewRun(ProbeHost& host);
    // The data file written again (new limits), the curves kept and plotted from it.
    void Rewrite(ProbeHost& host);
    // Appends a record whose X (axis 0) or Y (axis 1) text is given.
    void AddCurveText(const std::string& text, int axis);
    // Re-plots; when that (or the caller's adding) failed, the records are cut
    // back to `previous` and the window re-plotted with the curves it had.
    void Replot(ProbeHost& host, bool failed, size_t previous);

    // The X and Y expression texts of the plot curves, one per record, as a
    // run plots them: a record's own texts, else those built from its
    // quantities (and kept by the record from then on); every curve of a plot
    // group takes the X text of the group's first curve. In state 1 each
    // record is the placeholder V(1) (D(1)) against T (F in AC). With
    // `toggle`, a last record asking again for a shown curve takes both away.
    struct PlotCurve {
        std::string xText, yText;
        int plotGroup = 1;
        int curveId = 0;
        bool digital = false;
    };
    std::vector<PlotCurve> BuildPlotCurves(const ProbeTextContext& context, bool toggle);

    // The letter of the selected Vertical quantity (the probe cursor shows it).
    char CurrentLetter() const;
    // "Voltage vs. Time": the Vertical and Horizontal selections.
    std::string AxisCaption() const;
    // 2 when the next data file holds all quantities, 1 voltages and currents.
    int SaveMode() const { return saveMode_; }
    // A command of the Probe, Vertical and Horizontal menus (or F2, Space):
    // true when probe mode took it.
    bool ExecuteCommand(ProbeHost& host, int id);
    // Enabled and checked state of such an item: false when it is none of them.
    bool CommandState(ProbeHost& host, int id, bool& enabled, bool& checked) const;

    // An AC probe of Inoise or Onoise on either axis.
    bool IsNoiseProbe() const;

    // A left click on a text page's word: `partWord` the statement's first
    // word, `clickedWord` the word under the cursor (a node name, or the part
    // word itself, which lists the part's variables).
    void OnTextClick(ProbeHost& host, const std::string& partWord, const std::string& clickedWord, bool isPartWord,
                     int keys);

    // A left click on the schematic at `at` (circuit coordinates) with the
    // Shift and Ctrl bits in `keys`: 0, or the code of a failed plot.
    int OnClick(ProbeHost& host, platform::Point at, bool usePins, int keys);

private:
    const int32_t* Row() const { return settings_.rows[kind_]; }
    int PowerTerms(ProbeHost& host, bool vertical, const ProbeHit* hit, platform::Point at, bool power);

    bool TakeSelection(int id);
    void AddChosen(ProbeHost& host, const std::vector<std::string>& texts, size_t previous);
    void SyncGroupX();

    ProbeSettings& settings_;
    int kind_;
    ProbeCurveSet set_;
    int state_ = kWriteFile;
    int pendingNode_ = -1;
    int saveMode_ = 1;
};

// Command ids of probe mode.
enum ProbeCommandId : int {
    kCmdProbeNewRun = 16000,
    kCmdProbeDeleteAll = 16002,
    kCmdProbeSeparate = 16003,
    kCmdProbeDeleteCurves = 16088,
    kCmdProbeAddCurve = 16089,
    kCmdProbeVerticalLinear = 16063,
    kCmdProbeVerticalLog = 16064,
    kCmdProbeHorizontalLinear = 16065,
    kCmdProbeHorizontalLog = 16066,
    kCmdProbeGroup1 = 16078,
    kCmdProbeGroup9 = 16086,
    kCmdProbeSpace = 17672,
};

// The status text a probe click leaves: "Click on a node or a part."
extern const char* const kProbeClickPrompt;
