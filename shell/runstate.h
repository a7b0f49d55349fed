// The run state of the analysis: what the key filter, idle work, the close
// sequence, the command states, the documents and the compiler read. It needs
// no window. Analysis control sets the values; until it exists they stay at
// "nothing runs".
#pragma once

#include "core/analysiskind.h"

struct RunStateValues {
    int activeAnalysis = -1;   // AnalysisKindId: transient, AC, DC or distortion; -1 none
    int dynamicAnalysis = -1;  // the Dynamic mode's kind, -1 none
    // A Dynamic AC or DC mode is on: the circuit stays editable while its
    // analysis is open, and the status bar names the mode.
    bool dynamicMode = false;
    bool running = false;  // a simulation runs
    bool paused = false;
    bool stopRequest = false;
    // The digital path window while it holds the menu lock (null: unlocked).
    void* menuLock = nullptr;
    // The current analysis document is in probe mode.
    bool probeMode = false;
    // The first node of a two-node probe while the second is awaited (null: none).
    const char* probeFirstNode = nullptr;
};
RunStateValues& RunState();
