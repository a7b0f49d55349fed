#include "filter/ui/responsewindows.h"

#include <vector>

#include "analysis/start.h"
#include "document/cirdoc.h"
#include "filter/circuitgen.h"
#include "filter/ui/filtersheet.h"
#include "shell/document.h"

namespace filter {

struct ResponseWindows::Impl {
    struct Window {
        std::unique_ptr<CFltDoc> document;
        std::unique_ptr<CFltPlotDlg> dialog;
    };
    Window windows[3];
    // The response circuit the impulse and step windows simulate: a plain
    // copy of the design's circuit, hidden, built again for every replot.
    std::unique_ptr<HiddenFilterCircuits> circuits;
    CCirDoc* responseCircuit = nullptr;
    StoredPlotRanges ranges;
    bool replotting = false;

    bool Open(int kind) const {
        const Window& w = windows[kind];
        return w.dialog && w.dialog->Exists();
    }
};

ResponseWindows::ResponseWindows(CFilterSheet& sheet) : sheet_(sheet), impl_(std::make_unique<Impl>()) {}

ResponseWindows::~ResponseWindows() { CloseAll(); }

bool ResponseWindows::Exists(int kind) const { return kind >= 0 && kind < 3 && impl_->Open(kind); }

bool ResponseWindows::AnyExists() const { return Exists(kPlotBode) || Exists(kPlotImpulse) || Exists(kPlotStep); }

CFltDoc* ResponseWindows::Document(int kind) const {
    return kind >= 0 && kind < 3 ? impl_->windows[kind].document.get() : nullptr;
}

CFltPlotDlg* ResponseWindows::PlotWindow(int kind) const {
    return Exists(kind) ? impl_->windows[kind].dialog.get() : nullptr;
}

CCirDoc* ResponseWindows::ResponseCircuit() const { return impl_->responseCircuit; }

void ResponseWindows::Show(int kind) {
    if (kind < 0 || kind >= 3 || impl_->replotting) return;
    Impl::Window& w = impl_->windows[kind];
    if (impl_->Open(kind)) {
        // A second press brings the one window up.
        w.dialog->Show();
        w.dialog->SetFocus();
        return;
    }
    if (w.dialog) {
        // Closed by the user: its view went with it; the plot starts afresh.
        w.dialog.reset();
        w.document.reset();
    }
    // The other response windows already open stay in view beside the new one.
    std::vector<platform::Rect> open;
    for (int other = 0; other < 3; ++other)
        if (other != kind && impl_->Open(other)) open.push_back(impl_->windows[other].dialog->WindowRect());
    w.document = std::make_unique<CFltDoc>(kind);
    w.dialog = std::make_unique<CFltPlotDlg>(*w.document, kind);
    if (!w.dialog->Open(&sheet_, CFltPlotDlg::KindTitle(kind), open)) {
        w.dialog.reset();
        w.document.reset();
        return;
    }
    Replot(kind);
}

void ResponseWindows::BuildResponseCircuit() {
    if (impl_->responseCircuit) {
        ExitAnalysis(impl_->responseCircuit, true);
        for (Impl::Window& w : impl_->windows)
            if (w.document) w.document->ReleaseRunState();
    }
    impl_->responseCircuit = nullptr;
    impl_->circuits = std::make_unique<HiddenFilterCircuits>();
    // A plain circuit in a hidden document: no macro file, no window, and
    // the record's own choices left as they are.
    FilterDesign design = sheet_.Design();
    design.saveAs = 1;
    design.saveTo = 1;
    design.saveTitleText = 0;
    CCirDoc* built = nullptr;
    if (BuildFilterCircuit(design, design.stageCount, design.order, *impl_->circuits, &built) == 0)
        impl_->responseCircuit = built;
    sheet_.Design().macroCircuit = impl_->responseCircuit;
}

void ResponseWindows::Replot(int kind) {
    if (!impl_->Open(kind) || impl_->replotting) return;
    impl_->replotting = true;
    EnableButtons(sheet_, false);
    Impl::Window& w = impl_->windows[kind];
    if (kind == kPlotBode) {
        w.document->RecomputeBode(sheet_.Design(), impl_->ranges);
    } else {
        if (!impl_->responseCircuit) BuildResponseCircuit();
        w.document->RunResponse(impl_->responseCircuit);
    }
    if (w.dialog->View()) w.dialog->View()->Invalidate();
    EnableButtons(sheet_, true);
    impl_->replotting = false;
}

void ResponseWindows::ReplotAll() {
    if (!AnyExists()) return;
    // The design changed: the response circuit follows it.
    if (Exists(kPlotImpulse) || Exists(kPlotStep)) BuildResponseCircuit();
    for (int kind = 0; kind < 3; ++kind) Replot(kind);
}

void ResponseWindows::CloseAll() {
    for (Impl::Window& w : impl_->windows) {
        if (w.document) w.document->ReleaseRunState();
        if (w.dialog) w.dialog->CloseWindow();
        w.dialog.reset();
        w.document.reset();
    }
    if (impl_->responseCircuit) ExitAnalysis(impl_->responseCircuit, true);
    impl_->responseCircuit = nullptr;
    impl_->circuits.reset();
    sheet_.Design().macroCircuit = nullptr;
}

void ResponseWindows::EnableButtons(CFilterSheet& sheet, bool enable) {
    sheet.EnableButton(sheetid::kBode, enable);
    sheet.EnableButton(sheetid::kStep, enable);
    sheet.EnableButton(sheetid::kImpulse, enable);
}

}  // namespace filter
