#include "shell/ui/demoplayer.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/keys.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/runstate.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"

namespace shell {

namespace {

constexpr int dp_kBusySlice = 1000;  // how long playback waits while the program is busy or paused
// A menu walk's pace: from item to item, and the rest on the command before it is chosen.
constexpr int dp_kMenuStep = 150;
constexpr int dp_kMenuRest = 400;

platform::Window* dp_MainWindow() {
    platform::Application* app = platform::Application::Instance();
    return app ? app->MainWindow() : nullptr;
}

// The window a dialog event goes to: the dialog whose modal run is on top.
platform::Window* dp_Dialog() {
    platform::Window* dialog = Dialogs().currentDialog;
    return dialog && dialog->Exists() ? dialog : nullptr;
}

// The active window: a dialog over everything, else the active document
// window, else the main window.
platform::Window* dp_Active() {
    if (platform::Window* dialog = dp_Dialog()) return dialog;
    if (CMDIFrame* child = GetActiveChildFrame()) return child;
    return dp_MainWindow();
}

// The schematic view of the active circuit window; null when the active
// window shows no circuit.
platform::Window* dp_CircuitView() {
    CMDIView* view = GetActiveView();
    return view && view->IsCircuitView() && view->GetDocument() && view->GetDocument()->Kind() == kDocCircuit ? view
                                                                                                         : nullptr;
}

platform::Window* dp_Target(demo::DemoTarget target) {
    switch (target) {
    case demo::DemoTarget::kMain:
    case demo::DemoTarget::kAnalysis: return dp_MainWindow();
    case demo::DemoTarget::kDialog: return dp_Dialog();
    case demo::DemoTarget::kActive:
    case demo::DemoTarget::kFocus: return dp_Active();
    case demo::DemoTarget::kCircuitView: return dp_CircuitView();
    case demo::DemoTarget::kEditorDrawing: return demo::DemoCircuit().EditorDrawing();
    }
    return nullptr;
}

}  // namespace

DemoPlayer& DemoPlayer::Instance() {
    static DemoPlayer player;
    return player;
}

bool DemoPlayer::HasDialog() const { return dp_Dialog() != nullptr; }
bool DemoPlayer::AnalysisActive() const { return RunState().activeAnalysis != -1; }
bool DemoPlayer::HasCircuitWindow() const { return GetTopCircuitDocument() != nullptr; }

int DemoPlayer::Start(int key, const std::string& path) {
    if (Playing()) Stop();
    const std::string file = path.empty() ? demo::DemoFilePath() : path;
    demo::DemoFile script;
    const int code = demo::ReadDemoFile(file, &script);
    if (code != 0) {
        if (code == kResultNotRegular || (code >= 15093 && code <= 15095))
            Reporter().Report(Message(code).Args(file.c_str()));
        else
            Reporter().Report(Message(code));
        return code;
    }
    char folder[kPathSize];
    MakeTempPath(folder, "tw-demo-XXXXXX");
    if (!mkdtemp(folder)) {
        Reporter().Report(Message(ErrnoToResult(errno)).Args(folder));
        return kResultShown;
    }
    scratch_ = folder;
    savedDataPath_ = GetPathSetting(kPathData);
    SetPathSetting(kPathData, (scratch_ + (savedDataPath_.empty() ? "" : ";" + savedDataPath_)).c_str());
    dataPathSet_ = true;
    interpreter_ = std::make_unique<demo::DemoInterpreter>(std::move(script), file, *this);
    if (!interpreter_->Start(key)) {
        // No demo of that command in the file: nothing of the script is read.
        Stop();
        return 0;
    }
    SetDemoPlaying(true);
    demo::DemoCircuit().ResetUntitledNames();
    // The demo's own input alone drives the windows while it plays.
    if (platform::Application* app = platform::Application::Instance()) app->SetUserPointerBlocked(true);
    waited_ = false;
    leftHeld_ = rightHeld_ = false;
    pointX_ = pointY_ = 0;
    Schedule(0);
    return 0;
}

void DemoPlayer::Schedule(int milliseconds) {
    if (CMainFrame* frame = GetMainFrame()) frame->SetTimer(kDemoTimerId, milliseconds);
}

void DemoPlayer::CloseScratchDocuments() {
    if (scratch_.empty()) return;
    std::vector<CDoc*> own;
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        const char* name = doc->PathName();
        if (name && std::string(name).rfind(scratch_ + "/", 0) == 0) own.push_back(doc);
    }
    for (CDoc* doc : own)
        if (IsOpenDocument(doc)) {
            doc->SetModifiedFlag(false);
            doc->OnCloseDocument();
        }
}

// A button the demo holds down (a drag under way) goes up where it was
// pressed, so no window is left in the middle of a drag.
void DemoPlayer::ReleaseHeldButtons() {
    platform::Application* app = platform::Application::Instance();
    for (const bool left : {true, false}) {
        bool& held = left ? leftHeld_ : rightHeld_;
        if (!held) continue;
        held = false;
        if (app)
            app->PostPlayedMouse(dp_Target(heldTarget_), platform::MouseEventKind::Up,
                                 left ? platform::MouseButton::Left : platform::MouseButton::Right, {pointX_, pointY_},
                                 0);
    }
}

unsigned DemoPlayer::HeldFlags() const {
    return (leftHeld_ ? platform::MouseLeft : 0u) | (rightHeld_ ? platform::MouseRight : 0u);
}

void DemoPlayer::StepMenuWalk() {
    CMainFrame* frame = GetMainFrame();
    const int command = walkCommand_;
    if (!frame) {
        walkCommand_ = 0;
        Schedule(1);
        return;
    }
    if (walkReached_) {
        walkCommand_ = 0;
        frame->FinishMenuWalk();
        Schedule(1);
        return;
    }
    switch (frame->StepMenuWalk()) {
    case platform::MainFrame::MenuWalkState::kMoving: Schedule(dp_kMenuStep * delayPercent / 100 + 1); return;
    case platform::MainFrame::MenuWalkState::kReached:
        walkReached_ = true;
        Schedule(dp_kMenuRest * delayPercent / 100 + 1);
        return;
    case platform::MainFrame::MenuWalkState::kLost:
        // The menus did not lead there (a disabled item, a pop-up that
        // closed): the command goes as the script gives it.
        CancelMenuWalk();
        if (platform::Application* app = platform::Application::Instance()) app->PostCommand(frame, command);
        Schedule(1);
        return;
    }
}

void DemoPlayer::CancelMenuWalk() {
    if (walkCommand_ == 0) return;
    walkCommand_ = 0;
    if (CMainFrame* frame = GetMainFrame()) frame->CancelMenuWalk();
}

void DemoPlayer::Stop() {
    if (CMainFrame* frame = GetMainFrame()) frame->KillTimer(kDemoTimerId);
    CancelMenuWalk();
    const bool played = interpreter_ && DemoPlaying();
    interpreter_.reset();
    ReleaseHeldButtons();
    // A demo's dialog still open ends with Cancel; an analysis still open is
    // closed before the circuits under it.
    for (int i = 0; i < 8 && dp_Dialog(); ++i) {
        if (platform::Application* app = platform::Application::Instance()) {
            app->PostPlayedKey(dp_Dialog(), platform::key::Escape);
            app->RunUntil([] { return dp_Dialog() == nullptr; }, 500);
        }
    }
    if (RunState().activeAnalysis == -1) CloseScratchDocuments();
    if (dataPathSet_) {
        SetPathSetting(kPathData, savedDataPath_.c_str());
        dataPathSet_ = false;
    }
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
        scratch_.clear();
    }
    SetDemoPlaying(false);
    if (played) demo::DemoCircuit().ResetUntitledNames();
    if (platform::Application* app = platform::Application::Instance()) app->SetUserPointerBlocked(false);
}

bool DemoPlayer::OnUserKey(int key, unsigned modifiers) {
    if (!interpreter_) return false;
    if (interpreter_->EndFlag() || interpreter_->StopFlag()) return true;
    const bool ctrlBreak =
        (modifiers & platform::ModCtrl) && (key == platform::key::Break || key == platform::key::Pause);
    if (key == platform::key::Escape || ctrlBreak) {
        // A button held by a drag is released before the closing steps, and
        // a menu the demo opened closes.
        ReleaseHeldButtons();
        CancelMenuWalk();
        interpreter_->Queue().DropAfterCurrent();
        interpreter_->Queue().Clear();
        interpreter_->SetEnd();
        interpreter_->Resume();
        Schedule(0);
    } else if (key == 'P' || key == platform::key::Pause) {
        interpreter_->TogglePause();
    } else if (key == platform::key::Enter) {
        interpreter_->Resume();
    }
    return true;
}

void DemoPlayer::Tick() {
    if (!interpreter_) {
        if (CMainFrame* frame = GetMainFrame()) frame->KillTimer(kDemoTimerId);
        return;
    }
    // An event being played (a click whose work pumps the event loop) must
    // end before the next one: look again later.
    if (inPlay_) {
        Schedule(dp_kBusySlice * delayPercent / 100 + 1);
        return;
    }
    demo::DemoInterpreter& in = *interpreter_;
    // A menu walk plays out before the script's next event.
    if (walkCommand_ != 0 && !in.EndFlag()) {
        StepMenuWalk();
        return;
    }
    CancelMenuWalk();
    const bool ending = in.EndFlag();
    // A run, a file being opened or a paused demo: look again later.
    if (!ending && (in.Paused() || RunState().running)) {
        Schedule(dp_kBusySlice * delayPercent / 100 + 1);
        return;
    }
    for (int steps = 0; in.Queue().Empty() && !in.StopFlag() && steps < 10000; ++steps) in.Step();
    if (in.StopFlag() && in.Queue().Empty()) {
        Stop();
        return;
    }
    if (in.Queue().Empty()) {
        Schedule(1);
        return;
    }
    demo::DemoEvent& next = in.Queue().Front();
    if (!waited_ && next.delay > 0) {
        waited_ = true;
        Schedule(next.delay * delayPercent / 100 + 1);
        return;
    }
    waited_ = false;
    const demo::DemoEvent event = next;
    in.Queue().Pop();
    inPlay_ = true;
    Play(event);
    inPlay_ = false;
    if (interpreter_) Schedule(1);
}

void DemoPlayer::OpenExample(const std::string& name, bool open) {
    // Only a plain file name of the shipped examples.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        interpreter_->SetEnd();
        return;
    }
    const std::string source = std::string(ProgramDirectory()) + "/data/examples/" + name;
    std::string bytes;
    int code = ReadInputFile(source.c_str(), &bytes);
    const std::string copy = scratch_ + "/" + name;
    if (code == 0) {
        BinaryFile out;
        if (out.OpenReplacing(copy.c_str(), "wb") == 0) out.Write(bytes.data(), bytes.size());
        code = out.Close();
    }
    if (code != 0 || (open && OpenNamedFile(copy.c_str()) != 0)) interpreter_->SetEnd();
}

void DemoPlayer::ClickControl(platform::Window* dialog, int id) {
    auto* panel = dynamic_cast<platform::ControlPanel*>(dialog);
    if (!panel || !panel->HasControl(id)) {
        interpreter_->SetStop();
        return;
    }
    // The press takes the focus, as the pointer's would (an edit it leaves
    // hears that it lost the focus); a button then clicks.
    panel->FocusControl(id);
    panel->UserClick(id);
}

void DemoPlayer::SetFocusText(platform::Window* dialog, const std::string& text) {
    auto* panel = dynamic_cast<platform::ControlPanel*>(dialog);
    const int id = panel ? panel->FocusedId() : 0;
    if (id == 0 || panel->KindOf(id) != platform::ControlKind::Edit) {
        // No field to type into: the script and the window have parted ways.
        interpreter_->SetStop();
        return;
    }
    panel->UserSetText(id, text);
}

void DemoPlayer::Play(const demo::DemoEvent& event) {
    platform::Application* app = platform::Application::Instance();
    if (!app) return;
    platform::Window* target = dp_Target(event.target);
    unsigned keyFlags = 0;
    if (event.modifiers & 8) keyFlags |= platform::MouseControl;
    if (event.modifiers & 4) keyFlags |= platform::MouseShift;
    switch (event.kind) {
    case demo::DemoEventKind::kPointerMove:
        if (event.x < 0 || !target) return;
        {
            const platform::Rect r = target->ClientRect();
            pointX_ = (r.right - r.left) * event.x / 100;
            pointY_ = (r.bottom - r.top) * event.y / 100;
        }
        app->PostPlayedMouse(target, platform::MouseEventKind::Move, platform::MouseButton::Left, {pointX_, pointY_},
                             keyFlags | HeldFlags());
        return;
    case demo::DemoEventKind::kPointerAt:
        if (!target) return;
        pointX_ = event.x;
        pointY_ = event.y;
        app->PostPlayedMouse(target, platform::MouseEventKind::Move, platform::MouseButton::Left, {pointX_, pointY_},
                             keyFlags | HeldFlags());
        return;
    case demo::DemoEventKind::kLeftDown:
    case demo::DemoEventKind::kLeftUp:
    case demo::DemoEventKind::kRightDown:
    case demo::DemoEventKind::kRightUp: {
        if (!target) return;
        const bool down =
            event.kind == demo::DemoEventKind::kLeftDown || event.kind == demo::DemoEventKind::kRightDown;
        const bool left = event.kind == demo::DemoEventKind::kLeftDown || event.kind == demo::DemoEventKind::kLeftUp;
        (left ? leftHeld_ : rightHeld_) = down;
        if (down) heldTarget_ = event.target;
        app->PostPlayedMouse(target, down ? platform::MouseEventKind::Down : platform::MouseEventKind::Up,
                             left ? platform::MouseButton::Left : platform::MouseButton::Right, {pointX_, pointY_},
                             keyFlags | HeldFlags());
        return;
    }
    case demo::DemoEventKind::kKeyDown: {
        unsigned mods = platform::ModNone;
        if (event.modifiers & 8) mods |= platform::ModCtrl;
        if (event.modifiers & 4) mods |= platform::ModShift;
        if (event.modifiers & 0x20) mods |= platform::ModAlt;
        if (target) app->PostPlayedKey(target, event.x, mods);
        return;
    }
    case demo::DemoEventKind::kKeyUp: return;  // posted with its key-down
    case demo::DemoEventKind::kCommand:
        if (target) app->PostCommand(target, event.x);
        return;
    case demo::DemoEventKind::kMenuWalk:
        // Through the menus when the bar shows a way there; else straight.
        if (CMainFrame* frame = GetMainFrame(); frame && frame->StartMenuWalk(event.x)) {
            walkCommand_ = event.x;
            walkReached_ = false;
        } else if (target) {
            app->PostCommand(target, event.x);
        }
        return;
    case demo::DemoEventKind::kClose:
        if (target) app->PostClose(target);
        return;
    case demo::DemoEventKind::kNote:
        // The note is shown on the status bar, where it does not stop the
        // program the demo drives.
        if (CMainFrame* frame = GetMainFrame()) {
            std::string text = event.text;
            const size_t cut = text.find('\n');
            if (cut != std::string::npos) text = text.substr(0, cut) + ": " + text.substr(cut + 1);
            frame->SetStatusText(text.c_str());
        }
        return;
    case demo::DemoEventKind::kRaiseCircuit:
        if (CMDIFrame* frame = FindTopDocumentFrame()) frame->Activate();
        return;
    case demo::DemoEventKind::kRaiseAnalysis: return;
    case demo::DemoEventKind::kOpenExample: OpenExample(event.text, true); return;
    case demo::DemoEventKind::kCopyExample: OpenExample(event.text, false); return;
    case demo::DemoEventKind::kClickControl: ClickControl(target, event.x); return;
    case demo::DemoEventKind::kSetText: SetFocusText(target, event.text); return;
    }
}

}  // namespace shell
