/*
 * Turns the parts of a schematic into a fixed-column text report and shows it in a text window.
 * WriteBomReport drives the work: BuildBomPartList compiles the circuit and collects the parts,
 * FormatBomReport settles the user columns, sorts, groups and prints them, and the text then
 * replaces the file at the job's path. IsSameBomGroup decides what shares a line, both for
 * printing and for the sorts by quantity or total. The part pointers belong to the document, and
 * the compile is kept in the BomPartList between reports, so ReleaseBomCompile has to follow the
 * last one.
 */
#include "text/bom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "compiler/driver.h"
#include "compiler/scanner.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "text/textdoc.h"

using namespace document;

namespace text {

namespace {

// Indexed by column number. The four empty titles are the user columns, which BomColumnTitle names
// after their attribute.
const char* const bom_Titles[kBomColumnCount] = {"Type",       "Value",     "Qty.",       "Unit Power",
                                                 "Total Power", "Unit Cost", "Total Cost", "",
                                                 "",           "",          "",           "Parts"};

// Gives 0 for a missing part or definition, so callers can pass the result on to GetComponentType
// and test the row.
int bom_Type(const SchematicObject* part) { return part && part->definition ? part->definition->type : 0; }

const char* bom_TypeName(const SchematicObject* part) {
    const ComponentType* row = GetComponentType(bom_Type(part));
    return row ? row->name : "";
}

bool bom_IsUser(int column) { return column >= kBomUser1 && column <= kBomUser4; }

// Valid for the user columns alone: the index is not checked here, so callers test bom_IsUser
// first or loop over that range.
const std::string& bom_UserName(const BomSettings& s, int column) { return s.userAttribute[column - kBomUser1]; }

const char* bom_UserText(const BomSettings& s, const SchematicObject* part, int column) {
    return GetAttributeText(part, bom_UserName(s, column).c_str());
}

// The format takes a width and a precision before the text, so one call both pads and cuts:
// "%-*.*s " with 5 and 5 turns "Resistor" into "Resis" and a blank.
std::string bom_Printf(const char* format, int width, int precision, const char* text) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, width, precision, text);
    return buffer;
}

// The scratch keys of the count and sum sorts: one per part, what its whole
// line adds up to.
std::vector<double> bom_GroupKeys(const BomSettings& s, const std::vector<SchematicObject*>& parts, int column) {
    // Compares each part with the whole list, itself included, so all members of a line get the
    // same key and stay comparable as a block. Three equal resistors and one capacitor give the
    // quantity keys 3, 3, 3 and 1. The cost grows with the square of the part count.
    std::vector<double> keys(parts.size(), 0.0);
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t j = 0; j < parts.size(); ++j) {
            if (!IsSameBomGroup(s, parts[i], parts[j])) continue;
            if (column == kBomQty)
                keys[i] += 1;
            else
                keys[i] += BomNumberOf(GetAttributeText(parts[j], column == kBomTotalPower ? kAttrPower : kAttrCost));
        }
    }
    return keys;
}

}  // namespace

// Attribute texts go through the numeric field evaluator. A text that does not evaluate counts as
// 0, so one bad entry does not spoil a sum or a sort.
double BomNumberOf(const char* text) {
    if (!text || !text[0]) return 0.0;
    int error = 0;
    const double value = NumericFields().EvaluateNumericText(text, &error, true);
    return error ? 0.0 : value;
}

int BuildBomPartList(CCTDoc* document, int expand, BomPartList& list) {
    // Emptied before anything can fail, so a caller that gets an error code never sees parts of an
    // earlier run.
    list.parts.clear();
    if (!document) return 0;
    // A compile is reused as long as it was made with the same expand value.
    if (!list.compiled || list.compiledExpand != expand) {
        // What the last compile built goes before the next one.
        if (list.compiled) ClearCompileArrays(document, 1023);
        // Stays false if the compile below fails, so the next call compiles again instead of using
        // a half-built state.
        list.compiled = false;
        const int flags = expand ? kTranslateModels | kTranslateExpand | kTranslateFull : 0;
        if (const int rc = CompileCircuitForTranslation(document, nullptr, flags)) return rc;
        list.compiled = true;
        list.compiledExpand = expand;
    }
    // The walk is repeated even when the compile is reused, so the list follows the objects the
    // document holds now.
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        // The definition has to be tested here because its type is read on the next line.
        if (item->type < 0 || !part->IsComponent() || !part->definition) continue;
        const int type = part->definition->type;
        const ComponentType* row = GetComponentType(type);
        if (!row || type == kTypeNull || type == kTypeBlank || row->classCode == kClassConnector) continue;
        list.parts.push_back(part);
    }
    return 0;
}

void ReleaseBomCompile(CCTDoc* document, BomPartList& list) {
    list.parts.clear();
    // The compile arrays are the document's, so without a document there is nothing to clear; the
    // flag is reset either way.
    if (list.compiled && document) ClearCompileArrays(document, 1023);
    list.compiled = false;
    ClearRunContext();
}

std::string BomColumnTitle(const BomSettings& settings, int column) {
    if (bom_IsUser(column)) return bom_UserName(settings, column);
    return column >= 0 && column < kBomColumnCount ? bom_Titles[column] : "";
}

// The attribute depends on the kind of part: the file for a macro, the name for a subcircuit, the
// value for types without a model and for digital passives, the timing model for digital
// primitives, and the model for the rest. Macro and subcircuit are tested first, so their rows'
// model type does not matter.
int BomValueAttribute(const SchematicObject* part) {
    const int type = bom_Type(part);
    const ComponentType* row = GetComponentType(type);
    if (!row) return kAttrValue;
    int id = kAttrModel;
    if (type == kTypeMacro)
        id = kAttrFile;
    else if (type == kTypeSubckt)
        id = kAttrName;
    else if (row->modelType < 0 || (row->digitalFlags & kDigPassiveValue))
        id = kAttrValue;
    else if (row->digital == kDigitalPrimitive)
        id = kAttrTimingModel;
    // A part may lack the chosen attribute; its type's first attribute id is used then, or the
    // second when the first is 0.
    if (FindAttribute(part, id)) return id;
    return row->attributeIds[0] ? row->attributeIds[0] : row->attributeIds[1];
}

// Compares texts without regard to case, not values: "1K" and "1k" share a line, "1k" and "1000"
// do not. A hidden standard column does not separate parts, so with Type, Value and the unit
// columns hidden and no user column named, everything falls on one line.
bool IsSameBomGroup(const BomSettings& s, const SchematicObject* first, const SchematicObject* other) {
    if (s.columns[kBomType].show && bom_Type(first) != bom_Type(other)) return false;
    if (s.columns[kBomValue].show) {
        // The attribute id is chosen from the first part and used for both, so the comparison is
        // between texts of the same attribute.
        const int id = BomValueAttribute(first);
        if (strcasecmp(GetAttributeText(first, id), GetAttributeText(other, id))) return false;
    }
    if (s.columns[kBomUnitCost].show && strcasecmp(GetAttributeText(first, kAttrCost), GetAttributeText(other, kAttrCost)))
        return false;
    if (s.columns[kBomUnitPower].show &&
        strcasecmp(GetAttributeText(first, kAttrPower), GetAttributeText(other, kAttrPower)))
        return false;
    // Parts that differ in a user column's attribute never share a line,
    // whether the column is printed or not.
    for (int c = kBomUser1; c <= kBomUser4; ++c) {
        // An empty name marks an unused user column, which must not take part in the comparison.
        if (bom_UserName(s, c).empty()) continue;
        if (strcasecmp(bom_UserText(s, first, c), bom_UserText(s, other, c))) return false;
    }
    return true;
}

// The order decides more than the sequence of lines: FormatBomReport lets the first part of a
// group in this order open its line.
void SortBomParts(const BomSettings& s, std::vector<SchematicObject*>& parts) {
    const int column = s.sortKey - kBomSortFirst;
    // These three columns sort by what the whole line adds up to, which no single part holds, so
    // the keys are worked out before sorting.
    if (column == kBomQty || column == kBomTotalPower || column == kBomTotalCost) {
        const std::vector<double> keys = bom_GroupKeys(s, parts, column);
        // Positions are sorted rather than the parts, because the keys match the original order.
        // Keys 3, 1, 3 give the positions 1, 0, 2, and the two equal ones keep their order.
        std::vector<size_t> index(parts.size());
        for (size_t i = 0; i < index.size(); ++i) index[i] = i;
        std::stable_sort(index.begin(), index.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
        std::vector<SchematicObject*> sorted;
        sorted.reserve(parts.size());
        for (size_t i : index) sorted.push_back(parts[i]);
        parts.swap(sorted);
        return;
    }
    auto byText = [](const char* a, const char* b) { return strcasecmp(a, b) < 0; };
    // Compares evaluated values, so "9" comes before "10", which a text comparison would reverse.
    auto byNumber = [](const char* a, const char* b) { return BomNumberOf(a) < BomNumberOf(b); };
    std::stable_sort(parts.begin(), parts.end(), [&](const SchematicObject* a, const SchematicObject* b) {
        switch (column) {
        case kBomType: return byText(bom_TypeName(a), bom_TypeName(b));
        case kBomValue:
            return byText(GetAttributeText(a, BomValueAttribute(a)), GetAttributeText(b, BomValueAttribute(b)));
        case kBomUnitPower: return byNumber(GetAttributeText(a, kAttrPower), GetAttributeText(b, kAttrPower));
        case kBomUnitCost: return byNumber(GetAttributeText(a, kAttrCost), GetAttributeText(b, kAttrCost));
        default:
            // A key that names no sortable column makes all parts equal, and the stable sort then
            // leaves the list as it was.
            if (!bom_IsUser(column)) return false;
            if (s.columns[column].type == kBomTypeNumber)
                return byNumber(bom_UserText(s, a, column), bom_UserText(s, b, column));
            return byText(bom_UserText(s, a, column), bom_UserText(s, b, column));
        }
    });
}

std::string FormatBomCell(const BomColumn& column, const std::string& text) {
    const int width = std::max(column.width, 0);
    if (column.alignment == kBomAlignLeft) return bom_Printf("%-*.*s ", width, width, text.c_str());
    if (column.alignment == kBomAlignCenter) {
        // The text is cut to the width first, so the blanks on both sides cannot become negative.
        // An odd blank goes to the right: four characters in a width of 7 get one blank before and
        // two after, then the separating blank.
        const std::string cut = text.substr(0, static_cast<size_t>(width));
        const int length = static_cast<int>(cut.size());
        const int before = (width - length) / 2;
        return std::string(static_cast<size_t>(before), ' ') + cut +
               std::string(static_cast<size_t>(width - before - length), ' ') + " ";
    }
    // Any alignment other than left or center is printed right-aligned.
    return bom_Printf("%*.*s ", width, width, text.c_str());
}

// Prints with the column's digits first and gives up decimals for the characters that are too
// many. With width 6 and 3 digits, 1234.5 gives "1234.500", two too long, so one digit is left and
// "1234.5" is printed.
std::string WriteBomNumber(const BomColumn& column, double value) {
    const int width = std::max(column.width, 0);
    char buffer[512];
    int length = std::snprintf(buffer, sizeof buffer, "%*.*f", width, std::max(column.digits, 0), value);
    if (length > width) {
        const int digits = column.digits - (length - width);
        // At -1 the number can still fit, because dropping the last decimal drops the point as
        // well: 123.45 with 2 digits in a width of 3 gives -1 and prints "123".
        if (digits < -1) {
            // Too large even without decimals: the exponent form fills the width.
            const int precision = std::max(width - (value < 0 ? 8 : 7), 0);
            std::snprintf(buffer, sizeof buffer, "%*.*e", width, precision, value);
        } else {
            std::snprintf(buffer, sizeof buffer, "%*.*f", width, std::max(digits, 0), value);
        }
    }
    // The blanks that the number format padded with are removed, so that FormatBomCell can apply
    // the column's own alignment.
    std::string text = buffer;
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    return FormatBomCell(column, text);
}

int BomUserColumnWidth(const BomSettings& s, const std::vector<SchematicObject*>& parts, int column) {
    size_t longest = BomColumnTitle(s, column).size();
    if (bom_IsUser(column) && !bom_UserName(s, column).empty())
        for (const SchematicObject* part : parts) longest = std::max(longest, std::strlen(bom_UserText(s, part, column)));
    // The limit keeps one long attribute text from stretching the column; FormatBomCell cuts what
    // is longer.
    return static_cast<int>(std::min<size_t>(longest, 30));
}

std::string FormatBomReport(CCTDoc* document, BomSettings& s, const std::vector<SchematicObject*>& input,
                            const BomHeader& header) {
    // Has to come before sorting and grouping, since both read the user names, and before
    // measuring, since a "<None>" name would otherwise be looked up as an attribute. The settings
    // passed in are changed for good, here the document's own.
    for (int c = kBomUser1; c <= kBomUser4; ++c) {
        std::string& name = s.userAttribute[c - kBomUser1];
        if (name == "<None>") name.clear();
        s.columns[c].show = name.empty() ? 0 : 1;
        if (s.columns[c].width < 1) s.columns[c].width = BomUserColumnWidth(s, input, c);
    }
    // A copy, so the caller's list keeps its order for the next report.
    std::vector<SchematicObject*> parts = input;
    SortBomParts(s, parts);
    std::string out = "Bill of Materials\n";
    out += header.fileName + " " + header.company + " " + header.user + "\n";
    if (!header.stamp.empty()) out += header.stamp + "\n";
    out += "\n";

    const BomColumn& partsColumn = s.columns[kBomParts];
    const bool partsShown = partsColumn.show != 0;
    int indent = 6;  // where the Parts column starts
    out += bom_Printf("%*.*s ", 5, 5, "Item");
    for (int j = 0; j < kBomOrderedCount; ++j) {
        const int c = s.order[j];
        // The same test stands in the loops for the titles, the lines and the totals; they have to
        // agree, or the cells no longer stand under their titles.
        if (c < 0 || c >= kBomOrderedCount || !s.columns[c].show) continue;
        out += FormatBomCell(s.columns[c], BomColumnTitle(s, c));
        // Each shown column takes its width and the blank after it: columns of 10 and 6 put the
        // Parts column at 6 + 11 + 7 = 24.
        indent += s.columns[c].width + 1;
    }
    if (partsShown) out += FormatBomCell(partsColumn, "Parts");
    out += "\n";

    // Expanded macros and subcircuits are listed by their parts instead.
    if (s.expand)
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [](const SchematicObject* p) {
                                       return bom_Type(p) == kTypeMacro || bom_Type(p) == kTypeSubckt;
                                   }),
                    parts.end());

    // Marks parts already printed, so each part is counted on one line even when the members of a
    // group lie apart in the sorted list.
    std::vector<bool> used(parts.size(), false);
    double totalCount = 0, totalPower = 0, totalCost = 0;
    int lineNumber = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (used[i]) continue;
        const SchematicObject* first = parts[i];
        const SchematicObject* last = first;
        int count = 0;
        double powerSum = 0, costSum = 0;
        std::vector<std::string> names;
        // Starting at i is enough, because all earlier parts are used by then; part i matches
        // itself, so a line has at least one member.
        for (size_t k = i; k < parts.size(); ++k) {
            if (used[k] || !IsSameBomGroup(s, first, parts[k])) continue;
            used[k] = true;
            last = parts[k];
            ++count;
            powerSum += BomNumberOf(GetAttributeText(last, kAttrPower));
            costSum += BomNumberOf(GetAttributeText(last, kAttrCost));
            char* qualified = document ? GetQualifiedPartName(document, last) : nullptr;
            // The name is copied into the vector before the qualified string is freed. Without a
            // qualified name the part's own name attribute is used.
            names.push_back(qualified && qualified[0] ? qualified : GetAttributeText(last, kAttrPart));
            FreeString(&qualified);
        }
        totalCount += count;
        totalPower += powerSum;
        totalCost += costSum;
        char number[32];
        std::snprintf(number, sizeof number, "%5d ", ++lineNumber);
        out += number;
        for (int j = 0; j < kBomOrderedCount; ++j) {
            const int c = s.order[j];
            if (c < 0 || c >= kBomOrderedCount || !s.columns[c].show) continue;
            const BomColumn& col = s.columns[c];
            switch (c) {
            case kBomType: out += FormatBomCell(col, bom_TypeName(first)); break;
            case kBomValue: out += FormatBomCell(col, GetAttributeText(first, BomValueAttribute(first))); break;
            case kBomQty: out += WriteBomNumber(col, count); break;
            // The last member stands for the group: while this column is shown, IsSameBomGroup
            // lets parts share a line only if their power texts are equal. The unit cost works the
            // same way.
            case kBomUnitPower: out += WriteBomNumber(col, BomNumberOf(GetAttributeText(last, kAttrPower))); break;
            case kBomTotalPower: out += WriteBomNumber(col, powerSum); break;
            case kBomUnitCost: out += WriteBomNumber(col, BomNumberOf(GetAttributeText(last, kAttrCost))); break;
            case kBomTotalCost: out += WriteBomNumber(col, costSum); break;
            default:
                // What reaches this branch is a user column. As a number its text is evaluated and
                // printed with the column's digits, as text it is printed as it stands.
                if (col.type == kBomTypeNumber)
                    out += WriteBomNumber(col, BomNumberOf(bom_UserText(s, first, c)));
                else
                    out += FormatBomCell(col, bom_UserText(s, first, c));
                break;
            }
        }
        if (partsShown) {
            // The names fold at the column's width; a continuation starts
            // under the Parts column. A single name longer than the width
            // stands alone on its line, whole.
            const size_t width = static_cast<size_t>(std::max(partsColumn.width, 0));
            // Widens the column to the text where needed, because FormatBomCell would cut a long
            // name.
            auto cell = [&partsColumn](const std::string& t) {
                BomColumn wide = partsColumn;
                wide.width = std::max(partsColumn.width, static_cast<int>(t.size()));
                return FormatBomCell(wide, t);
            };
            std::string run;
            for (size_t n = 0; n < names.size(); ++n) {
                if (n > 0) {
                    // A comma that no longer fits moves to the next line: at width 5 "R1,R2" is
                    // full, so the next line starts with ",R10".
                    if (!run.empty() && run.size() + 1 > width) {
                        out += cell(run) + "\n" + std::string(static_cast<size_t>(indent), ' ');
                        run.clear();
                    }
                    run += ",";
                }
                // Folds before the name that would pass the width. At width 8, "R1,R2," holds 6
                // characters and R10 would make 9, so R10 opens the next line. An empty run never
                // folds, which leaves a name that is too long on a line of its own.
                if (!run.empty() && run.size() + names[n].size() > width) {
                    out += cell(run) + "\n" + std::string(static_cast<size_t>(indent), ' ');
                    run.clear();
                }
                run += names[n];
            }
            out += cell(run);
        }
        out += "\n";
    }

    // "Total " is six characters wide like the line numbers, so the sums fall under their columns.
    out += "\nTotal ";
    for (int j = 0; j < kBomOrderedCount; ++j) {
        const int c = s.order[j];
        if (c < 0 || c >= kBomOrderedCount || !s.columns[c].show) continue;
        const BomColumn& col = s.columns[c];
        // Three columns have a sum; the others print blanks of their width to keep the sums in
        // place.
        if (c == kBomQty)
            out += WriteBomNumber(col, totalCount);
        else if (c == kBomTotalPower)
            out += WriteBomNumber(col, totalPower);
        else if (c == kBomTotalCost)
            out += WriteBomNumber(col, totalCost);
        else
            out += bom_Printf("%*.*s ", std::max(col.width, 0), std::max(col.width, 0), "");
    }
    out += "\n";
    return out;
}

void CloseBomReportWindow(BomReportJob& job) {
    if (!job.reportWindow) return;
    // The user may have closed it already: only a document still listed is closed.
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
        // The kept pointer is compared but not followed, since its document may be gone.
        if (d != job.reportWindow) continue;
        d->OnCloseDocument();
        // Leaves the loop at once, so it does not step on from a document that was just closed.
        break;
    }
    job.reportWindow = nullptr;
}

int WriteBomReport(CCTDoc* document, BomReportJob& job) {
    if (!document) return 0;
    BusyCursor busy;
    BomSettings& s = document->bomSettings;
    // The settings are used by reference, so the user columns that FormatBomReport fixes are kept
    // in the document.
    if (const int rc = BuildBomPartList(document, s.expand, job.list)) return rc;
    // The window is kept when it is still open and shows the job's path. If the path changed it is
    // closed, and if the user closed it already the stale pointer is cleared.
    if (job.reportWindow) {
        bool samePath = false;
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (d == job.reportWindow) samePath = job.path == d->PathName();
        if (!samePath) CloseBomReportWindow(job);
    }
    BomHeader header;
    header.fileName = document->fileName;
    // A std::string must not be built from a null pointer, hence the test on both names.
    header.company = CompanyName() ? CompanyName() : "";
    header.user = UserName() ? UserName() : "";
    char stamp[200];
    header.stamp = FormatDateTimeStamp(stamp, true, sizeof stamp);
    TextFile file;
    if (const int rc = file.CreateReplacing(job.path.c_str())) {
        Reporter().Report(Message(rc).Args(job.path.c_str()));
        // Tells the caller that the failure has been shown, so it is not reported twice.
        return kResultShown;
    }
    const std::string report = FormatBomReport(document, s, job.list.parts, header);
    file.PutText(report.c_str());
    // One test after the writing covers the whole text. The error code is saved before Discard,
    // and the unfinished file is dropped instead of shown.
    if (file.error) {
        const int rc = file.error;
        file.Discard();
        Reporter().Report(Message(rc).Args(job.path.c_str()));
        return kResultShown;
    }
    CDoc* shown = CloseAndShow(file, true, job.reportWindow == nullptr);
    // A null result leaves the window that the job already had.
    if (shown) job.reportWindow = shown;
    return 0;
}

}  // namespace text
