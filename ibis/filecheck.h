// The front end of the IBIS checker that the translator uses: writes the
// check log with its header line, tells the file's version from its first
// keyword and hands the file to the checker of that version.
#pragma once

#include <sstream>
#include <string>

#include "ibis/checker.h"

namespace ibis {

// The result code of a check that could not load the file.
constexpr int kIbisCheckFailed = 15055;

// One checked file: its log and, for version 2 and 3 files, its records
// (the checker's current root) until the next check.
struct IbisFileCheck {
    std::ostringstream log;
    Checker checker{log};
    int version = 0;
    // Set when the file could not be read at all ("unable to open file").
    bool unreadable = false;
};

// Checks `path` into `check.log` and writes the log to `logPath` (not when
// empty). Returns 0 when the file was checked, kIbisCheckFailed when it could
// not be read or its version cannot be determined.
int RunIbisFileCheck(IbisFileCheck& check, const std::string& path, const std::string& logPath, bool showWarnings);

// Where the coefficient test circuit is written: the first library folder
// (else the temporary folder), with this process's id in the name so that a
// second running copy never overwrites a circuit the first is still reading.
std::string TestCircuitPath();
// The check log "$IBIS$.TMP" completed along the data path, likewise per process.
std::string CheckLogPath();

// Removes the translator's files of this process (check log, test circuit
// and what its run wrote beside it: "$IBIS$.<pid>...", "$IBIS2$.<pid>...")
// from the data and library folders. With `staleToo`, also those of
// processes of this machine that are no longer running and that nobody has
// written for `staleSeconds` (another machine sharing the folder may be
// using a file whose id means nothing here).
void RemoveIbisTemporaryFiles(bool staleToo, long staleSeconds = 600);
// Removes this process's test circuit and what its run wrote beside it (its
// numeric output and index): called when a translation ends.
void RemoveTestCircuitFiles();

}  // namespace ibis
