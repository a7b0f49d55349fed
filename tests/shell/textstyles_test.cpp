// Named text styles: the nine built-in styles, the [Master Style] section of
// tarn.dat written and read back across a restart, and the reading rules for
// odd sections (an empty section, a Style line without a name).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/fontspec.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "shell/services.h"
#include "shell/textstyles.h"
#include "tests/support/tempdir.h"

namespace {

using shell::TextStyle;
using shell::TextStyles;

// Saves the named styles to a temporary settings file, loads them back and compares the list, with
// an emptied list standing in for a restart. The fixture replaces the global start-up steps with
// the shell's base steps, registers the style section and points the settings path at the
// temporary file, then undoes this after the test. ts_StyleLines picks the raw lines of the style
// section out of a saved file, and gives none if the header is missing. Hand-written files show
// how loading treats unusual sections, and a last test looks styles up by font.
std::vector<std::string> ts_StyleLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<std::string> lines;
    size_t at = text.find("[Master Style]\r\n");
    if (at == std::string::npos) return lines;
    // Skips the header: 14 characters and the CR LF.
    at += 16;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        // A last line without CR LF is dropped as well, so a missing line end shows up as a wrong
        // line count.
        if (end == std::string::npos || end == at) break;  // the empty line ends the section
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class TextStylesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        // Copied before Clear, since TearDown has to give later tests the steps they had.
        savedSteps_ = StartupSteps();
        StartupSteps().Clear();
        RegisterShellBaseStartup(StartupSteps());
        shell::RegisterTextStyleSettings();
        SetString(&Startup().settingsPath, Path().c_str());
        shell::SetDefaultTextStyles();
    }
    void TearDown() override {
        StartupSteps() = savedSteps_;
        ResetSettingsSections();
        FreeString(&Startup().settingsPath);
        shell::SetDefaultTextStyles();
    }
    std::string Path() const { return dir_.Path() + "/tarn.dat"; }
    // A tarn.dat of the header and `body`.
    void WriteFile(const std::string& body) const {
        // Binary mode writes the CR LF pairs exactly as given. The stream is a temporary, so the
        // file is closed before LoadSettings reads it.
        std::ofstream(Path(), std::ios::binary)
            << "[Main]\r\nFileType=TARN.DAT\r\nVersion=8.00\r\nProgram=Tarnwick\r\n\r\n"
            << body;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const TextStyle& s : TextStyles()) names.push_back(s.name);
        return names;
    }

    twtest::TempDir dir_{"tw_styles"};
    StartupRegistry savedSteps_;
};

TEST_F(TextStylesTest, DefaultsWriteNineLinesWithCrLfAndReadBackAfterARestart) {
    ASSERT_EQ(SaveSettingsFile(), 0);
    const std::vector<std::string> lines = ts_StyleLines(Path());
    ASSERT_EQ(lines.size(), 9u);
    // The whole line is compared, which fixes the order of the keys and the quotes around both
    // names.
    EXPECT_EQ(lines.front(), "Style=StyleName=\"Normal\",Height=-14,FStyle=0,Color=0,Name=\"Arial\"");
    EXPECT_EQ(lines[6], "Style=StyleName=\"Blue Courier\",Height=-16,FStyle=0,Color=12,Name=\"Courier\"");
    EXPECT_EQ(lines.back(), "Style=StyleName=\"Hot\",Height=-14,FStyle=4,Color=9,Name=\"Garamond\"");

    // A user's list survives the restart exactly, order and fonts included.
    TextStyles().erase(TextStyles().begin() + 1);
    TextStyle added;
    // The comma in the name checks that the quotes, not the next comma, end it when the line is
    // read back.
    added.name = "Blue Small, Quoted";
    added.font.height = -10;
    added.font.face = static_cast<uint16_t>(FindOrAddFontFace("DejaVu Sans Mono"));
    added.font.style = 6;
    added.font.color = 12;
    TextStyles().push_back(added);
    const std::vector<TextStyle> saved = TextStyles();
    ASSERT_EQ(SaveSettingsFile(), 0);
    // Without this a load that read nothing would still pass.
    TextStyles().clear();
    ASSERT_EQ(LoadSettings(), 0);
    ASSERT_EQ(TextStyles().size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(saved[i].name);
        EXPECT_EQ(TextStyles()[i].name, saved[i].name);
        EXPECT_FALSE(TextStyles()[i].font.Differs(saved[i].font));
    }
}

TEST_F(TextStylesTest, SectionContentsDecideTheListAfterLoading) {
    // Loading looks faces up by name, so a line naming Arial must end up with this same index.
    const int arial = FindOrAddFontFace("Arial");
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> names;
    };
    const std::vector<std::string> defaults = {
        "Normal",           "Big", "Small", "Normal Bold", "Normal Italic", "Maroon Comic", "Blue Courier",
        "Green Sans Serif", "Hot"};
    // In "lines replace" two lines leave two styles and none of the built-in ones. The second line
    // also shows that a lower-case key is accepted, and a name alone is enough. A line without
    // StyleName still adds a style, with an empty name.
    const Case cases[] = {
        // Every earlier version wrote the header alone: the built-in styles stay.
        {"empty section", "[Master Style]\r\n\r\n", defaults},
        {"no section", "", defaults},
        {"other keys only", "[Master Style]\r\nColour=3\r\n", defaults},
        {"lines replace",
         "[Master Style]\r\nStyle=StyleName=\"A, b\",Height=-9,Name=Arial\r\nstyle=StyleName=C\r\n",
         {"A, b", "C"}},
        {"no StyleName", "[Master Style]\r\nStyle=Height=-12,FStyle=4,Color=9,Name=\"Arial\"\r\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.body);
        // Cases that expect the built-in names start from an empty list, so loading itself has to
        // supply them.
        TextStyles().clear();
        ASSERT_EQ(LoadSettings(), 0);
        EXPECT_EQ(Names(), c.names);
    }
    // The last case's font came from the line.
    ASSERT_EQ(TextStyles().size(), 1u);
    EXPECT_EQ(TextStyles()[0].font.height, -12);
    EXPECT_EQ(TextStyles()[0].font.style, 4);
    EXPECT_EQ(TextStyles()[0].font.color, 9);
    EXPECT_EQ(TextStyles()[0].font.face, arial);
}

TEST_F(TextStylesTest, FindTextStyleTakesTheFirstOfEqualFonts) {
    TextStyle twin = TextStyles()[2];  // "Small"
    twin.name = "Small Twin";
    TextStyles().push_back(twin);
    // The twin stands at index 9 with the font of index 2. Names play no part in the search, and
    // the lower index wins.
    EXPECT_EQ(shell::FindTextStyle(twin.font), 2);
    FontSpec other = twin.font;
    other.color = 33;
    // A different colour alone is enough for no match, which gives -1.
    EXPECT_EQ(shell::FindTextStyle(other), -1);
    other = TextStyles()[8].font;
    EXPECT_EQ(shell::FindTextStyle(other), 8);
}

}  // namespace
