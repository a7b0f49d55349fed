// The Component menu of the main frame, filled lazily one pop-up level at a
// time from the component libraries, and placing a part from it.
#pragma once

class CCirView;

// Fills the Component menu each time it opens, and adds the schematic's
// Options > Mode and Edit > Box entries to the main menu (once).
void InstallComponentMenu();
// The main tool bar's palette buttons find and place library components
// through the schematic.
void InstallPaletteButtonComponents();
// A Component menu command: its definition becomes the part to place and the
// view goes to Component mode; false for an id no definition holds.
bool PlaceComponentByCommand(CCirView* view, int id);
