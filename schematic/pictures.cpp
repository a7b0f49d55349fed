#include "schematic/pictures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/paths.h"
#include "platform/image.h"
#include "schematic/graphics.h"
#include "schematic/handles.h"
#include "shell/drawcontext.h"

namespace {

std::string pi_Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

const char* PictureFileFilter() {
    return "All Image Files|*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.EMF;*.WMF;*.TIF;*.TIFF;*.PNG;*.ICO|"
           "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
           "GIF (*.GIF)|*.GIF|EMF (*.EMF)|*.EMF|WMF (*.WMF)|*.WMF|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
           "PNG (*.PNG)|*.PNG|ICO (*.ICO)|*.ICO||";
}

bool IsPictureFile(const char* name) {
    if (!name) return false;
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(slash ? slash : name, '.');
    if (!dot || !dot[1]) return false;
    const std::string filter = pi_Upper(PictureFileFilter());
    const std::string extension = pi_Upper(dot);
    return filter.find("*" + extension + ";") != std::string::npos ||
           filter.find("*" + extension + "|") != std::string::npos;
}

void FigureDrawContext::DrawPicture(CDrawContext& dc) {
    if (!dc.surface) return;
    platform::DrawSurface& s = *dc.surface;
    platform::Rect r{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                     std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    if (r.right == r.left || r.bottom == r.top) return;
    FigureDrawContext frame = *this;
    frame.kind = kFigureRectangle;
    frame.pictureFile = nullptr;
    frame.hooks = nullptr;
    if (drawMode == kDrawModeErase) {
        // The frame's pen reaches beyond the rectangle.
        const int grow = style.width + 2;
        s.FillRect(platform::Rect{r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1},
                   dc.GetColorValue(currentColor));
        return;
    }
    if (drawMode != kDrawModeNormal) {
        frame.Draw(dc);
        return;
    }
    if (style.fillColor != kColorNone) {
        FigureDrawContext fill = frame;
        fill.style.color = kColorNone;
        fill.style.spare = 0;
        fill.Draw(dc);
    }
    if (pictureFile && *pictureFile) {
        char path[kPathSize] = {};
        std::strncpy(path, pictureFile, sizeof path - 1);
        FindFileOnPaths(path, kPathPicture);
        platform::Image image;
        if (image.Load(path) && image.Width() > 0 && image.Height() > 0)
            s.DrawImage(platform::Rect{r.left, r.top, r.right + 1, r.bottom + 1}, image);
    }
    frame.style.color = 0;
    frame.style.fillColor = kColorNone;
    frame.style.spare = 0;
    frame.Draw(dc);
    if (hooks && IsSelected())
        hooks->DrawHandles(dc, corners[0], corners[1], kHandlesAllNormalized, selectColor);
}
