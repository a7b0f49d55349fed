// The circuit window that follows the designer sheet while its Show box is
// on: made by the first design, then emptied and filled again in place by
// every later one, so that typing does not pile up windows. It is always a
// plain circuit (a macro is made only by OK) and is closed with the sheet.
#pragma once

#include "shell/document.h"

class CCirDoc;

namespace filter {

class FilterDesign;

// Where the attached circuit's window comes from; the window program's, or
// the tests' own.
class AttachedCircuitWindows {
public:
    virtual ~AttachedCircuitWindows() = default;
    // A new circuit in a window of its own; null when none can be made.
    virtual CCirDoc* NewCircuitWindow() = 0;
};
// Installs the source (null: no window is attached); the previous one.
AttachedCircuitWindows* InstallAttachedCircuitWindows(AttachedCircuitWindows* windows);

class AttachedCircuit final : public DocumentCloseListener {
public:
    AttachedCircuit() = default;
    ~AttachedCircuit();
    AttachedCircuit(const AttachedCircuit&) = delete;
    AttachedCircuit& operator=(const AttachedCircuit&) = delete;

    // Builds the design into the attached circuit (made first when there is
    // none or the user closed it). 0, or the result of the build; a failed
    // build leaves the window empty. The record's attachedCircuit follows.
    int Update(FilterDesign& design);
    // Closes the window without asking to save it, and forgets it.
    void Close();
    CCirDoc* Circuit() const { return circuit_; }

    void DocumentGoing(CDoc* document, bool intact) override;

private:
    void Attach(CCirDoc* circuit);
    CCirDoc* circuit_ = nullptr;
};

}  // namespace filter
