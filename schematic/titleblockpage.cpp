/*
 * Edits one title block record, a circuit's or the program's default, through a dialog page.
 * OnInitDialog copies the record into backup_ before filling the controls, and OnCancel writes
 * that copy back. Typing changes only the controls until OnOK reads them into the record, but the
 * Default button changes the record at once and so relies on the backup. A null edited_ leaves the
 * page without a record, which the handlers that use it check for.
 */
#include "schematic/titleblockpage.h"

#include <iterator>
#include <string>

#include "core/memory.h"
#include "core/messages.h"
#include "schematic/titleblock.h"

using platform::ControlKind;

namespace tbp = titleblockpage;

const char* const kTitleVariableHelp =
    "$NAME\tThis prints the circuit name.\r\n"
    "$NAMEEXT\tThis prints the circuit name with its extension\r\n"
    "$TW\tThis prints the version of Tarnwick.\r\n"
    "$DATE\tThis prints the current date.\r\n"
    "$TIME\tThis prints the current time.\r\n"
    "$USER\tThis prints the user's name\r\n"
    "$COMPANY\tThis prints the user's company\r\n"
    "$PAGE\tThis prints the page number.\r\n"
    "$PAGENAME\tThis prints the name of the page.\r\n"
    "$MAXPAGE\tThis prints the largest page number.\r\n"
    "$SHEET\tThis prints the  sheet number.\r\n"
    "$MAXSHEET\tThis prints the largest sheet number";

namespace {

const MessageRow tbp_Prompts[] = {
    {tbp::OneTitle, "Enables a single title block per schematic page."},
    {tbp::Field1, "Controls the contents of field 1.  Large font."},
    {tbp::Border, "Adds a border."},
    {tbp::ShowBlock, "Adds a title block."},
};

platform::DialogDesc tbp_Desc() {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "Title Block";
    d.cx = 280;
    d.cy = 200;
    // Rows stand 16 units apart, so field 5 starts at 7 + 4 * 16 = 71 and ends at 83, just above
    // the variable list at 90. The edit controls take the ids Field1 to Field1 + 4 in order, which
    // Fill and Read count on.
    for (int i = 0; i < 5; ++i) {
        const int y = 7 + i * 16;
        d.controls.push_back({ControlKind::Static, 0, "Field " + std::to_string(i + 1) + ":", 7, y + 2, 34, 8, 0});
        d.controls.push_back({ControlKind::Edit, tbp::Field1 + i, "", 44, y, 140, 12, 0});
    }
    d.controls.push_back({ControlKind::CheckBox, tbp::OneTitle, "&One Title", 196, 7, 78, 10, 0});
    d.controls.push_back({ControlKind::CheckBox, tbp::Border, "&Border", 196, 21, 78, 10, 0});
    d.controls.push_back({ControlKind::CheckBox, tbp::ShowBlock, "&Title Block", 196, 35, 78, 10, 0});
    d.controls.push_back({ControlKind::Button, kCmdCopyFromDefaults, "&Default", 196, 55, 60, 14, 0});
    d.controls.push_back({ControlKind::Button, kCmdCopyToDefaults, "&Set Default", 196, 73, 60, 14, 0});
    d.controls.push_back(
        {ControlKind::Edit, tbp::VariableList, kTitleVariableHelp, 7, 90, 266, 103, MultiLine | ReadOnly | NoWrap});
    return d;
}

// Copies field by field through SetString, so each record keeps its own strings. A null source
// field arrives as empty text, and copying a record onto itself does nothing.
void tbp_Copy(TitleBlockSettings* to, const TitleBlockSettings& from) {
    if (to == &from) return;
    for (int i = 0; i < 5; ++i) SetString(&to->fields[i], from.fields[i] ? from.fields[i] : "");
    to->oneTitle = from.oneTitle;
    to->border = from.border;
    to->show = from.show;
}

}  // namespace

CTitleBlockPage::CTitleBlockPage(TitleBlockSettings* edited, bool ownedByCircuit)
    : CPropertyPage2(tbp::Page, 0), edited_(edited), owned_(ownedByCircuit) {
    // The static initialiser runs once for the whole program, so opening the page again does not
    // register the prompts a second time. The comma expression only gives the variable a value.
    static const bool prompts = (RegisterMessages(tbp_Prompts, static_cast<int>(std::size(tbp_Prompts))), true);
    (void)prompts;
    SetDescription(tbp_Desc());
}

CTitleBlockPage::~CTitleBlockPage() { FreeTitleBlock(&backup_); }

bool CTitleBlockPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    if (edited_) tbp_Copy(&backup_, *edited_);
    // The default record is recognised by its address, not by owned_.
    if (edited_ == &DefaultTitleBlock()) ShowControl(kCmdCopyToDefaults, false);
    if (edited_) Fill(*edited_);
    SetText(tbp::VariableList, kTitleVariableHelp);
    // One tab stop just past the longest variable name.
    const int width = MeasureText(tbp::VariableList, "$PAGENAME").cx;
    SetTabStops(tbp::VariableList, PixelsToDialogUnitsX(width) + 14);
    return focus;
}

void CTitleBlockPage::Fill(const TitleBlockSettings& block) {
    for (int i = 0; i < 5; ++i) SetText(tbp::Field1 + i, block.fields[i] ? block.fields[i] : "");
    SetCheck(tbp::OneTitle, block.oneTitle ? 1 : 0);
    SetCheck(tbp::Border, block.border ? 1 : 0);
    SetCheck(tbp::ShowBlock, block.show ? 1 : 0);
}

void CTitleBlockPage::Read(TitleBlockSettings* block) const {
    for (int i = 0; i < 5; ++i) SetString(&block->fields[i], GetText(tbp::Field1 + i).c_str());
    block->oneTitle = GetCheck(tbp::OneTitle) != 0;
    block->border = GetCheck(tbp::Border) != 0;
    block->show = GetCheck(tbp::ShowBlock) != 0;
}

// The controls are read into the record before the base class handles OK.
void CTitleBlockPage::OnOK() {
    if (edited_) Read(edited_);
    CPropertyPage2::OnOK();
}

void CTitleBlockPage::OnCancel() {
    if (edited_) tbp_Copy(edited_, backup_);
    CPropertyPage2::OnCancel();
}

void CTitleBlockPage::CopyFromDefaults() {
    if (!edited_) return;
    // A circuit's record receives a copy of the default. Otherwise the default itself is reset,
    // and the Fill below shows the factory texts because edited_ points to that same record.
    if (owned_)
        tbp_Copy(edited_, DefaultTitleBlock());
    else
        ResetDefaultTitleBlock();
    Fill(*edited_);
    OnControlChanged();
}

// Takes what the controls hold now, including text not yet confirmed with OK. The edited record
// stays as it was.
void CTitleBlockPage::CopyToDefaults() {
    TitleBlockSettings shown;
    Read(&shown);
    StoreDefaultTitleBlock(shown);
    // Read gave this local record strings of its own, which have to be freed by hand, as the
    // destructor does for backup_.
    FreeTitleBlock(&shown);
}
