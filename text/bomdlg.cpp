/*
 * Runs the Bill Of Materials dialog on a circuit's bomSettings, with a second dialog for the
 * format of one column. Controls are read straight into the document's settings and, while the
 * report is viewed, most changes write it again through the BomReportJob; a backup taken at the
 * start is put back on Cancel. Check boxes and sort radios are numbered by column, labels and
 * Format buttons by position in the print order, and LayOutColumns brings the two together.
 * ShowBillOfMaterials wraps the run and releases the compile that the reports leave behind.
 */
#include "text/bomdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/paths.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/edit.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"

using namespace bomdlg;
using namespace document;
using platform::ControlKind;
using platform::dlgid::Cancel;
using platform::dlgid::Help;
using platform::dlgid::Ok;

namespace text {

namespace {

// The width of each column's check box (user columns: their combo box).
const int bd_CheckWidth[kBomColumnCount] = {32, 60, 32, 54, 58, 50, 54, 46, 46, 46, 46, 32};
// Indexed by column number like the widths above. The empty entries are the user columns, which
// get a combo box instead of a check box.
const char* const bd_CheckText[kBomColumnCount] = {"Type",       "Value/Model", "Qty.", "Unit Power",
                                                   "Total Power", "Unit Cost",   "Total Cost", "",
                                                   "",           "",            "",     "Parts"};
constexpr int bd_Gap = 5;
constexpr int bd_Left = 14;
// The top of each row in the Columns box, in dialog units. LayOutColumns moves controls sideways
// only, so these heights hold for the whole run.
constexpr int bd_LabelY = 66, bd_CheckY = 77, bd_SortY = 93, bd_FormatY = 107;

// These outlive the dialog objects, which get their addresses, so a position can carry over from
// one opening to the next.
platform::Point bd_position{-1, -1};
platform::Point bd_formatPosition{-1, -1};

platform::DialogDesc bd_Desc() {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "Bill Of Materials";
    d.cx = 660;
    d.cy = 162;
    d.controls = {
        {ControlKind::GroupBox, 0, "File", 7, 4, 646, 30, 0},
        {ControlKind::Edit, FileEdit, "", bd_Left, 15, 568, 12, Group},
        {ControlKind::Button, Browse, "Browse...", 588, 14, 56, 14, 0},
        {ControlKind::CheckBox, Expand, "Expand Macros/SUBCKTs", bd_Left, 40, 100, 10, Group},
        {ControlKind::CheckBox, ViewReport, "View Report", 120, 40, 60, 10, 0},
        {ControlKind::Static, 0, "Column Order:", 190, 41, 62, 9, 0},
        {ControlKind::Edit, OrderEdit, "", 254, 39, 150, 12, 0},
        {ControlKind::Button, Apply, "Apply", 408, 38, 40, 14, 0},
        {ControlKind::GroupBox, 0, "Columns", 7, 56, 646, 72, 0},
    };
    // Starts half a gap to the left because each control is placed at x plus half a gap: 14 - 2 =
    // 12, and the first check box lands on 14 again.
    int x = bd_Left - bd_Gap / 2;
    for (int c = 0; c < kBomColumnCount; ++c) {
        const int w = bd_CheckWidth[c];
        // Labels and Format buttons get ids by position, not by column. At this point the two are
        // the same; RefreshControls later lays the columns out in the settings' order.
        d.controls.push_back({ControlKind::Static, LabelFirst + c, c == kBomParts ? "Fixed" : std::to_string(c + 1), x,
                              bd_LabelY, w + bd_Gap, 9, Center | NoPrefix});
        if (c >= kBomUser1 && c <= kBomUser4)
            d.controls.push_back({ControlKind::ComboBox, BomColumnControl(c), "", x + bd_Gap / 2, bd_CheckY - 1, w, 90,
                                  Editable});
        else
            d.controls.push_back({ControlKind::CheckBox, BomColumnControl(c), bd_CheckText[c], x + bd_Gap / 2,
                                  bd_CheckY, w, 10, 0});
        d.controls.push_back({ControlKind::Button, FormatFirst + c, "Format", x + (w + bd_Gap - 34) / 2, bd_FormatY,
                              34, 14, 0});
        // One column takes its width, a gap and half a gap: a width of 32 moves x from 12 to 12 +
        // 32 + 5 + 2 = 51.
        x += w + bd_Gap + bd_Gap / 2;
    }
    // One radio group, in column order.
    x = bd_Left - bd_Gap / 2;
    // A second pass with the same steps, so the radios line up with their check boxes while
    // following one another without other controls between them. Only the first carries Group,
    // which makes them exclude one another. The loop ends before Parts, which cannot be sorted by.
    for (int c = 0; c < kBomOrderedCount; ++c) {
        d.controls.push_back({ControlKind::RadioButton, SortFirst + c, "Sort", x + bd_Gap / 2, bd_SortY,
                              bd_CheckWidth[c], 10, c == 0 ? Group : 0u});
        x += bd_CheckWidth[c] + bd_Gap + bd_Gap / 2;
    }
    d.controls.push_back({ControlKind::DefaultButton, Ok, "OK", 7, 140, 50, 14, Group});
    d.controls.push_back({ControlKind::Button, Cancel, "Cancel", 61, 140, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, Default, "Default", 115, 140, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, Help, "&Help...", 169, 140, 50, 14, 0});
    return d;
}

platform::DialogDesc bd_FormatDesc(const std::string& title) {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "Format: " + title;
    d.cx = 176;
    d.cy = 100;
    // Each radio group starts at its control with Group and has consecutive ids, since CheckRadio
    // and GetCheckedRadio work on the range from first to last.
    d.controls = {
        {ControlKind::GroupBox, 0, "Type", 7, 4, 70, 40, 0},
        {ControlKind::RadioButton, TypeText, "Text", 14, 16, 56, 10, Group},
        {ControlKind::RadioButton, TypeNumber, "Number", 14, 29, 56, 10, 0},
        {ControlKind::GroupBox, 0, "Alignment", 84, 4, 84, 52, 0},
        {ControlKind::RadioButton, AlignLeft, "Left", 91, 16, 70, 10, Group},
        {ControlKind::RadioButton, AlignCenter, "Center", 91, 29, 70, 10, 0},
        {ControlKind::RadioButton, AlignRight, "Right", 91, 42, 70, 10, 0},
        {ControlKind::Static, 0, "Width:", 7, 52, 30, 9, 0},
        {ControlKind::Edit, Width, "", 40, 50, 36, 12, Group | Number},
        {ControlKind::Static, 0, "Digits:", 7, 66, 30, 9, 0},
        {ControlKind::Edit, Digits, "", 40, 64, 36, 12, Number},
        {ControlKind::DefaultButton, Ok, "OK", 7, 82, 50, 14, Group},
        {ControlKind::Button, Cancel, "Cancel", 62, 82, 50, 14, 0},
        {ControlKind::Button, Default, "Default", 117, 82, 50, 14, 0},
    };
    return d;
}

bool bd_IsUser(int column) { return column >= kBomUser1 && column <= kBomUser4; }

// While the dialog runs, grid-text formulas are not worked out again after
// each compile for the report.
class bd_FormulaPause {
public:
    // Keeps the earlier state rather than assuming it was off, so a pause inside another pause
    // does not end the outer one.
    bd_FormulaPause() : before_(FormulaTextsSuspended()) { FormulaTextsSuspended() = true; }
    ~bd_FormulaPause() { FormulaTextsSuspended() = before_; }
    // A copy would put the saved state back a second time, at the wrong moment.
    bd_FormulaPause(const bd_FormulaPause&) = delete;
    bd_FormulaPause& operator=(const bd_FormulaPause&) = delete;

private:
    bool before_;
};

}  // namespace

// The user columns have an id range of their own for their combo boxes; the other columns count
// from ShowFirst by column number.
int BomColumnControl(int column) { return bd_IsUser(column) ? UserFirst + column - kBomUser1 : ShowFirst + column; }

namespace {
// Returned by reference, so the scope class can set the one shared pointer that CurrentBomDocument
// reads.
CCirDoc*& bd_CurrentDocument() {
    static CCirDoc* current = nullptr;
    return current;
}
}  // namespace

CCirDoc* CurrentBomDocument() { return bd_CurrentDocument(); }

// Remembers the circuit that was current before, and the destructor puts it back, so scopes can be
// nested.
CurrentBomDocumentScope::CurrentBomDocumentScope(CCirDoc* document) : previous_(bd_CurrentDocument()) {
    bd_CurrentDocument() = document;
}

CurrentBomDocumentScope::~CurrentBomDocumentScope() { bd_CurrentDocument() = previous_; }

bool CanShowBillOfMaterials(const char* activePath, bool analysisOrDynamic) {
    if (analysisOrDynamic || CurrentBomDocument()) return false;
    const char* dot = activePath ? std::strrchr(activePath, '.') : nullptr;
    return !(dot && !strcasecmp(dot, ".BOM"));
}

// ---- Bill Of Materials ---------------------------------------------------------------------

CBillOfMaterialsDlg::CBillOfMaterialsDlg(CCirDoc* document, platform::Window* parent)
    : CDialog2(bomdlg::Dialog, &bd_position, parent), document_(document), current_(document) {
    SetDescription(bd_Desc());
    if (document_) {
        // Taken before any control or report can change the settings; OnCancel restores it and
        // OnOK compares with it.
        backup_ = document_->bomSettings;
        char path[kPathSize];
        // A circuit never saved has no folder yet: its report goes to the data folder.
        const bool saved = document_->PathName()[0] != 0;
        std::snprintf(path, sizeof path, "%s", saved ? document_->PathName() : document_->fileName);
        // With no name to start from the path stays empty, which keeps WriteReportIfViewing idle
        // and makes OK end like Cancel.
        if (path[0]) {
            ChangeExtension(path, "BOM", sizeof path);
            if (!saved) PlaceInSearchDir(path, kPathData);
        }
        job_.path = path;
    }
}

CBillOfMaterialsDlg::~CBillOfMaterialsDlg() = default;

bool CBillOfMaterialsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    if (!document_) return true;
    BomSettings& s = document_->bomSettings;
    // A user column is shown exactly when it names an attribute.
    for (int c = kBomUser1; c <= kBomUser4; ++c) {
        std::string& name = s.userAttribute[c - kBomUser1];
        if (name == "<None>") name.clear();
        s.columns[c].show = name.empty() ? 0 : 1;
    }
    // The combo boxes have to be filled before RefreshControls, which looks the user names up in
    // their lists. The report comes last, when settings and controls agree.
    FillUserCombos();
    RefreshControls();
    WriteReportIfViewing();
    return true;
}

// Offers the attribute names found on the parts that a report would list, with the same tests as
// BuildBomPartList but straight from the document, so no compile is needed.
void CBillOfMaterialsDlg::FillUserCombos() {
    std::vector<std::string> names;
    for (PoolItem* item = document_->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type < 0 || !part->IsComponent() || !part->definition) continue;
        const int type = part->definition->type;
        const ComponentType* row = GetComponentType(type);
        if (!row || type == kTypeNull || type == kTypeBlank || row->classCode == kClassConnector) continue;
        for (PoolItem* a = part->attributes.first; a; a = a->next) {
            auto* attribute = static_cast<PartAttribute*>(a);
            // The part name is left out because it has the Parts column, and an attribute that is
            // standard for the type is left out by the next test.
            if (a->type < 0 || attribute->nameId == kAttrPart) continue;
            if (attribute->nameId && IsStandardAttributeOfType(type, attribute->nameId)) continue;
            const std::string name = attribute->Name();
            // Names that begin with a blank are the program's own marks.
            if (name.empty() || name[0] == ' ' || (attribute->flags & kAttrTemporary)) continue;
            // Names that differ only in case appear once, in the spelling met first.
            if (std::none_of(names.begin(), names.end(),
                             [&name](const std::string& n) { return !strcasecmp(n.c_str(), name.c_str()); }))
                names.push_back(name);
        }
    }
    for (int u = 0; u < kBomUserCount; ++u) {
        const int id = UserFirst + u;
        Reset(id);
        // Has to be item 0: RefreshControls selects index 0 for a user column without a name.
        Add(id, "<None>");
        for (const std::string& n : names) Add(id, n);
    }
}

// Copies settings to controls; ReadControls is the way back. Edits not yet read are overwritten,
// so callers that want to keep them read first.
void CBillOfMaterialsDlg::RefreshControls() {
    const BomSettings& s = document_->bomSettings;
    SetText(FileEdit, job_.path);
    SetCheck(Expand, s.expand ? 1 : 0);
    SetCheck(ViewReport, s.viewReport ? 1 : 0);
    for (int c = 0; c < kBomColumnCount; ++c) {
        if (!bd_IsUser(c)) SetCheck(BomColumnControl(c), s.columns[c].show ? 1 : 0);
    }
    for (int u = 0; u < kBomUserCount; ++u) {
        const int id = UserFirst + u;
        const std::string& name = s.userAttribute[u];
        // A name that no listed part carries is not in the combo box. It is then put in as typed
        // text with no selection, so a saved setting is not lost.
        const int found = name.empty() ? 0 : FindItem(id, name);
        if (found >= 0) {
            SetSel(id, found);
        } else {
            SetSel(id, -1);
            SetText(id, name);
        }
    }
    // Clamped, so a sort key outside the ordered columns still checks one of the radios.
    const int sortColumn = std::clamp(s.sortKey - kBomSortFirst, 0, kBomOrderedCount - 1);
    CheckRadio(SortFirst, SortFirst + kBomOrderedCount - 1, SortFirst + sortColumn);
    SetText(OrderEdit, ColumnOrderText());
    LayOutColumns();
}

// The column order field is not read here; its text takes effect through Apply alone.
void CBillOfMaterialsDlg::ReadControls() {
    BomSettings& s = document_->bomSettings;
    job_.path = GetText(FileEdit);
    s.expand = GetCheck(Expand) ? 1 : 0;
    s.viewReport = GetCheck(ViewReport) ? 1 : 0;
    for (int c = 0; c < kBomColumnCount; ++c)
        if (!bd_IsUser(c)) s.columns[c].show = GetCheck(BomColumnControl(c)) ? 1 : 0;
    for (int u = 0; u < kBomUserCount; ++u) {
        // The combo box text is read rather than the selection, so typed names count too. An empty
        // name or "<None>" hides the column.
        std::string name = GetText(UserFirst + u);
        if (name == "<None>") name.clear();
        s.userAttribute[u] = name;
        s.columns[kBomUser1 + u].show = name.empty() ? 0 : 1;
    }
    const int sort = GetCheckedRadio(SortFirst, SortFirst + kBomOrderedCount - 1);
    // Without a checked radio the sort key keeps its value.
    if (sort) s.sortKey = kBomSortFirst + (sort - SortFirst);
}

void CBillOfMaterialsDlg::LayOutColumns() {
    if (!document_) return;
    const BomSettings& s = document_->bomSettings;
    // The rectangles are in pixels, so the gap has to be converted from dialog units first.
    const int gap = DialogUnitsToPixelsX(bd_Gap);
    // The file field stands at the same left edge as the first column, so it serves as the
    // starting point.
    int x = GetItemRect(FileEdit).left - gap / 2;
    for (int p = 0; p < kBomColumnCount; ++p) {
        // Here p is the position from left to right and c the column printed there. With column 2
        // first in the order, its check box moves under label 1 and above the first Format button.
        const int c = s.order[p];
        if (c < 0 || c >= kBomColumnCount) continue;
        const int control = BomColumnControl(c);
        const platform::Rect check = GetItemRect(control);
        const int w = check.Width();
        // Left and right change while top and bottom are kept, so each control stays in its row.
        MoveControl(control, {x + gap / 2, check.top, x + gap / 2 + w, check.bottom});
        const platform::Rect label = GetItemRect(LabelFirst + p);
        MoveControl(LabelFirst + p, {x, label.top, x + w + gap, label.bottom});
        const platform::Rect format = GetItemRect(FormatFirst + p);
        const int fx = x + (w + gap - format.Width()) / 2;
        MoveControl(FormatFirst + p, {fx, format.top, fx + format.Width(), format.bottom});
        // Parts has no sort radio, so there is nothing to move for it.
        if (c < kBomOrderedCount) {
            const platform::Rect sort = GetItemRect(SortFirst + c);
            MoveControl(SortFirst + c, {x + gap / 2, sort.top, x + gap / 2 + sort.Width(), sort.bottom});
        }
        x += w + gap + gap / 2;
    }
}

// Lists the positions of the shown columns, counted from 1. If the third of four is hidden, the
// text is "1,2,4".
std::string CBillOfMaterialsDlg::ColumnOrderText() const {
    const BomSettings& s = document_->bomSettings;
    std::string text;
    for (int p = 0; p < kBomOrderedCount; ++p) {
        const int c = s.order[p];
        if (c < 0 || c >= kBomOrderedCount || !s.columns[c].show) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(p + 1);
    }
    return text;
}

// The numbers name present positions, not columns. "3,1" puts the column from position 3 first and
// the one from position 1 second, both shown; the rest follow in their old order and are hidden.
bool CBillOfMaterialsDlg::ApplyColumnOrder(const std::string& text) {
    BomSettings& s = document_->bomSettings;
    std::vector<int> positions;
    bool valid = true;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ',' || text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && text[end] != ',' && text[end] != ' ' && text[end] != '\t') ++end;
        const std::string word = text.substr(at, end - at);
        at = end;
        char* stop = nullptr;
        const long n = std::strtol(word.c_str(), &stop, 10);
        // Rejects words that are not whole numbers, positions outside the ordered columns and
        // repeated ones, since a repeated column would push another out of the order.
        if (!stop || *stop || n < 1 || n > kBomOrderedCount ||
            std::find(positions.begin(), positions.end(), static_cast<int>(n - 1)) != positions.end()) {
            valid = false;
            break;
        }
        positions.push_back(static_cast<int>(n - 1));
    }
    // The settings change only after the whole text has been accepted. An empty text is accepted
    // too and hides all ordered columns.
    if (valid) {
        // Built in a separate array, because the old order is still being read while the new one
        // is filled.
        int order[kBomColumnCount];
        int next = 0;
        for (int p : positions) {
            order[next++] = s.order[p];
            s.columns[s.order[p]].show = 1;
        }
        for (int p = 0; p < kBomOrderedCount; ++p) {
            if (std::find(positions.begin(), positions.end(), p) != positions.end()) continue;
            const int c = s.order[p];
            order[next++] = c;
            s.columns[c].show = 0;
            // A hidden user column also gives up its attribute, because a user column counts as
            // shown exactly when it has a name.
            if (bd_IsUser(c)) s.userAttribute[c - kBomUser1] = "<None>";
        }
        // Parts keeps its fixed place and is not part of the numbering.
        order[kBomParts] = kBomParts;
        std::copy(order, order + kBomColumnCount, s.order);
    } else {
        Reporter().Beep();
    }
    // Also runs after a refused text and then puts the valid order back into the field.
    RefreshControls();
    return valid;
}

void CBillOfMaterialsDlg::SetDefaults() {
    BomSettings& s = document_->bomSettings;
    ResetBomColumns(s, -1);
    // The parts are needed below, both to see whether cost or power occurs and to fit the user
    // columns.
    BuildBomPartList(document_, s.expand, job_.list);
    bool anyCost = false, anyPower = false;
    for (const SchematicObject* part : job_.list.parts) {
        // One part with a value other than zero is enough to keep the columns; a text that does
        // not evaluate counts as zero.
        anyCost = anyCost || BomNumberOf(GetAttributeText(part, kAttrCost)) != 0.0;
        anyPower = anyPower || BomNumberOf(GetAttributeText(part, kAttrPower)) != 0.0;
    }
    for (int c = kBomUser1; c <= kBomUser4; ++c) {
        std::string& name = s.userAttribute[c - kBomUser1];
        if (name == "<None>") name.clear();
        s.columns[c].show = name.empty() ? 0 : 1;
        // Fitted afresh in any case, whereas FormatBomReport does so only for a width below 1.
        s.columns[c].width = BomUserColumnWidth(s, job_.list.parts, c);
    }
    if (!anyCost) s.columns[kBomUnitCost].show = s.columns[kBomTotalCost].show = 0;
    if (!anyPower) s.columns[kBomUnitPower].show = s.columns[kBomTotalPower].show = 0;
    RefreshControls();
    WriteReportIfViewing();
}

int CBillOfMaterialsDlg::EditFormat(int position) {
    BomSettings& s = document_->bomSettings;
    if (position < 0 || position >= kBomColumnCount) return 0;
    // The Format buttons count positions, so the column behind one has to be looked up in the
    // print order.
    const int column = s.order[position];
    if (column < 0 || column >= kBomColumnCount) return 0;
    // Brings pending edits into the settings first, since the format dialog and the next report
    // both start from them.
    ReadControls();
    CBOMFormatDlg format(s, column, job_.list.parts, this);
    const int result = format.DoModal();
    if (result == Ok) {
        // The format dialog works on its own column and it is taken over on OK alone, so its
        // Cancel needs no undoing.
        s.columns[column] = format.Column();
        WriteReportIfViewing();
    }
    return result;
}

void CBillOfMaterialsDlg::WriteReportIfViewing() {
    // Without a file name there is nothing to show until OK asks for it.
    if (!document_ || !document_->bomSettings.viewReport || job_.path.empty()) return;
    const bool hadWindow = job_.reportWindow != nullptr;
    // Records that this dialog opened the window, which tells OnCancel to close it again. A failed
    // report or a window that was already there does not set the mark.
    if (WriteBomReport(document_, job_) == 0 && !hadWindow && job_.reportWindow) reportOpenedHere_ = true;
}

void CBillOfMaterialsDlg::OnBrowse() {
    char path[kPathSize];
    // The file dialog starts from the path in the field and returns its choice in the same buffer.
    std::snprintf(path, sizeof path, "%s", GetText(FileEdit).c_str());
    if (ShowFileDialog(0, false, this, nullptr, path, sizeof path, "Bill Of Materials (*.BOM)|*.bom|", nullptr,
                       nullptr) == 1 &&
        path[0]) {
        // The path goes through the field, because ReadControls takes it from there.
        SetText(FileEdit, path);
        ReadControls();
        WriteReportIfViewing();
    }
}

void CBillOfMaterialsDlg::OnOK() {
    ReadControls();
    document_->bomSettings.present = 1;
    if (job_.path.empty()) {
        // With no path there is nothing to write, so OK ends like Cancel and the settings go back
        // to the backup.
        OnCancel();
        return;
    }
    // A report that cannot be written (a folder that is not there, a
    // compile that fails) was reported: the dialog stays for another try.
    if (WriteBomReport(document_, job_) != 0) return;
    // Changed settings are the circuit's: a close asks to save them.
    if (!(document_->bomSettings == backup_)) document_->SetDirty(1);
    EndDialogSavingRect(Ok);
}

void CBillOfMaterialsDlg::OnCancel() {
    // The controls have been changing the document's settings all along, so Cancel has to put the
    // backup back.
    if (document_) document_->bomSettings = backup_;
    if (reportOpenedHere_) CloseBomReportWindow(job_);
    EndDialogSavingRect(Cancel);
}

void CBillOfMaterialsDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (!document_) return;
    if (what == Notify::Clicked) {
        if (id == Browse) {
            OnBrowse();
        } else if (id == Apply) {
            // Applying the order refreshes all controls from the settings, so the other edits have
            // to be read first or they would be lost.
            ReadControls();
            ApplyColumnOrder(GetText(OrderEdit));
            WriteReportIfViewing();
        } else if (id == Default) {
            SetDefaults();
        } else if (id == Expand) {
            // The report compiles the circuit again, expanded or not.
            ReadControls();
            WriteReportIfViewing();
        } else if (id == ViewReport) {
            ReadControls();
            // Switching the view on writes and shows a report at once; switching it off closes the
            // window, whoever opened it.
            if (document_->bomSettings.viewReport)
                WriteReportIfViewing();
            else
                CloseBomReportWindow(job_);
        } else if (id >= FormatFirst && id < FormatFirst + kBomColumnCount) {
            EditFormat(id - FormatFirst);
        } else if (id >= SortFirst && id < SortFirst + kBomOrderedCount) {
            ReadControls();
            WriteReportIfViewing();
        } else if ((id >= ShowFirst && id < UserFirst) || id == ShowFirst + kBomParts) {
            ReadControls();
            // Showing or hiding a column changes the list of shown positions, so the order text is
            // made again.
            SetText(OrderEdit, ColumnOrderText());
            WriteReportIfViewing();
        } else if (id == Help) {
            CDialog2::OnControl(id, what);
        }
        return;
    }
    if (id >= UserFirst && id < UserFirst + kBomUserCount && (what == Notify::SelChanged || what == Notify::FocusOut)) {
        if (what == Notify::SelChanged) {
            const int sel = GetSel(id);
            // ReadControls reads the combo box's text, so the chosen item is put there first. A
            // typed name gets here when the field loses the focus.
            if (sel >= 0) SetText(id, GetItemText(id, sel));
        }
        ReadControls();
        SetText(OrderEdit, ColumnOrderText());
        WriteReportIfViewing();
        return;
    }
    // A typed path is taken when the field loses the focus, so half-typed names do not produce
    // files.
    if (id == FileEdit && what == Notify::FocusOut) {
        ReadControls();
        WriteReportIfViewing();
        return;
    }
    CDialog2::OnControl(id, what);
}

// ---- Format ---------------------------------------------------------------------------------

CBOMFormatDlg::CBOMFormatDlg(const BomSettings& settings, int column, const std::vector<SchematicObject*>& parts,
                             platform::Window* parent)
    : CDialog2(bomdlg::FormatDialog, &bd_formatPosition, parent),
      settings_(settings),
      index_(column),
      kind_(BomColumnKindOf(column)),
      column_(settings.columns[column]),
      parts_(parts) {
    // The dialog edits column_, its own copy of the column's format; EditFormat fetches it with
    // Column() after OK.
    SetDescription(bd_FormatDesc(BomColumnTitle(settings, column)));
}

bool CBOMFormatDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // A column whose kind is fixed to number or text cannot be switched to the other type; the
    // remaining kinds leave both radios open.
    if (kind_ == kBomKindNumber) EnableControl(TypeText, false);
    if (kind_ == kBomKindText) EnableControl(TypeNumber, false);
    Show();
    return true;
}

// Used at the start and again after Default. An alignment that is neither left nor center shows as
// Right, which is how FormatBomCell prints it.
void CBOMFormatDlg::Show() {
    CheckRadio(TypeText, TypeNumber, column_.type == kBomTypeNumber ? TypeNumber : TypeText);
    CheckRadio(AlignLeft, AlignRight,
               column_.alignment == kBomAlignLeft     ? AlignLeft
               : column_.alignment == kBomAlignCenter ? AlignCenter
                                                      : AlignRight);
    SetInt(Width, column_.width);
    SetInt(Digits, column_.digits);
    UpdateDigits();
}

void CBOMFormatDlg::UpdateDigits() {
    // Digits matter to numbers alone, so the field follows the type radios and stays disabled for
    // a column that is fixed to text.
    EnableControl(Digits, kind_ != kBomKindText && GetCheckedRadio(TypeText, TypeNumber) == TypeNumber);
}

void CBOMFormatDlg::OnOK() {
    bool ok = true;
    const int width = GetInt(Width, &ok);
    // A field that does not read as a number keeps the old value, and a negative one becomes 0. A
    // user column left at 0 is fitted to its values again by the next report.
    if (ok) column_.width = std::max(width, 0);
    const int digits = GetInt(Digits, &ok);
    if (ok) column_.digits = std::max(digits, 0);
    column_.type = GetCheckedRadio(TypeText, TypeNumber) == TypeNumber ? kBomTypeNumber : kBomTypeText;
    const int align = GetCheckedRadio(AlignLeft, AlignRight);
    column_.alignment = align == AlignLeft ? kBomAlignLeft : align == AlignCenter ? kBomAlignCenter : kBomAlignRight;
    EndDialogSavingRect(Ok);
}

void CBOMFormatDlg::OnControl(int id, platform::Notify what) {
    if (what == platform::Notify::Clicked) {
        if (id == TypeText || id == TypeNumber) {
            UpdateDigits();
            return;
        }
        if (id == Default) {
            // The reset works on the dialog's own settings, so the document sees the defaults only
            // if OK follows.
            ResetBomColumns(settings_, index_);
            column_ = settings_.columns[index_];
            // The width of a user column depends on the attribute texts in this circuit, so it is
            // measured from the parts.
            if (bd_IsUser(index_)) column_.width = BomUserColumnWidth(settings_, parts_, index_);
            Show();
            return;
        }
    }
    CDialog2::OnControl(id, what);
}

// ---- the command -----------------------------------------------------------------------------

int ShowBillOfMaterials(CCirDoc* document, platform::Window* parent) {
    if (!document) return 0;
    // Declared before the dialog, so the pause lasts until the dialog is gone and the compile has
    // been released.
    bd_FormulaPause pause;
    CBillOfMaterialsDlg dialog(document, parent);
    const int result = dialog.DoModal();
    // Runs for OK and Cancel alike. The list lives in the dialog's job, so this has to happen
    // while the dialog object still exists.
    ReleaseBomCompile(document, dialog.Job().list);
    return result;
}

}  // namespace text
