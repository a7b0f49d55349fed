// Package libraries: how a schematic component sits in a physical part. Each
// package names its footprint per PCB netlist format and maps PCB pins to the
// component's pins; a complex package holds several instances (gates) of the
// component. The package files (FileType "PKG") are held in memory for the
// whole run in one table, which the PCB netlist writers, the Attribute dialog
// and the placing of new parts read directly.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct ComponentDef;
struct PackageMatch;
struct SchematicObject;
class SectionFile;

inline constexpr const char* kDefaultPackageLibrary = "Demo.pkg";
inline constexpr int32_t kPackageFileVersion = 0x20000;
// Files of this version carry no default flags: the first package of each
// component is its default.
inline constexpr int32_t kPackageFileVersionOne = 0x10000;
// Read failures of a package file (the cause has been reported).
inline constexpr int kResultPackageFileUnreadable = 15055;
inline constexpr int kMsgPackageFileEnds = 16994;  // the file ends before a package its head counts
inline constexpr int kMsgPackageDamaged = 16995;   // one package is damaged and left out

enum class PcbFormat : int { kAccel = 0, kOrCad = 1, kProtel = 2, kPads = 3 };

struct PackagePinRow {
    std::string pcbPin;          // the pin's name in the PCB netlist
    int16_t componentPin = 0;    // component pin index, optional pins after them; -1 not connected
    char gate = 0;               // complex packages: 'A'-'Z', '*' shared by every gate, 0 unset
};

struct Package {
    std::string name;
    std::string formatNames[4];  // by PcbFormat; empty means `name`
    bool complex = false;
    std::vector<std::string> optionalPins;
    ComponentDef* component = nullptr;  // not owned; null when the named one does not exist
    std::string componentName;          // the name as read, kept while `component` is null
    bool isDefault = false;
    std::vector<PackagePinRow> pins;    // one row per PCB pin, in PCB pin order

    int PinCount() const { return static_cast<int>(pins.size()); }
    // Keeps the surviving rows whole; new rows are zero. 0, or 15002 out of memory.
    int SetPinCount(int n);
    int AddOptionalPin(const char* text);
    void ClearOptionalPins() { optionalPins.clear(); }
    // The linked component's name, else the stored one.
    const char* ComponentName() const;
    // The name written into a netlist of that format.
    const char* FormatName(PcbFormat format) const;
    // "component package" ("No name" for an empty package name): what the
    // Package Editor lists, sorts and finds.
    std::string ListText() const;
};

struct PackageFile {
    std::vector<std::unique_ptr<Package>> packages;
    std::string path;
    std::string loadedPath;  // the Package Editor's copy, read again when changes are discarded
    bool writable = false;
    time_t fileTime = 0;     // modification time at the last read or write; 0 none
};

struct PackageTable {
    std::vector<std::unique_ptr<PackageFile>> files;
    int currentFile = 0;
    int keptFile = 0;

    int Count() const { return static_cast<int>(files.size()); }
    PackageFile* At(int index) const;
};
PackageTable& Packages();

// Reads every registered file, dropping the ones that fail; with none left,
// the shipped Demo.pkg. 0, or the code of a failed read of Demo.pkg.
int LoadPackageFiles();
// The index of the file of that path (without case), else of a new empty
// record for it (not read); -1 out of memory.
int AddPackageFile(const char* path);
// Replaces the file's packages with the contents of its path. 0, or 15055
// once the load failure has been reported.
int ReadPackageFile(PackageFile& file);
// Reads packages from text already loaded into `loaded` (its whole-file
// buffer); what ReadPackageFile does after loading.
void ReadPackagesFrom(PackageFile& file, SectionFile& loaded);
// Writes the file's packages to its path unless the file is read-only or the
// user declines to overwrite a file changed on disk (both return 0).
int WritePackageFile(PackageFile& file);
// The file's contents as WritePackageFile writes them.
std::string PackageFileText(const PackageFile& file);
// ReadPackageFile, and on failure RemovePackageFile.
int ReloadPackageFile(int index);
// Later files move down one place; an index out of range is ignored.
void RemovePackageFile(int index);
// Destroys every file's packages; the files keep their places (before the
// Component Editor, which may delete the components packages point to).
void ClearAllPackages();
void FreePackageTable();
int FindPackageFile(const char* path);
int FindFileOfPackage(const Package* package);

// Rows first to last of a package linked to a component of c pins: unset
// gates deal the pins in turn to gates A, B, ...; pin 0 becomes r mod c; an
// empty PCB pin name becomes r + 1.
void FillDefaultPinRows(Package& package, int first, int last);

// The tarn.dat section "Package Files": writes nothing; reading skips its
// lines and registers the shipped Demo.pkg.
int PackageFilesSection(SectionFile& file);

// ---- what parts ask of the table ----

// The first package in table order that is a default and fits the part
// (linked to its definition, or its component named by the part's MODEL).
// `gate` holds the storage of the match's first gate.
bool FindDefaultPackageOfPart(const SchematicObject* part, PackageMatch* match, std::string& gate);
// The names of the packages that fit the part, in table order, each once.
std::vector<std::string> PackageNamesOfPart(const SchematicObject* part);
// The gate letters of the part's complex package of that name, each once,
// without '*'; "" for a basic package or none.
std::string PackageGatesOfPart(const SchematicObject* part, const char* packageName);
