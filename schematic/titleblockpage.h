// The "Title Block" property page: the five field texts and the three switches
// of a circuit's title block (on the circuit's Properties sheet) or of the
// program's default one (on the Preferences sheet), with the list of
// $-variables the fields may hold.
#pragma once

#include "document/cirdoc.h"
#include "shell/dialogs.h"

namespace titleblockpage {
constexpr unsigned Page = 12800;
constexpr int OneTitle = 12801;
constexpr int Field1 = 12802;  // to Field1 + 4
constexpr int Border = 12807;
constexpr int ShowBlock = 12808;
constexpr int VariableList = 12809;
}  // namespace titleblockpage

// The text of the variable list, one "$NAME<tab>what it prints" per line.
extern const char* const kTitleVariableHelp;

class CTitleBlockPage : public CPropertyPage2 {
public:
    // `edited` is the record the page changes on OK; `ownedByCircuit` tells a
    // circuit's record from the program's default.
    CTitleBlockPage(TitleBlockSettings* edited, bool ownedByCircuit);
    ~CTitleBlockPage() override;

    // Keeps a copy of the record (Cancel puts it back), fills the controls;
    // Set Default is hidden when the page edits the default itself.
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Default: a circuit's page takes the program's default; the default's
    // page goes back to the factory texts.
    void CopyFromDefaults() override;
    // Set Default: what the page shows becomes the program's default.
    void CopyToDefaults() override;

private:
    void Fill(const TitleBlockSettings& block);
    void Read(TitleBlockSettings* block) const;

    TitleBlockSettings* edited_;
    TitleBlockSettings backup_;
    bool owned_;
};
