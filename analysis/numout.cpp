#include "analysis/numout.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "analysis/kinddescriptor.h"
#include "analysis/session.h"
#include "core/chars.h"
#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/fpstatus.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/runenv.h"
#include "models/modeltypes.h"
#include "document/cfanalysis.h"
#include "document/titlelines.h"
#include "engine/savefile.h"
#include "shell/document.h"

namespace {

std::string no_Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string no_WithoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

std::string no_Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const char* no_Text(const char* text) { return text ? text : ""; }

// A series of runs writes megabytes in table rows: a large buffer saves the
// system a call per few kilobytes. Without a buffer of its own the C library
// takes the size as a wish and writes a few kilobytes at a time after all.
// Not larger: what the buffer holds at the end is written as the run ends,
// while the user waits (the writes before go while the run waits for its
// case workers).
void no_LargeBuffer(TextFile& file, std::unique_ptr<char[]>& buffer) {
    constexpr size_t kSize = size_t{256} << 10;
    if (!file.stream) return;
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kSize);
    setvbuf(file.stream, buffer.get(), _IOFBF, kSize);
}

// Appends text to a piece's text with each line end the file's CR LF, as
// TextModeLineEnds makes them: a LF after a CR stays, and so does a LF at the
// very start, which the file translates by the byte written before it.
void no_AppendWithLineEnds(std::string& out, const char* text, size_t length) {
    const char* end = text + length;
    while (text < end) {
        const char* found = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
        if (!found) {
            out.append(text, static_cast<size_t>(end - text));
            return;
        }
        out.append(text, static_cast<size_t>(found - text));
        if (!out.empty() && out.back() != '\r')
            out.append("\r\n", 2);
        else
            out.push_back('\n');
        text = found + 1;
    }
}

// A value in words, kept on the stack: the tables format every value twice,
// once to size the columns and once to write it.
struct no_Value {
    char text[92];
    size_t length = 0;
    size_t size() const { return length; }
    const char* c_str() const { return text; }
    std::string_view view() const { return {text, length}; }
};

// The value a row last put into words, and its words.
struct no_LastValue {
    bool given = false;
    double value = 0;
    no_Value words;
};

// `size` is the room the words may take (they are marked as overflowing past it).
no_Value no_FormatValue(const FormatSpec& format, double value, size_t size) {
    no_Value words;
    words.length = FormatNumberLength(words.text, std::min(size, sizeof words.text), value, format.digits,
                                      static_cast<char>(format.style), kNumLeadingBlank | kNumKeepZeros);
    return words;
}

// A table's fields and cells are short: they are put together on the stack,
// not in a string of their own, unless one is longer than the room there.
class no_ShortText {
public:
    char* Take(size_t size) {
        if (size <= sizeof small_) return small_;
        large_.resize(size);
        return large_.data();
    }

private:
    char small_[256];
    std::vector<char> large_;
};

const char* no_ConditionName(int code) {
    static const char* const kNames[] = {"", "SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK"};
    return code >= 1 && code <= 7 ? kNames[code] : "";
}

NumericOutput* no_routed = nullptr;

}  // namespace

std::string MakeAnalysisFileName(const std::string& documentPath, int kind, const char* suffix, bool keepExtension) {
    const analysis::AnalysisKindDescriptor* descriptor = analysis::FindAnalysisKind(kind);
    const char letter = descriptor && descriptor->Facts().letter ? descriptor->Facts().letter : 'x';
    const std::string extension = std::string(1, letter) + (suffix ? suffix : "");
    std::string path = documentPath;
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && slash != std::string::npos && dot < slash) dot = std::string::npos;
    if (keepExtension && dot != std::string::npos) {
        path[dot] = '_';
        dot = std::string::npos;
    }
    if (dot != std::string::npos) {
        if (CompareNoCase(path.c_str() + dot + 1, extension.c_str()) == 0) return path;
        path.erase(dot);
    }
    return path + "." + extension;
}

double InterpolateLinear(double y1, double y0, double x, double x1, double x0) {
    if (x1 == x0) return (y0 + y1) / 2;
    return y0 + (y1 - y0) / (x1 - x0) * (x - x0);
}

namespace {

// InterpolateAtX over whatever `value(column, index)` reads: a source's
// virtual Value, or a copy's columns read in place.
template <class Read>
int no_InterpolateAtX(Read value, double* out, double x, bool hold, int xColumn, int yColumn, int last, int start,
                      int flags) {
    double x0 = value(xColumn, start);
    if (start == last && x >= x0) {
        *out = value(yColumn, start);
        return start;
    }
    int i = start;
    double x1 = x0;
    bool found = false;
    for (; i < last; ++i) {
        x1 = value(xColumn, i + 1);
        if ((x0 <= x && x <= x1) || (x1 <= x && x <= x0)) {
            found = true;
            break;
        }
        x0 = x1;
    }
    if (!found) {
        // "Before" depends on the direction of the stored points: a sweep that
        // runs downwards has its first point at its largest x, and a print
        // position below its last point lies beyond the end, not before it.
        const double first = value(xColumn, start);
        const bool before = x1 >= first ? x < first : x > first;
        if (xColumn == 0 && before && start < last) {
            // Before the first stored point: extrapolate from the first interval.
            i = start;
            x0 = value(xColumn, start);
            x1 = value(xColumn, start + 1);
        } else {
            *out = value(yColumn, last);
            return last;
        }
    }
    if (hold) {
        // The last stored point at or before x: a digital change is stored as
        // two points at one time, the old state and the new, and a row on
        // that time shows the new one; so does a row past a short pulse's
        // points that all lie between two rows. A row's time is a multiple of
        // the print step, which may miss the change's whole ticks by the last
        // bit: within a part in 1e12 it is on the change.
        const double reach = x + std::fabs(x) * 1e-12;
        int at = x == x1 ? i + 1 : i;
        while (at < last && value(xColumn, at + 1) <= reach) ++at;
        *out = value(yColumn, at);
        return at;
    }
    if (x == x1) {
        *out = value(yColumn, i + 1);
        return i + 1;
    }
    const double y0 = value(yColumn, i);
    const double y1 = value(yColumn, i + 1);
    auto lg = [](double v) { return v == 0 ? -50.0 : std::log10(std::fabs(v)); };
    double lx = x, lx0 = x0, lx1 = x1;
    if (flags & 1) {
        lx = lg(x);
        lx0 = lg(x0);
        lx1 = lg(x1);
    }
    if (flags & 2) {
        if ((x == x1 && y1 == 0) || (x == x0 && y0 == 0) || (y0 == 0 && y1 == 0)) {
            *out = 1e-50;
        } else {
            const double e = std::clamp(InterpolateLinear(lg(y1), lg(y0), lx, lx1, lx0), -300.0, 300.0);
            *out = std::pow(10.0, e);
        }
        return i;
    }
    *out = InterpolateLinear(y1, y0, lx, lx1, lx0);
    return i;
}

// The x column and one other of copied points, read in place as
// CopiedCurvePoints::At reads them (0 outside the copy), for the search,
// which asks for no third.
class no_TwoColumns {
public:
    no_TwoColumns(const CopiedCurvePoints& copied, int xColumn, int yColumn)
        : x_(copied.Column(xColumn)), y_(copied.Column(yColumn)), xColumn_(xColumn), first_(copied.First()) {}
    double operator()(int column, int index) const {
        if (index < first_) return 0;
        const std::span<const double>& values = column == xColumn_ ? x_ : y_;
        const size_t at = static_cast<size_t>(index - first_);
        return at < values.size() ? values[at] : 0;
    }

private:
    std::span<const double> x_, y_;
    int xColumn_, first_;
};

// The x column and one other of a source's stored points up to `last`,
// copied out a window of points at a time: the search walks the points in
// order, and a virtual call for each value it passes cost as much as the
// cell's text.
class no_WindowedColumns {
public:
    no_WindowedColumns(CurvePointSource& source, int xColumn, int yColumn, int last)
        : source_(source), xColumn_(xColumn), yColumn_(yColumn), last_(last) {}
    double operator()(int column, int index) {
        const Window& w = column == xColumn_ ? x_ : y_;
        if (index >= w.first && index - w.first < static_cast<int>(w.values.size()))
            return w.values[static_cast<size_t>(index - w.first)];
        return Fill(column, index);
    }

private:
    [[gnu::noinline]] double Fill(int column, int index) {
        // Beyond the stored points the source answers for itself.
        if (index < 0 || index > last_ || (column != xColumn_ && column != yColumn_))
            return source_.Value(column, index);
        Window& w = column == xColumn_ ? x_ : y_;
        w.first = index;
        w.values.resize(static_cast<size_t>(std::min(kWindow, last_ + 1 - index)));
        source_.Values(column, index, static_cast<int>(w.values.size()), w.values.data());
        return w.values[0];
    }

    static constexpr int kWindow = 512;
    struct Window {
        int first = 0;
        std::vector<double> values;
    };
    CurvePointSource& source_;
    int xColumn_, yColumn_, last_;
    Window x_, y_;
};

}  // namespace

int InterpolateAtX(CurvePointSource& source, double* out, double x, bool hold, int xColumn, int yColumn, int last,
                   int start, int flags) {
    return no_InterpolateAtX([&source](int column, int index) { return source.Value(column, index); }, out, x, hold,
                             xColumn, yColumn, last, start, flags);
}

void ChooseCurvePrintColumns(std::vector<NumericCurve>& curves) {
    std::vector<std::string> printed;
    auto seen = [&](const std::string& e) { return std::find(printed.begin(), printed.end(), e) != printed.end(); };
    for (NumericCurve& c : curves) {
        const std::string x = no_Upper(no_WithoutBlanks(c.xExpression));
        const std::string y = no_Upper(no_WithoutBlanks(c.yExpression));
        c.printX = !seen(x);
        if (c.printX) printed.push_back(x);
        c.printY = y != x && !seen(y);
        if (c.printY) printed.push_back(y);
    }
}

// ---- the file ------------------------------------------------------------------------------

NumericOutput::~NumericOutput() {
    if (no_routed == this) no_routed = nullptr;
    Close();
}

int NumericOutput::Begin(bool wanted) {
    WritePieces(0);
    headerWritten = false;
    if (IsOpen()) file_.Close();
    if (!pending_.empty()) unlink(pending_.c_str());
    pending_.clear();
    if (!wanted || path_.empty()) return 0;
    // The previous run's output stays until this run's is complete: a run
    // stopped or killed half way must not cost the user the last good one.
    const int handle = CreateTemporaryBeside(ResolveWriteTarget(path_.c_str()), &pending_);
    if (handle < 0) {
        SetPendingText(path_.c_str());
        writeFailed_ = true;
        return kResultWriteError;
    }
    close(handle);
    // The temporary file is new and empty: it is written as it is. Opened for
    // writing from nothing instead, it would be cut to nothing again, which
    // has the file system write it out to the disk as soon as it is closed.
    int rc = file_.CreateInMode(pending_.c_str(), "rt+");
    no_LargeBuffer(file_, streamBuffer_);
    if (rc) {
        file_.Close();
        unlink(pending_.c_str());
        pending_.clear();
        rc = kResultWriteError;
        writeFailed_ = true;
    }
    // Failures name the output file, never its temporary stand-in.
    SetPendingText(path_.c_str());
    return rc;
}

int NumericOutput::Reopen() {
    if (IsOpen()) return 0;
    if (path_.empty()) return 0;
    const int rc = file_.CreateInMode(pending_.empty() ? path_.c_str() : pending_.c_str(), "at");
    no_LargeBuffer(file_, streamBuffer_);
    if (rc) file_.Close();
    if (rc) SetPendingText(path_.c_str());
    if (rc) writeFailed_ = true;
    return rc;
}

bool NumericOutput::PreviousExists() const { return !path_.empty() && access(path_.c_str(), F_OK) == 0; }

int NumericOutput::Pause() {
    WritePieces(0);
    if (file_.mode == TextFile::kClosed) return 0;
    int rc = file_.Close();
    if (rc) {
        SetPendingText(path_.c_str());
        rc = kResultWriteError;
        writeFailed_ = true;
    }
    return rc;
}

int NumericOutput::Close() {
    int rc = Pause();
    if (pending_.empty()) return rc;
    const std::string written = std::move(pending_);
    pending_.clear();
    if (rc) {
        // A text cut short (disk full) is not put in place of a whole one.
        unlink(written.c_str());
        return rc;
    }
    // The output is the run's, made again by running again: no wait for the disk.
    if (InstallTemporaryFile(written.c_str(), ResolveWriteTarget(path_.c_str()).c_str(), false, false) != 0) {
        SetPendingText(path_.c_str());
        writeFailed_ = true;
        return kResultWriteError;
    }
    return 0;
}

void NumericOutput::Discard() {
    WritePieces(0);
    if (IsOpen()) file_.Close();
    if (!pending_.empty()) unlink(pending_.c_str());
    pending_.clear();
}

bool NumericOutput::RemoveIfEmpty() {
    if (path_.empty()) return false;
    Close();
    // Only an empty file of its own goes: a link the user put in its place
    // (to a device, or to a file of theirs) stays as it is.
    struct stat info {};
    if (lstat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return false;
    return std::remove(path_.c_str()) == 0;
}

void NumericOutput::Printf(const char* format, ...) {
    if (!IsOpen()) return;
    va_list args;
    va_start(args, format);
    // The tables write many plain line ends and texts: those go out as they
    // are, without parsing a format.
    if (!std::strchr(format, '%')) {
        Emit(format);
        va_end(args);
        return;
    }
    if (std::strcmp(format, "%s") == 0) {
        va_list copy;
        va_copy(copy, args);
        const char* text = va_arg(copy, const char*);
        va_end(copy);
        // A null text is printed as the C library prints it, below.
        if (text) {
            Emit(text);
            va_end(args);
            return;
        }
    }
    // Most texts fit a line: formatted once, with no allocation.
    char line[256];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (needed > 0 && static_cast<size_t>(needed) < sizeof line) {
        Emit(line);
    } else if (needed > 0) {
        std::vector<char> text(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        Emit(text.data());
    }
    va_end(args);
}

void NumericOutput::Emit(const char* text) { Emit(text, std::strlen(text)); }

void NumericOutput::PutField(std::string_view before, std::string_view text, int width, int precision,
                             bool leftAlign) {
    if (!IsOpen()) return;
    if (width < 0) {
        leftAlign = true;
        width = -width;
    }
    const size_t length = precision < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(precision));
    const size_t blanks = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    const size_t size = before.size() + blanks + length;
    no_ShortText room;
    char* field = room.Take(size + 1);
    std::memcpy(field, before.data(), before.size());
    char* p = field + before.size();
    if (!leftAlign) {
        std::memset(p, ' ', blanks);
        p += blanks;
    }
    std::memcpy(p, text.data(), length);
    p += length;
    if (leftAlign) {
        std::memset(p, ' ', blanks);
        p += blanks;
    }
    *p = 0;
    Emit(field, size);
}

void NumericOutput::Emit(const char* text, size_t length) {
    if (memory_ && memoryLineEnds_) {
        no_AppendWithLineEnds(*memory_, text, length);
    } else if (memory_) {
        memory_->append(text, length);
    } else if (!queued_.empty()) {
        queued_.back().after.append(text, length);
    } else if (gathering_) {
        // What the file would take of it: the text up to its zero.
        gathered_.append(text, strnlen(text, length));
        constexpr size_t kGatheredBlock = 16384;
        if (gathered_.size() >= kGatheredBlock) WriteGathered();
    } else {
        file_.PutText(text);
    }
}

void NumericOutput::WriteGathered() {
    if (gathered_.empty()) return;
    file_.PutText(gathered_.c_str());
    gathered_.clear();
}

// Gathers what is written to the file while it lives; nested ones write at
// the outermost one's end.
struct NumericOutput::Gathered {
    explicit Gathered(NumericOutput& out) : out_(out) { ++out_.gathering_; }
    ~Gathered() {
        if (--out_.gathering_ == 0) out_.WriteGathered();
    }
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;

private:
    NumericOutput& out_;
};

// ---- pieces made elsewhere -------------------------------------------------------------------

CopiedCurvePoints::CopiedCurvePoints(CurvePointSource& from, const std::vector<NumericCurve>& curves) {
    // The tables read the curves' own points, and the lead curve's X up to
    // the point after its first.
    int first = -1, last = -1, highest = 0;
    for (const NumericCurve& c : curves) {
        const int begin = std::max(c.firstIndex, 0);
        if (first < 0 || begin < first) first = begin;
        last = std::max({last, c.lastIndex, begin + 1});
        highest = std::max({highest, c.xColumn, c.yColumn});
    }
    first_ = std::max(first, 0);
    columns_.resize(static_cast<size_t>(highest) + 1);
    std::vector<bool> used(columns_.size(), false);
    used[0] = true;
    for (const NumericCurve& c : curves) used[static_cast<size_t>(c.xColumn)] = used[static_cast<size_t>(c.yColumn)] = true;
    for (size_t column = 0; column < columns_.size(); ++column) {
        if (!used[column]) continue;
        std::vector<double>& values = columns_[column];
        values.resize(static_cast<size_t>(std::max(last - first_ + 1, 0)));
        from.Values(static_cast<int>(column), first_, static_cast<int>(values.size()), values.data());
    }
}

double CopiedCurvePoints::Value(int column, int index) { return At(column, index); }

std::string CopiedCurvePoints::DigitalText(const NumericCurve&, double value) {
    return std::to_string(static_cast<long long>(value));
}

OutputPiece::OutputPiece(std::function<void(NumericOutput&)> make, const NumericOutput& like)
    : make_(std::move(make)),
      width_(like.width),
      delimiter_(like.delimiter),
      valueFormat_(like.valueFormat),
      curveOutputWanted_(like.curveOutputWanted),
      kind_(like.kind),
      textMode_(like.file_.TextMode()) {}

std::string OutputPiece::Run(bool lineEnds, std::string buffer) {
    std::string text = std::move(buffer);
    text.clear();
    NumericOutput out;
    out.memory_ = &text;
    out.memoryLineEnds_ = lineEnds;
    out.width = width_;
    out.delimiter = delimiter_;
    out.valueFormat = valueFormat_;
    out.curveOutputWanted = curveOutputWanted_;
    out.kind = kind_;
    out.headerWritten = true;
    make_(out);
    out.memory_ = nullptr;
    return text;
}

void OutputPiece::Make(std::string buffer, int maker) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (claimed_) return;
        claimed_ = true;
        maker_ = maker;
    }
    std::string text;
    bool failed = false;
    try {
        text = Run(textMode_, std::move(buffer));
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    // What the text was made from goes where it was made (a worker's tables
    // and copied points are not the writer's to free); a failure keeps it
    // for the writer to make the text again.
    if (!failed) make_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
    failed_ = failed;
    converted_ = textMode_ && !failed;
    done_ = true;
    made_.notify_all();
}

bool OutputPiece::Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

const std::string& OutputPiece::Text() {
    Make();
    bool failed = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        made_.wait(lock, [this] { return done_; });
        failed = failed_;
        failed_ = false;
    }
    // Out of memory where it was made: made again here, where a failure
    // takes the way it takes in place.
    if (failed) {
        text_ = Run(false);
        std::lock_guard<std::mutex> lock(mutex_);
        maker_ = -1;
    }
    return text_;
}

int OutputPiece::Maker() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maker_;
}

std::string OutputPiece::TakeText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(text_);
}

void OutputPiece::WriteTo(TextFile& file) {
    const std::string& text = Text();
    if (converted_)
        file.PutConvertedText(text);
    else if (!text.empty())
        file.PutText(text.c_str());
}

// Pieces written after a piece still being made wait in memory; beyond this
// many the writer makes or waits for the oldest before it goes on.
constexpr size_t kPendingPieces = 64;

void NumericOutput::SetHelpers(OutputHelpers* helpers) { helpers_ = helpers; }

void NumericOutput::WriteMadeElsewhere(std::function<void(NumericOutput&)> make) {
    if (!IsOpen()) return;
    if (!helpers_ || memory_) {
        make(*this);
        return;
    }
    auto piece = std::make_shared<OutputPiece>(std::move(make), *this);
    queued_.push_back(QueuedPiece{piece, std::string()});
    helpers_->Offer(piece);
    WritePieces(kPendingPieces);
}

void NumericOutput::WritePieces(size_t keep) {
    while (!queued_.empty()) {
        QueuedPiece& head = queued_.front();
        if (queued_.size() <= keep && !head.piece->Done()) return;
        head.piece->WriteTo(file_);
        if (helpers_) helpers_->Written(*head.piece);
        if (!head.after.empty()) file_.PutText(head.after.c_str());
        queued_.pop_front();
    }
}

void NumericOutput::PutCell(char lead, int width, const char* text, int gap) {
    PutCell(lead, width, std::string_view(text), gap);
}

namespace {

// One cell as PutCell writes it: the lead, `gap` blanks, then the text
// right-aligned in `width` (left-aligned when negative).
struct no_Cell {
    no_Cell(int width, size_t length, int gap)
        : length(length),
          blanks(Blanks(width, length)),
          leadBlanks(static_cast<size_t>(std::max(gap, 0)) + (width >= 0 ? blanks : 0)),
          size(1 + leadBlanks + length + (width < 0 ? blanks : 0)),
          leftAligned(width < 0) {}
    static size_t Blanks(int width, size_t length) {
        const size_t pad = static_cast<size_t>(width < 0 ? -static_cast<long>(width) : width);
        return pad > length ? pad - length : 0;
    }
    // Writes the `size` characters at `out`.
    void Write(char* out, char lead, std::string_view text) const {
        out[0] = lead;
        std::memset(out + 1, ' ', leadBlanks);
        std::memcpy(out + 1 + leadBlanks, text.data(), length);
        if (leftAligned) std::memset(out + 1 + leadBlanks + length, ' ', blanks);
    }
    size_t length, blanks, leadBlanks, size;
    bool leftAligned;
};

}  // namespace

void NumericOutput::PutCell(char lead, int width, std::string_view text, int gap) {
    if (!IsOpen()) return;
    const no_Cell shape(width, text.size(), gap);
    no_ShortText room;
    char* cell = room.Take(shape.size + 1);
    shape.Write(cell, lead, text);
    cell[shape.size] = 0;
    Emit(cell, shape.size);
}

void NumericOutput::WriteSectionTitle(const std::string& title) {
    // As Printf("\n%s\n%s\n") writes it, without parsing a format.
    if (!IsOpen()) return;
    const size_t shown = std::strlen(title.c_str());
    std::string text;
    text.reserve(shown + title.size() + 3);
    text += '\n';
    text.append(title.c_str(), shown);
    text += '\n';
    text.append(title.size(), '=');
    text += '\n';
    Emit(text.c_str(), text.size());
}

void NumericOutput::WriteTitleBlock(const std::string templates[3]) {
    if (!IsOpen()) return;
    // The analysis' name as its window's title reads: "Transient Analysis" ...
    constexpr int kMsgAnalysisNameFirst = 13984;
    const char* name = kind >= 0 && kind < 4 ? GetMessageText(kMsgAnalysisNameFirst + kind) : nullptr;
    const bool monteCarlo = settings && (settings->mcOptions & kMonteCarloOn);
    const std::vector<std::string> lines = TitleLinesText(templates, std::max(width, 8), true, no_Text(name),
                                                          monteCarlo, CurrentTitleVariables(documentName.c_str()));
    for (const std::string& line : lines) {
        Emit(line.c_str(), line.size());
        Emit("\n", 1);
    }
}

void NumericOutput::WriteLimitsHeader(const AnalysisKindSettings& s, int kind) {
    const analysis::AnalysisKindDescriptor* descriptor = analysis::FindAnalysisKind(kind);
    if (!descriptor) return;
    const analysis::AnalysisKindFacts& facts = descriptor->Facts();
    // The labels stand in one column as wide as the widest of the kind's lines.
    int w = 0;
    if (facts.numericLines & analysis::kLinesStateVariables) w = static_cast<int>(std::strlen("State Variables"));
    if (facts.numericLines & analysis::kLinesOperatingPointOnly)
        w = static_cast<int>(std::strlen("Operating Point Only"));
    for (const analysis::NumericLimitRow& row : facts.numericLimits)
        w = std::max(w, static_cast<int>(std::strlen(row.label)));
    // The temperature method: 0 Linear, 1 List, 2 Log.
    const char* prefix = s.temperatureType == 0 ? "Linear " : s.temperatureType == 2 ? "Log " : "List ";
    auto line = [&](const char* label, const char* pre, const char* text) {
        Printf("%-*s %s%s\n", w, label, pre, no_Text(text));
    };
    WriteSectionTitle("Limits");
    for (const analysis::NumericLimitRow& row : facts.numericLimits) {
        if (row.field == analysis::kRowSweepMethod)
            line(row.label, "", SteppingMethodName(s.sweepType, true));
        else if (row.field == analysis::kRowSweep2Method)
            line(row.label, "", SteppingMethodName(s.sweep2Type, false));
        else
            line(row.label, row.field == facts.limits.temperatureField ? prefix : "", s.limits[row.field]);
    }
    // The mode the run works in: a batch's /S or /R (its command line's or the
    // job line's) decides over the circuit's own choice, as the run set-up
    // applies it, and the run itself over both when it had to change it.
    static const char* const kRun[] = {"Normal", "Save", "Retrieve"};
    const int32_t runOption =
        appliedRunOption >= 0 ? appliedRunOption : ApplyCommandLineRunOption(s.runOption, BatchMode());
    line("Run Options", "", runOption >= 0 && runOption < 3 ? kRun[runOption] : "");
    if (facts.numericLines & analysis::kLinesStateVariables) {
        static const char* const kState[] = {"Zero", "Read", "Leave", "Retrace"};
        line("State Variables", "", s.stateVariable >= 0 && s.stateVariable < 4 ? kState[s.stateVariable] : "");
        if (facts.numericLines & analysis::kLinesFrequencyStep)
            line("Frequency Step", "", SteppingMethodName(s.sweepType, true));
        line("Operating Point", "", (s.optionWord & 0x40) ? "On" : "Off");
        if (facts.numericLines & analysis::kLinesOperatingPointOnly)
            line("Operating Point Only", "", (s.optionWord & 0x80) ? "On" : "Off");
    }
    if (s.mcOptions & kMonteCarloOn) {
        static const char* const kDistribution[] = {"", "Gauss", "Uniform", "Worst Case"};
        WriteSectionTitle("Monte Carlo Options");
        Printf("Distribution to Use: %s\n", kDistribution[s.mcOptions & 3]);
        Printf("Number of Runs       %s\n", no_Text(s.mcRuns));
        if (s.mcPerformance && *s.mcPerformance) Printf("Report When          %s\n", s.mcPerformance);
    }
    bool first = true;
    for (const StepVariable& step : s.steps) {
        if (!(step.flags & kStepOn)) continue;
        if (first) {
            WriteSectionTitle("Stepping Options");
            Printf("Stepping is %s\n\n", s.simultaneous ? "Simultaneous" : "Nested");
            first = false;
        }
        Printf("Step What  %s %s\n", no_Text(step.texts[0]), no_Text(step.texts[1]));
        Printf("From       %s\n", no_Text(step.texts[2]));
        if (!(step.flags & kStepList)) {
            Printf("To         %s\n", no_Text(step.texts[3]));
            Printf("Step Value %s\n", no_Text(step.texts[4]));
        }
        Printf("Method     %s\n\n", (step.flags & kStepLinear) ? "Linear" : (step.flags & kStepLog) ? "Log" : "List");
    }
}

void NumericOutput::WriteCaptionBox(const std::string& caption) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= caption.size()) {
        size_t end = caption.find('\n', start);
        if (end == std::string::npos) end = caption.size();
        lines.push_back(no_Trim(caption.substr(start, end - start)));
        start = end + 1;
    }
    int inner = 2 * width / 3 - 8;
    for (const std::string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
    const std::string stars(static_cast<size_t>(inner + 8), '*');
    Printf("\n\n%s\n", stars.c_str());
    std::string oneLine;
    for (const std::string& l : lines) {
        if (l.empty()) continue;
        const std::string padded = std::string(static_cast<size_t>(inner - static_cast<int>(l.size())) / 2, ' ') + l;
        Printf("*** %-*s ***\n", inner, padded.c_str());
        oneLine += (oneLine.empty() ? "" : " ") + l;
    }
    Printf("%s\n", stars.c_str());
    if (!oneLine.empty()) Printf("\n%s\n", oneLine.c_str());
}

void NumericOutput::WriteOperatingPoint(const OperatingPointData& data) {
    if (!IsOpen()) return;
    Gathered gathered(*this);
    const char d = delimiter;
    auto nodeName = [&](size_t i) {
        const std::string n = data.nodeNameOf ? data.nodeNameOf(i)
                              : i < data.nodeNames.size() ? data.nodeNames[i]
                                                          : std::string();
        return n.empty() ? std::string("mem error") : n;
    };
    const size_t nodeCount = data.nodeVoltages.size();
    // The values are formatted once to size the columns and again as they are
    // written: a circuit of a million nodes would otherwise hold a million
    // strings at the run's fullest moment.
    // The voltages' texts are kept from the sizing for the writing while they
    // stay within a bound (a string of them all, not a string each).
    CellTexts kept;
    kept.usable = true;
    auto voltage = [&](size_t i) {
        if (kept.usable && i < kept.ends.size()) {
            no_Value words;
            const std::string_view cell = kept.Cell(i);
            words.length = cell.size();
            std::memcpy(words.text, cell.data(), words.length);
            words.text[words.length] = 0;
            return words;
        }
        return no_FormatValue(valueFormat, data.nodeVoltages[i], 91);
    };
    auto current = [&](size_t i) { return no_FormatValue(valueFormat, data.inductorCurrents[i], 91); };
    int n = 8, v = 11;
    for (size_t i = 0; i < nodeCount; ++i) {
        n = std::max(n, static_cast<int>(nodeName(i).size()));
        const no_Value words = voltage(i);
        v = std::max(v, static_cast<int>(words.size()));
        if (kept.usable) kept.Keep({words.text, words.length}, keptTextBound);
    }
    for (size_t i = 0; i < data.inductorCurrents.size(); ++i) {
        n = std::max(n, static_cast<int>(data.inductorNames[i].size()));
        v = std::max(v, static_cast<int>(current(i).size()));
    }
    int columns = std::max(1, width / (n + v + 3));
    Printf("\n");
    // A cell is the name left-aligned in nw, the delimiter, and the value in
    // vw, right-aligned and followed by a blank unless valueLeft.
    const char delimiterText[2] = {d, 0};
    auto table = [&](const char* title, const char* headingFormat, const char* left, const char* right,
                     bool valueLeft, size_t count, auto name, auto value, int nw, int vw, int cols) {
        WriteSectionTitle(title);
        for (int c = 0; c < cols; ++c) {
            if (c) Emit(delimiterText, 1);
            Printf(headingFormat, nw, nw, left, d, vw, vw, right);
        }
        Printf("\n");
        for (size_t i = 0; i < count; ++i) {
            if (i % static_cast<size_t>(cols)) Emit(delimiterText, 1);
            PutField("", name(i).c_str(), nw, nw, true);
            PutField(std::string_view(&d, 1), value(i).c_str(), vw, vw, valueLeft);
            if (!valueLeft) Emit(" ", 1);
            if ((i + 1) % static_cast<size_t>(cols) == 0) Printf("\n");
        }
        if (count % static_cast<size_t>(cols)) Printf("\n");
        Printf("\n");
    };
    if (nodeCount)
        table(
            "DC Operating Point Voltages", "%-*.*s%c%*.*s ", "Node", "Voltage", false, nodeCount, nodeName,
            voltage, n, v, columns);
    if (!data.inductorCurrents.empty())
        table(
            "DC Operating Point Inductor Current", "%*.*s%c%*.*s ", "Inductor", "Current", false,
            data.inductorCurrents.size(), [&](size_t i) { return data.inductorNames[i]; }, current, n, v, columns);
    if (!data.digitalNames.empty()) {
        int dn = 8;
        for (const std::string& s : data.digitalNames) dn = std::max(dn, static_cast<int>(s.size()));
        table(
            "DC Operating Point Digital States", "%-*.*s%c%*.*s", "Node", "State", true,
            data.digitalNames.size(), [&](size_t i) { return data.digitalNames[i]; },
            [&](size_t i) { return std::string(1, i < data.digitalStates.size() ? data.digitalStates[i] : '?'); }, dn,
            5, std::max(1, width / (dn + 8)));
    }
}

// ---- device and model tables --------------------------------------------------------------

struct NumericOutput::Writer {
    int pass = 0;  // 0 measures, 1 writes
    int columns = 1;
    int valueWidth = 10;
    int labelWidth = 12;
    // The device values' texts from the measuring pass, in the order both
    // passes take them, while they stay within the bound.
    // Kept by device, then row: the measuring pass takes them in that order.
    CellTexts values;
    size_t sectionBase = 0;  // the first value of the section being written
};

void NumericOutput::WriteDeviceTables(const std::vector<ModelParameterTable>& models,
                                      const std::vector<DeviceTableSection>& sections, bool includeModels,
                                      bool includeDevices, bool includeZero, bool includeUndefined) {
    if (!IsOpen()) return;
    Gathered gathered(*this);
    Writer w;
    w.values.usable = true;  // until the texts outgrow their bound
    for (w.pass = 0; w.pass < 2; ++w.pass) {
        w.sectionBase = 0;
        if (w.pass == 0) {
            w.columns = 1;
        } else {
            w.valueWidth = std::max(w.valueWidth, 10);
            w.columns = std::max(1, (width - 6) / (w.valueWidth + 4));
        }
        if (includeModels)
            for (const ModelParameterTable& table : models) WriteModelTable(w, table, includeZero, includeUndefined);
        if (includeDevices)
            for (const DeviceTableSection& section : sections) WriteDeviceSection(w, section);
    }
}

namespace {

// The "Instance:" and "Using model:" rows of devices first..end.
template <class Names, class Models>
void no_InstanceRows(NumericOutput& out, int pass, int labelWidth, int& valueWidth, char d, const Names& names,
                     const Models& models, const std::vector<bool>& hasModel, size_t first,
                     size_t end, bool modelRow) {
    for (size_t i = first; i < end; ++i) {
        const std::string_view name = names[i];
        if (pass == 0) {
            valueWidth = std::max(valueWidth, static_cast<int>(name.size()));
            continue;
        }
        if (i == first) out.PutField("", "Instance:", labelWidth, labelWidth, true);
        out.PutField(std::string_view(&d, 1), name, valueWidth + 3, valueWidth + 3, false);
    }
    if (!modelRow) return;
    for (size_t i = first; i < end; ++i) {
        const std::string_view model =
            hasModel[i] && i < models.size() && !models[i].empty() ? std::string_view(models[i]) : "N\\A";
        if (pass == 0) {
            valueWidth = std::max(valueWidth, static_cast<int>(model.size()));
            continue;
        }
        if (i == first) out.PutField("\n", "Using model:", labelWidth, labelWidth, true);
        out.PutField(std::string_view(&d, 1), model, valueWidth + 3, valueWidth + 3, false);
    }
}

}  // namespace

void NumericOutput::WriteDeviceSection(Writer& w, const DeviceTableSection& section) {
    if (section.names.empty()) return;
    if (w.pass == 1) WriteSectionTitle(section.title);
    w.labelWidth = section.labelWidth;
    const char d = delimiter;
    const size_t count = section.names.size();
    // A block shows the model row while any device from its first one to the
    // section's end names a model: one look from the end keeps this linear.
    size_t modelsUntil = 0;  // one past the last device that names a model
    if (section.usingModelRow)
        for (size_t i = count; i > 0 && !modelsUntil; --i)
            if (section.hasModel[i - 1] && i - 1 < section.models.size() && !section.models[i - 1].empty())
                modelsUntil = i;
    size_t valueRows = 0;
    for (const DeviceTableRow& row : section.rows)
        if (row.kind != DeviceTableRow::kHeading && row.kind != DeviceTableRow::kCondition) ++valueRows;
    const size_t base = w.sectionBase;
    w.sectionBase += count * valueRows;
    std::vector<no_LastValue> lastOfRow(valueRows);
    for (size_t first = 0; first < count; first += static_cast<size_t>(w.columns)) {
        const size_t end = std::min(count, first + static_cast<size_t>(w.columns));
        const bool modelRow = first < modelsUntil;
        no_InstanceRows(*this, w.pass, w.labelWidth, w.valueWidth, d, section.names, section.models, section.hasModel,
                        first, end, modelRow);
        size_t valueRow = 0;
        for (const DeviceTableRow& row : section.rows) {
            if (row.kind == DeviceTableRow::kHeading) {
                if (w.pass == 1) Printf("%s", row.label.c_str());
                continue;
            }
            if (row.kind == DeviceTableRow::kCondition) {
                if (w.pass == 1) {
                    Printf("%s\nCondition:", row.leadingBreak ? "\n" : "");
                    PutField("\n", "State", w.labelWidth, w.labelWidth, true);
                }
                const char lead[4] = {' ', ' ', ' ', d};
                for (size_t i = first; i < end; ++i) {
                    const char* name = no_ConditionName(i < row.conditions.size() ? row.conditions[i] : 0);
                    if (w.pass == 0)
                        w.valueWidth = std::max(w.valueWidth, static_cast<int>(std::strlen(name)));
                    else
                        PutField(std::string_view(lead, 4), name, w.valueWidth, w.valueWidth, false);
                }
                continue;
            }
            if (w.pass == 1) PutField("\n", row.label.c_str(), w.labelWidth, w.labelWidth, true);
            const size_t rowIndex = valueRow++;
            for (size_t i = first; i < end; ++i) {
                CellTexts& kept = w.values;
                const size_t cell = base + i * valueRows + rowIndex;
                if (w.pass == 1 && kept.usable) {
                    PutCell(d, w.valueWidth, kept.Cell(cell), 3);
                    continue;
                }
                const double value = i < row.values.size() ? row.values[i] : 0;
                // A run of one value along a row (a row of zeros) is put into
                // words once.
                no_LastValue& last = lastOfRow[rowIndex];
                if (!last.given || std::bit_cast<uint64_t>(value) != std::bit_cast<uint64_t>(last.value)) {
                    last.words = no_FormatValue(valueFormat, value, 50);
                    last.value = value;
                    last.given = true;
                }
                const no_Value& text = last.words;
                if (w.pass == 1) {
                    PutCell(d, w.valueWidth, text.view(), 3);
                    continue;
                }
                w.valueWidth = std::max(w.valueWidth, static_cast<int>(text.length));
                if (!kept.usable) continue;
                if (cell != kept.ends.size()) {
                    kept.Drop();
                } else {
                    kept.Keep(text.view(), keptTextBound);
                }
            }
        }
        if (w.pass == 1) Printf("\n\n\n");
    }
}

void NumericOutput::WriteModelTable(Writer& w, const ModelParameterTable& table, bool includeZero,
                                    bool includeUndefined) {
    const size_t count = table.deviceNames.size();
    if (!count) return;
    w.labelWidth = 12;
    for (const std::string& p : table.parameterNames) w.labelWidth = std::max(w.labelWidth, static_cast<int>(p.size()));
    if (w.pass == 1) WriteSectionTitle("Model parameters for " + table.description);
    const char d = delimiter;
    const std::vector<bool> hasModel(count, true);
    // Devices of one model share its row of values: each row is put into
    // words once, not once for each device that uses it.
    std::vector<std::vector<std::string>> rowTexts(table.values.size());
    const auto cellText = [&](size_t row, size_t p) -> const std::string& {
        std::vector<std::string>& texts = rowTexts[row];
        if (texts.empty()) {
            texts.reserve(table.values[row].size());
            for (const ModelParameterValue& v : table.values[row]) {
                if (!v.defined)
                    texts.emplace_back("UNDEFINED");
                else if (v.kind == kParamNumber)
                    texts.emplace_back(no_FormatValue(valueFormat, v.number, 50).text);
                else if (v.kind == kParamChar)
                    texts.push_back(v.text.substr(0, 1));
                else
                    texts.push_back(v.text);
            }
        }
        return texts[p];
    };
    std::string row;
    for (size_t first = 0; first < count; first += static_cast<size_t>(w.columns)) {
        const size_t end = std::min(count, first + static_cast<size_t>(w.columns));
        no_InstanceRows(*this, w.pass, w.labelWidth, w.valueWidth, d, table.deviceNames, table.modelNames, hasModel,
                        first, end, true);
        if (w.pass == 1) Printf("\n");
        for (size_t p = 0; p < table.parameterNames.size(); ++p) {
            bool wanted = includeZero && includeUndefined;
            for (size_t i = first; i < end && !wanted; ++i) {
                const ModelParameterValue& v = table.values[table.valueRow[i]][p];
                if (!v.defined)
                    wanted = includeUndefined;
                else if (v.kind != kParamNumber || v.number != 0)
                    wanted = true;
                else
                    wanted = includeZero;
            }
            if (!wanted) continue;
            if (w.pass == 0) {
                for (size_t i = first; i < end; ++i)
                    w.valueWidth = std::max(w.valueWidth, static_cast<int>(cellText(table.valueRow[i], p).size()));
                continue;
            }
            PutField("", table.parameterNames[p].c_str(), w.labelWidth, w.labelWidth, true);
            // The row's cells, each as PutCell writes it, go out in one piece:
            // a table of a hundred devices is tens of thousands of cells.
            // Devices of one model (the columns beside each other) have the
            // same cell: it is copied from the one before.
            row.clear();
            size_t lastRow = table.values.size(), lastAt = 0, lastSize = 0;
            for (size_t i = first; i < end; ++i) {
                const size_t at = row.size();
                if (table.valueRow[i] == lastRow) {
                    // Room first: the copy is read from the row itself.
                    if (row.capacity() < at + lastSize) row.reserve(2 * (at + lastSize));
                    row.append(row.data() + lastAt, lastSize);
                    continue;
                }
                const std::string_view text(cellText(table.valueRow[i], p).c_str());
                const no_Cell shape(w.valueWidth, text.size(), 3);
                row += d;
                row.append(shape.leadBlanks, ' ');
                row.append(text);
                if (shape.leftAligned) row.append(shape.blanks, ' ');
                lastRow = table.valueRow[i];
                lastAt = at;
                lastSize = shape.size;
            }
            row += '\n';
            if (IsOpen()) Emit(row.data(), row.size());
        }
        if (w.pass == 1) Printf("\n\n\n");
    }
}

// ---- curve tables -----------------------------------------------------------------------------

namespace {

bool no_Is(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

std::string no_UnitsHeading(const NumericCurve& c, bool yAxis) {
    const std::string& scale = yAxis ? c.scaleFactorY : c.scaleFactorX;
    const std::string& units = yAxis ? c.unitsY : c.unitsX;
    const FormatSpec& format = yAxis ? c.formatY : c.formatX;
    std::string out;
    if (!(yAxis && c.digital) && !no_Is(scale, "None")) {
        if (no_Is(scale, "Auto")) {
            if (format.scaleLetter == 'M')
                out = "MEG";
            else if (format.scaleLetter)
                out = std::string(1, format.scaleLetter);
        } else {
            out = scale;
        }
    }
    if (no_Is(units, "Auto"))
        out += yAxis ? c.autoUnitY : c.autoUnitX;
    else if (!no_Is(units, "None"))
        out += units;
    return out;
}

// The format of a column that prints the rows' own x (a frequency, a time,
// a swept value): when two neighbouring rows would print alike, as many more
// digits as it takes to tell them apart. A log sweep from 1 Hz in a column
// scaled to K printed 1 Hz and 1.259 Hz both as 0.001. `rows` holds the x of
// the first two rows and of the last two.
FormatSpec no_RowFormat(const FormatSpec& format, int mode, const double (&rows)[4]) {
    FormatSpec row = format;
    const auto same = [&](double a, double b) {
        char ta[80], tb[80];
        FormatValueWithSpec(&format, ta, sizeof ta, a, mode, 2);
        FormatValueWithSpec(&format, tb, sizeof tb, b, mode, 2);
        return std::strcmp(ta, tb) == 0;
    };
    if (!same(rows[0], rows[1]) && !same(rows[2], rows[3])) return row;
    const double delta = std::min(std::fabs(rows[1] - rows[0]), std::fabs(rows[3] - rows[2]));
    const double largest = std::max(std::fabs(rows[0]), std::fabs(rows[3]));
    if (!(delta > 0) || !std::isfinite(delta) || !std::isfinite(largest)) return row;
    double needed = 0;
    if (format.forcedExponent || format.style == 'E' || format.style == 'G') {
        // Digits after the point of the mantissa; the general style counts
        // the one before it too.
        // delta is known positive here, but the optimizer computes the
        // quotient ahead of that test: a one-point table (delta 0) would
        // raise the zero-divide flag and fail the run.
        needed = std::ceil(std::log10(QuotientOrZero(largest, delta)) - 1e-9) + (format.style == 'G' ? 1 : 0);
    } else {
        // Fixed point after the column's scale.
        needed = std::ceil(-std::log10(delta * format.scale) - 1e-9);
    }
    if (needed > row.digits) row.digits = static_cast<int16_t>(std::min(needed, 16.0));
    return row;
}

}  // namespace

void NumericOutput::WriteCurveTables(CurvePointSource& source, std::vector<NumericCurve>& curves, double start,
                                     double end, int n, bool logStep) {
    if (!IsOpen() || !curveOutputWanted || curves.empty()) return;
    // A run's points are firstIndex..lastIndex of the store: one point (a
    // one-point sweep) is a table of its own, whatever run of a series it is.
    const NumericCurve& lead = curves.front();
    if (lead.lastIndex < 0 || lead.lastIndex < lead.firstIndex) return;
    bool ordinary = false, fft = false;
    for (const NumericCurve& c : curves) (c.fft ? fft : ordinary) = true;
    CellTexts cells[2];
    if (ordinary) WriteCurveGroup(source, curves, false, start, end, n, logStep, true, cells[0]);
    if (fft) WriteCurveGroup(source, curves, true, start, end, n, logStep, true, cells[1]);
    if (ordinary) WriteCurveGroup(source, curves, false, start, end, n, logStep, false, cells[0]);
    if (fft) WriteCurveGroup(source, curves, true, start, end, n, logStep, false, cells[1]);
}

void NumericOutput::WriteCurveGroup(CurvePointSource& source, std::vector<NumericCurve>& curves, bool fftGroup,
                                    double start, double end, int n, bool logStep, bool measuring,
                                    CellTexts& cells) {
    // Kept texts beyond this many bytes are let go: a huge table is formatted
    // twice rather than held whole in memory.
    constexpr size_t kCellTextBound = size_t{64} << 20;
    std::vector<NumericCurve*> group;
    for (NumericCurve& c : curves)
        if (c.fft == fftGroup && c.lastIndex >= 0 && (c.printX || c.printY)) group.push_back(&c);
    if (group.empty()) return;
    // The two header lines: expressions, then the units in parentheses.
    for (int line = 0; line < 2 && curveOutputWanted; ++line) {
        bool firstCell = true;
        if (!measuring) Printf(" ");
        for (NumericCurve* c : group) {
            for (int axis = 0; axis < 2; ++axis) {
                if (!(axis ? c->printY : c->printX)) continue;
                std::string text;
                if (line == 0) {
                    text = axis ? c->yExpression : c->xExpression;
                } else {
                    const std::string units = no_UnitsHeading(*c, axis == 1);
                    if (!units.empty()) text = "(" + units + ")";
                }
                text = no_WithoutBlanks(text);
                int& width = axis ? c->widthY : c->widthX;
                if (measuring)
                    width = std::max(width, static_cast<int>(text.size()));
                else
                    PutCell(firstCell ? ' ' : delimiter, width, text.c_str());
                firstCell = false;
            }
        }
        if (!measuring) Printf("\n");
    }
    if (Error()) {
        curveOutputWanted = false;
        return;
    }
    const NumericCurve& lead = curves.front();
    if (lead.lastIndex < 0 || lead.lastIndex < lead.firstIndex) return;
    double step = 0;
    if (!fftGroup && logStep) {
        const double f0 = source.Value(0, lead.firstIndex);
        if (f0 <= 0) return;
        // The ratio of the first two frequencies; a run of one frequency has
        // no second, and every row stands at its one point.
        step = lead.lastIndex > lead.firstIndex ? source.Value(0, lead.firstIndex + 1) / f0 : 1;
    } else if (n > 1) {
        step = (end - start) / (n - 1);
    }
    // Columns of the rows' own x keep enough digits to tell the rows apart.
    double edgeRows[4] = {start, start, end, end};
    if (n > 1) {
        edgeRows[1] = logStep ? start * step : start + step;
        edgeRows[2] = logStep ? start * std::pow(step, n - 2) : start + step * (n - 2);
        edgeRows[3] = logStep ? start * std::pow(step, n - 1) : start + step * (n - 1);
    }
    std::vector<FormatSpec> xFormats;
    xFormats.reserve(group.size());
    for (const NumericCurve* c : group) {
        const int mode = no_Is(c->scaleFactorX, "None") ? kFormatFixedScale : kFormatFixedScale | kFormatFixedScaleNoLetter;
        xFormats.push_back(!fftGroup && n > 1 && (c->digital || c->xColumn == 0) ? no_RowFormat(c->formatX, mode, edgeRows)
                                                                                : c->formatX);
    }
    // The tables of a run made by a helper read a copy of its points: read
    // in place there, without a virtual call for every value the search
    // between two rows passes.
    const CopiedCurvePoints* copied = dynamic_cast<const CopiedCurvePoints*>(&source);
    std::vector<int> cursor(group.size());
    for (size_t g = 0; g < group.size(); ++g) cursor[g] = std::max(group[g]->firstIndex, 0);
    // The points of each printed column with its x, read in windows (unless copied).
    std::vector<no_WindowedColumns> windows;
    if (!copied && !fftGroup) {
        windows.reserve(2 * group.size());
        for (const NumericCurve* c : group)
            for (int axis = 0; axis < 2; ++axis)
                windows.emplace_back(source, c->digital ? c->xColumn : 0, axis ? c->yColumn : c->xColumn,
                                     c->lastIndex);
    }
    bool keeping = measuring;
    if (measuring) {
        cells.text.clear();
        cells.ends.clear();
        cells.usable = false;
    }
    const bool kept = !measuring && cells.usable;
    size_t cell = 0;
    const int rows = fftGroup ? lead.lastIndex - lead.firstIndex + 1 : n;
    // The scale mode of each printed column, read once rather than per cell.
    std::vector<int> modes(2 * group.size());
    for (size_t g = 0; g < group.size(); ++g)
        for (int axis = 0; axis < 2; ++axis) {
            const std::string& scale = axis ? group[g]->scaleFactorY : group[g]->scaleFactorX;
            // Under "None" the heading has no prefix: each number carries its letter.
            modes[2 * g + static_cast<size_t>(axis)] =
                no_Is(scale, "None") ? kFormatFixedScale : kFormatFixedScale | kFormatFixedScaleNoLetter;
        }
    // Rows are put together here and written some kilobytes at once: a long
    // table writes one piece per many rows rather than one per cell or row.
    // Its cells are copied in place: the string's own appends cost a call
    // each for every blank run and every text, which in a Monte Carlo run's
    // thousands of tables was a good part of their making.
    constexpr size_t kRowsBlock = 16384;
    std::vector<char> line(256);
    size_t used = 0;
    const auto flush = [&] {
        if (used && IsOpen()) Emit(line.data(), used);
        used = 0;
        if (Error()) curveOutputWanted = false;
    };
    const auto reserve = [&line, &used](size_t more) {
        // The row's end and its terminating zero follow the cells.
        if (line.size() < used + more + 2) line.resize(2 * (used + more + 2));
    };
    std::string digitalText;
    double x = start;
    for (int r = 0; r < rows && curveOutputWanted; ++r) {
        const int k = lead.firstIndex + r;
        if (fftGroup) x = source.Value(0, k);
        bool firstCell = true;
        reserve(1);
        line[used++] = ' ';
        for (size_t g = 0; g < group.size(); ++g) {
            NumericCurve& c = *group[g];
            for (int axis = 0; axis < 2; ++axis) {
                if (!(axis ? c.printY : c.printX)) continue;
                const int column = axis ? c.yColumn : c.xColumn;
                const char* text = nullptr;
                size_t length = 0;
                char buffer[80];
                if (kept) {
                    const std::string_view at = cells.Cell(cell++);
                    text = at.data();
                    length = at.size();
                } else if (r < c.leadingEmptyRows) {
                    text = "N/A";
                    length = 3;
                } else {
                    double value = 0;
                    if (fftGroup) {
                        value = source.Value(column, k);
                    } else if (c.digital && axis == 0) {
                        value = x;
                    } else {
                        const bool hold = c.digital;
                        const int xColumn = c.digital ? c.xColumn : 0;
                        const int found =
                            copied ? no_InterpolateAtX(no_TwoColumns(*copied, xColumn, column), &value, x, hold,
                                                       xColumn, column, c.lastIndex, cursor[g], logStep ? 1 : 0)
                                   : no_InterpolateAtX(
                                         [&window = windows[2 * g + static_cast<size_t>(axis)]](int at, int index) {
                                             return window(at, index);
                                         },
                                         &value, x, hold, xColumn, column, c.lastIndex, cursor[g], logStep ? 1 : 0);
                        cursor[g] = c.backwardX ? std::max(c.firstIndex, 0) : std::max(found - 1, c.firstIndex);
                    }
                    if (c.digital && axis == 1) {
                        digitalText = source.DigitalText(c, value);
                        text = digitalText.c_str();
                        length = std::strlen(text);
                    } else {
                        const FormatSpec& format = axis ? c.formatY : xFormats[g];
                        FormatValueWithSpec(&format, buffer, sizeof buffer, value,
                                            modes[2 * g + static_cast<size_t>(axis)], 2);
                        text = buffer;
                        length = std::strlen(buffer);
                    }
                }
                int& width = axis ? c.widthY : c.widthX;
                if (keeping) keeping = cells.Keep({text, length}, kCellTextBound);
                if (measuring) {
                    width = std::max(width, static_cast<int>(length) + 1);
                } else {
                    // As PutCell writes it: the lead, then the text right-aligned
                    // in `width` (left-aligned when negative).
                    const size_t pad = static_cast<size_t>(width < 0 ? -static_cast<long>(width) : width);
                    const size_t blanks = pad > length ? pad - length : 0;
                    reserve(1 + blanks + length);
                    line[used++] = firstCell ? ' ' : delimiter;
                    if (width >= 0) {
                        std::memset(line.data() + used, ' ', blanks);
                        used += blanks;
                    }
                    std::memcpy(line.data() + used, text, length);
                    used += length;
                    if (width < 0) {
                        std::memset(line.data() + used, ' ', blanks);
                        used += blanks;
                    }
                }
                firstCell = false;
            }
        }
        if (!measuring) {
            reserve(0);
            line[used++] = '\n';
            line[used] = 0;
            if (used >= kRowsBlock) flush();
        }
        // A linear position from its row number, not a running sum: the sum
        // drifts, so a sweep ending at 0 printed its last row at -6E-16.
        if (!fftGroup) x = logStep ? x * step : (r + 1 == n - 1 ? end : start + (r + 1) * step);
    }
    if (!measuring && curveOutputWanted) flush();
    if (keeping) cells.usable = true;
}

void NumericOutput::WriteMessage(const std::string& caption, const std::string& text) {
    Printf("%s %s\n", caption.c_str(), text.c_str());
    ++messagesWritten;
}

void NumericOutput::WriteWarning(const char* text) {
    Printf("%s", text);
    ++messagesWritten;
}

bool NumericOutput::Switch(int which) const {
    return settings && which >= 0 && which < 7 && settings->numOutWrite[which] != 0;
}

void NumericOutput::WriteHeaderOnce() {
    if (headerWritten || !IsOpen()) return;
    headerWritten = true;
    std::string templates[3];
    for (int i = 0; i < 3; ++i) templates[i] = settings ? no_Text(settings->numOutHeaders[i]) : "";
    WriteTitleBlock(templates);
    if (Error()) {
        curveOutputWanted = false;
        return;
    }
    if (settings && Switch(kIncludeAnalysisLimits)) WriteLimitsHeader(*settings, kind);
    if (!headerNote.empty()) Printf("\n%s\n", headerNote.c_str());
}

void NumericOutput::WriteRunHeader(int run, const std::string& caption) {
    if (run <= 1) WriteHeaderOnce();
    // The box is made by whoever is free (the run's workers while they live).
    if (run >= 1 &&
        (Switch(kIncludeWaveformValues) || Switch(kIncludeModelParameters) || Switch(kIncludeOperatingPoint)))
        WriteMadeElsewhere([caption](NumericOutput& out) { out.WriteCaptionBox(caption); });
}

// The program's routing is its own; a run of its own routes into the
// session it has in hand, so that no message crosses to another thread's file.
void SetRoutedNumericOutput(NumericOutput* output) {
    if (InProgramRunContext()) {
        no_routed = output;
    } else if (analysis::AnalysisSession* session = core::CurrentEnvironment().session) {
        session->routedOutput = output;
    }
}

NumericOutput* RoutedNumericOutput() {
    if (InProgramRunContext()) return no_routed;
    const analysis::AnalysisSession* session = core::CurrentEnvironment().session;
    return session ? session->routedOutput : nullptr;
}

bool RouteMessageToNumericOutput(const char* caption, const char* text) {
    NumericOutput* out = RoutedNumericOutput();
    if (!out) return false;
    const bool wasOpen = out->IsOpen();
    if (!wasOpen && out->Reopen()) return false;
    out->WriteHeaderOnce();
    out->WriteMessage(no_Text(caption), no_Text(text));
    // A text still being written stays pending: the run that began it ends it.
    if (!wasOpen) out->Pause();
    return true;
}
