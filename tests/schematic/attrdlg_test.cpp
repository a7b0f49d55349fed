// The Attribute dialog: its value and name rules, the row it opens on, the
// part the arrows go to, and the dialog itself on a circuit with a window:
// OK commits the working copy as one "Attribute Change" step, Cancel leaves
// the circuit as it was (also after navigation committed a part), an edited
// library model is handed back to be copied into the circuit, and the dialog
// lays out without overlaps for every kind of lower area.
#include "schematic/attrdlg.h"
#include "schematic/attrfontsheet.h"
#include "shell/ui/fontpage.h"
#include "tests/shell/testfontcatalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/partmodels.h"
#include "document/cirio.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "platform/app.h"
#include "platform/ui/commondlg.h"
#include "platform/keys.h"
#include "core/sectionfile.h"
#include "schematic/attrdlg_change.h"
#include "schematic/attrdlg_inplace.h"
#include "schematic/attrplugins.h"
#include "schematic/curves.h"
#include "schematic/ledcolordlg.h"
#include "schematic/ledcolors.h"
#include "schematic/waveform.h"
#include "schematic/attrdlg_rules.h"
#include "schematic/cirview.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/ui/fonts.h"
#include "shell/ui/mainframe.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"
#include "tests/schematic/shipped_parts.h"
#include "core/preferences.h"
#include "schematic/opampsupplies.h"
#include "schematic/userwaveforms.h"
#include "document/edit.h"
#include "document/nodes.h"
#include "library/component_library.h"

namespace {

// ---- rules -----------------------------------------------------------------------------------

TEST(AttributeRules, TypedValuesAreCoercedByTheirAttribute) {
    // Each row is a type, an attribute, the typed text and what must be kept. A text that passes
    // the check keeps its own spelling ("DOWN" stays "DOWN"). One that fails is replaced by a
    // fixed word of that attribute, as "left" becomes "Up" and "ohms" becomes "Volts".
    struct Case {
        int type, id;
        const char* typed;
        const char* kept;
    } cases[] = {
        {kTypeSpstSwitch, kAttrState, "closed", "closed"},  // case is ignored in the check, kept as typed
        {kTypeSpstSwitch, kAttrState, "shut", "Open"},
        {attrtype::SpdtSwitch, kAttrState, "DOWN", "DOWN"},
        {attrtype::SpdtSwitch, kAttrState, "left", "Up"},
        {kTypeDigitalSwitch, kAttrState, "2", "1"},
        {kTypeSevenSegment, kAttrOnState, "low", "low"},
        {attrtype::Relay, kAttrBidirectional, "maybe", "No"},
        {attrtype::Meter, kAttrScale, "meg", "meg"},
        {attrtype::Meter, kAttrScale, "x", "None"},
        {attrtype::Meter, kAttrAutoscale, "OFF", "OFF"},
        {attrtype::Meter, kAttrAmpsOrVolts, "ohms", "Volts"},
        {attrtype::Nfi, kAttrDerivative, "exact", "Default"},
        {kTypeResistor, kAttrState, "shut", "shut"},  // other types keep the text
        {kTypeResistor, kAttrValue, "1k", "1k"},
    };
    // The failing row is streamed by type, id and typed text, because the line number of the check
    // is the same for each row.
    for (const Case& c : cases)
        EXPECT_EQ(CoerceAttributeValue(c.type, c.id, c.typed), c.kept) << c.type << " " << c.id << " " << c.typed;
}

TEST(AttributeRules, ModelNamesGateLettersAndAttributeNamesAreCleaned) {
    // With `binned` set one dot may stay, the last one: "A.B.C" gives "AB.C". Without it the dot
    // goes too, so "N.1" gives "N1". The last row types 52 letters and keeps 49: the first
    // alphabet of 26 and the second up to W, which is 23 more.
    struct Case {
        const char* typed;
        bool binned;
        const char* kept;
    } models[] = {
        {"  2N 2222 ", false, "2N2222"},
        {"NCH.1", true, "NCH.1"},
        {"A.B.C", true, "AB.C"},
        {"N.1", false, "N1"},
        {"$%*+-/_x!@(", false, "$%*+-/_x"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", false,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVW"},
    };
    for (const auto& c : models) EXPECT_EQ(CleanModelName(c.typed, c.binned), c.kept) << c.typed;
    // A gate is one capital letter. A digit or an empty text falls back to "A", so the result is
    // never empty for these inputs.
    EXPECT_EQ(GateValue("b"), "B");
    EXPECT_EQ(GateValue("9"), "A");
    EXPECT_EQ(GateValue(""), "A");
    // Comma and equals sign are dropped along with the blanks around the name; what is left closes
    // up, so the two halves of "my,na=me" join.
    EXPECT_EQ(CleanAttributeName("  my,na=me "), "myname");
    // Attribute names are cut at 100 characters, a longer limit than the 49 of a model name.
    EXPECT_EQ(CleanAttributeName(std::string(120, 'x')).size(), 100u);
}

// A two-pin definition of the type named as the type, kept in `defs`.
ComponentDef* adt_Def(std::vector<std::unique_ptr<ComponentDef>>* defs, int type) {
    // The definitions are held by unique_ptr, so their addresses stay the same when the vector
    // grows. The parts keep raw pointers to them, and a vector of plain objects would leave those
    // pointers dangling after a reallocation.
    defs->push_back(std::make_unique<ComponentDef>());
    ComponentDef* d = defs->back().get();
    d->type = type;
    // The result of the type lookup is used without a null check, so `type` must be one the
    // component type table knows.
    d->SetName(GetComponentType(type)->name);
    EXPECT_EQ(d->ResizePins(2), 0);
    return d;
}

// A circuit without a window, for the rules that walk its parts.
class AttributeCircuit : public ::testing::Test {
protected:
    ComponentDef* Def(int type) { return adt_Def(&defs_, type); }
    // Makes a new definition for each part, so two resistors never share one, and code that looks
    // for parts of the same type has to compare the types and not the definition pointers. PART is
    // set first and `attrs` follow in the order given; the row numbers expected by the tests count
    // from that, with PART as row 0.
    SchematicObject* Part(CCirDoc* doc, int type, const char* name, std::vector<std::pair<int, const char*>> attrs = {}) {
        SchematicObject* o = doc->NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = Def(type);
        SetAttribute(doc, o, kAttrPart, name);
        for (const auto& [id, value] : attrs) SetAttribute(doc, o, id, value);
        return o;
    }
    // Joins the listed names with a blank after each one, the last included, which is why the
    // expected strings end in a blank.
    static std::string Names(const SchematicObject* part) {
        std::string out;
        for (const PartAttribute* a : ListedAttributes(part)) out += std::string(a->Name()) + " ";
        return out;
    }

    // Declared before `doc_` on purpose of lifetime: members are destroyed in reverse order, so
    // the document and its parts go while the definitions they point to still exist.
    std::vector<std::unique_ptr<ComponentDef>> defs_;
    CCirDoc doc_;
};

TEST_F(AttributeCircuit, UserAttributesAreNamedFreshAndKeptUnique) {
    SchematicObject* r = Part(&doc_, kTypeResistor, "R1", {{kAttrValue, "1k"}});
    PartAttribute* user = SetAttribute(&doc_, r, "USER1", "");
    // USER1 is taken by the attribute just made, so the next free number is 2.
    EXPECT_EQ(NextUserAttributeName(r), "USER2");
    EXPECT_FALSE(IsUserAttribute(r, FindAttribute(r, kAttrPart)));
    EXPECT_FALSE(IsUserAttribute(r, FindAttribute(r, kAttrValue)));
    EXPECT_TRUE(IsUserAttribute(r, user));
    EXPECT_TRUE(CanDeleteAttribute(r, user));
    // A second VALUE is the user's; PACKAGE, POWER and COST never go.
    PartAttribute* twin = NewAttribute(&doc_, r);
    // Assigning by id gives the part a second attribute with the id of VALUE. The id alone
    // therefore doesn't decide whether an attribute is the user's: the first VALUE is not, this
    // one is.
    twin->Assign(kAttrValue, "2k");
    EXPECT_TRUE(IsUserAttribute(r, twin));
    PartAttribute* cost = SetAttribute(&doc_, r, kAttrCost, "1");
    EXPECT_TRUE(IsUserAttribute(r, cost));
    EXPECT_FALSE(CanDeleteAttribute(r, cost));
    // Names alike after an edit: the later one takes the first free number.
    SetAttribute(&doc_, r, "X1", "");
    // Sets up a clash that differs in case. The order is now PART, VALUE, x, VALUE, COST, X1, and
    // an X is added at the end.
    user->SetName("x");
    PartAttribute* x = NewAttribute(&doc_, r);
    x->SetName("X");
    // Going through the list, "x" comes first and keeps its name. The second VALUE becomes VALUE1.
    // The final X clashes with "x", and as X1 is already there it becomes X2.
    EXPECT_TRUE(MakeAttributeNamesUnique(r));
    EXPECT_EQ(Names(r), "PART VALUE x VALUE1 COST X1 X2 ");
    // A second pass finds nothing to rename and says so by returning false, so the result of the
    // call tells whether names were altered.
    EXPECT_FALSE(MakeAttributeNamesUnique(r));
}

TEST_F(AttributeCircuit, TheDialogOpensOnTheRowItsTypeAsksFor) {
    // The attributes after PART give the rows: here VALUE is row 1 and MODEL row 2. In `r` below
    // they stand the same way, yet the dialog opens on VALUE.
    SchematicObject* d = Part(&doc_, kTypeDiode, "D1", {{kAttrValue, ""}, {kAttrModel, "DX"}});
    SchematicObject* r = Part(&doc_, kTypeResistor, "R1", {{kAttrValue, "1k"}, {kAttrModel, ""}});
    SchematicObject* stim = Part(&doc_, kTypeStim, "U1", {{kAttrFormat, "1"}});
    SchematicObject* stimCmd = Part(&doc_, kTypeStim, "U2", {{kAttrFormat, "1"}, {kAttrCommand, "S"}});
    EXPECT_EQ(InitialAttributeRow(d, true), 2);   // MODEL
    EXPECT_EQ(InitialAttributeRow(r, true), 1);   // a resistor's model is optional
    // Minus one means that no row is asked for: this stimulus has no COMMAND. With COMMAND present
    // its row is the answer, counted as PART 0, FORMAT 1, COMMAND 2.
    EXPECT_EQ(InitialAttributeRow(stim, false), -1);
    EXPECT_EQ(InitialAttributeRow(stimCmd, false), 2);
    int id = 0, type = 0;
    // Gives both the attribute that names the part's model and the model type. Type 1 for a diode
    // is the same number the model port below answers to.
    PartModelAttribute(d, &id, &type);
    EXPECT_EQ(id, kAttrModel);
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(IsModelOptional(kTypeResistor));
    EXPECT_FALSE(IsModelOptional(kTypeDiode));
}

TEST_F(AttributeCircuit, ArrowsGoThroughPartsAndTypesWrappingAround) {
    SchematicObject* r1 = Part(&doc_, kTypeResistor, "R1");
    // The ground stands between R1 and R2 in the order of creation, so a step that stopped at
    // grounds would show: Next from R1 has to reach R2.
    Part(&doc_, kTypeGround, "");
    SchematicObject* r2 = Part(&doc_, kTypeResistor, "R2");
    SchematicObject* r3 = Part(&doc_, kTypeResistor, "R3");
    struct Case {
        // The steps are tried from the middle and from both ends of R1, R2, R3. Next from R3 wraps
        // to R1 and Prior from R1 wraps to R3, while a type step always lands on the first part of
        // the type it reaches.
        SchematicObject* from;
        PartStep step;
        SchematicObject* to;
    } alone[] = {
        {r2, PartStep::NextType, r1},  // no other type: the first of its own
        {r2, PartStep::PriorType, r1},
        {r3, PartStep::Next, r1},
        {r1, PartStep::Prior, r3},
        {r1, PartStep::Next, r2},
    };
    for (const Case& c : alone)
        EXPECT_EQ(FindNavigationTarget(&doc_, c.from, c.step), c.to) << static_cast<int>(c.step);
    SchematicObject* d1 = Part(&doc_, kTypeDiode, "D1");
    EXPECT_EQ(FindNavigationTarget(&doc_, r2, PartStep::NextType), d1);
    EXPECT_EQ(FindNavigationTarget(&doc_, r2, PartStep::PriorType), d1);  // wraps from 1 to 146
    // Stepping back to the resistors gives R1, the first of them, and not R3, which was the last
    // one placed.
    EXPECT_EQ(FindNavigationTarget(&doc_, d1, PartStep::PriorType), r1);

    // A tie among grounds only: nowhere to go.
    CCirDoc ties;
    // When there is nowhere to go the result is the starting part itself and not null.
    SchematicObject* tie = Part(&ties, kTypeTie, "T1");
    Part(&ties, kTypeGround, "");
    EXPECT_EQ(FindNavigationTarget(&ties, tie, PartStep::NextType), tie);
}

TEST_F(AttributeCircuit, ChangeOffersOtherPartsOfTheTypeWithAnotherValue) {
    // R1 is the part being edited. Of the others only R3 may be offered: R2 already has the same
    // text, R4 has no VALUE to change and C1 is of another type.
    SchematicObject* r1 = Part(&doc_, kTypeResistor, "R1", {{kAttrValue, "1k"}});
    Part(&doc_, kTypeResistor, "R2", {{kAttrValue, "1k"}});
    // "1K" and "1k" count as different here, since the comparison heeds case. The commit of a
    // value further down treats such texts as unchanged.
    SchematicObject* r3 = Part(&doc_, kTypeResistor, "R3", {{kAttrValue, "1K"}});
    Part(&doc_, kTypeResistor, "R4");  // no VALUE
    Part(&doc_, kTypeCapacitor, "C1", {{kAttrValue, "2k"}});
    EXPECT_EQ(PartsToChange(&doc_, r1, "VALUE", "1k"), std::vector<SchematicObject*>{r3});
    // Once R3 has the same text too, no part is left to offer and the list is empty.
    SetAttribute(&doc_, r3, kAttrValue, "1k");
    EXPECT_TRUE(PartsToChange(&doc_, r1, "VALUE", "1k").empty());
    // The value list proposes the values of the same type, each once.
    SetAttribute(&doc_, r3, kAttrValue, "4k7");
    // The 1k of R1 and R2 appears once, the 4k7 of R3 follows, and the 2k of the capacitor is
    // absent because it is another type.
    EXPECT_EQ(ProposedValues(&doc_, r1, r1, FindAttribute(r1, kAttrValue)), (std::vector<std::string>{"1k", "4k7"}));
    // PART gets no proposals although the other resistors have names.
    EXPECT_TRUE(ProposedValues(&doc_, r1, r1, FindAttribute(r1, kAttrPart)).empty());
    SchematicObject* sw = Part(&doc_, kTypeSpstSwitch, "S1", {{kAttrState, "Open"}});
    // For an attribute with fixed words the list is those words, "Closed" included, although no
    // part in the circuit has that state.
    EXPECT_EQ(ProposedValues(&doc_, sw, sw, FindAttribute(sw, kAttrState)),
              (std::vector<std::string>{"Open", "Closed"}));
}

// A User source's FILE offers the waveform files, its EXPRESSION the
// waveforms of the file FILE names, both from the waveform-file service.
TEST_F(AttributeCircuit, AUserSourceOffersWaveformFilesAndTheirWaveforms) {
    // Stands in for the waveform-file service and keeps a log of the files it was asked about, so
    // the test can check the question as well as the answer.
    class Files final : public UserWaveformFilesPort {
    public:
        std::vector<std::string> FileNames() override { return {"ramps.USR", "steps.USR"}; }
        std::vector<std::string> WaveformNames(const std::string& file) override {
            asked.push_back(file);
            return {"Slow", "Fast"};
        }
        bool LastTimePoint(const std::string&, const std::string&, double*) override { return false; }
        std::vector<std::string> asked;
    } files;
    // `files` is declared before the port object, so it outlives it and the installed pointer
    // stays valid for as long as the port is installed.
    ScopedPort<UserWaveformFilesPort> port(InstallUserWaveformFiles, &files);
    SchematicObject* u1 = Part(&doc_, kTypeUserSource, "U1", {{kAttrFile, "ramps"}, {kAttrExpression, "Slow"}});
    // This second source has a file and an expression of its own. Neither may turn up in the lists
    // of U1, which come from the service and not from the other parts.
    Part(&doc_, kTypeUserSource, "U2", {{kAttrFile, "other"}, {kAttrExpression, "Other"}});
    EXPECT_EQ(ProposedValues(&doc_, u1, u1, FindAttribute(u1, kAttrFile)),
              (std::vector<std::string>{"ramps.USR", "steps.USR"}));
    EXPECT_EQ(ProposedValues(&doc_, u1, u1, FindAttribute(u1, kAttrExpression)),
              (std::vector<std::string>{"Slow", "Fast"}));
    // One question in total, with FILE's text as it stands and no extension added. Listing the
    // files for FILE must not ask for waveforms.
    EXPECT_EQ(files.asked, (std::vector<std::string>{"ramps"}));
}

TEST_F(AttributeCircuit, ACommittedValueCountsAsChangedOnlyBeyondCase) {
    // Starts with Autoscale off and a scale of "m", the opposite of what the switch to digital is
    // to leave behind, so that both side effects can be seen.
    SchematicObject* meter =
        Part(&doc_, attrtype::Meter, "M1", {{kAttrAnalogOrDigital, "Analog"}, {kAttrAutoscale, "Off"}, {kAttrScale, "m"}});
    // One commit changes three attributes: the value itself, Autoscale, which goes to "On", and
    // Scale, which goes to "None". Callers that show the part must therefore refresh more than the
    // row they edited.
    ValueCommit c = CommitAttributeValue(&doc_, meter, FindAttribute(meter, kAttrAnalogOrDigital), "digital", false);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(c.stored, "digital");
    EXPECT_STREQ(GetAttributeText(meter, kAttrAutoscale), "On");
    EXPECT_STREQ(GetAttributeText(meter, kAttrScale), "None");
    // The blanks around the text are trimmed, leaving "DIGITAL" against the stored "digital". The
    // texts differ, so `differs` is set and the new spelling is stored, but `changed` stays false
    // because case is all that separates them.
    c = CommitAttributeValue(&doc_, meter, FindAttribute(meter, kAttrAnalogOrDigital), " DIGITAL ", false);
    EXPECT_TRUE(c.differs);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(c.stored, "DIGITAL");
    SchematicObject* d = Part(&doc_, kTypeDiode, "D1", {{kAttrModel, ""}});
    // A model name goes through the name cleaning on its way in, which drops the blank and the
    // exclamation mark.
    c = CommitAttributeValue(&doc_, d, FindAttribute(d, kAttrModel), "my model!", false);
    EXPECT_EQ(c.stored, "mymodel");
}

// ---- the dialog ---------------------------------------------------------------------------------

// Models as a test circuit has them: DLIB from a library, DLOCAL of its own.
struct adt_Models final : PartModelPort {
    // Copies of the models handed to StoreModel, in order. A test reads from this what the dialog
    // gave back and clears it between runs.
    std::vector<PartModelParams> stored;
    // The order counts: the tests pick from the model list by index, where 0 is DLIB and 1 is
    // DLOCAL.
    void ListModelNames(CCTDoc*, int type, std::vector<std::string>* names) override {
        *names = type == 1 ? std::vector<std::string>{"DLIB", "DLOCAL"} : std::vector<std::string>{};
    }
    // Starts from the default model and then overlays what marks a found one: statement row 0, its
    // origin and a first parameter of "5f". `defaults` keeps "undefined", so the first parameter
    // differs from its default.
    bool LoadModel(CCTDoc*, const SchematicObject*, int type, const char* name, PartModelParams* out) override {
        const std::string n = name;
        if (type != 1 || (n != "DLIB" && n != "DLOCAL")) return false;
        DefaultModel(type, name, out);
        out->statementRow = 0;
        out->fromLibrary = n == "DLIB";
        out->sourceFile = out->fromLibrary ? "/lib/diodes.lbr" : "";
        out->texts[0] = "5f";
        return true;
    }
    // For a type without parameters it returns false before touching `out`. Otherwise it resets
    // `out` completely, so nothing from a previously loaded model stays in it, and the statement
    // row is left as a fresh PartModelParams has it.
    bool DefaultModel(int type, const char* name, PartModelParams* out) override {
        const int n = ParameterCount(type);
        if (!n) return false;
        *out = PartModelParams();
        out->modelType = type;
        out->name = name;
        for (int i = 0; i < n; ++i) {
            // Long names as the temperature parameters have them.
            out->names.push_back(i == 0 ? "IS" : "T_REL_GLOBAL");
            out->texts.push_back("undefined");
        }
        // Taken after the loop, when the texts are complete, so both lists have the same length
        // and match index by index.
        out->defaults = out->texts;
        return true;
    }
    int StoreModel(CCTDoc*, const PartModelParams& model) override {
        stored.push_back(model);
        return 0;
    }
    // Writes the first parameter alone, for instance ".MODEL DLOCAL D (IS=5f)". That is enough for
    // the plot tests to see whether an edit of that parameter has reached the statement.
    std::string StatementText(const PartModelParams& model) override {
        return ".MODEL " + model.name + " " + Keyword(model.modelType) + " (IS=" + model.texts[0] + ")";
    }
    int TypeOfLevel(int type, int) override { return type; }
    // Knows DLIB alone. A name such as NewModel1 is therefore free, which the test of the "New"
    // button relies on.
    bool ModelExists(CCTDoc*, int type, const char* name) override { return type == 1 && std::string(name) == "DLIB"; }
    // The 14 parameters of type 1 matter to the layout test: in rows of three they need five rows.
    int ParameterCount(int type) override { return type == 1 ? 14 : type == 14 ? 6 : 0; }
    std::string Keyword(int type) override { return type == 1 ? "D" : "RES"; }
    // The circuit defines VHIGH as 12.
    std::string SubstituteDefines(CCTDoc*, const SchematicObject*, const std::string& text) override {
        // Replaces a text that is exactly VHIGH. A longer text that contains the word, such as
        // "0,VHIGH 1u,0", comes back unchanged.
        return text == "VHIGH" ? "12" : text;
    }
};

class AttributeDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette outlives a single test, so it is made only when there is none yet.
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        RegisterCircuitTemplate();
        InstallSchematicViewer();
        InstallMessageWindows();
        InstallCircuitFile();
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        // The frame has to be loaded before it is announced as the main frame and the document
        // opens its own frame. A failed assertion leaves this method at once, yet TearDown still
        // runs, so it must cope with a null `doc_`.
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Move(platform::Rect{0, 0, 1024, 768});
        doc_ = NewCircuitDocument();
        ASSERT_NE(doc_, nullptr);
        ASSERT_NE(doc_->OpenFrame("circuit"), nullptr);
    }
    void TearDown() override {
        // The document goes first, while the main frame still exists, and the events this leaves
        // behind are pumped before the frame is destroyed. `doc_` is null when a test has closed
        // the document itself or when the setup stopped early.
        if (doc_) doc_->OnCloseDocument();
        app_->PumpEvents();
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        ClearRunContext();
    }
    ComponentDef* Def(int type) { return adt_Def(&defs_, type); }
    // Like the helper of the windowless fixture, but the part also gets a position. The x
    // coordinate grows with the number of objects in the document, so parts placed one after the
    // other don't lie on the same spot.
    SchematicObject* Part(int type, const char* name, std::vector<std::pair<int, const char*>> attrs) {
        SchematicObject* o = doc_->NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = Def(type);
        o->x1 = 10 * (doc_->objects.count + 1);
        o->y1 = 10;
        SetAttribute(doc_, o, kAttrPart, name);
        for (const auto& [id, value] : attrs) SetAttribute(doc_, o, id, value);
        return o;
    }
    // The component named so now (undo exchanges the records).
    SchematicObject* Named(const char* name) const {
        // Looks the part up afresh on each call. A pointer taken before an undo may refer to the
        // exchanged record, so the tests go through this lookup afterwards.
        for (PoolItem* item = doc_->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (o->IsComponent() && std::string(GetAttributeText(o, kAttrPart)) == name) return o;
        }
        return nullptr;
    }
    // A part that is not found gives "?", so the comparison in the test fails with a readable text
    // and nothing is read through a null pointer.
    std::string Value(const char* part, int id) const { return Named(part) ? GetAttributeText(Named(part), id) : "?"; }
    // Empty both when there is no undo step and when the step has no label.
    std::string UndoLabel() const {
        return doc_->currentUndo && doc_->currentUndo->label ? doc_->currentUndo->label : "";
    }
    // Finds the row through the attribute pointer stored as the item's data and not through its
    // text, which changes with the value. A row may have no pointer, hence the check; minus one
    // means the part lacks the attribute.
    static int Row(CAttributeDlg& d, int id) {
        for (int i = 0; i < d.Count(attrdlg::AttributeList); ++i) {
            auto* a = reinterpret_cast<PartAttribute*>(d.GetItemData(attrdlg::AttributeList, i));
            if (a && a->nameId == id) return i;
        }
        return -1;
    }
    // The row is selected first because the value field edits the selected attribute. Setting the
    // text acts like keystrokes, which keep it as typed; the loss of focus is what commits and
    // corrects it.
    static void TypeValue(CAttributeDlg& d, int id, const char* value) {
        d.UserSelect(attrdlg::AttributeList, Row(d, id));
        d.UserSetText(attrdlg::ValueCombo, value);
        d.NotifyParent(attrdlg::ValueCombo, platform::Notify::FocusOut);
    }
    // Runs the dialog on the part: `act` drives it and answers; message boxes
    // are answered OK and their texts kept.
    int Run(SchematicObject* part, const std::function<int(CAttributeDlg&)>& act) {
        // Stays in force until the dialog has returned. An answerer created inside `act` handles
        // the modals opened during its own scope, which is how the tests answer sheets opened from
        // the dialog.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&r)) {
                messages.push_back(box->GetText(kMsgBoxText));
                return platform::dlgid::Ok;
            }
            if (auto* d = dynamic_cast<CAttributeDlg*>(&r)) {
                // Taken as the dialog opens, before `act` changes anything, and overwritten by
                // each run. A test that switches the lower area has to measure again itself.
                faults = d->LayoutFaults();
                return act(*d);
            }
            // Other modals, such as a file dialog, are cancelled; a test that needs one answered
            // installs its own answerer.
            return platform::dlgid::Cancel;
        });
        // In these tests 1 stands for a run ended with OK and 2 for one that was cancelled.
        return EditPartAttributes(doc_, part);
    }

    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<std::unique_ptr<ComponentDef>> defs_;
    // Not owned by a smart pointer: OnCloseDocument ends its life, after which the pointer must
    // not be used again.
    CCirDoc* doc_ = nullptr;
    adt_Models models_;
    // Declared after `models_`, so the port is installed when the fixture is built, before SetUp
    // runs, and is gone before the models it points to are destroyed.
    ScopedPort<PartModelPort> modelsPort_{InstallPartModelPort, &models_};
    // Collects over several runs in one test, so a test that counts the messages clears it in
    // between.
    std::vector<std::string> messages;
    std::vector<std::string> faults;
};

TEST_F(AttributeDialog, OkCommitsTheWorkingCopyAsOneUndoStep) {
    SchematicObject* r1 = Part(kTypeResistor, "R1", {{kAttrValue, "1k"}});
    // The click on the Current box toggles the flag, so the test notes where it started and
    // expects the opposite, whichever that is.
    const uint8_t current = r1->showCurrent;
    const int result = Run(r1, [&](CAttributeDlg& d) {
        EXPECT_EQ(d.GetSel(attrdlg::AttributeList), 1);  // VALUE
        TypeValue(d, kAttrValue, "2k");
        d.UserClick(attrdlg::Current);
        d.UserClick(attrdlg::Add);
        // The comma and the equals sign are cleaned away, so the attribute is looked up as "TOL"
        // below.
        d.UserSetText(attrdlg::NameEdit, "TOL,=");
        // Nothing reaches the circuit before OK.
        EXPECT_STREQ(GetAttributeText(r1, kAttrValue), "1k");
        EXPECT_EQ(FindAttribute(r1, "TOL"), nullptr);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(Value("R1", kAttrValue), "2k");
    // Looked up by name again, since commits and undo may have exchanged the record behind `r1`.
    EXPECT_NE(FindAttribute(Named("R1"), "TOL"), nullptr);
    EXPECT_EQ(Named("R1")->showCurrent, current ? 0 : 1);
    EXPECT_EQ(UndoLabel(), "Attribute Change");
    // A single undo has to take back both the value and the added attribute, which shows that OK
    // made one step of them.
    UndoDocument(doc_);
    EXPECT_EQ(Value("R1", kAttrValue), "1k");
    EXPECT_EQ(FindAttribute(Named("R1"), "TOL"), nullptr);
}

TEST_F(AttributeDialog, FontButtonsChangeTheSelectedAttributesFontOnTheWorkingCopy) {
    SchematicObject* r1 = Part(kTypeResistor, "R1", {{kAttrValue, "1k"}});
    // A copy and not a reference, because it is compared after the part's own font has been
    // through several edits.
    const FontSpec before = FindAttribute(r1, kAttrValue)->font;
    // The font sheets answer a bold 20-pixel Arial (15 points at 96 pixels per
    // inch): the Font button's sheet of the part's texts, on the selected
    // attribute's row; the expanded box's "Font and Color..." sheet, which is
    // then cancelled.
    twtest::TestCatalog catalog;
    // The catalog is a global of the shell. The one in force before is kept and put back at the
    // end, before `catalog` itself is destroyed.
    platform::FontCatalog* previousCatalog = shell::InstallFontCatalog(&catalog);
    // Serves both sheets: each leads to the same kind of font page, and a modal that is neither of
    // them is cancelled.
    auto chooseBold = [](platform::ModalRequest& r) -> int {
        shell::CFontPage* page = nullptr;
        if (auto* single = dynamic_cast<shell::CFontProp*>(&r)) page = single->FontPage();
        if (auto* texts = dynamic_cast<schematic::CColorFontSheet*>(&r)) page = &texts->Page();
        if (!page) return platform::dlgid::Cancel;
        // The part's texts name no face yet: one is picked first, which offers the styles.
        page->UserSelect(shell::fontpage::kFace, page->FindItem(shell::fontpage::kFace, "Arial"));
        page->UserSetText(shell::fontpage::kSize, "15");
        page->UserSelect(shell::fontpage::kStyle, page->FindItem(shell::fontpage::kStyle, "Bold"));
        return platform::dlgid::Ok;
    };
    Run(r1, [&](CAttributeDlg& d) {
        d.UserSelect(attrdlg::AttributeList, Row(d, kAttrValue));
        EXPECT_TRUE(d.IsControlEnabled(attrdlg::Font));
        // Answers the box that Expand opens. Inside it a second answerer takes over for the font
        // sheet, so three levels of modals are open at once: the dialog, the box and the sheet.
        platform::ScopedModalAnswerer expand([&](platform::ModalRequest& r) -> int {
            auto* box = dynamic_cast<CDialog2*>(&r);
            if (!box) return platform::dlgid::Cancel;
            platform::ScopedModalAnswerer fonts(chooseBold);
            box->UserClick(18022);
            // 15 points at 96 pixels per inch are 15 * 96 / 72 = 20 pixels; the minus sign is the
            // usual way to give a character height. The working copy has the new font at once,
            // while the box is still open.
            EXPECT_EQ(FindAttribute(d.WorkingPart(), kAttrValue)->font.height, -20);
            return platform::dlgid::Cancel;
        });
        d.UserClick(attrdlg::Expand);
        // Cancelling the box puts the old font back into the working copy, so the OK that follows
        // has no font change to commit.
        EXPECT_FALSE(FindAttribute(d.WorkingPart(), kAttrValue)->font.Differs(before));
        return platform::dlgid::Ok;
    });
    EXPECT_FALSE(FindAttribute(Named("R1"), kAttrValue)->font.Differs(before));
    Run(r1, [&](CAttributeDlg& d) {
        d.UserSelect(attrdlg::AttributeList, Row(d, kAttrValue));
        platform::ScopedModalAnswerer fonts(chooseBold);
        d.UserClick(attrdlg::Font);
        EXPECT_FALSE(FindAttribute(Named("R1"), kAttrValue)->font.Differs(before));  // not before OK
        return platform::dlgid::Ok;
    });
    const FontSpec& after = FindAttribute(Named("R1"), kAttrValue)->font;
    EXPECT_EQ(after.height, -20);
    // The style is a set of bits, so the bold bit is tested by itself.
    EXPECT_NE(after.style & kFontBold, 0);
    EXPECT_EQ(after.color, before.color);
    shell::InstallFontCatalog(previousCatalog);
}

TEST_F(AttributeDialog, CancelLeavesTheCircuitAsItWasAfterNavigationToo) {
    Part(kTypeResistor, "R1", {{kAttrValue, "1k"}});
    Part(kTypeResistor, "R2", {{kAttrValue, "2k"}});
    // Two parts of the same type are needed: NextPart commits the one being left and then loads
    // the other.
    const int result = Run(Named("R1"), [&](CAttributeDlg& d) {
        TypeValue(d, kAttrValue, "10k");
        d.UserClick(attrdlg::NextPart);  // commits R1 and goes on to R2
        EXPECT_EQ(std::string(GetAttributeText(d.PlacedPart(), kAttrPart)), "R2");
        // The circuit already has the new value here, although OK has not been pressed. Cancel
        // must therefore restore it and cannot simply drop the working copy.
        EXPECT_EQ(Value("R1", kAttrValue), "10k");
        TypeValue(d, kAttrValue, "20k");
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Value("R1", kAttrValue), "1k");
    EXPECT_EQ(Value("R2", kAttrValue), "2k");
    // The step that was opened for the navigation must not be left in the undo list after Cancel.
    EXPECT_NE(UndoLabel(), "Attribute Change");

    // OK keeps both under the one step.
    Run(Named("R1"), [&](CAttributeDlg& d) {
        TypeValue(d, kAttrValue, "10k");
        d.UserClick(attrdlg::NextPart);
        TypeValue(d, kAttrValue, "20k");
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("R1", kAttrValue), "10k");
    EXPECT_EQ(Value("R2", kAttrValue), "20k");
    // One undo brings back both parts, though one was committed by the navigation and the other by
    // OK.
    UndoDocument(doc_);
    EXPECT_EQ(Value("R1", kAttrValue), "1k");
    EXPECT_EQ(Value("R2", kAttrValue), "2k");
}

TEST_F(AttributeDialog, AnEditedLibraryModelIsHandedBackToBeCopiedIntoTheCircuit) {
    // Starts on the local model, so that picking DLIB is a real change of selection.
    SchematicObject* d1 = Part(kTypeDiode, "D1", {{kAttrValue, ""}, {kAttrModel, "DLOCAL"}});
    Run(d1, [&](CAttributeDlg& d) {
        EXPECT_EQ(d.GetSel(attrdlg::AttributeList), Row(d, kAttrModel));
        EXPECT_EQ(d.Count(attrdlg::ModelList), 2);
        EXPECT_EQ(d.GetText(attrdlg::ParamLabel0), "IS");
        EXPECT_EQ(d.GetText(attrdlg::ParamEdit0), "5f");
        // A search from position 0 that must return 0 is a test for the beginning of the text; the
        // rest of it names the circuit and is left open.
        EXPECT_EQ(d.SourceText().rfind("Source:Local text area of ", 0), 0u);
        // Picking the library model loads it.
        d.UserSelect(attrdlg::ModelList, 0);
        EXPECT_EQ(d.SourceText(), "Source:Global library located at /lib/diodes.lbr");
        EXPECT_TRUE(d.Model().fromLibrary);
        // The edit turns the library model into one for the circuit: after the field is left, the
        // source text no longer names the library.
        d.UserSetText(attrdlg::ParamEdit0, "1e-14");
        d.NotifyParent(attrdlg::ParamEdit0, platform::Notify::FocusOut);
        EXPECT_TRUE(d.ParametersEdited());
        EXPECT_EQ(d.SourceText().rfind("Source:Local text area of ", 0), 0u);
        return platform::dlgid::Ok;
    });
    EXPECT_TRUE(faults.empty()) << faults.front();
    // Exactly one model is handed back. It still has its library mark, by which the receiver can
    // tell a copy from an update, and it has the edited value where the library has "5f".
    ASSERT_EQ(models_.stored.size(), 1u);
    EXPECT_EQ(models_.stored[0].name, "DLIB");
    EXPECT_TRUE(models_.stored[0].fromLibrary);
    EXPECT_EQ(models_.stored[0].texts[0], "1e-14");
    EXPECT_EQ(Value("D1", kAttrModel), "DLIB");

    // Picking a library model alone copies nothing.
    models_.stored.clear();
    Run(Named("D1"), [&](CAttributeDlg& d) {
        // Goes to DLOCAL and back to DLIB, so models are loaded twice without an edit. Loading
        // must not count as editing, or OK would store an untouched library model.
        d.UserSelect(attrdlg::ModelList, 1);
        d.UserSelect(attrdlg::ModelList, 0);
        return platform::dlgid::Ok;
    });
    EXPECT_TRUE(models_.stored.empty());
}

TEST_F(AttributeDialog, AModelNameIsRequiredUnlessTheTypeMakesItOptional) {
    Part(kTypeDiode, "D1", {{kAttrValue, ""}, {kAttrModel, ""}});
    Part(kTypeResistor, "R1", {{kAttrValue, "1k"}, {kAttrModel, ""}});
    // OK is answered here, but the diode has no model name: the message comes up and the run ends
    // with 2, like a cancelled one.
    EXPECT_EQ(Run(Named("D1"), [&](CAttributeDlg&) { return platform::dlgid::Ok; }), 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("No Model Name Given."), std::string::npos) << messages[0];
    messages.clear();
    EXPECT_EQ(Run(Named("R1"), [&](CAttributeDlg&) { return platform::dlgid::Ok; }), 1);
    EXPECT_TRUE(messages.empty());
    // "New" names the first model the circuit lacks.
    Run(Named("D1"), [&](CAttributeDlg& d) {
        // NewModel1 is the first number the model port doesn't know, and it goes straight into the
        // value field as the new MODEL.
        d.UserClick(attrdlg::NewModel);
        EXPECT_EQ(d.GetText(attrdlg::ValueCombo), "NewModel1");
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("D1", kAttrModel), "NewModel1");
    // A model made by "New" is stored without a parameter edit, unlike a picked library model. Its
    // statement row of -1 sets it apart from the loaded ones, which have row 0.
    ASSERT_EQ(models_.stored.size(), 1u);
    EXPECT_EQ(models_.stored[0].statementRow, -1);
}

TEST_F(AttributeDialog, EveryKindOfLowerAreaLaysOutWithoutOverlaps) {
    Part(kTypeResistor, "R1", {{kAttrValue, "1k"}});
    Part(kTypeDiode, "D1", {{kAttrValue, ""}, {kAttrModel, "DLOCAL"}});
    SchematicObject* x1 = Part(kTypeSubckt, "X1", {{kAttrName, "AMP"}});
    // The pin names are part of the expected text: they appear in pin order in the .SUBCKT line
    // that the dialog proposes for X1.
    ASSERT_EQ(x1->definition->SetPin(0, 'A', "IN", nullptr), 0);
    ASSERT_EQ(x1->definition->SetPin(1, 'A', "OUT", nullptr), 0);
    Part(kTypeBattery, "V1", {{kAttrValue, "5"}});
    // A stimulus shows its .define's text box once COMMAND is chosen, and the
    // parameters of its I/O model as well.
    Part(kTypeStim, "U1", {{kAttrFormat, "1"}, {kAttrCommand, "S1"}, {kAttrIoModel, "IO_STD"}});
    for (const char* name : {"R1", "D1", "X1", "V1", "U1"}) {
        // Minus one can't come from a count of visible cells, so a run in which the dialog never
        // opened fails the checks below.
        int cells = -1;
        std::string text;
        Run(Named(name), [&](CAttributeDlg& d) {
            if (std::string(name) == "U1") {
                d.UserSelect(attrdlg::AttributeList, Row(d, kAttrCommand));
                EXPECT_TRUE(d.IsControlVisible(attrdlg::Text));
                // Run measured the layout as the dialog opened. Choosing COMMAND brings up another
                // lower area, so the faults are taken again and replace the first result.
                faults = d.LayoutFaults();
            }
            cells = d.VisibleCells();
            text = d.GetText(attrdlg::Text);
            return platform::dlgid::Cancel;
        });
        EXPECT_TRUE(faults.empty()) << name << ": " << faults.front();
        const std::string n = name;
        if (n == "D1") {
            // 14 parameters fill five rows of three, which makes 15 cells; the last of them has no
            // parameter.
            EXPECT_EQ(cells, 15);  // 14 parameters in rows of three
        } else if (n == "X1") {
            EXPECT_EQ(text, ".SUBCKT AMP IN OUT \n.ENDS AMP") << text;
        } else if (n == "V1") {
            EXPECT_EQ(cells, 0);
        } else if (n == "U1") {
            EXPECT_EQ(text, ".define S1") << text;
        }
    }
}

}  // namespace

namespace {

TEST_F(AttributeDialog, SelectAllAndEnterOpenTheOnePartOfAPage) {
    Part(kTypeResistor, "R1", {{kAttrValue, "1k"}});
    auto* view = dynamic_cast<CCirView*>(doc_->MainView());
    ASSERT_NE(view, nullptr);
    int opened = 0;
    // Counts the dialogs and cancels each, so the part stays as it is and the next Enter starts
    // from the same circuit.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (dynamic_cast<CAttributeDlg*>(&r)) ++opened;
        return platform::dlgid::Cancel;
    });
    view->KeyDown(platform::key::Enter, 1, 0);
    EXPECT_EQ(opened, 0);  // nothing selected
    // The command is asked for its state before it is run, as a menu would do; the view must both
    // know it and have it enabled.
    platform::CommandState selectAll(viewcmd::EditSelectAll);
    EXPECT_TRUE(view->OnUpdateCommand(selectAll));
    EXPECT_TRUE(selectAll.Enabled());
    EXPECT_TRUE(view->OnCommand(viewcmd::EditSelectAll));
    EXPECT_TRUE(Named("R1")->IsSelected());
    view->KeyDown(platform::key::Enter, 1, 0);
    EXPECT_EQ(opened, 1);
    // With a second part selected nothing opens.
    Part(kTypeResistor, "R2", {{kAttrValue, "1k"}})->state |= kObjectSelected;
    view->KeyDown(platform::key::Enter, 1, 0);
    EXPECT_EQ(opened, 1);
}

}  // namespace

namespace {

struct adt_Packages final : ComponentCatalogPort {
    ComponentDef* CurrentComponent() override { return nullptr; }
    void AddRecentComponent(ComponentDef*) override {}
    // Has a package for DLIB alone. For DLOCAL the match is left untouched and the answer is
    // false.
    bool FindPackage(const SchematicObject* part, PackageMatch* match) override {
        if (std::string(GetAttributeText(part, kAttrModel)) != "DLIB") return false;
        match->packageName = "DO35";
        return true;
    }
    std::vector<std::string> PackageNames(const SchematicObject*) override { return {"DO35", "QUAD14"}; }
    // The gate text has a star and a second A, neither of which may reach the list: "A*BCDA" has
    // to become A, B, C, D.
    std::string PackageGates(const SchematicObject*, const char* package) override {
        return std::string(package) == "QUAD14" ? "A*BCDA" : "";
    }
};

TEST_F(AttributeDialog, APickedModelBringsItsDefaultPackage) {
    adt_Packages packages;
    ScopedPort<ComponentCatalogPort> installed(InstallComponentCatalog, &packages);
    // D1 has an empty PACKAGE for the dialog to fill and D2 has none. The difference is what the
    // test is about: the default package fills an existing attribute but never adds one.
    Part(kTypeDiode, "D1", {{kAttrValue, ""}, {kAttrModel, "DLOCAL"}, {kAttrPackage, ""}});
    Part(kTypeDiode, "D2", {{kAttrValue, ""}, {kAttrModel, "DLOCAL"}});
    Run(Named("D1"), [&](CAttributeDlg& d) {
        d.UserSelect(attrdlg::ModelList, 0);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("D1", kAttrPackage), "DO35");
    // A part without PACKAGE gets none.
    Run(Named("D2"), [&](CAttributeDlg& d) {
        // Here the model is typed and not picked from the list, so the second way of naming a
        // model is covered too.
        TypeValue(d, kAttrModel, "DLIB");
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("D2", kAttrModel), "DLIB");
    EXPECT_EQ(FindAttribute(Named("D2"), kAttrPackage), nullptr);
}

TEST_F(AttributeDialog, PackageAndGateListTheFittingPackagesAndTheirGates) {
    adt_Packages packages;
    ScopedPort<ComponentCatalogPort> installed(InstallComponentCatalog, &packages);
    Part(kTypeDiode, "D1", {{kAttrModel, "DLOCAL"}, {kAttrPackage, "QUAD14"}, {kAttrGate, "A"}});
    // Reads the drop-down of the value field, whose content depends on the selected attribute; the
    // row must be selected before the call.
    auto list = [](CAttributeDlg& d) {
        std::vector<std::string> items;
        for (int i = 0; i < d.Count(attrdlg::ValueCombo); ++i) items.push_back(d.GetItemText(attrdlg::ValueCombo, i));
        return items;
    };
    Run(Named("D1"), [&](CAttributeDlg& d) {
        d.UserSelect(attrdlg::AttributeList, Row(d, kAttrPackage));
        EXPECT_EQ(list(d), (std::vector<std::string>{"DO35", "QUAD14"}));
        d.UserSelect(attrdlg::AttributeList, Row(d, kAttrGate));
        EXPECT_EQ(list(d), (std::vector<std::string>{"A", "B", "C", "D"}));
        return platform::dlgid::Cancel;
    });
}

}  // namespace

namespace {

TEST_F(AttributeDialog, AnInPlaceEditTakesItsOwnUndoStepOnlyWhenTheTextChanged) {
    SchematicObject* r1 = Part(kTypeResistor, "R1", {{kAttrValue, "1k"}, {kAttrGate, "A"}});
    // Emptied first, so that a null undo pointer after the next call proves that no step was
    // taken.
    doc_->ClearUndo();
    EXPECT_FALSE(CommitInPlaceEdit(doc_, r1, FindAttribute(r1, kAttrValue), "1k"));
    EXPECT_EQ(doc_->currentUndo, nullptr);
    EXPECT_TRUE(CommitInPlaceEdit(doc_, r1, FindAttribute(r1, kAttrValue), "1K"));  // case counts here
    EXPECT_EQ(UndoLabel(), "Text change");
    EXPECT_EQ(Value("R1", kAttrValue), "1K");
    UndoDocument(doc_);
    EXPECT_EQ(Value("R1", kAttrValue), "1k");
    // The parts are looked up again because the undo above exchanged the records. Of "q7" the
    // first letter is kept, as a capital.
    EXPECT_TRUE(CommitInPlaceEdit(doc_, Named("R1"), FindAttribute(Named("R1"), kAttrGate), "q7"));
    EXPECT_EQ(Value("R1", kAttrGate), "Q");
    const std::string longName(60, 'M');
    // An attribute outside any part, zeroed and given an id, is enough here: the cleaning goes by
    // the id. The 60 letters are cut to 49, the same limit as for a name typed in the dialog.
    PartAttribute model{};
    model.nameId = kAttrModel;
    EXPECT_EQ(InPlaceAttributeValue(&model, longName).size(), 49u);
}

}  // namespace

namespace {

TEST(AttributeRules, MacroParametersSplitAtTopLevelCommas) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    // A comma separates items only outside brackets, braces and quotes, so the ones in MAX(1k,2k)
    // and "a,b" stay inside their values. The braces and quotes are kept as part of the value, and
    // FLAG without an equals sign gets an empty one.
    EXPECT_EQ(ParseMacroParameters(".PARAMETERS(GAIN=10, BW={MAX(1k,2k)}, NAME=\"a,b\", FLAG)"),
              (Items{{"GAIN", "10"}, {"BW", "{MAX(1k,2k)}"}, {"NAME", "\"a,b\""}, {"FLAG", ""}}));
    // The keyword is accepted in lower case, and the blanks around the brackets, the name and the
    // value are dropped.
    EXPECT_EQ(ParseMacroParameters(".parameters ( A = 1 )"), (Items{{"A", "1"}}));
    EXPECT_TRUE(ParseMacroParameters("").empty());
}

TEST_F(AttributeCircuit, AMacroKeepsTheParametersItStillDeclares) {
    // PACKAGE is given before the parameters, so the expected order shows that they are placed
    // right after FILE and not at the end.
    SchematicObject* m = Part(&doc_, kTypeMacro, "X1", {{kAttrFile, "AMP"}, {kAttrPackage, "DIP8"}});
    SetAttribute(&doc_, m, "Param:GAIN", "20");
    SetAttribute(&doc_, m, "Param:OLD", "1");
    // GAIN is still declared and keeps its 20 instead of the default 10. BW is new and takes its
    // default, and OLD is no longer declared and goes.
    ApplyMacroParameters(&doc_, m, {{"GAIN", "10"}, {"BW", "1MEG"}});
    EXPECT_EQ(Names(m), "PART FILE Param:GAIN Param:BW PACKAGE ");
    EXPECT_STREQ(GetAttributeText(m, "Param:GAIN"), "20");
    EXPECT_STREQ(GetAttributeText(m, "Param:BW"), "1MEG");
}

}  // namespace

namespace {

TEST_F(AttributeDialog, AMacroPartTakesItsParametersAndHelpFromTheMacroFile) {
    twtest::TempDir dir("attrdlg_macro");
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("AMP.MAC");
    // A macro file of a schematic page and a text page.
    const std::string text =
        ".PARAMETERS(GAIN=10, BW=1MEG)\r\n.HELP GAIN \"The voltage gain\"\r\n.HELP BW the bandwidth";
    // The text area belongs to page 1, the text page. Its length is computed from the text, so
    // changing the macro above needs no change here.
    dir.Write("AMP.MAC", "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\nProgram=Tarnwick\r\n\r\n"
                         "[Page]\r\nIndex=0\r\nName=Main\r\n\r\n[Page]\r\nIndex=1\r\nType=Text\r\nName=Text\r\n\r\n"
                         "[Text Area]\r\nPage=1\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n");
    // FILE holds the full path, so the dialog finds the macro in the temporary folder.
    SchematicObject* x = Part(kTypeMacro, "X1", {{kAttrFile, path.c_str()}});
    SetAttribute(doc_, x, "Param:GAIN", "20");
    SetAttribute(doc_, x, "Param:OLD", "1");
    Run(x, [&](CAttributeDlg& d) {
        EXPECT_EQ(d.SourceText(), path);
        d.Prompt().Attach(1, 2, true);
        // Rows as the open dialog lists them: PART, FILE, Param:GAIN, Param:BW. The part came with
        // OLD in row 3, so the macro file has already been applied to the working copy.
        d.UserSelect(attrdlg::AttributeList, 2);  // Param:GAIN
        d.OnPrompt(attrdlg::AttributeList);
        EXPECT_EQ(d.Prompt().Text(), "The voltage gain");
        // A help text without its quotes shows the warning in their place.
        d.UserSelect(attrdlg::AttributeList, 3);  // Param:BW
        d.OnPrompt(attrdlg::AttributeList);
        EXPECT_EQ(d.Prompt().Text(), "Warning Missing Quotes on .help command for 'BW'.");
        return platform::dlgid::Ok;
    });
    // The value of the part wins over the macro's default of 10, while BW, which the part didn't
    // have, comes from the file.
    EXPECT_STREQ(GetAttributeText(Named("X1"), "Param:GAIN"), "20");
    EXPECT_STREQ(GetAttributeText(Named("X1"), "Param:BW"), "1MEG");
    EXPECT_EQ(FindAttribute(Named("X1"), "Param:OLD"), nullptr);

    // "Browse..." picks the file for FILE.
    SetAttribute(doc_, Named("X1"), kAttrFile, "");
    {
        // The Run helper cancels file dialogs, so this block installs an answerer of its own that
        // handles both the file dialog and the attribute dialog. The block ends its scope before
        // Run is used again.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            if (auto* files = dynamic_cast<platform::FileDialog*>(&r)) {
                files->SetPaths({path});
                return platform::dlgid::Ok;
            }
            auto* d = dynamic_cast<CAttributeDlg*>(&r);
            if (!d) return platform::dlgid::Cancel;
            // Browse works on the selected row, so FILE has to be chosen before the button is
            // checked and clicked.
            d->UserSelect(attrdlg::AttributeList, Row(*d, kAttrFile));
            EXPECT_TRUE(d->IsControlEnabled(attrdlg::Browse));
            d->UserClick(attrdlg::Browse);
            EXPECT_EQ(d->SourceText(), path);
            return platform::dlgid::Ok;
        });
        EXPECT_EQ(EditPartAttributes(doc_, Named("X1")), 1);
    }
    EXPECT_EQ(Value("X1", kAttrFile), path);

    // A macro file that is not there leaves the parameters as they are.
    SetAttribute(doc_, Named("X1"), kAttrFile, dir.File("NONE.MAC").c_str());
    Run(Named("X1"), [&](CAttributeDlg& d) {
        EXPECT_EQ(d.SourceText(), "File not found.");
        return platform::dlgid::Ok;
    });
    EXPECT_STREQ(GetAttributeText(Named("X1"), "Param:BW"), "1MEG");
}

}  // namespace

namespace {

TEST_F(AttributeDialog, KeystrokesKeepWhatIsTypedUntilTheFieldIsLeft) {
    Part(kTypeSpstSwitch, "S1", {{kAttrState, "Open"}});
    Run(Named("S1"), [&](CAttributeDlg& d) {
        d.UserSelect(attrdlg::AttributeList, Row(d, kAttrState));
        // "Cl" is not a state of the switch, yet the working part takes it as it is. Correcting on
        // each keystroke would turn it into "Open" before the word could be finished.
        d.UserSetText(attrdlg::ValueCombo, "Cl");
        EXPECT_STREQ(GetAttributeText(d.WorkingPart(), kAttrState), "Cl");
        d.UserSetText(attrdlg::ValueCombo, "closed");
        d.NotifyParent(attrdlg::ValueCombo, platform::Notify::FocusOut);
        EXPECT_STREQ(GetAttributeText(d.WorkingPart(), kAttrState), "closed");
        // Leaving the field applies the rule: "shut" is no state, so both the field and the value
        // go back to "Open". That is why the circuit ends with "Open" and not with the "closed"
        // committed just before.
        d.UserSetText(attrdlg::ValueCombo, "shut");
        d.NotifyParent(attrdlg::ValueCombo, platform::Notify::FocusOut);
        EXPECT_EQ(d.GetText(attrdlg::ValueCombo), "Open");
        // The two clicks must give different names, USER1 and USER2. The last row reads "USER2="
        // because its value is still empty.
        d.UserClick(attrdlg::Add);
        d.UserClick(attrdlg::Add);
        EXPECT_EQ(d.GetItemText(attrdlg::AttributeList, d.Count(attrdlg::AttributeList) - 1), "USER2=");
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("S1", kAttrState), "Open");
    EXPECT_NE(FindAttribute(Named("S1"), "USER1"), nullptr);
}

// ---- with the waveform editor, the curves and the LED colours plugged in -------------------------

// The curve window as the plots would show it: what each show was asked.
struct adt_CurveWindow final : CharacteristicCurvePort {
    // The texts are copied at the moment of the call, so a later edit of the part doesn't change
    // what was recorded.
    struct Shown {
        int index;
        std::string value;
        std::string model;
        std::string define;
    };
    std::vector<Shown> shows;
    int closes = 0;
    int ShowCharacteristicCurve(void* owner, CCTDoc* circuit, SchematicObject* part, int index,
                                const std::string& modelText, const std::string& defineText) override {
        EXPECT_NE(owner, nullptr);
        EXPECT_NE(circuit, nullptr);
        // A null part is recorded as "?", which no test expects as a value.
        shows.push_back({index, part ? GetAttributeText(part, kAttrValue) : "?", modelText, defineText});
        return 0;
    }
    void CloseCharacteristicCurve() override { ++closes; }
};

class PluggedAttributeDialog : public AttributeDialog {
protected:
    void SetUp() override {
        AttributeDialog::SetUp();
        // The presets and the LED table are shared by the whole program and some tests change
        // them, so they are reset before each test as well as after it.
        ResetAllSourcePresets();
        ResetLedColorTable();
    }
    void TearDown() override {
        ResetAllSourcePresets();
        ResetLedColorTable();
        AttributeDialog::TearDown();
    }
    // The same two steps as TypeValue, the text and then the loss of focus, for any control and
    // without selecting a row first.
    static void Type(CAttributeDlg& d, int id, const char* text) {
        d.UserSetText(id, text);
        d.NotifyParent(id, platform::Notify::FocusOut);
    }
    adt_CurveWindow curves_;
    ScopedPort<CharacteristicCurvePort> curvesPort_{InstallCharacteristicCurves, &curves_};
    // Declared after the curve window it may call into, as with the other ports here: what is
    // installed is released before the object it points to.
    ScopedPort<AttributeDialogExtensions> pluginsPort_{InstallAttributeDialogPlugins, &SourceCurveAndLedExtensions()};
};

TEST_F(PluggedAttributeDialog, SourcesEditTheirValueOnTheWaveformPages) {
    namespace wp = wavepage;
    SchematicObject* v1 = Part(kTypeVSpice, "V1", {{kAttrValue, "DC 0 AC 1 0 PULSE 0 5 100n 10n 10n 400n 1u"}});
    const int result = Run(v1, [&](CAttributeDlg& d) {
        EXPECT_TRUE(d.IsControlVisible(wp::Tabs));
        EXPECT_EQ(d.Count(wp::Tabs), kWaveKindCount);
        // The tab follows from the waveform word in VALUE. The fields then hold the numbers in
        // their order, so the second one is the 5 of "PULSE 0 5".
        EXPECT_EQ(d.GetSel(wp::Tabs), kWavePulse);
        EXPECT_EQ(d.GetText(wp::FirstLabel), "V1");
        EXPECT_EQ(d.GetText(wp::FirstField + 1), "5");
        // An edit on the page is written back into VALUE, here from "0 5 100n" to "0 12 100n", and
        // shows in the attribute list.
        Type(d, wp::FirstField + 1, "12");
        EXPECT_NE(d.GetItemText(attrdlg::AttributeList, Row(d, kAttrValue)).find("PULSE 0 12 100n"),
                  std::string::npos);
        // VALUE typed in the value field refills the pages.
        TypeValue(d, kAttrValue, "DC 3 SIN 0 1 1k");
        EXPECT_EQ(d.GetSel(wp::Tabs), kWaveSin);
        EXPECT_EQ(d.GetText(wp::Dc), "3");
        EXPECT_EQ(d.GetText(wp::FirstField + 2), "1k");
        // VALUE has no AC part at this point. Giving only the phase adds one with magnitude 0,
        // which makes "AC 0 90" in the result below.
        Type(d, wp::AcPhase, "90");
        EXPECT_EQ(std::string(GetAttributeText(v1, kAttrValue)), "DC 0 AC 1 0 PULSE 0 5 100n 10n 10n 400n 1u");
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(result, 1);
    // The pages fit the dialog; only a long VALUE may run past its field.
    for (const std::string& fault : faults) EXPECT_EQ(fault.rfind("#3003 ", 0), 0u) << fault;
    EXPECT_EQ(Value("V1", kAttrValue), "DC 3 AC 0 90 SIN 0 1 1k");

    // A current source without a waveform starts on the Pulse defaults.
    SchematicObject* i1 = Part(kTypeISpice, "I1", {{kAttrValue, "DC 1"}});
    Run(i1, [&](CAttributeDlg& d) {
        // VALUE is just "DC 1", so no waveform is found and the tab for none is chosen; the Pulse
        // page is then opened by hand.
        EXPECT_EQ(d.GetSel(wp::Tabs), kWaveNone);
        d.UserSelect(wp::Tabs, kWavePulse);
        EXPECT_EQ(d.GetText(wp::FirstLabel), "I1");
        if (!d.Prompt().IsAttached()) d.Prompt().Attach(1, 2, true);
        d.OnPrompt(wp::FirstField);
        EXPECT_EQ(d.Prompt().Text(), "The initial current value of the source");
        // A preset replaces the whole VALUE: the DC 1 of the part becomes the DC 0 of the preset.
        d.UserClick(wp::FirstPreset);  // "Typical"
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("I1", kAttrValue), "DC 0 AC 1 0 Pulse 0 5m 100n 20n 20n 400n 1u");

    // Stepping on shows each part's own waveform, and no pages on a part without.
    Part(kTypeVSpice, "V2", {{kAttrValue, "DC 4 EXP 0 1"}});
    Part(kTypeResistor, "R9", {{kAttrValue, "1k"}});
    Run(Named("V1"), [&](CAttributeDlg& d) {
        // I1 was placed between V1 and V2, but the step stays within the type and goes to V2.
        d.UserClick(attrdlg::NextPart);
        EXPECT_EQ(d.GetSel(wp::Tabs), kWaveExp);
        EXPECT_EQ(d.GetText(wp::Dc), "4");
        d.UserClick(attrdlg::NextType);  // the resistor
        EXPECT_EQ(d.PlacedPart()->definition->type, kTypeResistor);
        // The pages are taken out of the dialog and not just hidden, so their controls can't be
        // used while a resistor is shown. They are built again for the current source below.
        EXPECT_FALSE(d.HasControl(wp::Tabs));
        d.UserClick(attrdlg::NextType);  // the current source
        EXPECT_EQ(d.PlacedPart()->definition->type, kTypeISpice);
        EXPECT_EQ(d.GetText(wp::FirstLabel), "I1");
        return platform::dlgid::Cancel;
    });
}

TEST_F(PluggedAttributeDialog, WaveformFieldsShowWhatTheCircuitsDefinesMakeOfValue) {
    namespace wp = wavepage;
    Run(Part(kTypeVSpice, "V1", {{kAttrValue, "DC VHIGH PWL 0,VHIGH 1u,0"}}), [&](CAttributeDlg& d) {
        // The field shows the 12 that VHIGH stands for, while the attribute keeps the name.
        EXPECT_EQ(d.GetText(wp::Dc), "12");
        EXPECT_EQ(d.GetText(wp::Table), "0,VHIGH 1u,0");  // the table as written
        TypeValue(d, kAttrValue, "PULSE 0 VHIGH");
        EXPECT_EQ(d.GetText(wp::FirstField + 1), "12");
        return platform::dlgid::Cancel;
    });
}

TEST_F(PluggedAttributeDialog, PlotShowsTheWorkingPartsCurveAndFollowsCommittedEdits) {
    SchematicObject* d1 = Part(kTypeDiode, "D1", {{kAttrValue, "1"}, {kAttrModel, "DLOCAL"}});
    Run(d1, [&](CAttributeDlg& d) {
        EXPECT_EQ(d.Count(attrdlg::CurveCombo), 2);
        EXPECT_EQ(d.GetItemText(attrdlg::CurveCombo, 0), "If vs. Vf");
        EXPECT_TRUE(d.IsControlEnabled(attrdlg::Plot));
        d.UserSelect(attrdlg::CurveCombo, 1);
        d.UserClick(attrdlg::Plot);
        // The callback returns a value, so the fatal ASSERT checks can't be used in it. The check
        // is followed by a plain test that leaves early, before the first element is read.
        EXPECT_EQ(curves_.shows.size(), 1u);
        if (curves_.shows.empty()) return platform::dlgid::Cancel;
        EXPECT_EQ(curves_.shows[0].index, 1);
        EXPECT_EQ(curves_.shows[0].model, ".MODEL DLOCAL D (IS=5f)");
        // A parameter and a value, each committed, run it again as edited.
        Type(d, attrdlg::ParamEdit0, "7f");
        EXPECT_EQ(curves_.shows.back().model, ".MODEL DLOCAL D (IS=7f)");
        // Taken after the parameter edit, so the next check counts just the run caused by the new
        // value, however many the parameter took.
        const size_t runs = curves_.shows.size();
        TypeValue(d, kAttrValue, "2");
        EXPECT_EQ(curves_.shows.size(), runs + 1);
        EXPECT_EQ(curves_.shows.back().value, "2");
        // The curve chosen before the first plot stays chosen when it is run again.
        EXPECT_EQ(curves_.shows.back().index, 1);
        // The window is fed again and not closed and reopened while the dialog is up; leaving the
        // dialog is what closes it, once per run.
        EXPECT_EQ(curves_.closes, 0);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(curves_.closes, 1);
    // Cancel closes it too; a resistor offers no curve.
    Run(Named("D1"), [&](CAttributeDlg& d) {
        d.UserClick(attrdlg::Plot);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(curves_.closes, 2);
    Run(Part(kTypeResistor, "R1", {{kAttrValue, "1k"}}), [&](CAttributeDlg& d) {
        EXPECT_EQ(d.Count(attrdlg::CurveCombo), 0);
        EXPECT_FALSE(d.IsControlEnabled(attrdlg::Plot));
        return platform::dlgid::Cancel;
    });
}

// A stimulus's Plot hands over the .define its text box shows, as edited.
TEST_F(PluggedAttributeDialog, AStimulusPlotsTheDefineItsTextBoxShows) {
    SchematicObject* u1 = Part(kTypeStim, "U1", {{kAttrFormat, "1"}, {kAttrCommand, "S1"}});
    Run(u1, [&](CAttributeDlg& d) {
        EXPECT_EQ(d.GetText(attrdlg::Text), ".define S1");
        // No loss of focus is sent, so Plot has to take the text from the box as it stands at that
        // moment.
        d.UserSetText(attrdlg::Text, ".define S1 0 0 10n 1");
        d.UserClick(attrdlg::Plot);
        EXPECT_EQ(curves_.shows.size(), 1u);
        EXPECT_EQ(curves_.shows.empty() ? "?" : curves_.shows.back().define, ".define S1 0 0 10n 1");
        return platform::dlgid::Cancel;
    });
    // Other parts hand over none.
    Run(Part(kTypeDiode, "D1", {{kAttrModel, "DLOCAL"}}), [&](CAttributeDlg& d) {
        d.UserClick(attrdlg::Plot);
        EXPECT_EQ(curves_.shows.empty() ? "?" : curves_.shows.back().define, "");
        return platform::dlgid::Cancel;
    });
    // The record goes on over both runs. Two entries show that the empty define above came from
    // the diode and not from a missing plot.
    EXPECT_EQ(curves_.shows.size(), 2u);
}

TEST_F(PluggedAttributeDialog, LedColorButtonOpensTheLedColourTable) {
    SchematicObject* led =
        Part(attrtype::AnalogLed, "D1", {{kAttrColor, "Green,2.1,0.015"}, {kAttrColorIndex, "2"}});
    Run(led, [&](CAttributeDlg& d) {
        d.UserSelect(attrdlg::AttributeList, Row(d, kAttrColor));
        EXPECT_TRUE(d.IsControlVisible(attrdlg::LedColor));
        // Installed inside the running dialog, so it answers the table that the button opens and
        // is gone when `act` returns.
        platform::ScopedModalAnswerer table([](platform::ModalRequest& r) -> int {
            auto* colours = dynamic_cast<CLEDColorDlg*>(&r);
            if (!colours) return platform::dlgid::Cancel;
            // Picks the third row, counted from 0.
            colours->UserSelect(ledcolordlg::List, 2);
            return platform::dlgid::Ok;
        });
        d.UserClick(attrdlg::LedColor);
        EXPECT_NE(d.GetItemText(attrdlg::AttributeList, Row(d, kAttrColor)).find("Blue"), std::string::npos);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Value("D1", kAttrColor), "Blue,3.4,0.012");
    // Both attributes are written together. The index is 12 although the row was 2, so it must not
    // be taken for a row of the table.
    EXPECT_EQ(Value("D1", kAttrColorIndex), "12");
}

TEST_F(PluggedAttributeDialog, SaveSettingsStoresTheWaveformAsAPresetOfTheSettingsFile) {
    namespace wp = wavepage;
    const char* value = "DC 0 AC 1 0 EXP 0 2 1n 1n 5n 1n";
    Run(Part(kTypeVSpice, "V1", {{kAttrValue, value}}), [&](CAttributeDlg& d) {
        EXPECT_EQ(d.GetSel(wp::Tabs), kWaveExp);
        // A preset button without a preset is hidden: two are in use for this waveform, so the
        // third is not shown until something is saved in it.
        EXPECT_FALSE(d.IsControlVisible(wp::FirstPreset + 2));
        platform::ScopedModalAnswerer save([](platform::ModalRequest& r) -> int {
            auto* s = dynamic_cast<CAttSaveSettingsDlg*>(&r);
            if (!s) return platform::dlgid::Cancel;
            // Slots 1 and 2 hold "Slow" and "Fast": the third is offered.
            EXPECT_EQ(s->GetCheckedRadio(savesettings::FirstButton, savesettings::FirstButton + 4),
                      savesettings::FirstButton + 2);
            s->SetText(savesettings::NameEdit, "Steep");
            return platform::dlgid::Ok;
        });
        d.UserClick(wp::SaveSettings);
        EXPECT_EQ(d.GetText(wp::FirstPreset + 2), "Steep");
        EXPECT_TRUE(d.IsControlVisible(wp::FirstPreset + 2));
        // Cancel drops the edits to the part but not the saved preset, which the checks after the
        // run still find.
        return platform::dlgid::Cancel;
    });
    // Slots count from 1 and the buttons from 0, so slot 3 belongs to the button FirstPreset + 2.
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveExp, 3).name, "Steep");
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveExp, 3).setting, value);
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveExp, 1).name, "Slow");

    twtest::TempDir dir("tw_attplug");
    const std::string path = dir.File("tarn.dat");
    SectionFile out;
    ASSERT_EQ(out.CreateText(path.c_str()), 0);
    // The caller writes the section header; the presets are then written as lines below it. The
    // file is closed before it is read back, so that the content is complete on disk.
    out.WriteSectionHeader("AttSettings");
    ASSERT_EQ(SerializeSourcePresets(out), 0);
    ASSERT_EQ(out.Close(), 0);
    const std::string written = twtest::ReadWholeFile(path);
    EXPECT_NE(written.find("V.Exp.Btn.3=Steep\r\n"), std::string::npos);
    EXPECT_NE(written.find(std::string("V.Exp.Setting.3=") + value + "\r\n"), std::string::npos);
}

}  // namespace

namespace {

// Supplies an opamp's OK added, with their page, go again with the undo of
// the "Attribute Change" step.
TEST_F(AttributeDialog, UndoTakesTheAddedSuppliesAndTheirPageAway) {
    // A level-3 opamp model that needs its supplies.
    struct OpampModels final : PartModelPort {
        void ListModelNames(CCTDoc*, int type, std::vector<std::string>* names) override {
            *names = type == 0 ? std::vector<std::string>{"OP3"} : std::vector<std::string>{};
        }
        bool LoadModel(CCTDoc*, const SchematicObject*, int type, const char* name, PartModelParams* out) override {
            if (type != 0 || std::string(name) != "OP3") return false;
            // The default model already has statement row 0 here, so loading needs nothing on top
            // of it.
            return DefaultModel(type, name, out);
        }
        bool DefaultModel(int type, const char* name, PartModelParams* out) override {
            *out = PartModelParams();
            out->modelType = type;
            out->name = name;
            // Names and texts match by index: level 3, VCC of 15 and VEE of -15.
            out->names = {"LEVEL", "VCC", "VEE"};
            out->texts = {"3", "15", "-15"};
            out->defaults = out->texts;
            out->statementRow = 0;
            return true;
        }
        int StoreModel(CCTDoc*, const PartModelParams&) override { return 0; }
        std::string StatementText(const PartModelParams&) override { return ""; }
        int TypeOfLevel(int type, int) override { return type; }
        bool ModelExists(CCTDoc*, int, const char*) override { return true; }
        int ParameterCount(int type) override { return type == 0 ? 3 : 0; }
        std::string Keyword(int) override { return "OPA"; }
        std::string SubstituteDefines(CCTDoc*, const SchematicObject*, const std::string& text) override {
            return text;
        }
    } models;
    // Replaces the fixture's models for this test alone.
    ScopedPort<PartModelPort> modelsPort(InstallPartModelPort, &models);
    schtest::LoadShippedParts();
    // Preferences are shared with the other tests, so both settings are kept and put back at the
    // end.
    const int savedAdd = Prefs().addOpampPowerSupplies, savedWarning = Prefs().opampPowerWarning;
    Prefs().addOpampPowerSupplies = 1;
    Prefs().opampPowerWarning = 0;
    SchematicObject* u1 = doc_->NewSchematicObject();
    u1->objectKind = kObjectComponent;
    // This definition belongs to the shipped parts and not to `defs_`, which decides the order of
    // the cleanup at the end.
    u1->definition = FindComponentByName("Opamp");
    ASSERT_NE(u1->definition, nullptr);
    u1->x1 = 20;
    u1->y1 = 20;
    SizePinNodesForType(u1);
    SetAttribute(doc_, u1, kAttrPart, "X1");
    SetAttribute(doc_, u1, kAttrModel, "OP3");
    // Counted before the supplies are added, so the check after the undo covers the whole circuit
    // and not just the page of that name.
    const int pages = doc_->PageCount();
    // OK without any edit is enough to add the supplies.
    EXPECT_EQ(Run(u1, [](CAttributeDlg&) { return platform::dlgid::Ok; }), 1);
    // The search gives an index, and a negative number when there is no such page.
    EXPECT_GE(doc_->FindPageByName("Power Supplies"), 0);
    EXPECT_EQ(UndoLabel(), "Attribute Change");
    UndoDocument(doc_);
    EXPECT_LT(doc_->FindPageByName("Power Supplies"), 0);
    EXPECT_EQ(doc_->PageCount(), pages);
    // A cancelled dialog takes back what its navigation committed, page and all.
    EXPECT_EQ(Run(Named("X1"),
                  [&](CAttributeDlg& d) {
                      // No other opamp was placed by the test, but the step still commits the
                      // part, and the page is there before OK. Cancel has to remove it again along
                      // with the commit.
                      d.UserClick(attrdlg::NextPart);
                      EXPECT_GE(doc_->FindPageByName("Power Supplies"), 0);
                      return platform::dlgid::Cancel;
                  }),
              2);
    EXPECT_LT(doc_->FindPageByName("Power Supplies"), 0);
    EXPECT_EQ(doc_->PageCount(), pages);
    // The document is closed by hand because its opamp points to a shipped definition, which is
    // freed below. Clearing the pointer keeps TearDown from closing it a second time.
    doc_->OnCloseDocument();
    doc_ = nullptr;
    Prefs().addOpampPowerSupplies = savedAdd;
    Prefs().opampPowerWarning = savedWarning;
    schtest::FreeShippedParts();
}

}  // namespace
