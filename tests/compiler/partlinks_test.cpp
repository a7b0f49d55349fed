#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiled.h"

namespace {

// The table against an ordered map of the same links, through growth of the
// index, erasures that close gaps in runs of the index, and erasures that move
// the last link: every part finds its own link, and no other.
TEST(PartLinkTable, AgreesWithAMapThroughGrowthAndErasure) {
    // Part addresses as a pool hands them out: one stride apart, never read.
    std::vector<unsigned char> pool(20000 * 224);
    auto part = [&pool](size_t i) { return reinterpret_cast<const SchematicObject*>(pool.data() + i * 224); };

    PartLinkTable table;
    std::map<const SchematicObject*, std::string> expected;
    PartLink* first = &table[part(0)];
    first->qualifiedName = "P0";
    expected[part(0)] = "P0";
    for (size_t i = 1; i < 20000; ++i) {
        table[part(i)].qualifiedName = "P" + std::to_string(i);
        expected[part(i)] = "P" + std::to_string(i);
        if (i % 3 == 0) {
            table.erase(part(i / 2));
            expected.erase(part(i / 2));
        }
    }
    EXPECT_EQ(first->qualifiedName, "P0");  // where it was made, after all the growth
    table.erase(part(0));
    expected.erase(part(0));
    table.erase(part(1));  // erased before: nothing happens
    EXPECT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < 20000; ++i) {
        const auto it = table.find(part(i));
        const auto want = expected.find(part(i));
        ASSERT_EQ(it == table.end(), want == expected.end()) << i;
        if (it != table.end()) {
            EXPECT_EQ(it->first, part(i));
            EXPECT_EQ(it->second.qualifiedName, want->second) << i;
        }
    }
    std::map<const SchematicObject*, std::string> walked;
    for (const auto& [p, link] : std::as_const(table)) EXPECT_TRUE(walked.emplace(p, link.qualifiedName).second);
    EXPECT_EQ(walked, expected);

    // A link stays where it is while others are added.
    PartLinkTable stable;
    PartLink* link = &stable[part(1)];
    for (size_t i = 2; i < 10000; ++i) stable[part(i)];
    EXPECT_EQ(&stable[part(1)], link);
    stable.clear();
    EXPECT_TRUE(stable.empty());
    EXPECT_TRUE(stable.find(part(1)) == stable.end());
}

}  // namespace
