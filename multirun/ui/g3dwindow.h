// The 3D window: a surface over two run variables of a stepped, multi-
// temperature or Monte Carlo analysis (multirun/g3ddoc.h), turned with the
// right mouse button or single keys (Q W E up, A S D down about X, Y, Z; X,
// Y and Z look along an axis; C switches the contour view; Ctrl+Home
// restores the limits and the default angle). 3D Windows > Add 3D Window...
// opens one on the analysis window's current curve over the run time and
// the last stepped variable; the circuit keeps it in its "Graph 3D"
// section, closing the window keeps it, and the next run opens it again.
#pragma once

#include <vector>

#include "multirun/g3ddoc.h"
#include "platform/command.h"
#include "shell/document.h"

class CG2DDoc;
class CDrawContext;

enum G3DWindowCommand : int {
    kCmdAdd3D = 14600,
    kCmdDelete3D = 14602,
    kCmdShow3DFirst = 14603,  // .. 14612: the kind's windows
};

// The most 3D windows of one analysis kind.
constexpr int kMax3DWindows = 10;
inline constexpr const char* k3DCaption = "Graph3D:";

class CG3DView : public CMDIView {
public:
    CG3DView();
    CG3DDoc* Document() const;
    void OnDraw(platform::DrawSurface& surface) override;
    bool DrawPrintout(CDrawContext& dc) override;
    // File > Print: the analysis kind's arrangement of result windows, as
    // from the other result windows of the analysis.
    void Print() override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;

    // How many times the picture was asked to repaint (tests count them).
    int Repaints = 0;
    // Set while a flashing cursor is off.
    bool CursorsHidden = false;
    G3DRotationDrag Drag;

    void OnKeyDown(int key, bool repeat, unsigned modifiers) override;
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnMouseMove(platform::Point p, unsigned keyFlags) override;
    void OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    // The cursor flash: every 750 ms, in Cursor mode with the focus and Flash
    // Cursor on, the cursors go for an eighth of a second.
    void OnTimer(int id) override;
    void OnInitialUpdate() override;
    // The properties sheet (F10, Edit > Change > Properties..., a double
    // click): not while the analysis runs or is paused, nor without a curve.
    void ShowProperties() override;
    // The settings changed: the surface is prepared again, the caption and
    // the circuit's record follow, and the picture repaints.
    void SettingsChanged();

private:
    void Repaint();
};

class CG3DFrame : public CMDIFrame {
public:
    CG3DFrame();
};

// The 3D document of the analysis document, made with its window.
CG3DDoc* Create3DWindow(CG2DDoc& analysis);
// Opens a 3D window on the analysis document's curve, maximized, at the
// default angle. 0, or a result code (shown already when 15055). With
// `askFirst` the properties sheet opens on the new window, and Cancel there
// closes it again (nothing to report: the result is 0 and `made` null).
int Add3DWindow(CG2DDoc& analysis, int curve, CG3DDoc** made = nullptr, bool askFirst = false);
// The open 3D windows of the analysis document.
std::vector<CG3DDoc*> ThreeDWindowsOf(const CG2DDoc& analysis);
// The open windows take the runs made so far; at the end of a run the kept
// ones that are not open open again.
int Update3DWindows(CG2DDoc& analysis, bool visibleOnly);
// The analysis window closes: its 3D windows go with it (the circuit keeps
// their records, and the next run of the kind opens them again).
void Close3DWindows(CG2DDoc& analysis);

class ThreeDWindowCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
ThreeDWindowCommandTarget& ThreeDWindowCommands();

// Registers the window's document template and its owner of the 3D windows
// of the plot's curves.
void Install3DWindows();
