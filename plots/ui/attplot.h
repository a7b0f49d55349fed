// The characteristic-curve window of the Attribute dialog: a small modeless
// plot beside the dialog that shows a curve of the part being edited (a
// diode's I-V, a transistor's output family ...). For each curve a test
// circuit is built around a copy of the part in a hidden circuit of its own
// (schematic/curves.h says which), run through analysis control like any
// circuit, and plotted; each edit in the dialog runs it again.
//
// CPlotDlg hosts one plot view in a tool window: placement beside its owner,
// a remembered size, the view filling the client area, and commands routed to
// the view first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "shell/dialogs.h"
#include "schematic/curves.h"

class CCirDoc;
class CPlotDlg;

// The hosting window's place: beside the owner on the side with more room,
// owner-high, clipped to the work area; a saved size (both above 0) wins.
platform::Rect PlotDialogRect(const platform::Rect& owner, const platform::Rect& workArea, platform::Size saved);
// The same place for a window that joins others already open beside the same
// owner: the first of beside, the owner's other side, above or below the
// first place that covers none of `openWindows`; else the first place moved
// down and away from the owner by a title bar's step per window (smaller at
// the work area's edge), so that every window keeps its title bar in view.
platform::Rect PlotDialogRect(const platform::Rect& owner, const platform::Rect& workArea, platform::Size saved,
                              const std::vector<platform::Rect>& openWindows);

// A window opened again at the rectangle it kept: moved into the work area,
// and shrunk to it only when larger.
platform::Rect KeptPlotDialogRect(const platform::Rect& kept, const platform::Rect& workArea);

// The plot document of the window: its test circuit and what each curve index
// keeps between runs (the limits of its last run, and whether the defaults
// apply next time).
class CAttDoc : public CG2DDoc {
public:
    CAttDoc();
    ~CAttDoc() override;

    // Builds the test circuit of curve `index` of `part` (a part of
    // `circuit`, whose transient limits some curves borrow; may be null) with
    // `modelText` (the .MODEL statement of its model, "" for none) on its text
    // page, runs it hidden and leaves the curves here. 0 or a result code
    // (kResultNotBuilt for a curve without a generator).
    // A stimulus's COMMAND runs as the program of `defineText` (the
    // ".define" the dialog shows; "": the one on the circuit's text pages).
    int RunCharacteristicCurve(CCTDoc* circuit, const SchematicObject* part, int index, const std::string& modelText,
                               const std::string& defineText = "");
    // The plan of the last run.
    const TestCircuitPlan& Plan() const { return plan_; }
    CCirDoc* TestCircuit() const { return test_.get(); }
    // Width of the plot in pixels: the transient step of the source curves.
    int ViewWidth = 400;
    // The next run of the index takes the generator's limits again (runs do
    // unless the curve's limits dialog is open).
    void ApplyDefaultLimits(int index);
    // Runs the last curve again on what it ran on (the limits dialog's Plot
    // and Default). 0 or a result code.
    int Rerun();
    // The limits dialog of the last run's analysis kind ("Limits..." and F9),
    // modal over `parent`; the runs meanwhile keep the limits it shows.
    void EditLimits(platform::Window* parent);
    bool LimitsOpen() const { return limitsOpen_; }
    bool Busy() const { return busy_; }
    // The curve index of the last run, -1 before one.
    int LastIndex() const { return lastIndex_; }
    // The limit texts of the last run's kind (the test circuit's), "" for none.
    std::string LimitText(int entry) const;
    // The user's limit texts for the last curve: kept for its next runs.
    void SetLimitText(int entry, const std::string& text);

private:
    void ReleaseTestCircuit();
    int BuildCircuit(CCTDoc* circuit, const SchematicObject* part, const CurvePartInfo& info,
                     const std::string& modelText, const std::string& defineText);
    void WriteLimits(CCTDoc* circuit, const SchematicObject* part, const std::string& modelText, int index);
    // Keeps the limit texts of the test circuit's run for curve `index`.
    void SaveLimits(int index);

    std::unique_ptr<CCirDoc> test_;
    TestCircuitPlan plan_;
    bool busy_ = false;
    bool limitsOpen_ = false;
    int lastIndex_ = -1;
    // What the last run ran on, for Rerun.
    CCTDoc* lastCircuit_ = nullptr;
    const SchematicObject* lastPart_ = nullptr;
    std::string lastModelText_;
    std::string lastDefineText_;
    bool applyDefaults_[4] = {true, true, true, true};
    int savedKind_[4] = {-1, -1, -1, -1};
    std::string savedLimits_[4][8];
};

// The small limits dialog of a curve's run: the fields of its analysis kind
// ("Transient Analysis Limits", "AC Analysis Limits", "DC Analysis Limits"),
// "&Plot" (run with the fields), "&Default" (run with the generator's limits)
// and "Close".
namespace attlimits {
constexpr int FirstField = 17131;
constexpr int Plot = 1071;
constexpr int Default = 1073;
constexpr int Close = 8;
}  // namespace attlimits

class CAttLimitsDlg : public CDialog2 {
public:
    CAttLimitsDlg(CAttDoc& document, int kind, platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    void OnCancel() override;
    // The limit entries the fields edit, in field order.
    static std::vector<int> Entries(int kind);

private:
    void Fill();
    void Run(bool defaults);
    CAttDoc& document_;
    int kind_;
};

// The plot view inside a CPlotDlg.
class CPlotView : public CG2DView {
public:
    explicit CPlotView(CPlotDlg& dialog) : dialog_(dialog) {}
    CPlotDlg& Dialog() const { return dialog_; }
    // The document keeps the mode; Cursor mode switches repaint the view.
    void SetMode(int command) override;
    void OnKeyDown(int key, bool repeat, unsigned modifiers) override;

private:
    CPlotDlg& dialog_;
};

class CPlotDlg : public platform::Window {
public:
    // `savedSize` is the remembered size of this kind of window (kept by the
    // caller between openings; 0 or less: none).
    CPlotDlg(CG2DDoc& document, platform::Size* savedSize);
    // A window that keeps its whole rectangle in `savedRect` (kept by the
    // caller between openings; empty: none yet): the first opening places it
    // beside its owner, later ones where it was.
    CPlotDlg(CG2DDoc& document, platform::Rect* savedRect);
    ~CPlotDlg() override;

    // Makes the tool window beside `owner` and shows it, clear of the
    // windows in `openWindows` where the work area allows; false on failure.
    bool Open(platform::Window* owner, const char* title, const std::vector<platform::Rect>& openWindows = {});
    CPlotView* View() const { return view_.get(); }
    // Stores the size and destroys the window.
    void CloseWindow();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;

protected:
    void OnCreate() override;
    void OnSize(int width, int height) override;
    bool OnClose() override;

private:
    CG2DDoc& document_;
    platform::Size* savedSize_ = nullptr;
    platform::Rect* savedRect_ = nullptr;
    std::unique_ptr<CPlotView> view_;
};

// The attribute plot: its document, test circuit and window together.
class CAttPlotFrameDlg {
public:
    CAttPlotFrameDlg();
    ~CAttPlotFrameDlg();
    CAttDoc& Document() { return *document_; }
    CPlotDlg* Window() const { return window_.get(); }
    // Runs the curve and shows it, opening the window beside `owner` first
    // when it is not open. 0 or the run's result code.
    int Show(platform::Window* owner, CCTDoc* circuit, const SchematicObject* part, int index,
             const std::string& modelText, const std::string& defineText = "");

private:
    std::unique_ptr<CAttDoc> document_;
    std::unique_ptr<CPlotDlg> window_;
};

// Installs the characteristic-curve port of the Attribute dialog (start-up).
void InstallCharacteristicCurveWindow();
// The open curve window, null when none (tests and the desktop hook).
CAttPlotFrameDlg* CharacteristicCurveWindow();
