/*
 * Edits one schematic part in a dialog: its attributes, model parameters, subcircuit or stimulus
 * text and display options. EditPartAttributes opens an undo entry, pauses the Dynamic mode and
 * runs CAttributeDlg, which works on the copy working_. FillDialog loads that copy into the
 * controls, OnControl sends each notification to its handler, and Commit writes the model
 * statement, the text block and then the attributes to the document and the placed part. The Prior
 * and Next buttons commit and load another part into the same dialog. Waveform pages, plots and
 * LED colours come through the installed AttributeDialogExtensions.
 */
#include "schematic/attrdlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "platform/app.h"
#include "platform/ui/commondlg.h"
#include "schematic/attrdlg_rules.h"
#include "schematic/attrfontsheet.h"
#include "schematic/opampsupplies.h"
#include "schematic/pagedraw.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"
#include "shell/ui/help.h"
#include "shell/report.h"
#include "shell/runstate.h"
#include "shell/ui/smalldlgs.h"

using platform::ControlKind;
using platform::Notify;
namespace ad = attrdlg;

namespace {

constexpr int kAdMsgNoModelName = 14061;
constexpr int kAdMsgLevelChange = 14064;
constexpr int kAdMsgIllegalLabel = 10897;
constexpr int kAdMsgTextBoxPrompt = 3039;
constexpr int kAdMsgMacroParamHelp = 19071;
// Model type used for lists and lookups when the attribute in question is the I/O model, in place
// of the part's own modelType_.
constexpr int kAdIoModelType = 31;
// Dialog units: where the lower area (text box, parameter grid, waveform
// pages) begins, the grid's row pitch and column pitch.
constexpr int kAdLowerTop = 176;
constexpr int kAdRowPitch = 14;
constexpr int kAdColumnPitch = 110;
constexpr int kAdDialogWidth = 348;
// The screen height the dialog fits itself to when no main window tells.
constexpr int kAdDefaultWorkHeight = 740;
// Pixels the window frame may add on each side.
constexpr int kAdFrameAllowance = 8;

// Texts of the messages and prompts, looked up by number. Where a text holds %s, ad_Format or the
// message's Args fills it in; text 3039 holds it twice and gets the same word in both places.
const MessageRow ad_Messages[] = {
    {kAdMsgNoModelName, "%ENo Model Name Given."},
    {kAdMsgLevelChange, "%WIf you change the level parameter you will lose the old model data.\nDo you wish to proceed?"},
    {kAdMsgIllegalLabel, "%EIllegal character in label '%s'."},
    {kAdMsgTextBoxPrompt,
     "This is the %s text. Editing makes the %s text local to this circuit and saves it in the text area."},
    {kAdMsgMacroParamHelp, "To Add Help for a macro parameter add a .HELP %s  \"text\" to the macro file."},
    {19069, "Description: Tie name. Connects to other ties with the same name.\nSyntax: <name>\nExample: VCC"},
    {19013, "Description: Macro name\nSyntax: %s\nExample: CLIP"},
    {19053,
     "Description: Package type for PCB netlists. Click on the arrow in the VALUE field for a list of "
     "packages.\nSyntax: [Package Type]\nExample: DIP16"},
    {19054, "<Gate Identifier>"},
    {19055, "<Component Name for Layout>"},
    {19060,
     "Description: Power consumption for Bill of Materials calculation of total circuit power used.\nSyntax: "
     "[value]\nExample: .07"},
    {19061, "Description: Unit cost for Bill of Materials calculation of total circuit cost.\nSyntax: [value]\nExample: .07"},
    {1226, "Adds a new model to the list."},
    {1377, "Changes the color of the component shape."},
    {3002, "The attribute name."},
    {3003, "The attribute value. The drop-down list shows other selectable values from the schematic."},
    {3004, "Displays the name of the attribute on the schematic."},
    {3005, "Displays the value of the attribute on the schematic."},
    {3007, "Available model names. Click to select."},
    {3009, "Shows the pin names for the part on the schematic."},
    {3011, "Selects an lossy transmission line."},
    {3012, "Selects an ideal transmission line."},
    {3013, "Displays the prior part of the current electrical type."},
    {3014, "Displays the next part of the current electrical type."},
    {3015, "Shows the source location of the model statement or subckt."},
    {3016, "Adds a new user-defined attribute."},
    {3017, "Deletes the selected attribute."},
    {3018, "Controls the font and color characteristics for attributes."},
    {3019, "Expands the typing box for attributes with a lot of text."},
    {3021, "Selects one of the characteristic curves for this part."},
    {3022, "Plots the selected characteristic curve."},
    {3023, "Shows calculated current values for the part on the schematic."},
    {3024, "Shows calculated power values for the part on the schematic."},
    {3025, "Shows condition text for the part on the schematic."},
    {3028, "Displays the first part of the prior electrical type."},
    {3029, "Displays the first part of the next electrical type."},
    {3030,
     "This describes the syntax of the part's most important attributes, usually PART, VALUE and/or MODEL"},
    {3040,
     "Changes the attribute value of all parts of the current electrical type to the attribute value shown."},
    {3056, "Provides scintillating descriptions of all you see around you."},
    {3057, "Controls the display of package pin numbers."},
    {3058, "Controls the display of pin markers."},
    {3059, "Lets you browse for a file name."},
    {3115, "This selects the smooth transition version of the switch."},
    {3116, "This selects the hysteresis version of the switch."},
};

// Whether the help bar shows in the Attribute dialog (process-wide, toggled
// by "Help Bar").
bool& ad_HelpBarShown() {
    static bool shown = true;
    return shown;
}
// Where the dialog was last (kept for the run of the program).
platform::Point& ad_Position() {
    // -1, -1 stands for a dialog that has not been placed yet; OnInitDialog tests for exactly this
    // pair and then chooses the place itself.
    static platform::Point position{-1, -1};
    return position;
}

// Used until extensions are installed. There is no waveform page, no plot and no curve name, so
// FillDialog leaves the curve list and the Plot button disabled, and the LED colour button changes
// nothing.
class ad_NoPlugins final : public AttributeDialogExtensions {
public:
    std::unique_ptr<AttributeDialogPage> CreateWaveformPage(AttributeDialogHost&, int) override { return nullptr; }
    std::vector<std::string> CurveNames(int) override { return {}; }
    std::unique_ptr<AttributeCurvePlot> OpenPlot(AttributeDialogHost&, int) override { return nullptr; }
    bool EditLedColor(AttributeDialogHost&) override { return false; }
};
PortSlot<AttributeDialogExtensions, ad_NoPlugins> ad_plugins{"AttributeDialogExtensions", PortFill::kAtStartup};

// Model types that count as one family. StoreCell lets the LEVEL parameter move a model from one
// of them to another, and OnSelectionChange does not take such a difference in type as a reason to
// reload the model.
bool ad_IsMosFamily(int type) { return type == 3 || type == 16 || (type >= 32 && type <= 42 && type != 38); }
// A subset of the MOS family types above; CommitValue hands the answer to CommitAttributeValue
// together with the typed text.
bool ad_IsBinnedType(int type) { return type == 36 || type == 37 || type == 39 || type == 40; }

// Text of blanks only becomes empty. The casts to unsigned char are needed because isspace is
// undefined for the negative values that a plain char outside ASCII may have.
std::string ad_Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string ad_Format(int id, const std::string& arg) {
    const char* format = GetMessageText(id);
    if (!format) return "";
    std::string out;
    // This is not printf: each %s or %c takes the same arg, and any other % is copied as it
    // stands. For a % at the very end, p[1] is the terminating null, so it is copied too and the
    // loop does not run past the text.
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'c')) {
            out += arg;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// "&Font and Color...": the attribute's font record (face, height, style and
// colour) as the user chooses them; its direction stays.
bool EditAttributeFont(platform::Window* parent, PartAttribute* attribute) {
    // The font dialog edits a copy, so a cancelled choice leaves the attribute's font as it was.
    FontSpec font = attribute->font;
    if (ShowFontDialog(parent, font, 0) != 1) return false;
    attribute->font = font;
    return true;
}

platform::DialogDesc ad_Description() {
    using namespace platform::style;
    platform::DialogDesc d;
    d.cx = kAdDialogWidth;
    // Only the constant upper area is sized here; Layout sets the final height once it knows the
    // part's model, text box and page.
    d.cy = kAdLowerTop;
    auto add = [&](ControlKind kind, int id, const char* text, int x, int y, int cx, int cy, uint32_t styles = 0) {
        d.controls.push_back({kind, id, text, x, y, cx, cy, styles});
    };
    add(ControlKind::ListBox, ad::AttributeList, "", 4, 4, 160, 106);
    add(ControlKind::Static, 0, "Name", 170, 6, 26, 8);
    add(ControlKind::Edit, ad::NameEdit, "", 198, 4, 104, 12);
    add(ControlKind::CheckBox, ad::ShowName, "Show", 306, 5, 38, 10);
    add(ControlKind::Static, 0, "Value", 170, 22, 26, 8);
    add(ControlKind::ComboBox, ad::ValueCombo, "", 198, 20, 104, 80, Editable);
    // Lies exactly over the value field. ShowSelectedAttribute shows one of the two, the button
    // only for the colour of an analog LED.
    add(ControlKind::OwnerButton, ad::LedColor, "LED Color", 198, 20, 104, 13, Hidden);
    add(ControlKind::CheckBox, ad::ShowValue, "Show", 306, 21, 38, 10);
    add(ControlKind::Button, ad::Add, "&Add", 170, 38, 40, 13);
    add(ControlKind::Button, ad::Delete, "&Delete", 213, 38, 40, 13);
    add(ControlKind::Button, ad::Expand, "Expand...", 256, 38, 44, 13);
    add(ControlKind::Button, ad::Font, "&Font...", 303, 38, 41, 13);
    add(ControlKind::Button, ad::ChangeAll, "Change", 170, 54, 40, 13);
    add(ControlKind::Button, ad::Syntax, "Syntax...", 213, 54, 40, 13);
    add(ControlKind::Button, ad::HelpBar, "Help Bar", 256, 54, 44, 13);
    add(ControlKind::OwnerButton, ad::Color, "Color", 303, 54, 41, 13);
    add(ControlKind::CheckBox, ad::PinNames, "Pin Names", 170, 72, 56, 10);
    add(ControlKind::CheckBox, ad::PinNumbers, "Pin Numbers", 228, 72, 60, 10);
    add(ControlKind::CheckBox, ad::PinMarkers, "Pin Markers", 290, 72, 56, 10);
    add(ControlKind::CheckBox, ad::Current, "Current", 170, 85, 56, 10);
    add(ControlKind::CheckBox, ad::Power, "Power", 228, 85, 60, 10);
    add(ControlKind::CheckBox, ad::Condition, "Condition", 290, 85, 56, 10);
    add(ControlKind::Button, ad::PriorType, "^", 170, 100, 18, 13);
    add(ControlKind::Button, ad::NextType, "V", 190, 100, 18, 13);
    add(ControlKind::Button, ad::PriorPart, "<", 210, 100, 18, 13);
    add(ControlKind::Button, ad::NextPart, ">", 230, 100, 18, 13);
    add(ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 256, 100, 44, 13);
    add(ControlKind::Button, platform::dlgid::Cancel, "Cancel", 303, 100, 41, 13);
    add(ControlKind::ComboBox, ad::CurveCombo, "", 170, 118, 130, 60);
    add(ControlKind::Button, ad::Plot, "Plot", 303, 118, 41, 13);
    add(ControlKind::ListBox, ad::ModelList, "", 4, 114, 112, 46);
    add(ControlKind::Button, ad::NewModel, "New", 120, 114, 44, 13);
    add(ControlKind::Button, ad::Browse, "Browse...", 120, 130, 44, 13);
    // The two radio pairs share one place and start hidden. Layout shows the first for model type
    // 7 and the second for types 10 and 11, so they are not seen together.
    add(ControlKind::RadioButton, ad::Lossy, "Lossy", 170, 138, 48, 10, Group | Hidden);
    add(ControlKind::RadioButton, ad::Ideal, "Ideal", 222, 138, 48, 10, Hidden);
    add(ControlKind::RadioButton, ad::Hysteresis, "Hysteresis", 170, 138, 56, 10, Group | Hidden);
    add(ControlKind::RadioButton, ad::Smooth, "Smooth Transistion", 228, 138, 90, 10, Hidden);
    add(ControlKind::Static, ad::SourceLine, "", 4, 164, 340, 9, NoPrefix | NoWrap);
    add(ControlKind::Edit, ad::Text, "", 4, kAdLowerTop, 340, 100, MultiLine | WantReturn | NoWrap | Hidden);
    // All cells are created once at their final places and are only shown or hidden later. Cell 7,
    // for example, is in column 7 % 3 = 1 and row 7 / 3 = 2, so it starts at x = 4 + 110 = 114 and
    // y = 176 + 2 * 14 = 204.
    for (int i = 0; i < ad::kParamCells; ++i) {
        const int x = 4 + (i % 3) * kAdColumnPitch, y = kAdLowerTop + (i / 3) * kAdRowPitch;
        add(ControlKind::Static, ad::ParamLabel0 + i, "", x, y + 2, 60, 8, Right | NoPrefix | NoWrap | Hidden);
        add(ControlKind::Edit, ad::ParamEdit0 + i, "", x + 62, y, 46, 12, Hidden);
    }
    add(ControlKind::ScrollBar, ad::ParamScroll, "", 334, kAdLowerTop, 10, 40, Vertical | Hidden);
    return d;
}

void ad_RegisterMessages() {
    // The initializer of the static runs once, so the constructor and InstallAttributeDialog can
    // both call this without registering the table twice.
    static const bool registered = (RegisterMessages(ad_Messages, static_cast<int>(std::size(ad_Messages))), true);
    (void)registered;
}

bool ad_IsParamEdit(int id) { return id >= ad::ParamEdit0 && id < ad::ParamEdit0 + ad::kParamCells; }

}  // namespace

AttributeDialogExtensions& AttributeDialogPlugins() { return ad_plugins.Get(); }
AttributeDialogExtensions* InstallAttributeDialogPlugins(AttributeDialogExtensions* extensions) {
    return ad_plugins.Install(extensions);
}

// ---- construction ----------------------------------------------------------------------------

CAttributeDlg::CAttributeDlg(CCirDoc* document, SchematicObject* part, PartAttribute* select, int redrawMode,
                             bool noUndo)
    : CDialog2(ad::Template, &ad_Position(), document ? document->MainView() : nullptr),
      document_(document),
      placed_(part),
      firstSelection_(select),
      redrawMode_(redrawMode),
      noUndo_(noUndo) {
    // Paired with the decrement in the destructor, so the count covers the whole life of the
    // dialog object and not just the time it is shown.
    ++OpenAttributeDialogs();
    ad_RegisterMessages();
    SetDescription(ad_Description());
    // The attribute list has to be set up before the part is copied into it. From here on, edits
    // of the part go to this copy, and placed_ gets them in Commit.
    InitAttributeList(&working_.attributes);
    CopyPartForEditing(&working_, placed_);
}

CAttributeDlg::~CAttributeDlg() {
    --OpenAttributeDialogs();
    // The plot and the page were given this dialog as their host, so they go before the working
    // part they may read. OnOK and OnCancel have already released that part when they closed the
    // dialog, so ReleaseWorkingPart has to bear a second call.
    if (plot_) plot_->Close();
    page_.reset();
    ReleaseWorkingPart(&working_);
}

bool CAttributeDlg::OnInitDialog() {
    // The first time after start-up the dialog stands at the main window's
    // right edge, at its top; afterwards where it was last.
    platform::Window* main = platform::Application::Instance() ? platform::Application::Instance()->MainWindow() : nullptr;
    // Runs only while no position is known and there is a main window. The frame counts too: with
    // the main window's right edge at 1920 and a mapped width of 700, the dialog starts at 1920 -
    // (700 + 2 * 8) = 1204. The max calls keep the position from becoming negative.
    if (ad_Position().x == -1 && ad_Position().y == -1 && main) {
        const platform::Rect m = main->WindowRect();
        const int width = MapDialogRect(platform::Rect{0, 0, kAdDialogWidth, 0}).right + 2 * kAdFrameAllowance;
        ad_Position() = platform::Point{std::max(0, m.right - width), std::max(0, m.top)};
    }
    CDialog2::OnInitDialog();
    // Attached before FillDialog, because Layout takes the help bar's height off the room it gives
    // to the parameter grid.
    if (ad_HelpBarShown()) Prompt().Attach(1, 2, true);
    FillDialog();
    // Its bottom stays on the screen's work area.
    const platform::Rect r = WindowRect();
    const platform::Rect work = GetWorkArea();
    if (work.Height() > 0 && r.bottom > work.bottom) {
        // A dialog taller than the work area is put at the area's top, so that the caption stays
        // in reach and the overflow is at the bottom.
        platform::Point at{r.left, std::max(work.top, work.bottom - r.Height())};
        PlaceDialog(&at, nullptr, *this);
    }
    FocusControl(ad::ValueCombo);
    return false;
}

void CAttributeDlg::SetPlacedPart(SchematicObject* part) {
    // Read before FillDialog overwrites componentType_. A change of type throws the waveform page
    // away, since a page is created for one component type.
    const int oldType = componentType_;
    placed_ = part;
    CopyPartForEditing(&working_, placed_);
    // Edits that belonged to the part shown before must not be written to the new one. OnNavigate
    // has committed them by the time it calls this.
    valueChanged_ = modelNameEdited_ = paramsEdited_ = textModified_ = false;
    if (part && part->definition && part->definition->type != oldType) {
        page_.reset();
        pageCreated_ = false;
    }
    // The attribute asked for at opening concerned the first part only. Without it, FillDialog
    // chooses the starting row through InitialAttributeRow.
    firstSelection_ = nullptr;
    FillDialog();
    // A page kept for a part of the same type shows the new part's VALUE.
    if (page_ && pageCreated_) page_->ValueChanged(true);
    if (document_) {
        // The new part becomes the selected one and its page is scrolled to it, so the user can
        // see which part the dialog now edits.
        document_->SelectObjects(kSelectAll, 0);
        placed_->state |= kObjectSelected;
        if (CCTView* view = document_->MainCTView()) {
            (void)view;
            SchematicView().ScrollPageToPoint(document_->MainCTView(), placed_->page, placed_->x1, placed_->y1, true);
        }
        document_->RedrawMainView(0x18);
    }
    RerunPlot();
}

// ---- filling ----------------------------------------------------------------------------------

void CAttributeDlg::FillDialog() {
    // The order of the steps below matters. The model attribute decides the layout, the layout
    // decides how many grid cells show, and the attribute list needs its selected row before
    // LoadModel, since EnableGrid asks for the selected attribute.
    const ComponentType* row = working_.definition ? working_.definition->TypeRow() : nullptr;
    componentType_ = working_.definition ? working_.definition->type : -1;
    PartModelAttribute(&working_, &modelAttributeId_, &modelType_);
    hasModel_ = modelType_ != -1;
    model_ = PartModelParams();
    modelLoaded_ = false;
    // Marks the model list as not filled: -1 differs from the type of a part that has a model, so
    // the next LoadModelList refills it instead of returning at once.
    listedModelType_ = -1;
    // Without undo there is no stepping to other parts; OnNavigate refuses it in that case as
    // well.
    for (int id : {ad::PriorPart, ad::NextPart, ad::PriorType, ad::NextType}) ShowControl(id, !noUndo_);
    // The page object has to exist before Layout, which creates the page's controls and reserves
    // its height. A page kept from a part of the same type is used again.
    if (!page_ && (componentType_ == kTypeISpice || componentType_ == kTypeVSpice))
        page_ = AttributeDialogPlugins().CreateWaveformPage(*this, componentType_);
    Layout();
    char caption[200];
    SetTitle(GetComponentCaption(working_.definition, caption, sizeof caption));
    if (hasModel_) LoadModelList(modelType_);
    // Curves.
    Reset(ad::CurveCombo);
    for (const std::string& name : AttributeDialogPlugins().CurveNames(componentType_)) Add(ad::CurveCombo, name);
    if (Count(ad::CurveCombo) > 0) SetSel(ad::CurveCombo, 0);
    EnableControl(ad::CurveCombo, Count(ad::CurveCombo) > 0);
    EnableControl(ad::Plot, Count(ad::CurveCombo) > 0);
    ReadDisplayOptions();
    ReadMacroParameters();
    // The first row.
    const std::vector<PartAttribute*> rows = ListedAttributes(&working_);
    // The attribute the caller asked for wins if it is among the listed rows; otherwise the part's
    // usual starting row is taken.
    selectedRow_ = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == firstSelection_) selectedRow_ = static_cast<int>(i);
    if (selectedRow_ < 0) selectedRow_ = InitialAttributeRow(&working_, hasModel_ && row);
    FillAttributeList(false);
    SetSel(ad::AttributeList, selectedRow_);
    if (hasModel_) LoadModel(true);
    // Passing true forgets any text typed for an earlier part and shows the statement found for
    // this one, or a new empty one.
    ShowLowerText(true);
    OnSelectionChange();
}

// Sizes the area under the constant controls for the present part: the parameter grid first, then
// the text box below it. All values are pixels mapped from dialog units. The variable lower grows
// with each piece and gives the panel's height at the end.
void CAttributeDlg::Layout() {
    const bool subcircuit = componentType_ == kTypeSubckt || componentType_ == kTypeStim;
    int paramCount = hasModel_ ? PartModels().ParameterCount(modelType_) : 0;
    if (modelType_ == kAdIoModelType) paramCount = std::max(paramCount, PartModels().ParameterCount(kAdIoModelType));
    lowerTop_ = MapDialogRect(platform::Rect{0, kAdLowerTop, 0, kAdLowerTop}).top;
    // The row height in pixels is the difference of two mapped edges. It is kept at 1 or more
    // because the available height is divided by it below.
    const platform::Rect cell0 = MapDialogRect(platform::Rect{0, kAdLowerTop, 0, kAdLowerTop + kAdRowPitch});
    const int pitch = std::max(1, cell0.bottom - cell0.top);
    // Room below the attribute area: the main window's height, less the
    // caption, the frame and the help bar.
    const platform::Rect work = GetWorkArea();
    const int workHeight = work.Height() > 0 ? work.Height() : kAdDefaultWorkHeight;
    const int chrome = 40 + (Prompt().IsAttached() ? Prompt().ExtraHeight() : 0);
    const int available = std::max(pitch * 1, workHeight - chrome - lowerTop_);
    int lower = 0;
    visibleCells_ = 0;
    if (hasModel_) {
        // Rows are rounded up: 10 parameters need (10 + 2) / 3 = 4 rows, so 12 cells show if four
        // rows fit. The clamp keeps at least one row, so the grid does not vanish on a low screen,
        // and allows no more cells than were created.
        const int rowsNeeded = std::max(1, (paramCount + 2) / 3);
        const int rowsFit = std::max(1, available / pitch);
        visibleCells_ = std::clamp(std::min(rowsNeeded, rowsFit) * 3, 3, ad::kParamCells);
        lower = (visibleCells_ / 3) * pitch + 4;
        const platform::Rect bar = GetItemRect(ad::ParamScroll);
        MoveControl(ad::ParamScroll, platform::Rect{bar.left, lowerTop_, bar.right, lowerTop_ + (visibleCells_ / 3) * pitch - 2});
        const int rows = (paramCount + 2) / 3;
        // The scroll position is the number of the first visible row. With 40 parameters there are
        // 14 rows; if 8 of them are visible, the position runs from 0 to 6. When all rows fit, the
        // range is empty and the bar is hidden.
        SetRange(ad::ParamScroll, 0, std::max(0, rows - visibleCells_ / 3));
        SetPageSize(ad::ParamScroll, visibleCells_ / 3);
        ShowControl(ad::ParamScroll, rows > visibleCells_ / 3);
    } else {
        ShowControl(ad::ParamScroll, false);
    }
    for (int i = 0; i < ad::kParamCells; ++i) {
        ShowControl(ad::ParamLabel0 + i, i < visibleCells_);
        ShowControl(ad::ParamEdit0 + i, i < visibleCells_);
    }
    ShowControl(ad::ModelList, hasModel_);
    ShowControl(ad::NewModel, hasModel_);
    ShowControl(ad::SourceLine, hasModel_ || componentType_ == kTypeSubckt || componentType_ == kTypeMacro ||
                                    componentType_ == kTypeStim);
    // Type 7 models have a lossy and an ideal parameter set, types 10 and 11 a smooth and a
    // hysteresis one. The buttons choose the set that EnableGrid opens for editing and that
    // WriteModelStatement keeps.
    ShowControl(ad::Lossy, hasModel_ && modelType_ == 7);
    ShowControl(ad::Ideal, hasModel_ && modelType_ == 7);
    ShowControl(ad::Hysteresis, hasModel_ && (modelType_ == 10 || modelType_ == 11));
    ShowControl(ad::Smooth, hasModel_ && (modelType_ == 10 || modelType_ == 11));
    ShowControl(ad::Text, componentType_ == kTypeSubckt);
    if (subcircuit) {
        // A stimulus's .define box goes below its model's parameter grid,
        // which shows at the same time.
        const int top = lowerTop_ + lower;
        const platform::Rect box = GetItemRect(ad::Text);
        // At most 100 dialog units high, less when the grid leaves little room, but no lower than
        // one grid row.
        const int height = std::max(pitch, std::min(available - lower, MapDialogRect(platform::Rect{0, 0, 0, 100}).bottom));
        MoveControl(ad::Text, platform::Rect{box.left, top, box.right, top + height});
        lower += height + 4;
        SetTabStops(ad::Text, 6);
    }
    if (page_) {
        const int height = page_->Height();
        // The page's controls are created once and used again for later parts of the same type;
        // SetPlacedPart clears the flag together with the page.
        if (!pageCreated_) {
            page_->Create(platform::Rect{4, lowerTop_, PanelSize().cx - 4, lowerTop_ + height});
            pageCreated_ = true;
        }
        // The page starts at the same top as the grid and the text box, so the taller of them
        // counts and not their sum.
        lower = std::max(lower, height + 4);
    }
    const int width = MapDialogRect(platform::Rect{0, 0, kAdDialogWidth, 0}).right;
    SetPanelSize(platform::Size{width, lowerTop_ + lower});
}

// ---- the attribute list -------------------------------------------------------------------------

PartAttribute* CAttributeDlg::SelectedAttribute() const {
    // The rows are collected anew at each call and matched with the list box by position. So after
    // attributes are added or deleted, FillAttributeList must run before the selection is used
    // again, or a row would point to the wrong attribute. Null when nothing is selected.
    const std::vector<PartAttribute*> rows = ListedAttributes(&working_);
    const int row = GetSel(ad::AttributeList);
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : nullptr;
}

int CAttributeDlg::AttributeIdAtRow(int row) const {
    const std::vector<PartAttribute*> rows = ListedAttributes(&working_);
    // The range test also covers "no selection", for which -1 comes back.
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)]->nameId : -1;
}

void CAttributeDlg::FillAttributeList(bool keepSelection) {
    // Read before Reset, which loses the selection. Without keepSelection no row is selected here;
    // FillDialog and the Add button then choose one themselves.
    const int selection = GetSel(ad::AttributeList);
    SetRedraw(ad::AttributeList, false);
    Reset(ad::AttributeList);
    for (PartAttribute* a : ListedAttributes(&working_)) {
        const int index = Add(ad::AttributeList, AttributeRowText(a));
        SetItemData(ad::AttributeList, index, reinterpret_cast<intptr_t>(a));
    }
    // The old row is kept as far as it still exists. After the last of five rows is deleted, row 4
    // becomes min(4, 4 - 1) = 3. With nothing selected before, the first row is taken, and an
    // empty list gives -1.
    if (keepSelection) SetSel(ad::AttributeList, std::min(std::max(selection, 0), Count(ad::AttributeList) - 1));
    SetRedraw(ad::AttributeList, true);
}

void CAttributeDlg::ShowSelectedAttribute() {
    // Without a selected attribute the fields are emptied and the buttons that need one are
    // disabled. Only user attributes can have their name edited.
    PartAttribute* a = SelectedAttribute();
    const bool user = IsUserAttribute(&working_, a);
    SetText(ad::NameEdit, a ? a->Name() : "");
    SetReadOnly(ad::NameEdit, !user);
    SetText(ad::ValueCombo, a ? a->Value() : "");
    SetCheck(ad::ShowName, a && (a->flags & kAttrShowName) ? 1 : 0);
    SetCheck(ad::ShowValue, a && (a->flags & kAttrShowValue) ? 1 : 0);
    EnableControl(ad::Delete, CanDeleteAttribute(&working_, a));
    EnableControl(ad::Browse, a && a->nameId == kAttrFile);
    EnableControl(ad::ShowName, a != nullptr);
    EnableControl(ad::ShowValue, a != nullptr);
    // The colour of an analog LED is picked with the button instead of being typed. The value
    // field is only hidden and still holds the text, which Commit compares with the attribute.
    const bool led = componentType_ == attrtype::AnalogLed && a && a->nameId == kAttrColor;
    ShowControl(ad::ValueCombo, !led);
    ShowControl(ad::LedColor, led);
    EnableControl(ad::Expand, a && !led);
    EnableControl(ad::Font, a != nullptr);
    EnableControl(ad::ChangeAll, a && a->nameId != kAttrPart);
}

void CAttributeDlg::OnSelectionChange() {
    PartAttribute* a = SelectedAttribute();
    selectedRow_ = GetSel(ad::AttributeList);
    Reset(ad::ValueCombo);
    for (const std::string& v : ProposedValues(document_, &working_, placed_, a)) Add(ad::ValueCombo, v);
    const bool modelAttr = IsModelAttribute(a);
    EnableControl(ad::ModelList, modelAttr);
    if (hasModel_ && modelAttr && a->HasValue()) {
        // The model in the grid may be of another type than the selected attribute calls for.
        // Differences within the MOS family are let pass: after a change of LEVEL, model_ has a
        // new type while modelType_ still holds the part's, and a reload would drop the pending
        // edits.
        const int type = a->nameId == kAttrIoModel ? kAdIoModelType : modelType_;
        if (type != model_.modelType && !(ad_IsMosFamily(type) && ad_IsMosFamily(model_.modelType))) {
            LoadModel(true);
            RerunPlot();
        }
        LoadModelList(type);
        SelectModelInList(a->Value());
    }
    EnableGrid();
    EnableControl(ad::NewModel, modelAttr && hasModel_);
    // A stimulus's text belongs to its COMMAND, so the box shows only while that row is selected.
    // Other types keep the visibility that Layout gave the box.
    if (componentType_ == kTypeStim) {
        const bool command = a && a->nameId == kAttrCommand;
        ShowControl(ad::Text, command);
        if (command) ShowLowerText(false);
    }
    ShowSelectedAttribute();
    FocusControl(ad::ValueCombo);
    SelectText(ad::ValueCombo, 0, -1);
}

// Called with reparse false at each keystroke and with true when the field is left or a value is
// picked. Only with true is the cleaned text written back to the field, the macro file read and
// the plot rerun, since doing so while the user types would disturb the input and repeat the work
// for each letter. Returns whether the attribute changed.
bool CAttributeDlg::CommitValue(bool reparse) {
    PartAttribute* a = SelectedAttribute();
    if (!a) return false;
    const std::string typed = GetText(ad::ValueCombo);
    const bool modelAttr = IsModelAttribute(a);
    // A keystroke stores the text as typed (a model name cleaned); the
    // keyword checks wait until the field is left.
    const ValueCommit commit =
        CommitAttributeValue(document_, &working_, a, typed, ad_IsBinnedType(model_.modelType), reparse);
    if (reparse && typed != commit.stored) SetText(ad::ValueCombo, commit.stored);
    // Collected over the keystrokes: typing "10k" can change the value three times, but the plot
    // reruns once, when the field is left. A change of POWER or COST alone does not call for a
    // rerun.
    if (commit.changed && a->nameId != kAttrPower && a->nameId != kAttrCost) valueChanged_ = true;
    if (commit.differs) {
        if (modelAttr) {
            // Set before LoadModel runs below, because LoadModel clears it again when the name
            // turns out to belong to a library model.
            modelNameEdited_ = true;
            SelectModelInList(a->Value());
            // The new model's default package, when the part carries one.
            PackageMatch match;
            if (FindAttribute(&working_, kAttrPackage)) FindPackageOf(document_, &working_, &match);
        }
        EnableGrid();
        FillAttributeList(true);
        // The new name is already stored in working_ at this point, which LoadModel needs: it
        // reads the name from there and not from the field.
        if (modelAttr && commit.changed && hasModel_) LoadModel(true);
        if (componentType_ == kTypeStim && a->nameId == kAttrCommand) ShowLowerText(false);
        if (componentType_ == kTypeSubckt && a->nameId == kAttrName) ShowLowerText(false);
    }
    // valueChanged_ is tested too, so the page hears of the final value when the field is left,
    // even if this last commit changed nothing itself. It is therefore cleared only further down.
    if (page_ && a->nameId == kAttrValue && (commit.differs || valueChanged_)) page_->ValueChanged(reparse);
    if (reparse && componentType_ == kTypeMacro && a->nameId == kAttrFile) {
        ReadMacroParameters();
        FillAttributeList(FocusedId() != ad::AttributeList);
    }
    if (reparse && valueChanged_) {
        RerunPlot();
        valueChanged_ = false;
    }
    return commit.changed;
}

void CAttributeDlg::WorkingValueChanged() {
    // The list comes first, because ShowSelectedAttribute finds its attribute through the list's
    // selected row.
    FillAttributeList(true);
    ShowSelectedAttribute();
    RerunPlot();
}

// ---- models ------------------------------------------------------------------------------------

void CAttributeDlg::LoadModelList(int modelType) {
    // The list is refilled only for another type. Code that may have changed the names sets
    // listedModelType_ to -1 to force it, as WriteModelStatement does.
    if (modelType == listedModelType_) return;
    listedModelType_ = modelType;
    SetRedraw(ad::ModelList, false);
    Reset(ad::ModelList);
    std::vector<std::string> names;
    PartModels().ListModelNames(document_, modelType, &names);
    for (const std::string& n : names) Add(ad::ModelList, n);
    SetRedraw(ad::ModelList, true);
}

void CAttributeDlg::SelectModelInList(const char* name) {
    const int at = FindItem(ad::ModelList, name ? name : "", true);
    SetSel(ad::ModelList, at);
}

void CAttributeDlg::SetSourceLine(const std::string& file) {
    std::string text;
    // An empty name stands for the document's own text. The dialog also passes it after an edit,
    // because edited parameters and texts are saved in the circuit and no longer come from the
    // library file.
    if (file.empty())
        text = std::string("Source:Local text area of ") + (document_ ? document_->PathName() : "");
    else
        text = "Source:Global library located at " + file;
    SetText(ad::SourceLine, text);
}

bool CAttributeDlg::LoadModel(bool reset) {
    (void)reset;
    const int type = modelAttributeId_ == kAttrIoModel ? kAdIoModelType : modelType_;
    const char* name = GetAttributeText(&working_, modelAttributeId_);
    PartModelParams loaded;
    // An empty name loads nothing. A name that LoadModel does not find gets the default parameters
    // of its type, which is how typing a new name starts a new model.
    bool found = *name && PartModels().LoadModel(document_, &working_, type, name, &loaded);
    if (!found && *name) found = PartModels().DefaultModel(type, name, &loaded);
    // Pending edits of the model shown before are dropped with it.
    paramsEdited_ = false;
    // The type is recorded even without parameters, so that OnSelectionChange sees it as handled
    // and does not repeat the load for the same type.
    if (!found) {
        model_ = PartModelParams();
        model_.modelType = type;
        modelLoaded_ = false;
        RefreshGrid();
        return false;
    }
    // The scroll row is kept when the new model has as many parameters as the old one, so the same
    // rows stay in view. With another count the old row could lie past the end.
    if (loaded.texts.size() != model_.texts.size()) gridTop_ = 0;
    model_ = std::move(loaded);
    modelLoaded_ = true;
    // A library model needs no statement in the circuit just because its name was chosen. With the
    // flag cleared, Commit writes one only if a parameter was edited.
    if (model_.fromLibrary) modelNameEdited_ = false;
    SetSourceLine(model_.fromLibrary ? model_.sourceFile : "");
    if (model_.modelType == 7) {
        bool lossy = false;
        // One parameter of the lossy set with a value is enough: a model with R = 0.1 opens as
        // Lossy, one with only ZO and TD given as Ideal. WriteModelStatement makes the set that
        // was not chosen "undefined", so a stored choice is recognized here again.
        for (const char* p : {"R", "L", "G", "C", "LEN"})
            for (size_t i = 0; i < model_.names.size(); ++i)
                if (model_.names[i] == p && CompareNoCase(model_.texts[i].c_str(), "undefined") != 0) lossy = true;
        CheckRadio(ad::Lossy, ad::Ideal, lossy ? ad::Lossy : ad::Ideal);
    } else if (model_.modelType == 10 || model_.modelType == 11) {
        bool hysteresis = false;
        const char* t = model_.modelType == 10 ? "VT" : "IT";
        const char* h = model_.modelType == 10 ? "VH" : "IH";
        // The hysteresis pair decides: if VT or VH has a value (IT or IH for type 11), Hysteresis
        // is checked, and if both are "undefined", Smooth is.
        for (size_t i = 0; i < model_.names.size(); ++i)
            if ((model_.names[i] == t || model_.names[i] == h) &&
                CompareNoCase(model_.texts[i].c_str(), "undefined") != 0)
                hysteresis = true;
        CheckRadio(ad::Smooth, ad::Hysteresis, hysteresis ? ad::Hysteresis : ad::Smooth);
    }
    // Comes after the radio buttons are set, since EnableGrid, called from here, reads them to
    // decide which cells can be edited.
    RefreshGrid();
    SelectModelInList(model_.name.c_str());
    return true;
}

void CAttributeDlg::RefreshGrid() {
    // Cell i shows parameter gridTop_ * 3 + i, so with gridTop_ at 2, cell 4 shows parameter 10.
    // Cells past the last parameter are hidden. Without a loaded model the cells stay in view,
    // empty and disabled.
    const int first = gridTop_ * 3;
    for (int i = 0; i < visibleCells_; ++i) {
        const size_t p = static_cast<size_t>(first + i);
        const bool has = modelLoaded_ && p < model_.texts.size();
        SetText(ad::ParamLabel0 + i, has ? model_.names[p] : "");
        SetText(ad::ParamEdit0 + i, has ? model_.texts[p] : "");
        ShowControl(ad::ParamLabel0 + i, has || !modelLoaded_);
        ShowControl(ad::ParamEdit0 + i, has || !modelLoaded_);
    }
    SetPos(ad::ParamScroll, gridTop_);
    EnableGrid();
}

void CAttributeDlg::EnableGrid() {
    PartAttribute* a = SelectedAttribute();
    // Parameters can be edited only while a model attribute is the selected row, has a value and
    // its model has been loaded.
    const bool on = IsModelAttribute(a) && a->HasValue() && modelLoaded_;
    const int first = gridTop_ * 3;
    // Names in neither set fall through to true, so the parameters that both forms share stay
    // editable whichever button is checked.
    auto cellOn = [&](const std::string& name) {
        if (!on) return false;
        if (model_.modelType == 7) {
            const bool lossy = GetCheck(ad::Lossy) != 0;
            for (const char* p : {"ZO", "TD", "F", "NL"})
                if (name == p) return !lossy;
            for (const char* p : {"R", "L", "G", "C", "LEN"})
                if (name == p) return lossy;
        }
        if (model_.modelType == 10 || model_.modelType == 11) {
            const bool hysteresis = GetCheck(ad::Hysteresis) != 0;
            const bool volt = model_.modelType == 10;
            if (name == (volt ? "VON" : "ION") || name == (volt ? "VOFF" : "IOFF")) return !hysteresis;
            if (name == (volt ? "VT" : "IT") || name == (volt ? "VH" : "IH")) return hysteresis;
        }
        return true;
    };
    for (int i = 0; i < visibleCells_; ++i) {
        const size_t p = static_cast<size_t>(first + i);
        EnableControl(ad::ParamEdit0 + i, p < model_.names.size() && cellOn(model_.names[p]));
    }
    EnableControl(ad::ParamScroll, on);
    for (int id : {ad::Lossy, ad::Ideal, ad::Hysteresis, ad::Smooth}) EnableControl(id, on);
    // For these types the line also tells where the macro, subcircuit or stimulus text comes from,
    // so it stays enabled without an editable model.
    const bool keepsSource = componentType_ == kTypeMacro || componentType_ == kTypeSubckt || componentType_ == kTypeStim;
    EnableControl(ad::SourceLine, on || keepsSource);
}

void CAttributeDlg::ScrollGrid(int row) {
    const int rows = (static_cast<int>(model_.texts.size()) + 2) / 3;
    // Held to the range that Layout gave the scroll bar. When the model has no more rows than are
    // visible, the upper limit is 0 and the grid does not move.
    const int top = std::clamp(row, 0, std::max(0, rows - visibleCells_ / 3));
    if (top == gridTop_) return;
    gridTop_ = top;
    RefreshGrid();
}

void CAttributeDlg::StoreCell(int cell) {
    // Which parameter a cell stands for follows from the present gridTop_, so an edit has to be
    // stored before the grid scrolls or is refilled.
    const size_t p = static_cast<size_t>(gridTop_ * 3 + cell);
    if (!modelLoaded_ || p >= model_.texts.size()) return;
    const std::string text = ad_Trim(GetText(ad::ParamEdit0 + cell));
    // Passing through a cell without a change stores nothing. Otherwise tabbing over a library
    // model would mark it as edited, and Commit would write a copy of it into the circuit.
    if (text == model_.texts[p]) return;
    // LEVEL selects the model type within the MOS family, so another level can mean another set of
    // parameters. "undefined" counts as level 1, and a text that does not begin with a number
    // reads as 0. A level that keeps the type is stored further down like any other parameter.
    if (ad_IsMosFamily(model_.modelType) && model_.names[p] == "LEVEL") {
        const int level = CompareNoCase(text.c_str(), "undefined") == 0 ? 1 : std::atoi(text.c_str());
        const int newType = PartModels().TypeOfLevel(model_.modelType, level);
        if (newType != model_.modelType) {
            const int answer = ReportMessage(
                Message(kAdMsgLevelChange).Style(mbstyle::YesNo | mbstyle::IconQuestion).Parent(this));
            // After any answer but Yes, and for a level to which no type belongs (newType
            // negative), the cell gets its old text back and the model stays as it is.
            if (answer != platform::dlgid::Yes || newType < 0) {
                SetText(ad::ParamEdit0 + cell, model_.texts[p]);
                return;
            }
            PartModelParams retyped;
            // The new type starts from its defaults, so the old parameter values are given up, as
            // the question announced. The name, statement row, source and memo carry over because
            // it is still the same model, and the typed level replaces the default one.
            if (!PartModels().DefaultModel(newType, model_.name.c_str(), &retyped)) return;
            retyped.statementRow = model_.statementRow;
            retyped.sourceFile = model_.sourceFile;
            retyped.fromLibrary = model_.fromLibrary;
            retyped.memo = model_.memo;
            retyped.retyped = true;
            for (size_t i = 0; i < retyped.names.size(); ++i)
                if (retyped.names[i] == "LEVEL") retyped.texts[i] = text;
            model_ = std::move(retyped);
            paramsEdited_ = true;
            // The new parameter list may be shorter than the old one, so it is shown from its
            // first row.
            gridTop_ = 0;
            RefreshGrid();
            SetSourceLine("");
            RerunPlot();
            return;
        }
    }
    model_.texts[p] = text;
    paramsEdited_ = true;
    SetSourceLine("");
    RerunPlot();
}

void CAttributeDlg::WriteModelStatement() {
    if (!modelLoaded_ || model_.name.empty()) return;
    // Before storing, the parameters of the form that was not chosen are set to "undefined". With
    // Ideal checked, R, L, G, C and LEN are cleared while ZO, TD, F and NL stay. Without this,
    // values left in the other set would make LoadModel check the wrong button the next time.
    if (paramsEdited_ && model_.modelType == 7) {
        const bool lossy = GetCheck(ad::Lossy) != 0;
        for (size_t i = 0; i < model_.names.size(); ++i) {
            const std::string& n = model_.names[i];
            const bool idealParam = n == "ZO" || n == "TD" || n == "F" || n == "NL";
            const bool lossyParam = n == "R" || n == "L" || n == "G" || n == "C" || n == "LEN";
            if ((lossy && idealParam) || (!lossy && lossyParam)) model_.texts[i] = "undefined";
        }
    }
    // The same for the switch models: Smooth keeps VON and VOFF and clears VT and VH, Hysteresis
    // does the reverse. Type 11 uses ION, IOFF, IT and IH.
    if (paramsEdited_ && (model_.modelType == 10 || model_.modelType == 11)) {
        const bool hysteresis = GetCheck(ad::Hysteresis) != 0;
        const bool volt = model_.modelType == 10;
        for (size_t i = 0; i < model_.names.size(); ++i) {
            const std::string& n = model_.names[i];
            const bool smoothParam = n == (volt ? "VON" : "ION") || n == (volt ? "VOFF" : "IOFF");
            const bool hystParam = n == (volt ? "VT" : "IT") || n == (volt ? "VH" : "IH");
            if ((hysteresis && smoothParam) || (!hysteresis && hystParam)) model_.texts[i] = "undefined";
        }
    }
    // A result of 0 means the statement was stored. Its edits are then no longer pending, and the
    // model list is marked stale, because the statement may have added a name to it.
    if (PartModels().StoreModel(document_, model_) == 0) {
        paramsEdited_ = false;
        listedModelType_ = -1;
    }
}

void CAttributeDlg::OnModelPicked() {
    PartAttribute* a = SelectedAttribute();
    const int at = GetSel(ad::ModelList);
    if (!IsModelAttribute(a) || at < 0) return;
    std::string name = GetItemText(ad::ModelList, at);
    // A list row is cut at its first dot, so the row "ABC.X" sets the model name "ABC".
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    a->SetValue(name.c_str());
    // As in CommitValue, set before the load, which takes it back for a library model.
    modelNameEdited_ = true;
    PackageMatch match;
    if (FindAttribute(&working_, kAttrPackage)) FindPackageOf(document_, &working_, &match);
    LoadModel(true);
    FillAttributeList(true);
    ShowSelectedAttribute();
    RerunPlot();
}

void CAttributeDlg::OnNewModel() {
    const int type = modelAttributeId_ == kAttrIoModel ? kAdIoModelType : modelType_;
    // Takes the lowest free number: with NewModel1 and NewModel2 present, the name is NewModel3.
    // It then goes through CommitValue as if it had been typed, and LoadModel supplies the default
    // parameters of the type. If none of the 99999 names is free, nothing happens.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "NewModel%d", n);
        if (PartModels().ModelExists(document_, type, name)) continue;
        SetText(ad::ValueCombo, name);
        CommitValue(true);
        FocusControl(ad::ValueCombo);
        SelectText(ad::ValueCombo, 0, -1);
        return;
    }
}

// ---- subcircuit and stimulus texts ---------------------------------------------------------------

namespace {

// Gives the start of the next line or, on the last line, the size of the text, which ends the
// loops that step with it. In "ab\ncd" it gives 3 from position 0 and 5 from position 3.
size_t ad_LineEnd(const std::string& text, size_t at) {
    const size_t end = text.find('\n', at);
    return end == std::string::npos ? text.size() : end + 1;
}

// Replaces the word after the keyword in the box's text by the name (the name
// goes in with blanks around when no word follows).
std::string ad_ReplaceNameAfter(const std::string& text, const char* keyword, const std::string& name) {
    // Handles each occurrence of the keyword, compared without case: ".SUBCKT OLD 1 2" with the
    // name AMP becomes ".SUBCKT AMP 1 2". The search resumes after each replacement, so it moves
    // forward and ends when no keyword is left.
    std::string out = text;
    size_t from = 0;
    for (;;) {
        size_t at = std::string::npos;
        for (size_t i = from; i + std::strlen(keyword) <= out.size(); ++i)
            if (CompareNoCaseN(out.c_str() + i, keyword, std::strlen(keyword)) == 0) {
                at = i;
                break;
            }
        if (at == std::string::npos) return out;
        size_t p = at + std::strlen(keyword);
        while (p < out.size() && out[p] == ' ') ++p;
        size_t end = p;
        while (end < out.size() && !std::strchr(" ;\r\n", out[end])) ++end;
        if (end == p)
            out.insert(p, " " + name + " ");
        else
            out.replace(p, end - p, name);
        from = p + name.size();
    }
}

// The stimulus name a COMMAND value stands for: blanks removed, at most 100
// characters, "_" in front unless it begins with a letter or "_".
std::string ad_StimulusName(const char* command) {
    // For example, "my clock" becomes "myclock" and "1clk" becomes "_1clk". An empty or blank
    // COMMAND gives an empty name, without an underscore.
    std::string name;
    for (const char* p = command; *p && name.size() < 100; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) name += *p;
    if (!name.empty() && !std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') name.insert(0, "_");
    return name;
}

}  // namespace

std::string CAttributeDlg::StimulusDefineText() const {
    // Empty for other types, so that a subcircuit's text in the same box is not taken for a
    // stimulus.
    return componentType_ == kTypeStim ? GetText(ad::Text) : std::string();
}

// Fills the box with the .SUBCKT or .define block that belongs to the part's name. It takes the
// statement from a text page if there is one, else the text already in the box with its name
// changed (unless reset is set), and else a new empty block.
void CAttributeDlg::ShowLowerText(bool reset) {
    const bool subcircuit = componentType_ == kTypeSubckt;
    if (!subcircuit && componentType_ != kTypeStim) return;
    if (reset) textModified_ = false;
    std::string name;
    if (subcircuit) {
        name = GetAttributeText(&working_, kAttrName);
    } else {
        name = ad_StimulusName(GetAttributeText(&working_, kAttrCommand));
        // The cleaned name is also written to COMMAND, because the statement is searched and saved
        // under the cleaned name and the two have to agree.
        if (name != GetAttributeText(&working_, kAttrCommand)) {
            SetAttribute(document_, &working_, kAttrCommand, name.c_str());
            FillAttributeList(true);
        }
    }
    std::string shown;
    bool found = false;
    for (int page = 0; document_ && page < document_->PageCount() && !found; ++page) {
        if (document_->PageKind(page) == kPageSchematic) continue;
        // The string handed over has to be released with FreeString, so it is copied into text
        // first. The loop stops at the first page that holds the statement.
        char* held = CopyTextPageText(document_, page);
        const std::string text = held ? held : "";
        FreeString(&held);
        size_t length = 0;
        const size_t at = FindStatementText(text, subcircuit ? ".SUBCKT" : ".DEFINE", name, subcircuit, &length);
        if (at == std::string::npos) continue;
        shown = text.substr(at, length);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        found = true;
    }
    const std::string current = GetText(ad::Text);
    // A block that no text page holds yet follows a change of the part's name instead of giving
    // way to the empty block. If the name is empty, the word "Name" is put in.
    if (!found && (textModified_ || !current.empty()) && !reset) {
        shown = ad_ReplaceNameAfter(current, subcircuit ? ".SUBCKT" : ".define", name.empty() ? "Name" : name);
        // The keyword begins with the line break, so that only an .ENDS at the start of a line is
        // renamed.
        if (subcircuit) shown = ad_ReplaceNameAfter(shown, "\n.ENDS", name.empty() ? "Name" : name);
    } else if (!found) {
        if (subcircuit) {
            // A part AMP with pins IN and OUT gives ".SUBCKT AMP IN OUT " and, on the next line,
            // ".ENDS AMP". The pins come in the order of the definition.
            shown = ".SUBCKT " + name + " ";
            char pin[kPinNameSize];
            for (int i = 0; working_.definition && i < working_.definition->pinCount; ++i)
                shown += std::string(working_.definition->GetPinName(i, pin, sizeof pin)) + " ";
            shown += "\r\n.ENDS " + name;
        } else {
            shown = ".define " + name;
        }
    }
    // Setting the text can raise TextChanged. The flag keeps OnControl from taking that for
    // typing, which would mark the text as modified and empty the subcircuit's FILE.
    writingText_ = true;
    SetText(ad::Text, shown);
    writingText_ = false;
    SetSourceLine("");
}

void CAttributeDlg::WriteTextBack() {
    const bool subcircuit = componentType_ == kTypeSubckt;
    // Text that was not edited is not written, so opening the dialog and pressing OK leaves the
    // text pages as they are.
    if (!textModified_ || !document_ || (!subcircuit && componentType_ != kTypeStim)) return;
    const std::string name = subcircuit ? std::string(GetAttributeText(&working_, kAttrName))
                                        : ad_StimulusName(GetAttributeText(&working_, kAttrCommand));
    std::string block;
    // Line ends become \r\n whatever mixture the box delivers: each \r is dropped and one is put
    // before each \n. The end of the block is brought to exactly one line break, so that repeated
    // saves do not add blank lines.
    for (char c : GetText(ad::Text)) {
        if (c == '\r') continue;
        if (c == '\n') block += '\r';
        block += c;
    }
    while (!block.empty() && (block.back() == '\n' || block.back() == '\r')) block.pop_back();
    block += "\r\n";
    for (int page = 0; page < document_->PageCount(); ++page) {
        if (document_->PageKind(page) == kPageSchematic) continue;
        char* held = CopyTextPageText(document_, page);
        std::string text = held ? held : "";
        FreeString(&held);
        size_t length = 0;
        const size_t at = FindStatementText(text, subcircuit ? ".SUBCKT" : ".DEFINE", name, subcircuit, &length);
        // An existing statement is replaced where it stands, on the first page that has it. The
        // code after the loop is reached only when no page has it.
        if (at == std::string::npos) continue;
        text.replace(at, length, block);
        StoreTextPageText(document_, page, text.c_str());
        textModified_ = false;
        return;
    }
    // A new statement goes to the document's text page, and one is appended if there is none. If
    // that fails, textModified_ stays set and nothing is stored.
    int page = document_->GetTextPageIndex();
    if (page < 0) page = document_->AppendPage(kPageText, "Text");
    if (page < 0) return;
    char* held = CopyTextPageText(document_, page);
    std::string text = held ? held : "";
    FreeString(&held);
    // Before the page's .end line, when it has one.
    size_t insertAt = text.size();
    for (size_t at = 0; at < text.size(); at = ad_LineEnd(text, at)) {
        size_t p = at;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        // The character after .END is tested so that the .ENDS of a subcircuit is not taken for
        // the end of the page.
        if (CompareNoCaseN(text.c_str() + p, ".END", 4) == 0 &&
            (p + 4 >= text.size() || std::strchr(" \t\r\n", text[p + 4]))) {
            insertAt = at;
            break;
        }
    }
    // Without an .end line the block goes to the end of the page. A last line that lacks its line
    // break gets one first, or the block would run on from it.
    if (insertAt == text.size() && !text.empty() && text.back() != '\n') text += "\r\n", insertAt = text.size();
    text.insert(insertAt, block);
    StoreTextPageText(document_, page, text.c_str());
    textModified_ = false;
}

// ---- macro parameters -------------------------------------------------------------------------

void CAttributeDlg::ReadMacroParameters() {
    // Opens the macro file as a hidden, silent document, gathers its .PARAMETERS line and .HELP
    // texts from the text pages and grid texts, closes it again and applies the parameters to the
    // working part. Old help texts go first, so none are left over from another file.
    if (componentType_ != kTypeMacro) return;
    macroHelp_.Clear();
    const std::string file = GetAttributeText(&working_, kAttrFile);
    char path[kPathNameSize] = {};
    int code = file.empty() ? kResultNoSuchFile : ResolveMacroFileName(path, file.c_str());
    CCirDoc* macro =
        code == 0 ? OpenCircuitDocument(path, kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code) : nullptr;
    if (!macro) {
        // The parameters stay as they are.
        SetText(ad::SourceLine, "File not found.");
        return;
    }
    SetText(ad::SourceLine, path);
    std::string parameters;
    // Of several .PARAMETERS lines the last one read counts, and grid texts are read after the
    // text pages. .HELP has to be followed by a blank, so that a longer word beginning the same
    // way is not parsed as help.
    auto scan = [&](const std::string& line) {
        const std::string text = ad_Trim(line);
        if (CompareNoCaseN(text.c_str(), ".PARAMETERS", 11) == 0) parameters = text;
        if (CompareNoCaseN(text.c_str(), ".HELP", 5) == 0 && text.size() > 5 &&
            std::isspace(static_cast<unsigned char>(text[5])))
            macroHelp_.ParseHelpStatement(text.c_str());
    };
    for (int page = 0; page < macro->PageCount(); ++page) {
        if (macro->PageKind(page) == kPageSchematic) continue;
        char* held = CopyTextPageText(macro, page);
        const std::string text = held ? held : "";
        FreeString(&held);
        for (size_t at = 0; at < text.size(); at = ad_LineEnd(text, at)) scan(text.substr(at, ad_LineEnd(text, at) - at));
    }
    for (PoolItem* item = macro->gridTexts.first; item; item = item->next) {
        const auto* g = static_cast<GridTextObject*>(item);
        if (g->type != kPoolItemDead && g->text) scan(g->text);
    }
    // The parameter line has already been copied into parameters, so the macro document can be
    // closed before the line is applied.
    macro->OnCloseDocument();
    ApplyMacroParameters(document_, &working_, ParseMacroParameters(parameters));
}

// ---- display options ----------------------------------------------------------------------------

void CAttributeDlg::ReadDisplayOptions() {
    SetCheck(ad::PinNames, (working_.styleFlags & kShowPinText) ? 1 : 0);
    SetCheck(ad::PinNumbers, working_.showPackagePins ? 1 : 0);
    SetCheck(ad::PinMarkers, working_.showPinMarkers ? 1 : 0);
    SetCheck(ad::Current, working_.showCurrent ? 1 : 0);
    SetCheck(ad::Power, working_.showPower ? 1 : 0);
    SetCheck(ad::Condition, working_.showCondition ? 1 : 0);
    // The button paints its swatch from working_.borderColor, so it has to be redrawn when the
    // values are read again.
    Redraw(ad::Color);
}

void CAttributeDlg::OnDrawItem(platform::DrawItemInfo& item) {
    if ((item.id != ad::Color && item.id != ad::LedColor) || !item.surface) {
        CDialog2::OnDrawItem(item);
        return;
    }
    // A push button with its caption at the left and the colour as a swatch
    // at the right, a quarter of the button's height in from its edges.
    platform::DrawSurface& s = *item.surface;
    const platform::Rect r = item.rect;
    const platform::Application* app = platform::Application::Instance();
    const platform::Color face = app ? app->GetSystemColor(platform::SystemColor::ButtonFace) : platform::MakeColor(240, 240, 240);
    s.FillRect(r, face);
    s.SetPen(platform::PenDesc::Solid(item.pressed ? platform::MakeColor(64, 64, 64) : platform::MakeColor(160, 160, 160)));
    platform::BrushDesc hollow;
    hollow.style = platform::BrushStyle::Null;
    s.SetBrush(hollow);
    s.Rectangle(platform::Rect{r.left, r.top, r.right - 1, r.bottom - 1});
    s.SetTextColor(item.disabled ? platform::MakeColor(128, 128, 128) : platform::MakeColor(0, 0, 0));
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    platform::Rect text{r.left + 4 + (item.pressed ? 1 : 0), r.top + (item.pressed ? 1 : 0), r.right, r.bottom};
    s.DrawTextBox(GetText(item.id), text, platform::TextBox::SingleLine | platform::TextBox::VCenter);
    int index = working_.borderColor;
    if (item.id == ad::LedColor) {
        // The LED button shows the index held by its own attribute, the other button the part's
        // border colour. Where no colour is set, only the caption and frame are drawn.
        const PartAttribute* led = FindAttribute(&working_, kAttrColorIndex);
        index = led && led->HasValue() ? std::atoi(led->Value()) : kColorNone;
    }
    if (index == kColorNone) return;
    // For a button 24 pixels high q is 6. The swatch then runs from 18 to 6 pixels off the right
    // edge and lies 6 pixels in from the top and bottom, a square of 12.
    const int q = r.Height() / 4;
    s.FillRect(platform::Rect{r.right - 3 * q, r.top + q, r.right - q, r.bottom - q}, GetPaletteColor(index, true));
}

void CAttributeDlg::WriteDisplayOption(int id) {
    // Only working_ changes here; the schematic follows when Commit copies the option to the
    // placed part. An option added here also needs its line in ReadDisplayOptions and in Commit.
    const uint8_t on = GetCheck(id) ? 1 : 0;
    switch (id) {
        case ad::PinNames:
            working_.styleFlags = static_cast<uint16_t>(on ? working_.styleFlags | kShowPinText
                                                           : working_.styleFlags & ~kShowPinText);
            break;
        case ad::PinNumbers: working_.showPackagePins = on; break;
        case ad::PinMarkers: working_.showPinMarkers = on; break;
        case ad::Current: working_.showCurrent = on; break;
        case ad::Power: working_.showPower = on; break;
        case ad::Condition: working_.showCondition = on; break;
        default: break;
    }
}

void CAttributeDlg::OnColor() {
    const int old = working_.borderColor;
    // A part without a colour opens the picker on palette entry 0. The part stores an index in one
    // byte and not a colour, so the choice is replaced by the nearest palette entry, which is then
    // checked against the page's background colour.
    platform::ColorDialog picker(GetPaletteColor(old == kColorNone ? 0 : old, true));
    if (picker.DoModal(this) != platform::dlgid::Ok) return;
    int index = FindNearestColor(picker.GetColor());
    if (document_) AvoidBackgroundColor(document_->backgroundStyle.color, &index);
    working_.borderColor = static_cast<uint8_t>(index);
    ReadDisplayOptions();
}

// ---- "Change", "Expand..." -------------------------------------------------------------------------

void CAttributeDlg::OnChangeAll() {
    PartAttribute* a = SelectedAttribute();
    // PART is refused here as well as by the disabled button, so this command cannot give several
    // parts the same name.
    if (!a || a->nameId == kAttrPart || !document_) return;
    const std::string name = a->Name(), value = a->Value();
    // The changes below go straight into the other placed parts and not through working_, so they
    // show on the schematic before OK is pressed in the attribute dialog.
    const std::vector<SchematicObject*> parts = PartsToChange(document_, placed_, name.c_str(), value.c_str());
    if (parts.empty()) return;
    CListSelectDlg list(this);
    char title[100];
    std::snprintf(title, sizeof title, "Change %s Attribute To %s for selected part names", name.c_str(),
                  value.c_str());
    list.title = title;
    for (SchematicObject* o : parts) {
        char row[300];
        std::snprintf(row, sizeof row, "%s %.200s", GetAttributeText(o, kAttrPart), GetAttributeText(o, name.c_str()));
        list.items.push_back(row);
    }
    list.selectAll = true;
    // The list then reports positions instead of texts. Its rows are built in the order of parts,
    // so a position serves as an index into both; one outside the range is skipped.
    list.flags = kListSelectReportPositions;
    if (list.DoModal() != platform::dlgid::Ok) return;
    for (int i = 0; i < list.selectionCount; ++i) {
        const int at = list.selection[i];
        if (at < 0 || at >= static_cast<int>(parts.size())) continue;
        if (PartAttribute* other = FindAttribute(parts[static_cast<size_t>(at)], name.c_str())) {
            other->SetValue(value.c_str());
            parts[static_cast<size_t>(at)]->LayoutAttributeTexts();
        }
    }
    document_->OnObjectsChanged();
    document_->RedrawMainView(0x38);
}

namespace {

// The expanded text box of one attribute value.
class ad_ExpandDlg : public CDialog2 {
public:
    // The member text fills the box at the start and takes its content on OK, where OnExpand reads
    // it. After Cancel it is unchanged.
    ad_ExpandDlg(platform::Window* parent, std::string caption, std::string text)
        : CDialog2(3101, &Position(), parent), caption_(std::move(caption)), text(std::move(text)) {
        using namespace platform::style;
        platform::DialogDesc d;
        d.caption = caption_;
        d.cx = 300;
        d.cy = 160;
        d.controls.push_back({ControlKind::Edit, 115, "", 4, 4, 292, 132, MultiLine | WantReturn});
        d.controls.push_back({ControlKind::Button, kFontButton, "&Font and Color...", 4, 142, 80, 14, 0});
        d.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 160, 142, 64, 14, 0});
        d.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "&Cancel", 232, 142, 64, 14, 0});
        SetDescription(std::move(d));
    }
    static constexpr int kFontButton = 18022;
    // The attribute whose font "&Font and Color..." edits (null: none); Cancel
    // puts its font back as it was when the box opened.
    PartAttribute* attribute = nullptr;
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        if (attribute) savedFont_ = attribute->font;
        EnableControl(kFontButton, attribute != nullptr);
        ShowInAttributeFont();
        SetText(115, text);
        FocusControl(115);
        return false;
    }
    void OnControl(int id, platform::Notify what) override {
        if (id == kFontButton && what == platform::Notify::Clicked && attribute) {
            if (EditAttributeFont(this, attribute)) {
                ShowInAttributeFont();
                FocusControl(115);
            }
            return;
        }
        CDialog2::OnControl(id, what);
    }
    // The box shows the text in the attribute's face and size, upright.
    void ShowInAttributeFont() {
        if (!attribute) return;
        FontSpec upright = attribute->font;
        // Clears the style bits that turn the text. This is done on a copy, so the attribute keeps
        // its direction on the schematic.
        upright.style = static_cast<uint8_t>(upright.style & ~0x70);
        SetControlFont(115, CreateFontFromSpec(upright));
    }
    void OnOK() override {
        // The box is read before the base class ends the dialog, while its control is still there.
        text = GetText(115);
        CDialog2::OnOK();
    }
    void OnCancel() override {
        if (attribute) attribute->font = savedFont_;
        CDialog2::OnCancel();
    }
    static platform::Point& Position() {
        static platform::Point p{-1, -1};
        return p;
    }

private:
    std::string caption_;
    FontSpec savedFont_{};

public:
    std::string text;
};

}  // namespace

void CAttributeDlg::OnExpand() {
    PartAttribute* a = SelectedAttribute();
    if (!a) return;
    // Starts from the text in the value field, so the user goes on with what is on the screen.
    ad_ExpandDlg expand(this, a->Name(), GetText(ad::ValueCombo));
    expand.attribute = a;
    if (expand.DoModal() != platform::dlgid::Ok) return;
    std::string text = ad_Trim(expand.text);
    // Values are kept on one line except for the two SPICE source types. Each line break character
    // becomes a blank, so "a\r\nb" ends up as "a" and "b" with two blanks between them.
    if (componentType_ != kTypeISpice && componentType_ != kTypeVSpice)
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
    SetText(ad::ValueCombo, text);
    CommitValue(true);
    FillAttributeList(true);
    FocusControl(ad::ValueCombo);
    RerunPlot();
}

// ---- committing -------------------------------------------------------------------------------

bool CAttributeDlg::ValidateModelName() {
    // Decides whether Commit may go on. Parts without a model pass, an empty name passes only
    // where the type's model is optional, and any other name has to satisfy NameRules.
    if (!hasModel_) return true;
    const char* name = GetAttributeText(&working_, modelAttributeId_);
    // When the grid holds the part's I/O model, that is the model Commit may write, so its name is
    // checked in place of the main model's.
    if (modelAttributeId_ != kAttrIoModel && FindAttribute(&working_, kAttrIoModel) && model_.modelType == kAdIoModelType)
        name = GetAttributeText(&working_, kAttrIoModel);
    if (!*name) {
        if (IsModelOptional(componentType_)) return true;
        ReportMessage(Message(kAdMsgNoModelName).Parent(this));
        return false;
    }
    if (!NameRules().IsValidName(name)) {
        ReportMessage(Message(kAdMsgIllegalLabel).Args(name).Parent(this));
        return false;
    }
    return true;
}

void CAttributeDlg::AddSuppliesIfNeeded() {
    if (!Prefs().addOpampPowerSupplies || !hasModel_ || !modelLoaded_) return;
    // A parameter the model does not have gives an empty text. For LEVEL this reads as 0, so no
    // supplies are added.
    auto text = [&](const char* name) -> std::string {
        for (size_t i = 0; i < model_.names.size() && i < model_.texts.size(); ++i)
            if (CompareNoCase(model_.names[i].c_str(), name) == 0) return model_.texts[i];
        return "";
    };
    // Only the level-3 model has supply pins that it needs.
    const std::string level = text("LEVEL");
    if (CompareNoCase(level.c_str(), "undefined") == 0 || std::atoi(level.c_str()) != 3) return;
    if (AddOpampPowerSupplies(document_, placed_, text("VCC"), text("VEE"))) document_->RedrawMainView(0x38);
}

bool CAttributeDlg::Commit() {
    // Returns false when there is no placed part or the model name is refused. The name is checked
    // before anything is copied to the placed part, so a refusal leaves that part as it was and
    // OnOK keeps the dialog open. After the check the model statement and the text block are
    // written first, then the attributes and options.
    if (!placed_) return false;
    // A value typed but not yet left counts.
    if (SelectedAttribute() && GetText(ad::ValueCombo) != SelectedAttribute()->Value()) CommitValue(true);
    if (!ValidateModelName()) return false;
    if (componentType_ == kTypeOpamp) AddSuppliesIfNeeded();
    // A model name that was merely chosen leads to a statement on OK but not when stepping to
    // another part. Edited parameters are written in both cases.
    if (paramsEdited_ || (modelNameEdited_ && !navigating_)) WriteModelStatement();
    WriteTextBack();
    // Empty package fields of a part without a package go; the slider's
    // origin is the run's, not the part's.
    if (!*GetAttributeText(&working_, kAttrPackage)) {
        for (int id : {kAttrGate, kAttrCompName}) {
            // Only empty fields are removed; a gate or component name with a text stays, even
            // without a package.
            const PartAttribute* a = FindAttribute(&working_, id);
            if (a && !a->HasValue()) DeleteAttribute(&working_, id);
        }
    }
    DeleteAttribute(&working_, kAttrSliderOrigin);
    CopyAttributesFrom(placed_, &working_);
    // CopyAttributesFrom is used for the attribute list alone, and each display option is copied
    // by its own line. An option without one would be lost when the dialog closes.
    placed_->styleFlags = working_.styleFlags;
    placed_->showCurrent = working_.showCurrent;
    placed_->showPower = working_.showPower;
    placed_->showCondition = working_.showCondition;
    placed_->showPackagePins = working_.showPackagePins;
    placed_->showPinMarkers = working_.showPinMarkers;
    placed_->borderColor = working_.borderColor;
    placed_->LayoutAttributeTexts();
    if (document_) {
        RecountFromPart(document_, placed_);
        document_->OnObjectsChanged();
        if (!noUndo_) document_->RedrawMainView(0x18);
    }
    modelNameEdited_ = paramsEdited_ = false;
    return true;
}

void CAttributeDlg::OnNavigate(int id) {
    if (noUndo_ || !document_) return;
    // Tells Commit that the part is being left and not confirmed with OK. The flag holds for this
    // one call; if the commit is refused, the dialog stays on the present part.
    navigating_ = true;
    const bool committed = Commit();
    navigating_ = false;
    if (!committed) return;
    const PartStep step = id == ad::NextPart    ? PartStep::Next
                          : id == ad::PriorPart ? PartStep::Prior
                          : id == ad::NextType  ? PartStep::NextType
                                                : PartStep::PriorType;
    SetPlacedPart(FindNavigationTarget(document_, placed_, step));
}

void CAttributeDlg::OnOK() {
    // Moving the focus lets the field being edited report FocusOut, and a parameter cell is stored
    // only then. Without this step, Commit could miss the last cell typed.
    FocusControl(platform::dlgid::Ok);
    if (!Commit()) return;
    if (plot_) {
        plot_->Close();
        plot_.reset();
    }
    ReleaseWorkingPart(&working_);
    CDialog2::OnOK();
}

void CAttributeDlg::OnCancel() {
    // If the plot's Close returns false, the cancel is dropped and the dialog stays open; OnOK
    // closes the plot without asking. After this line the working copy is discarded, so placed_
    // keeps the attributes it had.
    if (plot_ && !plot_->Close()) return;
    plot_.reset();
    paramsEdited_ = false;
    ReleaseWorkingPart(&working_);
    if (redrawMode_ == 1 && document_) document_->RedrawMainView(0x18);
    CDialog2::OnCancel();
}

void CAttributeDlg::RerunPlot() {
    if (plot_) plot_->Rerun();
}

void CAttributeDlg::OnPlot() {
    // There is one plot at a time, so the old one is closed before the next opens. OpenPlot can
    // return null, as it does when no extensions are installed; RerunPlot then has nothing to do.
    if (plot_) {
        plot_->Close();
        plot_.reset();
    }
    plot_ = AttributeDialogPlugins().OpenPlot(*this, std::max(0, GetSel(ad::CurveCombo)));
}

// ---- notifications -----------------------------------------------------------------------------

void CAttributeDlg::OnControl(int id, Notify what) {
    // The waveform page sees a notification first and can keep it to itself. The parameter cells
    // come next, then the controls that react to more than clicks, each of which returns from the
    // first switch. What reaches the second switch is a plain click.
    if (page_ && page_->OnControl(id, what)) return;
    if (ad_IsParamEdit(id)) {
        if (what == Notify::FocusOut) StoreCell(id - ad::ParamEdit0);
        return;
    }
    switch (id) {
        case ad::AttributeList:
            if (what == Notify::SelChanged) OnSelectionChange();
            if (what == Notify::DoubleClicked) OnExpand();
            return;
        case ad::NameEdit:
            if (what == Notify::TextChanged) {
                PartAttribute* a = SelectedAttribute();
                const std::string name = CleanAttributeName(GetText(ad::NameEdit));
                // The name is stored at each keystroke, so two attributes may share one for a
                // while; this is settled when the field is left. An empty name is not stored,
                // which lets the user clear the field and type anew.
                if (a && IsUserAttribute(&working_, a) && !name.empty() && name != a->Name()) {
                    a->SetName(name.c_str());
                    FillAttributeList(true);
                }
            } else if (what == Notify::FocusOut) {
                if (MakeAttributeNamesUnique(&working_)) {
                    FillAttributeList(true);
                    ShowSelectedAttribute();
                }
            }
            return;
        case ad::ValueCombo:
            if (what == Notify::SelChanged) {
                const int at = GetSel(ad::ValueCombo);
                // The picked row is put into the field first, because CommitValue reads the field
                // and not the list.
                if (at >= 0) SetText(ad::ValueCombo, GetItemText(ad::ValueCombo, at));
                CommitValue(true);
            } else if (what == Notify::FocusOut) {
                CommitValue(true);
            } else if (what == Notify::TextChanged) {
                CommitValue(false);
            }
            return;
        case ad::Text:
            if (what == Notify::TextChanged && !writingText_) {
                textModified_ = true;
                // Once its text is edited here, the subcircuit is defined in this circuit, so a
                // FILE it named is emptied.
                if (componentType_ == kTypeSubckt && *GetAttributeText(&working_, kAttrFile)) {
                    SetAttribute(document_, &working_, kAttrFile, "");
                    FillAttributeList(true);
                }
                if (componentType_ == kTypeStim) {
                    const std::string text = GetText(ad::Text);
                    // COMMAND follows the name typed after .define: ".define clk1 0 1" sets it to
                    // clk1. A keyword that is found leaves p at 7 or more, so 0 can mean that
                    // there is none, and the loops below are then skipped.
                    size_t p = 0;
                    for (size_t i = 0; i + 7 <= text.size(); ++i)
                        if (CompareNoCaseN(text.c_str() + i, ".define", 7) == 0) {
                            p = i + 7;
                            break;
                        }
                    while (p && p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
                    std::string name;
                    while (p && p < text.size() && (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_'))
                        name += text[p++];
                    if (!name.empty()) {
                        SetAttribute(document_, &working_, kAttrCommand, name.c_str());
                        FillAttributeList(true);
                    }
                }
                SetSourceLine("");
            } else if (what == Notify::FocusOut) {
                RerunPlot();
            }
            return;
        case ad::ParamScroll:
            if (what == Notify::SelChanged) ScrollGrid(GetPos(ad::ParamScroll));
            return;
        case ad::ModelList:
            if (what == Notify::SelChanged) OnModelPicked();
            return;
        default:
            break;
    }
    if (what != Notify::Clicked) return;
    switch (id) {
        case ad::ShowName:
        case ad::ShowValue:
            if (PartAttribute* a = SelectedAttribute()) {
                const uint16_t bit = id == ad::ShowName ? kAttrShowName : kAttrShowValue;
                a->flags = static_cast<uint16_t>(GetCheck(id) ? a->flags | bit : a->flags & ~bit);
            }
            break;
        case ad::PinNames:
        case ad::PinNumbers:
        case ad::PinMarkers:
        case ad::Current:
        case ad::Power:
        case ad::Condition: WriteDisplayOption(id); break;
        case ad::Add: {
            PartAttribute* a = NewAttribute(document_, &working_);
            if (!a) break;
            // Named before it is appended would count itself: the name is
            // taken while the new attribute is still nameless.
            a->SetName(NextUserAttributeName(&working_).c_str());
            FillAttributeList(false);
            // The new attribute is expected in the last row. OnSelectionChange puts the focus on
            // the value, so it is moved to the name afterwards.
            SetSel(ad::AttributeList, Count(ad::AttributeList) - 1);
            OnSelectionChange();
            FocusControl(ad::NameEdit);
            break;
        }
        case ad::Delete:
            if (PartAttribute* a = SelectedAttribute(); a && CanDeleteAttribute(&working_, a)) {
                // The rows still carry the address of the deleted attribute, so the list is
                // refilled at once. Its clamp then selects the following attribute or, after the
                // last one, the one before.
                working_.attributes.Delete(a);
                FillAttributeList(true);
                OnSelectionChange();
            }
            break;
        case ad::ChangeAll: OnChangeAll(); break;
        case ad::Expand: OnExpand(); break;
        case ad::Color: OnColor(); break;
        case ad::Font:
            // Every text of the part in one sheet, the selected attribute's row first shown.
            if (PartAttribute* a = SelectedAttribute()) {
                // The sheet works on the attributes of working_. Their texts are laid out again
                // only after OK, when a new font may have changed their size.
                schematic::CColorFontSheet sheet("Font And Color", this, document_,
                                                 static_cast<PartAttribute*>(working_.attributes.first), a);
                if (sheet.DoModal() == platform::dlgid::Ok) working_.LayoutAttributeTexts();
            }
            break;
        case ad::LedColor:
            if (AttributeDialogPlugins().EditLedColor(*this)) {
                Redraw(ad::LedColor);
                FillAttributeList(true);
                // The hidden value field follows, or OK would commit the old COLOR back.
                ShowSelectedAttribute();
            }
            break;
        case ad::PriorPart:
        case ad::NextPart:
        case ad::PriorType:
        case ad::NextType: OnNavigate(id); break;
        case ad::Syntax:
            if (const ComponentType* row = GetComponentType(componentType_))
                HelpByKeyword(this, row->name);
            break;
        case ad::HelpBar:
            ad_HelpBarShown() = !ad_HelpBarShown();
            if (ad_HelpBarShown())
                Prompt().Attach(1, 2, true);
            else
                Prompt().Hide();
            break;
        case ad::NewModel: OnNewModel(); break;
        case ad::Browse:
            // A file can be chosen for the FILE attribute alone. The path goes through the value
            // field and CommitValue, so the parameters of a macro are read again just as after
            // typing.
            if (PartAttribute* a = SelectedAttribute(); a && a->nameId == kAttrFile) {
                platform::FileDialog browse(platform::FileDialog::Mode::Open);
                const bool nport = componentType_ == kTypeNPort;
                browse.SetFilter(nport ? "Touchstone files (*.s*p)|*.s*p|All files (*.*)|*.*||"
                                       : "Macro and circuit files (*.mac;*.cir)|*.mac;*.cir|All files (*.*)|*.*||");
                browse.SetInitialPath(a->Value());
                if (browse.DoModal(this) == platform::dlgid::Ok && !browse.Path().empty()) {
                    SetText(ad::ValueCombo, browse.Path());
                    CommitValue(true);
                    FillAttributeList(true);
                    RerunPlot();
                }
            }
            break;
        case ad::Lossy:
        case ad::Ideal:
        case ad::Smooth:
        case ad::Hysteresis:
            // Choosing the other form counts as an edit even if no cell is touched;
            // WriteModelStatement then clears the set that is no longer chosen.
            paramsEdited_ = true;
            EnableGrid();
            break;
        case ad::Plot: OnPlot(); break;
        default: break;
    }
}

// ---- prompts ----------------------------------------------------------------------------------

namespace {

std::string ad_AttributePrompt(const SchematicObject* part, const PartAttribute* a, int modelType,
                               const HelpTopicMap& macroHelp) {
    // Tries the most specific text first: a macro parameter's .HELP, the texts for PART and for a
    // macro's FILE, the help numbers listed with the component type, and last the general texts
    // for package, gate, component name, power and cost. The result is empty when none applies.
    if (!a || !part || !part->definition) return "";
    const int type = part->definition->type;
    const ComponentType* row = part->definition->TypeRow();
    if (a->IsParameter()) {
        const char* name = a->Name() + std::strlen(kParamPrefix);
        // A .HELP text without its quotes reads as the warning that says so.
        if (macroHelp.Has(name)) return macroHelp.LookupHelpText(name);
        return ad_Format(kAdMsgMacroParamHelp, name);
    }
    if (a->nameId == kAttrPart) {
        if (type == kTypeTie) return ad_Format(19069, "");
        if (type == kTypeBlank) return "Text";
        // Only a prefix of exactly one character other than a blank leads to the long text. For
        // the prefix "R" its example reads "R1".
        if (!row || std::strlen(row->prefix) != 1 || row->prefix[0] == ' ') return "Part name:";
        std::string text = "Description: This is the part name. For SPICE compatibility start name with '";
        text += row->prefix;
        text += "'\nSyntax: <name>\nExample: ";
        text += row->prefix;
        text += "1";
        return text;
    }
    if (a->nameId == kAttrFile && type == kTypeMacro) return ad_Format(19013, a->Value());
    std::string text;
    if (row && a->nameId)
        for (int i = 0; i < kTypeAttributeSlots; ++i)
            if (row->attributeIds[i] == a->nameId && row->helpIds[i])
                if (const char* help = GetMessageText(row->helpIds[i])) text = help;
    (void)modelType;
    if (text.empty()) {
        const int id = a->nameId == kAttrPackage   ? 19053
                       : a->nameId == kAttrGate     ? 19054
                       : a->nameId == kAttrCompName ? 19055
                       : a->nameId == kAttrPower    ? 19060
                       : a->nameId == kAttrCost     ? 19061
                                                    : 0;
        if (id) text = ad_Format(id, "");
    }
    return text;
}

}  // namespace

void CAttributeDlg::OnPrompt(int id) {
    if (!Prompt().IsAttached()) return;
    std::string text;
    // Id 0 and the parameter labels clear the bar. For other controls the waveform page is asked
    // first, and an empty answer from it passes the question on to the dialog's own cases. What
    // none of them knows goes to PromptTextFor.
    if (id == 0 || (id >= ad::ParamLabel0 && id < ad::ParamLabel0 + ad::kParamCells)) {
        text = "";
    } else if (page_ && !(text = page_->Prompt(id)).empty()) {
    } else if (id == ad::AttributeList) {
        text = ad_AttributePrompt(&working_, SelectedAttribute(), model_.modelType, macroHelp_);
    } else if (ad_IsParamEdit(id)) {
        // The same index as in StoreCell: the cell's place plus three for each row scrolled away.
        // For a cell past the last parameter the prompt stays empty.
        const size_t p = static_cast<size_t>(gridTop_ * 3 + id - ad::ParamEdit0);
        if (p < model_.names.size())
            text = model_.names[p] +
                   ":\nThese are the model parameters. Editing makes the parameters local to this circuit and saves "
                   "them as a model statement in the text area.";
    } else if (id == ad::Text) {
        const ComponentType* row = GetComponentType(componentType_);
        std::string name = row ? row->name : "";
        // The type's name is put in lower case because it stands in the middle of the sentences of
        // text 3039.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        text = ad_Format(kAdMsgTextBoxPrompt, name);
    } else {
        text = platform::PromptTextFor(id);
    }
    Prompt().SetText(text);
}

// ---- the entry ----------------------------------------------------------------------------------

int EditPartAttributes(CCirDoc* document, SchematicObject* part, int redrawMode, bool noUndo, PartAttribute* select) {
    // The result is 0 when there is nothing to edit, which includes grounds and jumpers, 1 after
    // OK and 2 when the dialog ended in another way.
    if (!document || !part || !part->IsComponent() || !part->definition) return 0;
    const int type = part->definition->type;
    if (type == kTypeGround || type == kTypeJumper) return 0;
    bool pushed = false;
    if (!noUndo) {
        document->PushUndoWithSelection("Attribute Change");
        // The document may be suppressing undo, so the label of the current entry shows whether
        // the push took effect. PopUndo below runs only in that case; otherwise a cancelled dialog
        // would take back an earlier action of the user.
        const UndoEntry* entry = document->currentUndo;
        pushed = document->MainView() && entry && entry->label && std::strcmp(entry->label, "Attribute Change") == 0;
    }
    // Dynamic AC and DC rest while the dialog is open.
    RunStateValues& run = RunState();
    // Saved here and put back after the dialog whatever its result. In between the mode reads as
    // off, so code that tests it starts no Dynamic solution for a half-finished edit.
    const bool dynamicMode = run.dynamicMode;
    const int dynamicAnalysis = run.dynamicAnalysis;
    run.dynamicMode = false;
    run.dynamicAnalysis = -1;
    // Only the flag for node values is remembered. It is set again after OK in case it was cleared
    // while the dialog was open.
    const int32_t nodeValues = document->displayFlags & kShowNodeValues;
    int result = platform::dlgid::Cancel;
    {
        // The block ends the life of the dialog, and with it that of its page and plot, before the
        // Dynamic mode is switched back on.
        CAttributeDlg dialog(document, part, select, redrawMode, noUndo);
        result = dialog.DoModal();
    }
    run.dynamicMode = dynamicMode;
    run.dynamicAnalysis = dynamicAnalysis;
    // The mode solves the changed circuit again and shows its values as before.
    if (dynamicMode && result == platform::dlgid::Ok) {
        document->displayFlags |= nodeValues;
        DynamicRerun().CircuitEdited(*document);
    }
    if (result != platform::dlgid::Ok && pushed) document->PopUndo(true);
    return result == platform::dlgid::Ok ? 1 : 2;
}

void InstallAttributeDialog() {
    // Makes the texts available before the first dialog is opened; the constructor's own call then
    // does nothing more.
    ad_RegisterMessages();
}
