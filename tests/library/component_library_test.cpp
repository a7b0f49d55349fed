// The list of component libraries: lookup by name across libraries and within
// one, the group tree, and the shipped standard library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chars.h"
#include "core/paths.h"
#include "core/sectionfile.h"
#include "core/result.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace {

using libtest::LibraryTest;

class ComponentLibraryTest : public LibraryTest {};

TEST_F(ComponentLibraryTest, LookupByNameFollowsLibraryOrderAndCase) {
    ComponentLibrary* first = ComponentLibraryAt(AddLibrary(Path("first.cmp").c_str()));
    ComponentLibrary* second = ComponentLibraryAt(AddLibrary(Path("second.cmp").c_str()));
    EXPECT_EQ(AddLibrary(Path("FIRST.cmp").c_str()), 0) << "a path already listed, compared without case";
    EXPECT_EQ(ComponentLibraryCount(), 2);
    ComponentDef* upper = Define(first, "Q1", kTypeNpn, "Resistor");
    ComponentDef* lower = Define(first, "q1", kTypeNpn, "Resistor");
    ComponentDef* shadowed = Define(second, "Q1", kTypeNpn, "Resistor");
    ComponentDef* shortQ = Define(first, "JUMP", kTypeShort, "Resistor");
    ComponentDef* onlySecond = Define(second, "jump", kTypeResistor, "Resistor");
    struct Case {
        const char* name;
        bool skipShort;
        ComponentDef* found;
    } cases[] = {
        {"Q1", false, upper},       {"q1", false, lower},  {"jump", true, onlySecond},
        {"JUMP", false, shortQ},    {"nothing", false, nullptr}, {"", false, nullptr},
        {"component not found", false, ComponentNotFound()},
    };
    for (const Case& c : cases) EXPECT_EQ(FindComponentByName(c.name, nullptr, c.skipShort), c.found) << c.name;
    EXPECT_EQ(FindComponentByName("Q1", upper), lower) << "the excluded definition is passed over";
    EXPECT_EQ(FindComponentByName(kComponentNotFoundName, ComponentNotFound()), nullptr);
    (void)shadowed;

    // With the index built a lookup finds a name of any case at once.
    first->BuildNameIndex();
    EXPECT_EQ(CompareNoCase(FindComponentByName("JUMP")->Name(), "jump"), 0);
    EXPECT_EQ(FindInLibrary(second, "Q1", nullptr, false), shadowed);
}

TEST_F(ComponentLibraryTest, GroupTree) {
    ComponentLibrary library;
    // New ids fill the first gap.
    for (int id : {0, 1, 3}) library.root.AddChildGroup(false, -1)->id = static_cast<int16_t>(id);
    ComponentGroup* fresh = library.root.AddChildGroup(true, 1);
    EXPECT_EQ(fresh->id, 2);
    EXPECT_EQ(fresh->name, "New Group");
    EXPECT_EQ(library.root.children[1].get(), fresh);
    EXPECT_EQ(library.root.CountGroups(), 5);

    // Import, then amp1: both made; with an "import" group only amp1 is.
    ComponentLibrary a;
    ComponentGroup* amp = FindOrCreateGroupPath(&a, "Import\namp1");
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->GroupPathText("R1"), "Import\\amp1\\R1");
    EXPECT_EQ(a.root.CountGroups(), 3);
    ComponentLibrary b;
    b.root.AddChildGroup(true, -1)->name = "import";
    FindOrCreateGroupPath(&b, "Import\namp1");
    EXPECT_EQ(b.root.CountGroups(), 3);
    EXPECT_EQ(b.root.children.size(), 1u);

    // Groups nest at most twelve deep.
    ComponentGroup* g = &library.root;
    for (int level = 0; level < kMaxGroupLevel; ++level) g = g->AddChildGroup(true, -1);
    EXPECT_EQ(g->AddChildGroup(true, -1), nullptr);

    // Deleting a group takes its subgroups and everything filed under them.
    ComponentLibrary* filed = ComponentLibraryAt(AddLibrary(Path("d.cmp").c_str()));
    ComponentGroup* analog = FindOrCreateGroupPath(filed, "Analog\nPassive");
    ComponentGroup* digital = FindOrCreateGroupPath(filed, "Digital");
    Define(filed, "R", kTypeResistor, "Resistor")->groupId = analog->id;
    Define(filed, "G", kTypeAnd, "Resistor")->groupId = digital->id;
    Define(filed, "T", kTypeResistor, "Resistor")->groupId = analog->parent->id;
    filed->BuildNameIndex();
    DeleteGroup(filed, analog->parent);
    EXPECT_EQ(filed->Count(), 1);
    EXPECT_EQ(FindComponentByName("r"), nullptr);
    EXPECT_EQ(filed->root.CountGroups(), 2);
    EXPECT_EQ(LibraryOfGroup(digital), filed);
    // Definitions marked for purging go when the library says it has any.
    filed->First()->mask |= kDefPurgeMark;
    PurgeMarkedDefinitions(filed);
    EXPECT_EQ(filed->Count(), 1);
    filed->purgeFlag = true;
    PurgeMarkedDefinitions(filed);
    EXPECT_EQ(filed->Count(), 0);

    // Every definition in the root: the root counts them all.
    ComponentLibrary* counted = ComponentLibraryAt(AddLibrary(Path("c.cmp").c_str()));
    for (const char* name : {"A", "B", "C"}) Define(counted, name, kTypeResistor, "Resistor")->groupId = -1;
    CountPartsPerGroup();
    EXPECT_EQ(counted->root.partCount, 3);
    EXPECT_EQ(counted->root.TotalParts(), 3);
}

TEST_F(ComponentLibraryTest, StartUpLoadsTheShippedLibrary) {
    // The program directory holds no library: the one along the library path is found.
    SetPathSetting(kPathLibrary, TW_SOURCE_DIR "/data/library");
    RegisterDefaultComponentLibrary();
    ASSERT_EQ(LoadAllLibraries(), 0);
    ASSERT_EQ(ComponentLibraryCount(), 1);
    EXPECT_EQ(ComponentLibraryAt(0)->path, TW_SOURCE_DIR "/data/library/Demo.cmp");
    // Every part a new user needs, with the pins its type asks for.
    for (const char* name : {"Resistor", "Capacitor", "Inductor", "Battery", "Voltage Source", "Current Source",
                             "Pulse Source", "Sine Source", "Diode", "NPN", "PNP", "NJFET", "PJFET", "NMOS", "PMOS",
                             "Opamp", "Switch", "S", "W", "Tline", "Transformer", "K", "Ground"}) {
        const ComponentDef* d = FindComponentByName(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->pinCount, d->ExpectedPinCount()) << name;
        EXPECT_STREQ(d->ShapeName(), name);
    }
    EXPECT_EQ(FindComponentByName("resistor")->shapeLink, shapes_.Find("Resistor"));
    ComponentDef* r = FindComponentByName("Resistor");
    ComponentGroup* group = ComponentLibraryAt(0)->root.FindGroupById(r->groupId);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GroupPathText(nullptr), "Analog Primitives\\Passive Components");
    ChooseCurrentComponent();
    EXPECT_NE(CurrentComponent(), nullptr);
    // Nothing changed: shutting down writes nothing.
    EXPECT_FALSE(ComponentLibraryAt(0)->modified);
    SetPathSetting(kPathLibrary, "");
}

TEST_F(ComponentLibraryTest, FailedLoadRemovesTheLibrary) {
    AddLibrary(Path("gone.cmp").c_str());
    AddLibrary(TW_SOURCE_DIR "/data/library/Demo.cmp");
    EXPECT_EQ(LoadAllLibraries(), 0);
    ASSERT_EQ(ComponentLibraryCount(), 1);
    EXPECT_NE(FindComponentByName("Opamp"), nullptr);

    // Without any library the default one is tried once, and said so once.
    FreeAllLibraries();
    int reports = 0;
    ScopedTestReporter reporter([&](const MessageRequest&) { return ++reports, 0; });
    RegisterDefaultComponentLibrary();
    EXPECT_EQ(LoadAllLibraries(), kResultShown);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(ComponentLibraryCount(), 0);
}

TEST_F(ComponentLibraryTest, SettingsListTheLibrariesTheUserAdded) {
    char demo[kPathSize];
    MakeProgramPath(demo, kDefaultComponentLibrary);
    AddLibrary(demo);
    AddLibrary(Path("mine.cmp").c_str());
    AddLibrary(Path(kImportComponentLibrary).c_str());
    AddLibrary(Path("theirs.cmp").c_str());
    const std::string path = Path("tarn.dat");
    {
        SectionFile out;
        ASSERT_EQ(0, out.CreateText(path.c_str()));
        out.WriteSectionHeader("Component Files");
        SerializeComponentFiles(out);
        out.Close();
    }
    EXPECT_NE(twtest::ReadWholeFile(path).find("File1=" + Path("mine.cmp") + "\r\nFile2=" + Path("theirs.cmp") + "\r\n"),
              std::string::npos)
        << twtest::ReadWholeFile(path);
    FreeAllLibraries();
    SectionFile in;
    ASSERT_EQ(0, in.OpenText(path.c_str()));
    char header[64];
    in.ReadLine(header, sizeof header);
    SerializeComponentFiles(in);
    in.Close();
    ASSERT_EQ(ComponentLibraryCount(), 2);
    EXPECT_EQ(ComponentLibraryAt(1)->path, Path("theirs.cmp"));
}

}  // namespace
