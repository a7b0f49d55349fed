#include "ibis/filecheck.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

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
            if (lines == 0) {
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
    return 0;
}

namespace {
std::string fc_InFolder(int kind, const char* name) {
    char folder[kPathSize] = "";
    GetFirstSearchDir(folder, kind);
    std::string path = folder;
    if (path.empty()) {
        char temp[kPathSize];
        MakeTempPath(temp, "");
        path = temp;
    }
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name + std::to_string(static_cast<long>(getpid())) + ".TMP";
}
}  // namespace

std::string TestCircuitPath() { return fc_InFolder(kPathLibrary, "$IBIS2$."); }
std::string CheckLogPath() { return fc_InFolder(kPathData, "$IBIS$."); }

}  // namespace ibis
