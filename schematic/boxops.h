// The box region and the Edit > Box commands: selecting what a dragged box
// meets, Step Box (repeat the box in a grid), Mirror Box (a reflected copy
// beside it), Rotate, Flip X and Flip Y (in place) and Clear Cut Wire (delete
// what is inside, cutting the wires that cross the boundary). Without a box
// region the commands act on a single selected object, through a rectangle
// made from its bounds. Rectangles are grid units, inclusive.
#pragma once

#include <cstdint>

#include "platform/types.h"

class CCirDoc;
struct SchematicObject;

// Flags of SelectInBox.
constexpr unsigned kBoxMark = 0x1;    // mark (selection bit 0x08) what meets the box
constexpr unsigned kBoxSelect = 0x2;  // select it
constexpr unsigned kBoxToggle = 0x4;  // toggle its selection, leave the rest alone
constexpr uint8_t kObjectBoxMark = 0x08;

// Changes the selection bytes of the objects and grid texts of the page as the
// flags say; without kBoxToggle everything that does not meet the box loses
// its whole selection byte. True when any byte changed.
bool SelectInBox(CCirDoc* document, int page, const platform::Rect& box, unsigned flags);

// The box region, else the rectangle of the one selected object (its centre
// on a grid point); false when neither exists.
bool GetBoxOrSelectionRect(CCirDoc* document, platform::Rect* out);

// The process-wide settings of the two copy commands, kept while the program runs.
struct StepBoxSettings {
    int horizontal = 1;
    int vertical = 0;
    bool copyText = false;
};
struct MirrorBoxSettings {
    bool vertical = false;  // false: Horizontal (about the right edge)
    bool copyText = false;
};
StepBoxSettings& StepBoxChoice();
MirrorBoxSettings& MirrorBoxChoice();

// The commands on the document's edit page (each records one undo step and
// ends in the objects-changed processing). 0, or 15055 after a message.
int StepBox(CCirDoc* document, const StepBoxSettings& settings);
int MirrorBox(CCirDoc* document, const MirrorBoxSettings& settings);
int RotateBox(CCirDoc* document);
int FlipBox(CCirDoc* document, bool flipY);
int ClearCutWire(CCirDoc* document);

// The pieces of a wire outside the box: 0 when it lies inside, -1 when it
// does not cross the boundary, else 1 or 2 with their end points.
int CutWireAtBox(const SchematicObject* wire, const platform::Rect& box, platform::Rect* first, platform::Rect* second);
