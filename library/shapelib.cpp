/*
 * Turns the bytes of shape library files into shapes with drawing records and back, and keeps the
 * list of loaded libraries. Reading goes from the raw bytes through ParseShapeLibrary, which
 * frames the shapes, to FixUpShapeRecords, which rewrites earlier record forms and ends by
 * resolving references between shapes by name. Writing builds the whole file image in memory and
 * then replaces the file, with the time stamp from loading deciding whether to ask first. The list
 * ties these together: users are unlinked before shapes are destroyed, old versions are converted
 * or dropped, and users are relinked afterwards. Each library owns its shapes; rootLinks and
 * oldIndex merely borrow pointers to them.
 */
#include "library/shapelib.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/chars.h"
#include "core/filestream.h"
#include "core/fontspec.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/cfsections.h"
#include "document/component_defs.h"
#include "library/component_file.h"

namespace {

bool shl_EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The unsigned char casts matter for bytes above 127: tolower is undefined for negative values
    // other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool shl_EndsWithShp(const std::string& path) {
    // The length test must come first: on a path shorter than four characters size() - 4 would
    // wrap round and substr would throw.
    return path.size() >= 4 && shl_EqualNoCase(std::string_view(path).substr(path.size() - 4), ".shp");
}

void shl_FixSwitchName(std::string& name) {
    char buffer[kShapeNameMax + 8] = {};
    // FixAnimatedSwitchName works on a character buffer, so the name is copied into a zeroed one.
    // A name that would leave no room for the terminator is kept as it is.
    if (name.size() >= sizeof buffer) return;
    memcpy(buffer, name.data(), name.size());
    FixAnimatedSwitchName(buffer);
    name = buffer;
}

// A reader over the bytes of a file with the sticky short-read error.
class shl_Cursor {
public:
    explicit shl_Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Once a read has failed, later ones fail too and the position stays put, so a caller can read
    // a run of fields and test error once at the end. pos_ never passes the end, which keeps the
    // subtraction from wrapping.
    bool Take(void* out, size_t n) {
        if (error || bytes_.size() - pos_ < n) {
            error = kResultNoSpace;
            return false;
        }
        if (n) memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    int32_t Long() {
        uint8_t b[4] = {};
        if (!Take(b, 4)) return 0;
        // Assembled from unsigned bytes, lowest first, so the result does not depend on the host's
        // byte order and a set top bit gives a negative number.
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    int16_t Short() {
        uint8_t b[2] = {};
        if (!Take(b, 2)) return 0;
        return static_cast<int16_t>(b[0] | b[1] << 8);
    }
    size_t Left() const { return bytes_.size() - pos_; }
    int error = 0;

private:
    // A reference, not a copy: the caller's vector has to outlive the cursor.
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

class shl_Writer {
public:
    void Long(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        // Lowest byte first, matching shl_Cursor::Long: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void Short(int16_t v) {
        const uint16_t u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // A record is an 8-byte head (kind and flags of 2 bytes each, payload size of 4) followed by
    // the payload, so a 12-byte payload takes 20 bytes. The caller keeps the drawing's record
    // count itself.
    void Record(int kind, int flags, const std::vector<uint8_t>& payload) {
        Short(static_cast<int16_t>(kind));
        Short(static_cast<int16_t>(flags));
        Long(static_cast<int32_t>(payload.size()));
        Bytes(payload.data(), payload.size());
    }
    std::vector<uint8_t> out;
};

std::string shl_FixedName(const uint8_t* field) {
    const auto* text = reinterpret_cast<const char*>(field);
    // strnlen stops at 16, so a name that fills the field without a terminator is taken whole.
    return std::string(text, strnlen(text, 16));
}

bool shl_Writable(const std::string& path) {
    if (path.empty()) return false;
    return IsPathWritable(path.c_str());
}

// Whether following the links from `from` comes back to `target`.
bool shl_Reaches(const Shape* from, const Shape* target, std::vector<const Shape*>& seen) {
    if (from == target) return true;
    // Shapes already visited end the walk, which keeps it finite when it meets a loop that does
    // not contain the target. With A to B, B to C and C to B, the search from B for A visits B and
    // C and stops at the second B.
    if (std::find(seen.begin(), seen.end(), from) != seen.end()) return false;
    seen.push_back(from);
    for (const Shape* next : from->rootLinks)
        if (next && shl_Reaches(next, target, seen)) return true;
    return false;
}

Shape shl_MakePlaceholder() {
    Shape shape;
    shape.name = kShapeNotFoundName;
    shape.rect = ShapeRect{0, 0, 20, 20};
    ShapeObjectList list;
    ShapeObject box;
    box.kind = kShapeRectangle;
    box.rect = ShapeRect{0, 0, 20, 20};
    list.push_back(box);
    PackShapeObjects(shape, list, false);
    return shape;
}

// The Args given at each Report call must match these placeholders in order and type; the shape
// numbers passed in count from 1.
const MessageRow shl_Messages[] = {
    {kMsgShapeVersion, "%ECan't read the version of %s."},
    {kMsgShapeFileChanged,
     "%WThe file %s on the disk has been changed.\nDo you want to overwrite it with your changes ?"},
    {kMsgOldShapeFile,
     "%WAn old file,'%s', has been loaded.\n It must be saved with a different file name before continuing."},
    {kMsgShapeFileEnds, "%EThe shape library %s is damaged: it ends inside shape %d of %d."},
    {kMsgShapeDamaged, "%WThe shape library %s is damaged: the drawing of shape %d, '%s', is broken; it is not loaded."},
    {kMsgNotShapeFile, "%EThe file %s is not a shape library: it does not begin as one."},
    {kMsgShapeCount, "%EThe shape library %s is damaged: it counts %d shapes."},
};

// Whether a drawing's records fill it as its header says: a count that is
// not negative and every record's payload inside the drawing. A drawing that
// fails would be drawn and edited from bytes that are not its own.
bool shl_BlobIsWhole(const std::vector<uint8_t>& blob) {
    // An empty blob is a shape without a drawing and passes; anything else needs at least the two
    // bytes of the record count.
    if (blob.empty()) return true;
    if (blob.size() < 2) return false;
    const int count = static_cast<int16_t>(blob[0] | blob[1] << 8);
    if (count < 0) return false;
    ShapeRecordReader reader(blob);
    ShapeRecord record;
    int read = 0;
    while (reader.Next(record)) ++read;
    // The reader must yield exactly as many records as the header counts: a count of 3 where the
    // reader stops after two fails.
    return read == count;
}

constexpr unsigned kYesNoQuestion = 0x24;
constexpr int kAnswerYes = 6;
constexpr unsigned kOkCancelWarning = 0x31;
constexpr int kAnswerOk = 1;

}  // namespace

// ---- one library -------------------------------------------------------------------

Shape* ShapeLibrary::FindOwnShape(std::string_view name) const {
    // A linear search in file order, so of two shapes whose names differ only in case the first is
    // found.
    for (const auto& shape : shapes)
        if (shl_EqualNoCase(shape->name, name)) return shape.get();
    return nullptr;
}

Shape* ShapeLibrary::FindShape(const char* name) const {
    if (!name) return nullptr;
    // The two reserved names are answered before the library's own shapes, so a stored shape with
    // such a name is not reachable through here.
    if (shl_EqualNoCase(name, "AUTOMACRO")) return AutoMacroShape();
    if (shl_EqualNoCase(name, kShapeNotFoundName)) return ShapeNotFound();
    return FindOwnShape(name);
}

Shape* ShapeLibrary::AddShape(const std::string& name) {
    // Shapes are held by unique_ptr, so the returned pointer stays valid when the vector grows.
    // Nothing here checks whether the name is already taken.
    shapes.push_back(std::make_unique<Shape>());
    shapes.back()->name = name;
    return shapes.back().get();
}

void ShapeLibrary::ResolveRootLinks() {
    for (auto& shape : shapes) {
        // Each root record adds one entry, null when its name is not found, so the n-th root
        // record always belongs to the n-th link. The links are plain pointers and must be rebuilt
        // when shapes or their drawings are replaced.
        shape->rootLinks.clear();
        ShapeRecordReader reader(shape->blob);
        ShapeRecord record;
        while (reader.Next(record)) {
            if (record.kind != kShapeRoot) continue;
            shape->rootLinks.push_back(
                FindOwnShape(PayloadText(record.payload, record.size, kRootNameOffset, kRootNameSize)));
        }
    }
    // A reference that closes a loop would be drawn and walked for ever.
    for (auto& shape : shapes) {
        // All links have to exist before loops are sought. They are cut one at a time through the
        // reference, so a loop loses no more than it must: with A to B and B to A, A's link is
        // nulled first, after which B's link to A no longer closes a loop and stays. A shape that
        // includes itself is caught at once.
        for (Shape*& link : shape->rootLinks) {
            if (!link) continue;
            std::vector<const Shape*> seen;
            if (shl_Reaches(link, shape.get(), seen)) link = nullptr;
        }
    }
}

// ---- reading -------------------------------------------------------------------------

int ParseShapeLibrary(ShapeLibrary& library, const std::vector<uint8_t>& bytes, bool oldLayout, bool report,
                      const char* pathForMessages) {
    // Both are cleared together because oldIndex points at objects that shapes owns.
    library.shapes.clear();
    library.oldIndex.clear();
    const char* path = pathForMessages ? pathForMessages : "";
    shl_Cursor in(bytes);
    int32_t count = 0;
    int version = 0;
    if (!oldLayout) {
        uint8_t header[kBinaryHeaderSize] = {};
        in.Take(header, sizeof header);
        // Four bytes are compared, so the zero after the letters belongs to the signature. When
        // report is set, kResultShown tells the caller that the user has already seen a message.
        if (in.error || memcmp(header, "SHP", 4) != 0) {
            if (report) Reporter().Report(Message(kMsgNotShapeFile).Args(path));
            return report ? kResultShown : kResultNotFormat;
        }
        version = static_cast<int>(uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                                   uint32_t(header[7]) << 24);
        if (version < 9 || version > 13) {
            if (report) Reporter().Report(Message(kMsgShapeVersion).Args(path));
            return kResultShown;
        }
        count = in.Long();
    } else {
        // The old layout has no signature: it opens with a 16-bit version, and its counts are 16
        // bits wide too.
        version = in.Short();
        if (in.error || (version != 7 && version != 8)) {
            if (report) Reporter().Report(Message(kMsgShapeVersion).Args(path));
            return kResultShown;
        }
        count = in.Short();
        const int indexCount = in.Short();
        // Version 7 gets one slot more, so that the index count itself is a valid shape number: a
        // count of 10 gives slots 0 to 10, against 0 to 9 in version 8.
        if (indexCount > 0) library.oldIndex.assign(size_t(indexCount) + (version == 7 ? 1 : 0), nullptr);
    }
    // A negative count is no library a writer made: taken as none, the file
    // would load empty and the next save would write it away.
    if (!in.error && count < 0) {
        if (report) Reporter().Report(Message(kMsgShapeCount).Args(path, int(count)));
        return report ? kResultShown : kResultBadFormat;
    }
    library.version = version;
    // Declared outside the loop because the message about a damaged file needs to know at which
    // shape reading stopped.
    int32_t shapeIndex = 0;
    for (; shapeIndex < count && !in.error; ++shapeIndex) {
        const int32_t i = shapeIndex;
        int oldNumber = 1;
        if (oldLayout) oldNumber = in.Short();
        auto shape = std::make_unique<Shape>();
        // Names are a fixed 16-byte field before version 11, and a 16-bit length followed by that
        // many bytes from then on.
        if (version < 11) {
            uint8_t field[16];
            if (in.Take(field, 16)) shape->name = shl_FixedName(field);
        } else {
            const int length = in.Short();
            if (length < 0) {
                in.error = kResultBadFormat;
                break;
            }
            std::string name(size_t(length), '\0');
            // Assigning through c_str() ends the name at its first zero byte, even if the stored
            // length is greater.
            if (in.Take(name.data(), name.size())) shape->name = name.c_str();
            if (version == 12) shl_FixSwitchName(shape->name);
        }
        shape->rect.left = in.Long();
        shape->rect.top = in.Long();
        shape->rect.right = in.Long();
        shape->rect.bottom = in.Long();
        const int32_t blobSize = in.Long();
        if (blobSize > 0) {
            // Compared with the bytes left before the resize, so a damaged size cannot ask for up
            // to 2 GB of memory.
            if (size_t(blobSize) > in.Left()) {
                in.error = kResultNoSpace;
                break;
            }
            shape->blob.resize(size_t(blobSize));
            in.Take(shape->blob.data(), shape->blob.size());
        }
        if (in.error) break;
        if (!shl_BlobIsWhole(shape->blob)) {
            // Skipped whole: the shapes around it are framed by their own sizes.
            if (report) Reporter().Report(Message(kMsgShapeDamaged).Args(path, i + 1, shape->name));
            continue;
        }
        if (oldLayout) {
            if (oldNumber < 1) continue;  // old files kept unnumbered shapes for nothing
            // The raw pointer survives the move into shapes below, since that hands over ownership
            // without moving the object. A number beyond the index still loads the shape, but old
            // records cannot refer to it.
            if (size_t(oldNumber) < library.oldIndex.size()) library.oldIndex[size_t(oldNumber)] = shape.get();
        }
        library.shapes.push_back(std::move(shape));
    }
    // Has to wait until the loop is done: a record in the old layout may refer by number to a
    // shape that comes later in the file.
    FixUpShapeRecords(library, version);
    if (in.error == kResultNoSpace || in.error == kResultBadFormat) {
        // A file cut short (or a length no writer makes) says where, not the
        // stream's code for a full disk; the loader then drops the library.
        if (report) Reporter().Report(Message(kMsgShapeFileEnds).Args(path, shapeIndex + 1, count));
        return report ? kResultShown : in.error;
    }
    return in.error;
}

int ReadShapeLibrary(ShapeLibrary& library, const std::string& path, bool report) {
    library.shapes.clear();
    library.oldIndex.clear();
    library.writable = shl_Writable(path);
    // Taken before the bytes are read, so a change made to the file during or after reading shows
    // up as a different time at the next save.
    library.timeStamp = GetFileModTime(path.c_str());
    FILE* in = nullptr;
    if (const int code = OpenInputFile(path.c_str(), &in)) {
        SetPendingText(path.c_str());
        return code == kResultNoSuchFile ? kResultFileNotFound : code == kResultPermission ? kResultCannotAccess : code;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before the stream is closed.
    const bool failed = ferror(in) != 0;
    fclose(in);
    if (failed) return kResultReadError;
    // The layout is chosen by the file name alone: anything not ending in .shp, in either case, is
    // parsed as the old layout.
    return ParseShapeLibrary(library, bytes, !shl_EndsWithShp(path), report, path.c_str());
}

// Re-encodes each drawing record by record into a new buffer. Texts get a face name where their
// version had none and a fresh face number, references in earlier forms become root records that
// name their shape, and the rest is copied unchanged. oldIndex must be filled beforehand if the
// file had the old layout.
void FixUpShapeRecords(ShapeLibrary& library, int versionRead) {
    for (auto& shape : library.shapes) {
        if (shape->blob.empty()) continue;
        shl_Writer out;
        ShapeRecordReader reader(shape->blob);
        ShapeRecord record;
        int written = 0;
        // Holds the place of the record count, which is patched in once the number written is
        // known.
        out.Short(0);
        while (reader.Next(record)) {
            int kind = record.kind;
            std::vector<uint8_t> payload(record.payload, record.payload + record.size);
            if (kind == kShapeText) {
                // Texts from before version 10 have no face name field, so one is inserted at its
                // offset and the bytes behind it move up. At most kTextFaceSize - 1 characters are
                // copied, which leaves a terminating zero.
                if (versionRead < 10 && payload.size() >= size_t(kTextFaceOffset)) {
                    std::vector<uint8_t> face(kTextFaceSize, 0);
                    const std::string name = FontFaceName(0);
                    memcpy(face.data(), name.data(), std::min<size_t>(name.size(), kTextFaceSize - 1));
                    payload.insert(payload.begin() + kTextFaceOffset, face.begin(), face.end());
                }
                if (payload.size() >= size_t(kTextStringOffset)) {
                    const std::string face =
                        PayloadText(payload.data(), static_cast<int32_t>(payload.size()), kTextFaceOffset, kTextFaceSize);
                    // The number in the file is replaced by the one the current font table gives
                    // for the stored name, so text keeps its face whatever the number was when it
                    // was saved.
                    PutShort(payload.data(), 18, static_cast<int16_t>(FindOrAddFontFace(face.c_str())));
                }
            } else if (kind >= 0) {
                // References have two earlier forms. In the 12-byte one the record's kind is
                // itself the shape's number: kind 5 means slot 5 of oldIndex. The 32-byte one
                // carries the name at offset 10. Payloads of other sizes pass through untouched.
                const bool oldForm = payload.size() == 12 && !library.oldIndex.empty();
                if (oldForm || payload.size() == 32) {
                    std::string name;
                    if (oldForm) {
                        // A number outside the index, or one whose slot is empty, leaves the name
                        // empty; the record is still kept as a root record.
                        if (size_t(kind) < library.oldIndex.size() && library.oldIndex[size_t(kind)])
                            name = library.oldIndex[size_t(kind)]->name;
                    } else {
                        name = PayloadText(payload.data(), 32, 10, 17);
                    }
                    std::vector<uint8_t> root(kRootPayloadSize, 0);
                    // The first ten bytes mean the same in both earlier forms and in the root
                    // payload, so they are carried over as they are.
                    memcpy(root.data(), payload.data(), 10);
                    root[10] = root[11] = 0;
                    if (name.size() > kShapeNameMax) name.resize(kShapeNameMax);
                    memcpy(root.data() + kRootNameOffset, name.data(), name.size());
                    payload = std::move(root);
                    kind = kShapeRoot;
                }
            }
            out.Record(kind, record.flags, payload);
            ++written;
        }
        PutShort(out.out.data(), 0, static_cast<int16_t>(written));
        // Records past the last whole one are not carried over.
        if (written == 0 && reader.Count() <= 0 && shape->blob.size() >= 2) {
            out.out.assign(shape->blob.begin(), shape->blob.begin() + 2);
        }
        shape->blob = std::move(out.out);
    }
    // Comes last because ResolveRootLinks looks for root records, and the earlier forms have only
    // just been turned into them.
    library.ResolveRootLinks();
}

// ---- writing -------------------------------------------------------------------------

namespace {

std::vector<uint8_t> shl_OldBlob(const Shape& shape, int version) {
    shl_Writer out;
    ShapeRecordReader reader(shape.blob);
    ShapeRecord record;
    out.Short(static_cast<int16_t>(std::max(reader.Count(), 0)));
    int written = 0;
    while (reader.Next(record)) {
        int kind = record.kind;
        std::vector<uint8_t> payload(record.payload, record.payload + record.size);
        // A range test on the kind numbers: it relies on kShapeMotor being the lowest of these
        // kinds and kShapeSpstSwitch the highest. Such objects are written to older versions as
        // plain rectangles.
        if (kind <= kShapeSpstSwitch && kind >= kShapeMotor) kind = kShapeRectangle;
        if (version == 10 && kind >= 0) {
            // Builds the 32-byte reference that FixUpShapeRecords reads back: ten shared bytes,
            // then the name at offset 10. Cut to 16 characters, the name ends at byte 25 at the
            // latest, so byte 26 stays zero as its terminator.
            std::vector<uint8_t> old(32, 0);
            if (!payload.empty()) memcpy(old.data(), payload.data(), std::min<size_t>(10, payload.size()));
            std::string name = PayloadText(payload.data(), record.size, kRootNameOffset, kRootNameSize);
            if (name.size() > 16) name.resize(16);
            memcpy(old.data() + 10, name.data(), name.size());
            PutLong(old.data(), 28, static_cast<int32_t>(0xBBBBBBBBu));
            payload = std::move(old);
        }
        out.Record(kind, record.flags, payload);
        ++written;
    }
    if (!out.out.empty()) PutShort(out.out.data(), 0, static_cast<int16_t>(written));
    // A shape without a drawing is stored with size 0, not as a two-byte drawing that counts no
    // records.
    if (shape.blob.empty()) out.out.clear();
    return out.out;
}

}  // namespace

// The counterpart of ParseShapeLibrary for the layout with a signature. The version decides the
// form of the names (length-prefixed from 11 on) and of the drawings (stored as they are from 12
// on, converted by shl_OldBlob below that).
std::vector<uint8_t> ShapeLibraryBytes(const ShapeLibrary& library, int version) {
    shl_Writer out;
    uint8_t header[kBinaryHeaderSize] = {};
    memcpy(header, "SHP", 4);
    PutLong(header, 4, version);
    memcpy(header + 8, kBinaryProgramName, std::min<size_t>(strlen(kBinaryProgramName), 12));
    out.Bytes(header, sizeof header);
    out.Long(static_cast<int32_t>(library.shapes.size()));
    for (const auto& shape : library.shapes) {
        if (version >= 11) {
            // The length field is a signed 16-bit number and the reader refuses negative lengths,
            // hence the cap at INT16_MAX.
            const size_t length = std::min<size_t>(shape->name.size(), INT16_MAX);
            out.Short(static_cast<int16_t>(length));
            out.Bytes(shape->name.data(), length);
        } else {
            uint8_t field[16] = {};
            memcpy(field, shape->name.data(), std::min<size_t>(shape->name.size(), 16));
            out.Bytes(field, 16);
        }
        out.Long(shape->rect.left);
        out.Long(shape->rect.top);
        out.Long(shape->rect.right);
        out.Long(shape->rect.bottom);
        if (version >= 12) {
            out.Long(shape->BlobSize());
            out.Bytes(shape->blob.data(), shape->blob.size());
        } else {
            const std::vector<uint8_t> blob = shl_OldBlob(*shape, version);
            out.Long(static_cast<int32_t>(blob.size()));
            out.Bytes(blob.data(), blob.size());
        }
    }
    // A member of a local object is not moved by a plain return; without std::move the whole file
    // image would be copied.
    return std::move(out.out);
}

// Zero means that no error occurred, not that a file was written: it is also the answer for a
// library that is not writable and when the user declines to overwrite.
int WriteShapeLibrary(ShapeLibrary& library, int version) {
    if (!library.writable) return 0;
    // The question is asked only for the current version, with a known load time and a file on
    // disk whose time differs. A timeStamp of 0 skips it, which ConvertOldShapeLibrary relies on.
    if (version == kShapeFileVersion && library.timeStamp != 0) {
        const time_t onDisk = GetFileModTime(library.path.c_str());
        if (onDisk != 0 && onDisk != library.timeStamp &&
            Reporter().Report(Message(kMsgShapeFileChanged).Args(library.path).Style(kYesNoQuestion)) != kAnswerYes)
            return 0;
    }
    const std::vector<uint8_t> bytes = ShapeLibraryBytes(library, version);
    const int code = ReplaceFileContents(
        library.path.c_str(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (code) {
        Reporter().Report(Message(code).Args(library.path));
        return kResultShown;
    }
    // Taken again so that the next save does not mistake this write for a change made by someone
    // else.
    if (version == kShapeFileVersion) library.timeStamp = GetFileModTime(library.path.c_str());
    return 0;
}

// ---- the placeholder ------------------------------------------------------------------

Shape* ShapeNotFound() {
    // Built on the first call and kept until the program ends. It belongs to no library, so
    // pointers to it stay valid when libraries are removed.
    static Shape placeholder = shl_MakePlaceholder();
    return &placeholder;
}

// ---- the list ---------------------------------------------------------------------------

ShapeLibrary* ShapeLibraryList::At(int index) const {
    return index >= 0 && index < Count() ? libraries_[size_t(index)].get() : nullptr;
}

int ShapeLibraryList::FindShapeLibraryByPath(const std::string& path) const {
    for (int i = 0; i < Count(); ++i)
        if (!libraries_[size_t(i)]->path.empty() && shl_EqualNoCase(libraries_[size_t(i)]->path, path)) return i;
    return -1;
}

// Only registers the path and reads nothing. A path already in the list, compared without regard
// to case, gives its existing index, so a following load refreshes that library in place.
int ShapeLibraryList::AddShapeLibrary(const std::string& path) {
    const int existing = FindShapeLibraryByPath(path);
    if (existing >= 0) return existing;
    auto library = std::make_unique<ShapeLibrary>();
    library->path = path;
    library->writable = shl_Writable(path);
    libraries_.push_back(std::move(library));
    return Count() - 1;
}

void ShapeLibraryList::RemoveShapeLibrary(int index) {
    ShapeLibrary* library = At(index);
    if (!library) return;
    // Users have to let go before the erase, which destroys the shapes they point at. The erase
    // also moves every later library down by one index.
    if (users_)
        for (const auto& shape : library->shapes) users_->UnlinkShape(shape.get());
    libraries_.erase(libraries_.begin() + index);
}

int ShapeLibraryList::LoadShapeLibrary(int index, bool report) {
    ShapeLibrary* library = At(index);
    if (!library) return kResultMissingParam;
    // ReadShapeLibrary clears the shapes, so users are unlinked first. Linking them again is left
    // to the caller, which may have more libraries to load or convert.
    if (users_)
        for (const auto& shape : library->shapes) users_->UnlinkShape(shape.get());
    const int code = ReadShapeLibrary(*library, library->path, report);
    // Files of the old layout are never written back under their own name.
    if (!shl_EndsWithShp(library->path)) library->writable = false;
    return code;
}

int ShapeLibraryList::LoadAllShapeLibraries(const std::string& fallback) {
    bool fallbackFailed = false;
    // There is no increment in the loop head: removing library i puts the next one at the same
    // index, so i advances only past a library that stays.
    for (int i = 0; i < Count();) {
        // A copy, because the path is still needed for the message after RemoveShapeLibrary has
        // destroyed the library.
        const std::string path = At(i)->path;
        int code = LoadShapeLibrary(i, true);
        if (code == 0) {
            // A refused conversion has removed the library already.
            if (ConvertOldShapeLibrary(i) == 0) ++i;
            continue;
        }
        fallbackFailed = fallbackFailed || shl_EqualNoCase(path, fallback);
        RemoveShapeLibrary(i);
        if (code != kResultShown) Reporter().Report(Message(code).Args(path));
    }
    // A fallback that has just failed is not tried (and reported) twice.
    if (Count() == 0 && !fallback.empty() && !fallbackFailed) {
        const int index = AddShapeLibrary(fallback);
        const int code = LoadShapeLibrary(index, true);
        if (code) {
            RemoveShapeLibrary(index);
            if (code != kResultShown) Reporter().Report(Message(code).Args(fallback));
            return kResultShown;
        }
        if (ConvertOldShapeLibrary(index)) return kResultShown;
    }
    // Done once, after the loading and removing are over, so users are matched against the final
    // list.
    if (users_) users_->RelinkShapes();
    return Count() > 0 ? 0 : kResultShown;
}

// Zero means that the library is usable at this index, converted or with nothing to convert. After
// a refusal it has been removed from the list, so the caller must not use the index again.
int ShapeLibraryList::ConvertOldShapeLibrary(int index) {
    ShapeLibrary* library = At(index);
    if (!library) return kResultMissingParam;
    if (library->version >= 12) return 0;
    auto refuse = [&] {
        RemoveShapeLibrary(index);
        return kResultShown;
    };
    if (Reporter().Report(Message(kMsgOldShapeFile).Args(library->path).Style(kOkCancelWarning)) != kAnswerOk)
        return refuse();
    char base[kPathSize] = "";
    GetBaseName(base, library->path.c_str());
    char proposed[kPathSize] = "";
    MakeUserPath(proposed, (std::string(base) + ".SHP").c_str());
    const char* title = nullptr;
    std::string chosen;
    // Asks until the path belongs to no other loaded library; the library's own path is accepted.
    // The title is null the first time and on a repeat says why the question returns.
    for (;;) {
        if (!chooser_ || !chooser_->ChooseSavePath(proposed, title, chosen) || chosen.empty()) return refuse();
        // Two libraries on one file would overwrite each other's shapes.
        const int owner = FindShapeLibraryByPath(chosen);
        if (owner < 0 || owner == index) break;
        title = kShapeAlreadyLoadedTitle;
    }
    // The stamp belongs to the file that was loaded, not to the chosen one; zero keeps
    // WriteShapeLibrary from comparing the two. The writable flag must be renewed as well, since
    // loading an old layout turned it off and the write would return without doing anything.
    library->timeStamp = 0;
    library->path = chosen;
    library->writable = shl_Writable(chosen);
    // Whatever became of the write, the shapes are loaded and in use.
    WriteShapeLibrary(*library, kShapeFileVersion);
    return 0;
}

// Both a failed read and a refused conversion give -1, with the library removed; readFailed tells
// them apart. Errors not yet shown are reported here, so callers need not do so.
int ShapeLibraryList::LoadAndConvert(int index, bool& readFailed) {
    const int code = LoadShapeLibrary(index, true);
    readFailed = code != 0;
    if (code) {
        const std::string path = At(index) ? At(index)->path : std::string();
        RemoveShapeLibrary(index);
        if (code != kResultShown) Reporter().Report(Message(code).Args(path));
        return -1;
    }
    if (ConvertOldShapeLibrary(index)) return -1;
    if (users_) users_->RelinkShapes();
    return index;
}

int ShapeLibraryList::OpenShapeLibraryForComponents(const std::string& componentPath) {
    char companion[kPathSize] = "";
    if (CompanionShapeLibraryName(componentPath.c_str(), companion, sizeof companion) == 0 && companion[0]) {
        // A companion that is not there is no error: the user is asked instead.
        struct stat info;
        bool readFailed = true;
        if (stat(companion, &info) == 0) {
            const int index = LoadAndConvert(AddShapeLibrary(companion), readFailed);
            // A companion that could be read settles the matter, even when its conversion was
            // refused and index is -1. The user is asked for a file only when the companion is
            // absent or could not be read.
            if (!readFailed) return index;
        }
    }
    std::string chosen;
    if (!chooser_ || !chooser_->ChooseOpenPath(ProgramDirectory(), chosen) || chosen.empty()) return -1;
    bool readFailed = false;
    return LoadAndConvert(AddShapeLibrary(chosen), readFailed);
}

Shape* ShapeLibraryList::FindShapeInAllLibraries(const char* name) const {
    if (!name) return nullptr;
    if (shl_EqualNoCase(name, "AUTOMACRO")) return AutoMacroShape();
    if (shl_EqualNoCase(name, kShapeNotFoundName)) return ShapeNotFound();
    // Libraries are searched in list order, so a shape in an earlier library hides one of the same
    // name in a later one.
    for (const auto& library : libraries_)
        if (Shape* shape = library->FindOwnShape(name)) return shape;
    return nullptr;
}

Shape* ShapeLibraryList::FindShapeByAlias(const char* name) const {
    if (!name) return nullptr;
    for (const auto& library : libraries_)
        for (const auto& shape : library->shapes)
            if (shape->hasAlias && shl_EqualNoCase(shape->alias, name)) return shape.get();
    return nullptr;
}

void ShapeLibraryList::ClearShapeAliases() {
    for (const auto& library : libraries_)
        for (const auto& shape : library->shapes) {
            shape->alias.clear();
            shape->hasAlias = false;
        }
}

void ShapeLibraryList::ClearShapeUsedMarks() {
    for (const auto& library : libraries_)
        for (const auto& shape : library->shapes) shape->used = 0;
}

// Goes through RemoveShapeLibrary so that users are unlinked from every shape, and works from the
// end so that no remaining library has to move.
void ShapeLibraryList::FreeAll() {
    while (Count() > 0) RemoveShapeLibrary(Count() - 1);
}

ShapeLibraryList& ShapeLibraries() {
    // Created on first use, so code that runs during static initialisation can already call this.
    static ShapeLibraryList list;
    return list;
}

Shape* FindShapeInAllLibraries(const char* name) { return ShapeLibraries().FindShapeInAllLibraries(name); }

std::string StandardShapeLibraryPath() {
    char path[kPathSize] = {};
    FindShippedLibraryFile(path, "Standard.shp");
    return path;
}

void RegisterShapeMessages() {
    RegisterMessages(shl_Messages, static_cast<int>(std::size(shl_Messages)));
}
