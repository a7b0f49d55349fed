// Adding grid texts and arrays of them, and applying a text sheet's values.
#include "schematic/gridtext.h"

#include <cctype>
#include <cstdlib>

#include "core/memory.h"
#include "core/pool.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "schematic/geometry.h"
#include "shell/document.h"

// Each count is bounded on its own before the product is taken, so the product cannot overflow. 32
// by 32 is 1024 and passes; 33 by 32 is 1056 and is refused.
int CheckGridTextArray(const GridTextArray& a) {
    if (a.instancesX < 1 || a.instancesY < 1) return kMsgGridTextInstances;
    if (a.instancesX > kMaxGridTextInstances || a.instancesY > kMaxGridTextInstances ||
        a.instancesX * a.instancesY > kMaxGridTextInstances)
        return kMsgGridTextInstances;
    return 0;
}

// The number is rebuilt from its value, so leading zeros go: "R007" gives "R8".
std::string NextNumberedText(const std::string& text) {
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    const std::string tail = text.substr(digits);
    // Long runs of digits keep counting as numbers of their own length.
    long long number = tail.empty() ? 0 : std::strtoll(tail.substr(0, 18).c_str(), nullptr, 10);
    return text.substr(0, digits) + std::to_string(number + 1);
}

GridTextValues GridTextValuesOf(const GridTextObject& t) {
    GridTextValues v;
    v.font = t.font;
    v.borderWeight = t.lineWeight ? t.lineWeight : 1;
    v.borderColor = t.borderColor;
    v.fillColor = t.fillColor;
    v.text = t.text ? t.text : "";
    return v;
}

GridTextValues NewGridTextValues(const CCirDoc& document) {
    GridTextValues v;
    v.font = document.fonts.gridText;
    return v;
}

std::string TrimTrailingLineBreaks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    return text.substr(0, end);
}

namespace {

// The text comes apart from the values because each copy has its own number. False means that
// SetString gave no text, and the caller must then delete the object.
bool gt_Store(GridTextObject& t, const GridTextValues& v, const std::string& text) {
    t.font = v.font;
    t.lineWeight = v.borderWeight;
    t.borderColor = static_cast<uint8_t>(v.borderColor);
    t.fillColor = static_cast<uint8_t>(v.fillColor);
    return SetString(&t.text, text.c_str()) != nullptr;
}

}  // namespace

int AddGridTexts(CCirDoc& document, int page, SchPoint position, const GridTextValues& values,
                 const GridTextArray& array, bool isFlag, bool nodeSnap) {
    std::string text = TrimTrailingLineBreaks(values.text);
    // Refused input returns before PushUndo, so it leaves no empty undo step.
    if (text.empty() || CheckGridTextArray(array) != 0) return 0;
    document.PushUndo(12, "Add Text");
    // The insert position outlives this call and is put back after the loops, which is why
    // failures inside them break out instead of returning.
    const int savedPosition = ListInsertPosition();
    SetListInsertPosition(1);
    int made = 0;
    bool failed = false;
    SchPoint at = position;
    for (int64_t row = 0; row < array.instancesY && !failed; ++row) {
        for (int64_t column = 0; column < array.instancesX && !failed; ++column) {
            GridTextObject* t = document.NewGridText();
            if (!t) {
                failed = true;
                break;
            }
            t->page = page;
            if (!gt_Store(*t, values, text)) {
                document.gridTexts.Delete(t);
                failed = true;
                break;
            }
            // The first copy keeps the typed text, and the numbers run along a row before the next
            // one: "R1" in a 2 by 2 array gives R1, R2, then R3, R4.
            text = NextNumberedText(text);
            if (isFlag)
                t->flags |= kGridTextIsFlag;
            else if (nodeSnap)
                SnapToConnection(&document, page, &at);
            t->x = at.x;
            t->y = at.y;
            at.x += array.pitchX;
            // From x = 3 with a pitch of -5 the next x would be -2 and becomes 1.
            if (at.x < 1) at.x = 1;
            t->state |= kObjectSelected;
            t->UpdateNodeNameFlag();
            ++made;
        }
        // Each row starts again from the asked x, while y goes on from the row above, including a
        // shift made by snapping.
        at.x = position.x;
        at.y += array.pitchY;
        if (at.y < 1) at.y = 1;
    }
    SetListInsertPosition(savedPosition);
    if (failed) {
        Reporter().Report(MessageRequest(kResultNoMemory));
        return -1;
    }
    document.OnObjectsChanged();
    document.needsNumbering = 1;
    if (CMDIView* view = document.MainView()) view->Redraw(24);
    return made;
}

void ApplyGridTextChange(CCirDoc& document, GridTextObject& t, const GridTextValues& values, bool* undoPending,
                         CMDIView* view) {
    // The undo step must be opened before a field changes. Clearing the flag makes later calls for
    // the same sheet join that step; a null pointer opens none.
    if (undoPending && *undoPending) {
        document.BeginObjectChange(&t, "change text");
        *undoPending = false;
    }
    document.MarkDirty();
    t.lineWeight = values.borderWeight;
    t.borderColor = static_cast<uint8_t>(values.borderColor);
    t.fillColor = static_cast<uint8_t>(values.fillColor);
    bool textChanged = false;
    const std::string text = TrimTrailingLineBreaks(values.text);
    // An empty text keeps the old one, while font, border and fill still change.
    if (!text.empty()) {
        textChanged = text != (t.text ? t.text : "");
        if (textChanged) SetString(&t.text, text.c_str());
    }
    // Kept to tell whether UpdateNodeNameFlag changed the flags; only then is a new numbering
    // asked for.
    const uint8_t flagsBefore = t.flags;
    t.font = values.font;
    t.UpdateNodeNameFlag();
    if (t.flags != flagsBefore) document.needsNumbering = 1;
    if (textChanged) document.OnObjectsChanged();
    if (view) view->Redraw(24);
}
