/*
 * Reads component libraries from disk into a ComponentLibrary and writes them back, knowing an old
 * headerless format and the tagged .cmp format. LoadComponentFile picks the format by extension,
 * then takes the group tree, the count and each definition in the order in which SaveComponentFile
 * writes them, so both sides must change together. The read helpers leave a failure in file.error,
 * and callers test it after a batch of reads. Shapes come from a shape library found through the
 * companion name. ConvertOldComponentLibrary gives an old library a new file name and saves it in
 * the current version.
 */
#include "library/component_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/filestream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfsections.h"
#include "core/cmdline.h"
#include "library/component_library.h"
#include "library/shapelib.h"
#include "shell/ui/filetypes.h"
#include "shell/report.h"

namespace {

constexpr const char* kCmpTag = "CMP";
// Deeper trees than the editor can make only come from damaged files.
constexpr int kMaxFileGroupDepth = 64;
// The fields of a counted text are int16: longer texts cannot be stored.
constexpr size_t kMaxCountedText = 32767;

const MessageRow kCmpMessages[] = {
    {kMsgCantReadVersion, "%ECan't read the version of %s."},
    {kMsgNoShapeLinked, "%WComponent has no shape linked to it.\n%s"},
    {kMsgChangedOnDisk, "%WThe file %s on the disk has been changed.\nDo you want to overwrite it with your changes ?"},
    {kMsgOldFileLoaded,
     "%WAn old file,'%s', has been loaded.\n It must be saved with a different file name before continuing."},
    {kMsgComponentFileEnds, "%EThe component library %s is damaged: it ends inside component %d of %d."},
    {kMsgComponentDamaged, "%WThe component library %s is damaged: component %d, '%s', %s; it is not loaded."},
    {kMsgNotComponentFile, "%EThe file %s is not a component library: it does not begin as one."},
    {kMsgComponentCount, "%EThe component library %s is damaged: it counts %d components."},
};
constexpr const char* kCmpFilter = "Component (*.CMP)|*.cmp|";
// A dialog answered the same refused way this often is given up as a cancel.
constexpr int kMaxRefusedChoices = 20;

// The cast brings back the sign: a stored 0xFFFF becomes -1, which the length and count checks can
// then refuse.
int16_t cf_Short(BinaryFile& file) { return static_cast<int16_t>(file.ReadShort()); }

double cf_Double(BinaryFile& file) {
    unsigned char bytes[8] = {};
    file.Read(bytes, sizeof bytes);
    uint64_t bits = 0;
    // The file holds the lowest byte first, so the value is put together from byte 7 down. That
    // makes the result independent of the byte order of the machine; 1.0 is stored as six zero
    // bytes, then F0 and 3F.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void cf_WriteDouble(BinaryFile& file, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    file.Write(bytes, sizeof bytes);
}

// A counted text into a std::string; false on a negative length or a short read.
// `broken` (when given) is set when the text holds a NUL byte: no writer
// stores one, so the bytes are not the text they are counted as.
bool cf_Text(BinaryFile& file, std::string* out, bool* broken = nullptr) {
    const int16_t length = cf_Short(file);
    out->clear();
    if (length < 0) {
        // An error that is already set is kept, so the first cause is the one reported.
        if (!file.error) file.error = kResultBadFormat;
        return false;
    }
    out->resize(static_cast<size_t>(length));
    if (length) file.Read(out->data(), static_cast<size_t>(length));
    // A NUL inside the text ends it, as it would end the stored string.
    const size_t kept = std::strlen(out->c_str());
    // Four counted bytes "AB", NUL, "C" give kept = 2: the text becomes "AB" and broken is set.
    // The flag is not cleared here, so one variable can gather the result of several texts.
    if (broken && kept != out->size()) *broken = true;
    out->resize(kept);
    return !file.error;
}

// Reads a group and then, recursively, its children: name, id, child count, children. The root is
// depth 0, so depth 64 is still accepted and 65 is refused as a bad format.
bool cf_ReadGroup(BinaryFile& file, ComponentGroup* group, int depth) {
    if (depth > kMaxFileGroupDepth) {
        if (!file.error) file.error = kResultBadFormat;
        return false;
    }
    if (!cf_Text(file, &group->name)) return false;
    group->nodeKind = kGroupNodeKind;
    group->id = cf_Short(file);
    const int16_t children = cf_Short(file);
    if (file.error) return false;
    if (children < 0) {
        file.error = kResultBadFormat;
        return false;
    }
    for (int i = 0; i < children; ++i) {
        auto child = std::make_unique<ComponentGroup>();
        child->parent = group;
        ComponentGroup* made = child.get();
        // The child joins the tree before it is read, hence the raw pointer taken before the move.
        // After a failure half-read groups stay in the tree, and LoadComponentFile clears them.
        group->children.push_back(std::move(child));
        if (!cf_ReadGroup(file, made, depth + 1)) return false;
    }
    return true;
}

// Must write the fields in the order cf_ReadGroup expects. The node kind is not stored; the reader
// sets it.
void cf_WriteGroup(BinaryFile& file, const ComponentGroup& group) {
    file.WriteCountedText(group.name.c_str());
    file.WriteShort(group.id);
    file.WriteShort(static_cast<int16_t>(group.children.size()));
    for (const auto& child : group.children) cf_WriteGroup(file, *child);
}

bool cf_IsCmpExtension(const char* path) {
    char extension[kPathSize] = "";
    GetExtension(extension, path);
    return CompareNoCase(extension, ".cmp") == 0;
}

// One definition record (fields 1 to 16) into d; false when the file ends or
// is damaged. `shapeIndex` receives the shape index of a headerless record.
bool cf_ReadDefinition(BinaryFile& file, int32_t version, const ShapeLibrary* shapes, bool oldPinStyle,
                       ComponentDef* d, bool* brokenText) {
    std::string text;
    const bool headerless = version <= kCmpVersionOld;
    if (headerless) {
        // The oldest files number their shapes as the shape file of the same
        // generation does; the number 0 and those past its table name none.
        const int16_t number = cf_Short(file);
        // Numbers count from 1, so entry 0 of the table is never used, and an entry may be null.
        // The definition then has no shape yet and can get the fallback further down.
        if (shapes && number >= 1 && static_cast<size_t>(number) < shapes->oldIndex.size())
            if (Shape* shape = shapes->oldIndex[static_cast<size_t>(number)]) {
                d->shapeName.Set(shape->name.c_str());
                d->shapeLink = shape;
            }
    } else {
        if (!cf_Text(file, &text, brokenText)) return false;
        // FixAnimatedSwitchName needs a writable, terminated buffer, so the name is copied out of
        // the string first; the same is done for the part name below.
        std::vector<char> name(text.begin(), text.end());
        name.push_back(0);
        if (version == kCmpVersionFirst8) FixAnimatedSwitchName(name.data());
        d->shapeName.Set(name.data());
        // The general lookup goes first. The library passed in by the caller is asked only when
        // that finds nothing, and its shape is linked directly instead of through SetShapeLink.
        if (Shape* shape = FindShapeForDefinition(name.data()))
            d->SetShapeLink(shape);
        else if (Shape* own = shapes ? shapes->FindShape(name.data()) : nullptr)
            d->shapeLink = own;
    }
    d->type = cf_Short(file);
    d->mask = static_cast<uint16_t>(file.ReadShort());
    d->groupId = cf_Short(file);
    d->data1 = cf_Short(file);
    // An N-port stored with a zero count is taken as a two-port.
    if (d->type == kTypeNPort && d->data1 == 0) d->data1 = 2;
    d->data2 = cf_Short(file);
    if (!cf_Text(file, &text, brokenText)) return false;
    d->SetMemo(text.c_str());
    d->labelOffsets[0].x = cf_Short(file);
    d->labelOffsets[0].y = cf_Short(file);
    d->labelOffsets[1].x = cf_Short(file);
    d->labelOffsets[1].y = cf_Short(file);
    // The pin count comes before the part's name, but the pin data follow it, so the count is
    // checked here and the pins are allocated only after the name has been read.
    const int16_t pinCount = cf_Short(file);
    if (file.error) return false;
    if (pinCount < 0) {
        file.error = kResultBadFormat;
        return false;
    }
    if (!cf_Text(file, &text, brokenText)) return false;
    {
        std::vector<char> name(text.begin(), text.end());
        name.push_back(0);
        if (version == kCmpVersionFirst8) FixAnimatedSwitchName(name.data());
        d->SetName(name.data());
    }
    // A part whose shape was not found falls back to the first shape there is. Auto macros are
    // left without one; their outline is the rectangle read below.
    if (!d->shapeLink && !d->IsAutoMacro())
        if (Shape* first = ShapeLibraryServices().FirstShape()) d->SetShapeLink(first);
    if (pinCount && d->ResizePins(pinCount)) {
        file.error = kResultNoMemory;
        return false;
    }
    // All pin positions come first and then all name positions; the two loops cannot be merged
    // without changing the format.
    for (int i = 0; i < pinCount; ++i) {
        d->pins[i].x = cf_Short(file);
        d->pins[i].y = cf_Short(file);
    }
    for (int i = 0; i < pinCount; ++i) {
        d->pins[i].nameX = cf_Short(file);
        d->pins[i].nameY = cf_Short(file);
    }
    // Pin texts are stored for macros alone, and cf_WriteDefinition tests the same condition. If
    // the two disagreed, the fields after this point would be read from the wrong place.
    const bool named = d->ClassCode() == kClassMacro;
    if (named && oldPinStyle) d->mask |= kDefShowPinText;
    if (named) {
        for (int i = 0; i < pinCount && !file.error; ++i) {
            const int16_t length = cf_Short(file);
            if (length < 0) {
                file.error = kResultBadFormat;
                return false;
            }
            // A pin text is one leading byte, the name and, after a NUL, an optional extra text.
            // The two spare zero bytes end whichever text comes last. For the five bytes c, "IN",
            // NUL, "X", nameLength is 2, and since 3 < 5 extra points at "X"; with just c and "IN"
            // the length is 3 and extra is null.
            std::vector<char> bytes(static_cast<size_t>(length) + 2, 0);
            if (length) file.Read(bytes.data(), static_cast<size_t>(length));
            // An empty text leaves the pin as it is, and must be skipped before length - 1 is
            // worked out.
            if (!length || file.error) continue;
            const char* name = bytes.data() + 1;
            const size_t nameLength = strnlen(name, static_cast<size_t>(length) - 1);
            const char* extra = nameLength + 1 < static_cast<size_t>(length) ? name + nameLength + 1 : nullptr;
            if (d->SetPin(i, bytes[0], name, extra) == kResultNoMemory) file.error = kResultNoMemory;
        }
    }
    // The rectangle, and below it power and cost, exist only in files with a header; power and
    // cost were added from kCmpVersionTw7 on.
    if (!headerless && d->IsAutoMacro()) {
        int32_t box[4];
        for (int32_t& v : box) v = file.ReadLong();
        d->SetAutoRect(box[0], box[1], box[2], box[3]);
    }
    if (!headerless && version >= kCmpVersionTw7) {
        d->power = cf_Double(file);
        d->cost = cf_Double(file);
    }
    return !file.error;
}

// The counterpart of cf_ReadDefinition, field by field. It writes the form with a shape name,
// never the numbered shapes of headerless files.
void cf_WriteDefinition(BinaryFile& file, int32_t version, const ComponentDef& d) {
    file.WriteCountedText(d.IsAutoMacro() ? kAutoMacroShapeName : d.ShapeName());
    const bool oldGeneration = version < kCmpVersionFirst8;
    // Versions before kCmpVersionFirst8 do not know the types above kCmpOldestHighType, so those
    // are stored as 0.
    file.WriteShort(static_cast<int16_t>(oldGeneration && d.type > kCmpOldestHighType ? 0 : d.type));
    // The written mark is masked out and does not reach the file.
    file.WriteShort(static_cast<int16_t>(d.mask & ~kDefWrittenMark));
    file.WriteShort(d.groupId);
    file.WriteShort(d.data1);
    file.WriteShort(d.data2);
    file.WriteCountedText(d.Memo());
    for (const LabelOffset& offset : d.labelOffsets) {
        file.WriteShort(offset.x);
        file.WriteShort(offset.y);
    }
    // Without a pin array the count is written as 0, whatever pinCount says, so that it matches
    // the loops below.
    const int pins = d.pins ? d.pinCount : 0;
    file.WriteShort(static_cast<int16_t>(pins));
    file.WriteCountedText(d.Name());
    for (int i = 0; i < pins; ++i) {
        file.WriteShort(d.pins[i].x);
        file.WriteShort(d.pins[i].y);
    }
    for (int i = 0; i < pins; ++i) {
        file.WriteShort(d.pins[i].nameX);
        file.WriteShort(d.pins[i].nameY);
    }
    if (d.ClassCode() == kClassMacro) {
        for (int i = 0; i < pins; ++i) {
            const int length = d.PinTextLength(i);
            file.WriteShort(static_cast<int16_t>(length));
            if (length) file.Write(d.PinText(i), static_cast<size_t>(length));
        }
    }
    if (d.IsAutoMacro())
        for (int16_t v : d.autoRect) file.WriteLong(v);
    if (version >= kCmpVersionTw7) {
        cf_WriteDouble(file, d.power);
        cf_WriteDouble(file, d.cost);
    }
}

}  // namespace

// Derives the shape file that belongs to a component file: "parts.cmp" gives "parts.shp", and
// "COMP3.LIB" gives "SHAPE3.LIB", both in the same folder. For other names out is left empty and
// kResultShown is returned, which here just means that there is no companion.
int CompanionShapeLibraryName(const char* componentPath, char* out, size_t size) {
    if (size) out[0] = 0;
    if (!componentPath || !size) return kResultShown;
    char folder[kPathSize] = "";
    char base[kPathSize] = "";
    char extension[kPathSize] = "";
    GetDirectory(folder, componentPath);
    GetBaseName(base, componentPath);
    GetExtension(extension, componentPath);
    if (CompareNoCase(extension, ".cmp") == 0) {
        FormatBounded(out, size, "%s%s.shp", folder, base);
        return 0;
    }
    if (CompareNoCaseN(base, "comp", 4) == 0) {
        FormatBounded(out, size, "%sSHAPE%s%s", folder, base + 4, extension);
        return 0;
    }
    return kResultShown;
}

void RegisterComponentFileMessages() { RegisterMessages(kCmpMessages, int(sizeof kCmpMessages / sizeof kCmpMessages[0])); }

// Replaces the library's contents with those of the file. The header is checked before anything is
// deleted, so a file refused for its version or tag leaves the old groups and definitions in
// place. With report set, most failures are shown here and come back as kResultShown; without it
// the caller gets the code.
int LoadComponentFile(ComponentLibrary* library, const char* path, bool report, ShapeLibrary* shapes) {
    if (!library || !path) return kResultMissingParam;
    library->RefreshWritable();
    // Taken before the contents are read, so a change made to the file during the load can still
    // be noticed by the comparison in SaveComponentFile.
    library->fileTime = GetFileModTime(path);
    BinaryFile file;
    if (int opened = file.OpenRead(path)) return opened;
    auto fail = [&](int code, bool withPath) -> int {
        file.Close();
        if (!report) return code;
        if (withPath)
            Reporter().Report(Message(code).Args(path));
        else
            Reporter().Report(Message(code));
        return kResultShown;
    };
    const bool headerless = !cf_IsCmpExtension(path);
    int32_t version = 0;
    bool oldPinStyle = false;
    if (headerless) {
        version = cf_Short(file);
        if (version != kCmpVersionOldest && version != kCmpVersionOld) return fail(kMsgCantReadVersion, true);
        // The second short of a headerless file decides the pin style: below 9, macros get
        // kDefShowPinText switched on as they are read.
        oldPinStyle = cf_Short(file) < 9;
        // Headerless definitions name their shapes by number, which means nothing without the
        // matching shape library, so the load stops when none can be opened.
        if (!shapes) shapes = OpenShapeLibraryForComponents(path, report);
        if (!shapes) {
            file.Close();
            return kResultShown;
        }
    } else {
        if (file.CheckFileHeader(kCmpTag, version)) return fail(kMsgNotComponentFile, true);
        if (version != kCmpVersionTw6 && version != kCmpVersionTw7 && version != kCmpVersionFirst8 &&
            version != kCmpVersionCurrent)
            return fail(kMsgCantReadVersion, true);
    }
    library->version = version;
    // From here on the previous contents are gone, and a failure ends with an empty tree or
    // library rather than the old one.
    library->root.children.clear();
    library->DeleteAll();
    int32_t endsIn = 0, endsOf = 0;  // the definition the file ends in, of how many
    if (cf_ReadGroup(file, &library->root, 0)) {
        int32_t count = 0;
        if (headerless) {
            // The palette names of the oldest files are not used any more.
            const int16_t texts = cf_Short(file);
            std::string ignored;
            // The names are still read one by one, because the definition count stands right
            // behind them.
            for (int i = 0; i < texts && !file.error; ++i) cf_Text(file, &ignored);
            count = cf_Short(file);
        } else {
            count = file.ReadLong();
        }
        // A negative count is no library a writer made: taken as none, the
        // file would load empty and the next save would write it away.
        if (count < 0 && !file.error) {
            // The groups read so far are dropped as well; the definitions were deleted before the
            // reading began.
            library->root.children.clear();
            file.Close();
            if (!report) return kResultBadFormat;
            Reporter().Report(Message(kMsgComponentCount).Args(path, int(count)));
            return kResultShown;
        }
        for (int32_t n = 0; n < count && !file.error; ++n) {
            ComponentDef* d = library->AddNew();
            if (!d) {
                library->DeleteAll();
                file.error = kResultNoMemory;
                break;
            }
            bool brokenText = false;
            const bool whole = cf_ReadDefinition(file, version, shapes, oldPinStyle, d, &brokenText);
            if (!whole) {
                if (!file.error) file.error = kResultBadFormat;
                // AddNew has already put the half-read definition into the library, so it is taken
                // out again. endsIn counts from 1 for the message, and its 0 means that the
                // failure lay outside the definitions.
                library->pool.Delete(d);
                endsIn = n + 1;
                endsOf = count;
                break;
            }
            // A definition that cannot be what it says is left out whole and
            // named; the definitions around it, framed by their own fields, load.
            std::string damage;
            if (!IsValidComponentType(d->type))
                damage = "has the unknown type " + std::to_string(d->type);
            else if (brokenText)
                damage = "has a text with a NUL byte in it";
            if (!damage.empty()) {
                if (report) Reporter().Report(Message(kMsgComponentDamaged).Args(path, n + 1, d->Name(), damage));
                library->pool.Delete(d);
            }
        }
    }
    library->root.RelinkChildren();
    // Kept before the file is closed, as the decisions below depend on it.
    const int error = file.error;
    file.Close();
    // A damaged or cut file is refused whole: keeping what could be read would
    // let the next save write the rest away.
    if (error == kResultNoMemory) return error;
    if (error) {
        library->DeleteAll();
        library->root.children.clear();
        if (!report) return kResultBadFormat;
        // With a record number the message can say where the file ends, as in component 3 of 10; a
        // failure in the groups or the count gets the general text.
        if (endsIn)
            Reporter().Report(Message(kMsgComponentFileEnds).Args(path, endsIn, endsOf));
        else
            Reporter().Report(Message(kResultBadFormat).Args(path));
        return kResultShown;
    }
    library->modified = false;
    return 0;
}

// Writes the library to its own path. A null, read-only or unnamed library is no error: nothing is
// written and 0 is returned. The same holds when the user declines to overwrite, and the library
// then stays marked as modified.
int SaveComponentFile(ComponentLibrary* library, int32_t version) {
    if (!library || !library->writable || library->path.empty()) return 0;
    const char* path = library->path.c_str();
    const time_t onDisk = GetFileModTime(path);
    // The question comes up only for the current version and when both times are known. A fileTime
    // of 0 switches it off, which ConvertOldComponentLibrary uses for a newly chosen file.
    if (version == kCmpVersionCurrent && library->fileTime && onDisk && onDisk != library->fileTime) {
        constexpr int kAnswerYes = 6;
        const int answer = Reporter().Report(Message(kMsgChangedOnDisk).Style(mbstyle::YesNo | mbstyle::IconQuestion).Args(path));
        if (answer != kAnswerYes) return 0;
    }
    BinaryFile file;
    if (int opened = file.OpenReplacing(path, "wb")) return opened;
    file.WriteFileHeader(kCmpTag, version);
    cf_WriteGroup(file, library->root);
    // The reader takes exactly this many records, so Count() has to agree with the chain that
    // First() and Next() walk.
    file.WriteLong(library->Count());
    for (ComponentDef* d = library->First(); d; d = d->Next()) cf_WriteDefinition(file, version, *d);
    const int result = file.Close();
    // Writing an older version does not count as saving the library: modified and fileTime keep
    // their values.
    if (!result && version == kCmpVersionCurrent) {
        library->fileTime = GetFileModTime(path);
        library->modified = false;
    }
    return result;
}

namespace {

// Adds and reads a shape file; null (and removed again) when it cannot be read.
ShapeLibrary* cf_ReadShapeLibrary(const std::string& path, bool report) {
    ShapeLibraryList& list = ShapeLibraries();
    // A shape file that is already loaded is shared, not read a second time.
    const int existing = list.FindShapeLibraryByPath(path);
    if (existing >= 0) return list.At(existing);
    const int index = list.AddShapeLibrary(path);
    if (index < 0) return nullptr;
    const int code = list.LoadShapeLibrary(index, report);
    if (code == 0) return list.At(index);
    // The entry was added just for this load, so a failed one is taken off the list again. The
    // error code is fetched first, and its message is shown only if loading has not shown one.
    list.RemoveShapeLibrary(index);
    if (report && code != kResultShown) Reporter().Report(Message(code).Args(path.c_str()));
    return nullptr;
}

// No question may hold up a batch run or a run without a user.
bool cf_MayAsk() { return BatchMode() == 0; }

}  // namespace

// Finds the shape library for a component file in three steps: one already loaded under the
// companion name, then, without a user, the companion file itself if it exists, and otherwise the
// shape library list, which may ask. Null means that none was found.
ShapeLibrary* OpenShapeLibraryForComponents(const char* componentPath, bool ask) {
    ShapeLibraryList& list = ShapeLibraries();
    char companion[kPathSize];
    const bool named = CompanionShapeLibraryName(componentPath, companion, sizeof companion) == 0 && companion[0];
    if (named) {
        const int existing = list.FindShapeLibraryByPath(companion);
        if (existing >= 0) return list.At(existing);
    }
    // Without a user the companion is read as it is; with one, the shape
    // libraries find it (or let the user pick one) and convert it.
    if (!ask || !cf_MayAsk()) return named && CheckFileExists(companion) == 0 ? cf_ReadShapeLibrary(companion, false) : nullptr;
    const int index = list.OpenShapeLibraryForComponents(componentPath);
    return index >= 0 ? list.At(index) : nullptr;
}

// Returns 0 at once for a null library or one newer than kCmpVersionOld. For an old one the user
// must agree and choose a new name; a batch run or a refusal gives kResultShown and leaves the
// library unchanged.
int ConvertOldComponentLibrary(ComponentLibrary* library) {
    if (!library || library->version > kCmpVersionOld) return 0;
    if (!cf_MayAsk()) return kResultShown;
    constexpr int kAnswerOk = 1;
    const int answer =
        Reporter().Report(Message(kMsgOldFileLoaded).Style(mbstyle::OkCancel | mbstyle::IconExclamation).Args(library->path.c_str()));
    if (answer != kAnswerOk) return kResultShown;
    char base[kPathSize] = "";
    GetBaseName(base, library->path.c_str());
    char proposed[kPathSize];
    FormatBounded(proposed, sizeof proposed, "%s/%s.cmp", UserFilesDirectory(), base);
    const char* title = nullptr;
    // The limit is tested before the dialog opens, so it appears at most 20 times. Every round
    // starts again from the proposed name, not from the one just refused.
    for (int tries = 0;; ++tries) {
        char chosen[kPathSize];
        CopyTextBounded(chosen, proposed, sizeof chosen);
        if (tries >= kMaxRefusedChoices ||
            ShowFileDialog(0, false, nullptr, nullptr, chosen, sizeof chosen, kCmpFilter, title, nullptr) != 1 ||
            !chosen[0])
            return kResultShown;
        char name[kPathSize] = "";
        GetFileName(name, chosen);
        const int other = FindLibraryByPath(chosen);
        // A name is refused if another library has that path, if it is the file this library was
        // loaded from, or if another library's root bears the same file name, even in a different
        // folder.
        bool taken = (other >= 0 && ComponentLibraryAt(other) != library) ||
                     CompareNoCase(chosen, library->loadedPath.c_str()) == 0;
        for (int i = 0; i < ComponentLibraryCount() && !taken; ++i)
            taken = ComponentLibraryAt(i) != library && CompareNoCase(ComponentLibraryAt(i)->root.name.c_str(), name) == 0;
        if (taken) {
            title = "File has already been loaded enter a new name";
            continue;
        }
        // The old file's time says nothing about the new path, and 0 keeps SaveComponentFile from
        // asking about a change on disk.
        library->fileTime = 0;
        library->path = chosen;
        library->loadedPath = chosen;
        library->root.name = name;
        // Has to follow the change of path and come before the save: SaveComponentFile writes
        // nothing while writable is false, and an old library may have been read-only where it
        // was.
        library->RefreshWritable();
        library->version = kCmpVersionCurrent;
        const int result = SaveComponentFile(library, kCmpVersionCurrent);
        if (result && result != kResultShown) Reporter().Report(Message(result).Args(chosen));
        return 0;
    }
}
