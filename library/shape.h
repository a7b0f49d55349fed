// Shapes: the drawings of components, as packed drawing records.
//
// A shape keeps its records packed in one byte block (the form it has in shape
// library files and in memory); the editable form is a list of ShapeObject
// items, one per record. Packing and unpacking convert between the two. All
// coordinates are signed 32-bit shape units (one circuit unit), y downward.
//
// Packed blob, little-endian: int16 record count, then per record int16 kind,
// int16 flags, int32 payload size s and s payload bytes. Readers always step
// by the stored size, never by what the kind suggests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Record kinds. Included shapes ("root" references) are stored with kind 1.
enum ShapeObjectKind : int {
    kShapeNone = 0,
    kShapeRoot = 1,
    kShapeLine = -1,
    kShapeRectangle = -2,
    kShapeEllipse = -3,
    kShapeArc = -4,
    kShapeBlock = -5,
    kShapeDiamond = -12,
    kShapeText = -13,
    kShapePolyClosed = -17,
    kShapePolyOpen = -19,
    kShapeSevenSegment = -22,
    kShapeLed = -23,
    kShapeSwitch = -24,
    kShapeCurrent = -25,
    kShapeSpstSwitch = -26,
    kShapeSpdtSwitch = -27,
    kShapeDpstSwitch = -28,
    kShapeTrafficLight = -29,
    kShapeMeter = -30,
    kShapeAnalogBar = -31,
    kShapeRelay = -32,
    kShapeAnalogLed = -33,
    kShapeMotor = -34,
};

// Record flags.
constexpr int kRecordSelected = 0x0001;
constexpr int kRecordSolid = 0x0008;  // Rectangle, Ellipse, Diamond, PolyClosed filled

// Block pin types.
enum BlockPinType : int { kPinNone = 0, kPinClock = 1, kPinInverted = 2, kPinInvertedClock = 3, kPinLine = 4 };

// Payload sizes and offsets of the fixed layouts.
constexpr int kRootPayloadSize = 68;
constexpr int kRootNameOffset = 16;
constexpr int kRootNameSize = 52;
constexpr int kTextFaceOffset = 22;
constexpr int kTextFaceSize = 32;
constexpr int kTextStringOffset = 54;
constexpr int kArcPayloadSize = 32;
constexpr int kRectPayloadSize = 16;
// Names of shapes are at most 51 characters (the root reference's name field).
constexpr size_t kShapeNameMax = 51;

// One row of the kind table: the editor's tool command, its caption, the
// record kind and the name used as the key of circuit-file shape sections.
struct ShapeKindRow {
    int commandId;
    const char* caption;
    int code;
    const char* name;
};
// The 25 rows in order.
const ShapeKindRow* ShapeKindRows(int* count);
// The first row's name for a kind; "" when none.
const char* ShapeKindName(int kind);
// The kind of the first row whose name equals `name` without case; 0 when none.
int ShapeKindByName(std::string_view name);
bool IsRectangleKind(int kind);

// ---- orientation ----------------------------------------------------------------

// Orientation 0..7: quarter turns clockwise on screen in bits 0-1, then a
// top-to-bottom mirror in bit 2.
void OrientPoint(int orientation, int32_t& x, int32_t& y);
// The orientation whose transform is `child` applied first, then `parent`.
int ComposeOrientation(int parent, int child);

// ---- rectangles -------------------------------------------------------------------

struct ShapeRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ShapeRect&) const = default;
    ShapeRect Normalized() const;
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
    // Coordinates wrap as 32-bit values do in files.
    void Offset(int32_t dx, int32_t dy) {
        left = Wrap(int64_t(left) + dx);
        right = Wrap(int64_t(right) + dx);
        top = Wrap(int64_t(top) + dy);
        bottom = Wrap(int64_t(bottom) + dy);
    }
    static int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
};

// ---- the packed shape -----------------------------------------------------------

struct Shape {
    std::vector<uint8_t> blob;  // empty for a shape without records
    int32_t used = 0;           // MarkShapeUsed / ClearShapeUsedMarks
    std::string name;
    ShapeRect rect;             // bounds of all records as packed
    std::string alias;          // the name under which it came from a circuit
    bool hasAlias = false;
    // Resolved included shapes, one per root record in blob order (null when
    // unresolved). Stored blobs carry names only; the owner resolves them.
    std::vector<Shape*> rootLinks;

    int32_t BlobSize() const { return static_cast<int32_t>(blob.size()); }
};

// One record of a packed blob, as a view into it.
struct ShapeRecord {
    int kind = 0;
    int flags = 0;
    const uint8_t* payload = nullptr;
    int32_t size = 0;
    size_t offset = 0;  // of the record header in the blob
};

// Walks the records of a blob; stops at the count or at the first record that
// does not fit the blob.
class ShapeRecordReader {
public:
    explicit ShapeRecordReader(const std::vector<uint8_t>& blob);
    bool Next(ShapeRecord& record);
    int Count() const { return count_; }

private:
    const std::vector<uint8_t>& blob_;
    size_t pos_ = 2;
    int count_ = 0;
    int index_ = 0;
};

// Little-endian fields of payloads.
int32_t PayloadLong(const uint8_t* payload, int32_t size, int offset);
int16_t PayloadShort(const uint8_t* payload, int32_t size, int offset);
void PutLong(uint8_t* payload, int offset, int32_t value);
void PutShort(uint8_t* payload, int offset, int16_t value);
// Four longs at `offset` as a rectangle.
ShapeRect PayloadRect(const uint8_t* payload, int32_t size, int offset);
// `into` grows to take in `r`; the first of a series replaces it.
void UniteShapeRect(ShapeRect& into, const ShapeRect& r, bool first);
// A zero-terminated text field of at most `field` bytes at `offset`.
std::string PayloadText(const uint8_t* payload, int32_t size, int offset, int field);

// ---- the editable form -------------------------------------------------------------

struct ShapeObject {
    int kind = 0;
    int flags = 0;
    ShapeRect rect;                // rectangle kinds: x1, y1, x2, y2 as stored
    std::vector<uint8_t> payload;  // empty for rectangle kinds
    // Included shapes: the orientation, the link and the name.
    int orientation = 0;
    Shape* link = nullptr;
    std::string rootName;

    // What is stored for this object: the rect for rectangle kinds, the root
    // payload (68 bytes) for roots, else the payload.
    std::vector<uint8_t> PackPayload() const;
    // The kind name in capitals; for a root its shape's name, or "Shape not
    // Found" without a link.
    std::string DisplayName() const;
    ShapeRect BoxOf() const;
    // Moves the object (payload coordinates included).
    void Move(int32_t dx, int32_t dy);
};
using ShapeObjectList = std::vector<ShapeObject>;

// The payload size stored for a record; 0 means the record is not stored.
int ShapeRecordSize(int kind, size_t payloadSize);
int PointCount(int kind, const uint8_t* payload, int32_t size);

// Replaces the shape's blob, rectangle and root links from the list (moved by
// (-32, -32) first with `offset`), then empties the list.
void PackShapeObjects(Shape& shape, ShapeObjectList& list, bool offset);
// Mode flag of AddShapeObject: accept a root without a link.
constexpr int kAddRootWithoutLink = 0x20;
// Makes one object from a packed payload moved by (ox, oy) and appends it;
// false when no object is made. A root's included shape is `link`.
bool AddShapeObject(ShapeObjectList& list, const uint8_t* payload, int32_t size, int32_t ox, int32_t oy, int kind,
                    int flags, int modeFlags, Shape* link);
// Empties the list, then adds one object per record.
void UnpackShapeRecords(ShapeObjectList& list, const Shape& shape, int32_t ox, int32_t oy);

// Recomputes a polygon payload's bounding box from its points.
void PolygonBounds(std::vector<uint8_t>& payload);
// A Block object's rect: its box, extended to the first pin of each side.
void BlockBounds(ShapeObject& object);

// Sets the used mark of the shape and of every shape it includes.
void MarkShapeUsed(Shape* shape);
