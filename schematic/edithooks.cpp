/*
 * Supplies bodies that do nothing for the editing hooks: apart from EditPlacedPartAttributes,
 * which answers 1 so that a placed part is kept, each answer given means that nothing was hit or
 * changed.
 */
#include "schematic/edithooks.h"

void HideSchematicCrossHair() {}
void ShowSchematicCrossHair(CMDIView*) {}
void UpdateSchematicCursor(CCirView*) {}
void ShowSchematicHoverReadout(CCirView*, SchPoint) {}
int EditPlacedPartAttributes(CMDIView*, SchematicObject*) { return 1; }
void OpenWireDialog(CCirView*, SchematicObject*, SchPoint) {}
bool OpenGraphicObjectDialog(CCirView*, SchematicObject*) { return false; }
bool AddGridTextAt(CCirView*, SchPoint, bool) { return false; }
bool EditGridTextSheet(CCirView*, GridTextObject*) { return false; }
int RunValueItemAtPoint(CCirView*, platform::Point) { return -1; }
int RunValueLabelAtPoint(CCirView*, platform::Point) { return -1; }
