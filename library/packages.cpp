/*
 * Keeps the table of package files in memory, turns each file's text into packages and back, and
 * answers which packages fit a schematic part. Loading runs from LoadPackageFiles through
 * ReloadPackageFile and ReadPackageFile to ReadPackagesFrom; saving runs from WritePackageFile to
 * PackageFileText, which must emit what the reader understands. The functions share the one table
 * behind Packages(), which owns the files, and each file owns its packages. Component names are
 * resolved while a file is read, and a package whose component is not found then keeps the name as
 * text.
 */
#include "library/packages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/textinput.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/partnames.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "shell/report.h"

namespace {

constexpr const char* kPkgTag = "PKG";
// The position is the index into formatNames, which FormatName reaches through the PcbFormat
// value, so the order here must follow that enumeration.
constexpr const char* kFormatKeys[4] = {"Accel", "OrCad", "Protel", "PADS"};
// The reader compares with these exactly. Entry n must name the same format as entry n of
// kFormatKeys, or a saved name would come back under another format.
constexpr const char* kFormatKeysUpper[4] = {"ACCEL", "ORCAD", "PROTEL", "PADS"};
// The reader's line limit: longer lines are cut.
constexpr size_t kLineSize = 400;

std::string pk_Decimal(long value) { return std::to_string(value); }

// A name of digits only whose value is the row's number counted from 1 is the
// default, which the file leaves out.
bool pk_IsDefaultPinName(const std::string& name, int row) {
    // Empty counts as default too: pk_RowText leaves it out and pk_ReadRow puts the row's number
    // in its place.
    if (name.empty()) return true;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // Long runs of digits cannot be a row number; strtol would saturate.
    if (name.size() > 9) return false;
    // The value is compared, not the spelling. In row 4 both "5" and "005" are defaults, so "005"
    // is left out and reads back as "5".
    return std::strtol(name.c_str(), nullptr, 10) == long(row) + 1;
}

// Builds what pk_ReadRow parses. In row 4 of a complex package, component pin 3, gate B and name
// "12" give "3,B,12"; with the name "5" it is "3,B". An unset gate still leaves its comma,
// "3,,12", so the name stays in the third field.
std::string pk_RowText(const Package& package, int row) {
    const PackagePinRow& pin = package.pins[size_t(row)];
    std::string text = pin.componentPin == -1 ? std::string("NC#") : pk_Decimal(pin.componentPin);
    if (package.complex) {
        text += ',';
        if (pin.gate) text += pin.gate;
    }
    if (!pk_IsDefaultPinName(pin.pcbPin, row)) text += "," + pin.pcbPin;
    return text;
}

void pk_Key(std::string& out, const char* key, const std::string& value) {
    out += key;
    if (!value.empty()) {
        out += '=';
        // A value is one line.
        for (char c : value)
            if (c != '\n') out += c == '\r' ? char(254) : c;
    }
    out += '\n';
}

// The text up to the next comma; the cursor moves past it.
std::string pk_Field(const char*& cursor) {
    // Without a further comma the rest is the field and the cursor stops on the terminating zero,
    // so another call returns an empty field instead of running past the end.
    const char* comma = std::strchr(cursor, ',');
    std::string field = comma ? std::string(cursor, size_t(comma - cursor)) : std::string(cursor);
    cursor = comma ? comma + 1 : cursor + std::strlen(cursor);
    return field;
}

int16_t pk_PinIndex(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Clamped before narrowing: 70000 becomes 32767, where a plain cast would wrap it to 4464.
    return static_cast<int16_t>(std::clamp(value, long(INT16_MIN), long(INT16_MAX)));
}

// The key carries the row counted from 0. The row count and the complex flag must already be set:
// rows beyond the count are dropped, and the flag decides whether the second field is a gate or a
// name. "P4=3,B" in a complex package gives component pin 3, gate B and the default name "5".
void pk_ReadRow(Package& package, const char* key, const char* value) {
    const long index = std::strtol(key + 1, nullptr, 10);
    if (index < 0 || index >= package.PinCount() || !*value) return;
    const char* cursor = value;
    const std::string first = pk_Field(cursor);
    if (first.empty()) return;
    PackagePinRow& row = package.pins[size_t(index)];
    row.componentPin = CompareNoCase(first.c_str(), "NC#") == 0 ? int16_t(-1) : pk_PinIndex(first);
    const std::string second = pk_Field(cursor);
    std::string name = second;
    if (package.complex) {
        // A row whose gate is unset (the package was made complex after its
        // rows) is written with an empty gate field; its name still follows.
        if (!second.empty()) row.gate = second[0];
        name = pk_Field(cursor);
    }
    row.pcbPin = name.empty() ? pk_Decimal(index + 1) : name;
}

// The component a "Comp" line names; consecutive packages of one component
// look it up once.
ComponentDef* pk_LookUp(const char* name, ComponentDef*& previous) {
    // A failed lookup leaves null in previous, so only a component that was found is reused.
    if (previous && CompareNoCase(previous->Name(), name) == 0) return previous;
    ComponentDef* found = *name ? FindComponentByIndexedName(name) : nullptr;
    // The library's "not found" object becomes null here, so callers need only test the pointer.
    if (found == ComponentNotFound()) found = nullptr;
    previous = found;
    return found;
}

// Version 1.00 files carry no default flags: the first package of each
// component becomes its default.
void pk_MarkFirstPackagesDefault(PackageFile& file) {
    // The marks live on the component definitions, outside the file being read, so those of an
    // earlier run must go before they can tell which components were already seen.
    ClearPackageMarks();
    for (auto& package : file.packages) {
        ComponentDef* d = package->component;
        if (d && !d->packageMark) {
            package->isDefault = true;
            d->packageMark = 1;
        }
    }
}

// A part fits by sharing the component definition or, failing that, by its model attribute
// equalling the component's name, ignoring case. The second way also reaches packages whose
// component was never resolved.
bool pk_Fits(const Package& package, const SchematicObject* part) {
    if (part->definition && package.component == part->definition) return true;
    const char* model = GetAttributeText(part, kAttrModel);
    return model && *model && CompareNoCase(package.ComponentName(), model) == 0;
}

// Visits packages in table order, then file order. The visitor returns true to go on and false to
// stop the whole walk, so a search that stops at its first hit favours the earlier file.
template <typename Visit>
void pk_ForEachPackage(Visit visit) {
    for (auto& file : Packages().files)
        for (auto& package : file->packages)
            if (!visit(*package)) return;
}

}  // namespace

// ---- packages ----------------------------------------------------------------------------

int Package::SetPinCount(int n) {
    // Resizing keeps the rows that remain and cuts from the end. If memory runs out, all rows are
    // dropped.
    if (n < 0) n = 0;
    try {
        pins.resize(size_t(n));
        if (n == 0) pins.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        pins.clear();
        return kResultNoMemory;
    }
    return 0;
}

int Package::AddOptionalPin(const char* text) {
    try {
        optionalPins.emplace_back(text ? text : "");
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    return 0;
}

// The text belongs to the definition or to this package and is not a copy, so it must not be kept
// beyond a change to either.
const char* Package::ComponentName() const { return component ? component->Name() : componentName.c_str(); }

const char* Package::FormatName(PcbFormat format) const {
    const std::string& own = formatNames[int(format)];
    return own.empty() ? name.c_str() : own.c_str();
}

std::string Package::ListText() const {
    return std::string(ComponentName()) + " " + (name.empty() ? std::string("No name") : name);
}

// ---- the table -----------------------------------------------------------------------------

PackageTable& Packages() {
    static PackageTable table;
    return table;
}

PackageFile* PackageTable::At(int index) const {
    // Out-of-range indexes give null, so the -1 of a failed search can be passed in directly.
    return index >= 0 && index < Count() ? files[size_t(index)].get() : nullptr;
}

int FindPackageFile(const char* path) {
    PackageTable& table = Packages();
    for (int i = 0; i < table.Count(); ++i)
        if (CompareNoCase(table.files[size_t(i)]->path.c_str(), path ? path : "") == 0) return i;
    return -1;
}

// Compares addresses only; the package itself is not looked into.
int FindFileOfPackage(const Package* package) {
    PackageTable& table = Packages();
    for (int i = 0; i < table.Count(); ++i)
        for (auto& p : table.files[size_t(i)]->packages)
            if (p.get() == package) return i;
    return -1;
}

// Only enters the path; reading the packages is a separate step through ReloadPackageFile. A path
// already in the table, ignoring case, gives its existing index.
int AddPackageFile(const char* path) {
    const int existing = FindPackageFile(path);
    if (existing >= 0) return existing;
    PackageTable& table = Packages();
    try {
        auto file = std::make_unique<PackageFile>();
        file->path = path ? path : "";
        table.files.push_back(std::move(file));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return table.Count() - 1;
}

void RemovePackageFile(int index) {
    PackageTable& table = Packages();
    if (index < 0 || index >= table.Count()) return;
    BusyCursor wait;
    // Destroys the file with its packages, so pointers to them end here, and later files move down
    // one index. LoadPackageFiles counts on that shift.
    table.files.erase(table.files.begin() + index);
}

void ClearAllPackages() {
    for (auto& file : Packages().files) file->packages.clear();
}

void FreePackageTable() {
    PackageTable& table = Packages();
    table.files.clear();
    table.files.shrink_to_fit();
    table.currentFile = 0;
}

namespace {

// The placeholders must match, in order and type, the arguments ReadPackagesFrom passes.
const MessageRow kPackageMessages[] = {
    {kMsgPackageFileEnds, "%WThe package library %s is damaged: it ends before package %d of the %d it counts."},
    {kMsgPackageDamaged, "%WThe package library %s is damaged: package %d, '%s', %s; it is not loaded."},
};

// A pin count as the editor writes it: a whole number of pins a component
// pin index can address. Anything else is not the count of this package.
bool pk_PinCountText(const char* value, int& count) {
    // The whole text must be the number: an empty value, "14x", -1 and 40000 all fail and leave
    // count untouched.
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || *end || n < 0 || n > INT16_MAX) return false;
    count = static_cast<int>(n);
    return true;
}

// Why a package read so far cannot be loaded; empty when it can.
struct pk_Progress {
    std::string broken;
};

}  // namespace

// Works line by line: an M line starts a package, lines before the first one belong to the head,
// and later lines apply to the latest package.
void ReadPackagesFrom(PackageFile& file, SectionFile& loaded) {
    RegisterMessages(kPackageMessages, int(sizeof kPackageMessages / sizeof kPackageMessages[0]));
    int32_t version = 0;
    long counted = -1;  // the Count of the file's head; -1 when it gives none
    // Entry i belongs to package i of the file, so the file must come in without packages;
    // ReadPackageFile clears it first.
    std::vector<pk_Progress> progress;
    const char* path = file.path.c_str();
    Package* current = nullptr;
    ComponentDef* previous = nullptr;
    char key[kLineSize];
    char value[kLineSize];
    while (loaded.HasMoreData()) {
        loaded.ReadBufferKeyValue(key, sizeof key, value, sizeof value);
        if (!key[0]) continue;
        if (!std::strcmp(key, "M") || !std::strcmp(key, "MASTER")) {
            try {
                file.packages.push_back(std::make_unique<Package>());
                progress.emplace_back();
                current = file.packages.back().get();
                current->name = value;
            } catch (const std::bad_alloc&) {
                Reporter().Report(Message(kResultNoMemory));
                break;
            }
            continue;
        }
        if (!current) {
            if (!std::strcmp(key, "VERSION")) version = ParseVersionText(value);
            if (!std::strcmp(key, "COUNT")) {
                char* end = nullptr;
                const long n = std::strtol(value, &end, 10);
                // A count that is not a plain number stays -1, which turns off the check for
                // missing packages.
                if (end != value && !*end && n >= 0) counted = n;
            }
            continue;
        }
        pk_Progress& state = progress.back();
        bool format = false;
        for (int f = 0; f < 4 && !format; ++f)
            if (!std::strcmp(key, kFormatKeysUpper[f])) {
                current->formatNames[f] = value;
                format = true;
            }
        if (format) continue;
        if (!std::strcmp(key, "C")) {
            current->complex = CompareNoCase(value, "YES") == 0;
        } else if (!std::strcmp(key, "DEFAULT")) {
            current->isDefault = CompareNoCase(value, "YES") == 0;
        } else if (!std::strcmp(key, "O")) {
            current->AddOptionalPin(value);
        } else if (!std::strcmp(key, "PINCNT")) {
            int count = 0;
            if (!pk_PinCountText(value, count)) {
                if (state.broken.empty()) state.broken = std::string("has the pin count '") + value + "'";
                continue;
            }
            current->SetPinCount(count);
        } else if (!std::strcmp(key, "COMP")) {
            current->component = pk_LookUp(value, previous);
            // The text is kept only when the lookup failed, so a resolved package takes its name
            // from the definition alone.
            current->componentName = current->component ? std::string() : std::string(value);
        } else if (key[0] == 'P' && key[1] >= '0' && key[1] <= '9') {
            pk_ReadRow(*current, key, value);
        }
    }
    // A file that holds fewer packages than its head counts was cut after
    // the last package it holds: said, as the user would otherwise miss the
    // packages that are gone.
    const long held = long(progress.size());
    // Damaged packages still count as held, so they are not also reported as missing. With a count
    // of 10 and 7 held, the message names package 8 of 10.
    if (counted >= 0 && held < counted)
        Reporter().Report(Message(kMsgPackageFileEnds).Args(path, int(held + 1), int(counted)));
    // A broken package is left out whole and named; the others load.
    for (size_t i = progress.size(); i-- > 0;) {
        // Going backwards keeps the indexes still to be checked valid after an erase, and i + 1
        // stays the package's place in the file.
        if (progress[i].broken.empty()) continue;
        Reporter().Report(
            Message(kMsgPackageDamaged).Args(path, int(i + 1), file.packages[i]->name, progress[i].broken));
        file.packages.erase(file.packages.begin() + std::ptrdiff_t(i));
    }
    // Runs after the damaged packages are gone, so none of them can take the default from a
    // package that loaded.
    if (version == kPackageFileVersionOne) pk_MarkFirstPackagesDefault(file);
}

int ReadPackageFile(PackageFile& file) {
    file.writable = IsPathWritable(file.path.c_str());
    // Taken before the contents are read, so a change made during reading shows up as a different
    // time at the next save.
    file.fileTime = GetFileModTime(file.path.c_str());
    file.packages.clear();
    // A package library is a text: bytes of anything else (a binary file
    // under its name) would be taken as lines that hold no package, and the
    // library would load empty, to be written away by the next save.
    std::string bytes;
    // Only the code is used from this call; LoadWholeFile then reads the file for parsing.
    int code = ReadTextInput(file.path.c_str(), &bytes);
    SectionFile loaded;
    if (!code) code = loaded.LoadWholeFile(file.path.c_str());
    if (code) {
        Reporter().Report(Message(code).Args(file.path.c_str()));
        return kResultPackageFileUnreadable;
    }
    BusyCursor wait;
    ReadPackagesFrom(file, loaded);
    loaded.FreeWholeFile();
    return 0;
}

// The order of keys matters to the reader: Count must precede the first M, and C and PinCnt must
// precede the P rows that depend on them.
std::string PackageFileText(const PackageFile& file) {
    std::string out = "[Main]\n";
    char version[32];
    FormatVersionText(version, sizeof version, kPackageFileVersion);
    pk_Key(out, "FileType", kPkgTag);
    pk_Key(out, "Version", version);
    pk_Key(out, "Program", "Tarnwick");
    pk_Key(out, "Count", pk_Decimal(long(file.packages.size())));
    out += "\n[Data]\n";
    for (const auto& p : file.packages) {
        pk_Key(out, "M", p->name);
        for (int f = 0; f < 4; ++f)
            if (!p->formatNames[f].empty()) pk_Key(out, kFormatKeys[f], p->formatNames[f]);
        if (p->complex) pk_Key(out, "C", "Yes");
        if (p->isDefault) pk_Key(out, "DEFAULT", "Yes");
        for (const std::string& optional : p->optionalPins) pk_Key(out, "O", optional);
        pk_Key(out, "PinCnt", pk_Decimal(p->PinCount()));
        // Writes the kept text when the component was not found, so saving does not lose the
        // reference.
        pk_Key(out, "Comp", p->ComponentName());
        for (int r = 0; r < p->PinCount(); ++r) pk_Key(out, ("P" + pk_Decimal(r)).c_str(), pk_RowText(*p, r));
        out += '\n';
    }
    return out;
}

// Returns 0 also for a read-only file and when the user declines to overwrite, so 0 does not prove
// that anything was written.
int WritePackageFile(PackageFile& file) {
    if (!file.writable) return 0;
    const char* path = file.path.c_str();
    const time_t onDisk = GetFileModTime(path);
    if (file.fileTime && onDisk != file.fileTime) {
        constexpr int kAnswerYes = 6;
        const int answer =
            Reporter().Report(Message(kMsgChangedOnDisk).Style(mbstyle::YesNo | mbstyle::IconQuestion).Args(path));
        if (answer != kAnswerYes) return 0;
    }
    BusyCursor wait;
    const std::string text = PackageFileText(file);
    if (const int code = ReplaceFileContents(path, text)) return code;
    // Without the new time, the program's own save would look like a foreign change at the next
    // one.
    file.fileTime = GetFileModTime(path);
    return 0;
}

int ReloadPackageFile(int index) {
    PackageFile* file = Packages().At(index);
    if (!file) return 0;
    const int result = ReadPackageFile(*file);
    // After a failure the index belongs to the following file, if there is one.
    if (result) RemovePackageFile(index);
    return result;
}

int LoadPackageFiles() {
    // The index advances only on success. If the second of three files fails, i stays 1, where the
    // third now stands.
    for (int i = 0; i < Packages().Count();)
        if (ReloadPackageFile(i) == 0) ++i;
    if (Packages().Count()) return 0;
    char path[kPathSize];
    FindShippedLibraryFile(path, kDefaultPackageLibrary);
    const int index = AddPackageFile(path);
    if (index < 0) {
        Reporter().Report(Message(kResultNoMemory));
        return 0;
    }
    return ReloadPackageFile(index);
}

// Fills only what is unset, by position. With 14 pins per component, row 17 of a complex package
// gets gate B, component pin 3 and name "18".
void FillDefaultPinRows(Package& package, int first, int last) {
    const int c = package.component ? package.component->pinCount : 0;
    // Without a pin count there is nothing to divide the rows by, and the division below would be
    // by zero.
    if (c <= 0) return;
    first = std::max(first, 0);
    last = std::min(last, package.PinCount() - 1);
    for (int r = first; r <= last; ++r) {
        PackagePinRow& row = package.pins[size_t(r)];
        // Gates past 'Z' would not be letters; the last one takes the rest.
        if (package.complex && !row.gate) row.gate = char('A' + std::min(r / c, 25));
        // Zero counts as unset; the -1 of an unconnected row is left alone.
        if (row.componentPin == 0) row.componentPin = int16_t(r % c);
        if (row.pcbPin.empty()) row.pcbPin = pk_Decimal(r + 1);
    }
}

int PackageFilesSection(SectionFile& file) {
    if (file.IsWriting()) return 0;
    char* key = nullptr;
    char* value = nullptr;
    // The section's lines are read past without being used; only the shipped library is entered,
    // and its packages are not read here.
    while (file.ReadKeyLine(key, value)) {
    }
    char path[kPathSize];
    FindShippedLibraryFile(path, kDefaultPackageLibrary);
    AddPackageFile(path);
    return file.error;
}

// ---- what parts ask of the table ----------------------------------------------------------

bool FindDefaultPackageOfPart(const SchematicObject* part, PackageMatch* match, std::string& gate) {
    if (!part) return false;
    const Package* found = nullptr;
    pk_ForEachPackage([&](const Package& p) {
        if (p.isDefault && pk_Fits(p, part)) found = &p;
        // Stops at the first default that fits, so an earlier file wins.
        return !found;
    });
    if (!found) return false;
    gate.clear();
    if (found->complex)
        for (const PackagePinRow& row : found->pins)
            if (row.gate && row.gate != '*') {
                gate = std::string(1, row.gate);
                break;
            }
    if (match) {
        // Both pointers are borrowed: one from the package in the table, the other from the
        // caller's gate string, which must outlive the match unchanged.
        match->packageName = found->name.c_str();
        match->firstGate = gate.c_str();
    }
    return true;
}

std::vector<std::string> PackageNamesOfPart(const SchematicObject* part) {
    std::vector<std::string> names;
    if (!part) return names;
    pk_ForEachPackage([&](const Package& p) {
        // Names differing only in case count as one, and the spelling met first is kept.
        if (pk_Fits(p, part) && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
                return CompareNoCase(n.c_str(), p.name.c_str()) == 0;
            }))
            names.push_back(p.name);
        return true;
    });
    return names;
}

std::string PackageGatesOfPart(const SchematicObject* part, const char* packageName) {
    std::string gates;
    if (!part || !packageName) return gates;
    pk_ForEachPackage([&](const Package& p) {
        // Only the first package with this name that fits is used; if it is not complex, the
        // result is empty.
        if (CompareNoCase(p.name.c_str(), packageName) != 0 || !pk_Fits(p, part)) return true;
        if (p.complex)
            for (const PackagePinRow& row : p.pins)
                if (row.gate && row.gate != '*' && gates.find(row.gate) == std::string::npos) gates += row.gate;
        return false;
    });
    return gates;
}
