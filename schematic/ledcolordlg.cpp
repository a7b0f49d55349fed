/*
 * Runs two modal dialogs over the process-wide LED colour table. The list dialog finds or adds the
 * entry that matches the part, then changes the table in place as its buttons are used and refills
 * the list after every change, so that a list line is also a table index. The item dialog works on
 * an entry lent by its caller and writes to it only on OK; the list dialog then stores it. On OK
 * the chosen entry goes into the part's attributes through the document.
 */
#include "schematic/ledcolordlg.h"

#include <string>

#include "document/attributes.h"
#include "platform/ui/commondlg.h"
#include "shell/ui/colortable.h"

using platform::ControlKind;

namespace lcd = ledcolordlg;

namespace {

// Their addresses go to CDialog2, so they live at file scope, where they outlast each dialog
// object.
platform::Point lcd_position{-1, -1}, lcd_itemPosition{-1, -1};

platform::Color lcd_Rgb(int index) {
    const ColorTableRow* row = GetColorRow(index);
    return row ? row->color : platform::Color{};
}

platform::DialogDesc lcd_Desc() {
    platform::DialogDesc d;
    d.caption = "LED Color";
    d.cx = 200;
    d.cy = 120;
    d.controls.push_back({ControlKind::ListBox, lcd::List, "", 7, 7, 124, 106, 0});
    d.controls.push_back({ControlKind::DefaultButton, 1, "OK", 138, 7, 55, 14, 0});
    d.controls.push_back({ControlKind::Button, 2, "Cancel", 138, 24, 55, 14, 0});
    d.controls.push_back({ControlKind::Button, lcd::Add, "&Add", 138, 45, 55, 14, 0});
    d.controls.push_back({ControlKind::Button, lcd::Delete, "De&lete", 138, 62, 55, 14, 0});
    d.controls.push_back({ControlKind::Button, lcd::Edit, "&Edit", 138, 79, 55, 14, 0});
    d.controls.push_back({ControlKind::Button, lcd::Default, "&Default", 138, 99, 55, 14, 0});
    return d;
}

platform::DialogDesc lcd_ItemDesc() {
    platform::DialogDesc d;
    d.caption = "LED Color Item";
    d.cx = 190;
    d.cy = 80;
    const struct {
        int id;
        const char* label;
    } fields[] = {{lcd::Name, "Color Name"}, {lcd::VOn, "VOn"}, {lcd::IOn, "IOn"}};
    // Rows are 18 units apart, each edit field starting two units above its label: the edits stand
    // at y 7, 25 and 43, and the swatch takes the next step at 61.
    for (int i = 0; i < 3; ++i) {
        d.controls.push_back({ControlKind::Static, 0, fields[i].label, 7, 9 + i * 18, 46, 8, 0});
        d.controls.push_back({ControlKind::Edit, fields[i].id, "", 56, 7 + i * 18, 70, 12, 0});
    }
    d.controls.push_back({ControlKind::ColorSwatch, lcd::Swatch, "Color", 56, 61, 70, 14, 0});
    d.controls.push_back({ControlKind::DefaultButton, 1, "OK", 132, 7, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, 2, "Cancel", 132, 24, 50, 14, 0});
    return d;
}

}  // namespace

// ---- one entry

CLEDColorItemDlg::CLEDColorItemDlg(LedColorEntry* entry, platform::Window* parent)
    : CDialog2(lcd::ItemDialog, &lcd_itemPosition, parent), entry_(entry) {
    SetDescription(lcd_ItemDesc());
}

bool CLEDColorItemDlg::OnInitDialog() {
    const bool focus = CDialog2::OnInitDialog();
    SetText(lcd::Name, entry_->name);
    SetText(lcd::VOn, entry_->vOn);
    SetText(lcd::IOn, entry_->iOn);
    // colour_ is the working value behind the swatch; the entry keeps its old colour until OnOK.
    colour_ = entry_->colour;
    SetColor(lcd::Swatch, lcd_Rgb(colour_));
    return focus;
}

void CLEDColorItemDlg::OnControl(int id, platform::Notify what) {
    if (id == lcd::Swatch && what == platform::Notify::Clicked) {
        // The table's colours are indexes: the choice becomes the nearest row.
        platform::ColorDialog picker(lcd_Rgb(colour_));
        if (picker.DoModal(this) == 1) {
            colour_ = FindNearestColor(picker.GetColor());
            // The swatch is painted from the table row, not from the picked colour, so it shows
            // what will be stored.
            SetColor(lcd::Swatch, lcd_Rgb(colour_));
        }
        return;
    }
    CDialog2::OnControl(id, what);
}

void CLEDColorItemDlg::OnOK() {
    std::string name = GetText(lcd::Name), vOn = GetText(lcd::VOn), iOn = GetText(lcd::IOn);
    // A comma would end the field in the part's COLOR text; empty texts stay empty.
    RemoveChar(name, ',');
    RemoveChar(vOn, ',');
    RemoveChar(iOn, ',');
    *entry_ = LedColorEntry{name, vOn, iOn, colour_};
    CDialog2::OnOK();
}

// ---- the table

CLEDColorDlg::CLEDColorDlg(CDoc* document, SchematicObject* component, platform::Window* parent)
    : CDialog2(lcd::Dialog, &lcd_position, parent), document_(document), component_(component) {
    SetDescription(lcd_Desc());
}

bool CLEDColorDlg::OnInitDialog() {
    const bool focus = CDialog2::OnInitDialog();
    std::vector<LedColorEntry>& table = LedColorTable();
    std::string name, vOn, iOn;
    ParseLedColor(component_, &name, &vOn, &iOn);
    const int colour = GetLedColorIndex(component_);
    // The match must be exact in all four values, and voltages and currents are compared as texts:
    // a part with "2" does not match an entry with "2.0".
    selected_ = -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name && table[i].vOn == vOn && table[i].iOn == iOn && table[i].colour == colour) {
            selected_ = static_cast<int>(i);
            break;
        }
    if (selected_ < 0) {
        // A part whose choice is not in the table gets a new last entry, so that the list has a
        // line to select for it.
        table.push_back(MakeLedColorEntry(name, vOn, iOn, colour));
        selected_ = static_cast<int>(table.size()) - 1;
    }
    Fill();
    return focus;
}

void CLEDColorDlg::Fill() {
    const std::vector<LedColorEntry>& table = LedColorTable();
    Reset(lcd::List);
    for (const LedColorEntry& e : table) Add(lcd::List, e.Format());
    if (selected_ < 0 || selected_ >= static_cast<int>(table.size())) selected_ = 0;
    SetSel(lcd::List, table.empty() ? -1 : selected_);
}

void CLEDColorDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    std::vector<LedColorEntry>& table = LedColorTable();
    const int line = GetSel(lcd::List);
    if (id == lcd::List && what == Notify::SelChanged) {
        if (line >= 0) selected_ = line;
        return;
    }
    // Lets through only clicks and the list's double click, which below does the same as Edit.
    if (what != Notify::Clicked && !(id == lcd::List && what == Notify::DoubleClicked)) {
        CDialog2::OnControl(id, what);
        return;
    }
    if (id == lcd::Add) {
        LedColorEntry entry;
        CLEDColorItemDlg item(&entry, this);
        if (item.DoModal() == 1) {
            // The new entry goes to the end, and Fill keeps the highlight on the line selected
            // before.
            table.push_back(entry);
            Fill();
        }
    } else if (id == lcd::Delete) {
        if (line >= 0 && line < static_cast<int>(table.size())) {
            table.erase(table.begin() + line);
            Fill();
        }
    } else if (id == lcd::Edit || id == lcd::List) {
        if (line >= 0 && line < static_cast<int>(table.size())) {
            // The item dialog gets a copy, so the table changes only after OK.
            LedColorEntry copy = table[static_cast<size_t>(line)];
            CLEDColorItemDlg item(&copy, this);
            if (item.DoModal() == 1) {
                table[static_cast<size_t>(line)] = copy;
                Fill();
            }
        }
    } else if (id == lcd::Default) {
        ResetLedColorTable();
        Fill();
    } else {
        CDialog2::OnControl(id, what);
    }
}

void CLEDColorDlg::OnOK() {
    const std::vector<LedColorEntry>& table = LedColorTable();
    const int line = GetSel(lcd::List);
    // The list's present line decides, not selected_. Only attributes the part already has are
    // written: without COLOR nothing changes, and COLOR_INDEX is tested by itself.
    if (line >= 0 && line < static_cast<int>(table.size()) && FindAttribute(component_, kAttrColor)) {
        const LedColorEntry& e = table[static_cast<size_t>(line)];
        SetAttribute(document_, component_, kAttrColor, e.Format().c_str());
        if (FindAttribute(component_, kAttrColorIndex))
            SetAttribute(document_, component_, kAttrColorIndex, std::to_string(e.colour).c_str());
    }
    CDialog2::OnOK();
}
