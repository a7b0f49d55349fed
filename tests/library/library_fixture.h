// Shared by the library tests: shape libraries that know a few shapes by name,
// a clean list of component libraries in a scratch program directory, and
// definitions made in a line.
#pragma once

#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/port.h"
#include "document/component_defs.h"
#include "library/component_library.h"
#include "library/shape.h"
#include "tests/support/tempdir.h"

namespace libtest {

// Shapes with names and nothing drawn, outside every shape library: real
// objects, since the circuit file's shape sections look at what a definition
// links to.
class NamedShapes final : public ShapeLibraryPort {
public:
    explicit NamedShapes(std::vector<std::string> names) : names_(std::move(names)) {
        for (const std::string& name : names_) {
            cells_.push_back(std::make_unique<Shape>());
            cells_.back()->name = name;
        }
    }
    const char* ShapeName(const Shape* shape) override {
        for (size_t i = 0; i < names_.size(); ++i)
            if (shape == Of(i)) return names_[i].c_str();
        return nullptr;
    }
    bool ShapeRect(const SchematicObject*, int32_t*) override { return false; }
    Shape* FindShapeInAllLibraries(const char* name) override {
        for (size_t i = 0; i < names_.size(); ++i)
            if (!strcasecmp(names_[i].c_str(), name)) return Of(i);
        return nullptr;
    }
    Shape* FindShapeByAlias(const char*) override { return nullptr; }
    // Whether the shape libraries count as loaded (they have a first shape).
    Shape* FirstShape() override { return loaded && !names_.empty() ? Of(0) : nullptr; }
    Shape* PlaceholderShape() override { return nullptr; }
    Shape* Find(const char* name) { return FindShapeInAllLibraries(name); }
    bool loaded = false;

private:
    Shape* Of(size_t i) { return cells_[i].get(); }
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Shape>> cells_;
};

// A scratch program directory with no component libraries loaded, and shapes
// of the names the tests use.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        SetProgramDirectory(dir_.c_str());
        FreeAllLibraries();
        BuildComponentNotFound();
    }
    void TearDown() override {
        FreeAllLibraries();
        SetProgramDirectory("");
    }
    std::string Path(const char* name) const { return dir_.File(name); }

    // A definition of a type with its pins in a column, or at the given places.
    static ComponentDef* Define(ComponentLibrary* library, const char* name, int type, const char* shape,
                                std::vector<std::pair<int, int>> pins = {}) {
        ComponentDef* d = library->AddNew();
        d->type = type;
        d->SetName(name);
        if (Shape* linked = FindShapeForDefinition(shape))
            d->SetShapeLink(linked);
        else
            d->shapeName.Set(shape);
        if (!pins.empty()) {
            d->ResizePins(static_cast<int>(pins.size()));
            for (size_t i = 0; i < pins.size(); ++i) {
                d->pins[i].x = static_cast<int16_t>(pins[i].first);
                d->pins[i].y = static_cast<int16_t>(pins[i].second);
            }
        }
        return d;
    }

    twtest::TempDir dir_{"lib"};
    NamedShapes shapes_{{"Resistor", "Opamp", "Capacitor", "Animated SPDT Switch", "Box"}};
    ScopedPort<ShapeLibraryPort> shapesInstalled_{InstallShapeLibrary, &shapes_};
};

// As LibraryTest, with the scratch directory as the library path and a
// library "Parts.cmp" there to add to.
class LibraryPathTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        SetPathSetting(kPathLibrary, dir_.c_str());
        library_ = ComponentLibraryAt(AddLibrary(Path("Parts.cmp").c_str()));
    }
    void TearDown() override {
        SetPathSetting(kPathLibrary, "");
        LibraryTest::TearDown();
    }
    ComponentLibrary* library_ = nullptr;
};

}  // namespace libtest
