// Message reporting: what ReportMessage shows (caption, text, buttons, icon,
// rows, beep) and returns for each kind of call, where it routes instead of a
// box (suppressed codes, warnings off, the batch log), timed warnings, the
// "Don't warn me anymore." flag, user texts that look like printf
// conversions, and help.tw8 read against damaged files.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/stringarray.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/batchlog.h"
#include "shell/document.h"
#include "shell/messages.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

namespace dlgid = platform::dlgid;

// Message texts of the tests (ids far from the program's own).
constexpr int kRptPlainCode = 91001;
constexpr int kRptWarningCode = 91002;
constexpr int kRptSubjectCode = 91003;
// The first two characters of a row may be a class mark: %W makes the box a warning, %E an error,
// and the mark is not part of the text shown. With the argument 4 the second row gives the caption
// "TW8 Warning" and the text "Node 4 is floating.". The first row has no mark, so its box carries
// the program's own caption.
const MessageRow kRptRows[] = {
    {kRptPlainCode, "Delete the selected objects?"},
    {kRptWarningCode, "%WNode %d is floating."},
    {kRptSubjectCode, "%EUnknown model '%s'."},
};

// What the box showed, taken by the modal answerer.
struct rpt_Seen {
    // Counts boxes rather than flagging one, and Run does not reset it. A test that checks it for
    // several calls puts a fresh rpt_Seen in place first.
    int shown = 0;
    std::string caption;
    std::string text;
    std::vector<int> buttons;
    std::vector<std::string> buttonTexts;
    MessageIcon icon = MessageIcon::None;
    unsigned beep = 0;
    // The detail rows as one string: rows are separated by a newline, with none after the last,
    // and a label is separated from its value by a tab.
    std::string rowList;
    bool rowsVisible = false;
    bool checkVisible = false;
    bool helpAvailable = false;
    int timerMs = 0;
    int syntaxId = 0;
};

// A placed component as the reporter's services see it.
struct rpt_Part {
    // The index the test's service returns for the part, which SourceEntry then turns into an
    // instance and a file. Tests pass an rpt_Part as an opaque SchematicObject pointer, and their
    // service functions cast it back to read this.
    int level;
    const char* part;
};

// Stand-ins for the subsystems the reporter asks: each answer is the test's
// choice, an unset one answers as the null objects do.
struct rpt_Services : MessageLogs, MessageObjects, MessageSourceFiles {
    // These hooks start out empty, and calling an empty std::function throws. For that reason each
    // override below tests its hook before using it, and a new hook needs the same test.
    std::function<bool()> sensitivityLogOpen;
    std::function<void(const char*, const char*)> writeSensitivityLogLine;
    std::function<bool(platform::Window*, const char*, const char*)> writeNumericOutputMessage;
    std::function<bool()> parameterCheckOpen;
    std::function<void(const char*)> writeParameterCheckLine;
    std::function<int(const SchematicObject*)> componentSourceIndex;
    std::function<const char*(const SchematicObject*)> componentPartValue;
    std::function<int(const NetlistLine*)> textLineSourceIndex;
    std::function<const char*(const NetlistLine*)> textLineText;
    std::function<const char*(const NetlistLine*)> textLineFileName;
    std::function<void(const SchematicObject*, const NetlistLine*)> showErrorSource;
    std::function<bool(int, const char**, const char**)> sourceFileEntry;

    bool SensitivityLogOpen() override { return sensitivityLogOpen && sensitivityLogOpen(); }
    void WriteSensitivityLogLine(const char* caption, const char* text) override {
        if (writeSensitivityLogLine) writeSensitivityLogLine(caption, text);
    }
    bool WriteNumericOutputMessage(platform::Window* parent, const char* caption, const char* text) override {
        return writeNumericOutputMessage && writeNumericOutputMessage(parent, caption, text);
    }
    bool ParameterCheckOpen() override { return parameterCheckOpen && parameterCheckOpen(); }
    void WriteParameterCheckLine(const char* line) override {
        if (writeParameterCheckLine) writeParameterCheckLine(line);
    }
    // The optional keeps "no answer" apart from an index: an unset hook gives nullopt, while any
    // int from a set hook, zero included, counts as an answer.
    std::optional<int> ComponentSourceIndex(const SchematicObject* c) override {
        if (!componentSourceIndex) return std::nullopt;
        return componentSourceIndex(c);
    }
    const char* ComponentPartValue(const SchematicObject* c) override {
        return componentPartValue ? componentPartValue(c) : nullptr;
    }
    std::optional<int> TextLineSourceIndex(const NetlistLine* l) override {
        if (!textLineSourceIndex) return std::nullopt;
        return textLineSourceIndex(l);
    }
    const char* TextLineText(const NetlistLine* l) override { return textLineText ? textLineText(l) : nullptr; }
    const char* TextLineFileName(const NetlistLine* l) override {
        return textLineFileName ? textLineFileName(l) : nullptr;
    }
    void ShowErrorSource(const SchematicObject* c, const NetlistLine* l) override {
        if (showErrorSource) showErrorSource(c, l);
    }
    // False means there is no such entry. With the hook unset the two out pointers are left as
    // they were, so they may be read only after true.
    bool SourceEntry(int index, const char** instance, const char** file) override {
        return sourceFileEntry && sourceFileEntry(index, instance, file);
    }
};

// Puts the program-wide state that reporting depends on (preferences, switches, service objects,
// batch mode, pending text) into a known condition around each test. Tests make their calls
// through Run, which stands in for the user, and then compare what Run left in `seen`.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShellMessages();
        // The count is written by hand and must grow with kRptRows, or the added rows are not
        // registered.
        RegisterMessages(kRptRows, 3);
        Prefs().sound = 0;
        // A positive time lets timed warnings open a box. At zero they are dropped without one,
        // which a test below sets up on purpose.
        Prefs().warningTime = 3.0;
        Reporting() = ReportSwitches{};
        // The reporter is handed pointers into this fixture, and one object serves all three
        // interfaces. TearDown has to take them out again, because gtest destroys the fixture
        // after each test and the pointers would dangle.
        InstallReportLogs(&services_);
        InstallReportObjects(&services_);
        InstallReportSourceFiles(&services_);
        Startup().batchMode = 0;
        // A message about a file takes the pending text as its subject when the caller gives no
        // argument, so text left by earlier work could otherwise turn up in a test's box.
        ClearPendingMessage();
    }
    void TearDown() override {
        Reporting() = ReportSwitches{};
        InstallReportLogs(nullptr);
        InstallReportObjects(nullptr);
        InstallReportSourceFiles(nullptr);
        Startup().batchMode = 0;
        SetBatchLog(nullptr);
        Prefs().warningTime = 3.0;
        // Undoes the change made by the help test, which points the program directory at a
        // temporary folder. The saved value is taken when the fixture is constructed, before SetUp
        // or the test body runs.
        SetProgramDirectory(savedProgramDir_.c_str());
    }

    // Runs `call` with an answerer that records the box and answers `answer`
    // (after `act` had its turn with the box).
    int Run(const std::function<int()>& call, int answer, const std::function<void(CMessageBoxDlg&)>& act = nullptr) {
        // The answerer is in force only while `scoped` lives, that is for the one call made at the
        // end of this function. It captures by reference, which is sound because the call finishes
        // before Run returns.
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& r) -> int {
            auto* box = dynamic_cast<CMessageBoxDlg*>(&r);
            // A modal request that is not the message box is answered as failed and leaves `seen`
            // untouched, so it cannot pass for a reported message.
            if (!box) return dlgid::Failed;
            ++seen.shown;
            seen.caption = box->Title();
            seen.text = box->GetText(kMsgBoxText);
            seen.buttons = box->Buttons();
            // The labels are appended one by one, so they are cleared first. Otherwise a second
            // box in the same run would add its labels to those of the first.
            seen.buttonTexts.clear();
            for (int id : seen.buttons) seen.buttonTexts.push_back(box->GetText(id));
            seen.icon = box->Icon();
            seen.beep = box->Record().beep;
            seen.rowList = box->RowListText();
            seen.rowsVisible = box->IsControlVisible(kMsgBoxRows);
            seen.checkVisible = box->IsControlVisible(kMsgBoxWarnAgain);
            seen.helpAvailable = box->HelpAvailable();
            seen.timerMs = box->TimerInterval();
            seen.syntaxId = box->SyntaxHelpId();
            // Runs after the recording, so `seen` holds the box as it opened. Whatever `act`
            // changes, such as a tick or an unfolded help text, has to be read by `act` itself
            // while the box is still alive.
            if (act) act(*box);
            return answer;
        });
        return call();
    }

    rpt_Seen seen;
    rpt_Services services_;
    std::string savedProgramDir_ = ProgramDirectory();
};

// ---- what the box shows --------------------------------------------------------------

TEST_F(ReportTest, BoxesShowCaptionButtonsIconAndReturnTheButton) {
    struct Case {
        const char* name;
        std::function<int()> call;
        int answer;
        const char* caption;
        std::vector<int> buttons;
        MessageIcon icon;
        unsigned beep;
        int result;
    };
    // The letters are read from left to right and each takes its own arguments: "SE" takes a
    // style, then a code with the values for its text. In a style the low hex digit picks the
    // buttons and the next one the icon, so 0x32 gives abort, retry, ignore with the exclamation
    // icon. Style 4 names no icon and still gets the question mark along with Yes and No. Codes
    // with an error or warning class record a beep value of 16, those without a class 0.
    const std::vector<Case> cases = {
        {"error code with a parent",
         [] { return ReportMessageLetters("PE", (platform::Window*)nullptr, 15002); },
         dlgid::Ok,
         "TW8 Error",
         {1},
         MessageIcon::Hand,
         16,
         1},
        {"warning code",
         [] { return ReportMessageLetters("E", kRptWarningCode, 4); },
         dlgid::Ok,
         "TW8 Warning",
         {1},
         MessageIcon::Exclamation,
         16,
         1},
        {"question: Yes",
         [] { return ReportMessageLetters("SE", 4u, kRptPlainCode); },
         dlgid::Yes,
         "Tarnwick",
         {6, 7},
         MessageIcon::Question,
         0,
         6},
        {"question: No",
         [] { return ReportMessageLetters("SE", 4u, kRptPlainCode); },
         dlgid::No,
         "Tarnwick",
         {6, 7},
         MessageIcon::Question,
         0,
         7},
        {"Esc without a Cancel button",
         [] { return ReportMessageLetters("E", 15002); },
         dlgid::Cancel,
         "TW8 Error",
         {1},
         MessageIcon::Hand,
         16,
         2},
        {"five buttons",
         [] { return ReportMessageLetters("SE", 0x26u, kRptPlainCode); },
         32,
         "Tarnwick",
         {6, 32, 7, 33, 2},
         MessageIcon::Question,
         0,
         32},
        {"abort, retry, ignore",
         [] { return ReportMessageLetters("SE", 0x32u, kRptPlainCode); },
         dlgid::Ignore,
         "Tarnwick",
         {3, 4, 5},
         MessageIcon::Exclamation,
         0,
         5},
        {"information icon, OK and Cancel",
         [] { return ReportMessageLetters("SE", 0x41u, kRptPlainCode); },
         dlgid::Cancel,
         "Tarnwick",
         {1, 2},
         MessageIcon::Asterisk,
         0,
         2},
        {"program icon",
         [] { return ReportMessageLetters("SE", 0x80u, kRptPlainCode); },
         dlgid::Ok,
         "Tarnwick",
         {1},
         MessageIcon::Program,
         0,
         1},
        {"caller's format, no class",
         [] { return ReportMessageLetters("F", "Plain %d", 3); },
         dlgid::Ok,
         "Tarnwick",
         {1},
         MessageIcon::None,
         0,
         1},
        {"caller's format as a warning",
         [] { return ReportMessageLetters("sF", 'W', "Careful"); },
         dlgid::Ok,
         "TW8 Warning",
         {1},
         MessageIcon::Exclamation,
         16,
         1},
        {"caption given, cut to 29",
         [] { return ReportMessageLetters("BE", "A caption longer than thirty characters", 15002); },
         dlgid::Ok,
         "A caption longer than thirty ",
         {1},
         MessageIcon::Hand,
         16,
         1},
        {"syntax button",
         [] { return ReportMessageLetters("E", 13258); },
         dlgid::Ok,
         "Tarnwick",
         {1, 34},
         MessageIcon::None,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record per case keeps `shown` at one and stops fields of the previous box from
        // satisfying the checks.
        seen = rpt_Seen{};
        // The call has to come before the checks below, since it is Run that fills `seen`.
        EXPECT_EQ(c.result, Run(c.call, c.answer));
        EXPECT_EQ(1, seen.shown);
        EXPECT_EQ(c.caption, seen.caption);
        EXPECT_EQ(c.buttons, seen.buttons);
        EXPECT_EQ(c.icon, seen.icon);
        EXPECT_EQ(c.beep, seen.beep);
        // Closing a box must undo the modal bookkeeping whichever way it was answered. A depth
        // left above zero would show up here in the very case that caused it.
        EXPECT_EQ(0, Dialogs().modalDepth);
        EXPECT_EQ(nullptr, Dialogs().currentDialog);
    }
    seen = rpt_Seen{};
    // Only the button labels matter here. The answer is OK, which is not among the five buttons,
    // so the returned value is not checked.
    Run([] { return ReportMessageLetters("SE", 6u, kRptPlainCode); }, dlgid::Ok);
    EXPECT_EQ((std::vector<std::string>{"&Yes", "Yes to &All", "&No", "No to All", "&Cancel"}), seen.buttonTexts);
}

TEST_F(ReportTest, NothingIsShownForSilentCodesTimedWarningsAtZeroAndWarningsOff) {
    struct Case {
        const char* name;
        std::function<int()> call;
        double warningTime;
        bool warningsOff;
    };
    // The three codes at the top are silent by themselves. The fourth case is quiet because of its
    // letter w and a time of zero, the fifth because its text has the warning class while warnings
    // are off.
    const std::vector<Case> cases = {
        {"already shown", [] { return ReportMessageLetters("E", 15055); }, 3, false},
        {"no failure", [] { return ReportMessageLetters("E", 0); }, 3, false},
        {"shown too", [] { return ReportMessageLetters("E", 15056); }, 3, false},
        {"timed warning at Warning Time 0", [] { return ReportMessageLetters("wE", kRptWarningCode, 1); }, 0, false},
        {"warning while warnings are off", [] { return ReportMessageLetters("E", kRptWarningCode, 1); }, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = rpt_Seen{};
        // Both settings are written for each case, so a case does not inherit them from the one
        // before it.
        Prefs().warningTime = c.warningTime;
        Reporting().warningsOff = c.warningsOff;
        EXPECT_EQ(0, Run(c.call, dlgid::Ok));
        EXPECT_EQ(0, seen.shown);
    }
    // Errors still show while warnings are off.
    Reporting().warningsOff = true;
    // Warnings off applies to the class of the message, not to reporting as a whole: code 15002
    // has the error class and still opens its box and returns 1.
    seen = rpt_Seen{};
    EXPECT_EQ(1, Run([] { return ReportMessageLetters("E", 15002); }, dlgid::Ok));
    EXPECT_EQ(1, seen.shown);
}

// ---- texts and detail rows --------------------------------------------------------------

TEST_F(ReportTest, UserTextIsNeverAFormat) {
    // A conversion inside an argument has to come out as plain characters. "Q%s%n%d" placed in
    // "Unknown model '%s'." must read "Unknown model 'Q%s%n%d'.". If the finished text were used
    // as a format again, %s and %n would fetch arguments that were not passed, and %n would write
    // through one of them.
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* text;
    };
    // The cases also fix what happens when argument and conversion do not match: a missing text
    // prints as empty, a text given for %d leaves "%d" standing, and a code without any text shows
    // just the line end. For code 15022 the pending text is the fallback subject; once the caller
    // passes an argument, the argument wins.
    const std::vector<Case> cases = {
        {"argument of a code's text", [] { return ReportMessageLetters("E", kRptSubjectCode, "Q%s%n%d"); },
         "Unknown model 'Q%s%n%d'.\n"},
        {"pending text of a subject message",
         [] {
             SetPendingText("/tmp/100%s%n.cir");
             return ReportMessageLetters("E", 15022);
         },
         "File not found '/tmp/100%s%n.cir'.\n"},
        {"caller's format with a user argument", [] { return ReportMessageLetters("F", "Name: %s", "50%%s"); },
         "Name: 50%%s\n"},
        {"the core's port", [] { return ShellReporter().Report(Message(kRptSubjectCode).Args("%s%p%n")); },
         "Unknown model '%s%p%n'.\n"},
        {"a text argument missing", [] { return ReportMessage(Message(kRptSubjectCode)); }, "Unknown model ''.\n"},
        {"a text for a number stays as written", [] { return ReportMessage(Message(kRptWarningCode).Args("x")); },
         "Node %d is floating.\n"},
        {"a code without text", [] { return ReportMessageLetters("E", 91999); }, "\n"},
        // An earlier step's subject (the settings file read at start-up) must
        // not stand in for the file the caller names.
        {"a file message names its argument, not a stale subject",
         [] {
             SetPendingText("/home/tarn.dat");
             return ReportMessage(Message(15022).Args("/work/deck.ckt"));
         },
         "File not found '/work/deck.ckt'.\n"},
        {"a write failure names its argument",
         [] {
             SetPendingText("/data/deck.ANO");
             return ShellReporter().Report(Message(kResultWriteError).Args("/work/deck.ckt"));
         },
         "Error in writing file /work/deck.ckt.\n"},
        {"a failed open names its argument, not the last file that failed",
         [] {
             SetPendingText("/lib/Demo.cmp");
             return ReportMessage(Message(kResultNoSuchFile).Args("/work/jobs.bat"));
         },
         "No such file or directory /work/jobs.bat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = rpt_Seen{};
        // The returned button is ignored here; the cases are about the text alone.
        Run(c.call, dlgid::Ok);
        EXPECT_EQ(1, seen.shown);
        EXPECT_EQ(c.text, seen.text);
    }
}

// A format written as a string-table row, its class in front: the class is
// the box's, not a conversion that takes the first argument and leaves the
// last conversion without one.
TEST_F(ReportTest, AFormatsClassMarkerIsItsClass) {
    // The same two arguments go to each format, so a shift by one shows at once: "1x" must land in
    // the first %s and "RS" in the second. The last format has no mark and keeps the program's
    // caption, which shows that the mark is optional.
    const struct {
        const char* format;
        const char* caption;
        const char* text;
    } cases[] = {
        {"%E'%s' is not a valid value for parameter %s.", "TW8 Error", "'1x' is not a valid value for parameter RS.\n"},
        {"%WThe file %s is %s.", "TW8 Warning", "The file 1x is RS.\n"},
        {"'%s' and %s.", "Tarnwick", "'1x' and RS.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        seen = rpt_Seen{};
        Run([&] { return ReportMessage(MessageRequest().Format(c.format).Args("1x", "RS")); }, dlgid::Ok);
        EXPECT_EQ(1, seen.shown);
        EXPECT_EQ(c.caption, seen.caption);
        EXPECT_EQ(c.text, seen.text);
    }
}

TEST_F(ReportTest, ComponentAndFileRows) {
    // Source entry 1 is the circuit itself; entry 3 the expansion of X1.
    services_.componentSourceIndex = [](const SchematicObject* c) {
        // The pointer really refers to an rpt_Part made below, so casting back to that type is the
        // only valid use of it. These hooks must not be handed an actual schematic object.
        return reinterpret_cast<const rpt_Part*>(c)->level;
    };
    services_.componentPartValue = [](const SchematicObject* c) { return reinterpret_cast<const rpt_Part*>(c)->part; };
    bool haveTable = false;
    // `haveTable` is captured by reference, so a case can switch the source table on or off
    // without installing another hook.
    services_.sourceFileEntry = [&haveTable](int index, const char** instance, const char** file) {
        // Valid entries run from 1 to 3. Index 0, or one past the end, is answered like a missing
        // table, and the message then has no File row.
        if (!haveTable || index < 1 || index > 3) return false;
        *instance = index == 3 ? "X1" : "";
        *file = index == 3 ? "/lib/amp.mac" : "/work/top.cir";
        return true;
    };
    int sourcesShown = 0;
    services_.showErrorSource = [&sourcesShown](const SchematicObject*, const NetlistLine*) { ++sourcesShown; };

    // These objects stay alive for the whole test because the cases hold pointers to them. The
    // levels pick the entries of the table above, and the null part stands for a component that
    // has no PART value.
    rpt_Part own{1, "R1"}, expanded{3, "R1"}, noPart{1, nullptr};
    auto* ownPart = reinterpret_cast<const SchematicObject*>(&own);
    auto* expandedPart = reinterpret_cast<const SchematicObject*>(&expanded);
    auto* unnamed = reinterpret_cast<const SchematicObject*>(&noPart);
    struct Case {
        const char* name;
        bool table;
        std::function<int()> call;
        const char* text;
        int sources;
    };
    // For `expanded`, index 3 yields the instance X1 and /lib/amp.mac, so the row reads "X1.R1";
    // for `own` the instance is empty and the name stays "R1". Rows that come from a part follow
    // the text directly, whereas rows appended with n are set off by an empty line. A file already
    // listed is not added twice, but the comparison respects case, so /WORK/TOP.CIR and
    // /work/top.cir both appear.
    const std::vector<Case> cases = {
        {"no source table", false, [&] { return ReportMessageLetters("NE", ownPart, 15002); },
         "Insufficient memory.\nPart:\tR1", 1},
        {"the circuit's own part", true, [&] { return ReportMessageLetters("NE", ownPart, 15002); },
         "Insufficient memory.\nPart:\tR1\nFile:\t/work/top.cir", 1},
        {"a part of a subcircuit", true, [&] { return ReportMessageLetters("NE", expandedPart, 15002); },
         "Insufficient memory.\nPart:\tX1.R1\nFile:\t/lib/amp.mac", 1},
        {"a part without PART", false, [&] { return ReportMessageLetters("NE", unnamed, 15002); },
         "Insufficient memory.\n", 1},
        {"a warning does not show the part", false,
         [&] { return ReportMessageLetters("NE", ownPart, kRptWarningCode, 2); }, "Node 2 is floating.\nPart:\tR1", 0},
        {"file already listed", true, [&] { return ReportMessageLetters("nMLE", "File:", "/work/top.cir", 1, 15002); },
         "Insufficient memory.\n\nFile:\t/work/top.cir", 0},
        {"other case is another file", true,
         [&] { return ReportMessageLetters("nMLE", "file:", "/WORK/TOP.CIR", 1, 15002); },
         "Insufficient memory.\n\nfile:\t/WORK/TOP.CIR\nFile:\t/work/top.cir", 0},
        {"a text row", false, [&] { return ReportMessageLetters("tE", "R1 1 2 1k", 15002); },
         "Insufficient memory.\nText:\tR1 1 2 1k", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = rpt_Seen{};
        haveTable = c.table;
        // Showing the source is a side effect apart from the text. It is expected once for an
        // error with a component, even one without a name, and not for a warning or for a message
        // that has no component.
        sourcesShown = 0;
        Run(c.call, dlgid::Ok);
        EXPECT_EQ(c.text, seen.text);
        EXPECT_EQ(c.sources, sourcesShown);
    }
}

TEST_F(ReportTest, RowsGoToTheListOrTheTextAndAreBounded) {
    // One value exactly at the display limit and one a single character over it. Different letters
    // keep the two apart in the expected text.
    const std::string v60(60, 'v'), v61(61, 'w');
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* text;
        const char* rowList;
    };
    // Without n a row goes to the separate list and the text stays as it was; with n it moves into
    // the text and the list remains empty. A row that has only a label is shown without a tab, and
    // one whose label and value are both empty is dropped.
    const std::vector<Case> cases = {
        {"row in the list", [] { return ReportMessageLetters("EM", 15002, "Model:", "QX"); }, "Insufficient memory.\n",
         "Model:\tQX"},
        {"n appends it", [] { return ReportMessageLetters("nEM", 15002, "Model:", "QX"); },
         "Insufficient memory.\n\nModel:\tQX", ""},
        {"label only", [] { return ReportMessageLetters("Em", 15002, "Check the model."); }, "Insufficient memory.\n",
         "Check the model."},
        {"empty rows are not taken", [] { return ReportMessageLetters("EMm", 15002, "", "", ""); },
         "Insufficient memory.\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = rpt_Seen{};
        Run(c.call, dlgid::Ok);
        EXPECT_EQ(c.text, seen.text);
        EXPECT_EQ(c.rowList, seen.rowList);
        // The list control is visible exactly when it has something to show.
        EXPECT_EQ(*c.rowList != 0, seen.rowsVisible);
    }

    // Appended values show 60 characters; longer ones are cut and marked.
    seen = rpt_Seen{};
    Run([&] { return ReportMessageLetters("nEMM", 15002, "A:", v60.c_str(), "B:", v61.c_str()); }, dlgid::Ok);
    // The value of 60 characters appears whole, the one of 61 loses its last character and gets
    // three dots.
    EXPECT_EQ("Insufficient memory.\n\nA:\t" + v60 + "\nB:\t" + v61.substr(0, 60) + "...", seen.text);

    // More rows than the record holds: the rest are dropped, their arguments
    // still taken (the code after them is read correctly).
    seen = rpt_Seen{};
    Run(
        [] {
            return ReportMessageLetters("MMMMMMMMMMMMMMMMMMMMMMMME", "1", "", "2", "", "3", "", "4", "", "5", "", "6",
                                        "", "7", "", "8", "", "9", "", "10", "", "11", "", "12", "", "13", "", "14", "",
                                        "15", "", "16", "", "17", "", "18", "", "19", "", "20", "", "21", "", "22", "",
                                        "23", "", "24", "", 15002);
        },
        dlgid::Ok);
    EXPECT_EQ("TW8 Error", seen.caption);
    // There is no newline after the last row, so the number of rows is the number of newlines plus
    // one. Of the rows passed, the first 19 are kept.
    EXPECT_EQ(19, std::count(seen.rowList.begin(), seen.rowList.end(), '\n') + 1);
    EXPECT_EQ(0u, seen.rowList.find("1\n2\n"));
    EXPECT_NE(std::string::npos, seen.rowList.find("\n19"));
    // The string "20" cannot arise from the rows 1 to 19, so finding it would mean that a further
    // row was stored.
    EXPECT_EQ(std::string::npos, seen.rowList.find("20"));

    // A string list adds rows while at most 16 are in use.
    StringArray list;
    ASSERT_EQ(0, list.Init());
    // The list has 20 lines, more than can be taken, so the limit is reached inside the list and
    // not at its end.
    for (int i = 0; i < 20; ++i) {
        std::string line = "line " + std::to_string(i);
        list.SetEntry(i, line.c_str(), static_cast<int>(line.size()));
    }
    seen = rpt_Seen{};
    Run([&] { return ReportMessageLetters("MlE", "First:", "x", &list, 15002); }, dlgid::Ok);
    // The row "First:" is already in use when the list is read. Lines are added while 16 or fewer
    // rows are taken, so the last one goes in at 16 and makes 17; that is the labelled row and 16
    // of the 20 lines.
    EXPECT_EQ(17, std::count(seen.rowList.begin(), seen.rowList.end(), '\n') + 1);

    // A long row line in the list is cut to 199 characters.
    const std::string longValue(400, 'z');
    seen = rpt_Seen{};
    Run([&] { return ReportMessageLetters("EM", 15002, "Long:", longValue.c_str()); }, dlgid::Ok);
    // The limit covers the whole line, not the value alone: "Long:" and the tab use 6 of the 199
    // characters, which leaves at most 193 for the 400 of the value.
    EXPECT_EQ(199u, seen.rowList.size());
}

// The detail rows are shown whole: the list is as wide as its widest row (label,
// gap, value) and as high as its rows, inside the box, under the text and above
// the buttons. It stood at its template's 200 x 20 units, a scroll box whose
// text was cut.
TEST_F(ReportTest, DetailRowsAreShownWhole) {
    struct Case {
        const char* name;
        std::function<int()> call;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"one row",
         [] { return ReportMessage(Message(kResultNotBuilt).Row("Parameter", "DEC NPN Q2MOD_OPT1( BF)")); },
         {"Parameter DEC NPN Q2MOD_OPT1( BF)"}},
        {"three rows",
         [] {
             return ReportMessage(Message(15002).Row("File:", "/a/rather/long/folder/name/of/a/library/file.lib")
                                      .Row("Text:", ".MODEL QX NPN (BF=100)")
                                      .Row("Line:", "12"));
         },
         {"File: /a/rather/long/folder/name/of/a/library/file.lib", "Text: .MODEL QX NPN (BF=100)", "Line: 12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Rect list{}, text{}, button{};
        platform::Size panel{};
        int line = 0;
        platform::Size whole{};
        std::vector<int> widths;
        // Positions and text sizes are taken while the box is open, since the box is gone once Run
        // returns. The comparisons below work on these copies.
        Run(c.call, dlgid::Ok, [&](CMessageBoxDlg& box) {
            list = box.GetItemRect(kMsgBoxRows);
            text = box.GetItemRect(kMsgBoxText);
            button = box.GetItemRect(box.Buttons().front());
            panel = box.PanelSize();
            line = box.ControlLineHeight(kMsgBoxRows);
            whole = box.WholeTextSize(kMsgBoxRows);
            for (const std::string& row : c.rows) widths.push_back(box.MeasureText(kMsgBoxRows, row).cx);
        });
        ASSERT_TRUE(seen.rowsVisible);
        // `widths` was filled in the order of `c.rows`, so one index serves both. Each row was
        // measured with a single space between label and value, and the list has to be strictly
        // wider than that.
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_GT(list.Width(), widths[i]) << c.rows[i];
        EXPECT_GE(list.Height(), static_cast<int>(c.rows.size()) * line);
        // With its margins and frame, so that no scroll bar takes a part of it.
        EXPECT_GE(list.Width(), whole.cx);
        EXPECT_GE(list.Height(), whole.cy);
        // Vertical positions grow downwards: the list may start no higher than the bottom of the
        // text and must end no lower than the top of the first button.
        EXPECT_GE(list.top, text.bottom);
        EXPECT_LE(list.bottom, button.top);
        EXPECT_GE(list.left, 0);
        EXPECT_LE(list.right, panel.cx);
    }
}

// ---- where messages go ----------------------------------------------------------------------

TEST_F(ReportTest, BatchModeWritesTheLogAndShowsNothing) {
    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal. Afterwards it holds the real name, which is used to read the log back
    // and to delete it.
    char path[] = "/tmp/rpt_logXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, so the fclose below closes both and `fd` needs no
    // close of its own.
    FILE* log = fdopen(fd, "w+b");
    ASSERT_NE(nullptr, log);
    SetBatchLog(log);
    Startup().batchMode = 8;
    EXPECT_EQ(0, Run([] { return ReportMessageLetters("EM", 15002, "Model:", "QX"); }, dlgid::Ok));
    EXPECT_EQ(0, Run([] { return ReportMessageLetters("SE", 4u, kRptPlainCode); }, dlgid::Yes));
    EXPECT_EQ(0, seen.shown);
    // Closing the stream flushes it, which has to happen before the file is read by name. The
    // batch log is then cleared so that the reporter does not keep a closed stream.
    std::fclose(log);
    SetBatchLog(nullptr);
    // Binary mode keeps each carriage return, so the comparison covers the exact line ends of the
    // log.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    // An entry is a heading line and then the text and rows, each line indented by a tab. The
    // blank after the caption stands before the name of the circuit, which is empty here because
    // no document is involved.
    EXPECT_EQ(
        "TW8 Error \r\n\tInsufficient memory.\r\n\tModel:\tQX\r\n"
        "Tarnwick \r\n\tDelete the selected objects?\r\n",
        text.str());
}

// A program without the message box's windows (a tool, the engine's own tests)
// neither waits nor loses the message: it is written out, answered as nothing
// shown, and no box opens even with an application object present.
TEST_F(ReportTest, WithoutTheBoxsWindowsTheMessageIsWrittenOut) {
    InstallReportWindows(nullptr);
    ::testing::internal::CaptureStderr();
    // Yes is offered as the answer, so a result of 0 shows that no box took the question.
    const int result = Run([] { return ReportMessage(Message(kRptPlainCode).Style(mbstyle::YesNo)); }, dlgid::Yes);
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The windows are put back before the checks, so later tests have their boxes again whatever
    // the outcome here.
    InstallMessageWindows();
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, seen.shown);
    // The message text brings its own line end and the output adds one more, hence the two
    // newlines.
    EXPECT_EQ("Tarnwick: Delete the selected objects?\n\n", written);
}

TEST_F(ReportTest, OtherDestinationsTakeTheMessage) {
    std::vector<std::string> lines;
    // Both flags are captured by reference in the hooks below, so the test can change the answers
    // between its two halves.
    bool checkOpen = false, numericOutput = false;
    services_.sensitivityLogOpen = [] { return true; };
    services_.writeSensitivityLogLine = [&lines](const char* caption, const char* text) {
        lines.push_back(std::string("sens ") + caption + "|" + text);
    };
    services_.parameterCheckOpen = [&checkOpen] { return checkOpen; };
    services_.writeParameterCheckLine = [&lines](const char* line) { lines.push_back(std::string("check ") + line); };
    services_.writeNumericOutputMessage = [&lines, &numericOutput](platform::Window*, const char* caption,
                                                                   const char*) {
        lines.push_back(std::string("numeric ") + caption);
        // The returned value tells the reporter whether the output accepted the message; the line
        // is noted either way, so an attempt that was refused would be visible too.
        return numericOutput;
    };

    checkOpen = true;
    numericOutput = false;
    EXPECT_EQ(0, Run([] { return ReportMessageLetters("EM", 15002, "Model:", "QX"); }, dlgid::Ok));
    // With both logs open the message is written to each of them and no box follows. The
    // sensitivity log gets one string with the rows appended, although the letter n was not given.
    // The parameter check gets it line by line, each with a tab in front and a newline behind, so
    // the empty line before the row arrives as "\t\n".
    EXPECT_EQ((std::vector<std::string>{"sens TW8 Error|Insufficient memory.\n\nModel:\tQX",
                                        "check \tInsufficient memory.\n", "check \t\n", "check \tModel:\tQX\n"}),
              lines);

    // The transient report switch sends it to the analysis document's output.
    lines.clear();
    Reporting().transientReport = true;
    numericOutput = true;
    EXPECT_EQ(0, Run([] { return ReportMessageLetters("E", 15002); }, dlgid::Ok));
    // `checkOpen` is still true, so the absence of a "check" line shows that a message accepted by
    // the numeric output goes no further.
    EXPECT_EQ((std::vector<std::string>{"sens TW8 Error|Insufficient memory.\n", "numeric TW8 Error"}), lines);
    EXPECT_EQ(0, seen.shown);
}

// ---- the box's own behaviour ------------------------------------------------------------------

TEST_F(ReportTest, TimedWarningClosesItselfAsOk) {
    Prefs().warningTime = 2;
    // The user's answer here is a failure, so the expected 1 can only come from the box ending
    // itself as OK. Calling OnTimer directly keeps this half independent of real time.
    EXPECT_EQ(1, Run([] { return ReportMessageLetters("wE", kRptWarningCode, 1); }, dlgid::Failed,
                     [](CMessageBoxDlg& box) {
                         EXPECT_TRUE(box.HasTimer(kMsgBoxTimer));
                         box.OnTimer(kMsgBoxTimer);
                     }));
    // The preference is in seconds and the timer in milliseconds: 2 becomes 2000.
    EXPECT_EQ(2000, seen.timerMs);

    // The real timer, briefly.
    Prefs().warningTime = 0.05;
    int result = Run(
        [] { return ReportMessageLetters("wE", kRptWarningCode, 1); }, dlgid::Cancel,
        [](CMessageBoxDlg& box) { platform::Application::Instance()->RunUntil([&] { return box.HasEnded(); }, 5000); });
    EXPECT_EQ(1, result);
}

TEST_F(ReportTest, DontWarnAgainFlagFollowsTheCheckBox) {
    // Both positions of the check box are tried, because the flag must be written in either case.
    // It starts at -1, a value the box does not produce, so an untouched flag would be noticed.
    for (int ticked : {0, 1}) {
        SCOPED_TRACE(ticked);
        int flag = -1;
        seen = rpt_Seen{};
        EXPECT_EQ(6, Run([&] { return ReportMessageLetters("SCE", 0x24u, &flag, kMsgQuitQuestion); }, dlgid::Yes,
                         [&](CMessageBoxDlg& box) { box.SetCheck(kMsgBoxWarnAgain, ticked); }));
        EXPECT_TRUE(seen.checkVisible);
        EXPECT_EQ("Quit Tarnwick?\n", seen.text);
        // The sense is reversed: the flag means "keep warning", so a tick stores 0 and no tick
        // stores 1.
        EXPECT_EQ(ticked ? 0 : 1, flag);
    }
    seen = rpt_Seen{};
    // Without the letter C there is no flag to store into, and the check box stays hidden.
    Run([] { return ReportMessageLetters("E", 15002); }, dlgid::Ok);
    EXPECT_FALSE(seen.checkVisible);
}

TEST_F(ReportTest, OffsetsMoveTheBoxAndSoundGovernsTheBeep) {
    // Counts the beeps instead of relying on audible sound. It has to exist before the first box
    // is opened.
    ScopedTestReporter counter;
    Prefs().sound = 1;
    // Opens a box for the call, reads its left edge while it is open, and returns that. Each use
    // is also one message, which is why the beep counter moves with these calls.
    auto leftOf = [&](const std::function<int()>& call) {
        int left = 0;
        Run(call, dlgid::Ok, [&](CMessageBoxDlg& box) { left = box.WindowRect().left; });
        return left;
    };
    int centred = leftOf([] { return ReportMessageLetters("E", 15002); });
    int moved = leftOf([] { return ReportMessageLetters("OE", 50, 0, 15002); });
    int pushed = leftOf([] { return ReportMessageLetters("OE", -1000, 0, 15002); });
    const platform::Rect work = platform::Application::Instance()->Metrics().workArea;
    // The offset is not in pixels but relative to the work area: 50 moves the box right by a
    // quarter of its width, so 250 pixels on an area 1000 wide.
    EXPECT_EQ(centred + work.Width() / 4, moved);
    EXPECT_EQ(work.left, pushed);  // kept on the screen
    // One beep for each of the three boxes opened so far, since they all use an error code.
    EXPECT_EQ(3, counter.beeps);
    leftOf([] { return ReportMessageLetters("SE", 4u, kRptPlainCode); });  // no class: no beep
    EXPECT_EQ(3, counter.beeps);
    Prefs().sound = 0;
    // The same error that beeped before is silent once the preference is off, so the count stays
    // at 3.
    leftOf([] { return ReportMessageLetters("E", 15002); });
    EXPECT_EQ(3, counter.beeps);
}

TEST_F(ReportTest, LoadersMarkTheClassPrefix) {
    char buffer[64];
    // This loader turns the percent sign of the class mark into #, so the mark can no longer be
    // taken for a conversion. A text without a mark, like the program name, comes back unchanged.
    EXPECT_STREQ("#EInsufficient memory.", LoadMessageText(buffer, 15002, sizeof buffer));
    EXPECT_STREQ("Tarnwick", LoadMessageText(buffer, kMsgProgramName, sizeof buffer));
    // This loader leaves the mark as it is stored and returns the length without the terminator: 2
    // for "%E" plus 20 for "Insufficient memory." makes 22.
    EXPECT_EQ(22, LoadStringText(buffer, 15002, sizeof buffer));
    EXPECT_STREQ("%EInsufficient memory.", buffer);
    // The size includes the terminator, so a buffer of 5 takes 4 characters, and the returned
    // length is that of the cut text.
    EXPECT_EQ(4, LoadStringText(buffer, 15002, 5));
    // An unknown code must empty the buffer; otherwise the caller would read what the previous
    // load left there.
    EXPECT_STREQ("", LoadMessageText(buffer, 91999, sizeof buffer));
    // Only the mark in front is changed. The %d further on has to survive, because the text is
    // still to be used as a format.
    EXPECT_STREQ("#WNode %d is floating.", LoadMessageTextShared(kRptWarningCode));
}

// ---- views and frames --------------------------------------------------------------------

class ReportViewTest : public ReportTest {
protected:
    void SetUp() override {
        // The base part comes first: it registers the messages and installs the services that the
        // tests of this class also use.
        ReportTest::SetUp();
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 900, 700}));
        // The previous main window is remembered before the test's own frame replaces it, so that
        // TearDown can put it back.
        previousMain_ = app_->MainWindow();
        app_->SetMainWindow(&host_);
        for (int kind : {kDocCircuit, kDocMonteCarlo})
            RegisterDocumentTemplate(MakeDocumentTemplate<CDoc, CMDIFrame, CMDIView>(kind));
    }
    void TearDown() override {
        // The run context can hold pointers to a test's document and view, so it is cleared before
        // the documents are closed. The templates go after the documents made from them, and the
        // base part runs last.
        ClearRunContext();
        host_.Destroy();
        CloseAllDocuments();
        ClearDocumentTemplates();
        app_->SetMainWindow(previousMain_);
        app_->PumpEvents();
        ReportTest::TearDown();
    }
    platform::Application* app_ = nullptr;
    platform::Window* previousMain_ = nullptr;
    platform::MainFrame host_;
};

TEST_F(ReportViewTest, ViewsAndFramesNameTheirDocumentsFile) {
    CDoc* circuit = CreateDocumentOfKind(kDocCircuit, "/home/u/amp.cir");
    CDoc* plot = CreateDocumentOfKind(kDocMonteCarlo, "Histogram");
    ASSERT_NE(nullptr, circuit);
    ASSERT_NE(nullptr, plot);
    CMDIView* circuitView = circuit->MainView();
    CMDIView* plotView = plot->MainView();
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* text;
    };
    // A document's file becomes a File row when it is a circuit, whether it is reached through the
    // view or the frame. A plot has no file of its own to name, so "Histogram" does not appear; a
    // plot that belongs to a circuit names the circuit's file instead.
    const std::vector<Case> cases = {
        {"circuit view", [&] { return ReportMessageLetters("dE", circuitView, 15002); },
         "Insufficient memory.\n\nFile:\t/home/u/amp.cir"},
        {"circuit frame", [&] { return ReportMessageLetters("pE", circuitView->frame, 15002); },
         "Insufficient memory.\n\nFile:\t/home/u/amp.cir"},
        {"plot view of its own", [&] { return ReportMessageLetters("dE", plotView, 15002); }, "Insufficient memory.\n"},
        {"plot view over a circuit",
         [&] {
             plot->flags |= kDocFlagPlotObjects;
             plot->owner = circuit;
             return ReportMessageLetters("dE", plotView, 15002);
         },
         "Insufficient memory.\n\nFile:\t/home/u/amp.cir"},
        {"no view", [&] { return ReportMessageLetters("dE", (CMDIView*)nullptr, 15002); }, "Insufficient memory.\n"},
    };
    // The order matters: the case of the plot over a circuit sets the flag and the owner on the
    // shared plot document and leaves them set, so the case of the plot on its own has to run
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = rpt_Seen{};
        Run(c.call, dlgid::Ok);
        EXPECT_EQ(c.text, seen.text);
    }

    // In a batch run the log names the current circuit for its windows.
    char path[] = "/tmp/rpt_vlogXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* log = fdopen(fd, "w+b");
    SetBatchLog(log);
    // Installing the reporter changes state shared by the whole program, so the earlier one is
    // kept, or null if there was none, and put back after the two messages.
    MessageReporter* previousReporter = IsReporterInstalled() ? &Reporter() : nullptr;
    InstallMessageReporter();
    // The log compares a message's window with the current circuit. Without this context the first
    // entry below could not be told from the second.
    CurrentRunContext().circuitDocument = circuit;
    CurrentRunContext().circuitView = circuitView;
    Startup().batchMode = 8;
    ReportMessageLetters("dE", circuitView, 15002);
    ReportMessageLetters("E", 15002);
    InstallReporter(previousReporter);
    std::fclose(log);
    SetBatchLog(nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    // The first message came from the circuit's view, so its heading carries the file name, and a
    // File row follows as well. The second names no view, and its heading stops after the blank
    // although the same circuit is current.
    EXPECT_EQ(
        "TW8 Error /home/u/amp.cir\r\n\tInsufficient memory.\r\n\tFile:\t/home/u/amp.cir\r\n"
        "TW8 Error \r\n\tInsufficient memory.\r\n",
        text.str());
}

// ---- help.tw8 -----------------------------------------------------------------------------------

void rpt_Put32(std::string& out, int32_t v) {
    // Writes the lowest byte first, whatever the byte order of the machine: 20 becomes 14 00 00 00
    // in hex. The change to unsigned makes the shifts well defined for the negative numbers the
    // damaged files need; -3 becomes FD FF FF FF.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// A help file with the given index rows (offset, id) and texts appended in order.
std::string rpt_HelpFile(int32_t count, const std::vector<std::pair<int32_t, int32_t>>& index,
                         const std::string& tail) {
    std::string out;
    // The count is written as given and not taken from the size of `index`, so that a test can
    // make the two disagree. The layout is 4 bytes of count and 8 per row, which puts the texts at
    // byte 12 with one row and at byte 20 with two.
    rpt_Put32(out, count);
    for (auto [offset, id] : index) {
        rpt_Put32(out, offset);
        rpt_Put32(out, id);
    }
    return out + tail;
}

std::string rpt_Counted(int32_t length, const std::string& text) {
    std::string out;
    // The length is independent of the text for the same reason. No terminator is written, so a
    // reader has only this number to tell where the text ends.
    rpt_Put32(out, length);
    return out + text;
}

class ReportHelpTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(dir_.Valid());
        path_ = dir_.File("help.tw8");
    }
    // The stream is a temporary that is closed at the end of the statement, so the bytes are in
    // the file before a test reads it. Truncating matters because the cases reuse one path, and a
    // shorter file must not keep the tail of a longer one.
    void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }
    twtest::TempDir dir_{"rpt_help"};
    std::string path_;
};

TEST_F(ReportHelpTest, OffsetsLengthsAndCountsAreCheckedAgainstTheFileSize) {
    // Two entries; texts start after the index at byte 20.
    const std::string texts = rpt_Counted(5, "Hello") + rpt_Counted(3, "Bye");
    struct Case {
        const char* name;
        std::string file;
        int topic;
        const char* text;  // null: not found
    };
    // An excessive count is limited rather than rejected, so 15007 is still found with a count of
    // 1000000. A negative count, or an offset or length that leaves the file, makes the topic
    // count as not found. A length of zero is valid and gives an empty text, not null. The string
    // of two bytes needs its explicit size because its second byte is zero.
    const std::vector<Case> cases = {
        {"first topic", rpt_HelpFile(2, {{20, 15002}, {29, 15007}}, texts), 15002, "Hello"},
        {"second topic", rpt_HelpFile(2, {{20, 15002}, {29, 15007}}, texts), 15007, "Bye"},
        {"missing topic", rpt_HelpFile(2, {{20, 15002}, {29, 15007}}, texts), 15009, nullptr},
        {"count beyond the file", rpt_HelpFile(1000000, {{20, 15002}, {29, 15007}}, texts), 15007, "Bye"},
        {"negative count", rpt_HelpFile(-3, {{20, 15002}}, texts), 15002, nullptr},
        {"offset past the end", rpt_HelpFile(1, {{5000, 15002}}, texts), 15002, nullptr},
        {"negative offset", rpt_HelpFile(1, {{-8, 15002}}, texts), 15002, nullptr},
        {"length past the end", rpt_HelpFile(1, {{12, 15002}}, rpt_Counted(100, "short")), 15002, nullptr},
        {"negative length", rpt_HelpFile(1, {{12, 15002}}, rpt_Counted(-1, "x")), 15002, nullptr},
        {"empty text", rpt_HelpFile(1, {{12, 15002}}, rpt_Counted(0, "")), 15002, ""},
        {"truncated count", std::string("\x01\x00", 2), 15002, nullptr},
        {"empty file", std::string(), 15002, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.file);
        // With a null third argument the function returns the text itself. With a pointer there it
        // only reports whether the topic exists, as 1 or 0, and returns null even when it does;
        // the starting value of -1 shows that the answer was written.
        char* text = ReadHelpTextFrom(path_.c_str(), c.topic, nullptr);
        int exists = -1;
        EXPECT_EQ(nullptr, ReadHelpTextFrom(path_.c_str(), c.topic, &exists));
        if (c.text) {
            // Stops here if the text is null, because the next line looks into it.
            ASSERT_NE(nullptr, text);
            EXPECT_STREQ(c.text, text);
            EXPECT_EQ(1, exists);
        } else {
            EXPECT_EQ(nullptr, text);
            EXPECT_EQ(0, exists);
        }
        // The text belongs to the caller and is released with MemFree. Cases without a text pass
        // null here.
        MemFree(text);
    }
    int exists = -1;
    // A help file that does not exist is answered like a topic that is missing: null, and 0 for
    // existence.
    EXPECT_EQ(nullptr, ReadHelpTextFrom(dir_.File("none.tw8").c_str(), 15002, &exists));
    EXPECT_EQ(0, exists);
}

TEST_F(ReportHelpTest, HelpButtonUnfoldsTheTopicText) {
    const std::string topic = "Close other programs.\r\n";
    // With one index row the text starts at byte 12, that is 4 for the count and 8 for the row.
    Write(rpt_HelpFile(1, {{12, 15002}}, rpt_Counted(static_cast<int32_t>(topic.size()), topic)));
    // The box looks for help.tw8 in the program directory, so this has to be set before the
    // message is reported.
    SetProgramDirectory(dir_.c_str());
    std::string helpText;
    bool unfolded = false, folded = false;
    int grewBy = 0;
    Run([] { return ReportMessageLetters("E", 15002); }, dlgid::Ok,
        [&](CMessageBoxDlg& box) {
            // The height before unfolding is the measure for both steps: the first press must add
            // to it, the second must bring it back exactly.
            platform::Rect before = box.WindowRect();
            box.PressButton(kMsgButtonHelp);
            unfolded = box.HelpUnfolded() && box.IsControlVisible(kMsgBoxHelpText);
            helpText = box.GetText(kMsgBoxHelpText);
            grewBy = box.WindowRect().Height() - before.Height();
            box.PressButton(kMsgButtonHelp);
            folded = !box.HelpUnfolded() && !box.IsControlVisible(kMsgBoxHelpText) &&
                     box.WindowRect().Height() == before.Height();
        });
    EXPECT_TRUE(seen.helpAvailable);
    // These are the buttons as the box opened, before either press: OK and the Help button with id
    // 21.
    EXPECT_EQ((std::vector<int>{1, 21}), seen.buttons);
    EXPECT_TRUE(unfolded);
    EXPECT_NE(std::string::npos, helpText.find("Close other programs."));
    EXPECT_GT(grewBy, 6);
    EXPECT_TRUE(folded);

    // A message without a topic has no Help button.
    seen = rpt_Seen{};
    // The file written above is still in place but lists only 15002. The missing button is
    // therefore due to the topic and not to a missing file.
    Run([] { return ReportMessageLetters("E", 15007); }, dlgid::Ok);
    EXPECT_FALSE(seen.helpAvailable);
    EXPECT_EQ((std::vector<int>{1}), seen.buttons);
}

// ---- the typed front -------------------------------------------------------------------------

// A wrong argument does not compile: each field takes its own type, and the
// printf arguments take only what a message text can print.
template <class T>
concept rpt_PrintArg = requires(MessageRequest r, T v) {
    r.Args(v);
};
template <class T>
concept rpt_ParentArg = requires(MessageRequest r, T v) {
    r.Parent(v);
};
template <class T>
concept rpt_CodeArg = requires(T v) {
    // Inside a requires body this is an expression that makes a request from v, not a declaration
    // of a variable named v.
    Message(v);
};
template <class T>
concept rpt_TextArg = requires(MessageRequest r, T v) {
    r.Text(v);
};
// These checks are made when the file is compiled, so a breach stops the build and not a single
// test. The concepts turn a call that would not compile into a plain false, which is what lets the
// refusals below be stated at all.
static_assert(rpt_PrintArg<int> && rpt_PrintArg<unsigned> && rpt_PrintArg<long> && rpt_PrintArg<double> &&
              rpt_PrintArg<const char*> && rpt_PrintArg<std::string> && rpt_PrintArg<char>);
// Pointers other than text are refused as values to print, so an object passed by mistake is
// caught by the compiler.
static_assert(!rpt_PrintArg<platform::Window*> && !rpt_PrintArg<int*> && !rpt_PrintArg<const SchematicObject*>);
static_assert(rpt_ParentArg<platform::Window*> && !rpt_ParentArg<int> && !rpt_ParentArg<const char*>);
static_assert(rpt_CodeArg<int> && !rpt_CodeArg<const char*> && !rpt_CodeArg<platform::Window*> && !rpt_CodeArg<double>);
static_assert(!rpt_TextArg<int> && !rpt_TextArg<platform::Window*>);

// Everything a box shows and holds, to compare a letter call with its typed one.
struct rpt_Snapshot {
    int result = 0;
    rpt_Seen seen;
    const platform::Window* parent = nullptr;
    std::string fileName;
    int offsetX = 0;
    int offsetY = 0;
    unsigned style = 0;
    int left = 0;
    // Starts at the value `snap` gives the flag before each call, which is how a message without a
    // check box can be told from one that stored 0 or 1.
    int warnAgain = -1;
    int sources = 0;
};

TEST_F(ReportViewTest, EachTypedFieldReachesTheRecordAsItsLetterDid) {
    CDoc* circuit = CreateDocumentOfKind(kDocCircuit, "/home/u/amp.cir");
    ASSERT_NE(nullptr, circuit);
    CMDIView* view = circuit->MainView();
    ASSERT_NE(nullptr, view);

    // Level 3 is the expansion of X1 in the table below, so the component's row has to show both
    // the instance and the library file. The line further down has level 1, which has no instance.
    rpt_Part part{3, "R1"};
    auto* component = reinterpret_cast<const SchematicObject*>(&part);
    struct rpt_Line {
        int level;
        const char* text;
    } lineData{1, "R1 1 2 1k"};
    auto* line = reinterpret_cast<const NetlistLine*>(&lineData);
    services_.componentSourceIndex = [](const SchematicObject* c) {
        return reinterpret_cast<const rpt_Part*>(c)->level;
    };
    services_.componentPartValue = [](const SchematicObject* c) { return reinterpret_cast<const rpt_Part*>(c)->part; };
    services_.textLineSourceIndex = [](const NetlistLine* l) { return reinterpret_cast<const rpt_Line*>(l)->level; };
    services_.textLineText = [](const NetlistLine* l) { return reinterpret_cast<const rpt_Line*>(l)->text; };
    // Deliberately different from the file in table entry 1, so the text shows which of the two
    // the reporter used for a line.
    services_.textLineFileName = [](const NetlistLine*) { return "/work/net.cir"; };
    services_.sourceFileEntry = [](int index, const char** instance, const char** file) {
        if (index < 1 || index > 3) return false;
        *instance = index == 3 ? "X1" : "";
        *file = index == 3 ? "/lib/amp.mac" : "/work/top.cir";
        return true;
    };
    int sourcesShown = 0;
    services_.showErrorSource = [&sourcesShown](const SchematicObject*, const NetlistLine*) { ++sourcesShown; };
    StringArray list;
    ASSERT_EQ(0, list.Init());
    list.SetEntry(0, "first", 5);
    // Entry 1 is left out on purpose, so both ways of passing the list also have to agree on a
    // gap.
    list.SetEntry(2, "third", 5);
    int flag = -1;

    // Makes one call and collects all its effects. The flag, the counter and `seen` are reset
    // first, so the letter call cannot influence the typed call that is compared with it.
    auto snap = [&](const std::function<int()>& call) {
        rpt_Snapshot s;
        seen = rpt_Seen{};
        flag = -1;
        sourcesShown = 0;
        // The record and the window are read while the box is open. The flag and the source
        // counter are copied after Run has returned, when the call has finished with them.
        s.result = Run(call, dlgid::Ok, [&](CMessageBoxDlg& box) {
            s.parent = box.Record().parent;
            s.fileName = box.Record().fileName;
            s.offsetX = box.Record().offsetX;
            s.offsetY = box.Record().offsetY;
            s.style = box.Record().style;
            s.left = box.WindowRect().left;
        });
        s.seen = seen;
        s.warnAgain = flag;
        s.sources = sourcesShown;
        return s;
    };
    struct Case {
        const char* name;
        std::function<int()> letters;
        std::function<int()> typed;
    };
    // The checks after the loop pick cases by position, for example 14 for N and 17 for T, so a
    // new case belongs at the end or those numbers must be changed with it. In the letter form the
    // arguments follow the order of the letters; in the typed form each field is named, so the
    // code comes first whatever else is set.
    const std::vector<Case> cases = {
        {"E", [] { return ReportMessageLetters("E", 15002); }, [] { return ReportMessage(Message(15002)); }},
        {"E with an int", [] { return ReportMessageLetters("E", kRptWarningCode, 4); },
         [] { return ReportMessage(Message(kRptWarningCode).Args(4)); }},
        {"E with a text", [] { return ReportMessageLetters("E", kRptSubjectCode, "Q1"); },
         [] { return ReportMessage(Message(kRptSubjectCode).Args("Q1")); }},
        {"F with every argument type",
         [] {
             return ReportMessageLetters("F", "%u %ld %.3f %s %x %c %5d|%-4s|", 7u, -5L, 2.5, "x", 255u, 'k', 42, "ab");
         },
         [] {
             return ReportMessage(
                 FormattedMessage("%u %ld %.3f %s %x %c %5d|%-4s|").Args(7u, -5L, 2.5, "x", 255u, 'k', 42, "ab"));
         }},
        {"A", [] { return ReportMessageLetters("AE", 15002); },
         [] { return ReportMessage(Message(15002).ActiveParent()); }},
        {"B", [] { return ReportMessageLetters("BE", "Own caption", 15002); },
         [] { return ReportMessage(Message(15002).Caption("Own caption")); }},
        {"C", [&] { return ReportMessageLetters("CSE", &flag, 4u, kRptPlainCode); },
         [&] { return ReportMessage(Message(kRptPlainCode).WarnAgain(&flag).Style(4u)); }},
        {"D", [&] { return ReportMessageLetters("DE", static_cast<platform::Window*>(&host_), 15002); },
         [&] { return ReportMessage(Message(15002).Parent(&host_)); }},
        {"P", [&] { return ReportMessageLetters("PE", static_cast<platform::Window*>(view), 15002); },
         [&] { return ReportMessage(Message(15002).Parent(view)); }},
        {"L", [] { return ReportMessageLetters("LE", 3, 15002); },
         [] { return ReportMessage(Message(15002).Source(3)); }},
        {"M", [] { return ReportMessageLetters("EM", 15002, "Model:", "QX"); },
         [] { return ReportMessage(Message(15002).Row("Model:", "QX")); }},
        {"m", [] { return ReportMessageLetters("Em", 15002, "Check it."); },
         [] { return ReportMessage(Message(15002).Row("Check it.")); }},
        {"l", [&] { return ReportMessageLetters("lE", &list, 15002); },
         [&] { return ReportMessage(Message(15002).Rows(&list)); }},
        {"n", [] { return ReportMessageLetters("nEM", 15002, "Model:", "QX"); },
         [] { return ReportMessage(Message(15002).AppendRows().Row("Model:", "QX")); }},
        {"N", [&] { return ReportMessageLetters("NE", component, 15002); },
         [&] { return ReportMessage(Message(15002).Component(component)); }},
        {"O", [] { return ReportMessageLetters("OE", 50, -20, 15002); },
         [] { return ReportMessage(Message(15002).Offset(50, -20)); }},
        {"S", [] { return ReportMessageLetters("SE", 0x26u, kRptPlainCode); },
         [] { return ReportMessage(Message(kRptPlainCode).Style(0x26u)); }},
        {"T", [&] { return ReportMessageLetters("TE", line, 15002); },
         [&] { return ReportMessage(Message(15002).Line(line)); }},
        {"d", [&] { return ReportMessageLetters("dE", view, 15002); },
         [&] { return ReportMessage(Message(15002).View(view)); }},
        {"p", [&] { return ReportMessageLetters("pE", view->frame, 15002); },
         [&] { return ReportMessage(Message(15002).Frame(view->frame)); }},
        {"s", [] { return ReportMessageLetters("sF", 'W', "Careful %d", 3); },
         [] { return ReportMessage(FormattedMessage("Careful %d").Class('W').Args(3)); }},
        {"t", [] { return ReportMessageLetters("tE", "R1 1 2 1k", 15002); },
         [] { return ReportMessage(Message(15002).Text("R1 1 2 1k")); }},
        {"w", [] { return ReportMessageLetters("wE", kRptWarningCode, 1); },
         [] { return ReportMessage(Message(kRptWarningCode).Timed().Args(1)); }},
        {"through the core's port", [] { return ReportMessageLetters("SE", 4u, kRptPlainCode); },
         [] { return ShellReporter().Report(Message(kRptPlainCode).Style(4u)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rpt_Snapshot a = snap(c.letters);
        const rpt_Snapshot b = snap(c.typed);
        // Needed because two calls that both showed nothing would agree in the comparisons below.
        EXPECT_EQ(1, a.seen.shown);
        EXPECT_EQ(a.seen.shown, b.seen.shown);
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.seen.caption, b.seen.caption);
        EXPECT_EQ(a.seen.text, b.seen.text);
        EXPECT_EQ(a.seen.buttons, b.seen.buttons);
        EXPECT_EQ(a.seen.icon, b.seen.icon);
        EXPECT_EQ(a.seen.beep, b.seen.beep);
        EXPECT_EQ(a.seen.rowList, b.seen.rowList);
        EXPECT_EQ(a.seen.rowsVisible, b.seen.rowsVisible);
        EXPECT_EQ(a.seen.checkVisible, b.seen.checkVisible);
        EXPECT_EQ(a.seen.timerMs, b.seen.timerMs);
        EXPECT_EQ(a.parent, b.parent);
        EXPECT_EQ(a.fileName, b.fileName);
        EXPECT_EQ(a.offsetX, b.offsetX);
        EXPECT_EQ(a.offsetY, b.offsetY);
        EXPECT_EQ(a.style, b.style);
        // The position on the screen is compared as well as the stored offsets, so an offset that
        // is recorded but not applied in one of the forms would be found.
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.warnAgain, b.warnAgain);
        EXPECT_EQ(a.sources, b.sources);
    }

    // The snapshots are not all alike: the fields do reach the box.
    EXPECT_EQ("Insufficient memory.\nPart:\tX1.R1\nFile:\t/lib/amp.mac", snap(cases[14].typed).seen.text);
    // The file is the line's own /work/net.cir and not /work/top.cir from table entry 1, so the
    // name supplied for the line takes precedence.
    EXPECT_EQ("Insufficient memory.\nText:\tR1 1 2 1k\nFile:\t/work/net.cir", snap(cases[17].typed).seen.text);
    // Traced through the format: 2.5 with %.3f gives 2.500, 255 with %x gives ff, 42 is padded on
    // the left to five places and "ab" on the right to four.
    EXPECT_EQ("7 -5 2.500 x ff k    42|ab  |\n", snap(cases[3].typed).seen.text);
    EXPECT_EQ("Own caption", snap(cases[5].typed).seen.caption);
    // The check box was not ticked, so the flag moves from -1 to 1, which proves that the typed
    // field really reached the box.
    EXPECT_EQ(1, snap(cases[6].typed).warnAgain);
}

}  // namespace
