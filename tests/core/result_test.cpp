/*
 * Checks how a result code becomes a title and a text, and how the pending message and pending
 * text feed that step. The usual path is to store a subject or message, pass a code to
 * FormatPendingMessage, then compare the buffer, the returned title and the code left behind. The
 * pending state outlives a single call, so the tests clear it between cases. Later tests cover
 * errno mapping, output path checks and rows supplied on demand, which stay in the process-wide
 * message table after their test ends.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// What the message reporter does with the buffer: use it as the printf format.
std::string rt_ReporterPrint(const char* format, ...) {
    char out[4000];
    va_list args;
    va_start(args, format);
    // No arguments follow the format in these tests, so a conversion left in the text would read
    // arguments that do not exist. Only doubled percent signs may reach this call.
    std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    return out;
}

// The two characters after which each text starts choose the title: "%W" gives "Warning" and "#E"
// gives "Error". They are stripped before the text reaches the buffer.
const MessageRow kResultTestRows[] = {{99001, "%WWatch the %s."}, {99002, "#EHash prefix."}};

// A failed ASSERT leaves a test body early, but TearDown still runs, so a half-finished test
// cannot pass its pending state on.
class ResultTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPendingMessage(); }
    void TearDown() override { ClearPendingMessage(); }
};

TEST_F(ResultTest, FormatPendingMessageCases) {
    RegisterMessages(kResultTestRows, 2);
    struct Case {
        const char* name;
        int code;
        const char* pendingText;  // set with SetPendingText first
        const char* text;
        const char* title;
    };
    // Run-time errors are numbered 15950 plus errno: EEXIST is 17 on Linux, giving 15967. That row
    // also sets "/x" and expects it to be left out of the text.
    const Case cases[] = {
        {"subject message", 15022, "/data/a.cir", "File not found '/data/a.cir'.", "Error"},
        {"warning keeps its conversions for the reporter", 99001, "dog", "Watch the %s.", "Warning"},
        {"hash prefix", 99002, nullptr, "Hash prefix.", "Error"},
        {"no prefix", 264, nullptr, "Missing file name.", ""},
        {"unknown code", 98765, nullptr, "", ""},
        {"run-time error without subject", 15950 + EEXIST, "/x", "File exists", "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pendingText) SetPendingText(c.pendingText);
        char buffer[200];
        int code = c.code;
        const char* title = FormatPendingMessage(buffer, sizeof buffer, &code);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_STREQ(title, c.title);
        EXPECT_EQ(code, c.code);
        // Some rows set no text of their own, so one left by an earlier row would otherwise still
        // be pending for them.
        ClearPendingMessage();
    }
}

TEST_F(ResultTest, PendingMessageIsConsumedOnce) {
    SetPendingMessage(kResultMissingParam);
    char buffer[100];
    // kResultPending asks for whatever message was stored. The code is passed by address because
    // the call replaces it with the stored one.
    int code = kResultPending;
    EXPECT_STREQ(FormatPendingMessage(buffer, sizeof buffer, &code), "Error");
    EXPECT_STREQ(buffer, "Missing parameter.");
    EXPECT_EQ(code, kResultMissingParam);

    // The first call overwrote code, so it has to be set again. With nothing pending the call
    // gives an empty title, an empty text and code 0.
    code = kResultPending;
    EXPECT_STREQ(FormatPendingMessage(buffer, sizeof buffer, &code), "");
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(code, 0);
}

TEST_F(ResultTest, SubjectsAreConsumed) {
    SetPendingText("/a/b.cir");
    char buffer[100];
    int code = kResultBadFormat;
    FormatPendingMessage(buffer, sizeof buffer, &code);
    EXPECT_STREQ(buffer, "Bad format in loading file '/a/b.cir'.");
    // A used-up subject reads as an empty string, not as null.
    EXPECT_STREQ(PendingText(), "");
}

TEST_F(ResultTest, MissingFileNamesThePath) {
    twtest::TempDir dir("tw_result");
    ASSERT_TRUE(dir.Valid());
    std::string path = dir.File("absent.cir");
    const char* stored = SetPendingText(path.c_str());
    FILE* f = std::fopen(stored, "rb");
    ASSERT_EQ(f, nullptr);
    // This depends on the errno that fopen left, so no call that may change errno belongs between
    // the two.
    int code = ErrnoToResult();
    EXPECT_EQ(code, kResultNoSuchFile);
    char buffer[300];
    EXPECT_STREQ(FormatPendingMessage(buffer, sizeof buffer, &code), "Error");
    EXPECT_EQ(std::string(buffer), std::string(std::strerror(ENOENT)) + " " + path);
}

// User text (a file name with "%") lands in a text that the reporter uses as a
// printf format; it must come out as typed, never act as a conversion.
TEST_F(ResultTest, UserTextIsNeverAFormat) {
    // Each piece would fail differently as a format: %s and %d would read missing arguments, %n
    // would write through one, and %% would shrink to a single percent sign.
    const char* path = "/tmp/a%s%n%d%%.cir";
    struct Case {
        const char* name;
        int code;
        void (*setup)(const char* path);
        std::string expected;
    };
    const Case cases[] = {
        {"subject", kResultReadError, [](const char* p) { SetPendingText(p); },
         std::string("Error in loading file ") + path + "."},
        {"run-time error", kResultNoSuchFile, [](const char* p) { SetPendingText(p); },
         std::string(std::strerror(ENOENT)) + " " + path},
        {"pending message", kResultPending, [](const char* p) { SetPendingMessage(10150, p); },
         std::string("Error in command line '") + path + "'."},
        {"second subject", kResultFileNotFound,
         [](const char* p) {
             SetPendingText(p);
             SetSecondPendingText(p);
         },
         std::string("File not found '") + path + "'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(path);
        char buffer[300];
        int code = c.code;
        FormatPendingMessage(buffer, sizeof buffer, &code);
        // The buffer holds doubled percent signs, so it is compared only after printf or
        // UnescapePercent has halved them. Both ways must give the same text.
        EXPECT_EQ(rt_ReporterPrint(buffer), c.expected);
        EXPECT_EQ(UnescapePercent(buffer), c.expected);
        ClearPendingMessage();
    }
}

TEST_F(ResultTest, CutNeverSplitsAnEscapedPercent) {
    // "File not found '" is 16 characters; the buffer ends inside the "%%" pair.
    for (size_t size = 16; size < 24; ++size) {
        SetPendingText("%%%%%%%%");
        char buffer[64];
        int code = kResultFileNotFound;
        FormatPendingMessage(buffer, size, &code);
        SCOPED_TRACE(size);
        ASSERT_LT(std::strlen(buffer), size);
        size_t run = 0;
        // Counts the percent signs at the end of the text, since any other character resets the
        // run. An odd count means that a pair was cut in half.
        for (const char* p = buffer; *p; ++p) run = *p == '%' ? run + 1 : 0;
        EXPECT_EQ(run % 2, 0u) << buffer;
    }
}

TEST_F(ResultTest, ErrnoToResultCases) {
    // Positive values map to 15950 plus errno, so ENOENT (2) gives 15952 and 42 gives 15992.
    // EOVERFLOW, 75 on Linux, does not follow the sum and shares 15023 with -1.
    const struct {
        int error;
        int code;
    } cases[] = {{0, 0},          {-1, 15023},     {-7, 15022}, {ENOENT, 15952},   {EACCES, 15963},
                 {EMFILE, 15974}, {ENOSPC, 15978}, {42, 15992}, {EOVERFLOW, 15023}};
    for (const auto& c : cases) EXPECT_EQ(ErrnoToResult(c.error), c.code) << c.error;
}

TEST_F(ResultTest, CheckWritablePathReportsOnce) {
    std::vector<std::pair<int, std::string>> reported;
    // Held by pointer so that the reporter can be removed before the test ends. PendingText is
    // read inside the callback to record the subject as it stands during the report.
    auto reporter = std::make_unique<ScopedTestReporter>([&reported](const MessageRequest& request) {
        reported.push_back({request.code(), PendingText()});
        return 0;
    });
    twtest::TempDir dir("tw_result");
    ASSERT_TRUE(dir.Valid());
    std::string good = dir.File("out.txt");
    std::string badDir = dir.File("missing/out.txt");

    EXPECT_EQ(CheckWritablePath(nullptr, good.c_str()), 0);
    EXPECT_TRUE(IsPathWritable(good.c_str()));
    EXPECT_TRUE(reported.empty());

    EXPECT_EQ(CheckWritablePath(nullptr, ""), kResultShown);
    EXPECT_EQ(CheckWritablePath(nullptr, badDir.c_str()), kResultShown);
    EXPECT_FALSE(IsPathWritable(badDir.c_str()));
    EXPECT_FALSE(IsPathWritable(dir.c_str()));  // a directory is no output file
    // Two reports for two failed CheckWritablePath calls also show that IsPathWritable reports
    // nothing. The ASSERT guards the indexing below.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, kResultMissingFileName);
    EXPECT_EQ(reported[1].first, kResultNoSuchFile);
    EXPECT_EQ(reported[1].second, badDir);

    // Without the test reporter, the same failure comes back as its own code and no longer as
    // kResultShown.
    reporter.reset();
    EXPECT_EQ(CheckWritablePath(nullptr, badDir.c_str()), kResultNoSuchFile);
}

// A supplier's rows come on the first miss, once, from every thread alike, and
// never hide a registered row of the same id.
TEST(MessageSupplierTest, RowsComeOnceOnTheFirstMissAndLoseToRegisteredRows) {
    struct Supplier final : MessageSupplier {
        int calls = 0;
        // 99103 is covered but never supplied, so that a lookup can miss even after the rows have
        // been brought in.
        bool Covers(int id) const override { return id >= 99101 && id <= 99103; }
        void SupplyRows(std::vector<MessageRow>& rows) override {
            ++calls;
            rows.push_back({99101, "Supplied text."});
            rows.push_back({99102, "Supplied, but registered too."});
        }
    };
    // The table is the process's: a repeated run finds the rows the first one
    // brought in, and the supplier is not asked again.
    static Supplier supplier;
    // This is 0 on the first run in a process and 1 on a repeated one.
    const int before = supplier.calls;
    static const MessageRow registered[] = {{99102, "Registered text."}};
    RegisterMessages(registered, 1);
    RegisterMessageSupplier(&supplier);
    RegisterMessageSupplier(&supplier);
    EXPECT_STREQ(GetMessageText(99102), "Registered text.");
    EXPECT_EQ(GetMessageText(99200), nullptr);
    EXPECT_EQ(supplier.calls, before);  // found, or not the supplier's: nothing built

    std::vector<std::thread> readers;
    std::vector<const char*> seen(4);
    // Each thread writes only its own slot of a vector that is already at full size, so no lock is
    // needed. The index is captured by value because the loop goes on changing i.
    for (size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = GetMessageText(99101); });
    for (std::thread& reader : readers) reader.join();
    for (const char* text : seen) EXPECT_STREQ(text, "Supplied text.");
    EXPECT_EQ(GetMessageText(99103), nullptr);
    EXPECT_STREQ(GetMessageText(99102), "Registered text.");
    RegisterMessageSupplier(&supplier);
    EXPECT_EQ(GetMessageText(99103), nullptr);
    // The total is compared with 1, not with before + 1, because the static supplier is asked once
    // per process however often the test repeats.
    EXPECT_EQ(supplier.calls, 1);
}

}  // namespace
