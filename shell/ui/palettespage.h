// The "Component Palettes" page of Options > Preferences: the names of the
// nine component palettes and whether each shows. A palette without
// components cannot show, so its box is disabled. OK takes every non-empty
// name (an emptied edit keeps the old name) and shows or hides the palettes;
// Cancel puts back the names and places found at opening, after an Apply too.
#pragma once

#include <string>

#include "shell/dialogs.h"
#include "shell/mainbuttons.h"

namespace shell {

constexpr int kPalettesNameFirst = 116;  // edit of palette 1; palette n is 115 + n
constexpr int kPalettesShowFirst = 1008;  // "Show" of palette 1; palette n is 1007 + n

class CComponentPalettesPage : public CPropertyPage2 {
public:
    CComponentPalettesPage();
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // Names and shown flags into the palettes and their windows.
    static void Apply(int palette, const std::string& name, bool shown);
    std::string savedName_[kComponentPalettes];
    bool savedShown_[kComponentPalettes] = {};
    bool opened_ = false;
};

}  // namespace shell
