// Builds a component library file from its readable source: a text of
// "compdef" sections as circuit files carry them, each with an optional
// "Group" line (groups separated by "\") that files the definition. The .CMP
// is written in the current version.
//
//   make_cmp <source text> <library.cmp>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/paths.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/component_sections.h"

namespace {

// Shared by the mc_Section calls of one run; any failure counted here keeps main from writing the
// library.
struct mc_Build {
    ComponentLibrary library;
    int failures = 0;
};

// A faulty definition is reported, counted and answered with 0, not a result code, so the fault
// reaches main through the failure count. Nonzero is kept for a failed read or lack of memory.
int mc_Section(SectionFile& file, void* object) {
    auto* build = static_cast<mc_Build*>(object);
    ComponentDef d;
    std::string group;
    if (int rc = ReadCompDefKeys(file, kCmpVersionCurrent, &d, &group)) return rc;
    if (!d.Name()[0] || d.type == kTypeNull) {
        std::fprintf(stderr, "make_cmp: a definition without a name or type (\"%s\")\n", d.Name());
        ++build->failures;
        return 0;
    }
    // Checked before the add, so the first definition of a name stays and the later one is
    // refused.
    if (FindInLibrary(&build->library, d.Name(), nullptr, false)) {
        std::fprintf(stderr, "make_cmp: %s is defined twice\n", d.Name());
        ++build->failures;
        return 0;
    }
    // An expected count of -1 and macros are exempt; otherwise a type that takes 3 pins refuses a
    // definition with 2.
    if (d.ExpectedPinCount() != -1 && d.ClassCode() != kClassMacro && d.ExpectedPinCount() != d.pinCount) {
        std::fprintf(stderr, "make_cmp: %s has %d pins, its type takes %d\n", d.Name(), d.pinCount,
                     d.ExpectedPinCount());
        ++build->failures;
        return 0;
    }
    // The library needs its own copy because d ends with this call.
    ComponentDef* added = build->library.AddCopy(d);
    if (!added) return kResultNoMemory;
    ComponentGroup* filed = group.empty() ? &build->library.root : FindOrCreateGroupPath(&build->library, group.c_str());
    added->groupId = filed ? filed->id : -1;
    return 0;
}

// Resolves "." and not the path itself, since the output may not exist yet: "lib/a.cmp" run in
// /work becomes "/work/lib/a.cmp". An absolute path, or a failed lookup, returns the path
// unchanged.
std::string mc_Full(const char* path) {
    char full[PATH_MAX];
    if (path[0] == '/' || !realpath(".", full)) return path;
    return std::string(full) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_cmp <source text> <library.cmp>\n");
        return 2;
    }
    mc_Build build;
    SectionFile source;
    const std::string in = mc_Full(argv[1]);
    if (int rc = source.OpenText(in.c_str())) {
        std::fprintf(stderr, "make_cmp: cannot read %s (%d)\n", in.c_str(), rc);
        return 1;
    }
    SectionHandler table[] = {{"compdef", mc_Section, &build, 0}};
    const int rc = source.ReadSectionTable(table, 1);
    source.Close();
    // Stopping before the save leaves an existing output file as it was.
    if (rc || build.failures) {
        std::fprintf(stderr, "make_cmp: %s: %d faults (result %d)\n", in.c_str(), build.failures, rc);
        return 1;
    }
    build.library.path = mc_Full(argv[2]);
    build.library.RefreshWritable();
    if (int written = SaveComponentFile(&build.library, kCmpVersionCurrent)) {
        std::fprintf(stderr, "make_cmp: cannot write %s (%d)\n", build.library.path.c_str(), written);
        return 1;
    }
    // A zero result from the save is not enough: a library marked unwritable also fails the build.
    if (!build.library.writable) {
        std::fprintf(stderr, "make_cmp: %s cannot be written\n", build.library.path.c_str());
        return 1;
    }
    return 0;
}
