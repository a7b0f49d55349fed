// The installed font families, as font choosers list them: each family's
// pitch, whether it is drawn from outlines at any size or from bitmaps at a
// few sizes, the styles it has, and the screen's pixels per inch that sizes
// in points are converted with.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FontFamilyInfo {
    std::string name;
    bool fixedPitch = false;
    bool scalable = false;  // outline face: any size
    bool bitmap = false;    // bitmap face: only its own sizes (pixelHeights)
    // The styles the family's faces have.
    bool regular = false;
    bool bold = false;
    bool italic = false;
    bool boldItalic = false;
    // Bitmap faces: the character heights (cell height less internal leading,
    // in screen pixels) of the sizes it has.
    std::vector<int> pixelHeights;
};

class FontCatalog {
public:
    virtual ~FontCatalog() = default;
    // Every installed family, in no particular order.
    virtual std::vector<FontFamilyInfo> Families() = 0;
    // One family by name (without regard to case); false when none is installed.
    virtual bool Family(const std::string& name, FontFamilyInfo* info) = 0;
    // The screen's logical pixels per inch, vertically.
    virtual int PixelsPerInch() = 0;
};

// The catalog of the display's font system.
FontCatalog& InstalledFonts();

}  // namespace platform
