// $-variables of title blocks and report titles, the laying out of report
// titles, and the title block box drawn at a sheet's corner.
#include "schematic/titleblock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <sstream>

#include "core/memory.h"
#include "core/sectionfile.h"
#include "core/textfile.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/support/tempdir.h"

namespace {

// Checks title texts from their $-variables through report layout to the drawn box. tbt_Values
// supplies a fixed file name, date, time and user, so the expected strings depend on neither the
// clock nor the machine. Fields are expanded for a page, report titles are laid out in columns and
// framed, and the box is painted on an in-memory sheet where pixels are counted. The default title
// block is shared state that outlives a test, so the tests that fill it store an empty block there
// at the end.
TitleVariables tbt_Values() {
    TitleVariables v;
    v.fileName = "amp.v2.cir";
    v.date = "12/12/26";
    v.time = "09:30:00";
    v.user = "Ada";
    v.company = "Acme";
    return v;
}

TEST(TitleBlock, FieldsExpandTheirVariables) {
    schtest::Circuit c;
    CCirDoc& doc = *c.doc;
    // Page names are indexed from 0 while the page number passed below counts from 1, so index 1
    // names page 2.
    ASSERT_EQ(0, doc.SetPageName(1, "Output Stage"));
    const TitleVariables v = tbt_Values();
    struct Case {
        const char* field;
        int oneTitle;
        const char* shown;
    } cases[] = {
        {"Page $PAGE of $MaxPage", 1, "Page 2 of 3"},
        {"$pagename", 1, "Output Stage"},
        {"$sheet of $maxsheet", 1, "n\\a of n\\a"},
        {"$sheet of $maxsheet", 0, "4 of 6"},
        {"$name / $NAMEEXT", 1, "amp / amp.v2.cir"},
        {"$TW", 1, "Tarnwick 8.0.1.0"},
        {"$user $company", 1, "Ada Acme"},
        {"$date $time", 1, "12/12/26 09:30:00"},
        {"$price stays", 1, "$price stays"},
        {"", 1, ""},
    };
    // Longer names must win over their prefixes: $pagename may not turn into "2name", nor $NAMEEXT
    // into "ampEXT". $name stops at the first dot, so amp.v2.cir gives amp. An unknown name such
    // as $price stays as typed.
    for (const Case& k : cases) {
        SetString(&doc.titleBlock.fields[2], k.field);
        // With oneTitle set, the sheet variables print n\a whatever numbers are passed. Cleared,
        // they print the 4 and 6 given below.
        doc.titleBlock.oneTitle = k.oneTitle;
        EXPECT_EQ(ExpandTitleField(doc, 2, 2, 3, 4, 6, v), k.shown) << k.field;
    }
}

TEST(TitleBlock, ReplacementsEndAndKeepLayoutMarks) {
    TitleVariables v = tbt_Values();
    // A replacement that searched its own output again would never finish here.
    v.user = "$user$USER";  // holds its own token
    std::string text = "$<$user\\n$company";
    SetTitleVariables(text, v);
    // The $< mark and the two characters backslash and n are layout marks, so they must come
    // through expansion untouched.
    EXPECT_EQ(text, "$<$user$USER\\nAcme");
    std::string header = "$|Page $Page of $maxpage";
    SetPageVariables(header, 7, 9, v);
    EXPECT_EQ(header, "$|Page 7 of 9");
    EXPECT_FALSE(ReplaceAllNoCase(header, "$none", "x"));
}

TEST(TitleBlock, DateAndTimeComeInTheLocaleFormats) {
    const char* saved = std::setlocale(LC_TIME, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the query
    // returned.
    const std::string keep = saved ? saved : "C";
    std::setlocale(LC_TIME, "C");
    const TitleVariables v = CurrentTitleVariables("/some/folder/amp.cir");
    // Restored before the checks, since a failed ASSERT leaves the test early and would keep the
    // changed locale for later tests.
    std::setlocale(LC_TIME, keep.c_str());
    EXPECT_EQ(v.fileName, "amp.cir");
    // The C locale's short date is mm/dd/yy, its time hh:mm:ss.
    ASSERT_EQ(v.date.size(), 8u);
    EXPECT_EQ(v.date[2], '/');
    EXPECT_EQ(v.date[5], '/');
    ASSERT_EQ(v.time.size(), 8u);
    EXPECT_EQ(v.time[2], ':');
}

TEST(TitleBlock, FactoryDefaultsAreTheDocumentedOnes) {
    ResetDefaultTitleBlock();
    const TitleBlockSettings& d = DefaultTitleBlock();
    EXPECT_STREQ(d.fields[0], "$name");
    EXPECT_STREQ(d.fields[1], "$user $company");
    EXPECT_STREQ(d.fields[2], "");
    EXPECT_STREQ(d.fields[3], "$date");
    EXPECT_STREQ(d.fields[4], "Page $page of $maxpage");
    EXPECT_EQ(d.oneTitle, 0);
    TitleBlockSettings empty;
    StoreDefaultTitleBlock(empty);
    FreeTitleBlock(&empty);
}

TEST(TitleBlock, PrinterSectionKeepsTheDefaultBlockAndPrintoutTexts) {
    twtest::TempDir dir;
    const std::string path = dir.File("printer.dat");
    ResetPrinterDefaults();
    SetString(&DefaultTitleBlock().fields[2], "Rev A");
    DefaultTitleBlock().show = 1;
    std::string header = "$<$user\\n$company", footer = "$|Page $Page";
    {
        SectionFile file;
        ASSERT_EQ(0, file.CreateText(path.c_str()));
        // The same call writes or reads, depending on how the file was opened. Header and footer
        // are therefore passed as variables that reading can change.
        EXPECT_EQ(0, SerializeTitleBlock(file, header, footer));
        file.Close();
    }
    // Keys count from 1 and the array from 0, so Field_3 holds fields[2]. The \n inside the header
    // is stored as two characters and does not break the line.
    EXPECT_EQ(twtest::ReadWholeFile(path),
              "Field_1=$name\r\nField_2=$user $company\r\nField_3=Rev A\r\nField_4=$date\r\n"
              "Field_5=Page $page of $maxpage\r\nOne Title=No\r\nTitle_Block_Border=No\r\nTitle_Block=Yes\r\n"
              "Orientation=2\r\nHeader=$<$user\\n$company\r\nFooter=$|Page $Page\r\n");

    // Reading: keys without case, fields 1 to 5 only, unknown keys skipped.
    dir.Write("old.dat",
              "field_2=Rev B\r\nFIELD_7=lost\r\nFIELD_0=lost\r\nONE TITLE=yes\r\nOrientation=1\r\n"
              "Bogus=1\r\nfooter=F\r\n");
    SectionFile file;
    ASSERT_EQ(0, file.OpenText(dir.File("old.dat").c_str()));
    // Reading merges into the current values: what the file does not name keeps its old content,
    // as fields[0], fields[2] and the header show. Field numbers 0 and 7 must be dropped, since
    // they fall outside the array of five.
    EXPECT_EQ(0, SerializeTitleBlock(file, header, footer));
    file.Close();
    const TitleBlockSettings& d = DefaultTitleBlock();
    EXPECT_STREQ(d.fields[1], "Rev B");
    EXPECT_STREQ(d.fields[0], "$name");
    EXPECT_STREQ(d.fields[2], "Rev A");
    EXPECT_EQ(d.oneTitle, 1);
    EXPECT_EQ(PrintOrientation(), kPrintPortrait);
    EXPECT_EQ(header, "$<$user\\n$company");
    EXPECT_EQ(footer, "F");
    ResetPrinterDefaults();
    TitleBlockSettings empty;
    StoreDefaultTitleBlock(empty);
    FreeTitleBlock(&empty);
}

TEST(TitleBlock, ReportTitlesLayOutLineByLine) {
    const std::string texts[3] = {"Left one\\nLeft two", "Mid", "Right"};
    std::string line;
    // In 21 columns the left text starts at 0, the middle one at (21 - 3) / 2 = 9 and the right
    // one at 21 - 5 = 16.
    ASSERT_TRUE(LayoutTitleLine(line, 21, 0, texts));
    EXPECT_EQ(line, "Left one Mid    Right");
    ASSERT_TRUE(LayoutTitleLine(line, 21, 1, texts));
    EXPECT_EQ(line, "Left two");
    // Past the last line of the longest text the call returns false and empties the line, which
    // lets a caller loop until it fails.
    EXPECT_FALSE(LayoutTitleLine(line, 21, 2, texts));
    EXPECT_EQ(line, "");
    // A right text wider than the line starts at column 0.
    const std::string wide[3] = {"", "", "ABCDEFGHIJ"};
    // 6 - 10 would give column -4, so the start is held at 0 and the text is cut to 6 characters.
    ASSERT_TRUE(LayoutTitleLine(line, 6, 0, wide));
    EXPECT_EQ(line, "ABCDEF");

    EXPECT_EQ(ExpandTitleLine("$analysis of $name", "AC Analysis", true, tbt_Values()),
              "Monte Carlo AC Analysis of amp");
}

TEST(TitleBlock, FramedReportTitlesAreExactlyTheReportWidth) {
    twtest::TempDir dir;
    const std::string path = dir.File("title.txt");
    TextFile file;
    ASSERT_EQ(0, file.CreateText(path.c_str()));
    const std::string texts[3] = {"$name\\nsecond", "", "$analysis"};
    // The frame takes 4 characters on each side, leaving 22 of the 30. "amp", one space and the 18
    // characters of "Transient Analysis" fill that exactly.
    WriteTitleLines(file, texts, 30, true, "Transient Analysis", false, tbt_Values());
    file.Close();
    std::stringstream all(twtest::ReadWholeFile(path));
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(all, l)) {
        // The file's lines end in CR LF and getline removes just the LF. A CR left behind would
        // make each length one too large.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(30, '*'));
    EXPECT_EQ(lines[1], "*** amp Transient Analysis ***");
    EXPECT_EQ(lines[2], "*** second" + std::string(16, ' ') + " ***");
    EXPECT_EQ(lines[3], std::string(30, '*'));
    for (const std::string& s : lines) EXPECT_EQ(s.size(), 30u) << s;
}

TEST(TitleBlock, BoxSitsInTheSheetCornerWithItsTexts) {
    schtest::Sheet sheet(400, 300);
    schtest::Circuit c;
    CCirDoc& doc = *c.doc;
    c.doc->fonts.titleBlock.height = -16;
    SetString(&doc.titleBlock.fields[0], "$name");
    SetString(&doc.titleBlock.fields[4], "Page $page of $maxpage");
    TitleBlockBox box;
    box.sheet = platform::Rect{10, 10, 390, 290};
    box.page = 2;
    box.pageCount = 3;
    box.boxColor = 0;
    box.fillColor = 14;
    box.textColor = 4;
    const platform::Rect r = DrawTitleBlockBox(*sheet.dc, doc, box, tbt_Values());
    EXPECT_EQ(r.right, 390);
    EXPECT_EQ(r.bottom, 290);
    // The box is at least a quarter of the sheet's width, here 380 / 4 = 95 pixels, even when its
    // texts need less.
    EXPECT_GE(r.Width(), 380 / 4);
    EXPECT_GT(r.Height(), 0);
    // Filled inside, frame on its edge, nothing drawn outside it.
    EXPECT_GT(sheet.Count(14, r), r.Width() * r.Height() / 2);
    EXPECT_TRUE(sheet.Is(r.left, (r.top + r.bottom) / 2, 0));
    EXPECT_EQ(sheet.Inked(platform::Rect{0, 0, 400, r.top}), 0);
    // The title in the top rows, the page line in the bottom one: pixels of
    // neither the fill nor the frame (small text blends into the fill).
    auto text = [&](int top, int bottom) {
        int n = 0;
        for (int y = top + 1; y < bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x) n += !sheet.Is(x, y, 14) && !sheet.Is(x, y, 0);
        return n;
    };
    // A sixth of the box height. The title is looked for in the first two sixths, the empty field
    // in the fourth and the page line in the last.
    const int half = r.Height() / 6;
    EXPECT_GT(text(r.top, r.top + 2 * half), 20);
    EXPECT_EQ(text(r.top + 3 * half, r.top + 4 * half), 0);  // field 3 is empty
    EXPECT_GT(text(r.top + 5 * half, r.bottom), 20);
    // A wider field makes a wider box.
    sheet.Clear();
    SetString(&doc.titleBlock.fields[0], "A much longer circuit title than before");
    const platform::Rect wider = DrawTitleBlockBox(*sheet.dc, doc, box, tbt_Values());
    EXPECT_GT(wider.Width(), r.Width());
}

}  // namespace
