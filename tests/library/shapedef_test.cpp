// Shapes in circuit files: the key lines of a shape and their reading, the
// sections a save writes, and what a read adds to the import library.
#include "library/shapedef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/paths.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "library/shapelib.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// The tests read the shipped library from the source tree, so a change to that file can change
// their results.
const std::string kStandard = std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp";

// Reads key lines into objects and packs them, as a test's short way from text to records. The
// version matters because it decides which keys are known.
Shape ShapeFrom(const std::string& text, int32_t version = kCirVersion801) {
    ShapeObjectList list;
    Shape shape;
    ReadShapeDefLines(text, version, list, shape.name);
    PackShapeObjects(shape, list, false);
    return shape;
}

// The reader is gone when this returns, but the record's payload is still read by the callers.
// They keep the shape in a variable of their own for as long as they use the record.
ShapeRecord First(const Shape& shape) {
    ShapeRecordReader reader(shape.blob);
    ShapeRecord r;
    EXPECT_TRUE(reader.Next(r));
    return r;
}

// The search resumes one character after each match, so overlapping matches count too. A name that
// begins another one also matches: "Name=Opamp" is found inside "Name=Opamp5", and a caller must
// add the line end to tell them apart.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ShapeDefLines, RecordsReadAsWritten) {
    const struct {
        const char* lines;
        int32_t version;
        int kind;
        int flags;
        int size;
    } cases[] = {
        {"Rectangle=0,0,40,20,SOLID", kCirVersion801, kShapeRectangle, kRecordSolid, 16},
        {"Rectangle=0,0,40,20,Solid", kCirVersion801, kShapeRectangle, 0, 16},
        {"PolyClosed=3 ,solid\nPolyLine=0,0\nPolyLine=8,0\nPolyLine=0,8", kCirVersion801, kShapePolyClosed,
         kRecordSolid, 8 * 3 + 28},
        {"Animated DPDT Switch=0,0,48,32", kCirVersion800, kShapeDpstSwitch, 0, 16},
        {"Animated DPDT Switch=0,0,48,32\nLine=0,0,1,1", kCirVersion801, kShapeLine, 0, 16},  // unknown key skipped
        {"Block=0,0,40,20,0,4\nBlockLine=\"Clock\",8,-8\nBlockLine=\"Inv\",16,-8\nBlockLine=\"Line\",8,28\n"
         "BlockLine=\"None\",16,28",
         kCirVersion801, kShapeBlock, 0, 24 * 4 + 32},
        {"Arc=0,0,8,8 , 8,4,0,4", kCirVersion801, kShapeArc, 0, 32},
    };
    // Only "SOLID" in capitals fills a rectangle, while a polygon takes "solid" as well. Sizes
    // follow the counts in the text: three polygon points give 8 * 3 + 28 = 52 bytes and four
    // block pins give 24 * 4 + 32 = 128. The DPDT key is read as the DPST kind for version 8.00
    // but is unknown for 8.01, so there the line becomes the first record.
    for (const auto& c : cases) {
        const Shape shape = ShapeFrom(std::string("Name=S\n") + c.lines, c.version);
        const ShapeRecord r = First(shape);
        EXPECT_EQ(r.kind, c.kind) << c.lines;
        EXPECT_EQ(r.flags, c.flags) << c.lines;
        EXPECT_EQ(r.size, c.size) << c.lines;
    }
    // A polygon with fewer points than its count keeps the rest at 0, 0; the
    // line that ends the points is not read as a record.
    const Shape short_ = ShapeFrom("Name=P\nPolyOpen=3 \nPolyLine=5,5\nLine=1,1,2,2\n");
    ShapeRecordReader reader(short_.blob);
    EXPECT_EQ(reader.Count(), 1);
    // The point (5, 5) and the two left at (0, 0) give these bounds; had the line been read, they
    // would still fit (1, 1) to (2, 2), so the count above is the check that matters.
    EXPECT_EQ(short_.rect, (ShapeRect{0, 0, 5, 5}));
}

TEST(ShapeDefLines, TextLineBreaksAndNamesRoundTrip) {
    // The byte FE stands for a line break, since a real one would end the key line. It becomes CR
    // LF in the payload and turns back into FE when the shape is written.
    const Shape shape = ShapeFrom("Name=Labelled\nText=\"two\xFElines\",0,-10,30,0 , -12,4,\"Courier New\"\n");
    const ShapeRecord r = First(shape);
    EXPECT_EQ(r.kind, kShapeText);
    EXPECT_EQ(PayloadText(r.payload, r.size, kTextStringOffset, r.size), "two\r\nlines");
    EXPECT_EQ(PayloadText(r.payload, r.size, kTextFaceOffset, kTextFaceSize), "Courier New");
    EXPECT_EQ(ShapeDefText(shape),
              "Name=Labelled\nText=\"two\xFElines\",0,-10,30,0 , -12,4,\"Courier New\"\n");
}

TEST(ShapeDefLines, EveryShippedShapeReadsBackToTheSameRecords) {
    ShapeLibrary library;
    ASSERT_EQ(ReadShapeLibrary(library, kStandard, true), 0);
    for (const auto& shape : library.shapes) {
        const Shape back = ShapeFrom(ShapeDefText(*shape));
        EXPECT_EQ(back.name, shape->name);
        // Comparing whole blobs catches a lost flag, a changed size or a different record order,
        // none of which the name or the rect would show.
        EXPECT_EQ(back.blob, shape->blob) << shape->name;
    }
}

// A program folder of its own holding the import library, with the standard
// library loaded into the program's list.
class ShapeDefFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to be noted before it is switched, as TearDown puts it back for the tests
        // that follow.
        saved_ = ProgramDirectory();
        SetProgramDirectory(dir_.c_str());
        InstallCircuitDocument();
        InstallShapeDefSections();
        // The library list is shared by the whole program. Emptying it first puts the standard
        // library at index 0, which the load below and the index checks in the tests rely on.
        ShapeLibraries().FreeAll();
        ShapeLibraries().AddShapeLibrary(kStandard);
        ASSERT_EQ(ShapeLibraries().LoadShapeLibrary(0, true), 0);
    }
    void TearDown() override {
        ShapeLibraries().FreeAll();
        SetProgramDirectory(saved_.c_str());
    }
    // Makes a resistor part linked to a loaded shape. The fixture owns the part through a pointer,
    // so the address handed out stays valid while defs_ grows.
    ComponentDef* Def(const char* shape) {
        defs_.push_back(std::make_unique<ComponentDef>());
        defs_.back()->type = kTypeResistor;
        defs_.back()->SetName((std::string("Part of ") + shape).c_str());
        defs_.back()->shapeLink = FindShapeInAllLibraries(shape);
        return defs_.back().get();
    }
    // The object only points at its part, so several objects can share one definition, as the two
    // op amps in the save test do.
    void Place(CCirDoc* doc, ComponentDef* def, int x) {
        SchematicObject* o = doc->NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = def;
        o->x1 = x;
        o->page = 0;
    }
    int Read(CCirDoc* doc, const std::string& path) {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        // The result is kept aside so that the file gets closed after a failed read as well.
        const int code = ReadCircuitFile(doc, file, path.c_str(), true);
        file.Close();
        return code;
    }
    twtest::TempDir dir_;
    std::string saved_;
    std::vector<std::unique_ptr<ComponentDef>> defs_;
};

TEST_F(ShapeDefFiles, ASaveWritesEachUsedShapeOnceWithWhatItIncludes) {
    auto doc = std::make_unique<CCirDoc>();
    ComponentDef* opamp = Def("Opamp5");
    Place(doc.get(), opamp, 10);
    Place(doc.get(), opamp, 20);
    Place(doc.get(), Def("Resistor"), 30);
    const std::string path = dir_.File("a.cir");
    ASSERT_EQ(SaveCircuitFile(doc.get(), path.c_str(), kCirVersion801), 0);
    const std::string text = twtest::ReadWholeFile(path);
    // Two placed op amps count once. The three sections are Opamp5, the Opamp it includes, and
    // Resistor, although no object uses Opamp directly.
    EXPECT_EQ(Count(text, "[shapedef]"), 3);
    for (const char* name : {"Name=Opamp5\r\n", "Name=Opamp\r\n", "Name=Resistor\r\n"})
        EXPECT_EQ(Count(text, name), 1) << name;
    EXPECT_EQ(Count(text, "Root=\"Opamp\",0,-16,0"), 1);

    // Version 6.00 gets no shape sections, and the second save replaces the file of the first.
    ASSERT_EQ(SaveCircuitFile(doc.get(), path.c_str(), kCirVersion600), 0);
    EXPECT_EQ(Count(twtest::ReadWholeFile(path), "[shapedef]"), 0);
}

TEST_F(ShapeDefFiles, AReadImportsUnknownShapesAndWhatTheyInclude) {
    // The cases are mixed on purpose: RESISTOR differs only in letter case from a loaded shape,
    // Mine includes Inner before Inner is defined, Opamp exists only in the standard library, and
    // Nowhere exists nowhere.
    const std::string path = dir_.Write("b.cir",
                                        "[Main]\nFileType=CIR\nVersion=8.01\nProgram=Tarnwick\nScreen=800,800\n\n"
                                        "[shapedef]\nName=RESISTOR\nLine=0,0,99,99\n\n"
                                        "[shapedef]\nName=Mine\nRoot=\"Inner\",0,0,0\nRoot=\"Opamp\",0,40,0\n"
                                        "Root=\"Nowhere\",0,0,0\nLine=0,0,8,8\n\n"
                                        "[shapedef]\nName=Inner\nRectangle=0,0,8,8,SOLID\n");
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(Read(doc.get(), path), 0);
    ShapeLibraryList& list = ShapeLibraries();
    const int index = list.FindShapeLibraryByPath(dir_.File("import.shp"));
    // The read appends the import library after the standard one at index 0.
    ASSERT_EQ(index, 1);
    ShapeLibrary& imported = *list.At(index);
    ASSERT_EQ(imported.shapes.size(), 3u);  // the loaded resistor wins over the circuit's
    EXPECT_EQ(imported.shapes[0]->name, "Mine");
    EXPECT_EQ(imported.shapes[1]->name, "Inner");
    EXPECT_EQ(imported.shapes[2]->name, "Opamp");
    // The included Opamp is copied into the import library with the same records, so that library
    // holds what its own shapes include.
    EXPECT_EQ(imported.shapes[2]->blob, list.At(0)->FindOwnShape("Opamp")->blob);
    const Shape& mine = *imported.shapes[0];
    ASSERT_EQ(mine.rootLinks.size(), 3u);
    EXPECT_EQ(mine.rootLinks[0], imported.shapes[1].get());
    // The link leads to the copy in the import library, not to the shape in the standard one.
    EXPECT_EQ(mine.rootLinks[1], imported.shapes[2].get());
    // A name that cannot be found leaves a null link in its place, so the links still line up with
    // the root records. Code that follows them has to expect null.
    EXPECT_EQ(mine.rootLinks[2], nullptr);
    EXPECT_EQ(list.FindShapeByAlias("Opamp"), nullptr);  // aliases last for one read

    // The import library was written; a second read adds nothing new.
    ShapeLibrary onDisk;
    ASSERT_EQ(ReadShapeLibrary(onDisk, dir_.File("import.shp"), true), 0);
    EXPECT_EQ(onDisk.shapes.size(), 3u);
    auto again = std::make_unique<CCirDoc>();
    // The fresh document reads the same file while the import library is still loaded, so Mine and
    // Inner are now known shapes and must not be added again.
    ASSERT_EQ(Read(again.get(), path), 0);
    EXPECT_EQ(list.At(index)->shapes.size(), 3u);

    // Saving the circuit keeps the shapes it brought, once each, even while
    // its parts are not linked to them.
    const std::string saved = dir_.File("c.cir");
    ASSERT_EQ(SaveCircuitFile(again.get(), saved.c_str(), kCirVersion801), 0);
    const std::string text = twtest::ReadWholeFile(saved);
    EXPECT_EQ(Count(text, "[shapedef]"), 3);
    EXPECT_EQ(Count(text, "Name=Mine"), 1);
}

}  // namespace
