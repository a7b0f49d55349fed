// The collector resistor of the shipped common-emitter stage boxed into a
// macro: the circuit with the macro part in its place runs to the same
// operating point, a parameter given to the part reaches the resistor inside
// the macro, a value from a file the macro includes reaches it too, errors in
// the macro's statements name the macro's (or the included) file and line,
// and a macro without the node name of one of its pins does not run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/start.h"
#include "app/compose.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/support.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "document/ui/docopen.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "library/component_library.h"
#include "document/pages.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "schematic/makemacro.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool mrt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

SchematicObject* mrt_Part(CCTDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        const char* part = o->IsComponent() && o->page >= 0 ? GetAttributeText(o, kAttrPart) : nullptr;
        if (part && std::string(part) == name) return o;
    }
    return nullptr;
}

SchematicObject* mrt_OfType(CCTDoc& doc, int type) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsComponent() && o->page >= 0 && o->definition && o->definition->type == type) return o;
    }
    return nullptr;
}

// The collector voltage of Q1 after the operating point; NaN when the run failed.
double mrt_Collector(CCirDoc* doc) {
    if (RunAnalysis(doc, 0) != 0) return std::nan("");
    const int opened = RunOpenAnalysis(doc);
    ExitAnalysis(doc, true);
    if (opened != 0) return std::nan("");
    SchematicObject* q1 = mrt_Part(*doc, "Q1");
    if (!q1 || !q1->pinNodes) return std::nan("");
    const NodeLabel* collector = GetNodeLabel(doc, q1->pinNodes[0]);
    return collector ? collector->storedValue[0] : std::nan("");
}

// Rewrites the macro file: the resistor's value and one more grid text.
void mrt_EditMacro(const std::string& path, const char* value, const char* text, const char* dropName) {
    int code = 0;
    CCirDoc* macro =
        OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code);
    ASSERT_NE(macro, nullptr) << code;
    SchematicObject* r = mrt_OfType(*macro, kTypeResistor);
    ASSERT_NE(r, nullptr);
    if (value) SetAttribute(macro, r, kAttrValue, value);
    if (text) {
        GridTextObject* t = macro->NewGridText();
        ASSERT_NE(t, nullptr);
        SetString(&t->text, text);
        t->page = 0;
        t->x = 200;
        t->y = 200;
    }
    if (dropName) {
        for (PoolItem* i = macro->gridTexts.first; i; i = i->next) {
            auto* t = static_cast<GridTextObject*>(i);
            if (t->text && std::string(t->text) == dropName) SetString(&t->text, "ELSEWHERE");
        }
    }
    ASSERT_EQ(SaveCircuitFile(macro, path.c_str(), kCirVersion801), 0);
    macro->OnCloseDocument();
}

// Replaces the text of the macro's first text page.
void mrt_SetMacroText(const std::string& path, const char* text) {
    int code = 0;
    CCirDoc* macro =
        OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code);
    ASSERT_NE(macro, nullptr) << code;
    int page = 0;
    while (page < macro->PageCount() && macro->PageKind(page) != kPageText) ++page;
    ASSERT_LT(page, macro->PageCount());
    StoreTextPageText(macro, page, text);
    ASSERT_EQ(SaveCircuitFile(macro, path.c_str(), kCirVersion801), 0);
    macro->OnCloseDocument();
}

// Moves the macro's text `name` (a new one when it has none) onto the node its
// text `onto` names.
void mrt_MoveMacroText(const std::string& path, const std::string& name, const std::string& onto) {
    int code = 0;
    CCirDoc* macro =
        OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code);
    ASSERT_NE(macro, nullptr) << code;
    GridTextObject* moved = nullptr;
    GridTextObject* target = nullptr;
    for (PoolItem* i = macro->gridTexts.first; i; i = i->next) {
        auto* t = static_cast<GridTextObject*>(i);
        if (t->text && name == t->text) moved = t;
        if (t->text && onto == t->text) target = t;
    }
    ASSERT_TRUE(target);
    if (!moved) {
        // A new text, on that node.
        moved = macro->NewGridText();
        ASSERT_NE(moved, nullptr);
        SetString(&moved->text, name.c_str());
        moved->page = target->page;
        moved->UpdateNodeNameFlag();
    }
    moved->x = target->x;
    moved->y = target->y;
    ASSERT_EQ(SaveCircuitFile(macro, path.c_str(), kCirVersion801), 0);
    macro->OnCloseDocument();
}

// Places a Ground part in the macro with its pin on the node its text `name` names.
void mrt_GroundMacroNode(const std::string& path, const std::string& name) {
    int code = 0;
    CCirDoc* macro =
        OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code);
    ASSERT_NE(macro, nullptr) << code;
    GridTextObject* node = nullptr;
    for (PoolItem* i = macro->gridTexts.first; i; i = i->next) {
        auto* t = static_cast<GridTextObject*>(i);
        if (t->text && name == t->text) node = t;
    }
    ASSERT_NE(node, nullptr);
    ComponentDef* chosen = CurrentComponent();
    SetCurrentComponent(FindComponentByName("Ground"));
    SchematicObject* ground = PlaceNewPart(macro, SchPoint{node->x, node->y});
    SetCurrentComponent(chosen);
    ASSERT_NE(ground, nullptr);
    ASSERT_EQ(ground->definition->type, kTypeGround);
    const SchPoint pin = GetPinPosition(ground, 0);
    const int dx = node->x - pin.x, dy = node->y - pin.y;
    ground->x1 += dx, ground->x2 += dx, ground->y1 += dy, ground->y2 += dy;
    ASSERT_EQ(GetPinPosition(ground, 0).x, node->x);
    ASSERT_EQ(GetPinPosition(ground, 0).y, node->y);
    ASSERT_EQ(SaveCircuitFile(macro, path.c_str(), kCirVersion801), 0);
    macro->OnCloseDocument();
}

TEST(MacroRun, AMacroMadeFromPartOfACircuitRunsLikeTheOriginal) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_macrorun");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    // Macro.cmp is written beside the program: here, in the test's folder.
    const std::string program = ProgramDirectory();
    SetProgramDirectory(home.c_str());
    const std::string library = GetPathSetting(kPathLibrary) ? GetPathSetting(kPathLibrary) : "";
    SetPathSetting(kPathLibrary,
                   (library.empty() ? std::string(home.c_str()) : library + ";" + std::string(home.c_str())).c_str());
    const std::string path = home.File("transistor-amp.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/transistor-amp.cir' '" + path + "'").c_str()), 0);
    SetPathSetting(kPathData, home.c_str());
    {
        std::string shown;
        platform::ScopedModalAnswerer answerer([&shown](platform::ModalRequest& request) {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request))
                shown += box->GetText(kMsgBoxText) + "\n" + box->RowListText() + "\n";
            return platform::dlgid::Ok;
        });
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc, nullptr) << result;
        const double original = mrt_Collector(doc);
        ASSERT_NEAR(original, 6.80, 0.01);

        // RC stands upright: the box runs along it, its pins on the top and bottom sides.
        SchematicObject* rc = mrt_Part(*doc, "RC");
        ASSERT_NE(rc, nullptr);
        const SchPoint a = GetPinPosition(rc, 0), b = GetPinPosition(rc, 1);
        ASSERT_EQ(a.x, b.x);
        doc->selectBox = {a.x - 3, std::min(a.y, b.y), a.x + 3, std::max(a.y, b.y)};
        rc->state |= kObjectSelected;
        ASSERT_EQ(MakeMacro(doc, home.File("RC").c_str(), nullptr), 0);
        // The supply carries a global name (the macro uses it further on).
        {
            SchematicObject* v1 = mrt_Part(*doc, "V1");
            ASSERT_NE(v1, nullptr);
            const SchPoint at = GetPinPosition(v1, 0);
            GridTextObject* global = doc->NewGridText();
            ASSERT_NE(global, nullptr);
            SetString(&global->text, "$G_TIED");
            global->page = 0;
            global->x = at.x;
            global->y = at.y;
            global->UpdateNodeNameFlag();
            doc->needsNumbering = 1;
        }
        // The editor numbers the changed circuit before anything runs it.
        ASSERT_EQ(RenumberNodesIfChanged(doc, 0), 0);
        ASSERT_EQ(mrt_Part(*doc, "RC"), nullptr);
        SchematicObject* macroPart = mrt_OfType(*doc, kTypeMacro);
        ASSERT_NE(macroPart, nullptr);
        EXPECT_NEAR(mrt_Collector(doc), original, 1e-6);
        // An edit after the run numbers the drawing again; the macro still runs.
        doc->needsNumbering = 1;
        ASSERT_EQ(RenumberNodesIfChanged(doc, 0), 0);
        EXPECT_NEAR(mrt_Collector(doc), original, 1e-6) << LastMessageText();
        EXPECT_NEAR(mrt_Collector(doc), original, 1e-6) << LastMessageText();

        // RVAL declared with 4.7K as its default; the part gives half of it.
        const std::string macroPath = home.File("RC.MAC");
        mrt_EditMacro(macroPath, "RVAL", ".PARAMETERS(RVAL=4.7K)", nullptr);
        EXPECT_NEAR(mrt_Collector(doc), original, 1e-6);
        SetAttribute(doc, macroPart, (std::string(kParamPrefix) + "RVAL").c_str(), "2.35K");
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01);

        // Each scope names its file and instance for messages; a compile for
        // the digital paths leaves the macro part as it is.
        const char* partName = GetAttributeText(macroPart, kAttrPart);
        ASSERT_EQ(RunCircuitCompiler(doc, 1), 0) << LastMessageText();
        ASSERT_EQ(doc->sourceFiles.size(), 3u);
        EXPECT_EQ(doc->sourceFiles[2].fileName, macroPath);
        EXPECT_EQ(doc->sourceFiles[2].instanceName, partName);
        EXPECT_EQ(doc->sourceFiles[2].caller, macroPart);
        EXPECT_EQ(doc->sourceFiles[1].fileName, "") << "the circuit's own messages name no file";
        ASSERT_EQ(RunCircuitCompiler(doc, 0), 0) << LastMessageText();
        EXPECT_EQ(doc->sourceFiles.size(), 2u);

        // A compile that keeps texts as written records the parameters on the part, hidden.
        GetDefineTable(doc)->textPreserving = true;
        const int preserved = RunCircuitCompiler(doc, 1);
        GetDefineTable(doc)->textPreserving = false;
        ASSERT_EQ(preserved, 0) << LastMessageText();
        const PartAttribute* declared = FindAttribute(macroPart, "$.P RVAL");
        const PartAttribute* actual = FindAttribute(macroPart, "$XP RVAL");
        ASSERT_TRUE(declared && actual);
        EXPECT_STREQ(declared->Value(), "4.7K");
        EXPECT_STREQ(actual->Value(), "2.35K");
        EXPECT_TRUE((declared->flags & kAttrTemporary) && (actual->flags & kAttrTemporary));
        // Saved while they are still there, the file holds neither.
        const std::string keptPath = home.File("kept-texts.cir");
        ASSERT_EQ(SaveCircuitFile(doc, keptPath.c_str(), kCirVersion801), 0);
        const std::string saved = twtest::ReadWholeFile(keptPath);
        EXPECT_NE(saved.find("RVAL"), std::string::npos);
        EXPECT_EQ(saved.find("$.P"), std::string::npos);
        EXPECT_EQ(saved.find("$XP"), std::string::npos);
        RemoveTemporaryAttributes(macroPart);

        // A text placed on the schematic after a run is the user's: the next
        // run, which lets go of what the last one added, keeps it.
        GridTextObject* placed = doc->NewGridText();
        ASSERT_NE(placed, nullptr);
        SetString(&placed->text, ".DEFINE PLACEDAFTERRUN 1");
        placed->page = 0;
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << LastMessageText();
        bool kept = false;
        for (PoolItem* i = doc->gridTexts.first; i; i = i->next)
            kept = kept || (i == placed && i->type >= 0 && std::string(placed->text) == ".DEFINE PLACEDAFTERRUN 1");
        EXPECT_TRUE(kept);
        EXPECT_NE(FindDefineByName(doc, "PLACEDAFTERRUN"), nullptr);

        // FILE may name the macro through a define in the circuit's text.
        const std::string file = GetAttributeText(macroPart, kAttrFile);
        int textPage = 0;
        while (textPage < doc->PageCount() && doc->PageKind(textPage) != kPageText) ++textPage;
        ASSERT_LT(textPage, doc->PageCount());
        char* pageText = CopyTextPageText(doc, textPage);
        const std::string circuitText = pageText ? pageText : "";
        FreeString(&pageText);
        StoreTextPageText(doc, textPage, (circuitText + "\n.DEFINE WHICHMACRO " + file + "\n").c_str());
        SetAttribute(doc, macroPart, kAttrFile, "WHICHMACRO");
        shown.clear();
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << shown;
        SetAttribute(doc, macroPart, kAttrFile, file.c_str());
        StoreTextPageText(doc, textPage, circuitText.c_str());

        // The value from a file the macro includes, found beside the macro.
        home.Write("rc.inc", "* the collector resistor\n.DEFINE RINC 2.35K\n");
        mrt_EditMacro(macroPath, "RINC", ".INCLUDE \"rc.inc\"", nullptr);
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01);
        // The file is the one named as written, not one whose name is its capitals.
        home.Write("RC.INC", ".DEFINE RINC 1K\n");
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << shown;
        ASSERT_EQ(std::remove(home.File("RC.INC").c_str()), 0);

        // A bad statement on the third line of the included file, then on the
        // second line of the macro's own text: each message names that file and line.
        home.Write("rc.inc", "* the collector resistor\n.DEFINE RINC 2.35K\n.PARAMETERS RX\n");
        EXPECT_TRUE(std::isnan(mrt_Collector(doc)));
        EXPECT_EQ(std::string(LastMessageText()), "%EBad '.PARAMETERS RX'.");
        EXPECT_NE(shown.find("File:\t" + home.File("rc.inc")), std::string::npos) << shown;
        EXPECT_NE(shown.find("Line:\t3"), std::string::npos) << shown;
        home.Write("rc.inc", ".DEFINE RINC 2.35K\n");
        mrt_SetMacroText(macroPath, "* values\n.PARAMETERS RY\n");
        shown.clear();
        EXPECT_TRUE(std::isnan(mrt_Collector(doc)));
        EXPECT_EQ(std::string(LastMessageText()), "%EBad '.PARAMETERS RY'.");
        EXPECT_NE(shown.find("File:\t" + macroPath), std::string::npos) << shown;
        EXPECT_NE(shown.find("Line:\t2"), std::string::npos) << shown;
        mrt_SetMacroText(macroPath, "");
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01);

        // Both pins on one node inside: the collector joins the supply outside.
        char pin[kPinNameSize];
        const std::string first = macroPart->definition->GetPinName(0, pin, sizeof pin);
        const std::string second = macroPart->definition->GetPinName(1, pin, sizeof pin);
        const std::string keptMacro = twtest::ReadWholeFile(macroPath);
        mrt_MoveMacroText(macroPath, second, first);
        // A translation that expands keeps the two nets as drawn unless it
        // asks for the simulation's node numbering as well.
        const struct {
            int flags;
            bool joined;
        } translations[] = {
            {kTranslateModels | kTranslateExpand, false},
            {kTranslateModels | kTranslateExpand | kTranslateFull, true},
        };
        for (const auto& t : translations) {
            ASSERT_EQ(CompileCircuitForTranslation(doc, nullptr, t.flags), 0) << LastMessageText();
            EXPECT_EQ(doc->sourceFiles.size(), 3u) << t.flags;
            EXPECT_EQ(macroPart->pinNodes[0] == macroPart->pinNodes[1], t.joined) << t.flags;
            ClearCompileArrays(doc, kClearAllCompileArrays);
            ClearRunContext();
        }
        EXPECT_NEAR(mrt_Collector(doc), 12, 1e-6) << LastMessageText() << shown;
        home.Write(macroPath.substr(macroPath.rfind('/') + 1), keptMacro);
        shown.clear();
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << LastMessageText() << shown;

        // An analog and a digital pin on one node inside stay apart outside:
        // the node inside meets the later pin's net alone. The run after
        // numbers the drawing as drawn, without the node the macro added.
        {
            ASSERT_EQ(macroPart->definition->SetPin(1, 'd', second.c_str(), nullptr), 0);
            doc->needsNumbering = 1;
            mrt_MoveMacroText(macroPath, second, first);
            ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText() << shown;
            const int firstNet = macroPart->pinNodes[0], secondNet = macroPart->pinNodes[1];
            EXPECT_NE(firstNet, secondNet);
            const SchematicObject* inside = nullptr;
            for (PoolItem* i = doc->objects.first; i; i = i->next) {
                auto* o = static_cast<SchematicObject*>(i);
                if (o->IsComponent() && o->level >= 2 && o->definition && o->definition->type == kTypeResistor)
                    inside = o;
            }
            ASSERT_TRUE(inside && inside->pinNodes);
            EXPECT_TRUE(inside->pinNodes[0] == secondNet || inside->pinNodes[1] == secondNet);
            EXPECT_TRUE(inside->pinNodes[0] != firstNet && inside->pinNodes[1] != firstNet);
            RunOpenAnalysis(doc);
            ExitAnalysis(doc, true);
            ASSERT_EQ(macroPart->definition->SetPin(1, 'a', second.c_str(), nullptr), 0);
            home.Write(macroPath.substr(macroPath.rfind('/') + 1), keptMacro);
            shown.clear();
            EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << LastMessageText() << shown;
        }

        // A Ground part inside the macro on the node of the pin that meets the
        // collector grounds the collector outside.
        SchematicObject* q1 = mrt_Part(*doc, "Q1");
        ASSERT_TRUE(q1 && q1->pinNodes && macroPart->pinNodes);
        const int collectorPin = macroPart->pinNodes[0] == q1->pinNodes[0] ? 0 : 1;
        ASSERT_EQ(macroPart->pinNodes[collectorPin], q1->pinNodes[0]);
        mrt_GroundMacroNode(macroPath, collectorPin == 0 ? first : second);
        shown.clear();
        // Ground carries no label of its own: the run has to succeed and number the collector 0.
        ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText() << shown;
        const int opened = RunOpenAnalysis(doc);
        ExitAnalysis(doc, true);
        ASSERT_EQ(opened, 0) << LastMessageText() << shown;
        EXPECT_EQ(q1->pinNodes[0], 0) << "the collector is numbered as ground";
        ASSERT_NE(macroPart->pinNodes[1 - collectorPin], 0) << "the other pin keeps its node";
        const NodeLabel* supply = GetNodeLabel(doc, macroPart->pinNodes[1 - collectorPin]);
        ASSERT_NE(supply, nullptr);
        EXPECT_NEAR(supply->storedValue[0], 12, 1e-6) << LastMessageText() << shown;
        home.Write(macroPath.substr(macroPath.rfind('/') + 1), keptMacro);
        EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << LastMessageText() << shown;

        // The global name on the supply outside, put on the collector's node
        // inside the macro: the two are one node, the collector sits at the
        // supply, run after run.
        {
            mrt_MoveMacroText(macroPath, "$G_TIED", collectorPin == 0 ? first : second);
            shown.clear();
            for (int run = 0; run < 2; ++run) {
                EXPECT_NEAR(mrt_Collector(doc), 12, 1e-6) << run << LastMessageText() << shown;
                EXPECT_EQ(q1->pinNodes[0], macroPart->pinNodes[1 - collectorPin]) << run;
            }
            home.Write(macroPath.substr(macroPath.rfind('/') + 1), keptMacro);
            EXPECT_NEAR(mrt_Collector(doc), 12 - (12 - original) / 2, 0.01) << LastMessageText() << shown;
        }

        // A pin whose name no longer names a node inside the macro.
        mrt_EditMacro(macroPath, nullptr, nullptr, first.c_str());
        EXPECT_TRUE(std::isnan(mrt_Collector(doc)));
        EXPECT_EQ(std::string(LastMessageText()), "%EPin '" + first + "' not defined.");
    }
    CloseAllDocuments();
    app.ExitInstance();
    SetProgramDirectory(program.c_str());
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
