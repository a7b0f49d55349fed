// The Attribute dialog: edits one placed component of a schematic through a
// working copy (its attributes, display options and colour, its model and
// model parameters, its subcircuit or stimulus text) and commits the copy on
// OK under one "Attribute Change" undo step; Cancel takes back everything the
// dialog did, also what navigation and "Change" committed meanwhile.
//
// The waveform pages of SPICE sources and the characteristic-curve plots are
// not this file's: they plug in through AttributeDialogPlugins(). While
// nothing is plugged in a source shows no waveform pages and the "Plot"
// button stays disabled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/cirdoc.h"
#include "document/partmodels.h"
#include "shell/dialogs.h"
#include "shell/ui/help.h"

struct PartAttribute;

namespace attrdlg {
constexpr unsigned Template = 3001;
constexpr int AttributeList = 3008;
constexpr int NameEdit = 3002;
constexpr int ValueCombo = 3003;
constexpr int ShowName = 3004;
constexpr int ShowValue = 3005;
constexpr int Add = 3016;
constexpr int Delete = 3017;
constexpr int ChangeAll = 3040;
constexpr int Expand = 3019;
constexpr int Font = 3018;
constexpr int PinNames = 3009;
constexpr int PinNumbers = 3057;
constexpr int PinMarkers = 3058;
constexpr int Current = 3023;
constexpr int Power = 3024;
constexpr int Condition = 3025;
constexpr int Color = 1377;
constexpr int LedColor = 1616;
constexpr int PriorPart = 3013;
constexpr int NextPart = 3014;
constexpr int PriorType = 3028;
constexpr int NextType = 3029;
constexpr int Syntax = 3030;
constexpr int HelpBar = 3056;
constexpr int ModelList = 3007;
constexpr int NewModel = 1226;
constexpr int Browse = 3059;
constexpr int SourceLine = 3015;
constexpr int ParamLabel0 = 1000;  // to 1059
constexpr int ParamEdit0 = 2000;   // to 2059
constexpr int ParamScroll = 3020;
constexpr int Lossy = 3011;
constexpr int Ideal = 3012;
constexpr int Smooth = 3115;
constexpr int Hysteresis = 3116;
constexpr int Text = 3039;
constexpr int CurveCombo = 3021;
constexpr int Plot = 3022;
constexpr int kParamCells = 60;
}  // namespace attrdlg

// ---- what plugs into the dialog ------------------------------------------------------------

// The dialog as its plug-ins see it.
class AttributeDialogHost {
public:
    virtual ~AttributeDialogHost() = default;
    virtual CCirDoc* Document() const = 0;
    // The part being edited (the working copy; nothing reaches the circuit before OK).
    virtual SchematicObject* WorkingPart() = 0;
    // The panel a page adds its controls to (AddControlPixels).
    virtual platform::ControlPanel& Panel() = 0;
    // A page changed the working part's VALUE: the list is refilled, the
    // attribute shown and an open plot rerun.
    virtual void WorkingValueChanged() = 0;
    // The model loaded for the working part with its edited parameters; null
    // when the part has none.
    virtual const PartModelParams* EditedModel() const = 0;
    // The ".define" text a stimulus shows for its COMMAND (its text box, as
    // edited); "" for other parts.
    virtual std::string StimulusDefineText() const = 0;
};

// The lower area of the dialog for a SPICE source (the waveform pages).
class AttributeDialogPage {
public:
    virtual ~AttributeDialogPage() = default;
    // Pixels of height the page needs below the attribute area.
    virtual int Height() = 0;
    // Adds its controls inside `area` (panel pixels); called once.
    virtual void Create(const platform::Rect& area) = 0;
    // VALUE of the working part changed in the value field (reparse: the
    // field was left or a row picked, not a keystroke).
    virtual void ValueChanged(bool reparse) = 0;
    // A notification of one of its controls; true when it was the page's.
    virtual bool OnControl(int id, platform::Notify what) = 0;
    // The prompt of one of its controls; "" when not the page's.
    virtual std::string Prompt(int id) { (void)id; return ""; }
};

// An open characteristic-curve plot of the dialog.
class AttributeCurvePlot {
public:
    virtual ~AttributeCurvePlot() = default;
    // Runs the curve again on the working part (a value or model changed).
    virtual void Rerun() = 0;
    // Closes the window; false when it refuses (the dialog then stays open).
    virtual bool Close() = 0;
};

class AttributeDialogExtensions {
public:
    virtual ~AttributeDialogExtensions() = default;
    // The waveform pages for a component type (ISpice 11 and VSpice 30);
    // null: the type has none.
    virtual std::unique_ptr<AttributeDialogPage> CreateWaveformPage(AttributeDialogHost& host, int componentType) = 0;
    // The characteristic curves a component type offers; none: no Plot.
    virtual std::vector<std::string> CurveNames(int componentType) = 0;
    // Opens the plot of curve `curve` of the working part; null when it
    // cannot be shown.
    virtual std::unique_ptr<AttributeCurvePlot> OpenPlot(AttributeDialogHost& host, int curve) = 0;
    // "LED Color" of an animated analog LED: the LED colour table's dialog on
    // the working part (its COLOR and COLOR_INDEX); true when it changed them.
    virtual bool EditLedColor(AttributeDialogHost& host) = 0;
};
AttributeDialogExtensions& AttributeDialogPlugins();
// Returns the extensions installed before; nullptr restores the null object.
AttributeDialogExtensions* InstallAttributeDialogPlugins(AttributeDialogExtensions* extensions);

// ---- the dialog --------------------------------------------------------------------------------

class CAttributeDlg : public CDialog2, public AttributeDialogHost {
public:
    // `select` is the attribute to show first (null: the default row);
    // redrawMode 1 also redraws the part on Cancel; noUndo: no undo step, no
    // navigation (callers outside normal editing).
    CAttributeDlg(CCirDoc* document, SchematicObject* part, PartAttribute* select, int redrawMode, bool noUndo);
    ~CAttributeDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnPrompt(int id) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

    // ---- AttributeDialogHost
    CCirDoc* Document() const override { return document_; }
    SchematicObject* WorkingPart() override { return &working_; }
    platform::ControlPanel& Panel() override { return *this; }
    void WorkingValueChanged() override;
    const PartModelParams* EditedModel() const override {
        return hasModel_ && modelLoaded_ && !model_.name.empty() ? &model_ : nullptr;
    }
    std::string StimulusDefineText() const override;

    // ---- what the handlers share (public for the plug-ins and the tests)
    SchematicObject* PlacedPart() const { return placed_; }
    // The attribute of the list's selection; null without one.
    PartAttribute* SelectedAttribute() const;
    void FillAttributeList(bool keepSelection);
    void ShowSelectedAttribute();
    // Commits the value field's text into the selected attribute; whether it
    // changed ignoring case.
    bool CommitValue(bool reparse);
    // Loads the model that the model attribute names into the grid; false
    // when there is none.
    bool LoadModel(bool reset);
    // The model in the grid (texts as edited).
    const PartModelParams& Model() const { return model_; }
    bool ParametersEdited() const { return paramsEdited_; }
    int VisibleCells() const { return visibleCells_; }
    int ModelType() const { return modelType_; }
    // The source line's text.
    std::string SourceText() const { return GetText(attrdlg::SourceLine); }

private:
    void FillDialog();
    void Layout();
    void LoadModelList(int modelType);
    void SelectModelInList(const char* name);
    void RefreshGrid();
    void EnableGrid();
    void StoreCell(int cell);
    void WriteModelStatement();
    void SetSourceLine(const std::string& file);
    void ShowLowerText(bool reset);
    void ReadMacroParameters();
    void WriteTextBack();
    void ReadDisplayOptions();
    void WriteDisplayOption(int id);
    void OnSelectionChange();
    void OnModelPicked();
    void OnNewModel();
    void OnChangeAll();
    void OnExpand();
    void OnColor();
    void OnNavigate(int id);
    void ScrollGrid(int row);
    bool Commit();
    // An opamp's level-3 model gets its power supplies on OK.
    void AddSuppliesIfNeeded();
    bool ValidateModelName();
    void RerunPlot();
    void OnPlot();
    int AttributeIdAtRow(int row) const;
    void SetPlacedPart(SchematicObject* part);

    CCirDoc* document_;
    SchematicObject* placed_;
    SchematicObject working_{};
    PartAttribute* firstSelection_;
    int selectedRow_ = -1;
    int redrawMode_;
    bool noUndo_;
    int componentType_ = -1;
    int modelType_ = -1;
    int modelAttributeId_ = 3;
    bool hasModel_ = false;
    bool valueChanged_ = false;
    bool modelNameEdited_ = false;
    bool paramsEdited_ = false;
    bool textModified_ = false;
    bool writingText_ = false;
    int listedModelType_ = -1;
    bool modelLoaded_ = false;
    PartModelParams model_;
    int visibleCells_ = 0;
    int gridTop_ = 0;  // first shown row of three
    int lowerTop_ = 0;  // pixels: top of the text box and the grid
    std::unique_ptr<AttributeDialogPage> page_;
    std::unique_ptr<AttributeCurvePlot> plot_;
    bool navigating_ = false;
    bool pageCreated_ = false;
    // The .HELP texts of the macro's parameters: name, text.
    HelpTopicMap macroHelp_;  // the macro file's .HELP texts of its parameters
};

// Opens the Attribute dialog on a placed component of the circuit and runs
// it: unless noUndo, an "Attribute Change" undo step is taken first and, when
// the dialog does not end with OK, undone and dropped again. 1 for OK, 2 when
// cancelled, 0 for parts without a dialog (Ground, Jumper) or without a
// document.
int EditPartAttributes(CCirDoc* document, SchematicObject* part, int redrawMode = 2, bool noUndo = false,
                       PartAttribute* select = nullptr);

// Start-up: the dialog's prompt texts and messages.
void InstallAttributeDialog();
