// The translator's paths survive a save and a fresh load of the settings
// section; what the section does not name is left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/sectionfile.h"
#include "ibis/settings.h"
#include "tests/support/tempdir.h"

namespace {

// Puts the process-wide settings back, so tests do not see each other's paths.
class IbisSettings : public ::testing::Test {
protected:
    // Settings() hands out a reference to one shared object, so the whole struct is copied here
    // before a test assigns its fields. TearDown also runs when an ASSERT ends the test early.
    void SetUp() override { saved_ = ibis::Settings(); }
    void TearDown() override { ibis::Settings() = saved_; }

    // Binary mode brings the bytes back as they were written, line ends included. A file that
    // cannot be opened gives an empty string, which fails the callers' searches for expected text.
    static std::string ReadAll(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
    // The header line is read first because SerializeIbisSettings works on the lines after it,
    // just as the writing side calls WriteSectionHeader itself. An ASSERT here leaves Load but not
    // the calling test.
    static void Load(const std::string& path) {
        SectionFile in;
        ASSERT_EQ(in.OpenText(path.c_str()), 0);
        char header[64];
        ASSERT_EQ(in.ReadLine(header, sizeof header), 0);
        EXPECT_EQ(SerializeIbisSettings(in), 0);
        in.Close();
    }

    ibis::TranslatorSettings saved_;
};

TEST_F(IbisSettings, PathsRoundTripAndPointsAreNotSaved) {
    twtest::TempDir dir("ibis_settings");
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("tarn.dat");
    ibis::Settings().inputFile = "/data/buffers/drv 33.ibs";
    ibis::Settings().outputFile = "/data/buffers/drv 33.lib";
    ibis::Settings().points = 1000;
    {
        SectionFile out;
        ASSERT_EQ(out.CreateText(path.c_str()), 0);
        ASSERT_EQ(out.WriteSectionHeader("IBIS"), 0);
        EXPECT_EQ(SerializeIbisSettings(out), 0);
        EXPECT_EQ(out.Close(), 0);
    }
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("Input File=/data/buffers/drv 33.ibs"), std::string::npos) << text;
    EXPECT_NE(text.find("Output File=/data/buffers/drv 33.lib"), std::string::npos) << text;
    // Neither the default of 400 nor the 1000 set above may be in the file; the paths avoid both
    // digit groups.
    EXPECT_EQ(text.find("400"), std::string::npos) << text;
    EXPECT_EQ(text.find("1000"), std::string::npos) << text;

    // Defaults go back in before loading, so the paths can only come from the file and points
    // shows its default, not the 1000.
    ibis::Settings() = ibis::TranslatorSettings{};
    Load(path);
    EXPECT_EQ(ibis::Settings().inputFile, "/data/buffers/drv 33.ibs");
    EXPECT_EQ(ibis::Settings().outputFile, "/data/buffers/drv 33.lib");
    EXPECT_EQ(ibis::Settings().points, 400);
}

TEST_F(IbisSettings, ReadingStopsAtTheNextSectionAndCutsLongPaths) {
    twtest::TempDir dir("ibis_settings_read");
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("tarn.dat");
    // 1 + 400 + 4 = 405 characters, so the 260 kept are the slash and 259 letters, without the
    // extension.
    const std::string longPath = "/" + std::string(400, 'a') + ".ibs";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        // The lower-case key must still match and the unknown one be passed over. The Output File
        // line belongs to [Other], so it must not replace "kept.lib".
        std::fprintf(f, "[IBIS]\r\ninput file=%s\r\nUnknown=1\r\n[Other]\r\nOutput File=/x.lib\r\n", longPath.c_str());
        std::fclose(f);
    }
    ibis::Settings().outputFile = "kept.lib";
    Load(path);
    EXPECT_EQ(ibis::Settings().inputFile, longPath.substr(0, 260));
    EXPECT_EQ(ibis::Settings().outputFile, "kept.lib");
}

}  // namespace
