// Shape libraries: the loaded shape files, their lookups and the binary .SHP
// file in every version this program has read (7 to 13; 13 is written).
//
// All libraries that are loaded form one list, searched in the order they were
// added. Component definitions find their shapes through it by name
// (FindShapeInAllLibraries); included shapes must live in the same library as
// the shapes that include them.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "library/shape.h"

constexpr int kShapeFileVersion = 13;
constexpr int kMsgShapeVersion = 14051;         // "%ECan't read the version of %s."
constexpr int kMsgShapeFileChanged = 13508;     // overwrite a file changed on disk?
constexpr int kMsgOldShapeFile = 13629;         // an old file must be saved under a new name
constexpr int kMsgShapeFileEnds = 16990;        // the file ends (or is cut) inside a shape
constexpr int kMsgShapeDamaged = 16991;         // one shape's drawing records are damaged
constexpr int kMsgNotShapeFile = 16988;         // a file that is no shape library at all
constexpr int kMsgShapeCount = 16989;           // a count of shapes that no writer makes
constexpr const char* kShapeSaveFilter = "Shape (*.SHP)|*.shp|";
constexpr const char* kShapeOpenFilter = "Shape (*.SHP)|*.SHP|TW5 Shape (shape*.tw5)|shape*.tw5|";
constexpr const char* kShapeAlreadyLoadedTitle = "File has already been loaded enter a new name";

class ShapeLibrary {
public:
    std::vector<std::unique_ptr<Shape>> shapes;  // file order
    std::string path;                            // identifies the library (without case)
    std::string editorStartPath;
    bool writable = false;
    time_t timeStamp = 0;  // modification time when read or last written; 0 unknown
    int version = 0;       // found when reading
    std::string lastShapeName;
    std::vector<Shape*> oldIndex;  // old shape number to shape (files of version 7 and 8)

    // The first shape of the library whose name equals `name` without case;
    // "AUTOMACRO" gives the macro-box sentinel, "Shape not Found" the
    // placeholder; null otherwise.
    Shape* FindShape(const char* name) const;
    // Only real shapes of this library.
    Shape* FindOwnShape(std::string_view name) const;
    // A new empty shape at the end of the list.
    Shape* AddShape(const std::string& name);
    // Sets every included-shape link from its name, within this library.
    // A reference that would make a shape include itself stays unresolved.
    void ResolveRootLinks();
};

// Reads a library from the bytes of a file. `oldLayout` for files whose name
// does not end in ".shp" (versions 7 and 8). With `report` a foreign tag or
// version is shown (then 15055). 0 or a result code; the shapes read before a
// failure stay.
int ParseShapeLibrary(ShapeLibrary& library, const std::vector<uint8_t>& bytes, bool oldLayout, bool report,
                      const char* pathForMessages);
// Reads the file at `path` into the library (its shapes are replaced).
int ReadShapeLibrary(ShapeLibrary& library, const std::string& path, bool report);
// Brings records of older versions to the current layout and resolves links.
void FixUpShapeRecords(ShapeLibrary& library, int versionRead);
// The file image of the library in `version` (13, 12, 11 or 10).
std::vector<uint8_t> ShapeLibraryBytes(const ShapeLibrary& library, int version);
// Writes the library to its path (through a temporary file). A library that is
// not writable is skipped (0); a failure is reported and gives 15055.
int WriteShapeLibrary(ShapeLibrary& library, int version);

// The placeholder drawn for missing shapes: "Shape not Found", one rectangle.
Shape* ShapeNotFound();
constexpr const char* kShapeNotFoundName = "Shape not Found";

// Told when the shapes that exist change, so that no component definition
// keeps a link to a freed shape.
class ShapeUsers {
public:
    virtual ~ShapeUsers() = default;
    virtual void UnlinkShape(const Shape* shape) = 0;
    virtual void RelinkShapes() = 0;
};

// The file dialogs the shape libraries ask when an old file must be saved
// under a new name or a component library's shapes must be found. Each gives
// false when the user cancels.
class ShapeFileChooser {
public:
    virtual ~ShapeFileChooser() = default;
    // Save dialog (filter kShapeSaveFilter) proposing `proposed`; `title` is
    // null for the dialog's own.
    virtual bool ChooseSavePath(const std::string& proposed, const char* title, std::string& chosen) = 0;
    // Open dialog titled "Open Shape" (filter kShapeOpenFilter) in `folder`.
    virtual bool ChooseOpenPath(const std::string& folder, std::string& chosen) = 0;
};

class ShapeLibraryList {
public:
    ShapeLibraryList() = default;
    ShapeLibraryList(const ShapeLibraryList&) = delete;
    ShapeLibraryList& operator=(const ShapeLibraryList&) = delete;

    int Count() const { return static_cast<int>(libraries_.size()); }
    ShapeLibrary* At(int index) const;
    // Index of the library with the path (without case), or -1.
    int FindShapeLibraryByPath(const std::string& path) const;
    // Index of the library for the path; a new empty one when absent.
    int AddShapeLibrary(const std::string& path);
    void RemoveShapeLibrary(int index);
    // Reads a registered library from its path. 0 or a result code.
    int LoadShapeLibrary(int index, bool report);
    // Reads every registered library, dropping those that fail (reported);
    // when none is left, `fallback` is tried. 0 when one is loaded, else 15055.
    // Libraries of old versions are converted (ConvertOldShapeLibrary).
    int LoadAllShapeLibraries(const std::string& fallback);
    // A library read from a file older than version 12 is saved as a version
    // 13 .SHP file under a name the user chooses (after 13629). 0, or 15055
    // when the user refused: the library is then removed.
    int ConvertOldShapeLibrary(int index);
    // The shape library that belongs to an old component library file: its
    // companion file, else one the user picks. Index of the loaded (and
    // converted) library, or -1.
    int OpenShapeLibraryForComponents(const std::string& componentPath);

    // The special names first (the macro-box sentinel and the placeholder),
    // then the libraries in order.
    Shape* FindShapeInAllLibraries(const char* name) const;
    Shape* FindShapeByAlias(const char* name) const;
    void ClearShapeAliases();
    void ClearShapeUsedMarks();
    void FreeAll();

    void SetUsers(ShapeUsers* users) { users_ = users; }
    ShapeUsers* Users() const { return users_; }
    // Without a chooser (a batch run, a test) every dialog counts as cancelled.
    void SetFileChooser(ShapeFileChooser* chooser) { chooser_ = chooser; }
    ShapeFileChooser* FileChooser() const { return chooser_; }

private:
    // Reads and converts a library just added: its index, or -1 when it was
    // removed again (`readFailed` tells a failed read from a refused conversion).
    int LoadAndConvert(int index, bool& readFailed);

    std::vector<std::unique_ptr<ShapeLibrary>> libraries_;
    ShapeUsers* users_ = nullptr;
    ShapeFileChooser* chooser_ = nullptr;
};

// The program's libraries.
ShapeLibraryList& ShapeLibraries();
// The lookup component definitions use: FindShapeInAllLibraries of the
// program's libraries.
Shape* FindShapeInAllLibraries(const char* name);

// The path of the standard shape library: "Standard.shp" of the program
// directory, else found along the library path.
std::string StandardShapeLibraryPath();
void RegisterShapeMessages();
