// The menus of the program as it is wired: the main menu with a schematic
// window, a SPICE text window and a 2D analysis window open, item by item
// against the table of the items their windows define (with their keys):
// nothing missing, nothing doubled, nothing extra. An entry is enabled in each
// state exactly where the table says so; an enabled entry is answered by an
// owner of its command, so nothing can be chosen to no effect; the entries
// whose windows are not built yet are greyed, say so as their prompt and,
// reached by a key, report "This feature is not available yet.". Among the
// enabled entries of a state no key is shown twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "text/editwnd.h"
#include "document/ui/docopen.h"
#include "library/librarycmds.h"
#include "multirun/ui/defaultsheet.h"
#include "platform/app.h"
#include "platform/command.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "plots/g2ddoc.h"
#include "schematic/viewcmds.h"
#include "shell/document.h"
#include "shell/mainbuttons.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/menus.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

[[maybe_unused]] const bool mt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

struct mt_Entry {
    int id;
    const char* path;  // the pop-ups' and the item's texts without "&", "/" between
};

// The main menu (menu 128) with a schematic window active.
const mt_Entry kMainMenu[] = {
    {11400, "File/New...\tCtrl+N"},
    {57601, "File/Open...\tCtrl+O"},
    {57602, "File/Close\tCtrl+F4"},
    {57603, "File/Save\tCtrl+S"},
    {57604, "File/Save As..."},
    {12506, "File/Revert\tCtrl+Alt+R"},
    {18508, "File/Protect..."},
    {19600, "File/Translate/Schematic to SPICE Text File..."},
    {18511, "File/Translate/Schematic to Printed Circuit Board..."},
    {1554, "File/Translate/Schematic to Old Version..."},
    {18506, "File/Translate/Bill of Materials...\tCtrl+Shift+B"},
    {18500, "File/Translate/Binary Library to SPICE Text File..."},
    {18502, "File/Translate/SPICE Text File to Binary Library"},
    {18509, "File/Translate/IBIS to SPICE File...\tCtrl+Shift+I"},
    {18510, "File/Translate/Touchstone Files..."},
    {57609, "File/Print Preview..."},
    {57607, "File/Print...\tCtrl+P"},
    {57606, "File/Print Setup..."},
    {11100, "File/Paths..."},
    {296, "File/Cleanup..."},
    {17102, "File/Load MC File..."},
    {12513, "File/Exit\tAlt+F4"},
    {57643, "Edit/Can't Undo\tCtrl+Z"},
    {57644, "Edit/Can't Redo\tCtrl+Y"},
    {57635, "Edit/Cut\tCtrl+X"},
    {57634, "Edit/Copy\tCtrl+C"},
    {57637, "Edit/Paste\tCtrl+V"},
    {57632, "Edit/Clear\tDel"},
    {57642, "Edit/Select All\tCtrl+A"},
    {17607, "Edit/Stacking Order/Bring to Front"},
    {17608, "Edit/Stacking Order/Send to Back"},
    {17219, "Edit/Copy to Clipboard/Copy the Select Box Part in BMP Format"},
    {17206, "Edit/Copy to Clipboard/Copy the Visible Portion of Window in BMP Format"},
    {17223, "Edit/Copy to Clipboard/Copy the Entire Window in EMF Format"},
    {17222, "Edit/Copy to Clipboard/Copy the Entire Window to a Picture File..."},
    {17221, "Edit/Copy to Clipboard/Copy the Entire Window in WMF Format"},
    {12200, "Edit/Add Page"},
    {12208, "Edit/Delete Page..."},
    {12913, "Edit/Refresh Models..."},
    {17213, "Edit/Find...\tCtrl+F"},
    {17217, "Edit/Repeat Last Find\tF3"},
    {17218, "Edit/Replace..."},
    {1800, "Edit/Find in Files..."},
    {17207, "Edit/Box/Step Box..."},
    {17208, "Edit/Box/Mirror Box..."},
    {17209, "Edit/Box/Rotate\tCtrl+R"},
    {17210, "Edit/Box/Flip X"},
    {17211, "Edit/Box/Flip Y"},
    {17224, "Edit/Box/Make Macro...\tCtrl+M"},
    {17215, "Edit/Clear Cut Wire\tCtrl+Del"},
    {17670, "Edit/Move Text\tCtrl+B"},
    {17317, "Edit/Go To Flag..."},
    {17450, "Edit/Change/Color..."},
    {17452, "Edit/Change/Font..."},
    {11500, "Edit/Change/Attributes...\tCtrl+Shift+A"},
    {314, "Edit/Change/Align Display Properties..."},
    {17454, "Edit/Change/Rename Components..."},
    {17455, "Edit/Change/Rename Defines"},
    {17456, "Edit/Change/Reset Node Positions"},
    {15678, "Edit/Change/Properties...\tF10"},
    {15679, "Edit/Change/Graphic Object Properties"},
    {19710, "Options/Rubberbanding\tCtrl+Shift+R"},
    {57650, "Windows/Cascade\tShift+F5"},
    {57651, "Windows/Tile Horizontal"},
    {57652, "Windows/Tile Vertical\tShift+F4"},
    {17305, "Windows/Maximize"},
    {17304, "Windows/Overlap"},
    {17669, "Windows/Toggle Drawing/Text\tCtrl+G"},
    {17507, "Windows/Split Horizontal"},
    {17503, "Windows/Split Vertical"},
    {17501, "Windows/Remove Splits"},
    {17504, "Windows/Zoom-In\tCtrl+Num+"},
    {17505, "Windows/Zoom-Out\tCtrl+Num-"},
    {17330, "Windows/Calculator..."},
    {17314, "Windows/Check Model Library Parameters"},
    {17309, "Windows/Shape Editor..."},
    {17306, "Windows/Component Editor..."},
    {20400, "Windows/Package Editor..."},
    {17308, "Windows/Component Library/Find Component...\tCtrl+Shift+F"},
    {12310, "Windows/Component Library/Add Part Wizard..."},
    {12347, "Windows/Component Library/Import Wizard..."},
    {12355, "Windows/Component Library/Parts List..."},
    {12335, "Windows/Component Library/Set Cost and Power..."},
    {18411, "Options/Preferences...\tCtrl+Shift+P"},
    {18419, "Options/Default Properties For New Circuits...\tAlt+F10"},
    {18410, "Options/Global Settings...\tCtrl+Shift+G"},
    {20600, "Options/Model Parameter Limits Editor..."},
    {18412, "Options/User Definitions"},
    {18432, "Options/Status Bar"},
    {17302, "Options/Default Main Tool Bar"},
    {18431, "Options/Main Tool Bar\tCtrl+0"},
    {17541, "Options/Component Palettes/1:Analog\tCtrl+1"},
    {17542, "Options/Component Palettes/2:Analog Models\tCtrl+2"},
    {17543, "Options/Component Palettes/3:Digital\tCtrl+3"},
    {17544, "Options/Component Palettes/4:Digital ICs\tCtrl+4"},
    {17545, "Options/Component Palettes/5:Palette 5\tCtrl+5"},
    {17546, "Options/Component Palettes/6:Palette 6\tCtrl+6"},
    {17547, "Options/Component Palettes/7:Palette 7\tCtrl+7"},
    {17548, "Options/Component Palettes/8:Palette 8\tCtrl+8"},
    {17549, "Options/Component Palettes/9:Palette 9\tCtrl+9"},
    {17561, "Options/Mode/Select\tCtrl+E"},
    {17562, "Options/Mode/Component\tCtrl+D"},
    {17563, "Options/Mode/Text\tCtrl+T"},
    {17564, "Options/Mode/Wire\tCtrl+W"},
    {17565, "Options/Mode/WireD"},
    {17587, "Options/Mode/Picture"},
    {17579, "Options/Mode/Flag"},
    {17580, "Options/Mode/Info\tCtrl+I"},
    {17567, "Options/Mode/Help\tCtrl+H"},
    {17576, "Options/Mode/Scale\tF7"},
    {17577, "Options/Mode/Cursor\tF8"},
    {17583, "Options/Mode/Point Tag"},
    {17581, "Options/Mode/Horizontal Tag"},
    {17582, "Options/Mode/Vertical Tag"},
    {17584, "Options/Mode/Point to End Paths"},
    {17585, "Options/Mode/Point to Point Paths"},
    {17440, "Options/Show All Paths"},
    {17400, "Options/View/Attribute Text"},
    {17402, "Options/View/Grid Text"},
    {17403, "Options/View/Node Numbers"},
    {17404, "Options/View/Node Voltages / States"},
    {219, "Options/View/Current"},
    {220, "Options/View/Power"},
    {222, "Options/View/Condition"},
    {17405, "Options/View/Pin Connections"},
    {17408, "Options/View/Cross-hair Cursor"},
    {17406, "Options/View/Border"},
    {17407, "Options/View/Title"},
    {17421, "Options/View/No Grid"},
    {17422, "Options/View/Grid"},
    {17423, "Options/View/Grid Bold 5"},
    {17424, "Options/View/Grid Bold 6"},
    {17425, "Options/View/Bold Grids User (10)"},
    {17620, "Analysis/Transient...\tAlt+1"},
    {17621, "Analysis/AC...\tAlt+2"},
    {17622, "Analysis/DC...\tAlt+3"},
    {17628, "Analysis/Distortion...\tAlt+8"},
    {17623, "Analysis/Probe Transient...\tCtrl+Alt+1"},
    {17624, "Analysis/Probe AC...\tCtrl+Alt+2"},
    {17625, "Analysis/Probe DC...\tCtrl+Alt+3"},
    {17626, "Analysis/Dynamic AC\tAlt+5"},
    {17627, "Analysis/Dynamic DC\tAlt+4"},
    {17230, "Analysis/Transfer Function...\tAlt+7"},
    {17250, "Analysis/Sensitivity...\tAlt+6"},
    {5400, "Analysis/State Variables Editor...\tF12"},
    {16100, "Design/Active Filters..."},
    {16470, "Design/Passive Filters..."},
    {15330, "Model/Add Part"},
    {17800, "Help/Contents...\tF1"},
    {17801, "Help/Search for Help On..."},
    {17802, "Help/Product Support..."},
    {17804, "Help/New TW8 Features..."},
    {17842, "Help/User's Guide..."},
    {17843, "Help/Reference Manual..."},
    {17820, "Help/General Demo..."},
    {17840, "Help/IBIS Demo..."},
    {17803, "Help/Tip of the Day..."},
    {1021, "Help/Statistics...\tAlt+Z"},
    {17805, "Help/About Tarnwick..."},
};
const mt_Entry kAnalysisMenu[] = {
    {11400, "File/New...\tCtrl+N"},
    {57601, "File/Open...\tCtrl+O"},
    {57602, "File/Close\tCtrl+F4"},
    {57603, "File/Save\tCtrl+S"},
    {57604, "File/Save As..."},
    {12506, "File/Revert\tCtrl+Alt+R"},
    {18508, "File/Protect..."},
    {19600, "File/Translate/Schematic to SPICE Text File..."},
    {18511, "File/Translate/Schematic to Printed Circuit Board..."},
    {1554, "File/Translate/Schematic to Old Version..."},
    {18506, "File/Translate/Bill of Materials...\tCtrl+Shift+B"},
    {18500, "File/Translate/Binary Library to SPICE Text File..."},
    {18502, "File/Translate/SPICE Text File to Binary Library"},
    {18509, "File/Translate/IBIS to SPICE File...\tCtrl+Shift+I"},
    {18510, "File/Translate/Touchstone Files..."},
    {57609, "File/Print Preview..."},
    {57607, "File/Print...\tCtrl+P"},
    {57606, "File/Print Setup..."},
    {11100, "File/Paths..."},
    {296, "File/Cleanup..."},
    {17102, "File/Load MC File..."},
    {12513, "File/Exit\tAlt+F4"},
    {57643, "Edit/Can't Undo\tCtrl+Z"},
    {57644, "Edit/Can't Redo\tCtrl+Y"},
    {57635, "Edit/Cut\tCtrl+X"},
    {57634, "Edit/Copy\tCtrl+C"},
    {57637, "Edit/Paste\tCtrl+V"},
    {57632, "Edit/Clear\tDel"},
    {57642, "Edit/Select All\tCtrl+A"},
    {17607, "Edit/Stacking Order/Bring to Front"},
    {17608, "Edit/Stacking Order/Send to Back"},
    {17219, "Edit/Copy to Clipboard/Copy the Select Box Part in BMP Format"},
    {17206, "Edit/Copy to Clipboard/Copy the Visible Portion of Window in BMP Format"},
    {17223, "Edit/Copy to Clipboard/Copy the Entire Window in EMF Format"},
    {17222, "Edit/Copy to Clipboard/Copy the Entire Window to a Picture File..."},
    {17221, "Edit/Copy to Clipboard/Copy the Entire Window in WMF Format"},
    {12200, "Edit/Add Page"},
    {12208, "Edit/Delete Page..."},
    {12913, "Edit/Refresh Models..."},
    {17213, "Edit/Find...\tCtrl+F"},
    {17217, "Edit/Repeat Last Find"},
    {17218, "Edit/Replace..."},
    {1800, "Edit/Find in Files..."},
    {17207, "Edit/Box/Step Box..."},
    {17208, "Edit/Box/Mirror Box..."},
    {17209, "Edit/Box/Rotate\tCtrl+R"},
    {17210, "Edit/Box/Flip X"},
    {17211, "Edit/Box/Flip Y"},
    {17224, "Edit/Box/Make Macro...\tCtrl+M"},
    {17215, "Edit/Clear Cut Wire\tCtrl+Del"},
    {17670, "Edit/Move Text\tCtrl+B"},
    {17317, "Edit/Go To Flag..."},
    {17450, "Edit/Change/Color..."},
    {17452, "Edit/Change/Font..."},
    {11500, "Edit/Change/Attributes...\tCtrl+Shift+A"},
    {314, "Edit/Change/Align Display Properties..."},
    {17454, "Edit/Change/Rename Components..."},
    {17455, "Edit/Change/Rename Defines"},
    {17456, "Edit/Change/Reset Node Positions"},
    {15678, "Edit/Change/Properties...\tF10"},
    {15679, "Edit/Change/Graphic Object Properties"},
    {19710, "Options/Rubberbanding\tCtrl+Shift+R"},
    {57650, "Windows/Cascade\tShift+F5"},
    {57651, "Windows/Tile Horizontal"},
    {57652, "Windows/Tile Vertical\tShift+F4"},
    {17305, "Windows/Maximize"},
    {17304, "Windows/Overlap"},
    {17669, "Windows/Toggle Drawing/Text\tCtrl+G"},
    {17507, "Windows/Split Horizontal"},
    {17503, "Windows/Split Vertical"},
    {17501, "Windows/Remove Splits"},
    {17504, "Windows/Zoom-In\tCtrl+Num+"},
    {17505, "Windows/Zoom-Out\tCtrl+Num-"},
    {17330, "Windows/Calculator..."},
    {17314, "Windows/Check Model Library Parameters"},
    {17309, "Windows/Shape Editor..."},
    {17306, "Windows/Component Editor..."},
    {20400, "Windows/Package Editor..."},
    {17308, "Windows/Component Library/Find Component...\tCtrl+Shift+F"},
    {12310, "Windows/Component Library/Add Part Wizard..."},
    {12347, "Windows/Component Library/Import Wizard..."},
    {12355, "Windows/Component Library/Parts List..."},
    {12335, "Windows/Component Library/Set Cost and Power..."},
    {18411, "Options/Preferences...\tCtrl+Shift+P"},
    {18419, "Options/Default Properties For New Circuits...\tAlt+F10"},
    {18410, "Options/Global Settings...\tCtrl+Shift+G"},
    {20600, "Options/Model Parameter Limits Editor..."},
    {18412, "Options/User Definitions"},
    {18432, "Options/Status Bar"},
    {17302, "Options/Default Main Tool Bar"},
    {18431, "Options/Main Tool Bar\tCtrl+0"},
    {17541, "Options/Component Palettes/1:Analog\tCtrl+1"},
    {17542, "Options/Component Palettes/2:Analog Models\tCtrl+2"},
    {17543, "Options/Component Palettes/3:Digital\tCtrl+3"},
    {17544, "Options/Component Palettes/4:Digital ICs\tCtrl+4"},
    {17545, "Options/Component Palettes/5:Palette 5\tCtrl+5"},
    {17546, "Options/Component Palettes/6:Palette 6\tCtrl+6"},
    {17547, "Options/Component Palettes/7:Palette 7\tCtrl+7"},
    {17548, "Options/Component Palettes/8:Palette 8\tCtrl+8"},
    {17549, "Options/Component Palettes/9:Palette 9\tCtrl+9"},
    {17561, "Options/Mode/Select\tCtrl+E"},
    {17562, "Options/Mode/Component\tCtrl+D"},
    {17563, "Options/Mode/Text\tCtrl+T"},
    {17564, "Options/Mode/Wire\tCtrl+W"},
    {17565, "Options/Mode/WireD"},
    {17587, "Options/Mode/Picture"},
    {17579, "Options/Mode/Flag"},
    {17580, "Options/Mode/Info\tCtrl+I"},
    {17567, "Options/Mode/Help\tCtrl+H"},
    {17576, "Options/Mode/Scale\tF7"},
    {17577, "Options/Mode/Cursor\tF8"},
    {17583, "Options/Mode/Point Tag"},
    {17581, "Options/Mode/Horizontal Tag"},
    {17582, "Options/Mode/Vertical Tag"},
    {17584, "Options/Mode/Point to End Paths"},
    {17585, "Options/Mode/Point to Point Paths"},
    {17440, "Options/Show All Paths"},
    {17400, "Options/View/Attribute Text"},
    {17402, "Options/View/Grid Text"},
    {17403, "Options/View/Node Numbers"},
    {17404, "Options/View/Node Voltages / States"},
    {219, "Options/View/Current"},
    {220, "Options/View/Power"},
    {222, "Options/View/Condition"},
    {17405, "Options/View/Pin Connections"},
    {17408, "Options/View/Cross-hair Cursor"},
    {17406, "Options/View/Border"},
    {17407, "Options/View/Title"},
    {17421, "Options/View/No Grid"},
    {17422, "Options/View/Grid"},
    {17423, "Options/View/Grid Bold 5"},
    {17424, "Options/View/Grid Bold 6"},
    {17425, "Options/View/Bold Grids User (10)"},
    {16068, "Transient/Run\tF2"},
    {16071, "Transient/Limits...\tF9"},
    {18100, "Transient/Stepping...\tF11"},
    {17177, "Transient/Animate Options..."},
    {18899, "Transient/Optimize...\tCtrl+F11"},
    {17151, "Transient/Analysis Window\tF4"},
    {17176, "Transient/Watch\tCtrl+W"},
    {17179, "Transient/Breakpoints...\tAlt+F9"},
    {14600, "Transient/3D Windows/Add 3D Window..."},
    {14602, "Transient/3D Windows/Delete 3D Window..."},
    {14570, "Transient/Performance Windows/Add Performance Window..."},
    {14572, "Transient/Performance Windows/Delete Performance Window..."},
    {14650, "Transient/FFT Windows/Add FFT Window..."},
    {14651, "Transient/FFT Windows/Delete FFT Window..."},
    {17150, "Transient/Numeric Output\tF5"},
    {5400, "Transient/State Variables Editor...\tF12"},
    {18700, "Transient/Reduce Data Points..."},
    {17153, "Transient/Exit Analysis\tF3"},
    {17167, "Scope/Delete All Objects"},
    {17568, "Scope/Graphics/Line"},
    {17569, "Scope/Graphics/Ellipse"},
    {17570, "Scope/Graphics/Rectangle"},
    {17571, "Scope/Graphics/Diamond"},
    {17572, "Scope/Graphics/Arc"},
    {17573, "Scope/Graphics/{"},
    {17574, "Scope/Graphics/}"},
    {17575, "Scope/Graphics/{}"},
    {17578, "Scope/Graphics/Pie"},
    {17588, "Scope/Graphics/Polygon"},
    {17168, "Scope/Auto Scale\tF6"},
    {17632, "Scope/Restore Limit Scales\tCtrl+Home"},
    {18400, "Scope/View/Data Points"},
    {18401, "Scope/View/Ruler"},
    {18402, "Scope/View/Tokens"},
    {18403, "Scope/View/Horizontal Axis Grids"},
    {18404, "Scope/View/Vertical Axis Grids"},
    {18405, "Scope/View/Minor Log Grids"},
    {18408, "Scope/View/Minor Log Grids 2 5"},
    {18409, "Scope/View/Label All Minor Grids"},
    {18406, "Scope/View/Baseline"},
    {18407, "Scope/View/Plus Mark"},
    {18047, "Scope/View/Horizontal Cursor"},
    {16500, "Scope/Trackers/Cursor\tCtrl+Shift+C"},
    {16501, "Scope/Trackers/Intercept\tCtrl+I"},
    {16502, "Scope/Trackers/Mouse\tCtrl+M"},
    {18670, "Scope/Cursor Functions/Next Simulation Data Point"},
    {18671, "Scope/Cursor Functions/Next Interpolated Data Point"},
    {18672, "Scope/Cursor Functions/Peak"},
    {18673, "Scope/Cursor Functions/Valley"},
    {18674, "Scope/Cursor Functions/High"},
    {18675, "Scope/Cursor Functions/Low"},
    {18676, "Scope/Cursor Functions/Inflection"},
    {18677, "Scope/Cursor Functions/Global High"},
    {18678, "Scope/Cursor Functions/Global Low"},
    {18686, "Scope/Cursor Functions/Top\tAlt+Home"},
    {18685, "Scope/Cursor Functions/Bottom\tAlt+End"},
    {40021, "Scope/Label Time Points"},
    {18687, "Scope/Label Branches"},
    {17268, "Scope/Normalize at Cursor\tCtrl+N"},
    {17269, "Scope/Normalize at Minimum"},
    {17270, "Scope/Normalize at Maximum"},
    {17182, "Scope/Go to X...\tShift+Ctrl+X"},
    {17183, "Scope/Go to Y...\tShift+Ctrl+Y"},
    {17190, "Scope/Go to Performance..."},
    {17194, "Scope/Go to Branch..."},
    {17184, "Scope/Tag Left Cursor\tCtrl+L"},
    {17185, "Scope/Tag Right Cursor\tCtrl+R"},
    {17186, "Scope/Tag Horizontal\tShift+Ctrl+H"},
    {17187, "Scope/Tag Vertical\tShift+Ctrl+V"},
    {24101, "Scope/Thumb Nail Plot"},
    {17188, "Scope/Align Cursors"},
    {17193, "Scope/Keep Cursors on Same Branch"},
    {20218, "Scope/Same Y Scales for Each Plot Group"},
    {24300, "Scope/Enable X Scaling"},
    {24301, "Scope/Enable Y Scaling"},
    {24302, "Scope/Keep X Scales the Same"},
    {17155, "Monte Carlo/Options..."},
    {17166, "Monte Carlo/Statistics"},
    {17154, "Monte Carlo/Histograms/Add Histogram..."},
    {17181, "Monte Carlo/Histograms/Delete Histograms..."},
    {15330, "Model/Add Part"},
    {17800, "Help/Contents...\tF1"},
    {17801, "Help/Search for Help On..."},
    {17802, "Help/Product Support..."},
    {17804, "Help/New TW8 Features..."},
    {17842, "Help/User's Guide..."},
    {17843, "Help/Reference Manual..."},
    {17820, "Help/General Demo..."},
    {17840, "Help/IBIS Demo..."},
    {17803, "Help/Tip of the Day..."},
    {1021, "Help/Statistics...\tAlt+Z"},
    {17805, "Help/About Tarnwick..."},
};
const std::set<int> kEnabledWithSchematic = {
    17800, 17801, 17802, 17804,
    // Help > User's Guide and Reference Manual, General Demo, IBIS Demo.
    17842, 17843, 17820, 17840,
    296, 1021, 1554, 1800, 11100, 11400, 11500, 12200, 12208, 12310, 12335, 12347, 12355, 12513, 15678, 15679, 16100, 16470, 17102, 17206, 17213,
    17217, 17221, 17222, 17223, 17230, 17250, 17302, 17305, 17306, 17308, 17309, 17400, 17402, 17403, 17405, 17406,
    17407, 17408, 17421, 17422, 17423, 17424, 17425, 17440, 17503, 17504, 17505, 17507, 17561, 17562, 17563,
    17564, 17565, 17579, 17580, 17584, 17585, 17587, 17620, 17621, 17622, 17623, 17624, 17625, 17626, 17627, 17628, 17669, 18410,
    18411, 18412, 18419, 18431, 18432, 18506, 18508, 18509, 18511, 19600, 19710, 20400, 57601, 57602, 57603, 57604, 57606, 57607, 57609, 57650,
    57651, 57652, 17803, 17805, 17330,
    // The limits editor, the library check and Refresh Models, while no analysis is open.
    17314, 20600, 12913,
    // The shipped library fills palettes 1 and 3.
    17541, 17543,
    // Edit > Change: Rename Components, Rename Defines, Reset Node Positions.
    17454, 17455, 17456,
    // Options > Mode > Help.
    17567
};
const std::set<int> kEnabledWithText = {
    17800, 17801, 17802, 17804,
    // Help > User's Guide and Reference Manual, General Demo, IBIS Demo.
    17842, 17843, 17820, 17840,
    296, 1021, 1800, 11100, 11400, 12310, 12335, 12347, 12355, 12506, 12513, 15678, 15679, 16100, 16470, 17102, 17206, 17213, 17217, 17218,
    17230, 17250, 17302, 17305, 17306, 17308, 17309, 17440, 17504, 17505, 17620, 17621, 17622, 17623, 17624, 17625,
    17626, 17627, 17628, 18410, 18411, 18412, 18419, 18431, 18432, 18502, 18509, 20400, 57601, 57602, 57603, 57604, 57606, 57607, 57642,
    57650, 57651, 57652, 17803, 17805, 17330, 17314, 20600, 12913, 17541, 17543,
    // Select, Info and Help, the text window's mouse modes built.
    17561, 17580, 17567,
    // Edit > Change > Color and Font of the text's look.
    17450, 17452
};
const std::set<int> kEnabledWithPlot = {
    17800, 17801, 17802, 17804,
    // Help > User's Guide and Reference Manual, General Demo, IBIS Demo.
    17842, 17843, 17820, 17840,
    296, 1021, 5400, 11100, 12513, 14650, 15678, 16068, 16071, 16500, 16501, 16502, 17102, 17150, 17151, 17153, 17155,
    17168, 17176, 17177, 17179, 17182, 17183, 17188, 17190, 17194, 17206, 17221, 17222, 17223, 17269, 17270, 17302, 17304, 17305, 17561, 17563,
    17568, 17569, 17570, 17571, 17572, 17573, 17574, 17575, 17576, 17577, 17581, 17582, 17583, 17578, 17588, 17632, 18047, 18100,
    18899, 18400, 18401, 18402, 18403, 18404, 18405, 18406, 18407, 18408, 18409, 18410, 18411, 18419, 18431, 18432, 18670, 18671,
    18672, 18673, 18674, 18675, 18676, 18677, 18678, 18685, 18686, 18700, 20218, 24101, 24300, 24301, 24302,
    40021, 57602, 57606, 57607, 57609, 57650, 57651, 57652, 15679, 17803, 17805, 17330
};

// One command item of the menu bar as it stands.
struct mt_Item {
    int id;
    std::string path;
    bool enabled;
};

std::string mt_Plain(std::string text) {
    std::erase(text, '&');
    return text;
}

// Every command item below `menu`, each pop-up prepared as it is when it
// opens. The run-time lists (recent files, open windows, the component
// libraries' parts) are left out.
void mt_Collect(platform::Menu& menu, const std::string& path, std::vector<mt_Item>& items) {
    menu.PrepareToShow();
    std::set<std::string> popups;
    for (int pos = 0; pos < menu.ItemCount(); ++pos) {
        const platform::Menu::ItemInfo info = menu.ItemAt(pos);
        if (info.separator) continue;
        const std::string text = path + mt_Plain(info.text);
        if (info.popup) {
            EXPECT_TRUE(popups.insert(text).second) << "two pop-ups named " << text;
            if (text == "Component") continue;
            if (platform::Menu* sub = menu.PopupAt(pos)) mt_Collect(*sub, text + "/", items);
            continue;
        }
        if ((info.id >= kCmdWindowFirst && info.id <= kCmdMoreWindows) ||
            (info.id >= kCmdRecentFileFirst && info.id <= kCmdRecentFileLast))
            continue;
        items.push_back({info.id, text, info.enabled});
    }
}

// A key as a menu entry shows it ("Ctrl+Shift+B", "F6", "Ctrl+Num+", "Del").
bool mt_ParseKey(std::string text, int& key, unsigned& modifiers) {
    namespace k = platform::key;
    modifiers = 0;
    const struct {
        const char* prefix;
        unsigned bit;
    } mods[] = {{"Ctrl+", platform::ModCtrl}, {"Shift+", platform::ModShift}, {"Alt+", platform::ModAlt}};
    for (bool again = true; again;) {
        again = false;
        for (const auto& m : mods)
            if (text.rfind(m.prefix, 0) == 0 && text.size() > std::strlen(m.prefix)) {
                modifiers |= m.bit;
                text.erase(0, std::strlen(m.prefix));
                again = true;
            }
    }
    const std::map<std::string, int> named = {
        {"Del", k::Delete}, {"Ins", k::Insert},    {"Home", k::Home},   {"End", k::End},
        {"PgUp", k::PageUp}, {"PgDn", k::PageDown}, {"Space", k::Space}, {"Enter", k::Enter},
        {"Tab", k::Tab},     {"Esc", k::Escape},    {"Backspace", k::Back}, {"Num+", k::Add},
        {"Num-", k::Subtract},
    };
    if (auto it = named.find(text); it != named.end()) {
        key = it->second;
        return true;
    }
    if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0]))) {
        key = k::Letter(text[0]);
        return true;
    }
    if (text.size() >= 2 && text[0] == 'F' && std::isdigit(static_cast<unsigned char>(text[1]))) {
        const int n = std::atoi(text.c_str() + 1);
        if (n < 1 || n > 12) return false;
        key = k::Function(n);
        return true;
    }
    return false;
}

class MainMenus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        frame_ = GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        ComposeCommandChain(frame_);
    }
    void TearDown() override {
        // As the program's close sequence does: the open analysis ends before
        // its documents and windows go.
        if (analysis::AnalysisSession* open = analysis::ShownSession()) ExitAnalysis(open->document, true);
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }

    std::vector<mt_Item> Items() {
        std::vector<mt_Item> items;
        mt_Collect(frame_->MainMenu(), "", items);
        return items;
    }

    // Whether an owner of the command, not the end of the chain, answers its
    // state.
    bool AnsweredByOwner(int id) {
        DefaultPropertiesCommands().SetNextCommandTarget(nullptr);
        platform::CommandState state(id, true);
        const bool answered = frame_->RouteUpdateCommand(state);
        DefaultPropertiesCommands().SetNextCommandTarget(&UnbuiltCommands());
        return answered;
    }

    // The bar against the table and the enabled entries against the set.
    // Null `enabled`: which entries are enabled is not compared, only that
    // each enabled one has an owner.
    void CheckState(const char* state, const std::vector<mt_Entry>& table, const std::set<int>* enabled) {
        SCOPED_TRACE(state);
        const std::vector<mt_Item> items = Items();
        std::map<std::string, int> built;
        std::map<int, int> ids;
        for (const mt_Item& item : items) {
            ++built[std::to_string(item.id) + " " + item.path];
            ++ids[item.id];
        }
        std::map<std::string, int> wanted;
        for (const mt_Entry& entry : table) ++wanted[std::to_string(entry.id) + " " + entry.path];
        for (const auto& [key, count] : wanted) EXPECT_EQ(built[key], count) << "in the table: " << key;
        for (const auto& [key, count] : built) EXPECT_TRUE(wanted.count(key)) << "not in the table: " << key;
        for (const auto& [id, count] : ids) EXPECT_EQ(count, 1) << "command " << id << " stands in the menus more than once";

        std::map<std::string, std::string> keys;
        for (const mt_Item& item : items) {
            if (enabled) {
                EXPECT_EQ(item.enabled, enabled->count(item.id) == 1) << item.id << " " << item.path;
            }
            if (item.enabled) {
                EXPECT_TRUE(AnsweredByOwner(item.id)) << "enabled with no owner: " << item.path;
            }
            if (IsUnbuiltCommand(item.id)) {
                EXPECT_FALSE(item.enabled) << item.path;
                EXPECT_FALSE(AnsweredByOwner(item.id)) << "has an owner now: " << item.path;
            }
            const size_t tab = item.path.find('\t');
            if (!item.enabled || tab == std::string::npos) continue;
            const std::string key = item.path.substr(tab + 1);
            EXPECT_TRUE(keys.emplace(key, item.path).second)
                << key << " shown by " << item.path << " and " << keys[key];
        }
    }

    // Every key an enabled entry shows, pressed in the active window as a
    // person presses it, gives that entry's command (taken before it runs: the
    // walk leaves the windows as they are). The close keys are the window's
    // close box, not a command, and are left to the frame's own tests.
    void CheckKeys(const char* state) {
        SCOPED_TRACE(std::string("keys: ") + state);
        platform::Application* app = platform::Application::Instance();
        ASSERT_NE(app, nullptr);
        std::vector<int> routed;
        platform::SetCommandWitness([&routed](int id) {
            routed.push_back(id);
            return true;
        });
        for (const mt_Item& item : Items()) {
            const size_t tab = item.path.find('\t');
            if (!item.enabled || tab == std::string::npos) continue;
            const std::string shown = item.path.substr(tab + 1);
            if (shown == "Ctrl+F4" || shown == "Alt+F4") continue;
            int key = 0;
            unsigned modifiers = 0;
            if (!mt_ParseKey(shown, key, modifiers)) {
                ADD_FAILURE() << "a key the walk cannot press: " << item.path;
                continue;
            }
            // The keys go where a person's go: into the window's shown text,
            // else to its view.
            CMDIView* view = GetActiveView();
            platform::Window* target = view ? static_cast<platform::Window*>(view) : frame_;
            if (auto* ct = view ? dynamic_cast<CCTDoc*>(view->GetDocument()) : nullptr)
                if (CTxtEditWnd* editor = ct->GetVisibleTextEditor()) target = editor;
            target->SetFocus();
            routed.clear();
            app->PostKeyDown(target, key, modifiers);
            app->PumpEvents();
            app->PumpEvents();
            std::string gave;
            for (int id : routed) gave += " " + std::to_string(id);
            // F3 gives the key's own command, which repeats the last find and,
            // while an analysis is open, ends it: both entries that show F3.
            constexpr int kExitAnalysis = 17153;
            if ((item.id == viewcmd::EditFindAgain || item.id == kExitAnalysis) &&
                std::find(routed.begin(), routed.end(), viewcmd::EditFindAgainKey) != routed.end())
                continue;
            EXPECT_NE(std::find(routed.begin(), routed.end(), item.id), routed.end())
                << shown << " does not give " << item.path << " (" << item.id << "); it gave:" << (gave.empty() ? " nothing" : gave);
        }
        platform::SetCommandWitness(nullptr);
    }

    // Every shown button of the main tool bars is enabled exactly where its
    // command would act: as its menu entry shows, or, for a command the menus
    // do not hold here, as its owner says (greyed when nothing owns it).
    void CheckButtons(const char* state) {
        SCOPED_TRACE(std::string("buttons: ") + state);
        std::map<int, bool> menu;
        for (const mt_Item& item : Items()) menu[item.id] = item.enabled;
        frame_->UpdateDockBars();
        const shell::MainButtonStore& store = shell::MainButtons();
        for (int bar = 0; bar < shell::kMainBars; ++bar) {
            const int id = shell::kMainBarFirstId + bar;
            for (const shell::MainBarItem& button : shell::MainBarItems(store.entries, bar)) {
                if (button.command == 0 || !frame_->IsDockBarButtonShown(id, button.command)) continue;
                bool expected = false;
                if (auto it = menu.find(button.command); it != menu.end()) {
                    expected = it->second;
                } else {
                    DefaultPropertiesCommands().SetNextCommandTarget(nullptr);
                    platform::CommandState owner(button.command);
                    expected = frame_->RouteUpdateCommand(owner) && owner.Enabled();
                    DefaultPropertiesCommands().SetNextCommandTarget(&UnbuiltCommands());
                }
                EXPECT_EQ(frame_->IsDockBarButtonEnabled(id, button.command), expected)
                    << "the button of " << button.command << " on the " << shell::MainBarTitle(bar) << " bar";
            }
        }
    }

    twtest::TempDir home_{"tw_menus"};
    CSimulatorApp app_;
    CMainFrame* frame_ = nullptr;
};

// The program starts once per process, so one test walks through the states:
// the menus with the start-up schematic active, its Windows and page commands
// and a waiting entry, then the menus with a SPICE text and an analysis window
// active.
TEST_F(MainMenus, EveryWindowKindShowsTheItemsOfItsCommandsEnabledWhereTheyAct) {
    CheckState("schematic", std::vector<mt_Entry>(std::begin(kMainMenu), std::end(kMainMenu)), &kEnabledWithSchematic);
    CheckKeys("schematic");
    CheckButtons("schematic");
    {
    auto* doc = dynamic_cast<CCirDoc*>(GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    const int pages = doc->PageCount();
    platform::Menu& bar = frame_->MainMenu();
    for (int pos = 0; pos < bar.ItemCount(); ++pos)
        if (platform::Menu* popup = bar.PopupAt(pos)) popup->PrepareToShow();
    EXPECT_TRUE(bar.Choose(kCmdAddPage));
    EXPECT_EQ(doc->PageCount(), pages + 1);
    {
        // The new page is chosen in the Delete Page list and goes.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto* dialog = dynamic_cast<platform::Dialog*>(&request);
            if (!dialog) return platform::dlgid::Cancel;
            constexpr int kPageList = 1002;
            for (int i = 0; i < pages; ++i) dialog->SetItemSelected(kPageList, i, false);
            dialog->SetItemSelected(kPageList, pages, true);
            dialog->PressButton(platform::dlgid::Ok);
            return 0;
        });
        bar.PopupAt(1)->PrepareToShow();
        EXPECT_TRUE(bar.Choose(kCmdDeletePage));
    }
    EXPECT_EQ(doc->PageCount(), pages);
    EXPECT_TRUE(frame_->RouteCommand(kCmdWindowsCascade));
    EXPECT_TRUE(frame_->RouteCommand(kCmdWindowsTileHorizontal));
    EXPECT_TRUE(frame_->RouteCommand(kCmdWindowsTileVertical));
    }
    {
    std::vector<int> codes;
    ScopedTestReporter reporter([&](const MessageRequest& request) {
        codes.push_back(request.code());
        return 0;
    });
    // Reached by its command, an item still unbuilt says so.
    EXPECT_TRUE(frame_->RouteCommand(15330));
    EXPECT_EQ(codes, std::vector<int>{kResultNotBuilt});
    // Its prompt says so too; a built command keeps its own.
    frame_->MainMenu().Highlight(15330);
    char text[200];
    frame_->GetStatusText(text, sizeof text);
    EXPECT_STREQ(text, "This feature is not available yet.");
    frame_->MainMenu().Highlight(kCmdStatistics);
    frame_->GetStatusText(text, sizeof text);
    EXPECT_STRNE(text, "This feature is not available yet.");
    }

    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Cancel; });
    const std::string path = home_.File("rc.ckt");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("RC\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.01M 1M\n.END\n", f);
    fclose(f);
    int result = 0;
    auto* text = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
    ASSERT_NE(text, nullptr) << result;
    CheckState("SPICE text", std::vector<mt_Entry>(std::begin(kMainMenu), std::end(kMainMenu)), &kEnabledWithText);
    CheckKeys("SPICE text");
    CheckButtons("SPICE text");

    // The run writes its numeric output into the scratch home, so that F5 has
    // an output to open.
    SetPathSetting(kPathData, home_.c_str());
    ASSERT_EQ(RunAnalysis(text, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(text), 0);
    CheckState("2D analysis", std::vector<mt_Entry>(std::begin(kAnalysisMenu), std::end(kAnalysisMenu)),
               &kEnabledWithPlot);
    CheckKeys("2D analysis");
    CheckButtons("2D analysis");
    // A program started with an analysis (/T) adds the later layers' entries
    // while the analysis menus stand in the bar: they go to their own menus
    // all the same, and the Windows menu keeps its window list.
    InstallLibraryMenu();
    InstallComponentMenu();
    CheckState("2D analysis, entries added again",
               std::vector<mt_Entry>(std::begin(kAnalysisMenu), std::end(kAnalysisMenu)), &kEnabledWithPlot);

    // With the Watch window and then the circuit's own window active, and
    // with the run's numeric output open, the same bar holds, each entry
    // enabled only where an owner acts on it.
    ASSERT_TRUE(frame_->RouteCommand(17176));
    CheckState("Watch", std::vector<mt_Entry>(std::begin(kAnalysisMenu), std::end(kAnalysisMenu)), nullptr);
    CheckKeys("Watch");
    CheckButtons("Watch");
    ASSERT_NE(text->MainView(), nullptr);
    text->MainView()->ActivateFrame();
    CheckState("SPICE text under analysis", std::vector<mt_Entry>(std::begin(kAnalysisMenu), std::end(kAnalysisMenu)),
               nullptr);
    CheckKeys("SPICE text under analysis");
    CheckButtons("SPICE text under analysis");
    // The analysis menu's own commands act on the analysis window from here
    // too: Run (F2) is offered, Numeric Output (F5) opens the run's output.
    platform::CommandState run(16068, true);
    frame_->RouteUpdateCommand(run);
    EXPECT_TRUE(run.Enabled());
    ASSERT_TRUE(frame_->RouteCommand(17150));
    CheckState("numeric output", std::vector<mt_Entry>(std::begin(kAnalysisMenu), std::end(kAnalysisMenu)), nullptr);
    CheckKeys("numeric output");
    CheckButtons("numeric output");
}

// Help > User's Guide and Reference Manual open the manual the build laid out
// beside the program in the desktop's viewer. Without the file the message
// names it and where to get it, and nothing is opened; a viewer that cannot
// open it is reported naming the file.
TEST_F(MainMenus, HelpOpensTheManualsBesideTheProgram) {
    struct Case {
        int command;
        const char* file;
    };
    const Case cases[] = {{17842, "UG.PDF"}, {17843, "RM.PDF"}};
    platform::Application* app = platform::Application::Instance();
    ASSERT_NE(app, nullptr);
    std::vector<std::string> opened;
    bool opens = true;
    app->SetDesktopOpener([&](const std::string& path) {
        opened.push_back(path);
        return opens;
    });
    std::vector<int> codes;
    std::vector<std::string> shown;
    ScopedTestReporter reporter([&](const MessageRequest& request) {
        codes.push_back(request.code());
        const char* format = request.format() ? request.format() : GetMessageText(request.code());
        // The class prefix of a string-table text ("%E") is no conversion.
        if (format && format[0] == '%' && (format[1] == 'E' || format[1] == 'W')) format += 2;
        char text[2048];
        FormatMessageArgs(text, sizeof text, format ? format : "", request.args());
        shown.emplace_back(text);
        return 0;
    });
    // The program folder and the opener come back however the test ends.
    struct Restore {
        std::string programDirectory = ProgramDirectory();
        platform::Application* app;
        ~Restore() {
            SetProgramDirectory(programDirectory.c_str());
            app->SetDesktopOpener(nullptr);
        }
    } restore{ProgramDirectory(), app};
    twtest::TempDir empty("tw_nomanuals");
    ASSERT_TRUE(empty.Valid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        opened.clear();
        codes.clear();
        shown.clear();
        // The built manual: a PDF, handed to the viewer by its full path.
        SetProgramDirectory(TW_MANUALS_DIR);
        const std::string built = std::string(TW_MANUALS_DIR) + "/" + c.file;
        EXPECT_EQ(twtest::ReadWholeFile(built).substr(0, 5), "%PDF-") << built;
        platform::CommandState state(c.command, true);
        ASSERT_TRUE(frame_->RouteUpdateCommand(state));
        EXPECT_TRUE(state.Enabled());
        EXPECT_TRUE(frame_->RouteCommand(c.command));
        EXPECT_EQ(opened, std::vector<std::string>{built});
        EXPECT_TRUE(codes.empty());
        // The viewer fails: the file is named.
        opens = false;
        EXPECT_TRUE(frame_->RouteCommand(c.command));
        opens = true;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(std::string("Error in loading ") + c.file), std::string::npos) << shown[0];
        // No manual beside the program: message 14900 names it and the web
        // address, and no viewer starts.
        opened.clear();
        codes.clear();
        shown.clear();
        SetProgramDirectory(empty.c_str());
        EXPECT_TRUE(frame_->RouteCommand(c.command));
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(codes, std::vector<int>{14900});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.file), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("https://"), std::string::npos) << shown[0];
    }
}

// ---- the documents against the menus ------------------------------------------------------------

// A command the documents may name: its item text without accelerator and
// "...", or a pop-up's name followed by " menu".
struct mt_Name {
    std::string text;
    bool enabled;  // enabled in one of the states the test above checks
};

std::vector<mt_Name> mt_CommandNames() {
    std::map<std::string, bool> names;
    std::map<std::string, bool> popups;
    auto add = [&](const mt_Entry& entry) {
        const bool enabled = kEnabledWithSchematic.count(entry.id) || kEnabledWithText.count(entry.id) ||
                             kEnabledWithPlot.count(entry.id);
        std::string path = entry.path;
        path = path.substr(0, path.find('\t'));
        if (path.size() > 3 && path.compare(path.size() - 3, 3, "...") == 0) path.resize(path.size() - 3);
        size_t start = 0;
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
            popups[path.substr(start, slash - start) + " menu"] |= enabled;
            start = slash + 1;
        }
        names[path.substr(start)] |= enabled;
    };
    for (const mt_Entry& entry : kMainMenu) add(entry);
    for (const mt_Entry& entry : kAnalysisMenu) add(entry);
    std::vector<mt_Name> list;
    // Short item texts ("Run", "Cut") are ordinary words of any sentence.
    for (const auto& [text, enabled] : names)
        if (text.size() >= 5) list.push_back({text, enabled});
    for (const auto& [text, enabled] : popups) list.push_back({text, enabled});
    return list;
}

// The enabled commands that a text calls greyed or not built: each sentence
// that says so unconditionally ("greyed while an analysis is open" is a state,
// not a claim of absence) is searched for the commands' names.
std::vector<std::string> mt_FalseClaims(const std::string& text, const std::vector<mt_Name>& names) {
    static const std::regex claim(
        R"(not (available )?yet|not built|\b(greyed|grayed|grey|gray)\b(?! (while|when|there|unless|until|during|if|for)\b))",
        std::regex::icase);
    std::vector<std::string> found;
    // Paragraphs are joined into one line, so that a sentence broken over
    // lines is read whole; a sentence ends at "." (not of "...") or ";"
    // before a space.
    std::vector<std::string> sentences(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] == '\n' ? ' ' : text[i];
        sentences.back() += c;
        const bool ends = (c == ';' || (c == '.' && (i == 0 || text[i - 1] != '.'))) && i + 1 < text.size() &&
                          std::isspace(static_cast<unsigned char>(text[i + 1]));
        if (ends) sentences.emplace_back();
    }
    for (const std::string& sentence : sentences) {
        if (!std::regex_search(sentence, claim)) continue;
        for (const mt_Name& name : names) {
            if (!name.enabled) continue;
            for (size_t at = sentence.find(name.text); at != std::string::npos;
                 at = sentence.find(name.text, at + 1)) {
                const size_t after = at + name.text.size();
                const bool wordBefore = at > 0 && std::isalnum(static_cast<unsigned char>(sentence[at - 1]));
                const bool wordAfter = after < sentence.size() && std::isalnum(static_cast<unsigned char>(sentence[after]));
                // "Options > Mode > Help" names Help; the pop-ups before it are its path.
                const bool popupOfPath = sentence.compare(after, 2, " >") == 0;
                if (wordBefore || wordAfter || popupOfPath) continue;
                found.push_back(name.text + " in: " + sentence);
                break;
            }
        }
    }
    return found;
}

TEST(MenuDocuments, NameNoEnabledCommandAsGreyedOrNotYetBuilt) {
    const std::vector<mt_Name> names = mt_CommandNames();
    // The scan itself: what the documents once said of built commands is
    // found, a command greyed in some state only and an unbuilt one are not.
    EXPECT_EQ(mt_FalseClaims("Commands of windows that are not built yet (Preferences, Optimize, Go to Branch) stand "
                             "greyed in their menus.",
                             names)
                  .size(),
              3u);
    EXPECT_EQ(mt_FalseClaims("Not yet: the Design menu and the Shape Editor.", names).size(), 2u);
    EXPECT_EQ(mt_FalseClaims("Help > General Demo is greyed, not available yet.", names).size(), 1u);
    EXPECT_EQ(mt_FalseClaims("Help > IBIS Demo is greyed, not available yet.", names).size(), 1u);
    for (const std::string& claim :
         mt_FalseClaims("Binary Library (greyed while an analysis is open); Go to Branch stays grey there. "
                        "Model > Add Part is greyed, not available yet.",
                        names))
        ADD_FAILURE() << "found: " << claim;

    std::vector<std::filesystem::path> files = {std::filesystem::path(TW_SOURCE_DIR) / "README.md"};
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TW_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".md") files.push_back(entry.path());
    for (const auto& file : files) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& claim : mt_FalseClaims(text.str(), names))
            ADD_FAILURE() << file.filename().string() << " calls an enabled command greyed or not built: " << claim;
    }
}

}  // namespace
