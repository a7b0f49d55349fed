/*
 * Converts stage templates between three forms: the list in memory, the binary file image and the
 * readable source. Bytes lays an image out field by field and LoadBytes takes the same fields back
 * in the same order through a bounds-checked cursor, so the two must change together. Load and
 * Save add the file handling around them. ParseSource fills the list from text and holds to the
 * limits LoadBytes enforces, so that what it accepts can be written and loaded again. Each of the
 * three readers empties the list first and leaves it empty on failure.
 */
#include "filter/templatefile.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/filestream.h"
#include "core/report_port.h"
#include "core/result.h"
#include "filter/filtermessages.h"

namespace filter {

namespace {

constexpr int32_t kTemplateFileVersion = 1;

// Shifting the unsigned value out gives little-endian order whatever the host's byte order: 1
// becomes 01 00 00 00, and -1 becomes four FF bytes.
void PutInt32(std::string& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

void PutInt16(std::string& out, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

// Fills a field of exactly `size` bytes: longer text is cut, shorter text padded with zeros. Text
// that fills the field gets no terminator, which is why Cursor::Text adds one.
void PutText(std::string& out, const char* text, size_t size) {
    const size_t length = std::min(std::strlen(text), size);
    out.append(text, length);
    out.append(size - length, '\0');
}

// Reads little-endian fields from a byte block, remembering a short read.
struct Cursor {
    const std::string& bytes;
    size_t at = 0;
    bool shortRead = false;

    // Subtracting from the size, rather than adding to `at`, keeps a huge n from wrapping round;
    // the first test keeps the subtraction itself from doing so.
    bool Has(size_t n) const { return at <= bytes.size() && bytes.size() - at >= n; }
    // A read that does not fit gives 0, leaves the position alone and sets shortRead, which is not
    // reset; LoadBytes can thus read several fields and test once.
    uint32_t Unsigned(int size) {
        if (!Has(size)) {
            shortRead = true;
            return 0;
        }
        uint32_t v = 0;
        // The step through unsigned char stops a byte of 0x80 or more from being sign-extended
        // over the higher bytes.
        for (int k = 0; k < size; ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
        at += size;
        return v;
    }
    int32_t Int32() { return static_cast<int32_t>(Unsigned(4)); }
    int16_t Int16() { return static_cast<int16_t>(Unsigned(2)); }
    void Text(char* out, size_t size) {  // `size` bytes into a buffer of size + 1
        if (!Has(size)) {
            shortRead = true;
            out[0] = 0;
            return;
        }
        std::memcpy(out, bytes.data() + at, size);
        out[size] = 0;
        at += size;
    }
};

}  // namespace

bool TemplateRecord::operator==(const TemplateRecord& o) const {
    return kind == o.kind && std::strcmp(name, o.name) == 0 && x == o.x && y == o.y && nameDx == o.nameDx &&
           nameDy == o.nameDy && valueDx == o.valueDx && valueDy == o.valueDy && orientation == o.orientation &&
           x2 == o.x2 && y2 == o.y2;
}

// Of two names that differ only in case, the earlier template wins.
const StageTemplate* TemplateFile::Find(const char* name) const {
    for (const StageTemplate& t : templates)
        if (strcasecmp(t.name.c_str(), name) == 0) return &t;
    return nullptr;
}

std::string TemplateFile::Bytes() const {
    std::string out;
    PutText(out, "BIN", 4);
    PutInt32(out, kTemplateFileVersion);
    PutText(out, "Tarnwick", 12);
    PutInt32(out, 0);
    int32_t records = 0;
    for (const StageTemplate& t : templates) records += static_cast<int32_t>(t.records.size());
    PutInt32(out, static_cast<int32_t>(templates.size()));
    PutInt32(out, records);
    for (const StageTemplate& t : templates) PutText(out, t.name.c_str(), 8);
    for (const StageTemplate& t : templates) PutInt32(out, static_cast<int32_t>(t.records.size()));
    // Running sum of the counts: templates of 3, 5 and 2 records start at 0, 3 and 8.
    int32_t first = 0;
    for (const StageTemplate& t : templates) {
        PutInt32(out, first);
        first += static_cast<int32_t>(t.records.size());
    }
    for (const StageTemplate& t : templates)
        for (const TemplateRecord& r : t.records) {
            PutInt16(out, r.kind);
            PutText(out, r.name, 6);
            // Both branches write 32 bytes after the 8 of kind and name, which makes
            // kTemplateRecordSize. A wire's zeros take the place of the text offsets, so its
            // second end starts at byte 32, where a part has its orientation.
            if (r.kind == kRecordWire) {
                PutInt32(out, r.x);
                PutInt32(out, r.y);
                for (int k = 0; k < 4; ++k) PutInt32(out, 0);
                PutInt32(out, r.x2);
                PutInt32(out, r.y2);
            } else {
                PutInt32(out, r.x);
                PutInt32(out, r.y);
                PutInt32(out, r.nameDx);
                PutInt32(out, r.nameDy);
                PutInt32(out, r.valueDx);
                PutInt32(out, r.valueDy);
                PutInt16(out, static_cast<int16_t>(r.orientation));
                PutInt16(out, 0);
                PutInt32(out, 0);
            }
        }
    return out;
}

int TemplateFile::LoadBytes(const std::string& bytes) {
    templates.clear();
    Cursor in{bytes};
    char tag[5];
    in.Text(tag, 4);
    in.Int32();  // the version is not checked
    char program[13];
    in.Text(program, 12);
    in.Int32();
    // Tested before the strings are compared: a cut-off header is a bad format, a complete one
    // with another tag is not this format at all.
    if (in.shortRead) return kResultBadFormat;
    if (std::strcmp(tag, "BIN") != 0 || std::strcmp(program, "Tarnwick") != 0) return kResultNotFormat;
    const int32_t count = in.Int32();
    const int32_t records = in.Int32();
    // These limits also bound the size computed next, at most 61 * 16 + 20000 * 40 = 800976 bytes.
    // The 16 are a name, a count and a first index.
    if (in.shortRead || count < 0 || count > kMaxTemplates || records < 0 || records > kMaxTemplateRecords)
        return kResultBadFormat;
    // The whole file must be there before anything is read from its tables.
    if (!in.Has(static_cast<size_t>(count) * 16 + static_cast<size_t>(records) * kTemplateRecordSize))
        return kResultBadFormat;
    std::vector<StageTemplate> read(count);
    for (StageTemplate& t : read) {
        char name[9];
        in.Text(name, 8);
        t.name = name;
    }
    std::vector<int32_t> counts(count), firsts(count);
    for (int32_t& c : counts) c = in.Int32();
    for (int32_t& f : firsts) f = in.Int32();
    std::vector<TemplateRecord> all(records);
    for (TemplateRecord& r : all) {
        r.kind = in.Int16();
        in.Text(r.name, 6);
        r.x = in.Int32();
        r.y = in.Int32();
        r.nameDx = in.Int32();
        r.nameDy = in.Int32();
        r.valueDx = in.Int32();
        r.valueDy = in.Int32();
        // Fields that a wire or a label does not use end as 0 whatever the file holds there, as
        // ParseSource leaves them, because operator== compares them too.
        if (r.kind == kRecordWire) {
            r.nameDx = r.nameDy = r.valueDx = r.valueDy = 0;
            r.x2 = in.Int32();
            r.y2 = in.Int32();
        } else {
            r.orientation = in.Int16();
            in.Int16();
            in.Int32();
            if (r.kind == kRecordLabel) r.nameDx = r.nameDy = r.valueDx = r.valueDy = r.orientation = 0;
        }
        if (r.orientation < 0 || r.orientation > 7) return kResultBadFormat;
    }
    if (in.shortRead) return kResultBadFormat;
    // The count is held against the records left after the first index, as the sum of the two
    // could overflow: of 10 records, first 8 leaves 2, so a count of 3 fails. Ranges may overlap,
    // since each template copies its records.
    for (int32_t i = 0; i < count; ++i) {
        // Every template's records lie inside the record table.
        if (counts[i] < 0 || firsts[i] < 0 || firsts[i] > records || counts[i] > records - firsts[i])
            return kResultBadFormat;
        read[i].records.assign(all.begin() + firsts[i], all.begin() + firsts[i] + counts[i]);
    }
    templates = std::move(read);
    return 0;
}

int TemplateFile::Load(const std::string& path) {
    templates.clear();
    BinaryFile file;
    if (file.OpenRead(path.c_str())) {
        RegisterFilterMessages();
        Reporter().Report(Message(kMsgFilterTemplateFileMissing).Args(path));
        return kResultShown;
    }
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.stream)) > 0) {
        bytes.append(block, got);
        if (bytes.size() > 64u * 1024 * 1024) break;  // far beyond any template file
    }
    // fread gives 0 at the end and on an error alike; ferror tells them apart and needs the stream
    // still open.
    const bool failed = std::ferror(file.stream) != 0;
    file.Close();
    if (failed) return kResultBadFormat;
    return LoadBytes(bytes);
}

int TemplateFile::Save(const std::string& path) const {
    BinaryFile file;
    if (int rc = file.OpenReplacing(path.c_str(), "wb")) return rc;
    const std::string bytes = Bytes();
    file.Write(bytes.data(), bytes.size());
    return file.Close();
}

int TemplateFile::ParseSource(const std::string& text, int* line) {
    templates.clear();
    std::istringstream lines(text);
    std::string row;
    int number = 0;
    int total = 0;
    auto fail = [&] {
        *line = number;
        templates.clear();
        return kResultBadFormat;
    };
    // A whole word as a number of the grid, else false.
    auto number32 = [](const std::string& word, int32_t* out) {
        char* end = nullptr;
        // strtol stops at the first foreign character, so 12a fails on *end; a value too large for
        // long is clamped and then fails the range test.
        const long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end || v < -1000000 || v > 1000000) return false;
        *out = static_cast<int32_t>(v);
        return true;
    };
    while (std::getline(lines, row)) {
        ++number;
        std::istringstream split(row);
        std::vector<std::string> w;
        for (std::string word; split >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == ';') continue;
        if (w[0] == "TEMPLATE") {
            if (w.size() != 2 || w[1].size() > 8 || templates.size() >= static_cast<size_t>(kMaxTemplates))
                return fail();
            templates.push_back({w[1], {}});
            continue;
        }
        if (templates.empty()) return fail();
        TemplateRecord r;
        std::string name;
        if (w[0] == "PART" && (w.size() == 6 || w.size() == 10)) {
            int32_t kind = 0;
            if (!number32(w[1], &kind) || kind < 2 || kind > 19 || w[2].size() > 6) return fail();
            r.kind = static_cast<int16_t>(kind);
            name = w[2];
            // The pointers follow the words of the line, word 3 being x. A line of 6 words ends
            // with the orientation and leaves the offsets at 0.
            int32_t* fields[] = {&r.x, &r.y, &r.orientation, &r.nameDx, &r.nameDy, &r.valueDx, &r.valueDy};
            for (size_t k = 3; k < w.size(); ++k)
                if (!number32(w[k], fields[k - 3])) return fail();
            if (r.orientation < 0 || r.orientation > 7) return fail();
        } else if (w[0] == "WIRE" && w.size() == 5) {
            r.kind = kRecordWire;
            int32_t* fields[] = {&r.x, &r.y, &r.x2, &r.y2};
            for (size_t k = 1; k < 5; ++k)
                if (!number32(w[k], fields[k - 1])) return fail();
        } else if (w[0] == "LABEL" && w.size() == 4) {
            r.kind = kRecordLabel;
            name = w[1];
            if (name.size() > 6 || !number32(w[2], &r.x) || !number32(w[3], &r.y)) return fail();
        } else {
            return fail();
        }
        if (++total > kMaxTemplateRecords) return fail();
        // No terminator is copied: the name was held to 6 bytes above and r.name starts as 7
        // zeros.
        std::memcpy(r.name, name.c_str(), name.size());
        templates.back().records.push_back(r);
    }
    return 0;
}

}  // namespace filter
