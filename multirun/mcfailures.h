// Load MC File: the Monte Carlo runs that met their Report When condition,
// read back from the numeric output, each as a circuit of its own in which
// every model the run drew is replaced by a copy carrying the drawn values
// (the old .MODEL line commented out, the parts that used it switched to the
// copy), so that the failure can be examined and run again.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum MonteCarloFailureMessage : int {
    kMsgNoMonteCarloFailures = 13952,  // "There were no Monte Carlo failures in the numeric output file for this circuit."
    kMsgMonteCarloFileFilter = 10131,  // the open dialog's filter of numeric outputs
    kMsgLoadMonteCarloFilePrompt = 17102,  // the prompt of File > Load MC File
};
void RegisterMonteCarloFailureMessages();

struct MonteCarloFailureCase {
    std::string path;  // X1.CIR, X2.CIR ... beside the circuit
    std::string text;  // the circuit's SPICE text with the drawn models
};

// The cases of the failure reports in `outputText` made from the SPICE text
// circuit `circuitText` at `circuitPath`. `taken` tells whether a case path is
// already used (a file or an open document); such numbers are skipped. No
// report gives no case.
std::vector<MonteCarloFailureCase> MakeMonteCarloFailureCases(const std::string& circuitPath,
                                                              const std::string& circuitText,
                                                              const std::string& outputText,
                                                              const std::function<bool(const std::string&)>& taken);
