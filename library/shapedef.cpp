/*
 * Turns shapes into key=value lines for a circuit file's shapedef sections and builds shapes from
 * such lines. Writing marks the shapes that components link to, sends each marked one through
 * ShapeDefText, then adds kept section texts whose names were not written. Reading splits a
 * section into lines, builds a ShapeObjectList and adds the shape to the import library when no
 * library knows its name. The library index travels in file.shapeLibrary from section to section;
 * after the read an observer completes included shapes, saves the library and relinks its users.
 * InstallShapeDefSections hooks both parts in and runs first.
 */
#include "library/shapedef.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/paths.h"
#include "core/textfile.h"
#include "document/cfsections.h"
#include "document/cirdoc.h"
#include "document/circuitfile.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "library/shapelib.h"

namespace {

// Reading cuts a name to this length, so names that differ only after character 49 become the same
// name.
constexpr int kShapeDefNameMax = 49;
constexpr size_t kTextLineMax = 299;

bool sd_EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A carriage return comes off the end only, which rids lines with Windows line ends of theirs.
// Text made of blanks gives an empty string.
std::string sd_Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
    return std::string(text.substr(b, e - b));
}

std::string sd_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A value's text with its line breaks as the one-line form of the file.
std::string sd_OneLine(std::string_view text) {
    std::string out;
    // A "\r\n" pair becomes one byte, since the "\n" is dropped; sd_Fields::Quoted turns that byte
    // back into the pair.
    for (char c : text) {
        if (c == '\r')
            out += char(kValueLineBreak);
        else if (c != '\n')
            out += c;
    }
    return out;
}

// The position in this table is the pin type stored in a block payload, 0 to 4, so the order is
// part of the data.
const char* const sd_PinTypeNames[] = {"None", "Clock", "Inv", "InvClock", "Line"};

// The fields of a comma-separated value; a leading quoted field is taken whole
// (byte 254 inside it stands for a line break).
class sd_Fields {
public:
    // Holds a view, so the string behind it must outlive this object. Calls must follow the order
    // of the fields, as each one moves pos_ past what it returns.
    explicit sd_Fields(std::string_view value) : text_(value) {}
    // For "AND2",16,24,3 this returns AND2 and leaves pos_ behind the comma, so three Int calls
    // then give 16, 24 and 3. Commas inside the quotes belong to the text, and a missing closing
    // quote makes the field run to the end.
    std::string Quoted() {
        SkipBlanks();
        std::string out;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            while (pos_ < text_.size() && text_[pos_] != '"') {
                const char c = text_[pos_++];
                if (static_cast<unsigned char>(c) == kValueLineBreak)
                    out += "\r\n";
                else
                    out += c;
            }
            if (pos_ < text_.size()) ++pos_;
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
            return out;
        }
        return Field();
    }
    std::string Field() {
        SkipBlanks();
        const size_t comma = text_.find(',', pos_);
        const size_t end = comma == std::string_view::npos ? text_.size() : comma;
        std::string out = sd_Trim(text_.substr(pos_, end - pos_));
        // After the last field pos_ rests at the end of the text, so further calls return empty
        // strings.
        pos_ = comma == std::string_view::npos ? text_.size() : comma + 1;
        return out;
    }
    // Empty and non-numeric fields give 0, which is also what missing trailing fields become.
    // Values beyond 32 bits stop at the nearest limit: 3000000000 becomes 2147483647.
    int32_t Int() {
        const std::string field = Field();
        errno = 0;
        long long v = strtoll(field.c_str(), nullptr, 10);
        return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

struct sd_Line {
    std::string key;  // upper case
    std::string value;
};

// Splits each line at its first "=", so a value may hold more of them. A line without one becomes
// a key with an empty value, and a line with a blank key is dropped. The order is kept, because
// point and pin lines belong to the line before them.
std::vector<sd_Line> sd_SplitLines(const std::string& text, int32_t version) {
    std::vector<sd_Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        sd_Line entry;
        entry.key = sd_Trim(line.substr(0, eq));
        entry.value = eq == std::string_view::npos ? std::string() : sd_Trim(line.substr(eq + 1));
        if (entry.key.empty()) continue;
        // FixAnimatedSwitchName works in place on a char array, so the text passes through a
        // zeroed 64-byte buffer. Text of 64 characters or more skips it, which keeps room for the
        // closing zero.
        if (version == kCirVersion800) {
            char buffer[64] = {};
            if (entry.key.size() < sizeof buffer) {
                memcpy(buffer, entry.key.data(), entry.key.size());
                FixAnimatedSwitchName(buffer);
                entry.key = buffer;
            }
            if (sd_EqualNoCase(entry.key, "NAME") && entry.value.size() < sizeof buffer) {
                memset(buffer, 0, sizeof buffer);
                memcpy(buffer, entry.value.data(), entry.value.size());
                FixAnimatedSwitchName(buffer);
                entry.value = buffer;
            }
        }
        entry.key = sd_Upper(entry.key);
        lines.push_back(std::move(entry));
    }
    return lines;
}

std::string sd_ImportPath() {
    char path[kPathSize] = {};
    MakeUserPath(path, "import.shp");
    return path;
}

bool sd_FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Leaves libraryIndex negative when the file does not exist; AddShapeToImportLibrary then adds the
// library itself. An existing file is loaded before a shape is added, so that the write after the
// read does not drop its stored shapes.
void sd_OpenImportLibrary(ShapeImportState& state) {
    ShapeLibraryList& list = *state.libraries;
    if (list.FindShapeLibraryByPath(state.importPath) >= 0) return;
    if (!sd_FileExists(state.importPath)) return;
    state.libraryIndex = list.AddShapeLibrary(state.importPath);
    if (state.libraryIndex >= 0) list.LoadShapeLibrary(state.libraryIndex, false);
}

// The two marker shapes are told by address, so a library shape that merely looks like one still
// counts as real.
bool sd_IsRealShape(const Shape* shape) { return shape && shape != AutoMacroShape() && shape != ShapeNotFound(); }

}  // namespace

// ---- writing ---------------------------------------------------------------------------

std::string ShapeDefText(const Shape& shape) {
    std::string out = "Name=" + sd_OneLine(shape.name) + "\n";
    char line[512];
    ShapeRecordReader reader(shape.blob);
    ShapeRecord r;
    size_t root = 0;
    auto L = [&](int offset) { return PayloadLong(r.payload, r.size, offset); };
    while (reader.Next(r)) {
        if (IsRectangleKind(r.kind)) {
            if (r.size < kRectPayloadSize) continue;
            const bool solid = (r.flags & kRecordSolid) &&
                               (r.kind == kShapeRectangle || r.kind == kShapeEllipse || r.kind == kShapeDiamond);
            snprintf(line, sizeof line, "%s=%d,%d,%d,%d%s\n", ShapeKindName(r.kind), L(0), L(4), L(8), L(12),
                     solid ? ",SOLID" : "");
            out += line;
            continue;
        }
        switch (r.kind) {
            case kShapeRoot: {
                Shape* link = root < shape.rootLinks.size() ? shape.rootLinks[root] : nullptr;
                // Advances for each Root record, written or not, because rootLinks runs parallel
                // to them; otherwise a dropped record would pair the later ones with the wrong
                // links.
                ++root;
                if (!link || r.size < kRootPayloadSize) break;
                const std::string name = PayloadText(r.payload, r.size, kRootNameOffset, kRootNameSize);
                snprintf(line, sizeof line, "Root=\"%s\",%d,%d,%d\n", name.c_str(), L(0), L(4),
                         PayloadShort(r.payload, r.size, 8));
                out += line;
                break;
            }
            case kShapePolyClosed:
            case kShapePolyOpen: {
                const int n = PayloadShort(r.payload, r.size, 0);
                // The stored count is checked against the record's length before a point is read:
                // 3 points need 20 + 24 = 44 bytes.
                if (n < 0 || 20 + 8LL * n > r.size) break;
                const bool solid = r.kind == kShapePolyClosed && (r.flags & kRecordSolid);
                snprintf(line, sizeof line, "%s=%d %s\n", r.kind == kShapePolyClosed ? "PolyClosed" : "PolyOpen", n,
                         solid ? ",Solid" : "");
                out += line;
                for (int i = 0; i < n; ++i) {
                    snprintf(line, sizeof line, "PolyLine=%d,%d\n", L(20 + 8 * i), L(24 + 8 * i));
                    out += line;
                }
                break;
            }
            case kShapeText: {
                if (r.size < kTextStringOffset + 1) break;
                // Line breaks must take their one-byte form, or the value would spread over
                // several lines of the section.
                const std::string text = sd_OneLine(PayloadText(r.payload, r.size, kTextStringOffset, r.size));
                const std::string face = PayloadText(r.payload, r.size, kTextFaceOffset, kTextFaceSize);
                char tail[200];
                // The face goes out by name and its index at offset 18 is left out, because the
                // reader gets an index for the name from FindOrAddFontFace.
                snprintf(tail, sizeof tail, "\",%d,%d,%d,%d , %d,%d,\"%s\"", L(0), L(4), L(8), L(12),
                         PayloadShort(r.payload, r.size, 16), r.payload[20], face.c_str());
                std::string value = "\"" + text + tail;
                if (value.size() > kTextLineMax) value.resize(kTextLineMax);
                out += "Text=" + value + "\n";
                break;
            }
            case kShapeBlock: {
                const int n = PayloadShort(r.payload, r.size, 0);
                if (n < 0 || 20 + 12LL * n > r.size) break;
                // The short at offset 2 and the count stand last although they come first in the
                // payload; ReadShapeDefLines expects the six numbers in this order.
                snprintf(line, sizeof line, "Block=%d,%d,%d,%d,%d,%d\n", L(4), L(8), L(12), L(16),
                         PayloadShort(r.payload, r.size, 2), n);
                out += line;
                for (int i = 0; i < n; ++i) {
                    const int type = PayloadShort(r.payload, r.size, 20 + 12 * i);
                    snprintf(line, sizeof line, "BlockLine=\"%s\",%d,%d\n",
                             type >= 0 && type <= 4 ? sd_PinTypeNames[type] : "", L(20 + 12 * i + 4),
                             L(20 + 12 * i + 8));
                    out += line;
                }
                break;
            }
            case kShapeArc:
                if (r.size < kArcPayloadSize) break;
                snprintf(line, sizeof line, "Arc=%d,%d,%d,%d , %d,%d,%d,%d\n", L(0), L(4), L(8), L(12), L(16), L(20),
                         L(24), L(28));
                out += line;
                break;
            default:
                break;
        }
    }
    return out;
}

int WriteShapeDef(SectionFile& file, const Shape& shape) {
    file.WriteSectionHeader("shapedef");
    return file.PutText(ShapeDefText(shape).c_str());
}

// ---- reading ---------------------------------------------------------------------------

void ReadShapeDefLines(const std::string& text, int32_t version, ShapeObjectList& list, std::string& name) {
    // Emptied first, so that a section without a Name line does not keep the name of an earlier
    // one.
    list.clear();
    name.clear();
    const std::vector<sd_Line> lines = sd_SplitLines(text, version);
    for (size_t i = 0; i < lines.size(); ++i) {
        const sd_Line& line = lines[i];
        sd_Fields fields(line.value);
        if (line.key == "NAME") {
            name = line.value.substr(0, kShapeDefNameMax);
            continue;
        }
        if (line.key == "ROOT") {
            std::vector<uint8_t> payload(kRootPayloadSize, 0);
            std::string target = fields.Quoted();
            if (target.size() > kShapeNameMax) target.resize(kShapeNameMax);
            memcpy(payload.data() + kRootNameOffset, target.data(), target.size());
            PutLong(payload.data(), 0, fields.Int());
            PutLong(payload.data(), 4, fields.Int());
            // The mask keeps the value in 0 to 7 whatever the file holds; 9 becomes 1.
            PutShort(payload.data(), 8, static_cast<int16_t>(fields.Int() & 7));
            // No link can be given yet, as the named shape may come in a later section;
            // ResolveRootLinks sets the links once ImportIncludedShapes has walked the library.
            AddShapeObject(list, payload.data(), kRootPayloadSize, 0, 0, kShapeRoot, 0, kAddRootWithoutLink, nullptr);
            continue;
        }
        if (line.key == "POLYCLOSED" || line.key == "POLYOPEN") {
            // "n ,Solid": the count and the next field share the comma list.
            const std::string head = fields.Field();
            // The count is limited before it sizes the payload, so a wild number cannot ask for a
            // huge one: 4000 points take 32028 bytes.
            const int32_t n = static_cast<int32_t>(std::clamp(strtol(head.c_str(), nullptr, 10), 0L, 4000L));
            const std::string second = fields.Field();
            const int flags = sd_EqualNoCase(second, "SOLID") ? kRecordSolid : 0;
            std::vector<uint8_t> payload(size_t(8) * size_t(n) + 28, 0);
            PutShort(payload.data(), 0, static_cast<int16_t>(n));
            int got = 0;
            // Advances the outer index too, so that the points are not looked at again as keys of
            // their own.
            while (got < n && i + 1 < lines.size()) {
                ++i;
                if (lines[i].key != "POLYLINE") break;  // the line that ends the points is dropped
                sd_Fields point(lines[i].value);
                PutLong(payload.data(), 20 + 8 * got, point.Int());
                PutLong(payload.data(), 24 + 8 * got, point.Int());
                ++got;
            }
            PolygonBounds(payload);
            // line still refers to the header line, although i has moved on through the points.
            AddShapeObject(list, payload.data(), static_cast<int32_t>(payload.size()), 0, 0,
                           line.key == "POLYCLOSED" ? kShapePolyClosed : kShapePolyOpen, flags, 0, nullptr);
            continue;
        }
        const int kind = ShapeKindByName(line.key);
        if (kind == 0) continue;
        if (kind == kShapeBlock) {
            int32_t box[4];
            for (int32_t& v : box) v = fields.Int();
            const int reserved = fields.Int();
            const int32_t n = std::clamp<int32_t>(fields.Int(), 0, 4000);
            if (n == 0) continue;
            std::vector<uint8_t> payload(size_t(24) * size_t(n) + 32, 0);
            PutShort(payload.data(), 0, static_cast<int16_t>(n));
            PutShort(payload.data(), 2, static_cast<int16_t>(reserved));
            for (int k = 0; k < 4; ++k) PutLong(payload.data(), 4 + 4 * k, box[k]);
            for (int pin = 0; pin < n && i + 1 < lines.size(); ++pin) {
                ++i;
                if (lines[i].key != "BLOCKLINE") break;
                sd_Fields entry(lines[i].value);
                const std::string type = entry.Quoted();
                for (int t = 0; t < 5; ++t)
                    if (sd_EqualNoCase(type, sd_PinTypeNames[t])) PutShort(payload.data(), 20 + 12 * pin, int16_t(t));
                PutLong(payload.data(), 20 + 12 * pin + 4, entry.Int());
                PutLong(payload.data(), 20 + 12 * pin + 8, entry.Int());
            }
            AddShapeObject(list, payload.data(), static_cast<int32_t>(payload.size()), 0, 0, kShapeBlock, 0, 0,
                           nullptr);
            continue;
        }
        if (kind == kShapeText) {
            // Taken first because the payload is sized by the body after its line breaks have
            // grown back to two characters each.
            const std::string body = fields.Quoted();
            std::vector<uint8_t> payload(body.size() + 57, 0);
            memcpy(payload.data() + kTextStringOffset, body.data(), body.size());
            for (int k = 0; k < 4; ++k) PutLong(payload.data(), 4 * k, fields.Int());
            PutShort(payload.data(), 16, static_cast<int16_t>(fields.Int()));
            payload[20] = static_cast<uint8_t>(fields.Int());
            payload[21] = 0;
            std::string face = fields.Quoted();
            if (face.size() > kTextFaceSize - 1) face.resize(kTextFaceSize - 1);
            memcpy(payload.data() + kTextFaceOffset, face.data(), face.size());
            PutShort(payload.data(), 18, static_cast<int16_t>(FindOrAddFontFace(face.c_str())));
            AddShapeObject(list, payload.data(), static_cast<int32_t>(payload.size()), 0, 0, kShapeText, 0, 0,
                           nullptr);
            continue;
        }
        if (kind == kShapeArc) {
            std::vector<uint8_t> payload(kArcPayloadSize, 0);
            for (int k = 0; k < 8; ++k) PutLong(payload.data(), 4 * k, fields.Int());
            AddShapeObject(list, payload.data(), kArcPayloadSize, 0, 0, kShapeArc, 0, 0, nullptr);
            continue;
        }
        if (!IsRectangleKind(kind)) continue;
        std::vector<uint8_t> payload(kRectPayloadSize, 0);
        for (int k = 0; k < 4; ++k) PutLong(payload.data(), 4 * k, fields.Int());
        // Exact case here, where the polygons accept any: ShapeDefText writes capitals for boxes.
        const int flags = fields.Field() == "SOLID" ? kRecordSolid : 0;
        AddShapeObject(list, payload.data(), kRectPayloadSize, 0, 0, kind, flags, 0, nullptr);
    }
}

// Opens the import library at the first shape that is really missing and leaves its index in state
// for later calls. The list is emptied whether or not a shape was added.
Shape* AddShapeToImportLibrary(ShapeImportState& state, ShapeObjectList& list, const std::string& name) {
    ShapeLibraryList& libraries = *state.libraries;
    Shape* added = nullptr;
    if (!libraries.FindShapeInAllLibraries(name.c_str())) {
        if (state.libraryIndex < 0) sd_OpenImportLibrary(state);
        if (state.libraryIndex < 0) state.libraryIndex = libraries.AddShapeLibrary(state.importPath);
        if (ShapeLibrary* library = libraries.At(state.libraryIndex)) {
            added = library->AddShape(name);
            added->hasAlias = true;
            state.added.push_back(name);
            PackShapeObjects(*added, list, false);
        }
    }
    list.clear();
    return added;
}

void ImportIncludedShapes(ShapeImportState& state) {
    ShapeLibraryList& libraries = *state.libraries;
    ShapeLibrary* library = libraries.At(state.libraryIndex);
    if (!library) return;
    // Shapes copied in are appended and walked in turn, which takes in what
    // they include as well.
    for (size_t s = 0; s < library->shapes.size(); ++s) {
        // Shapes are held by pointer, so this reference stays good while AddShape lengthens the
        // vector; iterators would not, which is why the loop counts by index.
        std::vector<uint8_t>& blob = library->shapes[s]->blob;
        ShapeRecordReader reader(blob);
        ShapeRecord record;
        while (reader.Next(record)) {
            if (record.kind != kShapeRoot || record.size < kRootPayloadSize) continue;
            const std::string name = PayloadText(record.payload, record.size, kRootNameOffset, kRootNameSize);
            // Passing over names the library holds also ends the walk when two shapes include each
            // other.
            if (library->FindOwnShape(name)) continue;
            const Shape* renamed = nullptr;
            for (const auto& shape : library->shapes)
                if (shape->hasAlias && sd_EqualNoCase(shape->alias, name)) {
                    renamed = shape.get();
                    break;
                }
            if (renamed) {
                // The 8 bytes are the record's header. The name is replaced within its fixed-size
                // field, so the record keeps its length and the reader can go on.
                uint8_t* field = blob.data() + record.offset + 8 + kRootNameOffset;
                memset(field, 0, kRootNameSize);
                memcpy(field, renamed->name.data(), std::min(renamed->name.size(), kShapeNameMax));
                continue;
            }
            const Shape* found = libraries.FindShapeInAllLibraries(name.c_str());
            if (!sd_IsRealShape(found)) continue;
            const Shape& source = *found;
            Shape* copy = library->AddShape(source.name);
            copy->blob = source.blob;
            copy->rect = source.rect;
            copy->hasAlias = true;
            // The alias is the name by which other shapes refer to the source, so later references
            // can still be matched if the copy ends up with another name.
            copy->alias = source.hasAlias ? source.alias : source.name;
        }
    }
    library->ResolveRootLinks();
}

// ---- the circuit file's section --------------------------------------------------------

namespace {

// Version 0 keeps the renaming for version 800 out of this. A null text, or one without a Name
// line, gives an empty string.
std::string sd_KeptName(const char* text) {
    std::vector<sd_Line> lines = sd_SplitLines(text ? text : "", 0);
    for (const sd_Line& line : lines)
        if (line.key == "NAME") return line.value;
    return {};
}

// The used marks choose what is written: they are cleared, set from the document's components and
// read back library by library, so a shape goes out once however many components use it. Without a
// document nothing is written. Versions before 700 get no such sections and return 0.
int sd_Write(CircuitFile& file) {
    if (file.version < kCirVersion700) return 0;
    ShapeLibraryList& libraries = ShapeLibraries();
    libraries.ClearShapeUsedMarks();
    if (file.document) {
        for (PoolItem* item = file.document->objects.first; item; item = item->next) {
            auto* object = static_cast<SchematicObject*>(item);
            if (item->type == kPoolItemDead || !object->IsComponent() || !object->definition) continue;
            Shape* shape = object->definition->shapeLink;
            if (!sd_IsRealShape(shape) || shape->used) continue;
            MarkShapeUsed(shape);
        }
    }
    std::vector<std::string> written;
    for (int l = 0; l < libraries.Count(); ++l)
        for (const auto& shape : libraries.At(l)->shapes) {
            if (!shape->used) continue;
            WriteShapeDef(file, *shape);
            written.push_back(shape->name);
        }
    libraries.ClearShapeUsedMarks();
    // Shapes the circuit brought whose parts are not resolved here go back
    // as they came, so that opening and saving a circuit never drops them.
    if (file.document) {
        const int kept = CountKeptSections(file.document, kSecShapeDef);
        for (int k = 0; k < kept; ++k) {
            const char* text = GetKeptSectionText(file.document, kSecShapeDef, k);
            const std::string name = sd_KeptName(text);
            // Skips a kept text whose name went out above or came earlier among the kept ones, so
            // that the kept texts repeat no name.
            if (std::any_of(written.begin(), written.end(),
                            [&](const std::string& done) { return sd_EqualNoCase(done, name); }))
                continue;
            written.push_back(name);
            file.WriteSectionHeader("shapedef");
            file.PutText(text);
        }
    }
    return file.error;
}

// With a document, the raw text is stored there first, which lets sd_Write return it later; the
// text just stored is the last of its kind. Without one, the lines are gathered from the file.
// Both ways then share the parsing and the import.
int sd_Read(CircuitFile& file) {
    std::string text;
    if (file.document) {
        if (int code = KeepSectionTextOf(file, kSecShapeDef)) return code;
        const int kept = CountKeptSections(file.document, kSecShapeDef);
        const char* stored = kept > 0 ? GetKeptSectionText(file.document, kSecShapeDef, kept - 1) : nullptr;
        text = stored ? stored : "";
    } else {
        while (file.ReadLongEntry()) {
            text += file.lineBuffer ? sd_OneLine(file.lineBuffer) : std::string();
            text += '\n';
        }
        if (file.error) return file.error;
    }
    ShapeObjectList list;
    std::string name;
    ReadShapeDefLines(text, file.version, list, name);
    ShapeImportState state;
    state.libraries = &ShapeLibraries();
    state.importPath = sd_ImportPath();
    state.libraryIndex = file.shapeLibrary;
    if (AddShapeToImportLibrary(state, list, name)) {
        const int n = file.addedShapes.TokenCount();
        if (file.addedShapes.Grow(n + 2) == 0) file.addedShapes.SetEntry(n, name.c_str(), int(name.size()));
    }
    file.shapeLibrary = state.libraryIndex;
    return 0;
}

// Around every circuit read: aliases name only the shapes of this read, and
// what it imported is completed and written back to the import library.
class sd_ReadObserver final : public CircuitReadObserver {
public:
    void BeforeRead(CircuitFile& file) override {
        (void)file;
        ShapeLibraries().ClearShapeAliases();
    }
    void AfterRead(CircuitFile& file) override {
        ShapeLibraryList& libraries = ShapeLibraries();
        // The order matters: included shapes come in before the library is written, or the saved
        // file would lack them, and users are relinked last, when the shapes are final.
        if (ShapeLibrary* library = libraries.At(file.shapeLibrary)) {
            ShapeImportState state;
            state.libraries = &libraries;
            state.importPath = sd_ImportPath();
            state.libraryIndex = file.shapeLibrary;
            ImportIncludedShapes(state);
            WriteShapeLibrary(*library, kShapeFileVersion);
            FixUpShapeRecords(*library, kShapeFileVersion);
            if (ShapeUsers* users = libraries.Users()) users->RelinkShapes();
        }
        libraries.ClearShapeAliases();
    }
};

}  // namespace

int ShapeDefSectionIO(CircuitFile& file) { return file.IsWriting() ? sd_Write(file) : sd_Read(file); }

void InstallShapeDefSections() {
    SetCircuitSectionRoutine(kSecShapeDef, ShapeDefSectionIO);
    // Static, because the observer list is given its address and uses it long after this function
    // has returned.
    static sd_ReadObserver observer;
    AddCircuitReadObserver(&observer);
}
