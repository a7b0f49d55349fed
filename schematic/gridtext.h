// Grid texts and flags added on a schematic page: one text or a rectangular
// array of numbered copies ("R1", "R2" ...), and the change of an edited text
// as its property sheet applies it (with one "change text" undo step, and
// Cancel after Apply putting the old values back).
#pragma once

#include <cstdint>
#include <string>

#include "core/fontspec.h"
#include "document/nodes.h"

class CCirDoc;
class CMDIView;
struct GridTextObject;

// The Stepping page's array: InstancesX columns PitchX apart, InstancesY rows
// PitchY apart (grid units, signed).
struct GridTextArray {
    int64_t instancesX = 1, instancesY = 1;
    int32_t pitchX = 5, pitchY = 2;
};
// 15140 "%EInstances must be >0 and their product can not exceed 1024."
constexpr int kMsgGridTextInstances = 15140;
constexpr int kMaxGridTextInstances = 1024;
// 0, or 15140 when a count is below 1 or their product above 1024.
int CheckGridTextArray(const GridTextArray& array);

// The text of the next copy: the trailing decimal digits plus 1 ("N9" gives
// "N10"), or 1 appended when there are none ("OUT" gives "OUT1").
std::string NextNumberedText(const std::string& text);

// What the sheet edits of a grid text.
struct GridTextValues {
    FontSpec font{};
    uint8_t borderWeight = 1;
    int borderColor = 74;  // 74: none
    int fillColor = 74;
    std::string text;  // line breaks as CR LF
};
// The values of a text; a sheet for a new text starts from the circuit's
// "Default Grid Text" font, weight 1, no border, no fill and no text.
GridTextValues GridTextValuesOf(const GridTextObject& text);
GridTextValues NewGridTextValues(const CCirDoc& document);
// A typed text without its trailing line breaks.
std::string TrimTrailingLineBreaks(const std::string& text);

// Adds the texts of an array at `position` on the page: one undo step "Add
// Text", new texts selected at the head of the list, each copy numbered after
// the one before, x and y never below 1, grid texts snapped to a connection
// point when `nodeSnap` (the snapped position carries on along the row), flags
// never named as nodes. Nothing for an empty text. The number of texts made;
// -1 when memory ran out (15002 reported; the texts made so far stay).
int AddGridTexts(CCirDoc& document, int page, SchPoint position, const GridTextValues& values,
                 const GridTextArray& array, bool isFlag, bool nodeSnap);

// Applies sheet values to an edited text: the first change of a sheet takes
// one "change text" undo step (undoPending is then cleared); the nodes are
// renumbered when the text's node-name flag changed and the circuit is told
// of a changed text. `view` (may be null) is redrawn.
void ApplyGridTextChange(CCirDoc& document, GridTextObject& text, const GridTextValues& values, bool* undoPending,
                         CMDIView* view);
