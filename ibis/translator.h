// The IBIS to SPICE translator: turns the buffer models of one component of a
// checked IBIS file into a SPICE subcircuit library (buffer subcircuits, their
// V-I table subcircuits and the switching coefficients of their drivers) and a
// small deck that drives each translated output. The coefficients come from a
// transient run of a test circuit, which a TestCircuitRunner performs, so this
// library needs nothing of the simulator or the windows.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ibis/records.h"

namespace ibis {

// What the translator keeps per model beside the file's records.
struct ModelState {
    bool incomplete = false;   // cannot be translated (type, missing ramp, uneven waveforms)
    bool missingRamp = false;  // a driver with neither waveforms nor [Ramp]
    bool unevenWaveforms = false;  // a driver whose rising and falling waveform counts differ
    bool processed = false;    // written once in the current pass
    bool driver = false;       // has pull-up/pull-down drivers
    double maxWaveformTime = 0.0;  // seconds, largest waveform time used so far
    int debugPwlCorners = 0;   // corner bits whose golden-mode debug PWLs were written
};

bool IsDriverType(int type);
bool IsTranslatableType(int type);
// The corner's value when given, else 0 (no fall-back to typical).
double CornerValue(const RNG* range, int corner);
// V_fixture, or its corner variant when given; 0 when absent.
double FixtureVoltage(const Waveform& w, int corner);
// x rounded to one significant digit, halves away from zero.
double RoundToOneDigit(double x);
// The "%g" text of a number.
std::string FormatG(double x);
// Whether the table's first row gives the corner's ordinate.
bool TableHasData(const Table* table, int corner);
// A row's abscissa at a corner.
double RowAbscissa(const RNGP& row, int corner);

// Replaces NA ordinates by linear interpolation between their neighbours and
// gives rows without corner abscissas the typical one.
void FillNaTables(IBIS& root);
// Appends a rising and a falling 100-point waveform built from the model's
// [Ramp] (both edges keep their slope and reach the same swing).
void BuildRampWaveforms(MDL& model);
// The TABLE or PWL point text of a table: one "\n+x,y" row per table row.
// `rail` (clamp tables) adds a point at twice the rail when the table stays
// below it; `replaceZero` writes a zero current as 1e-15. Empty when every
// ordinate is zero.
std::string BuildTableText(const Table& table, int corner, const double* rail, bool replaceZero);

// The curves of one transient run of a test circuit, in the order of its
// .PLOT lines, each as (time, value) points; tStart is the run's start time.
struct RunCurves {
    std::vector<std::vector<std::pair<double, double>>> curves;
    double tStart = 0.0;
};

// Runs the transient analysis of the SPICE text file at `path`. Returns 0 and
// the curves, or non-zero with a message for the user.
class TestCircuitRunner {
public:
    virtual ~TestCircuitRunner() = default;
    virtual int RunTransient(const std::string& path, RunCurves& curves, std::string& message) = 0;
};
// The runner the program installs at start-up; until then one that runs nothing.
TestCircuitRunner& InstalledTestCircuitRunner();
TestCircuitRunner* InstallTestCircuitRunner(TestCircuitRunner* runner);

// One row of the translator's pin list: a pin and the model it uses (one
// row per entry when the pin names a [Model Selector]).
struct ListRow {
    std::string pin, signal, model, type;
    const PIN* pinRecord = nullptr;
};

// Rows for the given pins of a component, selectors expanded.
std::vector<ListRow> BuildListRows(const IBIS& root, const std::vector<const PIN*>& pins);
// Whether a model name names a driver, or a selector one of whose entries is one.
bool NamesDriver(const IBIS& root, const std::string& name);

struct TranslateOptions {
    bool golden = false;
    int points = 400;             // samples asked for per coefficient
    double gmin = 1e-12;          // the simulator's minimum conductance
    std::string outputPath;       // written into the header only
    std::string testCircuitPath;  // where the coefficient test circuit goes
};

class Translator {
public:
    Translator(IBIS& root, TestCircuitRunner& runner);

    // After loading: fills NA table entries, sets the driver and incomplete
    // flags and builds waveforms from ramps.
    void Prepare();
    // Writes the whole library for the rows of `component` (may be null).
    void Write(std::ostream& out, const CMPNT* component, const std::vector<ListRow>& rows,
               const TranslateOptions& options);
    // Problems met while writing, one line each (also written into the file).
    const std::vector<std::string>& Problems() const { return problems_; }
    // After Write: the models the rows name that the file does not define,
    // and those it defines that got no buffer subcircuit (inputs of a golden
    // translation need none), each named once in the order of the rows.
    const std::vector<std::string>& MissingModels() const { return missingModels_; }
    const std::vector<std::string>& UntranslatedModels() const { return untranslatedModels_; }
    const ModelState& State(const MDL& model) { return state_[&model]; }

private:
    void WriteTranslationHeader(std::ostream& f);
    void WriteModelSummary(std::ostream& f);
    std::vector<bool> TranslateComponent(std::ostream& f, bool writing);
    void WriteBufferSubckt(std::ostream& f, const ListRow& row, const MDL& model, bool writing, int variant);
    void WriteTableSubckts(std::ostream& f, const std::string& pullup, const std::string& pulldown,
                           const std::string& powerClamp, const std::string& gndClamp, const MDL* named,
                           const MDL& model);
    void WriteFixture(std::ostream& f, const Waveform& w, char elementSuffix, char nodeSuffix, bool inside);
    void WriteDriveInstance(std::ostream& f, const MDL& model, const ListRow& row, int k, std::string& plotText,
                            const char* suffix);
    void WriteDriveDeck(std::ostream& f, const std::vector<ListRow>& rows);
    bool ExtractSwitchingCoefficients(std::ostream& out, const MDL& model, std::string& why);
    const Waveform* SelectWaveform(const MDL& model, bool rising, int which) const;
    std::string BufferSubcktName(const MDL& model, const ListRow& row, const char* suffix) const;
    std::string ModelCornerPrefix(const MDL& model, const char* suffix) const;

    IBIS& root_;
    TestCircuitRunner& runner_;
    std::map<const MDL*, ModelState> state_;
    std::vector<std::string> problems_;
    std::vector<std::string> missingModels_;
    std::vector<std::string> untranslatedModels_;

    // the current pass
    const CMPNT* component_ = nullptr;
    const std::vector<ListRow>* rows_ = nullptr;
    TranslateOptions options_;
    int corner_ = kTyp;
    double cComp_ = 0.0, vinh_ = 2.0, vinl_ = 0.8;
    double stopTime_ = 0.0;
    std::vector<std::string> outputNames_, inputNames_;
};

}  // namespace ibis
