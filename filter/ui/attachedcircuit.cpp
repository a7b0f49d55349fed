#include "filter/ui/attachedcircuit.h"

#include "document/cirdoc.h"
#include "document/pages.h"
#include "document/parts.h"
#include "filter/circuitgen.h"
#include "filter/filterdesign.h"

namespace filter {

namespace {

AttachedCircuitWindows* ac_windows = nullptr;

// Every part, wire and text of the circuit goes, its text page emptied: the
// build fills it as it fills a new one.
void ac_Empty(CCirDoc* circuit) {
    for (PoolItem* item = circuit->objects.first; item;) item = circuit->objects.Delete(item);
    for (PoolItem* item = circuit->gridTexts.first; item;) item = circuit->gridTexts.Delete(item);
    for (int page = 0; page < circuit->PageCount(); ++page)
        if (circuit->PageKind(page) == kPageText) StoreTextPageText(circuit, page, "");
}

// The build's circuit: the attached one, or a new window.
class ac_Target final : public FilterCircuitTarget {
public:
    explicit ac_Target(CCirDoc* attached) : attached_(attached) {}
    CCirDoc* NewCircuit() override {
        if (attached_) return attached_;
        made_ = ac_windows ? ac_windows->NewCircuitWindow() : nullptr;
        return made_;
    }
    CCirDoc* CurrentCircuit() override { return nullptr; }
    void Show(CCirDoc* circuit) override { circuit->OnObjectsChanged(); }
    // A window made for a failed build goes; the attached one stays, empty.
    void Discard(CCirDoc* circuit) override {
        if (circuit == made_) {
            made_ = nullptr;
            circuit->SetModifiedFlag(false);
            circuit->OnCloseDocument();
        } else {
            ac_Empty(circuit);
            circuit->OnObjectsChanged();
        }
    }

private:
    CCirDoc* attached_;
    CCirDoc* made_ = nullptr;
};

}  // namespace

AttachedCircuitWindows* InstallAttachedCircuitWindows(AttachedCircuitWindows* windows) {
    AttachedCircuitWindows* previous = ac_windows;
    ac_windows = windows;
    return previous;
}

AttachedCircuit::~AttachedCircuit() { Attach(nullptr); }

void AttachedCircuit::Attach(CCirDoc* circuit) {
    if (circuit == circuit_) return;
    if (circuit_) circuit_->RemoveCloseListener(this);
    circuit_ = circuit;
    if (circuit_) circuit_->AddCloseListener(this);
}

void AttachedCircuit::DocumentGoing(CDoc* document, bool /*intact*/) {
    if (document == circuit_) circuit_ = nullptr;
}

int AttachedCircuit::Update(FilterDesign& design) {
    if (!circuit_ && !ac_windows) return 0;
    // A plain circuit in the attached window, whatever OK will make.
    FilterDesign live = design;
    live.saveAs = 1;
    live.saveTo = 1;
    if (circuit_) ac_Empty(circuit_);
    ac_Target target(circuit_);
    CCirDoc* built = nullptr;
    const int result = BuildFilterCircuit(live, live.stageCount, live.order, target, &built);
    if (built) Attach(built);
    design.attachedCircuit = circuit_;
    return result;
}

void AttachedCircuit::Close() {
    CCirDoc* circuit = circuit_;
    Attach(nullptr);
    if (circuit) {
        // Nobody is asked to save a circuit the sheet made.
        circuit->SetModifiedFlag(false);
        circuit->OnCloseDocument();
    }
}

}  // namespace filter
