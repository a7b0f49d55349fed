// Component libraries for circuits built in code and read back: every
// definition a test asks for by name, made on first use with two pins and a
// shape, and found again by that name (in any case) when a file is read.
#pragma once

#include <gtest/gtest.h>

#include <strings.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/port.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/component_defs.h"

namespace twtest {

class TestLibraries final : public ComponentLookupPort {
public:
    ComponentDef* FindEmbedded(CircuitFile&, const char*) override { return nullptr; }
    ComponentDef* FindInLibraries(const char* name, bool) override { return Find(name); }
    void ReportNoShape(const char*) override {}
    bool ReadsMacroFiles() override { return false; }
    bool MacroParameters(const char*, char*, size_t) override { return false; }

    // The definition of that name, made on first use.
    ComponentDef* Def(const char* name, int type) {
        if (ComponentDef* d = Find(name)) return d;
        defs_.push_back(std::make_unique<ComponentDef>());
        ComponentDef* d = defs_.back().get();
        d->type = type;
        d->SetName(name);
        EXPECT_EQ(0, d->ResizePins(2));
        d->shapeLink = reinterpret_cast<Shape*>(&shapeToken_);
        return d;
    }

private:
    ComponentDef* Find(const char* name) {
        for (auto& d : defs_)
            if (strcasecmp(d->name.text(), name) == 0) return d.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<ComponentDef>> defs_;
    int shapeToken_ = 0;
};

}  // namespace twtest
