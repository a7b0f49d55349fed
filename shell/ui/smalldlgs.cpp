/*
 * Runs two small modal dialogs, a multiple-choice list and a one-line name prompt, and holds
 * helpers for combo boxes and lists. A caller fills the public fields of the list dialog, runs
 * DoModal and reads selection and selectionCount, which the dialog owns and frees at the next run
 * or its own end. The window choosers do this with titles and a parallel vector of documents, so
 * that a chosen index leads back to its document. Some combo helpers turn between one-based
 * numbers and the zero-based positions of the control.
 */
#include "shell/ui/smalldlgs.h"

#include "core/memory.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// Static, because the dialogs hand CDialog2 a pointer to them: each CListSelectDlg shares the
// first, whatever its template id, and the name dialog uses the second.
platform::Point sd_listPosition{-1, -1};
platform::Point sd_namePosition{-1, -1};

const MessageRow kSmallDialogMessages[] = {
    {kCmdListSelectAll, "Selects every item of the list.\nSelect all"},
    {kNameDlgEdit, "Enter Name"},
};

platform::DialogDesc sd_ListDescription(unsigned flags) {
    platform::DialogDesc desc;
    desc.cx = 200;
    desc.cy = 150;
    desc.controls.push_back(
        ControlDesc{ControlKind::ListBox, kListSelectList, "", 7, 7, 186, 112,
                    platform::style::MultiSelect | ((flags & kListSelectSorted) ? platform::style::Sorted : 0u)});
    desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 7, 127, 50, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 75, 127, 50, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Help, "&Help...", 143, 127, 50, 14, 0});
    return desc;
}

class NameDialog : public CDialog2 {
public:
    // Keeps a reference to the caller's string, which has to outlive the dialog and is written in
    // OnOK alone, so Cancel leaves it unchanged.
    NameDialog(platform::Window* parent, std::string& text)
        : CDialog2(kNameDlgTemplate, &sd_namePosition, parent), text_(text) {
        platform::DialogDesc desc;
        desc.caption = "Name";
        desc.cx = 180;
        desc.cy = 60;
        desc.controls.push_back(ControlDesc{ControlKind::Static, -1, "Enter Name", 7, 7, 166, 8, 0});
        desc.controls.push_back(ControlDesc{ControlKind::Edit, kNameDlgEdit, "", 7, 18, 166, 12, 0});
        desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 40, 38, 45, 14, 0});
        desc.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 95, 38, 45, 14, 0});
        SetDescription(std::move(desc));
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        SetText(kNameDlgEdit, text_);
        FocusControl(kNameDlgEdit);
        // The whole name is selected, so typing replaces it; false is returned because the focus
        // was already placed here.
        SelectText(kNameDlgEdit, 0, -1);
        return false;
    }
    void OnOK() override {
        text_ = GetText(kNameDlgEdit);
        CDialog2::OnOK();
    }

private:
    std::string& text_;
};

}  // namespace

// ---- CListSelectDlg ----------------------------------------------------------------------------

CListSelectDlg::CListSelectDlg(platform::Window* parent, unsigned templateId)
    : CDialog2(templateId, &sd_listPosition, parent) {}

CListSelectDlg::~CListSelectDlg() { MemFree(selection); }

int CListSelectDlg::DoModal() {
    // Built here and not in the constructor, because the caller sets flags after construction and
    // the Sorted style depends on them.
    SetDescription(sd_ListDescription(flags));
    MemFree(selection);
    selection = nullptr;
    selectionCount = 0;
    noMemory_ = false;
    const int result = CDialog2::DoModal();
    // When set, OnOK could not allocate and closed the dialog; the report waits until it is gone,
    // and the caller sees a Cancel.
    if (!noMemory_) return result;
    Reporter().Report(Message(kResultNoMemory));
    return platform::dlgid::Cancel;
}

bool CListSelectDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    Reset(kListSelectList);
    for (size_t i = 0; i < items.size(); ++i) {
        const int at = Add(kListSelectList, items[i]);
        // Each row carries its index in items, since a sorted list may place it elsewhere: with
        // items b, a row 0 is a and carries 1. initialSelection below is a row, not such an index.
        SetItemData(kListSelectList, at, static_cast<intptr_t>(i));
    }
    if (selectAll) {
        for (int i = 0; i < Count(kListSelectList); ++i) SetItemSelected(kListSelectList, i, true);
    } else if (initialSelection >= 0 && initialSelection < Count(kListSelectList)) {
        SetItemSelected(kListSelectList, initialSelection, true);
    }
    if (!title.empty()) SetTitle(title);
    if (flags & kListSelectTwoColumns) {
        const int width = GetItemRect(kListSelectList).Width();
        const int base = BaseUnits().cx > 0 ? BaseUnits().cx : 1;
        // Puts the tab stop at half the list width, in dialog units of a quarter of the base
        // width: a list of 372 pixels with a base of 8 is 186 units wide and gets 2 * 372 / 8 =
        // 93. A base of 0 was replaced by 1 to avoid dividing by zero.
        SetTabStops(kListSelectList, 2 * width / base);
    }
    return true;
}

void CListSelectDlg::OnOK() {
    const std::vector<int> chosen = GetSelectedItems(kListSelectList);
    MemFree(selection);
    selection = nullptr;
    selectionCount = 0;
    // OK with nothing chosen still ends as Ok, with selection null and the count 0, so callers
    // check the count before reading.
    if (!chosen.empty()) {
        selection = static_cast<int32_t*>(MemAllocZero(chosen.size() * sizeof(int32_t)));
        if (!selection) {
            noMemory_ = true;
            EndDialogSavingRect(platform::dlgid::Cancel);
            return;
        }
        selectionCount = static_cast<int>(chosen.size());
        // With the flag set the indexes in items are given, without it the row numbers. For a
        // sorted list of b, a, choosing a gives 1 or 0.
        for (int i = 0; i < selectionCount; ++i)
            selection[i] = (flags & kListSelectReportPositions)
                               ? static_cast<int32_t>(GetItemData(kListSelectList, chosen[i]))
                               : static_cast<int32_t>(chosen[i]);
    }
    EndDialogSavingRect(platform::dlgid::Ok);
}

bool CListSelectDlg::OnCommand(int id) {
    if (id == kCmdListSelectAll) {
        for (int i = 0; i < Count(kListSelectList); ++i) SetItemSelected(kListSelectList, i, true);
        return true;
    }
    return CDialog2::OnCommand(id);
}

CDoc* ChooseDocumentWindow(platform::Window* parent) {
    std::vector<CDoc*> documents;
    CListSelectDlg dialog(parent);
    dialog.title = "Select Window";
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        if (!doc->MainView()) continue;
        documents.push_back(doc);
        dialog.items.push_back(doc->PathName());
    }
    dialog.flags = kListSelectReportPositions;
    CDoc* active = GetActiveDocument();
    dialog.initialSelection = -1;
    for (size_t i = 0; i < documents.size(); ++i)
        if (documents[i] == active) dialog.initialSelection = static_cast<int>(i);
    if (dialog.DoModal() != platform::dlgid::Ok || dialog.selectionCount < 1) return nullptr;
    const int index = dialog.selection[0];
    if (index < 0 || index >= static_cast<int>(documents.size())) return nullptr;
    CDoc* chosen = documents[index];
    // The list was taken before the dialog ran; the window may have gone since.
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        // The chosen document may be gone, so its address is only compared, and nothing is called
        // on it before it is found here.
        if (doc != chosen) continue;
        if (doc->MainView()) doc->MainView()->ActivateFrame();
        return doc;
    }
    return nullptr;
}

std::vector<int> ChooseWindowsToDelete(const std::vector<std::string>& titles, const char* caption,
                                       platform::Window* parent) {
    CListSelectDlg dialog(parent);
    dialog.title = caption ? caption : "";
    dialog.initialSelection = -1;
    dialog.flags = kListSelectReportPositions;
    dialog.items = titles;
    std::vector<int> chosen;
    if (dialog.DoModal() != platform::dlgid::Ok) return chosen;
    // Walks backwards: a selection 0, 2, 5 comes out as 5, 2, 0, so that a caller removing by
    // index does not shift those still to come.
    for (int i = dialog.selectionCount - 1; i >= 0; --i) {
        const int index = dialog.selection[i];
        if (index >= 0 && index < static_cast<int>(titles.size())) chosen.push_back(index);
    }
    return chosen;
}

int ChooseWindowsToDelete(ObjectList& windows, const char* caption, platform::Window* parent) {
    std::vector<CDoc*> documents;
    std::vector<std::string> titles;
    for (ListNode* node = windows.first; node; node = node->windowLink.next) {
        auto* document = dynamic_cast<CDoc*>(node);
        if (!document) continue;
        documents.push_back(document);
        titles.push_back(document->PathName());
    }
    int closed = 0;
    for (const int index : ChooseWindowsToDelete(titles, caption, parent)) {
        // Closing one window may take others of the list with it.
        if (!windows.ContainsWindow(documents[static_cast<size_t>(index)])) continue;
        // Taken out of the list before the close, after which the document is not touched again.
        windows.RemoveWindow(documents[static_cast<size_t>(index)]);
        documents[static_cast<size_t>(index)]->OnCloseDocument();
        ++closed;
    }
    return closed;
}

int RunNameDialog(platform::Window* parent, std::string& text) {
    NameDialog dialog(parent, text);
    return dialog.DoModal() == platform::dlgid::Ok ? 1 : 2;
}

// ---- list and combo helpers ----------------------------------------------------------------------

void ComboSetSelNumber(platform::ControlPanel& panel, int id, int number) {
    // Numbers start at 1. With three items 2 selects position 1, and 0 or 7 falls back to the
    // first; -1 clears the selection.
    if (number == -1) {
        panel.SetSel(id, -1);
        return;
    }
    if (number >= 1 && number <= panel.Count(id))
        panel.SetSel(id, number - 1);
    else
        panel.SetSel(id, panel.Count(id) > 0 ? 0 : -1);
}

int ComboGetSelNumber(const platform::ControlPanel& panel, int id) {
    const int sel = panel.GetSel(id);
    return sel < 0 ? -1 : sel + 1;
}

int ComboAddItem(platform::ControlPanel& panel, int id, const std::string& text, intptr_t data) {
    const int at = panel.Add(id, text);
    if (at >= 0) panel.SetItemData(id, at, data);
    return at;
}

intptr_t ComboGetSelData(const platform::ControlPanel& panel, int id) {
    const int sel = panel.GetSel(id);
    return sel < 0 ? -1 : panel.GetItemData(id, sel);
}

int ComboSelectString(platform::ControlPanel& panel, int id, const std::string& text) {
    // Compares the full text, case included; the first of equal texts wins, and a miss leaves the
    // selection as it was.
    for (int i = 0; i < panel.Count(id); ++i) {
        if (panel.GetItemText(id, i) != text) continue;
        panel.SetSel(id, i);
        return i;
    }
    return -1;
}

void ComboFillNumbers(platform::ControlPanel& panel, int id, int n, int number) {
    // The numbers are appended to what the combo already holds. Afterwards a negative number
    // leaves the selection alone, and 0 selects the first item.
    for (int i = 1; i <= n; ++i) panel.Add(id, std::to_string(i));
    if (number >= 0) ComboSetSelNumber(panel, id, number);
}

void FillComboBox(platform::ControlPanel& panel, int id, const std::vector<std::string>& texts, int selected) {
    panel.Reset(id);
    for (size_t i = 0; i < texts.size(); ++i) ComboAddItem(panel, id, texts[i], static_cast<intptr_t>(i));
    // Checked after the fill, when Count is the new one; a position outside the list clears the
    // selection.
    panel.SetSel(id, selected >= 0 && selected < panel.Count(id) ? selected : -1);
}

int ListBoxGetSelText(const platform::ControlPanel& panel, int id, std::string* text) {
    const int sel = panel.GetSel(id);
    // Without a selection the text is emptied, so no old value stays behind.
    if (text) *text = sel < 0 ? std::string() : panel.GetItemText(id, sel);
    return sel;
}

int ListViewGetFirstSelected(const platform::ControlPanel& panel, int id) {
    const std::vector<int> rows = panel.GetSelectedItems(id);
    return rows.empty() ? -1 : rows.front();
}

void RegisterSmallDialogMessages() {
    RegisterMessages(kSmallDialogMessages,
                     static_cast<int>(sizeof kSmallDialogMessages / sizeof kSmallDialogMessages[0]));
}
