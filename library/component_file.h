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

constexpr int32_t kCmpVersionTw6 = 15;          // no power and cost; types above 135 as 0
constexpr int32_t kCmpVersionTw7 = 0x70000;     // types above 135 as 0
constexpr int32_t kCmpVersionFirst8 = 0x80000;  // animated switch names corrected on reading
constexpr int32_t kCmpVersionCurrent = 0x80001;
// The highest type the two older generations know.
constexpr int kCmpOldestHighType = 135;

constexpr int kMsgCantReadVersion = 14051;   // "%ECan't read the version of %s."
constexpr int kMsgNoShapeLinked = 13507;   // "%WComponent has no shape linked to it.\n%s"
constexpr int kMsgChangedOnDisk = 13508;     // "%WThe file %s on the disk has been changed. ..."

// Reads the file into the library (its group tree and definitions replace
// what it held). `report` shows format errors itself (then 15055). 0 or a
// result code.
int LoadComponentFile(ComponentLibrary* library, const char* path, bool report);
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
