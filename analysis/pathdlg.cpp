/*
 * Shows the paths through the digital part of a circuit in a modeless list, with the low-high and
 * high-low delay of each. OpenPathDialog compiles the document and hands the compiled circuit to
 * the dialog, which builds a static kernel from it, walks the paths and fills the rows. The
 * compiled circuit and the run context stay in place until the dialog releases them on closing or
 * destruction. One dialog at most exists, in pd_instance, and the query functions read it only
 * while it is built and visible.
 */
#include "analysis/pathdlg.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/driver.h"
#include "core/chars.h"
#include "core/numbers.h"
#include "core/result.h"
#include "core/report_port.h"
#include "digital/circuit.h"
#include "digital/paths.h"
#include "digital/timing.h"
#include "document/ctdoc.h"
#include "platform/controls.h"
#include "shell/dialogs.h"
#include "shell/document.h"

namespace {

// Kept outside the dialog because its address is handed to the base class, so it has to outlive
// each instance.
platform::Point pd_position{-1, -1};

platform::DialogDesc pd_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Path";
    d.cx = 320;
    d.cy = 174;
    d.controls = {
        {ControlKind::ListView, kIdPathList, "", 7, 8, 306, 130, 0},
        {ControlKind::Button, kIdPathClose, "&Close", 52, 152, 42, 14, 0},
        {ControlKind::Button, kIdPathColor, "Color...", 110, 152, 42, 14, 0},
        {ControlKind::Button, kIdPathPrint, "Print", 168, 152, 42, 14, 0},
        {ControlKind::Button, 9, "&Help...", 226, 152, 42, 14, 0},
    };
    return d;
}

// The index of the first device named `name`, 0 for none.
int pd_DeviceNamed(const digital::Kernel& kernel, const std::string& name) {
    // Devices are numbered from 1, which leaves 0 free to mean that none was found. The comparison
    // is exact, so letter case counts.
    for (int d = 1; d <= kernel.DeviceCount(); ++d)
        if (kernel.device(d).name == name) return d;
    return 0;
}

std::string pd_DelayText(double seconds) {
    char buffer[80];
    // Three digits in engineering style, as the numeric output shows times.
    FormatNumber(buffer, sizeof buffer, seconds, 3, 0, 2);
    return TrimSpaces(buffer);
}

class CDigitalPathDlg final : public CDialog2 {
public:
    CDigitalPathDlg(CCTDoc* document, std::string from, std::string to)
        : CDialog2(&pd_position), document_(document), from_(std::move(from)), to_(std::move(to)) {
        SetDescription(pd_Description());
    }
    // Covers a dialog destroyed without Close, such as one whose window could not be created.
    // After Close the call does nothing.
    ~CDigitalPathDlg() override { Release(); }

    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        const int width = GetItemRect(kIdPathList).Width();
        const int number = MeasureText(kIdPathList, "0000 ").cx + 8;
        const int delay = MeasureText(kIdPathList, "XX-Delay").cx + 8;
        AddColumn(kIdPathList, "No.", number);
        // The path column takes what the other three and a margin of 24 leave, but at least 40. A
        // width of 400 with 40 for the number and 60 per delay gives 400 - 24 - 120 - 40 = 216; a
        // width of 200 would leave 16 and so gets 40.
        AddColumn(kIdPathList, "Path", std::max(40, width - 24 - 2 * delay - number));
        AddColumn(kIdPathList, "LH-Delay", delay);
        AddColumn(kIdPathList, "HL-Delay", delay);
        // Colours of the schematic's path highlight and printing are not
        // available from this dialog yet.
        EnableControl(kIdPathColor, false);
        EnableControl(kIdPathPrint, false);
        // Must come before Fill, which reads the kernel and the paths made here.
        Enumerate();
        Fill();
        if (Count(kIdPathList) > 0) SetSel(kIdPathList, 0);
        return true;
    }
    void OnCancel() override { Close(); }
    void OnControl(int id, platform::Notify what) override {
        if (id == kIdPathClose && what == platform::Notify::Clicked) Close();
    }
    // Does not destroy the object, since it can be called from the dialog's own handlers. The
    // emptied object stays in pd_instance until the next open or ClosePathDialog.
    void Close() {
        SaveWindowRect();
        CloseModeless();
        Release();
    }

private:
    // The compiled circuit was kept while the dialog was open.
    void Release() {
        // The document pointer doubles as the mark that there is still something to release, so a
        // second call cannot release a circuit compiled later.
        if (!document_) return;
        // The kernel was made from the compiled circuit, so it goes first.
        kernel_.reset();
        paths_.clear();
        ReleaseCompiledCircuit(document_);
        ClearRunContext();
        document_ = nullptr;
    }
    void Enumerate() {
        paths_.clear();
        const CompiledCircuit* compiled = FindCompiledCircuit(document_);
        if (compiled) kernel_ = digital::MakeStaticKernel(*compiled, digital::DigitalOptions{}, digital::kPathTick);
        // Without a compiled circuit or a kernel the path list stays empty, and Fill then never
        // touches the null kernel.
        if (!kernel_) return;
        // An empty start name asks for the paths of the whole circuit; the end name is not looked
        // at in this case.
        if (from_.empty()) {
            // Exhausted room ends the walk with an empty list.
            if (digital::EnumerateAllPaths(*kernel_, paths_) != 0) paths_.clear();
            return;
        }
        const int from = pd_DeviceNamed(*kernel_, from_);
        if (from == 0) return;
        int to = 0;
        // The end name is looked up before the walk, so an unknown one gives an empty list without
        // walking. An empty one leaves `to` at 0, and no filter is applied.
        if (!to_.empty() && (to = pd_DeviceNamed(*kernel_, to_)) == 0) return;
        // The paths found before room ran out are still listed.
        digital::EnumerateDigitalPaths(*kernel_, from, paths_);
        if (to != 0) digital::KeepPathsReaching(paths_, to);
    }
    void Fill() {
        Reset(kIdPathList);
        for (size_t i = 0; i < paths_.size(); ++i) {
            // The tick must be the one the kernel was made with, so both calls use kPathTick.
            const digital::PathDelays delays = digital::SumPathDelays(*kernel_, paths_[i], digital::kPathTick);
            const int row = ControlPanel::Add(kIdPathList, digital::PathNumberText(i));
            SetItemData(kIdPathList, row, static_cast<intptr_t>(i));
            SetCellText(kIdPathList, row, 1, digital::PathPartsText(*kernel_, paths_[i]));
            SetCellText(kIdPathList, row, 2, pd_DelayText(delays.lh));
            SetCellText(kIdPathList, row, 3, pd_DelayText(delays.hl));
        }
    }

    CCTDoc* document_;
    std::string from_, to_;
    std::unique_ptr<digital::Kernel> kernel_;
    std::vector<digital::DigitalPath> paths_;
};

std::unique_ptr<CDigitalPathDlg> pd_instance;

// The object can outlast its window, so the pointer alone does not tell whether the dialog is
// open.
bool pd_Live() { return pd_instance && pd_instance->IsBuilt() && pd_instance->IsVisible(); }

}  // namespace

int OpenPathDialog(CCTDoc* document, const std::string& from, const std::string& to) {
    // An open dialog is only shown again with the paths it already has; nothing is compiled, and
    // the new names are not used.
    if (pd_Live()) {
        pd_instance->Show(platform::show::Show);
        return 0;
    }
    // An old dialog has to go before the compiler runs, because its destructor may release the
    // document's compiled circuit and would otherwise take the new one.
    pd_instance.reset();
    if (!document) return 0;
    document->MakeCurrent();
    const int result = RunCircuitCompiler(document, 0);
    if (result != 0) {
        // kResultShown is the one failure that is not reported here.
        if (result != kResultShown) Reporter().Report(Message(result));
        // No dialog will exist to do this release after a failed compilation, so it is done here.
        ReleaseCompiledCircuit(document);
        ClearRunContext();
        return result;
    }
    pd_instance = std::make_unique<CDigitalPathDlg>(document, from, to);
    // If the window cannot be created, destroying the dialog also releases the compiled circuit.
    // The result is still 0.
    if (!pd_instance->CreateModeless()) pd_instance.reset();
    return 0;
}

void ClosePathDialog() {
    // Close needs a built window to save its position; the reset then frees the object in either
    // case.
    if (pd_instance && pd_instance->IsBuilt()) pd_instance->Close();
    pd_instance.reset();
}

bool PathDialogOpen() { return pd_Live(); }

int PathRowCount() { return pd_Live() ? pd_instance->Count(kIdPathList) : 0; }

std::string PathCellText(int row, int column) {
    // PathRowCount gives 0 when no dialog is live, so the row test also keeps the line below from
    // using a null or closed dialog. Valid columns are 0 to 3: number, path and the two delays.
    if (row < 0 || row >= PathRowCount() || column < 0 || column > 3) return "";
    return pd_instance->GetCellText(kIdPathList, row, column);
}
