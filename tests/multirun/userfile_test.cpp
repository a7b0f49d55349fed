// User waveform files: the sections written, a waveform replaced and removed,
// a curve saved from a run read back and played as a source gives its points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/paths.h"
#include "multirun/userfile.h"

#include "analysis/ui/limitsmenus.h"
#include "schematic/userwaveforms.h"
#include "tests/support/tempdir.h"

namespace {

UserWaveform Ramp(const char* label, int points, double slope) {
    UserWaveform w;
    w.label = label;
    w.mainX = "T";
    w.labelX = "T";
    w.labelY = "V(OUT)";
    w.format = kUsrSimpleNoX;
    for (int i = 0; i < points; ++i) {
        UserWaveform::Point p;
        p.t = p.xr = i * 1e-3;
        p.yr = slope * i;
        w.points.push_back(p);
    }
    return w;
}

TEST(UserFile, SectionsAndTheirReplacement) {
    twtest::TempDir dir("tw_usr_file");
    const std::string path = dir.File("waves.cir");  // the extension becomes USR
    ASSERT_EQ(SaveUserWaveform(path, Ramp("A", 3, 1)), 0);
    ASSERT_EQ(SaveUserWaveform(path, Ramp("B", 2, 2)), 0);
    ASSERT_EQ(SaveUserWaveform(path, Ramp("a", 4, 3)), 0);  // replaces A, now last
    const std::string text = twtest::ReadWholeFile(dir.File("waves.USR"));
    EXPECT_EQ(text.rfind("[Main]\nFileType=USR\nVersion=2.00\nProgram=Tarnwick\n\n[Menu]\n;Simple    = T,X,Y\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("WaveformMenu=B\nWaveformMenu=a\n\n[Waveform]\nLabel=B\nMainX=T\nLabelX=T\nLabelY=V(OUT)\n"
                        "Format=SimpleNoX\nData Point Count=2\n0,0\n0.001,2\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Label=A"), std::string::npos) << text;
    EXPECT_EQ(ListUserWaveforms(path), (std::vector<std::string>{"B", "a"}));

    UserWaveform read;
    ASSERT_EQ(ReadUserWaveform(path, "A", "T", read), 0);
    ASSERT_EQ(read.points.size(), 4u);
    EXPECT_EQ(read.points[3].yr, 9);
    EXPECT_EQ(ReadUserWaveform(path, "C", "T", read), kMsgUsrNotFound);

    ASSERT_EQ(RemoveUserWaveform(path, "B"), 0);
    EXPECT_EQ(ListUserWaveforms(path), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ReadUserWaveform(path, "B", "T", read), kMsgUsrNotFound);

    // Another kind of file is refused and left alone.
    dir.Write("other.USR", "[Main]\nFileType=CIR\nVersion=2.00\nProgram=Tarnwick\n[Menu]\n");
    EXPECT_EQ(SaveUserWaveform(dir.File("other.USR"), Ramp("A", 3, 1)), kMsgUsrNotRecognised);
}

// What a User source's FILE and EXPRESSION offer: the USR files of the data
// path's folders, each once, and the waveforms of the file FILE names there;
// its curve's time range is the named waveform's last time point.
TEST(UserFile, DataPathFilesAndTheirWaveformsAreListedForUserSources) {
    twtest::TempDir first("tw_usr_list1");
    twtest::TempDir second("tw_usr_list2");
    const std::string saved = GetPathSetting(kPathData);
    SetPathSetting(kPathData, (first.Path() + ";" + second.Path()).c_str());
    ASSERT_EQ(SaveUserWaveform(first.File("ramps.USR"), Ramp("Slow", 3, 1)), 0);
    ASSERT_EQ(SaveUserWaveform(first.File("ramps.USR"), Ramp("Fast", 5, 4)), 0);
    ASSERT_EQ(SaveUserWaveform(first.File("beta.usr"), Ramp("B", 2, 1)), 0);
    ASSERT_EQ(SaveUserWaveform(second.File("ramps.USR"), Ramp("Other", 2, 1)), 0);
    ASSERT_EQ(SaveUserWaveform(second.File("zeta.USR"), Ramp("Z", 2, 1)), 0);
    first.Write("deck.cir", "not a waveform file");

    // Names as the disk spells them (a .usr extension kept as written).
    EXPECT_EQ(ListUserWaveformFiles(), (std::vector<std::string>{"beta.usr", "ramps.USR", "zeta.USR"}));
    UserWaveformFilesPort& files = UserWaveformFileLists();
    EXPECT_EQ(files.FileNames(), ListUserWaveformFiles());
    // A bare name (its extension aside) is found along the path, first folder first.
    EXPECT_EQ(files.WaveformNames("ramps"), (std::vector<std::string>{"Slow", "Fast"}));
    EXPECT_EQ(files.WaveformNames("zeta.cir"), (std::vector<std::string>{"Z"}));
    EXPECT_TRUE(files.WaveformNames("").empty());
    EXPECT_TRUE(files.WaveformNames("missing").empty());

    double last = 0;
    ASSERT_TRUE(files.LastTimePoint("ramps", "fast", &last));
    EXPECT_DOUBLE_EQ(last, 4e-3);
    EXPECT_FALSE(files.LastTimePoint("ramps", "Nothing", &last));
    EXPECT_FALSE(files.LastTimePoint("missing", "Slow", &last));
    // The expression menus offer each file's waveforms as curve texts.
    const std::vector<WaveformCurveFile> curves = UserWaveformCurves().CurveFiles();
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[1].name, "ramps.USR");
    EXPECT_EQ(curves[1].curveX, (std::vector<std::string>{"CurveX(\"ramps\",\"Slow\")", "CurveX(\"ramps\",\"Fast\")"}));
    EXPECT_EQ(curves[1].curveY, (std::vector<std::string>{"CurveY(\"ramps\",\"Slow\")", "CurveY(\"ramps\",\"Fast\")"}));
    SetPathSetting(kPathData, saved.c_str());
}

TEST(UserFile, ShortDataKeepsWhatItHasBeyondTwoPoints) {
    twtest::TempDir dir("tw_usr_short");
    const std::string head =
        "[Main]\nFileType=USR\nVersion=2.00\nProgram=Tarnwick\n\n[Menu]\nWaveformMenu=W\n\n"
        "[Waveform]\nLabel=W\nMainX=T\nLabelX=T\nLabelY=Y\nFormat=Simple\nData Point Count=20\n";
    std::string data;
    for (int i = 0; i < 10; ++i)
        data += std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(2 * i) + "\n";
    dir.Write("s.USR", head + data);
    UserWaveform read;
    int shortOf = 0;
    ASSERT_EQ(ReadUserWaveform(dir.File("s.USR"), "w", "t", read, &shortOf), 0);
    EXPECT_EQ(read.points.size(), 10u);
    EXPECT_EQ(shortOf, 20);
    dir.Write("s.USR", head + "0,0,0\n1,1,1\n");
    EXPECT_NE(ReadUserWaveform(dir.File("s.USR"), "W", "T", read), 0);
}

TEST(UserFile, PlayerInterpolatesRepeatsAndHolds) {
    UserWaveformPlayer player = PlayerOf(Ramp("R", 2, 1), 3);  // 0 at 0 ms, 1 at 1 ms
    double re = 0, im = 0;
    const std::pair<double, double> expected[] = {{0, 0},          {0.5e-3, 0.5},   {1e-3, 1},   {1.5e-3, 0.5},
                                                  {2.25e-3, 0.25}, {2.75e-3, 0.75}, {3.5e-3, 1}, {9e-3, 1}};
    for (const auto& [t, value] : expected) {
        player.Evaluate(t, re, im);
        player.Commit();
        EXPECT_NEAR(re, value, 1e-12) << t;
        EXPECT_EQ(im, 0);
    }
    UserWaveformPlayer forever = PlayerOf(Ramp("R", 2, 1), -1);
    for (double t = 0; t < 50e-3; t += 0.25e-3) {
        forever.Evaluate(t, re, im);
        forever.Commit();
    }
    forever.Evaluate(50.5e-3, re, im);
    EXPECT_NEAR(re, 0.5, 1e-9);
}

}  // namespace

namespace {

// A waveform through the given (t, y) points, X and Y's imaginary part
// following t so that every column is checked.
UserWaveform Through(std::initializer_list<std::pair<double, double>> points) {
    UserWaveform w;
    w.label = "w";
    w.format = kUsrComplex;
    for (auto [t, y] : points) {
        UserWaveform::Point p;
        p.t = t;
        p.xr = 2 * t;
        p.xi = -t;
        p.yr = y;
        p.yi = 3 * t;
        w.points.push_back(p);
    }
    return w;
}

}  // namespace

TEST(UserFile, ResampledPointsLieOnTheStraightLinesBetweenStoredPoints) {
    struct Case {
        const char* what;
        UserWaveform in;
        int count;
        std::vector<std::pair<double, double>> expected;  // (t, y)
    };
    const Case cases[] = {
        {"a kink between samples", Through({{0, 0}, {1, 2}, {3, 0}}), 4, {{0, 0}, {1, 2}, {2, 1}, {3, 0}}},
        {"uneven steps", Through({{0, 0}, {0.1, 1}, {4, 1}}), 5, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"one point is the first", Through({{1, 5}, {2, 7}}), 1, {{1, 5}}},
        {"two points are the ends", Through({{1, 5}, {2, 7}, {4, 1}}), 2, {{1, 5}, {4, 1}}},
        {"a falling X", Through({{2, 0}, {1, 4}, {0, 8}}), 3, {{2, 0}, {1, 4}, {0, 8}}},
        {"a falling X between samples", Through({{2, 0}, {0, 8}}), 5, {{2, 0}, {1.5, 2}, {1, 4}, {0.5, 6}, {0, 8}}},
        {"one stored point gives none", Through({{1, 5}}), 10, {}},
        {"no count gives none", Through({{1, 5}, {2, 6}}), 0, {}},
    };
    for (const Case& c : cases) {
        const UserWaveform out = ResampleWaveform(c.in, c.count);
        ASSERT_EQ(out.points.size(), c.expected.size()) << c.what;
        EXPECT_EQ(out.format, c.in.format) << c.what;
        for (size_t i = 0; i < out.points.size(); ++i) {
            const UserWaveform::Point& p = out.points[i];
            const auto [t, y] = c.expected[i];
            EXPECT_NEAR(p.t, t, 1e-12) << c.what << " " << i;
            EXPECT_NEAR(p.yr, y, 1e-12) << c.what << " " << i;
            EXPECT_NEAR(p.xr, 2 * t, 1e-12) << c.what << " " << i;
            EXPECT_NEAR(p.xi, -t, 1e-12) << c.what << " " << i;
            EXPECT_NEAR(p.yi, 3 * t, 1e-12) << c.what << " " << i;
        }
    }
}
