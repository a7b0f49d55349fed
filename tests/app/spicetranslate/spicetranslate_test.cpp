// File > Translate > Schematic to SPICE Text File on the shipped schematics:
// the dialog's choices, the netlist it writes and shows, and that the
// program's own reader takes every netlist back. spice_roundtrip.py runs the
// netlists against the schematics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/compose.h"
#include "compiler/compiled.h"
#include "compiler/driver.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/edit.h"
#include "document/ui/docopen.h"
#include "library/component_library.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/spicenetlist.h"
#include "text/spicetranslatedlg.h"

namespace {

// Drives the translation command through its dialog without a user and inspects the files,
// messages and documents it leaves behind. Open copies an example into the temporary home,
// Translate runs the command while a callback works the dialog's controls, and stt_Read fetches
// the resulting text for searching. Messages from the program collect in shown_ and are answered
// with answer_, which a test may change while a dialog is running. The dialog's choices live in
// process-wide settings that survive from one translation to the next within a test, so callbacks
// must allow for what an earlier OK left; the fixture resets them around each test.
[[maybe_unused]] const bool stt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

namespace ids = spicetranslatedlg;

// Returns the whole file with every carriage return removed, so "A\r\nB" becomes "A\nB" and a
// search for "\n.TRAN" works whichever line ending was written. A file that cannot be opened gives
// an empty string, the same as an empty file.
std::string stt_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

class SpiceTranslateTest : public ::testing::Test {
protected:
    // Composing runs once for the suite, while the application object is started and ended for
    // each test.
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        SetPathSetting(kPathData, home_.c_str());
        // These settings are global to the process, so choices kept by an earlier test would
        // otherwise become the dialog's opening state here. TearDown resets them again for
        // whatever runs next.
        text::SpiceTranslation() = text::SpiceTranslationSettings{};
        reporter_ = std::make_unique<ScopedTestReporter>([this](const MessageRequest& request) {
            // A message with its own text is recorded by that text, such as "%EMissing Subckt
            // Name"; one without is recorded by its code in decimal. Tests can therefore compare
            // either kind as a string.
            shown_.push_back(request.format() && *request.format() ? request.format()
                                                                   : std::to_string(request.code()));
            // Read through this at the moment a message arrives, so a value assigned inside a
            // dialog callback already applies to the next question.
            return answer_;
        });
    }
    void TearDown() override {
        // The reporter was installed last and goes first, so messages from the shut-down below no
        // longer reach shown_.
        reporter_.reset();
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
        text::SpiceTranslation() = text::SpiceTranslationSettings{};
    }
    CCirDoc* Open(const char* example) {
        const std::string path = home_.File(example);
        // Working on a copy keeps the files a translation writes beside its circuit out of the
        // shipped examples.
        EXPECT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/" + std::string(example) + "' '" + path + "'").c_str()), 0);
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        EXPECT_NE(doc, nullptr) << result;
        return doc;
    }
    // Runs the command; `user` plays the dialog and returns the button.
    int Translate(CCirDoc* doc, const std::function<int(text::CSpiceTranslateDlg&)>& user) {
        // The callback runs in place of the modal loop, and its return value stands for the button
        // that closed the dialog. Any other modal request during the command is answered OK, so
        // the test never waits for a person.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* dialog = dynamic_cast<text::CSpiceTranslateDlg*>(&r);
            return dialog ? user(*dialog) : static_cast<int>(platform::dlgid::Ok);
        });
        return text::TranslateToSpice(doc, nullptr);
    }

    twtest::TempDir home_{"tw_spicetranslate"};
    CSimulatorApp app_;
    std::vector<std::string> shown_;
    int answer_ = platform::dlgid::Yes;
    // Made after the program's start-up, which installs its own reporter.
    std::unique_ptr<ScopedTestReporter> reporter_;
};

TEST_F(SpiceTranslateTest, TheShippedSchematicsTranslateAndReadBack) {
    // Where the round trip asks for them, else beside the test's circuits.
    const char* asked = std::getenv("TW_NETLIST_DIR");
    // An unset and an empty TW_NETLIST_DIR are treated alike; both fall back to the temporary
    // home, whereas a folder named there keeps the netlists after the test.
    const std::string folder = asked && asked[0] ? asked : home_.File("netlists");
    std::filesystem::create_directories(folder);
    struct Case {
        const char* circuit;
        int radio;
        const char* tag;
    } cases[] = {
        {"amp.cir", ids::RadioPSpice, "pspice"},          {"amp.cir", ids::Radio3, "spice3"},
        {"rc-filter.cir", ids::RadioPSpice, "pspice"},    {"rc-filter.cir", ids::Radio3, "spice3"},
        {"transistor-amp.cir", ids::RadioPSpice, "pspice"}, {"transistor-amp.cir", ids::Radio3, "spice3"},
        {"led-meter.cir", ids::RadioPSpice, "pspice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.circuit) + " " + c.tag);
        CCirDoc* doc = Open(c.circuit);
        ASSERT_NE(doc, nullptr);
        std::string base = c.circuit;
        base = base.substr(0, base.rfind('.'));
        const std::string out = folder + "/" + base + "-" + c.tag + ".ckt";
        // The folder may hold netlists from an earlier run. Without this, a translation that wrote
        // nothing could pass on the old file.
        std::filesystem::remove(out);
        const int result = Translate(doc, [&](text::CSpiceTranslateDlg& d) {
            d.UserClick(c.radio);
            // A click flips the box, and OK keeps choices for the next opening. AC starts off in
            // the first case but is already on in the later ones, where an unconditional click
            // would turn it off.
            if (!d.GetCheck(ids::Ac)) d.UserClick(ids::Ac);
            d.UserSetText(ids::FileEdit, out);
            d.PressButton(platform::dlgid::Ok);
            return d.Result();
        });
        EXPECT_EQ(result, 0);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty vector. The same form recurs below.
        EXPECT_TRUE(shown_.empty()) << shown_.front();
        const std::string netlist = stt_Read(out);
        ASSERT_FALSE(netlist.empty());
        // SPICE3 takes the title for the circuit's name: no path of this machine.
        const std::string title = c.radio == ids::Radio3 ? base : std::string(doc->PathName());
        // With transient and AC both ticked the first line says Multiple, so amp.cir in SPICE3
        // form starts "amp Multiple Analysis". The LED meter gets the same wording although no .AC
        // line follows.
        EXPECT_EQ(netlist.substr(0, netlist.find('\n')), title + " Multiple Analysis");
        EXPECT_NE(netlist.find(std::string("* Converted From Tarnwick Source file to ") +
                               SpiceDialectName(c.radio)),
                  std::string::npos);
        // The leading newline ties the match to the start of a line, so the word inside a comment
        // or a title does not count.
        EXPECT_NE(netlist.find("\n.TRAN"), std::string::npos) << netlist;
        // The meter's display parts are comments; its closed switch is its
        // contact resistance, so the LED's path stays whole; the rest runs.
        if (base == "led-meter") {
            EXPECT_NE(netlist.find("***\n* Error: "), std::string::npos) << netlist;
            EXPECT_EQ(netlist.find(" S1 not supported by SPICE"), std::string::npos) << netlist;
            EXPECT_NE(netlist.find("\nRS1 "), std::string::npos) << netlist;
            EXPECT_NE(netlist.find(" 0.001 ;added by S1\n"), std::string::npos) << netlist;
        }
        // The LED meter has no AC limits to carry over.
        EXPECT_EQ(netlist.find("\n.AC") != std::string::npos, base != "led-meter") << netlist;
        // SPICE3 reads neither .PROBE nor the digital options; it keeps every
        // vector when told so.
        if (c.radio == ids::Radio3) {
            // One search covers both the statement and its place: it has to stand directly before
            // .END, with nothing between.
            EXPECT_NE(netlist.find("\n.SAVE ALL\n.END\n"), std::string::npos) << netlist;
            EXPECT_EQ(netlist.find(".PROBE"), std::string::npos) << netlist;
            EXPECT_EQ(netlist.find(" DIG"), std::string::npos) << netlist;
        } else {
            EXPECT_NE(netlist.find("\n.PROBE\n.END\n"), std::string::npos) << netlist;
        }
        // The SPICE names are the netlist's: the circuit's file saved after
        // the translation holds none.
        const std::string saved = home_.File("saved-" + base + ".cir");
        ASSERT_EQ(SaveCircuitFile(doc, saved.c_str(), 0), 0);
        EXPECT_EQ(stt_Read(saved).find("SPICENAME"), std::string::npos);
        // The netlist is shown, in its dialect; the schematic is not changed.
        CDoc* shown = nullptr;
        // The open documents are searched by path, because the command hands back only a result
        // code and not the document it opened.
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (out == d->PathName()) shown = d;
        ASSERT_NE(shown, nullptr);
        // The control id is compared directly with the document's dialect and is also passed to
        // SpiceDialectName above, so the radio ids and the dialect values must stay the same
        // numbers.
        EXPECT_EQ(static_cast<CCTDoc*>(shown)->dialect, c.radio);
        EXPECT_FALSE(doc->IsModified());
        // The program's own reader compiles it.
        int opened = 0;
        CDoc* deck = OpenFileOfKind(out.c_str(), kDocText, &opened);
        ASSERT_NE(deck, nullptr) << opened;
        EXPECT_EQ(CompileCircuitForTranslation(static_cast<CCTDoc*>(deck), nullptr, kTranslateModels), 0)
            << (shown_.empty() ? "" : shown_.front()) << "\n" << netlist;
        // The circuit and its netlist are closed and the messages cleared, so the next case's
        // check for an empty shown_ sees only its own. The translation settings are deliberately
        // left as they are, which is why the AC box is tested before it is clicked.
        CloseAllDocuments();
        shown_.clear();
    }
}

// Opens the dialog three times on one circuit. The first is worked over and cancelled, the second
// makes similar choices and confirms them, and the third only looks at what was kept.
TEST_F(SpiceTranslateTest, TheDialogKeepsItsChoicesOnlyOnOk) {
    CCirDoc* doc = Open("transistor-amp.cir");
    ASSERT_NE(doc, nullptr);
    std::string ckt = doc->PathName();
    // The proposed file is the circuit's own path with a new extension: transistor-amp.cir gives
    // transistor-amp.CKT in the same folder.
    ckt = ckt.substr(0, ckt.rfind('.')) + ".CKT";
    char library[kPathSize] = "transistor-amp.LIB";
    // The path is completed in place, so the buffer needs the full kPathSize and not just room for
    // the short name.
    CompleteFilePath(library, kPathLibrary);
    const int analysisBoxes[] = {ids::Transient, ids::Ac, ids::Dc, ids::Tf, ids::Sens, ids::Options};
    const int subcktControls[] = {ids::SubcktName, ids::SubcktPins, ids::AddToNomLib};
    int result = Translate(doc, [&](text::CSpiceTranslateDlg& d) -> int {
        EXPECT_EQ(d.GetCheckedRadio(ids::Radio2G, ids::Radio3), ids::RadioPSpice);
        EXPECT_TRUE(d.GetCheck(ids::Transient));
        EXPECT_FALSE(d.GetCheck(ids::Ac));
        EXPECT_TRUE(d.GetCheck(ids::Options));
        EXPECT_TRUE(d.GetCheck(ids::ExpandSubckt));
        EXPECT_EQ(d.GetText(ids::FileEdit), ckt);
        // This one click changes the proposed file from the circuit's folder to the library folder
        // and swaps which group of controls is enabled; the second click further down must undo
        // both.
        d.UserClick(ids::MakeSubckt);
        EXPECT_EQ(d.GetText(ids::FileEdit), library);
        for (int id : analysisBoxes) EXPECT_FALSE(d.IsControlEnabled(id)) << id;
        for (int id : subcktControls) EXPECT_TRUE(d.IsControlEnabled(id)) << id;
        // A subcircuit needs its name; a name the library has asks first.
        d.PressButton(platform::dlgid::Ok);
        // OK was refused, so the dialog stays open and the callback can go on working it.
        EXPECT_FALSE(d.HasEnded());
        EXPECT_EQ(shown_, std::vector<std::string>{"%EMissing Subckt Name"});
        // A precondition: the question about an existing name can only come up if the library
        // really holds a component called Resistor.
        EXPECT_NE(FindComponentByName("Resistor"), nullptr);
        d.UserSetText(ids::SubcktName, "Resistor");
        shown_.clear();
        // No must send the user back to the dialog, where Yes, the fixture's default, would let
        // the name through.
        answer_ = platform::dlgid::No;
        d.PressButton(platform::dlgid::Ok);
        EXPECT_FALSE(d.HasEnded());
        EXPECT_EQ(shown_.size(), 1u);
        // The count check above does not stop the test, so an empty list is turned into npos,
        // which fails here instead of reading a missing element.
        EXPECT_NE(shown_.empty() ? std::string::npos : shown_[0].find("already a component of that name"),
                  std::string::npos);
        d.UserClick(ids::MakeSubckt);
        EXPECT_EQ(d.GetText(ids::FileEdit), ckt);
        for (int id : analysisBoxes) EXPECT_TRUE(d.IsControlEnabled(id)) << id;
        for (int id : subcktControls) EXPECT_FALSE(d.IsControlEnabled(id)) << id;
        // These clicks move three settings away from their defaults, so the checks after Cancel
        // would notice if any of them had been stored.
        d.UserClick(ids::Radio3);
        d.UserClick(ids::Ac);
        d.UserClick(ids::Transient);
        return static_cast<int>(platform::dlgid::Cancel);
    });
    // Cancel also returns 0, so a zero result alone does not show that a netlist was written; the
    // file has to be looked for separately.
    EXPECT_EQ(result, 0);
    // Cancel changed nothing and wrote nothing.
    EXPECT_EQ(text::SpiceTranslation().dialect, kSpiceDialectPSpice);
    EXPECT_EQ(text::SpiceTranslation().analyses, text::kTranslateTransient);
    EXPECT_FALSE(std::filesystem::exists(ckt));
    // OK keeps the choices for the next opening.
    shown_.clear();
    result = Translate(doc, [&](text::CSpiceTranslateDlg& d) {
        // Transient starts on and AC off, since the cancelled round stored nothing. One click on
        // each leaves AC alone, hence the "AC Analysis" title and the absence of .TRAN below.
        d.UserClick(ids::Radio3);
        d.UserClick(ids::Ac);
        d.UserClick(ids::Transient);
        d.PressButton(platform::dlgid::Ok);
        return d.Result();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(shown_.empty());
    const std::string netlist = stt_Read(ckt);
    EXPECT_EQ(netlist.substr(0, netlist.find('\n')), "transistor-amp AC Analysis");
    EXPECT_EQ(netlist.find("\n.TRAN"), std::string::npos);
    Translate(doc, [&](text::CSpiceTranslateDlg& d) {
        EXPECT_EQ(d.GetCheckedRadio(ids::Radio2G, ids::Radio3), ids::Radio3);
        EXPECT_FALSE(d.GetCheck(ids::Transient));
        EXPECT_TRUE(d.GetCheck(ids::Ac));
        return static_cast<int>(platform::dlgid::Cancel);
    });
}

// Points the source V1 at a model name that does not exist and expects an error result, at least
// one message and no output file. The result is nonzero here, unlike a cancelled dialog, which
// returns 0.
TEST_F(SpiceTranslateTest, AMissingModelStopsBeforeAnythingIsWritten) {
    CCirDoc* doc = Open("rc-filter.cir");
    ASSERT_NE(doc, nullptr);
    for (PoolItem* i = doc->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsComponent() && std::string(GetAttributeText(o, kAttrPart)) == "V1") SetAttribute(doc, o, kAttrModel, "NOSUCH");
    }
    const std::string out = home_.File("rc.ckt");
    const int result = Translate(doc, [&](text::CSpiceTranslateDlg& d) {
        d.UserSetText(ids::FileEdit, out);
        d.PressButton(platform::dlgid::Ok);
        return d.Result();
    });
    EXPECT_NE(result, 0);
    EXPECT_FALSE(shown_.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    // The mark has to be cleared on the failing path as well, or the document would still count as
    // being translated.
    EXPECT_FALSE(doc->translating);
}

// Model, part and node names are one name whatever their case: a source
// whose model is written "Sin1", with its statement ".MODEL Sin1", and a
// transistor naming "qn" for ".MODEL QN" translate in every dialect.
TEST_F(SpiceTranslateTest, ModelNamesMatchWithoutCase) {
    for (const int radio : {ids::RadioPSpice, ids::Radio3}) {
        SCOPED_TRACE(radio);
        CCirDoc* doc = Open("transistor-amp.cir");
        ASSERT_NE(doc, nullptr);
        for (PoolItem* i = doc->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (!o->IsComponent()) continue;
            // The text is copied before any change, so the second comparison still sees the
            // original name after the first has set a new one.
            const std::string model = GetAttributeText(o, kAttrModel);
            if (model == "SIN1") SetAttribute(doc, o, kAttrModel, "Sin1");
            if (model == "QN") SetAttribute(doc, o, kAttrModel, "qn");
        }
        const int text = doc->GetTextPageIndex();
        std::string statements = ".MODEL QN NPN (BF=100 IS=1E-14 VAF=100)\r\n.MODEL Sin1 SIN (F=1K A=10M)\r\n";
        SetPageText(doc, text, statements, 0, 0);
        const std::string out = home_.File("case.ckt");
        // Both dialects write to the same name; removing it first keeps the PSpice netlist from
        // being read as the SPICE3 one.
        std::filesystem::remove(out);
        const int result = Translate(doc, [&](text::CSpiceTranslateDlg& d) {
            d.UserClick(radio);
            d.UserSetText(ids::FileEdit, out);
            d.PressButton(platform::dlgid::Ok);
            return d.Result();
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(shown_.empty()) << shown_.front();
        const std::string netlist = stt_Read(out);
        EXPECT_NE(netlist.find("\n.END\n"), std::string::npos) << netlist;
        // Closing drops the edits made in memory, and Open copies the shipped file again for the
        // next dialect.
        CloseAllDocuments();
        shown_.clear();
    }
}

// Make SUBCKT with Add To Nom.lib: the subcircuit file in the library
// folder, listed in NOM.LIB, its component filed under Subckt, and a circuit
// that calls it by name finds it. A run that fails lists nothing.
TEST_F(SpiceTranslateTest, AMadeSubcircuitIsListedAndFound) {
    twtest::ScopedShippedLibrary library(home_);
    SetProgramDirectory(home_.c_str());
    CCirDoc* doc = Open("rc-filter.cir");
    ASSERT_NE(doc, nullptr);
    char nom[kPathSize] = "NOM.LIB";
    CompleteFilePath(nom, kPathLibrary);
    // A snapshot from before the listing. The check further down requires it to remain as the
    // exact beginning of the file, so an entry may only be added at the end.
    const std::string before = stt_Read(nom);
    // Translates the open circuit as a subcircuit called name. The boxes are tested before they
    // are clicked because an earlier OK may have left them ticked. The later call works on the
    // same document, including the edits made to it in between.
    auto make = [&](const char* name) {
        return Translate(doc, [&](text::CSpiceTranslateDlg& d) {
            if (!d.GetCheck(ids::MakeSubckt)) d.UserClick(ids::MakeSubckt);
            d.UserSetText(ids::SubcktName, name);
            d.UserSetText(ids::SubcktPins, "IN, OUT");
            if (!d.GetCheck(ids::AddToNomLib)) d.UserClick(ids::AddToNomLib);
            d.PressButton(platform::dlgid::Ok);
            return d.Result();
        });
    };
    EXPECT_EQ(make("RCF"), 0);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    char made[kPathSize] = "rc-filter.LIB";
    CompleteFilePath(made, kPathLibrary);
    const std::string netlist = stt_Read(made);
    // The pins typed as "IN, OUT" come out separated by blanks, in the same order, and the line
    // ends with a blank that is part of the match.
    EXPECT_NE(netlist.find("\n.SUBCKT RCF IN OUT \n"), std::string::npos) << netlist;
    EXPECT_NE(netlist.find("\n.ENDS RCF\n*\n"), std::string::npos) << netlist;
    // The newline in the pattern matters: ".ENDS RCF" has an S after .END and so does not match.
    EXPECT_EQ(netlist.find(".END\n"), std::string::npos) << netlist;
    const std::string listed = stt_Read(nom);
    EXPECT_EQ(listed.substr(0, before.size()), before);
    // The pattern includes the closing quote, so the entry has to be a quoted path that ends in
    // this file name.
    EXPECT_NE(listed.find("rc-filter.LIB\""), std::string::npos) << listed;
    const ComponentDef* component = FindComponentByName("RCF");
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->type, kTypeSubckt);
    EXPECT_EQ(component->pinCount, 2);

    // A deck that calls the subcircuit by name compiles: the master library finds it.
    const std::string deck = home_.File("calls.ckt");
    // The deck has no .LIB or .INC statement of its own and does not define RCF, so the call on X1
    // can only be resolved from outside it. R9 gives node 2 a resistor to ground.
    std::ofstream(deck) << "calls RCF\nV1 1 0 DC 1\nX1 1 2 RCF\nR9 2 0 1MEG\n.OP\n.END\n";
    int result = 0;
    auto* caller = dynamic_cast<CCTDoc*>(OpenFileOfKind(deck.c_str(), kDocText, &result));
    ASSERT_NE(caller, nullptr) << result;
    EXPECT_EQ(CompileCircuitForTranslation(caller, nullptr, kTranslateModels | kTranslateExpand | kTranslateFull), 0);
    ReleaseCompiledCircuit(caller);
    EXPECT_TRUE(shown_.empty()) << shown_.front();

    // A failed run (its model gone) lists nothing more.
    for (PoolItem* i = doc->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsComponent() && std::string(GetAttributeText(o, kAttrPart)) == "V1") SetAttribute(doc, o, kAttrModel, "NOSUCH");
    }
    // Taken after the successful listing, so the comparison below covers the whole file, the RCF
    // entry included.
    const std::string listedOnce = stt_Read(nom);
    // With Yes as the answer to any question, a declined prompt cannot be the reason the run
    // fails.
    answer_ = platform::dlgid::Yes;
    EXPECT_NE(make("RCG"), 0);
    EXPECT_EQ(stt_Read(nom), listedOnce);
    // TearDown resets the home directory but not the program directory, so the test puts that one
    // back itself.
    SetProgramDirectory("");
}

}  // namespace
