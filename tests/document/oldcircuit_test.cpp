// Line-oriented circuit files of the fifth generation (5.00 to 5.03): a
// hand-made file read field by field, damaged headers and records refused
// with the right code, the packed graphic style both ways, and circuits
// written in that layout reading back with what it can hold.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "document/oldcircuit.h"
#include "document/pages.h"
#include "document/saveold.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/document/testlibraries.h"
#include "tests/support/oldcircuit400.h"
#include "tests/support/tempdir.h"
#include "tests/support/write_faults.h"

namespace {

// Lines joined with CR LF, each ended by one.
std::string oc_Lines(const std::vector<std::string>& lines) {
    // The last line gets its CR LF too, so blocks made by separate calls can be joined with a
    // plain +. An empty string becomes a blank line and not nothing: {"1", ""} gives "1\r\n\r\n".
    // The blocks below use this for fields left empty.
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The circuit text after the component list of a 5.03 file, with the given
// grid text and transient limit blocks.
std::string oc_CircuitText(const std::string& monitorGroup = "A") {
    // The values have no names in the file, so only their order says what they are, and an empty
    // string holds the place of an empty field. Dropping or adding one shifts what follows. The
    // first four limits "1u", "10n", "51" and "27" come back as limits 0 to 3 of the transient
    // analysis, and "None" as a second sweep type of 0.
    std::vector<std::string> l = {":**** grid text ****",
                                  "1",
                                  "300,300,0,0,0,0,0",
                                  ".define X 2",
                                  ":**** analysis limits ****",
                                  "3",
                                  "1u",
                                  "10n",
                                  "51",
                                  "27",
                                  "5",
                                  "1MEG,1",
                                  "50",
                                  "27",
                                  "5",
                                  "",
                                  "",
                                  "6",
                                  "",
                                  "None",
                                  "0,1,0.1",
                                  "",
                                  "51",
                                  "27",
                                  "5",
                                  ":**** analysis options ****",
                                  "0,0,0"};
    // The same curve row is written for all three analyses, so the reading test can check them in
    // one loop. From "0,2,A" come line colour 2 and plot group 'A', and from "5.3" the value
    // format "3". A caller that passes "AB" as the group makes each of the three rows malformed.
    const char* monitors[] = {"transient analysis monitor", "ac analysis monitor", "dc analysis monitor"};
    for (const char* m : monitors) {
        l.push_back(std::string(":**** ") + m + " ****");
        l.insert(l.end(), {"1", "5", "0,2," + monitorGroup, "T", "V(1)", "1u,0", "2,0", "5.3"});
    }
    l.insert(l.end(), {":**** monte carlo ****", "5"});
    // One block for each analysis, and only the first has a run count: the "10" that the reading
    // test finds in mcRuns of kind 0.
    for (int kind = 0; kind < 3; ++kind) l.insert(l.end(), {"0", kind == 0 ? "10" : "", "", "", "", ""});
    l.insert(l.end(), {":**** dsp ****", "3", "1", "1024", "1", "1024"});
    // The five texts R1, value, 1K, 3K, 1K land in this order in texts[0] to texts[4] of the first
    // step variable, and the block must read as stepping switched on.
    l.insert(l.end(), {":**** stepping ****", "5", "R1", "value", "1K", "3K", "1K", "-1"});
    l.insert(l.end(), {":**** analysis elements ****", "0"});
    l.insert(l.end(), {":**** analysis optimize ****", ",,,0,0,0,", ",,,0,0,0,", ",,,0,0,0,", "26", "0,0,0,0"});
    l.push_back(":**** window placement ****");
    for (int i = 0; i < 5; ++i) l.push_back("0,0,0,0,0,0,0,0,0,0");
    l.push_back(":**** window font colors ****");
    for (int i = 0; i < 7; ++i) l.push_back("0,0");
    l.insert(l.end(), {":**** schematic options ****", "2,1,48"});
    l.insert(l.end(), {":**** quads ****", "0,0,0,0,1,0,0,,", "1,1,,,1,1,,,1,1,,,1,1,,,0,0", "4099"});
    l.push_back(":**** circuit fonts and colors ****");
    for (int i = 0; i < 9; ++i) l.push_back("0,0");
    l.insert(l.end(), {"1", "0,0", "0,0", "0", "0", ",,,,,,,,,"});
    // The byte count is taken from the text itself, so the text can be edited without touching the
    // count. Here it is 10 + 7 + 4 = 21: ".tran 1n" and "* two" with their line ends, and ".end"
    // without one. The CR LF put after the text is not counted and must not show up in the page
    // read back.
    const std::string text = ".tran 1n\r\n* two\r\n.end";
    l.insert(l.end(), {":**** text page data ****", "0,0", std::to_string(text.size()), ":**** text page ****"});
    return oc_Lines(l) + text + "\r\n";
}

std::string oc_Header(const std::string& version = "5.03", const std::string& program = "Tarnwick V",
                      const std::string& maker = "Quennard Software") {
    // The font list is what the face numbers in later records point into, counting from 0: face 1
    // is "Courier New". The version, program and maker are parameters so that the refusal cases
    // can spoil one line and keep the rest valid.
    return oc_Lines({version, program, maker, "", ":**** fonts ****", "2", "Arial", "Courier New"});
}

// A resistor R1 10K (VALUE in face 1 at 12,-8), a wire and a filled rectangle.
std::string oc_Components(const std::string& orientation = "0") {
    // The first number of a record is its kind: 0 the part, 1 the wire, 2 the graphic. The part's
    // record ends in 2, the number of name, value and position groups that follow it. In the
    // graphic, 809 is the packed style word 0x0329: type 3, pattern 2, weight 3, filled, the same
    // word that the packing test takes apart.
    return oc_Lines({":**** components ****", "3", "Resistor", "0,100,100,0,0," + orientation + ",2", "PART", "R1",
                     "0,0,0,0,0", "VALUE", "10K", "0,-11,1,1,0,0,12,-8", "0", "", "1,100,100,200,100,0,0,0,0", "0", "",
                     "2,50,50,150,150,4,809,4,0", "0", "0"});
}

// Fixture for the fifth-generation tests: a folder of its own for the files, and a component
// lookup answered by test libraries, so that the name "Resistor" in a file finds a definition. The
// helpers write a file, read it into a circuit and pick out objects.
class OldCircuitFiles : public ::testing::Test {
protected:
    // The lookup port is already installed here, since members are built before SetUp runs. A
    // folder that could not be made is a fatal failure, and googletest then skips the test body,
    // so no test goes on to write files to a bad path.
    void SetUp() override {
        InstallCircuitDocument();
        ASSERT_TRUE(dir_.Valid());
        libraries_.Def("Resistor", 2);
    }
    // Binary mode keeps the CR LF pairs and byte counts as given on every platform. The stream is
    // a temporary, so it is flushed and closed at the end of its statement, before a reader opens
    // the path. Writing a name again replaces the earlier file.
    std::string Write(const char* name, const std::string& text) const {
        const std::string path = dir_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(const char* name) const { return dir_.Path() + "/" + name; }
    // Takes the ordinary road for opening a circuit and returns its result code. Flags passed in
    // replace the defaults and are not added to them, so a caller that wants one flag more must
    // repeat kLoadHidden and kLoadSilent. Leaving out kLoadSilent lets a refusal show a message,
    // which then needs something to answer it.
    static int Read(CCirDoc* doc, const std::string& path, uint32_t flags = kLoadHidden | kLoadSilent) {
        CircuitFile file;
        file.loadFlags = flags;
        const int code = ReadCircuitFile(doc, file, path.c_str(), true);
        file.Close();
        return code;
    }
    // Gives the first object of the kind in pool order, or null when there is none. Tests that
    // hold several objects of one kind either rely on the order of creation or walk the pool
    // themselves.
    static SchematicObject* Find(CCirDoc* doc, int kind) {
        for (PoolItem* i = doc->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (o->objectKind == kind) return o;
        }
        return nullptr;
    }

    // Must stay above installed_, which is given its address: members are destroyed from the last
    // to the first, so the port is taken down while the libraries still exist.
    twtest::TestLibraries libraries_;
    ScopedPort<ComponentLookupPort> installed_{InstallComponentLookup, &libraries_};
    twtest::TempDir dir_{"oldcir"};
};

// The main reading test: each expected value can be traced to one field of the three text blocks
// above, so a reader that takes a field too many or too few shows up in the checks after it.
TEST_F(OldCircuitFiles, HandMadeFileReadsFieldByField) {
    const std::string path = Write("hand.cir", oc_Header() + oc_Components() + oc_CircuitText());
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read(doc.get(), path));
    EXPECT_EQ(kCirVersion503, doc->fileVersion);

    SchematicObject* r = Find(doc.get(), kObjectComponent);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ("Resistor", r->definition->Name());
    EXPECT_EQ(100, r->x1);
    EXPECT_STREQ("R1", GetAttributeText(r, "PART"));
    PartAttribute* value = FindAttribute(r, kAttrValue);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ("10K", value->Value());
    // The file's face 1 is a position in its own font list. The circuit keeps a number from the
    // program's font table instead, so the expected value is looked up by name and not written as
    // 1.
    EXPECT_EQ(FindOrAddFontFace("Courier New"), value->font.face);
    EXPECT_EQ(-11, value->font.height);
    EXPECT_EQ(12, value->offsetX);
    EXPECT_EQ(-8, value->offsetY);

    SchematicObject* wire = Find(doc.get(), kObjectWire);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(200, wire->x2);
    // The wire's record has nothing but zeros after its end points, yet the border must read as no
    // colour and not as colour 0.
    EXPECT_EQ(kColorNone, wire->borderColor);

    SchematicObject* box = Find(doc.get(), kObjectGraphic);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(3, box->graphicType);  // Rectangle
    // The next checks unpack 809, or 0x0329: the high byte 3 is the type, 0x20 is pattern 2, 0x08
    // is weight 3 and the lowest bit means filled. The record has the one border colour, 4, and a
    // filled shape takes it for its fill as well.
    EXPECT_EQ(4, box->borderColor);
    EXPECT_EQ(4, box->fillColor);
    EXPECT_EQ(3, box->lineWeight);
    EXPECT_EQ(2, box->linePattern);
    EXPECT_EQ(0, box->styleFlags);

    ASSERT_NE(doc->gridTexts.first, nullptr);
    auto* g = static_cast<GridTextObject*>(doc->gridTexts.first);
    EXPECT_STREQ(".define X 2", g->text);
    EXPECT_EQ(0, g->page);

    AnalysisSettings* s = CircuitAnalysisSettings(doc.get());
    ASSERT_NE(s, nullptr);
    const char* tran[] = {"1u", "10n", "51", "27"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(tran[i], s->kinds[0].limits[i]) << i;
    EXPECT_EQ(0, s->kinds[2].sweep2Type);  // "None"
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_EQ(1u, s->kinds[kind].curves.size()) << kind;
        const CurveRow& row = *s->kinds[kind].curves[0];
        EXPECT_STREQ("T", row.xExpression);
        EXPECT_STREQ("V(1)", row.yExpression);
        EXPECT_EQ('A', row.plotGroup);
        EXPECT_EQ(2, row.display.lineColor);
        EXPECT_STREQ("3", row.formats.valueY.text);
    }
    EXPECT_STREQ("10", s->kinds[0].mcRuns);
    const char* step[] = {"R1", "value", "1K", "3K", "1K"};
    for (int t = 0; t < 5; ++t) EXPECT_STREQ(step[t], s->kinds[0].steps[0].texts[t]) << t;
    EXPECT_TRUE(s->kinds[0].steps[0].flags & kStepOn);
    EXPECT_EQ(2.0, doc->fonts.zoom);

    // A new circuit starts with four pages, as the Save As test below asserts. Two here means that
    // the reader puts the file's own pages in their place and does not add to them.
    ASSERT_EQ(2, doc->PageCount());
    EXPECT_EQ(kPageSchematic, doc->PageKind(0));
    EXPECT_EQ(kPageText, doc->PageKind(1));
    EXPECT_STREQ("Text", doc->GetPageName(1));
    long length = 0;
    EXPECT_EQ(".tran 1n\r\n* two\r\n.end", std::string(TextOfPage(doc.get(), 1, &length)));
}

TEST_F(OldCircuitFiles, DamagedHeadersAndRecordsAreRefused) {
    // Both halves are valid, so a refusal comes from the header in front of them or from the one
    // change a case makes. The last case takes 40 bytes off the end: the 21 bytes of page text,
    // the CR LF after it and most of the marker line before it, while the stored length still
    // promises 21 bytes.
    const std::string good = oc_Components() + oc_CircuitText();
    // flags are added to the hidden and silent load. Code 15021 stands for a version this road
    // does not open, and kResultBadFormat for a file whose content does not fit its version.
    // Orientation 9 appears twice to show that kLoadAsStored alone turns the refusal into a
    // successful read.
    struct Case {
        const char* name;
        std::string text;
        uint32_t flags;
        int code;
    } cases[] = {
        {"a version between the generations", oc_Header("4.50") + good, 0, 15021},
        {"the third generation", oc_Header("2.00", "Tarnwick III") + good, 0, 15021},
        {"2.00 naming another program", oc_Header("2.00", "Tarnwick X") + good, 0, kResultBadFormat},
        {"a wrong program line", oc_Header("5.03", "Tarnwick IV") + good, 0, kResultBadFormat},
        {"a wrong maker line", oc_Header("5.03", "Tarnwick V", "Someone Else") + good, 0, kResultBadFormat},
        {"no components marker",
         oc_Header() + oc_Components().substr(oc_Components().find("\r\n") + 2) + oc_CircuitText(), 0,
         kResultBadFormat},
        {"orientation 9", oc_Header() + oc_Components("9") + oc_CircuitText(), 0, kResultBadFormat},
        {"orientation 9 read as stored", oc_Header() + oc_Components("9") + oc_CircuitText(), kLoadAsStored, 0},
        {"a plot group of two letters", oc_Header() + oc_Components() + oc_CircuitText("AB"), 0, kResultBadFormat},
        {"cut inside the text", (oc_Header() + good).substr(0, (oc_Header() + good).size() - 40), 0, kResultBadFormat},
    };
    // All cases share one file name, as each write replaces the last file, but each gets a new
    // circuit, so nothing left by a failed read can reach the next case.
    for (const Case& c : cases) {
        const std::string path = Write("damaged.cir", c.text);
        auto doc = std::make_unique<CCirDoc>();
        EXPECT_EQ(c.code, Read(doc.get(), path, kLoadHidden | kLoadSilent | c.flags)) << c.name;
    }
}

TEST_F(OldCircuitFiles, PackedGraphicStyleBothWays) {
    // The low byte adds up from its parts: 0x0214 is the Ellipse's 0x0200, 0x10 for pattern 1 and
    // 0x04 for weight 2, while weight 1 adds nothing. The high byte is a code and not the type
    // number itself: types 1 to 3 match it, but type 7 is stored as 08, type 11 as 0C and type 12
    // as 0F.
    struct Case {
        int type;
        uint16_t word;
        int pattern, weight;
        bool filled;
        uint16_t flags;
    } cases[] = {
        {3, 0x0329, 2, 3, true, 0},       // Rectangle, filled, weight 3
        {2, 0x0214, 1, 2, false, 0},      // Ellipse, weight 2, unfilled
        {1, 0x0101, 0, 1, false, 0x01},   // Line: bit 0 is the end arrow
        {12, 0x0F00, 0, 1, false, 0},     // Text
        {7, 0x0800, 0, 1, false, 0},      // MeasureV
        {11, 0x0C80, 0, 1, false, 0x80},  // Poly keeps its other flags
    };
    // Each output starts with a value that the case does not expect, filled included, so an output
    // left unset is caught. Packing then starts from the unpacked values and not from the table,
    // which makes the last check a true round trip.
    for (const Case& c : cases) {
        int type = -1, pattern = -1, weight = -1;
        uint16_t flags = 0xFFFF;
        bool filled = !c.filled;
        document::UnpackOldGraphicStyle(c.word, &type, &flags, &pattern, &weight, &filled);
        EXPECT_EQ(c.type, type) << c.word;
        EXPECT_EQ(c.pattern, pattern) << c.word;
        EXPECT_EQ(c.weight, weight) << c.word;
        EXPECT_EQ(c.filled, filled) << c.word;
        EXPECT_EQ(c.flags, flags) << c.word;
        EXPECT_EQ(c.word, document::PackOldGraphicStyle(type, flags, pattern, weight, filled)) << c.word;
    }
    // The curly brackets have no code of their own and become Rectangles;
    // a code without a type reads as none.
    EXPECT_EQ(0x0300, document::PackOldGraphicStyle(14, 0, 0, 1, false));
    // The type starts at -1, so the expected 0 has to be written by the function. 0x0700 falls in
    // the gap between the codes 03 and 08 used above.
    int type = -1, pattern = 0, weight = 0;
    uint16_t flags = 0;
    bool filled = false;
    document::UnpackOldGraphicStyle(0x0700, &type, &flags, &pattern, &weight, &filled);
    EXPECT_EQ(0, type);
}

TEST_F(OldCircuitFiles, OldDerivativeNameBecomesDel) {
    // The name is replaced only where D or d is the whole function name, with or without a space
    // before the bracket, and the first letter keeps its case. ID( and DB( merely contain a D, and
    // the D in V(D) is an argument, so these stay as they are.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"D(V(1))", "Del(V(1))"},
                 {"d (x)+D(y)", "del (x)+Del(y)"},
                 {"ID(Q1)", "ID(Q1)"},
                 {"DB(V(2))", "DB(V(2))"},
                 {"V(D)", "V(D)"}};
    for (const auto& c : cases) EXPECT_EQ(c.out, document::FixOldExpression(c.in)) << c.in;
}

// A circuit written in the 5.03 layout reads back with what the layout can
// hold, and writing the read-back circuit again gives the same bytes.
TEST_F(OldCircuitFiles, CurrentCircuitWrittenOldReadsBack) {
    auto doc = std::make_unique<CCirDoc>();
    SchematicObject* r = doc->NewSchematicObject();
    r->objectKind = kObjectComponent;
    r->definition = libraries_.Def("Resistor", 2);
    r->x1 = 120;
    r->y1 = 80;
    r->orientation = 5;
    ASSERT_NE(SetAttribute(doc.get(), r, kAttrPart, "R7"), nullptr);
    // The old layout gives a value one line, so the CR and the LF each turn into a space: the
    // value must read back as "1K  +0.1", with two spaces between the parts.
    PartAttribute* value = SetAttribute(doc.get(), r, kAttrValue, "1K\r\n+0.1");
    ASSERT_NE(value, nullptr);
    value->offsetX = -30;
    value->offsetY = 14;
    value->flags = 0x2003;
    SchematicObject* wire = doc->NewSchematicObject();
    wire->objectKind = kObjectWire;
    wire->x1 = 10;
    wire->y1 = 10;
    wire->x2 = 60;
    wire->y2 = 10;
    // The node number is here for the check after the save, which must find the 7 still in place:
    // writing an old layout may not change the circuit being written.
    wire->wireNode = 7;
    SchematicObject* brace = doc->NewSchematicObject();
    brace->objectKind = kObjectGraphic;
    // Type 14 is a curly bracket, which has no code in the old style word, so it must come back as
    // type 3, a Rectangle with the same corners.
    brace->graphicType = 14;
    brace->x1 = 5;
    brace->y1 = 5;
    brace->x2 = 25;
    brace->y2 = 45;
    brace->borderColor = 20;  // a palette colour keeps its low four bits
    // Works out the expected colour from the circuit's own default, so the test holds whatever
    // that default is. No colour becomes 0, a palette colour above 15 keeps its low four bits, and
    // the rest pass unchanged.
    const uint8_t object = doc->defaultObject.style.color;
    const uint8_t objectColor = object == kColorNone ? 0 : uint8_t(object > 15 ? object & 15 : object);
    // Without a border the one colour byte takes the fill colour, or for an
    // unfilled shape the circuit's object colour, never "none" cut to 10.
    const struct {
        int type;
        uint8_t fill;
        uint8_t border;  // read back
        uint8_t fillBack;
    } borderless[] = {{2, 9, 9, 9}, {4, kColorNone, objectColor, kColorNone}};
    // The types 2 and 4 differ from the 3 that the bracket reads back as, so each shape can later
    // be found by its type alone. The y positions follow the type as well, 100 to 110 and 140 to
    // 150, which keeps the shapes apart.
    for (const auto& b : borderless) {
        SchematicObject* shape = doc->NewSchematicObject();
        shape->objectKind = kObjectGraphic;
        shape->graphicType = int8_t(b.type);
        shape->x1 = 60;
        shape->y1 = 60 + 20 * b.type;
        shape->x2 = 80;
        shape->y2 = 70 + 20 * b.type;
        shape->borderColor = kColorNone;
        shape->fillColor = b.fill;
    }
    GridTextObject* g = doc->NewGridText();
    SetString(&g->text, ".param a=1");
    g->x = 40;
    g->y = 40;
    // A zoom of 8/3 is one that the old layout cannot hold; it must come back as 2.0.
    doc->fonts.zoom = 8.0 / 3.0;
    AnalysisSettings* s = EnsureAnalysisSettings(doc.get());
    ASSERT_NE(s, nullptr);
    SetString(&s->kinds[0].limits[0], "5m");
    auto row = std::make_unique<CurveRow>();
    SetString(&row->yExpression, "V(2)");
    row->display.lineColor = 9;
    s->kinds[0].curves.push_back(std::move(row));
    SetString(&s->kinds[0].mcRuns, "7");
    const int text = doc->GetFirstTextPage();
    ASSERT_GE(text, 0);
    SetString(&doc->Page(text)->storedText, ".tran 1m 5m\r\n");

    const std::string first = Path("first.cir");
    const std::string second = Path("second.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), first.c_str(), kCirVersion503));
    // A find result of 0 means that the file begins with these lines, with the right line ends and
    // the empty fourth line, and not just that they occur somewhere.
    EXPECT_EQ(0u, twtest::ReadWholeFile(first).find("5.03\r\nTarnwick V\r\nQuennard Software\r\n\r\n:**** fonts ****\r\n"));
    EXPECT_EQ(7, wire->wireNode);  // the document keeps its node

    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read(back.get(), first));
    SchematicObject* r2 = Find(back.get(), kObjectComponent);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(5, r2->orientation);
    EXPECT_STREQ("R7", GetAttributeText(r2, "PART"));
    PartAttribute* value2 = FindAttribute(r2, kAttrValue);
    ASSERT_NE(value2, nullptr);
    EXPECT_STREQ("1K  +0.1", value2->Value());
    EXPECT_EQ(-30, value2->offsetX);
    EXPECT_EQ(14, value2->offsetY);
    EXPECT_EQ(0x2003, value2->flags);
    // Three graphics were written. This one is the bracket because it was created first and the
    // file keeps the order. Its colour 20 has become 4, which is 20 & 15.
    SchematicObject* brace2 = Find(back.get(), kObjectGraphic);
    ASSERT_NE(brace2, nullptr);
    EXPECT_EQ(3, brace2->graphicType);
    EXPECT_EQ(4, brace2->borderColor);
    EXPECT_EQ(45, brace2->y2);
    ASSERT_NE(Find(back.get(), kObjectWire), nullptr);
    for (const auto& b : borderless) {
        SchematicObject* shape = nullptr;
        for (PoolItem* i = back->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (o->objectKind == kObjectGraphic && o->graphicType == b.type) shape = o;
        }
        ASSERT_NE(shape, nullptr) << b.type;
        EXPECT_EQ(b.border, shape->borderColor) << b.type;
        EXPECT_EQ(b.fillBack, shape->fillColor) << b.type;
    }
    EXPECT_STREQ(".param a=1", static_cast<GridTextObject*>(back->gridTexts.first)->text);
    EXPECT_EQ(2.0, back->fonts.zoom);
    AnalysisSettings* s2 = CircuitAnalysisSettings(back.get());
    ASSERT_NE(s2, nullptr);
    EXPECT_STREQ("5m", s2->kinds[0].limits[0]);
    ASSERT_EQ(1u, s2->kinds[0].curves.size());
    EXPECT_STREQ("V(2)", s2->kinds[0].curves[0]->yExpression);
    EXPECT_EQ(9, s2->kinds[0].curves[0]->display.lineColor);
    EXPECT_STREQ("7", s2->kinds[0].mcRuns);
    long length = 0;
    // The text page comes after the schematic pages in the file, so it is the last page whatever
    // their number.
    EXPECT_EQ(".tran 1m 5m\r\n", std::string(TextOfPage(back.get(), back->PageCount() - 1, &length)));

    // The first file cannot be held against the original circuit, since the layout drops or
    // changes some values. Once read back, the circuit holds only what the layout can express, so
    // a second save has to match byte for byte; a field that is read but not written the same way
    // shows up here.
    ASSERT_EQ(0, SaveCircuitFile(back.get(), second.c_str(), kCirVersion503));
    EXPECT_EQ(twtest::ReadWholeFile(first), twtest::ReadWholeFile(second));
}

// Save As Old Version writes a merged single text page from a copy: the
// circuit keeps its pages, texts and modified flag whatever the target.
TEST_F(OldCircuitFiles, SaveAsOldVersionMergesTextPagesOfACopy) {
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(4, doc->PageCount());  // Main, Text, Models, Info
    const int text = doc->FindPageByName("Text");
    const int models = doc->FindPageByName("Models");
    ASSERT_GE(text, 0);
    ASSERT_GE(models, 0);
    // The blank first line and the extra line end at the bottom are there to be trimmed. The
    // Models text has no line end at all, and the merge must add one.
    SetString(&doc->Page(text)->storedText, "  \r\n.tran 1n 1u\r\n\r\n");
    SetString(&doc->Page(models)->storedText, ".model D1 D(IS=1e-14)");
    SchematicObject* r = doc->NewSchematicObject();
    r->objectKind = kObjectComponent;
    r->definition = libraries_.Def("Resistor", 2);
    r->x1 = 50;
    r->y1 = 50;
    ASSERT_NE(SetAttribute(doc.get(), r, kAttrPart, "R1"), nullptr);
    // Marked as changed beforehand, so that the check after each save can tell whether saving a
    // copy wrongly cleared the mark.
    doc->SetDirty(1);
    // The first page is cut down to its one line with a line end. The separator starts with an
    // empty line and names the page it introduces; the first page gets none. The Info page, left
    // as it was created, adds nothing.
    const std::string merged = ".tran 1n 1u\r\n\r\n;***** From page Models \r\n.model D1 D(IS=1e-14)\r\n";
    EXPECT_EQ(merged, document::MergedTextPages(doc.get()));

    const int targets[] = {document::kOldTargetTW5First, document::kOldTargetTW5Second, document::kOldTargetTW6,
                           document::kOldTargetTW7};
    // The same circuit goes through all four targets in turn, and its pages, text and modified
    // mark are checked after each save, so a change made by one target is reported under that
    // target's number.
    for (int target : targets) {
        const std::string path = Path(("old" + std::to_string(target) + ".cir").c_str());
        ASSERT_EQ(0, document::SaveCircuitAsOldVersion(doc.get(), path.c_str(), target)) << target;
        // The circuit as it was: four pages, its texts, still modified.
        EXPECT_EQ(4, doc->PageCount()) << target;
        EXPECT_STREQ("  \r\n.tran 1n 1u\r\n\r\n", doc->Page(text)->storedText) << target;
        EXPECT_EQ(1, doc->IsDirty()) << target;

        auto back = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(back.get(), path)) << target;
        EXPECT_EQ(document::OldTargetVersion(target), back->fileVersion);
        ASSERT_EQ(2, back->PageCount()) << target;
        EXPECT_EQ(kPageText, back->PageKind(1)) << target;
        long length = 0;
        EXPECT_EQ(merged, std::string(TextOfPage(back.get(), 1, &length))) << target;
        SchematicObject* r2 = Find(back.get(), kObjectComponent);
        ASSERT_NE(r2, nullptr) << target;
        EXPECT_STREQ("R1", GetAttributeText(r2, "PART")) << target;
        const std::string bytes = twtest::ReadWholeFile(path);
        // This target is also checked as raw text: it must name the older program and leave out
        // two sections. The CR LF on both sides of the searched text makes sure that a whole line
        // matches.
        if (target == document::kOldTargetTW5Second) {
            EXPECT_NE(std::string::npos, bytes.find("\r\nProgram=Tarnwick V\r\n"));
            EXPECT_NE(std::string::npos, bytes.find("\r\nTW5Version=2.0\r\n"));
            EXPECT_EQ(std::string::npos, bytes.find("[Tools]"));
            EXPECT_EQ(std::string::npos, bytes.find("[TF]"));
        }
    }

    // A page of white space adds neither text nor separator.
    SetString(&doc->Page(models)->storedText, " \r\n\t ");
    // With Models now only white space, the result is the first page alone, without even the
    // separator.
    EXPECT_EQ(".tran 1n 1u\r\n", document::MergedTextPages(doc.get()));
    EXPECT_EQ(document::kOldTargetTW5First, 1555);
    // A number just below the first target is not a target and gives version 0.
    EXPECT_EQ(0, document::OldTargetVersion(1554));
}

// A write that fails leaves the file there and its backup as they were, for
// every target, and says which file it was.
TEST_F(OldCircuitFiles, FailedOldWriteLeavesFileAndBackup) {
    auto doc = std::make_unique<CCirDoc>();
    const std::string path = Path("kept.cir");
    std::ofstream(path, std::ios::binary) << "the user's file";
    std::ofstream(path + "_bak", std::ios::binary) << "the user's backup";
    // Counts through the targets as plain numbers, so it depends on the constants following each
    // other without a gap from the first to the last.
    for (int target = document::kOldTargetTW5First; target <= document::kOldTargetTW7; ++target) {
        // Built anew for each target and gone at the end of the pass, so the comparisons below it
        // still run while writes to kept.cir fail. Checking that failed is above 0 proves that the
        // save got as far as writing the file and was not turned away earlier for another reason.
        twtest::FailingWrites failing("kept.cir", kResultWriteError);
        EXPECT_NE(0, document::SaveCircuitAsOldVersion(doc.get(), path.c_str(), target)) << target;
        EXPECT_GT(failing.failed, 0) << target;
        EXPECT_EQ("the user's file", twtest::ReadWholeFile(path)) << target;
        EXPECT_EQ("the user's backup", twtest::ReadWholeFile(path + "_bak")) << target;
    }
}

// The attributes of a component as the old layout keeps them: name, value
// on one line, flags and offsets.
std::vector<std::string> oc_Attributes(SchematicObject* o) {
    std::vector<std::string> out;
    for (PartAttribute* a = static_cast<PartAttribute*>(o->attributes.first); a; a = a->Next()) {
        // An attribute with neither a value nor flags is left out on both sides, so it makes no
        // difference whether the old file kept it or dropped it.
        if (!a->HasValue() && !a->flags) continue;
        std::string value = a->Value();
        // Makes the same change as the writer, one space for each CR and each LF, so that a value
        // of several lines compares equal before and after. It works on a copy and the part keeps
        // its text.
        for (char& c : value)
            if (c == '\r' || c == '\n') c = ' ';
        out.push_back(std::string(a->Name()) + "=" + value + " " + std::to_string(a->flags) + " " +
                      std::to_string(a->offsetX) + "," + std::to_string(a->offsetY));
    }
    return out;
}

// What a circuit holds that the 5.03 layout keeps, one line per item.
std::vector<std::string> oc_Contents(CCirDoc* doc) {
    // Used on the circuit before saving and again on the one read back. What the layout is known
    // to change is brought to its old form here, so that a plain comparison of the two lists is
    // enough and googletest can print the lines that differ.
    std::vector<std::string> out;
    for (PoolItem* i = doc->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        std::string line = std::to_string(o->objectKind) + " " + std::to_string(o->x1) + "," + std::to_string(o->y1);
        if (o->objectKind == kObjectComponent) {
            line += std::string(" ") + o->definition->Name() + " rot " + std::to_string(o->orientation);
            for (const std::string& a : oc_Attributes(o)) line += " | " + a;
        } else {
            line += " " + std::to_string(o->x2) + "," + std::to_string(o->y2);
        }
        if (o->objectKind == kObjectGraphic) {
            // The types from 13 up are written as Rectangles, so the original must be described as
            // type 3 as well, or each bracket would count as a loss.
            const int type = o->graphicType >= 13 ? 3 : o->graphicType;
            line += " type " + std::to_string(type);
        }
        out.push_back(line + " page " + std::to_string(o->page));
    }
    for (PoolItem* i = doc->gridTexts.first; i; i = i->next) {
        auto* g = static_cast<GridTextObject*>(i);
        out.push_back(std::string("text ") + g->text + " at " + std::to_string(g->x) + "," + std::to_string(g->y));
    }
    AnalysisSettings* s = CircuitAnalysisSettings(doc);
    // A circuit without analysis settings ends its list here. If only one of the two has settings,
    // the lists differ in length and the comparison fails.
    if (!s) return out;
    // How many limit texts are compared for each kind: four for the first, six for the second and
    // seven for the third.
    const int limits[3] = {4, 6, 7};
    for (int kind = 0; kind < 3; ++kind) {
        const AnalysisKindSettings& k = s->kinds[kind];
        for (int i = 0; i < limits[kind]; ++i) {
            // With no second sweep chosen, a text still standing in this field is not compared,
            // since the old file need not bring it back.
            if (kind == 2 && i == 1 && k.sweep2Type == 0) continue;
            out.push_back("limit " + std::to_string(kind) + "." + std::to_string(i) + " " +
                          (k.limits[i] ? k.limits[i] : ""));
        }
        // A missing expression is written as an empty one, so null and "" compare equal. The
        // colour is cut to its low four bits, as in the file: 20 and 4 give the same line.
        for (const auto& row : k.curves)
            out.push_back("row " + std::to_string(kind) + " " + (row->xExpression ? row->xExpression : "") + " / " +
                          (row->yExpression ? row->yExpression : "") + " group " + std::string(1, row->plotGroup) +
                          " colour " + std::to_string(row->display.lineColor & 15));
    }
    out.push_back(std::string("runs ") + (s->kinds[0].mcRuns ? s->kinds[0].mcRuns : ""));
    return out;
}

// Each shipped schematic saved for the first fifth-generation format reads
// back with the same parts, attributes, wires, texts, limits and curve rows,
// the zoom the format can hold and the merged text page; the read-back
// circuit written again gives the same bytes.
TEST_F(OldCircuitFiles, ShippedSchematicsSurviveTheOldLayout) {
    for (const char* name : {"amp.cir", "rc-filter.cir", "transistor-amp.cir", "led-meter.cir"}) {
        SCOPED_TRACE(name);
        auto doc = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(doc.get(), std::string(TW_SOURCE_DIR "/data/examples/") + name));
        const std::string first = Path("first.cir");
        const std::string second = Path("second.cir");
        ASSERT_EQ(0, document::SaveCircuitAsOldVersion(doc.get(), first.c_str(), document::kOldTargetTW5First));
        auto back = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(back.get(), first));
        EXPECT_EQ(kCirVersion503, back->fileVersion);
        const std::vector<std::string> contents = oc_Contents(doc.get());
        // Two empty lists would compare equal too. Asking for more than 20 lines makes sure that
        // the example was really loaded before the comparison counts for anything.
        EXPECT_GT(contents.size(), 20u);
        EXPECT_EQ(contents, oc_Contents(back.get()));
        const double zoom = doc->fonts.zoom;
        // Cutting to whole hundredths picks out the thirds without comparing fractions exactly:
        // 8/3 gives 266 and must come back as 2.0, 4/3 gives 133 and must come back as 1.0. Any
        // other zoom has to survive unchanged.
        EXPECT_EQ(long(zoom * 100) == 266 ? 2.0 : long(zoom * 100) == 133 ? 1.0 : zoom, back->fonts.zoom);
        long length = 0;
        EXPECT_EQ(document::MergedTextPages(doc.get()),
                  std::string(TextOfPage(back.get(), back->PageCount() - 1, &length)));
        ASSERT_EQ(0, SaveCircuitFile(back.get(), second.c_str(), kCirVersion503));
        EXPECT_EQ(twtest::ReadWholeFile(first), twtest::ReadWholeFile(second));
        // Setting the environment variable OLDCIR_DUMP prints the written file, to look at when a
        // comparison fails.
        if (getenv("OLDCIR_DUMP")) printf("%s\n", twtest::ReadWholeFile(first).c_str());
    }
}

// The earlier layouts differ in a few records: 5.00 fonts of height 0 carry
// no colour, Monte Carlo has no marker line before 5.02 and the DSP block
// starts with 5.02. Each reads with its analysis objects.
TEST_F(OldCircuitFiles, EarlierFifthGenerationLayoutsRead) {
    // The null entry means that 5.00 must leave the FFT points unset. EXPECT_STREQ accepts null
    // only against null, so an empty string would fail there.
    const struct {
        const char* file;
        int32_t version;
        const char* fftPoints;
    } cases[] = {{"hand500.cir", 0x50000, nullptr}, {"hand502.cir", 0x50002, "1024"}, {"hand503.cir", 0x50003, "1024"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(doc.get(), std::string(TW_SOURCE_DIR "/fuzz/corpus/oldcircuit/") + c.file));
        EXPECT_EQ(c.version, doc->fileVersion);
        SchematicObject* r = Find(doc.get(), kObjectComponent);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ("10K", GetAttributeText(r, "VALUE"));
        AnalysisSettings* s = CircuitAnalysisSettings(doc.get());
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ("10", s->kinds[0].mcRuns);
        EXPECT_STREQ(c.fftPoints, s->kinds[0].fft.points);
        ASSERT_EQ(1u, s->kinds[0].curves.size());
        EXPECT_STREQ("Del(V(1))", s->kinds[0].curves[0]->yExpression);
        // A filled rectangle in the transient plot and a text in the AC plot.
        ASSERT_EQ(1u, s->kinds[0].objects.size());
        EXPECT_EQ(3, s->kinds[0].objects[0]->type);
        EXPECT_EQ(4, s->kinds[0].objects[0]->style.fillColor);
        EXPECT_EQ(3, s->kinds[0].objects[0]->style.width);
        ASSERT_EQ(1u, s->kinds[1].objects.size());
        EXPECT_EQ(12, s->kinds[1].objects[0]->type);
        EXPECT_STREQ("note", s->kinds[1].objects[0]->text);
        EXPECT_EQ(-11, s->kinds[1].objects[0]->font.height);
        EXPECT_EQ(kColorNone, s->kinds[1].objects[0]->style.color);
        ASSERT_EQ(3, doc->PageCount());  // two schematic pages and the text page
        EXPECT_STREQ("Page 2", doc->GetPageName(1));
        EXPECT_EQ(2.0, doc->Page(1)->scale[0]);
        long length = 0;
        EXPECT_EQ(".tran 1n\r\n* two\r\n.end", std::string(TextOfPage(doc.get(), 2, &length)));

        // Written again as 5.03 the objects come back as they were read.
        const std::string again = Path("again.cir");
        // Whatever version was read, the circuit is written as 5.03, so the files of the two
        // earlier layouts are also carried over to the later one here.
        ASSERT_EQ(0, SaveCircuitFile(doc.get(), again.c_str(), kCirVersion503));
        auto back = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(back.get(), again));
        AnalysisSettings* s2 = CircuitAnalysisSettings(back.get());
        ASSERT_NE(s2, nullptr);
        ASSERT_EQ(1u, s2->kinds[1].objects.size());
        EXPECT_STREQ("note", s2->kinds[1].objects[0]->text);
        // Compared with the first reading and not with a fixed number, so this checks only that
        // the corner survives the save.
        EXPECT_EQ(s->kinds[0].objects[0]->corners[2], s2->kinds[0].objects[0]->corners[2]);
    }
}


// ---- fourth-generation files ---------------------------------------------------------------


// A fourth-generation circuit: a resistor, a diode and a Short, two grid
// texts, transient limits, option letters, two curve rows per analysis
// written field by field, Monte Carlo, stepping, one plot text and a text
// page. `stepping` is the stepping name.
std::string oc_Circuit400(const std::string& stepping = "R1.value", const std::string& orientation = "0") {
    // The file is described field by field and turned into text by the shared helper. In a part's
    // record the count n is followed by n + 1 values: "1,7,8" is a count of 1 with two values,
    // "0,5" a count of 0 with one. The Short's free text is empty but still takes its place in the
    // list.
    twtest::OldCircuit400 c;
    // name, x,y, orientation, n, then n + 1 values; the free text
    c.parts = {"Resistor", "100,100," + orientation + ",1,7,8", "R1 1^3K", "Diode", "200,100,1,0,5",
               "D1 1N4148", "Short", "10,10,2,0,0", ""};
    // grid texts: x,y,node,style,skipped,height
    c.gridTexts = {"300,300,0,5,,12", ".pin3", "310,300,0,0,,0", ".define X 2^3"};
    // The two rows are stored column by column: both x expressions, both y expressions, both x
    // ranges, and so on. The second row leaves its ranges empty. "V(1)@" must read as "V(1) ", and
    // "d(V(2))^2" as "del(V(2))**2".
    c.curves = {"5", "2", "T", "T", "V(1)@", "d(V(2))^2", "1u,0", "", "2,0", "", "5.3", "5.4", "1,2,3"};
    c.tranMonteCarlo = "1C";
    c.tranMonteCarloRuns = "10";
    c.stepping = stepping;
    c.plotTexts = {"1", "0,1.5,2.5,2,10,5", "peak"};
    c.textPage = ".tran 1n\r\n* four\r\n.end";
    return twtest::OldCircuit400Text(c);
}


// Adds to the fixture what fourth-generation files need: a Diode, whose type takes a model, a
// Short with real pin positions, and a way to call the old reader without the conversion that an
// ordinary open involves.
class FourthGenerationFiles : public OldCircuitFiles {
protected:
    void SetUp() override {
        OldCircuitFiles::SetUp();
        libraries_.Def("Diode", kTypeDiode);
        ComponentDef* shortDef = libraries_.Def("Short", kTypeShort);
        // The pin offsets matter because the Short is read as a wire between its pins. Placed at
        // (10,10) and turned by orientation 2, the offset (4,0) becomes (-4,0), so the wire must
        // run from (10,10) to (6,10).
        shortDef->pins[0].x = 0;
        shortDef->pins[0].y = 0;
        shortDef->pins[1].x = 4;
        shortDef->pins[1].y = 0;
    }
    // Reads the file with the old-layout reader directly: opening one by the
    // ordinary road still refuses it until it can be converted.
    static int Read400(CCirDoc* doc, const std::string& path, uint32_t flags = kLoadHidden | kLoadSilent) {
        // Does by hand what comes before the reader on the ordinary road: open the file, take the
        // version from the first line and store it. The order matters, because the reader is
        // handed the file already past its version line. A file that cannot be opened returns its
        // own code at once.
        CircuitFile file;
        file.loadFlags = flags;
        if (int code = file.OpenText(path.c_str())) return code;
        char first[51] = {};
        file.ReadLine(first, sizeof first);
        file.version = ParseVersionText(first);
        const int code = document::ReadOldCircuitFile(doc, file);
        file.Close();
        return code;
    }
};

TEST_F(FourthGenerationFiles, HandMadeFileReadsFieldByField) {
    const std::string path = Write("four.cir", oc_Circuit400());
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read400(doc.get(), path));

    std::vector<SchematicObject*> parts;
    SchematicObject* wire = nullptr;
    for (PoolItem* i = doc->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->objectKind == kObjectWire) wire = o;
        if (o->objectKind == kObjectComponent) parts.push_back(o);
    }
    // The file lists three parts, but the Short comes back as a wire, which leaves two components.
    ASSERT_EQ(2u, parts.size());
    // The name word is PART's alone; a caret is a power.
    EXPECT_STREQ("R1", GetAttributeText(parts[0], "PART"));
    EXPECT_STREQ("1**3K", GetAttributeText(parts[0], kAttrValue));
    EXPECT_STREQ("", GetAttributeText(parts[0], kAttrModel));
    ASSERT_NE(nullptr, FindAttribute(parts[0], kAttrPart));
    EXPECT_TRUE(FindAttribute(parts[0], kAttrPart)->flags & 0x2000);
    EXPECT_TRUE(FindAttribute(parts[0], kAttrValue)->flags & 0x2000);
    // A modelled type: the words after the name are its model as well.
    EXPECT_STREQ("D1", GetAttributeText(parts[1], "PART"));
    EXPECT_STREQ("1N4148", GetAttributeText(parts[1], kAttrValue));
    EXPECT_STREQ("1N4148", GetAttributeText(parts[1], kAttrModel));
    EXPECT_EQ(1, parts[1]->orientation);
    // The Short, turned half way, is a wire between its turned pins.
    ASSERT_NE(wire, nullptr);
    // The wire keeps neither the Short's definition nor its orientation: the turn is already in
    // the end points, and keeping it would describe it twice.
    EXPECT_EQ(nullptr, wire->definition);
    EXPECT_EQ(0, wire->orientation);
    EXPECT_EQ(10, wire->x1);
    EXPECT_EQ(10, wire->y1);
    EXPECT_EQ(6, wire->x2);
    EXPECT_EQ(10, wire->y2);
    // All on the one drawing the file had (on no page a part joins no node).
    for (PoolItem* i = doc->objects.first; i; i = i->next) EXPECT_EQ(0, static_cast<SchematicObject*>(i)->page);

    std::vector<GridTextObject*> texts;
    for (PoolItem* i = doc->gridTexts.first; i; i = i->next) texts.push_back(static_cast<GridTextObject*>(i));
    ASSERT_EQ(2u, texts.size());
    // The text ".pin3" becomes "PinC", the number 3 turning into the third letter. Its stored
    // height 12 reads as -14, while the other text's height 0 still gets a real size, -10.
    EXPECT_STREQ("PinC", texts[0]->text);
    EXPECT_EQ(-14, texts[0]->font.height);
    EXPECT_EQ(0x04 | 0x01, texts[0]->font.style & 0x07);  // style bits 0 and 2: bold, underline
    EXPECT_STREQ(".define X 2**3", texts[1]->text);
    EXPECT_EQ(-10, texts[1]->font.height);

    AnalysisSettings* s = CircuitAnalysisSettings(doc.get());
    ASSERT_NE(s, nullptr);
    const AnalysisKindSettings& tran = s->kinds[0];
    EXPECT_STREQ("1u", tran.limits[0]);
    EXPECT_EQ(0x01 | 0x02, tran.optionWord);
    EXPECT_EQ(2, tran.stateVariable);
    EXPECT_EQ(1, tran.runOption);
    EXPECT_EQ(0x08, s->kinds[1].optionWord);
    EXPECT_EQ(1, s->kinds[1].sweepType);
    EXPECT_EQ(0x20, s->kinds[2].optionWord);
    EXPECT_EQ(2, s->kinds[2].runOption);

    ASSERT_EQ(2u, tran.curves.size());
    const CurveRow& first = *tran.curves[0];
    const CurveRow& second = *tran.curves[1];
    EXPECT_STREQ("V(1) ", first.yExpression);
    EXPECT_STREQ("del(V(2))**2", second.yExpression);
    EXPECT_STREQ("1u,0", first.xRange);
    // The second row's range was blank in the file and must stay null, not become an empty string.
    EXPECT_EQ(nullptr, second.xRange);
    EXPECT_STREQ("2,0", first.yRange);
    EXPECT_EQ(12, first.display.lineColor);
    EXPECT_EQ(9, second.display.lineColor);
    EXPECT_EQ(0x40 | 0x20, first.options & 0xE0);
    EXPECT_EQ(0x80 | 0x20, second.options & 0xE0);
    // No plot group was stored: both plot, in the first plot.
    EXPECT_EQ('1', first.plotGroup);
    EXPECT_EQ('1', second.plotGroup);

    EXPECT_EQ(2 | 0x1000, tran.mcOptions);
    EXPECT_EQ(3, s->kinds[1].mcOptions);  // one run leaves Monte Carlo off

    const StepVariable& step = tran.steps[0];
    EXPECT_STREQ("R1", step.texts[0]);
    EXPECT_STREQ("value", step.texts[1]);
    EXPECT_STREQ("1K", step.texts[2]);
    EXPECT_STREQ("3K", step.texts[3]);
    EXPECT_STREQ("1K", step.texts[4]);
    EXPECT_EQ(kStepOn | kStepComponent | kStepLog, step.flags);

    ASSERT_EQ(1u, s->kinds[1].objects.size());
    const PlotObject& label = *s->kinds[1].objects[0];
    EXPECT_STREQ("peak", label.text);
    EXPECT_DOUBLE_EQ(1.5, label.corners[0]);
    EXPECT_DOUBLE_EQ(2.5, label.corners[1]);
    EXPECT_EQ(-12, label.font.height);
    EXPECT_EQ(0x04 | 0x01, label.font.style & 0x07);

    ASSERT_EQ(2, doc->PageCount());
    long length = 0;
    const char* page = TextOfPage(doc.get(), 1, &length);
    // The string is built from the returned length and not up to a terminating zero, so the length
    // itself is checked too.
    EXPECT_EQ(".tran 1n\r\n* four\r\n.end", std::string(page, size_t(length)));
}

TEST_F(FourthGenerationFiles, SteppingNamesSplitIntoPartAndParameter) {
    // A name without a "." is a component stepped by "Value", the default parameter. With one, the
    // part after the last "." is the parameter. What stands before it decides the kind in these
    // cases: "R1" is a component, while "Q.2N2222", which still holds a ".", is a model.
    struct Case {
        const char* name;
        const char* part;       // null: stepping off
        const char* parameter;
        int32_t kind;
    } cases[] = {
        {"R1.value", "R1", "value", kStepComponent},
        {"C2", "C2", "Value", kStepComponent},
        {"NONE", nullptr, nullptr, 0},
        {"none", nullptr, nullptr, 0},
        // The last "." ends the name: a model and its parameter.
        {"Q.2N2222.BF", "Q.2N2222", "BF", kStepModel},
    };
    for (const Case& c : cases) {
        const std::string path = Write("step.cir", oc_Circuit400(c.name));
        auto doc = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read400(doc.get(), path)) << c.name;
        const StepVariable& step = CircuitAnalysisSettings(doc.get())->kinds[0].steps[0];
        // With stepping off, the flag must be clear and the name null as well, so that "NONE" is
        // not kept as the name of a part.
        if (!c.part) {
            EXPECT_FALSE(step.flags & kStepOn) << c.name;
            EXPECT_EQ(nullptr, step.texts[0]) << c.name;
            continue;
        }
        EXPECT_TRUE(step.flags & kStepOn) << c.name;
        // Masks both kind bits before comparing, so a step marked as model and component at once
        // fails.
        EXPECT_EQ(c.kind, step.flags & (kStepModel | kStepComponent)) << c.name;
        EXPECT_STREQ(c.part, step.texts[0]) << c.name;
        EXPECT_STREQ(c.parameter, step.texts[1]) << c.name;
    }
}

TEST_F(FourthGenerationFiles, DamagedFilesAreRefused) {
    const std::string good = oc_Circuit400();
    // Changes the first place where the text occurs, in a fresh copy of the valid file. If the
    // text is not there, find gives npos and replace throws, so a case that no longer matches the
    // file stops the test and does not quietly read a good file.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        uint32_t flags;
        int code;
    } cases[] = {
        {"the fifth-generation program line", replaced("Tarnwick IV", "Tarnwick V"), 0, kResultBadFormat},
        {"a wrong maker line", replaced("Quennard Software", "Someone Else"), 0, kResultBadFormat},
        {"orientation 9", oc_Circuit400("R1.value", "9"), 0, kResultBadFormat},
        {"orientation 9 read as stored", oc_Circuit400("R1.value", "9"), kLoadAsStored, 0},
        {"a skipped-value count past the record", replaced("100,100,0,1,7,8", "100,100,0,-5"), 0, kResultBadFormat},
        {"cut inside the text", good.substr(0, good.size() - 40), 0, kResultBadFormat},
    };
    for (const Case& c : cases) {
        const std::string path = Write("damaged4.cir", c.text);
        auto doc = std::make_unique<CCirDoc>();
        EXPECT_EQ(c.code, Read400(doc.get(), path, kLoadHidden | kLoadSilent | c.flags)) << c.name;
    }
    // Opened the ordinary way without a converter the file is refused as
    // needing a conversion.
    auto doc = std::make_unique<CCirDoc>();
    EXPECT_EQ(15021, Read(doc.get(), Write("ordinary4.cir", good)));
}

// Stands in for the converter and only notes its calls: entry i of both lists belongs to the same
// call. It leaves the circuit as it was read and does not own the pointers it keeps.
class oc_CountingConverter final : public document::OldCircuitConverterPort {
public:
    void Convert(CCirDoc* document, bool inWindow) override {
        converted.push_back(document);
        windowed.push_back(inWindow);
    }
    std::vector<CCirDoc*> converted;
    std::vector<bool> windowed;
};

TEST_F(FourthGenerationFiles, OpenedFilesAreConvertedAndMarkedChanged) {
    // Declared before the port that points to it, so it is destroyed after the port has been taken
    // down.
    oc_CountingConverter converter;
    ScopedPort<document::OldCircuitConverterPort> installed{document::InstallOldCircuitConverter, &converter};
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read(doc.get(), Write("open4.cir", oc_Circuit400())));
    ASSERT_EQ(1u, converter.converted.size());
    EXPECT_EQ(doc.get(), converter.converted[0]);
    // Read hidden: its statements stay on the drawing.
    EXPECT_FALSE(converter.windowed[0]);
    EXPECT_EQ(kCirVersion400, doc->fileVersion);
    // The converter here changes nothing, so the mark must come from opening the file and does not
    // depend on what a conversion finds to do.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_STREQ("R1", GetAttributeText(Find(doc.get(), kObjectComponent), "PART"));

    // A damaged file fails before any conversion.
    auto damaged = std::make_unique<CCirDoc>();
    // The first 200 characters still begin like a fourth-generation file, so the damage is met
    // while reading. The count of conversions below must stay at 1.
    const std::string cut = oc_Circuit400().substr(0, 200);
    EXPECT_EQ(kResultBadFormat, Read(damaged.get(), Write("cut4.cir", cut)));
    EXPECT_EQ(1u, converter.converted.size());

    // Loaded as a macro circuit it is refused unread: message 13505 naming
    // the file, shown once, then 15055 so that the caller says no more;
    // silent, the code itself.
    std::vector<std::string> shown;
    // Takes the place of the user: it notes the text of each message and answers OK. A dialog of
    // another class is noted as "another dialog", so an unexpected one fails the checks on the
    // text instead of waiting for an answer.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) -> int {
        auto* box = dynamic_cast<CMessageBoxDlg*>(&request);
        shown.push_back(box ? box->GetText(kMsgBoxText) : "another dialog");
        return platform::dlgid::Ok;
    });
    const std::string macro = Write("macro4.cir", oc_Circuit400());
    auto asMacro = std::make_unique<CCirDoc>();
    // kLoadSilent is left out on purpose, because the message itself is under test.
    EXPECT_EQ(kResultShown, Read(asMacro.get(), macro, kLoadHidden | kLoadMacro));
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(shown[0].find("macro4.cir"), std::string::npos) << shown[0];
    auto silent = std::make_unique<CCirDoc>();
    EXPECT_EQ(13505, Read(silent.get(), macro, kLoadHidden | kLoadMacro | kLoadSilent));
    // After the silent load the count is still 1, so that load showed nothing. The converter's
    // count is also unchanged, so neither macro load reached a conversion.
    EXPECT_EQ(1u, shown.size());
    EXPECT_EQ(1u, converter.converted.size());
    EXPECT_EQ(nullptr, asMacro->objects.first);
}

}  // namespace
