// The demos' script: the assembler's text form and its refusals, the demo
// file's reader on files that are cut short or not demo files, and the
// interpreter on unknown instructions, truncated scripts, calls, conditions
// and a queue that overflows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/textinput.h"
#include "shell/demoscript.h"
#include "shell/messages.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

using namespace shell::demo;

struct ds_Host : DemoHost {
    bool HasDialog() const override { return dialog; }
    bool AnalysisActive() const override { return analysis; }
    bool HasCircuitWindow() const override { return circuit; }
    bool NoteShown() const override { return false; }
    bool dialog = false;
    bool analysis = false;
    bool circuit = true;
};

DemoFile ds_Assemble(const std::string& source) {
    std::string bytes;
    std::string error;
    EXPECT_TRUE(AssembleDemo(source, &bytes, &error)) << error;
    DemoFile file;
    EXPECT_EQ(ParseDemoFile(bytes, "demo.tw8", &file), 0);
    return file;
}

// Steps until the stop flag (at most `limit` steps), popping what is queued;
// the events played, in order.
std::vector<DemoEvent> ds_Run(DemoInterpreter& in, int limit = 1000) {
    std::vector<DemoEvent> played;
    for (int i = 0; i < limit && !in.StopFlag(); ++i) {
        in.Step();
        while (!in.Queue().Empty()) {
            played.push_back(in.Queue().Front());
            in.Queue().Pop();
        }
    }
    return played;
}

// Keeps each reported message's text as its box would show it.
ScopedTestReporter::Answer ds_Keep(std::vector<std::string>& shown) {
    RegisterShellBaseMessages();
    return [&shown](const MessageRequest& request) {
        const char* format = GetMessageText(request.code());
        if (!format) format = "";
        if (format[0] == '%' && format[1] == 'E') format += 2;
        char text[2048];
        FormatMessageArgs(text, sizeof text, format, request.args());
        shown.emplace_back(text);
        return 0;
    };
}

std::vector<int> ds_Commands(const std::vector<DemoEvent>& events) {
    std::vector<int> ids;
    for (const DemoEvent& e : events)
        if (e.kind == DemoEventKind::kCommand) ids.push_back(e.x);
    return ids;
}

TEST(DemoAssembler, RefusesFaultyLinesNamingTheLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"entry 1\nwobble 3\n", "line 2: unknown instruction \"wobble\""},
        {"pause\n", "line 1: \"pause\" takes 1 operand(s), not 0"},
        {"pause 40000\n", "line 1: operand 1 is a number from -32768 to 32767"},
        {"menu -1\n", "line 1: operand 1 is a number from 0 to 65535"},
        {"timed 256\n", "line 1: operand 1 is a number from 0 to 255"},
        {"note 1 \"a\" \"b\" 1 2 3\n", "line 1: \"note\" takes 5 operand(s), not 6"},
        {"note 1 \"a\" \"b 1 2\n", "line 1: a text is not closed or holds an unknown escape"},
        {"note 1 \"a\" \"b\\q\" 1 2\n", "line 1: a text is not closed or holds an unknown escape"},
        {"note 1 caption \"b\" 1 2\n", "line 1: operand 2 is a text in quotes"},
        {"entry 5\nend\nentry 5\n", "line 3: entry 5 is given twice"},
        {"call x\n", "line 1: a call names an entry number"},
        {"call 3 x\n", "line 1: a call's argument is a text in quotes"},
    };
    for (const auto& c : cases) {
        std::string bytes = "untouched";
        std::string error;
        EXPECT_FALSE(AssembleDemo(c.source, &bytes, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        EXPECT_EQ(bytes, "untouched");
    }
    std::string bytes;
    std::string error;
    const std::string longCaption(201, 'c');
    EXPECT_FALSE(AssembleDemo("note 1 \"" + longCaption + "\" \"n\" 1 1\n", &bytes, &error));
    EXPECT_EQ(error, "line 1: operand 2 holds at most 200 characters");
}

TEST(DemoAssembler, LaysOutHeaderScriptAndEntries) {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo("# a comment\nnop 7\nentry 17820\npause -3 # why\nentry 9\nend\n", &bytes, &error)) << error;
    const std::string expected = std::string("DMO\0\0\0\1\0Tarnwick\0\0\0\0\0\0\0\0", 24) +
                                 std::string("\x07\0\0\0\x01\x07\0\x0f\xfd\xff\x64", 11) +
                                 std::string("\x02\0\0\0\x9c\x45\0\0\x09\0\0\0\x03\0\0\0\x06\0\0\0", 20);
    EXPECT_EQ(bytes, expected);
    DemoFile file;
    ASSERT_EQ(ParseDemoFile(bytes, "demo.tw8", &file), 0);
    EXPECT_EQ(file.LookupEntry(17820), 3);
    EXPECT_EQ(file.LookupEntry(9), 6);
    EXPECT_EQ(file.LookupEntry(17840), -1);
}

TEST(DemoAssembler, TheShippedScriptAssemblesWithTheHelpMenuDemos) {
    std::string source;
    ASSERT_EQ(ReadTextInput(TW_SOURCE_DIR "/data/demo.txt", &source), 0);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo(source, &bytes, &error)) << error;
    DemoFile file;
    ASSERT_EQ(ParseDemoFile(bytes, "demo.tw8", &file), 0);
    EXPECT_GE(file.LookupEntry(17820), 0);
    EXPECT_GE(file.LookupEntry(17840), 0);
}

TEST(DemoFileReader, EveryShortenedFileIsRefusedAsBadFormatOrHeader) {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo("entry 17820\nnote 1 \"c\" \"n\" 1 2\nend\n", &bytes, &error));
    for (size_t size = 0; size < bytes.size(); ++size) {
        DemoFile file;
        const int code = ParseDemoFile(std::string_view(bytes).substr(0, size), "demo.tw8", &file);
        EXPECT_EQ(code, size < 24 ? 5355 : 15009) << size;
        EXPECT_TRUE(file.script.empty() && file.keys.empty()) << size;
    }
    // Counts that claim more than the file holds.
    std::string huge = bytes;
    huge[24] = '\xff';
    huge[27] = '\x7f';
    DemoFile file;
    EXPECT_EQ(ParseDemoFile(huge, "demo.tw8", &file), 15009);
    std::string other = bytes;
    other[0] = 'T';
    EXPECT_EQ(ParseDemoFile(other, "demo.tw8", &file), 5355);
}

TEST(DemoFileReader, ReadsThroughTheInputGate) {
    twtest::TempDir dir;
    DemoFile file;
    EXPECT_NE(ReadDemoFile(dir.File("missing.tw8"), &file), 0);
    EXPECT_EQ(ReadDemoFile(dir.Path(), &file), 15093);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo("entry 17820\nend\n", &bytes, &error));
    EXPECT_EQ(ReadDemoFile(dir.Write("demo.tw8", bytes), &file), 0);
    EXPECT_EQ(file.LookupEntry(17820), 0);
}

TEST(DemoInterpreter, UnknownOpcodeIsRefusedWithAMessageAndTheDemoCloses) {
    for (int opcode : {2, 9, 53, 75, 99, 101, 255}) {
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ds_Keep(shown));
        DemoFile file;
        file.script = std::string("\x0f\x01\x00", 3) + static_cast<char>(opcode) + std::string("\x24\x10\x27", 3);
        ds_Host host;
        DemoInterpreter in(file, "demo.tw8", host);
        ASSERT_TRUE(in.Start(-1));
        const std::vector<DemoEvent> played = ds_Run(in);
        EXPECT_TRUE(in.StopFlag());
        EXPECT_EQ(in.RefusedMessage(), kMsgDemoUnknownOpcode);
        ASSERT_EQ(shown.size(), 1u) << opcode;
        EXPECT_EQ(shown[0], "The demo file 'demo.tw8' holds an instruction this program cannot play (" +
                                std::to_string(opcode) + " at position 3).");
        // Nothing after the refused byte was played: no command 10000.
        EXPECT_TRUE(ds_Commands(played).empty()) << opcode;
    }
}

TEST(DemoInterpreter, AnInstructionCutShortIsRefused) {
    for (const std::string& script : {std::string("\x0f", 1), std::string("\x0f\x01", 2), std::string("\x0c\x01" "cap", 5),
                                     std::string("\x2c\x05\x00\x01" "arg", 7)}) {
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ds_Keep(shown));
        DemoFile file;
        file.script = script;
        ds_Host host;
        DemoInterpreter in(file, "demo.tw8", host);
        ASSERT_TRUE(in.Start(-1));
        ds_Run(in);
        EXPECT_TRUE(in.StopFlag());
        ASSERT_EQ(shown.size(), 1u) << script.size();
        EXPECT_EQ(shown[0], "The demo file 'demo.tw8' ends inside the instruction at position 0.");
    }
}

TEST(DemoInterpreter, QueueOverflowStopsThePlayer) {
    // 1100 pauses queue 2200 events without a read: the ring is full.
    std::string source = "entry 1\n";
    for (int i = 0; i < 1100; ++i) source += "pause 1\n";
    source += "command 4000\nend\n";
    DemoFile file = ds_Assemble(source);
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(1));
    for (int i = 0; i < 1099; ++i) in.Step();
    EXPECT_FALSE(in.StopFlag());
    EXPECT_EQ(in.Queue().Size(), 2198);
    in.Step();
    EXPECT_TRUE(in.StopFlag());
    EXPECT_TRUE(in.Queue().Empty());
    in.Step();
    EXPECT_TRUE(in.Queue().Empty());
}

TEST(DemoInterpreter, CallsReturnsJumpsAndTheCallText) {
    DemoFile file = ds_Assemble(
        "entry 17820\n"
        "call 5 \"R1\"\n"
        "jump 1 7\n"
        "command 1\n"      // jumped over
        "entry 7\n"
        "jump 129 8\n"     // inverted true: no jump
        "command 2\n"
        "note 0 \"c\" \"n\" 1 1\n"
        "command 3\n"      // the 4 bytes after a false note: these two are skipped
        "close\n"
        "command 4\n"
        "return\n"         // no call active: the end
        "command 99\n"
        "entry 8\ncommand 98\nend\n"
        "entry 5\n"
        "note 1 \"$1\" \"$1\" 0 0\n"
        "return\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(17820));
    const std::vector<DemoEvent> played = ds_Run(in);
    EXPECT_EQ(ds_Commands(played), (std::vector<int>{2, 4}));
    std::string note;
    for (const DemoEvent& e : played)
        if (e.kind == DemoEventKind::kNote) note = e.text;
    EXPECT_EQ(note, "R1\nR1");
    EXPECT_TRUE(in.StopFlag());
}

TEST(DemoInterpreter, ConditionBytes) {
    const struct {
        int byte;
        bool holds;
    } cases[] = {{1, true}, {77, true}, {129, false}, {205, false}, {0, false}, {128, true}, {2, false}};
    for (const auto& c : cases) {
        DemoFile file = ds_Assemble("jump " + std::to_string(c.byte) + " 2\ncommand 1\nend\nentry 2\ncommand 2\nend\n");
        ds_Host host;
        DemoInterpreter in(file, "demo.tw8", host);
        ASSERT_TRUE(in.Start(-1));
        EXPECT_EQ(ds_Commands(ds_Run(in)), std::vector<int>{c.holds ? 2 : 1}) << c.byte;
    }
}

TEST(DemoInterpreter, ACallAtThirtyLevelsIsIgnored) {
    // Entry 3 calls itself: the 31st call is passed over and the script goes
    // on after it.
    DemoFile file = ds_Assemble("entry 3\ncall 3\ncommand 5\nend\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(3));
    for (int i = 0; i < 30; ++i) in.Step();
    EXPECT_EQ(in.CallDepth(), 30);
    in.Step();
    EXPECT_EQ(in.CallDepth(), 30);
    EXPECT_EQ(ds_Commands(ds_Run(in)), std::vector<int>{5});
}

TEST(DemoInterpreter, AMissingEntryReadsNothingAndClosingStepsEndARunningAnalysis) {
    DemoFile file = ds_Assemble("entry 17820\nend\n");
    ds_Host host;
    DemoInterpreter missing(file, "demo.tw8", host);
    EXPECT_FALSE(missing.Start(17840));
    EXPECT_TRUE(missing.StopFlag());

    host.dialog = true;
    host.analysis = true;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(17820));
    EXPECT_EQ(in.Step(), 0);
    const std::vector<DemoEvent> played = ds_Run(in, 20);
    EXPECT_TRUE(in.StopFlag());
    int escapes = 0;
    int f3s = 0;
    int closes = 0;
    for (const DemoEvent& e : played) {
        if (e.kind == DemoEventKind::kKeyDown && e.x == 27) ++escapes;
        if (e.kind == DemoEventKind::kKeyDown && e.x == 114 && e.target == DemoTarget::kAnalysis) ++f3s;
        if (e.kind == DemoEventKind::kClose && e.target == DemoTarget::kDialog) ++closes;
    }
    EXPECT_EQ(escapes, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_GE(f3s, 1);
}

TEST(DemoInterpreter, PausesWaitFiftyMillisecondsPerStepAndLessWhenFast) {
    DemoFile file = ds_Assemble("pause 3\npause 2\nfast 1\npause 3\npause 2\nend\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(-1));
    std::vector<int> delays;
    for (int i = 0; i < 5; ++i) {
        in.Step();
        while (!in.Queue().Empty()) {
            delays.push_back(in.Queue().Front().delay);
            in.Queue().Pop();
        }
    }
    EXPECT_EQ(delays, (std::vector<int>{150, 150, 100, 100, 100, 100, 100, 100}));
}

}  // namespace
