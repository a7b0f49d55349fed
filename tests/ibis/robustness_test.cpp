// Hostile input: huge and odd files are read in bounded time and memory, and
// every allocation that fails is logged while reading goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "ibis/checker.h"
#include "tests/ibis/fixtures.h"

using namespace ibis;
using ibistest::kHeader;
using ibistest::LogCase;

namespace {


// Only the IBIS_CheckText call is timed, on the steady clock, so changes to the system time cannot
// skew the result. The log is assigned, not appended, so one string can serve several runs.
double SecondsToCheck(const std::string& text, std::string* log = nullptr) {
    std::ostringstream out;
    Checker c(out);
    const auto start = std::chrono::steady_clock::now();
    c.IBIS_CheckText(text, "t.ibs", kIbsFile);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (log) *log = out.str();
    return seconds;
}

}  // namespace

TEST(IbisRobustness, ALineOfAnyLengthIsCutAndReportedOnce) {
    std::string log;
    SecondsToCheck(kHeader + "[Notes] " + std::string(1'000'000, 'x') + "\n[End]\n", &log);
    EXPECT_EQ(log.find("ERROR (line    4) - Exceeds 80 chararacters.\n"), 0u) << log.substr(0, 300);
    // The search starts at the end of the first log line, so it finds only a second report of the
    // same long line.
    EXPECT_EQ(log.find("Exceeds", log.find('\n')), std::string::npos);
    std::ostringstream out;
    Checker c(out);
    c.IBIS_Create();
    c.PARSE_Text(kHeader + "[Notes] " + std::string(5000, 'y') + "\n[End]\n", "t.ibs", kIbsFile);
    // The 8 is the length of "[Notes] ", which shares the buffer with the text, so 1,015 of the
    // 5,000 characters remain.
    EXPECT_EQ(c.Current()->headers[0]->notes->size(), 1023u - 8u);  // the line buffer keeps 1,023 characters
}

// Many copies of one pin, one voltage, one model or one mapping bus must not
// cost the square of their number in time or in log lines.
TEST(IbisRobustness, RepeatedNamesAndValuesStayLinear) {
    const int n = 8000;
    std::string text = kHeader + "[Component] C\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1n 1n 1n\nC_pkg 1p 1p 1p\n"
                                 "[Pin] signal_name model_name\n";
    for (int i = 0; i < n; ++i) text += "1 S m\n";
    text += "[Pin Mapping] pulldown_ref pullup_ref\n";
    // Here the pin names differ, and it is the two bus names that repeat on each row.
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " GNDBUS VCCBUS\n";
    text += "[Model] m\nModel_type Output\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n[Ramp]\n"
            "dV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n[Pulldown]\n";
    for (int i = 0; i < n; ++i) text += "0 0 0 0\n";
    for (int i = 0; i < n; ++i) text += "[Model] m\n";
    text += "[End]\n";
    std::string log;
    EXPECT_LT(SecondsToCheck(text, &log), 20.0);
    size_t lines = 0;
    for (char ch : log) lines += ch == '\n';
    // The limit is 320,000 lines, a constant number per repeat. One line per pair of repeats would
    // come to about 64 million.
    EXPECT_LT(lines, 40u * static_cast<size_t>(n));
}

TEST(IbisRobustness, ManyRowsAndWaveformsAreKept) {
    std::string text = kHeader + "[Model] m\nModel_type Output\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n[Ramp]\n"
                                 "dV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n[Pullup]\n";
    // Each row has its own voltage, so no row can be taken for a repeat of another.
    for (int i = 0; i < 5000; ++i) text += std::to_string(i) + " " + std::to_string(-i) + "m NA NA\n";
    for (int w = 0; w < 300; ++w) {
        text += "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n";
        for (int i = 0; i < 120; ++i) text += std::to_string(i) + "p 1 1 1\n";
    }
    text += "[End]\n";
    std::ostringstream out;
    Checker c(out);
    c.IBIS_Create();
    c.PARSE_Text(text, "t.ibs", kIbsFile);
    const MDL& m = *c.Current()->models.at(0);
    EXPECT_EQ(m.pullup->rows.size(), 5000u);
    EXPECT_EQ(m.falling.size(), 300u);
    // The last waveform is the one checked, because a cap on the total would show there first.
    EXPECT_EQ(m.falling.back()->table.rows.size(), 120u);
}

// Every n-th record allocation that fails is the logged failure, whatever n:
// the log names it, the check fails, and nothing is read past its end.
TEST(IbisRobustness, AllocationFailuresAreLoggedAtEveryStep) {
    const std::string folder = std::string(TW_SOURCE_DIR) + "/tests/data/ibis/";
    // Each n from 0 to 60 is tried, then every 53rd (113, 166 and so on up to 1385), which keeps
    // the number of full checks small.
    for (long n = 0; n < 1400; n += n < 60 ? 1 : 53) {
        std::ostringstream out;
        Checker c(out);
        c.SetAllocFailureAfter(n);
        const CheckCounts counts = c.IBIS_Check(folder + "clean.ibs", kIbsFile);
        const std::string log = out.str();
        // No such message means the run finished before the failure point was reached. That run
        // must pass, and larger values of n would add nothing.
        if (log.find("Memory allocation failed.  This request ") == std::string::npos) {
            EXPECT_TRUE(counts.Passed()) << "after " << n << "\n" << log;
            break;
        }
        EXPECT_FALSE(counts.Passed()) << n;
        EXPECT_NE(log.find("\nFile Failed\n"), std::string::npos) << n;
    }
}

TEST(IbisRobustness, EmptyAndBinaryInput) {
    std::string log;
    SecondsToCheck("", &log);
    // The whole log is compared, so the order of the two errors, the blank lines and the count are
    // all fixed.
    EXPECT_EQ(log,
              "ERROR - Required keyword 'End' not found.\n"
              "ERROR - Required keyword 'Component' not found.\n\nErrors  : 2\n\nFile Failed\n");
    std::string binary;
    // 7919 is odd, so its multiples run through all 256 byte values, zero and newline included, in
    // every 256 steps. The largest product, 4095 * 7919, is about 32 million and fits an int.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
    EXPECT_LT(SecondsToCheck(binary, &log), 5.0);
    EXPECT_NE(log.find("File Failed"), std::string::npos);
}
