/*
 * Changes the packages of a package file in memory and searches across all loaded files. New
 * packages enter through pe_Append or by moving them out of a merged file, always at the end.
 * Files own their packages through unique pointers, so a Package pointer survives additions and
 * dies only with its package. Nothing here writes to disk or records that a file has changed; that
 * is left to the caller.
 */
#include "library/package_edit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/chars.h"
#include "document/component_defs.h"

namespace {

constexpr int kShownWarnings = 10;

// A failed allocation leaves the file's list as it was and becomes a null return instead of an
// exception.
Package* pe_Append(PackageFile& file) {
    try {
        file.packages.push_back(std::make_unique<Package>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return file.packages.back().get();
}

}  // namespace

Package* AddPackage(PackageFile& file, ComponentDef* component, bool complex) {
    Package* package = pe_Append(file);
    if (!package) return nullptr;
    package->complex = complex;
    package->component = component;
    if (!complex && component) ChangePackagePinCount(*package, component->pinCount);
    return package;
}

// `source` may belong to the same file: appending can move the list's pointers but not the
// packages they own.
Package* DuplicatePackage(PackageFile& file, const Package& source, ComponentDef* component) {
    Package* copy = pe_Append(file);
    if (!copy) return nullptr;
    copy->complex = source.complex;
    copy->component = component;
    copy->name = source.name;
    for (int f = 0; f < 4; ++f) copy->formatNames[f] = source.formatNames[f];
    copy->pins = source.pins;
    if (!copy->complex)
        for (PackagePinRow& row : copy->pins) row.gate = 0;
    // Optional pins belong to the source's component; the new one's are
    // collected by the editor, so only its own pins are known here.
    const int limit = component ? component->pinCount : 0;
    // With 8 pins, a row on pin 9 goes to pin 0 and one on pin 7 stays. A row at -1 is below any
    // limit and so remains unconnected.
    for (PackagePinRow& row : copy->pins)
        if (row.componentPin >= limit) row.componentPin = 0;
    return copy;
}

int ChangePackagePinCount(Package& package, int count) {
    const int old = package.PinCount();
    if (count == old) return 0;
    if (const int result = package.SetPinCount(count)) return result;
    // Growing from 8 to 14 fills rows 8 to 13 and leaves the earlier ones alone; shrinking fills
    // nothing.
    if (count > old) FillDefaultPinRows(package, old, count - 1);
    return 0;
}

void SetPackageRowPin(Package& package, int row, int componentPin) {
    if (row < 0 || row >= package.PinCount()) return;
    PackagePinRow& pin = package.pins[size_t(row)];
    pin.componentPin = static_cast<int16_t>(componentPin);
    // Connecting the row again later does not bring the old gate back: it stays '*' until another
    // is chosen.
    if (componentPin == -1 && package.complex) pin.gate = '*';
}

// The loop clears this package's own flag too, so the wanted value must be set after it.
void SetPackageDefault(PackageFile& file, Package& package, bool on) {
    for (auto& other : file.packages)
        if (other->component == package.component ||
            (!package.component && !other->component &&
             CompareNoCase(other->componentName.c_str(), package.componentName.c_str()) == 0))
            other->isDefault = false;
    package.isDefault = on;
}

// The pointers returned are borrowed from the table and end with their packages. A null pattern is
// treated as an empty one.
std::vector<Package*> FindPackages(const char* pattern) {
    std::string trimmed = pattern ? pattern : "";
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!trimmed.empty() && blank(trimmed.back())) trimmed.pop_back();
    trimmed.erase(0, size_t(std::find_if_not(trimmed.begin(), trimmed.end(), blank) - trimmed.begin()));
    std::vector<Package*> found;
    for (auto& file : Packages().files)
        for (auto& package : file->packages) {
            const std::string text = package->ListText();
            if (!text.empty() && WildcardMatch(trimmed.c_str(), text.c_str()) == 0) found.push_back(package.get());
        }
    return found;
}

std::string MissingComponentWarnings(const PackageFile& file) {
    std::string text;
    int count = 0;
    for (const auto& package : file.packages) {
        if (package->component) continue;
        // Counting goes on past the limit: 12 missing components give ten lines, one "<more.....>"
        // and a total of 12.
        if (++count > kShownWarnings) {
            if (count == kShownWarnings + 1) text += "\n<more.....>";
            continue;
        }
        if (!text.empty()) text += '\n';
        text += "Warning a Package " + package->ListText() + " uses Component " + package->componentName +
                " which does not exist.";
    }
    if (count > 1) text += "\n\nTotal warnings " + std::to_string(count);
    return text;
}

int MergePackageFile(PackageFile& file, const char* path, int* added, int* skipped) {
    *added = *skipped = 0;
    if (!path || !*path || CompareNoCase(path, file.path.c_str()) == 0) return 0;
    PackageFile source;
    source.path = path;
    if (const int code = ReadPackageFile(source); code != 0) return code;
    for (auto& package : source.packages) {
        const std::string text = package->ListText();
        bool taken = false, hasDefault = false;
        // The list searched includes packages merged a moment ago, so duplicates and second
        // defaults within the source file are caught as well.
        for (const auto& mine : file.packages) {
            taken = taken || CompareNoCase(mine->ListText().c_str(), text.c_str()) == 0;
            hasDefault = hasDefault || (mine->isDefault && CompareNoCase(mine->ComponentName(), package->ComponentName()) == 0);
        }
        if (taken) {
            ++*skipped;
            continue;
        }
        if (hasDefault) package->isDefault = false;
        file.packages.push_back(std::move(package));
        ++*added;
    }
    return 0;
}
