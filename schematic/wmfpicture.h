// Window copies as placeable Windows metafiles: the picture's rendering as
// one stretched device-independent bitmap (24 bits, bottom-up rows) behind
// the 22-byte placeable header, so that word processors and drawing programs
// that read metafiles place it at its size.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Image;
}

// Pixels a picture keeps on its longer side; larger images are scaled down
// to it (a metafile measures in 16-bit units and a record in 32-bit words).
constexpr int kWmfLongestSide = 4096;
// Units per inch of the placeable header: one unit per pixel at 96 dpi.
constexpr int kWmfUnitsPerInch = 96;

// The metafile bytes of an image shown over a frame of `frameWidth` x
// `frameHeight` units (the image's own size when 0; at most 32767, larger
// frames shrink with their shape kept); empty for a null image.
std::string EncodePlaceableWmf(const platform::Image& image, int frameWidth = 0, int frameHeight = 0);
