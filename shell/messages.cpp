// The shell's rows of the string table and the text loaders.
#include "shell/messages.h"

#include <cstring>

#include "core/memory.h"
#include "core/messages.h"
#include "shell/batch.h"

namespace {

// Each row pairs a string-table id with its text, and the loaders below find texts by id, never by
// place. The rows are grouped by use and are not in id order, so a new row can go with its
// neighbours. Some ids also have names in messageids.h, such as 5356 and 14063, and the two must
// change together. A text may carry structure that readers depend on: a leading "%E" for its
// class, printf conversions such as "%s" whose number and order must match the reporting call,
// "\n" between prompt and tool tip, and "\t" before a key name.
const MessageRow kShellMessages[] = {
    // Dialog prompts.
    {23, "Close this dialog."},
    {1348, "Replaces this circuit's properties with those from the Default Properties for New Circuits dialog box."},
    {1349, "Replaces Default Properties for New Circuits with this circuit's properties."},
    {1350, "This restores the internal default settings."},
    // The number format's style buttons and digits (Format dialog, Calculator).
    {5801, "Selects scientific notation."},
    {5802, "Selects engineering notation."},
    {5803, "Selects decimal notation."},
    {5804, "Select standard notation."},
    {5805, "Sets the number of digits."},
    {5806, "Sets the number of digits."},
    {17228, "Saves color choice and SPICE type in a SPICE file."},
    {18001, "Closes this dialog box and saves any changes you have made."},
    {18002, "Closes this dialog box without saving any changes you have made."},
    {18009, "Invokes the help topic.\nHelp"},
    {18012, "Saves all changes you have made without closing this Dialog box."},

    // Options > Preferences: what each control of the sheet's pages is for.
    {19706, "Returns to Select mode after each placement or edit in a schematic."},
    {19715, "Prints the time at the bottom of each printed page."},
    {19716, "Prints the date at the bottom of each printed page."},
    {19725, "Sets how many recently loaded files the File menu lists (at most 20)."},
    {19701, "Sounds a beep with messages and at the end of an analysis."},
    {19709, "Prints the window's background color instead of white."},
    {19702, "Shows the tool bar button pictures beside the menu commands."},
    {19726, "Sets how many seconds a timed warning stays up before it closes by itself (0 to 20)."},
    {19703, "Encloses the value of a .DEFINE that the program writes in parentheses."},
    {19735, "Shows the part's shape beside the Component menu while a component is highlighted."},
    {19704, "Checks the circuit for nodes with only one connection before an analysis."},
    {19713, "Adds a large resistor to ground at nodes that have no DC path to ground."},
    {19711, "Lets digital gates ignore input pulses shorter than their delay."},
    {19723, "Draws the curves of each run of a stepped analysis in a color of its own."},
    {19722, "Checks each node for a DC path to ground before an analysis."},
    {19727, "Keeps the analysis plot window in front of the schematic during an analysis."},
    {19728, "Shows the analysis progress in the status bar."},
    {19717, "Steps GMIN to help the operating point converge."},
    {19720, "Lets the program adjust its tolerances when an analysis does not converge."},
    {19705, "Numbers repeated grid texts and flags: the next one placed takes the next number."},
    {19714, "Shows the part's shape at the cursor while you place a component."},
    {19724, "Sets the number of schematic objects above which nodes are no longer renumbered after each edit."},
    {19721, "Snaps a grid text placed near a connection onto it."},
    {19710, "Keeps wires attached to parts while you drag them."},
    {19719, "Shows the outline of the selected block while you drag it."},
    {19707, "Opens the part's model parameters when you place or edit a component."},
    {19729, "Shows sliders for the values you can change in a dynamic analysis."},
    {19718, "Adds the power supplies an opamp model needs when you place it."},
    {19736, "Highlights the wires and pins of the node under the cursor."},
    {19730, "Restores the options of this page to their default values."},
    {19999, "Restores the default color palette."},
    {18423, "Sets the number format of the tags in analysis plots."},
    {18421, "Sets the number format of the numeric output values."},
    {18424, "Sets the number format of the voltages, currents and powers shown on the schematic."},
    {18422, "Sets the number format of the path delays shown on the schematic."},
    {18425, "Sets the number format of the formula texts on the schematic."},
    {18417, "Shows the position of the cursor in the status bar."},
    {18418, "Shows the time of day in the status bar."},
    {1001, "Chooses the font."},
    {1002, "Chooses the font style: regular, italic, bold or bold italic."},
    {1003, "Chooses the font size in points."},
    {1004, "Draws the text struck out."},
    {1005, "Draws the text underlined."},
    {1006, "Shows the text as the chosen font draws it."},
    {110, "Lists the buttons of the selected tool bar; check the ones to show."},
    {20104, "Shows every button of the selected tool bar."},
    {20105, "Hides every button of the selected tool bar."},
    {20027, "Restores the default buttons of the tool bars."},
    {20108, "Shows or hides the selected button."},
    {20109, "Shows or hides the selected tool bar."},
    {20112, "Chooses the component that the selected palette button places."},
    {20113, "Shows the picture of the selected palette button."},
    {20114, "Sets the name of the component that the selected palette button places."},
    {116, "Sets the name of component palette 1."},
    {117, "Sets the name of component palette 2."},
    {118, "Sets the name of component palette 3."},
    {119, "Sets the name of component palette 4."},
    {120, "Sets the name of component palette 5."},
    {121, "Sets the name of component palette 6."},
    {122, "Sets the name of component palette 7."},
    {123, "Sets the name of component palette 8."},
    {124, "Sets the name of component palette 9."},
    {1008, "Shows component palette 1."},
    {1009, "Shows component palette 2."},
    {1010, "Shows component palette 3."},
    {1011, "Shows component palette 4."},
    {1012, "Shows component palette 5."},
    {1013, "Shows component palette 6."},
    {1014, "Shows component palette 7."},
    {1015, "Shows component palette 8."},
    {1016, "Shows component palette 9."},
    {15901, "Saves each circuit before an analysis runs."},
    {15903, "Saves the changed documents at the interval given beside it."},
    {15902, "Sets the number of minutes between automatic saves."},
    {19752, "Asks whether to save a changed document when it is closed."},
    {19753, "Asks for confirmation before the program quits."},
    {19754, "Warns when an opamp's power supplies are added to the circuit."},
    {19755, "Warns when resistors are added to give nodes a DC path to ground."},
    {19756, "Warns when the time range asks for an excessive number of time points."},
    {19757, "Warns when an analysis would produce an excessive number of data points."},
    {19758, "Asks for confirmation before a document is reverted to its file."},
    {19759, "Warns when an AC analysis finds no AC signal source in the circuit."},
    {19751, "Turns all the warnings on."},
    {20201, "Lists the items: select one to set its color and font."},
    {1664, "Sets the name of the selected text style, or of the one Add creates."},
    {1665, "Adds a text style with the name, color and font shown."},
    {1666, "Deletes the selected text style."},

    // The program's name: the caption of messages without a class.
    {5356, "Tarnwick"},

    // Main frame.
    {14063, "Quit Tarnwick?"},
    {14900,
     "%EThe manual %s is not in the program's folder. A copy can be downloaded from the Tarnwick "
     "web site, https://tarnwick.org/manuals/, and put beside the program."},
    // The demos.
    {15120, "%EThe demo file '%s' holds an instruction this program cannot play (%d at position %d)."},
    {15121, "%EThe demo file '%s' ends inside the instruction at position %d."},
    {15122, "%EThe demo cannot play in the schematic window: this program has no schematic editor to point at."},
    {17842, "Opens the User's Guide (UG.PDF) in the desktop's PDF viewer.\nUser's Guide"},
    {17843, "Opens the Reference Manual (RM.PDF) in the desktop's PDF viewer.\nReference Manual"},
    {12513, "Exit Tarnwick."},
    {17206, "Copies the visible part of the window to the clipboard as an image."},
    {17219, "Copies the part of the window inside the select box to the clipboard as an image."},
    {17222, "Copies the entire window to a file in WMF Placeable Format."},
    {17340, "E&xit\tAlt+F4"},

    // Prompts of the window system's commands (the system menu), by
    // 61184 + the command's second hex digit pair.
    {61184, "Changes the size of the window."},
    {61185, "Changes the position of the window."},
    {61186, "Reduces the window to an icon."},
    {61187, "Enlarges the window to its full size."},
    {61188, "Switches to the next document window."},
    {61189, "Switches to the previous document window."},
    {61190, "Closes the window, asking to save its changes."},
    {61202, "Restores the window to its normal size."},
    {61203, "Shows the list of running programs."},
    {18419, "Lets you review or edit new circuit properties, for example color, font, and numeric format."},

    // Status bar: prompts and the width templates of the main bar's panes.
    {17680, "The Status Bar"},
    {17888, "Wait"},
    {59143, "Clock"},
    {59144, "XXXXXXXXXXXXXXXXX"},
    {59145, "LnXXXXXX"},
    {59146, "    "},
    {59147, "100%"},

    // Prompts shared by ranges of command ids.
    {14573, "Lets you select an existing Performance window."},
    {14603, "Lets you select an existing 3D window."},
    {14652, "Lets you select an existing FFT window."},
    {17371, "Lets you select an existing Monte Carlo histogram."},
    {16008, "Displays voltage curves."},
    {16009, "Displays current curves."},
    {16011, "Displays power curves."},
    {16020, "Sets voltage as X-axis variable."},
    {16021, "Sets current as X-axis variable."},
    {16023, "Sets power as X-axis variable."},
    {19816, "User defined color"},

    // The main tool bars: each button's prompt, then its tool tip.
    {17892, "Tool bar"},
    {17927, "Component Palette."},
    {17541, "Toggles display of User palette 1."},
    {17542, "Toggles display of User palette 2."},
    {17543, "Toggles display of User palette 3."},
    {17544, "Toggles display of User palette 4."},
    {17545, "Toggles display of User palette 5."},
    {17546, "Toggles display of User palette 6."},
    {17547, "Toggles display of User palette 7."},
    {17548, "Toggles display of User palette 8."},
    {17549, "Toggles display of User palette 9."},
    {11400, "Creates a new circuit, text or library document.\nNew"},
    {57603, "Saves the active document.\nSave"},
    {12506, "Reloads the active document from its file, discarding changes.\nRevert"},
    {57607, "Prints the active document.\nPrint"},
    {57609, "Shows the active document as it will print.\nPrint Preview"},
    {57606, "Chooses the printer and its options.\nPrint Setup"},
    {57643, "Undoes the last edit.\nUndo"},
    {57644, "Redoes the last undone edit.\nRedo"},
    {57635, "Cuts the selection to the clipboard.\nCut"},
    {57634, "Copies the selection to the clipboard.\nCopy"},
    {57637, "Pastes the clipboard.\nPaste"},
    {57632, "Deletes the selection.\nClear"},
    {57642, "Selects everything.\nSelect All"},
    {18411, "Changes the program's preferences.\nPreferences"},
    {18410, "Changes the global simulation settings.\nGlobal Settings"},
    {57651, "Tiles the windows one above the other.\nTile Horizontal"},
    {57652, "Tiles the windows side by side.\nTile Vertical"},
    {57650, "Cascades the windows.\nCascade"},
    {17305, "Maximizes the active window.\nMaximize"},
    {17304, "Overlaps the circuit and its analysis windows.\nOverlap"},
    {17330, "Accesses the Calculator.\nCalculator"},
    {17314, "Automatically checks all model parameters of parts in the model library against standard limit values.\n"
            "Check Model Library Parameters"},
    {20600, "Lets you review or edit the model parameter limit values.\nModel Parameter Limits Editor"},
    {12913, "Copies the library models the circuit's parts use into the circuit's own text.\nRefresh Models"},
    {16071, "Opens the analysis limits.\nAnalysis Limits"},
    {18100, "Opens the stepping dialog.\nStepping"},
    {17177, "Opens the animation options.\nAnimate"},
    {18899, "Opens the optimizer.\nOptimize"},
    {17151, "Shows the analysis plot window.\nAnalysis Window"},
    {5400, "Opens the state variables editor.\nState Variables"},
    {17155, "Sets the Monte Carlo options.\nMonte Carlo Options"},
    {17154, "Adds a Monte Carlo histogram.\nAdd Histogram"},
    {17181, "Deletes a Monte Carlo histogram.\nDelete Histogram"},
    {14600, "Adds a 3D plot.\nAdd 3D Plot"},
    {14602, "Deletes a 3D plot.\nDelete 3D Plot"},
    {14570, "Adds a performance plot.\nAdd Performance Plot"},
    {14572, "Deletes a performance plot.\nDelete Performance Plot"},
    {24101, "Shows the analysis plots as thumbnails.\nThumbnails"},
    {18431, "Shows or hides the main tool bars.\nMain Tool Bar"},
    {17302, "Restores the default main tool bars.\nDefault Main Tool Bar"},
};

// Holds 199 characters and the terminator, so a longer table text is cut there. There is one such
// buffer for the whole program and nothing locks it: a pointer to it shows whatever was loaded
// last, and two threads must not load through it at once.
char msg_sharedBuffer[200];

}  // namespace

// Fills the string table in two steps, this file's rows and then the batch runner's. The loaders
// below give an empty text for any id that has not been registered yet, so this has to run before
// the first prompt or caption is read.
void RegisterShellBaseMessages() {
    // The count comes from the array itself, so a row can be added or removed without touching
    // this call. That works only while kShellMessages is a true array in this scope; through a
    // pointer the same division would no longer give the number of rows. The array has static
    // storage, so its rows and their literals stay valid for the whole run.
    RegisterMessages(kShellMessages, static_cast<int>(sizeof kShellMessages / sizeof kShellMessages[0]));
    // The batch runner keeps its rows in its own source and adds them itself. Calling it here
    // means that a console run, which needs no window, gets both sets from one call.
    RegisterBatchMessages();
}

// The number returned is the length of what now stands in the buffer, not of the table's text.
// Loading "Wait" with size 5 returns 4, while with size 4 the buffer holds "Wai" and the result is
// 3. A caller therefore cannot tell a cut text from a short one by the result, and 0 covers a
// missing text, an empty text and an unusable buffer alike.
int LoadStringText(char* buffer, int id, size_t size) {
    // With size 0 there is no room even for a terminator, so nothing is written and the buffer
    // keeps its old bytes. Without this test the strlen at the end could run over memory that was
    // never terminated.
    if (!buffer || size == 0) return 0;
    // The lookup yields null for an id that has no text, so the pointer must be tested before it
    // is used.
    const char* text = GetMessageText(id);
    // A missing text is copied as "" instead of being skipped. That overwrites whatever an earlier
    // load left in the buffer, so a caller that reuses one buffer for several ids cannot show the
    // previous id's text for a missing one.
    CopyTextBounded(buffer, text ? text : "", size);
    // Measured after the copy, so the cut is already counted. The cast loses nothing for
    // message-sized buffers.
    return static_cast<int>(std::strlen(buffer));
}

// Differs from LoadStringText in two ways: it marks the class prefix and it hands back the buffer,
// so the call can stand directly as an argument of another one. Callers that need the table's
// exact text, with its "%E" intact, have to use LoadStringText.
char* LoadMessageText(char* buffer, int id, size_t size) {
    // Gives the caller's pointer back even when nothing could be loaded. A null buffer thus comes
    // back as null, and a buffer of size 0 comes back untouched and perhaps without a terminator,
    // so its content must not be read.
    if (!buffer || size == 0) return buffer;
    // The returned length is not needed here. What matters is that the buffer is terminated from
    // now on, also for an unknown id, because the prefix test reads it next.
    LoadStringText(buffer, id, size);
    // To printf a leading "%E" is a floating-point conversion, so a text used as a format would
    // swallow its first argument there. With "#" in place of "%" the class letter stays readable
    // and the rest is unchanged: the row for id 14900 starts as "#EThe manual %s", its "%s" still
    // waiting for the manual's name. The second character is read only when the first is "%", so
    // an empty text never leads to a read past its terminator, and the length stays the same.
    if (buffer[0] == '%' && (buffer[1] == 'E' || buffer[1] == 'W')) buffer[0] = '#';
    // Only the first character can differ from the table's text. The class mark is still in front,
    // so a caller that shows the text has to skip two characters itself.
    return buffer;
}

// The sizeof sees the array and so passes its full 200 bytes; were the buffer turned into a
// pointer, it would pass the pointer's size and cut the texts to a few characters. Two calls
// within one expression return the same address, so printing two texts that way shows one of them
// twice. Copy the text, or use LoadMessageText with a buffer of its own, when it must outlast the
// next call.
const char* LoadMessageTextShared(int id) { return LoadMessageText(msg_sharedBuffer, id, sizeof msg_sharedBuffer); }
