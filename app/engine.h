// The part of the composition root that a batch run needs: the simulator,
// its documents and the batch jobs, with nothing of the window layer. Both
// programs compose it; the window program adds ComposeWindows on top.
#pragma once

#include <string>

class CDoc;

// Installs every port and start-up step of the layers below the windows and
// the batch jobs; call once, before start-up.
void ComposeEngine();

// What a batch job needs of the windows: a schematic circuit opens in its
// circuit window, and printing. Without it (the program without windows)
// such a job is refused with its message; that program hands a batch with
// such jobs to the window program before it starts.
class BatchWindowJobs {
public:
    virtual ~BatchWindowJobs() = default;
    // Opens the schematic circuit as File > Open does; its opener reports
    // what kept it from opening. The document list owns it.
    virtual CDoc* OpenCircuit(const char* path, int kind) = 0;
    virtual void PrintCircuit(CDoc* job) = 0;
    virtual void PrintAnalysis(CDoc* job) = 0;
};
// Null puts back the refusals.
void InstallBatchWindowJobs(BatchWindowJobs* windows);

// Whether a file name carries one of the extensions of SPICE text circuits.
bool IsSpiceTextName(const std::string& path);
