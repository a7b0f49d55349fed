// The "Style" page of the preferences: the named text styles as the rows of a
// colour-and-font page, with a name edit and Add, Delete and Default. Cancel
// puts the whole list back as the page found it.
#pragma once

#include <vector>

#include "shell/textstyles.h"
#include "shell/ui/colorfontpage.h"

namespace shell {

namespace stylepage {
constexpr unsigned kTemplate = 311;
constexpr int kName = 1664;
constexpr int kAdd = 1665;
constexpr int kDelete = 1666;
}  // namespace stylepage

class CPrefStylePage : public CColorFontPage {
public:
    CPrefStylePage();

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void CopyFromDefaults() override;

protected:
    void AddRows() override;

private:
    // The edited fonts into their styles (the row targets point into the list).
    void StoreRows();
    // Rows and list again from the styles, `index` selected (the first when negative).
    void Rebuild(int index);
    void ShowName();
    void TakeName();

    std::vector<TextStyle> saved_;
    bool savedTaken_ = false;
};

}  // namespace shell
