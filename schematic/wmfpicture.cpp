#include "schematic/wmfpicture.h"

#include <algorithm>

#include "platform/image.h"

namespace {

void wmf_Word(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void wmf_DWord(std::string& out, uint32_t value) {
    wmf_Word(out, value & 0xFFFF);
    wmf_Word(out, value >> 16);
}

constexpr unsigned kMetaSetWindowOrg = 0x020B;
constexpr unsigned kMetaSetWindowExt = 0x020C;
constexpr unsigned kMetaStretchDib = 0x0F43;
constexpr uint32_t kSrcCopy = 0x00CC0020;

}  // namespace

std::string EncodePlaceableWmf(const platform::Image& source, int frameWidth, int frameHeight) {
    if (source.IsNull() || source.Width() <= 0 || source.Height() <= 0) return {};
    if (frameWidth <= 0 || frameHeight <= 0) frameWidth = source.Width(), frameHeight = source.Height();
    const double fit = std::min(1.0, 32767.0 / std::max(frameWidth, frameHeight));
    const unsigned fw = unsigned(std::max(1, int(frameWidth * fit))), fh = unsigned(std::max(1, int(frameHeight * fit)));
    // The bitmap's pixels: scaled down (nearest pixel) past the longest side.
    const int sw = source.Width(), sh = source.Height();
    const double shrink = std::min(1.0, double(kWmfLongestSide) / std::max(sw, sh));
    const int w = std::max(1, int(sw * shrink)), h = std::max(1, int(sh * shrink));
    const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t bitsBytes = rowBytes * uint32_t(h);
    const uint32_t dibBytes = 40 + bitsBytes;
    // RecordSize, RecordFunction, RasterOperation, ColorUsage, eight shorts.
    const uint32_t stretchWords = (4 + 2 + 4 + 2 + 16 + dibBytes) / 2;
    const uint32_t totalWords = 9 + 5 + 5 + stretchWords + 3;

    std::string out;
    out.reserve(22 + size_t(totalWords) * 2);
    // Placeable header; its checksum is the XOR of its first ten words.
    std::string head;
    wmf_DWord(head, 0x9AC6CDD7u);
    wmf_Word(head, 0);                   // handle
    wmf_Word(head, 0), wmf_Word(head, 0);  // bounding box left, top
    wmf_Word(head, fw), wmf_Word(head, fh);
    wmf_Word(head, kWmfUnitsPerInch);
    wmf_DWord(head, 0);
    unsigned sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= uint8_t(head[i]) | (uint8_t(head[i + 1]) << 8);
    wmf_Word(head, sum);
    out += head;
    // Metafile header: in memory, nine words, version 3.
    wmf_Word(out, 1);
    wmf_Word(out, 9);
    wmf_Word(out, 0x0300);
    wmf_DWord(out, totalWords);
    wmf_Word(out, 0);
    wmf_DWord(out, stretchWords);
    wmf_Word(out, 0);
    // The frame in picture units.
    wmf_DWord(out, 5), wmf_Word(out, kMetaSetWindowOrg), wmf_Word(out, 0), wmf_Word(out, 0);
    wmf_DWord(out, 5), wmf_Word(out, kMetaSetWindowExt), wmf_Word(out, fh), wmf_Word(out, fw);
    // The bitmap over the whole frame (parameters in reverse order).
    wmf_DWord(out, stretchWords);
    wmf_Word(out, kMetaStretchDib);
    wmf_DWord(out, kSrcCopy);
    wmf_Word(out, 0);  // RGB colours
    wmf_Word(out, unsigned(h)), wmf_Word(out, unsigned(w));  // source height, width
    wmf_Word(out, 0), wmf_Word(out, 0);                      // source y, x
    wmf_Word(out, fh), wmf_Word(out, fw);  // destination height, width
    wmf_Word(out, 0), wmf_Word(out, 0);                      // destination y, x
    wmf_DWord(out, 40);
    wmf_DWord(out, uint32_t(w));
    wmf_DWord(out, uint32_t(h));  // positive: bottom-up rows
    wmf_Word(out, 1);
    wmf_Word(out, 24);
    wmf_DWord(out, 0);  // no compression
    wmf_DWord(out, bitsBytes);
    wmf_DWord(out, 3780), wmf_DWord(out, 3780);  // 96 dpi in pixels per metre
    wmf_DWord(out, 0), wmf_DWord(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const int from = std::min(sh - 1, int(y / shrink));
        for (int x = 0; x < w; ++x) {
            const platform::Color c = source.PixelAt(std::min(sw - 1, int(x / shrink)), from);
            out += char(platform::BlueOf(c));
            out += char(platform::GreenOf(c));
            out += char(platform::RedOf(c));
        }
        out.append(rowBytes - uint32_t(w) * 3, '\0');
    }
    // End of file.
    wmf_DWord(out, 3);
    wmf_Word(out, 0);
    return out;
}
