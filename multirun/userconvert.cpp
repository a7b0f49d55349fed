/*
 * Turns the two old waveform layouts into USR text and asks the user before a file is rewritten.
 * The question depends on the first line alone; on a Yes the whole file is loaded, split by the
 * line reader, parsed into UserWaveform records by the parser of its version, and written out with
 * the USR header and section formatters. Parsing finishes before any output text is built, so a
 * file that ends too early is refused without being rewritten. DeclinedUserFileConversion has to
 * run before a waveform is read, since the USR reader does not accept the old layouts.
 */
#include "multirun/userconvert.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "compiler/support.h"
#include "core/filestream.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "multirun/userfile.h"
#include "shell/report.h"

namespace {

const MessageRow kConvertMessageRows[] = {
    {kMsgUsrConvertQuestion, "%WFile must be converted to use. Do you wish to convert it?"},
};

// An old file allotted this many points when it declared none.
constexpr int kDefaultOldPointCount = 256;

std::string uc_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The old files' reader: whole lines, or comma-separated items of a line.
class uc_Reader {
public:
    explicit uc_Reader(const std::string& text) {
        // A file with DOS line ends leaves a carriage return on each line; the parsers trim it or
        // stop their number before it.
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines_.push_back(line);
    }
    bool Line(std::string& out) {
        if (at_ >= lines_.size()) return false;
        // Starts at column_, so after some items it gives the rest of the line. Item relies on
        // this for the last item, which has no comma behind it.
        out = lines_[at_].substr(column_);
        ++at_;
        column_ = 0;
        return true;
    }
    // The next item up to a comma or the end of its line.
    bool Item(std::string& out) {
        if (at_ >= lines_.size()) return false;
        const std::string& line = lines_[at_];
        const size_t comma = line.find(',', column_);
        if (comma == std::string::npos) return Line(out);
        out = line.substr(column_, comma - column_);
        // For the line "100,2" the first call gives "100" and leaves column_ at 4; the second
        // finds no comma, gives "2" and moves on to the next line.
        column_ = comma + 1;
        return true;
    }

private:
    std::vector<std::string> lines_;
    size_t at_ = 0;
    size_t column_ = 0;
};

// A decimal integer from the leading digits, held to the range of int.
int uc_Int(const std::string& text) {
    const long n = std::strtol(uc_Trim(text).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

// Text without leading digits reads as 0, so a blank, zero or negative count becomes 256.
int uc_Count(const std::string& text) {
    const int n = uc_Int(text);
    return n <= 0 ? kDefaultOldPointCount : n;
}

// The old files' x and y lines may hold expressions; what does not evaluate is 0.
double uc_Value(const std::string& text) {
    const std::string trimmed = uc_Trim(text);
    int error = 0;
    const double value = EvaluateNumericText(trimmed.c_str(), &error, 0);
    return error ? 0.0 : value;
}

UserWaveform uc_Waveform(const std::string& label) {
    UserWaveform w;
    w.label = label;
    // ReadUserWaveform compares this with the main X of the run, so a converted waveform is found
    // by a transient run, which asks for "T".
    w.mainX = "T";
    w.labelX = "T";
    w.labelY = label;
    w.format = kUsrSimple;
    return w;
}

void uc_Add(UserWaveform& w, double x, double y) {
    UserWaveform::Point p;
    // The old layouts hold one x per point, while a Simple line is T,X,Y, so x fills both places.
    p.t = p.xr = x;
    p.yr = y;
    w.points.push_back(p);
}

// The first items are the points per waveform and the number of waveforms; each waveform is then a
// label line followed by x and y on alternate lines. With "2,1" the reader needs 1 + 2 * 2 = 5
// more lines.
int uc_Version1(uc_Reader& in, std::vector<UserWaveform>& out) {
    std::string item;
    if (!in.Item(item)) return kResultReadError;
    const int n = uc_Count(item);
    if (!in.Item(item)) return kResultReadError;
    const int m = uc_Int(item);
    for (int k = 0; k < m; ++k) {
        std::string label;
        if (!in.Line(label)) return kResultReadError;
        UserWaveform w = uc_Waveform(uc_Trim(label));
        for (int i = 0; i < n; ++i) {
            std::string x, y;
            if (!in.Line(x) || !in.Line(y)) return kResultReadError;
            uc_Add(w, uc_Value(x), uc_Value(y));
        }
        out.push_back(std::move(w));
    }
    return 0;
}

int uc_Version0(const std::string& first, uc_Reader& in, double tmin, double tmax, std::vector<UserWaveform>& out) {
    std::vector<double> values;
    int n = 0;
    // A first line with a decimal point is already the first value.
    if (first.find('.') != std::string::npos) {
        n = kDefaultOldPointCount;
        // This value is the first of the 256, so 255 more lines are needed. A first line of "3"
        // instead asks for three values from the lines after it.
        values.push_back(std::strtod(first.c_str(), nullptr));
    } else {
        n = uc_Count(first);
    }
    while (static_cast<int>(values.size()) < n) {
        std::string line;
        if (!in.Line(line)) return kResultReadError;
        // A blank line is not skipped: it reads as 0 and takes its place in time, so later values
        // do not shift.
        values.push_back(std::strtod(line.c_str(), nullptr));
    }
    // A source without a label asks for "Label vs T", and labels are compared without regard to
    // case, so it finds this one.
    UserWaveform w = uc_Waveform("label vs T");
    // One point has no spacing: it stands at the start of the range.
    const double step = n > 1 ? (tmax - tmin) / (n - 1) : 0.0;
    // Three values over 0 to 1 ms have a step of 0.5 ms and stand at 0, 0.5 and 1 ms.
    for (int i = 0; i < n; ++i) uc_Add(w, tmin + i * step, values[static_cast<size_t>(i)]);
    out.push_back(std::move(w));
    return 0;
}

}  // namespace

void RegisterUserConvertMessages() {
    RegisterMessages(kConvertMessageRows, static_cast<int>(sizeof kConvertMessageRows / sizeof kConvertMessageRows[0]));
}

bool IsOldUserFileText(const std::string& text) {
    // Without a newline the whole text is the first line, which is how DeclinedUserFileConversion
    // calls this. An empty text counts as old.
    const size_t end = text.find('\n');
    return strcasecmp(uc_Trim(text.substr(0, end)).c_str(), "[Main]") != 0;
}

int ConvertOldUserText(const std::string& text, double tmin, double tmax, std::string& out) {
    uc_Reader in(text);
    std::string first;
    if (!in.Line(first)) return kResultReadError;
    first = uc_Trim(first);
    std::vector<UserWaveform> waveforms;
    const int rc = strcasecmp(first.c_str(), "Version=1") == 0 ? uc_Version1(in, waveforms)
                                                                : uc_Version0(first, in, tmin, tmax, waveforms);
    if (rc) return rc;
    out = UserFileHeaderText();
    // The menu lines of all waveforms go before the first section, because uf_Read collects
    // WaveformMenu lines only until it meets a [Waveform] line.
    for (const UserWaveform& w : waveforms) out += "WaveformMenu=" + w.label + "\n";
    for (const UserWaveform& w : waveforms) out += "\n" + FormatUserWaveform(w);
    return 0;
}

int ConvertOldUserFile(const std::string& path, double tmin, double tmax) {
    const std::string usr = FindUserWaveformFile(path);
    InputFileStream in(usr);
    if (!in) return kResultReadError;
    std::ostringstream text;
    text << in.rdbuf();
    std::string converted;
    if (int rc = ConvertOldUserText(text.str(), tmin, tmax, converted)) return rc;
    return ReplaceFileContents(usr.c_str(), converted);
}

bool DeclinedUserFileConversion(const std::string& path, double tmin, double tmax) {
    const std::string usr = FindUserWaveformFile(path);
    InputFileStream in(usr);
    if (!in) return false;  // the reader's own open reports it
    std::string first;
    std::getline(in, first);
    if (!IsOldUserFileText(first)) return false;
    // The file is rewritten only on a Yes: a batch run or an unanswered box
    // leaves it alone and reads nothing from it.
    const int answer = Reporter().Report(MessageRequest(kMsgUsrConvertQuestion)
                                             .Style(mbstyle::YesNo | mbstyle::IconExclamation)
                                             .Row("File:", usr.c_str()));
    if (answer != platform::dlgid::Yes) return true;
    ConvertOldUserFile(usr, tmin, tmax);
    return false;
}
