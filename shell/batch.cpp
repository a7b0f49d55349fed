#include "shell/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <map>

#include "core/cmdline.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/result.h"
#include "core/services.h"
#include "core/textinput.h"
#include "shell/batchlog.h"
#include "shell/document.h"
#include "shell/report.h"

namespace {

constexpr int kMsgBatchTitles1 = 13371;
constexpr int kMsgBatchTitles2 = 13372;
constexpr int kMsgBatchRunTime = 13373;
constexpr int kMsgBatchElapsed = 13374;
constexpr size_t kBatchLineMax = 263;

// clang-format off
const MessageRow kBatchMessageRows[] = {
    {kMsgBatchTitles1, "Circuit               Analog       Total   Rejected      Total        Run\n"},
    {kMsgBatchTitles2, "                       Nodes  Iterations  Solutions  Solutions       Time\n"},
    {kMsgBatchRunTime, "Total run time     %s\n"},
    {kMsgBatchElapsed, "Total elapsed time %s\n"},
};
// clang-format on

// The string-table text, or this module's own row before the table has it.
const char* bt_Text(int id) {
    if (const char* text = GetMessageText(id)) return text;
    for (const MessageRow& row : kBatchMessageRows)
        if (row.id == id) return row.text;
    return "";
}

// A failure's text for a line of its own: a code of the run-time library's
// errors gives that library's text, any other its message without the
// severity tag and with its arguments left out.
std::string bt_Reason(int code) {
    if (code > kResultErrnoBase && code < kResultErrnoBase + kRunTimeErrorCount)
        return std::strerror(code - kResultErrnoBase);
    std::string text = bt_Text(code);
    if (text.size() >= 2 && text[0] == '%' && (text[1] == 'E' || text[1] == 'W')) text.erase(0, 2);
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.erase(at, 2);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

class bt_NoJobs final : public BatchJobsPort {
public:
    CDoc* OpenJob(const char* path, int) override {
        ReportMessage(MessageRequest(kResultNotBuilt).Args(path ? path : ""));
        return nullptr;
    }
    void CloseJob(CDoc*) override {}
    int RunAnalysis(CDoc*, int, BatchRunFigures*) override { return kResultNotBuilt; }
    void PrintCircuit(CDoc*) override {}
    void PrintAnalysis(CDoc*) override {}
    void CloseAnalysis(CDoc*) override {}
    int SaveDocument(CDoc*) override { return kResultNotBuilt; }
    int TranslateIbis(const char*) override { return kResultNotBuilt; }
    bool EscapePressed() override { return false; }
};
PortSlot<BatchJobsPort, bt_NoJobs> bt_jobs{"BatchJobsPort", PortFill::kAtStartup};

double bt_Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string bt_Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Removes every whole-word occurrence of the switch (compared without case);
// true when there was one.
bool bt_TakeSwitch(std::string& line, const char* sw) {
    bool found = false;
    const size_t n = std::strlen(sw);
    for (size_t at = bt_Upper(line).find(sw); at != std::string::npos; at = bt_Upper(line).find(sw, at)) {
        const bool startOk = at == 0 || line[at - 1] == ' ';
        const bool endOk = at + n == line.size() || line[at + n] == ' ';
        if (!startOk || !endOk) {
            at += n;
            continue;
        }
        line.erase(at, n);
        found = true;
    }
    return found;
}

std::string bt_Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string bt_Extension(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot);
}

}  // namespace

BatchJobsPort& BatchJobs() { return bt_jobs.Get(); }

BatchJobsPort* InstallBatchJobs(BatchJobsPort* port) { return bt_jobs.Install(port); }

void RegisterBatchMessages() {
    RegisterMessages(kBatchMessageRows, static_cast<int>(sizeof(kBatchMessageRows) / sizeof(kBatchMessageRows[0])));
}

std::string CleanBatchLine(const std::string& raw) {
    std::string line = raw.substr(0, raw.find(';'));
    std::string kept;
    // File names keep their case: names are case-sensitive here. Switches and
    // keywords are compared without case instead. A tab separates words as a
    // blank does: people line their switches up with tabs.
    for (char c : line) {
        if (c == '\r' || c == '\n') continue;
        kept += c == '\t' ? ' ' : c;
    }
    kept = bt_Trim(kept);
    if (!kept.empty() && (kept[0] == '*' || kept[0] == ':')) return {};
    return kept;
}

std::string BatchLogName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string cell = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name cut short can name another circuit of the batch (RC_LADDER_500
    // and RC_LADDER_50): a name too long for the column has a line of its
    // own, and the figures follow on the next line under their titles.
    constexpr size_t kColumn = 19;
    if (cell.size() >= kColumn) return cell + "\n" + std::string(kColumn, ' ');
    return cell + std::string(kColumn - cell.size(), ' ');
}

bool ParseBatchSwitches(const std::string& cleaned, bool saveGiven, BatchLine* out) {
    *out = BatchLine();
    std::string line = cleaned;
    for (const char* ignored : {"/TOSPICE", "/SPICE3", "/NOTOSPICE"}) bt_TakeSwitch(line, ignored);
    out->transient = bt_TakeSwitch(line, "/T");
    out->ac = bt_TakeSwitch(line, "/A");
    out->dc = bt_TakeSwitch(line, "/D");
    const bool both = bt_TakeSwitch(line, "/P");
    out->printCircuit = bt_TakeSwitch(line, "/PC") || both;
    out->printAnalysis = bt_TakeSwitch(line, "/PA") || both;
    const bool s = bt_TakeSwitch(line, "/S");
    const bool r = bt_TakeSwitch(line, "/R");
    out->runMode = s ? 2 : r ? 1 : 8;

    // The file name: the first token, quoted or not, that is no switch.
    line = bt_Trim(line);
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        size_t end;
        std::string token;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            token = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            token = line.substr(at, end - at);
        }
        if (token[0] != '/' || token.find('.') != std::string::npos || token.find('/', 1) != std::string::npos) {
            out->name = token;
            line.erase(at, end - at);
            break;
        }
        at = end;
    }
    out->rest = bt_Trim(line);
    const bool ibis = bt_Upper(bt_Extension(out->name)) == ".IBS";
    // A job names a file: an empty line, or a GOTO or LABEL line, is none even
    // when /SAVE was given.
    const std::string keyword = bt_Upper(out->name);
    if (out->name.empty() || keyword == "GOTO" || keyword == "LABEL") return false;
    return out->transient || out->ac || out->dc || ibis || saveGiven;
}

namespace {

// Why a batch input that exists is no file a batch could read (15093 a
// folder, 15094 a device, FIFO or socket); 0 for a regular or missing one,
// whose reading says the rest. Looked at without opening, so a FIFO never
// blocks here.
int bt_RefusedInput(const char* path) {
    struct stat info;
    if (!path || !*path || stat(path, &info) != 0 || S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? kResultIsFolder : kResultNotRegular;
}

}  // namespace

BatchRun::~BatchRun() { End(); }

void BatchRun::LogLine(const char* format, ...) {
    if (!log_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log_, format, args);
    va_end(args);
}

int BatchRun::Start(const char* batchFile, const char* fallbackPath) {
    runTime_ = 0;
    stop_ = false;
    batchPath_ = batchFile ? batchFile : "";
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", !batchPath_.empty() ? batchPath_.c_str() : fallbackPath ? fallbackPath : "");
    // An input that is a device, FIFO or folder is refused before anything
    // is written: its log would stand beside it (/dev/null.DOC in /dev).
    if (const int refused = bt_RefusedInput(path)) {
        ReportMessage(MessageRequest(refused).Args(path));
        return refused;
    }
    ChangeExtension(path, "DOC", sizeof path);
    logPath_ = path;
    // The lines are kept in memory and the file is replaced whole after each
    // job: a batch that is stopped or killed leaves the log of the jobs that
    // ended, and a reader never finds half a line.
    log_ = open_memstream(&logText_, &logSize_);
    if (!log_) {
        ReportMessage(MessageRequest(kResultNoMemory));
        return kResultNoMemory;
    }
    char date[64], time[64];
    FormatLocaleDate(date, sizeof date);
    FormatLocaleTime(time, sizeof time);
    LogLine("%s %s %s\n", batchPath_.c_str(), date, time);
    LogLine("%s", bt_Text(kMsgBatchTitles1));
    LogLine("%s", bt_Text(kMsgBatchTitles2));
    bool created = false;
    SaveLog(&created);
    if (!created) {
        // A folder the log cannot be made in: no job runs without its record.
        std::fclose(log_);
        log_ = nullptr;
        std::free(logText_);
        logText_ = nullptr;
        ReportMessage(MessageRequest(kResultWriteError).Args(path));
        return kResultWriteError;
    }
    SetBatchLog(log_);
    startTime_ = bt_Now();
    if (batchPath_.empty()) return 0;
    // The batch file passes the same gate as every text: checked whole before
    // a line of it runs, so a binary file or a device never starts jobs.
    std::string whole;
    int code = ReadTextInput(batchPath_.c_str(), &whole);
    if (!code) code = OpenInputFile(batchPath_.c_str(), &batch_);
    if (code) {
        batch_ = nullptr;
        ReportMessage(MessageRequest(code).Args(batchPath_.c_str()));
        // The log goes beside the batch file, where its writer may never
        // look when the name was not the one meant: the reason is said where
        // the command was typed as well.
        std::fprintf(stderr, "Tarnwick cannot read the batch file %s: %s (log %s)\n", batchPath_.c_str(),
                     bt_Reason(code).c_str(), logPath_.c_str());
        End();
        return code;
    }
    return 0;
}

namespace {

// One raw line of the batch file.
bool bt_ReadLine(FILE* batch, std::string* line) {
    line->clear();
    if (!batch) return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(batch)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF and a lone CR end a line as LF does.
            const int next = std::fgetc(batch);
            if (next != '\n' && next != EOF) std::ungetc(next, batch);
            break;
        }
        // Longer lines are cut where the batch reads them.
        if (line->size() < kBatchLineMax) *line += static_cast<char>(c);
    }
    return any;
}

// The path a job's file is opened from, before the search along the paths of its kind.
std::string bt_JobPath(const std::string& batchPath, const std::string& name) {
    // A bare name that is in the current folder means that file; a relative
    // name found only beside the batch file means that one, as its writer
    // meant; others are looked for along the search paths of their kind.
    const bool here = name.find('/') == std::string::npos && CheckFileExists(name.c_str()) == 0;
    if (!name.empty() && name[0] != '/' && CheckFileExists(name.c_str()) != 0) {
        const size_t slash = batchPath.find_last_of('/');
        if (slash != std::string::npos) {
            std::string candidate = batchPath.substr(0, slash + 1) + name;
            if (CheckFileExists(candidate.c_str()) == 0) return candidate;
        }
    }
    return (here ? "./" : "") + name;
}

}  // namespace

bool ListBatchJobs(const char* batchFile, bool saveGiven, std::vector<BatchJobFile>* jobs) {
    FILE* batch = nullptr;
    if (OpenInputFile(batchFile, &batch)) return false;
    std::string raw;
    while (bt_ReadLine(batch, &raw)) {
        BatchJobFile job;
        if (!ParseBatchSwitches(CleanBatchLine(raw), saveGiven, &job.line)) continue;
        job.path = bt_JobPath(batchFile, job.line.name);
        jobs->push_back(std::move(job));
    }
    std::fclose(batch);
    return true;
}

int BatchRun::SaveLog(bool* created) {
    if (created) *created = false;
    if (!log_ || std::fflush(log_) != 0) return kResultWriteError;
    const std::string target = ResolveWriteTarget(logPath_.c_str());
    std::string temporary;
    const int handle = CreateTemporaryBeside(target, &temporary);
    if (handle < 0) return kResultWriteError;
    if (created) *created = true;
    int code = 0;
    for (size_t done = 0; done < logSize_ && !code;) {
        const ssize_t n = write(handle, logText_ + done, logSize_ - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            code = kResultWriteError;
    }
    if (close(handle) != 0 && !code) code = kResultWriteError;
    if (code) {
        unlink(temporary.c_str());
        return code;
    }
    // The log is the batch's record, made again by running the batch again:
    // it is not worth a wait for the disk after every job.
    return InstallTemporaryFile(temporary.c_str(), target.c_str(), false, false) ? kResultWriteError : 0;
}

bool BatchRun::ReadLine(std::string* line) {
    if (!bt_ReadLine(batch_, line)) return false;
    ++lineNumber_;
    return true;
}

bool BatchRun::FindLabel(const std::string& label) {
    std::rewind(batch_);
    lineNumber_ = 0;
    std::string raw;
    while (ReadLine(&raw)) {
        const std::string line = CleanBatchLine(raw);
        if (bt_Upper(line.substr(0, 5)) == "LABEL" && bt_Trim(line.substr(5)) == label) return true;
    }
    return false;
}

int BatchRun::Run() {
    circuits_ = 0;
    simulations_ = 0;
    failures_ = 0;
    jobsRun_ = 0;
    lineNumber_ = 0;
    // The jobs run when each LABEL line was last jumped to: a GOTO that comes
    // back to it with none run since would go round for ever.
    std::map<int, int> jumps;
    std::string raw;
    while (batch_ && !stop_) {
        if (!ReadLine(&raw)) break;
        const std::string line = CleanBatchLine(raw);
        const std::string keyword = bt_Upper(line.substr(0, 5));
        if (keyword.compare(0, 4, "GOTO") == 0) {
            const std::string label = bt_Trim(line.substr(4));
            const int gotoLine = lineNumber_;
            if (!FindLabel(label)) {
                ReportMessage(MessageRequest().Format("Can't Find LABEL %s").Args(label.c_str()));
                break;
            }
            const auto [jump, first] = jumps.try_emplace(lineNumber_, jobsRun_);
            if (!first && jump->second == jobsRun_) {
                ReportMessage(MessageRequest()
                                  .Format("GOTO %s on line %d loops back to its LABEL without running a job.")
                                  .Args(label.c_str(), gotoLine));
                ++failures_;
                break;
            }
            jump->second = jobsRun_;
            // A loop of GOTOs without a job in it would never poll the keyboard.
            if (BatchJobs().EscapePressed()) {
                stop_ = true;
                break;
            }
        }
        BatchLine job;
        if (!ParseBatchSwitches(line, Startup().saveAfterBatch, &job)) {
            const bool jump = keyword.compare(0, 4, "GOTO") == 0 || keyword == "LABEL";
            if (!job.name.empty() && !jump) {
                // A line whose only switches are unknown or belong elsewhere
                // (/SAVE is the command line's) asked for something that will
                // not happen: an error, not a line to pass over.
                if (!job.rest.empty())
                    ReportLineError(job.rest);
                else
                    LogLine("%-19sDid not specify what to run.\n", job.name.c_str());
            }
            continue;
        }
        RunJob(job);
        ++jobsRun_;
        // A later failure to write is told by End; the batch goes on.
        SaveLog();
        if (BatchJobs().EscapePressed()) stop_ = true;
    }
    return 0;
}

void BatchRun::RunJob(const BatchLine& job) {
    BatchJobsPort& jobs = BatchJobs();
    const bool ibis = bt_Upper(bt_Extension(job.name)) == ".IBS";
    CDoc* document = nullptr;
    if (!ibis) {
        char path[kPathSize];
        std::snprintf(path, sizeof path, "%s", bt_JobPath(batchPath_, job.name).c_str());
        const int kind = DocumentOpener().ResolveDocumentExtension(path, sizeof path, kResolveOpen, -1);
        document = jobs.OpenJob(path, kind);
        if (document && (job.printCircuit || Startup().printCircuit)) jobs.PrintCircuit(document);
    }
    ++circuits_;
    if (jobs.EscapePressed()) stop_ = true;
    if (!ibis && !document) {
        ++failures_;
        return;
    }

    bool lineError = false;
    if (!job.rest.empty()) {
        ReportLineError(job.rest);
        lineError = true;
    }
    if (ibis) {
        // The translation makes and runs its own circuit in its batch form.
        // A failed translation has reported why; the batch ends with a failure.
        if (!lineError) {
            const std::string path = bt_JobPath(batchPath_, job.name);
            if (jobs.TranslateIbis(path.c_str()) != 0)
                ++failures_;
            else
                LogLine("%s translated\n", BatchLogName(job.name).c_str());
        }
        return;
    }
    if (document && !lineError) {
        const bool flags[3] = {job.transient, job.ac, job.dc};
        const char letters[3] = {'T', 'A', 'D'};
        for (int analysis = 0; analysis < 3 && !stop_; ++analysis) {
            if (!flags[analysis]) continue;
            const int savedMode = Startup().batchMode;
            if (job.runMode == 1 || job.runMode == 2) Startup().batchMode = job.runMode;
            BatchRunFigures figures;
            const int rc = jobs.RunAnalysis(document, analysis, &figures);
            Startup().batchMode = savedMode;
            if (rc == 0) {
                ++simulations_;
                if (job.printAnalysis || Startup().printAnalysis) jobs.PrintAnalysis(document);
                LogLine("%s/%c%7u%12lu%11lu%11lu%11.3f\n", BatchLogName(job.name).c_str(), letters[analysis],
                        static_cast<unsigned>(figures.analogNodes), figures.iterations, figures.rejected,
                        figures.solutions, figures.runSeconds);
                runTime_ += figures.runSeconds;
                if (figures.outputNotWritten) ++failures_;
            } else {
                ++failures_;
            }
            if (log_) std::fflush(log_);
            jobs.CloseAnalysis(document);
            if (jobs.EscapePressed()) stop_ = true;
        }
        // A save that was asked for and did not happen fails the job: the
        // user must not take the file on disk for the one the run left.
        if (Startup().saveAfterBatch) {
            const int saved = jobs.SaveDocument(document);
            if (saved) {
                if (saved != kResultShown) ReportMessage(MessageRequest(saved).Args(job.name.c_str()));
                LogLine("%sNot saved.\n", BatchLogName(job.name).c_str());
                ++failures_;
            }
        }
    }
    if (document) jobs.CloseJob(document);
}

void BatchRun::ReportLineError(const std::string& rest) {
    // The line is named by its batch file and number: the text it holds may
    // stand on many lines of a long batch.
    ReportMessage(MessageRequest()
                      .Format("%s, line %d: Error in command line '%s'.")
                      .Args(batchPath_.c_str(), lineNumber_, rest.c_str()));
    ++failures_;
}

int BatchRun::End() {
    if (batch_) {
        std::fclose(batch_);
        batch_ = nullptr;
    }
    if (!log_) return 0;
    char text[128];
    std::snprintf(text, sizeof text, bt_Text(kMsgBatchRunTime), FormatElapsedTime(std::lround(runTime_)).c_str());
    LogLine("%s", text);
    std::snprintf(text, sizeof text, bt_Text(kMsgBatchElapsed),
                  FormatElapsedTime(std::lround(bt_Now() - startTime_)).c_str());
    LogLine("%s", text);
    LogLine("Total Circuits %d\n", circuits_);
    LogLine("Total Simulations %d\n", simulations_);
    if (BatchLog() == log_) SetBatchLog(nullptr);
    const int saved = SaveLog();
    std::fclose(log_);
    log_ = nullptr;
    std::free(logText_);
    logText_ = nullptr;
    logSize_ = 0;
    if (saved == 0) return 0;
    // Nobody reads a log that is not there: a full disk says so, naming it.
    ReportMessage(MessageRequest(kResultWriteError).Args(logPath_.c_str()));
    return kResultWriteError;
}
