/*
 * Asks for a board format, options and a file name, then compiles the circuit and writes a netlist
 * with an .ERR report beside it. TranslateToPcb proposes a path, runs the dialog and passes the
 * accepted path to WritePcbNetlist together with a writer made for the chosen format. The choices
 * are kept in one shared settings object, which the dialog fills on OK and the later steps read.
 * Packages are checked before anything is changed in the document, and the renumbering and compile
 * data are taken back before the netlist is saved.
 */
#include "text/pcbdlg.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/dialect.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/cirdoc.h"
#include "document/parts.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "text/spicenetlist.h"
#include "text/textdoc.h"

using namespace pcbdlg;
using platform::ControlKind;
using platform::dlgid::Cancel;
using platform::dlgid::Help;
using platform::dlgid::Ok;

namespace text {

namespace {

// Lives outside the dialog object, which is made anew for each run and gets only the address, so
// the position carries over.
platform::Point pd_position{-1, -1};

// The five format buttons must keep ids that run from RadioProtel1 to RadioPads with no other
// control between them, since the dialog code treats that range as the group.
platform::DialogDesc pd_Desc() {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "Printed Circuit Board";
    d.cx = 320;
    d.cy = 128;
    d.controls = {
        {ControlKind::GroupBox, 0, "PCB type", 7, 4, 110, 80, 0},
        {ControlKind::RadioButton, RadioProtel1, "Protel 1", 14, 16, 96, 10, Group},
        {ControlKind::RadioButton, RadioProtel2, "Protel 2", 14, 29, 96, 10, 0},
        {ControlKind::RadioButton, RadioAccel, "Accel", 14, 42, 96, 10, 0},
        {ControlKind::RadioButton, RadioOrcad, "OrCad", 14, 55, 96, 10, 0},
        {ControlKind::RadioButton, RadioPads, "PADS", 14, 68, 96, 10, 0},
        {ControlKind::GroupBox, 0, "Options", 124, 4, 189, 30, 0},
        {ControlKind::CheckBox, RenameParts, "Rename Parts", 131, 16, 80, 10, Group},
        {ControlKind::CheckBox, DefaultPackages, "Default Packages", 216, 16, 92, 10, 0},
        {ControlKind::GroupBox, 0, "File", 7, 88, 306, 32, 0},
        {ControlKind::Edit, FileEdit, "", 14, 101, 236, 12, Group},
        {ControlKind::Button, Browse, "Browse...", 255, 100, 50, 14, 0},
        {ControlKind::DefaultButton, Ok, "&OK", 263, 40, 50, 14, Group},
        {ControlKind::Button, Cancel, "&Cancel", 263, 58, 50, 14, 0},
        {ControlKind::Button, Help, "&Help...", 263, 76, 50, 14, 0},
    };
    return d;
}

const char* pd_Filter(int radio) {
    switch (radio) {
    case RadioAccel: return "Accel (*.NET)|*.NET|";
    case RadioOrcad: return "OrCad (*.NET)|*.NET|";
    case RadioPads: return "PADS (*.asc)|*.asc|";
    // Serves both Protel formats, and also the case where no button is checked.
    default: return "Protel (*.NET)|*.NET|";
    }
}

// The path with its extension replaced (ChangeExtension keeps one that is
// there already in any case).
std::string pd_WithExtension(const std::string& path, const char* extension) {
    char buffer[kPathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    // The old extension is cut off first so that the new one replaces it in its own spelling:
    // "amp.net" with "NET" becomes "amp" and then "amp.NET". A path without an extension just
    // gains one.
    if (char* dot = FindExtension(buffer)) *dot = 0;
    ChangeExtension(buffer, extension, sizeof buffer);
    return buffer;
}

void pd_CloseDocumentOf(const std::string& path) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
        if (path != d->PathName()) continue;
        // The loop must end here: after the close d may no longer exist, so its next document
        // cannot be asked for.
        d->OnCloseDocument();
        return;
    }
}

// A report or netlist written to its file (beside it first, then renamed)
// and, when asked, shown in a text window. False when it could not be
// written (reported).
bool pd_Write(const std::string& path, const std::string& text, bool show) {
    TextFile file;
    if (const int rc = file.CreateReplacing(path.c_str())) {
        Reporter().Report(Message(rc).Args(path.c_str()));
        return false;
    }
    file.PutText(text.c_str());
    if (show) {
        CloseAndShow(file, false, true);
    } else if (const int rc = file.Close()) {
        Reporter().Report(Message(rc).Args(path.c_str()));
        return false;
    }
    return true;
}

}  // namespace

void RegisterPcbMessages() {
    // The status bar's prompt of the menu command.
    static const MessageRow rows[] = {{kCmdTranslateToPcb, "Creates PCB netlists."}};
    RegisterMessages(rows, 1);
}

PcbTranslationSettings& PcbSettings() {
    static PcbTranslationSettings settings;
    return settings;
}

const char* PcbExtension(int radio) { return radio == RadioPads ? "ASC" : "NET"; }

CPcbTranslateDlg::CPcbTranslateDlg(const std::string& path, platform::Window* parent)
    : CDialog2(pcbdlg::Dialog, &pd_position, parent), path_(path) {
    SetDescription(pd_Desc());
}

bool CPcbTranslateDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    CheckRadio(RadioProtel1, RadioPads, PcbSettings().pcbFormat);
    SetCheck(RenameParts, PcbSettings().renameParts ? 1 : 0);
    SetCheck(DefaultPackages, PcbSettings().defaultPackages ? 1 : 0);
    SetText(FileEdit, path_);
    return true;
}

void CPcbTranslateDlg::OnOK() {
    // The settings are written only on OK, so Cancel leaves them as they were. With no button
    // checked the earlier format stays.
    const int radio = GetCheckedRadio(RadioProtel1, RadioPads);
    if (radio) PcbSettings().pcbFormat = radio;
    PcbSettings().renameParts = GetCheck(RenameParts) != 0;
    PcbSettings().defaultPackages = GetCheck(DefaultPackages) != 0;
    path_ = GetText(FileEdit);
    EndDialogSavingRect(Ok);
}

void CPcbTranslateDlg::OnControl(int id, platform::Notify what) {
    if (what == platform::Notify::Clicked && id >= RadioProtel1 && id <= RadioPads) {
        // A click on a format also changes the file name: "amp.NET" becomes "amp.ASC" when PADS is
        // chosen. Any extension typed by hand is replaced too, while an empty field stays empty.
        const std::string path = GetText(FileEdit);
        if (!path.empty()) SetText(FileEdit, pd_WithExtension(path, PcbExtension(id)));
        return;
    }
    if (what == platform::Notify::Clicked && id == Browse) {
        char path[kPathSize];
        std::snprintf(path, sizeof path, "%s", GetText(FileEdit).c_str());
        const int radio = GetCheckedRadio(RadioProtel1, RadioPads);
        if (ShowFileDialog(0, false, this, nullptr, path, sizeof path, pd_Filter(radio), nullptr, nullptr) == 1 &&
            path[0])
            SetText(FileEdit, path);
        return;
    }
    CDialog2::OnControl(id, what);
}

int WritePcbNetlist(CPcbNetlistWriter& writer, const std::string& path) {
    CCirDoc* document = writer.Document();
    if (path.empty() || !document) return 0;
    const char* dot = FindExtension(path.c_str());
    // The report takes the netlist's name with the extension ERR, so a netlist of that name would
    // be overwritten by its own report. The comparison ignores case.
    if (dot && !strcasecmp(dot, ".ERR")) {
        Reporter().Report(FormattedMessage("%EFile Name can't have an Extension of 'ERR'."));
        return kResultShown;
    }
    const std::string reportPath = pd_WithExtension(path, "ERR");
    // Closes a window that still shows the previous report before a new one is written under the
    // same name.
    pd_CloseDocumentOf(reportPath);
    BusyCursor busy;
    if (CheckPackageAssignments(writer) != 0) {
        // Nothing is written while the packages contradict each other.
        pd_Write(reportPath, writer.report, true);
        return kResultShown;
    }
    // Renumbered parts are put back afterwards: one step, undone again.
    const bool rename = PcbSettings().renameParts && document->MainView();
    // Comparing the undo position before and after shows whether the renaming recorded a step.
    // Without that test, a renaming that changed nothing would make PopUndo take back the user's
    // own last edit.
    const UndoEntry* before = document->currentUndo;
    if (rename) RenameComponentsInOrder(document, RenameComponentsOrder() == 1);
    const bool renamed = rename && document->currentUndo != before;

    // Put in front, so that the file name heads whatever the package check has already added to
    // the report.
    writer.report = "PCB File:" + path + "\n" + writer.report;
    // Nodes are written by their users' names, as PSpice netlists name them;
    // the next Translate to SPICE offers that dialect too.
    document->translating = true;
    document->translationDialect = kSpiceDialectPSpice;
    SpiceTranslation().dialect = kSpiceDialectPSpice;
    int result = 0;
    {
        ScopedKeepCase keepCase;
        // Expanded in full, so that the nodes joining analog and digital pins
        // get their interfaces, whose supply nets the netlist carries.
        document->build.pcbNetlistCompile = true;
        result = CompileCircuitForTranslation(document, nullptr, kTranslateExpand | kTranslateFull);
        // Must run before the compile arrays are cleared and the old part names are put back,
        // since the netlist is made from the compiled, renumbered circuit.
        if (result == 0) writer.WriteHeaderAndParts();
    }
    document->build.pcbNetlistCompile = false;
    ClearCompileArrays(document, 1023);
    ClearRunContext();
    document->translating = false;
    if (renamed) document->PopUndo(true);

    // The netlist is shown whenever it could be written. The report is always written after it,
    // but gets a window only when the writer has noted errors.
    if (!pd_Write(path, writer.netlist, true)) return kResultShown;
    pd_Write(reportPath, writer.report, writer.errorsReported);
    return result;
}

int TranslateToPcb(CCirDoc* document, platform::Window* parent) {
    if (!document) return 0;
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", document->PathName());
    if (char* dot = FindExtension(path)) *dot = 0;
    // Proposes the circuit's own name in the data folder, with the extension of the format used
    // last.
    ChangeExtension(path, PcbExtension(PcbSettings().pcbFormat), sizeof path);
    PlaceInSearchDir(path, kPathData);
    CPcbTranslateDlg dialog(path, parent);
    const int result = dialog.DoModal();
    if (result != Ok) return result;
    // The format is read only now, because OnOK may have changed it since the path was proposed.
    std::unique_ptr<CPcbNetlistWriter> writer = MakePcbNetlistWriter(document, PcbSettings().pcbFormat);
    writer->defaultPackages = PcbSettings().defaultPackages;
    WritePcbNetlist(*writer, dialog.Path());
    return result;
}

}  // namespace text
