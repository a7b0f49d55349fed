// Definitions carried by circuit files: written once per definition, read back
// as written, and compared with the libraries on reading: used as they are,
// matched with a numbered look-alike, or filed into import.cmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>
#include <memory>
#include <string>

#include "core/result.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/nodes.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/component_sections.h"
#include "library/component_startup.h"
#include "tests/library/library_fixture.h"

namespace {

using libtest::LibraryTest;

// The search resumes one character past each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t cst_Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Pin positions as "x,y" text, in the same order and with the same values as the points in the
// fixture's Opamp(). The two lists must stay in step, or a section meant to equal the library's
// OPAMP would differ from it. Entry 3, the output, is replaced by the caller's text.
const char* const kOpampPins[] = {"0,4", "0,0", "4,6", "8,2", "4,-2"};

// An opamp definition section with its output pin at `output`.
std::string cst_OpampSection(const char* name, const char* output) {
    std::string text = "[compdef]\r\nName=" + std::string(name) +
                       "\r\nDefinition=Opamp\r\nShape=Opamp\r\nMask=6208\r\nLabel Offset=0,0,0,0\r\nPinCnt=5\r\n";
    const char* names[] = {"Plus input", "Minus input", "VEE", "Output", "VCC"};
    for (int i = 0; i < 5; ++i)
        text += "Pin=\"" + std::string(names[i]) + "\"," + (i == 3 ? std::string(output) : kOpampPins[i]) + "\r\n";
    return text + "\r\n";
}

// Fixture with one library holding OPAMP, its output pin at 8,2, and Resistor. Tests feed circuit
// text through Read() and then look at which definition the first part ended up with.
class CompDefSectionTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
        InstallComponentLibraries();
        library_ = ComponentLibraryAt(AddLibrary(Path("lib.cmp").c_str()));
        Opamp("OPAMP", 8, 2);
        Define(library_, "Resistor", kTypeResistor, "Resistor", {{0, 0}, {6, 0}});
    }
    void TearDown() override {
        // The routine is cleared before the base class tears down, so it does not stay registered
        // after the fixture is gone.
        SetCircuitSectionRoutine(kSecCompDef, nullptr);
        LibraryTest::TearDown();
    }
    // Only the output pin, index 3, takes the caller's position. Two opamps made here with
    // different outputs therefore have otherwise equal pin positions.
    ComponentDef* Opamp(const char* name, int outputX, int outputY) {
        ComponentDef* d = Define(library_, name, kTypeOpamp, "Opamp", {{0, 4}, {0, 0}, {4, 6}, {8, 2}, {4, -2}});
        d->pins[3].x = static_cast<int16_t>(outputX);
        d->pins[3].y = static_cast<int16_t>(outputY);
        return d;
    }
    // Reads a circuit made of the given sections; its first part.
    SchematicObject* Read(const std::string& body, const char* name = "in.cir") {
        const std::string path = Path(name);
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before it is read back.
        std::ofstream(path, std::ios::binary) << "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n\r\n" << body;
        // Replacing the document destroys the previous one, so a part returned by an earlier
        // Read() must not be used after this.
        doc_ = std::make_unique<CCirDoc>();
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        EXPECT_EQ(0, ReadCircuitFile(doc_.get(), file, path.c_str(), true));
        file.Close();
        return static_cast<SchematicObject*>(doc_->objects.first);
    }
    // Looked up afresh on each call, since the import library may appear only once a circuit has
    // been read. Callers check for null.
    ComponentLibrary* ImportLibrary() {
        char path[kPathSize];
        MakeProgramPath(path, kImportComponentLibrary);
        return ComponentLibraryAt(FindLibraryByPath(path));
    }

    ComponentLibrary* library_ = nullptr;
    std::unique_ptr<CCirDoc> doc_;
};

TEST_F(CompDefSectionTest, EachDefinitionIsWrittenOnceAndReadsBackAsWritten) {
    ComponentDef* sub = Define(library_, "OPSUB", kTypeSubckt, "Opamp", {{0, 2}, {4, 0}});
    // Pin 0 has extra text and a name position, pin 1 neither, so both the long and the short form
    // of a Pin line are written.
    sub->SetPin(0, 'a', "IN", "in1");
    sub->pins[0].nameX = 5;
    sub->pins[0].nameY = 14;
    sub->SetPin(1, 'd', "OUT", nullptr);
    sub->cost = 2.5;
    std::string body;
    // Ten resistors at x 10 to 100 share one definition. With OPSUB that makes two sections for
    // twelve parts, as Flux Capacitor is defined in no library here.
    for (int i = 0; i < 10; ++i) body += "[Comp]\r\nName=Resistor\r\nGrid=" + std::to_string(10 + 10 * i) + ",10\r\n\r\n";
    body += "[Comp]\r\nName=OPSUB\r\nGrid=10,50\r\n\r\n[Comp]\r\nName=Flux Capacitor\r\nGrid=10,80\r\n\r\n";
    Read(body);
    ASSERT_EQ(0, SaveCircuitFile(doc_.get(), Path("out.cir").c_str(), kCirVersion801));
    const std::string saved = twtest::ReadWholeFile(Path("out.cir"));
    // One section per definition, none for the missing part.
    EXPECT_EQ(cst_Count(saved, "[compdef]"), 2u) << saved;
    EXPECT_NE(saved.find("Name=Resistor\r\nDefinition=Resistor\r\nShape=Resistor\r\nMask=0\r\n"
                         "Label Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"Plus\",0,0\r\nPin=\"Minus\",6,0\r\n"),
              std::string::npos)
        << saved;
    // The extra text makes the kind letter upper case.
    EXPECT_NE(saved.find("Pin=\"IN\",\"in1\",A,0,2,5,14\r\nPin=\"OUT\",d,4,0\r\nCost=2.5\r\n"), std::string::npos)
        << saved;
    // Files older than 7.00 carry no definitions.
    ASSERT_EQ(0, SaveCircuitFile(doc_.get(), Path("old.cir").c_str(), kCirVersion600));
    EXPECT_EQ(cst_Count(twtest::ReadWholeFile(Path("old.cir")), "[compdef]"), 0u);

    // Read on its own, the section gives the definition it was written from.
    const size_t at = saved.find("Name=OPSUB");
    // The first match has to be the definition and not the part of the same name, which holds as
    // long as definitions are written ahead of the parts.
    ASSERT_NE(at, std::string::npos);
    CircuitFile section;
    // The match starts after the section header, so the header is put back. The text runs on to
    // the end of the file, so the reader must stop by itself where the section ends.
    std::string text = "[compdef]\r\n" + saved.substr(at);
    section.AttachMemory(text.data(), static_cast<long>(text.size()), false);
    char header[64];
    // Takes the header line off, leaving the reader at the first key.
    section.ReadLine(header, sizeof header);
    ComponentDef back;
    ASSERT_EQ(0, ReadCompDefKeys(section, kCirVersion801, &back, nullptr));
    EXPECT_EQ(DefinitionsDiffer(&back, sub), 0);
    EXPECT_STREQ(back.PinExtraText(0), "in1");
    EXPECT_EQ(back.PinKind(0), 'A');
    EXPECT_EQ(back.pins[0].nameY, 14);
    EXPECT_EQ(back.cost, 2.5);
}

TEST_F(CompDefSectionTest, ReadingComparesWithTheLibrariesAndImportsWhatDiffers) {
    // The library's OPAMP has its output at 8,2 in each case. A circuit output at 9,2 does not fit
    // it, so OPAMP1 is tried: at 9 it matches and is used, at 7 it differs too and the circuit's
    // definition becomes OPAMP2.
    struct Case {
        const char* name;
        int opamp1X;     // -1: no OPAMP1 in the library
        const char* section;  // the output pin of the circuit's OPAMP
        const char* used;     // the definition its part uses
        bool imported;
    } cases[] = {
        {"identical", -1, "8,2", "OPAMP", false},
        {"a look-alike fits", 9, "9,2", "OPAMP1", false},
        {"numbered", 7, "9,2", "OPAMP2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs libraries untouched by the one before. Tearing down first keeps the
        // calls paired with those the test framework makes around the whole test.
        TearDown();
        SetUp();
        ComponentDef* opamp1 = c.opamp1X >= 0 ? Opamp("OPAMP1", c.opamp1X, 2) : nullptr;
        SchematicObject* part = Read(cst_OpampSection("OPAMP", c.section) + "[Comp]\r\nName=OPAMP\r\nGrid=10,10\r\n");
        ASSERT_NE(part, nullptr);
        EXPECT_STREQ(part->definition->Name(), c.used);
        if (opamp1 && !c.imported) {
            EXPECT_EQ(part->definition, opamp1);
        }
        ComponentLibrary* import = ImportLibrary();
        // A missing import library and an empty one both count as nothing imported.
        EXPECT_EQ(import != nullptr && import->Count() > 0, c.imported);
        EXPECT_EQ(twtest::ReadWholeFile(Path(kImportComponentLibrary)).empty(), !c.imported);
        if (!c.imported) continue;
        EXPECT_EQ(LibraryOfDefinition(part->definition), import);
        EXPECT_EQ(part->definition->pins[3].x, 9);
        ComponentGroup* group = import->root.FindGroupById(part->definition->groupId);
        ASSERT_NE(group, nullptr);
        // The group is named after the circuit file, in.cir, without its extension.
        EXPECT_EQ(group->GroupPathText(nullptr), "Import\\in");
        // The import library on disk holds it too.
        ComponentLibrary again;
        // Loading into a separate library shows that the definition was saved to disk, not just
        // added in memory.
        ASSERT_EQ(0, LoadComponentFile(&again, Path(kImportComponentLibrary).c_str(), false));
        ASSERT_NE(FindInLibrary(&again, "OPAMP2", nullptr, false), nullptr);
    }
}

TEST_F(CompDefSectionTest, NewDefinitionsAreImportedUnderTheirOwnNames) {
    std::string section = cst_OpampSection("MYAMP", "8,2");
    SchematicObject* part = Read(section + "[Comp]\r\nName=MYAMP\r\nGrid=10,10\r\n", "amp.cir");
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->definition->Name(), "MYAMP");
    EXPECT_EQ(LibraryOfDefinition(part->definition), ImportLibrary());
    // A second circuit carrying the same definition finds it imported.
    part = Read(section + "[Comp]\r\nName=MYAMP\r\nGrid=10,10\r\n", "other.cir");
    // Still one definition: the second circuit reused the first import instead of adding a
    // numbered copy.
    EXPECT_EQ(ImportLibrary()->Count(), 1);
    EXPECT_EQ(LibraryOfDefinition(part->definition), ImportLibrary());
}

TEST_F(CompDefSectionTest, ShippedAmplifierOpensWithItsPartsFromTheShippedLibrary) {
    // Drops the fixture's own OPAMP and Resistor, so that the parts can only be found in the
    // shipped library.
    FreeAllLibraries();
    AddLibrary(TW_SOURCE_DIR "/data/library/Demo.cmp");
    ASSERT_EQ(LoadAllLibraries(), 0);
    auto doc = std::make_unique<CCirDoc>();
    CircuitFile file;
    file.loadFlags = kLoadHidden;
    ASSERT_EQ(0, ReadCircuitFile(doc.get(), file, TW_SOURCE_DIR "/data/examples/amp.cir", true));
    file.Close();
    EXPECT_EQ(file.missingComponents, "");
    // Every pin meets a wire end or another pin: the drawing is wired as drawn.
    std::vector<SchPoint> ends;
    int parts = 0;
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o->objectKind == kObjectWire) {
            ends.push_back({o->x1, o->y1});
            ends.push_back({o->x2, o->y2});
        } else if (o->objectKind == kObjectComponent) {
            ++parts;
            ASSERT_NE(LibraryOfDefinition(o->definition), nullptr) << o->definition->Name();
            for (int pin = 0; pin < GetComponentPinCount(o); ++pin) ends.push_back(GetPinPosition(o, pin));
        }
    }
    // Also keeps the checks around it from passing on a drawing that was read as empty.
    EXPECT_EQ(parts, 15);
    // Each point finds itself once, so a count of 2 means something else ends there. A pin
    // touching only the middle of a wire would count 1 and fail.
    for (const SchPoint& p : ends)
        EXPECT_GE(std::count(ends.begin(), ends.end(), p), 2) << "nothing meets " << p.x << "," << p.y;
}

TEST_F(CompDefSectionTest, ADefinitionWithoutShapeIsKeptFromTheCircuitOnlyWhenShapesExist) {
    // The circuit and the library define GADGET alike, both with the shape Gizmo. Without shapes
    // loaded the library's definition is used; with them loaded, the circuit's is kept as GADGET1
    // outside that library.
    for (bool shapesLoaded : {false, true}) {
        SCOPED_TRACE(shapesLoaded);
        TearDown();
        SetUp();
        shapes_.loaded = shapesLoaded;
        Define(library_, "GADGET", kTypeResistor, "Gizmo", {{0, 0}, {6, 0}});
        SchematicObject* part = Read(
            "[compdef]\r\nName=GADGET\r\nDefinition=Resistor\r\nShape=Gizmo\r\nMask=0\r\n"
            "Label Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"Plus\",0,0\r\nPin=\"Minus\",6,0\r\n\r\n"
            "[Comp]\r\nName=GADGET\r\nGrid=10,10\r\n");
        ASSERT_NE(part, nullptr);
        EXPECT_STREQ(part->definition->Name(), shapesLoaded ? "GADGET1" : "GADGET");
        EXPECT_EQ(LibraryOfDefinition(part->definition) == library_, !shapesLoaded);
        // Reset before the next TearDown, including the framework's final one.
        shapes_.loaded = false;
    }
}

}  // namespace
