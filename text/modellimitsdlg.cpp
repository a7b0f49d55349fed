/*
 * Edits the minimum and maximum limits of model parameters in a modal dialog and runs the library
 * check that reports on parameters. The dialog changes the shared tables of models::ModelLimits()
 * directly: a field is committed when it loses the focus, OK writes the tables to the limits file,
 * and Cancel swaps back the copies taken when the dialog opened. The fields are a window of kRows
 * parameters starting at scroll_, refilled from the tables after each change. A command target
 * starts both commands and refuses them during a run.
 */
#include "text/modellimitsdlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "analysis/librarycheck.h"
#include "analysis/logs.h"
#include "analysis/start.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "models/binlib.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "shell/runstate.h"
#include "text/textdoc.h"

using platform::ControlKind;
using platform::dlgid::Cancel;
using platform::dlgid::Help;
using platform::dlgid::Ok;
using namespace limitsdlg;

namespace {

platform::DialogDesc mld_Desc() {
    platform::DialogDesc d;
    d.caption = "Model Parameter Limits Editor";
    d.cx = 330;
    d.cy = 150;
    d.controls = {
        {ControlKind::Static, 0, "Types", 7, 4, 100, 9, 0},
        {ControlKind::ListBox, TypeList, "", 7, 14, 112, 128, 0},
        {ControlKind::Static, 0, "Parameter", 126, 4, 50, 9, 0},
        {ControlKind::Static, 0, "Default", 178, 4, 40, 9, 0},
        {ControlKind::Static, 0, "Min", 220, 4, 40, 9, 0},
        {ControlKind::Static, 0, "Max", 263, 4, 40, 9, 0},
    };
    // Rows are 14 units apart, with the labels 2 units below the top of the edit fields: row 2 has
    // its fields at y = 15 + 28 = 43 and its labels at 45. Control ids run on by row from each
    // First... id, which CommitField relies on to get the row back.
    for (int row = 0; row < kRows; ++row) {
        const int y = 15 + row * 14;
        d.controls.push_back({ControlKind::Static, FirstName + row, "", 126, y + 2, 50, 9, platform::style::NoPrefix});
        d.controls.push_back(
            {ControlKind::Static, FirstDefault + row, "", 178, y + 2, 40, 9, platform::style::NoPrefix});
        d.controls.push_back({ControlKind::Edit, FirstMin + row, "", 220, y, 40, 12, 0});
        d.controls.push_back({ControlKind::Edit, FirstMax + row, "", 263, y, 40, 12, 0});
    }
    d.controls.push_back({ControlKind::ScrollBar, Scroll, "", 307, 14, 10, 14 * kRows, platform::style::Vertical});
    const int buttons = 15 + kRows * 14 + 6;
    d.controls.push_back({ControlKind::DefaultButton, Ok, "&Ok", 126, buttons, 44, 14, 0});
    d.controls.push_back({ControlKind::Button, Cancel, "&Cancel", 174, buttons, 44, 14, 0});
    d.controls.push_back({ControlKind::Button, DefaultButton, "&Default", 222, buttons, 44, 14, 0});
    d.controls.push_back({ControlKind::Button, Help, "&Help...", 270, buttons, 44, 14, 0});
    d.cy = buttons + 20;
    return d;
}

// CDialog2 is given the address of this point, so it has to outlive each dialog object.
platform::Point mld_position{-1, -1};
// The list item shown last, kept while the program runs.
int mld_rememberedItem = 0;

// A parameter's default as the library editor shows it.
std::string mld_DefaultText(int type, int index) {
    const ModelParamInfo* param = GetModelParamInfo(type, index);
    if (!param) return "";
    // The kind decides which member of Default may be read. A zero character gives an empty text,
    // not a string holding one NUL.
    if (param->Kind == kParamNumber) {
        char text[50];
        return FormatParamValue(text, sizeof text, &param->Default.number);
    }
    if (param->Kind == kParamChar)
        return param->Default.character[0] ? std::string(1, param->Default.character[0]) : "";
    return param->Default.text ? param->Default.text : "";
}

}  // namespace

CModelLimitsDlg::CModelLimitsDlg(platform::Window* parent) : CDialog2(limitsdlg::Dialog, &mld_position, parent) {
    SetDescription(mld_Desc());
}

bool CModelLimitsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    try {
        // The copies have to be taken before a control can alter the shared tables, because
        // OnCancel puts them back.
        for (int type = 0; type < kModelTypeCount; ++type) saved_[type] = models::ModelLimits().Blocks[type];
    } catch (const std::bad_alloc&) {
        Reporter().Report(Message(kResultNoMemory));
        EndDialogSavingRect(Cancel);
        return true;
    }
    for (int type = 0; type < kModelTypeCount; ++type) {
        // Types without limits are left out, so a list position is not a type number; the type
        // travels as the item's data and SelectType reads it from there.
        if (!models::HasModelLimits(type)) continue;
        char name[80];
        const int item = Add(TypeList, ModelTypeDisplayName(name, type, sizeof name));
        SetItemData(TypeList, item, type);
    }
    // The remembered item is clamped to the list. An empty list gives 0, which SelectType then
    // turns down because 0 is not below the count.
    const int item = std::clamp(mld_rememberedItem, 0, std::max(0, Count(TypeList) - 1));
    SetSel(TypeList, item);
    SelectType(item);
    return true;
}

void CModelLimitsDlg::SelectType(int listIndex) {
    if (listIndex < 0 || listIndex >= Count(TypeList)) return;
    mld_rememberedItem = listIndex;
    type_ = static_cast<int>(GetItemData(TypeList, listIndex));
    const int count = ModelParamCount(type_);
    // The last position still fills all rows: with kRows + 5 parameters the range is 0 to 5. A
    // type that fits entirely gets the range 0 to 0.
    SetRange(Scroll, 0, std::max(0, count - kRows));
    SetPageSize(Scroll, kRows);
    scroll_ = 0;
    SetPos(Scroll, 0);
    FillRows();
}

void CModelLimitsDlg::FillRows() {
    const int count = ModelParamCount(type_);
    for (int row = 0; row < kRows; ++row) {
        const int index = scroll_ + row;
        // Rows past the last parameter are emptied and disabled, as they have no table entry to
        // edit.
        const bool used = index < count;
        for (int id : {FirstName + row, FirstDefault + row, FirstMin + row, FirstMax + row}) EnableControl(id, used);
        if (!used) {
            for (int id : {FirstName + row, FirstDefault + row, FirstMin + row, FirstMax + row}) SetText(id, "");
            continue;
        }
        char name[64];
        SetText(FirstName + row, ModelParamName(name, sizeof name, type_, index));
        SetText(FirstDefault + row, mld_DefaultText(type_, index));
        char limit[50];
        SetText(FirstMin + row, models::FormatLimitValue(limit, sizeof limit, type_, index, false));
        SetText(FirstMax + row, models::FormatLimitValue(limit, sizeof limit, type_, index, true));
    }
}

// Changing scroll_ changes which parameter each row stands for, so the rows are refilled at once.
// An unchanged position returns early and leaves the field texts alone.
void CModelLimitsDlg::ScrollTo(int position) {
    const int highest = std::max(ModelParamCount(type_) - kRows, 0);
    position = std::clamp(position, 0, highest);
    if (GetPos(Scroll) != position) SetPos(Scroll, position);
    if (position == scroll_) return;
    scroll_ = position;
    FillRows();
}

void CModelLimitsDlg::CommitField(int id) {
    // The id gives both the side and the row: FirstMax + 3 with scroll_ at 5 is the upper limit of
    // parameter 8.
    const bool upper = id >= FirstMax && id < FirstMax + kRows;
    const int row = id - (upper ? FirstMax : FirstMin);
    const int index = scroll_ + row;
    models::ParamLimit* limit = models::FindParamLimit(type_, index);
    if (!limit) return;
    std::string text = GetText(id).substr(0, 49);
    char* s = text.data();
    TrimWhitespace(s);
    const ModelParamInfo* param = GetModelParamInfo(type_, index);
    double value = 0;
    // An empty field, "none" in either case, or a parameter that is not a number removes the
    // limit. The evaluation below is skipped then.
    bool none = !*s || CompareNoCase(s, "none") == 0 || !param || param->Kind != kParamNumber;
    if (!none && (EvaluateModelValueText(s, &value, nullptr) != 0 || !std::isfinite(value))) {
        // A text that is no number is no limit: "None" shows what was taken.
        ClearPendingMessage();
        none = true;
    }
    // References pick the side once, so the other limit of the parameter stays untouched. The flag
    // tells whether a limit exists; the bound is set to 0 without one, which differs from a real
    // limit of 0 only by that flag.
    uint8_t& flag = upper ? limit->MaxNone : limit->MinNone;
    double& bound = upper ? limit->Max : limit->Min;
    flag = none ? 1 : 0;
    bound = none ? 0 : value;
    FillRows();
}

void CModelLimitsDlg::OnControl(int id, platform::Notify what) {
    if (id == TypeList && what == platform::Notify::SelChanged) {
        SelectType(GetSel(TypeList));
        return;
    }
    if (id == Scroll && what == platform::Notify::SelChanged) {
        ScrollTo(GetPos(Scroll));
        return;
    }
    if (what == platform::Notify::FocusOut &&
        ((id >= FirstMin && id < FirstMin + kRows) || (id >= FirstMax && id < FirstMax + kRows))) {
        CommitField(id);
        return;
    }
    if (id == limitsdlg::DefaultButton && what == platform::Notify::Clicked) {
        // The copies in saved_ are not renewed here, so Cancel still returns to the limits from
        // before the dialog opened.
        models::ReadLimitsFile(models::kDefaultLimitsFile);
        FillRows();
        return;
    }
    CDialog2::OnControl(id, what);
}

void CModelLimitsDlg::OnOK() {
    // The field being typed in has not lost the focus yet.
    const int focused = FocusedId();
    if ((focused >= FirstMin && focused < FirstMin + kRows) || (focused >= FirstMax && focused < FirstMax + kRows))
        CommitField(focused);
    if (int rc = models::WriteLimitsFile()) {
        // The edits stay in the dialog: Cancel can still put the old limits back.
        Reporter().Report(Message(rc));
        return;
    }
    CDialog2::OnOK();
}

void CModelLimitsDlg::OnCancel() {
    // Swapping hands the old tables back without copying them again; the edited ones go away with
    // the dialog.
    for (int type = 0; type < kModelTypeCount; ++type) models::ModelLimits().Blocks[type].swap(saved_[type]);
    CDialog2::OnCancel();
}

int OpenModelLimitsEditor(platform::Window* parent) {
    CModelLimitsDlg dialog(parent);
    return dialog.DoModal();
}

int CheckModelLibraryParameters() {
    char path[kPathSize];
    MakeHomePath(path, analysis::kLibraryCheckReportName);
    // A failed check returns its code before the report is shown.
    if (int rc = analysis::RunLibraryCheck(path)) return rc;
    CloseAndShow(AnalysisLogs().ParameterCheckReport(), false, true);
    return 0;
}

bool ModelLimitsCommandTarget::OnCommand(int id) {
    if (id != kCmdLimitsEditor && id != kCmdCheckLibraries) return false;
    // During a run the command counts as handled but does nothing; -1 means that no analysis is
    // running.
    if (RunState().running || RunningAnalysisKind() != -1) return true;
    if (id == kCmdLimitsEditor)
        OpenModelLimitsEditor(nullptr);
    else
        CheckModelLibraryParameters();
    return true;
}

bool ModelLimitsCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdLimitsEditor && state.Id() != kCmdCheckLibraries) return false;
    // This is the same condition OnCommand tests, so keep the two in step.
    state.Enable(!RunState().running && RunningAnalysisKind() == -1);
    return true;
}

ModelLimitsCommandTarget& ModelLimitsCommands() {
    static ModelLimitsCommandTarget target;
    return target;
}
