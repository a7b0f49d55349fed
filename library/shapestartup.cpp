#include "library/shapestartup.h"

#include <sys/stat.h>

#include <string>

#include "core/startup_registry.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "library/shapedef.h"
#include "library/shapelib.h"

namespace {

// Names and rectangles of shapes for component definitions and parts.
class shs_Services final : public ShapeLibraryPort {
public:
    const char* ShapeName(const Shape* shape) override {
        if (!shape || shape == AutoMacroShape()) return nullptr;
        return shape->name.c_str();
    }
    bool ShapeRect(const SchematicObject* component, int32_t rect[4]) override {
        if (!component || !component->definition) return false;
        const Shape* shape = component->definition->shapeLink;
        if (!shape || shape == AutoMacroShape()) return false;
        rect[0] = shape->rect.left;
        rect[1] = shape->rect.top;
        rect[2] = shape->rect.right;
        rect[3] = shape->rect.bottom;
        return true;
    }
    Shape* FindShapeInAllLibraries(const char* name) override { return ShapeLibraries().FindShapeInAllLibraries(name); }
    Shape* FindShapeByAlias(const char* name) override { return ShapeLibraries().FindShapeByAlias(name); }
    Shape* FirstShape() override {
        const ShapeLibraryList& libraries = ShapeLibraries();
        for (int i = 0; i < libraries.Count(); ++i)
            if (ShapeLibrary* library = libraries.At(i); library && !library->shapes.empty())
                return library->shapes.front().get();
        return nullptr;
    }
    Shape* PlaceholderShape() override { return ShapeNotFound(); }
};

}  // namespace

void InstallShapeLibraries() {
    RegisterShapeMessages();
    static shs_Services services;
    InstallShapeLibrary(&services);
    InstallShapeDefSections();
}

void RegisterShapeStartup(StartupRegistry& registry) {
    registry.Add(
        StartupPhase::kLibraries, "LoadShapeLibraries",
        [] {
            // A program folder without the standard library (a developer's
            // build, a test) starts with no shapes rather than stopping at a
            // message; one that is there but cannot be read is reported.
            ShapeLibraryList& libraries = ShapeLibraries();
            const std::string standard = StandardShapeLibraryPath();
            struct stat info;
            if (stat(standard.c_str(), &info) != 0) return 0;
            libraries.AddShapeLibrary(standard);
            return libraries.LoadAllShapeLibraries(standard);
        },
        StartupFailure::kIgnore);
    registry.Add(StartupPhase::kShutdown, "FreeShapeLibraries", [] {
        ShapeLibraries().FreeAll();
        return 0;
    });
}
