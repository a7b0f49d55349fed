/*
 * Works out where the program's files live and turns the names a user writes into full paths. One
 * PathState, shared by the whole process, holds the program, home and user folders, the three
 * search path settings and the path groups; the folders of .PATH statements come from the current
 * environment and are placed ahead of the settings. SetProgramDirectory comes first, since the
 * home folder, the user folder and the installed test are derived from it on demand and cached
 * until it changes. A file lookup runs from FindFileOnPaths through SearchPathList, which walks
 * the list GetSearchPath builds, and then through MakeFullPath to an absolute name. Many functions
 * write into a caller's buffer that must hold kPathSize bytes, and existence checks return a
 * result code in which 0 means the file is there.
 */
#include "core/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/runenv.h"
#include "core/sectionfile.h"

namespace {

// The char pointers are owned here and changed through SetString and FreeString. A null
// homeDirectory or userFilesDirectory means "not chosen yet" and makes the next request choose it
// again, so clearing one is how a cached answer is invalidated.
struct PathState {
    // Semicolon-separated folder lists, indexed by kind: data, library and picture.
    char* settings[3] = {};
    char* programDirectory = nullptr;
    char* homeDirectory = nullptr;
    bool homeFixed = false;  // set through SetHomeDirectory, not decided here
    int installed = -1;      // IsInstalledProgram's answer, -1 until asked
    char* userFilesDirectory = nullptr;
    std::vector<PathGroup> groups;
};

// A function-local static is built on first use, so the state exists even when another static
// initializer asks for a path.
PathState& pt_State() {
    static PathState state;
    return state;
}

// The folders of the .PATH statements of the compile running in this thread's
// environment: circuits compiled in other environments search their own.
core::DotPathLists& pt_DotPaths() { return core::CurrentEnvironment().dotPaths; }

const char* pt_Text(const char* text) { return text ? text : ""; }

bool pt_IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes blanks and tabs at both ends, in place.
void pt_Trim(char* text) {
    // With " ab " the tail loop brings n from 4 to 3 and start becomes 1, so the move copies 3 - 1
    // + 1 = 3 bytes: "ab" and its terminator. A text of blanks alone is already empty after the
    // tail loop.
    size_t n = strlen(text);
    while (n > 0 && pt_IsBlank(text[n - 1])) text[--n] = 0;
    size_t start = 0;
    while (pt_IsBlank(text[start])) start++;
    if (start > 0) memmove(text, text + start, n - start + 1);
}

// Joins folder and name with one "/" between them; false (out empty) when the
// result would not fit in kPathSize bytes.
bool pt_Join(char* out, const char* folder, const char* name) {
    size_t folderLength = strlen(folder);
    bool slash = folderLength > 0 && folder[folderLength - 1] != '/';
    size_t total = folderLength + (slash ? 1 : 0) + strlen(name);
    // Equality is refused too, because the terminator needs a byte of its own.
    if (total >= kPathSize) {
        out[0] = 0;
        return false;
    }
    // The result is built in a local buffer first, which lets out be the same buffer as folder or
    // name.
    char joined[kPathSize];
    FormatBounded(joined, sizeof joined, "%s%s%s", folder, slash ? "/" : "", name);
    memcpy(out, joined, total + 1);
    return true;
}

// Appends text to the buffer, cutting at kPathSize - 1 characters.
void pt_AppendBounded(char* out, const char* text, size_t length) {
    // Appending starts at the terminator already in out, so the caller must hand over a valid
    // string, empty or not.
    size_t have = strlen(out);
    if (have >= kPathSize - 1) return;
    size_t room = kPathSize - 1 - have;
    if (length > room) length = room;
    memcpy(out + have, text, length);
    out[have + length] = 0;
}

const char* pt_LastSlash(const char* path) { return strrchr(path, '/'); }

const char* pt_FilePart(const char* path) {
    const char* slash = pt_LastSlash(path);
    return slash ? slash + 1 : path;
}

// Makes a path absolute against the current directory and folds "." and ".."
// steps and doubled slashes, keeping a final "/". False when it does not fit.
bool pt_MakeAbsolute(char* path) {
    // Twice the path size, so that a current directory plus a relative path may be long before
    // folding; only the folded result has to fit in kPathSize.
    char work[2 * kPathSize + 2];
    if (path[0] == '/') {
        CopyTextBounded(work, path, sizeof work);
    } else {
        char cwd[kPathSize];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        if (strlen(cwd) + 1 + strlen(path) >= sizeof work) return false;
        FormatBounded(work, sizeof work, "%s/%s", cwd, path);
    }
    size_t length = strlen(work);
    // Remembered before folding, because the loop drops the slashes at the end. The default
    // folders rely on a final "/" being kept.
    bool trailingSlash = length > 0 && work[length - 1] == '/';
    char result[sizeof work];
    size_t out = 0;
    result[out++] = '/';
    const char* p = work;
    // The folding is purely textual and does not follow symbolic links. With the current directory
    // /home/u, "../x//y/" becomes /home/u/../x//y/; the ".." cuts /home/u back to /home/, the
    // doubled slash vanishes, and the result is /home/x/y/.
    while (*p) {
        while (*p == '/') p++;
        const char* start = p;
        while (*p && *p != '/') p++;
        size_t segment = static_cast<size_t>(p - start);
        if (segment == 0 || (segment == 1 && start[0] == '.')) continue;
        if (segment == 2 && start[0] == '.' && start[1] == '.') {
            // Back to the previous "/" (never above the root).
            if (out > 1) {
                out--;
                while (out > 1 && result[out - 1] != '/') out--;
            }
            continue;
        }
        // After a ".." step the result already ends in "/", as it does at the root, so a separator
        // is added only when one is lacking.
        if (out > 1 && result[out - 1] != '/') result[out++] = '/';
        memcpy(result + out, start, segment);
        out += segment;
    }
    if (trailingSlash && result[out - 1] != '/') result[out++] = '/';
    // A trailing "/" left by ".." folding is kept only when the path asked for one.
    if (!trailingSlash && out > 1 && result[out - 1] == '/') out--;
    result[out] = 0;
    // path is left as it was when the result is too long, so a caller never sees a half-written
    // name.
    if (out >= kPathSize) return false;
    memcpy(path, result, out + 1);
    return true;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool pt_IsDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates a folder and its missing parents.
bool pt_MakeFolders(const char* path) {
    char work[kPathSize];
    if (strlen(path) >= sizeof work) return false;
    CopyTextBounded(work, path, sizeof work);
    // Starts after the first character so that the root "/" is not cut to an empty name. For
    // /home/u/.config the loop tests /home and /home/u, and the line after it handles the whole
    // path.
    for (char* p = work + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        // EEXIST is accepted because another thread or process may create the folder between the
        // test and mkdir. The final directory test then catches a name that exists but is not a
        // folder.
        if (!pt_IsDirectory(work) && mkdir(work, 0755) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    if (!pt_IsDirectory(work) && mkdir(work, 0755) != 0 && errno != EEXIST) return false;
    return pt_IsDirectory(work);
}

}  // namespace

// ---- program, home and temporary folders ----------------------------------------

void InitProgramDirectory() {
    char exe[kPathSize];
    // readlink writes no terminator; reading at most sizeof exe - 1 bytes leaves room for the zero
    // set below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        SetProgramDirectory("");
        return;
    }
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (slash) *slash = 0;
    SetProgramDirectory(exe);
}

// Path settings and groups stay as they are; just the folder strings and the answers derived from
// them are dropped. Clearing homeFixed lets a later SetProgramDirectory reset the home folder
// again.
void FreeProgramDirectory() {
    PathState& state = pt_State();
    FreeString(&state.programDirectory);
    FreeString(&state.homeDirectory);
    FreeString(&state.userFilesDirectory);
    state.homeFixed = false;
    state.installed = -1;
}

void SetProgramDirectory(const char* directory) {
    char work[kPathSize];
    CopyTextBounded(work, pt_Text(directory), sizeof work);
    // Trailing slashes go because the callers join with "%s/%s". The root "/" becomes an empty
    // text, which still joins to "/name".
    size_t n = strlen(work);
    while (n > 0 && work[n - 1] == '/') work[--n] = 0;
    PathState& state = pt_State();
    SetString(&state.programDirectory, work);
    // The home and user folders follow from the program directory unless fixed.
    if (!state.homeFixed) FreeString(&state.homeDirectory);
    FreeString(&state.userFilesDirectory);
    // The marker file is looked up in the program directory, so the cached answer is void once
    // that directory changes.
    state.installed = -1;
}

const char* ProgramDirectory() { return pt_Text(pt_State().programDirectory); }

void MakeProgramPath(char* out, const char* name) {
    FormatBounded(out, kPathSize, "%s/%s", ProgramDirectory(), pt_Text(name));
}

void MakeHomePath(char* out, const char* name) {
    FormatBounded(out, kPathSize, "%s/%s", HomeDirectory(), pt_Text(name));
}

// Keeps just the base name of path: "/home/u/amp.cir" with extension "out" gives amp.out in the
// program directory, whatever folder the original was in.
void MakeProgramFilePath(char* out, const char* path, const char* extension) {
    char base[kPathSize];
    GetBaseName(base, pt_Text(path));
    FormatBounded(out, kPathSize, "%s/%s", ProgramDirectory(), base);
    ChangeExtension(out, extension);
}

void MakeTempPath(char* out, const char* name) {
    char folder[kPathSize] = {};
    // The first variable that yields a non-empty folder wins. A value that starts with ";" is cut
    // to nothing, and the search goes on with the next variable.
    for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) {
        const char* value = getenv(variable);
        if (value == nullptr) continue;
        CopyTextBounded(folder, value, sizeof folder);
        if (char* semicolon = strchr(folder, ';')) *semicolon = 0;
        if (folder[0] != 0) break;
    }
    if (folder[0] == 0) CopyTextBounded(folder, "/tmp", sizeof folder);
    size_t n = strlen(folder);
    // folder cannot be empty here because of the /tmp fallback, so reading folder[n - 1] stays
    // inside the buffer.
    if (folder[n - 1] != '/' && n + 1 < sizeof folder) {
        folder[n] = '/';
        folder[n + 1] = 0;
    }
    FormatBounded(out, kPathSize, "%s%s", folder, pt_Text(name));
}

// Treats the program as not installed, so a writable program directory is preferred.
bool ChooseHomeDirectory(char* out, const char* programDirectory, const char* xdgConfigHome, const char* home) {
    return ChooseHomeDirectory(out, programDirectory, xdgConfigHome, home, false);
}

// Tries the program directory if it is writable and the program is not installed, then one folder:
// under xdgConfigHome when that is set, otherwise under home. That folder is created if needed. On
// failure out still gets the program directory, and false tells the caller that it was not found
// writable or that an installed program had no other choice.
bool ChooseHomeDirectory(char* out, const char* programDirectory, const char* xdgConfigHome, const char* home,
                         bool installed) {
    programDirectory = pt_Text(programDirectory);
    if (!installed && programDirectory[0] != 0 && pt_IsDirectory(programDirectory) &&
        access(programDirectory, W_OK) == 0) {
        CopyTextBounded(out, programDirectory, kPathSize);
        return true;
    }
    char folder[kPathSize];
    int n = -1;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] != 0)
        n = FormatBounded(folder, sizeof folder, "%s/tarnwick", xdgConfigHome);
    else if (home != nullptr && home[0] != 0)
        n = FormatBounded(folder, sizeof folder, "%s/.config/tarnwick", home);
    // A text that fills the buffer may have been cut, and a cut name would create some other
    // folder, so it is rejected before any folder is made.
    if (n > 0 && static_cast<size_t>(n) < sizeof folder - 1 && pt_MakeFolders(folder)) {
        CopyTextBounded(out, folder, kPathSize);
        return true;
    }
    CopyTextBounded(out, programDirectory, kPathSize);
    return false;
}

namespace {

// Held while the home directory is chosen or set: two compiles on two threads
// may be the first to ask for it.
std::mutex& pt_HomeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// Chosen on the first call and cached. The pointer belongs to the state and is good until the home
// or program directory is set again or freed.
const char* HomeDirectory() {
    PathState& state = pt_State();
    std::lock_guard<std::mutex> hold(pt_HomeLock());
    if (state.homeDirectory == nullptr) {
        char folder[kPathSize];
        // IsInstalledProgram and ProgramDirectory take no lock, which matters because the home
        // lock is held here and is not recursive.
        ChooseHomeDirectory(folder, ProgramDirectory(), getenv("XDG_CONFIG_HOME"), getenv("HOME"),
                            IsInstalledProgram());
        SetString(&state.homeDirectory, folder);
    }
    return pt_Text(state.homeDirectory);
}

// Null gives up the fixed folder, and the next HomeDirectory call chooses one afresh. Any other
// text is kept across SetProgramDirectory through homeFixed.
void SetHomeDirectory(const char* directory) {
    PathState& state = pt_State();
    std::lock_guard<std::mutex> hold(pt_HomeLock());
    state.homeFixed = directory != nullptr;
    if (directory == nullptr) {
        FreeString(&state.homeDirectory);
        return;
    }
    char work[kPathSize];
    CopyTextBounded(work, directory, sizeof work);
    // Stops at one character so that the root stays "/".
    size_t n = strlen(work);
    while (n > 1 && work[n - 1] == '/') work[--n] = 0;
    SetString(&state.homeDirectory, work);
}

bool IsInstalledProgram() {
    PathState& state = pt_State();
    if (state.installed < 0) {
        char marker[kPathSize];
        MakeProgramPath(marker, kInstalledMarker);
        struct stat info;
        // The test for an empty program directory comes first in the result: without it, the
        // marker would be looked for in the root folder. Only a regular file counts, not a folder
        // of that name.
        state.installed = ProgramDirectory()[0] != 0 && stat(marker, &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
    }
    return state.installed == 1;
}

// Picks the data folder under xdgDataHome or home and creates it. The fallback is HomeDirectory,
// which takes the home lock, so this must not be called with that lock held.
bool ChooseUserFilesDirectory(char* out, const char* xdgDataHome, const char* home) {
    char folder[kPathSize];
    int n = -1;
    if (xdgDataHome != nullptr && xdgDataHome[0] != 0)
        n = FormatBounded(folder, sizeof folder, "%s/tarnwick", xdgDataHome);
    else if (home != nullptr && home[0] != 0)
        n = FormatBounded(folder, sizeof folder, "%s/.local/share/tarnwick", home);
    if (n > 0 && static_cast<size_t>(n) < sizeof folder - 1 && pt_MakeFolders(folder)) {
        CopyTextBounded(out, folder, kPathSize);
        return true;
    }
    CopyTextBounded(out, HomeDirectory(), kPathSize);
    return false;
}

const char* UserFilesDirectory() {
    // A program that is not installed keeps its user files beside itself, so nothing is chosen or
    // cached.
    if (!IsInstalledProgram()) return ProgramDirectory();
    PathState& state = pt_State();
    if (state.userFilesDirectory == nullptr) {
        char folder[kPathSize];
        // Runs before the lock is taken: its fallback calls HomeDirectory, which would lock the
        // same mutex again and hang.
        ChooseUserFilesDirectory(folder, getenv("XDG_DATA_HOME"), getenv("HOME"));
        std::lock_guard<std::mutex> hold(pt_HomeLock());
        // Tested again under the lock, since another thread may have stored its choice meanwhile;
        // the first one stored is kept, so pointers already returned stay valid.
        if (state.userFilesDirectory == nullptr) SetString(&state.userFilesDirectory, folder);
    }
    return pt_Text(state.userFilesDirectory);
}

void MakeUserPath(char* out, const char* name) {
    FormatBounded(out, kPathSize, "%s/%s", UserFilesDirectory(), pt_Text(name));
}

bool IsInsideInstalledProgram(const char* path) {
    if (!IsInstalledProgram() || path == nullptr) return false;
    const char* program = ProgramDirectory();
    size_t n = strlen(program);
    // The character after the prefix must end the folder name. With the program in /opt/tw,
    // "/opt/tw/library" is inside and "/opt/tw2/library" is not.
    return strncmp(path, program, n) == 0 && (path[n] == '/' || path[n] == 0);
}

// ---- name parts --------------------------------------------------------------

void ForwardSlashes(char* path) {
    if (path == nullptr) return;
    for (char* p = path; *p; p++) {
        if (*p == '\\') *p = '/';
    }
}

// Returns a pointer into path, at the dot itself, or null.
const char* FindExtension(const char* path) {
    if (path == nullptr) return nullptr;
    const char* dot = strrchr(path, '.');
    if (dot == nullptr) return nullptr;
    const char* slash = pt_LastSlash(path);
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
    return slash != nullptr && dot < slash ? nullptr : dot;
}

char* FindExtension(char* path) { return const_cast<char*>(FindExtension(static_cast<const char*>(path))); }

void GetBaseName(char* out, const char* path) {
    path = pt_Text(path);
    const char* file = pt_FilePart(path);
    const char* extension = FindExtension(path);
    // FindExtension returns no dot that lies before file, so the difference cannot be negative.
    // "x/amp.tar.gz" gives "amp.tar", since only the last dot counts.
    size_t length = extension ? static_cast<size_t>(extension - file) : strlen(file);
    if (length >= kPathSize) length = kPathSize - 1;
    memcpy(out, file, length);
    out[length] = 0;
}

// Appends to out instead of replacing it, as GetDirectory does. Calling GetDirectory and then
// GetFileName on an empty buffer rebuilds the path; a caller wanting just one part must empty out
// first.
void GetFileName(char* out, const char* path) {
    const char* file = pt_FilePart(pt_Text(path));
    pt_AppendBounded(out, file, strlen(file));
}

void GetDirectory(char* out, const char* path) {
    path = pt_Text(path);
    const char* slash = pt_LastSlash(path);
    // The slash is included, and a path without one adds nothing.
    if (slash != nullptr) pt_AppendBounded(out, path, static_cast<size_t>(slash - path) + 1);
}

// The result includes the dot, whereas ChangeExtension expects its extension without one.
void GetExtension(char* out, const char* path) {
    const char* extension = FindExtension(pt_Text(path));
    CopyTextBounded(out, extension ? extension : "", kPathSize);
}

char* ChangeExtension(char* path, const char* extension, size_t size) {
    extension = pt_Text(extension);
    char* current = FindExtension(path);
    if (current != nullptr) {
        // An extension that differs only in case is left as written, so "amp.mac" does not become
        // "amp.MAC", which would be another file where names are case-sensitive.
        if (strcasecmp(current + 1, extension) == 0) return path;
        *current = 0;
    }
    size_t length = strlen(path);
    // Needs room for the dot and a terminator; without it the path is left with no new extension.
    if (length + 1 < size) {
        path[length] = '.';
        CopyTextBounded(path + length + 1, extension, size - length - 1);
    }
    return path;
}

// Returns 1 when it added the extension and 0 when the name already had one, whatever it was.
int AddMacroExtension(char* path) {
    if (FindExtension(path) != nullptr) return 0;
    ChangeExtension(path, "MAC");
    return 1;
}

// Numbers replace the extension: "plot.tmp" is tried as plot.0, then plot.1, until a name is not
// found. The name is not reserved, so the caller has to create the file itself.
void MakeUniqueFileName(char* path) {
    char number[16];
    // The bound only keeps a folder that answers "exists" to everything from
    // looping for ever.
    for (int i = 0; i < 1000000; i++) {
        FormatBounded(number, sizeof number, "%d", i);
        ChangeExtension(path, number);
        if (CheckFileExists(path) != 0) return;
    }
}

// ---- existence -----------------------------------------------------------------

int CheckFileExists(const char* path) {
    // Null and empty names are answered here, without a stat call.
    if (path == nullptr || path[0] == 0) return kResultNoSuchFile;
    struct stat info;
    if (stat(path, &info) == 0) return kOk;
    return ErrnoToResult(errno);
}

// Finds a file whose spelling differs from path only in letter case, one step at a time. Any
// failure returns path unchanged, so callers check existence again afterwards.
std::string MatchFileCase(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) == 0) return path;
    std::string found = path[0] == '/' ? "/" : "";
    size_t at = path[0] == '/' ? 1 : 0;
    // found ends in "/" between steps so the next part can simply be appended. For "Lib/AMP.cir"
    // with lib/amp.cir on disk, the first step gives "lib/" and the second "lib/amp.cir". After
    // the last part, at is size + 1, which ends the loop.
    while (at <= path.size()) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(at, next - at);
        at = next + 1;
        if (part.empty()) continue;
        const bool last = next >= path.size();
        const std::string exact = found + part;
        // An exact spelling is preferred to a listing, which also settles "." and ".." steps.
        if (stat(exact.c_str(), &info) == 0) {
            found = last ? exact : exact + "/";
            continue;
        }
        DIR* listing = opendir(found.empty() ? "." : found.c_str());
        if (!listing) return path;
        std::string match;
        while (const dirent* entry = readdir(listing)) {
            // When several entries differ only in case, the first one the listing returns is
            // taken.
            if (strcasecmp(entry->d_name, part.c_str()) == 0) {
                match = entry->d_name;
                break;
            }
        }
        closedir(listing);
        if (match.empty()) return path;
        found += last ? match : match + "/";
    }
    return stat(found.c_str(), &info) == 0 ? found : path;
}

// Returns 1 with out empty when every entry that can be read exists, or 0 with the first one not
// found in out. A null list returns 0 and leaves out untouched. The check is for existence alone,
// so a plain file passes.
int FindFirstMissingDir(const char* list, char* out) {
    if (list == nullptr) return 0;
    char entry[kPathSize];
    for (const char* rest = list; (rest = NextPathListEntry(rest, entry, sizeof entry)) != nullptr;) {
        pt_Trim(entry);
        if (entry[0] != 0 && CheckFileExists(entry) != 0) {
            CopyTextBounded(out, entry, kPathSize);
            return 0;
        }
    }
    out[0] = 0;
    return 1;
}

// ---- settings and search paths ---------------------------------------------------

const char* GetPathSetting(int kind) {
    if (kind < 0 || kind > 2) return "";
    return pt_Text(pt_State().settings[kind]);
}

void SetPathSetting(int kind, const char* list) {
    if (kind < 0 || kind > 2) return;
    SetString(&pt_State().settings[kind], pt_Text(list));
}

// Copies the next entry to out and returns where to continue, or null at the end. For "a;;b" the
// first call gives "a" and returns a pointer to "b". An entry that is too long leaves out empty
// with a non-null return, so callers skip empty entries instead of stopping.
const char* NextPathListEntry(const char* list, char* out, size_t n) {
    if (n > 0) out[0] = 0;
    if (list == nullptr) return nullptr;
    const char* p = list;
    while (*p == ';') p++;
    if (*p == 0) return nullptr;
    const char* start = p;
    while (*p && *p != ';') p++;
    size_t length = static_cast<size_t>(p - start);
    // An entry that does not fit is stepped over whole rather than cut (a cut
    // folder name would name some other folder) or taken as the end of the list.
    if (n > 0 && length < n) {
        memcpy(out, start, length);
        out[length] = 0;
    }
    while (*p == ';') p++;
    return p;
}

// Lists the .PATH folders before the setting, so a circuit's own folders win. With .PATH "m" and
// setting "d" the result is "m;d". The pointer may refer to the combined text, which the next call
// for the same kind rebuilds.
const char* GetSearchPath(int kind) {
    PathState& state = pt_State();
    if (kind == kPathProgram) return ProgramDirectory();
    if (kind < 0 || kind > 2) return "";
    const char* setting = pt_Text(state.settings[kind]);
    core::DotPathLists& dotPaths = pt_DotPaths();
    const char* dot = dotPaths.dotPaths[kind];
    if (dot == nullptr || dot[0] == 0) return setting;
    if (FormatString(&dotPaths.combined[kind], "%s;%s", dot, setting) == nullptr)
        return dot;  // out of memory: the .PATH list alone still comes first
    return dotPaths.combined[kind];
}

// out ends empty when the list has no usable folder, which MakeFullPath and PlaceInSearchDir test
// for.
void GetFirstSearchDir(char* out, int kind) { GetPathListEntry(kind == kPathIndex ? -1 : kind, out, 0); }

int GetPathListEntry(int kind, char* out, int index) {
    out[0] = 0;
    if (kind == kPathIndex) {
        if (index != 0) return 0;
        FormatBounded(out, kPathSize, "%s/inx", IsInstalledProgram() ? HomeDirectory() : ProgramDirectory());
        return 1;
    }
    char entry[kPathSize];
    int found = 0;
    for (const char* rest = GetSearchPath(kind); (rest = NextPathListEntry(rest, entry, sizeof entry)) != nullptr;) {
        pt_Trim(entry);
        if (entry[0] == 0) continue;
        // Only non-blank entries are counted: in "a; ;b", index 1 is "b".
        if (found++ == index) {
            CopyTextBounded(out, entry, kPathSize);
            return 1;
        }
    }
    return 0;
}

// ---- locating files --------------------------------------------------------------

void SearchPathList(const char* name, int kind, char* out) {
    out[0] = 0;
    name = pt_Text(name);
    if (name[0] == 0) return;
    // A name with a folder in it is not looked for on the search path; it is taken against the
    // current directory.
    if (strchr(name, '/') != nullptr) {
        const std::string spelled = MatchFileCase(name);
        if (CheckFileExists(spelled.c_str()) == 0) {
            char full[kPathSize];
            if (spelled.size() < sizeof full) {
                CopyTextBounded(full, spelled.c_str(), sizeof full);
                if (pt_MakeAbsolute(full)) CopyTextBounded(out, full, kPathSize);
            }
        }
        return;
    }
    // The search path may be a member text that a later call rebuilds: walk a copy.
    char* list = DuplicateString(GetSearchPath(kind));
    if (list == nullptr) return;
    char entry[kPathSize];
    char candidate[kPathSize];
    // The first pass accepts exact spellings only, so a file in a later folder written exactly as
    // asked beats a near match in an earlier one.
    for (const char* rest = list; (rest = NextPathListEntry(rest, entry, sizeof entry)) != nullptr;) {
        pt_Trim(entry);
        if (entry[0] == 0) continue;
        if (pt_Join(candidate, entry, name) && CheckFileExists(candidate) == 0) {
            CopyTextBounded(out, candidate, kPathSize);
            break;
        }
    }
    // No folder holds the name as written: one that holds it in other case.
    for (const char* rest = list; !out[0] && (rest = NextPathListEntry(rest, entry, sizeof entry)) != nullptr;) {
        pt_Trim(entry);
        if (entry[0] == 0 || !pt_Join(candidate, entry, name)) continue;
        const std::string spelled = MatchFileCase(candidate);
        // MatchFileCase hands the candidate back unchanged when it finds nothing, so its answer
        // has to be checked again.
        if (spelled.size() < kPathSize && CheckFileExists(spelled.c_str()) == 0)
            CopyTextBounded(out, spelled.c_str(), kPathSize);
    }
    MemFree(list);
}

// Makes name absolute without checking that the file exists. A bare name goes into the first
// search folder of the kind, or the current directory when there is none; a name with a slash is
// taken against the current directory. On failure name is only trimmed. Its buffer must hold
// kPathSize bytes.
int MakeFullPath(char* name, int kind) {
    pt_Trim(name);
    if (name[0] == 0) return kResultNoSuchFile;
    char work[kPathSize];
    CopyTextBounded(work, name, sizeof work);
    if (strchr(work, '/') == nullptr) {
        char folder[kPathSize];
        GetFirstSearchDir(folder, kind);
        if (folder[0] != 0 && !pt_Join(work, folder, name)) return kResultNoSuchFile;
    }
    if (!pt_MakeAbsolute(work)) return kResultNoSuchFile;
    memcpy(name, work, strlen(work) + 1);
    return kOk;
}

// Looks beside the program, then in its library folder, then along the library search path. out is
// overwritten by the first attempt, so it means nothing when the result is false.
bool FindShippedLibraryFile(char* out, const char* name) {
    char own[kPathSize];
    FormatBounded(own, sizeof own, "%s/library/%s", ProgramDirectory(), name);
    MakeProgramPath(out, name);
    if (CheckFileExists(out) == 0) return true;
    // A settings file from another machine may name library folders that do
    // not exist here; the program's own folder still serves.
    if (CheckFileExists(own) == 0) {
        CopyTextBounded(out, own, kPathSize);
        return true;
    }
    char found[kPathSize];
    // FindFileOnPaths rewrites its argument, so it gets a copy.
    CopyTextBounded(found, name, sizeof found);
    if (FindFileOnPaths(found, kPathLibrary) != 0) return false;
    CopyTextBounded(out, found, kPathSize);
    return true;
}

namespace {

// A search folder that is something else (a file, a device, a pipe) fails
// every name joined to it with "Not a directory", which names neither the
// folder nor where it was set. When `path` (the name as joined) lies in such
// a folder of the kind's search path, the result says which folder and which
// setting holds it, with `name` as the subject.
int pt_SearchFolderNotFolder(int kind, const char* name, const char* path, int result) {
    if (result != kResultErrnoBase + ENOTDIR || kind < kPathData || kind > kPathPicture) return result;
    static const char* const kinds[3] = {"data", "library", "picture"};
    static const char* const keys[3] = {"TARNDATA", "ModelLibPath", "PicturePath"};
    char entry[kPathSize];
    char folder[kPathSize];
    for (const char* rest = GetSearchPath(kind); (rest = NextPathListEntry(rest, entry, sizeof entry)) != nullptr;) {
        pt_Trim(entry);
        // The entry is made absolute in a copy: path was already made absolute, while entry is
        // kept as the user wrote it for the message and for the comparison with the setting.
        CopyTextBounded(folder, entry, sizeof folder);
        if (folder[0] == 0 || !pt_MakeAbsolute(folder)) continue;
        size_t n = strlen(folder);
        while (n > 1 && folder[n - 1] == '/') folder[--n] = 0;
        struct stat info;
        // The "/" after the prefix ensures that path lies below this folder and not beside it, as
        // "lib2/x" does to "lib".
        if (strncmp(path, folder, n) != 0 || path[n] != '/' || stat(folder, &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // The setting's own folders come after any .PATH statement's.
        bool fromSetting = false;
        char own[kPathSize];
        for (const char* list = GetPathSetting(kind); !fromSetting && (list = NextPathListEntry(list, own, sizeof own));) {
            pt_Trim(own);
            // The comparison is by text, so a folder named in both places is reported as the
            // setting's.
            fromSetting = strcmp(own, entry) == 0;
        }
        const std::string where = std::string(kinds[kind]) + " path " +
                                  (fromSetting ? "(" + std::string(keys[kind]) + " in tarn.dat)" : "of a .PATH statement") +
                                  " names '" + entry + "', which is not a folder";
        SetPendingText(name);
        SetSecondPendingText(where.c_str());
        return kResultSearchFolderNotFolder;
    }
    return result;
}

}  // namespace

// Replaces name with the absolute path of the file and returns 0, or returns a result code. A bare
// name is restored when it is not found; a name with a slash stays in its absolute form once
// MakeFullPath has succeeded. name must have kPathSize bytes.
int FindFileOnPaths(char* name, int kind) {
    pt_Trim(name);
    char saved[kPathSize];
    CopyTextBounded(saved, name, sizeof saved);
    if (strchr(name, '/') != nullptr) {
        int result = MakeFullPath(name, kind);
        if (result != 0) return result;
        result = CheckFileExists(name);
        if (result != 0) {
            const std::string spelled = MatchFileCase(name);
            if (spelled.size() < kPathSize && CheckFileExists(spelled.c_str()) == 0) {
                CopyTextBounded(name, spelled.c_str(), kPathSize);
                result = 0;
            }
        }
        return pt_SearchFolderNotFolder(kind, saved, name, result);
    }
    char found[kPathSize];
    SearchPathList(name, kind, found);
    if (found[0] != 0) memcpy(name, found, strlen(found) + 1);
    // If the search found nothing, name is still bare, and this puts it in the first search
    // folder; the check that follows then supplies the error code for that place.
    int result = MakeFullPath(name, kind);
    if (result == 0) result = CheckFileExists(name);
    result = pt_SearchFolderNotFolder(kind, saved, name, result);
    if (result != 0) memcpy(name, saved, strlen(saved) + 1);
    return result;
}

// Completes the name whether or not the file exists, so it also suits files about to be created:
// one not found on the search path ends up in the first folder. The result is kOk in every case.
int CompleteFilePath(char* name, int kind) {
    pt_Trim(name);
    if (strchr(name, '/') == nullptr) {
        char found[kPathSize];
        SearchPathList(name, kind, found);
        if (found[0] != 0) memcpy(name, found, strlen(found) + 1);
    }
    MakeFullPath(name, kind);
    return kOk;
}

// Swaps the folder part of path for the first search folder, keeping the file name. path stays
// unchanged if there is no such folder. Backslashes are turned first, because pt_FilePart looks
// for "/" alone.
void PlaceInSearchDir(char* path, int kind) {
    char folder[kPathSize];
    GetFirstSearchDir(folder, kind);
    if (folder[0] == 0) return;
    ForwardSlashes(path);
    char file[kPathSize];
    CopyTextBounded(file, pt_FilePart(path), sizeof file);
    char joined[kPathSize];
    if (pt_Join(joined, folder, file)) memcpy(path, joined, strlen(joined) + 1);
}

int ResolveMacroFileName(char* out, const char* name) {
    CopyTextBounded(out, pt_Text(name), kPathSize);
    pt_Trim(out);
    // "filter" becomes "filter.MAC", while "filter.txt" keeps its extension and is refused below.
    AddMacroExtension(out);
    const char* extension = FindExtension(out);
    if (extension == nullptr || (strcasecmp(extension, ".CIR") != 0 && strcasecmp(extension, ".MAC") != 0))
        return kResultBadMacroExtension;
    // A missing file is reported by the caller's open.
    FindFileOnPaths(out, kPathLibrary);
    return kOk;
}

void AddRecentFile(const char* path) {
    // Batch runs and demo playback open files that the user did not pick by hand, so they do not
    // enter the recent list.
    if (BatchMode() != 0 || DemoPlaying()) return;
    RecentFiles().Add(path);
}

// ---- .PATH statements -------------------------------------------------------------

int AddDotPath(int kind, const char* text) {
    if (kind < 0 || kind > 2) return kResultBadDotPath;
    if (text == nullptr || text[0] == 0) return kOk;
    // The slashes are turned in a copy because text is the caller's and const.
    char* folders = DuplicateString(text);
    if (folders == nullptr) return kResultNoMemory;
    int result = kOk;
    {
        ForwardSlashes(folders);
        char** list = &pt_DotPaths().dotPaths[kind];
        bool ok = true;
        if (*list != nullptr && (*list)[0] != 0) ok = AppendString(list, ";") != nullptr;
        if (ok && AppendString(list, folders) == nullptr) ok = false;
        if (!ok) result = kResultNoMemory;
    }
    FreeString(&folders);
    return result;
}

void ClearDotPaths() { pt_DotPaths().Clear(); }

// ---- defaults and path groups ------------------------------------------------------

void ResetDefaultPaths(bool force) {
    PathState& state = pt_State();
    char data[kPathSize];
    char library[kPathSize];
    if (IsInstalledProgram()) {
        // The first folder of a list is the one written to (numeric output,
        // macros, new libraries): the user's own, then the shipped one.
        char userData[kPathSize];
        char userLibrary[kPathSize];
        FormatBounded(userData, sizeof userData, "%s/data", UserFilesDirectory());
        FormatBounded(userLibrary, sizeof userLibrary, "%s/library", UserFilesDirectory());
        pt_MakeFolders(userData);
        pt_MakeFolders(userLibrary);
        FormatBounded(data, sizeof data, "%s/;%s/data/", userData, ProgramDirectory());
        FormatBounded(library, sizeof library, "%s/;%s/library/", userLibrary, ProgramDirectory());
    } else {
        FormatBounded(data, sizeof data, "%s/data/", ProgramDirectory());
        // Possible here because data is a single folder; the installed branch builds a two-folder
        // list, which MakeFullPath would treat as one path.
        MakeFullPath(data, kPathData);
        FormatBounded(library, sizeof library, "%s/library/", ProgramDirectory());
        MakeFullPath(library, kPathLibrary);
    }
    if (force || GetPathSetting(kPathData)[0] == 0) SetPathSetting(kPathData, data);
    // Pictures share the data folders by default.
    if (force || GetPathSetting(kPathPicture)[0] == 0) SetPathSetting(kPathPicture, data);

    if (force || GetPathSetting(kPathLibrary)[0] == 0) SetPathSetting(kPathLibrary, library);

    if (!force && !state.groups.empty()) return;
    state.groups.clear();
    // Runs after the settings are final, so the default group copies the values in force.
    AddPathGroup({"TW8", GetPathSetting(kPathData), GetPathSetting(kPathLibrary), GetPathSetting(kPathPicture)});
}

int PathGroupCount() { return static_cast<int>(pt_State().groups.size()); }

// The pointer goes into the vector and is void once a group is added or removed.
const PathGroup* GetPathGroup(int index) {
    PathState& state = pt_State();
    if (index < 0 || index >= PathGroupCount()) return nullptr;
    return &state.groups[static_cast<size_t>(index)];
}

// Returns the new group's index, or -1 on failure.
int AddPathGroup(const PathGroup& group) {
    int index = PathGroupCount();
    return SetPathGroup(index, group) == kOk ? index : -1;
}

int SetPathGroup(int index, const PathGroup& group) {
    PathState& state = pt_State();
    if (index < 0) return kResultNoMemory;
    // Groups between the old end and index stay empty records.
    if (static_cast<size_t>(index) >= state.groups.size()) state.groups.resize(static_cast<size_t>(index) + 1);
    state.groups[static_cast<size_t>(index)] = group;
    return kOk;
}

// Later groups move down by one, so indexes kept by a caller after this one no longer match.
void RemovePathGroup(int index) {
    PathState& state = pt_State();
    if (index < 0 || index >= PathGroupCount()) return;
    state.groups.erase(state.groups.begin() + index);
}

void ClearPathGroups() { pt_State().groups.clear(); }

namespace {

// Removes one pair of surrounding double quotes.
void pt_Unquote(char* value) {
    // For "abc" in quotes n is 5: three characters move down and the terminator goes to index 3. A
    // single quote mark is left alone, since the length must be at least 2.
    size_t n = strlen(value);
    if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
        memmove(value, value + 1, n - 2);
        value[n - 2] = 0;
    }
}

}  // namespace

// Writes or reads the groups depending on the mode of file. A title starts a group and the keys
// after it fill that group, so the title has to be written first. Reading replaces the groups held
// so far.
int SerializePathGroups(SectionFile& file) {
    PathState& state = pt_State();
    if (file.IsWriting()) {
        int result = kOk;
        for (const PathGroup& group : state.groups) {
            file.WriteQuotedKey("Title", group.name.c_str());
            file.WriteQuotedKey("Data", group.data.c_str());
            file.WriteQuotedKey("Library", group.library.c_str());
            result = file.WriteQuotedKey("Picture", group.picture.c_str());
        }
        return result;
    }
    state.groups.clear();
    char line[520];
    char key[64];
    char value[520];
    int current = -1;
    while (file.ReadEntry(line, sizeof line)) {
        SplitKeyValue(line, key, sizeof key, value, sizeof value);
        pt_Unquote(value);
        if (strcmp(key, "TITLE") == 0) {
            PathGroup group;
            group.name = value;
            current = AddPathGroup(group);
            continue;
        }
        // Entries ahead of the first title belong to no group and are dropped.
        if (current < 0) continue;
        // Looked up by index on each line, because adding a group can move the vector's records
        // and leave an older reference dangling.
        PathGroup& group = state.groups[static_cast<size_t>(current)];
        std::string* field = strcmp(key, "DATA") == 0      ? &group.data
                             : strcmp(key, "LIBRARY") == 0 ? &group.library
                             : strcmp(key, "PICTURE") == 0 ? &group.picture
                                                           : nullptr;
        if (field != nullptr) {
            // Folder lists may have been written with backslashes; the search code splits names at
            // "/" alone.
            ForwardSlashes(value);
            *field = value;
        }
    }
    return file.error;
}
