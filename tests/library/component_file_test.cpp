// The component library file: the current version written, read and written
// again byte for byte, the two older generations it translates to with what
// they lose, and files the reader must refuse or mend.
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "core/paths.h"
#include "core/result.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/shapelib.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace {

using libtest::LibraryTest;

// A .CMP built byte by byte: the header, a root group without children, the
// count and whatever records the test appends.
class cft_Bytes {
public:
    cft_Bytes(const char* tag, int32_t version, int32_t count) {
        bytes_.append(tag, 3);
        bytes_ += '\0';
        Long(version);
        std::string name("Tarnwick");
        name.resize(12, '\0');
        bytes_ += name;
        Long(0);
        Text("Component");
        Short(-1);
        Short(0);
        Long(count);
    }
    cft_Bytes& Short(int v) {
        bytes_ += static_cast<char>(v & 0xFF);
        bytes_ += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    cft_Bytes& Long(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    cft_Bytes& Text(const std::string& text) {
        Short(static_cast<int>(text.size()));
        bytes_ += text;
        return *this;
    }
    // A record up to its name (fields 1 to 10) with the given pins at 0,0.
    cft_Bytes& Record(const char* shape, int type, const char* name, int pins, int data1 = 0) {
        Text(shape).Short(type).Short(0).Short(-1).Short(data1).Short(0).Text("");
        for (int i = 0; i < 4; ++i) Short(0);
        Short(pins).Text(name);
        for (int i = 0; i < 4 * pins; ++i) Short(0);
        return *this;
    }
    std::string Write(const std::string& path) const {
        FILE* out = fopen(path.c_str(), "wb");
        if (out) {
            fwrite(bytes_.data(), 1, bytes_.size(), out);
            fclose(out);
        }
        return path;
    }
    std::string bytes_;
};

class ComponentFileTest : public LibraryTest {
protected:
    // A library of the kinds of definition the file treats apart.
    void Fill(ComponentLibrary* library) {
        ComponentGroup* passive = FindOrCreateGroupPath(library, "Analog\nPassive");
        ComponentDef* r = Define(library, "R1", kTypeResistor, "Resistor", {{0, 0}, {6, 0}});
        r->groupId = passive->id;
        r->mask = kDefShowPartName | kDefShowPrimaryAttribute;
        r->SetMemo("Metal film");
        r->cost = 1.5;
        r->power = 0.25;
        r->pins[1].nameX = 5;
        r->pins[1].nameY = -14;
        r->labelOffsets[0] = {12, -14};
        r->labelOffsets[1] = {10, 4};

        ComponentDef* sub = Define(library, "OPSUB", kTypeSubckt, "Box", {{0, 0}, {0, 2}, {4, 1}});
        sub->SetPin(0, 'a', "IN", "in1");
        sub->SetPin(1, 'd', "OUT", nullptr);
        sub->SetPin(2, '?', "A_LONG_PIN_NAME", nullptr);

        ComponentDef* box = Define(library, "AUTOBOX", kTypeMacro, "AutoMacro", {{0, 0}, {4, 6}});
        box->SetPin(0, 'a', "A", nullptr);
        box->SetPin(1, 'a', "B", nullptr);
        box->SetAutoRect(0, 0, 4, 6);

        ComponentDef* sw = Define(library, "SW2", 138, "Animated SPDT Switch", {{0, 0}, {4, 0}, {4, 2}});
        sw->power = 2;

        ComponentDef* np = Define(library, "NP3", kTypeNPort, "Box");
        np->data1 = 3;
        np->FitPinsToType(false);
    }
    ComponentLibrary* Load(const std::string& path, int* result = nullptr) {
        loaded_.push_back(std::make_unique<ComponentLibrary>());
        ComponentLibrary* library = loaded_.back().get();
        library->path = path;
        const int rc = LoadComponentFile(library, path.c_str(), false);
        if (result) *result = rc;
        return library;
    }
    static int Save(ComponentLibrary* library, const std::string& path, int32_t version) {
        library->path = path;
        library->RefreshWritable();
        return SaveComponentFile(library, version);
    }
    std::vector<std::unique_ptr<ComponentLibrary>> loaded_;
};

TEST_F(ComponentFileTest, CurrentVersionRoundTripsByteForByte) {
    ComponentLibrary source;
    Fill(&source);
    ASSERT_EQ(0, Save(&source, Path("a.cmp"), kCmpVersionCurrent));
    int rc = -1;
    ComponentLibrary* back = Load(Path("a.cmp"), &rc);
    ASSERT_EQ(0, rc);
    ASSERT_EQ(0, Save(back, Path("b.cmp"), kCmpVersionCurrent));
    EXPECT_EQ(twtest::ReadWholeFile(Path("a.cmp")), twtest::ReadWholeFile(Path("b.cmp")));
    EXPECT_EQ(back->version, kCmpVersionCurrent);

    // What came back, field by field where the file treats it apart.
    ASSERT_EQ(back->Count(), 5);
    ComponentDef* r = FindInLibrary(back, "r1", nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->shapeLink, shapes_.Find("Resistor"));
    EXPECT_STREQ(r->Memo(), "Metal film");
    EXPECT_EQ(r->cost, 1.5);
    EXPECT_EQ(r->power, 0.25);
    EXPECT_EQ(r->pins[1].nameY, -14);
    EXPECT_EQ(back->root.FindGroupById(r->groupId)->GroupPathText(nullptr), "Analog\\Passive");
    ComponentDef* sub = FindInLibrary(back, "OPSUB", nullptr, false);
    ASSERT_EQ(sub->pinCount, 3);
    EXPECT_STREQ(sub->PinText(0), "AIN");
    EXPECT_STREQ(sub->PinExtraText(0), "in1");
    EXPECT_EQ(sub->PinKind(1), 'd');
    EXPECT_EQ(sub->PinKind(2), '?');
    char name[kPinNameSize];
    EXPECT_STREQ(sub->GetPinName(2, name, sizeof name), "A_LONG_PIN_NAME");
    ComponentDef* box = FindInLibrary(back, "AUTOBOX", nullptr, false);
    EXPECT_TRUE(box->IsAutoMacro());
    EXPECT_EQ(box->autoRect[3], 6);
    EXPECT_EQ(FindInLibrary(back, "NP3", nullptr, false)->pinCount, 6);
}

TEST_F(ComponentFileTest, OlderGenerationsLoseWhatTheyCannotHold) {
    ComponentLibrary source;
    Fill(&source);
    struct Case {
        int32_t version;
        double cost, power;  // of R1 after the trip
    } cases[] = {{kCmpVersionTw6, 0, 0}, {kCmpVersionTw7, 1.5, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_EQ(0, Save(&source, Path("old.cmp"), c.version));
        int rc = -1;
        ComponentLibrary* back = Load(Path("old.cmp"), &rc);
        ASSERT_EQ(0, rc);
        EXPECT_EQ(back->version, c.version);
        ComponentDef* r = FindInLibrary(back, "R1", nullptr, false);
        EXPECT_EQ(r->cost, c.cost);
        EXPECT_EQ(r->power, c.power);
        // Types the older programs do not know become NULL.
        EXPECT_EQ(FindInLibrary(back, "SW2", nullptr, false)->type, kTypeNull);
        EXPECT_EQ(FindInLibrary(back, "NP3", nullptr, false)->type, kTypeNull);
        // The box of an automatic macro is carried by every generation.
        ComponentDef* box = FindInLibrary(back, "AUTOBOX", nullptr, false);
        EXPECT_TRUE(box->IsAutoMacro());
        EXPECT_EQ(box->autoRect[2], 4);
        EXPECT_STREQ(FindInLibrary(back, "OPSUB", nullptr, false)->PinExtraText(0), "in1");
    }
}

TEST_F(ComponentFileTest, ReaderDropsMendsAndRefuses) {
    // A definition of a type outside the table is dropped; the next one stays.
    cft_Bytes dropped("CMP", kCmpVersionCurrent, 2);
    dropped.Record("Resistor", 200, "ALIEN", 0).Long(0).Long(0).Long(0).Long(0);
    dropped.Record("Resistor", kTypeResistor, "R", 2).Long(0).Long(0).Long(0).Long(0);
    int rc = -1;
    ComponentLibrary* back = Load(dropped.Write(Path("dropped.cmp")), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(back->Count(), 1);
    EXPECT_STREQ(back->First()->Name(), "R");

    // The first files of the current generation carried the switch names swapped.
    cft_Bytes swapped("CMP", kCmpVersionFirst8, 1);
    swapped.Record("Animated DPST Switch", 138, "Animated DPST Switch", 0).Long(0).Long(0).Long(0).Long(0);
    back = Load(swapped.Write(Path("swapped.cmp")), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(back->First()->Name(), "Animated SPDT Switch");
    EXPECT_EQ(back->First()->shapeLink, shapes_.Find("Animated SPDT Switch"));

    // An N_PORT stored without its port count has two ports.
    cft_Bytes ports("CMP", kCmpVersionCurrent, 1);
    ports.Record("Box", kTypeNPort, "NP", 4, 0).Long(0).Long(0).Long(0).Long(0);
    back = Load(ports.Write(Path("ports.cmp")), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(back->First()->data1, 2);

    // A named pin is its kind letter and name: "aIN" with the length 3.
    cft_Bytes pin("CMP", kCmpVersionCurrent, 1);
    pin.Record("Box", kTypeSubckt, "SUB", 1).Short(3);
    pin.bytes_ += "aIN";
    pin.Long(0).Long(0).Long(0).Long(0);
    back = Load(pin.Write(Path("pin.cmp")), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(back->First()->PinText(0), "aIN");

    struct Refused {
        std::string bytes;
        int result;
    } refused[] = {
        {cft_Bytes("SHP", kCmpVersionCurrent, 0).bytes_, kMsgNotComponentFile},
        // A negative count would load as an empty library.
        {cft_Bytes("CMP", kCmpVersionCurrent, -1).bytes_, kResultBadFormat},
        {cft_Bytes("CMP", 0x60000, 0).bytes_, kMsgCantReadVersion},
        // Cut inside its only record: nothing of it is kept.
        {cft_Bytes("CMP", kCmpVersionCurrent, 1).Text("Resistor").Short(2).bytes_, kResultBadFormat},
        // A negative pin count.
        {cft_Bytes("CMP", kCmpVersionCurrent, 1).Record("Resistor", 2, "R", -1).bytes_, kResultBadFormat},
    };
    for (const Refused& r : refused) {
        cft_Bytes file("CMP", 0, 0);
        file.bytes_ = r.bytes;
        back = Load(file.Write(Path("refused.cmp")), &rc);
        EXPECT_EQ(rc, r.result);
        EXPECT_EQ(back->Count(), 0);
    }
    Load(Path("missing.cmp"), &rc);
    EXPECT_EQ(rc, kResultNoSuchFile);
}

// Read with reporting, a damaged file names itself and what is wrong: a
// definition that cannot be what it says is left out whole and named, the
// definitions around it load; a file cut short says in which definition it
// ends and loads nothing.
TEST_F(ComponentFileTest, DamageIsReportedWithTheFileAndTheDefinition) {
    std::vector<int> reported;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        reported.push_back(r.code());
        return 0;
    });
    const auto tail = [](cft_Bytes& b) -> cft_Bytes& { return b.Long(0).Long(0).Long(0).Long(0); };
    const auto around = [&](const std::function<void(cft_Bytes&)>& middle) {
        cft_Bytes file("CMP", kCmpVersionCurrent, 3);
        tail(file.Record("Resistor", kTypeResistor, "RA", 2));
        middle(file);
        tail(file.Record("Resistor", kTypeResistor, "RC", 2));
        return file.bytes_;
    };
    const struct {
        const char* what;
        std::string bytes;
        int result;
        std::vector<std::string> loaded;
        std::vector<int> messages;
    } cases[] = {
        {"whole", around([&](cft_Bytes& b) { tail(b.Record("Resistor", kTypeResistor, "RB", 2)); }), 0,
         {"RA", "RB", "RC"}, {}},
        {"unknown type", around([&](cft_Bytes& b) { tail(b.Record("Resistor", 200, "ALIEN", 0)); }), 0,
         {"RA", "RC"}, {kMsgComponentDamaged}},
        {"NUL in its name", around([&](cft_Bytes& b) {
             b.Text("Resistor").Short(kTypeResistor).Short(0).Short(-1).Short(0).Short(0).Text("");
             for (int i = 0; i < 4; ++i) b.Short(0);
             b.Short(2).Text(std::string("R\0B", 3));
             for (int i = 0; i < 8; ++i) b.Short(0);
             tail(b);
         }),
         0, {"RA", "RC"}, {kMsgComponentDamaged}},
        {"cut in the second of three", [&] {
             cft_Bytes file("CMP", kCmpVersionCurrent, 3);
             tail(file.Record("Resistor", kTypeResistor, "RA", 2));
             file.Text("Resistor").Short(2);
             return file.bytes_;
         }(),
         kResultShown, {}, {kMsgComponentFileEnds}},
    };
    for (const auto& c : cases) {
        reported.clear();
        cft_Bytes file("CMP", 0, 0);
        file.bytes_ = c.bytes;
        const std::string path = file.Write(Path("damaged.cmp"));
        loaded_.push_back(std::make_unique<ComponentLibrary>());
        ComponentLibrary* library = loaded_.back().get();
        library->path = path;
        EXPECT_EQ(LoadComponentFile(library, path.c_str(), true), c.result) << c.what;
        std::vector<std::string> names;
        for (ComponentDef* d = library->First(); d; d = d->Next()) names.push_back(d->Name());
        EXPECT_EQ(names, c.loaded) << c.what;
        EXPECT_EQ(reported, c.messages) << c.what;
    }
}

TEST_F(ComponentFileTest, SavingReplacesTheFileKeepingItsModeAndLink) {
    ComponentLibrary source;
    Fill(&source);
    ASSERT_EQ(0, Save(&source, Path("real.cmp"), kCmpVersionCurrent));
    chmod(Path("real.cmp").c_str(), 0640);
    ASSERT_EQ(0, symlink(Path("real.cmp").c_str(), Path("link.cmp").c_str()));
    source.First()->SetMemo("changed");
    source.fileTime = 0;
    ASSERT_EQ(0, Save(&source, Path("link.cmp"), kCmpVersionCurrent));
    struct stat info {};
    ASSERT_EQ(0, lstat(Path("link.cmp").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(0, stat(Path("real.cmp").c_str(), &info));
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int rc = -1;
    EXPECT_STREQ(Load(Path("real.cmp"), &rc)->First()->Memo(), "changed");
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.cmp", "real.cmp"}));
}

TEST_F(ComponentFileTest, AFileChangedOnDiskIsOnlyOverwrittenWhenTheUserSaysSo) {
    ComponentLibrary source;
    Fill(&source);
    ASSERT_EQ(0, Save(&source, Path("shared.cmp"), kCmpVersionCurrent));
    int rc = -1;
    ComponentLibrary* mine = Load(Path("shared.cmp"), &rc);
    ASSERT_EQ(0, rc);
    mine->First()->SetMemo("mine");
    // Someone else writes the file meanwhile.
    const std::string theirs = twtest::ReadWholeFile(Path("shared.cmp"));
    struct utimbuf later {mine->fileTime + 60, mine->fileTime + 60};
    ASSERT_EQ(0, utime(Path("shared.cmp").c_str(), &later));
    for (int answer : {7, 6}) {
        int asked = 0;
        ScopedTestReporter reporter([&](const MessageRequest& request) {
            ++asked;
            EXPECT_EQ(ScopedTestReporter::TextArg(request), mine->path);
            return answer;
        });
        EXPECT_EQ(0, SaveComponentFile(mine, kCmpVersionCurrent));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(twtest::ReadWholeFile(Path("shared.cmp")) == theirs, answer == 7) << answer;
    }
    // Written now: the next save asks nothing.
    ScopedTestReporter silent([](const MessageRequest&) -> int {
        ADD_FAILURE() << "asked again";
        return 7;
    });
    EXPECT_EQ(0, SaveComponentFile(mine, kCmpVersionCurrent));
}

// A library of the oldest generation: no header, shapes by number, and
// beside it the shape file of the same generation with the numbers.
class OldComponentFileTest : public ComponentFileTest {
protected:
    void TearDown() override {
        while (ShapeLibraries().Count()) ShapeLibraries().RemoveShapeLibrary(0);
        ComponentFileTest::TearDown();
    }
    // Shape 1 "Res7", shape 2 "Cap7" and an unnumbered one the table skips.
    std::string WriteShapes(const char* name) {
        cft_Bytes shapes("CMP", 0, 0);
        shapes.bytes_.clear();
        shapes.Short(7).Short(3).Short(3);
        for (auto [number, shape] : {std::pair{1, "Res7"}, {2, "Cap7"}, {0, "Lost"}}) {
            std::string fixed(shape);
            fixed.resize(16, '\0');
            shapes.Short(number);
            shapes.bytes_ += fixed;
            shapes.Long(0).Long(0).Long(10).Long(10).Long(0);
        }
        return shapes.Write(Path(name));
    }
    // Sub-version 8: macros and subcircuits show their pin names. Records name
    // the shapes 2, 0 and 9 and one subcircuit of shape 1 with a named pin.
    std::string WriteComponents(const char* name) {
        cft_Bytes file("CMP", 0, 0);
        file.bytes_.clear();
        file.Short(13).Short(8).Text("Old parts").Short(-1).Short(0);
        file.Short(2).Text("").Text("Palette one");
        file.Short(4);
        auto record = [&](int shape, int type, const char* part, int pins) {
            file.Short(shape).Short(type).Short(0).Short(-1).Short(0).Short(0).Text("");
            for (int i = 0; i < 4; ++i) file.Short(0);
            file.Short(pins).Text(part);
            for (int i = 0; i < 4 * pins; ++i) file.Short(i);
        };
        record(2, kTypeCapacitor, "C7", 2);
        record(0, kTypeResistor, "R0", 2);
        record(9, kTypeResistor, "R9", 2);
        record(1, kTypeSubckt, "SUB7", 1);
        file.Text("aIN");
        return file.Write(Path(name));
    }
};

TEST_F(OldComponentFileTest, ShapesComeByNumberFromTheCompanionShapeFile) {
    WriteShapes("SHAPELIB.LIB");
    int rc = -1;
    ComponentLibrary* old = Load(WriteComponents("COMPLIB.LIB"), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(old->version, 13);
    EXPECT_EQ(old->root.name, "Old parts");
    ASSERT_EQ(ShapeLibraries().Count(), 1);
    ShapeLibrary* shapes = ShapeLibraries().At(0);
    EXPECT_EQ(shapes->path, Path("SHAPELIB.LIB"));
    struct Expect {
        const char* name;
        const char* shape;  // null: no shape of the file
    } expected[] = {{"C7", "Cap7"}, {"R0", nullptr}, {"R9", nullptr}, {"SUB7", "Res7"}};
    const ComponentDef* d = old->First();
    for (const Expect& e : expected) {
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->Name(), e.name);
        if (e.shape) {
            EXPECT_STREQ(d->ShapeName(), e.shape) << e.name;
            ASSERT_NE(d->shapeLink, nullptr) << e.name;
            EXPECT_EQ(d->shapeLink->name, e.shape);
        } else {
            EXPECT_EQ(d->shapeLink, nullptr) << e.name;  // no shape is loaded to stand in
        }
        d = d->Next();
    }
    const ComponentDef* sub = FindInLibrary(old, "SUB7", nullptr, false);
    EXPECT_STREQ(sub->PinText(0), "aIN");
    EXPECT_NE(sub->mask & kDefShowPinText, 0);
    EXPECT_EQ(FindInLibrary(old, "C7", nullptr, false)->mask & kDefShowPinText, 0);

    // Without its shape file (and nobody to ask) the file is not read.
    Load(WriteComponents("COMPNONE.LIB"), &rc);
    EXPECT_EQ(rc, kResultShown);
    Load(WriteComponents("parts.lib"), &rc);
    EXPECT_EQ(rc, kResultShown);
    EXPECT_EQ(ShapeLibraries().Count(), 1);
}

TEST_F(OldComponentFileTest, AnOldLibraryIsUsedOnlyUnderANewNameOfTheCurrentKind) {
    WriteShapes("SHAPELIB.LIB");
    const std::string old = WriteComponents("COMPLIB.LIB");
    AddLibrary(Path("Taken.cmp").c_str());
    // The companion shape file is read already (its own conversion is the
    // shape libraries' and asks its own questions): only the component
    // library's questions come here.
    ASSERT_NE(OpenShapeLibraryForComponents(old.c_str(), false), nullptr);
    struct Case {
        const char* what;
        int answer;                       // to the question
        std::vector<std::string> chosen;  // one name per save dialog; empty: cancelled
        const char* result;               // where the library went; null: removed
    } cases[] = {
        {"the question cancelled", 2, {}, nullptr},
        {"the dialog cancelled", 1, {""}, nullptr},
        {"a name in use, then a free one", 1, {Path("Taken.cmp"), Path("New.cmp")}, "New.cmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        ScopedTestReporter reporter([&](const MessageRequest& r) {
            if (r.code() != kMsgOldFileLoaded) return 0;
            ++asked;
            EXPECT_EQ(ScopedTestReporter::TextArg(r), old);
            return c.answer;
        });
        size_t dialogs = 0;
        std::vector<std::string> titles;
        platform::ScopedModalAnswerer answer([&](platform::ModalRequest& r) {
            auto& dialog = dynamic_cast<platform::FileDialog&>(r);
            titles.push_back(dialog.Title());
            if (dialogs == 0) {
                EXPECT_EQ(dialog.InitialPath(), Path("COMPLIB.cmp"));
            }
            const std::string name = dialogs < c.chosen.size() ? c.chosen[dialogs] : std::string();
            ++dialogs;
            if (name.empty()) return 2;
            dialog.SetPaths({name});
            return 1;
        });
        const int i = AddLibrary(old.c_str());
        const int before = ComponentLibraryCount();
        const int rc = LoadLibraryAt(i);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dialogs, c.chosen.size());
        if (!c.result) {
            EXPECT_EQ(rc, kResultShown);
            EXPECT_EQ(ComponentLibraryCount(), before - 1);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(titles.back(), "File has already been loaded enter a new name");
        ComponentLibrary* library = ComponentLibraryAt(i);
        EXPECT_EQ(library->path, Path(c.result));
        EXPECT_EQ(library->root.name, c.result);
        // Written in the current version; read back, its parts keep their shapes by name.
        ComponentLibrary* back = Load(Path(c.result), nullptr);
        EXPECT_EQ(back->version, kCmpVersionCurrent);
        ASSERT_EQ(back->Count(), 4);
        EXPECT_STREQ(FindInLibrary(back, "C7", nullptr, false)->ShapeName(), "Cap7");
        EXPECT_STREQ(FindInLibrary(back, "SUB7", nullptr, false)->PinText(0), "aIN");
    }
}

TEST(ComponentFileNames, CompanionShapeLibrary) {
    struct Case {
        const char* component;
        const char* shapes;  // null: none belongs to it
    } cases[] = {
        {"/lib/Demo.cmp", "/lib/Demo.shp"},
        {"/lib/OLD.CMP", "/lib/OLD.shp"},
        {"/lib/COMPLIB.LIB", "/lib/SHAPELIB.LIB"},
        {"/lib/complib.dat", "/lib/SHAPElib.dat"},
        {"/lib/parts.lib", nullptr},
    };
    for (const Case& c : cases) {
        char out[kPathSize];
        EXPECT_EQ(CompanionShapeLibraryName(c.component, out, sizeof out), c.shapes ? 0 : kResultShown) << c.component;
        EXPECT_STREQ(out, c.shapes ? c.shapes : "") << c.component;
    }
}

}  // namespace
