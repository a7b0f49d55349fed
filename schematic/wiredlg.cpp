/*
 * Lets the user edit a wire's width, colour and node names, and applies the choice to the circuit.
 * ShowWireDialog runs CWireDlg, which changes only its own WireDialogResult while open; the
 * document is touched afterwards by ApplyWireDialog, and only if the dialog ended with 1. The name
 * list is the working copy of the names, and each item's data tells whether it stands for a grid
 * text, the node number or a new name. The flag filling_ separates the dialog's own control
 * updates from the user's.
 */
#include "schematic/wiredlg.h"

#include <cstdio>

#include "core/memory.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "platform/ui/commondlg.h"
#include "schematic/cirview.h"
#include "schematic/wires.h"
#include "shell/ui/colortable.h"

namespace {

// Kept outside the dialog because CDialog2 receives its address, so every Wire dialog uses the
// same variable.
platform::Point wd_position{-1, -1};

platform::DialogDesc wd_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Wire";
    desc.cx = 186, desc.cy = 124;
    desc.controls = {
        ControlDesc{ControlKind::Static, -1, "Node Name(s)", 7, 7, 80, 10, 0},
        ControlDesc{ControlKind::Edit, wiredlg::kName, "", 7, 19, 110, 12, 0},
        ControlDesc{ControlKind::ListBox, wiredlg::kNames, "", 7, 35, 110, 60, 0},
        ControlDesc{ControlKind::Static, -1, "Width", 124, 7, 50, 10, 0},
        ControlDesc{ControlKind::ComboBox, wiredlg::kWidth, "", 124, 19, 55, 90, 0},
        ControlDesc{ControlKind::Button, wiredlg::kColor, "Color", 124, 37, 55, 14, 0},
        ControlDesc{ControlKind::CheckBox, wiredlg::kEntireNode, "Change Entire Node", 7, 100, 110, 10, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 124, 62, 55, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 124, 80, 55, 14, 0},
    };
    return desc;
}

// Item data holds either a pointer or one of two markers: kNumberItem (0) and kNewItem (-1) both
// give null here, and a positive value is the grid text's address.
GridTextObject* wd_TextOf(intptr_t data) {
    return data > 0 ? reinterpret_cast<GridTextObject*>(data) : nullptr;
}

}  // namespace

CWireDlg::CWireDlg(CCirDoc* document, SchematicObject* wire, platform::Window* parent)
    : CDialog2(wiredlg::kDialogId, &wd_position, parent), document_(document), wire_(wire) {
    SetDescription(wd_Description());
    // Starting from the wire's own look means that an untouched dialog returns the same width and
    // colour, which ApplyWireDialog relies on to detect that nothing changed.
    result_.width = wire ? wire->lineWeight : 1;
    result_.color = wire ? wire->borderColor : kColorNone;
}

// Fills the list with the texts naming the wire's node, then the node number if there is one, then
// the entry for a new name. That last entry is always added, so selecting item 0 works even for a
// wire without a node.
bool CWireDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    filling_ = true;
    const int node = wire_ ? wire_->wireNode : -1;
    if (document_) {
        for (PoolItem* p = document_->gridTexts.first; p; p = p->next) {
            auto* t = static_cast<GridTextObject*>(p);
            if (p->type == kPoolItemDead || !(t->flags & kGridTextNamesNode) || t->node != node || !t->text) continue;
            SetItemData(wiredlg::kNames, Add(wiredlg::kNames, t->text), reinterpret_cast<intptr_t>(t));
        }
    }
    if (node >= 0) SetItemData(wiredlg::kNames, Add(wiredlg::kNames, std::to_string(node)), wiredlg::kNumberItem);
    SetItemData(wiredlg::kNames, Add(wiredlg::kNames, wiredlg::kNewText), wiredlg::kNewItem);
    SetSel(wiredlg::kNames, 0);
    for (int w = 1; w <= wiredlg::kMaxWidth; ++w) Add(wiredlg::kWidth, std::to_string(w));
    // Items are widths from 1 up, so width 3 is item 2. A width outside the list leaves nothing
    // selected, and OnOK then keeps the original value.
    if (result_.width >= 1 && result_.width <= wiredlg::kMaxWidth) SetSel(wiredlg::kWidth, result_.width - 1);
    SetCheck(wiredlg::kEntireNode, 1);
    ShowSelectedName();
    filling_ = false;
    FocusControl(wiredlg::kName);
    return false;
}

// Only a grid text's name is copied into the edit field; the node number and the new name entry
// show it blank. The old value of filling_ is put back rather than cleared, because OnInitDialog
// calls this while it is still filling.
void CWireDlg::ShowSelectedName() {
    const int sel = GetSel(wiredlg::kNames);
    const bool was = filling_;
    filling_ = true;
    EnableControl(wiredlg::kName, sel >= 0);
    SetText(wiredlg::kName, sel >= 0 && wd_TextOf(GetItemData(wiredlg::kNames, sel))
                                ? GetItemText(wiredlg::kNames, sel)
                                : std::string());
    filling_ = was;
}

// Mirrors each keystroke into the selected list item, which OnOK later reads. Clearing the field
// does not produce an empty name: an item for the text "out" goes back to "out", and the new entry
// goes back to kNewText.
void CWireDlg::NameEdited() {
    const int sel = GetSel(wiredlg::kNames);
    if (sel < 0 || filling_) return;
    const intptr_t data = GetItemData(wiredlg::kNames, sel);
    if (data == wiredlg::kNumberItem) return;
    std::string text = GetText(wiredlg::kName);
    if (GridTextObject* t = wd_TextOf(data)) {
        if (text.empty()) text = t->text ? t->text : "";
    } else if (text.empty()) {
        text = wiredlg::kNewText;
    }
    if (text == GetItemText(wiredlg::kNames, sel)) return;
    filling_ = true;
    SetItemText(wiredlg::kNames, sel, text);
    // The data and selection are set again after the text, so the item still stands for the same
    // grid text or new entry.
    SetItemData(wiredlg::kNames, sel, data);
    SetSel(wiredlg::kNames, sel);
    filling_ = false;
}

void CWireDlg::OnControl(int id, platform::Notify what) {
    if (id == wiredlg::kNames && what == platform::Notify::SelChanged && !filling_) {
        ShowSelectedName();
    } else if (id == wiredlg::kName && what == platform::Notify::TextChanged) {
        NameEdited();
    } else if (id == wiredlg::kWidth && what == platform::Notify::SelChanged && !filling_) {
        result_.widthChanged = true;
    } else if (id == wiredlg::kColor && what == platform::Notify::Clicked) {
        // A wire without a colour of its own opens the chooser on the circuit's wire colour, which
        // is what it is drawn in.
        const int shown = result_.color == kColorNone && document_ ? document_->fonts.wire.color : result_.color;
        platform::ColorDialog chooser(GetPaletteColor(shown, true));
        if (chooser.DoModal(this) == 1) {
            // The chooser returns a free colour, but wires store a palette index, so the nearest
            // entry is taken.
            result_.color = FindNearestColor(chooser.GetColor());
            result_.colorChanged = true;
        }
    }
    CDialog2::OnControl(id, what);
}

void CWireDlg::OnOK() {
    result_.names.clear();
    for (int i = 0; i < Count(wiredlg::kNames); ++i) {
        const intptr_t data = GetItemData(wiredlg::kNames, i);
        // The node number is not a text in the document, so it is left out of the result.
        if (data == wiredlg::kNumberItem) continue;
        result_.names.push_back({GetItemText(wiredlg::kNames, i), wd_TextOf(data), data == wiredlg::kNewItem});
    }
    const int width = GetSel(wiredlg::kWidth);
    if (width >= 0) result_.width = width + 1;
    result_.entireNode = GetCheck(wiredlg::kEntireNode) != 0;
    EndDialogSavingRect(1);
}

// Works out whether anything is to change before writing, since the undo step must be taken while
// the wire and texts still hold their old values.
bool ApplyWireDialog(CCirDoc* document, SchematicObject* wire, SchPoint click, const WireDialogResult& result) {
    if (!document || !wire) return false;
    // An empty name or the untouched placeholder never counts. A new entry counts once it has real
    // text, and an existing one when it differs: "out" edited to "out2" counts, "out" left alone
    // does not.
    auto changed = [](const WireDialogResult::Name& n) {
        if (n.text.empty() || n.text == wiredlg::kNewText) return false;
        return n.isNew || (n.gridText && (!n.gridText->text || n.text != n.gridText->text));
    };
    bool names = false;
    for (const auto& n : result.names) names = names || changed(n);
    const bool sameLook = result.width == wire->lineWeight && result.color == wire->borderColor;
    // New names or a whole node reach beyond this wire, so they take SaveUndoState; a change to
    // this wire alone is announced with BeginObjectChange.
    if (names || result.entireNode)
        SaveUndoState(document, "Define Wire");
    else if (sameLook)
        return false;
    else
        document->BeginObjectChange(wire, "Define Wire");

    // Across a node, only what the user touched is written. If its wires have widths 1 and 3 and
    // just the colour was chosen, both widths stay. For a single wire both values are written,
    // which is harmless because they began as its own.
    auto restyle = [&](SchematicObject* w, bool alwaysColor) {
        if (result.widthChanged || !result.entireNode)
            w->lineWeight = static_cast<uint8_t>(result.width);
        if (alwaysColor || result.colorChanged) w->borderColor = static_cast<uint8_t>(result.color);
    };
    if (result.entireNode) {
        for (PoolItem* p = document->objects.first; p; p = p->next) {
            auto* w = static_cast<SchematicObject*>(p);
            if (p->type != kPoolItemDead && w->IsWire() && w->wireNode == wire->wireNode) restyle(w, false);
        }
    } else {
        restyle(wire, true);
    }
    for (const auto& n : result.names) {
        if (!changed(n)) continue;
        GridTextObject* text = n.isNew ? document->NewGridText() : n.gridText;
        // A name that cannot be allocated or stored is skipped, and the remaining names are still
        // applied.
        if (!text || !SetString(&text->text, n.text.c_str())) continue;
        if (n.isNew) {
            text->x = click.x;
            text->y = click.y;
            text->page = wire->page;
            // A name placed in the middle of a wire is a point where RewireCircuit cuts it, so a
            // new text needs a rewire.
            MarkRewireNeeded(document);
        }
        text->UpdateNodeNameFlag();
    }
    document->OnObjectsChanged();
    if (CMDIView* view = document->MainView()) view->Redraw(0x10408);
    return true;
}

void ShowWireDialog(CCirView* view, SchematicObject* wire, SchPoint click) {
    CCirDoc* document = view ? view->GetCirDoc() : nullptr;
    if (!document || !wire) return;
    CWireDlg dialog(document, wire, view);
    if (dialog.DoModal() != 1) return;
    if (ApplyWireDialog(document, wire, click, dialog.Result())) view->AfterEdit();
}
