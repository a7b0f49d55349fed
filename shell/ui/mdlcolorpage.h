// The Color/Font page of model-plot windows: the six model-plot items of the
// preferences as rows (five colours and the scale's font and colour).
#pragma once

#include "shell/ui/colorfontpage.h"

namespace shell {

class CMDLColorPage : public CColorFontPage {
public:
    // `defaults`: the page sits in the sheet of defaults for new windows
    // (no Set Default; Default restores the built-in model-plot items).
    explicit CMDLColorPage(bool defaults);

    bool OnInitDialog() override;
    void OnOK() override;
    void CopyFromDefaults() override;

protected:
    void AddRows() override;

private:
    bool defaults_;
};

}  // namespace shell
