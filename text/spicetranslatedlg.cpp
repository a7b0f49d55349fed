/*
 * Asks how a schematic is to be written as SPICE text and then carries the translation out.
 * TranslateToSpice runs the dialog, compiles the circuit, has the netlist written and, for a
 * subcircuit, can register the new file in Nom.lib. Dialog and command share the one settings
 * object that SpiceTranslation() gives: OnInitDialog fills the controls from it, OnOK writes them
 * back, and the command reads it once the dialog has closed. The output file name is not part of
 * it and comes from FileName(). The Make SUBCKT box decides which controls are enabled and how the
 * file name is derived.
 */
#include "text/spicetranslatedlg.h"

#include <cstdio>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "document/cirdoc.h"
#include "library/compimport.h"
#include "library/component_library.h"
#include "shell/report.h"
#include "shell/runstate.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/mainframe.h"
#include "text/spicenetlist.h"

using platform::ControlKind;
using platform::dlgid::Cancel;
using platform::dlgid::Help;
using platform::dlgid::Ok;
namespace st = spicetranslatedlg;

namespace text {
namespace {

// Group boxes have the id 0 because no code here addresses them. The first control inside each box
// carries the Group style, so a control put in front of it has to take the style over.
platform::DialogDesc st_Desc() {
    platform::DialogDesc d;
    d.caption = "Translate to SPICE";
    d.cx = 300;
    d.cy = 196;
    d.controls = {
        {ControlKind::GroupBox, 0, "Analysis", 7, 4, 76, 84, 0},
        {ControlKind::CheckBox, st::Transient, "Transient", 14, 16, 64, 10, platform::style::Group},
        {ControlKind::CheckBox, st::Ac, "AC", 14, 29, 64, 10, 0},
        {ControlKind::CheckBox, st::Dc, "DC", 14, 42, 64, 10, 0},
        {ControlKind::CheckBox, st::Tf, "TF", 14, 55, 64, 10, 0},
        {ControlKind::CheckBox, st::Sens, "SENS", 14, 68, 64, 10, 0},
        {ControlKind::GroupBox, 0, "Spice type", 90, 4, 80, 58, 0},
        {ControlKind::RadioButton, st::Radio2G, "SPICE 2G", 97, 16, 68, 10, platform::style::Group},
        {ControlKind::RadioButton, st::RadioPSpice, "PSpice", 97, 29, 68, 10, 0},
        {ControlKind::RadioButton, st::Radio3, "SPICE3", 97, 42, 68, 10, 0},
        {ControlKind::GroupBox, 0, "Options", 177, 4, 116, 84, 0},
        {ControlKind::CheckBox, st::Report, "Report", 184, 16, 100, 10, platform::style::Group},
        {ControlKind::CheckBox, st::Options, ".Options", 184, 29, 100, 10, 0},
        {ControlKind::CheckBox, st::ExpandSubckt, "Expand SUBCKT", 184, 42, 100, 10, 0},
        {ControlKind::CheckBox, st::MakeSubckt, "Make SUBCKT", 184, 55, 100, 10, 0},
        {ControlKind::CheckBox, st::AddToNomLib, "Add To Nom.lib", 184, 68, 100, 10, 0},
        {ControlKind::GroupBox, 0, "File", 7, 92, 286, 30, 0},
        {ControlKind::Edit, st::FileEdit, "", 14, 104, 216, 12, platform::style::Group},
        {ControlKind::Button, st::Browse, "Browse...", 236, 103, 50, 14, 0},
        {ControlKind::GroupBox, 0, "SUBCKT Name", 7, 126, 110, 30, 0},
        {ControlKind::Edit, st::SubcktName, "", 14, 138, 96, 12, platform::style::Group},
        {ControlKind::GroupBox, 0, "SUBCKT Pins", 124, 126, 169, 30, 0},
        {ControlKind::Edit, st::SubcktPins, "", 131, 138, 155, 12, platform::style::Group},
        {ControlKind::DefaultButton, Ok, "&OK", 7, 166, 50, 14, 0},
        {ControlKind::Button, Cancel, "&Cancel", 63, 166, 50, 14, 0},
        {ControlKind::Button, Help, "&Help...", 119, 166, 50, 14, 0},
    };
    return d;
}

// Kept outside the dialog object, which lives for one command only, so a position stored through
// the pointer given to CDialog2 is still there for the next dialog.
platform::Point st_position{-1, -1};

// Ties each analysis check box to its bit in the settings' `analyses`. Loading, enabling and
// storing all loop over this table, so a new analysis needs a box in st_Desc and a row here.
constexpr struct {
    int control;
    int bit;
} kAnalysisBoxes[] = {
    {st::Transient, kTranslateTransient}, {st::Ac, kTranslateAc},           {st::Dc, kTranslateDc},
    {st::Tf, kTranslateTransferFunction}, {st::Sens, kTranslateSensitivity},
};

}  // namespace

CSpiceTranslateDlg::CSpiceTranslateDlg(const char* circuitPath, platform::Window* parent)
    : CDialog2(st::Dialog, &st_position, parent), circuitPath_(circuitPath ? circuitPath : "") {
    SetDescription(st_Desc());
}

// The order matters: EnableForMakeSubckt and DeriveFileName read the Make SUBCKT box, so it is set
// before them, and the circuit's path goes into the file field first because DeriveFileName takes
// the base name from there when the box is ticked.
bool CSpiceTranslateDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    const SpiceTranslationSettings& s = SpiceTranslation();
    SetCheck(st::ExpandSubckt, s.expandSubcircuits);
    // The dialect is stored as the number the radio helpers use: OnOK casts the result of
    // GetCheckedRadio to SpiceDialect. The enum's values and the order of the buttons from Radio2G
    // to Radio3 must therefore stay in step.
    CheckRadio(st::Radio2G, st::Radio3, s.dialect);
    for (const auto& box : kAnalysisBoxes) SetCheck(box.control, (s.analyses & box.bit) != 0);
    SetCheck(st::Report, s.partsReport);
    SetCheck(st::Options, s.writeOptions);
    SetCheck(st::MakeSubckt, s.makeSubcircuit);
    SetCheck(st::AddToNomLib, s.addToMasterLibrary);
    SetText(st::SubcktName, s.subcircuitName);
    SetText(st::SubcktPins, s.subcircuitPins);
    EnableForMakeSubckt();
    SetText(st::FileEdit, circuitPath_);
    DeriveFileName();
    return true;
}

void CSpiceTranslateDlg::DeriveFileName() {
    char path[kPathSize];
    if (GetCheck(st::MakeSubckt)) {
        char base[kPathSize] = "";
        GetBaseName(base, GetText(st::FileEdit).c_str());
        const std::string named = std::string(base) + ".LIB";
        std::snprintf(path, sizeof path, "%s", named.c_str());
        CompleteFilePath(path, kPathLibrary);
    } else {
        std::snprintf(path, sizeof path, "%s", circuitPath_.c_str());
        ChangeExtension(path, "CKT", sizeof path);
    }
    SetText(st::FileEdit, path);
}

// Disabling a box does not clear it: OnOK reads the ticks whether or not the controls are enabled,
// so the choices for the other state are kept in the settings.
void CSpiceTranslateDlg::EnableForMakeSubckt() {
    const bool make = GetCheck(st::MakeSubckt) != 0;
    for (const auto& box : kAnalysisBoxes) EnableControl(box.control, !make);
    EnableControl(st::Options, !make);
    EnableControl(st::AddToNomLib, make);
    EnableControl(st::SubcktName, make);
    EnableControl(st::SubcktPins, make);
}

void CSpiceTranslateDlg::OnBrowse() {
    char path[kPathSize];
    // The current name is the dialog's starting point; it stays in the field unless a file was
    // chosen and the path is not empty.
    std::snprintf(path, sizeof path, "%s", GetText(st::FileEdit).c_str());
    if (ShowFileDialog(0, false, this, nullptr, path, sizeof path, "subckt (*.LIB;*.CKT)|*.lib;*.ckt|", nullptr,
                       nullptr) == 1 &&
        path[0])
        SetText(st::FileEdit, path);
}

void CSpiceTranslateDlg::OnOK() {
    SpiceTranslationSettings& s = SpiceTranslation();
    // Nothing is stored until every check passed: a dialog kept open and then
    // cancelled leaves the settings as they were.
    const bool make = GetCheck(st::MakeSubckt) != 0;
    // Held in locals until the checks are through; `existing` stays null when the name is new to
    // the component library.
    std::string name, pins;
    const ComponentDef* existing = nullptr;
    if (make) {
        name = GetText(st::SubcktName);
        pins = GetText(st::SubcktPins);
        // A name of blanks only counts as missing, as does an empty one. The dialog stays open
        // with the focus on the field.
        if (name.find_first_not_of(' ') == std::string::npos) {
            Reporter().Report(MessageRequest().Format("%EMissing Subckt Name").Parent(this));
            FocusControl(st::SubcktName);
            return;
        }
        // A name already taken needs a Yes; with another answer the dialog stays open and nothing
        // is stored.
        existing = FindComponentByName(name.c_str());
        if (existing &&
            Reporter().Report(MessageRequest()
                                  .Format("%WYou are attempting to create a SUBCKT by the name of %s,\nand there is "
                                          "already a component of that name in the library.\nDo you want to "
                                          "overwrite it?")
                                  .Args(name.c_str())
                                  .Style(mbstyle::YesNo | mbstyle::IconQuestion)
                                  .Parent(this)) != platform::dlgid::Yes)
            return;
    }
    s.analyses = 0;
    fileName_ = GetText(st::FileEdit);
    s.expandSubcircuits = GetCheck(st::ExpandSubckt) != 0;
    const int radio = GetCheckedRadio(st::Radio2G, st::Radio3);
    // 0 means that no button is checked; PSpice is taken then.
    s.dialect = radio ? static_cast<SpiceDialect>(radio) : kSpiceDialectPSpice;
    for (const auto& box : kAnalysisBoxes)
        if (GetCheck(box.control)) s.analyses |= box.bit;
    s.partsReport = GetCheck(st::Report) != 0;
    s.writeOptions = GetCheck(st::Options) != 0;
    s.makeSubcircuit = make;
    s.addToMasterLibrary = GetCheck(st::AddToNomLib) != 0;
    // For a whole netlist the name, pins and component of the last subcircuit are left alone, so
    // the dialog proposes that name and those pins again next time.
    if (make) {
        s.subcircuitName = name;
        s.subcircuitPins = pins;
        s.existingComponent = existing;
    }
    EndDialogSavingRect(Ok);
}

void CSpiceTranslateDlg::OnControl(int id, platform::Notify what) {
    if (what == platform::Notify::Clicked) {
        if (id == st::Browse) {
            OnBrowse();
            return;
        }
        // The file name and the enabled controls both depend on this box, so both are brought up
        // to date at each click. Every other event goes on to the base class.
        if (id == st::MakeSubckt) {
            DeriveFileName();
            EnableForMakeSubckt();
            return;
        }
    }
    CDialog2::OnControl(id, what);
}

// Both the document's kind and its real type are tested, so after true the caller can cast
// `active` to CCirDoc for TranslateToSpice. No active document gives false.
bool CanTranslateToSpice(CDoc* active) {
    const RunStateValues& run = RunState();
    if (run.running || run.paused || run.menuLock || run.dynamicMode || InAnalysisMode()) return false;
    return active && active->Kind() == kDocCircuit && dynamic_cast<CCirDoc*>(active) != nullptr;
}

// A missing document, a cancelled dialog and an empty file name also give 0, so 0 alone does not
// tell that a file was written.
int TranslateToSpice(CCirDoc* document, platform::Window* parent) {
    if (!document) return 0;
    CSpiceTranslateDlg dialog(document->PathName(), parent);
    if (dialog.DoModal() != Ok || dialog.FileName().empty()) return 0;
    SpiceTranslationSettings& s = SpiceTranslation();
    BusyCursor wait;
    ScopedKeepCase keepCase;
    // The document is marked as translating, with its dialect, before the compile starts. No path
    // returns between here and the line that clears the mark, and an added early return would
    // leave it set.
    document->translating = true;
    document->translationDialect = s.dialect;
    // The settings outlive this call, so the flag of an earlier translation is cleared; otherwise
    // a run that made no subcircuit could still register a file below.
    s.subcircuitMade = false;
    ClearRunContext();
    const int flags = s.expandSubcircuits ? kTranslateModels | kTranslateExpand | kTranslateFull
                                          : kTranslateModels | kTranslateExpand;
    int result = CompileCircuitForTranslation(document, nullptr, flags);
    // The writer runs only after a good compile and before the compiled circuit is released. The
    // release steps below run after a failure too.
    if (!result) result = RunSpiceTranslation(document, s.analyses, dialog.FileName().c_str(), document->PathName());
    ReleaseCompiledCircuit(document);
    ClearCompileArrays(document, kClearAllCompileArrays);
    ClearRunContext();
    document->translating = false;
    if (!result && s.subcircuitMade && s.addToMasterLibrary) {
        char path[kPathSize];
        std::snprintf(path, sizeof path, "%s", dialog.FileName().c_str());
        // Completed in the same way as in DeriveFileName, so a name without a folder is looked for
        // in the library folder.
        CompleteFilePath(path, kPathLibrary);
        result = RegisterModelFileInNomLib(path);
        if (result) Reporter().Report(MessageRequest(result).Args(path).Document(document));
    }
    return result;
}

}  // namespace text
