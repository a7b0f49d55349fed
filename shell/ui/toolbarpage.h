// The "Tool Bar" page: which buttons of one local tool bar show, and on which
// side the bar sits. Made for a window it edits that window's document's bar
// and rebuilds it in the window on OK and Cancel; made for a document kind it
// edits the default bar that kind's new windows take (and tarn.dat keeps).
#pragma once

#include <vector>

#include "shell/dialogs.h"
#include "shell/localtoolbar.h"

class CDoc;

enum ToolBarPageControl : int {
    kTbGroupList = 105,
    kTbButtonList = 110,
    kTbAllOn = 20104,
    kTbAllOff = 20105,
    kTbDefault = 20027,
    kTbShowButton = 20108,
    kTbTop = 20110,
    kTbLeft = 20111,
};

class CLocalToolBarPage : public CPropertyPage2 {
public:
    // The bar of the document's window.
    explicit CLocalToolBarPage(CDoc& doc);
    // The default bar of document kind `kind`.
    explicit CLocalToolBarPage(int kind);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnPrompt(int id) override;
    void OnOK() override;
    void OnReset() override;
    // Puts the bar's list and side back as the page found them (after an
    // Apply too) and shows it so.
    void Revert();

    // The working copy the page edits; the groups listed (group numbers).
    std::vector<ButtonEntry> working;
    std::vector<int> groups;

private:
    void FillButtons();
    void RefreshChecks();
    int SelectedEntry() const;
    void Rebuild();
    std::vector<ButtonEntry>& LiveButtons();
    int32_t& LiveTop();
    CDoc* doc_ = nullptr;
    int kind_ = 0;
    std::vector<ButtonEntry> saved_;
    int32_t savedTop_ = 1;
    bool opened_ = false;
};
