// Node aliases: chains of aliases, aliases to ground and aliases sharing a
// side all end on one node; the numbers they empty are filled from the top.
#include "compiler/nodealias.h"

#include <gtest/gtest.h>

#include "compiler/session.h"
#include "tests/compiler/setup_fixture.h"

namespace {

class NodeAliasTest : public SetupFixture {};

TEST_F(NodeAliasTest, AliasedNodesBecomeOneAndTheNumberingStaysWithoutGaps) {
    // Node k carries the first pin of Rk (1..6); Rk's second pin is on ground.
    // A slot k > 0 is that pin, 0 the part-less ground slot, -1 R1's ground pin.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> aliases;
        bool byNumber;  // the pairs are node numbers (AliasNodesByNumber)
        size_t recorded;
        std::vector<int> nodes;  // R1..R6's first pins afterwards
        int highest;
    };
    const Case cases[] = {
        {"chain", {{1, 2}, {2, 3}}, false, 2, {3, 3, 3, 4, 2, 1}, 4},
        {"chain given backwards", {{2, 3}, {1, 2}}, false, 2, {3, 3, 3, 4, 2, 1}, 4},
        {"one node aliased twice", {{1, 2}, {1, 3}}, false, 2, {3, 3, 3, 4, 2, 1}, 4},
        {"chain to ground", {{1, 2}, {2, 0}}, false, 2, {0, 0, 3, 4, 2, 1}, 4},
        {"to ground", {{4, 0}}, false, 1, {1, 2, 3, 0, 5, 4}, 5},
        {"ground pin first", {{-1, 5}}, false, 1, {1, 2, 3, 4, 0, 5}, 5},
        {"a node with itself", {{3, 3}}, false, 0, {1, 2, 3, 4, 5, 6}, 6},
        {"by number", {{2, 5}}, true, 1, {1, 5, 3, 4, 5, 2}, 5},
        {"by number, ground", {{0, 3}}, true, 1, {1, 2, 0, 4, 5, 3}, 5},
        {"by number, unused", {{2, 9}}, true, 0, {1, 2, 3, 4, 5, 6}, 6},
    };
    for (const Case& c : cases) {
        Reset();
        std::vector<SchematicObject*> r;
        for (int k = 1; k <= 6; ++k) r.push_back(AddPart(kTypeResistor, ("R" + std::to_string(k)).c_str(), "1K", {k, 0}));
        GetSpiceReader(doc_.get())->largestNode = 6;
        doc_->build.highestNode = 6;
        doc_->build.nodeNames.push_back({"OUT", 6, 1, 0});
        auto slot = [&r](int k) {
            return k > 0 ? NodeSlot{r[static_cast<size_t>(k - 1)], 0} : k < 0 ? NodeSlot{r[0], 1} : NodeSlot{};
        };
        for (const auto& [a, b] : c.aliases)
            ASSERT_EQ(c.byNumber ? AliasNodesByNumber(doc_.get(), a, b) : AddNodeAlias(doc_.get(), slot(a), slot(b)), 0);
        EXPECT_EQ(FindCompileSession(doc_.get())->nodeAliases.size(), c.recorded) << c.name;
        ASSERT_EQ(ResolveNodeAliases(doc_.get()), 0) << c.name;
        EXPECT_TRUE(FindCompileSession(doc_.get())->nodeAliases.empty()) << c.name;
        std::vector<int> nodes;
        for (SchematicObject* part : r) {
            nodes.push_back(part->pinNodes[0]);
            EXPECT_EQ(part->pinNodes[1], 0) << c.name;
        }
        EXPECT_EQ(nodes, c.nodes) << c.name;
        EXPECT_EQ(doc_->build.nodeNames[0].node, c.nodes[5]) << c.name << ": the name follows its node";
        EXPECT_EQ(GetSpiceReader(doc_.get())->largestNode, c.highest) << c.name;
        EXPECT_EQ(compiled_->analogNodeCount, c.highest) << c.name;
        EXPECT_EQ(doc_->build.highestNode, c.highest) << c.name;
    }
}

}  // namespace
