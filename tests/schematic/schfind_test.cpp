// Find in a schematic over the shipped amplifier: part names stepping from
// hit to hit and wrapping, exact matching, the other categories, All, and the
// Find dialog driven as a user would.
#include "schematic/schfind.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/recentlist.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "tests/schematic/shipped_parts.h"

namespace {

class SchematicFindTest : public schtest::ShippedCircuitTest {
protected:
    void SetUp() override {
        doc_ = std::make_unique<CCirDoc>();
        ReadExample(doc_.get(), "amp.cir");
        // R2 and R3 become R10 and R11: three parts whose names hold "R1".
        for (PoolItem* i = doc_->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            const char* part = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
            if (part && std::string(part) == "R2") SetAttribute(doc_.get(), o, kAttrPart, "R10");
            if (part && std::string(part) == "R3") SetAttribute(doc_.get(), o, kAttrPart, "R11");
        }
        ResetSchematicFind();
    }
    void TearDown() override { doc_.reset(); }

    std::string Name(const FindHit& hit) const {
        if (hit.object) return GetAttributeText(hit.object, kAttrPart);
        if (hit.gridText) return hit.gridText->text;
        return hit.node ? "node " + std::to_string(hit.node) : "nothing";
    }
    std::unique_ptr<CCirDoc> doc_;
    FindCursors cursors_;
};

TEST_F(SchematicFindTest, RepeatedSearchesStepThroughTheHitsAndWrap) {
    struct Step {
        const char* text;
        int category;
        bool exact;
        std::vector<std::string> hits;  // successive searches without restart
    };
    const Step steps[] = {
        {"R1", kFindPartName, false, {"R1", "R10", "R11", "R1"}},
        // Exact: r1 finds R1 and never R10.
        {"r1", kFindPartName, true, {"R1", "R1"}},
        {"npn", kFindComponentType, false, {"Q1", "Q1"}},
        {"out", kFindGridText, true, {"OUT"}},
        {"zzz", kFindPartName, false, {"nothing"}},
        {"", kFindAll, false, {"nothing"}},
    };
    for (const Step& s : steps) {
        bool restart = true;
        for (const std::string& expected : s.hits) {
            EXPECT_EQ(Name(FindInCircuit(*doc_, cursors_, s.text, s.category, restart, s.exact)), expected) << s.text;
            restart = false;
        }
    }
}

TEST_F(SchematicFindTest, AllCyclesThroughTheCategoriesFromTheGridTexts) {
    // The first All search starts at the grid texts: "IN" is a grid text
    // before it is part of any attribute.
    FindHit hit = FindInCircuit(*doc_, cursors_, "IN", kFindAll, true, true);
    EXPECT_EQ(Name(hit), "IN");
    EXPECT_EQ(hit.category, kFindGridText);
    // After a part-name search All goes on with the part names after the last hit.
    FindInCircuit(*doc_, cursors_, "R1", kFindPartName, true, true);
    hit = FindInCircuit(*doc_, cursors_, "R1", kFindAll, false, false);
    EXPECT_EQ(hit.category, kFindPartName);
    EXPECT_EQ(Name(hit), "R10");
    // Nothing anywhere: one full cycle, then it gives up.
    EXPECT_FALSE(FindInCircuit(*doc_, cursors_, "no such text", kFindAll, false, false).Found());
}

TEST_F(SchematicFindTest, DialogSearchesRemembersTheTextAndReportsMisses) {
    schtest::MessageLog answers;
    ThreadReporterScope scope(answers);
    int runs = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        auto* d = dynamic_cast<CSchematicFindDlg*>(&r);
        if (!d) return platform::dlgid::Cancel;
        if (runs++ == 0) {
            d->UserClick(kFindPartName);
            // The Current list holds every part name of the circuit once.
            EXPECT_NE(d->FindItem(schfind::Current, "R10"), -1);
            d->UserClick(schfind::Exact);
            d->UserSetText(schfind::Previous, "r1");
            d->UserClick(schfind::Search);
            EXPECT_TRUE(d->LastHit().Found());
            EXPECT_EQ(Name(d->LastHit()), "R1");
            d->UserSetText(schfind::Previous, "nowhere");
            d->UserClick(schfind::Search);
        }
        return schfind::Close;
    });
    RunSchematicFind(doc_.get(), &cursors_, true, nullptr);
    EXPECT_EQ(answers.codes, std::vector<int>{schfind::MsgNoItemsFound});
    EXPECT_EQ(SchematicFind().lastText, "nowhere");
    EXPECT_STREQ(RecentSchematicSearches().Text(1), "r1");
    EXPECT_EQ(RecentSchematicSearches().Value(1), 'P');
    // Repeat Last Find goes on without the dialog; with no text it opens it.
    EXPECT_FALSE(RunSchematicFind(doc_.get(), &cursors_, false, nullptr).Found());
    SchematicFind().lastText.clear();
    RunSchematicFind(doc_.get(), &cursors_, false, nullptr);
    EXPECT_EQ(runs, 2);
}

TEST_F(SchematicFindTest, DialogOpensOnTheRecentTextAndSearchesChosenEntries) {
    // Component names are listed in the libraries' order, not the parts'.
    EXPECT_EQ(FindCandidates(*doc_, kFindComponentType),
              (std::vector<std::string>{"Resistor", "Capacitor", "NPN", "Battery", "Sine Source", "Ground"}));
    RecentSchematicSearches().Add("R1", 'P');
    SchematicFind().lastText = "R1";
    std::vector<std::string> hits;
    int radio = 0;
    std::vector<intptr_t> data;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        auto* d = dynamic_cast<CSchematicFindDlg*>(&r);
        if (!d) return platform::dlgid::Cancel;
        // Opening acts as choosing the most recent text: its category, its hit.
        radio = d->GetCheckedRadio(kFindPartName, kFindAll);
        hits.push_back(Name(d->LastHit()));
        // A part name of the list is looked up among the attribute values.
        d->UserSelect(schfind::Current, d->FindItem(schfind::Current, "R10"));
        data.push_back(d->GetItemData(schfind::Current, d->GetSel(schfind::Current)));
        hits.push_back(Name(d->LastHit()));
        // A component name steps from part to part with the arrow keys.
        d->UserClick(kFindComponentType);
        d->UserSelect(schfind::Current, d->FindItem(schfind::Current, "Resistor"));
        data.push_back(d->GetItemData(schfind::Current, d->GetSel(schfind::Current)));
        hits.push_back(Name(d->LastHit()));
        static_cast<platform::Dialog*>(d)->OnDialogKey(platform::key::Right, 0);
        hits.push_back(Name(d->LastHit()));
        return schfind::Close;
    });
    RunSchematicFind(doc_.get(), &cursors_, true, nullptr);
    EXPECT_EQ(radio, kFindPartName);
    EXPECT_EQ(data, (std::vector<intptr_t>{kFindAttributeText, kFindComponentType}));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0], "R1");
    EXPECT_EQ(hits[1], "R10");
    EXPECT_NE(hits[3], hits[2]);
    EXPECT_EQ(hits[3].substr(0, 1), "R");
}

}  // namespace
