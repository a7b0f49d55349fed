// The desktop ports and their null objects.
#include "core/desktop.h"

#include "core/port.h"
#include "core/runenv.h"

namespace {

// StatusText is left to the base class, so a phase that saves the message and puts it back handles
// an empty string.
class NullStatusBar final : public StatusBarPort {
public:
    void SetStatusText(const char*) override {}
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}
};

class NullBusy final : public BusyPort {
public:
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    // The -1 can be handed back to SetRunStateTextById, where it asks for the run state's own
    // text, so a caller that restores what it was given needs no special case.
    int SetRunStateText(const char*) override { return -1; }
    int SetRunStateTextById(int) override { return -1; }
};

class NullProgress final : public ProgressPort {
public:
    // CreateControl fails as well, so a caller that tries to make the missing control still ends
    // up without one.
    bool HasControl() override { return false; }
    bool CreateControl(void*) override { return false; }
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
};

class NullScreen final : public ScreenPort {
public:
    // Nothing is written, so callers set both values beforehand and keep them when no screen is
    // installed.
    void GetScreenSize(int*, int*) override {}
};

class NullProfile final : public ProfilePort {
public:
    // The output buffer stays as it was; only the result tells the caller to use its own default.
    bool ReadProfileString(const char*, const char*, char*, int) override { return false; }
};

class NullMainWindow final : public MainWindowPort {
public:
    // ReportFatalAndExit may get here before a window is installed; it still returns kExitFailure
    // for its caller to end the process with.
    void CloseMainWindow() override {}
};

// Without a display to ask, heights are reckoned for a 96 dpi screen.
constexpr int kDkFallbackDpi = 96;

class NullFontMetrics final : public FontMetricsPort {
public:
    int SystemFontHeight() override { return 0; }
    int PointsToLogicalHeight(int points) override {
        long scaled = static_cast<long>(points) * kDkFallbackDpi;
        // Half of 72 is added away from zero before the truncating division, which rounds to the
        // nearest pixel: 10 points give 960, then 996 / 72 = 13, returned as -13.
        return -static_cast<int>((scaled >= 0 ? scaled + 36 : scaled - 36) / 72);
    }
};

class NullAttendance final : public AttendancePort {
public:
    bool Watched() override { return false; }
    bool EscapePressed() override { return false; }
};

// These slots are private to this file, so other code reaches them only through the functions
// below.
PortSlot<StatusBarPort, NullStatusBar> dk_statusBar{"StatusBarPort", PortFill::kWithApplication};
PortSlot<BusyPort, NullBusy> dk_busy{"BusyPort", PortFill::kWithApplication};
PortSlot<ProgressPort, NullProgress> dk_progress{"ProgressPort", PortFill::kWithApplication};
PortSlot<ScreenPort, NullScreen> dk_screen{"ScreenPort", PortFill::kWithApplication};
PortSlot<ProfilePort, NullProfile> dk_profile{"ProfilePort", PortFill::kWithApplication};
PortSlot<MainWindowPort, NullMainWindow> dk_mainWindow{"MainWindowPort", PortFill::kWithApplication};
PortSlot<FontMetricsPort, NullFontMetrics> dk_fontMetrics{"FontMetricsPort", PortFill::kWithApplication};
PortSlot<AttendancePort, NullAttendance> dk_attendance{"AttendancePort", PortFill::kWithApplication};

}  // namespace

StatusBarPort& StatusBar() {
    // A worker inside a ThreadStatusBarScope gets its own bar here; InstallStatusBar changes just
    // the shared slot and does not affect that thread until its scope ends.
    StatusBarPort* own = core::CurrentEnvironment().statusBar;
    return own ? *own : dk_statusBar.Get();
}

StatusBarPort* InstallStatusBar(StatusBarPort* port) { return dk_statusBar.Install(port); }

BusyPort& Busy() { return dk_busy.Get(); }
// BusyCursor looks the port up again when it ends, so swapping ports during its lifetime would
// send the begin and the end to different objects.
BusyPort* InstallBusy(BusyPort* port) { return dk_busy.Install(port); }

ProgressPort& Progress() { return dk_progress.Get(); }
ProgressPort* InstallProgress(ProgressPort* port) { return dk_progress.Install(port); }

ScreenPort& Screen() { return dk_screen.Get(); }
ScreenPort* InstallScreen(ScreenPort* port) { return dk_screen.Install(port); }

ProfilePort& ProfileFile() { return dk_profile.Get(); }
ProfilePort* InstallProfileFile(ProfilePort* port) { return dk_profile.Install(port); }

MainWindowPort& MainWindow() { return dk_mainWindow.Get(); }
MainWindowPort* InstallMainWindow(MainWindowPort* port) { return dk_mainWindow.Install(port); }

FontMetricsPort& FontMetrics() { return dk_fontMetrics.Get(); }
FontMetricsPort* InstallFontMetrics(FontMetricsPort* port) { return dk_fontMetrics.Install(port); }

AttendancePort& Attendance() { return dk_attendance.Get(); }
AttendancePort* InstallAttendance(AttendancePort* port) { return dk_attendance.Install(port); }
