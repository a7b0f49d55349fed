/*
 * Reads a single tip out of the binary tip file and keeps the tip settings in their section.
 * LoadTipText goes from the count to the tip's index record and from there to its text, checking
 * each position against the file's size before it reads. Reading the section changes just the
 * settings whose keys it finds.
 */
#include "shell/tips.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/paths.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "core/textinput.h"

namespace shell {

namespace {

constexpr const char* kTipNone = "No tips\nThe tip file holds no tip that can be read.";

// Builds the value from little-endian bytes, whatever the machine's own byte order. On failure
// `value` is left untouched.
bool tp_ReadWord(std::istream& in, uint64_t at, uint64_t size, uint32_t* value) {
    if (at + 4 > size) return false;
    unsigned char b[4];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
             static_cast<uint32_t>(b[3]) << 24;
    return true;
}

}  // namespace

TipSettings& Tips() {
    static TipSettings tips;
    return tips;
}

std::string TipFilePath() { return std::string(ProgramDirectory()) + "/data/tip.tw8"; }

std::string LoadTipText(const std::string& path, int32_t& index) {
    InputFileStream in(path);
    if (!in) {
        const int code = in.code;
        // A code strictly between the two limits carries an errno value, which subtracting the
        // base gives back.
        const bool system = code > kResultErrnoBase && code < kResultErrnoBase + kRunTimeErrorCount;
        return "The tip file cannot be opened\n" + path + ": " +
               (system ? std::strerror(code - kResultErrnoBase) : "not a regular file of at most 256 MB");
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
    uint32_t word = 0;
    // Success proves the file has at least 4 bytes, so size - 4 below cannot wrap.
    if (!tp_ReadWord(in, 0, size, &word)) return kTipNone;
    // A stored count with its top bit set turns negative here and is rejected.
    const int32_t count = static_cast<int32_t>(word);
    // Each tip needs at least its index record: a count beyond that is damage.
    if (count <= 0 || static_cast<uint64_t>(count) > (size - 4) / 8) return kTipNone;
    // With 5 tips, any negative index becomes 4, the last tip, and 7 becomes 2.
    if (index < 0) index = count - 1;
    index %= count;
    uint32_t offset = 0;
    uint32_t length = 0;
    // Records are 8 bytes each after the 4-byte count: tip 2's offset stands at 4 + 16 = 20.
    if (!tp_ReadWord(in, 4 + 8 * static_cast<uint64_t>(index), size, &offset)) return kTipNone;
    if (!tp_ReadWord(in, offset, size, &length)) return kTipNone;
    // Summed in 64 bits, since a large offset would wrap in 32 and pass. The test also bounds the
    // length before memory is taken for it.
    if (static_cast<uint64_t>(offset) + 4 + length > size) return kTipNone;
    std::string text(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset) + 4);
    if (length > 0 && !in.read(text.data(), length)) return kTipNone;
    return text;
}

int SerializeTipSection(SectionFile& file) {
    TipSettings& tips = Tips();
    if (file.IsWriting()) {
        file.WriteKey("Show", tips.show ? "Yes" : "No");
        char value[16];
        std::snprintf(value, sizeof value, "%d", tips.index);
        file.WriteKey("Index", value);
        return file.error;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        // Yes counts in any case; any other value, or none, turns the tips off.
        if (std::strcmp(key, "SHOW") == 0)
            tips.show = value && strcasecmp(value, "Yes") == 0 ? 1 : 0;
        else if (std::strcmp(key, "INDEX") == 0 && value)
            tips.index = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    }
    return file.error;
}

void RegisterTipSettings() { RegisterSettingsSection("Tip", SerializeTipSection); }

}  // namespace shell
