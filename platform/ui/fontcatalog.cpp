/*
 * Answers questions about installed fonts from Qt's font database: which families exist, what
 * styles and bitmap sizes each has, and how many pixels make an inch. Listing and lookup share one
 * private describing step, so a family reads the same either way. The single catalog object holds
 * no state, and each call queries Qt again.
 */
#include "platform/fontcatalog.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

class QtFontCatalog final : public FontCatalog {
public:
    std::vector<FontFamilyInfo> Families() override {
        std::vector<FontFamilyInfo> list;
        for (const QString& family : QFontDatabase::families()) {
            // Private families of the system (".Some Font") are not for users.
            if (family.startsWith(QLatin1Char('.')) || QFontDatabase::isPrivateFamily(family)) continue;
            list.push_back(Describe(family));
        }
        return list;
    }

    // Ignores case, and the filled-in name has Qt's spelling, not the caller's. Unlike Families,
    // this does not skip private families. A null `info` turns the call into an existence test; on
    // false, `info` is left untouched.
    bool Family(const std::string& name, FontFamilyInfo* info) override {
        const QString wanted = QString::fromStdString(name);
        for (const QString& family : QFontDatabase::families()) {
            if (family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
            if (info) *info = Describe(family);
            return true;
        }
        return false;
    }

    int PixelsPerInch() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchY()))) : 96;
    }

private:
    FontFamilyInfo Describe(const QString& family) {
        FontFamilyInfo info;
        info.name = family.toStdString();
        info.fixedPitch = QFontDatabase::isFixedPitch(family);
        info.scalable = QFontDatabase::isSmoothlyScalable(family);
        // Bitmap faces the system may stretch are still offered at their own sizes.
        info.bitmap = !info.scalable;
        for (const QString& style : QFontDatabase::styles(family)) {
            // Weights above Bold also count as bold, while lighter ones such as DemiBold fall
            // through to regular or italic.
            const bool bold = QFontDatabase::weight(family, style) >= QFont::Bold;
            const bool italic = QFontDatabase::italic(family, style);
            if (bold && italic)
                info.boldItalic = true;
            else if (bold)
                info.bold = true;
            else if (italic)
                info.italic = true;
            else
                info.regular = true;
            if (info.bitmap) {
                const int ppi = PixelsPerInch();
                for (int points : QFontDatabase::pointSizes(family, style)) {
                    // A point is 1/72 inch, so 12 points at 96 pixels per inch gives 16 pixels.
                    const int pixels = static_cast<int>(std::lround(points * ppi / 72.0));
                    // Styles of one family often share sizes; each height is kept once.
                    if (std::find(info.pixelHeights.begin(), info.pixelHeights.end(), pixels) ==
                        info.pixelHeights.end())
                        info.pixelHeights.push_back(pixels);
                }
            }
        }
        // Outline faces draw every style by synthesis.
        if (info.scalable && !info.regular && !info.bold && !info.italic && !info.boldItalic) info.regular = true;
        // Heights were gathered style by style, so only this sort makes them ascending.
        std::sort(info.pixelHeights.begin(), info.pixelHeights.end());
        return info;
    }
};

}  // namespace

FontCatalog& InstalledFonts() {
    // Created on the first call and kept until exit; callers must not delete it.
    static QtFontCatalog catalog;
    return catalog;
}

}  // namespace platform
