// The cases of a stepped or Monte Carlo transient made on several threads.
// Each worker compiles a circuit of its own from the same text (or its own
// copy of the same schematic), in a run context, run state and run output of
// its own, and runs the cases through the run driver, claiming the next case
// as it ends one (so a faster worker makes more of them); every draw is made
// from the series' seed before the first case, so a case gives the same
// numbers on any worker and the results equal those of one worker. While no
// worker has compiled its copy yet, the run makes the first cases itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transient.h"

class CCTDoc;
class TransientCaseWorkers;

// What one case left: the accepted points and the solution at the last one.
struct CaseOutcome {
    int code = 0;
    long points = 0;
    std::vector<double> finalSolution;
};

struct ParallelCaseRequest {
    std::string path;  // the circuit's file name (its copies are never written)
    std::string text;  // the SPICE text
    int kind = 0;      // the analysis kind whose stepping and Monte Carlo settings apply
    TransientLimits limits;
    // Called on each compiled copy before its series is made (the settings a
    // run would take from the user); may be empty.
    std::function<void(CCTDoc*)> configure;
    int workers = 1;  // at least 1; more than the cases is cut to the cases
};

// Runs every case; `outcomes` gets one entry per case in case order. 0, or the
// first failure of a compile, a series or a case (that worker stops there).
int RunTransientCasesInParallel(const ParallelCaseRequest& request, std::vector<CaseOutcome>& outcomes);

// The worker count the machine offers: its hardware threads, at least 1.
int AvailableCaseWorkers();

// Installs the workers that make a real run's stepped and Monte Carlo
// transient cases on several threads (analysis control's TransientCaseWorkers).
void InstallParallelCaseWorkers();
// Those workers, with `beforeCase` called on a worker with each case it is
// about to make (case index, temperature-major), and `beforeReady` on a
// worker compiled and about to claim its first case: tests make the workers
// unequal, or late, with them.
std::unique_ptr<TransientCaseWorkers> MakeParallelCaseWorkers(std::function<void(int worker, size_t index)> beforeCase,
                                                              std::function<void(int worker)> beforeReady = {});
