/*
 * Turns file names into document kinds and full paths through one extension table, and runs the
 * file dialogs on top of it. A document dialog passes the chosen name through
 * CheckDocumentFileName, which completes it with ResolveDocumentExtension; the generic dialogs
 * instead compare its extension with those found in the filter text. In the save and generic
 * dialogs a refused name leads back to the dialog, while a cancel empties the caller's path.
 * Filters looked up by id come from the message table, so RegisterFileTypeMessages has to run
 * first. The last document filter index is state shared by the open and save dialogs.
 */
#include "shell/ui/filetypes.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textfile.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/report.h"

namespace {

const FileTypeRow kFileTypes[] = {
    {"CIR", kDocCircuit, kFileClassCircuit, kPathData},   {"MAC", kDocCircuit, kFileClassCircuit, kPathLibrary},
    {"LBR", kDocLibrary, kFileClassForced, kPathLibrary}, {"CKT", kDocText, kFileClassFree, kPathData},
    {"LIB", kDocText, kFileClassFree, kPathLibrary},      {"STM", kDocText, kFileClassFree, kPathData},
    {"IBS", kDocText, kFileClassFree, kPathLibrary},      {"MDL", kDocModel, kFileClassForced, kPathLibrary},
    {"RES", kDocText, kFileClassFree, kPathLibrary},      {"CAP", kDocText, kFileClassFree, kPathLibrary},
    {"IND", kDocText, kFileClassFree, kPathLibrary},
};
constexpr int kFileTypeCount = static_cast<int>(sizeof kFileTypes / sizeof kFileTypes[0]);

constexpr int kMsgFilterMacro = 10120;
constexpr int kMsgFilterAllFiles = 10125;
constexpr int kMsgFilterCircuits = 10133;
constexpr int kMsgFilterWaveform = 10141;
constexpr int kMsgFilterImagesOld = 10145;
constexpr int kMsgFilterImages = 10146;
constexpr int kMsgFilterSubckt = 10147;
constexpr int kMsgFilterJedec = 10149;
constexpr int kMaxExtensions = 20;

// A filter row is a chain of "description|patterns|" pairs, with ";" between the patterns of one
// pair. The closing "|" matters: GetFilterText joins rows end to end without adding a separator.
const MessageRow kFileTypeMessages[] = {
    {10119, "SPICE (*.CKT;*.STM)|*.CKT;*.STM|"},
    {10120, "Macro (*.MAC)|*.MAC|"},
    {10121, "Schematic (*.CIR)|*.CIR|"},
    {10122, "SPICE library (*.LIB)|*.LIB|"},
    {10123, "Model Library (*.LBR)|*.LBR|"},
    {10124, "Model Data (*.MDL)|*.MDL|"},
    {10125, "All Files (*.*)|*.*|"},
    {10132, "IBIS (*.IBS)|*.IBS|"},
    {10133, "Schematic (*.CIR)|*.CIR|Macro (*.MAC)|*.MAC|"},
    {10141, "Waveform (*.USR)|*.usr|"},
    {10143, "Filter (*.RES;*.CAP;*.IND)|*.res;*.cap;*.ind|"},
    {10146,
     "All Image Files|*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.EMF;*.WMF;*.TIF;*.TIFF;*.PNG;*.ICO|"
     "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
     "GIF (*.GIF)|*.GIF|EMF (*.EMF)|*.EMF|WMF (*.WMF)|*.WMF|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|PNG (*.PNG)|*.PNG|"
     "ICO (*.ICO)|*.ICO||"},
    {10147, "subckt (*.LIB;*.CKT)|*.lib;*.ckt|"},
    {10149, "JEDEC (*.JED)|*.jed|"},
    {57601, "Opens an existing file.\nOpen"},
};

// Counted from 1, whereas the platform dialog counts its filters from 0; hence the - 1 when it is
// handed to a dialog and the + 1 when it is read back.
int ft_lastFilterIndex = 1;

// An id without a text gives an empty string, so callers can append or pass on the result without
// a null check.
std::string ft_Text(int id) {
    const char* text = GetMessageText(id);
    return text ? text : "";
}

// The extension of the file-name part, without its dot; "" when none.
std::string ft_Extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "lib.v2/amp" the dot is at 3 and the
    // slash at 6, so the name has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

bool ft_SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string ft_Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    // The end is an inclusive position, hence the + 1: for "  ab " the first character kept is at
    // 2 and the last at 3, which makes a length of 2.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "'A', 'B' or 'C'" for the refusal warnings.
std::string ft_ExtensionWords(const std::vector<std::string>& extensions) {
    std::string words;
    for (size_t i = 0; i < extensions.size(); ++i) {
        // The separator goes before each word but the first, and " or " comes before the last one.
        // A single extension therefore gets no separator at all.
        if (i) words += i + 1 == extensions.size() ? " or " : ", ";
        words += "'" + extensions[i] + "'";
    }
    return words;
}

// The words arrive already quoted and joined, because the callers use either a list built from the
// filter or a fixed phrase.
void ft_WarnExtension(const std::string& words) {
    Reporter().Report(FormattedMessage("File name must have an %s extension.")
                          .Args(words)
                          .Caption("Warning")
                          .Style(mbstyle::Ok | mbstyle::IconHand));
}

// The path kind of the filter's pattern at a 1-based index: its first
// pattern's extension looked up in the table; -1 when unknown.
int ft_PathKindOfFilter(const std::string& filter, int index) {
    // A dialog object that is not run serves as the parser here, so the index refers to the same
    // entries as in a dialog given this filter.
    platform::FileDialog probe;
    probe.SetFilter(filter);
    const auto list = probe.FilterList();
    if (index < 1 || index > static_cast<int>(list.size())) return -1;
    std::string pattern = list[index - 1].second;
    // FindFileTypeRow looks at what follows the last dot, so a pattern works as if it were a path:
    // "*.CKT;*.STM" is cut to "*.CKT" and finds the CKT row. "*.*" matches no row and gives -1.
    pattern = pattern.substr(0, pattern.find(';'));
    const int row = FindFileTypeRow(pattern.c_str());
    return row < 0 ? -1 : kFileTypes[row].pathKind;
}

// The 0-based filter whose patterns hold the extension of the name; -1 when none.
int ft_FilterOfName(const std::string& filter, const std::string& name) {
    const std::string ext = ft_Extension(name);
    if (ext.empty()) return -1;
    platform::FileDialog probe;
    probe.SetFilter(filter);
    const auto list = probe.FilterList();
    for (size_t i = 0; i < list.size(); ++i) {
        std::string patterns = list[i].second;
        size_t start = 0;
        // When no ";" is left, end becomes the size and start moves one past it, which ends the
        // loop after the last pattern. An empty pattern text takes one harmless turn.
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            const std::string pattern = ft_Trim(patterns.substr(start, end - start));
            // Dropping two characters removes "*.", and the size test skips patterns with nothing
            // after it. "*.*" leaves "*", which does not equal an ordinary extension, so the
            // all-files entry is not picked for a name such as "notes.txt".
            if (pattern.size() > 2 && ft_SameText(pattern.substr(2), ext)) return static_cast<int>(i);
            start = end + 1;
        }
    }
    return -1;
}

// A refused name shows the dialog again. An answerer (tests, batch runs) that
// gives the same refused name twice would never get further: that counts as
// Cancel.
bool ft_GivesUp(std::string& lastRefused, const std::string& name) {
    // lastRefused starts empty, and the dialog loops stop on an empty path before they get here,
    // so a first refusal does not count as a repeat. Without an answerer the user may repeat a
    // name as often as wanted.
    if (platform::HasModalAnswerer() && name == lastRefused) return true;
    lastRefused = name;
    return false;
}

}  // namespace

// ---- the table -------------------------------------------------------------------------

int FileTypeRowCount() { return kFileTypeCount; }

int FindFileTypeRow(const char* path) {
    if (!path) return -1;
    const std::string ext = ft_Extension(path);
    if (ext.empty()) return -1;
    for (int row = 0; row < kFileTypeCount; ++row)
        if (ft_SameText(ext, kFileTypes[row].extension)) return row;
    return -1;
}

int GetDocumentKindOfFile(const char* path) {
    const int row = FindFileTypeRow(path);
    return row < 0 ? -1 : kFileTypes[row].kind;
}

int GetKindOfExtension(const char* path) { return GetDocumentKindOfFile(path); }

std::string GetFilterText(int kind) {
    if (kind == kFilterAllDocuments) {
        std::string text;
        // This order gives the filter index its meaning: 1 is schematics, 2 macros, 3 SPICE and 9
        // all files. Reordering the ids would make a remembered index select another filter and
        // another start folder.
        for (int id : {10121, 10120, 10119, 10122, 10132, 10123, 10124, 10143, 10125}) text += ft_Text(id);
        return text;
    }
    if (kind == kDocCircuit) return ft_Text(kMsgFilterCircuits);
    // The ids of the single-kind filters follow the kind's number: text, which is 2, gives 10122.
    // A new kind needs a message row at the matching id, otherwise its filter text is empty.
    return ft_Text(kMsgFilterMacro + kind);
}

int ResolveDocumentExtension(char* path, size_t size, int mode, int kind) {
    if (!path || size == 0) return -1;
    // The typed name is copied first because the buffer behind `path` is also the output, and each
    // attempt below has to start again from the original.
    const std::string typed = path;
    const bool anyKind = kind == -1 || kind == kFilterAllDocuments;
    std::string work = mode == kResolveSave ? ft_Trim(typed) : typed;
    // An open with an extension skips the search: its file is not checked for existence here and
    // `kind` has no influence. The name goes straight to the completion at the end, where its
    // extension decides the kind.
    if (mode == kResolveOpen && ft_Extension(typed).empty()) {
        bool found = false;
        for (int row = 0; row < kFileTypeCount && !found; ++row) {
            if (!anyKind && kFileTypes[row].kind != kind) continue;
            // File names are case-sensitive here: the table's extension is
            // tried as it is and in lower case.
            std::string lower = kFileTypes[row].extension;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The upper-case spelling of a row is tried before the lower-case one, so amp.CIR wins
            // over amp.cir. Both spellings are tried before the next row, which keeps the table
            // order above the letter case.
            for (const std::string& extension : {std::string(kFileTypes[row].extension), lower}) {
                if (found) break;
                char candidate[kPathSize];
                // The candidate is rebuilt for each attempt, since ChangeExtension rewrites the
                // buffer in place.
                CopyTextBounded(candidate, typed.c_str(), sizeof candidate);
                ChangeExtension(candidate, extension.c_str(), sizeof candidate);
                if (FindFileOnPaths(candidate, kFileTypes[row].pathKind) == 0 && CheckFileExists(candidate) == 0) {
                    work = candidate;
                    found = true;
                }
            }
        }
        if (!found) {
            CopyTextBounded(path, typed.c_str(), size);
            return -1;
        }
    } else if (mode == kResolveSave) {
        bool circuitExtension = false, matched = false;
        const std::string ext = ft_Extension(work);
        for (int row = 0; row < kFileTypeCount; ++row) {
            if (!anyKind && kFileTypes[row].kind != kind) continue;
            if (kFileTypes[row].fileClass == kFileClassCircuit) {
                circuitExtension = true;
                if (ft_SameText(ext, kFileTypes[row].extension)) matched = true;
                // A circuit may keep any of several extensions, so the scan goes on through its
                // rows and decides after the loop. For the other classes the first row of the kind
                // settles the matter and the loop breaks.
                continue;
            }
            // For the library kind "parts.txt" becomes "parts.LBR". For the text kind the first
            // row is a free one, so the name keeps whatever extension it has.
            if (kFileTypes[row].fileClass == kFileClassForced) {
                char changed[kPathSize];
                CopyTextBounded(changed, work.c_str(), sizeof changed);
                ChangeExtension(changed, kFileTypes[row].extension, sizeof changed);
                work = changed;
            }
            break;
        }
        // For the circuit kind "amp.mac" matches and stays as typed, while "amp" and "amp.txt"
        // both end up as "amp.CIR".
        if (circuitExtension && !matched) {
            char changed[kPathSize];
            CopyTextBounded(changed, work.c_str(), sizeof changed);
            ChangeExtension(changed, "CIR", sizeof changed);
            work = changed;
        }
    }
    // The row is looked up again from the finished name, so the returned kind follows the final
    // extension rather than the kind asked for. An unknown extension counts as text and is
    // completed along the data path.
    const int row = FindFileTypeRow(work.c_str());
    const int result = row < 0 ? kDocText : kFileTypes[row].kind;
    const int pathKind = row < 0 ? kPathData : kFileTypes[row].pathKind;
    char completed[kPathSize];
    CopyTextBounded(completed, work.c_str(), sizeof completed);
    if (completed[0]) CompleteFilePath(completed, pathKind);
    CopyTextBounded(path, completed, size);
    return result;
}

// ---- the generic dialog -----------------------------------------------------------------

std::vector<std::string> ExtensionListOfFilter(const std::string& filter) {
    std::vector<std::string> list;
    size_t at = 0;
    while (list.size() < kMaxExtensions && (at = filter.find("*.", at)) != std::string::npos) {
        at += 2;
        std::string entry;
        // "*.*" has to be recognised before the fixed-length cut below, which would otherwise take
        // the characters after the star as part of an extension.
        if (at < filter.size() && filter[at] == '*') {
            entry = "*";
        } else {
            // The length is judged by the fourth character: "*.JPE;" gives "JPE" because ";" is no
            // letter, "*.JPEG;" gives "JPEG", and "*.s12p|" gives "s12p".
            entry = filter.substr(at, 3);
            if (at + 3 < filter.size() && std::isalpha(static_cast<unsigned char>(filter[at + 3])))
                entry = filter.substr(at, 4);
        }
        // Descriptions usually name the patterns too and are scanned along with them. "Macro
        // (*.MAC)|*.MAC|" yields MAC twice, and this check keeps one. An empty entry arises when
        // the text ends right after "*.".
        bool repeated = false;
        for (const std::string& e : list) repeated = repeated || ft_SameText(e, entry);
        if (!repeated && !entry.empty()) list.push_back(entry);
    }
    return list;
}

bool AcceptFileNameByExtensions(const std::string& name, const std::vector<std::string>& extensions) {
    if (name.empty() || name.find_first_of("?*") != std::string::npos) return true;
    const std::string ext = ft_Extension(name);
    if (ext.empty()) return true;
    for (const std::string& e : extensions)
        if (e == "*" || ft_SameText(e, ext)) return true;
    ft_WarnExtension(ft_ExtensionWords(extensions));
    return false;
}

namespace {

int ft_RunFileDialog(int filterId, bool open, bool replaces, platform::Window* parent, const char* initialDirs,
                     char* path, size_t size, const char* filterText, const char* title, int* filterIndex) {
    // The older id has no row in the message table of the filters, so it is redirected to the
    // image filter that does.
    if (filterId == kMsgFilterImagesOld) filterId = kMsgFilterImages;
    std::string filter = filterText ? std::string(filterText) : ft_Text(filterId);
    // The cut comes before the extension list is made, so the dialog and the later name check work
    // from the same text.
    if (filter.size() > 511) filter.resize(511);
    platform::FileDialog dialog(open ? platform::FileDialog::Mode::Open : platform::FileDialog::Mode::Save);
    dialog.SetFilter(filter);
    // The replace question is dropped for files the caller adds to, while a demo is playing, and
    // for the waveform filter id, even if a filter text was passed along with that id.
    if (!open) dialog.SetOverwritePrompt(replaces && !DemoPlaying() && filterId != kMsgFilterWaveform);
    const std::vector<std::string> extensions = ExtensionListOfFilter(filter);
    // The first extension of the filter becomes the default one. A filter that begins with "*.*"
    // sets none.
    if (!extensions.empty() && extensions.front() != "*") dialog.SetDefaultExtension(extensions.front());
    if (title) dialog.SetTitle(title);
    std::string initial;
    if (initialDirs && *initialDirs) {
        initial = initialDirs;
        initial = initial.substr(0, initial.find(';'));
        if (initial.size() > kPathSize - 1) initial.resize(kPathSize - 1);
        // With "/data;/lib" and "amp.cir" the dialog starts at "/data/amp.cir". A path that
        // contains a slash is not appended, so the first folder of the list then stands alone.
        if (path && *path && !std::strchr(path, '/')) initial += std::string("/") + path;
    } else if (path && *path) {
        initial = path;
    }
    dialog.SetInitialPath(initial);
    if (filterIndex && *filterIndex > 0) dialog.SetFilterIndex(*filterIndex - 1);

    // A refused name leaves the dialog up, as the desktop's own dialog stays
    // open: it is shown again until a name passes or the user cancels.
    std::string refused;
    for (;;) {
        if (dialog.DoModal(parent) != 1 || dialog.Path().empty()) break;
        if (!AcceptFileNameByExtensions(dialog.Path(), extensions)) {
            if (ft_GivesUp(refused, dialog.Path())) break;
            continue;
        }
        // The caller's index and path are written after the name has passed, so a cancelled dialog
        // leaves the index as it was.
        if (filterIndex) *filterIndex = dialog.FilterIndex() + 1;
        if (path && size) CopyTextBounded(path, dialog.Path().c_str(), size);
        return 1;
    }
    if (path && size) path[0] = '\0';
    return 2;
}

}  // namespace

int ShowFileDialog(int filterId, bool open, platform::Window* parent, const char* initialDirs, char* path, size_t size,
                   const char* filterText, const char* title, int* filterIndex) {
    // `replaces` is passed as true for opening as well; it is looked at in save mode alone.
    return ft_RunFileDialog(filterId, open, true, parent, initialDirs, path, size, filterText, title, filterIndex);
}

int ShowAddToFileDialog(platform::Window* parent, char* path, size_t size, int filterId, const char* title) {
    // No folder list is given, so the dialog starts from whatever `path` holds on entry.
    return ft_RunFileDialog(filterId, false, false, parent, nullptr, path, size, nullptr, title, nullptr);
}

int ShowOpenFileDialogEx(platform::Window* parent, const char* initialDirs, char* path, size_t size, int filterId,
                         const char* title, int* filterIndex) {
    return ShowFileDialog(filterId, true, parent, initialDirs, path, size, nullptr, title, filterIndex);
}

int ShowOpenFileDialog(platform::Window* parent, const char* initialDirs, char* path, size_t size, int filterId,
                       const char* title) {
    return ShowOpenFileDialogEx(parent, initialDirs, path, size, filterId, title, nullptr);
}

int ShowSaveFileDialogEx(platform::Window* parent, const char* initialDirs, char* path, size_t size, int filterId,
                         const char* title, int* filterIndex) {
    return ShowFileDialog(filterId, false, parent, initialDirs, path, size, nullptr, title, filterIndex);
}

int ShowSaveFileDialog(platform::Window* parent, const char* initialDirs, char* path, size_t size, int filterId,
                       const char* title) {
    return ShowSaveFileDialogEx(parent, initialDirs, path, size, filterId, title, nullptr);
}

int BrowseForModelFile(platform::Window* parent, char* path, size_t size, int typeCode, int portCount, bool open) {
    int filterId = kMsgFilterAllFiles;
    int pathKind = kPathData;
    std::string touchstone;
    if (typeCode == 16) {
        filterId = kMsgFilterWaveform;
    } else if (typeCode == 22) {
        filterId = kMsgFilterMacro;
        pathKind = kPathLibrary;
    } else if (typeCode == 49) {
        filterId = kMsgFilterSubckt;
        pathKind = kPathLibrary;
    } else if (typeCode >= 101 && typeCode <= 112) {
        filterId = kMsgFilterJedec;
    } else if (typeCode == 124) {
        filterId = 10122;
    } else if (typeCode == 136) {
        // The port count becomes part of the extension: 2 ports give the pattern "*.s2p". This
        // text then takes the place of the filter id, which stays at its all-files default.
        const std::string n = std::to_string(portCount);
        touchstone = "Touchstone File (*.s" + n + "p)|*.s" + n + "p|";
    }
    const char* dirs = GetSearchPath(pathKind);
    return ShowFileDialog(filterId, open, parent, dirs, path, size, touchstone.empty() ? nullptr : touchstone.c_str(),
                          "Browse", nullptr) == 1;
}

// ---- document dialogs ------------------------------------------------------------------

int LastDocumentFilterIndex() { return ft_lastFilterIndex; }
void SetLastDocumentFilterIndex(int index) { ft_lastFilterIndex = index > 0 ? index : 1; }

int CheckDocumentFileName(const std::string& name, int mode, int kind, CDoc* validator, std::string* out,
                          int* kindOut) {
    if (out) out->clear();
    std::string typedName = name.substr(0, kPathSize - 1);
    // An empty name or one with wildcards returns 1 with `out` empty and *kindOut untouched.
    // Callers must therefore test `out` as well as the result, as the save dialog does.
    if (typedName.empty() || typedName.find_first_of("?*") != std::string::npos) return 1;
    const std::string typedExt = ft_Extension(typedName);
    char path[kPathSize];
    CopyTextBounded(path, typedName.c_str(), sizeof path);
    const int resolved = ResolveDocumentExtension(path, sizeof path, mode, kind);
    if (kindOut) *kindOut = resolved;
    // A typed extension that the completion replaced is refused instead of silently changed: for a
    // library "parts.txt" became "parts.LBR", and TXT differs from LBR. A name typed without
    // extension passes. *kindOut is already set by now, even when 0 is returned.
    if (mode == kResolveSave && !typedExt.empty() && !ft_SameText(typedExt, ft_Extension(path))) {
        if (kind == kDocCircuit)
            ft_WarnExtension("'CIR' or 'MAC'");
        else
            ft_WarnExtension("'." + ft_Extension(path) + "'");
        return 0;
    }
    if (validator) {
        // The document's own window goes along so that the check can tell it from other windows; a
        // document without a main view passes null.
        void* window = validator->MainView() ? static_cast<void*>(validator->MainView()) : nullptr;
        if (CheckPathNotOpenElsewhere(window, path) != 0) return 0;
    }
    if (out) *out = path;
    return 1;
}

namespace {

int ft_SaveDocumentDialog(platform::Window* parent, CDoc* document, char* path, size_t size, const std::string& filter,
                          int kind) {
    platform::FileDialog dialog(platform::FileDialog::Mode::Save);
    dialog.SetFilter(filter);
    dialog.SetOverwritePrompt(!DemoPlaying());
    const int filterOfName = ft_FilterOfName(filter, path ? path : "");
    // The filter that covers the current name's extension comes first. The last filter used for
    // documents is the fallback, for instance when the document has no name yet.
    dialog.SetFilterIndex(filterOfName >= 0 ? filterOfName : LastDocumentFilterIndex() - 1);
    for (int row = 0; row < kFileTypeCount; ++row) {
        if (kFileTypes[row].kind != kind) continue;
        dialog.SetDefaultExtension(kFileTypes[row].extension);
        break;
    }
    if (path && *path) dialog.SetInitialPath(path);
    std::string refused;
    for (;;) {
        if (dialog.DoModal(parent) != 1 || dialog.Path().empty()) break;
        std::string accepted;
        int acceptedKind = -1;
        if (!CheckDocumentFileName(dialog.Path(), kResolveSave, kind, document, &accepted, &acceptedKind) ||
            accepted.empty()) {
            if (ft_GivesUp(refused, dialog.Path())) break;
            continue;
        }
        CopyTextBounded(path, accepted.c_str(), size);
        return acceptedKind;
    }
    if (path && size) path[0] = '\0';
    return -1;
}

}  // namespace

int ShowSaveDocumentDialog(platform::Window* parent, CDoc* document, char* path, size_t size, int kind) {
    return ft_SaveDocumentDialog(parent, document, path, size, GetFilterText(kind), kind);
}

int ShowSaveDocumentDialog(platform::Window* parent, CDoc* document, char* path, size_t size,
                           const std::string& filter) {
    return ft_SaveDocumentDialog(parent, document, path, size, filter, -1);
}

int OpenFilesDialog(platform::Window* parent) {
    const std::string filter = GetFilterText(kFilterAllDocuments);
    platform::FileDialog dialog(platform::FileDialog::Mode::OpenMultiple);
    dialog.SetFilter(filter);
    dialog.SetFilterIndex(LastDocumentFilterIndex() - 1);
    dialog.SetTitle("Open");
    // The start folder follows the last filter: index 1 is "*.CIR" and leads to the data path, 8
    // is "*.res" and leads to the library path. For 9, "*.*", the kind is -1 and no folder is set.
    const int pathKind = ft_PathKindOfFilter(filter, LastDocumentFilterIndex());
    if (pathKind >= 0) {
        char directory[kPathSize];
        GetFirstSearchDir(directory, pathKind);
        dialog.SetInitialPath(directory);
    }
    if (dialog.DoModal(parent) != 1 || dialog.Paths().empty()) return -1;
    SetLastDocumentFilterIndex(dialog.FilterIndex() + 1);
    int opened = 0;
    for (const std::string& chosen : dialog.Paths()) {
        char path[kPathSize];
        CopyTextBounded(path, chosen.c_str(), sizeof path);
        // A chosen name without extension may resolve to -1. The opener is still called with that
        // kind, and the file counts when it returns 0, so one failure does not stop the remaining
        // files.
        const int kind = ResolveDocumentExtension(path, sizeof path, kResolveOpen, kFilterAllDocuments);
        if (DocumentOpener().OpenFileOfKind(path, kind) == 0) ++opened;
    }
    return opened;
}

void RegisterFileTypeMessages() {
    RegisterMessages(kFileTypeMessages, static_cast<int>(sizeof kFileTypeMessages / sizeof kFileTypeMessages[0]));
}
