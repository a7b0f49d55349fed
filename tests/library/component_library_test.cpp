// The list of component libraries: lookup by name across libraries and within
// one, the group tree, and the shipped standard library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <string>
#include <vector>

#include "core/chars.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/sectionfile.h"
#include "core/result.h"
#include "core/startup_registry.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "document/cirdoc.h"
#include "document/partnames.h"
#include "shell/document.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace {

using libtest::LibraryTest;

// Exercises the process-wide list of component libraries and checks what lookups, marks, group
// edits, start-up, shutdown and the settings file leave in it. Tests that build their own
// libraries add paths with AddLibrary, turn the returned index into a pointer, and fill the
// library with Define, whose last argument names the shape. The others load the shipped library
// from disk, where a library has to be listed before LoadAllLibraries can read it. The list, the
// current component, the recent lists and the path settings are shared beyond a single test, so a
// test that changes a path setting or the shape set's loaded flag puts it back at its end.
class ComponentLibraryTest : public LibraryTest {};

TEST_F(ComponentLibraryTest, LookupByNameFollowsLibraryOrderAndCase) {
    ComponentLibrary* first = ComponentLibraryAt(AddLibrary(Path("first.cmp").c_str()));
    ComponentLibrary* second = ComponentLibraryAt(AddLibrary(Path("second.cmp").c_str()));
    // The result is the index of the entry already listed, here 0, so a caller can use it like
    // that of a new entry.
    EXPECT_EQ(AddLibrary(Path("FIRST.cmp").c_str()), 0) << "a path already listed, compared without case";
    EXPECT_EQ(ComponentLibraryCount(), 2);
    // Names that differ only in case can live side by side in one library. Q1 and q1 must each be
    // found by exact spelling, which shows that an exact match beats one that merely agrees
    // without case.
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
    // The answer is q1 from the first library, not the exactly spelled Q1 in the second: library
    // order outranks an exact match in a later library.
    EXPECT_EQ(FindComponentByName("Q1", upper), lower) << "the excluded definition is passed over";
    EXPECT_EQ(FindComponentByName(kComponentNotFoundName, ComponentNotFound()), nullptr);
    (void)shadowed;

    // With the index built a lookup finds a name of any case at once.
    first->BuildNameIndex();
    // Only the name is compared, without case, so the check holds for either of the two
    // definitions, JUMP or jump.
    EXPECT_EQ(CompareNoCase(FindComponentByName("JUMP")->Name(), "jump"), 0);
    // Searching one library reaches the definition that the first library's Q1 hides from a search
    // over the whole list.
    EXPECT_EQ(FindInLibrary(second, "Q1", nullptr, false), shadowed);
}

TEST_F(ComponentLibraryTest, IndexedLookupGoesThroughTheIndexesOnly) {
    ComponentLibrary* first = ComponentLibraryAt(AddLibrary(Path("first.cmp").c_str()));
    ComponentLibrary* second = ComponentLibraryAt(AddLibrary(Path("second.cmp").c_str()));
    ComponentDef* r = Define(first, "R", kTypeResistor, "Resistor");
    ComponentDef* c = Define(second, "Cap", kTypeCapacitor, "Capacitor");
    ComponentDef* shadow = Define(second, "r", kTypeResistor, "Resistor");
    second->BuildNameIndex();
    struct Case {
        const char* name;
        ComponentDef* found;
    } cases[] = {
        {"CAP", c}, {"R", shadow},  // the first library has no index: its R is not seen
        {"nothing", nullptr}, {"", nullptr}, {"COMPONENT NOT FOUND", ComponentNotFound()},
    };
    for (const Case& k : cases) EXPECT_EQ(FindComponentByIndexedName(k.name), k.found) << k.name;
    first->BuildNameIndex();
    // Both libraries are indexed now and order decides again: "r" gives R of the first library
    // although the second holds the exact spelling, so case carries no weight in this lookup.
    EXPECT_EQ(FindComponentByIndexedName("r"), r);
}

TEST_F(ComponentLibraryTest, MarksOfDefinitionsInUseAndOfTheWizards) {
    ComponentLibrary* library = ComponentLibraryAt(AddLibrary(Path("marks.cmp").c_str()));
    ComponentDef* used = Define(library, "R", kTypeResistor, "Resistor");
    ComponentDef* unused = Define(library, "C", kTypeCapacitor, "Capacitor");
    ComponentDef outside;  // a compiler's own copy: no library's
    // A mark left over from an earlier pass. No placed part uses this definition, so the mark can
    // only disappear if MarkDefinitionsInUse clears the old marks before it sets new ones.
    unused->mask |= kDefWrittenMark;
    for (ComponentDef* d : {used, unused, ComponentNotFound()}) {
        d->workMark = 3;
        d->packageMark = 2;
    }
    {
        CCirDoc circuit;
        // The list is given the address of a local object, so the circuit has to be taken out
        // again before this block ends.
        DocumentList().AddDocument(&circuit);
        // One definition is placed twice, and one belongs to no library; the latter must stay
        // unmarked even though a part uses it.
        for (ComponentDef* d : {used, used, &outside}) {
            SchematicObject* part = circuit.NewSchematicObject();
            part->objectKind = kObjectComponent;
            part->definition = d;
        }
        MarkDefinitionsInUse();
        DocumentList().RemoveDocument(&circuit);
    }
    EXPECT_NE(used->mask & kDefWrittenMark, 0);
    EXPECT_EQ(unused->mask & kDefWrittenMark, 0) << "the marks start clear";
    EXPECT_EQ(outside.mask & kDefWrittenMark, 0);
    ClearWrittenMarks();
    EXPECT_EQ(used->mask & kDefWrittenMark, 0);

    ClearPackageMarks();
    ClearWorkMarks();
    for (ComponentDef* d : {used, unused}) {
        EXPECT_EQ(d->packageMark, 0);
        EXPECT_EQ(d->workMark, 0);
    }
    EXPECT_EQ(ComponentNotFound()->workMark, 0);

    // A missing shape is named, up to the lines asked for.
    Define(library, "X1", kTypeResistor, "Gone");
    Define(library, "X2", kTypeResistor, "Gone too");
    EXPECT_EQ(CollectMissingShapeWarnings(5),
              (std::vector<std::string>{"Warning a Component X1 uses shape Gone which does not exist.",
                                        "Warning a Component X2 uses shape Gone too which does not exist."}));
    // Two definitions lack their shape: a limit of 5 lists both, a limit of 1 stops after the
    // first.
    EXPECT_EQ(CollectMissingShapeWarnings(1).size(), 1u);
}

TEST_F(ComponentLibraryTest, ThePartToPlace) {
    ComponentLibrary* library = ComponentLibraryAt(AddLibrary(Path("place.cmp").c_str()));
    // The order of these definitions matters. The short connector and the one without a shape come
    // first, so a fallback has to pass over both, and Cap stands before Resistor, so the first
    // usable definition differs from the start-up default.
    ComponentDef* jumper = Define(library, "J", kTypeShort, "Resistor");
    ComponentDef* shapeless = Define(library, "Odd", kTypeResistor, "Gone");
    ComponentDef* cap = Define(library, "Cap", kTypeCapacitor, "Capacitor");
    ComponentDef* r = Define(library, "Resistor", kTypeResistor, "Resistor");
    (void)jumper;
    InitRecentLists();

    // Start-up: the most recently used, else RESISTOR, else the first definition.
    struct Start {
        const char* recent;
        ComponentDef* chosen;
    } starts[] = {{nullptr, r}, {"cap", cap}, {"unknown", r}};
    // Each round starts from an emptied list. "cap" finds Cap without regard to case, while
    // "unknown" matches no definition and falls through to Resistor just as an empty list does.
    for (const Start& s : starts) {
        RecentComponents().Clear();
        RecentComponents().Resize(10);
        if (s.recent) RecentComponents().Add(s.recent);
        InitCurrentComponent();
        EXPECT_EQ(CurrentComponent(), s.chosen) << (s.recent ? s.recent : "none");
    }

    // A usable choice is kept; the stand-in and short connectors are replaced
    // by the first definition with a shape.
    SetCurrentComponent(cap);
    ChooseCurrentComponent();
    EXPECT_EQ(CurrentComponent(), cap);
    // Null counts as unusable too. All four end at Cap, the third definition, because J is a short
    // connector and Odd has no shape.
    for (ComponentDef* unusable : {ComponentNotFound(), jumper, shapeless, static_cast<ComponentDef*>(nullptr)}) {
        SetCurrentComponent(unusable);
        ChooseCurrentComponent();
        EXPECT_EQ(CurrentComponent(), cap);
    }

    // What placing a part sees: never the stand-in; a placed part is recorded
    // as the most recently used.
    ComponentCatalogPort& catalog = LibraryComponentCatalog();
    SetCurrentComponent(ComponentNotFound());
    EXPECT_EQ(catalog.CurrentComponent(), nullptr);
    SetCurrentComponent(r);
    EXPECT_EQ(catalog.CurrentComponent(), r);
    catalog.AddRecentComponent(cap);
    catalog.AddRecentComponent(ComponentNotFound());
    EXPECT_STREQ(RecentComponents().Text(0), "Cap");

    // With no definition that has a shape, the first one is drawn with the
    // first shape there is.
    FreeAllLibraries();
    ComponentLibrary* bare = ComponentLibraryAt(AddLibrary(Path("bare.cmp").c_str()));
    ComponentDef* lone = Define(bare, "Lone", kTypeResistor, "Gone");
    ChooseCurrentComponent();
    EXPECT_EQ(CurrentComponent(), nullptr) << "no shapes loaded at all";
    // This flag is the only thing that changes between the two calls, and it turns the result from
    // null into Lone. The missing shape "Gone" is then replaced by a link to Resistor.
    shapes_.loaded = true;
    ChooseCurrentComponent();
    EXPECT_EQ(CurrentComponent(), lone);
    EXPECT_EQ(lone->shapeLink, shapes_.Find("Resistor"));
    shapes_.loaded = false;
    FreeRecentLists();
}

TEST_F(ComponentLibraryTest, GroupTree) {
    ComponentLibrary library;
    // New ids fill the first gap.
    for (int id : {0, 1, 3}) library.root.AddChildGroup(false, -1)->id = static_cast<int16_t>(id);
    // With true the group gets an id and a default name by itself; the second argument is the
    // position among the children, where -1 appends. Ids 0, 1 and 3 are taken, so the new one is
    // 2.
    ComponentGroup* fresh = library.root.AddChildGroup(true, 1);
    EXPECT_EQ(fresh->id, 2);
    EXPECT_EQ(fresh->name, "New Group");
    EXPECT_EQ(library.root.children[1].get(), fresh);
    // The root counts itself: one root, three groups with ids set by hand and the new one make 5.
    EXPECT_EQ(library.root.CountGroups(), 5);

    // Import, then amp1: both made; with an "import" group only amp1 is.
    ComponentLibrary a;
    // The path given has its levels separated by newlines, while GroupPathText joins them with
    // backslashes. The innermost group is returned.
    ComponentGroup* amp = FindOrCreateGroupPath(&a, "Import\namp1");
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->GroupPathText("R1"), "Import\\amp1\\R1");
    EXPECT_EQ(a.root.CountGroups(), 3);
    ComponentLibrary b;
    b.root.AddChildGroup(true, -1)->name = "import";
    FindOrCreateGroupPath(&b, "Import\namp1");
    // Root, import and amp1 make 3. The existing group was matched without case; a second "Import"
    // would have made 4.
    EXPECT_EQ(b.root.CountGroups(), 3);
    EXPECT_EQ(b.root.children.size(), 1u);
    // A group found anywhere below (without case), else a new child with a new id.
    EXPECT_EQ(FindOrAddChildGroup(&b.root, "AMP1"), b.root.children[0]->children[0].get());
    ComponentGroup* filters = FindOrAddChildGroup(&b.root, "Filters");
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->parent, &b.root);
    EXPECT_EQ(filters->name, "Filters");
    // Ids are unique over the whole tree, not just among siblings: import holds 0 and its child
    // amp1 holds 1, so the next free id is 2.
    EXPECT_EQ(filters->id, 2);

    // Groups nest at most twelve deep.
    ComponentGroup* g = &library.root;
    for (int level = 0; level < kMaxGroupLevel; ++level) g = g->AddChildGroup(true, -1);
    // At the limit the call returns null instead of a group, so callers have to test the result
    // before using it.
    EXPECT_EQ(g->AddChildGroup(true, -1), nullptr);

    // Deleting a group takes its subgroups and everything filed under them.
    ComponentLibrary* filed = ComponentLibraryAt(AddLibrary(Path("d.cmp").c_str()));
    ComponentGroup* analog = FindOrCreateGroupPath(filed, "Analog\nPassive");
    ComponentGroup* digital = FindOrCreateGroupPath(filed, "Digital");
    Define(filed, "R", kTypeResistor, "Resistor")->groupId = analog->id;
    Define(filed, "G", kTypeAnd, "Resistor")->groupId = digital->id;
    Define(filed, "T", kTypeResistor, "Resistor")->groupId = analog->parent->id;
    // The index is built before the deletion, so the lookup of "r" further down also shows that no
    // index entry still leads to the deleted R.
    filed->BuildNameIndex();
    // Analog goes together with Passive, taking T and R with them. Only G under Digital remains,
    // and the tree is down to the root and Digital. From here on the test uses only the digital
    // pointer.
    DeleteGroup(filed, analog->parent);
    EXPECT_EQ(filed->Count(), 1);
    EXPECT_EQ(FindComponentByName("r"), nullptr);
    EXPECT_EQ(filed->root.CountGroups(), 2);
    EXPECT_EQ(LibraryOfGroup(digital), filed);
    // Definitions marked for purging go when the library says it has any.
    filed->First()->mask |= kDefPurgeMark;
    // The mark alone is not enough: with purgeFlag unset the call removes nothing. Code that marks
    // a definition has to set the flag of its library as well.
    PurgeMarkedDefinitions(filed);
    EXPECT_EQ(filed->Count(), 1);
    filed->purgeFlag = true;
    PurgeMarkedDefinitions(filed);
    EXPECT_EQ(filed->Count(), 0);

    // Every definition in the root: the root counts them all.
    ComponentLibrary* counted = ComponentLibraryAt(AddLibrary(Path("c.cmp").c_str()));
    // A groupId of -1 files a definition directly in the root. There are no subgroups here, so the
    // root's own count and its total over the tree agree.
    for (const char* name : {"A", "B", "C"}) Define(counted, name, kTypeResistor, "Resistor")->groupId = -1;
    CountPartsPerGroup();
    EXPECT_EQ(counted->root.partCount, 3);
    EXPECT_EQ(counted->root.TotalParts(), 3);
}

TEST_F(ComponentLibraryTest, StartUpLoadsTheShippedLibrary) {
    // The program directory holds no library: the one along the library path is found.
    SetPathSetting(kPathLibrary, TW_SOURCE_DIR "/data/library");
    // Registering only puts the default library on the list; LoadAllLibraries then reads it and
    // settles which path is used.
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
    // Loading also resolves the shape name to the shape itself, and the lookup works for a name
    // typed in lower case.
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
    // A file that cannot be loaded is dropped from the list without making the whole load fail.
    // The shipped library moves from index 1 to 0, so indexes taken before a load may no longer
    // fit after it.
    ASSERT_EQ(ComponentLibraryCount(), 1);
    EXPECT_NE(FindComponentByName("Opamp"), nullptr);

    // Without any library the default one is tried once, and said so once.
    FreeAllLibraries();
    int reports = 0;
    ScopedTestReporter reporter([&](const MessageRequest&) { return ++reports, 0; });
    RegisterDefaultComponentLibrary();
    // The non-zero result tells the caller that the message has already been shown, which is why
    // the reporter counts exactly one.
    EXPECT_EQ(LoadAllLibraries(), kResultShown);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(ComponentLibraryCount(), 0);
}

TEST_F(ComponentLibraryTest, ExitSavesTheChangedLibrariesAndFreesAll) {
    // Two copies of the shipped library; the user changed one of them.
    const std::string bytes = twtest::ReadWholeFile(TW_SOURCE_DIR "/data/library/Demo.cmp");
    for (const char* name : {"changed.cmp", "kept.cmp"}) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the load. Binary mode keeps line endings as they are.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        AddLibrary(Path(name).c_str());
    }
    ASSERT_EQ(LoadAllLibraries(), 0);
    ASSERT_EQ(ComponentLibraryCount(), 2);
    ComponentLibraryAt(0)->modified = true;
    // The inode number reveals a rewrite even when the content stays the same, because the changed
    // library is saved as a new file. A missing file yields 0, which would also differ from the
    // old number, so the size check at the end confirms that the file is still there.
    auto inode = [&](const char* name) {
        struct stat st{};
        return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t changed = inode("changed.cmp");
    const ino_t kept = inode("kept.cmp");

    StartupRegistry steps;
    RegisterComponentLibraryStartup(steps);
    steps.Run(StartupPhase::kShutdown);
    EXPECT_EQ(ComponentLibraryCount(), 0) << "the libraries are freed at exit";
    EXPECT_NE(inode("changed.cmp"), changed) << "the changed library is written again";
    EXPECT_EQ(inode("kept.cmp"), kept) << "an unchanged library is left alone";
    EXPECT_NE(twtest::ReadWholeFile(Path("changed.cmp")).size(), 0u);
}

TEST_F(ComponentLibraryTest, SettingsListTheLibrariesTheUserAdded) {
    char demo[kPathSize];
    MakeProgramPath(demo, kDefaultComponentLibrary);
    AddLibrary(demo);
    AddLibrary(Path("mine.cmp").c_str());
    // The default library in the program directory and the import library are listed among the
    // user's own, at indexes 0 and 2, and both are left out of the settings. The keys are still
    // numbered without gaps: indexes 1 and 3 become File1 and File2.
    AddLibrary(Path(kImportComponentLibrary).c_str());
    AddLibrary(Path("theirs.cmp").c_str());
    const std::string path = Path("tarn.dat");
    {
        SectionFile out;
        ASSERT_EQ(0, out.CreateText(path.c_str()));
        out.WriteSectionHeader("Component Files");
        // The same function writes or reads, depending on how the section file was opened.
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
    // The section header has to be consumed first, since SerializeComponentFiles expects to start
    // at the keys. Reading only lists the paths; the files named here were never created.
    in.ReadLine(header, sizeof header);
    SerializeComponentFiles(in);
    in.Close();
    ASSERT_EQ(ComponentLibraryCount(), 2);
    EXPECT_EQ(ComponentLibraryAt(1)->path, Path("theirs.cmp"));

    // A bare name written by hand is the library folder's file.
    SetPathSetting(kPathLibrary, dir_.c_str());
    FreeAllLibraries();
    {
        SectionFile hand;
        ASSERT_EQ(0, hand.CreateText(path.c_str()));
        hand.WriteSectionHeader("Component Files");
        hand.WriteKey("File1", "byhand.cmp");
        // A key with an empty value adds no library, so the count below is 1.
        hand.WriteKey("File2", "");
        hand.Close();
    }
    ASSERT_EQ(0, in.OpenText(path.c_str()));
    in.ReadLine(header, sizeof header);
    SerializeComponentFiles(in);
    in.Close();
    ASSERT_EQ(ComponentLibraryCount(), 1);
    EXPECT_EQ(ComponentLibraryAt(0)->path, Path("byhand.cmp"));
    SetPathSetting(kPathLibrary, "");
}

}  // namespace
