// The demos' script: the assembler's text form and its refusals, the demo
// file's reader on files that are cut short or not demo files, and the
// interpreter on unknown instructions, truncated scripts, calls, conditions,
// a queue that overflows, and the drags and glides whose positions are in a
// schematic's grid units.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/port.h"
#include "core/textinput.h"
#include "shell/demoscript.h"
#include "shell/messages.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

using namespace shell::demo;

// The program state that the interpreter asks about. The flags change only when a test sets them:
// no event played here closes a dialog or ends an analysis.
struct ds_Host : DemoHost {
    bool HasDialog() const override { return dialog; }
    bool AnalysisActive() const override { return analysis; }
    bool HasCircuitWindow() const override { return circuit; }
    // No note ever counts as open, so a script does not wait for one to be closed.
    bool NoteShown() const override { return false; }
    bool dialog = false;
    bool analysis = false;
    bool circuit = true;
};

// Goes through the file's bytes rather than straight to a script, so each interpreter test also
// covers the assembler and the reader. A failure is reported but does not stop the test; it then
// goes on with whatever the file holds.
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
    // The limit ends a script that would never stop by itself. The queue is emptied after every
    // step, so it cannot overflow here, and the events' delays are collected but not waited for.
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
    // The texts have to be registered before a message is reported, or there is no format to fill
    // in and the kept text is empty.
    RegisterShellBaseMessages();
    // The lambda holds a reference to `shown`, so the vector has to outlive the reporter. The
    // tests declare it first for that reason.
    return [&shown](const MessageRequest& request) {
        const char* format = GetMessageText(request.code());
        if (!format) format = "";
        // A leading %E is not an argument to be formatted, so it is dropped before the text is
        // built.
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
    // A command event carries its command id in x.
    return ids;
}

TEST(DemoAssembler, RefusesFaultyLinesNamingTheLine) {
    // The cases go through an unknown word, a wrong operand count, each number range just past its
    // limit, unclosed or badly escaped texts, a doubled entry and malformed calls. The line in the
    // message is the one where the fault is found: the second `entry 5` is reported, not the
    // first.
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
        // A refused source must leave the caller's output as it was, so the string starts with a
        // value that no assembly would produce.
        std::string bytes = "untouched";
        std::string error;
        EXPECT_FALSE(AssembleDemo(c.source, &bytes, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        EXPECT_EQ(bytes, "untouched");
    }
    std::string bytes;
    std::string error;
    // One character over the limit of 200. The fault is in the caption, which is operand 2 because
    // the condition counts as operand 1.
    const std::string longCaption(201, 'c');
    EXPECT_FALSE(AssembleDemo("note 1 \"" + longCaption + "\" \"n\" 1 1\n", &bytes, &error));
    EXPECT_EQ(error, "line 1: operand 2 holds at most 200 characters");
}

TEST(DemoAssembler, LaysOutHeaderScriptAndEntries) {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo("# a comment\nnop 7\nentry 17820\npause -3 # why\nentry 9\nend\n", &bytes, &error)) << error;
    // After the 24-byte header comes the script's length, 7, as four little-endian bytes, then the
    // script: nop 7 at 0, pause -3 at 3 and end at 6. Then follow the entry count 2, the entry
    // numbers 17820 (0x459c) and 9, and their offsets 3 and 6. The lengths are passed explicitly
    // because the texts contain zero bytes, which would otherwise end them.
    const std::string expected = std::string("DMO\0\0\0\1\0Tarnwick\0\0\0\0\0\0\0\0", 24) +
                                 std::string("\x07\0\0\0\x01\x07\0\x0f\xfd\xff\x64", 11) +
                                 std::string("\x02\0\0\0\x9c\x45\0\0\x09\0\0\0\x03\0\0\0\x06\0\0\0", 20);
    EXPECT_EQ(bytes, expected);
    DemoFile file;
    ASSERT_EQ(ParseDemoFile(bytes, "demo.tw8", &file), 0);
    // An entry takes no bytes in the script. Its offset is that of the next instruction, so 17820
    // points at the pause, behind the three bytes of the nop.
    EXPECT_EQ(file.LookupEntry(17820), 3);
    EXPECT_EQ(file.LookupEntry(9), 6);
    // A number that was never declared gives -1, which cannot be confused with an entry at offset
    // 0.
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
    // Offset 0 is a valid place for an entry, so the check is for at least 0. An edit of the
    // script file that drops either entry fails here.
    EXPECT_GE(file.LookupEntry(17820), 0);
    EXPECT_GE(file.LookupEntry(17840), 0);
}

TEST(DemoFileReader, EveryShortenedFileIsRefusedAsBadFormatOrHeader) {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo("entry 17820\nnote 1 \"c\" \"n\" 1 2\nend\n", &bytes, &error));
    // Tries every cut from the empty file up to one byte short of the whole.
    for (size_t size = 0; size < bytes.size(); ++size) {
        DemoFile file;
        const int code = ParseDemoFile(std::string_view(bytes).substr(0, size), "demo.tw8", &file);
        // Below 24 bytes there is no complete header, so the file is not taken for a demo at all.
        // From 24 on the header is good, and the missing script or entry table is what is
        // reported.
        EXPECT_EQ(code, size < 24 ? 5355 : 15009) << size;
        // A refused file leaves nothing half-read behind, even when the script itself was complete
        // and only the entries were cut.
        EXPECT_TRUE(file.script.empty() && file.keys.empty()) << size;
    }
    // Counts that claim more than the file holds.
    std::string huge = bytes;
    // Bytes 24 to 27 are the script's length, lowest byte first. Setting the first to 0xff and the
    // last to 0x7f makes it 0x7f0000ff, a positive 32-bit number far larger than the file. The
    // reader has to compare it with the bytes that are left before using it.
    huge[24] = '\xff';
    huge[27] = '\x7f';
    DemoFile file;
    EXPECT_EQ(ParseDemoFile(huge, "demo.tw8", &file), 15009);
    std::string other = bytes;
    // The first letter of the signature is wrong, so this gets the same code as a file too short
    // to have a header.
    other[0] = 'T';
    EXPECT_EQ(ParseDemoFile(other, "demo.tw8", &file), 5355);
}

TEST(DemoFileReader, ReadsThroughTheInputGate) {
    twtest::TempDir dir;
    DemoFile file;
    EXPECT_NE(ReadDemoFile(dir.File("missing.tw8"), &file), 0);
    // A directory can be named like a file but not read as one, and it has a code of its own.
    EXPECT_EQ(ReadDemoFile(dir.Path(), &file), 15093);
    std::string bytes;
    std::string error;
    ASSERT_TRUE(AssembleDemo("entry 17820\nend\n", &bytes, &error));
    EXPECT_EQ(ReadDemoFile(dir.Write("demo.tw8", bytes), &file), 0);
    EXPECT_EQ(file.LookupEntry(17820), 0);
}

TEST(DemoInterpreter, UnknownOpcodeIsRefusedWithAMessageAndTheDemoCloses) {
    for (int opcode : {2, 14, 53, 75, 99, 101, 255}) {
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ds_Keep(shown));
        DemoFile file;
        // The script is a pause of 1 in bytes 0 to 2, the unknown opcode at byte 3, and then
        // command 10000 (0x2710, low byte first). The command would be played if the interpreter
        // just skipped the byte it does not know.
        file.script = std::string("\x0f\x01\x00", 3) + static_cast<char>(opcode) + std::string("\x24\x10\x27", 3);
        ds_Host host;
        DemoInterpreter in(file, "demo.tw8", host);
        // Start(-1) begins at the first byte of the script and needs no entry, which suits a file
        // built by hand without an entry table.
        ASSERT_TRUE(in.Start(-1));
        const std::vector<DemoEvent> played = ds_Run(in);
        EXPECT_TRUE(in.StopFlag());
        EXPECT_EQ(in.RefusedMessage(), kMsgDemoUnknownOpcode);
        // Exactly one message: the refusal must not be repeated by the steps that follow it.
        ASSERT_EQ(shown.size(), 1u) << opcode;
        EXPECT_EQ(shown[0], "The demo file 'demo.tw8' holds an instruction this program cannot play (" +
                                std::to_string(opcode) + " at position 3).");
        // Nothing after the refused byte was played: no command 10000.
        EXPECT_TRUE(ds_Commands(played).empty()) << opcode;
    }
}

TEST(DemoInterpreter, AnInstructionCutShortIsRefused) {
    // The first two scripts give a pause none or one of its two operand bytes. The other two break
    // off inside a text, so a reader looking for the text's end must stop at the end of the
    // script.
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
        // The position is where the instruction begins, not where the bytes ran out, so it is 0
        // for all four scripts.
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
    // Steps directly instead of through ds_Run, which would empty the queue each time. After 1099
    // pauses of two events each, 2198 events are waiting and nothing has gone wrong yet.
    for (int i = 0; i < 1099; ++i) in.Step();
    EXPECT_FALSE(in.StopFlag());
    EXPECT_EQ(in.Queue().Size(), 2198);
    // The pause that does not fit stops the player and throws away everything queued, so none of
    // the earlier events is played either.
    in.Step();
    EXPECT_TRUE(in.StopFlag());
    EXPECT_TRUE(in.Queue().Empty());
    // A step after the stop must do nothing: the command behind the pauses stays unplayed.
    in.Step();
    EXPECT_TRUE(in.Queue().Empty());
}

TEST(DemoInterpreter, CallsReturnsJumpsAndTheCallText) {
    // The order is: entry 5 runs as a call and shows its note, its return leads to the jump, the
    // jump goes to entry 7, and command 2 plays. The false note then skips a fixed 4 bytes, which
    // are command 3 (3 bytes) and close (1 byte), so play goes on at command 4.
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
    // The call's argument replaces $1 in both the caption and the text, and the note event carries
    // the two joined by a line break.
    EXPECT_EQ(note, "R1\nR1");
    // A return without an open call ends the demo, so command 99 and entry 8 are never reached.
    EXPECT_TRUE(in.StopFlag());
}

TEST(DemoInterpreter, ConditionBytes) {
    // Adding 128 inverts a condition: 129 is the inverse of 1 and 205 the inverse of 77, both
    // false, while 128 is the inverse of 0 and therefore true. Byte 2 does not hold with the state
    // this host reports.
    const struct {
        int byte;
        bool holds;
    } cases[] = {{1, true}, {77, true}, {129, false}, {205, false}, {0, false}, {128, true}, {2, false}};
    for (const auto& c : cases) {
        DemoFile file = ds_Assemble("jump " + std::to_string(c.byte) + " 2\ncommand 1\nend\nentry 2\ncommand 2\nend\n");
        ds_Host host;
        DemoInterpreter in(file, "demo.tw8", host);
        ASSERT_TRUE(in.Start(-1));
        // Exactly one of the two commands is played: 2 if the jump was taken, 1 if the script ran
        // on past it.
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
    // Each step carries out one call, which leads straight back to the same call one level deeper.
    for (int i = 0; i < 30; ++i) in.Step();
    EXPECT_EQ(in.CallDepth(), 30);
    in.Step();
    EXPECT_EQ(in.CallDepth(), 30);
    // The `end` after the command closes the whole demo and does not return through the 30 open
    // levels, or command 5 would be played more than once.
    EXPECT_EQ(ds_Commands(ds_Run(in)), std::vector<int>{5});
}

TEST(DemoInterpreter, AMissingEntryReadsNothingAndClosingStepsEndARunningAnalysis) {
    DemoFile file = ds_Assemble("entry 17820\nend\n");
    ds_Host host;
    DemoInterpreter missing(file, "demo.tw8", host);
    EXPECT_FALSE(missing.Start(17840));
    // After a failed start the stop flag is already up, so a caller that goes on stepping plays
    // nothing.
    EXPECT_TRUE(missing.StopFlag());

    host.dialog = true;
    host.analysis = true;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(17820));
    // This step meets the script's `end`. The closing steps come afterwards, while the player is
    // still running.
    EXPECT_EQ(in.Step(), 0);
    const std::vector<DemoEvent> played = ds_Run(in, 20);
    EXPECT_TRUE(in.StopFlag());
    // The closing steps are two Escape keys (27), one close sent to the dialog, and F3 (114) sent
    // to the analysis window.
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
    // At least one, not exactly one: the host goes on reporting a running analysis whatever is
    // sent to it, so F3 may be sent more than once.
    EXPECT_GE(f3s, 1);
}

TEST(DemoInterpreter, PausesWaitFiftyMillisecondsPerStepAndLessWhenFast) {
    DemoFile file = ds_Assemble("pause 3\npause 2\nfast 1\npause 3\npause 2\nend\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(-1));
    std::vector<int> delays;
    // Five steps for the five instructions before `end`. The `fast` step queues nothing, so four
    // pauses of two events each give the eight delays.
    for (int i = 0; i < 5; ++i) {
        in.Step();
        while (!in.Queue().Empty()) {
            delays.push_back(in.Queue().Front().delay);
            in.Queue().Pop();
        }
    }
    // A pause of 3 waits 3 * 50 = 150, and 100 once fast is on. A pause of 2 waits 100 either way.
    EXPECT_EQ(delays, (std::vector<int>{150, 150, 100, 100, 100, 100, 100, 100}));
}

// A schematic pane of the size and scroll the case gives, with one grid text
// and a select box; the orientations the script set, in `trace`.
struct ds_Circuit : DemoCircuitPort {
    void ResetUntitledNames() override {}
    bool ActivePane(DemoCircuitPane* out) override {
        // False means that the active window shows no circuit, and `out` is then left alone.
        if (!circuit) return false;
        *out = pane;
        return true;
    }
    // Knows a single text, at grid point 48,14. With 8 units to a grid step that is 384,112 in an
    // unscrolled pane at scale 1; any other text counts as not on the page.
    bool FindGridText(const std::string& text, int* x, int* y) override {
        if (text != "OUT") return false;
        *x = 48;
        *y = 14;
        return true;
    }
    bool SelectBoxCorner(int* x, int* y) override {
        *x = 4;
        *y = 6;
        return true;
    }
    // Recorded at the moment of the call, whereas events reach the trace only when the queue is
    // read. That is why "turn" comes first in the trace of a placed part.
    void SetPlacementOrientation(int k) override { trace->push_back("turn " + std::to_string(k)); }
    bool EditorPane(DemoCircuitPane* out) override {
        if (!editor) return false;
        *out = editorPane;
        return true;
    }
    // In order: the view's origin x and y, the units per pixel, the pane's left and top, and its
    // width and height. Two more values, which one case below gives, limit how far the origin can
    // scroll.
    DemoCircuitPane pane{0, 0, 1.0, 0, 0, 400, 300};
    bool circuit = true;
    // The component editor is the active window, its drawing scrolled and zoomed so.
    bool editor = false;
    DemoCircuitPane editorPane{-100, -60, 0.5, 0, 0, 200, 150};
    std::vector<std::string>* trace = nullptr;
};

// What the schematic view was sent: where each glide ended ("at x,y"), the
// buttons, and each pause (its n); the steps along a glide are left out.
void ds_Trace(const DemoEvent& e, std::vector<std::string>& trace, int& pauseHalf) {
    // A pause arrives as two pointer moves to the main window with a negative x. Only the second
    // is written down, so one `pause 5` gives one "pause 5", its delay of 250 divided by 50.
    if (e.target == DemoTarget::kMain && e.kind == DemoEventKind::kPointerMove && e.x < 0) {
        if (++pauseHalf % 2 == 0) trace.push_back("pause " + std::to_string(e.delay / 50));
        return;
    }
    // Any other event breaks the pair, so half a pause cannot be joined to a later one.
    pauseHalf = 0;
    // Events for any other target are kept as "other" rather than dropped, so that something
    // unexpected shows up in the comparison.
    if (e.target != DemoTarget::kCircuitView && e.target != DemoTarget::kEditorDrawing) {
        trace.push_back("other");
        return;
    }
    // The component editor's drawing, in place of the circuit's view.
    const std::string in = e.target == DemoTarget::kEditorDrawing ? "editor " : "";
    switch (e.kind) {
    case DemoEventKind::kPointerAt:
        // The steps along a glide carry a waiting time and the last one has none, so a delay of 0
        // marks the point where the pointer comes to rest.
        if (e.delay == 0) trace.push_back(in + "at " + std::to_string(e.x) + "," + std::to_string(e.y));
        return;
    case DemoEventKind::kLeftDown: trace.push_back(in + "L down"); return;
    case DemoEventKind::kLeftUp: trace.push_back(in + "L up"); return;
    case DemoEventKind::kRightDown: trace.push_back(in + "R down"); return;
    case DemoEventKind::kRightUp: trace.push_back(in + "R up"); return;
    default: trace.push_back("other"); return;
    }
}

TEST(DemoInterpreter, SchematicInstructionsTurnGridUnitsIntoTheViewsPixels) {
    const DemoCircuitPane plain{0, 0, 1.0, 0, 0, 400, 300};
    // A grid step is 8 units, and a pixel is (grid * 8 - origin) / scale + the pane's left or top.
    // In the second case x is (40 - 16) / 2 + 10 = 22 and y is (32 - 8) / 2 + 20 = 32. In the
    // rounding case 10.5 becomes 11 and 9.5 becomes 10. The box drag starts 8 pixels inside its
    // corner at 32,48 and ends 8 short of 160,120.
    const struct {
        const char* what;
        const char* line;
        DemoCircuitPane pane;
        std::vector<std::string> trace;
        bool editor = false;  // the component editor is the active window
    } cases[] = {
        {"a glide at scale 1", "glide 5 4 0", plain, {"at 40,32"}},
        {"a glide in a zoomed, scrolled pane right of the page tabs", "glide 5 4 3", {16, 8, 2.0, 10, 20, 400, 300},
         {"at 22,32", "pause 3"}},
        {"a glide that rounds half a pixel away from zero", "glide 3 3 0", {3, 5, 2.0, 0, 0, 400, 300}, {"at 11,10"}},
        {"a glide with a click", "glide-click 5 4 2", plain, {"at 40,32", "pause 5", "L down", "L up", "pause 2"}},
        {"a drag", "drag 2 3 10 6", plain, {"at 16,24", "L down", "at 80,48", "L up", "pause 5"}},
        {"a drag in bytes, no pause after", "drag-near 2 3 10 6", plain, {"at 16,24", "L down", "at 80,48", "L up"}},
        {"the select box's corner pulled", "box-drag 20 15", plain, {"at 40,56", "L down", "at 152,112", "L up", "pause 4"}},
        {"a part placed turned", "place 5 4 3", plain,
         {"turn 3", "pause 10", "at 40,32", "L down", "pause 5", "L up", "pause 4"}},
        {"a grid text", "glide-text \"OUT\" 0", plain, {"at 384,112"}},
        {"a grid text clicked", "click-text \"OUT\" 1", plain, {"at 384,112", "pause 5", "L down", "L up", "pause 1"}},
        // 480 is past the pane's right edge less 8: three pans of 32 pixels
        // with the right button bring it to 384.
        {"a point right of the pane scrolls into view", "glide 60 4 0", plain,
         {"at 200,150", "R down", "at 168,150", "R up", "at 200,150", "R down", "at 168,150", "R up", "at 200,150",
          "R down", "at 168,150", "R up", "at 384,32"}},
        // The origin stops at 0: two pans, then the pointer goes where the
        // point is, left of the pane.
        {"a point left of the page's corner", "glide -2 4 0", {64, 0, 1.0, 0, 0, 400, 300},
         {"at 200,150", "R down", "at 232,150", "R up", "at 200,150", "R down", "at 232,150", "R up", "at -16,32"}},
        // The page lets the origin go no further than 64: two pans.
        {"a point beyond the page's scroll range", "glide 100 4 0", {0, 0, 1.0, 0, 0, 400, 300, 64, 0},
         {"at 200,150", "R down", "at 168,150", "R up", "at 200,150", "R down", "at 168,150", "R up", "at 736,32"}},
        // A drag scrolls its end into view first, then its start.
        {"a drag whose end is below the pane", "drag 2 10 10 38", plain,
         {"at 200,150", "R down", "at 200,118", "R up", "at 16,48", "L down", "at 80,272", "L up", "pause 5"}},
        // The script's own buttons go where its last glide ended.
        {"the left button pressed and let go after a glide", "glide 5 4 0\ndown 2\nup 0", plain,
         {"at 40,32", "L down", "pause 2", "L up"}},
        {"the right button pressed after a glide", "glide 5 4 0\nright-down 3", plain, {"at 40,32", "R down", "pause 3"}},
        {"the right button let go, no pause", "glide 5 4 0\nright-down 0\nright-up 0", plain,
         {"at 40,32", "R down", "R up"}},
        // While the script holds the right button it pans the view itself: a
        // point outside the pane is glided to without a pan of our own.
        {"no pan while the script holds the right button", "glide 5 4 0\nright-down 0\nglide 60 4 0", plain,
         {"at 40,32", "R down", "at 480,32"}},
        {"pans again once the script lets it go", "right-down 0\nright-up 0\nglide 55 4 0", plain,
         {"other", "other", "at 200,150", "R down", "at 168,150", "R up", "at 200,150", "R down", "at 168,150", "R up",
          "at 376,32"}},
        // In the component editor's drawing (origin -100,-60 at 0.5 units a
        // pixel): the point far outside it is glided to without a pan.
        {"a glide in the component editor", "glide 5 4 2", plain, {"editor at 280,184", "pause 2"}, true},
        {"a glide with a click in the component editor", "glide-click -10 -5 0", plain,
         {"editor at 40,40", "pause 5", "editor L down", "editor L up"}, true},
        {"the right button after a glide in the editor", "glide 0 0 0\nright-down 0", plain,
         {"editor at 200,120", "editor R down"}, true},
        // A drag, a box or a part placed is the circuit's alone.
        {"a drag with the editor up", "drag 2 3 10 6", plain, {"at 16,24", "L down", "at 80,48", "L up", "pause 5"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> trace;
        ds_Circuit circuit;
        circuit.pane = c.pane;
        circuit.editor = c.editor;
        circuit.trace = &trace;
        // Puts the test's circuit in place for this case only; leaving the scope takes it out
        // again before `circuit` itself is destroyed.
        ScopedPort<DemoCircuitPort> port(InstallDemoCircuit, &circuit);
        const std::string line = c.line;
        // Speed 0 makes every glide a single jump, so the trace does not depend on how a glide is
        // divided into steps.
        DemoFile file = ds_Assemble("speed 0\n" + line + "\nend\n");
        ds_Host host;
        DemoInterpreter in(file, "demo.tw8", host);
        ASSERT_TRUE(in.Start(-1));
        in.Step();
        // One step for each line of the case, which is one more than its line breaks. The `end` is
        // not stepped, so its closing events do not get into the trace.
        for (size_t lines = 0; lines <= static_cast<size_t>(std::count(line.begin(), line.end(), '\n')); ++lines)
            in.Step();
        int pauseHalf = 0;
        for (; !in.Queue().Empty(); in.Queue().Pop()) ds_Trace(in.Queue().Front(), trace, pauseHalf);
        EXPECT_EQ(trace, c.trace);
        // Neither flag may be up: a point that could not be scrolled into view must not end the
        // demo.
        EXPECT_FALSE(in.EndFlag());
        EXPECT_FALSE(in.StopFlag());
    }
}

TEST(DemoInterpreter, TheRightButtonIsHeldFromItsDownToItsUpAndNotAcrossStarts) {
    std::vector<std::string> trace;
    ds_Circuit circuit;
    circuit.trace = &trace;
    ScopedPort<DemoCircuitPort> port(InstallDemoCircuit, &circuit);
    // Entry 2 leaves the button down when its script ends, which gives the last start something to
    // clear.
    DemoFile file = ds_Assemble("entry 1\nright-down 0\nright-up 0\nend\nentry 2\nright-down 0\nend\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(1));
    in.Step();
    EXPECT_TRUE(in.RightHeld());
    in.Step();
    EXPECT_FALSE(in.RightHeld());
    // Start can be called again on the same interpreter without running the earlier entry to its
    // end.
    ASSERT_TRUE(in.Start(2));
    in.Step();
    EXPECT_TRUE(in.RightHeld());
    // A demo started afresh holds nothing: its pans work again.
    ASSERT_TRUE(in.Start(1));
    EXPECT_FALSE(in.RightHeld());
}

TEST(DemoInterpreter, AGlideStepsFasterInTheMiddleOfTheWayAndSpeedZeroJumps) {
    std::vector<std::string> trace;
    ds_Circuit circuit;
    circuit.trace = &trace;
    ScopedPort<DemoCircuitPort> port(InstallDemoCircuit, &circuit);
    // From (0, 0) to (200, 100): x leads, y follows by proportion.
    DemoFile file = ds_Assemble("glide 25 12 0\nspeed 0\nglide 1 1 0\nend\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(-1));
    in.Step();
    std::vector<int> steps;
    int lastX = 0;
    for (; !in.Queue().Empty(); in.Queue().Pop()) {
        const DemoEvent& e = in.Queue().Front();
        ASSERT_EQ(e.kind, DemoEventKind::kPointerAt);
        // Each step waits 20 except the last, which has nothing to wait for.
        EXPECT_EQ(e.delay, e.x == 200 ? 0 : 20);
        // y is in proportion to x, rounded by adding half the divisor: at x = 100 it is (9600 +
        // 100) / 200 = 48.
        EXPECT_EQ(e.y, (e.x * 96 + 100) / 200);
        steps.push_back(e.x - lastX);
        lastX = e.x;
    }
    // 2 pixels a step up to 40, 4 up to 80, 8 up to 120, 4 up to 160, 2 to the end.
    std::vector<int> expected;
    // Pairs of step width and number of steps. Each stretch covers 40 pixels (20 * 2, 10 * 4, 5 *
    // 8, 10 * 4, 20 * 2), which makes 200 in 65 steps.
    for (const auto& [step, count] : {std::pair{2, 20}, {4, 10}, {8, 5}, {4, 10}, {2, 20}})
        expected.insert(expected.end(), count, step);
    EXPECT_EQ(steps, expected);
    // The first of these two steps is `speed 0` and the second is the short glide, which is then
    // the only event in the queue.
    in.Step();
    in.Step();
    ASSERT_EQ(in.Queue().Size(), 1);
    EXPECT_EQ(in.Queue().Front().x, 8);
    EXPECT_EQ(in.Queue().Front().delay, 0);
}

TEST(DemoInterpreter, SchematicInstructionsWithoutASchematicStopTheDemo) {
    // One line for each instruction that needs a view to point at. All are run against both a
    // missing editor and a window without a circuit.
    const char* lines[] = {"glide 5 4 0", "glide-click 5 4 0", "drag 1 1 2 2", "drag-near 1 1 2 2", "box-drag 9 9",
                           "place 5 4 1", "glide-text \"OUT\" 0", "click-text \"OUT\" 0"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // The command behind the instruction must not be played, or the demo would go on acting in
        // the wrong window.
        DemoFile file = ds_Assemble(std::string(line) + "\ncommand 7\nend\n");
        ds_Host host;
        {
            // No schematic editor in the program: it says so, and nothing plays.
            std::vector<std::string> shown;
            ScopedTestReporter reporter(ds_Keep(shown));
            DemoInterpreter in(file, "demo.tw8", host);
            ASSERT_TRUE(in.Start(-1));
            const std::vector<DemoEvent> played = ds_Run(in);
            EXPECT_TRUE(in.StopFlag());
            // Not even closing events are sent, unlike a demo that reaches its `end`.
            EXPECT_TRUE(played.empty());
            EXPECT_EQ(shown, std::vector<std::string>{
                                 "The demo cannot play in the schematic window: this program has no schematic editor to "
                                 "point at."});
        }
        {
            // The active window shows no circuit: the demo stops at once.
            std::vector<std::string> shown;
            ScopedTestReporter reporter(ds_Keep(shown));
            std::vector<std::string> trace;
            ds_Circuit circuit;
            circuit.circuit = false;
            circuit.trace = &trace;
            // With a port installed the editor exists, so there is no message to report and only
            // the pane is refused.
            ScopedPort<DemoCircuitPort> port(InstallDemoCircuit, &circuit);
            DemoInterpreter in(file, "demo.tw8", host);
            ASSERT_TRUE(in.Start(-1));
            EXPECT_TRUE(ds_Run(in).empty());
            EXPECT_TRUE(in.StopFlag());
            EXPECT_TRUE(shown.empty());
            // Shows that `place` looks for a pane before it turns the part; otherwise "turn 1"
            // would be in the trace.
            EXPECT_TRUE(trace.empty());
        }
    }
}

TEST(DemoInterpreter, AGridTextNotFoundEndsTheDemoThroughItsClosingSteps) {
    std::vector<std::string> trace;
    ds_Circuit circuit;
    circuit.trace = &trace;
    ScopedPort<DemoCircuitPort> port(InstallDemoCircuit, &circuit);
    DemoFile file = ds_Assemble("glide-text \"NOWHERE\" 0\ncommand 7\nend\n");
    ds_Host host;
    DemoInterpreter in(file, "demo.tw8", host);
    ASSERT_TRUE(in.Start(-1));
    in.Step();
    // A missing text raises the end flag and not yet the stop flag. The player goes on for a few
    // steps to close what may be open, whereas a missing pane stops it at once.
    EXPECT_TRUE(in.EndFlag());
    const std::vector<DemoEvent> played = ds_Run(in, 20);
    EXPECT_TRUE(in.StopFlag());
    EXPECT_TRUE(ds_Commands(played).empty());
    int escapes = 0;
    for (const DemoEvent& e : played) escapes += e.kind == DemoEventKind::kKeyDown && e.x == 27;
    // The same two Escape keys as after a normal `end`, so a demo that fails here still closes in
    // the usual way.
    EXPECT_EQ(escapes, 2);
}

}  // namespace
