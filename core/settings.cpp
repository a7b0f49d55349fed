// The settings file tarn.dat: the section table, [Main], loading and saving, and
// the older flat layout.
#include "core/settings.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/fontspec.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/port.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"

namespace {

constexpr int32_t kSettingsVersion = 8 << 16;             // 8.00
constexpr int32_t kSettingsFlatVersion = (5 << 16) | 30;  // 5.30
// Counts of the flat layout are small (5, 10, 55 when written); anything far
// beyond them is a damaged file, not a reason to loop for ever.
constexpr int32_t kSettingsFlatMaxCount = 1000;

const char* const kSettingsSectionNames[kSettingsSectionCount] = {
    "Main",
    "Global Settings",
    "Preferences",
    "Optimizer Settings",
    "Palettes",
    "Printer",
    "Tool Windows",
    "Component Palette",
    "Main Toolbar",
    "Cir Default ToolBar",
    "Txt Default ToolBar",
    "LBR Default ToolBar",
    "G2D Default ToolBar",
    "G3D Default ToolBar",
    "PFM Default ToolBar",
    "MCL Default ToolBar",
    "Tool Bitmaps",
    "Last Loaded Files",
    "Last Used Components",
    "Last Used Calculator Expressions",
    "Last Used Schematic Search Text",
    "Last Used Text Area Search Text",
    "Last Used Text Area Replace Text",
    "Component Files",
    "Shape Files",
    "Package Files",
    "Probe",
    "Tip",
    "AttSettings",
    "FindInFile",
    "Analog LED Types",
    "Master Style",
    "IBIS",
    "Path Groups",
};

struct SettingsRegistry {
    SettingsSectionRoutine routines[kSettingsSectionCount] = {};
    // With KeepSectionsWithoutOwner: the lines last read of each row without a routine.
    bool keepUnowned = false;
    std::vector<std::string> kept[kSettingsSectionCount];
    SettingsRegistry() { Reset(); }
    void Reset() {
        keepUnowned = false;
        for (auto& lines : kept) lines.clear();
        for (auto& routine : routines) routine = nullptr;
        routines[0] = SerializeSettingsMain;
        routines[17] = SerializeLastLoadedFiles;
        routines[33] = SerializePathGroups;
    }
};

SettingsRegistry& st_Registry() {
    static SettingsRegistry registry;
    return registry;
}

struct SettingsMainState {
    bool screenChanged = false;
    bool sectionRead[kSettingsSectionCount] = {};
};

SettingsMainState& st_MainState() {
    static SettingsMainState state;
    return state;
}

class NullShellSettings final : public ShellSettingsPort {
public:
    void UnpackOperationalOptions(unsigned) override {}
    void SetInertialCancellation(bool) override {}
    void ClearSavedPlacement() override {}
};

class NullFlatLayoutRecords final : public FlatLayoutRecordsPort {
public:
    int ReadOldGlobalSettings(TextFile&) override { return kResultNotBuilt; }
    void SetTitleBlockText(int, const char*) override {}
};

PortSlot<ShellSettingsPort, NullShellSettings> st_shellSettings{"ShellSettingsPort", PortFill::kWithApplication};
PortSlot<FlatLayoutRecordsPort, NullFlatLayoutRecords> st_flatRecords{"FlatLayoutRecordsPort", PortFill::kAtStartup};

// The bytes of tarn.dat as last read, and which file they came from. The
// batch program reads the file to learn the screen it was written for just
// before the settings are loaded: the load takes those bytes rather than
// reading the file again. And most runs change no setting: a save that would
// write the very bytes read back into the file they were read from, which
// nobody has touched since, has nothing to do.
struct SettingsImage {
    std::string path;   // as the reader named it
    std::string bytes;  // as read, line ends and all
    bool forLoad = false;  // read for the next LoadSettings, not yet taken
    bool known = false;    // the file's identity below is known
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

SettingsImage& st_Image() {
    static SettingsImage image;
    return image;
}

bool st_SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether `info` describes the very file the image was read from, unchanged:
// a file written since (in place or renamed over it) has another inode, size
// or change time.
bool st_SameFile(const SettingsImage& image, const struct stat& info) {
    return image.known && S_ISREG(info.st_mode) && info.st_dev == image.device && info.st_ino == image.inode &&
           info.st_size == image.size && st_SameTime(info.st_mtim, image.modified) &&
           st_SameTime(info.st_ctim, image.changed);
}

// Reads the file at `path` whole into the image: 0 or the failure, the path
// then the pending text.
int st_ReadImage(const char* path) {
    SettingsImage& image = st_Image();
    image = SettingsImage{};
    struct stat info {};
    std::string bytes;
    if (const int code = ReadWholeFile(path, bytes, &info)) return code;
    image.known = info.st_mode != 0;
    image.bytes = std::move(bytes);
    image.path = path;
    image.device = info.st_dev;
    image.inode = info.st_ino;
    image.size = info.st_size;
    image.modified = info.st_mtim;
    image.changed = info.st_ctim;
    return 0;
}

// Whether the settings file at `path` holds `bytes` already: the image read
// from it is those bytes, and the file is still the one it was read from, in
// a folder a new one could be written in (a save that could not write it
// fails, whatever it would have written).
bool st_HoldsAlready(const char* path, const std::string& bytes) {
    const SettingsImage& image = st_Image();
    if (!image.known || image.path != path || image.bytes != bytes) return false;
    const std::string target = ResolveWriteTarget(path);
    // A fault set for the file is the write's to meet and report.
    if (FileWriteFault(target.c_str())) return false;
    struct stat info;
    if (stat(target.c_str(), &info) != 0 || !st_SameFile(image, info)) return false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    return access(folder.c_str(), W_OK) == 0;
}

char st_UserName[kProfileNameSize];
char st_CompanyName[kProfileNameSize];
// Set once a failed save has been reported; cleared by the next good save.
bool st_SaveFailureReported = false;

// The row routine of the dispatcher: the registered routine, or for a section no
// subsystem serves yet, its header alone when writing and its lines skipped when
// reading.
int st_DispatchRow(SectionFile& file, void* object) {
    int row = static_cast<int>(reinterpret_cast<intptr_t>(object));
    SettingsSectionRoutine routine = st_Registry().routines[row];
    // A section may come in several blocks, each under its own header.
    const bool again = file.IsReading() && st_MainState().sectionRead[row];
    if (file.IsReading()) st_MainState().sectionRead[row] = true;
    if (routine) return routine(file);
    SettingsRegistry& registry = st_Registry();
    std::vector<std::string>& kept = registry.kept[row];
    if (!file.IsReading()) {
        if (registry.keepUnowned)
            for (const std::string& line : kept) file.Printf("%s\n", line.c_str());
        return file.error;
    }
    if (!again) {
        kept.clear();
    } else if (registry.keepUnowned) {
        kept.emplace_back();
        kept.emplace_back(file.currentSection);
    }
    while (file.ReadLongEntry() == 1)
        if (registry.keepUnowned) kept.emplace_back(file.lineBuffer);
    return file.error;
}

void st_CurrentScreen(int* width, int* height) {
    *width = 0;
    *height = 0;
    Screen().GetScreenSize(width, height);
}

void st_ReadProfileName(const char* key, char* out) {
    out[0] = 0;
    if (!ProfileFile().ReadProfileString("Tarnwick", key, out, kProfileNameSize)) out[0] = 0;
    out[kProfileNameSize - 1] = 0;
}

// Empties the recent-files slots but keeps the list's size, so that opening
// files still records them after a damaged file was discarded.
void st_EmptyRecentFiles() {
    RecentList& list = RecentFiles();
    int count = list.Count();
    list.Clear();
    list.Resize(count);
}

int st_ReadFlatCount(SectionFile& file, int32_t& count) {
    count = 0;
    int result = file.SerializeCount(count);
    if (result) return result;
    if (count < 0 || count > kSettingsFlatMaxCount) {
        SetPendingText(file.path);
        return file.error = kResultBadFormat;
    }
    return 0;
}

}  // namespace

ShellSettingsPort& ShellSettings() { return st_shellSettings.Get(); }
ShellSettingsPort* InstallShellSettings(ShellSettingsPort* port) { return st_shellSettings.Install(port); }
FlatLayoutRecordsPort& FlatLayoutRecords() { return st_flatRecords.Get(); }
FlatLayoutRecordsPort* InstallFlatLayoutRecords(FlatLayoutRecordsPort* port) { return st_flatRecords.Install(port); }
bool HasFlatLayoutRecords() { return st_flatRecords.Installed(); }

// ---- the section table ------------------------------------------------------------

const char* SettingsSectionName(int index) {
    if (index < 0 || index >= kSettingsSectionCount) return nullptr;
    return kSettingsSectionNames[index];
}

int FindSettingsSection(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kSettingsSectionCount; ++i)
        if (CompareNoCase(kSettingsSectionNames[i], name) == 0) return i;
    return -1;
}

bool RegisterSettingsSection(const char* name, SettingsSectionRoutine routine) {
    int row = FindSettingsSection(name);
    if (row < 0) return false;
    st_Registry().routines[row] = routine;
    return true;
}

SettingsSectionRoutine SettingsSectionRoutineAt(int index) {
    if (index < 0 || index >= kSettingsSectionCount) return nullptr;
    return st_Registry().routines[index];
}

void ResetSettingsSections() { st_Registry().Reset(); }

void KeepSectionsWithoutOwner() { st_Registry().keepUnowned = true; }

bool SectionsWithoutOwnerKept() { return st_Registry().keepUnowned; }

bool SettingsSectionWasRead(int index) {
    if (index < 0 || index >= kSettingsSectionCount) return false;
    return st_MainState().sectionRead[index];
}

// ---- [Main] -------------------------------------------------------------------------

int SerializeSettingsMain(SectionFile& file) {
    int width = 0;
    int height = 0;
    st_CurrentScreen(&width, &height);
    if (file.IsWriting()) {
        file.WriteMainHeader("TARN.DAT", file.targetVersion);
        file.WriteKey("TARNDATA", GetPathSetting(kPathData));
        file.WriteKey("ModelLibPath", GetPathSetting(kPathLibrary));
        file.WriteKey("PicturePath", GetPathSetting(kPathPicture));
        char screen[40];
        FormatBounded(screen, sizeof screen, "%d,%d", width, height);
        return file.WriteKey("Screen", screen);
    }

    st_MainState().screenChanged = false;
    bool validType = false;
    char line[1000];
    char key[100];
    char value[kPathSize * 4];
    while (file.ReadEntry(line, sizeof line) == 1) {
        SplitKeyValue(line, key, sizeof key, value, sizeof value);
        if (strcmp(key, "FILETYPE") == 0) {
            validType = CompareNoCase(value, "TARN.DAT") == 0 || CompareNoCase(value, "TW5.DAT") == 0;
        } else if (strcmp(key, "VERSION") == 0) {
            file.targetVersion = ParseVersionText(value);
        } else if (strcmp(key, "TARNDATA") == 0 || strcmp(key, "TW5DATA") == 0) {
            ForwardSlashes(value);
            SetPathSetting(kPathData, value);
        } else if (strcmp(key, "MODELLIBPATH") == 0) {
            ForwardSlashes(value);
            SetPathSetting(kPathLibrary, value);
        } else if (strcmp(key, "PICTUREPATH") == 0) {
            ForwardSlashes(value);
            SetPathSetting(kPathPicture, value);
        } else if (strcmp(key, "SCREEN") == 0) {
            int storedWidth = 0;
            int storedHeight = 0;
            if (sscanf(value, "%d,%d", &storedWidth, &storedHeight) != 2) storedWidth = storedHeight = -1;
            st_MainState().screenChanged = storedWidth != width || storedHeight != height;
        }
    }
    if (file.error) return file.error;
    if (!validType) {
        SetPendingText(file.path);
        return kResultBadFormat;
    }
    return 0;
}

bool SettingsScreenChanged() { return st_MainState().screenChanged; }

bool ReadStoredScreenSize(const char* path, int* width, int* height) {
    SettingsFile file;
    if (!path || st_ReadImage(path)) return false;
    st_Image().forLoad = true;
    if (file.AttachWholeText(path, st_Image().bytes)) return false;
    bool inMain = false;
    bool found = false;
    char key[100];
    char value[100];
    while (!found && file.ReadKeyValue(key, sizeof key, value, sizeof value) == 0 && key[0]) {
        if (key[0] == '[')
            inMain = strcmp(key, "[MAIN]") == 0;
        else
            found = inMain && strcmp(key, "SCREEN") == 0 && sscanf(value, "%d,%d", width, height) == 2;
    }
    file.Close();
    return found;
}

// ---- the whole file ------------------------------------------------------------------

int SettingsFile::SerializeAll() {
    SectionHandler table[kSettingsSectionCount];
    for (int i = 0; i < kSettingsSectionCount; ++i)
        table[i] = SectionHandler{kSettingsSectionNames[i], st_DispatchRow,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(i)), 0};
    targetVersion = kSettingsVersion;

    int result = 0;
    bool flat = false;
    if (IsReading()) {
        st_MainState() = SettingsMainState{};
        char first[100];
        first[0] = 0;
        ReadToken(first, sizeof first);
        if (strcmp(first, "5.3") == 0 || strcmp(first, "5.30") == 0) {
            flat = true;
            targetVersion = kSettingsFlatVersion;
            result = ReadFlatLayout();
        } else {
            // Not the flat layout: read the file again from its start.
            error = 0;
            Seek(0);
            lineCounter = 0;
            currentSection[0] = 0;
        }
    }
    if (!flat) {
        result = ReadSectionTable(table, kSettingsSectionCount);
        if (result == 0 && IsReading() && st_MainState().screenChanged) ShellSettings().ClearSavedPlacement();
    }
    // A file left half written must not take the place of the whole old one.
    if (result && IsReplacing()) Discard();
    int closed = Close();
    return result ? result : closed;
}

int SettingsFile::ReadFlatLayout() {
    char dataPath[1000];
    dataPath[0] = 0;
    int result = SerializeText(dataPath, sizeof dataPath, 0);
    if (result) return result;
    TrimWhitespace(dataPath);
    ForwardSlashes(dataPath);
    SetPathSetting(kPathData, dataPath);

    // The rest of the record needs the owner of the old global-settings record to
    // know where it ends; without it the reading stops here.
    if (!HasFlatLayoutRecords()) return 0;
    result = FlatLayoutRecords().ReadOldGlobalSettings(*this);
    if (result) return result;

    int32_t count = 0;
    if ((result = st_ReadFlatCount(*this, count))) return result;
    for (int i = 0; i < count; ++i) {
        FontSpec font;
        if ((result = SerializeFontRecord(font))) return result;
    }

    int32_t switches = 0;
    if ((result = SerializeInt(switches, 0))) return result;
    ShellSettings().UnpackOperationalOptions(static_cast<unsigned>(switches) & 0xFFFF);
    ShellSettings().SetInertialCancellation(true);

    if ((result = st_ReadFlatCount(*this, count))) return result;
    for (int i = 0; i < count; ++i) {
        char* text = nullptr;
        result = SerializeString(&text, 0);
        if (result == 0 && i < 5) FlatLayoutRecords().SetTitleBlockText(i, text);
        FreeString(&text);
        if (result) return result;
    }

    if ((result = st_ReadFlatCount(*this, count))) return result;
    for (int i = 0; i < count; ++i) {
        int32_t a = 0, b = 0, x = 0, y = 0;
        if ((result = SerializeInt(a, 0)) || (result = SerializeInt(b, 0)) ||
            (result = SerializePoint(x, y, kRecordEndLine)))
            return result;
    }

    int32_t statusBar = 1;
    if ((result = SerializeInt(statusBar, kRecordEndLine))) return result;
    Startup().statusBarAtStart = statusBar != 0;

    if ((result = st_ReadFlatCount(*this, count))) return result;
    RecentList& recent = RecentFiles();
    recent.Resize(10);
    for (int i = 0; i < count; ++i) {
        char* text = nullptr;
        result = SerializeMultilineText(&text);
        if (result == 0 && i < 10 && text && *text) {
            char key[48];
            FormatBounded(key, sizeof key, "%s%d", recent.KeyPrefix(), i + 1);
            recent.ReadKey(key, text);
        }
        FreeString(&text);
        // The last record may end the file without a line end.
        if (result == kResultReadError && i == count - 1) result = error = 0;
        if (result) return result;
    }
    return 0;
}

// ---- loading and saving ------------------------------------------------------------

int LoadSettings() {
    DeferFontHeights();
    ResetProgramDefaults(true);
    st_ReadProfileName("UserName", st_UserName);
    st_ReadProfileName("CompanyName", st_CompanyName);

    const char* path = Startup().settingsPath;
    int result = kResultNoFileName;
    if (path && *path) {
        SettingsFile file;
        // Read whole into memory: its lines are then taken a run of bytes at a
        // time, not byte by byte from the stream. Bytes just read to learn the
        // stored screen are taken as they are, while the file is still the
        // one they came from.
        SettingsImage& image = st_Image();
        struct stat info;
        const bool preread = image.forLoad && image.path == path && stat(path, &info) == 0 && st_SameFile(image, info);
        image.forLoad = false;
        result = preread ? 0 : st_ReadImage(path);
        if (result == 0) result = file.AttachWholeText(path, image.bytes);
        if (result == 0) result = file.SerializeAll();
        // A file past the bound is no settings file a run wrote; the user is
        // told rather than left with defaults and no word why. (Anything that
        // is no regular file is refused by name when the settings are saved.)
        if (result == kResultTooLarge) {
            Reporter().Report(Message(result).Args(path));
            ++Startup().startupFilesRefused;
        }
    }
    if (result) {
        // A damaged file is discarded as a whole.
        ResetProgramDefaults(true);
        st_EmptyRecentFiles();
    } else {
        ResetDefaultPaths(false);
    }
    ResolveDeferredFontHeights();
    return result;
}

int SaveSettingsFile() {
    const StartupState& state = Startup();
    if (state.demoPlaying || state.noSave || !state.settingsPath || !*state.settingsPath) return 0;

    // The text is made in memory first: most runs change no setting, and
    // tarn.dat then keeps its bytes and its time without a file written to
    // find that out.
    std::string bytes;
    SettingsFile text;
    int result = text.CreateInMemory(state.settingsPath, &bytes);
    if (result == 0) result = text.SerializeAll();
    if (result == 0 && !st_HoldsAlready(state.settingsPath, bytes)) {
        // Written beside the old file and put in its place: a failed write
        // leaves the old one whole. Bytes the file holds already (written by
        // another run meanwhile) are not written again.
        st_Image() = SettingsImage{};
        FileStream file;
        file.keepSameTarget = true;
        result = CheckFullPath(state.settingsPath);
        SetPendingText(state.settingsPath);
        if (result == 0) result = file.OpenReplacing(state.settingsPath, "wb");
        if (result == 0 && !bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size())
            file.error = kResultNoSpace;
        const int closed = file.Close();
        if (result == 0) result = closed;
    }

    if (result == 0) {
        st_SaveFailureReported = false;
    } else if (!st_SaveFailureReported) {
        st_SaveFailureReported = true;
        SetPendingText(state.settingsPath);
        // A link to a device or folder is refused as such, not as a failed write.
        const bool refused = result == kResultIsFolder || result == kResultNotRegularTarget;
        Reporter().Report(Message(refused ? result : kResultWriteError).Args(state.settingsPath));
    }
    return result;
}

char* UserName() { return st_UserName; }
char* CompanyName() { return st_CompanyName; }
