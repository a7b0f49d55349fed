// The component library file (.CMP): a binary file of the group tree and the
// definitions of one library.
//
// Current files (and those of the two previous generations, which the
// Translate command writes for exchange) begin with the 24-byte binary header
// tagged "CMP"; the oldest files have no header and name shapes by index.
// Numbers are little-endian; texts are counted (int16 length, no NUL).
#pragma once

#include <cstddef>
#include <cstdint>

struct ComponentLibrary;
class ShapeLibrary;

constexpr int32_t kCmpVersionTw6 = 15;          // no power and cost; types above 135 as 0
constexpr int32_t kCmpVersionTw7 = 0x70000;     // types above 135 as 0
constexpr int32_t kCmpVersionFirst8 = 0x80000;  // animated switch names corrected on reading
constexpr int32_t kCmpVersionCurrent = 0x80001;
// The highest type the two older generations know.
constexpr int kCmpOldestHighType = 135;

constexpr int kMsgCantReadVersion = 14051;   // "%ECan't read the version of %s."
constexpr int kMsgNoShapeLinked = 13507;   // "%WComponent has no shape linked to it.\n%s"
constexpr int kMsgChangedOnDisk = 13508;     // "%WThe file %s on the disk has been changed. ..."
constexpr int kMsgOldFileLoaded = 13629;     // "%WAn old file,'%s', has been loaded. ..."
constexpr int kMsgComponentFileEnds = 16992;  // the file ends (or is cut) inside a definition
constexpr int kMsgComponentDamaged = 16993;   // one definition is damaged and left out
constexpr int kMsgNotComponentFile = 16986;   // a file that is no component library at all
constexpr int kMsgComponentCount = 16987;     // a count of definitions that no writer makes
constexpr int kCmpVersionOldest = 13;        // headerless files: 13 and 14
constexpr int kCmpVersionOld = 14;

// Reads the file into the library (its group tree and definitions replace
// what it held). `report` shows format errors itself (then 15055). A
// headerless file names its shapes by number in `shapes`; without one its
// companion shape file is read into the shape libraries (with `report`, the
// user may pick another when that fails), and without any the read gives
// 15055. 0 or a result code.
int LoadComponentFile(ComponentLibrary* library, const char* path, bool report, ShapeLibrary* shapes = nullptr);
// The shape library of an old component file: its companion file, read into
// the shape libraries when not loaded; with `ask`, the user picks one when that
// fails. Null when none.
ShapeLibrary* OpenShapeLibraryForComponents(const char* componentPath, bool ask);
// An old headerless library just read must take a new name before it is used:
// the user is asked (OK/Cancel), chooses a .cmp name no other library has, and
// the library is written there in the current version. 0, or 15055 when the
// user declines (the library stays as read).
int ConvertOldComponentLibrary(ComponentLibrary* library);
// Writes the library to its path in a version (15, 0x70000 or 0x80001)
// through a temporary file. 0 also when nothing was written (not writable, or
// a current-version write of a file changed on disk that the user keeps).
int SaveComponentFile(ComponentLibrary* library, int32_t version);
// The shape library that belongs to a component library file: "x.cmp" (any
// case) has "x.shp" beside it; an oldest-generation "COMPxyz.ext" has
// "SHAPExyz.ext". 0, or 15055 for any other name (out is then empty).
int CompanionShapeLibraryName(const char* componentPath, char* out, size_t size);
// Registers the program's texts of this file's messages.
void RegisterComponentFileMessages();
