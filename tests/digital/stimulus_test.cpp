// STIM programs: values and formats, the messages of malformed programs, and
// the levels and times playback gives for loops, jumps and counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result.h"
#include "digital/stimulus.h"
#include "expr/runstate.h"

using namespace digital;

namespace {

// Carries the status, error and record of one parse together, so a test can check how a program
// was refused or pass the record straight to Play.
struct Compiled {
    int rc = 0;
    StimulusError error;
    StimulusRecord record;
};

// A negative pin count means the width the format itself gives, so the pin count matches; a test
// passes an explicit count when the match itself, or a bad format, is at issue. With the default
// timestep of 0, times in cycles such as 5C are refused.
Compiled Compile(const std::string& program, const std::string& format, double timestep = 0, int pins = -1) {
    Compiled c;
    c.rc = ParseStimulusProgram(program, format, timestep, pins < 0 ? StimulusFormatWidth(format) : pins, c.record,
                                c.error);
    return c;
}

// The changes as (tick, levels of all pins after the last change at that tick).
std::vector<std::pair<uint32_t, std::string>> Play(StimulusRecord& record, double tmax, int* rc = nullptr) {
    StimulusPlayback run;
    run.tickSeconds = 1e-9;
    run.tmax = tmax;
    std::vector<StimulusEvent> events;
    StimulusError error;
    const int status = PlayStimulusRecord(record, run, events, error);
    if (rc) *rc = status ? error.id : 0;
    std::vector<std::pair<uint32_t, std::string>> rows;
    // A pin shows '-' until its first event, so a level that was never set stands out in the rows.
    std::string levels(record.pinMap.size(), '-');
    for (const StimulusEvent& e : events) {
        levels[static_cast<size_t>(e.pin)] = e.level;
        // Only the last row is compared, which relies on events arriving in tick order. Each row
        // is a snapshot of all pins: 1 and then 0 at tick 10 leave the single row (10, "0").
        if (!rows.empty() && rows.back().first == e.tick) rows.back().second = levels;
        else rows.emplace_back(e.tick, levels);
    }
    return rows;
}

}  // namespace

TEST(DigitalStimulus, ValuesExpandByTheirFormat) {
    // Each format digit is the number of bits one value character fills. With "14", 1F gives 1 and
    // then 1111; with "13", ZX gives Z and then XXX. R is accepted for a single bit only, and RND
    // becomes one '?' per bit, left for playback to draw.
    const struct {
        const char* format;
        const char* value;
        const char* bits;  // null: refused with 13192
    } cases[] = {
        {"14", "1F", "11111"}, {"14", "1G", nullptr},   {"3", "5", "101"},      {"3", "8", nullptr},
        {"4", "a", "1010"},    {"1", "R", "R"},         {"4", "R", nullptr},    {"13", "ZX", "ZXXX"},
        {"11", "1", nullptr},  {"44", "RND", "????????"}, {"1", "?", "?"},
    };
    for (const auto& c : cases) {
        Compiled out = Compile(std::string("0 ") + c.value, c.format);
        if (!c.bits) {
            EXPECT_EQ(kResultShown, out.rc) << c.format << " " << c.value;
            EXPECT_EQ(kStimMsgInvalidValue, out.error.id) << c.value;
            continue;
        }
        ASSERT_EQ(0, out.rc) << c.format << " " << c.value << " " << out.error.id;
        ASSERT_EQ(1u, out.record.commands.size());
        EXPECT_EQ(c.bits, out.record.commands[0].value) << c.format << " " << c.value;
    }
    // An empty program is valid: the width still comes from the format, 1 + 4 = 5, with no
    // commands.
    EXPECT_EQ(5, Compile("", "14").record.width);
    EXPECT_TRUE(Compile("", "14").record.commands.empty());
}

TEST(DigitalStimulus, MalformedProgramsNameTheirFault) {
    // Each row breaks one rule. The first four give the pin count explicitly: "444444444" is 9 x 4
    // = 36 bits wide and gets 36 pins, so the width limit is what fails and not the pin count.
    const struct {
        const char* program;
        const char* format;
        double timestep;
        int pins;  // -1: the format's width
        int id;
    } cases[] = {
        {"0 0", "", 0, 0, kStimMsgMissingFormat},
        {"0 0", "2", 0, 1, kStimMsgIllegalDigit},
        {"0 0", "444444444", 0, 36, kStimMsgWidthTooLarge},
        {"0 0", "1", 0, 2, kStimMsgPinCount},
        {"5C 1", "1", 0, -1, kStimMsgTimestep},
        {"0 0 LABEL", "1", 0, -1, kStimMsgMissingLabel},
        {"REPEAT 2 TIMES LABEL L 0 1 ENDREPEAT", "1", 0, -1, kStimMsgLabelInRepeat},
        {"REPEAT", "1", 0, -1, kStimMsgRepeatCount},
        {"REPEAT X TIMES", "1", 0, -1, kStimMsgIllegalRepeat},
        {"REPEAT 2 0 1", "1", 0, -1, kStimMsgMissingTimes},
        {"ENDREPEAT", "1", 0, -1, kStimMsgEndRepeatAlone},
        {"REPEAT 2 TIMES +1n 1", "1", 0, -1, kStimMsgRepeatOpen},
        {"0 0 +1n GOTO NOWHERE 2 TIMES", "1", 0, -1, kStimMsgNoLabel},
        {"LABEL L 0 GOTO L 2 TIMES", "1", 0, -1, kStimMsgEmptyLoop},
        {"LABEL L 0 0 +1n GOTO L", "1", 0, -1, kStimMsgIllegalGoto},
        {"LABEL L 0 0 +1n GOTO L UNTIL EQ 1", "1", 0, -1, kStimMsgUntil},
        {"0 0 +1n INCR 1", "1", 0, -1, kStimMsgMissingBy},
        {"0", "1", 0, -1, kStimMsgNoAction},
        {"0 0 +", "1", 0, -1, kStimMsgMissingTime},
        {"0 0 HELLO", "1", 0, -1, kStimMsgUnknownCommand},
    };
    for (const auto& c : cases) {
        Compiled out = Compile(c.program, c.format, c.timestep, c.pins);
        EXPECT_EQ(kResultShown, out.rc) << c.program;
        EXPECT_EQ(c.id, out.error.id) << c.program;
    }
    std::string labels;
    // The loop runs to 50 inclusive and so makes 51 labels, each followed by a command of its own
    // so that no other label rule is broken.
    for (int k = 0; k <= 50; ++k) labels += "LABEL L" + std::to_string(k) + " +1n 1 ";
    EXPECT_EQ(kStimMsgTooManyLabels, Compile(labels, "1").error.id);
    std::string nested;
    // None of the 21 loops is closed, yet the depth is reported and not the missing ENDREPEAT:
    // nesting is checked as each REPEAT is read.
    for (int k = 0; k < 21; ++k) nested += "REPEAT 2 TIMES ";
    EXPECT_EQ(kStimMsgNestingTooDeep, Compile(nested, "1").error.id);
    EXPECT_EQ("HELLO", Compile("0 0 HELLO", "1").error.argument);
}

TEST(DigitalStimulus, CyclesCountTimestep) {
    // 5 cycles of 10 ns are 50 ns, which is tick 50 in playback.
    Compiled out = Compile("0 0 5C 1", "1", 10e-9);
    ASSERT_EQ(0, out.rc);
    EXPECT_NEAR(50e-9, out.record.commands[1].time, 1e-18);
    const auto rows = Play(out.record, 1e-6);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(50u, rows[1].first);
    EXPECT_EQ("1", rows[1].second);
}

TEST(DigitalStimulus, TimesMustAscend) {
    int rc = -1;
    // Parsing accepts an absolute time that does not advance; the order is checked in playback,
    // because loops and jumps decide which command follows which.
    Compiled same = Compile("0 0 10n 1 10n 0", "1");
    ASSERT_EQ(0, same.rc);
    Play(same.record, 1e-6, &rc);
    EXPECT_EQ(kStimMsgTimeOrder, rc);
    // A relative +0 may share the tick of the command before it. The later level wins, so the row
    // at tick 10 reads 0.
    Compiled relative = Compile("0 0 10n 1 +0 0", "1");
    ASSERT_EQ(0, relative.rc);
    const auto rows = Play(relative.record, 1e-6, &rc);
    EXPECT_EQ(0, rc);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(10u, rows[1].first);
    EXPECT_EQ("0", rows[1].second);
    Compiled backwards = Compile("0 0 20n 1 10n 0", "1");
    Play(backwards.record, 1e-6, &rc);
    EXPECT_EQ(kStimMsgTimeOrder, rc);
}

TEST(DigitalStimulus, LoopsJumpsAndCounters) {
    {  // REPEAT 3 TIMES plays its body three times
        Compiled out = Compile("0 0 REPEAT 3 TIMES +10n 1 +10n 0 ENDREPEAT", "1");
        ASSERT_EQ(0, out.rc);
        const auto rows = Play(out.record, 1e-6);
        // One row for the start and two for each of three passes make 7; six steps of 10 ns end at
        // tick 60.
        ASSERT_EQ(7u, rows.size());
        EXPECT_EQ(60u, rows.back().first);
    }
    {  // REPEAT FOREVER with relative times runs until TMAX
        Compiled out = Compile("0 0 REPEAT FOREVER +10n 1 +10n 0 ENDREPEAT", "1");
        ASSERT_EQ(0, out.rc);
        const auto rows = Play(out.record, 100e-9);
        // Ticks 0, 10 and so on up to 100 make 11 rows, so a change exactly at TMAX is still
        // played.
        ASSERT_EQ(11u, rows.size());
        EXPECT_EQ(100u, rows.back().first);
    }
    {  // INCR BY 1 with GOTO UNTIL GE counts up to binary 1010
        Compiled out = Compile("0 0000 LABEL L +10n INCR BY 0001 +10n GOTO L UNTIL GE 1010", "1111");
        ASSERT_EQ(0, out.rc);
        const auto rows = Play(out.record, 1e-6);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ("1010", rows.back().second);
        // The first increment comes at 10 ns and each pass takes 20 ns, the second half spent
        // before the GOTO. Reaching 1010 takes ten increments, the last at 10 + 9 x 20 = 190.
        EXPECT_EQ(190u, rows.back().first);
    }
    {  // GOTO n TIMES: the body plays n + 1 times
        Compiled out = Compile("0 0 LABEL L +10n 1 +10n 0 +0 GOTO L 2 TIMES", "1");
        ASSERT_EQ(0, out.rc);
        const auto rows = Play(out.record, 1e-6);
        // Three passes of two changes plus the starting level make 7 rows; the +0 before GOTO adds
        // no time.
        EXPECT_EQ(7u, rows.size());
    }
    {  // DECR wraps as an unsigned number of the width
        Compiled out = Compile("0 00 +1n DECR BY 01", "11");
        ASSERT_EQ(0, out.rc);
        const auto rows = Play(out.record, 1e-6);
        ASSERT_EQ(2u, rows.size());
        // 0 - 1 modulo 4 is 3, binary 11.
        EXPECT_EQ("11", rows[1].second);
    }
}

TEST(DigitalStimulus, LoopsThatDoNotReachTheNextTickEnd) {
    // The condition can never hold and no time passes, or time creeps by in
    // femtoseconds: playback must stop all the same.
    for (const char* program : {"0 0 LABEL L +0 1 +0 GOTO L UNTIL GT 1", "0 0 REPEAT FOREVER +1F 1 ENDREPEAT"}) {
        Compiled out = Compile(program, "1");
        ASSERT_EQ(0, out.rc) << program;
        int rc = -1;
        Play(out.record, 1e-6, &rc);
        // Stopping such a loop is a normal end of playback, not an error.
        EXPECT_EQ(0, rc) << program;
    }
}

TEST(DigitalStimulus, FilesBindPinsToHeaderSignals) {
    // The blank line ends the header. CLK and EN take one digit each and the OCT group one digit
    // for three signals, giving format 131 and five bits. TIMESCALE applies to times without a
    // unit, so 10 means 10 ns.
    const std::string file =
        "* counter inputs\n"
        "TIMESCALE = 1N\n"
        "CLK, OCT(A2 A1 A0) EN ; enable last\n"
        "\n"
        "0 0 0 1\n"
        "10 1 5 0\n"
        "+10 0 7 X\n";
    StimulusRecord record;
    StimulusError error;
    ASSERT_EQ(0, ParseStimulusFile(file, "count.stm", {"en", "A0", "CLK"}, record, error)) << error.id;
    EXPECT_EQ("131", record.format);
    EXPECT_EQ(5, record.width);
    // Entries follow the order of the requested pins and hold bit positions in the file's value,
    // counted from the left: EN is 4, A0 is 3 and CLK is 0. Names match regardless of case.
    EXPECT_EQ((std::vector<int>{4, 3, 0}), record.pinMap);
    ASSERT_EQ(3u, record.commands.size());
    EXPECT_EQ("11010", record.commands[1].value);
    EXPECT_NEAR(10e-9, record.commands[1].time, 1e-20);
    EXPECT_EQ(static_cast<uint32_t>(kStimRelative), record.commands[2].flags);
    const auto rows = Play(record, 1e-6);
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("100", rows[0].second);  // EN, A0, CLK
    // 1 5 0 expands to 11010; positions 4, 3 and 0 of it read 0, 1, 1.
    EXPECT_EQ("011", rows[1].second);
    EXPECT_EQ(20u, rows[2].first);
    EXPECT_EQ("X10", rows[2].second);
}

TEST(DigitalStimulus, MalformedFilesNameTheirLine) {
    // Lines count from 1. A pin absent from the header is reported at the blank line, where the
    // header is complete. Without a blank line the values are read as header, so the missing data
    // is reported past the last line, as 3 for a two-line text.
    const struct {
        const char* text;
        std::vector<std::string> pins;
        int id, line;
    } cases[] = {
        {"A B\n\n0 01\n", {"A", "C"}, kStimMsgNodeNotInFile, 2},
        {"A B\n0 01\n", {"A"}, kStimMsgNoData, 3},
        {"A B\n\n", {"A"}, kStimMsgNoData, 3},
        {"A B\n\n0 011\n", {"A"}, kStimMsgValueCount, 3},
        {"A B\n\n0 0G\n", {"A"}, kStimMsgInvalidValue, 3},
        {"HEX(A B C)\n\n0 F\n", {"A"}, kStimMsgMissingSignal, 1},
        {"OCT(A B C D\n\n0 1\n", {"A"}, kStimMsgExpectingToFollow, 1},
        {"TIMESCALE 1N\nA\n\n0 1\n", {"A"}, kStimMsgTimescaleEquals, 1},
        {"A TIMESCALE = 1N\n\n0 1\n", {"A"}, kStimMsgTimescaleLine, 1},
    };
    for (const auto& c : cases) {
        StimulusRecord record;
        StimulusError error;
        EXPECT_EQ(kResultShown, ParseStimulusFile(c.text, "f.stm", c.pins, record, error)) << c.text;
        EXPECT_EQ(c.id, error.id) << c.text;
        EXPECT_EQ(c.line, error.line) << c.text;
    }
    std::string many;
    // Runs to 256 inclusive, so the header names 257 signals, spread over lines of twenty.
    for (int k = 0; k <= 256; ++k) many += "S" + std::to_string(k) + (k % 20 == 19 ? "\n" : " ");
    StimulusRecord record;
    StimulusError error;
    ParseStimulusFile(many + "\n\n0 1\n", "f.stm", {"S0"}, record, error);
    EXPECT_EQ(kStimMsgTooManySignals, error.id);
}

TEST(DigitalStimulus, SeededRandomValuesRepeatAndLeaveTheRunsSequence) {
    Compiled out = Compile("0 RND +1n RND +1n RND +1n RND", "44");
    ASSERT_EQ(0, out.rc);
    out.record.seeded = true;
    out.record.seed = 7;
    // A seeded record must draw its random levels without moving the run's own sequence, or adding
    // a stimulus would change other random results in the run.
    const uint32_t before = CurrentRunState().randomSeed;
    const auto first = Play(out.record, 1e-6);
    EXPECT_EQ(before, CurrentRunState().randomSeed);
    const auto second = Play(out.record, 1e-6);
    // Playing the same record again starts from the same seed, so playback must not leave an
    // advanced seed behind in it.
    EXPECT_EQ(first, second);
    ASSERT_FALSE(first.empty());
    // By playback each '?' must have become 0 or 1.
    for (const auto& row : first) EXPECT_EQ(std::string::npos, row.second.find_first_not_of("01")) << row.second;
}

TEST(DigitalStimulus, ChangesBeyondMemoryAreRefusedNotCut) {
    // A 1 ns clock over 1 us queues a thousand changes: over a limit of 500
    // the run is refused rather than played in part.
    Compiled out = Compile("0 0 REPEAT FOREVER +1n 1 +1n 0 ENDREPEAT", "1");
    ASSERT_EQ(0, out.rc);
    StimulusPlayback run;
    run.tickSeconds = 1e-9;
    run.tmax = 1e-6;
    run.maxEvents = 500;
    std::vector<StimulusEvent> events;
    StimulusError error;
    EXPECT_EQ(kResultNoMemory, PlayStimulusRecord(out.record, run, events, error));
    run.maxEvents = 2000;
    // Drops whatever the refused run left, so the count below covers the second run alone.
    events.clear();
    EXPECT_EQ(0, PlayStimulusRecord(out.record, run, events, error));
    // One change at every tick from 0 to 1000, both ends included.
    EXPECT_EQ(1001u, events.size());
}
