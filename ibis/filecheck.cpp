/*
 * Runs one IBIS file through the checker for its version, keeps the log, and names and deletes the
 * files each process leaves in shared folders. RunIbisFileCheck empties the log and checker held
 * in the caller's struct, sends version 1 to IBIS11_Check and versions 2 and 3 to the checker
 * object, then writes the log out once. The path functions put the process id into a file name,
 * and the removal functions parse it back out of directory entries, so both depend on the same
 * prefixes and the same place for the id.
 */
#include "ibis/filecheck.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>

#include "core/textinput.h"
#include "core/paths.h"
#include "ibis/ibis11.h"

namespace ibis {

namespace {

void WriteLog(const std::string& logPath, const std::string& text) {
    if (logPath.empty()) return;
    std::ofstream file(logPath, std::ios::binary | std::ios::trunc);
    file << text;
}

}  // namespace

int RunIbisFileCheck(IbisFileCheck& check, const std::string& path, const std::string& logPath, bool showWarnings) {
    // The checker keeps a reference to this very stream, so it is emptied in place; clear() also
    // drops a failed state, which would swallow all later output.
    check.log.str("");
    check.log.clear();
    check.log << "IBISCHK3 V3.2.8\n";
    check.checker.IBIS_FreeCurrent();
    check.checker.ResetCounts();
    check.checker.ERR_SetWarningsOff(!showWarnings);
    check.unreadable = false;
    int lines = 0;
    check.version = check.checker.CMN_GetIbisVersion(path, lines, kIbsFile);
    switch (check.version) {
        case 1:
            IBIS11_Check(path, check.log, showWarnings);
            break;
        case 2:
        case 3:
            check.checker.IBIS_Check(path, kIbsFile);
            break;
        default:
            // The checker refuses some files it could read (a name without
            // the .ibs extension): only a file that cannot be opened at all
            // is unreadable, the others fail in the log.
            if (lines == 0 && CheckInputFile(path.c_str()) != 0) {
                check.unreadable = true;
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "ERROR (line %*d) - IBIS Version Cannot Be Determined.  Exiting.\n", 4,
                              lines);
                check.log << text;
            }
            WriteLog(logPath, check.log.str());
            return kIbisCheckFailed;
    }
    WriteLog(logPath, check.log.str());
    // Zero means that a checker ran, even if it logged errors.
    return 0;
}

namespace {
std::string fc_Folder(int kind) {
    char folder[kPathSize] = "";
    GetFirstSearchDir(folder, kind);
    std::string path = folder;
    if (path.empty()) {
        char temp[kPathSize];
        MakeTempPath(temp, "");
        path = temp;
    }
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string fc_InFolder(int kind, const char* name) {
    return fc_Folder(kind) + name + std::to_string(static_cast<long>(getpid())) + ".TMP";
}

// The process id a translator file's name carries, or 0 for another name
// (a name of the test circuit only, when `circuitOnly`).
long fc_OwnerOf(const char* name, bool circuitOnly) {
    const char* prefixes[] = {"$IBIS2$.", "$IBIS$."};
    for (const char* prefix : prefixes) {
        // The circuit prefix has to stay first in the array, since this test stops after index 0.
        if (circuitOnly && prefix != prefixes[0]) break;
        const size_t n = std::strlen(prefix);
        if (std::strncmp(name, prefix, n) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name + n, &end, 10);
        // The id must end at '.' or '_': "$IBIS$.4321.TMP" gives 4321, "$IBIS$.4321x" gives 0.
        if (end == name + n || pid <= 0 || (*end != '.' && *end != '_')) return 0;
        return pid;
    }
    return 0;
}

void fc_RemoveIn(const std::string& folder, bool staleToo, long staleSeconds, bool circuitOnly) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const long own = static_cast<long>(getpid());
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const long pid = fc_OwnerOf(entry->d_name, circuitOnly);
        if (!pid) continue;
        const std::string path = folder + entry->d_name;
        bool remove = pid == own;
        // Signal 0 delivers nothing and only tests the id; ESRCH means no such process, while
        // EPERM means it runs under another user, so its files stay.
        if (!remove && staleToo && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            struct stat info {};
            remove = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime >= staleSeconds;
        }
        if (remove) std::remove(path.c_str());
    }
    closedir(dir);
}
}  // namespace

void RemoveIbisTemporaryFiles(bool staleToo, long staleSeconds) {
    const std::string data = fc_Folder(kPathData);
    const std::string library = fc_Folder(kPathLibrary);
    fc_RemoveIn(data, staleToo, staleSeconds, false);
    // Both kinds fall back to the temporary folder, so the two paths can be equal and one scan is
    // enough.
    if (library != data) fc_RemoveIn(library, staleToo, staleSeconds, false);
}

void RemoveTestCircuitFiles() {
    const std::string circuit = TestCircuitPath();
    fc_RemoveIn(circuit.substr(0, circuit.rfind('/') + 1), false, 0, true);
}

std::string TestCircuitPath() { return fc_InFolder(kPathLibrary, "$IBIS2$."); }
std::string CheckLogPath() { return fc_InFolder(kPathData, "$IBIS$."); }

}  // namespace ibis
