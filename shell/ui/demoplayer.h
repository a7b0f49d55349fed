// The demo player: Help > General Demo and IBIS Demo play their script from
// demo.tw8 as input posted to the program's own windows, a step at a time on
// the main frame's timer, so that every click and key goes through the
// ordinary event loop. While it plays the program-wide demo flag holds back
// settings, recent files and save questions; the circuits it opens are
// scratch copies of shipped examples in a folder of its own, which also
// heads the data path meanwhile (so that the analyses' output files land
// there, not in the data folder); it is closed and removed when the demo
// ends, and the user's open documents are left as they are. While a demo
// plays the user's pointer input is held back (the keys Esc, Ctrl+Break, P,
// Pause and Enter steer it); a button the demo holds goes up again however
// it ends.
#pragma once

#include <memory>
#include <string>

#include "shell/demoscript.h"

namespace platform {
class Window;
}

namespace shell {

// The main frame's timer that steps playback.
constexpr int kDemoTimerId = 17820;
constexpr int kCmdGeneralDemo = 17820;
constexpr int kCmdIbisDemo = 17840;

class DemoPlayer final : public demo::DemoHost {
public:
    static DemoPlayer& Instance();

    // Starts the demo of the Help command `key` from the shipped demo file
    // (or `path` when given); a demo already playing ends first. 0, or the
    // code reported.
    int Start(int key, const std::string& path = "");
    // Ends playback: dialogs and the demo's own circuits are closed and its
    // scratch folder removed.
    void Stop();
    bool Playing() const { return interpreter_ != nullptr; }
    bool Paused() const { return interpreter_ && interpreter_->Paused(); }

    // A key the user typed while the demo plays (always consumed): Esc or
    // Ctrl+Break (Break, or Pause with Ctrl, as the desktop reports it) ends
    // the demo through its closing steps, P or Pause toggles the pause, Enter
    // goes on.
    bool OnUserKey(int key, unsigned modifiers = 0);
    // The main frame's demo timer.
    void Tick();

    // The scratch folder of the demo's circuits ("" when none).
    const std::string& ScratchFolder() const { return scratch_; }
    // Percent of the script's waits actually waited (tests play faster).
    int delayPercent = 100;

    bool HasDialog() const override;
    bool AnalysisActive() const override;
    bool HasCircuitWindow() const override;
    bool NoteShown() const override { return false; }

private:
    void Play(const demo::DemoEvent& event);
    // A scratch copy of a shipped example, opened in a window when `open`.
    void OpenExample(const std::string& name, bool open);
    void ClickControl(platform::Window* dialog, int id);
    void SetFocusText(platform::Window* dialog, const std::string& text);
    void Schedule(int milliseconds);
    void CloseScratchDocuments();
    void ReleaseHeldButtons();
    // One step of a menu walk under way; its end chooses the command, or,
    // when the walk cannot reach it, sends it as the script's command.
    void StepMenuWalk();
    void CancelMenuWalk();
    // The buttons the demo holds, as pointer event flags.
    unsigned HeldFlags() const;

    std::unique_ptr<demo::DemoInterpreter> interpreter_;
    std::string scratch_;
    std::string savedDataPath_;  // the data path as it was before the demo
    bool dataPathSet_ = false;
    bool waited_ = false;
    bool inPlay_ = false;
    bool leftHeld_ = false;
    bool rightHeld_ = false;
    int walkCommand_ = 0;  // the command a menu walk goes to (0: none)
    bool walkReached_ = false;
    // Where the held buttons went down.
    demo::DemoTarget heldTarget_ = demo::DemoTarget::kActive;
    int pointX_ = 0;
    int pointY_ = 0;
};

}  // namespace shell
