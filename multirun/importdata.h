// IMPORT: a column of a numeric output file (or any text table laid out like
// one) read as a waveform of the analysis variable. The scan takes the run
// block whose caption names the run in hand (its temperature, stepped values
// or Monte Carlo case), finds the X and value columns in the block's header,
// scales them by their units line and collects the rows; the lookup then
// follows the analysis variable through the samples.
#pragma once

#include <istream>
#include <string>
#include <vector>

enum ImportMessage : int {
    kMsgImportCantFind = 12009,     // "%ECouldn't find import waveform '%s' vs. '%s' or bad data in file '%s'."
    kMsgImportNoBlock = 12010,      // "%ECouldn't find %s in import waveform '%s'\nin file '%s'."
    kMsgImportMissingData = 12011,  // "%EMissing data for column %s in import waveform '%s'\nin file '%s'."
    kMsgImportExtraValues = 12012,  // block identified with values of parameters not stepped now
};

void RegisterImportMessages();

struct ImportSample {
    double x = 0;
    double real = 0, imaginary = 0;
};

// One stepped quantity of the run in hand as its caption names it.
struct ImportStepValue {
    std::vector<std::string> names;  // the forms of its display name
    std::string value;               // "%g" of its value, or its list text
};

// What the run in hand is.
struct ImportRun {
    std::string xNames[3] = {"TIME", "T", "T"};  // long, medium and short X names
    double temperature = 27;
    std::vector<ImportStepValue> steps;  // empty without stepping
    int monteCarloCase = 0;              // > 0 in a Monte Carlo run
};

struct ImportScan {
    std::vector<ImportSample> samples;
    bool ascending = true;
    std::string extra;          // caption text that named no quantity of the run (12012)
    std::string missingColumn;  // 12011: the column a row lacked
};

// Scans the text for column `name`: 0, or 12009 to 12012.
int ScanImportText(std::istream& in, const std::string& name, const ImportRun& run, ImportScan& scan);

// The lookup of one reference, which keeps where the last search ended.
class ImportLookup {
public:
    explicit ImportLookup(const ImportScan& scan) : scan_(scan) {}
    double Value(double x);

private:
    const ImportScan& scan_;
    size_t cursor_ = 0;
    double lastX_ = 0;
};
