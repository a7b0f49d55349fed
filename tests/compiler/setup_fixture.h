// A headless circuit whose parts are set up by hand: parts with a component
// definition, attributes and pin nodes, the circuit's model statements, and the
// compiled circuit's device lists made current. Reset() starts a new circuit. Every message id shown is kept.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/session.h"
#include "compiler/setup.h"
#include "compiler/setupcontext.h"
#include "compiler/support.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "shell/document.h"
#include "tests/support/test_reporter.h"

// Gives each test a fresh document that is the thread's current circuit, with its compiled
// circuit's device lists current as well. A test adds parts, models and defines, then either runs
// the whole loop with Process or calls single set-up services with Context. Results are read back
// from the device lists with Records and from the ids gathered in shown_ by the reporter. Teardown
// takes things apart in reverse, the document last.
class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = std::make_unique<CCirDoc>();
        CurrentRunContext().circuitDocument = doc_.get();
        ASSERT_EQ(InitRootScopes(doc_.get()), 0);
        compiled_ = GetCompiledCircuit(doc_.get());
        ASSERT_NE(compiled_, nullptr);
        // From here DeviceLists(), which Records reads, means this circuit's lists; that is why
        // compiled_ is checked first.
        scope_.emplace(compiled_->devices);
        ClearLastMessage();
        shown_.clear();
    }
    void TearDown() override {
        // The context refers to the document and the scope to the compiled circuit's lists, so
        // both go before what they refer to.
        context_.reset();
        scope_.reset();
        ReleaseCompiledCircuit(doc_.get());
        ReleaseDefineTable(doc_.get());
        CurrentRunContext().circuitDocument = nullptr;
        doc_.reset();
        SetAnalysisKind(-1);
    }

    // Part and record pointers obtained earlier are dead after this, and models and defines must
    // be parsed again. Only definitions_ carries over.
    void Reset() {
        TearDown();
        SetUp();
    }
    SchematicObject* AddPart(int type, const char* name, const char* value, std::vector<int> pins,
                             int dialect = kSpiceDialectNone) {
        return AddPartTo(doc_.get(), compiled_, type, name, value, std::move(pins), dialect);
    }
    // The same in another circuit with its compiled circuit.
    SchematicObject* AddPartTo(CCirDoc* doc, CompiledCircuit* compiled, int type, const char* name, const char* value,
                               std::vector<int> pins, int dialect = kSpiceDialectNone) {
        // One definition serves all parts of a type. Parts hold a plain pointer to it, so the map
        // keeps it alive across Reset.
        std::unique_ptr<ComponentDef>& definition = definitions_[type];
        if (!definition) {
            definition = std::make_unique<ComponentDef>();
            definition->type = type;
        }
        SchematicObject* part = doc->NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = definition.get();
        part->level = 1;
        part->dialect = dialect;
        part->pinCount = static_cast<int32_t>(pins.size());
        part->pinNodes = static_cast<int32_t*>(MemAllocZero(sizeof(int32_t) * (pins.size() + 1)));
        for (size_t i = 0; i < pins.size(); ++i) {
            part->pinNodes[i] = pins[i];
            // Keeps the count at the highest pin node, so internal nodes are numbered above the
            // pins: pins {1, 2} make the next one 3.
            if (pins[i] > compiled->analogNodeCount) compiled->analogNodeCount = pins[i];
        }
        // A null leaves the attribute unset, while an empty string sets it to empty text.
        if (name) SetAttribute(doc, part, kAttrPart, name);
        if (value) SetAttribute(doc, part, kAttrValue, value);
        return part;
    }
    void Model(const char* text) {
        StatementSource source{kSourceTextLine, 1, 0, 0};
        ASSERT_EQ(ParseModelStatement(GetCircuitModels(doc_.get()), text, source, 0, ""), 0) << text;
    }
    void Define(const char* text) {
        StatementSource source{kSourceTextLine, 1, 0, 0};
        ASSERT_EQ(ParseDefineStatement(GetDefineTable(doc_.get()), text, source, kDotDefine), 0) << text;
    }
    // Runs the loop; the ids of the messages shown are in shown_.
    int Process() {
        shown_.clear();
        return ProcessComponents(doc_.get());
    }
    // The cast is unchecked, so T must be the record type that the given list holds.
    template <class T>
    std::vector<T*> Records(int list) {
        std::vector<T*> records;
        for (PoolItem* item = DeviceLists()[list].pool.first; item; item = item->next)
            records.push_back(static_cast<T*>(item));
        return records;
    }
    std::string Attribute(SchematicObject* part, int id) { return GetAttributeText(part, id); }
    // The set-up context of the circuit, for the set-up services called by hand.
    compiler::SetupContext& Context() {
        // Built on first use and then shared until TearDown, so successive calls work in one
        // context.
        if (!context_) context_.emplace(*doc_, *GetCompileSession(doc_.get()));
        return *context_;
    }

    std::unique_ptr<CCirDoc> doc_;
    CompiledCircuit* compiled_ = nullptr;
    std::optional<DeviceListScope> scope_;
    std::optional<compiler::SetupContext> context_;
    std::map<int, std::unique_ptr<ComponentDef>> definitions_;
    std::vector<int> shown_;
    // Records the id in force when a message is shown. shown_ is declared earlier, so it outlives
    // this callback.
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageId());
        return 0;
    }};
};
