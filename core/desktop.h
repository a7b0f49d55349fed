// What the core needs of the desktop: the main window's status bar and progress
// control, the screen, the profile file, closing the main window and the system
// font's metrics.
//
// The shell and the platform layer are built on top of the core, so each of
// these reaches the core through a port that its owner installs at start-up.
// Until one is installed the port answers through a null object that gives the
// neutral answer (no status bar text, no screen size, no profile entry). Each
// Install function takes null for the null object and returns what was
// installed before (null for the null object), so a scoped install can put it back.
#pragma once

#include <string>

#include "core/runenv.h"

// The main frame's status bar (shell).
class StatusBarPort {
public:
    virtual ~StatusBarPort() = default;
    // The message pane's text.
    virtual void SetStatusText(const char* text) = 0;
    // Whether the status bar is shown; the null object says it is, so that the
    // progress bookkeeping runs without a window.
    virtual bool IsShown() = 0;
    // A text in one of the panes.
    virtual void SetPaneText(int paneId, const char* text) = 0;
    // The message pane's text, so that a long phase can put back what it
    // found; "" without a status bar.
    virtual std::string StatusText() { return {}; }
};
// The status bar of this thread's environment, else the installed one.
StatusBarPort& StatusBar();
StatusBarPort* InstallStatusBar(StatusBarPort* port);

// Gives this thread's status texts to `statusBar` for the scope's lifetime: a
// worker compiling a circuit of its own keeps its phases off the main window.
class ThreadStatusBarScope {
public:
    explicit ThreadStatusBarScope(StatusBarPort& statusBar) : part_(&core::RunEnvironment::statusBar, &statusBar) {}

private:
    core::EnvironmentPartScope<StatusBarPort*> part_;
};

// What the desktop shows while a long step runs in the user's thread (shell):
// the wait cursor and the status bar's run-state pane. The null object shows
// nothing, so a step behaves the same with or without a window.
class BusyPort {
public:
    virtual ~BusyPort() = default;
    // Nested calls count: the cursor stays until the outermost step ends.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Shows a text in the run-state pane; returns the string-table id of what
    // the pane showed before (-1 when it showed a text of its own).
    virtual int SetRunStateText(const char* text) = 0;
    // Shows a string-table text in the run-state pane, or for -1 what the run
    // state says; returns the id it showed before, as above.
    virtual int SetRunStateTextById(int id) = 0;
};
BusyPort& Busy();
BusyPort* InstallBusy(BusyPort* port);

// The wait cursor for the scope's lifetime.
class BusyCursor {
public:
    BusyCursor() { Busy().BeginWaitCursor(); }
    ~BusyCursor() { Busy().EndWaitCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The progress control of long runs over the status bar's message pane (shell).
class ProgressPort {
public:
    virtual ~ProgressPort() = default;
    // Whether there is a control to drive; without one only the bookkeeping runs.
    virtual bool HasControl() = 0;
    // Creates the control over the frame's message pane; false when it cannot.
    virtual bool CreateControl(void* frame) = 0;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    // Takes the control away again (the run it showed ended).
    virtual void EndProgress() {}
};
ProgressPort& Progress();
ProgressPort* InstallProgress(ProgressPort* port);

// The screen (platform).
class ScreenPort {
public:
    virtual ~ScreenPort() = default;
    // Screen size in pixels; the null object leaves both untouched.
    virtual void GetScreenSize(int* width, int* height) = 0;
};
ScreenPort& Screen();
ScreenPort* InstallScreen(ScreenPort* port);

// The profile file beside tarn.dat (platform).
class ProfilePort {
public:
    virtual ~ProfilePort() = default;
    // Reads a text; false when the entry is absent (always, without a profile).
    virtual bool ReadProfileString(const char* section, const char* key, char* out, int size) = 0;
};
ProfilePort& ProfileFile();
ProfilePort* InstallProfileFile(ProfilePort* port);

// The main window (shell).
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    // Closes it after a fatal start-up error; nothing without a window.
    virtual void CloseMainWindow() = 0;
};
MainWindowPort& MainWindow();
MainWindowPort* InstallMainWindow(MainWindowPort* port);

// The system font (shell). The null object reckons for a 96 dpi screen and
// knows no system font.
class FontMetricsPort {
public:
    virtual ~FontMetricsPort() = default;
    // Logical height of the system font; 0 when there is none to ask.
    virtual int SystemFontHeight() = 0;
    // The (negative) logical height of a font of that many points.
    virtual int PointsToLogicalHeight(int points) = 0;
};
FontMetricsPort& FontMetrics();
FontMetricsPort* InstallFontMetrics(FontMetricsPort* port);

// Whether someone watches the program (platform): a display shows its windows,
// where a user may press Esc or answer a question. Nobody watches a run
// without a display, nor a batch run made without the toolkit; such runs never
// wait for a user and never pump events. The null object is that unwatched
// program.
class AttendancePort {
public:
    virtual ~AttendancePort() = default;
    virtual bool Watched() = 0;
    // Whether the user pressed Esc since the last ask (handles the display's
    // pending events); never when nobody watches.
    virtual bool EscapePressed() = 0;
};
AttendancePort& Attendance();
AttendancePort* InstallAttendance(AttendancePort* port);
// Shorthand for the many places that only ask whether anyone watches.
inline bool Watched() { return Attendance().Watched(); }
