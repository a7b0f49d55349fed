#include "library/shapestartup.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "library/component_library.h"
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

bool RegisterStandardShapeLibrary() {
    // A program folder without the standard library (a developer's build, a
    // test) starts with no shapes rather than stopping at a message; one that
    // is there but cannot be read is reported when the libraries load.
    const std::string standard = StandardShapeLibraryPath();
    struct stat info;
    if (stat(standard.c_str(), &info) != 0) return false;
    ShapeLibraries().AddShapeLibrary(standard);
    return true;
}

int SerializeShapeFiles(SectionFile& file) {
    // Only the standard library is loaded at start-up; lines that older
    // versions kept here are read past so they do not turn into a section of
    // their own, and nothing is written back.
    if (file.IsWriting()) return file.error;
    while (file.ReadLongEntry() == 1) {}
    RegisterStandardShapeLibrary();
    return file.error;
}

int CollectMissingShapeWarnings(std::vector<std::string>& lines, int maximum) {
    lines.clear();
    // A demo shows what it shows without pointing at the user's libraries.
    if (DemoPlaying()) return 0;
    for (int i = 0; i < ComponentLibraryCount() && int(lines.size()) < maximum; ++i) {
        const ComponentLibrary* library = ComponentLibraryAt(i);
        for (const ComponentDef* d = library ? library->First() : nullptr; d && int(lines.size()) < maximum;
             d = d->Next()) {
            const char* shape = d->shapeName.text() ? d->shapeName.text() : "";
            if (ShapeLibraries().FindShapeInAllLibraries(shape)) continue;
            char line[256];
            FormatBounded(line, sizeof line, "Warning a Component %s uses shape %s which does not exist.", d->Name(),
                          shape);
            lines.emplace_back(line);
        }
    }
    return static_cast<int>(lines.size());
}

void InstallShapeLibraries() {
    RegisterShapeMessages();
    static shs_Services services;
    InstallShapeLibrary(&services);
    InstallShapeDefSections();
}

void RegisterShapeStartup(StartupRegistry& registry) {
    RegisterSettingsSection("Shape Files", SerializeShapeFiles);
    registry.Add(
        StartupPhase::kLibraries, "LoadShapeLibraries",
        [] {
            // A tarn.dat without the section (a first start) registers the
            // standard library here.
            if (!RegisterStandardShapeLibrary() && ShapeLibraries().Count() == 0) return 0;
            const int registered = ShapeLibraries().Count();
            const int code = ShapeLibraries().LoadAllShapeLibraries(StandardShapeLibraryPath());
            Startup().startupFilesRefused += std::max(registered - ShapeLibraries().Count(), code ? 1 : 0);
            return code;
        },
        StartupFailure::kIgnore);
    registry.Add(StartupPhase::kShutdown, "FreeShapeLibraries", [] {
        ShapeLibraries().FreeAll();
        return 0;
    });
}
