// Monte Carlo runs: an analysis repeated with the toleranced model parameters
// of its circuit drawn afresh around their nominal values for every run. The
// draws of all runs are made before the first run, in run order from one
// generator, so that runs made on several threads or one after the other get
// the same values, and a positive seed repeats them exactly.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/rundriver.h"
#include "analysis/session.h"
#include "models/modelstmt.h"

struct ModelRecord;
struct PoolItem;
struct SourceRecord;
struct AnalysisKindSettings;

enum MonteCarloMessage : int {
    kMsgMcPopulationExceeded = 15001,  // "%EMonte Carlo population exceeded"
    kMsgMcWithStepping = 15004,        // "%WCan't do Monte Carlo and Stepping at the same time.\nMonte Carlo disabled."
    kMsgMcRunsCut = 15005,             // "%WMonte Carlo: %s runs were asked for; a series makes at most %d."
};

void RegisterMonteCarloMessages();

// The uniform generator of the draws: the linear congruential step of the
// program's random numbers, in [0, 1].
class MonteCarloRandom {
public:
    explicit MonteCarloRandom(uint32_t seed) : state_(seed) {}
    double Next();
    uint32_t State() const { return state_; }

private:
    uint32_t state_;
};

// A standard normal value cut off at three deviations and quantised in steps
// of 0.006, drawn with one uniform number: entries 1..Count() hold 7.0 to 13.0
// (10 the mean), each as often as the normal density at it says.
class GaussTable {
public:
    GaussTable();
    int Count() const { return static_cast<int>(values_.size()) - 1; }
    // Entry `position`, 1-based.
    double At(int position) const { return values_[static_cast<size_t>(position)]; }

private:
    std::vector<double> values_;
};

// One draw of `nominal` with deviation `tolerance`: Gauss (1), Uniform (2) or
// Worst Case (3), from the uniform number u. `sd` is the number of standard
// deviations the tolerance band spans.
double DrawTolerance(double nominal, double tolerance, int distribution, double u, const GaussTable& table, double sd);

// The statistics of the run values of a Monte Carlo window.
struct MonteCarloSummary {
    double low = 0, mean = 0, high = 0;
    double deviation = 0;  // population form
};
MonteCarloSummary SummarizeRuns(const std::vector<double>& values);
// The summary file's text: "%d Runs", the summary line and one line per run.
std::string FormatMonteCarloSummary(const std::string& label, const std::vector<double>& values);

// The circuit a failing run becomes: X.CIR gives X1.CIR, X2.CIR ..., the base
// name cut so that it and the number have at most eight characters.
std::string MonteCarloCaseFileName(const std::string& circuitPath, int number);


// The draws of every run of a circuit's toleranced SPICE source values and
// model parameters.
class MonteCarloCases final : public CaseSeries {
public:
    explicit MonteCarloCases(const analysis::MonteCarloRunSettings& settings) : settings_(settings) {}
    // Finds the toleranced parameters and draws every run: 0.
    int Bind(CCTDoc* circuit, double sd);
    int RunsPerCase() const override { return settings_.runs; }
    int Apply(CCTDoc* circuit, int run) override;
    void Restore(CCTDoc* circuit) override;
    std::string Caption(int run) const override;
    bool SetSymbolValues(CCTDoc* circuit, int run) override;
    int Rebind(CCTDoc* circuit) override;
    bool LeftSymbolValues() const override { return leftSymbols_; }
    std::string ReportCondition() const override { return settings_.reportWhen; }
    std::string FailureReport(CCTDoc* circuit, int run) const override;
    bool DrawsCases() const override { return true; }
    // The value a slot takes in a run (tests and failure reports).
    size_t SlotCount() const { return sources_.size() + slots_.size(); }
    double Drawn(int run, size_t slot) const;
    // The toleranced symbols (.define, .param with LOT) and their draws.
    size_t SymbolCount() const { return symbols_.size(); }
    double DrawnSymbol(int run, size_t symbol) const;
    // The seed the draws were made from (the settings', else the clock's):
    // as a seed setting it draws the same runs again.
    int32_t DrawSeed() const { return seed_; }

private:
    struct Symbol {
        std::string name;  // upper case
        double nominal;
        ToleranceSpec tolerance;
    };
    // The toleranced sources and model parameters of the compiled circuit.
    void FindSlots(CCTDoc* circuit);
    struct Slot {
        ModelRecord* model;
        int32_t parameter;
    };
    // A value field of a SPICE source with a LOT tolerance.
    struct SourceSlot {
        SourceRecord* source;
        int32_t field;
    };
    analysis::MonteCarloRunSettings settings_;
    std::vector<SourceSlot> sources_;
    std::vector<Slot> slots_;
    size_t statements_ = 0;  // slots_ of statement records; the private copies follow
    std::unordered_set<const PoolItem*> replaced_;  // model records of the compiles before the last
    std::vector<double> drawn_;  // run-major: runs × (sources, then model slots)
    std::vector<Symbol> symbols_;
    std::vector<double> symbolDrawn_;  // run-major: runs × symbols
    std::vector<std::pair<std::string, std::string>> compiledSymbols_;
    bool leftSymbols_ = false;
    int32_t seed_ = 0;
};
