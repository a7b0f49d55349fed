// SPICE names of parts and the node names netlists write: prefixes, the
// uniqueness counter, the SPICE3 letters, references inside expressions, and
// node names by dialect (names, ground, interface nodes, subcircuit pins).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "text/spicenames.h"

namespace {

class SpiceNamesTest : public ::testing::Test {
protected:
    SpiceNamesTest() : doc_(new CCirDoc()) {}

    ComponentDef* Def(int type, int pins = 2) {
        defs_.push_back(std::make_unique<ComponentDef>());
        ComponentDef* d = defs_.back().get();
        d->type = type;
        d->SetName("DEF");
        EXPECT_EQ(0, d->ResizePins(pins));
        return d;
    }
    SchematicObject* Part(int type, const char* name, int scope = 1) {
        SchematicObject* o = doc_->NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = Def(type);
        o->level = scope;
        if (name) SetAttribute(doc_.get(), o, kAttrPart, name);
        return o;
    }
    GridTextObject* Label(const char* text, int node, int scope = 1) {
        GridTextObject* t = doc_->NewGridText();
        SetString(&t->text, text);
        t->node = node;
        t->scope = scope;
        t->flags = kGridTextNamesNode;
        return t;
    }
    static std::string Spice(const SchematicObject* o) { return GetAttributeText(o, kAttrSpiceName); }

    std::vector<std::unique_ptr<ComponentDef>> defs_;
    std::unique_ptr<CCirDoc> doc_;
};

TEST_F(SpiceNamesTest, PartsGetTheirPrefixOnceAndUniqueNamesPerScope) {
    struct Case {
        SpiceDialect dialect;
        std::vector<std::pair<int, const char*>> parts;  // type and PART, in list order
        std::vector<const char*> names;
    } cases[] = {
        // "1" would become R1, which the other part is called: the counter moves on to R2.
        {kSpiceDialectPSpice, {{kTypeResistor, "1"}, {kTypeResistor, "R1"}}, {"R2", "R1"}},
        {kSpiceDialectPSpice, {{kTypeCapacitor, "IN"}, {kTypeCapacitor, "cin2"}}, {"CIN", "CIN2"}},
        {kSpiceDialect3, {{37, "OUT"}, {kTypeGaAsFet, "Q1"}, {35, "B2"}}, {"BOUT", "ZQ1", "B2"}},
        {kSpiceDialectPSpice, {{37, "OUT"}, {kTypeGaAsFet, "Q1"}}, {"EOUT", "BQ1"}},
        // Parts of another scope do not clash; ground and grounds' kin are not named.
        {kSpiceDialect2G, {{kTypeDiode, "1"}, {kTypeDiode, "D1"}, {kTypeGround, "D1"}}, {"D2", "D1", ""}},
    };
    for (const Case& c : cases) {
        doc_.reset(new CCirDoc());
        doc_->translationDialect = c.dialect;
        std::vector<SchematicObject*> parts;
        for (const auto& [type, name] : c.parts) parts.push_back(Part(type, name));
        SchematicObject* elsewhere = Part(kTypeResistor, "R1", 2);
        SetAttribute(doc_.get(), parts[0], kAttrSpiceName, "STALE");
        text::AssignSpiceNames(doc_.get());
        for (size_t k = 0; k < parts.size(); ++k) EXPECT_EQ(c.names[k], Spice(parts[k])) << c.parts[k].second;
        EXPECT_EQ("R1", Spice(elsewhere));
        // The name is temporary and not shown.
        const PartAttribute* a = FindAttribute(parts[0], kAttrSpiceName);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->flags & kAttrTemporary);
        EXPECT_FALSE(a->flags & (kAttrShowName | kAttrShowValue));
    }
}

TEST_F(SpiceNamesTest, ExpressionReferencesTakeThePartsSpiceNames) {
    SchematicObject* c = Part(kTypeCapacitor, "IN");
    Part(kTypeResistor, "R5");
    text::AssignSpiceNames(doc_.get());
    EXPECT_EQ("CIN", Spice(c));
    EXPECT_EQ("CIN", text::MakeSpicePartName(doc_.get(), "in", nullptr, 0, 1));
    EXPECT_EQ("R5", text::MakeSpicePartName(doc_.get(), "R5", nullptr, 0, 1));
    EXPECT_EQ("10k", text::MakeSpicePartName(doc_.get(), "10k", nullptr, 0, 1));
    EXPECT_EQ("TEMP", text::MakeSpicePartName(doc_.get(), "TEMP", nullptr, 0, 1));
    EXPECT_EQ("IN", text::MakeSpicePartName(doc_.get(), "IN", nullptr, 0, 2));
    // A coupling's inductor list names them with their prefix.
    Part(kTypeInductor, "1");
    text::AssignSpiceNames(doc_.get());
    EXPECT_EQ("L1", text::MakeSpicePartName(doc_.get(), "1", nullptr, kTypeInductor, 1));
}

TEST_F(SpiceNamesTest, NetlistNodeNamesByDialect) {
    // Nodes 1..4; the table names node 3 "IN", node 4 an interface "2$ATOD".
    doc_->build.nodeNames.resize(5);
    const char* tableNames[] = {"0", "1", "2", "IN", "2$ATOD"};
    for (int k = 0; k < 5; ++k) {
        doc_->build.nodeNames[size_t(k)].name = tableNames[k];
        doc_->build.nodeNames[size_t(k)].node = k;
    }
    Label("IN", 3);
    Label("OUT", 2);
    Label("AGND", 0);
    // Scope 2: a macro whose defining part has the pins A and B; node 1 is
    // labelled both X and B, node 2 only Y.
    SchematicObject* caller = Part(kTypeMacro, "X1");
    caller->definition->SetPin(0, 'a', "A", nullptr);
    caller->definition->SetPin(1, 'a', "B", nullptr);
    caller->pinCount = 2;
    doc_->sourceFiles.resize(3);
    doc_->sourceFiles[2].caller = caller;
    Label("X", 1, 2);
    Label("B", 1, 2);
    Label("Y", 2, 2);
    doc_->translating = true;
    struct Case {
        SpiceDialect dialect;
        int node, scope;
        const char* name;
    } cases[] = {
        {kSpiceDialectPSpice, 0, 1, "0"},      {kSpiceDialectPSpice, 3, 1, "IN"},
        {kSpiceDialectPSpice, 2, 1, "OUT"},    {kSpiceDialectPSpice, 1, 1, "1"},
        {kSpiceDialect3, 4, 1, "2$ATOD"},      {kSpiceDialect2G, 3, 1, "3"},
        {kSpiceDialect2G, 4, 1, "2$ATOD"},     {kSpiceDialect2G, 0, 1, "0"},
        {kSpiceDialectPSpice, 1, 2, "B"},      {kSpiceDialect3, 2, 2, "Y"},
        {kSpiceDialect2G, 1, 2, "1"},
    };
    for (const Case& c : cases) {
        doc_->translationDialect = c.dialect;
        EXPECT_EQ(c.name, doc_->GetNetlistNodeName(c.node, c.scope, -1)) << c.dialect << " " << c.node;
    }
    // A name held by a node the compile joined to ground is ground.
    doc_->build.nodeNames[2].node = 0;
    doc_->translationDialect = kSpiceDialectPSpice;
    EXPECT_EQ("0", doc_->GetNetlistNodeName(2, 1, -1));
    // Two names of one line are both kept.
    const std::string a = doc_->GetNetlistNodeName(1, 1, -1), b = doc_->GetNetlistNodeName(3, 1, -1);
    EXPECT_EQ("1 IN", a + " " + b);
}

}  // namespace
