/*
 * Converts a Touchstone network data file to another parameter type and number format, and shows
 * the result as text. OnTranslateTouchstone checks the path, has the dialog read the source, and
 * only then runs it, because the controls are filled from the data read. The radio buttons choose
 * the target, and the "To:" label follows each click. OnOK converts the data, writes the file and
 * opens it; a failure in converting or writing is reported and leaves the dialog open.
 */
#include "text/touchstonedlg.h"

#include <cctype>
#include <cstring>

#include "core/dialect.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "text/textdoc.h"

using platform::ControlKind;
using platform::dlgid::Cancel;
using platform::dlgid::Help;
using platform::dlgid::Ok;
using namespace touchstonedlg;

namespace {

platform::DialogDesc tsd_Desc() {
    platform::DialogDesc d;
    d.caption = "Convert Touchstone Files";
    d.cx = 260;
    d.cy = 160;
    d.controls = {
        {ControlKind::GroupBox, 0, "Type", 7, 4, 110, 82, 0},
        {ControlKind::RadioButton, RadioS, "S: Scattering", 14, 16, 96, 10, platform::style::Group},
        {ControlKind::RadioButton, RadioY, "Y: Admittance", 14, 29, 96, 10, 0},
        {ControlKind::RadioButton, RadioZ, "Z: Impedance", 14, 42, 96, 10, 0},
        {ControlKind::RadioButton, RadioH, "H: Hybrid-h", 14, 55, 96, 10, 0},
        {ControlKind::RadioButton, RadioG, "G: Hybrid-g", 14, 68, 96, 10, 0},
        {ControlKind::GroupBox, 0, "Format", 124, 4, 128, 56, 0},
        {ControlKind::RadioButton, RadioDB, "DB: dB-angle", 131, 16, 114, 10, platform::style::Group},
        {ControlKind::RadioButton, RadioMA, "MA: magnitude-angle", 131, 29, 114, 10, 0},
        {ControlKind::RadioButton, RadioRI, "RI: real-imaginary", 131, 42, 114, 10, 0},
        {ControlKind::GroupBox, 0, "File", 7, 90, 245, 30, 0},
        {ControlKind::Edit, FileEdit, "", 14, 102, 178, 12, platform::style::Group},
        {ControlKind::Button, Browse, "Browse...", 196, 101, 50, 14, 0},
        {ControlKind::Static, FromLabel, "From:", 7, 126, 245, 9, platform::style::NoPrefix},
        {ControlKind::Static, ToLabel, "To:", 7, 137, 245, 9, platform::style::NoPrefix},
        {ControlKind::DefaultButton, Ok, "OK", 124, 68, 40, 14, 0},
        {ControlKind::Button, Cancel, "Cancel", 168, 68, 40, 14, 0},
        {ControlKind::Button, Help, "&Help...", 212, 68, 40, 14, 0},
    };
    return d;
}

platform::Point tsd_position{-1, -1};

// Any value other than the DB and RI buttons, including no button at all, counts as magnitude and
// angle.
int tsd_FormatOfRadio(int radio) {
    return radio == RadioDB ? models::kTouchstoneDB : radio == RadioRI ? models::kTouchstoneRI : models::kTouchstoneMA;
}

// The data object keeps the message and arguments of its last failure, so this belongs right after
// a failed read or conversion.
int tsd_Report(const models::TouchstoneData& data) {
    return Reporter().Report(MessageRequest(data.messageId).Args(data.messageArg, data.messageArg2));
}

}  // namespace

// The path alone decides: a port count above 0 is enough, and a null path is refused before it is
// looked at.
bool IsTouchstonePath(const char* path) { return path && models::TouchstonePortCount(path) > 0; }

int TypeLetterToRadio(char letter) {
    switch (letter) {
    case 'G': return RadioG;
    case 'H': return RadioH;
    case 'S': return RadioS;
    case 'Y': return RadioY;
    case 'Z': return RadioZ;
    default: return 0;
    }
}

CTouchstoneDlg::CTouchstoneDlg(const char* sourcePath, platform::Window* parent)
    : CDialog2(touchstonedlg::Dialog, &tsd_position, parent), sourcePath_(sourcePath ? sourcePath : "") {
    SetDescription(tsd_Desc());
}

// Must succeed before the dialog runs, since OnInitDialog takes the format, type, port count and
// option line from here. Returns the reader's code, 0 for success.
int CTouchstoneDlg::LoadSource() {
    data_.fileName = sourcePath_;
    data_.portCount = models::TouchstonePortCount(sourcePath_);
    optionLine_.clear();
    std::string lines;
    const int rc = models::ReadTouchstoneTable(data_, &lines);
    // Several option lines show as one.
    for (char c : lines) optionLine_.push_back(c == '\n' ? ' ' : c);
    return rc;
}

bool CTouchstoneDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(FileEdit, sourcePath_);
    CheckRadio(RadioDB, RadioRI,
               data_.format == models::kTouchstoneDB   ? RadioDB
               : data_.format == models::kTouchstoneRI ? RadioRI
                                                       : RadioMA);
    CheckRadio(RadioS, RadioG, TypeLetterToRadio(data_.type));
    SetText(FromLabel, "From: " + optionLine_);
    // Reads the checked buttons, so it has to follow both CheckRadio calls.
    UpdateToLabel();
    // Hybrid parameters exist for one and two ports only.
    const bool hybrid = data_.portCount == 1 || data_.portCount == 2;
    EnableControl(RadioH, hybrid);
    EnableControl(RadioG, hybrid);
    return true;
}

// The reverse of TypeLetterToRadio; 0 when no type button is checked.
char CTouchstoneDlg::GetTypeLetter() const {
    switch (GetCheckedRadio(RadioS, RadioG)) {
    case RadioS: return 'S';
    case RadioY: return 'Y';
    case RadioZ: return 'Z';
    case RadioH: return 'H';
    case RadioG: return 'G';
    default: return 0;
    }
}

void CTouchstoneDlg::UpdateToLabel() {
    // OnOK builds the option line with the same call and the same inputs, so the label shows the
    // line that will be written.
    SetText(ToLabel, "To: " + models::WriteTouchstoneOptionLine(data_.frequencyUnit, GetTypeLetter(),
                                                                tsd_FormatOfRadio(GetCheckedRadio(RadioDB, RadioRI)),
                                                                data_.reference));
}

void CTouchstoneDlg::OnBrowse() {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", GetText(FileEdit).c_str());
    char extension[32];
    // The suggested extension follows the port count: 2 ports give "s2p".
    std::snprintf(extension, sizeof extension, "s%dp", data_.portCount);
    ChangeExtension(path, extension, sizeof path);
    // The edit keeps its text when no file was chosen.
    if (BrowseForModelFile(this, path, sizeof path, kTypeNPort, data_.portCount, false) && path[0])
        SetText(FileEdit, path);
}

// Works in two steps: the data is first converted to the wanted parameter type, then its number
// pairs are rewritten in place for the wanted format. On failure the second step is skipped and
// the data object holds the message for OnOK to report.
int CTouchstoneDlg::Convert(char type, int formatRadio, std::vector<expr::NPortPoint>& result) {
    const int rc = data_.ConvertTo(type, result);
    if (rc) return rc;
    models::RewriteForFormat(result, tsd_FormatOfRadio(formatRadio));
    return 0;
}

// Conversion comes before the path is examined and the file written, so a conversion that fails
// leaves an existing target file untouched.
void CTouchstoneDlg::OnOK() {
    const char type = GetTypeLetter();
    const int formatRadio = GetCheckedRadio(RadioDB, RadioRI);
    std::vector<expr::NPortPoint> result;
    if (Convert(type, formatRadio, result)) {
        tsd_Report(data_);
        return;
    }
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", GetText(FileEdit).c_str());
    // The name from the edit is completed to a full path here; an empty name is reported as a
    // write error.
    if (MakeFullPath(path, kPathData) != 0 || !path[0]) {
        Reporter().Report(MessageRequest(kResultWriteError).Args(path));
        return;
    }
    const std::string option =
        models::WriteTouchstoneOptionLine(data_.frequencyUnit, type, tsd_FormatOfRadio(formatRadio), data_.reference);
    const int rc = models::WriteTouchstoneFile(result, data_.portCount, data_.frequencyUnit, option, path);
    if (rc) {
        // The dialog stays open for another name.
        Reporter().Report(MessageRequest(rc));
        return;
    }
    int opened = 0;
    // The file is already written at this point, so the dialog closes with 1 even when no window
    // could be opened for it.
    if (CTxtDoc* shown = OpenTextFile(path, 0, &opened)) shown->dialect = kSpiceDialectNone;
    EndDialogSavingRect(1);
}

void CTouchstoneDlg::OnControl(int id, platform::Notify what) {
    if (what == platform::Notify::Clicked) {
        if (id == Browse) {
            OnBrowse();
            return;
        }
        // Relies on the type and format buttons having ids in one run from RadioS to RadioRI, with
        // no other control's id among them.
        if (id >= RadioS && id <= RadioRI) {
            UpdateToLabel();
            return;
        }
    }
    CDialog2::OnControl(id, what);
}

// Returns 0 when the document is null or not a Touchstone file, or when reading fails, which is
// reported; otherwise the dialog's own result.
int OnTranslateTouchstone(CDoc* document, platform::Window* parent) {
    if (!document || !IsTouchstonePath(document->PathName())) return 0;
    CTouchstoneDlg dialog(document->PathName(), parent);
    if (dialog.LoadSource()) {
        tsd_Report(dialog.Source());
        return 0;
    }
    return dialog.DoModal();
}
