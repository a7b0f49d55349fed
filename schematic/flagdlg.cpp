/*
 * Collects the circuit's flags and brings a chosen one into view, and restyles the selected
 * objects and grid texts. The dialog and the pop-up menu both take their choices from CircuitFlags
 * and end in CenterFlag, which switches the page if needed and scrolls the pane. The colour and
 * font commands take a starting look from the last selected item, ask the user, and only then save
 * the undo state, change the items, mark the document dirty and redraw.
 */
#include "schematic/flagdlg.h"

#include <algorithm>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/parts.h"
#include "platform/ui/commondlg.h"
#include "schematic/attrfontsheet.h"
#include "schematic/cirview.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"

namespace {

// CDialog2 gets the address of this point, so it must outlive the dialog; being static, it is
// shared by successive openings.
platform::Point fd_position{-1, -1};

platform::DialogDesc fd_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Select Flag";
    desc.cx = 160, desc.cy = 120;
    desc.controls = {
        ControlDesc{ControlKind::ListBox, flagdlg::kList, "", 7, 7, 90, 106, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 105, 7, 48, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 105, 25, 48, 14, 0},
    };
    return desc;
}

// Dead items can still be linked in a pool's list, so a walk over objects or grid texts has to
// test each one.
bool fd_Live(const PoolItem* p) { return p->type != kPoolItemDead; }

}  // namespace

std::vector<GridTextObject*> CircuitFlags(const CCirDoc* document) {
    std::vector<GridTextObject*> flags;
    if (!document) return flags;
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (fd_Live(p) && (t->flags & kGridTextIsFlag) && t->text && t->text[0]) flags.push_back(t);
    }
    return flags;
}

CSelectFlagDlg::CSelectFlagDlg(std::vector<GridTextObject*> flags, platform::Window* parent)
    : CDialog2(flagdlg::kDialogId, &fd_position, parent), flags_(std::move(flags)) {
    SetDescription(fd_Description());
}

bool CSelectFlagDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The row's item data holds the index into flags_, so OnOK finds the right flag whatever row
    // the text landed in.
    for (size_t i = 0; i < flags_.size(); ++i)
        SetItemData(flagdlg::kList, Add(flagdlg::kList, flags_[i]->text), static_cast<intptr_t>(i));
    return true;
}

void CSelectFlagDlg::OnOK() {
    const int sel = GetSel(flagdlg::kList);
    // OK without a selected row still ends the dialog with 1 and leaves chosen_ null, which is why
    // GoToFlag tests Chosen() as well as the result.
    chosen_ = nullptr;
    if (sel >= 0) {
        const intptr_t i = GetItemData(flagdlg::kList, sel);
        if (i >= 0 && static_cast<size_t>(i) < flags_.size()) chosen_ = flags_[static_cast<size_t>(i)];
    }
    EndDialogSavingRect(1);
}

bool GoToFlag(CCirView* view) {
    CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
    std::vector<GridTextObject*> flags = CircuitFlags(doc);
    if (flags.empty()) return false;
    CSelectFlagDlg dialog(flags, view);
    if (dialog.DoModal() != 1 || !dialog.Chosen()) return false;
    const int pane = view->ActivePane();
    if (pane < 0) return false;
    CenterFlag(view, dialog.Chosen(), pane);
    return true;
}

void CenterFlag(CCirView* view, GridTextObject* flag, int pane) {
    CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
    if (!doc || !flag || pane < 0 || pane >= kMaxPanes) return;
    // A pane that already shows the flag's page is only scrolled, without a page change.
    if (doc->paneCurrentPage[pane] != flag->page) {
        doc->paneCurrentPage[pane] = flag->page;
        doc->SetActivePage(flag->page);
    }
    // The point is passed in grid coordinates, as the flag stores them, not in circuit units.
    view->CenterPaneOn(platform::Point{flag->x, flag->y}, pane);
    view->Invalidate();
}

bool BuildFlagMenu(platform::Menu& menu, const CCirDoc* document) {
    menu.Clear();
    const std::vector<GridTextObject*> flags = CircuitFlags(document);
    // The cap keeps the item ids within 22000 to 22499, the range that GoToFlagItem accepts.
    const int count = std::min(static_cast<int>(flags.size()), flagdlg::kFlagMenuLimit);
    for (int i = 0; i < count; ++i) menu.AddItem(flagdlg::kFlagMenuFirst + i, flags[static_cast<size_t>(i)]->text);
    return count > 0;
}

bool ShowFlagMenu(CCirView* view, platform::Point screen) {
    if (!view) return false;
    platform::Menu menu;
    if (!BuildFlagMenu(menu, view->GetCirDoc())) return false;
    // The pane that was active when the menu opened is the one that shows the flag.
    const int pane = view->ActivePane();
    const int id = menu.TrackPopup(screen);
    return id != 0 && GoToFlagItem(view, id, pane);
}

bool GoToFlagItem(CCirView* view, int id, int pane) {
    // Id 22003 gives n = 3, the fourth flag. The flags are collected anew here, so the number fits
    // the menu only while the list is unchanged since BuildFlagMenu ran.
    const int n = id - flagdlg::kFlagMenuFirst;
    if (!view || n < 0 || n >= flagdlg::kFlagMenuLimit) return false;
    const std::vector<GridTextObject*> flags = CircuitFlags(view->GetCirDoc());
    if (n >= static_cast<int>(flags.size())) return false;
    CenterFlag(view, flags[static_cast<size_t>(n)], pane);
    return true;
}

namespace {

// The last selected object and grid text (the one whose look a change
// starts from); false when nothing is selected.
bool fd_LastSelected(CCirDoc* doc, PoolItem** lastObject, PoolItem** lastText) {
    // When this returns true and lastText is null, ChangeSelectionColor dereferences lastObject,
    // so one of the two must have been set by the counts.
    if (!doc) return false;
    const int objects = doc->CountSelected(kSelectObjects, lastObject);
    const int texts = doc->CountSelected(kSelectGridTexts, lastText);
    return objects + texts > 0;
}

}  // namespace

bool ChangeSelectionColor(CCirView* view) {
    CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
    PoolItem* lastObject = nullptr;
    PoolItem* lastText = nullptr;
    if (!fd_LastSelected(doc, &lastObject, &lastText)) return false;
    // A selected grid text takes precedence over an object in giving the colour that the picker
    // starts with.
    int start = lastText ? static_cast<GridTextObject*>(lastText)->font.color
                         : static_cast<SchematicObject*>(lastObject)->borderColor;
    uint8_t chosen = static_cast<uint8_t>(start);
    if (!shell::PickColor(view, chosen, true)) return false;
    const int color = chosen;
    // A colour the paper has would make the selection vanish.
    if (color == doc->backgroundStyle.color) return false;
    // The undo state is saved after the last early return and before the first change, so a
    // cancelled pick leaves no undo step.
    SaveUndoState(doc, "Color Change");
    for (PoolItem* p = doc->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!fd_Live(p) || !o->IsSelected()) continue;
        o->borderColor = static_cast<uint8_t>(color);
        // An unfilled object stays unfilled: only its border and attribute texts take the colour.
        if (o->fillColor != kColorNone) o->fillColor = static_cast<uint8_t>(color);
        // Texts cannot show "no colour": they take the circuit's default text colours.
        const int text = color == kColorNone ? doc->fonts.attributeText.color : color;
        for (PoolItem* a = o->attributes.first; a; a = a->next)
            static_cast<PartAttribute*>(a)->font.color = static_cast<uint8_t>(text);
    }
    const int gridText = color == kColorNone ? doc->fonts.gridText.color : color;
    for (PoolItem* p = doc->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (fd_Live(p) && t->IsSelected()) t->font.color = static_cast<uint8_t>(gridText);
    }
    doc->MarkDirty();
    view->Invalidate();
    return true;
}

bool ChangeSelectionFont(CCirView* view) {
    CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
    PoolItem* lastObject = nullptr;
    PoolItem* lastText = nullptr;
    if (!fd_LastSelected(doc, &lastObject, &lastText)) return false;
    // One part alone: a row per attribute text, each with its own font and colour.
    if (!lastText && doc->CountSelected(kSelectObjects, nullptr) == 1) {
        // Wires, graphics and parts without attributes fall through to the common font dialog
        // below, as does any selection of several items.
        auto* part = static_cast<SchematicObject*>(lastObject);
        if (part && part->IsComponent() && part->attributes.first) {
            if (!schematic::EditPartAttributeFonts(view, doc, part, nullptr)) return false;
            view->Invalidate();
            return true;
        }
    }
    // The dialog starts from the last selected grid text's font, else from the first attribute of
    // the last selected object, else from the circuit's default.
    FontSpec font = doc->fonts.attributeText;
    if (lastText) {
        font = static_cast<GridTextObject*>(lastText)->font;
    } else if (auto* o = static_cast<SchematicObject*>(lastObject); o && o->attributes.first) {
        font = static_cast<PartAttribute*>(o->attributes.first)->font;
    }
    // Clears the bits of mask 0x70, which hold a grid text's frame, so that one text's frame is
    // not carried to the others: 0x35 becomes 0x05.
    font.style &= 0x8f;
    if (ShowFontDialog(view, font, 0) != 1) return false;
    SaveUndoState(doc, "Font Change");
    for (PoolItem* p = doc->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!fd_Live(p) || !o->IsSelected()) continue;
        for (PoolItem* a = o->attributes.first; a; a = a->next) {
            FontSpec& f = static_cast<PartAttribute*>(a)->font;
            // The whole FontSpec is overwritten, so the colour is put aside and restored; this
            // command leaves colours alone.
            const uint8_t color = f.color;
            f = font;
            f.color = color;
        }
        // Text sizes follow the fonts, so the layout is redone once all attributes of the object
        // have their new font.
        o->LayoutAttributeTexts();
    }
    for (PoolItem* p = doc->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (!fd_Live(p) || !t->IsSelected()) continue;
        // The frame bits of a grid text stay its own.
        const uint8_t frame = t->font.style & 0x70, color = t->font.color;
        t->font = font;
        // A chosen style 0x81 on a text with frame bits 0x30 gives 0xb1.
        t->font.style = static_cast<uint8_t>((font.style & 0x8f) | frame);
        t->font.color = color;
    }
    doc->MarkDirty();
    view->Invalidate();
    return true;
}
