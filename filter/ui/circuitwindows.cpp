/*
 * Supplies circuit windows to the circuit builder and to the designer sheet's attached circuit,
 * and registers both suppliers. Each makes a document of the ordinary circuit kind; the first also
 * offers the active circuit and closes the window of a failed build.
 */
#include "filter/ui/circuitwindows.h"

#include "document/cirdoc.h"
#include "shell/document.h"
#include "document/ui/docopen.h"
#include "filter/circuitgen.h"
#include "filter/ui/attachedcircuit.h"
#include "filter/ui/macrolibrary.h"

namespace filter {

namespace {

// The document kind of an ordinary circuit window.
constexpr int kCircuitKind = 1;

class WindowCircuits final : public FilterCircuitTarget {
public:
    CCirDoc* NewCircuit() override {
        int result = 0;
        // The result code is dropped; a document that is not a CCirDoc reaches the caller as null.
        return dynamic_cast<CCirDoc*>(NewDocumentOfKind(kCircuitKind, &result));
    }
    // The active window's circuit when it is an ordinary circuit window.
    CCirDoc* CurrentCircuit() override {
        auto* circuit = dynamic_cast<CCirDoc*>(GetActiveDocument());
        return circuit && circuit->Kind() == kCircuitKind ? circuit : nullptr;
    }
    void Show(CCirDoc* circuit) override { circuit->OnObjectsChanged(); }
    void Discard(CCirDoc* circuit) override { circuit->OnCloseDocument(); }
};

class AttachedWindows final : public AttachedCircuitWindows {
public:
    CCirDoc* NewCircuitWindow() override {
        int result = 0;
        return dynamic_cast<CCirDoc*>(NewDocumentOfKind(kCircuitKind, &result));
    }
};

}  // namespace

void InstallFilterCircuitWindows() {
    static WindowCircuits windows;
    static TemplateCircuitBuilder builder(windows);
    InstallFilterCircuitBuilder(&builder);
    InstallFilterMacroLibrary(&FilterComponentLibrary());
    // Static because InstallAttachedCircuitWindows keeps only the address, which must outlive this
    // call.
    static AttachedWindows attached;
    InstallAttachedCircuitWindows(&attached);
}

}  // namespace filter
