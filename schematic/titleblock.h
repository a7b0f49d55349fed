// Title blocks and $-variables: the placeholders ("$name", "$date", "$page"
// ...) that title-block fields, printout headers and report titles carry,
// replaced when they are drawn or written; the title block box at the lower
// right of a schematic sheet; and the laying out of the three-part titles of
// reports.
//
// Variables match without regard to case; longer names are replaced before
// the shorter ones they begin with ("$pagename" before "$page", "$nameext"
// before "$name"). Any other word that begins with "$" stays as written.
#pragma once

#include <string>
#include <string_view>

#include "document/cirdoc.h"
#include "document/titlelines.h"
#include "platform/types.h"

class CDrawContext;
class SectionFile;
class TextFile;

// What "$sheet" and "$maxsheet" print with one title block per page.
constexpr const char* kTitleNoSheet = "n\\a";

// Field `index` (0-4) of the circuit's title block, expanded: "$pagename" (the
// name of page `page`, 1-based), SetPageVariables, then "$sheet" and
// "$maxsheet" (both "n\a" with one title block per page).
std::string ExpandTitleField(const CCirDoc& circuit, int index, int page, int maxPage, int sheet, int maxSheet,
                             const TitleVariables& values);

// The five fields expanded and stripped of trailing blanks, and the widest
// drawn width in the context's current font, fields 2 to 5 counting half
// (they are drawn in a font of half the height).
void MeasureTitleFields(const CCirDoc& circuit, CDrawContext& dc, std::string texts[5], int page, int maxPage,
                        int sheet, int maxSheet, const TitleVariables& values, int* widest);

// The program's factory title block: "$name", "$user $company", "", "$date",
// "Page $page of $maxpage", one title per printed sheet, no border, not shown.
void ResetDefaultTitleBlock();

// ---- the [Printer] section of the settings file -----------------------------------------

// The paper orientation of printouts, in the printer driver's codes.
constexpr int32_t kPrintPortrait = 1;
constexpr int32_t kPrintLandscape = 2;
int32_t& PrintOrientation();
// What the print and setup dialogs chose for the run of the program: the
// printer ("" for the system's default) and the paper, portrait measures.
// The orientation above is the one of these that the settings file keeps.
struct PrinterChoice {
    int32_t orientation = kPrintLandscape;
    std::string printer;
    double paperWidthMm = 215.9;  // US letter
    double paperHeightMm = 279.4;
};
PrinterChoice& ChosenPrinter();
// The factory title block and landscape paper (the settings' defaults step).
void ResetPrinterDefaults();

// The section in both directions: the program's default title block
// ("Field_1" ... "Field_5", "One Title", "Title_Block_Border", "Title_Block"),
// the orientation, and the header and footer of text printouts, which belong
// to the text printing and are handed in. Keys compare without case when
// read; a field number outside 1 to 5 and unknown keys are skipped.
int SerializeTitleBlock(SectionFile& file, std::string& header, std::string& footer);

// What a title block box is drawn with.
struct TitleBlockBox {
    platform::Rect sheet;  // the sheet it sits in (circuit units)
    int page = 1;          // 1-based
    int pageCount = 1;     // schematic pages
    int sheetNumber = 1;
    int sheetCount = 1;
    int boxColor = 0;    // colour index of the frame and lines
    int fillColor = 15;  // colour index of the box's fill; 74 none
    int textColor = 0;   // colour index of the texts
};
// The box at the sheet's lower right corner: as wide as the widest field plus
// "WWWWWW" (at most the sheet, at least a quarter of it) and three lines high;
// field 1 centred at the top in the circuit's "Title Block" font, fields 2 to
// 5 centred in the four half-height rows below in a font of half its height.
// The box's rectangle (empty when nothing was drawn).
platform::Rect DrawTitleBlockBox(CDrawContext& dc, const CCirDoc& circuit, const TitleBlockBox& box,
                                 const TitleVariables& values);
