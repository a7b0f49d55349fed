#include "filter/ui/circuitwindows.h"

#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "filter/circuitgen.h"
#include "filter/ui/macrolibrary.h"

namespace filter {

namespace {

class WindowCircuits final : public FilterCircuitTarget {
public:
    CCirDoc* NewCircuit() override {
        int result = 0;
        return dynamic_cast<CCirDoc*>(NewDocumentOfKind(1, &result));
    }
    // The current window is not offered yet: every build opens its own.
    CCirDoc* CurrentCircuit() override { return nullptr; }
    void Show(CCirDoc* circuit) override { circuit->OnObjectsChanged(); }
    void Discard(CCirDoc* circuit) override { circuit->OnCloseDocument(); }
};

}  // namespace

void InstallFilterCircuitWindows() {
    static WindowCircuits windows;
    static TemplateCircuitBuilder builder(windows);
    InstallFilterCircuitBuilder(&builder);
    InstallFilterMacroLibrary(&FilterComponentLibrary());
}

}  // namespace filter
