// The small dialogs of the model library window: the text questions of Copy
// ("Copy Model": model name and library) and Go To ("Go To Parameter"), and
// Find Model Name with its three searches.
#pragma once

#include <string>
#include <vector>

#include "shell/dialogs.h"

class CLBRView;

namespace lbrdlg {
constexpr unsigned CopyDialog = 309;
constexpr unsigned GoToDialog = 310;
constexpr int FirstField = 1100;  // the text fields, one after another
constexpr unsigned FindDialog = 18300;
constexpr int SearchType = 18301;
constexpr int SearchLibrary = 18302;
constexpr int SearchDisk = 18303;
constexpr int FindName = 18304;
}  // namespace lbrdlg

// A dialog of labelled text fields, each with its length limit; the answers
// are read after OK.
class CTextFieldsDlg : public CDialog2 {
public:
    struct Field {
        std::string label;
        std::string text;
        int limit = 0;
    };
    CTextFieldsDlg(unsigned templateId, const char* caption, std::vector<Field> fields, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    std::vector<Field> fields;
};

// The searches of Find Model Name; `view` is the library window the dialog
// was opened from. True when a model was found and shown (in that window or
// another one); false after "No items found." was reported.
bool SearchModelName(CLBRView& view, int choice, const std::string& name);

// Edit > Find... of a library window: the choice and name are remembered while
// the program runs.
class CFindModelDlg : public CDialog2 {
public:
    explicit CFindModelDlg(CLBRView& view);
    bool OnInitDialog() override;
    void OnOK() override;
    // The remembered choice (first 18301) and name.
    static int& LastChoice();
    static std::string& LastName();

private:
    CLBRView& view_;
};
