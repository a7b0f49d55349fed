/*
 * Takes the derived curves of a window from a default file name to a written table on screen.
 * PerformanceNumericOutput drives it: the path from PerformanceTablePath goes by reference into
 * the dialog, which replaces it on OK, and WritePerformanceTable then formats, saves and shows the
 * table. Paths are held below kPathSize, because the file chooser and the folder search work in
 * fixed buffers. Failures travel as result codes, with kResultShown meaning that the user has
 * already been told.
 */
#include "multirun/ui/perfnumout.h"

#include <cstring>
#include <strings.h>

#include "core/filestream.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/perftable.h"
#include "multirun/ui/perfwindow.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/ui/g2dview.h"
#include "shell/ui/filetypes.h"

namespace {

platform::Point pno_position{-1, -1};
// The numeric-output file filters of transient, AC, DC and distortion runs.
constexpr int kNumericOutputFilterFirst = 10110;

platform::DialogDesc pno_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Numeric Output";
    d.cx = 260;
    d.cy = 62;
    d.controls = {
        {ControlKind::GroupBox, -1, "File", 7, 4, 246, 30, 0},
        {ControlKind::Edit, kPerfNumOutFileEdit, "", 14, 15, 180, 12, 0},
        {ControlKind::Button, kPerfNumOutBrowse, "Browse...", 198, 14, 50, 14, 0},
        {ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 44, 42, 50, 14, 0},
        {ControlKind::Button, platform::dlgid::Cancel, "&Cancel", 104, 42, 50, 14, 0},
        {ControlKind::Button, platform::dlgid::Help, "&Help...", 164, 42, 50, 14, 0},
    };
    return d;
}

// The name the dialogs work with: at most a path's length.
std::string pno_Bounded(std::string text) {
    // One place is kept for the terminator, so the copy of size() + 1 bytes into a kPathSize
    // buffer in OnControl fits.
    if (text.size() >= kPathSize) text.resize(kPathSize - 1);
    return text;
}

// "Auto" and "None", in any letter case, are choices and not units, so they give an empty text;
// "V" comes back as it is.
std::string pno_Unit(const PlotCurve& curve, int axis) {
    const std::string& unit = curve.Units(axis);
    return strcasecmp(unit.c_str(), "Auto") == 0 || strcasecmp(unit.c_str(), "None") == 0 ? std::string() : unit;
}

}  // namespace

CPFMNumOutDlg::CPFMNumOutDlg(std::string& name, int analysisKind, platform::Window* parent)
    : CDialog2(304u, &pno_position, parent), name_(name), kind_(analysisKind) {
    SetDescription(pno_Description());
}

bool CPFMNumOutDlg::OnInitDialog() {
    const bool focus = CDialog2::OnInitDialog();
    SetText(kPerfNumOutFileEdit, name_);
    return focus;
}

void CPFMNumOutDlg::OnControl(int id, platform::Notify what) {
    if (id == kPerfNumOutBrowse && what == platform::Notify::Clicked) {
        char path[kPathSize] = {};
        const std::string typed = pno_Bounded(GetText(kPerfNumOutFileEdit));
        std::memcpy(path, typed.c_str(), typed.size() + 1);
        // The folder is what stands before the last slash: "/data/run/a.txt" gives "/data/run". A
        // bare name gives an empty folder, which is passed on as null.
        std::string folder = typed.substr(0, typed.find_last_of('/') == std::string::npos ? 0 : typed.find_last_of('/'));
        // Kinds 0 to 3 map to filters 10110 to 10113; a kind outside that range falls back to
        // 10110.
        const int filter = kNumericOutputFilterFirst + (kind_ >= 0 && kind_ < 4 ? kind_ : 0);
        if (ShowSaveFileDialog(this, folder.empty() ? nullptr : folder.c_str(), path, sizeof path, filter, "Save As"))
            SetText(kPerfNumOutFileEdit, path);
        return;
    }
    CDialog2::OnControl(id, what);
}

void CPFMNumOutDlg::OnOK() {
    // name_ refers to the caller's string, so this is the moment the caller's name changes; a
    // cancelled dialog leaves it alone.
    name_ = pno_Bounded(GetText(kPerfNumOutFileEdit));
    CDialog2::OnOK();
}

std::string PerformanceTablePath(CPMDoc& doc) {
    CG2DDoc* analysis = doc.Analysis();
    CCTDoc* circuit = analysis ? analysis->Circuit() : nullptr;
    if (!circuit) return "";
    std::string name = circuit->PathName();
    name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    // "amp.cir" becomes "amp". A dot in first place is kept, since cutting there would leave no
    // name at all.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) name = "Circuit";
    const std::string file = multirun::PerformanceTableFileName(name, doc.FormatTitle(), analysis->ShownKind());
    char path[kPathSize] = {};
    // The buffer starts zeroed and its last byte is never written here, so a name that is too long
    // is cut but still terminated.
    std::strncpy(path, file.c_str(), sizeof path - 1);
    PlaceInSearchDir(path, kPathData);
    return path;
}

int WritePerformanceTable(CPMDoc& doc, const std::string& path) {
    CG2DDoc* analysis = doc.Analysis();
    if (!analysis || doc.CurveCount() == 0 || path.empty()) return 0;
    const PlotRunState state = CurrentPlotRunState();
    // The run state describes one analysis document. When that is not this window's analysis its
    // runs do not belong to these curves, so nothing is written and 0 is returned.
    if (state.analysisDocument != analysis) return 0;
    const int kind = analysis->ShownKind();
    const AnalysisKindSettings* settings = analysis->KindSettings(kind);
    std::vector<multirun::PerformanceTableCurve> curves;
    // Rows and curves are parallel lists paired by index; stopping at the shorter one keeps both
    // lookups in range.
    for (size_t i = 0; i < doc.rows.size() && i < doc.Curves.size(); ++i) {
        const PlotCurve& c = doc.Curves[i];
        multirun::PerformanceTableCurve curve;
        curve.row = doc.rows[i];
        for (int a = kAxisX; a <= kAxisY; ++a) {
            curve.text[a] = c.ExprText[a];
            curve.unit[a] = pno_Unit(c, a);
            curve.valueFormat[a] = c.ValueFormat[a];
        }
        curves.push_back(std::move(curve));
    }
    CCTDoc* circuit = analysis->Circuit();
    const char delimiter = settings && settings->numOutDelimiter ? static_cast<char>(settings->numOutDelimiter) : ' ';
    const std::string text = multirun::FormatPerformanceTable(*analysis, state, settings,
                                                              circuit ? circuit->PathName() : "", doc.FormatTitle(),
                                                              curves, delimiter);
    // Codes not yet shown are reported here with the path, and each write failure then returns as
    // kResultShown, so that PerformanceNumericOutput does not report it twice.
    if (const int code = ReplaceFileContents(path.c_str(), text); code != 0) {
        if (code != kResultShown) Reporter().Report(MessageRequest(code).Args(path.c_str()));
        return kResultShown;
    }
    return NumericOutputWindows().ShowNumericOutput(path, settings ? settings->numOutFont : FontSpec(), true);
}

void PerformanceNumericOutput(CPMDoc& doc, platform::Window* parent) {
    if (doc.CurveCount() == 0 || !doc.Analysis()) return;
    std::string name = PerformanceTablePath(doc);
    CPFMNumOutDlg dialog(name, doc.Analysis()->ShownKind(), parent);
    if (dialog.DoModal() != platform::dlgid::Ok) return;
    const int code = WritePerformanceTable(doc, name);
    if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
}
