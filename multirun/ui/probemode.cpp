/*
 * Connects probe sessions to the program's windows, menus and analysis runs. Schematic clicks,
 * text-page clicks, menu commands and changed limits find the probing plot, build a short-lived
 * pm_Host for it and call its ProbeSession, which decides what to plot and calls back through the
 * host for hit tests, dialogs and runs. Sessions are kept in pm_probeCurves by document, so curve
 * records outlive the host. A nonzero CG2DDoc::ProbeMode marks a plot as probing, and
 * RunState().running makes the handlers refuse work during a run. InstallProbeMode must register
 * the three ports before clicks, curve texts or changed limits arrive here.
 */
#include "multirun/ui/probemode.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include "analysis/ui/limitsdlg.h"
#include "analysis/start.h"
#include "compiler/compiled.h"
#include "compiler/partquantities.h"
#include "core/chars.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "multirun/ui/dynamic.h"
#include "multirun/probe.h"
#include "multirun/ui/probeclick.h"
#include "platform/draw.h"
#include "platform/menu.h"
#include "plots/g2ddoc.h"
#include "plots/probeport.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/objecthit.h"
#include "schematic/pagedraw.h"
#include "schematic/paint.h"
#include "schematic/probeclicks.h"
#include "shell/ui/app.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"
#include "shell/ui/smalldlgs.h"

namespace {

// The probe sessions of the analysis documents.
class pm_ProbeCurves final : public ProbeCurvePort {
public:
    // Supplies the plot's expression texts from the session's records. Toggling is on, so asking
    // for a shown curve a second time removes it here, while the texts are being built.
    std::vector<ProbePlotText> ProbeCurveTexts(CG2DDoc& document) override {
        ProbeTextContext context;
        context.kind = document.RunningKind;
        const CCTDoc* circuit = document.Circuit();
        // Captures the circuit pointer by value; the context is used only within this call.
        context.nodeName = [circuit](int node, bool digital) -> std::string {
            return GetFirstNodeName(circuit, node, 0, digital ? 1 : 0, 0);
        };
        std::vector<ProbePlotText> texts;
        for (const ProbeSession::PlotCurve& c : Session(document).BuildPlotCurves(context, true))
            texts.push_back({c.xText, c.yText, c.plotGroup, c.curveId});
        return texts;
    }
    // Returns the document's session, creating it on first use. The kind is fixed at that moment:
    // a later call computes a kind again, but an existing session keeps the one it was built with.
    ProbeSession& Session(CG2DDoc& document) {
        // Indexing inserts an empty pointer for a new document, and the reference lets the line
        // below fill that same entry.
        std::unique_ptr<ProbeSession>& session = sessions_[&document];
        const analysis::AnalysisSession* open = document.Analysis();
        const int running = open ? open->kind : document.RunningKind;
        // The kind indexes the settings rows, so a value outside 0 to 2 becomes 0. With no open
        // analysis and a RunningKind of -1, for instance, the session uses row 0.
        const int kind = running >= 0 && running < 3 ? running : 0;
        if (!session) session = std::make_unique<ProbeSession>(ProbeSettingsTable(), kind);
        return *session;
    }
    // The map is keyed by address, so an entry left behind by a destroyed document would be handed
    // to a new one allocated at the same place. Erasing it also destroys the session and its curve
    // records.
    void Forget(CG2DDoc& document) { sessions_.erase(&document); }

    // Copies a record's settings onto the plot curve with the same index. The plot group and
    // hidden flag are always copied, the style only once one was stored, and the scales only once
    // StoreCurveScales has run; otherwise the curve keeps its own.
    void LoadCurveSettings(CG2DDoc& document, int index, PlotCurve& curve) override {
        const ProbeCurve* record = Record(document, index);
        if (!record) return;
        curve.PlotNumber = record->plotGroup;
        curve.Hidden = record->hidden;
        if (record->styled) curve.Style = record->style;
        if (!record->scales.stored) return;
        const ProbeCurve::Scales& s = record->scales;
        for (int a = 0; a < 2; ++a) {
            curve.ScaleFormat[a] = s.scaleFormat[a];
            curve.ValueFormat[a] = s.valueFormat[a];
            curve.ProbeAutoScale[a] = s.autoScale[a];
            // An empty range would draw nothing: the run's fit stays.
            if (s.low[a] != s.high[a]) {
                curve.RangeLow[a] = s.low[a];
                curve.RangeHigh[a] = s.high[a];
            }
            // The grid pairs with GridStep and the bold grid with MinorStep, the same pairing
            // StoreCurveScales uses. Change both together or the values swap on the next plot.
            curve.GridStep[a] = s.grid[a];
            curve.MinorStep[a] = s.boldGrid[a];
            curve.AxisLinear[a] = s.linear[a];
        }
        curve.SmithScaleText.clear();
    }
    // Saves the curve's group, visibility and texts in its record. BuildPlotCurves prefers a
    // record's own texts to those built from its quantities, so an edited expression survives the
    // next run.
    void StoreCurvePlot(CG2DDoc& document, int index, const PlotCurve& curve) override {
        ProbeCurve* record = Record(document, index);
        if (!record) return;
        record->plotGroup = curve.PlotNumber;
        record->hidden = curve.Hidden;
        record->xText = curve.ExprText[kAxisX];
        record->yText = curve.ExprText[kAxisY];
    }
    // Saves both axes and marks them as stored, which is what lets LoadCurveSettings apply them. A
    // range with equal ends is stored as it is and ignored on loading.
    void StoreCurveScales(CG2DDoc& document, int index, const PlotCurve& curve) override {
        ProbeCurve* record = Record(document, index);
        if (!record) return;
        ProbeCurve::Scales& s = record->scales;
        s.stored = true;
        for (int a = 0; a < 2; ++a) {
            s.scaleFormat[a] = curve.ScaleFormat[a];
            s.valueFormat[a] = curve.ValueFormat[a];
            s.autoScale[a] = curve.ProbeAutoScale[a];
            s.low[a] = curve.RangeLow[a];
            s.high[a] = curve.RangeHigh[a];
            s.grid[a] = curve.GridStep[a];
            s.boldGrid[a] = curve.MinorStep[a];
            s.linear[a] = curve.AxisLinear[a];
        }
    }
    void StoreCurveStyle(CG2DDoc& document, int index, const CurveStyle& style) override {
        ProbeCurve* record = Record(document, index);
        if (!record) return;
        record->style = style;
        // Without this flag LoadCurveSettings would leave the curve's own style in place.
        record->styled = true;
    }
    // Defined further down, because it needs the complete pm_Host class.
    int Replot(CG2DDoc& document) override;

private:
    // Bounds-checked access to a record, null when the index has none. The pointer goes into a
    // vector, so it must not be kept across anything that adds or removes curves.
    ProbeCurve* Record(CG2DDoc& document, int index) {
        std::vector<ProbeCurve>& records = Session(document).Curves();
        return index >= 0 && static_cast<size_t>(index) < records.size() ? &records[static_cast<size_t>(index)] : nullptr;
    }
    // Owns the sessions. Each is held by pointer, so references from Session stay valid while
    // other documents come and go, until Forget.
    std::map<CG2DDoc*, std::unique_ptr<ProbeSession>> sessions_;
};

pm_ProbeCurves pm_probeCurves;

}  // namespace

// Never fails: a document without a session gets one. The reference is valid until
// ForgetProbeSession.
ProbeSession& ProbeSessionOf(CG2DDoc& document) { return pm_probeCurves.Session(document); }

void ForgetProbeSession(CG2DDoc& document) { pm_probeCurves.Forget(document); }

namespace {

// pm_RemoveMenus finds the popups by these exact texts, ampersands included, so the menus must be
// inserted under the same strings.
constexpr const char* kProbeMenuTitles[3] = {"&Probe", "&Vertical", "&Horizontal"};
// After File, Edit, Windows, Options and the analysis's own three menus.
constexpr int kProbeMenuPosition = 7;

constexpr int kPowerDialogTemplate = 15800;
constexpr int kAddExpressionTemplate = 16089;
constexpr int kAddExpressionField = 115;
constexpr int kSelectNodesTemplate = 16087;
constexpr int kSelectVariablesTemplate = 16090;

// The kind of the plot's analysis as it is now, clamped as in Session so that it can index the
// three settings rows.
int pm_Kind(const CG2DDoc& plot) {
    const analysis::AnalysisSession* open = plot.Analysis();
    const int kind = open ? open->kind : plot.RunningKind;
    return kind >= 0 && kind < 3 ? kind : 0;
}

// The plot of the shown analysis, or null when no analysis is shown, it has no plot document or it
// is not in probe mode. The handlers use this as their test for probing.
CG2DDoc* pm_ProbingDocument() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    CG2DDoc* plot = open ? AnalysisDocumentOf(open->document) : nullptr;
    return plot && plot->ProbeMode != 0 ? plot : nullptr;
}

// In probe mode the run-state pane names the axes ("Voltage vs. Time").
void pm_RefreshRunStateText() {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    main->UpdateRunStateText();
    // While a run is going the text set by UpdateRunStateText stays; the axis caption replaces it
    // only when idle.
    if (CG2DDoc* plot = pm_ProbingDocument(); plot && !RunState().running)
        main->SetRunStateText(ProbeSessionOf(*plot).AxisCaption().c_str());
}

// Shows a selection list and returns the entries of `texts` at the chosen positions, so `items`
// and `texts` must run parallel. If the item "Base\tOUT" is at position 0 and texts[0] is
// "V(OUT)", choosing it returns "V(OUT)". An empty list returns nothing without opening a dialog,
// just as Cancel does.
std::vector<std::string> pm_Choose(unsigned templateId, const std::string& title,
                                   const std::vector<std::string>& items, const std::vector<std::string>& texts,
                                   int initial, unsigned flags) {
    if (items.empty()) return {};
    CListSelectDlg dialog(GetMainFrame(), templateId);
    dialog.title = title;
    dialog.items = items;
    dialog.initialSelection = initial;
    // The loop below reads the selection as positions in the list, so this flag must be set
    // whatever the caller passes.
    dialog.flags = flags | kListSelectReportPositions;
    std::vector<std::string> chosen;
    if (dialog.DoModal() != platform::dlgid::Ok) return chosen;
    for (int i = 0; i < dialog.selectionCount; ++i) {
        const int at = dialog.selection[i];
        // A position with no matching text is skipped.
        if (at >= 0 && static_cast<size_t>(at) < texts.size()) chosen.push_back(texts[static_cast<size_t>(at)]);
    }
    return chosen;
}

// The Add Expression dialog: one expression field.
class CAddExpressionDlg final : public CDialog2 {
public:
    // Keeps a reference to the caller's string, which must outlive the dialog. The description is
    // built in code here rather than loaded, and its field id must match the one OnInitDialog and
    // OnOK use.
    explicit CAddExpressionDlg(std::string& text)
        : CDialog2(kAddExpressionTemplate, &position_, GetMainFrame()), text_(text) {
        using platform::ControlDesc;
        using platform::ControlKind;
        platform::DialogDesc desc;
        desc.caption = "Add Expression";
        desc.cx = 240;
        desc.cy = 66;
        desc.controls.push_back(ControlDesc{ControlKind::Static, -1,
                                            "Enter an expression, or click the right mouse button in the edit field.",
                                            7, 7, 226, 8, 0});
        desc.controls.push_back(ControlDesc{ControlKind::Edit, kAddExpressionField, "", 7, 20, 226, 12, 0});
        desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 60, 44, 50, 14, 0});
        desc.controls.push_back(
            ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 130, 44, 50, 14, 0});
        SetDescription(std::move(desc));
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        SetText(kAddExpressionField, text_);
        FocusControl(kAddExpressionField);
        return false;
    }
    void OnOK() override {
        // The field is read before the base class ends the dialog. Cancel does not come through
        // here, so the caller's string then stays unchanged.
        text_ = GetText(kAddExpressionField);
        CDialog2::OnOK();
    }

private:
    // Shared by all instances, and static so that its address can be given to the base class
    // before this object's members exist.
    static platform::Point position_;
    std::string& text_;
};
platform::Point CAddExpressionDlg::position_{};

// A part of the schematic as a probe click sees it.
ProbeHit pm_PartHit(const SchematicObject& o) {
    // The caller must have checked that the object has a definition. Node names are not filled in
    // here; FindPart adds them where they are needed.
    ProbeHit hit;
    hit.kind = ProbeHit::kPart;
    const ComponentDef* def = o.definition;
    if (const char* name = GetAttributeText(&o, kAttrPart)) hit.partName = name;
    hit.type = def->type;
    hit.classCode = def->ClassCode();
    // A definition without a type row leaves the digital kind, model type and operand mask at 0.
    if (const ComponentType* row = def->TypeRow()) {
        hit.digitalKind = row->digital;
        hit.modelType = row->modelType;
        hit.operandMask = row->deviceBits;
    }
    const std::vector<SchPoint> points = GetConnectionPoints(&o);
    // Stops at the shorter of the two counts, since connection points beyond the definition's pins
    // have no name to ask for.
    for (size_t i = 0; i < points.size() && static_cast<int>(i) < def->pinCount; ++i) {
        const int pin = static_cast<int>(i);
        ProbePin p;
        // Connection points are in grid steps and clicks in circuit units, so the points are
        // scaled before the two are compared.
        p.at = {points[i].x * kGridUnit, points[i].y * kGridUnit};
        char buffer[kPinNameSize] = {};
        p.name = def->GetPinName(pin, buffer, sizeof buffer);
        p.extra = def->PinHasExtraText(pin);
        // A pin without an assigned node number gets -1, which the users of the hit treat as
        // unconnected.
        p.node = pin < o.pinCount && o.pinNodes ? o.pinNodes[pin] : -1;
        p.digital = IsDigitalPin(&o, pin) != 0;
        hit.pins.push_back(std::move(p));
    }
    return hit;
}

// Leaves out objects that are not components, type 0, and the class that holds ground, jumpers and
// ties.
bool pm_Probed(const SchematicObject& o) {
    return o.IsComponent() && o.definition && o.definition->type != 0 &&
           o.definition->ClassCode() != kProbeClassUnprobed;
}

// The schematic and the probe run of one analysis, for one click or command.
class pm_Host final : public ProbeHost {
public:
    // A view is given only for a click on the schematic. Commands and text clicks pass null and
    // page 0, and HitTest then finds nothing.
    pm_Host(CG2DDoc& plot, CCirView* view, int page) : plot_(plot), view_(view), page_(page) {}

    int PinNodeAt(platform::Point at, bool& digital) override {
        CCirDoc* doc = Schematic();
        digital = false;
        if (!doc) return -1;
        // A click within a quarter grid of a pin is on it.
        constexpr int kNear = kGridUnit / 4;
        // Walks the objects in pool order, and the first pin in reach ends the search. Where
        // several pins meet at one point, the earliest object in the pool answers.
        for (PoolItem* i = doc->objects.first; i; i = i->next) {
            // Tested before the cast, so a dead item is never read as a schematic object.
            if (i->type == kPoolItemDead) continue;
            const auto& o = *static_cast<const SchematicObject*>(i);
            if (o.page != page_ || !pm_Probed(o)) continue;
            const std::vector<SchPoint> points = GetConnectionPoints(&o);
            for (size_t k = 0; k < points.size(); ++k) {
                const int pin = static_cast<int>(k);
                // Pins marked with an extra text are not probed. The index is checked first,
                // because an object can have more connection points than its definition has pins.
                if (pin < o.definition->pinCount && o.definition->PinHasExtraText(pin)) continue;
                // The reach is a square around the pin, tested on each axis separately; a click
                // exactly kNear away still counts.
                if (std::abs(points[k].x * kGridUnit - at.x) > kNear || std::abs(points[k].y * kGridUnit - at.y) > kNear)
                    continue;
                digital = IsDigitalPin(&o, pin) != 0;
                // A pin without a node number returns -1 at once, the same answer as no pin at
                // all; the search does not go on to another pin.
                return pin < o.pinCount && o.pinNodes ? o.pinNodes[pin] : -1;
            }
        }
        return -1;
    }
    // Node text is considered first, then a wire, then a component; anything else leaves the kind
    // at kNothing. The option bits are not used.
    ProbeHit HitTest(platform::Point at, int) override {
        ProbeHit hit;
        CCirDoc* doc = Schematic();
        if (!doc || !view_) return hit;
        // The hit test takes a draw context, and this small image provides one without drawing on
        // the window.
        platform::Image scratch(4, 4);
        auto surface = platform::CreateImageSurface(scratch);
        CDrawContext dc(surface.get());
        const ObjectHit found = ObjectAtCircuitPoint(*doc, dc, page_, at, 1.0, false, kHitSkipGraphics);
        if (found.gridText) {
            // A text that names no node ends the test as a click on nothing.
            if (found.gridText->node < 0) return hit;
            hit.kind = ProbeHit::kNodeText;
            hit.node = found.gridText->node;
        } else if (found.object && found.object->IsWire()) {
            hit.kind = ProbeHit::kWire;
            hit.node = found.object->wireNode;
        } else if (found.object && found.object->IsComponent() && found.object->definition) {
            hit = pm_PartHit(*found.object);
        }
        return hit;
    }
    // Every re-plot simulates again, so the data are never out of date.
    bool SaveFileStale() override { return false; }
    // False as well when the circuit has not been compiled, so the placeholder curve is then taken
    // as analog.
    bool NoAnalogNodes() override {
        const CompiledCircuit* compiled = FindCompiledCircuit(plot_.Circuit());
        return compiled && compiled->analogNodeCount == 0;
    }
    bool MixedNodes() override {
        const CompiledCircuit* compiled = FindCompiledCircuit(plot_.Circuit());
        return compiled && compiled->analogNodeCount > 0 && compiled->digitalNodeCount > 0;
    }
    // The code of the last run. NewRun and Rewrite return nothing and Replot's result is not
    // passed on, so callers read it here. It stays 0 when the session did not run anything.
    int lastResult = 0;
    // Runs the open analysis with ProbeMode set to the requested state, then puts it in kIdle
    // whatever the result. kIdle is nonzero, so the plot still counts as probing after a failure.
    int RunProbe(int state) override {
        CCTDoc* circuit = plot_.Circuit();
        plot_.ProbeMode = state;
        RunStateValues& run = RunState();
        // Set before the refresh so the pane shows the run's text, and cleared before the second
        // refresh so the axis caption returns. While it is set, clicks, commands and limit changes
        // are refused.
        run.running = true;
        pm_RefreshRunStateText();
        const int rc = RunOpenAnalysis(circuit);
        run.running = false;
        // The placeholder of a data run is not shown.
        if (state == ProbeSession::kWriteFile) plot_.ClearCurves();
        plot_.ProbeMode = ProbeSession::kIdle;
        pm_RefreshRunStateText();
        if (plot_.PlotView) plot_.PlotView->RepaintView();
        // kResultShown means the user has already seen a message; reporting it again would show a
        // second one.
        if (rc && rc != kResultShown) Reporter().Report(Message(rc));
        lastResult = rc;
        return rc;
    }
    void ShowStatus(const std::string& text) override {
        if (CMainFrame* main = GetMainFrame()) main->SetStatusText(text.c_str());
    }
    // Offers the nodes of the part's pins. A pin named "Base" on analog node OUT is listed as
    // "Base\tOUT" and gives "V(OUT)"; a digital pin gives "D(OUT)". Pins without a node or a node
    // name are skipped in both lists, which keeps them parallel.
    std::vector<std::string> SelectPartVariables(const ProbeHit& part) override {
        std::vector<std::string> items, texts;
        const CCTDoc* circuit = plot_.Circuit();
        for (const ProbePin& pin : part.pins) {
            if (pin.node < 0) continue;
            const char* name = GetFirstNodeName(circuit, pin.node, 0, pin.digital ? 1 : 0, 0);
            if (!name || !*name) continue;
            items.push_back(pin.name + "\t" + name);
            texts.push_back(std::string(pin.digital ? "D(" : "V(") + name + ")");
        }
        return pm_Choose(kSelectNodesTemplate, "Select Variables", items, texts, -1, kListSelectTwoColumns);
    }
    std::vector<std::string> ChoosePowerTexts(const std::string& title, const std::vector<std::string>& texts,
                                              platform::Point) override {
        return pm_Choose(kPowerDialogTemplate, title, texts, texts, -1, 0);
    }
    // 0 tells the session that no data file exists, in line with every re-plot being a new
    // simulation.
    int DataFileSaveMode() override { return 0; }
    void ClearPlot() override {
        plot_.ClearCurves();
        if (plot_.PlotView) plot_.PlotView->RepaintView();
    }
    // An empty text confirmed with OK looks the same to the session as Cancel.
    std::string AskExpression() override {
        std::string text;
        CAddExpressionDlg dialog(text);
        return dialog.DoModal() == platform::dlgid::Ok ? text : std::string();
    }
    // A part of the schematic by its PART text, else the part the clicked
    // statement of a text page names, its pins being the words that name nodes.
    bool FindPart(const std::string& name, ProbeHit& part) override {
        const CCTDoc* circuit = plot_.Circuit();
        if (CCirDoc* doc = Schematic())
            for (PoolItem* i = doc->objects.first; i; i = i->next) {
                if (i->type == kPoolItemDead) continue;
                const auto& o = *static_cast<const SchematicObject*>(i);
                if (!o.IsComponent() || !o.definition) continue;
                const char* partName = GetAttributeText(&o, kAttrPart);
                if (partName && CompareNoCase(partName, name.c_str()) == 0) {
                    part = pm_PartHit(o);
                    // pm_PartHit leaves the node names empty, so they are looked up here. A pin
                    // whose node has no name keeps an empty one.
                    for (ProbePin& pin : part.pins)
                        if (pin.node >= 0)
                            if (const char* node = GetFirstNodeName(circuit, pin.node, 0, pin.digital ? 1 : 0, 0))
                                pin.nodeName = node;
                    return true;
                }
            }
        // With no drawn part found, only the clicked statement can answer, and only if its first
        // word is the name asked for. Hosts made for schematic clicks and commands have no
        // statement.
        if (!statement_ || statement_->empty() || CompareNoCase((*statement_)[0].c_str(), name.c_str()) != 0)
            return false;
        part = ProbeHit{};
        part.kind = ProbeHit::kPart;
        part.partName = name;
        // Starts at 1 because word 0 is the part itself. In "R1 in out 1k", where IN and OUT are
        // nodes, the result has two pins and "1k" is passed over because it names no node.
        for (size_t k = 1; k < statement_->size(); ++k) {
            // The lookup uses an upper-case copy, while the pin keeps the spelling of the
            // statement.
            std::string upper = (*statement_)[k];
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const int node = FindNodeNumber(circuit, upper.c_str(), 0, -1);
            if (node < 0) continue;
            ProbePin pin;
            pin.node = node;
            pin.nodeName = (*statement_)[k];
            part.pins.push_back(std::move(pin));
        }
        return true;
    }
    // The words of the text-page statement a click fell in.
    void SetStatement(const std::vector<std::string>* words) { statement_ = words; }
    // The expression language's quantities of the letter that apply to the
    // part's type; in AC each is wrapped in the Vertical function.
    std::vector<std::string> DeviceVariables(const ProbeHit& part, char letter) override {
        const int kind = pm_Kind(plot_);
        const int32_t* row = ProbeSettingsTable().rows[kind];
        // The function is the one selected now in the Vertical menu, read from the settings row of
        // this kind.
        return compiler::ListPartQuantities(part.operandMask, part.partName, letter,
                                            ProbeFunctionName(row[kProbeYSelection1]), kind);
    }
    std::vector<std::string> ChooseVariables(const std::vector<std::string>& texts) override {
        return pm_Choose(kSelectVariablesTemplate, "Select Variables", texts, texts, -1, 0);
    }
    // Passes the positions as texts through pm_Choose and turns them back into numbers: choosing
    // the second of three curves returns "1", then 1. Working by position keeps curves with equal
    // expressions apart.
    std::vector<int> ChooseCurvesToDelete(const std::vector<std::string>& yTexts) override {
        std::vector<std::string> indices;
        for (size_t i = 0; i < yTexts.size(); ++i) indices.push_back(std::to_string(i));
        std::vector<int> chosen;
        for (const std::string& i : pm_Choose(kListSelectTemplate, "Delete Probe plot", yTexts, indices, 0, 0))
            chosen.push_back(std::atoi(i.c_str()));
        return chosen;
    }

private:
    // Null when the circuit is not a schematic, such as a text page. The callers in this class
    // test for that.
    CCirDoc* Schematic() const { return dynamic_cast<CCirDoc*>(plot_.Circuit()); }

    CG2DDoc& plot_;
    CCirView* view_;
    int page_;
    // Borrowed from the caller, so the words must outlive the host.
    const std::vector<std::string>* statement_ = nullptr;
};

// The plot in front of its circuit, each where probe mode keeps it, so that
// the curve a click asked for shows beside the schematic.
void pm_ShowBoth(CG2DDoc& plot) {
    // Does nothing without a main window, a plot view or its frame. The overlap command is given
    // once before and once after the plot is activated.
    CMainFrame* main = GetMainFrame();
    if (!main || !plot.PlotView || !plot.PlotView->frame) return;
    main->OnCommand(kCmdWindowsOverlap);
    plot.PlotView->frame->Activate();
    main->OnCommand(kCmdWindowsOverlap);
}

// The schematic's clicks in probe mode.
class pm_Clicks final : public SchematicProbeClicks {
public:
    // True only for the circuit the probing plot belongs to, so clicks on other open schematics
    // are not taken for probing.
    bool Probing(const CCirDoc& document) override {
        const CG2DDoc* plot = pm_ProbingDocument();
        return plot && plot->Circuit() == &document && !RunState().running;
    }
    void OnProbeClick(CCirView& view, int page, platform::Point at, int keys) override {
        CG2DDoc* plot = pm_ProbingDocument();
        // Checked again here, because the view may call without asking Probing first.
        if (!plot || RunState().running) return;
        pm_Host host(*plot, &view, page);
        // The result needs no handling: RunProbe has already reported a failed run.
        ProbeSessionOf(*plot).OnClick(host, at, true, keys);
        pm_RefreshRunStateText();
        pm_ShowBoth(*plot);
    }
};

pm_Clicks pm_clicks;

}  // namespace

// Handles a click on a text-page statement. False means this circuit is not being probed or a run
// is in progress, and the click is left to the caller. `words` is the whole statement and
// `clicked` the index of the word hit.
bool ProbeTextClick(const CCTDoc* document, const std::vector<std::string>& words, int clicked, int keys) {
    CG2DDoc* plot = pm_ProbingDocument();
    if (!plot || plot->Circuit() != document || RunState().running) return false;
    pm_Host host(*plot, nullptr, 0);
    // FindPart reads the statement through the host, so it must be set before OnTextClick.
    host.SetStatement(&words);
    ProbeSession& session = ProbeSessionOf(*plot);
    // A noise curve names no node: any click plots it.
    if (session.IsNoiseProbe() || words.empty()) {
        session.OnTextClick(host, "", "", false, keys);
    } else {
        // A click beside the words still goes to the session, with an empty clicked word. For the
        // words R1, in, out an index of 2 passes "R1" and "out"; index 0 passes "R1" twice and
        // marks it as the part word.
        const bool onWord = clicked >= 0 && static_cast<size_t>(clicked) < words.size();
        session.OnTextClick(host, words[0], onWord ? words[static_cast<size_t>(clicked)] : std::string(), clicked == 0,
                            keys);
    }
    pm_RefreshRunStateText();
    pm_ShowBoth(*plot);
    return true;
}

namespace {

// Adds the quantities of an id range, both ends included, with captions from the session code.
void pm_AddItems(platform::Menu& menu, int first, int last) {
    for (int id = first; id <= last; ++id) menu.AddItem(id, ProbeQuantityCaption(id));
}

// Adds the six functions under consecutive ids, stepping over 16043 when asked. From 16038 the
// first five take 16038 to 16042 and Imag Part takes 16044; from 16051 the six run to 16056
// without a gap.
void pm_AddFunctions(platform::Menu& menu, int first, bool skip43) {
    static const char* const names[] = {"Magnitude",   "Magnitude(dB)", "Phase",
                                        "Group Delay", "Real Part",     "Imag Part"};
    int id = first;
    for (const char* name : names) {
        if (skip43 && id == 16043) ++id;
        menu.AddItem(id++, name);
    }
}

// Adds the three probe menus unless they are already there. The axis menus depend on the kind, so
// a different kind gets its own only after pm_RemoveMenus has run.
void pm_InstallMenus(int kind) {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    platform::Menu& bar = main->MainMenu();
    if (bar.FindPopup("&Probe")) return;
    // On a bar with fewer than seven items the menus go at the end. With five items they land at
    // 5, 6 and 7.
    const int at = kProbeMenuPosition < bar.ItemCount() ? kProbeMenuPosition : bar.ItemCount();
    BuildProbeMenu(bar.InsertPopup(at, kProbeMenuTitles[0]));
    BuildProbeAxisMenu(bar.InsertPopup(at + 1, kProbeMenuTitles[1]), kind, 1);
    BuildProbeAxisMenu(bar.InsertPopup(at + 2, kProbeMenuTitles[2]), kind, 0);
    main->RefreshMenuBar();
}

void pm_RemoveMenus() {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    platform::Menu& bar = main->MainMenu();
    bool removed = false;
    for (const char* title : kProbeMenuTitles)
        for (int pos = 0; pos < bar.ItemCount(); ++pos) {
            const platform::Menu::ItemInfo info = bar.ItemAt(pos);
            if (info.popup && info.text == title) {
                // Removing shifts the later positions, so the scan stops here and starts from 0
                // for the next title.
                bar.RemoveAt(pos);
                removed = true;
                break;
            }
        }
    // The bar is refreshed once after all removals, and not at all when nothing was removed.
    if (removed) main->RefreshMenuBar();
}

}  // namespace

// Only ids and captions are set here; OnUpdateCommand supplies the enabled and checked states from
// the session.
void BuildProbeMenu(platform::Menu& menu) {
    menu.AddItem(kCmdProbeNewRun, "&New Run\tF2");
    menu.AddItem(kCmdProbeAddCurve, "&Add Curve...");
    menu.AddItem(kCmdProbeDeleteCurves, "Delete &Curves...");
    menu.AddItem(kCmdProbeDeleteAll, "&Delete All Curves\tCtrl+F9");
    menu.AddSeparator();
    menu.AddItem(kProbeOneCurve, "&One Curve");
    menu.AddItem(kProbeManyCurves, "&Many Curves");
    menu.AddSeparator();
    menu.AddItem(kProbeSaveAll, "Save A&ll");
    menu.AddItem(kProbeSaveVI, "Save &V and I Only");
    menu.AddSeparator();
    menu.AddItem(kCmdProbeSeparate, "&Separate Analog and Digital");
    platform::Menu& groups = menu.AddPopup("Plot &Group");
    // Ids follow the group number, so group 1 is 16078 and group 9 is 16086, matching
    // kCmdProbeGroup1 and kCmdProbeGroup9.
    for (int n = 1; n <= 9; ++n) groups.AddItem(kCmdProbeGroup1 + n - 1, "&" + std::to_string(n));
    menu.AddSeparator();
    menu.AddItem(kCmdProbeExit, "E&xit Probe\tF3");
}

// Fills the Vertical (axis 1) or Horizontal (axis 0) menu for one kind. Kind 1 has six quantities
// plus the functions, kind 2 three quantities, and the rest twelve. The id ranges of the two axes
// do not overlap, so an id alone tells which axis a command belongs to.
void BuildProbeAxisMenu(platform::Menu& menu, int kind, int axis) {
    const bool vertical = axis == 1;
    switch (kind) {
    case 1:
        pm_AddItems(menu, vertical ? 16032 : 16045, vertical ? 16037 : 16050);
        menu.AddSeparator();
        pm_AddFunctions(menu, vertical ? 16038 : 16051, vertical);
        break;
    case 2: pm_AddItems(menu, vertical ? 16057 : 16060, vertical ? 16059 : 16062); break;
    default: pm_AddItems(menu, vertical ? 16008 : 16020, vertical ? 16019 : 16031); break;
    }
    menu.AddSeparator();
    menu.AddItem(vertical ? kCmdProbeVerticalLinear : kCmdProbeHorizontalLinear, "&Linear");
    menu.AddItem(vertical ? kCmdProbeVerticalLog : kCmdProbeHorizontalLog, "L&og");
}

// Opens the analysis, marks its plot as probing and makes the first run. Returns 0 when probing
// has begun, kResultNotBuilt when there is no usable document, kind or plot, and kResultShown when
// the user has already been told of the failure.
int StartProbeMode(CCTDoc* document, int kind) {
    if (!document || kind < 0 || kind > 2) return kResultNotBuilt;
    DynamicAnalysis().Stop();
    // Known as a probe while the analysis opens, so that what comes back with
    // its window (the Watch window) comes back as it was when probing.
    RunState().probeMode = true;
    // Nonzero is a failure. The flag set above must be taken back, or the program would go on as
    // if probing.
    if (RunAnalysis(document, kind)) {
        RunState().probeMode = false;
        return kResultShown;
    }
    analysis::AnalysisSession* open = analysis::ShownSession();
    // The shown session must belong to this document; another analysis's plot must not be put in
    // probe mode.
    CG2DDoc* plot = open && open->document == document ? AnalysisDocumentOf(document) : nullptr;
    if (!plot) {
        RunState().probeMode = false;
        return kResultNotBuilt;
    }
    // Must come before the run and the caption refresh, since pm_ProbingDocument ignores a plot
    // whose mode is 0.
    plot->ProbeMode = ProbeSession::kWriteFile;
    RunState().probeMode = true;
    pm_InstallMenus(kind);
    // The schematic is clicked while the plot shows: both stay in view.
    pm_ShowBoth(*plot);
    pm_Host host(*plot, nullptr, 0);
    ProbeSession& session = ProbeSessionOf(*plot);
    // NewRun returns nothing, so the outcome is read from the host afterwards.
    session.NewRun(host);
    // A failed first run has been reported; the window closes unless the run
    // showed a message of its own (a limits error leaves the dialog to mend it).
    if (host.lastResult) {
        if (host.lastResult != kResultShown) CloseAnalysis(document);
        return kResultShown;
    }
    pm_RefreshRunStateText();
    return 0;
}

// Leaves probe mode; a second call does nothing. The session and its curves stay in the map until
// ForgetProbeSession. The mode is cleared before the refresh so that the pane goes back to its
// ordinary text.
void EndProbeMode(CG2DDoc& document) {
    if (document.ProbeMode == 0) return;
    document.ProbeMode = 0;
    RunState().probeMode = false;
    pm_RemoveMenus();
    pm_RefreshRunStateText();
}

// Handles the start commands first, then offers any other id to the session of the probing plot.
// True means the command was taken; false leaves it to other handlers, and so does a run in
// progress.
bool ProbeModeCommands::OnCommand(int id) {
    if (id >= kCmdProbeTransientStart && id <= kCmdProbeDcStart) {
        CDoc* top = GetTopCircuitDocument();
        auto* circuit = dynamic_cast<CCTDoc*>(top);
        // The start command counts as taken even when it cannot start: no circuit on top, a run in
        // progress or an analysis already open.
        if (!circuit || RunState().running || RunningAnalysisKind() != -1) return true;
        // The three start ids are consecutive, so the offset from the first is the analysis kind,
        // 0 to 2.
        StartProbeMode(circuit, id - kCmdProbeTransientStart);
        return true;
    }
    CG2DDoc* plot = pm_ProbingDocument();
    if (!plot || RunState().running) return false;
    pm_Host host(*plot, nullptr, 0);
    ProbeSession& session = ProbeSessionOf(*plot);
    if (!session.ExecuteCommand(host, id)) return false;
    pm_RefreshRunStateText();
    return true;
}

bool ProbeModeCommands::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (id >= kCmdProbeTransientStart && id <= kCmdProbeDcStart) {
        // Starting needs a circuit on top and no analysis running, which RunningAnalysisKind
        // reports as -1.
        state.Enable(RunningAnalysisKind() == -1 && GetTopCircuitDocument() != nullptr);
        return true;
    }
    CG2DDoc* plot = pm_ProbingDocument();
    if (!plot) return false;
    pm_Host host(*plot, nullptr, 0);
    bool enabled = false, checked = false;
    if (!ProbeSessionOf(*plot).CommandState(host, id, enabled, checked)) return false;
    // During a run the items are still answered for, but greyed, since OnCommand would refuse
    // them.
    state.Enable(enabled && !RunState().running);
    state.Check(checked);
    return true;
}

ProbeModeCommands& ProbeCommands() {
    static ProbeModeCommands commands;
    return commands;
}

namespace {

// Limits changed while probing: the data file is written again and the
// curves the user picked are plotted from it.
class pm_Limits final : public ProbeLimitsPort {
public:
    // Ignores changes to any circuit but the probed one, and changes made while a run is in
    // progress.
    void LimitsChanged(CCTDoc* document) override {
        CG2DDoc* plot = pm_ProbingDocument();
        if (!plot || plot->Circuit() != document || RunState().running) return;
        pm_Host host(*plot, nullptr, 0);
        ProbeSessionOf(*plot).Rewrite(host);
        pm_RefreshRunStateText();
    }
};

pm_Limits pm_limits;

// Plots the existing records again for the plot window. Returns 0 without running when the
// document is not probing or a run is already going, otherwise the run's code.
int pm_ProbeCurves::Replot(CG2DDoc& document) {
    if (document.ProbeMode == 0 || RunState().running) return 0;
    ProbeSession& session = Session(document);
    pm_Host host(document, nullptr, 0);
    // Nothing was added, so the current count is passed as the number to keep: a failed run then
    // cuts no records.
    session.Replot(host, false, session.Curves().size());
    pm_RefreshRunStateText();
    return host.lastResult;
}

}  // namespace

// The ports keep pointers to the objects in this file, which exist for the whole run of the
// program, so there is nothing to uninstall.
void InstallProbeMode() {
    InstallProbeCurves(&pm_probeCurves);
    InstallProbeClicks(&pm_clicks);
    InstallProbeLimits(&pm_limits);
}
