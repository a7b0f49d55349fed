/*
 * Reads and writes circuits in an older text layout with one set of block functions for both
 * directions: a Serialize call either fills its variable from the text or writes it out.
 * ReadOldCircuitFile checks the header, empties the document, reads the components and the
 * remaining blocks, then repairs what could not be judged earlier. Writing runs the same blocks
 * with the version fixed at 5.03. The order of blocks and items is the format itself, so both
 * directions must stay in step. An ocf_Context carries the file, document, font face map and
 * early-end flag along; fourth-generation records branch off by file.version.
 */
#include "document/oldcircuit.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodes.h"
#include "document/pages.h"
#include "document/partnames.h"

namespace document {

namespace {

// Result of ocf_Header for a file of a generation these readers do not take. It is returned before
// the document is touched.
constexpr int ocf_MsgConvert = 15021;
// The major number stands in the upper 16 bits and the minor one below, so versions compare as
// plain integers: 5.01 is 0x50001 and is less than 5.02.
constexpr int32_t ocf_Version500 = 0x50000;
constexpr int32_t ocf_Version501 = 0x50001;
constexpr int32_t ocf_Version502 = 0x50002;
// The program-name line of fourth-generation files.
constexpr const char* ocf_Program400 = "Tarnwick IV";
// Counts in a file beyond these are damage, not data: they would only make
// the reader loop over the end of the file.
constexpr int32_t ocf_MaxRecords = 1000000;
// Also bounds the vector that ocf_ReadObject allocates before it has read a single attribute.
constexpr int32_t ocf_MaxAttributes = 10000;
// Bounds the curve rows of an analysis and the item lists of the optimize block, where a count is
// doubled; 2 * 10000 stays far inside an int.
constexpr int32_t ocf_MaxRows = 10000;

// Graphic type numbers as the document holds them. The files hold packed codes instead, which
// differ from type 7 upwards; the tables below translate.
constexpr int ocf_TypeLine = 1;
constexpr int ocf_TypeRectangle = 3;
constexpr int ocf_TypeArc = 5;
constexpr int ocf_TypeMeasureV = 7;
constexpr int ocf_TypeTag = 8;
constexpr int ocf_TypeMeasureH = 9;
constexpr int ocf_TypePoly = 11;
constexpr int ocf_TypeText = 12;

// Graphic type of each packed code (bits 8 to 11), and the code of each type.
const int ocf_TypeOfCode[16] = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 0, 0, 12};
// Inverse of ocf_TypeOfCode for types 0 to 12: type 7 gives code 8, and code 8 gives type 7 again.
// Types 13 to 15 have no code of their own and are written as 3, so they come back as rectangles.
// A type outside the table gives code 0, which reads as no type.
int ocf_CodeOfType(int type) {
    static const int codes[16] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 3, 3, 3};
    return type >= 0 && type < 16 ? codes[type] : 0;
}

// Bit 0 of the packed style word has two meanings. For a line or an arc it belongs to the style
// flags and must pass through unchanged; for the other types it says that the shape is filled.
bool ocf_FillBitIsArrow(int type) { return type == ocf_TypeLine || type == ocf_TypeArc; }

// One read or write of an old file.
struct ocf_Context {
    // Held by reference, so an error set by one block is seen by the next one and by the caller.
    CircuitFile& file;
    CCirDoc* document;
    std::vector<uint16_t> faces;  // reading: the program face of each file face
    bool ended = false;           // reading: the limits block ended the text
};

// Turns a fault into the result code to return and records where it was found. It can be called
// again on the way up: the first call has normally set damagedLine, and later calls then leave the
// place alone.
int ocf_Bad(CircuitFile& file) {
    // The first fault found is where the damage is; a read error is the text
    // ending before the record it was reading.
    if (file.IsReading() && file.damagedLine == 0 && !file.cutShort) {
        // Has to be taken before the error is replaced below, since afterwards a text that ended
        // early can no longer be told from one with wrong content.
        file.cutShort = file.error == kResultReadError;
        file.damagedLine = file.lineCounter;
    }
    // Only a missing error or a read error becomes kResultBadFormat; a different error already set
    // is kept and returned.
    if (!file.error || file.error == kResultReadError) file.error = kResultBadFormat;
    if (file.path) SetPendingText(file.path);
    return file.error;
}

// A colour as the old files hold it: one of the 16 fixed colours.
uint8_t ocf_OldColor(int color) { return uint8_t(color > 15 ? color & 15 : color); }

// A whole-line text, both ways (line breaks as byte 254 on the way out).
void ocf_Text(CircuitFile& file, char** field) { file.SerializeMultilineText(field); }

// Lets a std::string pass through the char* serializer. The temporary field is owned here and
// freed in both directions; a null field after reading becomes an empty string, so callers need no
// null test.
void ocf_TextString(CircuitFile& file, std::string& text) {
    char* field = nullptr;
    if (file.IsWriting()) {
        SetString(&field, text.c_str());
        file.SerializeMultilineText(&field);
    } else {
        file.SerializeMultilineText(&field);
        text = field ? field : "";
    }
    FreeString(&field);
}

// Items whose meaning is not kept: written empty, skipped on reading.
void ocf_EmptyItems(CircuitFile& file, int count, bool endLine) {
    // The line end hangs on the last item, so a count of 0 writes nothing at all, not even the
    // line end that endLine asks for.
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1 && endLine;
        if (file.IsWriting()) {
            char empty[1] = {0};
            file.SerializeText(empty, sizeof empty, last ? kRecordEndLine : 0);
        } else {
            // The value is dropped, but the item must still be consumed, or the next field of the
            // record would read it.
            int32_t ignored = 0;
            file.SerializeInt(ignored, 0);
        }
    }
}

// A count of a record; reading refuses one beyond `limit`.
bool ocf_Count(CircuitFile& file, int32_t& count, int32_t limit, int flags) {
    // Returns false in two cases: the read failed, or the number is outside 0 to limit. Callers
    // answer both with ocf_Bad. The limit is not applied when writing, so a larger list is written
    // in full.
    file.SerializeInt(count, flags);
    if (file.error) return false;
    // Negative counts are refused as well, because callers turn the count into a size_t or loop
    // over it.
    if (file.IsReading() && (count < 0 || count > limit)) {
        ocf_Bad(file);
        return false;
    }
    return true;
}

// The old font field: height; when not 0 the style, the face (index into the
// file's font table) and a zero byte; the colour when the height is not 0 or
// the file is 5.01 or later.
void ocf_Font(ocf_Context& c, FontSpec& font, bool endLine) {
    // The number of items depends on the height and the version. With height 0 a 5.00 file holds
    // just the height, a 5.01 file the height and the colour; with any other height there are five
    // items: height, style, face, zero and colour.
    CircuitFile& file = c.file;
    int16_t height = font.height;
    // Takes the height as an argument because on reading it is known only after the first item has
    // arrived. Both directions must ask the same question, or the reader would take the next field
    // for a colour.
    const auto hasColor = [&](int16_t h) { return h != 0 || file.version >= ocf_Version501; };
    if (file.IsWriting()) {
        // When no colour follows, the height is the last item of the record and has to carry the
        // line end itself.
        file.SerializeShort(height, !hasColor(height) && endLine ? kRecordEndLine : 0);
        if (height != 0) {
            uint8_t style = font.style;
            uint16_t face = font.face;
            uint8_t zero = 0;
            file.SerializeByte(style, 0);
            file.SerializeUShort(face, 0);
            file.SerializeByte(zero, 0);
        }
        if (hasColor(height)) {
            uint8_t color = ocf_OldColor(font.color);
            file.SerializeByte(color, endLine ? kRecordEndLine : 0);
        }
        return;
    }
    file.SerializeShort(height, 0);
    // A height of 0 is stored too, while style and face keep the values the caller passed in,
    // since the record has none.
    font.height = height;
    if (height != 0) {
        uint8_t style = 0, zero = 0;
        uint16_t face = 0;
        file.SerializeByte(style, 0);
        file.SerializeUShort(face, 0);
        file.SerializeByte(zero, 0);
        font.style = style;
        // The file's face number is an index into its own font table and is mapped to the
        // program's face here. An index past the table gives face 0.
        font.face = face < c.faces.size() ? c.faces[face] : 0;
    }
    if (hasColor(height)) {
        uint8_t color = 0;
        file.SerializeByte(color, 0);
        font.color = color;
    }
}

// Writes the block's marker or checks it on reading. After false the callers return file.error,
// which ocf_Bad has made non-zero, so a missing marker cannot pass for success.
bool ocf_Marker(CircuitFile& file, const char* name) {
    // Fourth-generation files run their blocks together without markers.
    if (file.version == kCirVersion400) return true;
    file.SerializeCommentMarker(name);
    if (file.error) {
        ocf_Bad(file);
        return false;
    }
    return true;
}

// Each coordinate is tested by itself against 1 to 32000, and one outside becomes 10: (0, 500)
// turns into (10, 500). The file is flagged so that the change can be noticed later. With
// kLoadAsStored the numbers stay as they are, negative ones included.
void ocf_ValidatePoint(CircuitFile& file, int32_t* x, int32_t* y) {
    if (file.loadFlags & kLoadAsStored) return;
    for (int32_t* v : {x, y}) {
        if (*v >= 1 && *v <= 32000) continue;
        *v = 10;
        file.illegalCoordinates = true;
    }
}

// Refuses a page number no document can hold and moves a negative one to the first page. A number
// below kMaxPageCount may still lie beyond the pages of this file; the page table comes later in
// the text, so ReadOldCircuitFile settles that at the end.
bool ocf_Page(CircuitFile& file, int32_t& page, int flags) {
    file.SerializeInt(page, flags);
    if (file.IsReading()) {
        if (page >= kMaxPageCount) {
            ocf_Bad(file);
            return false;
        }
        if (page < 0) page = 0;
    }
    return !file.error;
}

// The pool lists can hold items marked dead, so the walks that collect objects for writing must
// skip them, or the count in the file would include them.
bool ocf_Live(const PoolItem* item) { return item->type != kPoolItemDead; }

// ---- header and font table -----------------------------------------------------------

int ocf_Header(ocf_Context& c) {
    // On reading, the version has already been taken from the text: file.version is set on entry,
    // and the first line read here is the program name. The version decides which name is expected
    // and whether a font table follows.
    CircuitFile& file = c.file;
    const char* program = GetMessageText(kMsgOldFileProgram);
    const char* maker = GetMessageText(kMsgOldFileMaker);
    if (file.IsWriting()) {
        char version[16];
        FormatVersionText(version, sizeof version, kCirVersion503);
        char* line = nullptr;
        // Four lines are written: version, program, maker and an empty one. The reader compares
        // program and maker and reads past the fourth.
        for (const char* text : {static_cast<const char*>(version), program, maker, ""}) {
            SetString(&line, text);
            file.SerializeMultilineText(&line);
        }
        FreeString(&line);
    } else {
        char line[256];
        file.SerializeText(line, sizeof line, kRecordEndLine);
        const int32_t v = file.version;
        // For these two versions the program name decides: the known older name asks for
        // conversion, anything else counts as damage.
        if (v == 0x10000 || v == 0x20000) {
            if (file.error) return ocf_Bad(file);
            if (strcmp(line, "Tarnwick III") == 0) {
                if (file.path) SetPendingText(file.path);
                // Nothing of the document has been changed at this point, so the caller can go on
                // to convert the file into it.
                return ocf_MsgConvert;
            }
            return ocf_Bad(file);
        }
        if (v == kCirVersion400) {
            if (file.error || strcmp(line, ocf_Program400) != 0) return ocf_Bad(file);
            file.SerializeText(line, sizeof line, kRecordEndLine);
            if (file.error || strcmp(line, maker) != 0) return ocf_Bad(file);
            file.SerializeText(line, sizeof line, kRecordEndLine);
            // No font table: fonts name the program's own faces.
            return file.error ? ocf_Bad(file) : kOk;
        }
        // Tested before the program name is compared, so a file of another generation gets the
        // conversion answer and not a report of damage.
        if (v < ocf_Version500 || v > kCirVersion503) {
            if (file.path) SetPendingText(file.path);
            return ocf_MsgConvert;
        }
        if (file.error || strcmp(line, program) != 0) return ocf_Bad(file);
        file.SerializeText(line, sizeof line, kRecordEndLine);
        if (file.error || strcmp(line, maker) != 0) return ocf_Bad(file);
        file.SerializeText(line, sizeof line, kRecordEndLine);
        if (file.error) return ocf_Bad(file);
    }
    if (!ocf_Marker(file, "fonts")) return file.error;
    // The whole face table of the program is written in its own order, so a font's face number is
    // also its index in the file and ocf_Font can write it unchanged.
    int32_t count = file.IsWriting() ? FontFaceCount() : 0;
    if (!ocf_Count(file, count, 4096, kRecordEndLine)) return ocf_Bad(file);
    for (int32_t i = 0; i < count; ++i) {
        char name[32];
        CopyTextBounded(name, file.IsWriting() ? FontFaceName(i) : "", sizeof name);
        file.SerializeText(name, sizeof name, kRecordEndLine);
        if (file.error) return ocf_Bad(file);
        // Position i of this vector answers file face i. If the third name in the file is face 7
        // of the program, faces[2] is 7. The push must happen for each name, since a skipped one
        // would shift all later indexes.
        if (file.IsReading()) c.faces.push_back(uint16_t(FindOrAddFontFace(name)));
    }
    return file.error;
}

// ---- the component list ----------------------------------------------------------------

struct ocf_ReadAttribute {
    // One attribute record in transit, used both ways: filled from a PartAttribute before writing,
    // or from the text before the part it belongs to exists.
    std::string name, value;
    uint16_t flags = 0;
    FontSpec font;
    int32_t x = 0, y = 0;
};

// Name, value, flags, font, then the offset that ends the line. The font is told not to end the
// line because the point follows on the same one.
void ocf_AttributeRecord(ocf_Context& c, ocf_ReadAttribute& a) {
    CircuitFile& file = c.file;
    ocf_TextString(file, a.name);
    ocf_TextString(file, a.value);
    file.SerializeUShort(a.flags, 0);
    ocf_Font(c, a.font, false);
    file.SerializePoint(a.x, a.y, kRecordEndLine);
}

// The item order must match ocf_ReadObject: name, kind, first point, second point for wires and
// graphics, colour, style word, fill or orientation, attribute count, attributes, page.
int ocf_WriteObject(ocf_Context& c, SchematicObject* o) {
    CircuitFile& file = c.file;
    char* name = nullptr;
    // Wires and graphics write an empty name. The reader skips an object with an empty name only
    // when its kind is component.
    SetString(&name, o->IsComponent() && o->definition ? o->definition->Name() : "");
    file.SerializeMultilineText(&name);
    FreeString(&name);
    int16_t kind = o->objectKind;
    int32_t x1 = o->x1, y1 = o->y1, x2 = o->x2, y2 = o->y2;
    file.SerializeShort(kind, 0);
    file.SerializePoint(x1, y1, 0);
    if (kind != kObjectComponent) file.SerializePoint(x2, y2, 0);
    const bool graphic = kind == kObjectGraphic;
    // The fill bit can be written only for closed shapes, and not for lines and arcs, where that
    // bit has another meaning.
    const bool filled = graphic && !ocf_FillBitIsArrow(o->graphicType) && IsClosedGraphicType(o->graphicType) &&
                        o->fillColor != kColorNone;
    // One colour byte holds border and fill: a filled shape without a border
    // keeps its fill colour; an unfilled one the document's object colour.
    int color = o->borderColor;
    if (!graphic) {
        color = 0;
    } else if (color == kColorNone) {
        color = filled ? o->fillColor : c.document->defaultObject.style.color;
        // The document's default colour can itself be none; the byte then becomes colour 0, since
        // the old layout has no value for a missing colour.
        if (color == kColorNone) color = 0;
    }
    uint8_t colorByte = ocf_OldColor(color);
    file.SerializeByte(colorByte, 0);
    uint16_t style = o->styleFlags;
    if (graphic) {
        style = PackOldGraphicStyle(o->graphicType, o->styleFlags, o->linePattern, o->lineWeight, filled);
    } else {
        // Bits 8 to 11 hold the type code of a graphic. They are cleared for parts and wires here
        // and again on reading.
        style = uint16_t(style & ~0x0F00);
    }
    file.SerializeUShort(style, 0);
    if (graphic) {
        // Repeats the colour byte or holds 0. The reader consumes it but takes the fill from bit 0
        // of the style word and the one colour above.
        uint8_t fill = filled ? colorByte : 0;
        file.SerializeByte(fill, 0);
    } else {
        // A wire's field held its node number; it is written as 0.
        int16_t orientation = kind == kObjectComponent ? o->orientation : 0;
        file.SerializeShort(orientation, 0);
    }
    // The count stands before the records and AttributeForFile may leave attributes out, so the
    // ones to be written are collected first and counted afterwards.
    std::vector<ocf_ReadAttribute> attributes;
    for (PartAttribute* a = static_cast<PartAttribute*>(o->attributes.first); a; a = a->Next()) {
        ocf_ReadAttribute out;
        if (!AttributeForFile(file, o, a, &out.name, &out.value)) continue;
        out.flags = a->flags;
        out.font = a->font;
        out.x = a->offsetX;
        out.y = a->offsetY;
        attributes.push_back(std::move(out));
    }
    int32_t count = int32_t(attributes.size());
    file.SerializeInt(count, kRecordEndLine);
    for (ocf_ReadAttribute& a : attributes) ocf_AttributeRecord(c, a);
    int32_t page = o->page;
    file.SerializeInt(page, kRecordEndLine);
    return file.error;
}

// Spreads the packed word over the object's fields. Border and fill get the same colour because
// the file holds one for both. A code without a type leaves graphicType 0, which tells the caller
// to drop the object.
void ocf_ApplyGraphicStyle(SchematicObject* o, uint16_t word, uint8_t color) {
    int type = 0, pattern = 0, weight = 1;
    uint16_t flags = 0;
    bool filled = false;
    UnpackOldGraphicStyle(word, &type, &flags, &pattern, &weight, &filled);
    o->graphicType = int8_t(type);
    o->styleFlags = flags;
    o->linePattern = uint8_t(pattern);
    o->lineWeight = uint8_t(weight);
    o->borderColor = color;
    o->fillColor = filled ? color : uint8_t(kColorNone);
}

// The whole record is read into locals before an object is made. A damaged record thus leaves no
// half-filled object in the pool, and a skipped one has still been consumed up to the start of the
// next.
int ocf_ReadObject(ocf_Context& c) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    std::string name;
    ocf_TextString(file, name);
    if ((file.loadFlags & 0x60a2) == 0x60a2) SetPendingText(name.c_str());
    int16_t kind = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t color = 0, fill = 0;
    uint16_t style = 0;
    int16_t orientation = 0;
    int32_t count = 0;
    file.SerializeShort(kind, 0);
    if (file.error) return ocf_Bad(file);
    // The kind decides which items follow, so an unknown one cannot be skipped and ends the read.
    if (kind < kObjectComponent || kind > kObjectGraphic) return ocf_Bad(file);
    file.SerializePoint(x1, y1, 0);
    if (kind != kObjectComponent) file.SerializePoint(x2, y2, 0);
    file.SerializeByte(color, 0);
    file.SerializeUShort(style, 0);
    // Same position in the record, different item: a fill byte for a graphic, a number for a
    // part's orientation. For a wire the number is read and not kept.
    if (kind == kObjectGraphic)
        file.SerializeByte(fill, 0);
    else
        file.SerializeShort(orientation, 0);
    if (!ocf_Count(file, count, ocf_MaxAttributes, kRecordEndLine)) return ocf_Bad(file);
    // Orientations are two bits of quarter turns and a mirror bit, so 0 to 7 is the full range.
    // With kLoadAsStored an odd value is kept as it stands.
    if (kind == kObjectComponent && (orientation < 0 || orientation > 7) && !(file.loadFlags & kLoadAsStored))
        return ocf_Bad(file);
    // Safe to size from the file because ocf_Count has already held the count to 0 to
    // ocf_MaxAttributes.
    std::vector<ocf_ReadAttribute> attributes(static_cast<size_t>(count));
    for (ocf_ReadAttribute& a : attributes) {
        ocf_AttributeRecord(c, a);
        if (file.error) return ocf_Bad(file);
    }
    int32_t page = 0;
    if (!ocf_Page(file, page, kRecordEndLine)) return ocf_Bad(file);

    ComponentDef* definition = nullptr;
    bool placeholder = false;
    if (kind == kObjectComponent) {
        if (name.empty()) return kOk;  // names nothing: the record makes no object
        // An unknown name also yields a definition, with placeholder set, so the part keeps its
        // place in the drawing. A null result is reported as lack of memory.
        definition = ResolveComponentName(file, name.c_str(), &placeholder);
        if (!definition) return kResultNoMemory;
    }
    SchematicObject* o = d->NewSchematicObject();
    if (!o) return kResultNoMemory;
    o->objectKind = kind;
    o->page = page;
    o->x1 = x1;
    o->y1 = y1;
    // Runs on the object's own fields after they are set, so a corrected coordinate is what the
    // document keeps.
    ocf_ValidatePoint(file, &o->x1, &o->y1);
    if (kind != kObjectComponent) {
        o->x2 = x2;
        o->y2 = y2;
    }
    if (kind == kObjectGraphic) {
        ocf_ApplyGraphicStyle(o, style, color);
        // The object already exists in the pool and has to be deleted. The return is success: one
        // shape of unknown type does not end the read.
        if (!o->graphicType) {
            d->objects.Delete(o);
            return kOk;
        }
    } else {
        o->borderColor = kColorNone;
        o->styleFlags = uint16_t(style & ~0x0F00);
    }
    if (kind == kObjectComponent) {
        o->definition = definition;
        o->orientation = orientation;
        // The defaults go in before the attributes from the file, so that a stored value has the
        // last word. The definition has to be set by then, as it says what kind of part this is.
        SetPlainPartDefaults(d, o, kDefaultsPackageFromTwin);
        if (placeholder) {
            char text[120];
            // The name is cut to 50 characters, which keeps the message inside its buffer.
            FormatBounded(text, sizeof text, "Component '%.50s' Not Found", name.c_str());
            if (PartAttribute* a = SetAttribute(d, o, kAttrText, text)) a->flags |= 0x20;
        }
    }
    for (ocf_ReadAttribute& read : attributes) {
        // An attribute without a name cannot be set on a part. Its record has been read already,
        // so skipping it does not disturb the ones after it.
        if (read.name.empty()) continue;
        PartAttribute* a = SetAttribute(d, o, read.name.c_str(), read.value.c_str());
        if (!a) continue;
        a->flags = read.flags;
        a->font = read.font;
        // Offsets are held to -1000 to 1000, each axis by itself: (1500, -20) is stored as (1000,
        // -20).
        a->offsetX = read.x < -1000 ? -1000 : read.x > 1000 ? 1000 : read.x;
        a->offsetY = read.y < -1000 ? -1000 : read.y > 1000 ? 1000 : read.y;
    }
    if (kind == kObjectComponent) RecountFromPart(d, o);
    return kOk;
}

// A fourth-generation part held its attributes as one free text: the part
// name, then the value or model. They are spread onto today's attributes.
// The name word belongs to PART alone: the first attribute (and the model of
// a modelled type) take the words after it, whether or not the type counts
// as value-only; only a Blank, which has no name, keeps the whole text.
void ocf_AttributesFromFreeText(CCirDoc* d, SchematicObject* o, std::string text) {
    // With the text "R1 10K", PART becomes "R1" and the type's first attribute "10K". Subckt, Tie
    // and Blank differ below, and Short, Ground and Jumper take nothing from the text.
    const int type = o->definition ? o->definition->type : 0;
    if (type == kTypeShort || type == kTypeGround || type == kTypeJumper) return;
    std::string expanded;
    // Powers are rewritten before the text is split, so the part name, the value and the model all
    // see the new form: "R1 2^3" becomes "R1 2**3".
    for (char ch : text) expanded += ch == '^' ? std::string("**") : std::string(1, ch);
    text = expanded;
    // The first blank alone separates: all words after it stay together in rest. Without a blank,
    // first is the whole text and rest is empty.
    const size_t blank = text.find(' ');
    const std::string first = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : text.substr(blank + 1);
    const ComponentType* row = GetComponentType(type);
    std::vector<PartAttribute*> marked;
    if (type != kTypeBlank) {
        if (PartAttribute* a = SetAttribute(d, o, kAttrPart, first.c_str())) marked.push_back(a);
    }
    SetPlainPartDefaults(d, o, kDefaultsPackageFromTwin);
    // True for types that name a model and are not digital parts with a passive value; these get a
    // model attribute further down.
    const bool modelled = row && HasModelType(type) && !(row->digitalFlags & kDigPassiveValue);
    if (type == kTypeSubckt) {
        // The whole text is used here, not rest. "amp.ckt,OPAMP" gives the file "amp.ckt" and the
        // name "OPAMP"; without a comma the text is the file and its base name becomes the name.
        const size_t comma = text.find(',');
        std::string name, path = text;
        if (comma != std::string::npos) {
            name = text.substr(comma + 1);
            path = text.substr(0, comma);
        } else {
            std::vector<char> base(text.size() + 2);
            GetBaseName(base.data(), text.c_str());
            name = base.data();
        }
        if (PartAttribute* a = SetAttribute(d, o, kAttrName, name.c_str())) marked.push_back(a);
        SetAttribute(d, o, kAttrFile, path.c_str());
    } else if (type != kTypeTie && row && row->attributeIds[0] > 0) {
        // A Blank has no part name, so its first word belongs to the text and must not be cut off.
        // A Tie does not get here: its one word is already in PART.
        const std::string& value = type == kTypeBlank ? text : rest;
        if (PartAttribute* a = SetAttribute(d, o, row->attributeIds[0], value.c_str())) marked.push_back(a);
    }
    if (modelled && type != kTypeSubckt) {
        // A digital primitive gets a fixed timing model and not the words of the text, which went
        // to its first attribute. Other modelled types take rest as the model name.
        if (row->digital == kDigitalPrimitive)
            SetAttribute(d, o, kAttrTimingModel, "D0_GATE");
        else
            SetAttribute(d, o, kAttrModel, rest.c_str());
    }
    // Marks PART and the name or first attribute, the ones collected above. The pointers were kept
    // across later SetAttribute calls, so this relies on those calls leaving existing attributes
    // where they are.
    for (PartAttribute* a : marked) {
        a->flags |= 0x2000;
        a->font = d->fonts.attributeText;
    }
}

// A fourth-generation record: only parts (a Short stood for a wire), with
// position, orientation, n + 1 values of its own and the free text.
int ocf_ReadObject400(ocf_Context& c) {
    // The record is read to its end before anything is judged, as in ocf_ReadObject. There is no
    // kind, colour or page in it: each record is a part on the first page.
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    std::string name;
    ocf_TextString(file, name);
    if ((file.loadFlags & 0x60a2) == 0x60a2) SetPendingText(name.c_str());
    int32_t x = 0, y = 0, count = 0;
    int16_t orientation = 0;
    file.SerializePoint(x, y, 0);
    file.SerializeShort(orientation, 0);
    if (!ocf_Count(file, count, ocf_MaxAttributes, 0)) return ocf_Bad(file);
    // The count is one less than the number of items: with count 2 three items are skipped, and
    // the last one ends the line.
    ocf_EmptyItems(file, count + 1, true);
    std::string text;
    ocf_TextString(file, text);
    if (file.error) return ocf_Bad(file);
    if ((orientation < 0 || orientation > 7) && !(file.loadFlags & kLoadAsStored)) return ocf_Bad(file);
    if (name.empty()) return kOk;
    bool placeholder = false;
    ComponentDef* definition = ResolveComponentName(file, name.c_str(), &placeholder);
    if (!definition) return kResultNoMemory;
    SchematicObject* o = d->NewSchematicObject();
    if (!o) return kResultNoMemory;
    o->objectKind = kObjectComponent;
    // Those files had one drawing: the first page (while the file is read no
    // page is active yet, and a part on none joins no node).
    o->page = 0;
    o->x1 = x;
    o->y1 = y;
    ocf_ValidatePoint(file, &o->x1, &o->y1);
    o->borderColor = kColorNone;
    // Needs a real definition with two pins; a placeholder or a shorter pin table falls through
    // and is kept as a part.
    if (!placeholder && definition->type == kTypeShort && definition->pinCount >= 2) {
        // A Short joined its two pins: today that is a wire between them.
        const SchPoint a = TransformByOrientation(orientation & 7, definition->pins[0].x, definition->pins[0].y);
        // Masked to 0 to 7 because with kLoadAsStored the orientation may lie outside that range.
        // For a part at (100, 50) with orientation 1 and pins (0, 0) and (4, 0), the second offset
        // turns to (0, 4) and the wire runs from (100, 50) to (100, 54).
        const SchPoint b = TransformByOrientation(orientation & 7, definition->pins[1].x, definition->pins[1].y);
        o->objectKind = kObjectWire;
        o->orientation = 0;
        // The second end must be computed first: x1 and y1 still hold the part's position here,
        // and the two additions below turn them into the first end.
        o->x2 = o->x1 + b.x;
        o->y2 = o->y1 + b.y;
        o->x1 += a.x;
        o->y1 += a.y;
        return kOk;
    }
    o->definition = definition;
    o->orientation = orientation;
    // A placeholder does not tell the type of the real part, so the free text cannot be spread
    // onto attributes and the message is attached instead.
    if (placeholder) {
        SetPlainPartDefaults(d, o, kDefaultsPackageFromTwin);
        char message[120];
        FormatBounded(message, sizeof message, "Component '%.50s' Not Found", name.c_str());
        if (PartAttribute* a = SetAttribute(d, o, kAttrText, message)) a->flags |= 0x20;
    } else {
        ocf_AttributesFromFreeText(d, o, text);
    }
    RecountFromPart(d, o);
    return kOk;
}

// Count, that many records, then a closing 0. Writing collects the objects first because the count
// has to stand ahead of them.
int ocf_ComponentList(ocf_Context& c) {
    CircuitFile& file = c.file;
    if (!ocf_Marker(file, "components")) return file.error;
    int32_t count = 0;
    std::vector<SchematicObject*> written;
    if (file.IsWriting()) {
        for (PoolItem* i = c.document->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            // An object on no page has a negative page number and is left out; the reader would
            // move it to the first page.
            if (!ocf_Live(i) || o->page < 0) continue;
            // The same range of kinds that ocf_ReadObject accepts, so the list holds nothing the
            // reader would refuse.
            if (o->objectKind < kObjectComponent || o->objectKind > kObjectGraphic) continue;
            written.push_back(o);
        }
        count = int32_t(written.size());
    }
    if (!ocf_Count(file, count, ocf_MaxRecords, kRecordEndLine)) return ocf_Bad(file);
    if (file.IsWriting()) {
        for (SchematicObject* o : written) ocf_WriteObject(c, o);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            // The first failing record ends the list with its own code, so lack of memory stays
            // distinct from a damaged file.
            if (int code = file.version == kCirVersion400 ? ocf_ReadObject400(c) : ocf_ReadObject(c)) return code;
        }
        if (file.version != kCirVersion503) c.document->OnObjectsChanged();
    }
    // The closing 0 is a check on the count. If the count and the records disagree, the reader
    // finds some other item here and reports damage where it starts.
    int32_t end = 0;
    file.SerializeInt(end, kRecordEndLine);
    if (file.IsReading() && (file.error || end != 0)) return ocf_Bad(file);
    return file.error;
}

// ---- the circuit text ---------------------------------------------------------------------

// Fourth-generation grid texts: a style, an unused item and a height instead
// of the page, font and flags. Style bits 0, 1, 2 are bold, italic, underline.
void ocf_GridTextFont400(CircuitFile& file, FontSpec& font) {
    // Style bits are mirrored, not copied: bold moves from bit 0 to 0x04, italic stays 0x02 and
    // underline moves from bit 2 to 0x01. Heights become negative with a lower limit: 12 gives
    // -14, and 8 or less gives -10. Other style bits keep the caller's default.
    int16_t style = 0, height = 0;
    file.SerializeShort(style, 0);
    ocf_EmptyItems(file, 1, false);
    file.SerializeShort(height, kRecordEndLine);
    font.height = int16_t(-2 - (height > 8 ? height : 8));
    font.style = uint8_t((font.style & ~0x07) | ((style & 1) ? 0x04 : 0) | ((style & 2) ? 0x02 : 0) |
                         ((style & 4) ? 0x01 : 0));
}

// ".pin3" named pin C then; powers were written "^" where today's texts
// take "**".
std::string ocf_GridText400(const std::string& text) {
    if (CompareNoCaseN(text.c_str(), ".pin", 4) == 0 && text.size() > 4 &&
        std::isdigit(static_cast<unsigned char>(text[4]))) {
        // Pin numbers 1 to 26 become letters by adding 64, so 3 gives 67, which is "C". A number
        // outside that range leaves the text as it was.
        const int n = atoi(text.c_str() + 4);
        if (n >= 1 && n <= 26) return std::string("Pin") + char(n + 64);
    }
    // Only a .define text has its powers rewritten: ".define A B^2" becomes ".define A B**2". In
    // other texts "^" may be meant as a plain character.
    if (CompareNoCaseN(text.c_str(), ".define", 7) != 0) return text;
    std::string out;
    for (char ch : text) out += ch == '^' ? std::string("**") : std::string(1, ch);
    return out;
}

// Each text is a position, a node number that is not kept, the page, font and flags or the older
// font items, and then the text itself.
int ocf_GridTexts(ocf_Context& c) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    if (!ocf_Marker(file, "grid text")) return file.error;
    std::vector<GridTextObject*> written;
    int32_t count = 0;
    if (file.IsWriting()) {
        for (PoolItem* i = d->gridTexts.first; i; i = i->next) {
            auto* g = static_cast<GridTextObject*>(i);
            // Texts marked as not saved are left out before counting, so the count matches the
            // records.
            if (ocf_Live(i) && !(g->flags & kGridTextNotSaved)) written.push_back(g);
        }
        count = int32_t(written.size());
    }
    if (!ocf_Count(file, count, ocf_MaxRecords, kRecordEndLine)) return ocf_Bad(file);
    for (int32_t i = 0; i < count; ++i) {
        // On reading, this zeroed object supplies the starting values. A fourth-generation text
        // has no page item and therefore stays on page 0.
        GridTextObject scratch{};
        GridTextObject* g = file.IsWriting() ? written[size_t(i)] : &scratch;
        int32_t x = g->x, y = g->y, node = 0, page = g->page;
        // Starts from the document's grid text font, so what the record does not hold keeps that
        // default.
        FontSpec font = file.IsWriting() ? g->font : d->fonts.gridText;
        uint8_t flags = g->flags;
        file.SerializePoint(x, y, 0);
        file.SerializeInt(node, 0);
        if (file.version == kCirVersion400) {
            ocf_GridTextFont400(file, font);
            flags = 0;
        } else {
            if (!ocf_Page(file, page, 0)) return ocf_Bad(file);
            ocf_Font(c, font, false);
            file.SerializeByte(flags, kRecordEndLine);
        }
        std::string text = g->text ? g->text : "";
        ocf_TextString(file, text);
        if (file.error) return ocf_Bad(file);
        // The rest builds an object from what was read; when writing, the record is already
        // complete.
        if (file.IsWriting()) continue;
        if (file.version == kCirVersion400) text = ocf_GridText400(text);
        GridTextObject* made = d->NewGridText();
        if (!made) return kResultNoMemory;
        made->x = x;
        made->y = y;
        made->page = page;
        made->font = font;
        // Had the file set this flag, the text would be dropped at the next save, because the
        // writer skips texts that carry it.
        made->flags = uint8_t(flags & ~kGridTextNotSaved);
        // An empty text would be invisible in the drawing, so it gets words that can be seen and
        // found.
        if (text.empty()) text = "Missing text!";
        if (!SetString(&made->text, text.c_str())) return kResultNoMemory;
        made->UpdateNodeNameFlag();
        ocf_ValidatePoint(file, &made->x, &made->y);
    }
    return file.error;
}

// Index of the last limit text for transient, AC and DC, so 4, 6 and 7 texts are written. The
// index stands in the file before the texts, and the reader goes by that number.
const int ocf_LastLimit[3] = {3, 5, 6};

int ocf_Limits(ocf_Context& c, AnalysisSettings& s) {
    CircuitFile& file = c.file;
    if (!ocf_Marker(file, "analysis limits")) return file.error;
    for (int kind = 0; kind < 3; ++kind) {
        AnalysisKindSettings& k = s.kinds[kind];
        int32_t last = ocf_LastLimit[kind];
        file.SerializeInt(last, kRecordEndLine);
        if (file.error) return ocf_Bad(file);
        if (file.IsReading()) {
            // A -1 where the next analysis should begin closes the text early. It is a regular
            // end: ReadOldCircuitText returns success and skips all later blocks.
            if (last == -1) {
                c.ended = true;
                return kOk;
            }
            // The number comes from the file and indexes limits directly, so it must stay below
            // kLimitTextCount.
            if (last < 0 || last >= kLimitTextCount) return ocf_Bad(file);
            k.present = 1;
        }
        for (int i = 0; i <= last; ++i) {
            // A DC analysis without a second sweep writes the word "None" in place of whatever
            // limits[1] still holds. The reader works out sweep2Type from this text.
            if (file.IsWriting() && kind == 2 && i == 1 && k.sweep2Type == 0) {
                char* none = nullptr;
                SetString(&none, "None");
                ocf_Text(file, &none);
                FreeString(&none);
                continue;
            }
            ocf_Text(file, &k.limits[i]);
            // An empty text is freed to null, so an unset limit has one form after reading.
            if (file.IsReading() && k.limits[i] && !k.limits[i][0]) FreeString(&k.limits[i]);
        }
        if (file.error) return ocf_Bad(file);
    }
    if (file.IsReading()) {
        AnalysisKindSettings& dc = s.kinds[2];
        // The layout has no item for the sweep types. The first is set to 0 and the second follows
        // from whether its text is set.
        dc.sweepType = 0;
        dc.sweep2Type = IsSetText(dc.limits[1]) ? 1 : 0;
    }
    return file.error;
}

// Fourth-generation options: one text of option letters per analysis.
int ocf_Options400(ocf_Context& c, AnalysisSettings& s) {
    // Letters count wherever they stand in the text, in either case. "dt1b2c" for the transient
    // run sets bits 0 and 2 (word 5), runOption 1 and stateVariable 2.
    CircuitFile& file = c.file;
    for (int kind = 0; kind < 3; ++kind) {
        AnalysisKindSettings& k = s.kinds[kind];
        std::string letters;
        ocf_TextString(file, letters);
        if (file.error) return ocf_Bad(file);
        for (char& ch : letters) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // The position in this string is the bit number: D is 1, R is 2, T is 4, up to K with
        // 0x80.
        static const char bits[] = "DRTXYZJK";
        const int usable = kind == 0 ? 8 : 6;  // J and K belong to the transient run
        int32_t word = 0;
        for (int b = 0; b < usable; ++b)
            if (letters.find(bits[b]) != std::string::npos) word |= 1 << b;
        k.optionWord = word;
        // A choice is a digit for the group and a letter for the option: C gives 2, B gives 1, and
        // A or nothing gives 0. Group 2 is read for the transient run, group 3 for AC, and group 1
        // for all three.
        if (kind == 0) k.stateVariable = letters.find("2C") != std::string::npos ? 2 : letters.find("2B") != std::string::npos ? 1 : 0;
        if (kind == 1) k.sweepType = letters.find("3C") != std::string::npos ? 2 : letters.find("3B") != std::string::npos ? 1 : 0;
        k.runOption = letters.find("1C") != std::string::npos ? 2 : letters.find("1B") != std::string::npos ? 1 : 0;
    }
    return kOk;
}

int ocf_Options(ocf_Context& c, AnalysisSettings& s) {
    CircuitFile& file = c.file;
    if (file.version == kCirVersion400) return ocf_Options400(c, s);
    if (!ocf_Marker(file, "analysis options")) return file.error;
    for (int kind = 0; kind < 3; ++kind) {
        AnalysisKindSettings& k = s.kinds[kind];
        // Several settings share one number. On reading the packed value is just a start that
        // SerializeInt overwrites, and UnpackOptionWord takes it apart. The last argument is true
        // for AC, the one analysis whose waveform choice is kept.
        int32_t word = PackOptionWord(k.optionWord, k.stateVariable, k.runOption, k.waveformSelect, kind == 1);
        file.SerializeInt(word, kind == 2 ? kRecordEndLine : 0);
        if (file.IsReading()) {
            int stateVariable = 0, runOption = 0, waveform = 0;
            k.optionWord = UnpackOptionWord(word, &stateVariable, &runOption, &waveform, kind == 1);
            k.stateVariable = stateVariable;
            k.runOption = runOption;
            if (kind == 1) k.waveformSelect = waveform;
        }
    }
    return file.error ? ocf_Bad(file) : kOk;
}

// These are marker texts that the reader compares, indexed by analysis kind; changing one makes
// existing files unreadable.
const char* const ocf_MonitorNames[3] = {"Transient Analysis monitor", "AC Analysis monitor", "DC Analysis monitor"};

// The curve colours of the first ten rows of a fourth-generation analysis:
// they were not stored, so the plot defaults' ten curve colours are taken.
const uint8_t ocf_RowColors400[10] = {12, 9, 2, 13, 0, 12, 9, 2, 13, 0};

// Blanks were stored as "@". In an expression "^" becomes "**" and the old derivative is renamed,
// so "D(V1)^2" comes out as "Del(V1)**2". Ranges and formats get the blanks back but keep "^".
std::string ocf_MonitorField400(const std::string& text, bool expression) {
    std::string out;
    for (char ch : text) {
        if (ch == '@')
            out += ' ';
        else if (ch == '^' && expression)
            out += "**";
        else
            out += ch;
    }
    return expression ? FixOldExpression(out) : out;
}

// Fourth-generation rows: a count (5), the row count, then each field for
// every row in turn (X expression, Y expression, X range, Y range, format),
// then one record of three masks, bit i for row i: the row's grid flags
// 0x40, 0x80 and 0x20.
int ocf_Monitor400(ocf_Context& c, AnalysisKindSettings& k) {
    // The fields come column by column, so all rows must exist before the first text is read.
    CircuitFile& file = c.file;
    int32_t fields = 5, rows = 0;
    file.SerializeInt(fields, kRecordEndLine);
    if (!ocf_Count(file, rows, ocf_MaxRows, kRecordEndLine)) return ocf_Bad(file);
    k.curves.clear();
    for (int32_t i = 0; i < rows; ++i) {
        CurveRow* row = new (std::nothrow) CurveRow();
        if (!row) return kResultNoMemory;
        // No plot group was stored: every row plots, in the first plot (a
        // row whose group is no digit is not plotted at all).
        row->plotGroup = '1';
        row->display.lineColor = row->display.textColor = ocf_RowColors400[i % 10];
        k.curves.emplace_back(row);
    }
    for (int field = 0; field < 5; ++field) {
        for (auto& row : k.curves) {
            std::string text;
            ocf_TextString(file, text);
            if (file.error) return ocf_Bad(file);
            // Fields 0 and 1 are the two expressions; the others must not pass through the
            // expression rewriting.
            text = ocf_MonitorField400(text, field < 2);
            if (field == 4) {
                const size_t dot = text.find('.');
                // The part after the dot is what counts: "5.3" is parsed as "3".
                ParseFormatSpec(&row->formats.valueY, dot == std::string::npos ? text.c_str() : text.c_str() + dot + 1);
                continue;
            }
            char** target[4] = {&row->xExpression, &row->yExpression, &row->xRange, &row->yRange};
            // An empty field leaves the pointer of the new row as it was and is not stored as an
            // empty string.
            if (text.empty()) continue;
            if (!SetString(target[field], text.c_str())) return kResultNoMemory;
        }
    }
    int32_t masks[3] = {};
    static const uint16_t bits[3] = {0x40, 0x80, 0x20};
    for (int m = 0; m < 3; ++m) file.SerializeInt(masks[m], m == 2 ? kRecordEndLine : 0);
    if (file.error) return ocf_Bad(file);
    // A mask has 32 bits, and shifting by 32 or more is undefined, so later rows get no flags. A
    // second mask of 5 sets 0x80 on rows 0 and 2.
    for (size_t i = 0; i < k.curves.size() && i < 32; ++i)
        for (int m = 0; m < 3; ++m)
            if (uint32_t(masks[m]) & (1u << i)) k.curves[i]->options = uint16_t(k.curves[i]->options | bits[m]);
    return kOk;
}

int ocf_Monitor(ocf_Context& c, AnalysisSettings& s, int kind) {
    CircuitFile& file = c.file;
    AnalysisKindSettings& k = s.kinds[kind];
    if (file.version == kCirVersion400) return ocf_Monitor400(c, k);
    if (!ocf_Marker(file, ocf_MonitorNames[kind])) return file.error;
    int32_t rows = int32_t(k.curves.size());
    int32_t fields = 5;
    // Here the row count comes first and the 5 second; fourth-generation files hold them the other
    // way round.
    if (!ocf_Count(file, rows, ocf_MaxRows, kRecordEndLine)) return ocf_Bad(file);
    file.SerializeInt(fields, kRecordEndLine);
    if (file.IsReading()) {
        // The rows are created empty before the shared loop below, which then runs over the same
        // list in both directions.
        k.curves.clear();
        for (int32_t i = 0; i < rows; ++i) {
            CurveRow* row = new (std::nothrow) CurveRow();
            if (!row) return kResultNoMemory;
            k.curves.emplace_back(row);
        }
    }
    for (auto& row : k.curves) {
        int16_t spare = 0;
        const int color = row->display.lineColor;
        // The low four bits of the word carry the line colour and the rest the options: options
        // 0x60 with colour 12 give 0x6C. A negative colour is written as 0. Reading splits the
        // word by the same mask.
        uint16_t flags = uint16_t((row->options & ~0x000F) | ocf_OldColor(color < 0 ? 0 : color));
        char group[8] = {row->plotGroup, 0};
        file.SerializeShort(spare, 0);
        file.SerializeUShort(flags, 0);
        file.SerializeText(group, sizeof group, kRecordEndLine);
        if (file.error) return ocf_Bad(file);
        if (file.IsReading()) {
            // A plot group is one character. An empty text is accepted and gives group 0, the
            // value that is written as an empty text.
            if (strlen(group) > 1) return ocf_Bad(file);
            row->plotGroup = group[0];
            row->options = uint16_t(flags & ~0x000F);
            row->display.lineColor = row->display.textColor = flags & 0x000F;
        }
        ocf_Text(file, &row->xExpression);
        ocf_Text(file, &row->yExpression);
        ocf_Text(file, &row->xRange);
        ocf_Text(file, &row->yRange);
        std::string format;
        if (file.IsWriting()) {
            const char* text = row->formats.valueY.text;
            // An exponent format is written as it is. Any other one is reduced to its leading
            // number behind "5.", so "3" is written as "5.3", and a text that starts with no
            // number as "5.0".
            if (strpbrk(text, "Ee") && !strpbrk(text, "Gg")) {
                format = text;
            } else {
                format = "5." + std::to_string(atoi(text));
            }
        }
        ocf_TextString(file, format);
        if (file.error) return ocf_Bad(file);
        if (file.IsReading()) {
            // Applies to each of the fifth-generation versions. An expression that is already in
            // the new form passes unchanged.
            for (char** e : {&row->xExpression, &row->yExpression}) {
                if (!*e) continue;
                const std::string fixed = FixOldExpression(*e);
                if (!SetString(e, fixed.c_str())) return kResultNoMemory;
            }
            const size_t dot = format.find('.');
            ParseFormatSpec(&row->formats.valueY, dot == std::string::npos ? format.c_str() : format.c_str() + dot + 1);
        }
    }
    return file.error;
}

// The marker came with 5.02, so for older files the block has to begin straight with its count.
// That count is stepped over; the loop has a fixed length.
int ocf_MonteCarlo(ocf_Context& c, AnalysisSettings& s) {
    CircuitFile& file = c.file;
    if (file.version >= ocf_Version502 && !ocf_Marker(file, "Monte Carlo")) return file.error;
    int32_t count = 5;
    file.SerializeInt(count, kRecordEndLine);
    for (int kind = 0; kind < 3; ++kind) {
        AnalysisKindSettings& k = s.kinds[kind];
        if (file.version == kCirVersion400) {
            // The distribution as a letter (after a leading "1"), and Monte
            // Carlo on exactly when two runs or more were asked for.
            std::string letters;
            ocf_TextString(file, letters);
            const size_t at = !letters.empty() && letters[0] == '1' ? 1 : 0;
            // With "1C" the leading "1" is passed over and "C" gives 2. With two or more runs
            // 0x1000 is added below, making 0x1002. A missing or different letter gives 0.
            const char letter = at < letters.size() ? char(std::toupper(static_cast<unsigned char>(letters[at]))) : 0;
            k.mcOptions = letter == 'B' ? 1 : letter == 'C' ? 2 : letter == 'D' ? 3 : 0;
        } else {
            file.SerializeInt(k.mcOptions, kRecordEndLine);
        }
        ocf_Text(file, &k.mcRuns);
        ocf_Text(file, &k.mcSeed);
        ocf_Text(file, &k.mcPerformance);
        // Two texts per analysis whose content is not kept: written empty, read and dropped.
        std::string spare;
        ocf_TextString(file, spare);
        ocf_TextString(file, spare);
        if (file.version == kCirVersion400 && k.mcRuns && atoi(k.mcRuns) >= 2) k.mcOptions |= 0x1000;
    }
    return file.error ? ocf_Bad(file) : kOk;
}

int ocf_Dsp(ocf_Context& c, AnalysisSettings& s) {
    CircuitFile& file = c.file;
    // Older files have no such block. Returning before the marker check is what keeps the
    // following stepping block in place.
    if (file.version < ocf_Version502) return kOk;
    if (!ocf_Marker(file, "DSP")) return file.error;
    int32_t count = 3;
    file.SerializeInt(count, kRecordEndLine);
    for (int kind = 0; kind < 2; ++kind) {
        int32_t texts = 1;
        if (!ocf_Count(file, texts, 16, kRecordEndLine)) return ocf_Bad(file);
        // One text per analysis is written, the number of points. A file may hold up to 16; the
        // ones after the first are consumed so that the next count is found.
        for (int32_t i = 0; i < texts; ++i) {
            if (i == 0) {
                ocf_Text(file, &s.kinds[kind].fft.points);
            } else {
                std::string spare;
                ocf_TextString(file, spare);
            }
        }
    }
    return file.error ? ocf_Bad(file) : kOk;
}

// Fourth-generation stepping: a count (5), then the texts name, from, to,
// step value and one unused text, no device number. The name is
// "part.parameter"; with a second "." it named a model parameter, and the
// last "." is the one that ends the name. "NONE" steps nothing.
int ocf_Stepping400(ocf_Context& c, AnalysisSettings& s) {
    // "Q1.BF" steps parameter BF of component Q1. "X.NPN.BF" has a second dot and steps BF of the
    // model "X.NPN". A name without a dot steps "Value".
    CircuitFile& file = c.file;
    StepVariable& step = s.kinds[0].steps[0];
    int32_t count = 5;
    file.SerializeInt(count, kRecordEndLine);
    std::string texts[5];
    for (std::string& text : texts) ocf_TextString(file, text);
    if (file.error) return ocf_Bad(file);
    std::string& name = texts[0];
    if (name.empty() || CompareNoCase(name.c_str(), "NONE") == 0) {
        // The step is left with its defaults and without kStepOn. ocf_Optimize later adjusts the
        // scale bits in these same flags.
        step.flags = kStepLinear | kStepComponent;
        return kOk;
    }
    std::string parameter = "Value";
    int32_t kindFlag = kStepComponent;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        if (name.find('.') != dot) kindFlag = kStepModel;
        // The parameter has to be copied before the name is cut at the dot, because both come from
        // the same string.
        parameter = name.substr(dot + 1);
        name.resize(dot);
    }
    // The order of the step's own texts: name, parameter, from, to, step value. The fifth text of
    // the file has no place here and is dropped.
    const std::string* placed[5] = {&name, &parameter, &texts[1], &texts[2], &texts[3]};
    for (int i = 0; i < 5; ++i) {
        if (placed[i]->empty()) continue;
        if (!SetString(&step.texts[i], placed[i]->c_str())) return kResultNoMemory;
    }
    step.flags = kStepLinear | kindFlag | kStepOn;
    return kOk;
}

// The layout has room for one stepped analysis. The caller picks which one, and ocf_Optimize must
// get the same index, since it holds the flags that belong to these texts.
int ocf_Stepping(ocf_Context& c, AnalysisSettings& s, int steppedKind) {
    CircuitFile& file = c.file;
    if (file.version == kCirVersion400) return ocf_Stepping400(c, s);
    if (!ocf_Marker(file, "Stepping")) return file.error;
    StepVariable& step = s.kinds[steppedKind].steps[0];
    int32_t count = 5;
    file.SerializeInt(count, kRecordEndLine);
    for (char*& text : step.texts) {
        ocf_Text(file, &text);
        // An empty text becomes null, as for the limits.
        if (file.IsReading() && text && !text[0]) FreeString(&text);
    }
    file.SerializeInt(step.device, kRecordEndLine);
    return file.error ? ocf_Bad(file) : kOk;
}

// Fourth-generation plot texts: per object the plot index, the position,
// the analysis (1 to 3), the height, the style bits (bold, italic,
// underline; bit 3 a colour marker) and a line end, then the text.
int ocf_AnalysisObjects400(ocf_Context& c, AnalysisSettings& s) {
    // Each text becomes a PlotObject of type text whose two corners are the same point, since the
    // file gives a position and no extent.
    CircuitFile& file = c.file;
    int32_t count = 0;
    if (!ocf_Count(file, count, ocf_MaxRecords, kRecordEndLine)) return ocf_Bad(file);
    for (int32_t i = 0; i < count; ++i) {
        int32_t plot = 0, window = 1;
        double x = 0, y = 0;
        int16_t height = 0, style = 0;
        file.SerializeInt(plot, 0);
        file.SerializeDouble(x, 0);
        file.SerializeDouble(y, 0);
        file.SerializeInt(window, 0);
        file.SerializeShort(height, 0);
        file.SerializeShort(style, kRecordEndLine);
        std::string text;
        ocf_TextString(file, text);
        if (file.error) return ocf_Bad(file);
        std::unique_ptr<PlotObject> o(new (std::nothrow) PlotObject());
        if (!o || !SetString(&o->text, text.c_str())) return kResultNoMemory;
        o->type = ocf_TypeText;
        o->plot = o->plot2 = plot;
        o->corners[0] = o->corners[2] = x;
        o->corners[1] = o->corners[3] = y;
        // The same rule as for grid texts: height 12 gives -14, and 8 or less gives -10.
        o->font.height = int16_t(-2 - (height > 8 ? height : 8));
        o->font.style = uint8_t(((style & 1) ? 0x04 : 0) | ((style & 2) ? 0x02 : 0) | ((style & 4) ? 0x01 : 0));
        o->style.color = uint8_t(kColorNone);
        o->style.fillColor = uint8_t(kColorNone);
        // The file counts analyses from 1. A number outside 1 to 3 puts the object into the
        // transient analysis rather than losing it.
        const int kind = window >= 1 && window <= 3 ? window - 1 : 0;
        s.kinds[kind].objects.push_back(std::move(o));
    }
    return kOk;
}

int ocf_AnalysisObjects(ocf_Context& c, AnalysisSettings& s) {
    CircuitFile& file = c.file;
    if (file.version == kCirVersion400) return ocf_AnalysisObjects400(c, s);
    if (!ocf_Marker(file, "analysis elements")) return file.error;
    std::vector<std::pair<int, PlotObject*>> written;
    int32_t count = 0;
    if (file.IsWriting()) {
        for (int kind = 0; kind < 3; ++kind)
            for (auto& o : s.kinds[kind].objects)
                if (o->type != ocf_TypePoly) written.emplace_back(kind, o.get());
        count = int32_t(written.size());
    }
    if (!ocf_Count(file, count, ocf_MaxRecords, kRecordEndLine)) return ocf_Bad(file);
    for (int32_t i = 0; i < count; ++i) {
        // Owns the new object until it is moved into its analysis, so an early return or a skipped
        // object frees it.
        std::unique_ptr<PlotObject> made;
        PlotObject* o = nullptr;
        int32_t window = 1;
        if (file.IsWriting()) {
            window = written[size_t(i)].first + 1;
            o = written[size_t(i)].second;
        } else {
            made.reset(new (std::nothrow) PlotObject());
            if (!made) return kResultNoMemory;
            o = made.get();
        }
        file.SerializeInt(o->plot, 0);
        for (double& corner : o->corners) file.SerializeDouble(corner, 0);
        file.SerializeDouble(o->measure, 0);
        file.SerializeInt(window, 0);
        const bool filled = o->style.fillColor != kColorNone && !ocf_FillBitIsArrow(o->type);
        // On reading this word comes from an object still at its defaults and is overwritten by
        // the next call; only the writer's value matters.
        uint16_t word = PackOldGraphicStyle(o->type, o->flags, o->style.pattern, o->style.width, filled);
        file.SerializeUShort(word, 0);
        int type = o->type;
        if (file.IsReading()) {
            int pattern = 0, weight = 1;
            uint16_t flags = 0;
            bool readFilled = false;
            UnpackOldGraphicStyle(word, &type, &flags, &pattern, &weight, &readFilled);
            o->type = type;
            o->flags = flags;
            o->style.pattern = uint8_t(pattern);
            o->style.width = uint8_t(weight);
            // The colour comes later in the record, so 0 only notes that there is a fill. It is
            // replaced by the real colour once the record has been read.
            o->style.fillColor = readFilled ? 0 : uint8_t(kColorNone);
        }
        // Decides the rest of the record, so on reading it must use the type just unpacked. With a
        // font, the line ends after the font and not after the colour.
        const bool withFont =
            type == ocf_TypeMeasureV || type == ocf_TypeTag || type == ocf_TypeMeasureH || type == ocf_TypeText;
        // A Text object has no border (its colour is its font's); other
        // shapes without one show their fill colour.
        int border = type == ocf_TypeText ? o->font.color : o->style.color;
        if (file.IsWriting() && border == kColorNone) border = filled ? o->style.fillColor : 0;
        uint8_t color = ocf_OldColor(border);
        file.SerializeByte(color, withFont ? 0 : kRecordEndLine);
        if (withFont) ocf_Font(c, o->font, true);
        if (type == ocf_TypeText) ocf_Text(file, &o->text);
        if (file.error) return ocf_Bad(file);
        if (file.IsWriting()) continue;
        o->plot2 = o->plot;
        // A filled shape takes its single stored colour for the fill as well, because the file has
        // none of its own for it.
        if (o->style.fillColor != kColorNone) o->style.fillColor = color;
        // A text gets no border colour; the byte read for it is dropped, and its colour comes from
        // the font record.
        o->style.color = type == ocf_TypeText ? uint8_t(kColorNone) : color;
        if (!type) continue;  // a code without a type draws nothing
        const int kind = window >= 1 && window <= 3 ? window - 1 : 0;
        s.kinds[kind].objects.push_back(std::move(made));
    }
    return file.error;
}

// Most of this block is skipped or written empty, yet the step flags sit inside it. It therefore
// completes what ocf_Stepping began and has to run after it.
int ocf_Optimize(ocf_Context& c, AnalysisSettings& s, int steppedKind) {
    CircuitFile& file = c.file;
    if (!ocf_Marker(file, "analysis optimize")) return file.error;
    for (int group = 0; group < 3; ++group) {
        ocf_EmptyItems(file, 3, false);
        for (int list = 0; list < 3; ++list) {
            int32_t count = 0;
            if (!ocf_Count(file, count, ocf_MaxRows, 0)) return ocf_Bad(file);
            // The first list of a group holds two items per entry, the others one. On writing each
            // count is 0, so nothing follows it.
            ocf_EmptyItems(file, list == 0 ? 2 * count : count, false);
        }
        ocf_EmptyItems(file, 1, true);
    }
    StepVariable& step = s.kinds[steppedKind].steps[0];
    if (file.version == kCirVersion400) {
        // Three unused items and the scale: "1b" logarithmic, else linear.
        ocf_EmptyItems(file, 3, false);
        std::string scale;
        ocf_TextString(file, scale);
        // Clears just the two scale bits, so the on and kind flags set by ocf_Stepping400 survive.
        step.flags &= ~(kStepLog | kStepLinear);
        step.flags |= CompareNoCase(scale.c_str(), "1b") == 0 ? kStepLog : kStepLinear;
    } else {
        file.SerializeInt(step.flags, kRecordEndLine);
    }
    // Without a model, component or variable bit the flags do not say what is stepped. The whole
    // word is replaced, so the step is also off.
    if (file.IsReading() && !(step.flags & (kStepModel | kStepComponent | kStepVariable)))
        step.flags = kStepLinear | kStepComponent;
    ocf_EmptyItems(file, 4, true);
    return file.error ? ocf_Bad(file) : kOk;
}

int ocf_Placements(ocf_Context& c) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    if (!ocf_Marker(file, "window placement")) return file.error;
    WindowPlacement none;
    // The file holds five placements and three are kept. The null entries stand for the second and
    // fourth, which are written from an empty placement and dropped on reading.
    WindowPlacement* stored[5] = {&d->fileSettings.windowPlacement, nullptr, &d->analysisPlacement, nullptr,
                                  &d->probePlacement};
    for (WindowPlacement* p : stored) {
        // Works on a copy, so an entry without a destination still runs through the same calls and
        // uses up its items.
        WindowPlacement w = file.IsWriting() && p ? *p : none;
        file.SerializeInt(w.flags, 0);
        file.SerializeInt(w.showCmd, 0);
        file.SerializePoint(w.minX, w.minY, 0);
        file.SerializePoint(w.maxX, w.maxY, 0);
        file.SerializeRect(w.left, w.top, w.right, w.bottom);
        if (file.IsReading() && p) {
            // Only a placement with a width was ever stored.
            w.length = w.right > w.left ? kPlacementLength : 0;
            *p = w;
        }
    }
    return file.error ? ocf_Bad(file) : kOk;
}

int ocf_WindowFonts(ocf_Context& c, AnalysisSettings& s) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    if (!ocf_Marker(file, "window font colors")) return file.error;
    // One set of plot window fonts is stored for the whole circuit, taken from and given to the
    // transient analysis.
    PlotWindowSettings& w = s.kinds[0].window;
    FontSpec empty{};
    for (FontSpec* f : {&w.font, &w.objectFont, &w.trackerFont, &w.dataLabelFont, &empty}) ocf_Font(c, *f, true);
    // These two fonts stand here from 5.03 and again in the circuit font block. That block is read
    // later, so its values win.
    if (file.version >= kCirVersion503) {
        ocf_Font(c, d->fonts.nodeNumber, true);
        ocf_Font(c, d->fonts.pinConnection, true);
    }
    return file.error ? ocf_Bad(file) : kOk;
}

int ocf_SchematicOptions(ocf_Context& c) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    if (!ocf_Marker(file, "schematic options")) return file.error;
    double zoom = d->fonts.zoom;
    int32_t view = d->displayFlags;
    if (file.IsWriting()) {
        // The cut to whole hundredths makes the match tolerant: 4/3 gives 133 and is written as
        // 1.0, 2/3 gives 66 and is written as 0.5.
        const long z = long(zoom * 100.0);
        zoom = z == 266 ? 2.0 : z == 133 ? 1.0 : z == 66 ? 0.5 : zoom;
        // These three bits are kept in the document as title block and grid settings, not as
        // display flags. They are rebuilt from those settings here, so stale bits cannot reach the
        // file.
        view &= ~(0x040 | 0x080 | 0x400);
        if (d->titleBlock.border) view |= 0x040;
        if (d->titleBlock.show) view |= 0x080;
        if (d->gridType != kGridNone) view |= 0x400;
        view = (view & ~0x002) | 0x100;
    }
    file.SerializeDouble(zoom, 0);
    file.SerializeDouble(d->printerScale, 0);
    file.SerializeInt(view, kRecordEndLine);
    if (file.error) return ocf_Bad(file);
    if (file.IsReading()) {
        d->fonts.zoom = SnapZoomValue(zoom);
        file.zoomRead = true;
        view &= ~0x002;
        d->titleBlock.border = (view & 0x040) ? 1 : 0;
        d->titleBlock.show = (view & 0x080) ? 1 : 0;
        // A clear bit leaves the grid type the document already has. A set bit carries no style,
        // so each visible grid comes back as the normal one.
        if (view & 0x400) d->gridType = ParseGridStyle("Normal");
        d->displayFlags = view & ~(0x040 | 0x080 | 0x400);
    }
    return kOk;
}

// The schematic pages a file of this layout holds, in order: every page
// before the single text page, which is written last.
std::vector<int> ocf_SchematicPages(CCirDoc* d) {
    // Its length is the page count written to the file; text pages are not included.
    std::vector<int> pages;
    for (int i = 0; i < d->PageCount(); ++i)
        if (d->PageKind(i) == kPageSchematic) pages.push_back(i);
    return pages;
}

// Holds the page table. Reading builds the pages here, so it has to run before ocf_TextPage, which
// stores its text on the last page.
int ocf_Quads(ocf_Context& c) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    if (!ocf_Marker(file, "quads")) return file.error;
    std::vector<int> pages = file.IsWriting() ? ocf_SchematicPages(d) : std::vector<int>();
    int32_t count = int32_t(pages.size());
    int32_t panes[kMaxPanes];
    for (int n = 0; n < kMaxPanes; ++n) {
        panes[n] = d->paneCurrentPage[n];
        if (file.IsWriting() && (panes[n] < 0 || panes[n] >= count)) panes[n] = 0;
        file.SerializeInt(panes[n], 0);
    }
    // The limit leaves room for the text page that is added on top of the count.
    if (!ocf_Count(file, count, kMaxPageCount - 1, 0)) return ocf_Bad(file);
    file.SerializeInt(d->splitterX, 0);
    file.SerializeInt(d->splitterY, 0);
    ocf_EmptyItems(file, 2, true);
    if (file.error) return ocf_Bad(file);
    if (file.IsReading()) {
        // The pane pages come before the count in the text, so they can be checked only now. A
        // value equal to count is allowed: it is the text page.
        for (int n = 0; n < kMaxPanes; ++n) d->paneCurrentPage[n] = panes[n] >= 0 && panes[n] <= count ? panes[n] : 0;
        d->FreePages();
        // One page more than the file counts. With count 2 the pages are "Main", "Page 2" and
        // "Text".
        if (d->SetPageCount(count + 1)) return kResultNoMemory;
        for (int i = 0; i <= count; ++i) {
            pages.push_back(i);
            PageRecord* p = d->Page(i);
            char name[24];
            if (i == count)
                CopyTextBounded(name, "Text", sizeof name);
            else if (i == 0)
                CopyTextBounded(name, "Main", sizeof name);
            else
                FormatBounded(name, sizeof name, "Page %d", i + 1);
            if (!SetString(&p->name, name)) return kResultNoMemory;
            p->kind = kPageSchematic;
        }
        // Takes the text page off the list again, since the loop below reads a record for
        // schematic pages only. MakeTextPageForRead then gives that page its kind.
        pages.pop_back();
        MakeTextPageForRead(file, count, kPageText);
    }
    for (int index : pages) {
        PageRecord* p = d->Page(index);
        for (int n = 0; n < kMaxPanes; ++n) {
            double scale = p->scale[n];
            // The scale stands twice for each pane; the second value is read and not used.
            double again = scale;
            file.SerializeDouble(scale, 0);
            file.SerializeDouble(again, 0);
            ocf_EmptyItems(file, 2, false);
            if (file.IsReading()) p->scale[n] = SnapZoomValue(scale);
        }
        // The layout has one scroll position per page, that of the first pane.
        file.SerializePoint(p->scrollX[0], p->scrollY[0], kRecordEndLine);
        if (file.error) return ocf_Bad(file);
    }
    // Written as a fixed number; on reading it is stepped over without a check.
    int32_t textQuad = 4099;
    file.SerializeInt(textQuad, kRecordEndLine);
    return file.error ? ocf_Bad(file) : kOk;
}

// The order of the circuit's fonts in this block, kept the same both ways:
// component, wire, node number, node voltage, current, power and condition,
// pin connection, title block, from 5.01 the text banner; the number 1; the
// grid text and attribute fonts; the block select and title block background
// colours; ten spare items.
int ocf_CircuitFonts(ocf_Context& c) {
    CircuitFile& file = c.file;
    CircuitFontBlock& f = c.document->fonts;
    if (!ocf_Marker(file, "circuit fonts and colors")) return file.error;
    for (FontSpec* font : {&f.component, &f.wire, &f.nodeNumber, &f.nodeVoltage, &f.current, &f.powerCondition,
                           &f.pinConnection, &f.titleBlock})
        ocf_Font(c, *font, true);
    // Reading this item from a 5.00 file would shift all fonts after it by one; there the banner
    // keeps the font the document has.
    if (file.version >= ocf_Version501) ocf_Font(c, f.textBanner, true);
    int32_t one = 1;
    file.SerializeInt(one, kRecordEndLine);
    ocf_Font(c, f.gridText, true);
    ocf_Font(c, f.attributeText, true);
    // Only the colour of these two is stored, one byte on a line of its own; their other font
    // fields are left alone.
    for (FontSpec* colour : {&f.blockSelect, &f.titleBlockBackground}) {
        uint8_t value = ocf_OldColor(colour->color);
        file.SerializeByte(value, kRecordEndLine);
        if (file.IsReading()) colour->color = value;
    }
    ocf_EmptyItems(file, 10, true);
    return file.error ? ocf_Bad(file) : kOk;
}

// The text is stored as raw bytes behind its length, not as items. The length and the font
// therefore have to come before the "text page" marker, and the bytes right after it.
int ocf_TextPage(ocf_Context& c) {
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    if (!ocf_Marker(file, "text page data")) return file.error;
    // On reading, ocf_Quads has made the text page the last one. On writing there may be none, and
    // an empty text is written.
    int textPage = file.IsWriting() ? d->GetFirstTextPage() : d->PageCount() - 1;
    long length = 0;
    const char* text = file.IsWriting() && textPage >= 0 ? TextOfPage(d, textPage, &length) : "";
    if (length < 0) length = 0;
    int32_t stored = int32_t(length);
    ocf_Font(c, d->textPageFont, true);
    file.SerializeInt(stored, kRecordEndLine);
    if (!ocf_Marker(file, "text page")) return file.error;
    if (file.IsWriting()) {
        if (!file.stream) return file.error = kResultCannotAccess;
        if (length && fwrite(text, 1, size_t(length), file.stream) != size_t(length))
            return file.error = ErrnoToResult(errno ? errno : EIO);
        // This line break follows the text and is not part of the stored length.
        if (fwrite("\r\n", 1, 2, file.stream) != 2) return file.error = ErrnoToResult(errno ? errno : EIO);
        return file.error;
    }
    if (file.error || stored < 0) return ocf_Bad(file);
    // One byte more than the length, for the closing zero set below.
    char* read = static_cast<char*>(MemAlloc(size_t(stored) + 1));
    if (!read) return kResultNoMemory;
    size_t got = 0;
    if (file.buffer) {
        // The length comes from the file and is cut to what the buffer still holds, so the copy
        // cannot run past its end. The shortfall is then caught by the test below.
        const long left = file.bufferLength - file.readPosition;
        got = size_t(stored <= left ? stored : (left > 0 ? left : 0));
        memcpy(read, file.buffer + file.readPosition, got);
        file.readPosition += long(got);
    } else if (file.stream) {
        got = fread(read, 1, size_t(stored), file.stream);
    }
    if (got != size_t(stored)) {
        // Up to here the block belongs to this function. After a full read it is handed to
        // StoreTextPageForRead and not freed here.
        MemFree(read);
        return ocf_Bad(file);
    }
    read[stored] = 0;
    StoreTextPageForRead(file, textPage, read);
    if (CCirDoc* doc = c.document; !file.Hidden()) doc->ApplyTextFont(&doc->textPageFont, 0);
    return kOk;
}

// ---- the whole text --------------------------------------------------------------------------------

int ReadOldCircuitText(ocf_Context& c) {
    // Runs in both directions, in spite of its name. Reading creates the analysis settings when
    // there are none; writing takes them only if they exist, so that saving does not add any to
    // the document.
    CircuitFile& file = c.file;
    CCirDoc* d = c.document;
    AnalysisSettings* settings = file.IsWriting() ? CircuitAnalysisSettings(d) : EnsureAnalysisSettings(d);
    // Written without analysis data, the blocks hold the defaults.
    std::unique_ptr<AnalysisSettings> scratch;
    if (!settings && file.IsWriting()) {
        scratch.reset(new (std::nothrow) AnalysisSettings());
        settings = scratch.get();
    }
    if (!settings) return kResultNoMemory;
    AnalysisSettings& s = *settings;
    // One index for both the stepping texts and the flags in the optimize block, so that both
    // describe the same analysis. Reading puts them into the transient one.
    const int stepped = file.IsWriting() ? MostSteppedKind(s) : 0;
    // The calls follow the order of the blocks in the file. There is nothing to search by, so a
    // moved or omitted call would read one block as another.
    if (int code = ocf_GridTexts(c)) return code;
    if (int code = ocf_Limits(c, s)) return code;
    // No page table has been read in this case; ReadOldCircuitFile makes the pages itself.
    if (c.ended) return kOk;
    if (int code = ocf_Options(c, s)) return code;
    for (int kind = 0; kind < 3; ++kind)
        if (int code = ocf_Monitor(c, s, kind)) return code;
    if (int code = ocf_MonteCarlo(c, s)) return code;
    if (int code = ocf_Dsp(c, s)) return code;
    if (int code = ocf_Stepping(c, s, stepped)) return code;
    if (int code = ocf_AnalysisObjects(c, s)) return code;
    if (int code = ocf_Optimize(c, s, stepped)) return code;
    if (int code = ocf_Placements(c)) return code;
    if (int code = ocf_WindowFonts(c, s)) return code;
    if (int code = ocf_SchematicOptions(c)) return code;
    if (int code = ocf_Quads(c)) return code;
    if (int code = ocf_CircuitFonts(c)) return code;
    return ocf_TextPage(c);
}

}  // namespace

// Bits 8 to 11 hold the type code, bits 4 to 6 the pattern, bits 2 and 3 the weight, and bit 0 the
// fill, except for lines and arcs. A filled rectangle with pattern 2, weight 2 and no flags packs
// to 0x0325.
uint16_t PackOldGraphicStyle(int type, uint16_t flags, int pattern, int weight, bool filled) {
    if (type == ocf_TypeLine || type == ocf_TypeMeasureV || type == ocf_TypeTag || type == ocf_TypeMeasureH)
        flags = uint16_t(flags & ~0x3000);
    // Clears the fields that are put in below, so that stray bits in flags cannot change the type,
    // pattern or weight.
    uint16_t word = uint16_t(flags & ~(0x0F00 | 0x0070 | 0x000C));
    // Without this a flag in bit 0 would be read back as a fill.
    if (!ocf_FillBitIsArrow(type)) word = uint16_t(word & ~0x0001);
    word = uint16_t(word | (ocf_CodeOfType(type) << 8) | ((pattern & 7) << 4));
    if (filled && !ocf_FillBitIsArrow(type)) word |= 0x0001;
    // The word knows three weights: 3 and above are written as 3, and 1 or less sets neither bit.
    if (weight >= 3)
        word |= 0x0008;
    else if (weight == 2)
        word |= 0x0004;
    return word;
}

// Reverse of PackOldGraphicStyle: 0x0325 gives type 3, pattern 2, weight 2, filled and no flags.
// The codes 0, 7, 13 and 14 give type 0, which callers treat as nothing to draw.
void UnpackOldGraphicStyle(uint16_t word, int* type, uint16_t* flags, int* pattern, int* weight, bool* filled) {
    *type = ocf_TypeOfCode[(word >> 8) & 0x0F];
    *pattern = (word >> 4) & 7;
    uint16_t rest = uint16_t(word & 0xF000 & ~0x0F00);
    // Keeps bit 7 and the low four bits next to the top four. Fill and weight are then taken out
    // of the low ones, so what remains are real flags.
    rest = uint16_t(rest | (word & 0x008F));
    *filled = false;
    // Depends on the type decoded above: for a line or an arc bit 0 stays in the flags.
    if (!ocf_FillBitIsArrow(*type) && (rest & 0x0001)) {
        *filled = true;
        rest = uint16_t(rest & ~0x0001);
    }
    *weight = (rest & 0x0008) ? 3 : (rest & 0x0004) ? 2 : 1;
    *flags = uint16_t(rest & ~0x000C);
}

// Renames the old derivative function by adding "el" behind a single D: "D(V1)" becomes "Del(V1)"
// and "d (V1)" becomes "del (V1)". Running it again changes nothing, because the D is then no
// longer followed by a bracket.
std::string FixOldExpression(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        out += ch;
        if (ch != 'D' && ch != 'd') continue;
        const unsigned char before = i ? static_cast<unsigned char>(text[i - 1]) : ' ';
        // The D must begin a word, so "ID(" and "X.D(" stay as they are. At the start of the text
        // a blank is assumed before it.
        const bool wordStart = !(std::isalnum(before) || before == '_' || before == '.');
        if (!wordStart) continue;
        size_t j = i + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        // Only looks ahead; the blanks skipped here are copied by the next rounds of the loop.
        if (j < text.size() && text[j] == '(') out += "el";
    }
    return out;
}

namespace {

class ocf_NoConverter final : public OldCircuitConverterPort {
public:
    // Callers are expected to ask this before Convert, which does nothing here.
    bool CanConvert() override { return false; }
    void Convert(CCirDoc*, bool) override {}
};

// The compiler's conversion, installed at start-up; without it (the
// document layer alone) such files are refused unread.
PortSlot<OldCircuitConverterPort, ocf_NoConverter> ocf_converter{"OldCircuitConverterPort", PortFill::kAtStartup};

}  // namespace

OldCircuitConverterPort& OldCircuitConverter() { return ocf_converter.Get(); }
OldCircuitConverterPort* InstallOldCircuitConverter(OldCircuitConverterPort* port) {
    return ocf_converter.Install(port);
}

// Replaces the document's content with the file's. A failure after the header leaves the document
// emptied or partly filled, and the caller gets the code.
int ReadOldCircuitFile(CCirDoc* document, CircuitFile& file) {
    ocf_Context c{file, document, {}, false};
    file.document = document;
    // Must come before the deletions below: a file that is refused or needs conversion leaves the
    // document's content in place.
    if (int code = ocf_Header(c)) return code;
    document->objects.DeleteAll();
    document->gridTexts.DeleteAll();
    // Leaves the document without pages, which is how the test further down notices a text that
    // ended before its page table.
    document->FreePages();
    FreeKeptSections(document);
    FreeAnalysisSettings(document);
    NotifyCircuitReadBegins(file);
    int result = ocf_ComponentList(c);
    if (!result) result = ReadOldCircuitText(c);
    // These closing steps run after a failed read too, so that the notice given at the start
    // always gets its counterpart; the result is looked at only afterwards.
    ComponentLookup().FinishRead(file);
    RepairMacroParameters(file);
    NotifyCircuitReadEnded(file);
    if (result) return result;
    document->RecountPartNumbers();
    RepairAnalysisSettings(file);
    if (file.version == kCirVersion400) {
        // Fourth-generation shapes had no fill.
        for (PoolItem* i = document->objects.first; i; i = i->next)
            static_cast<SchematicObject*>(i)->fillColor = uint8_t(kColorNone);
        if (AnalysisSettings* s = CircuitAnalysisSettings(document))
            for (AnalysisKindSettings& k : s->kinds)
                for (auto& o : k.objects) o->style.fillColor = uint8_t(kColorNone);
    }
    if (document->PageCount() < 1) {
        // The text ended before its page table: one schematic and the text page.
        if (document->SetPageCount(2)) return kResultNoMemory;
        SetString(&document->Page(0)->name, "Main");
        SetString(&document->Page(1)->name, "Text");
        MakeTextPageForRead(file, 1, kPageText);
    }
    // Objects on pages the table does not hold go to the first page.
    const int schematicPages = document->PageCount() - 1;
    // Parts and grid texts stand in the file before the page table, so their page numbers can be
    // tested only now. With two schematic pages PageCount is 3, and an object on page 2 or above
    // moves to page 0.
    for (PoolItem* i = document->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->page >= schematicPages) o->page = 0;
    }
    for (PoolItem* i = document->gridTexts.first; i; i = i->next) {
        auto* g = static_cast<GridTextObject*>(i);
        if (g->page >= schematicPages) g->page = 0;
    }
    // A hidden read has no window to arrange, and a document may have no main view.
    if (!file.Hidden() && document->MainCTView()) SchematicView().LayoutPaneBars(document->MainCTView());
    return kOk;
}

// Needs file.document to be set by the caller. Setting the version first matters, because the
// shared block functions choose their items by it; whatever version the file had before, 5.03 is
// written.
int WriteOldCircuitFile(CircuitFile& file) {
    ocf_Context c{file, file.document, {}, false};
    file.version = kCirVersion503;
    if (int code = ocf_Header(c)) return code;
    if (int code = ocf_ComponentList(c)) return code;
    if (int code = ReadOldCircuitText(c)) return code;
    return file.error;
}

}  // namespace document
