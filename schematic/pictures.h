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

class CCirDoc;
class CMDIView;
struct SchematicObject;

namespace picturedlg {
constexpr unsigned Dialog = 18800;
constexpr int File = 115;
constexpr int Browse = 18801;
constexpr int Border = 19800;
constexpr int Weight = 18802;
constexpr int Fill = 19865;
}  // namespace picturedlg

// The Picture dialog of a picture object: its file, border colour, weight
// and fill. On OK one "Change Picture" undo step, the object changed, the
// view redrawn and the circuit marked changed; 1 then, else 0.
int EditPicture(CCirDoc& document, SchematicObject& picture, CMDIView* view);
