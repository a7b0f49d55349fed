/*
 * Routes requests about windows that depend on a curve to whichever owner registered for the
 * window kind. One slot holds the active port: the null object at first, then the dispatcher once
 * an owner is installed for a kind. Calls that carry a kind go to that kind's owner, while run
 * ends and updates go once to each distinct owner.
 */
#include "plots/dependentwindows.h"

#include "core/port.h"
#include "core/result.h"

namespace {

class dw_NoDependentWindows final : public DependentPlotWindowPort {
public:
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind, CG2DDoc&, int) override { return {}; }
    int AddWindow(DependentWindowKind, CG2DDoc&, int) override { return kResultNotBuilt; }
    int ShowWindow(DependentWindowKind, CG2DDoc&, int) override { return kResultNotBuilt; }
};
PortSlot<DependentPlotWindowPort, dw_NoDependentWindows> dw_port{"DependentPlotWindowPort", PortFill::kAtStartup};

// Must match the number of DependentWindowKind values, since a kind's value indexes the owner
// table; a kind beyond it could neither be installed nor found.
constexpr int kDependentKindCount = 4;

// Hands each call to the owner of its kind.
class dw_Dispatcher final : public DependentPlotWindowPort {
public:
    // Borrowed pointers, never deleted here; null marks a kind without an owner.
    DependentPlotWindowPort* owners[kDependentKindCount] = {};

    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        DependentPlotWindowPort* owner = Of(kind);
        return owner ? owner->WindowsOf(kind, document, curve) : std::vector<DependentWindowEntry>{};
    }
    int AddWindow(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        DependentPlotWindowPort* owner = Of(kind);
        return owner ? owner->AddWindow(kind, document, curve) : int{kResultNotBuilt};
    }
    int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) override {
        DependentPlotWindowPort* owner = Of(kind);
        return owner ? owner->ShowWindow(kind, document, k) : int{kResultNotBuilt};
    }
    std::vector<DependentWindowEntry> ListWindows(DependentWindowKind kind, CG2DDoc& document) override {
        DependentPlotWindowPort* owner = Of(kind);
        return owner ? owner->ListWindows(kind, document) : std::vector<DependentWindowEntry>{};
    }
    // A kind without an owner is not offered, whereas the base class would answer true.
    bool Offers(DependentWindowKind kind) const override {
        const DependentPlotWindowPort* owner = Of(kind);
        return owner && owner->Offers(kind);
    }
    void RunFinished(CG2DDoc& document) override {
        for (int k = 0; k < kDependentKindCount; ++k)
            if (First(k)) owners[k]->RunFinished(document);
    }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override {
        // The first failing owner ends the loop, so owners at later kinds are not updated.
        for (int k = 0; k < kDependentKindCount; ++k)
            if (First(k))
                if (int rc = owners[k]->UpdateWindows(document, visibleOnly)) return rc;
        return 0;
    }

private:
    DependentPlotWindowPort* Of(DependentWindowKind kind) const {
        const int k = static_cast<int>(kind);
        return k >= 0 && k < kDependentKindCount ? owners[k] : nullptr;
    }
    // An owner of several kinds is called once.
    bool First(int k) const {
        if (!owners[k]) return false;
        // Only the lowest kind of an owner counts: with the same owner at 0 and 2, k = 2 meets it
        // at j = 0 and gives false.
        for (int j = 0; j < k; ++j)
            if (owners[j] == owners[k]) return false;
        return true;
    }
};

dw_Dispatcher dw_dispatcher;

}  // namespace

DependentPlotWindowPort& DependentPlotWindows() { return dw_port.Get(); }

DependentPlotWindowPort* InstallDependentPlotWindows(DependentPlotWindowPort* port) { return dw_port.Install(port); }

bool HasDependentPlotWindows() { return dw_port.Installed(); }

DependentPlotWindowPort* InstallDependentWindowKind(DependentWindowKind kind, DependentPlotWindowPort* owner) {
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= kDependentKindCount) return nullptr;
    DependentPlotWindowPort* before = dw_dispatcher.owners[k];
    dw_dispatcher.owners[k] = owner;
    // The dispatcher enters the slot with the first kind installed and is left there by later
    // ones. A port installed directly through InstallDependentPlotWindows is replaced by it.
    if (!dw_port.Installed() || &dw_port.Get() != &dw_dispatcher) dw_port.Install(&dw_dispatcher);
    return before;
}

int UpdateDependentPlotWindows(CG2DDoc& document, bool visibleOnly) {
    return DependentPlotWindows().UpdateWindows(document, visibleOnly);
}
