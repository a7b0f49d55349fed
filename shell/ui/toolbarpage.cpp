// The "Tool Bar" page (see toolbarpage.h).
#include "shell/ui/toolbarpage.h"

#include <algorithm>

#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "shell/ui/statusbar.h"

namespace {

platform::DialogDesc tp_Description() {
    using platform::ControlKind;
    namespace style = platform::style;
    platform::DialogDesc d;
    d.caption = "Tool Bar";
    d.cx = 262;
    d.cy = 156;
    d.controls = {
        {ControlKind::GroupBox, -1, "Tool Bar", 7, 4, 82, 114, 0},
        {ControlKind::ListBox, kTbGroupList, "", 13, 16, 70, 96, 0},
        {ControlKind::GroupBox, -1, "Buttons", 95, 4, 160, 114, 0},
        {ControlKind::ListBox, kTbButtonList, "", 101, 16, 148, 96, style::CheckList},
        {ControlKind::CheckBox, kTbShowButton, "Show Button", 7, 124, 80, 10, 0},
        {ControlKind::Button, kTbAllOn, "All On", 95, 122, 48, 14, 0},
        {ControlKind::Button, kTbDefault, "&Default", 149, 122, 48, 14, 0},
        {ControlKind::Button, kTbAllOff, "All Off", 203, 122, 48, 14, 0},
        {ControlKind::RadioButton, kTbTop, "Top", 7, 140, 40, 10, style::Group},
        {ControlKind::RadioButton, kTbLeft, "Left", 52, 140, 40, 10, 0},
    };
    return d;
}

// The text of a button's item: its tool tip, else its row's name.
std::string tp_ItemText(const ButtonEntry& e) {
    std::string text = PromptTextForId(e.command);
    const size_t br = text.find('\n');
    if (br != std::string::npos) text = text.substr(br + 1);
    if (text.empty() && e.row >= 0) text = CommandButtonRowAt(e.row).name;
    return text;
}

}  // namespace

CLocalToolBarPage::CLocalToolBarPage(CDoc& doc) : CPropertyPage2(10187u, 0), doc_(&doc), kind_(doc.Kind()) {
    SetDescription(tp_Description());
}

CLocalToolBarPage::CLocalToolBarPage(int kind) : CPropertyPage2(10187u, 0), kind_(kind) {
    SetDescription(tp_Description());
}

std::vector<ButtonEntry>& CLocalToolBarPage::LiveButtons() {
    if (doc_) return doc_->localToolBar.buttons;
    return DefaultToolBars().List(kind_, ScreenWidthMask(platform::PrimaryScreenWidth())).entries;
}

int32_t& CLocalToolBarPage::LiveTop() {
    if (doc_) return doc_->localToolBar.top;
    return DefaultToolBars().List(kind_, ScreenWidthMask(platform::PrimaryScreenWidth())).top;
}

bool CLocalToolBarPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    saved_ = working = LiveButtons();
    savedTop_ = LiveTop();
    opened_ = true;
    groups.clear();
    for (int g = 0; g < kButtonGroups; ++g)
        for (const ButtonEntry& e : working)
            if (e.command != 0 && e.group == g) {
                groups.push_back(g);
                Add(kTbGroupList, kButtonGroupNames[g]);
                break;
            }
    int& remembered = Dialogs().toolBarGroup;
    if (remembered >= static_cast<int>(groups.size())) remembered = 0;
    SetSel(kTbGroupList, groups.empty() ? -1 : remembered);
    FillButtons();
    CheckRadio(kTbTop, kTbLeft, savedTop_ ? kTbTop : kTbLeft);
    return focus;
}

void CLocalToolBarPage::FillButtons() {
    Reset(kTbButtonList);
    const int line = GetSel(kTbGroupList);
    if (line < 0 || line >= static_cast<int>(groups.size())) return;
    for (size_t i = 0; i < working.size(); ++i) {
        const ButtonEntry& e = working[i];
        if (e.command == 0 || e.group != groups[static_cast<size_t>(line)]) continue;
        const int item = Add(kTbButtonList, tp_ItemText(e));
        SetItemData(kTbButtonList, item, static_cast<intptr_t>(i));
        SetItemChecked(kTbButtonList, item, e.shown != 0);
    }
    if (Count(kTbButtonList) > 0) SetSel(kTbButtonList, 0);
    const int entry = SelectedEntry();
    SetCheck(kTbShowButton, entry >= 0 && working[static_cast<size_t>(entry)].shown ? 1 : 0);
}

void CLocalToolBarPage::RefreshChecks() {
    for (int item = 0; item < Count(kTbButtonList); ++item) {
        const auto entry = static_cast<size_t>(GetItemData(kTbButtonList, item));
        if (entry < working.size()) SetItemChecked(kTbButtonList, item, working[entry].shown != 0);
    }
    const int entry = SelectedEntry();
    SetCheck(kTbShowButton, entry >= 0 && working[static_cast<size_t>(entry)].shown ? 1 : 0);
}

int CLocalToolBarPage::SelectedEntry() const {
    const int item = GetSel(kTbButtonList);
    if (item < 0) return -1;
    const auto entry = static_cast<size_t>(GetItemData(kTbButtonList, item));
    return entry < working.size() ? static_cast<int>(entry) : -1;
}

void CLocalToolBarPage::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (id == kTbGroupList && what == Notify::SelChanged) {
        FillButtons();
        return;
    }
    if (id == kTbButtonList && (what == Notify::SelChanged || what == Notify::CheckChanged)) {
        const int item = GetSel(kTbButtonList);
        const int entry = SelectedEntry();
        if (entry < 0) return;
        ButtonEntry& e = working[static_cast<size_t>(entry)];
        if (what == Notify::CheckChanged) {
            e.shown = IsItemChecked(kTbButtonList, item) ? 1 : 0;
            OnControlChanged();
        }
        SetCheck(kTbShowButton, e.shown ? 1 : 0);
        ShowPromptForWindow(0);
        return;
    }
    if (what == Notify::Clicked) {
        switch (id) {
        case kTbShowButton:
            if (const int entry = SelectedEntry(); entry >= 0) {
                working[static_cast<size_t>(entry)].shown = GetCheck(kTbShowButton) ? 1 : 0;
                SetItemChecked(kTbButtonList, GetSel(kTbButtonList), working[static_cast<size_t>(entry)].shown != 0);
                OnControlChanged();
            }
            return;
        case kTbAllOn:
        case kTbAllOff:
        case kTbDefault:
            if (id == kTbAllOff)
                for (ButtonEntry& e : working) e.shown = 0;
            else
                ResetDefaultVisibility(kind_, working, id == kTbDefault ? 1 : 0,
                                       ScreenWidthMask(platform::PrimaryScreenWidth()));
            RefreshChecks();
            OnControlChanged();
            return;
        case kTbTop:
        case kTbLeft: OnControlChanged(); return;
        default: break;
        }
    }
    CPropertyPage2::OnControl(id, what);
}

void CLocalToolBarPage::OnPrompt(int id) {
    platform::PromptStrip* strip = LinkedPromptStrip();
    if (id == kTbGroupList) {
        if (strip && strip->IsAttached()) strip->SetText("Groups");
        return;
    }
    if (id == kTbButtonList) {
        const int entry = SelectedEntry();
        if (strip && strip->IsAttached() && entry >= 0)
            strip->ShowPromptById(working[static_cast<size_t>(entry)].command);
        return;
    }
    CPropertyPage2::OnPrompt(id);
}

void CLocalToolBarPage::Rebuild() {
    if (!doc_) return;
    if (CMDIView* view = doc_->MainView(); view && view->frame) doc_->localToolBar.RebuildButtons(view->frame);
}

void CLocalToolBarPage::OnOK() {
    if (opened_) {
        Dialogs().toolBarGroup = std::max(GetSel(kTbGroupList), 0);
        // Only the shown flags change; the list itself stays the document's.
        std::vector<ButtonEntry>& live = LiveButtons();
        for (size_t i = 0; i < live.size() && i < working.size(); ++i) live[i].shown = working[i].shown;
        LiveTop() = GetCheckedRadio(kTbTop, kTbLeft) == kTbLeft ? 0 : 1;
        Rebuild();
    }
    CPropertyPage2::OnOK();
}

void CLocalToolBarPage::Revert() {
    if (!opened_) return;
    LiveButtons() = saved_;
    LiveTop() = savedTop_;
    Rebuild();
}

void CLocalToolBarPage::OnReset() {
    Revert();
    CPropertyPage2::OnReset();
}
