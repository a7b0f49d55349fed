// The filter designer's response windows (Bode, impulse and step): modeless
// plot windows beside the designer sheet, made on the first press of their
// button and replotted when the design changes.
#pragma once

#include <memory>

#include "filter/ui/fltdoc.h"

class CCirDoc;

namespace filter {

class CFilterSheet;

class ResponseWindows {
public:
    explicit ResponseWindows(CFilterSheet& sheet);
    ~ResponseWindows();

    // Brings the window of `kind` to the top, making and plotting it the
    // first time.
    void Show(int kind);
    bool Exists(int kind) const;
    bool AnyExists() const;
    // Every open window plots the sheet's design again.
    void ReplotAll();
    void CloseAll();
    // Enables or disables the sheet's Bode, Step and Impulse buttons.
    static void EnableButtons(CFilterSheet& sheet, bool enable);

    // The document and the open window of a kind (null when none), and the
    // hidden circuit the impulse and step windows simulate.
    CFltDoc* Document(int kind) const;
    CFltPlotDlg* PlotWindow(int kind) const;
    CCirDoc* ResponseCircuit() const;

    struct Impl;

private:
    void Replot(int kind);
    void BuildResponseCircuit();

    CFilterSheet& sheet_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace filter
