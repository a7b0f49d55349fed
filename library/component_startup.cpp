#include "library/component_startup.h"

#include <algorithm>
#include <cstring>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/partnames.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/component_sections.h"
#include "library/packages.h"

namespace {

bool cs_IsProgramLibrary(const std::string& path, const char* name) {
    char own[kPathSize];
    MakeProgramPath(own, name);
    if (CompareNoCase(path.c_str(), own) == 0) return true;
    MakeUserPath(own, name);
    if (CompareNoCase(path.c_str(), own) == 0) return true;
    char file[kPathSize] = "";
    GetFileName(file, path.c_str());
    return CompareNoCase(file, name) == 0 && std::strcmp(name, kDefaultComponentLibrary) == 0;
}

// The circuit file reader's lookups: names that an import renamed first, then
// the libraries.
class cs_Lookup final : public ComponentLookupPort {
public:
    ComponentDef* FindEmbedded(CircuitFile& file, const char* name) override { return FindImportRename(file, name); }
    ComponentDef* FindInLibraries(const char* name, bool) override { return FindComponentByName(name, nullptr, false); }
    // Only once shapes are loaded: without any, every part would say so.
    void ReportNoShape(const char* name) override {
        if (ShapeLibraryServices().FirstShape()) Reporter().Report(Message(kMsgNoShapeLinked).Args(name ? name : ""));
    }
    bool ReadsMacroFiles() override { return false; }
    bool MacroParameters(const char*, char*, size_t) override { return false; }
    void FinishRead(CircuitFile& file) override { FinishCompDefImport(file); }
};

}  // namespace

int SerializeComponentFiles(SectionFile& file) {
    if (file.IsWriting()) {
        int n = 0;
        for (int i = 0; i < ComponentLibraryCount(); ++i) {
            const std::string& path = ComponentLibraryAt(i)->path;
            if (path.empty() || cs_IsProgramLibrary(path, kDefaultComponentLibrary) ||
                cs_IsProgramLibrary(path, kImportComponentLibrary))
                continue;
            char key[32];
            FormatBounded(key, sizeof key, "File%d", ++n);
            file.WriteKey(key, path.c_str());
        }
        return file.error;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        if (!value[0]) continue;
        // A bare name (written by hand) is the library path's file of that name.
        char path[kPathSize];
        CopyTextBounded(path, value, sizeof path);
        if (path[0] != '/') CompleteFilePath(path, kPathLibrary);
        AddLibrary(path);
    }
    return file.error;
}

int SerializeLastUsedComponents(SectionFile& file) { return RecentComponents().Serialize(file, false); }

void RegisterDefaultComponentLibrary() {
    char path[kPathSize];
    DefaultComponentLibraryPath(path);
    AddLibrary(path);
}

void RegisterComponentLibraryStartup(StartupRegistry& registry) {
    RegisterSettingsSection("Component Files", SerializeComponentFiles);
    RegisterSettingsSection("Last Used Components", SerializeLastUsedComponents);
    RegisterSettingsSection("Package Files", PackageFilesSection);
    registry.Add(
        StartupPhase::kLibraries, "library: components",
        [] {
            BuildComponentNotFound();
            RegisterDefaultComponentLibrary();
            const int registered = ComponentLibraryCount();
            const int code = LoadAllLibraries();
            // A library that did not load is removed from the list (and one
            // put in place of the default would add one back).
            Startup().startupFilesRefused += std::max(registered - ComponentLibraryCount(), code ? 1 : 0);
            return code;
        },
        StartupFailure::kReport);
    // Packages link to the components, so they follow them. A file that
    // cannot be read has said so already.
    registry.Add(StartupPhase::kComponents, "library: packages", [] {
        const int registered = Packages().Count();
        const int code = LoadPackageFiles();
        Startup().startupFilesRefused += std::max(registered - Packages().Count(), code ? 1 : 0);
        return code;
    });
    registry.Add(StartupPhase::kComponents, "library: current component", [] {
        InitCurrentComponent();
        ChooseCurrentComponent();
        return 0;
    });
    // Its own name: the registry refuses a second step of a name it holds,
    // whatever the phase, and the changed libraries would go unsaved.
    registry.Add(StartupPhase::kShutdown, "library: components at exit", [] {
        FreePackageTable();
        SaveAllLibraries();
        FreeAllLibraries();
        ClearComponentNotFound();
        return 0;
    });
}

void InstallComponentLibraries() {
    RegisterComponentFileMessages();
    SetCircuitSectionRoutine(kSecCompDef, CompDefSectionIO);
    static cs_Lookup lookup;
    InstallComponentLookup(&lookup);
    InstallComponentCatalog(&LibraryComponentCatalog());
}
