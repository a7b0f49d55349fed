// Waveform files of the older layouts: each converts into the sectioned file,
// and a file on disk is rewritten only when the user agrees.
#include <gtest/gtest.h>

#include <string>

#include "multirun/userconvert.h"
#include "multirun/userfile.h"
#include "platform/dialog.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

struct ConvertCase {
    const char* name;
    const char* oldText;
    const char* menu;      // the WaveformMenu lines
    const char* sections;  // what follows them
};

const ConvertCase kConvertCases[] = {
    {"version 0 with a point count: spread over TMIN..TMAX", "3\n1\n2\n4\n", "WaveformMenu=label vs T\n",
     "\n[Waveform]\nLabel=label vs T\nMainX=T\nLabelX=T\nLabelY=label vs T\nFormat=Simple\nData Point Count=3\n"
     "0,0,1\n0.0005,0.0005,2\n0.001,0.001,4\n"},
    {"version 1: labels and x, y lines that may be expressions", "Version=1\n2,2\nIN\n0\n1\n1m\n2*3\nOUT\n0\n5\n1\n6\n",
     "WaveformMenu=IN\nWaveformMenu=OUT\n",
     "\n[Waveform]\nLabel=IN\nMainX=T\nLabelX=T\nLabelY=IN\nFormat=Simple\nData Point Count=2\n0,0,1\n0.001,0.001,6\n"
     "\n[Waveform]\nLabel=OUT\nMainX=T\nLabelX=T\nLabelY=OUT\nFormat=Simple\nData Point Count=2\n0,0,5\n1,1,6\n"},
    {"version 1 with no waveform", "VERSION=1\n4,0\n", "", ""},
};

TEST(UserFileConversion, OldLayoutsBecomeSections) {
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_EQ(ConvertOldUserText(c.oldText, 0, 1e-3, out), 0);
        EXPECT_EQ(out, UserFileHeaderText() + c.menu + c.sections);
    }
    // A first line with a decimal point is the first of 256 values.
    std::string text = "1.5\n";
    for (int i = 1; i < 256; ++i) text += std::to_string(i) + "\n";
    std::string out;
    ASSERT_EQ(ConvertOldUserText(text, 0, 255, out), 0);
    EXPECT_NE(out.find("Data Point Count=256\n0,0,1.5\n1,1,1\n"), std::string::npos);
    EXPECT_NE(out.find("\n255,255,255\n"), std::string::npos);
    // Declared points the file lacks are a read failure.
    EXPECT_NE(ConvertOldUserText("4\n1\n2\n", 0, 1, out), 0);
    EXPECT_NE(ConvertOldUserText("Version=1\n2,1\nA\n0\n1\n", 0, 1, out), 0);
}

TEST(UserFileConversion, RewrittenOnlyOnYes) {
    twtest::TempDir dir("tw_usr_convert");
    const std::string path = dir.File("old.USR");
    const std::string old = "2\n3\n5\n";
    dir.Write("old.USR", old);
    int asked = 0;
    std::string file;
    int answer = platform::dlgid::No;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        ++asked;
        EXPECT_EQ(r.code(), kMsgUsrConvertQuestion);
        for (const MessageDetail& row : r.rows())
            if (row.label && std::string(row.label) == "File:") file = row.value;
        return answer;
    });
    EXPECT_TRUE(DeclinedUserFileConversion(path, 0, 1));
    EXPECT_EQ(twtest::ReadWholeFile(path), old);
    EXPECT_EQ(file, path);
    // An unanswered box (a batch run) is no consent either.
    answer = 0;
    EXPECT_TRUE(DeclinedUserFileConversion(path, 0, 1));
    EXPECT_EQ(twtest::ReadWholeFile(path), old);

    answer = platform::dlgid::Yes;
    EXPECT_FALSE(DeclinedUserFileConversion(path, 0, 1));
    UserWaveform read;
    ASSERT_EQ(ReadUserWaveform(path, "Label vs T", "T", read), 0);
    ASSERT_EQ(read.points.size(), 2u);
    EXPECT_EQ(read.points[1].t, 1);
    EXPECT_EQ(read.points[1].yr, 5);
    // A converted file is not asked about again.
    asked = 0;
    EXPECT_FALSE(DeclinedUserFileConversion(path, 0, 1));
    EXPECT_EQ(asked, 0);
}

}  // namespace
