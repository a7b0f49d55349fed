// The bill of materials report: the parts of a schematic grouped into lines
// of equal parts, written as a fixed-column text file (".BOM") and shown in a
// text window. Which columns appear, their order, format and the sort column
// are the document's BomSettings (document/bomsettings.h).
#pragma once

#include <string>
#include <vector>

#include "document/bomsettings.h"

class CCTDoc;
class CDoc;
struct SchematicObject;

namespace text {

// The parts a report lists, kept between reports while the dialog runs; the
// circuit is compiled again only when `expand` changed.
struct BomPartList {
    std::vector<SchematicObject*> parts;
    bool compiled = false;
    int compiledExpand = 0;
};

// Compiles the circuit for translation (with expansion when `expand`) unless
// the list is already compiled that way, and fills it with the circuit's
// components but the NULL, Blank and connector types. 0 or the compile's
// (reported) code; the list is then empty.
int BuildBomPartList(CCTDoc* document, int expand, BomPartList& list);
// Releases what the compile for the report left: compile arrays, run context.
void ReleaseBomCompile(CCTDoc* document, BomPartList& list);

// The report title of a column; for user columns the attribute name.
std::string BomColumnTitle(const document::BomSettings& settings, int column);
// The attribute id whose text is the part's Value.
int BomValueAttribute(const SchematicObject* part);
// Whether `other` belongs on the line that `first` opened.
bool IsSameBomGroup(const document::BomSettings& settings, const SchematicObject* first,
                    const SchematicObject* other);
// Sorts the parts by the settings' sort column (stable: equal keys keep the
// list's order).
void SortBomParts(const document::BomSettings& settings, std::vector<SchematicObject*>& parts);
// One cell: the text aligned in the column's width, then one blank.
std::string FormatBomCell(const document::BomColumn& column, const std::string& text);
// A number cell: the column's digits, fewer when the number does not fit, the
// exponent form when even no decimals fit.
std::string WriteBomNumber(const document::BomColumn& column, double value);
// The width a user column needs: its longest value or title, at most 30.
int BomUserColumnWidth(const document::BomSettings& settings, const std::vector<SchematicObject*>& parts,
                       int column);
// A part's attribute text read as a number (an empty text is 0).
double BomNumberOf(const char* text);

// The report's second and third header lines.
struct BomHeader {
    std::string fileName;
    std::string company;
    std::string user;
    std::string stamp;  // the date and time stamp, "" when off
};
// The whole report for the parts. Fixes the user columns of the settings
// first (a "<None>" name becomes empty, shown exactly when named, a width
// below 1 fitted to the values).
std::string FormatBomReport(CCTDoc* document, document::BomSettings& settings,
                            const std::vector<SchematicObject*>& parts, const BomHeader& header);

// One report run of the dialog: its output path, the part list it keeps and
// the report window it opened.
struct BomReportJob {
    std::string path;
    BomPartList list;
    CDoc* reportWindow = nullptr;
};
// Builds the list, writes the report of the document's settings to the job's
// path (beside a temporary file, then renamed) and shows it maximised. 0 or a
// reported code (nothing written).
int WriteBomReport(CCTDoc* document, BomReportJob& job);
// Closes the job's report window, when it has one.
void CloseBomReportWindow(BomReportJob& job);

}  // namespace text
