// What the IBIS checker's tests share: the header lines of a 3.2 file and a
// case of a table that compares a whole check log.
#pragma once

#include <string>

namespace ibistest {

// Lines 1-3 of a file whose header is complete.
inline const std::string kHeader = "[IBIS Ver] 3.2\n[File Name] t.ibs\n[File Rev] 1\n";

struct LogCase {
    const char* what;
    std::string text;
    std::string log;
};

}  // namespace ibistest
