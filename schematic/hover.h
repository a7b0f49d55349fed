// The hover readout of the schematic: while the mouse rests over a page the
// status bar tells the grid point ("Grid 12,7") and what lies under it: a part
// with its memo, name, logic function and run values, or a node with its
// voltage and all its names ("Node Names= 5,OUT"). And the control prompts of
// what is under the mouse (drawing area, text page, split bar ...).
#pragma once

#include <string>

#include "document/nodes.h"
#include "platform/types.h"

class CCirDoc;
class CCirView;
struct GridTextObject;
struct SchematicObject;

// What the readout needs of the run besides the document.
struct HoverContext {
    bool analysisActive = false;  // the run's node names replace the drawing's
    int displayMode = -1;         // 4 Dynamic AC, 5 Dynamic DC, -1 otherwise
};

struct HoverReadout {
    std::string grid;         // for the indicator pane
    std::string description;  // for the message pane ("" leaves it alone)
    int node = -1;            // the node of interest, -1 none
};

// "Grid %d,%d".
std::string GridReadout(SchPoint grid);
// The label of a node: during an analysis its run name; else the text of the
// first grid text that names it; else its number.
std::string NodeLabelText(const CCirDoc& document, int node, const HoverContext& context);
// The logic function of a gate part over the labels of its input nodes
// ("~(3 & IN)"); "" for a part that is no gate.
std::string GateFunction(const CCirDoc& document, const SchematicObject& part, const HoverContext& context);
// Memo, ":", PART, the definition's name, the gate function and the run values.
std::string DescribePart(const CCirDoc& document, const SchematicObject& part, const HoverContext& context);
// "Node Names= 5,OUT": the node number and the grid texts that name it, or
// during an analysis the run's names.
std::string NodeNamesText(const CCirDoc& document, int node, const HoverContext& context);

// The readout at a grid point over what the view's hit test found there
// (`object` and `text` may both be null).
HoverReadout DescribeHit(const CCirDoc& document, SchPoint grid, const SchematicObject* object,
                         const GridTextObject* text, const HoverContext& context);

// The prompt id of the control or area under the mouse (0 none).
enum class HoverArea { Outside, TextEditor, ScrollBar, TabStrip, SplitBar, SchematicPane, TextPane, InfoPane };
int ControlPromptId(HoverArea area, bool probeActive, int dynamicMode);

// The readout of a view point: finds what lies under it, writes the two status
// texts and highlights the node of interest. False when the point is on no
// schematic page of the view.
bool DescribeObjectUnderCursor(CCirView& view, platform::Point viewPoint);
