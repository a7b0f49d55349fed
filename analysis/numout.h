// The numeric output file: the plain-text report an analysis writes beside its
// circuit — title block, limits, warnings, a caption box per run, the DC
// operating point, device and model tables in column blocks, and the curve
// tables of the marked curves. Its layout is read back by IMPORT, so the words
// and spacing are fixed.
//
// One NumericOutput belongs to an open analysis. The file is created (emptied)
// only when the analysis starts or a series of runs is set up; everything else
// that opens it — a message routed after a run closed it — appends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "core/textfile.h"

struct AnalysisKindSettings;

// Output files of a circuit: the document's path with the extension made of
// the kind's letter ('x' for a kind without one) and the two-letter suffix
// ("NO", "SA", "MC"); with keepExtension the old extension stays in the name ("AMP.CKT" gives
// "AMP_CKT.TSA"). A path that already has the extension is returned as it is.
std::string MakeAnalysisFileName(const std::string& documentPath, int kind, const char* suffix, bool keepExtension);

// The seven switches of a kind (AnalysisKindSettings::numOutWrite), in order.
enum NumericOutputSwitch : int {
    kIncludeNumericOutput = 0,
    kIncludeModelParameters,
    kIncludeAnalysisLimits,
    kIncludeWaveformValues,
    kIncludeOperatingPoint,
    kIncludeZeroParameters,
    kIncludeUndefinedParameters,
};

// The operating point of a run: node names by node number (index 0 is node 1;
// "" writes "mem error"), their voltages, the inductors with their currents and
// the digital nodes with their state letters.
struct OperatingPointData {
    std::vector<std::string> nodeNames;
    // Set in place of nodeNames: the name of the node at an index, read as it
    // is written (a large circuit's names are not copied at once).
    std::function<std::string(size_t)> nodeNameOf;
    std::vector<double> nodeVoltages;
    std::vector<std::string> inductorNames;
    std::vector<double> inductorCurrents;
    std::vector<std::string> digitalNames;
    std::vector<char> digitalStates;
};

// One device-kind section of the device tables: its devices (name, model name,
// whether it has a model) and its rows in order. A row is a value row (one
// value per device), a group heading ("Power Terms:", "Pin Currents:",
// "Device Variables:"; `label` holds the heading with its leading line breaks)
// or the condition row (one condition code per device).
struct DeviceTableRow {
    enum Kind : int { kValues, kHeading, kCondition } kind = kValues;
    std::string label;
    std::vector<double> values;   // kValues
    std::vector<int> conditions;  // kCondition
    bool leadingBreak = true;     // kCondition: the opamp section has none
};
// The device names of a section as one text: a section of a million devices
// would otherwise hold a string object per name at the run's largest moment.
class DeviceTableNames {
public:
    void reserve(size_t count) { ends_.reserve(count); }
    void push_back(std::string_view name) {
        text_.append(name);
        ends_.push_back(text_.size());
    }
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](size_t i) const {
        const size_t begin = i ? ends_[i - 1] : 0;
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

private:
    std::string text_;
    std::vector<size_t> ends_;
};

struct DeviceTableSection {
    std::string title;
    int labelWidth = 12;
    DeviceTableNames names;
    // By device, "" when it has no model; it may stop short: the devices past
    // its end name none.
    std::vector<std::string> models;
    std::vector<bool> hasModel;
    bool usingModelRow = true;  // the kind has a model type and a device names one
    std::vector<DeviceTableRow> rows;
};

// The model parameter listing of one model type: the devices (in list order)
// with their model names and, per parameter, each model's value or undefined.
struct ModelParameterValue {
    bool defined = false;
    int kind = 1;  // ModelParamKind: kParamNumber, kParamChar or kParamText
    double number = 0;
    std::string text;
};
struct ModelParameterTable {
    std::string description;                  // "Diode", "Mosfet", ...
    std::vector<std::string> parameterNames;  // in table order
    DeviceTableNames deviceNames;  // devices with a model
    DeviceTableNames modelNames;
    // Devices of one model share its values: a chain of 200 transistors of two
    // models keeps two rows of a few hundred parameters, not 200.
    std::vector<size_t> valueRow;                          // [device] -> row of values
    std::vector<std::vector<ModelParameterValue>> values;  // [row][parameter]
};

// One curve of the curve tables, as the plot window prepared it for the run.
struct NumericCurve {
    std::string xExpression, yExpression;
    int xColumn = 0, yColumn = 0;  // columns of the point store; 0 is the analysis X
    bool printX = false, printY = false;
    FormatSpec formatX, formatY;
    std::string scaleFactorX = "None", scaleFactorY = "None";  // "None", "Auto" or a text
    std::string unitsX = "Auto", unitsY = "Auto";              // "None", "Auto" or a text
    std::string autoUnitX, autoUnitY;                          // unit names of "Auto"
    bool digital = false;
    bool fft = false;
    int firstIndex = 0;  // first stored point of the run
    int lastIndex = -1;  // last stored point of the run, -1 none
    int leadingEmptyRows = 0;
    bool backwardX = false;
    int widthX = 0, widthY = 0;  // column widths, found by the measuring pass
};

// The point store the curve tables sample (the plot window's store).
class CurvePointSource {
public:
    virtual ~CurvePointSource() = default;
    virtual double Value(int column, int index) = 0;
    // Value of `count` points from `first` on; a store overrides it to copy
    // a run's points in blocks rather than one call per value.
    virtual void Values(int column, int first, int count, double* out) {
        for (int i = 0; i < count; ++i) out[i] = Value(column, first + i);
    }
    // The state text of a digital curve's value.
    virtual std::string DigitalText(const NumericCurve& curve, double value) = 0;
};

// The linear step: y0 + (y1 - y0) / (x1 - x0) * (x - x0), the mean when
// x1 equals x0.
double InterpolateLinear(double y1, double y0, double x, double x1, double x0);
// The Y value at x from the stored points start..last of two columns; `hold`
// takes the last point at or before x; flags bit 0 log X, bit 1 log Y. Returns
// the index of the interval (or point) used, for the next search to resume at.
int InterpolateAtX(CurvePointSource& source, double* out, double x, bool hold, int xColumn, int yColumn, int last,
                   int start, int flags);

// Marks the X and Y columns to print: a column whose expression (blanks and
// case aside) was printed before by an earlier curve, or a Y equal to its own
// X, is left out.
void ChooseCurvePrintColumns(std::vector<NumericCurve>& curves);

// The points of a run's curves copied out of a point store, for tables made
// on another thread while the store takes the next run's points. Only the
// analog columns are kept: a digital curve's state texts are the store's.
class CopiedCurvePoints final : public CurvePointSource {
public:
    CopiedCurvePoints(CurvePointSource& from, const std::vector<NumericCurve>& curves);
    double Value(int column, int index) override;
    std::string DigitalText(const NumericCurve&, double value) override;
    // Value, without the virtual call: 0 outside the copied points. Put in
    // place in the tables' search, which reads it for every point it passes.
    __attribute__((always_inline)) double At(int column, int index) const {
        if (column < 0 || static_cast<size_t>(column) >= columns_.size() || index < first_) return 0;
        const std::vector<double>& values = columns_[static_cast<size_t>(column)];
        const size_t at = static_cast<size_t>(index - first_);
        return at < values.size() ? values[at] : 0;
    }
    // A column's copied values, from point First() on (none when it was not copied).
    std::span<const double> Column(int column) const {
        if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return {};
        return columns_[static_cast<size_t>(column)];
    }
    int First() const { return first_; }

private:
    int first_ = 0;
    std::vector<std::vector<double>> columns_;  // by column, from point first_
};

class NumericOutput;

// A piece of the output's text made away from the thread that writes the
// file: whoever claims it first makes it, a helper or the writer itself when
// it comes to need the text.
class OutputPiece {
public:
    OutputPiece(std::function<void(NumericOutput&)> make, const NumericOutput& like);
    // Makes the text unless someone claimed it before, in `buffer`'s memory
    // (a text given back once written, see OutputHelpers::Written) and as
    // helper `maker` (-1: the writer).
    void Make(std::string buffer = std::string(), int maker = -1);
    // The helper that made the text; -1: the writer, or nobody yet.
    int Maker();
    // The text, taken out once written.
    std::string TakeText();
    // The text, made here when nobody has claimed it yet, else waited for.
    const std::string& Text();
    bool Done();
    // Writes the text to the output's file (once it is made).
    void WriteTo(TextFile& file);

private:
    std::string Run(bool lineEnds, std::string buffer = std::string());
    std::function<void(NumericOutput&)> make_;
    int width_;
    char delimiter_;
    FormatSpec valueFormat_;
    bool curveOutputWanted_;
    int kind_;
    // The file translates line ends: whoever makes the text translates them
    // (a table of curve values is mostly short lines, and the writer is the
    // run's one thread while the makers are many).
    bool textMode_;
    bool converted_ = false;  // the text's line ends are the file's
    std::mutex mutex_;
    std::condition_variable made_;
    bool claimed_ = false, done_ = false, failed_ = false;
    int maker_ = -1;
    std::string text_;
};

// Threads that make pieces of an output while it is written (the case
// workers of a run).
class OutputHelpers {
public:
    virtual ~OutputHelpers() = default;
    // The piece may be made by a helper; the output makes it itself if none has.
    virtual void Offer(std::shared_ptr<OutputPiece> piece) = 0;
    // A piece offered has been written: its text (TakeText) may go back to
    // the helper that made it, whose memory it is.
    virtual void Written(OutputPiece& piece) { (void)piece; }
};

class NumericOutput {
public:
    NumericOutput() = default;
    ~NumericOutput();
    NumericOutput(const NumericOutput&) = delete;
    NumericOutput& operator=(const NumericOutput&) = delete;

    // The file of this analysis. Begin starts a new text for it when `wanted`,
    // and forgets that the header was written; it is called when an analysis
    // starts and when a series of runs is set up. The new text is written to a
    // temporary file beside the old output, which stays as it was until
    // Close puts the new one in its place. 0 or the result code of the
    // create (the stream then stays closed).
    void SetPath(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }
    int Begin(bool wanted);
    // Opens the file for appending when it is closed (message routing).
    int Reopen();
    // Closes the stream; a text begun stays pending (Reopen appends to it).
    int Pause();
    // Whether an output of an earlier run is in the place of this one's.
    bool PreviousExists() const;
    // The end of the run: closes the stream and puts the pending text in place
    // of the old output. 0, or kResultWriteError naming the output file.
    int Close();
    // An analysis that ends with a text no run finished (begun by its start,
    // never run): the text is dropped and the old output stays as it was.
    void Discard();
    bool IsOpen() const { return memory_ || file_.mode == TextFile::kWriting; }
    int Error() const { return file_.error; }
    // Whether any create, append or close of this analysis' output failed:
    // its text is then missing or cut short, and the job did not do all it
    // was asked to.
    bool WriteFailed() const { return writeFailed_; }
    // The normal end of an analysis: an empty file is deleted. True when it was.
    bool RemoveIfEmpty();

    // The report width (WIDTH) and the kind's column delimiter.
    int width = 80;
    char delimiter = ' ';
    FormatSpec valueFormat;  // the operating-point format preference
    // The operating point's voltages and the device tables are measured
    // before they are written: their cells' texts are kept for the writing
    // up to this many bytes, and formatted again past them. A small circuit's
    // tables fit; a large one's texts would add a few hundred bytes per
    // device at the run's fullest moment (the tables are written just after
    // the operating point, beside every device's records), and formatting
    // again costs less than that memory.
    size_t keptTextBound = size_t{256} << 10;
    bool headerWritten = false;
    bool curveOutputWanted = false;
    // A line written after the header, once (empty: none): a DC sweep names
    // the nodes its initial conditions held at every point.
    std::string headerNote;
    // The mode a run works in when it differs from its settings' Run Options
    // (an AC Retrieve without a usable save file simulates and writes the file
    // as Save); -1: the settings' mode.
    int32_t appliedRunOption = -1;
    // Messages and model warnings written into the file since the run began
    // (the run's end tells the user to look at them).
    int messagesWritten = 0;

    // "\n<title>\n" and a row of "=" as long as the title.
    void WriteSectionTitle(const std::string& title);
    // The title block: the three header texts (left, centre, right; lines
    // break at backslash-n) expanded against the circuit and laid out between
    // rows of "*" as wide as the report.
    void WriteTitleBlock(const std::string templates[3]);
    // The circuit's file name the title's "$name" and "$nameext" stand for.
    std::string documentName;
    // "Limits" and the kind's limits and run options (IncludeAnalysisLimits).
    void WriteLimitsHeader(const AnalysisKindSettings& settings, int kind);
    // The run caption box: lines centred between rows of asterisks, at least
    // 2 * WIDTH / 3 - 8 wide inside; then the caption on one line.
    void WriteCaptionBox(const std::string& caption);
    void WriteOperatingPoint(const OperatingPointData& data);
    // The model parameter tables and the device sections, each in blocks of
    // as many devices as WIDTH holds; the widths are measured in a first pass.
    void WriteDeviceTables(const std::vector<ModelParameterTable>& models,
                           const std::vector<DeviceTableSection>& sections, bool includeModels, bool includeDevices,
                           bool includeZero, bool includeUndefined);
    // The curve tables of a run: n rows sampled evenly over start..end (the
    // Log frequency step multiplies instead), then the FFT curves at their
    // stored points. Writes nothing when no curve stored a point.
    void WriteCurveTables(CurvePointSource& source, std::vector<NumericCurve>& curves, double start, double end, int n,
                          bool logStep);
    // A routed message: "<caption> <text>".
    void WriteMessage(const std::string& caption, const std::string& text);
    // A warning text as it stands (a model's warning from its set-up).
    void WriteWarning(const char* text);

    // The analysis the file reports on: its kind and limits (null: none), read
    // by the header and the switches.
    const AnalysisKindSettings* settings = nullptr;
    int kind = 0;
    bool Switch(int which) const;
    // Once per analysis: the title block of the kind's three header texts and,
    // with IncludeAnalysisLimits, the limits header.
    void WriteHeaderOnce();
    // The header, then the caption box of run `run` (from 1; 0 writes no
    // caption) when any of the waveform, model or operating-point switches is
    // on.
    void WriteRunHeader(int run, const std::string& caption);

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what Printf("<before>%*.*s", width, precision, text) does, with
    // "%-*.*s" when leftAlign: the text cut to `precision` characters (all of
    // it when negative) and padded with blanks to `width`, without parsing a
    // format for each field of a table.
    void PutField(std::string_view before, std::string_view text, int width, int precision, bool leftAlign);

    // Helpers that make pieces of the text while a run goes on; null: all is
    // made in place from now on. A piece offered before is written in its
    // turn, made here if no helper made it (the helpers may be gone).
    void SetHelpers(OutputHelpers* helpers);
    // What `make` writes into an output like this one (its width, delimiter,
    // formats; no switches, no file), made by a helper when there is one. The
    // text takes its place in the file in order: what is written after it
    // waits in memory until it is made.
    void WriteMadeElsewhere(std::function<void(NumericOutput&)> make);
    bool HasHelpers() const { return helpers_ != nullptr; }

private:
    friend class OutputPiece;
    // The text goes to the file, behind the pieces still being made, or into
    // the memory of a piece's output.
    void Emit(const char* text);
    // The same for a text of `length` bytes (a zero after them).
    void Emit(const char* text, size_t length);
    // While a table of many small pieces is written, they are gathered here
    // and written to the file some kilobytes at once: a call through the
    // file's translation for each cell cost more than the cell.
    struct Gathered;
    void WriteGathered();
    std::string gathered_;
    int gathering_ = 0;
    // Writes the pieces at the head that are made, and waits for (or makes)
    // those beyond the most `keep` that may stay pending.
    void WritePieces(size_t keep);
    struct QueuedPiece {
        std::shared_ptr<OutputPiece> piece;
        std::string after;  // what was written after the piece
    };
    std::deque<QueuedPiece> queued_;
    OutputHelpers* helpers_ = nullptr;
    std::string* memory_ = nullptr;  // a piece's output: its text
    // The piece's file translates line ends: its text takes them as it is
    // written (the first byte excepted, which the file translates by what
    // came before).
    bool memoryLineEnds_ = false;

    // Writes what Printf("%c%*s", lead, width, text) does, with `gap` blanks
    // after the lead, without parsing a format for each cell of a table.
    void PutCell(char lead, int width, const char* text, int gap = 0);
    void PutCell(char lead, int width, std::string_view text, int gap = 0);
    bool writeFailed_ = false;
    struct Writer;
    void WriteDeviceSection(Writer& w, const DeviceTableSection& section);
    void WriteModelTable(Writer& w, const ModelParameterTable& table, bool includeZero, bool includeUndefined);
    // The texts of a table's cells, kept from the pass that measures the
    // columns for the pass that writes them; a table whose texts outgrow the
    // bound is formatted again instead.
    struct CellTexts {
        std::string text;
        std::vector<uint32_t> ends;  // where each cell's text ends in `text`
        bool usable = false;         // every cell of the table is here

        std::string_view Cell(size_t at) const {
            const size_t from = at ? ends[at - 1] : 0;
            return {text.data() + from, ends[at] - from};
        }
        // Adds the next cell's text; once the texts would outgrow `bound`,
        // lets everything kept go instead and returns false.
        bool Keep(std::string_view cell, size_t bound) {
            if (text.size() + cell.size() + 4 * ends.size() > bound) {
                Drop();
                return false;
            }
            text.append(cell);
            ends.push_back(static_cast<uint32_t>(text.size()));
            return true;
        }
        void Drop() {
            usable = false;
            std::string().swap(text);
            std::vector<uint32_t>().swap(ends);
        }
    };
    void WriteCurveGroup(CurvePointSource& source, std::vector<NumericCurve>& curves, bool fft, double start,
                         double end, int n, bool logStep, bool measuring, CellTexts& cells);

    std::string path_;
    std::string pending_;  // the temporary file of the text being written, "" when none
    // The stream's buffer (the C library takes a size only with a buffer);
    // declared before the file, as the file's stream writes from it until it
    // is closed.
    std::unique_ptr<char[]> streamBuffer_;
    TextFile file_;
};

// The numeric output messages are routed to while an analysis runs (null:
// none); the shell's message logs hand them over through this.
void SetRoutedNumericOutput(NumericOutput* output);
NumericOutput* RoutedNumericOutput();
// Routes a message to the numeric output (reopening it to append when closed):
// false when there is none.
bool RouteMessageToNumericOutput(const char* caption, const char* text);
