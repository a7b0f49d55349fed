/*
 * Writes reported messages into two text files, the sensitivity log and the parameter check
 * report, or passes them to the batch log or numeric output, and reads the older flat settings
 * records. One AnalysisMessageLogs object, reached through AnalysisLogs, holds both files and the
 * current input variable. A log has to be opened before lines reach it; the line writers do
 * nothing while it is closed. InstallAnalysisLogs hands this object and the records reader to the
 * rest of the program.
 */
#include "analysis/logs.h"

#include <cstdlib>
#include <string>

#include "analysis/globalsettings.h"
#include "analysis/kinddescriptor.h"
#include "analysis/numout.h"
#include "analysis/start.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "document/cirdoc.h"
#include "shell/batchlog.h"
#include "shell/document.h"

namespace {

const char* lg_Text(const char* text) { return text ? text : ""; }

std::string lg_Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string SensitivityLogText(const char* text) {
    std::string out;
    const std::string in = lg_Text(text);
    size_t start = 0;
    while (start < in.size()) {
        size_t end = in.find('\n', start);
        const bool last = end == std::string::npos;
        // The last line has no break to find, so its end is the text's end and no break is copied
        // after it.
        if (last) end = in.size();
        // A "File:" line after a line break names where the message came from.
        const bool fileLine = start > 0 && in.compare(start, 5, "File:") == 0;
        // "Bad value\nFile: a\nStop" becomes "Bad value\nStop". The very first line is kept even
        // when it begins with "File:", because start is still 0 there.
        if (!fileLine) out.append(in, start, end - start + (last ? 0 : 1));
        start = end + 1;
    }
    // Dropping a "File:" line at the end leaves the break of the line before it; one such break is
    // removed, since the caller adds its own.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void AnalysisMessageLogs::WriteSensitivityLogLine(const char* caption, const char* text) {
    if (!sensitivity_.IsWriting()) return;
    const std::string body = SensitivityLogText(text);
    if (CurrentRunContext().circuitDocument)
        sensitivity_.Printf("%s.%s: %s, %s\n", inputName_.c_str(), inputParameter_.c_str(), lg_Text(caption),
                            body.c_str());
    else
        sensitivity_.Printf("%s, %s\n", lg_Text(caption), body.c_str());
}

bool AnalysisMessageLogs::WriteNumericOutputMessage(platform::Window*, const char* caption, const char* text) {
    // In batch mode the message counts as handled whatever the logs do, so the result is true;
    // otherwise the routing decides.
    if (BatchMode()) {
        CDoc* circuit = CurrentRunContext().circuitDocument;
        LogBatchMessage(circuit ? circuit->PathName() : nullptr, lg_Text(caption), lg_Text(text));
        const int kind = RunningAnalysisKind();
        // Kinds without a plot window get no descriptor, and then the line naming the analysis is
        // left out.
        const analysis::AnalysisKindDescriptor* descriptor =
            HasPlotWindow(kind) ? analysis::FindAnalysisKind(kind) : nullptr;
        if (FILE* log = BatchLog(); log && descriptor)
            std::fprintf(log, "\t%s analysis\r\n", descriptor->Facts().name);
        return true;
    }
    return RouteMessageToNumericOutput(caption, text);
}

void AnalysisMessageLogs::WriteParameterCheckLine(const char* line) {
    // The line goes in as an argument, not as the format, so a percent sign in it is written as it
    // stands.
    if (parameterCheck_.IsWriting()) parameterCheck_.Printf("%s", lg_Text(line));
}

int AnalysisMessageLogs::OpenSensitivityLog(const std::string& path) {
    // A log still open is closed first, and the result code of that close is not passed on; the
    // returned code is the new file's.
    if (sensitivity_.IsWriting()) sensitivity_.Close();
    return sensitivity_.CreateReplacing(path.c_str());
}

void AnalysisMessageLogs::SetSensitivityInput(const std::string& name, const std::string& parameter) {
    inputName_ = name;
    inputParameter_ = parameter;
}

int AnalysisMessageLogs::CloseSensitivityLog() {
    // The input variable is forgotten even when no log is open, so a later log does not start with
    // an old name.
    inputName_.clear();
    inputParameter_.clear();
    return sensitivity_.IsWriting() ? sensitivity_.Close() : 0;
}

int AnalysisMessageLogs::OpenParameterCheckReport(const std::string& path) {
    if (parameterCheck_.IsWriting()) parameterCheck_.Close();
    return parameterCheck_.CreateReplacing(path.c_str());
}

int AnalysisMessageLogs::CloseParameterCheckReport() {
    return parameterCheck_.IsWriting() ? parameterCheck_.Close() : 0;
}

AnalysisMessageLogs& AnalysisLogs() {
    static AnalysisMessageLogs logs;
    return logs;
}

int AnalysisFlatLayoutRecords::ReadOldGlobalSettings(TextFile& file) {
    // The order of reads is the record order of the file. A failed read returns at once, before
    // ApplyGlobalSettings, though values read up to then are already in the preferences.
    int rc = ::ReadOldGlobalSettings(file);
    if (rc) return rc;
    char line[256];
    if ((rc = file.ReadRawLine(line, sizeof line))) return rc;
    ParseFormatSpec(&Prefs().tagFormat, lg_Trim(line).c_str());
    if ((rc = file.ReadRawLine(line, sizeof line))) return rc;
    ParseFormatSpec(&Prefs().nodeVoltageFormat, lg_Trim(line).c_str());
    if ((rc = file.ReadRawLine(line, sizeof line))) return rc;
    Prefs().nodeRecalc = std::atoi(lg_Trim(line).c_str());
    ApplyGlobalSettings(true);
    return 0;
}

void AnalysisFlatLayoutRecords::SetTitleBlockText(int index, const char* text) {
    if (index < 0 || index >= 5) return;
    SetString(&DefaultTitleBlock().fields[index], lg_Text(text));
}

void InstallAnalysisLogs() {
    // Static, because the installed pointer has to stay valid after this function returns.
    static AnalysisFlatLayoutRecords records;
    InstallReportLogs(&AnalysisLogs());
    InstallFlatLayoutRecords(&records);
}
