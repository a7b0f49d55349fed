// The filter designer's response windows (Bode, impulse and step): modeless
// plot windows beside the designer sheet, made on the first press of their
// button and replotted when the design changes.
#pragma once

#include <memory>

namespace filter {

class CFilterSheet;

enum FilterPlotKind : int { kPlotBode = 0, kPlotImpulse = 1, kPlotStep = 2 };

class ResponseWindows {
public:
    explicit ResponseWindows(CFilterSheet& sheet);
    ~ResponseWindows();

    // Brings the window of `kind` to the top, making it the first time.
    void Show(int kind);
    bool Exists(int kind) const;
    bool AnyExists() const;
    void ReplotAll();
    void CloseAll();
    // Enables the sheet's Bode, Step and Impulse buttons for the windows
    // this program can show.
    static void EnableButtons(CFilterSheet& sheet);

    struct Impl;

private:
    CFilterSheet& sheet_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace filter
