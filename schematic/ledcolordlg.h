// The "LED Color" dialog, which edits the LED colour table and picks an entry
// for one animated analog LED, and the "LED Color Item" dialog of one entry.
// Changes to the table stay even when the LED Color dialog is cancelled; only
// OK changes the part.
#pragma once

#include "schematic/ledcolors.h"
#include "shell/dialogs.h"

class CDoc;

namespace ledcolordlg {
constexpr unsigned Dialog = 302;
constexpr unsigned ItemDialog = 303;
constexpr int List = 1617;
constexpr int Add = 3;
constexpr int Delete = 4;
constexpr int Edit = 5;
constexpr int Default = 1348;
constexpr int Swatch = 1618;
constexpr int Name = 1619;
constexpr int VOn = 1620;
constexpr int IOn = 1621;
}  // namespace ledcolordlg

class CLEDColorItemDlg : public CDialog2 {
public:
    CLEDColorItemDlg(LedColorEntry* entry, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;

protected:
    void OnControl(int id, platform::Notify what) override;

private:
    LedColorEntry* entry_;
    int colour_ = 0;
};

class CLEDColorDlg : public CDialog2 {
public:
    // `document` owns the part (the attribute changes go through it).
    CLEDColorDlg(CDoc* document, SchematicObject* component, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    // The table line chosen when the dialog opened (or last selected).
    int Selected() const { return selected_; }

protected:
    void OnControl(int id, platform::Notify what) override;

private:
    void Fill();

    CDoc* document_;
    SchematicObject* component_;
    int selected_ = 0;
};
