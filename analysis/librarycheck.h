// The library check: every model of every library the circuits search
// (the master library and the files it names) compared with the parameter
// limits, the findings written to a plain text report in the home folder.
#pragma once

class CCTDoc;
class TextFile;

namespace analysis {

constexpr const char kLibraryCheckReportName[] = "Sanity.doc";

// Checks one library file into the report: a "File:<path>" line, then for a
// binary library a line per unnamed model and per value outside its limits;
// for a text library the same for each .MODEL outside .SUBCKT blocks, and
// the messages of statements that do not read. `checkDocument` is the
// windowless circuit the text models are read into (left without models).
void CheckModelLibraries(CCTDoc* checkDocument, const char* path, TextFile& report);

// Writes the report of every library file a new circuit would search to
// `reportPath` (which is left open for writing in the report log of the
// analysis logs; the caller closes it, showing or not). Messages reported
// meanwhile go into the report. Leaves no document or compile data behind.
// 0, or the code of a report that could not be created (reported).
int RunLibraryCheck(const char* reportPath);

}  // namespace analysis
