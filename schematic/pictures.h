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
class CCirView;
class CMDIView;
struct SchematicObject;
namespace platform {
struct Point;
}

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
// The same for a picture just drawn, inside the caller's step that added it
// (no step of its own): 1 when OK left it a file, else 0 and the caller
// takes the picture away again.
int EditNewPicture(CCirDoc& document, SchematicObject& picture, CMDIView* view);

// A picture file dropped at `screen` (screen coordinates) on a circuit
// window: over a schematic pane it becomes a picture object 20 by 20 grid
// units whose corner is the point under the drop, each further picture of
// the same drop (`placed` before it) 25 units lower; the first of a drop
// opens the undo step "Add Picture". The object, or null (nothing changed)
// for a file that is no picture or a drop beside every schematic pane.
SchematicObject* DropPictureFile(CCirView& view, const char* path, platform::Point screen, int placed);
// Dropped picture files go onto the schematic of the active circuit window;
// the port installed before is returned.
class PictureDropPort;
PictureDropPort* InstallSchematicPictureDrops();
