// The $-variables of printed and written texts and the three-part titles of
// reports (left, centre and right texts, each of lines broken at the two
// characters backslash and n): what the numeric output and the other reports
// of an analysis head their text with, and what the schematic's title block
// and the text printouts expand their own texts by.
//
// Variables match without regard to case; longer names are replaced before
// the shorter ones they begin with ("$nameext" before "$name"). Any other
// word that begins with "$" stays as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TextFile;

// What `$TW` stands for.
constexpr const char* kTitleProductText = "Tarnwick 8.0.1.0";

// Replaces every occurrence of the token (found without case) by the value.
// The scan goes on after each inserted value, so a value that contains the
// token is not expanded again. True when anything was replaced.
bool ReplaceAllNoCase(std::string& text, std::string_view token, std::string_view value);

// The values behind the variables that do not depend on the page.
struct TitleVariables {
    std::string fileName;  // with its extension, without folder
    std::string date;      // the locale's short date
    std::string time;      // the locale's time
    std::string user;
    std::string company;
};
// The values of now: the locale's date and time, the profile's user and
// company, and the file name (a folder in it is dropped).
TitleVariables CurrentTitleVariables(const char* fileName);

// `$TW`, "$date", "$time", "$user", "$company", "$nameext", "$name".
void SetTitleVariables(std::string& text, const TitleVariables& values);
// "$page", "$maxpage", then SetTitleVariables.
void SetPageVariables(std::string& text, int page, int maxPage, const TitleVariables& values);

// A report title text expanded: "$analysis" (as "Monte Carlo <name>" when
// monteCarlo), then SetTitleVariables.
std::string ExpandTitleLine(const char* text, const char* analysisName, bool monteCarlo, const TitleVariables& values);

// Line n (0-based; lines break at the two characters backslash and n) of the
// three texts laid out in `width` columns: the left text from column 0, the
// centre one centred, the right one ending in the last column; later texts
// overwrite earlier ones; trailing blanks trimmed. False when no text has a
// line n.
bool LayoutTitleLine(std::string& out, int width, int n, const std::string texts[3]);

// The lines of a report title, without their line ends: the three texts
// expanded and laid out `width` columns wide; framed: between two rows of
// asterisks, each line "*** <line> ***" exactly `width` wide.
std::vector<std::string> TitleLinesText(const std::string texts[3], int width, bool framed, const char* analysisName,
                                        bool monteCarlo, const TitleVariables& values);
// The same lines written to the file. The last title line's result, or 0.
int WriteTitleLines(TextFile& file, const std::string texts[3], int width, bool framed, const char* analysisName,
                    bool monteCarlo, const TitleVariables& values);
