// Pictures on schematic pages: graphic objects that show an image file
// inside their rectangle, the test whether a file is one of the picture
// types, and the file types the picture file dialogs offer.
#pragma once

constexpr int kPictureFilterId = 10146;
// "All Image Files|*.BMP;...||": the filter of the picture file dialogs and the
// list of accepted extensions.
const char* PictureFileFilter();
// Whether the file's extension (compared in capitals) is one of the picture types.
bool IsPictureFile(const char* name);
