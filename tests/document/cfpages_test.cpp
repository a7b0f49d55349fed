// The circuit file's page, view and settings sections: pages and their raw
// texts, zoom snapping, pane and grid settings, and what each version writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

std::string cfp_test_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class cfp_Files : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
        ASSERT_TRUE(dir_.Valid());
    }
    std::string Path(const char* name) const { return dir_.Path() + "/" + name; }

    int ReadFile(CCirDoc* doc, const std::string& path) {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        int code = ReadCircuitFile(doc, file, path.c_str(), true);
        file.Close();
        return code;
    }
    int ReadText(CCirDoc* doc, const std::string& body, const char* version = "8.01") {
        std::string path = Path("in.cir");
        std::ofstream(path, std::ios::binary) << "[Main]\r\nFileType=CIR\r\nVersion=" << version << "\r\n\r\n" << body;
        return ReadFile(doc, path);
    }
    std::string Save(CCirDoc* doc, const char* name, int32_t version = kCirVersion801) {
        std::string path = Path(name);
        EXPECT_EQ(0, SaveCircuitFile(doc, path.c_str(), version));
        return cfp_test_Read(path);
    }

    twtest::TempDir dir_{"cfp"};
};

TEST(cfp_Zoom, SnapsToTheZoomTable) {
    struct Case {
        double in, out;
    };
    const Case cases[] = {{0.3, 1.0}, {0.25, 0.25}, {0.667, 2.0 / 3.0}, {2.66, 8.0 / 3.0}, {1.339, 4.0 / 3.0},
                          {8.0, 8.0}, {0.5, 0.5},   {7.0, 1.0},         {-2.0, 1.0},       {1e300, 1.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.out, SnapZoomValue(c.in)) << c.in;
}

TEST_F(cfp_Files, ObjectsBeyondThePageSectionsGrowThePageTable) {
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(),
                          "[Wire]\r\nGrids=10,10,30,10\r\nPage=5\r\n\r\n"
                          "[Page]\r\nIndex=0\r\nName=Main\r\nScale 0=0.3\r\nScale 1=0.667\r\n\r\n"
                          "[Page]\r\nIndex=1\r\nName=Second\r\n\r\n"
                          "[Page]\r\nIndex=2\r\nType=Text\r\nName=Text\r\n"));
    EXPECT_EQ(6, doc->PageCount());
    EXPECT_STREQ("Second", doc->GetPageName(1));
    EXPECT_EQ(kPageText, doc->PageKind(2));
    EXPECT_EQ(kPageSchematic, doc->PageKind(5));
    EXPECT_DOUBLE_EQ(1.0, doc->Page(0)->scale[0]);
    EXPECT_DOUBLE_EQ(2.0 / 3.0, doc->Page(0)->scale[1]);
}

// A text page keeps its CR LF pairs byte for byte; Len counts them.
TEST_F(cfp_Files, TextAreaKeepsRawBytes) {
    const std::string text = "* first\r\n.tran 1n 1u\r\n\r\nR1 1 0 1k\r\n[not a section]\r\n";
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(),
                          "[Page]\r\nIndex=0\r\nName=Main\r\n\r\n[Page]\r\nIndex=1\r\nType=Text\r\nName=Text\r\n\r\n"
                          "[Text Area]\r\nPage=1\r\nLen=" +
                              std::to_string(text.size()) + "\r\n" + text + "\r\n\r\n[Schematic]\r\nGridUser=900\r\n"));
    ASSERT_NE(nullptr, doc->Page(1)->storedText);
    EXPECT_EQ(text, doc->Page(1)->storedText);
    EXPECT_EQ(500, doc->userGrid);  // the section after the text is still read

    std::string first = Save(doc.get(), "a.cir");
    EXPECT_NE(std::string::npos, first.find("Len=" + std::to_string(text.size()) + "\r\n" + text + "\r\n"));
    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadFile(back.get(), Path("a.cir")));
    EXPECT_EQ(text, back->Page(1)->storedText);
    EXPECT_EQ(first, Save(back.get(), "b.cir"));
}

TEST_F(cfp_Files, TextAreaLengthBeyondTheFileIsBadFormat) {
    auto doc = std::make_unique<CCirDoc>();
    EXPECT_EQ(
        kResultBadFormat,
        ReadText(doc.get(), "[Page]\r\nIndex=0\r\nType=Text\r\nName=Text\r\n\r\n[Text Area]\r\nLen=5000\r\nshort\r\n"));
}

TEST_F(cfp_Files, SchematicSettingsAreClampedAndSnapped) {
    struct Case {
        const char* body;
        int userGrid;
        double zoom;
    };
    const Case cases[] = {
        {"[Schematic]\r\nGridUser=0\r\nScale=0.3\r\n", 1, 1.0},
        {"[Schematic]\r\nGridUser=900\r\nScale=0.25\r\n", 500, 0.25},
        {"[Schematic]\r\nGridUser=25\r\nScale=2.66\r\n", 25, 8.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto doc = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, ReadText(doc.get(), c.body));
        EXPECT_EQ(c.userGrid, doc->userGrid);
        EXPECT_DOUBLE_EQ(c.zoom, doc->fonts.zoom);
    }
}

// Version 7.00 keeps only schematic pages (its last page is the single text
// page) and Printer and DSP sections; 8.01 writes every page and neither.
TEST_F(cfp_Files, WhatEachVersionWrites) {
    auto doc = std::make_unique<CCirDoc>();
    doc->FreePages();
    doc->AppendPage(kPageSchematic, "Main");
    doc->AppendPage(kPageSchematic, "Sheet2");
    doc->AppendPage(kPageText, "Text");
    doc->paneCurrentPage[1] = 2;
    doc->fileSettings.dspMax[0] = "10";

    std::string old = Save(doc.get(), "old.cir", kCirVersion700);
    size_t pages = 0;
    for (size_t at = old.find("[Page]"); at != std::string::npos; at = old.find("[Page]", at + 1)) ++pages;
    EXPECT_EQ(2u, pages);
    EXPECT_EQ(std::string::npos, old.find("Name=Text"));
    EXPECT_NE(std::string::npos, old.find("[Text Area]"));
    EXPECT_NE(std::string::npos, old.find("Page 1=0\r\n"));
    EXPECT_NE(std::string::npos, old.find("[Printer]"));
    EXPECT_NE(std::string::npos, old.find("[DSP]\r\nT.Status=On\r\nT.Max=10\r\n"));

    std::string now = Save(doc.get(), "new.cir");
    EXPECT_NE(std::string::npos, now.find("Type=Text\r\n"));
    EXPECT_NE(std::string::npos, now.find("Page 1=2\r\n"));
    EXPECT_EQ(std::string::npos, now.find("[Printer]"));
    EXPECT_EQ(std::string::npos, now.find("[DSP]"));
}

// Settings the sections keep for later layers come back from a save.
TEST_F(cfp_Files, SettingsRoundTrip) {
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(),
                          "[Circuit]\r\nWinBackGround Color=5\r\nTitleBlock Field_2=Rev B\r\nTitle_Block=True\r\n\r\n"
                          "[Schematic]\r\nPage 0=0\r\nView=1234\r\nGridType=Bold5\r\nGridUser=20\r\n\r\n"
                          "[Tools]\r\nPos=Left\r\nZoomIn=No\r\n\r\n"
                          "[TF]\r\nOutput=V(2)\r\nInput Source=V1\r\nPlace Text=True\r\nTextGrid=4,5\r\n"));
    EXPECT_EQ(5, doc->backgroundStyle.color);
    EXPECT_STREQ("Rev B", doc->titleBlock.fields[1]);
    EXPECT_EQ(1, doc->titleBlock.show);
    EXPECT_EQ(1234 & ~(0x002 | 0x040 | 0x080 | 0x400), doc->displayFlags);
    EXPECT_EQ("V(2)", doc->fileSettings.transferOutputs[0]);
    std::string first = Save(doc.get(), "a.cir");
    EXPECT_NE(std::string::npos, first.find("[Tools]\r\nPos=Left\r\nZoomIn=No\r\n"));
    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadFile(back.get(), Path("a.cir")));
    EXPECT_EQ(first, Save(back.get(), "b.cir"));
}

const ButtonEntry* cfp_test_Button(const CCirDoc& doc, int32_t command) {
    for (const ButtonEntry& e : doc.localToolBar.buttons)
        if (e.command == command) return &e;
    return nullptr;
}

// The file's tool-bar choices reach the circuit window's bar; a bar the user
// changed is saved from the bar itself and read back the same.
TEST_F(cfp_Files, ToolsSectionDrivesTheCircuitBar) {
    constexpr int32_t kWireD = 17565, kDigAll = 17453, kZoomIn = 17504;
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(),
                          "[Schematic]\r\nPage 0=0\r\n\r\n"
                          "[Tools]\r\nPos=Left\r\nzoomin=no\r\nNoSuchButton=Yes\r\nPEAK=Yes\r\n\r\n"));
    ASSERT_FALSE(doc->localToolBar.buttons.empty());
    EXPECT_EQ(0, doc->localToolBar.top);
    ASSERT_NE(nullptr, cfp_test_Button(*doc, kZoomIn));
    EXPECT_EQ(0, cfp_test_Button(*doc, kZoomIn)->shown);
    // A known name the circuit bar does not hold adds no button.
    const int peak = FindCommandButtonRowByName("PEAK");
    ASSERT_GE(peak, 0);
    EXPECT_EQ(nullptr, cfp_test_Button(*doc, CommandButtonRowAt(peak).command));
    // Untouched, the section is written as it was read, unknown key included.
    EXPECT_NE(std::string::npos,
              Save(doc.get(), "same.cir").find("[Tools]\r\nPos=Left\r\nzoomin=No\r\nNoSuchButton=Yes\r\nPEAK=Yes\r\n"));

    // Moved to the top with WireD and DigAll hidden: the bar's own list.
    doc->localToolBar.top = 1;
    for (ButtonEntry& e : doc->localToolBar.buttons)
        if (e.command == kWireD || e.command == kDigAll) e.shown = 0;
    const std::string changed = Save(doc.get(), "changed.cir");
    const size_t at = changed.find("[Tools]\r\nPos=Top\r\n");
    ASSERT_NE(std::string::npos, at);
    const std::string section = changed.substr(at, changed.find("\r\n\r\n", at) - at);
    EXPECT_NE(std::string::npos, section.find("\r\nWIRED=No"));
    EXPECT_NE(std::string::npos, section.find("\r\nDIGALL=No"));
    EXPECT_NE(std::string::npos, section.find("\r\nZOOMIN=No"));
    EXPECT_NE(std::string::npos, section.find("\r\nSELECT=Yes"));
    EXPECT_EQ(std::string::npos, section.find("NoSuchButton"));

    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadFile(back.get(), Path("changed.cir")));
    EXPECT_EQ(1, back->localToolBar.top);
    ASSERT_EQ(doc->localToolBar.buttons.size(), back->localToolBar.buttons.size());
    for (size_t i = 0; i < back->localToolBar.buttons.size(); ++i)
        EXPECT_EQ(doc->localToolBar.buttons[i].shown != 0, back->localToolBar.buttons[i].shown != 0) << i;
    EXPECT_EQ(changed, Save(back.get(), "again.cir"));
    // Files for the oldest version keep no tool-bar choices.
    EXPECT_EQ(std::string::npos, Save(back.get(), "old.cir", kCirVersion520).find("[Tools]"));
}

// A circuit that never had choices saves without the section until its bar
// changes.
TEST_F(cfp_Files, ToolsSectionOnlyOnceTheBarChanges) {
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(), "[Schematic]\r\nPage 0=0\r\n\r\n"));
    // The window builds its kind's default bar.
    doc->BuildLocalToolBar(CurrentScreenWidthMask());
    EXPECT_EQ(std::string::npos, Save(doc.get(), "plain.cir").find("[Tools]"));
    doc->localToolBar.top = doc->localToolBar.top ? 0 : 1;
    EXPECT_NE(std::string::npos, Save(doc.get(), "moved.cir").find("[Tools]\r\nPos="));
}

// Reading with the windows' settings skipped leaves the bar alone.
TEST_F(cfp_Files, ToolsSectionSkippedWithTheWindows) {
    auto doc = std::make_unique<CCirDoc>();
    std::ofstream(Path("skip.cir"), std::ios::binary)
        << "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n\r\n[Schematic]\r\nPage 0=0\r\n\r\n[Tools]\r\nPos=Left\r\n\r\n";
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent | kLoadSkipWindows;
    ASSERT_EQ(0, ReadCircuitFile(doc.get(), file, Path("skip.cir").c_str(), true));
    file.Close();
    EXPECT_TRUE(doc->localToolBar.buttons.empty());
    EXPECT_EQ(std::string::npos, Save(doc.get(), "skipped.cir").find("[Tools]"));
}

// The header of the section that follows the one starting at `at`.
std::string cfp_test_NextHeader(const std::string& text, size_t at) {
    const size_t next = text.find("\r\n[", at);
    if (next == std::string::npos) return "";
    return text.substr(next + 3, text.find("]", next) - next - 3);
}

// The section starting at `header`'s first match, lines only.
std::string cfp_test_Section(const std::string& text, const std::string& header) {
    const size_t at = text.find(header);
    if (at == std::string::npos) return "";
    const size_t end = text.find("\r\n[", at);
    return text.substr(at, (end == std::string::npos ? text.size() : end + 2) - at);
}

// The analysis windows keep their own tool-bar choices: each Tools section is
// read into the window it follows (never the circuit's bar) and written back
// right after that window's rows; windows without choices write none.
TEST_F(cfp_Files, AnalysisWindowsKeepTheirOwnTools) {
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(),
                          "[Schematic]\r\nPage 0=0\r\n\r\n"
                          "[Transient]\r\nAutoTitle=Yes\r\n\r\n"
                          "[Tools]\r\nPos=Left\r\ncursor=no\r\n\r\n"
                          "[Monte Carlo]\r\nAnalysis=Transient\r\n\r\n"
                          "[Tools]\r\nPos=top\r\nTOFRONT=No\r\nNoSuchButton=Yes\r\n\r\n"
                          "[Graph 3D]\r\nAnalysis=Transient\r\n\r\n"
                          "[Performance]\r\nAnalysis=AC\r\n\r\n"
                          "[Tools]\r\nPos=Top\r\nZOOMIN=No\r\n\r\n"
                          "[FFT]\r\nAnalysis=Transient\r\n\r\n"
                          "[Tools]\r\nPos=Left\r\n\r\n"));
    // The circuit's bar took nothing from the windows' sections.
    EXPECT_TRUE(doc->localToolBar.buttons.empty());
    EXPECT_TRUE(doc->fileSettings.keptToolLines.empty());
    ASSERT_NE(nullptr, doc->analysisSettings);
    const AnalysisSettings& settings = *doc->analysisSettings;
    EXPECT_EQ("Pos=Left\ncursor=No", settings.plotToolLines);
    const auto& tran = settings.kinds[0].windows;
    ASSERT_EQ(3u, tran.size());
    EXPECT_EQ("Pos=Top\nTOFRONT=No\nNoSuchButton=Yes", tran[0]->toolLines);
    EXPECT_EQ("", tran[1]->toolLines);
    EXPECT_EQ("Pos=Left", tran[2]->toolLines);
    ASSERT_EQ(1u, settings.kinds[1].windows.size());
    EXPECT_EQ("Pos=Top\nZOOMIN=No", settings.kinds[1].windows[0]->toolLines);

    const std::string text = Save(doc.get(), "windows.cir");
    // The Schematic section holds no choices of its own.
    EXPECT_NE("Tools", cfp_test_NextHeader(text, text.find("[Schematic]")));
    EXPECT_EQ("Tools", cfp_test_NextHeader(text, text.find("[Transient]")));
    EXPECT_EQ("Tools", cfp_test_NextHeader(text, text.find("[Monte Carlo]")));
    EXPECT_NE("Tools", cfp_test_NextHeader(text, text.find("[Graph 3D]")));
    EXPECT_EQ("Tools", cfp_test_NextHeader(text, text.find("[Performance]")));
    EXPECT_EQ("Tools", cfp_test_NextHeader(text, text.find("[FFT]")));
    const size_t mc = text.find("[Monte Carlo]");
    EXPECT_EQ("[Tools]\r\nPos=Top\r\nTOFRONT=No\r\nNoSuchButton=Yes\r\n\r\n",
              cfp_test_Section(text.substr(mc + 1), "[Tools]"));
    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadFile(back.get(), Path("windows.cir")));
    EXPECT_EQ(text, Save(back.get(), "again.cir"));

    // Files before 6.00 have no tool-bar choices.
    const std::string old = Save(back.get(), "old.cir", kCirVersion520);
    EXPECT_EQ(std::string::npos, old.find("[Tools]"));
}

// A window's bar takes kept choices (unknown names and buttons it does not
// hold change nothing) and gives them back as lines a later read applies the
// same way.
TEST_F(cfp_Files, ToolLinesApplyToABarAndComeBack) {
    constexpr int32_t kZoomIn = 17504;
    auto doc = std::make_unique<CCirDoc>();
    doc->BuildLocalToolBar(CurrentScreenWidthMask());
    CToolBar2& bar = doc->localToolBar;
    const size_t count = bar.buttons.size();
    ASSERT_GT(count, 0u);
    bar.top = 1;
    ApplyToolLines(bar, "Pos=left\nzoomin=no\nNoSuchButton=No\nPEAK=No\nbroken line");
    EXPECT_EQ(0, bar.top);
    EXPECT_EQ(count, bar.buttons.size());
    ASSERT_NE(nullptr, cfp_test_Button(*doc, kZoomIn));
    EXPECT_EQ(0, cfp_test_Button(*doc, kZoomIn)->shown);
    int hidden = 0;
    for (const ButtonEntry& e : bar.buttons) hidden += e.shown ? 0 : 1;

    const std::string lines = ToolLinesOf(bar);
    EXPECT_EQ(0u, lines.find("Pos=Left\n"));
    EXPECT_NE(std::string::npos, lines.find("\nZOOMIN=No"));
    auto other = std::make_unique<CCirDoc>();
    other->BuildLocalToolBar(CurrentScreenWidthMask());
    ApplyToolLines(other->localToolBar, lines);
    EXPECT_EQ(0, other->localToolBar.top);
    int hiddenBack = 0;
    for (const ButtonEntry& e : other->localToolBar.buttons) hiddenBack += e.shown ? 0 : 1;
    EXPECT_EQ(hidden, hiddenBack);
    EXPECT_EQ(lines, ToolLinesOf(other->localToolBar));
}

}  // namespace

namespace {

// The default font of new plot texts is the circuit's: written and read back
// by 8.00 files; an older file keeps it in "Object Default" with the default
// object colour; a file without it keeps the program's default.
TEST_F(cfp_Files, TheDefaultObjectFontTravelsWithTheCircuit) {
    auto doc = std::make_unique<CCirDoc>();
    const FontSpec programs = doc->defaultObject.font;
    doc->defaultObject.font.height = -17;
    doc->defaultObject.font.style = 0x04;
    doc->defaultObject.font.color = 9;
    const std::string saved = Save(doc.get(), "font.cir");
    EXPECT_NE(std::string::npos, saved.find("Default Object Font="));
    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadFile(back.get(), Path("font.cir")));
    EXPECT_EQ(-17, back->defaultObject.font.height);
    EXPECT_EQ(0x04, back->defaultObject.font.style);
    EXPECT_EQ(9, back->defaultObject.font.color);
    auto none = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(none.get(), "[Circuit]\r\nWinBackGround Color=5\r\n", "7.00"));
    // Its colour there is the default object colour.
    EXPECT_EQ(programs.height, none->defaultObject.font.height);
    EXPECT_EQ(programs.face, none->defaultObject.font.face);
    EXPECT_EQ(programs.style, none->defaultObject.font.style);
    EXPECT_EQ(none->defaultObject.style.color, none->defaultObject.font.color);
}

// The circuit window's stored placement is kept from 8.00 files read on the
// same screen and dropped from older files.
TEST_F(cfp_Files, OldFilesLoseTheCircuitWindowPlacement) {
    const char* body = "[Circuit]\r\nWindow Placement=0,1,0,0,0,0,10,20,300,400\r\n";
    auto now = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(now.get(), body));
    EXPECT_EQ(kPlacementLength, now->fileSettings.windowPlacement.length);
    EXPECT_EQ(300, now->fileSettings.windowPlacement.right);
    auto old = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(old.get(), body, "7.00"));
    EXPECT_EQ(0, old->fileSettings.windowPlacement.length);
}

}  // namespace

namespace {

// Each report as "code:text".
std::string cfp_test_Report(const MessageRequest& request) {
    char text[2000];
    FormatMessageArgs(text, sizeof text, "%s\n%s", request.args());
    return std::to_string(request.code()) + ":" + text;
}

// Lines after a text page's bytes are not ours: one warning per file.
TEST_F(cfp_Files, DataAfterTheTextIsReportedOnce) {
    std::vector<std::string> reports;
    ScopedTestReporter reporter([&reports](const MessageRequest& request) {
        reports.push_back(cfp_test_Report(request));
        return 0;
    });
    std::string path = Path("x.cir");
    std::ofstream(path, std::ios::binary)
        << "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n\r\n[Page]\r\nIndex=0\r\nType=Text\r\nName=Text\r\n\r\n"
           "[Text Area]\r\nLen=3\r\nabc\r\nExtra=1\r\nMore=2\r\n\r\n[Text Area]\r\nLen=2\r\nxy\r\nAgain=3\r\n";
    auto doc = std::make_unique<CCirDoc>();
    CircuitFile file;
    file.loadFlags = kLoadHidden;
    int code = ReadCircuitFile(doc.get(), file, path.c_str(), true);
    file.Close();
    EXPECT_EQ(0, code);
    EXPECT_STREQ("xy", doc->Page(0)->storedText);
    ASSERT_EQ(1u, reports.size());
    EXPECT_NE(std::string::npos, reports[0].find("13513:"));
    EXPECT_NE(std::string::npos, reports[0].find("Extra=1"));
}

}  // namespace
