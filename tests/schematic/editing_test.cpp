// Editing a schematic without a window: rewiring, the box commands, moving
// with rubber-band wires, and copying parts with their coupled inductors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/preferences.h"
#include "document/attributes.h"
#include "document/edit.h"
#include "document/pages.h"
#include "document/undo.h"
#include "schematic/boxops.h"
#include "schematic/move.h"
#include "schematic/wires.h"
#include "tests/schematic/geom_fixture.h"

namespace {

using Segment = std::tuple<int, int, int, int>;

// Collects the wires with their ends exactly as stored, then sorts them by x1, y1, x2, y2. Tests
// therefore compare which wires exist and not their order in the pool, and have to write the
// expected list sorted: {4, 5, 4, 9} before {4, 5, 10, 5}. The ends within a wire are not swapped
// here, so a reversed wire shows up as a difference.
std::vector<Segment> Wires(const CCirDoc& doc) {
    std::vector<Segment> out;
    for (PoolItem* p = doc.objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (o->IsWire()) out.emplace_back(o->x1, o->y1, o->x2, o->y2);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the parts in pool order, unsorted. The mirror test depends on this when it takes parts[1]
// as the copy, and the paste test when it compares the new names in sequence.
std::vector<SchematicObject*> Parts(const CCirDoc& doc) {
    std::vector<SchematicObject*> out;
    for (PoolItem* p = doc.objects.first; p; p = p->next)
        if (static_cast<SchematicObject*>(p)->IsComponent()) out.push_back(static_cast<SchematicObject*>(p));
    return out;
}

TEST(Rewiring, SplitsAtPinsAndWireEndsJoinsWhatMeetsFreelyAndDropsZeroLengthWires) {
    struct Case {
        const char* what;
        std::vector<Segment> wires;
        std::vector<std::pair<int, int>> pins;  // one-pin parts at these points
        std::vector<Segment> expected;
    };
    // In the case of a junction in an overlap, the wires 0 to 6 and 4 to 10 join into one from 0
    // to 10, and the third wire's end at x = 4 cuts that into 0 to 4 and 4 to 10. No cut remains
    // at x = 6, because after the join no wire ends there.
    const std::vector<Case> cases = {
        {"a pin in the middle cuts", {{0, 5, 10, 5}}, {{4, 5}}, {{0, 5, 4, 5}, {4, 5, 10, 5}}},
        {"a pin at an end does not", {{0, 5, 10, 5}}, {{0, 5}}, {{0, 5, 10, 5}}},
        {"abutting wires join", {{0, 5, 4, 5}, {4, 5, 10, 5}}, {}, {{0, 5, 10, 5}}},
        {"a pin at the meeting point keeps them apart", {{0, 5, 4, 5}, {4, 5, 10, 5}}, {{4, 5}},
         {{0, 5, 4, 5}, {4, 5, 10, 5}}},
        {"a third wire end keeps them apart", {{0, 5, 4, 5}, {4, 5, 10, 5}, {4, 5, 4, 9}}, {},
         {{0, 5, 4, 5}, {4, 5, 4, 9}, {4, 5, 10, 5}}},
        {"overlapping wires join", {{0, 5, 6, 5}, {4, 5, 10, 5}}, {}, {{0, 5, 10, 5}}},
        {"a junction in an overlap is cut out again", {{0, 5, 6, 5}, {4, 5, 10, 5}, {4, 5, 4, 9}}, {},
         {{0, 5, 4, 5}, {4, 5, 4, 9}, {4, 5, 10, 5}}},
        {"vertical wires join too", {{3, 0, 3, 4}, {3, 4, 3, 8}}, {}, {{3, 0, 3, 8}}},
        {"a zero-length wire goes", {{0, 5, 10, 5}, {2, 2, 2, 2}}, {}, {{0, 5, 10, 5}}},
        {"a wire end cuts the wire it lands on", {{0, 5, 10, 5}, {4, 0, 4, 5}}, {},
         {{0, 5, 4, 5}, {4, 0, 4, 5}, {4, 5, 10, 5}}},
        {"a diagonal wire is never cut", {{0, 0, 10, 10}}, {{5, 5}}, {{0, 0, 10, 10}}},
        {"ends are put in order", {{10, 5, 0, 5}}, {}, {{0, 5, 10, 5}}},
    };
    for (const Case& c : cases) {
        schtest::Circuit circuit;
        // The one pin lies on the part's origin, so a part placed at (4, 5) has its pin at exactly
        // (4, 5) and the pins column can be read as page positions.
        ComponentDef* def = circuit.Def(platform::Rect{-4, -4, 4, 4}, {{0, 0}});
        for (const Segment& w : c.wires)
            circuit.Wire(std::get<0>(w), std::get<1>(w), std::get<2>(w), std::get<3>(w));
        for (auto [x, y] : c.pins) circuit.Part(def, x, y);
        RewireCircuit(circuit.doc.get(), nullptr, false);
        EXPECT_EQ(Wires(*circuit.doc), c.expected) << c.what;
    }
}

// Calls the join step by itself, without the cutting that RewireCircuit also does. The wire from 0
// to 10 then runs straight through the junction at x = 4, whereas the same three wires in the
// table above end up cut there.
TEST(Rewiring, OverlappingWiresJoinEvenWhereAJunctionIs) {
    schtest::Circuit circuit;
    circuit.Wire(0, 5, 6, 5);
    circuit.Wire(4, 5, 10, 5);
    circuit.Wire(4, 5, 4, 9);
    EXPECT_EQ(JoinCollinearWires(circuit.doc.get(), nullptr), 1);
    const std::vector<Segment> joined = {{0, 5, 10, 5}, {4, 5, 4, 9}};
    EXPECT_EQ(Wires(*circuit.doc), joined);
}

TEST(Rewiring, AFileOfTheOldVersionCutsWiresThatCross) {
    schtest::Circuit circuit;
    circuit.Wire(0, 5, 10, 5);
    circuit.Wire(5, 0, 5, 10);
    // The wires cross at (5, 5), where neither has an end. The first call must leave both whole,
    // so the four pieces found after the second call come from the true flag alone.
    RewireCircuit(circuit.doc.get(), nullptr, false);
    EXPECT_EQ(Wires(*circuit.doc).size(), 2u) << "an ordinary edit leaves a crossing alone";
    RewireCircuit(circuit.doc.get(), nullptr, true);
    const std::vector<Segment> four = {{0, 5, 5, 5}, {5, 0, 5, 5}, {5, 5, 5, 10}, {5, 5, 10, 5}};
    EXPECT_EQ(Wires(*circuit.doc), four);
}

TEST(BoxCommands, StepAndMirrorCopyTheBoxAndGrowIt) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    ComponentDef* def = circuit.Def(platform::Rect{-4, -4, 4, 4}, {{0, 0}});
    circuit.Part(def, 3, 3);
    // The box is 10 wide and 6 high, and those are the step distances. Two copies across put the
    // part at x = 13 and 23, and one copy down repeats the three columns at y = 9. The box grows
    // to 3 * 10 by 2 * 6.
    doc.selectBox = platform::Rect{0, 0, 10, 6};
    StepBoxSettings step;
    step.horizontal = 2;
    step.vertical = 1;
    ASSERT_EQ(StepBox(&doc, step), 0);
    std::vector<std::pair<int, int>> at;
    for (SchematicObject* p : Parts(doc)) at.emplace_back(p->x1, p->y1);
    std::sort(at.begin(), at.end());
    const std::vector<std::pair<int, int>> six = {{3, 3}, {3, 9}, {13, 3}, {13, 9}, {23, 3}, {23, 9}};
    EXPECT_EQ(at, six) << "five copies: the column first, then two rows of it";
    EXPECT_EQ(doc.selectBox, (platform::Rect{0, 0, 30, 12}));

    schtest::Circuit second;
    ComponentDef* def2 = second.Def(platform::Rect{-4, -4, 4, 4}, {{0, 0}});
    SchematicObject* part = second.Part(def2, 3, 3, 1);
    second.doc->selectBox = platform::Rect{0, 0, 10, 6};
    // With the default settings the box is mirrored over its right edge at x = 10, so the copy of
    // a part at x = 3 lands at 2 * 10 - 3 = 17 with y unchanged. Its orientation 1 becomes 1 ^ 6 =
    // 7, and the box doubles in width to 20.
    ASSERT_EQ(MirrorBox(second.doc.get(), MirrorBoxSettings{}), 0);
    const std::vector<SchematicObject*> parts = Parts(*second.doc);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1]->x1, 17);
    EXPECT_EQ(parts[1]->y1, 3);
    EXPECT_EQ(parts[1]->orientation, 1 ^ 6);
    EXPECT_EQ(part->x1, 3);
    EXPECT_EQ(second.doc->selectBox, (platform::Rect{0, 0, 20, 6}));
}

TEST(BoxCommands, RotateAndFlipTurnInPlaceAndClearCutsWiresAtTheBox) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    ComponentDef* def = circuit.Def(platform::Rect{-16, -4, 16, 4}, {{-2, 0}, {2, 0}});
    SchematicObject* r = circuit.Part(def, 10, 10);
    r->state = kObjectSelected;
    ASSERT_EQ(RotateBox(&doc), 0);
    EXPECT_EQ(r->orientation, 3);
    ASSERT_EQ(RotateBox(&doc), 0);
    EXPECT_EQ(r->orientation, 2);
    ASSERT_EQ(RotateBox(&doc), 0);
    ASSERT_EQ(RotateBox(&doc), 0);
    EXPECT_EQ(r->orientation, 0);
    EXPECT_EQ(r->x1, 10) << "four turns bring the part back to its place";
    EXPECT_EQ(r->y1, 10);
    // True flips about the vertical line and false about the horizontal one. From orientation 0
    // the first gives 6, and the second then gives 2, the same value that two rotations gave
    // above.
    ASSERT_EQ(FlipBox(&doc, true), 0);
    EXPECT_EQ(r->orientation, 6);
    ASSERT_EQ(FlipBox(&doc, false), 0);
    EXPECT_EQ(r->orientation, 2);

    // A wire across the box keeps its two outside pieces; the part inside goes.
    SchematicObject* w = circuit.Wire(0, 10, 20, 10);
    w->state = kObjectSelected;
    // The wire runs from x = 0 to 20 and the box covers 5 to 15, so the cuts fall at the box's
    // edges. The part at (10, 10) is still selected from the turns above and lies inside, which is
    // why no part is left at the end.
    doc.selectBox = platform::Rect{5, 5, 15, 15};
    ASSERT_EQ(ClearCutWire(&doc), 0);
    const std::vector<Segment> pieces = {{0, 10, 5, 10}, {15, 10, 20, 10}};
    EXPECT_EQ(Wires(doc), pieces);
    EXPECT_TRUE(Parts(doc).empty());
}

TEST(BoxCommands, FlipTurnsAnAttributeTextOverWhereTheUserPutIt) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    ComponentDef* def = circuit.Def(platform::Rect{-16, -4, 16, 4}, {{-2, 0}, {2, 0}});
    SchematicObject* r = circuit.Part(def, 10, 10);
    r->state = kObjectSelected;
    PartAttribute* name = SetAttribute(&doc, r, "PART", "R1");
    ASSERT_NE(name, nullptr);
    name->flags = kAttrShowValue;
    // Moved by the user well away from where the layout would put it.
    name->offsetX = 30;
    name->offsetY = -40;
    ASSERT_EQ(FlipBox(&doc, true), 0);
    // The offset holds the text's left edge relative to the part's origin. A text w units wide
    // covers 30 to 30 + w, and flipped it starts at -(30 + w). The test solves for w because the
    // width depends on the font: an offset of -50 would mean w = 20.
    const int width = -name->offsetX - 30;
    EXPECT_GT(width, 0) << "the text's left edge goes to the far side of the origin";
    EXPECT_EQ(name->offsetY, -40) << "a flip about the vertical line keeps the height";
    ASSERT_EQ(FlipBox(&doc, false), 0);
    // The same reasoning for the height: a text with its top at -40 and h units high has its top
    // at 40 - h after the flip. A positive result shows that the text's box was turned over and
    // not just its anchor point.
    const int height = 40 - name->offsetY;
    EXPECT_GT(height, 0);
    EXPECT_EQ(name->offsetX, -30 - width);
    // Flipped back twice, the text is where it was.
    ASSERT_EQ(FlipBox(&doc, false), 0);
    ASSERT_EQ(FlipBox(&doc, true), 0);
    EXPECT_EQ(name->offsetX, 30);
    EXPECT_EQ(name->offsetY, -40);
    EXPECT_EQ(r->orientation, 0);
}

// A text page's editor as far as Move Text uses it: its text and selection.
class et_Editor final : public TextEditorPort {
public:
    std::string text;
    // Offsets into text, counted in characters; equal values mean that nothing is selected.
    // SetText leaves them as they are.
    int32_t start = 0, end = 0;
    CTxtEditWnd* Create() override { return nullptr; }
    void Destroy(CTxtEditWnd*) override {}
    bool CreateWindow(CTxtEditWnd*, CMDIView*, int) override { return false; }
    bool HasWindow(CTxtEditWnd*) override { return false; }
    long GetTextLength(CTxtEditWnd*) override { return static_cast<long>(text.size()); }
    const char* GetTextBuffer(CTxtEditWnd*) override { return text.c_str(); }
    char* DuplicateText(CTxtEditWnd*) override { return nullptr; }
    void SetText(CTxtEditWnd*, const char* t) override { text = t; }
    void GetSel(CTxtEditWnd*, int32_t* s, int32_t* e) override { *s = start, *e = end; }
    void SetSel(CTxtEditWnd*, int32_t s, int32_t e) override { start = s, end = e; }
    void SetFont(CTxtEditWnd*, const FontSpec&, bool) override {}
    void SetReadOnly(CTxtEditWnd*, bool) override {}
    void Repaint(CTxtEditWnd*) override {}
    void Focus(CTxtEditWnd*) override {}
    bool HasFocus(CTxtEditWnd*) override { return false; }
    void HideScrollBars(CTxtEditWnd*) override {}
    void Place(CTxtEditWnd*, const platform::Rect&, bool) override {}
    void SelectSpiceStatement(CTxtEditWnd*, long) override {}
    const char* InfoText() override { return ""; }
    bool RunEditCommand(CTxtEditWnd*, int) override { return false; }
    bool CanUndo(CTxtEditWnd*, bool) override { return false; }
    bool HasSelection(CTxtEditWnd*) override { return start != end; }
};

TEST(MoveText, TheTextPagesSelectionBecomesGridTextsLineByLine) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    const int schematic = doc.AppendPage(kPageSchematic, "Page 1");
    const int textPage = doc.AppendPage(kPageText, "Text");
    doc.SetActivePage(schematic);
    et_Editor editor;
    TextEditorPort* previous = InstallTextEditor(&editor);
    // The port never looks behind the editor's pointer.
    alignas(8) static char stand_in[8];
    doc.Page(textPage)->editor = reinterpret_cast<CTxtEditWnd*>(stand_in);
    editor.text = "* keep\r\n.PARAM A=1\r\n\r\nR1 1 2\r\n+ 1K\r\n* keep too\r\n";
    // "* keep" and its line break take 8 characters, so the selection starts at .PARAM and runs up
    // to the second comment line. It holds one statement, a blank line, and a statement with its +
    // continuation.
    editor.start = 8;
    editor.end = static_cast<int32_t>(editor.text.find("* keep too"));
    ASSERT_TRUE(MoveSelectedTextToSchematic(&doc, textPage, SchPoint{5, 6}));
    EXPECT_EQ(editor.text, "* keep\r\n* keep too\r\n");
    std::vector<std::tuple<std::string, int, int, bool>> texts;
    for (PoolItem* p = doc.gridTexts.first; p; p = p->next) {
        const auto* t = static_cast<GridTextObject*>(p);
        texts.emplace_back(t->text, t->x, t->y, t->IsSelected() && t->page == EditPage(&doc));
    }
    ASSERT_EQ(texts.size(), 2u) << "the blank line makes no text, the + line continues the one before";
    EXPECT_EQ(texts[0], std::make_tuple(std::string(".PARAM A=1"), 5, 6, true));
    // The + of the continuation line gives way to a line break inside the same text, and the blank
    // after it stays.
    EXPECT_EQ(std::get<0>(texts[1]), "R1 1 2\n 1K");
    EXPECT_GT(std::get<2>(texts[1]), 6) << "the next line lies below";
    // With nothing selected there nothing moves.
    editor.start = editor.end = 3;
    EXPECT_FALSE(MoveSelectedTextToSchematic(&doc, textPage, SchPoint{5, 6}));
    // The pointer is taken off the page and the earlier port is put back before the circuit is
    // destroyed, because the pointer leads to no real editor and editor is a local object.
    doc.Page(textPage)->editor = nullptr;
    InstallTextEditor(previous);
}

TEST(BoxCommands, ABoxSelectsWhatMeetsItButNotAWireThatOnlyTouchesIt) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    SchematicObject* touching = circuit.Wire(0, 5, 10, 5);
    SchematicObject* crossing = circuit.Wire(0, 8, 30, 8);
    SchematicObject* outside = circuit.Wire(40, 8, 50, 8);
    ASSERT_TRUE(SelectInBox(&doc, 0, platform::Rect{10, 0, 20, 10}, kBoxSelect));
    EXPECT_FALSE(touching->IsSelected());
    EXPECT_TRUE(crossing->IsSelected());
    EXPECT_FALSE(outside->IsSelected());
    // A grid text whose anchor lies left of the box but whose drawn text
    // reaches into it is boxed; one wholly outside is not.
    auto text = [&](const char* s, int x, int y) {
        GridTextObject* t = doc.NewGridText();
        SetString(&t->text, s);
        t->x = x, t->y = y, t->page = 0;
        return t;
    };
    // The anchor is 4 grid units left of the box, so this text can be hit only if the width of its
    // drawing is taken into account.
    GridTextObject* reaching = text("A LONG NOTE ACROSS", 6, 4);
    GridTextObject* far = text("X", 30, 4);
    ASSERT_TRUE(SelectInBox(&doc, 0, platform::Rect{10, 0, 20, 10}, kBoxSelect));
    EXPECT_TRUE(reaching->IsSelected());
    EXPECT_FALSE(far->IsSelected());
}

TEST(Move, WiresAtTheMovedPinsFollowAndAPinOnAPinGetsANewWire) {
    Prefs().rubberBanding = 1;
    const int snap = Prefs().nodeSnap;
    Prefs().nodeSnap = 0;
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    ComponentDef* def = circuit.Def(platform::Rect{-16, -4, 16, 4}, {{-2, 0}, {2, 0}});
    SchematicObject* moved = circuit.Part(def, 12, 5);  // pins (10, 5) and (14, 5)
    SchematicObject* wire = circuit.Wire(0, 5, 10, 5);
    SchematicObject* neighbour = circuit.Part(def, 16, 5);  // pin (14, 5) on the moved pin
    moved->state = kObjectSelected;
    BeginMove(&doc, nullptr, SchPoint{12, 5}, 0, kMoveWithUndo);
    EXPECT_TRUE(TrackMove(SchPoint{12, 9}, kMoveKeyLeft));
    EndMove(SchPoint{12, 9}, 0);
    EXPECT_EQ(moved->y1, 9);
    // The move is 4 units down. The wire's end at the moved left pin goes from (10, 5) to (10, 9)
    // while its far end stays at (0, 5). The wire was not selected before the move and must not be
    // left selected by it.
    EXPECT_EQ(std::make_tuple(wire->x1, wire->y1, wire->x2, wire->y2), std::make_tuple(0, 5, 10, 9));
    EXPECT_FALSE(wire->IsSelected());
    EXPECT_EQ(neighbour->y1, 5);
    EXPECT_EQ(Wires(doc).size(), 2u) << "a new wire joins the pins that touched";
    EXPECT_TRUE(std::find(Wires(doc).begin(), Wires(doc).end(), Segment{14, 5, 14, 9}) != Wires(doc).end());

    // Without rubber banding the wires stay; moving to negative places shifts the page.
    Prefs().rubberBanding = 0;
    BeginMove(&doc, nullptr, SchPoint{12, 9}, 0, kMoveWithUndo);
    TrackMove(SchPoint{-20, 9}, kMoveKeyLeft);
    EXPECT_TRUE(EndMove(SchPoint{-20, 9}, 0));
    // The part would land at x = -20 with its left pin at -22. The page is shifted right by 24 to
    // bring that pin to 2, so the part ends at 4 and the wire's end at 10 + 24 = 34.
    EXPECT_EQ(moved->x1, 4) << "its left pin, the page's leftmost point, lands on grid 2";
    EXPECT_EQ(std::make_tuple(wire->x2, wire->y2), std::make_tuple(10 + 24, 9));
    Prefs().nodeSnap = snap;
}

TEST(Move, ALoneGridTextDroppedBesideAPinSnapsOntoItWithNodeSnap) {
    const int snap = Prefs().nodeSnap, rubber = Prefs().rubberBanding;
    Prefs().rubberBanding = 0;
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    ComponentDef* def = circuit.Def(platform::Rect{-16, -4, 16, 4}, {{-2, 0}, {2, 0}});
    circuit.Part(def, 12, 5);  // pins (10, 5) and (14, 5)
    GridTextObject* label = doc.NewGridText();
    SetString(&label->text, "OUT");
    label->x = 20, label->y = 20, label->page = 0;
    label->state = kObjectSelected;
    // Dropped one unit right and below the right pin; snapping is off, then on.
    for (const int on : {0, 1}) {
        Prefs().nodeSnap = on;
        label->x = 20, label->y = 20;
        BeginMove(&doc, nullptr, SchPoint{20, 20}, 0, kMoveWithUndo);
        TrackMove(SchPoint{15, 6}, kMoveKeyLeft);
        EndMove(SchPoint{15, 6}, 0);
        EXPECT_EQ(std::make_pair(label->x, label->y), on ? std::make_pair(14, 5) : std::make_pair(15, 6))
            << "Node Snap " << on;
    }
    Prefs().nodeSnap = snap;
    Prefs().rubberBanding = rubber;
}

TEST(Transfer, PastedCouplingsNameThePastedInductors) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    ComponentDef* inductor = circuit.Def(platform::Rect{-8, -8, 8, 8}, {{0, -1}, {0, 1}});
    inductor->type = kTypeInductor;
    ComponentDef* coupling = circuit.Def(platform::Rect{-8, -8, 8, 8}, {});
    coupling->type = kTypeK;
    auto named = [&](ComponentDef* d, int x, const char* name) {
        SchematicObject* o = circuit.Part(d, x, 5);
        SetAttribute(&doc, o, kAttrPart, name);
        o->state = kObjectSelected;
        return o;
    };
    named(inductor, 5, "L1");
    named(inductor, 10, "L2");
    SchematicObject* k1 = named(coupling, 15, "K1");
    SetAttribute(&doc, k1, 21, "L1 L2");
    // The names were written straight into the attributes, so the numbers in use are counted again
    // before the paste picks the next ones: L3, L4 and K2.
    doc.RecountPartNumbers();

    TransferObjects(&doc, 0, 0, 0, xfer::kCopyToClipboard, kObjectSelected);
    // The copies are pasted 20 units lower, at y = 25 instead of 5, and that row is how the loop
    // below tells them from the originals.
    EXPECT_EQ(TransferObjects(&doc, 0, 20, 0, xfer::kPasteFromClipboard, kObjectSelected), 3);
    std::vector<std::string> names;
    std::string inductors;
    for (SchematicObject* p : Parts(doc)) {
        if (p->y1 != 25) continue;
        names.emplace_back(GetAttributeText(p, kAttrPart));
        if (p->definition == coupling) inductors = GetAttributeText(p, 21);
        EXPECT_EQ(FindAttribute(p, " _UPDATE_CORE_ "), nullptr);
        EXPECT_EQ(FindAttribute(p, " _ORG_IND_ "), nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"L3", "L4", "K2"}));
    EXPECT_EQ(inductors, "L3 L4");

    // K1 copied with only one of its inductors keeps its list.
    doc.SelectObjects(1, 0);
    for (SchematicObject* p : Parts(doc))
        if (p->y1 == 5 && std::string(GetAttributeText(p, kAttrPart)) != "L2") p->state = kObjectSelected;
    TransferObjects(&doc, 0, 0, 0, xfer::kCopyToClipboard, kObjectSelected);
    TransferObjects(&doc, 0, 40, 0, xfer::kPasteFromClipboard, kObjectSelected);
    for (SchematicObject* p : Parts(doc)) {
        // L2 was left out of this copy, so the list cannot be translated as a whole. The pasted
        // coupling keeps "L1 L2" even though L1 was copied along.
        if (p->y1 == 45 && p->definition == coupling) {
            EXPECT_STREQ(GetAttributeText(p, 21), "L1 L2");
        }
    }
}

TEST(Undo, TheHistoryShrinksWithTheCircuit) {
    // The limit is 200 steps for the small circuits, 99 at 1000 objects, and 10 for both 9999 and
    // 50000, so even a very large circuit keeps some history.
    for (auto [objects, steps] : std::vector<std::pair<int, int>>{{0, 200}, {499, 200}, {1000, 99}, {9999, 10}, {50000, 10}})
        EXPECT_EQ(CircuitUndoLimit(objects), steps) << objects;
}

TEST(SelectByNode, SelectsTheWiresAndNamesOfOneNodeOnly) {
    schtest::Circuit circuit;
    CCirDoc& doc = *circuit.doc;
    const int nodes[] = {3, 3, 4};
    SchematicObject* wires[3];
    for (int i = 0; i < 3; ++i) {
        wires[i] = circuit.Wire(0, 2 * i, 10, 2 * i);
        // Node numbers are written by hand, two wires on node 3 and one on node 4, so the test
        // does not depend on numbering the circuit. The count of 3 below is two wires plus the
        // name IN.
        wires[i]->wireNode = nodes[i];
    }
    auto name = [&](const char* text, int node) {
        GridTextObject* t = doc.NewGridText();
        SetString(&t->text, text);
        t->UpdateNodeNameFlag();
        t->node = node;
        return t;
    };
    GridTextObject* in = name("IN", 3);
    GridTextObject* out = name("OUT", 4);
    EXPECT_EQ(SelectByNode(&doc, 3), 3);
    EXPECT_TRUE(wires[0]->IsSelected());
    EXPECT_TRUE(wires[1]->IsSelected());
    EXPECT_FALSE(wires[2]->IsSelected());
    EXPECT_TRUE(in->IsSelected());
    EXPECT_FALSE(out->IsSelected());
    EXPECT_EQ(SelectByNode(&doc, 9), 0);
}

}  // namespace
