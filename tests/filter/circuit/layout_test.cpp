// The drawings of generated filter circuits: built from every stage template
// the designer can ask for, a circuit's parts, their name and value texts and
// the page's texts lie clear of one another, and no text sits on a ground
// symbol. A template whose parts stand in one row with their texts on the
// neighbours, or a generator that writes its .define text over the sources,
// shows here as the pair of rectangles that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/pool.h"
#include "document/attributes.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "filter/circuitgen.h"
#include "filter/designer.h"
#include "filter/templatefile.h"
#include "filter/ui/macrolibrary.h"
#include "core/paths.h"
#include "document/nodes.h"
#include "schematic/geometry.h"
#include "tests/plots/runfixture.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/schematic/shipped_parts.h"

namespace {

using filter::FilterDesign;
using platform::Rect;

class FilterLayout : public twtest::AnalysisRunTest {
protected:
    FilterLayout() : AnalysisRunTest("tw_filter_layout") {}
    static void SetUpTestSuite() {
        schtest::LoadShippedParts();
        RegisterCircuitTemplate();
        // The test bench's macro part reads its file.
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
    }
    static void TearDownTestSuite() { schtest::FreeShippedParts(); }
    void SetUp() override {
        AnalysisRunTest::SetUp();
        filter::InstallFilterCircuitBuilder(&builder_);
    }
    void TearDown() override {
        filter::InstallFilterCircuitBuilder(nullptr);
        AnalysisRunTest::TearDown();
    }

    // Builds every generated circuit of the designs below, checking each
    // with `faultsOf`; returns how many were built.
    template <typename Faults>
    int CheckEveryGeneratedCircuit(Faults faultsOf);

    filter::HiddenFilterCircuits circuits_;
    filter::TemplateCircuitBuilder builder_{circuits_};
};

struct Item {
    std::string what;
    Rect r;
    const void* owner;  // the part a body or attribute text belongs to
    bool ground = false;
    bool twoPin = false;  // a resistor, capacitor or inductor, whose own texts keep off it too
};

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Show(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The faults of a page: overlapping bodies, texts over bodies or over other
// texts, texts on ground symbols. A part's own texts may touch its body,
// but not a resistor's, capacitor's or inductor's, whose value written over
// the zigzag or the plates cannot be read.
std::vector<std::string> LayoutFaults(CDrawContext& dc, CCirDoc* doc, int page) {
    std::vector<Item> bodies, texts;
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != page || !o->IsComponent() || !o->definition) continue;
        const bool ground = o->definition->type == kTypeGround;
        const int type = o->definition->type;
        const bool twoPin = type == kTypeResistor || type == kTypeCapacitor || type == kTypeInductor;
        const PartAttribute* name = FindAttribute(o, kAttrPart);
        std::string called = ground ? "ground" : "part";
        Rect ignored;
        if (!ground && name) GetAttributeTextRect(dc, o, name, &ignored, &called);
        const Rect body = GetObjectBounds(o);
        bodies.push_back(
            {called + " at (" + std::to_string(o->x1) + "," + std::to_string(o->y1) + ")", body, o, ground, twoPin});
        for (PoolItem* ai = o->attributes.first; ai; ai = ai->next) {
            const auto* a = static_cast<const PartAttribute*>(ai);
            if (ai->type == kPoolItemDead || !IsAttributeShown(a)) continue;
            Rect r;
            std::string shown;
            if (GetAttributeTextRect(dc, o, a, &r, &shown) && !r.IsEmpty())
                texts.push_back({"text \"" + shown + "\" of " + called, r, o});
        }
    }
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        const auto* t = static_cast<const GridTextObject*>(item);
        if (item->type == kPoolItemDead || t->page != page) continue;
        const Rect r = GetGridTextRect(dc, t);
        std::string shown = GridTextShownText(t);
        if (shown.size() > 20) shown = shown.substr(0, 20) + "...";
        if (!r.IsEmpty()) texts.push_back({"text \"" + shown + "\"", r, nullptr});
    }
    std::vector<std::string> faults;
    for (size_t i = 0; i < bodies.size(); ++i)
        for (size_t j = i + 1; j < bodies.size(); ++j)
            if (Overlap(bodies[i].r, bodies[j].r))
                faults.push_back(bodies[i].what + " " + Show(bodies[i].r) + " overlaps " + bodies[j].what + " " +
                                 Show(bodies[j].r));
    for (const Item& t : texts) {
        for (const Item& b : bodies)
            if ((b.owner != t.owner || b.twoPin) && Overlap(t.r, b.r))
                faults.push_back(t.what + " " + Show(t.r) + " lies on " + b.what + " " + Show(b.r));
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (Overlap(texts[i].r, texts[j].r))
                faults.push_back(texts[i].what + " " + Show(texts[i].r) + " overlaps " + texts[j].what + " " +
                                 Show(texts[j].r));
    return faults;
}

// Every template the tables name is drawn in some design here: each circuit
// of each type and response (odd and even orders, so the first-order stages
// and the last stage of an odd band design come too), the three first-order
// stages of each kind, the gain stage and the passive ladders of both forms.
template <typename Faults>
int FilterLayout::CheckEveryGeneratedCircuit(Faults faultsOf) {
    int built = 0;
    auto check = [&](FilterDesign& design, const std::string& name) {
        if (filter::DesignFilter(design, 1) != 0) return;
        CCirDoc* doc = circuits_.Last();
        if (!doc) return;
        ++built;
        const std::vector<std::string> faults = faultsOf(doc, design);
        std::string first;
        for (size_t i = 0; i < faults.size() && i < 4; ++i) first += "\n  " + faults[i];
        EXPECT_TRUE(faults.empty()) << name << ": " << faults.size() << " faults:" << first;
        Release(doc);
    };
    for (int type = 0; type < filter::kTypeCount; ++type)
        for (int response = 0; response < filter::kResponseCount; ++response)
            for (int circuit = 0; circuit < 8; ++circuit)
                for (int order : {4, 5}) {
                    FilterDesign design;
                    design.SetDefaults();
                    design.quiet = 0;
                    design.spec.type = type;
                    design.spec.response = response;
                    design.spec.mode[type] = 2;
                    design.spec.lpOrder2 = design.spec.bpOrder2 = design.spec.delayOrder2 = order;
                    design.spec.gainAdjustStage = 1;
                    design.spec.lpGain2 = design.spec.bpGain2 = 6;
                    design.spec.oddLowPassStage = design.spec.oddHighPassStage = circuit % 3;
                    for (auto& stage : design.spec.stageCircuit[type][response]) stage = circuit;
                    check(design, "active-" + std::to_string(type) + "-" + std::to_string(response) + "-" +
                                      std::to_string(circuit) + "-" + std::to_string(order));
                }
    for (int type = 0; type < filter::kDelay; ++type)
        for (int form : {0, 1})
            for (int order : {4, 5}) {
                FilterDesign design;
                design.SetDefaults();
                design.active = 0;
                design.spec.type = type;
                design.spec.ladderForm = form;
                design.spec.mode[type] = 2;
                design.spec.lpOrder2 = design.spec.bpOrder2 = order;
                check(design, "passive-" + std::to_string(type) + "-" + std::to_string(form) + "-" +
                                  std::to_string(order));
            }
    return built;
}

TEST_F(FilterLayout, GeneratedCircuitsKeepTheirPartsAndTextsApart) {
    schtest::Sheet sheet;
    const int built =
        CheckEveryGeneratedCircuit([&](CCirDoc* doc, const FilterDesign&) { return LayoutFaults(*sheet.dc, doc, 0); });
    EXPECT_GT(built, 150);
}

// The faults of a page's wires: a wire through the body of a part, two wires
// that cross or where one ends on the middle of the other (a schematic joins
// wires only at their ends, so either reads as a join that is not there or
// hides one that is), two wires running over each other (a wire doubling
// back on itself), a slanting wire.
std::vector<std::string> WireFaults(CCirDoc* doc, int page) {
    struct Line {
        SchPoint a, b;  // circuit units, a before b
        bool horizontal;
    };
    std::vector<Line> wires;
    std::vector<std::pair<std::string, Rect>> bodies;
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != page) continue;
        if (o->IsComponent() && o->definition) {
            const PartAttribute* name = FindAttribute(o, kAttrPart);
            std::string called = o->definition->type == kTypeGround ? "ground" : "part";
            if (name && *name->Value()) called = name->Value();
            bodies.push_back(
                {called + " at (" + std::to_string(o->x1) + "," + std::to_string(o->y1) + ")", GetObjectBounds(o)});
        } else if (o->IsWire()) {
            SchPoint a{o->x1 * kCircuitUnitsPerGrid, o->y1 * kCircuitUnitsPerGrid};
            SchPoint b{o->x2 * kCircuitUnitsPerGrid, o->y2 * kCircuitUnitsPerGrid};
            if (a == b) continue;
            if (b.x < a.x || b.y < a.y) std::swap(a, b);
            wires.push_back({a, b, a.y == b.y});
        }
    }
    auto show = [](const Line& w) {
        return "wire (" + std::to_string(w.a.x / kCircuitUnitsPerGrid) + "," +
               std::to_string(w.a.y / kCircuitUnitsPerGrid) + ")-(" + std::to_string(w.b.x / kCircuitUnitsPerGrid) +
               "," + std::to_string(w.b.y / kCircuitUnitsPerGrid) + ")";
    };
    std::vector<std::string> faults;
    for (const Line& w : wires) {
        if (w.a.x != w.b.x && w.a.y != w.b.y) {
            faults.push_back(show(w) + " slants");
            continue;
        }
        // Inside the box, not on its edge, where the pins are.
        for (const auto& [what, r] : bodies) {
            const bool through =
                w.horizontal ? r.top < w.a.y && w.a.y < r.bottom && std::max(w.a.x, r.left) < std::min(w.b.x, r.right)
                             : r.left < w.a.x && w.a.x < r.right && std::max(w.a.y, r.top) < std::min(w.b.y, r.bottom);
            if (through) faults.push_back(show(w) + " passes through " + what + " " + Show(r));
        }
    }
    for (size_t i = 0; i < wires.size(); ++i)
        for (size_t j = i + 1; j < wires.size(); ++j) {
            const Line &u = wires[i], &v = wires[j];
            if (u.a.x != u.b.x && u.a.y != u.b.y) continue;
            if (v.a.x != v.b.x && v.a.y != v.b.y) continue;
            const int left = std::max(u.a.x, v.a.x), right = std::min(u.b.x, v.b.x);
            const int top = std::max(u.a.y, v.a.y), bottom = std::min(u.b.y, v.b.y);
            if (left > right || top > bottom) continue;  // apart
            if (left < right || top < bottom) {
                faults.push_back(show(u) + " runs over " + show(v));
                continue;
            }
            const SchPoint p{left, top};
            const bool endOfU = p == u.a || p == u.b, endOfV = p == v.a || p == v.b;
            if (!endOfU || !endOfV)
                faults.push_back(show(u) + (endOfU || endOfV ? " meets the middle of " : " crosses ") + show(v));
        }
    return faults;
}

TEST_F(FilterLayout, GeneratedCircuitsKeepTheirWiresClearOfPartsAndOfOneAnother) {
    const int built = CheckEveryGeneratedCircuit([&](CCirDoc* doc, const FilterDesign&) { return WireFaults(doc, 0); });
    EXPECT_GT(built, 150);
}

// The faults of a page's drawing against the page: a part, a wire end or a
// text standing above or left of the page's top-left corner, or beyond the
// farthest point a circuit file keeps (a file stores no coordinate outside
// 1 to 32000 grid units; a part stored outside comes back elsewhere).
std::vector<std::string> OffPageFaults(CDrawContext& dc, CCirDoc* doc, int page) {
    constexpr int32_t kFar = 32000;
    std::vector<std::string> faults;
    auto point = [&](const std::string& what, int32_t x, int32_t y) {
        if (x < 1 || y < 1 || x > kFar || y > kFar)
            faults.push_back(what + " at (" + std::to_string(x) + "," + std::to_string(y) + ") is off the page");
    };
    auto box = [&](const std::string& what, const Rect& r) {
        if (r.IsEmpty()) return;
        if (r.left < 0 || r.top < 0 || r.right > kFar * kCircuitUnitsPerGrid || r.bottom > kFar * kCircuitUnitsPerGrid)
            faults.push_back(what + " " + Show(r) + " reaches off the page");
    };
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != page) continue;
        if (o->IsWire()) {
            point("wire end", o->x1, o->y1);
            point("wire end", o->x2, o->y2);
            continue;
        }
        if (!o->IsComponent() || !o->definition) continue;
        const std::string what = std::string("part ") + o->definition->Name();
        point(what, o->x1, o->y1);
        box(what + " at (" + std::to_string(o->x1) + "," + std::to_string(o->y1) + ")", GetObjectBounds(o));
        for (PoolItem* ai = o->attributes.first; ai; ai = ai->next) {
            const auto* a = static_cast<const PartAttribute*>(ai);
            if (ai->type == kPoolItemDead || !IsAttributeShown(a)) continue;
            Rect r;
            std::string shown;
            if (GetAttributeTextRect(dc, o, a, &r, &shown)) box("text \"" + shown + "\" of " + what, r);
        }
    }
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        const auto* t = static_cast<const GridTextObject*>(item);
        if (item->type == kPoolItemDead || t->page != page) continue;
        std::string shown = GridTextShownText(t);
        if (shown.size() > 20) shown = shown.substr(0, 20) + "...";
        point("text \"" + shown + "\"", t->x, t->y);
        box("text \"" + shown + "\"", GetGridTextRect(dc, t));
    }
    return faults;
}

// Where a page's parts, wires and texts stand, one a line, sorted.
std::vector<std::string> Positions(CCirDoc* doc, int page) {
    std::vector<std::string> out;
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != page) continue;
        if (o->IsWire())
            out.push_back("wire " + std::to_string(o->x1) + "," + std::to_string(o->y1) + "-" + std::to_string(o->x2) +
                          "," + std::to_string(o->y2));
        else if (o->IsComponent() && o->definition)
            out.push_back(std::string(o->definition->Name()) + " " + std::to_string(o->x1) + "," +
                          std::to_string(o->y1) + " turned " + std::to_string(o->orientation));
    }
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        const auto* t = static_cast<const GridTextObject*>(item);
        if (item->type == kPoolItemDead || t->page != page) continue;
        out.push_back("text " + std::to_string(t->x) + "," + std::to_string(t->y) + " " + (t->text ? t->text : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Stages drawn tall above their input row must not stand above the page:
// every generated circuit's drawing lies on it, and saved and opened again
// every part, wire and text stands where it stood.
TEST_F(FilterLayout, GeneratedCircuitsStayOnThePageAndOpenAgainAsSaved) {
    schtest::Sheet sheet;
    const std::string path = dir_.File("layout.cir");
    const int built = CheckEveryGeneratedCircuit([&](CCirDoc* doc, const FilterDesign&) {
        std::vector<std::string> faults = OffPageFaults(*sheet.dc, doc, 0);
        if (SaveCircuitFile(doc, path.c_str(), kCirVersion801) != 0) {
            faults.push_back("not saved");
            return faults;
        }
        auto again = std::make_unique<CCirDoc>();
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        const int code = ReadCircuitFile(again.get(), file, path.c_str(), true);
        file.Close();
        if (code != 0) {
            faults.push_back("not opened again: " + std::to_string(code));
            return faults;
        }
        const std::vector<std::string> was = Positions(doc, 0), is = Positions(again.get(), 0);
        std::vector<std::string> lost, found;
        std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(lost));
        std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(found));
        for (const std::string& p : lost) faults.push_back("saved " + p + ", not found when opened again");
        for (const std::string& p : found) faults.push_back("opened again with " + p);
        return faults;
    });
    EXPECT_GT(built, 150);
}

// A design saved as a macro gets a test bench of its part: the .define texts
// of the ideal response stand below the step and impulse sources, not over
// them.
TEST_F(FilterLayout, TheMacroTestBenchKeepsItsTextsOffTheSources) {
    const std::string savedProgram = ProgramDirectory();
    SetProgramDirectory(dir_.c_str());
    filter::InstallFilterMacroLibrary(&filter::FilterComponentLibrary());
    FilterDesign design;
    design.SetDefaults();
    design.saveAs = 2;
    design.macroName = "LayoutLP";
    EXPECT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
    CCirDoc* bench = circuits_.Last();
    if (bench) {
        schtest::Sheet sheet;
        const auto faults = LayoutFaults(*sheet.dc, bench, 0);
        EXPECT_EQ(faults, std::vector<std::string>{});
        Release(bench);
    } else {
        ADD_FAILURE() << "no test bench";
    }
    filter::InstallFilterMacroLibrary(nullptr);
    SetProgramDirectory(savedProgram.c_str());
    // Filter.cmp leaves the library list with its folder.
    schtest::FreeShippedParts();
    schtest::LoadShippedParts();
}

// The electrical netlist of a template drawing: its nets, each the sorted
// pins ("R1.1", "X1.4") and names ("In", "VP", "ground") it joins, one net a
// line, sorted. Pins and wire ends join where they meet; a wire's middle
// joins nothing, as in the circuits the drawings become; grounds and equal
// names are one net wherever they stand.
std::string TemplateNetlist(const filter::StageTemplate& t) {
    static const std::map<int, std::vector<SchPoint>> pins = {
        {kTypeResistor, {{0, 0}, {6, 0}}},
        {kTypeInductor, {{0, 0}, {6, 0}}},
        {kTypeCapacitor, {{0, 0}, {4, 0}}},
        {kTypeGround, {{0, 0}}},
        {kTypeOpamp, {{0, 2}, {0, 0}, {3, 4}, {6, 1}, {3, -2}}},
    };
    std::vector<std::pair<SchPoint, std::string>> points;  // every point with what sits there ("" for wire ends)
    std::vector<std::pair<size_t, size_t>> wires;
    std::map<std::string, int> seen;  // a name drawn again (every amplifier is X1) counts on: "X1#2"
    for (const filter::TemplateRecord& r : t.records) {
        if (r.kind == filter::kRecordWire) {
            points.push_back({{r.x, r.y}, ""});
            points.push_back({{r.x2, r.y2}, ""});
            wires.push_back({points.size() - 2, points.size() - 1});
        } else if (r.kind == filter::kRecordLabel) {
            points.push_back({{r.x, r.y}, r.name});
        } else {
            const auto found = pins.find(r.kind);
            if (found == pins.end()) continue;
            const int again = seen[r.name]++;
            const std::string part = std::string(r.name) + (again ? "#" + std::to_string(again) : "");
            for (size_t k = 0; k < found->second.size(); ++k) {
                const SchPoint p = TransformByOrientation(r.orientation, found->second[k].x, found->second[k].y);
                const std::string name = r.kind == kTypeGround ? "ground" : part + "." + std::to_string(k);
                points.push_back({{r.x + p.x, r.y + p.y}, name});
            }
        }
    }
    std::vector<size_t> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto& [a, b] : wires) parent[root(a)] = root(b);
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (points[i].first == points[j].first ||
                (!points[i].second.empty() && points[i].second.find('.') == std::string::npos &&
                 points[i].second == points[j].second))
                parent[root(i)] = root(j);
    std::map<size_t, std::vector<std::string>> nets;
    for (size_t i = 0; i < points.size(); ++i)
        if (!points[i].second.empty()) nets[root(i)].push_back(points[i].second);
    std::vector<std::string> lines;
    for (auto& [id, names] : nets) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        std::string line;
        for (const std::string& n : names) line += (line.empty() ? "" : " ") + n;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out = "TEMPLATE " + t.name + "\n";
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Redrawing the stage templates keeps every template's netlist: the shipped
// drawings join the same pins and names as the ones the circuits were first
// generated from (template_netlists.txt, written from those drawings).
TEST(FilterTemplateDrawings, EveryTemplateKeepsItsNetlist) {
    filter::TemplateFile file;
    ASSERT_EQ(file.Load(TW_SOURCE_DIR "/data/library/FILTER.BIN"), 0);
    std::string now;
    for (const filter::StageTemplate& t : file.templates) now += TemplateNetlist(t);
    const std::string stored = TW_SOURCE_DIR "/tests/filter/circuit/template_netlists.txt";
    if (const char* write = std::getenv("TW_WRITE_TEMPLATE_NETLISTS"); write && *write == '1') {
        std::ofstream(stored) << now;
        GTEST_SKIP() << "written " << stored;
    }
    std::ifstream in(stored);
    ASSERT_TRUE(in.good()) << stored;
    std::stringstream before;
    before << in.rdbuf();
    // Compared template by template, so that a fault names its template.
    auto split = [](const std::string& text) {
        std::map<std::string, std::string> out;
        std::string name;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("TEMPLATE ", 0) == 0) name = line.substr(9);
            else out[name] += line + "\n";
        }
        return out;
    };
    const auto was = split(before.str()), is = split(now);
    EXPECT_EQ(was.size(), is.size());
    for (const auto& [name, nets] : was) {
        const auto found = is.find(name);
        ASSERT_NE(found, is.end()) << name;
        EXPECT_EQ(found->second, nets) << name;
    }
}

}  // namespace
