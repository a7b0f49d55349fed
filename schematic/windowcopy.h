// Copies of a whole window as a picture: a schematic window's current page at
// its natural size, or what an analysis window shows, put on the clipboard
// (Edit > Copy to Clipboard) or written to a picture file (a placeable
// metafile, or a PNG image).
#pragma once

#include <string>

class CMDIView;
namespace platform {
class Picture;
}

namespace windowcopy {
constexpr int CopyWmf = 17221;   // "Copy the Entire Window in WMF Format"
constexpr int CopyFile = 17222;  // "Copy the Entire Window to a Picture File..."
constexpr int CopyEmf = 17223;   // "Copy the Entire Window in EMF Format"
}  // namespace windowcopy

// Records the window's picture; false for windows that have none.
bool RecordWindowPicture(CMDIView& view, platform::Picture& picture);
// Writes the window's picture as a placeable metafile, or a PNG image when
// the name ends in ".png" (through a temporary file).
// 0, or the result of a shown failure.
int WriteWindowPicture(CMDIView& view, const std::string& path);
// One of the three commands above; true when it was one of them.
bool CopyWindowCommand(CMDIView& view, int command);
