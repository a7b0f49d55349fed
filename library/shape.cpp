/*
 * Converts component drawings between the packed byte block of a Shape and the editable list of
 * ShapeObject items. Unpacking walks the block with ShapeRecordReader and passes each record to
 * AddShapeObject, which checks the payload against its kind before reading its layout.
 * PackShapeObjects goes the other way, sizing the block first, then writing what PackPayload
 * returns and gathering the bounds. Rectangle kinds keep their coordinates in rect alone and roots
 * in separate fields; the other kinds hold them in the payload with rect beside it, so both must
 * change together, as Move does.
 */
#include "library/shape.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// clang-format off
const ShapeKindRow shape_Kinds[] = {
    {17561, "Select Mode", 0, ""},
    {17591, "Pan", 0, ""},
    {17570, "Rectangle Mode", kShapeRectangle, "Rectangle"},
    {17571, "Diamond Mode", kShapeDiamond, "Diamond"},
    {17569, "Ellipse Mode", kShapeEllipse, "Ellipse"},
    {17572, "Arc Mode", kShapeArc, "Arc"},
    {17592, "Block", kShapeBlock, "Block"},
    {17568, "Line Mode", kShapeLine, "Line"},
    {17588, "Closed Polygon", kShapePolyClosed, "POLY CLOSED"},
    {17589, "Open Polygon", kShapePolyOpen, "POLY OPEN"},
    {17590, "Included Shape", 0, "Root"},
    {17593, "Text", kShapeText, "Text"},
    {17594, "Seven Segment", kShapeSevenSegment, "Seven Segment"},
    {17595, "Digital LED", kShapeLed, "Led"},
    {17596, "Switch", kShapeSwitch, "Switch"},
    {17597, "SPST Switch", kShapeSpstSwitch, "Animated SPST Switch"},
    {17598, "SPDT Switch", kShapeSpdtSwitch, "Animated SPDT Switch"},
    {17599, "DPST Switch", kShapeDpstSwitch, "Animated DPST Switch"},
    {17600, "Traffic Light", kShapeTrafficLight, "Animated Traffic Light"},
    {17601, "Meter", kShapeMeter, "Animated Meter"},
    {17602, "Analog Bar", kShapeAnalogBar, "Animated Analog Bar"},
    {17603, "Relay", kShapeRelay, "Animated Relay"},
    {17604, "Analog LED", kShapeAnalogLed, "Animated Analog Led"},
    {17605, "Motor", kShapeMotor, "Animated Motor"},
    {17606, "Current Arrow", kShapeCurrent, "Current"},
};

// Row p, column c: the orientation drawn for an included shape turned c in a
// drawing turned p.
const int shape_Compose[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7},
    {1, 2, 3, 0, 7, 4, 5, 6},
    {2, 3, 0, 1, 6, 7, 4, 5},
    {3, 0, 1, 2, 5, 6, 7, 4},
    {4, 5, 6, 7, 0, 1, 2, 3},
    {5, 6, 7, 4, 3, 0, 1, 2},
    {6, 7, 4, 5, 2, 3, 0, 1},
    {7, 4, 5, 6, 1, 2, 3, 0},
};
// clang-format on

bool shape_EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter because tolower is undefined for negative values other
    // than EOF, which plain char can give for bytes above 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Each byte is widened to unsigned before its shift, so a set top bit never shifts into a signed
// int. The bytes E0 FF FF FF give -32.
int32_t shape_Get32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// Adds a 32-bit value to a payload field (coordinates wrap rather than overflow).
void shape_AddLong(std::vector<uint8_t>& payload, int offset, int32_t delta) {
    // A field that does not lie wholly inside the payload is left alone, so Move can run on a
    // short payload without writing past its end.
    if (offset < 0 || size_t(offset) + 4 > payload.size()) return;
    const uint32_t sum = uint32_t(shape_Get32(payload.data() + offset)) + uint32_t(delta);
    PutLong(payload.data(), offset, static_cast<int32_t>(sum));
}

// The sum is formed unsigned because signed overflow is undefined; INT32_MAX plus 1 becomes
// INT32_MIN.
int32_t shape_Add(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(b)); }

// The smallest payload a record of the kind needs to be read as its layout.
bool shape_PayloadFits(int kind, const uint8_t* payload, int32_t size) {
    if (size < 0 || (size > 0 && !payload)) return false;
    switch (kind) {
        case kShapeRoot:
            return size >= kRootPayloadSize;
        case kShapeArc:
            return size >= kArcPayloadSize;
        case kShapeText:
            // The fixed text fields end at byte 54, and at least one byte of the string must
            // follow, so 55 is the minimum.
            return size >= kTextStringOffset + 1;
        case kShapePolyClosed:
        case kShapePolyOpen: {
            if (size < 20) return false;
            const int n = PayloadShort(payload, size, 0);
            // The count and box take 20 bytes and each point 8, so three points need 44 bytes. A
            // negative count is refused before it can make the required size look small.
            return n >= 0 && 20 + 8LL * n <= size;
        }
        case kShapeBlock: {
            if (size < 20) return false;
            const int n = PayloadShort(payload, size, 0);
            // Pins take 12 bytes each after the same 20-byte head, so four pins need 68.
            return n >= 0 && 20 + 12LL * n <= size;
        }
        default:
            // Kinds without a known layout end here and are refused whatever their size.
            return IsRectangleKind(kind) && size >= kRectPayloadSize;
    }
}

}  // namespace

ShapeRect PayloadRect(const uint8_t* payload, int32_t size, int offset) {
    return ShapeRect{PayloadLong(payload, size, offset), PayloadLong(payload, size, offset + 4),
                     PayloadLong(payload, size, offset + 8), PayloadLong(payload, size, offset + 12)};
}

void UniteShapeRect(ShapeRect& into, const ShapeRect& r, bool first) {
    // A default rectangle is all zeros, so uniting with it would stretch the bounds to the origin;
    // the first member therefore replaces it.
    if (first) {
        into = r;
        return;
    }
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

const ShapeKindRow* ShapeKindRows(int* count) {
    if (count) *count = static_cast<int>(std::size(shape_Kinds));
    return shape_Kinds;
}

const char* ShapeKindName(int kind) {
    for (const ShapeKindRow& row : shape_Kinds)
        if (row.code == kind) return row.name;
    return "";
}

// Zero does not tell an unknown name from a known one: the "Root" row also has code 0, not
// kShapeRoot.
int ShapeKindByName(std::string_view name) {
    for (const ShapeKindRow& row : shape_Kinds)
        if (shape_EqualNoCase(row.name, name)) return row.code;
    return 0;
}

bool IsRectangleKind(int kind) {
    switch (kind) {
        case kShapeLine:
        case kShapeRectangle:
        case kShapeEllipse:
        case kShapeDiamond:
        case kShapeSevenSegment:
        case kShapeLed:
        case kShapeSwitch:
        case kShapeCurrent:
            return true;
        default:
            // The codes are negative, so this range runs downward from -26 to -34 and takes in
            // both ends.
            return kind <= kShapeSpstSwitch && kind >= kShapeMotor;
    }
}

// The turn comes first and the mirror second, and that order defines the numbering used by
// shape_Compose. Orientation 5 takes (3, 1) to (-1, 3) by the turn, then to (-1, -3) by the
// mirror.
void OrientPoint(int orientation, int32_t& x, int32_t& y) {
    const int32_t ox = x, oy = y;
    // Negating through unsigned lets INT32_MIN map to itself instead of overflowing.
    auto neg = [](int32_t v) { return static_cast<int32_t>(0u - uint32_t(v)); };
    switch (orientation & 3) {
        case 0: x = ox; y = oy; break;
        case 1: x = neg(oy); y = ox; break;
        case 2: x = neg(ox); y = neg(oy); break;
        default: x = oy; y = neg(ox); break;
    }
    if (orientation & 4) y = neg(y);
}

// The arguments cannot be exchanged: parent 1 with child 4 gives 7, while parent 4 with child 1
// gives 5. Masking keeps both indexes inside the table.
int ComposeOrientation(int parent, int child) { return shape_Compose[parent & 7][child & 7]; }

ShapeRect ShapeRect::Normalized() const {
    return ShapeRect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// ---- packed records ---------------------------------------------------------------

ShapeRecordReader::ShapeRecordReader(const std::vector<uint8_t>& blob) : blob_(blob) {
    // A blob shorter than two bytes leaves the count at 0, so Next ends at once, as it does for a
    // negative count. The reader holds only a reference, so the blob must outlive it.
    if (blob.size() >= 2) count_ = static_cast<int16_t>(blob[0] | blob[1] << 8);
}

bool ShapeRecordReader::Next(ShapeRecord& record) {
    if (index_ >= count_ || pos_ + 8 > blob_.size()) return false;
    const uint8_t* p = blob_.data() + pos_;
    const int32_t size = shape_Get32(p + 4);
    // The header test above guarantees that pos_ + 8 is within the blob, so this subtraction
    // cannot wrap. Comparing with the bytes left also avoids adding an untested size to the
    // position.
    if (size < 0 || size_t(size) > blob_.size() - pos_ - 8) return false;
    record.kind = static_cast<int16_t>(p[0] | p[1] << 8);
    record.flags = static_cast<int16_t>(p[2] | p[3] << 8);
    record.size = size;
    // The record points into the blob rather than owning a copy, so it becomes invalid when the
    // blob is resized or destroyed.
    record.payload = p + 8;
    record.offset = pos_;
    pos_ += 8 + size_t(size);
    ++index_;
    return true;
}

// A missing field reads as 0, indistinguishable from a stored 0; callers that care must check the
// size first, as shape_PayloadFits does.
int32_t PayloadLong(const uint8_t* payload, int32_t size, int offset) {
    if (!payload || offset < 0 || offset + 4 > size) return 0;
    return shape_Get32(payload + offset);
}

int16_t PayloadShort(const uint8_t* payload, int32_t size, int offset) {
    if (!payload || offset < 0 || offset + 2 > size) return 0;
    return static_cast<int16_t>(payload[offset] | payload[offset + 1] << 8);
}

// Unlike the readers, this has no size to check against; the caller must guarantee four writable
// bytes at the offset.
void PutLong(uint8_t* payload, int offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) payload[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutShort(uint8_t* payload, int offset, int16_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    payload[offset] = static_cast<uint8_t>(v);
    payload[offset + 1] = static_cast<uint8_t>(v >> 8);
}

std::string PayloadText(const uint8_t* payload, int32_t size, int offset, int field) {
    if (!payload || offset < 0 || offset >= size) return {};
    const int limit = std::min(field, size - offset);
    const auto* begin = reinterpret_cast<const char*>(payload + offset);
    // The text ends at the first zero byte, the end of the field or the end of the payload,
    // whichever comes first, so an unterminated field is still read within bounds.
    return std::string(begin, strnlen(begin, size_t(limit)));
}

// Fixed layouts ignore payloadSize; roots, texts, blocks and kinds -17 to -19 keep theirs, capped
// to fit the int32 size field. Both passes of PackShapeObjects rely on this result, and they must
// agree on it.
int ShapeRecordSize(int kind, size_t payloadSize) {
    if (IsRectangleKind(kind) || kind == -7 || kind == -8) return kRectPayloadSize;
    if (kind == kShapeArc || kind == -11) return kArcPayloadSize;
    if (kind == kShapeRoot || kind == kShapeText || kind == kShapeBlock || (kind <= -17 && kind >= -19))
        return static_cast<int>(std::min<size_t>(payloadSize, INT32_MAX));
    return 0;
}

int PointCount(int kind, const uint8_t* payload, int32_t size) {
    switch (kind) {
        case kShapeRoot:
            return 1;
        case kShapePolyClosed:
        case kShapePolyOpen:
        case kShapeBlock:
            // This is the stored count as it stands, so a damaged payload can yield a negative
            // number.
            return PayloadShort(payload, size, 0);
        case kShapeArc:
            return 4;
        default:
            return 2;
    }
}

// ---- objects -------------------------------------------------------------------------

std::vector<uint8_t> ShapeObject::PackPayload() const {
    if (IsRectangleKind(kind)) {
        std::vector<uint8_t> out(kRectPayloadSize);
        PutLong(out.data(), 0, rect.left);
        PutLong(out.data(), 4, rect.top);
        PutLong(out.data(), 8, rect.right);
        PutLong(out.data(), 12, rect.bottom);
        return out;
    }
    if (kind == kShapeRoot) {
        // The zero fill matters: it clears the bytes no field writes and terminates the name.
        std::vector<uint8_t> out(kRootPayloadSize, 0);
        PutLong(out.data(), 0, rect.left);
        PutLong(out.data(), 4, rect.top);
        PutShort(out.data(), 8, static_cast<int16_t>(orientation & 7));
        // The linked shape's current name wins, so a renamed shape is stored under its new name;
        // rootName preserves the reference while the link is unresolved.
        std::string name = link ? link->name : rootName;
        // Cutting at 51 characters leaves at least one zero in the 52-byte name field.
        if (name.size() > kShapeNameMax) name.resize(kShapeNameMax);
        memcpy(out.data() + kRootNameOffset, name.data(), name.size());
        return out;
    }
    return payload;
}

std::string ShapeObject::DisplayName() const {
    // Roots are handled apart because the kind table has no row with the code kShapeRoot.
    if (kind == kShapeRoot) return link ? link->name : std::string("Shape not Found");
    std::string name = ShapeKindName(kind);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

ShapeRect ShapeObject::BoxOf() const {
    // A block's rect may have been widened to its pins by BlockBounds, so the plain box is read
    // back from the payload.
    if (kind == kShapeBlock) return PayloadRect(payload.data(), static_cast<int32_t>(payload.size()), 4);
    return rect;
}

void ShapeObject::Move(int32_t dx, int32_t dy) {
    rect = ShapeRect{shape_Add(rect.left, dx), shape_Add(rect.top, dy), shape_Add(rect.right, dx),
                     shape_Add(rect.bottom, dy)};
    auto movePoint = [&](int offset) {
        shape_AddLong(payload, offset, dx);
        shape_AddLong(payload, offset + 4, dy);
    };
    // Rectangle kinds and roots are finished once rect has moved, as their payload is empty. The
    // cases below shift every stored coordinate by the same amount, or rect and payload would
    // drift apart.
    const int32_t size = static_cast<int32_t>(payload.size());
    switch (kind) {
        case kShapeText:
            movePoint(0);
            movePoint(8);
            break;
        case kShapeArc:
            for (int i = 0; i < 4; ++i) movePoint(8 * i);
            break;
        case kShapePolyClosed:
        case kShapePolyOpen: {
            // The two corners of the stored box move along with the points, which start at byte
            // 20.
            movePoint(4);
            movePoint(12);
            const int n = PayloadShort(payload.data(), size, 0);
            for (int i = 0; i < n; ++i) movePoint(20 + 8 * i);
            break;
        }
        case kShapeBlock: {
            movePoint(4);
            movePoint(12);
            const int n = PayloadShort(payload.data(), size, 0);
            // The first four bytes of a pin entry are not a coordinate and must stay unchanged; x
            // follows at +4 and y at +8. For pin 2, x is at byte 20 + 24 + 4 = 48.
            for (int i = 0; i < n; ++i) movePoint(20 + 12 * i + 4);
            break;
        }
        default:
            break;
    }
}

void PolygonBounds(std::vector<uint8_t>& payload) {
    const int32_t size = static_cast<int32_t>(payload.size());
    const int n = PayloadShort(payload.data(), size, 0);
    // With no points, or fewer bytes than the count calls for, the stored box is kept rather than
    // computed from zeros.
    if (n <= 0 || 20 + 8LL * n > size) return;
    ShapeRect box;
    for (int i = 0; i < n; ++i) {
        const int32_t x = PayloadLong(payload.data(), size, 20 + 8 * i);
        const int32_t y = PayloadLong(payload.data(), size, 24 + 8 * i);
        UniteShapeRect(box, ShapeRect{x, y, x, y}, i == 0);
    }
    PutLong(payload.data(), 4, box.left);
    PutLong(payload.data(), 8, box.top);
    PutLong(payload.data(), 12, box.right);
    PutLong(payload.data(), 16, box.bottom);
}

void BlockBounds(ShapeObject& object) {
    const uint8_t* p = object.payload.data();
    const int32_t size = static_cast<int32_t>(object.payload.size());
    ShapeRect r = PayloadRect(p, size, 4);
    const int n = PayloadShort(p, size, 0);
    // The differences are taken in 64 bits so extreme coordinates cannot overflow, and as absolute
    // values so a reversed box is judged alike. A square counts as not wide.
    const bool wide = std::abs(int64_t(r.right) - r.left) > std::abs(int64_t(r.bottom) - r.top);
    if (n > 0) {
        // Pins 0 and n / 2 stand for the two sides: with 8 pins, 0 and 4. A wide block is extended
        // only up and down, any other only left and right. With one pin both indexes are 0, which
        // does no harm.
        for (int pin : {0, n / 2}) {
            const int32_t x = PayloadLong(p, size, 20 + 12 * pin + 4);
            const int32_t y = PayloadLong(p, size, 20 + 12 * pin + 8);
            if (wide) {
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
            } else {
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
            }
        }
    }
    object.rect = r;
}

bool AddShapeObject(ShapeObjectList& list, const uint8_t* payload, int32_t size, int32_t ox, int32_t oy, int kind,
                    int flags, int modeFlags, Shape* link) {
    // Everything below relies on this test; the arc case, for instance, copies a fixed 32 bytes
    // without looking at the size again.
    if (!shape_PayloadFits(kind, payload, size)) return false;
    ShapeObject object;
    object.kind = kind;
    object.flags = flags;
    if (IsRectangleKind(kind)) {
        object.rect = PayloadRect(payload, size, 0);
        object.rect.Offset(ox, oy);
        list.push_back(std::move(object));
        return true;
    }
    switch (kind) {
        case kShapeRoot: {
            // Without a link there are no bounds to take, so the caller must ask for such roots by
            // flag; they then get a rect of zero size at their position.
            if (!link && !(modeFlags & kAddRootWithoutLink)) return false;
            const ShapeRect r = link ? link->rect : ShapeRect{};
            object.orientation = PayloadShort(payload, size, 8) & 7;
            object.link = link;
            object.rootName = PayloadText(payload, size, kRootNameOffset, kRootNameSize);
            const int32_t x = shape_Add(PayloadLong(payload, size, 0), ox);
            const int32_t y = shape_Add(PayloadLong(payload, size, 4), oy);
            int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
            // Odd orientations are a quarter or three-quarter turn, mirrored or not, so width and
            // height change places: a 40 by 10 shape occupies 10 by 40.
            if (object.orientation & 1) std::swap(w, h);
            object.rect = ShapeRect{x, y, static_cast<int32_t>(x + w), static_cast<int32_t>(y + h)};
            list.push_back(std::move(object));
            return true;
        }
        case kShapeArc:
            object.payload.assign(payload, payload + kArcPayloadSize);
            // Only rect is normalized; the payload keeps the corners in their stored order.
            object.rect = PayloadRect(payload, size, 0).Normalized();
            break;
        case kShapeText:
            object.payload.assign(payload, payload + size);
            object.rect = PayloadRect(payload, size, 0);
            break;
        case kShapePolyClosed:
        case kShapePolyOpen:
            object.payload.assign(payload, payload + size);
            object.rect = PayloadRect(payload, size, 4);
            break;
        case kShapeBlock:
            object.payload.assign(payload, payload + size);
            // The bounds come from the unmoved payload, and the Move after the switch then shifts
            // both together.
            BlockBounds(object);
            break;
        default:
            return false;
    }
    object.Move(ox, oy);
    list.push_back(std::move(object));
    return true;
}

void UnpackShapeRecords(ShapeObjectList& list, const Shape& shape, int32_t ox, int32_t oy) {
    list.clear();
    ShapeRecordReader reader(shape.blob);
    ShapeRecord record;
    size_t root = 0;
    while (reader.Next(record)) {
        Shape* link = nullptr;
        if (record.kind == kShapeRoot) {
            // The counter advances for every root record, even one that AddShapeObject then
            // refuses, so later roots still meet their own links. A list of links that is too
            // short gives null.
            link = root < shape.rootLinks.size() ? shape.rootLinks[root] : nullptr;
            ++root;
        }
        // The result is ignored on purpose of the flow: a record that makes no object is skipped
        // and the walk goes on.
        AddShapeObject(list, record.payload, record.size, ox, oy, record.kind, record.flags, kAddRootWithoutLink,
                       link);
    }
}

void PackShapeObjects(Shape& shape, ShapeObjectList& list, bool offset) {
    size_t total = 2;
    int count = 0;
    for (const ShapeObject& object : list) {
        // This must predict the size PackPayload will return for the object, because the blob is
        // allocated from the total and then filled without further growth.
        const size_t payloadSize = IsRectangleKind(object.kind) ? kRectPayloadSize
                                   : object.kind == kShapeRoot ? kRootPayloadSize
                                                               : object.payload.size();
        const int size = ShapeRecordSize(object.kind, payloadSize);
        if (size == 0) continue;
        total += 8 + size_t(size);
        ++count;
    }
    shape.blob.clear();
    shape.rootLinks.clear();
    shape.rect = ShapeRect{};
    // The count is stored as an int16, so it must not exceed INT16_MAX. With nothing to store, the
    // shape stays without blob, links and bounds.
    if (count == 0 || count > INT16_MAX) {
        list.clear();
        return;
    }
    shape.blob.resize(total);
    PutShort(shape.blob.data(), 0, static_cast<int16_t>(count));
    size_t pos = 2;
    bool first = true;
    for (ShapeObject& object : list) {
        std::vector<uint8_t> payload = object.PackPayload();
        const int size = ShapeRecordSize(object.kind, payload.size());
        if (size == 0) continue;
        // The move has to precede both the second packing and the bounds, or the stored
        // coordinates and rect would disagree. It does not alter the payload's size, so the size
        // found above still holds.
        if (offset) object.Move(-32, -32);
        payload = object.PackPayload();
        // A line keeps its direction in rect, so its corners may be reversed. From (50, 10) to (0,
        // 40), uniting it as stored could start the bounds with left 50 and right 0.
        UniteShapeRect(shape.rect, object.kind == kShapeLine ? object.rect.Normalized() : object.rect, first);
        first = false;
        uint8_t* p = shape.blob.data() + pos;
        PutShort(p, 0, static_cast<int16_t>(object.kind));
        PutShort(p, 2, static_cast<int16_t>(object.flags));
        PutLong(p, 4, size);
        // An arc payload shorter than 32 bytes leaves the rest of its record zero, since resize
        // cleared the blob.
        if (!payload.empty()) memcpy(p + 8, payload.data(), std::min<size_t>(payload.size(), size_t(size)));
        pos += 8 + size_t(size);
        // Null links are stored as well, because UnpackShapeRecords matches links to root records
        // by position.
        if (object.kind == kShapeRoot) shape.rootLinks.push_back(object.link);
        // The margin is added to the bounds gathered so far, not to the object's rect. Bounds of
        // 0, 0, 20, 60 become -10, -10, 65, 70.
        if (object.kind == kShapeAnalogBar) {
            shape.rect.left = shape_Add(shape.rect.left, -10);
            shape.rect.top = shape_Add(shape.rect.top, -10);
            shape.rect.right = shape_Add(shape.rect.right, 10 + 35);
            shape.rect.bottom = shape_Add(shape.rect.bottom, 10);
        }
    }
    // A lone vertical or horizontal line has no extent in one direction; one unit is added so the
    // bounds are never empty.
    if (shape.rect.right == shape.rect.left) shape.rect.right = shape_Add(shape.rect.left, 1);
    if (shape.rect.bottom == shape.rect.top) shape.rect.bottom = shape_Add(shape.rect.top, 1);
    list.clear();
}

void MarkShapeUsed(Shape* shape) {
    if (!shape || shape->blob.empty() || shape->used) return;
    // The mark is set before descending, so shapes that include each other end the recursion and a
    // shared one is visited once. A shape already marked is not descended into again, so stale
    // marks would hide its included shapes.
    shape->used = 1;
    for (Shape* included : shape->rootLinks) MarkShapeUsed(included);
}
