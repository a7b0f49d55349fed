// The tool-bar customisation pages.
//
// "Tool Bar": which buttons of one local tool bar show, and on which side the
// bar sits. Made for a window it edits that window's document's bar and
// rebuilds it in the window on OK and Cancel; made for a document kind it
// edits the default bar that kind's new windows take (and tarn.dat keeps).
//
// "Main Tool Bar" (Options > Preferences): the buttons of the six main bars,
// which bars show, and the part, name and picture of each of the twenty
// palette buttons. Both pages list a group's buttons as drawn buttons with
// their texts; both edit working copies that only OK (or Apply) hands over,
// and Cancel puts back what was live when the page opened.
#pragma once

#include <string>
#include <vector>

#include "platform/image.h"
#include "shell/dialogs.h"
#include "shell/localtoolbar.h"
#include "shell/mainbuttons.h"

class CDoc;

enum ToolBarPageControl : int {
    kTbGroupList = 105,
    kTbButtonList = 110,
    kTbAllOn = 20104,
    kTbAllOff = 20105,
    kTbDefault = 20027,
    kTbShowButton = 20108,
    kTbShowToolBar = 20109,
    kTbTop = 20110,
    kTbLeft = 20111,
    kTbBrowse = 20112,
    kTbPicture = 20113,
    kTbSlotName = 20114,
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
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void OnOK() override;
    void OnReset() override;
    // Puts the bar's list and side back as the page found them (after an
    // Apply too) and shows it so.
    virtual void Revert();

    // The working copy the page edits; the groups listed (group numbers).
    std::vector<ButtonEntry> working;
    std::vector<int> groups;

protected:
    CLocalToolBarPage(unsigned templateId, platform::DialogDesc description, int kind);
    virtual std::vector<ButtonEntry>& LiveButtons();
    virtual int32_t& LiveTop();
    // Shows the live list where it is used (the window's bar).
    virtual void Rebuild();
    // A button of the list became the selected one (-1: none).
    virtual void OnEntrySelected(int /*entry*/) {}
    // All On, All Off or Default changed the working flags; the page adds
    // its own part.
    virtual void OnBulkChange(int /*id*/) {}
    // The picture a palette button's item shows; null for other buttons.
    virtual const platform::Image* ItemPicture(const ButtonEntry& /*entry*/) { return nullptr; }
    // The text of a button's item: its tool tip, else its row's name.
    virtual std::string ItemText(const ButtonEntry& entry) const;
    void FillButtons();
    void RefreshChecks();
    int SelectedEntry() const;
    // Selects the group line of `group` and the item of `entry`.
    void SelectEntry(int group, int entry);
    int kind_ = 0;
    bool opened_ = false;

private:
    CDoc* doc_ = nullptr;
    std::vector<ButtonEntry> saved_;
    int32_t savedTop_ = 1;
};

namespace shell {

// The "Main Tool Bar" page.
class CMainToolBarPage : public CLocalToolBarPage {
public:
    CMainToolBarPage();
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void OnOwnerMouse(int id, platform::Point p, bool pressed) override;
    void OnPrompt(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void Revert() override;

    // The picture pixel of a cell of the picture field: the field shows the
    // 23 x 22 button, whose cells in columns 3-18 and rows 3-17 are the
    // picture's 16 x 15; false outside the picture.
    static bool FieldCellToPixel(int column, int row, int* x, int* y);
    // A press (`first`) or a move with the button held over the field's cell:
    // the press toggles the pixel and takes its new state as the paint
    // value, a move paints that value; the same cell twice running is passed
    // over. Whether a pixel changed.
    bool PaintCell(int column, int row, bool first);
    // Checks every shown palette button names a component (a hidden one
    // may name anything): the first that does not is selected, the error
    // shown and false returned (nothing is applied).
    bool CheckSlotNames();

    int barShown[kMainBars] = {};
    PaletteSlot slots[kPaletteSlots];

protected:
    std::vector<ButtonEntry>& LiveButtons() override;
    int32_t& LiveTop() override { return noSide_; }
    void Rebuild() override {}
    void OnEntrySelected(int entry) override;
    void OnBulkChange(int id) override;
    const platform::Image* ItemPicture(const ButtonEntry& entry) override;
    std::string ItemText(const ButtonEntry& entry) const override;

private:
    int SelectedSlot() const;
    void TakeSlotName();
    void RefreshStrip();
    void ApplyToProgram(const int (&shown)[kMainBars], const PaletteSlot (&from)[kPaletteSlots]);
    int savedBarShown_[kMainBars] = {};
    PaletteSlot savedSlots_[kPaletteSlots];
    platform::Image pictures_[kPaletteSlots];
    int32_t noSide_ = 1;
    int lastColumn_ = -1, lastRow_ = -1;
    bool paintSet_ = true;
};

}  // namespace shell
