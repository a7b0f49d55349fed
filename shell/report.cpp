// Message reporting: option letters, composing the record, routing it, and
// the help texts of help.tw8.
#include "shell/report.h"

#include <strings.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/stringarray.h"
#include "core/textinput.h"
#include "shell/batchlog.h"
#include "shell/document.h"
#include "shell/messageids.h"

namespace {

// Codes that mean "already shown" or "nothing to show".
constexpr int kRpSilentCodes[] = {0, 15055, 15056, 15057};

// The printf arguments of a message text: the legacy caller's list, or the
// typed arguments of a request.
struct rp_Printer {
    // Points at the va_list that ReportMessageLetters has open, so it is valid only until that
    // function's va_end. Formatting uses the list up, which is why one report may print from it
    // only once.
    va_list* list = nullptr;
    // Read only when there is no legacy list; null stands for no arguments. The vector belongs to
    // the caller and must outlive the report.
    const std::vector<MessageArg>* args = nullptr;
};

// Fills `out` from a format that is the program's own (a string-table text or a
// caller's literal).
void rp_Print(char* out, size_t size, const char* format, const rp_Printer& printer) {
    if (printer.list) {
        FormatBoundedV(out, size, format, *printer.list);
        return;
    }
    // A lasting empty vector lets both arms of the choice below be references, so the arguments
    // are not copied.
    static const std::vector<MessageArg> none;
    FormatMessageArgs(out, size, format, printer.args ? *printer.args : none);
}

platform::Window* rp_ActiveWindow() { return ReportWindows().ActiveWindow(); }

// The path a d view names: the document it depends on for documents that
// carry plot objects, else the document's own path for circuit, text and
// library windows.
void rp_ViewFileName(CMDIView* view, char* out, size_t size) {
    // Every early return leaves an empty name, which rp_Compose takes as no file to show.
    out[0] = 0;
    if (!view || !view->frame) return;
    CDoc* doc = view->GetDocument();
    if (!doc) return;
    // A plot document is reported under the path of the circuit it depends on. Without an owner
    // the choice falls to the view's kind below.
    if ((doc->flags & kDocFlagPlotObjects) && doc->owner) {
        doc->owner->CopyPathName(out, size);
    } else if (view->kind >= kDocCircuit && view->kind <= kDocLibrary) {
        doc->CopyPathName(out, size);
    }
}

void rp_FrameFileName(CMDIFrame* frame, char* out, size_t size) {
    out[0] = 0;
    // The range test relies on the document kinds from kDocCircuit to kDocLibrary having
    // consecutive values.
    if (!frame || frame->kind < kDocCircuit || frame->kind > kDocLibrary) return;
    if (CDoc* doc = frame->view ? frame->view->GetDocument() : nullptr) doc->CopyPathName(out, size);
}

// The circuit a batch-log entry names: the current circuit's path when the
// message's window shows that circuit or its analysis.
const char* rp_BatchCircuitName(platform::Window* window) {
    const RunContext& run = CurrentRunContext();
    if (!window || !run.circuitDocument) return "";
    // Either view may be null, and the message's window may be the view itself or the frame around
    // it. Any other window gives an empty circuit name.
    for (CMDIView* view : {run.circuitView, run.analysisView})
        if (view && (window == view || window == view->frame)) return run.circuitDocument->PathName();
    return "";
}

bool rp_IsSilentCode(int code) {
    for (int c : kRpSilentCodes)
        if (code == c) return true;
    return false;
}

size_t rp_Length(const char* text, size_t size) { return strnlen(text, size); }

// The body of ComposeMessage. `textGiven` says an F format filled the text
// (even with nothing), so the code's text is not printed with arguments that
// the format has already used.
void rp_Compose(MessageRecord& record, int code, const SchematicObject* component, const NetlistLine* textLine,
                const char* tText, int sourceIndex, bool textGiven, const rp_Printer& printer) {
    MessageObjects& objects = ReportObjects();
    // In these destinations the rows are always part of the text.
    if (BatchMode() || ReportLogs().SensitivityLogOpen() || ReportLogs().ParameterCheckOpen()) record.rowsInList = 0;
    // The old pointer is dropped without being freed, so the record must not own an extra text
    // when it comes in.
    record.extraText = nullptr;
    record.messageId = 0;

    const char* instanceName = nullptr;
    const char* entryFile = nullptr;
    // A negative index means that no source is known and skips the lookup. The two names are used
    // further down only when haveEntry is true.
    bool haveEntry = sourceIndex >= 0 && ReportSourceFiles().SourceEntry(sourceIndex, &instanceName, &entryFile);

    if (!record.parent) record.parent = rp_ActiveWindow();

    const char* title = nullptr;
    // Text that is already in the record wins over the code's text, and its class then comes from
    // the prefix alone.
    if (textGiven || record.text[0]) {
        CopyTextBounded(record.displayText, record.text, sizeof record.displayText);
        title = record.prefix;
    } else {
        record.displayText[0] = 0;
        if (code != -1) {
            // The code's text, with every "%" of user text doubled: only the
            // program's own conversions remain for the arguments.
            const char* t = FormatPendingMessage(record.text, sizeof record.text, &code);
            if (t && *t) title = t;
            rp_Print(record.displayText, sizeof record.displayText, record.text, printer);
        }
        // A class found in the code's own text goes before the prefix that the request set.
        if (!title) title = record.prefix;
    }

    record.caption[0] = 0;
    // Stored only now because FormatPendingMessage received the code by address and may have
    // changed it.
    record.messageId = code;
    record.style = 0;
    // The beep follows the message's class. A style that the request sets after composing replaces
    // the icon but leaves this value alone.
    record.beep = 0;
    if (title && *title) {
        FormatBounded(record.caption, sizeof record.caption, "TW8 %s", title);
        record.style = title[0] == 'E' ? mbstyle::Error : mbstyle::Warning;
    }
    if (record.style & 0x30) record.beep = 48;
    if (record.style & 0x10) record.beep = 16;

    const char* partValue = component ? objects.ComponentPartValue(component) : nullptr;
    if (partValue) {
        FormatBounded(record.text, sizeof record.text, "%s", record.displayText);
        if (record.rowCount < kMessageMaxRows) {
            const char* value = partValue;
            if (haveEntry && instanceName) {
                // Names the part by its place in the circuit: instance "X1" and part "R5" give
                // "X1.R5", while an empty instance name gives just "R5". The row keeps a pointer
                // into extraText, so that text must live until the message has been delivered. If
                // the text cannot be built, the plain part value is shown.
                if (FormatString(&record.extraText, "%s%s%s", instanceName, *instanceName ? "." : "", partValue))
                    value = record.extraText;
            }
            AddMessageRow(record, "Part:", value);
        }
    } else if (tText) {
        CopyTextBounded(record.text, record.displayText, sizeof record.text);
        if (record.rowCount < kMessageMaxRows) AddMessageRow(record, "Text:", tText);
    } else {
        // The newline added here, followed by the one that begins each row, leaves an empty line
        // between a plain message and its rows. The part and text forms above have no such gap.
        FormatBounded(record.text, sizeof record.text, "%s\n", record.displayText);
    }
    size_t length = rp_Length(record.text, sizeof record.text);

    // The file row, once.
    const char* file = textLine ? objects.TextLineFileName(textLine) : nullptr;
    // The file is looked for in order: the text line's, the source entry's, then the name taken
    // from the parent window.
    if (!file || !*file) file = haveEntry ? entryFile : nullptr;
    if (!file || !*file) file = record.fileName;
    bool listed = false;
    // The request or its context may already have given the same file. Labels are compared without
    // regard to case, paths exactly.
    for (int i = 0; i < record.rowCount; ++i)
        if (strcasecmp(record.rowLabels[i], "File:") == 0 && std::strcmp(record.rowValues[i], file) == 0) listed = true;
    if (!listed && *file) AddMessageRow(record, "File:", file);

    // Rows that are not to be listed apart become part of the text, one "label, tab, value" line
    // each, until only the terminator's place is left.
    if (!record.rowsInList) {
        for (int i = 0; i < record.rowCount; ++i) {
            if (length + 1 >= sizeof record.text) break;
            const char* value = record.rowValues[i];
            // This limit and the 60 in the format below have to agree, or "..." would appear on
            // whole values or be missing from cut ones.
            bool cut = std::strlen(value) > size_t(kMessageRowValueShown);
            length += FormatBounded(record.text + length, sizeof record.text - length, "\n%s\t%.60s%s",
                                    record.rowLabels[i], value, cut ? "..." : "");
        }
        // The rows now stand in the text, so clearing the count keeps them from being shown a
        // second time.
        record.rowCount = 0;
    }
}

// A report from its request, and everything after it.
int rp_Report(const MessageRequest& request, const rp_Printer& printer) {
    // The record keeps bare pointers to labels and values, so all that feeds it must live until
    // RouteMessage returns.
    MessageRecord record;
    InitMessageRecord(record);
    MessageObjects& objects = ReportObjects();

    const int code = request.code();
    const SchematicObject* component = request.component();
    const bool componentGiven = request.componentGiven();
    const NetlistLine* textLine = request.line();
    const char* tText = request.text();
    int sourceIndex = request.source();
    CMDIView* view = request.view();

    switch (request.parentKind()) {
    case MessageParent::None: break;
    case MessageParent::Active: record.parent = rp_ActiveWindow(); break;
    case MessageParent::Window: record.parent = request.parent(); break;
    case MessageParent::View:
        record.parent = view;
        rp_ViewFileName(view, record.fileName, sizeof record.fileName);
        break;
    case MessageParent::Frame:
        record.parent = request.frame();
        rp_FrameFileName(request.frame(), record.fileName, sizeof record.fileName);
        break;
    }
    record.warnAgain = request.warnAgain();
    record.offsetX = request.offsetX();
    record.offsetY = request.offsetY();
    record.timed = request.timed() ? 1 : 0;
    const char letter = request.messageClass();
    // Any other letter leaves the class open, to be settled by the format's prefix or the code's
    // own text.
    record.prefix = letter == 'E' ? "Error" : letter == 'W' ? "Warning" : nullptr;
    for (const MessageDetail& row : request.rows()) {
        if (row.list) {
            const StringArray* list = row.list;
            for (int i = 0; i < list->count; ++i) {
                const char* s = list->entries[i].text;
                // Empty entries are skipped, and a long list stops at its own row limit.
                if (s && *s && record.rowCount <= kMessageListRowLimit)
                    if (AddMessageRow(record, s, "")) record.rowsInList = 1;
            }
        } else if (!row.value) {
            if (row.label && *row.label)
                if (AddMessageRow(record, row.label, "")) record.rowsInList = 1;
        } else if ((row.label && *row.label) || *row.value) {
            if (AddMessageRow(record, row.label, row.value)) record.rowsInList = 1;
        }
    }
    // The context lines ("File:\tpath\nLine:\t12\n") name where the fault is:
    // each becomes a row of its own.
    std::vector<std::string> contextRows;
    // Cuts the context at each newline. A last line without one is taken whole, and p then lands
    // on the terminator, which ends the loop.
    for (const char* p = request.context(); p && *p;) {
        const char* end = std::strchr(p, '\n');
        contextRows.emplace_back(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        p = end ? end + 1 : p + std::strlen(p);
    }
    // Sized once, and after contextRows is complete: the rows take c_str() pointers into both
    // vectors, and growing either one later could move the strings away from under them.
    std::vector<std::string> contextValues(contextRows.size());
    for (size_t i = 0; i < contextRows.size(); ++i) {
        std::string& label = contextRows[i];
        const size_t tab = label.find('\t');
        if (tab != std::string::npos) {
            // The value has to be copied out before the label is shortened: "Line:\t12" becomes
            // label "Line:" and value "12".
            contextValues[i] = label.substr(tab + 1);
            label.resize(tab);
        }
        // These rows do not set rowsInList, so a message that has only context rows shows them
        // inside its text.
        if (!label.empty()) AddMessageRow(record, label.c_str(), contextValues[i].c_str());
    }
    if (component)
        if (std::optional<int> index = objects.ComponentSourceIndex(component)) sourceIndex = *index;
    // A source index known for the text line overrides the component's, which in turn overrides
    // the request's.
    if (textLine) {
        if (std::optional<int> index = objects.TextLineSourceIndex(textLine)) sourceIndex = *index;
        if (!tText) tText = objects.TextLineText(textLine);
    }

    if (request.appendRows()) record.rowsInList = 0;
    // Both returns here come before rp_Compose, so there is no extraText to free yet.
    if (rp_IsSilentCode(code)) return 0;
    // With a warning time of 0 a timed message is not shown at all.
    if (record.timed && Prefs().warningTime <= 0) return 0;
    if (view && view->frame) ReportWindows().ShowView(view);
    const char* format = request.format();
    // A program text written as a string-table row starts with its class
    // ("%E", "%W"); given as a format it means the same, never a conversion
    // that would take the first argument.
    if (format && format[0] == '%' && (format[1] == 'E' || format[1] == 'W')) {
        // A class that the request named stays in force, but the two prefix characters are skipped
        // either way.
        if (!record.prefix) record.prefix = format[1] == 'E' ? "Error" : "Warning";
        format += 2;
    }
    if (format) rp_Print(record.text, sizeof record.text, format, printer);

    rp_Compose(record, code, component, textLine, tText, sourceIndex, format != nullptr, printer);

    if (request.styleGiven()) record.style = request.style();
    // A style that asks for buttons but names no icon is treated as a question.
    if ((record.style & mbstyle::IconMask) == 0 && (record.style & mbstyle::ButtonMask) != 0)
        record.style |= mbstyle::IconQuestion;
    if (!record.caption[0]) {
        const char* name = GetMessageText(kMsgProgramName);
        CopyTextBounded(record.caption, name ? name : "", sizeof record.caption);
    }
    if (request.caption()) CopyTextBounded(record.caption, request.caption(), sizeof record.caption);

    // The final caption decides, including one that the request gave. A caller's caption without
    // "Warning" thus makes the message count as no warning, whatever its class.
    bool warning = std::strstr(record.caption, "Warning") != nullptr;
    if (warning && Reporting().warningsOff) {
        // RouteMessage normally frees this text, so leaving before it has to do the same.
        FreeString(&record.extraText);
        return 0;
    }
    int result = RouteMessage(record);
    if (!warning) {
        // When a component was given but is null, nothing is pointed at, not even the text line.
        if (componentGiven) {
            if (component) objects.ShowErrorSource(component, nullptr);
        } else if (textLine) {
            objects.ShowErrorSource(nullptr, textLine);
        }
    }
    return result;
}

// The letters of the legacy form read into a request, each taking its
// arguments from the list in order; the list is left at the message's own
// printf arguments.
MessageRequest rp_ReadLetters(const char* options, va_list* ap) {
    MessageRequest request;
    // The order of the letters is the order of the arguments: "sE" takes a class character, then a
    // code, and what follows belongs to the message text. Each argument must have exactly the type
    // read here.
    for (const char* o = options ? options : ""; *o; ++o) {
        switch (*o) {
        case 'A': request.ActiveParent(); break;
        case 'n': request.AppendRows(); break;
        case 'w': request.Timed(); break;
        case 'E': request.Code(va_arg(*ap, int)); break;
        case 'B': request.Caption(va_arg(*ap, const char*)); break;
        case 'C': request.WarnAgain(va_arg(*ap, int*)); break;
        case 'D':
        case 'P': request.Parent(va_arg(*ap, platform::Window*)); break;
        case 'F': request.Format(va_arg(*ap, const char*)); break;
        case 'L': request.Source(va_arg(*ap, int)); break;
        case 'M': {
            // Label and value are read in separate statements because C++ does not fix the order
            // in which a call's arguments are evaluated.
            const char* label = va_arg(*ap, const char*);
            const char* value = va_arg(*ap, const char*);
            request.Row(label, value ? value : "");
            break;
        }
        case 'N': request.Component(va_arg(*ap, SchematicObject*)); break;
        case 'O': {
            int x = va_arg(*ap, int);
            int y = va_arg(*ap, int);
            request.Offset(x, y);
            break;
        }
        case 'S': request.Style(va_arg(*ap, unsigned)); break;
        case 'T': request.Line(va_arg(*ap, NetlistLine*)); break;
        case 'd': request.View(va_arg(*ap, CMDIView*)); break;
        case 'l': request.Rows(va_arg(*ap, StringArray*)); break;
        case 'm': request.Row(va_arg(*ap, const char*)); break;
        case 'p': request.Frame(va_arg(*ap, CMDIFrame*)); break;
        // A char passed through "..." arrives as an int and has to be read as one.
        case 's': request.Class(static_cast<char>(va_arg(*ap, int))); break;
        case 't': request.Text(va_arg(*ap, const char*)); break;
        // An unknown letter takes no argument, so if the caller passed one for it, every later
        // argument is read one place off.
        default: break;
        }
    }
    return request;
}

}  // namespace

// ---- record ------------------------------------------------------------------------------

void InstallShellReporter() {
    static ShellReporter reporter;
    InstallReporter(&reporter);
}

std::vector<int> MessageBoxButtons(unsigned style) {
    // The icon bits are masked off first. A button set outside 0 to 6 gives an empty list.
    switch (style & mbstyle::ButtonMask) {
    case 0: return {1};
    case 1: return {1, 2};
    case 2: return {3, 4, 5};
    case 3: return {6, 7, 2};
    case 4: return {6, 7};
    case 5: return {4, 2};
    case 6: return {6, 32, 7, 33, 2};
    default: return {};
    }
}

void InitMessageRecord(MessageRecord& record) {
    // Clearing by bytes is valid only while the record holds plain data; a std::string member
    // would be destroyed by it.
    std::memset(&record, 0, sizeof record);
    record.messageId = -1;
}

bool AddMessageRow(MessageRecord& record, const char* label, const char* value, int limit) {
    // A caller may lower the limit but never raise it above the size of the arrays.
    if (limit > kMessageMaxRows) limit = kMessageMaxRows;
    if (record.rowCount < 0 || record.rowCount >= limit) return false;
    // Only the pointer is kept, so the caller's text must outlive the record's use. Null becomes
    // "", which lets readers compare and measure without a test.
    record.rowLabels[record.rowCount] = label ? label : "";
    record.rowValues[record.rowCount] = value ? value : "";
    ++record.rowCount;
    return true;
}

// ---- reporting ------------------------------------------------------------------------------

ReportSwitches& Reporting() {
    static ReportSwitches switches;
    return switches;
}

namespace {

class rp_NoLogs final : public MessageLogs {
public:
    bool SensitivityLogOpen() override { return false; }
    void WriteSensitivityLogLine(const char*, const char*) override {}
    // False means that the message was not taken, so RouteMessage goes on to the next destination.
    bool WriteNumericOutputMessage(platform::Window*, const char*, const char*) override { return false; }
    bool ParameterCheckOpen() override { return false; }
    void WriteParameterCheckLine(const char*) override {}
};

class rp_NoSourceFiles final : public MessageSourceFiles {
public:
    bool SourceEntry(int, const char**, const char**) override { return false; }
};

// Without windows (console tools, the layers' own tests) a message that would
// have waited in a box is written out: nothing is lost and nothing waits.
class rp_NoWindows final : public MessageWindows {
public:
    platform::Window* ActiveWindow() override { return nullptr; }
    void ShowView(CMDIView*) override {}
    void Beep() override {}
    int ShowBox(MessageRecord& record) override {
        std::fprintf(stderr, "%s: %s\n", record.caption, record.text);
        return 0;
    }
};

PortSlot<MessageLogs, rp_NoLogs> rp_logs{"MessageLogs", PortFill::kAtStartup};
PortSlot<MessageSourceFiles, rp_NoSourceFiles> rp_sourceFiles{"MessageSourceFiles", PortFill::kAtStartup};
PortSlot<MessageWindows, rp_NoWindows> rp_windows{"MessageWindows", PortFill::kWithApplication};

}  // namespace

MessageLogs& ReportLogs() { return rp_logs.Get(); }
void InstallReportLogs(MessageLogs* logs) { rp_logs.Install(logs); }
MessageSourceFiles& ReportSourceFiles() { return rp_sourceFiles.Get(); }
void InstallReportSourceFiles(MessageSourceFiles* files) { rp_sourceFiles.Install(files); }
MessageWindows& ReportWindows() { return rp_windows.Get(); }
void InstallReportWindows(MessageWindows* windows) { rp_windows.Install(windows); }

int ReportMessage(const MessageRequest& request) {
    // The texts are copied first: a subject message consumes the pending text
    // that an argument may still point into.
    std::vector<std::string> texts;
    std::vector<MessageArg> args;
    // With the room reserved, no string moves while args is being built from the ones before it.
    texts.reserve(request.args().size());
    args.reserve(request.args().size());
    for (const MessageArg& arg : request.args()) {
        // A null text argument is passed on as it is and gets no copy.
        if (arg.kind() == MessageArg::Kind::Text && arg.AsText()) {
            texts.emplace_back(arg.AsText());
            args.emplace_back(texts.back());
        } else {
            args.push_back(arg);
        }
    }
    // A message about a file names the file its caller gave, never whatever an
    // earlier step left as the pending subject (tarn.dat, the numeric output).
    const bool namesSubject = IsSubjectMessage(request.code()) || NamesPendingFile(request.code());
    if (namesSubject && !request.format() && !texts.empty() &&
        request.args().front().kind() == MessageArg::Kind::Text) {
        SetPendingText(texts[0].c_str());
        if (texts.size() > 1 && request.args().size() > 1 && request.args()[1].kind() == MessageArg::Kind::Text)
            SetSecondPendingText(texts[1].c_str());
    }
    rp_Printer printer;
    printer.args = &args;
    return rp_Report(request, printer);
}

int ReportMessageLetters(const char* options, ...) {
    va_list ap;
    va_start(ap, options);
    MessageRequest request = rp_ReadLetters(options, &ap);
    rp_Printer printer;
    printer.list = &ap;
    // Reading the letters advanced this same list, so it now stands at the message's own
    // arguments. It may be closed only after the report has printed them.
    int result = rp_Report(request, printer);
    va_end(ap);
    return result;
}

int ShellReporter::Report(const MessageRequest& request) { return ReportMessage(request); }

void ShellReporter::Beep() { ReportWindows().Beep(); }

void ComposeMessage(MessageRecord& record, int code, const SchematicObject* component, const NetlistLine* textLine,
                    const char* tText, int sourceIndex, const std::vector<MessageArg>& args) {
    rp_Printer printer;
    // Uses typed arguments, and text already in the record is kept. The record must have been set
    // up by InitMessageRecord.
    printer.args = &args;
    rp_Compose(record, code, component, textLine, tText, sourceIndex, false, printer);
}

int RouteMessage(MessageRecord& record) {
    MessageLogs& logs = ReportLogs();
    int result = 0;
    // The sensitivity log gets a copy and stops nothing. Of the destinations after it, exactly one
    // takes the message: numeric output, parameter check, batch log or box.
    if (logs.SensitivityLogOpen()) logs.WriteSensitivityLogLine(record.caption, record.text);
    if (Reporting().transientReport && logs.WriteNumericOutputMessage(record.parent, record.caption, record.text)) {
        result = 0;
    } else if (logs.ParameterCheckOpen()) {
        const char* p = record.text;
        // The extra bytes hold the tab, the newline and the terminator around the longest piece.
        char line[kMessageTextSize + 4];
        while (*p) {
            const char* end = std::strchr(p, '\n');
            size_t n = end ? size_t(end - p) : std::strlen(p);
            FormatBounded(line, sizeof line, "\t%.*s\n", static_cast<int>(n), p);
            logs.WriteParameterCheckLine(line);
            p += n;
            // Steps over the newline, so an empty line is kept: "a\n\nb" is written as three
            // lines, the middle one only a tab.
            if (*p) ++p;
        }
        result = 0;
    } else if (BatchMode()) {
        LogBatchMessage(rp_BatchCircuitName(record.parent), record.caption, record.text);
        result = 0;
    } else {
        if (record.beep && Prefs().sound) {
            if (IsReporterInstalled())
                Reporter().Beep();
            else
                ReportWindows().Beep();
        }
        // Only the box can give an answer other than 0.
        result = ReportWindows().ShowBox(record);
    }
    // Freed last, because a "Part:" row may point into it. The record's rows must not be read
    // after this call.
    FreeString(&record.extraText);
    return result;
}

// ---- help texts --------------------------------------------------------------------------

namespace {

struct rp_SyntaxHelp {
    int messageId;
    int helpId;
};
constexpr rp_SyntaxHelp kRpSyntaxHelp[] = {{13258, 6124}, {10864, 6132}, {10859, 6015}};

bool rp_ReadInt32(FILE* f, int32_t* value) {
    unsigned char b[4];
    // The bytes are joined lowest first whatever the machine's own order: 4, 1, 0, 0 gives 260. A
    // short read leaves the value untouched.
    if (std::fread(b, 1, 4, f) != 4) return false;
    *value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

}  // namespace

int GetSyntaxHelpId(int messageId) {
    for (const rp_SyntaxHelp& row : kRpSyntaxHelp)
        if (row.messageId == messageId) return row.helpId;
    // 0 tells the caller that the message has no help topic.
    return 0;
}

char* ReadHelpTextFrom(const char* path, int topicId, int* exists) {
    // A non-null `exists` turns the call into a mere check: it sets the flag and returns null in
    // every case. Otherwise the caller owns the returned text and has to free it with MemFree.
    if (exists) *exists = 0;
    if (!path || !*path) return nullptr;
    // A plain open: looking up a help text must not replace the pending text
    // that a message being composed may still name.
    FILE* f = nullptr;
    if (OpenInputFile(path, &f)) return nullptr;
    char* result = nullptr;
    long size = GetStreamLength(f);
    int32_t count = 0;
    if (size < 4 || !rp_ReadInt32(f, &count) || count < 0) count = 0;
    // Only the index entries that lie inside the file are read.
    long room = size >= 4 ? (size - 4) / 8 : 0;
    // After the 4-byte count each entry takes 8 bytes, so a 100-byte file has room for (100 - 4) /
    // 8 = 12, and a count of 1000 is cut to 12.
    if (count > room) count = static_cast<int32_t>(room);
    for (int32_t i = 0; i < count; ++i) {
        int32_t offset = 0, id = 0;
        if (!rp_ReadInt32(f, &offset) || !rp_ReadInt32(f, &id)) break;
        if (id != topicId) continue;
        int32_t length = -1;
        // Both the length field and the text must lie within the file. At offset 80 of 100 bytes
        // the text may be at most 100 - 4 - 80 = 16 long. Each test guards the next, so the order
        // matters.
        bool valid = offset >= 0 && long(offset) <= size - 4 && std::fseek(f, offset, SEEK_SET) == 0 &&
                     rp_ReadInt32(f, &length) && length >= 0 && long(length) <= size - 4 - long(offset);
        if (!valid) break;  // a damaged entry counts as no topic
        if (exists) {
            *exists = 1;
            break;
        }
        result = static_cast<char*>(MemAlloc(size_t(length) + 1));
        if (result) {
            // A text that cannot be read whole is given up; the caller never gets part of one.
            if (std::fread(result, 1, size_t(length), f) != size_t(length)) {
                MemFree(result);
                result = nullptr;
            } else {
                result[length] = 0;
            }
        }
        // The first entry with the id decides, and a later duplicate is never reached.
        break;
    }
    std::fclose(f);
    return result;
}

char* ReadHelpText(int topicId, int* exists) {
    char path[300];
    MakeProgramPath(path, "help.tw8");
    return ReadHelpTextFrom(path, topicId, exists);
}
