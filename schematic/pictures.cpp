/*
 * Handles picture figures on a schematic: drawing them, editing them in a dialog and creating them
 * from dropped files. Both edit functions share one routine, which copies the dialog's answer into
 * the object and marks bounds and document as changed. A drop passes from the installed port to
 * the active circuit view, and from there to the pane and page under the cursor. The list of
 * accepted file types exists once and serves both the file dialog and the check of dropped names.
 * A picture keeps just its file name; the image is loaded when it is drawn.
 */
#include "schematic/pictures.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/paths.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "platform/ui/commondlg.h"
#include "platform/controls.h"
#include "platform/image.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/graphicdlgs.h"
#include "schematic/graphics.h"
#include "schematic/handles.h"
#include "shell/drawcontext.h"
#include "shell/ui/mainframe.h"

namespace {

std::string pi_Upper(std::string text) {
    // The cast matters for bytes above 127, since toupper is undefined for negative values other
    // than EOF.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The text alternates label and patterns, divided by bars and closed by two. IsPictureFile
// searches it too, so a new extension is added here alone, and each pattern must be followed by a
// semicolon or a bar to be found.
const char* PictureFileFilter() {
    return "All Image Files|*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.EMF;*.WMF;*.TIF;*.TIFF;*.PNG;*.ICO|"
           "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
           "GIF (*.GIF)|*.GIF|EMF (*.EMF)|*.EMF|WMF (*.WMF)|*.WMF|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
           "PNG (*.PNG)|*.PNG|ICO (*.ICO)|*.ICO||";
}

bool IsPictureFile(const char* name) {
    if (!name) return false;
    const char* slash = std::strrchr(name, '/');
    // The dot is looked for after the last slash, so a dot in a folder name does not count:
    // "a.png/readme" has no extension.
    const char* dot = std::strrchr(slash ? slash : name, '.');
    if (!dot || !dot[1]) return false;
    const std::string filter = pi_Upper(PictureFileFilter());
    const std::string extension = pi_Upper(dot);
    // The closing semicolon or bar makes the match exact: "photo.png" finds "*.PNG|", while
    // "photo.jp" finds nothing although "*.JPG" begins the same way.
    return filter.find("*" + extension + ";") != std::string::npos ||
           filter.find("*" + extension + "|") != std::string::npos;
}

void FigureDrawContext::DrawPicture(CDrawContext& dc) {
    if (!dc.surface) return;
    platform::DrawSurface& s = *dc.surface;
    // The corners may come in either order, so they are sorted first; a picture without width or
    // height draws nothing in any mode.
    platform::Rect r{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                     std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    if (r.right == r.left || r.bottom == r.top) return;
    // Fill and border are drawn by a copy turned into a plain rectangle. It carries no file and no
    // hooks, which leaves the image and the handles to this method.
    FigureDrawContext frame = *this;
    frame.kind = kFigureRectangle;
    frame.pictureFile = nullptr;
    frame.hooks = nullptr;
    if (drawMode == kDrawModeErase) {
        // The frame's pen reaches beyond the rectangle.
        const int grow = style.width + 2;
        // With a width of 3 the margin is 5, so a picture from 10 to 50 clears 5 to 56.
        s.FillRect(platform::Rect{r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1},
                   dc.GetColorValue(currentColor));
        return;
    }
    // Modes other than normal and erase draw the rectangle alone, without loading the image.
    if (drawMode != kDrawModeNormal) {
        frame.Draw(dc);
        return;
    }
    // The fill goes down first and without a border, so the image covers it. It remains visible
    // when no image can be loaded.
    if (style.fillColor != kColorNone) {
        FigureDrawContext fill = frame;
        fill.style.color = kColorNone;
        fill.style.spare = 0;
        fill.Draw(dc);
    }
    if (pictureFile && *pictureFile) {
        char path[kPathSize] = {};
        // The buffer starts zeroed and its last byte is not written by the copy, so a name that is
        // too long is cut but stays terminated.
        std::strncpy(path, pictureFile, sizeof path - 1);
        FindFileOnPaths(path, kPathPicture);
        platform::Image image;
        // A file that fails to load is passed over silently; fill and border still show where the
        // picture is.
        if (image.Load(path) && image.Width() > 0 && image.Height() > 0)
            s.DrawImage(platform::Rect{r.left, r.top, r.right + 1, r.bottom + 1}, image);
    }
    frame.style.color = 0;
    // The border comes after the image and without a fill, which would otherwise cover it.
    frame.style.fillColor = kColorNone;
    frame.style.spare = 0;
    frame.Draw(dc);
    // The handles come last so that nothing of the picture hides them.
    if (hooks && IsSelected())
        hooks->DrawHandles(dc, corners[0], corners[1], kHandlesAllNormalized, selectColor);
}

// ---- the Picture dialog -----------------------------------------------------------------------

namespace {

namespace pd = picturedlg;
// Lives outside the dialog and is handed to it by pointer, so it lasts from one opening to the
// next.
platform::Point pi_position{-1, -1};

// The two colour boxes are owner-drawn, so their entries are painted through the dialog's
// OnDrawItem.
platform::DialogDesc pi_Description() {
    using platform::ControlKind;
    using platform::style::OwnerDraw;
    platform::DialogDesc d;
    d.caption = "Picture";
    d.cx = 236;
    d.cy = 112;
    d.controls = {
        {ControlKind::GroupBox, 0, "File", 6, 4, 170, 36, 0},
        {ControlKind::Edit, pd::File, "", 12, 18, 110, 13, 0},
        {ControlKind::Button, pd::Browse, "Browse...", 126, 17, 44, 14, 0},
        {ControlKind::GroupBox, 0, "Border", 6, 44, 170, 34, 0},
        {ControlKind::ComboBox, pd::Border, "", 12, 58, 70, 120, OwnerDraw},
        {ControlKind::Static, 0, "&Weight", 90, 60, 34, 9, 0},
        {ControlKind::ComboBox, pd::Weight, "", 126, 58, 44, 120, 0},
        {ControlKind::GroupBox, 0, "Fill", 6, 80, 170, 28, 0},
        {ControlKind::ComboBox, pd::Fill, "", 12, 90, 70, 120, OwnerDraw},
        {ControlKind::DefaultButton, 1, "OK", 182, 6, 48, 14, 0},
        {ControlKind::Button, 2, "Cancel", 182, 24, 48, 14, 0},
        {ControlKind::Button, 9, "Help", 182, 42, 48, 14, 0},
    };
    return d;
}

// Shows a picture's values and collects the answer in its public fields. It does not write to the
// object; pi_RunDialog does that after OK.
class CPictureDlg final : public CDialog2 {
public:
    CPictureDlg(const SchematicObject& object, platform::Window* parent)
        : CDialog2(pd::Dialog, &pi_position, parent), object_(object) {
        SetDescription(pi_Description());
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        for (int w = 1; w <= 10; ++w) Add(pd::Weight, std::to_string(w));
        // The list index is the weight less one, and the clamp keeps odd stored values on the
        // list: 0 selects weight 1, and 14 selects weight 10. OnOK adds the one back.
        SetSel(pd::Weight, std::clamp(int(object_.lineWeight), 1, 10) - 1);
        border_.Attach(this, pd::Border);
        border_.FillItems(object_.borderColor, true);
        fill_.Attach(this, pd::Fill);
        fill_.FillItems(object_.fillColor, true);
        SetLimitText(pd::File, 260);
        // A picture without a file attribute gives null here and shows as an empty field.
        const char* file = GetAttributeText(&object_, kAttrFile);
        SetText(pd::File, file ? file : "");
        FocusControl(pd::File);
        return false;
    }
    void OnDrawItem(platform::DrawItemInfo& item) override {
        // Each colour box reports whether the item was its own, and what neither claims goes to
        // the base class.
        if (border_.DrawItem(item) || fill_.DrawItem(item)) return;
        CDialog2::OnDrawItem(item);
    }
    void OnOK() override {
        // The controls are read before the base class's OnOK is called to finish the dialog.
        file = GetText(pd::File);
        weight = GetSel(pd::Weight) + 1;
        // Negative data means no usable choice; the field then keeps the picture's colour, which
        // pi_RunDialog put there before opening the dialog.
        if (const intptr_t c = border_.SelectedData(); c >= 0) borderColor = int(c);
        if (const intptr_t c = fill_.SelectedData(); c >= 0) fillColor = int(c);
        SaveWindowRect();
        CDialog2::OnOK();
    }
    std::string file;
    int weight = 1;
    int borderColor = 0;
    int fillColor = kColorNone;

protected:
    void OnControl(int id, platform::Notify what) override {
        if (id != pd::Browse || what != platform::Notify::Clicked) return;
        platform::FileDialog dialog(platform::FileDialog::Mode::Open);
        dialog.SetTitle("Open Picture");
        dialog.SetFilter(PictureFileFilter());
        char folder[kPathSize] = {};
        GetFirstSearchDir(folder, kPathPicture);
        dialog.SetInitialPath(folder);
        // The chosen path goes only into the edit field, so it can still be changed or cancelled;
        // cancelling the file dialog leaves the field's text alone.
        if (dialog.DoModal(this) == 1 && !dialog.Path().empty()) SetText(pd::File, dialog.Path());
    }

private:
    const SchematicObject& object_;
    CColorComboBox border_, fill_;
};

}  // namespace

namespace {

// The dialog's answer into the picture; with a step label, as one undo step.
int pi_RunDialog(CCirDoc& document, SchematicObject& picture, CMDIView* view, const char* stepLabel) {
    CPictureDlg dialog(picture, view);
    dialog.borderColor = picture.borderColor;
    dialog.fillColor = picture.fillColor;
    if (dialog.DoModal() != platform::dlgid::Ok) return 0;
    // The undo step is taken after OK and before the first change: cancelling leaves no step
    // behind, and the step holds the picture's old state.
    if (stepLabel) document.PushUndoWithSelection(stepLabel);
    // The one change that can fail comes first, so when it does, weight and colours are still the
    // old ones.
    if (!SetAttribute(&document, &picture, kAttrFile, dialog.file.c_str())) {
        Reporter().Report(MessageRequest(kResultNoMemory));
        return 0;
    }
    picture.lineWeight = uint8_t(dialog.weight);
    picture.borderColor = uint8_t(dialog.borderColor);
    picture.fillColor = uint8_t(dialog.fillColor);
    MarkBoundsStale(&picture);
    if (view) view->Redraw(0x38);
    document.MarkDirty();
    return 1;
}

}  // namespace

int EditPicture(CCirDoc& document, SchematicObject& picture, CMDIView* view) {
    return pi_RunDialog(document, picture, view, "Change Picture");
}

// Runs without an undo step of its own. It also returns 0 when OK was pressed with an empty file
// name, although the dialog's answer is then already in the picture.
int EditNewPicture(CCirDoc& document, SchematicObject& picture, CMDIView* view) {
    if (!pi_RunDialog(document, picture, view, nullptr)) return 0;
    const char* file = GetAttributeText(&picture, kAttrFile);
    return file && *file ? 1 : 0;
}

namespace {

constexpr int16_t kDroppedPictureSize = 20;  // grid units
// The step exceeds the size by 5, so pictures from one drop stand below each other with a gap.
constexpr int16_t kDroppedPictureStep = 25;  // between the pictures of one drop

// Connects the drop port to the active view. When that is not a circuit view the cast gives null
// and the drop is declined.
class pi_Drops final : public PictureDropPort {
public:
    bool DropPicture(const char* path, platform::Point screen, int placed) override {
        auto* view = dynamic_cast<CCirView*>(GetActiveView());
        return view && DropPictureFile(*view, path, screen, placed) != nullptr;
    }
};

}  // namespace

SchematicObject* DropPictureFile(CCirView& view, const char* path, platform::Point screen, int placed) {
    CCirDoc* doc = view.GetCirDoc();
    // Everything that can rule the file out is checked before the undo step is taken, so a refused
    // drop leaves the document untouched.
    if (!doc || !path || !IsPictureFile(path) || std::strlen(path) >= kPathNameSize) return nullptr;
    const platform::Point origin = view.ClientToScreen(platform::Point{0, 0});
    // Subtracting the screen position of the client area's corner turns the drop point into view
    // coordinates.
    const platform::Point at{screen.x - origin.x, screen.y - origin.y};
    const int pane = view.PaneFromPoint(at);
    if (pane < 0 || doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic) return nullptr;
    const platform::Point circuit = view.CircuitPointAt(pane, at);
    // Only the first file of a drop takes an undo step; the ones placed after it fall under the
    // same step.
    if (placed == 0) doc->PushUndoWithSelection("Add Picture");
    SchematicObject* o = doc->NewSchematicObject();
    if (!o) {
        Reporter().Report(MessageRequest(kResultNoMemory));
        return nullptr;
    }
    o->objectKind = kObjectGraphic;
    o->graphicType = kFigurePicture;
    o->page = doc->paneCurrentPage[pane];
    o->linePattern = 0;
    o->fillPattern = 10;
    // Pages begin at grid 0: a drop left of or above it lands on the edge.
    const int64_t x = std::max(0, circuit.x) / kCircuitUnitsPerGrid;
    // The sum is made in 64 bits so that a large `placed` cannot overflow before the limit below
    // applies. A third picture, with placed at 2, dropped at grid row 40 runs from 90 to 110.
    const int64_t y = std::max(0, circuit.y) / kCircuitUnitsPerGrid + int64_t(kDroppedPictureStep) * std::max(placed, 0);
    // The limit leaves room for the size, so x2 and y2 still fit in 32 bits.
    o->x1 = int32_t(std::min<int64_t>(x, INT32_MAX - kDroppedPictureSize));
    o->y1 = int32_t(std::min<int64_t>(y, INT32_MAX - kDroppedPictureSize));
    o->x2 = o->x1 + kDroppedPictureSize;
    o->y2 = o->y1 + kDroppedPictureSize;
    if (!SetAttribute(doc, o, kAttrFile, path)) {
        // A picture without its file name is of no use, so the new object is taken out again.
        doc->objects.Delete(o);
        Reporter().Report(MessageRequest(kResultNoMemory));
        return nullptr;
    }
    MarkBoundsStale(o);
    doc->MarkDirty();
    view.Redraw(0x38);
    return o;
}

PictureDropPort* InstallSchematicPictureDrops() {
    // Static, because the port is installed by pointer and has to outlive this call.
    static pi_Drops drops;
    return InstallPictureDrops(&drops);
}
