// The Path dialog: a static timing view of a circuit's digital part. It
// compiles the circuit without running it and lists every chain of gates
// from the stimuli, flip-flops and latches (or from one chosen part, or
// between two chosen parts) with the summed delays of the chain's last
// output rising (LH) and falling (HL). Modeless, one at a time; while it is
// open the compiled circuit stays in memory and no analysis can start.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"
#include "platform/types.h"

namespace platform {
struct PrintSettings;
}

class CCTDoc;
struct SchematicObject;

constexpr int kCmdShowAllPaths = 17440;  // Options > Show All Paths

enum PathDialogId : int {
    kIdPathList = 1446,
    kIdPathClose = 23,
    kIdPathColor = 31,
    kIdPathPrint = 200,
    kIdPathHelp = 9,
};

// Brings an open Path dialog to the top, or compiles `document` and opens
// one: with `from` empty every path of the circuit, else the paths from the
// part of that name, cut at the part `to` names when it is not empty. A
// failing compilation is reported and no dialog opens. 0, or the compiler's
// result.
int OpenPathDialog(CCTDoc* document, const std::string& from = {}, const std::string& to = {});
// The same from placed parts (the path click modes of a schematic): a part
// that is no digital device of the compiled circuit gives an empty list.
int OpenPathDialog(CCTDoc* document, SchematicObject* from, SchematicObject* to);
// Lets the schematic's path click modes open the dialog (start-up).
void InstallPathDialog();
void ClosePathDialog();
bool PathDialogOpen();

// The list as shown (tests, and the user's view of the dialog): rows and
// their cells, columns 0 No., 1 Path, 2 LH-Delay, 3 HL-Delay.
int PathRowCount();
std::string PathCellText(int row, int column);
// What keeps the open dialog from reading well, its size as the user drags
// it and where its controls then stand (tests).
std::vector<std::string> PathDialogLayoutFaults();
void ResizePathDialog(int width, int height);
platform::Rect PathDialogControlRect(int id);

// Selects a row of the list as the user does: its path is shown on the
// schematic, and what the path shown before lit goes out.
void SelectPathRow(int row);
// Color...: asks for the circuit's "Digital Path" colour and shows the
// selected path in it; false when cancelled or not a schematic.
bool PickPathColor();

// Prints the dialog's list (Print): on the default printer, or, on a machine
// without one, into "<circuit>-paths.pdf" beside the circuit. True when the
// job ended well; nothing is printed for an empty list.
bool PrintPathDialogList();

// One row of the list: No., Path, LH-Delay, HL-Delay.
using PathRow = std::array<std::string, 4>;
// Prints rows under a page header ("Page 1   deck.cir" and the column
// titles) on every page; a path wider than its column wraps at blanks onto
// the next lines. False when the job could not start or a page failed.
bool PrintPathRows(const std::vector<PathRow>& rows, const platform::PrintSettings& settings,
                   const std::string& fileName);
// The pieces a path text is printed in for a column `width` wide, measured
// by `measure`: the whole text when it fits (or width is 0), else pieces cut
// before blanks, a word wider than the column cut where it overflows.
std::vector<std::string> WrapPathText(const std::string& text, int width,
                                      const std::function<int(std::string_view)>& measure);
