// The demos' script: its text form and the assembler that turns it into the
// demo file, the reader of that file, the event queue the script fills and
// the interpreter that runs one instruction at a time.
//
// The demo file (little-endian): the 24-byte binary header with the tag
// "DMO", the script's length and bytes, the number of entries, their keys
// (the Help menu's demo commands, or any number a script calls) and the script
// positions where they start.
//
// The text form, one instruction a line ("#" starts a comment, texts are in
// double quotes with \" \\ and \n escapes):
//   entry <key>                       an entry point at the next instruction
//   <mnemonic> <operand> ...          an instruction (see dm_Instructions)
// Conditions are written as numbers (1 or 77 true, +128 inverted).
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Window;
}

namespace shell::demo {

// The opcodes this player plays; every other byte is refused.
enum Opcode : uint8_t {
    kOpNop = 1,
    kOpKey = 4,
    kOpCircuitWindow = 5,
    kOpAnalysisWindow = 6,
    kOpDrag = 9,
    kOpNote = 12,
    kOpGlide = 13,
    kOpPause = 15,
    kOpDragBytes = 21,
    kOpSpeed = 22,
    kOpFast = 24,
    kOpPointAt = 25,
    kOpClickControl = 28,
    kOpLeftDown = 29,
    kOpLeftUp = 30,
    kOpRightDown = 31,
    kOpRightUp = 32,
    kOpSetText = 34,
    kOpBoxDrag = 35,
    kOpMenu = 36,
    kOpGlideClick = 37,
    kOpPlace = 38,
    kOpClose = 39,
    kOpJump = 41,
    kOpCall = 44,
    kOpReturn = 45,
    kOpDialogCommand = 47,
    kOpControlDown = 48,
    kOpControlUp = 49,
    kOpShiftDown = 50,
    kOpShiftUp = 51,
    kOpCommand = 56,
    kOpGlideToText = 60,
    kOpClickText = 61,
    kOpAltDown = 71,
    kOpAltUp = 72,
    kOpTimed = 74,
    // Our own: opens a scratch copy of a shipped example circuit (a text, the
    // file's name in the examples folder).
    kOpOpenExample = 80,
    // Our own: puts a scratch copy of a shipped example file beside the
    // demo's circuits without opening it (a tool then reads it by name).
    kOpCopyExample = 81,
    kOpEnd = 100,
};

// "%EThe demo file '%s' holds an instruction this program cannot play (%d at position %d)."
constexpr int kMsgDemoUnknownOpcode = 15120;
// "%EThe demo file '%s' ends inside the instruction at position %d."
constexpr int kMsgDemoTruncated = 15121;
// "%EThe demo cannot play in the schematic window: this program has no schematic editor to point at."
constexpr int kMsgDemoNoSchematic = 15122;

constexpr int kDemoQueueSize = 2200;
constexpr int kDemoCallDepth = 30;
constexpr int kDemoFileVersion = 0x00010000;

// Assembles a script's text into the bytes of a demo file. False with the
// reason (naming the line) in `error` for an unknown mnemonic, a wrong operand
// count, a number out of its range, a text too long or an entry key given twice.
bool AssembleDemo(std::string_view source, std::string* file, std::string* error);

struct DemoFile {
    std::string script;
    std::vector<int32_t> keys;
    std::vector<int32_t> offsets;
    // The script position of the first entry with `key`; -1 when none (or when
    // the stored position lies outside the script).
    int32_t LookupEntry(int32_t key) const;
};

// Reads a demo file through the input gate: 0, the gate's code, 5355 for a
// different header, 15009 for a file cut short or with counts that do not fit.
int ReadDemoFile(const std::string& path, DemoFile* file);
// The same of bytes already read (`path` names them in the pending text).
int ParseDemoFile(std::string_view bytes, const std::string& path, DemoFile* file);

// The shipped demo file: <program directory>/demo.tw8.
std::string DemoFilePath();

// Where an event goes: the main window, the active window (a dialog or the
// active document window), the window with the keyboard focus, the active
// dialog, the analysis window's frame, the schematic view of the active
// circuit window, or the component editor's drawing.
enum class DemoTarget { kMain, kActive, kFocus, kDialog, kAnalysis, kCircuitView, kEditorDrawing };

enum class DemoEventKind {
    kPointerMove,  // x, y in the target's client percentages (0..100 scaled by 100)
    kPointerAt,    // x, y in the target's client pixels
    kLeftDown,
    kLeftUp,
    kRightDown,
    kRightUp,
    kKeyDown,      // x: the key code
    kKeyUp,
    kCommand,      // x: the command id
    kMenuWalk,     // x: the command id, chosen through the menus as a user would
    kClose,
    kNote,         // text: caption, second line on: the note
    kRaiseCircuit,
    kRaiseAnalysis,
    kOpenExample,  // text: the example's file name
    kCopyExample,  // text: the example's file name
    kClickControl, // x: the control id in the active dialog
    kSetText,      // text: the new text of the edit with the focus
};

struct DemoEvent {
    DemoEventKind kind = DemoEventKind::kPointerMove;
    DemoTarget target = DemoTarget::kMain;
    int x = 0;
    int y = 0;
    int delay = 0;  // milliseconds to wait before the event is played
    unsigned modifiers = 0;
    std::string text;
};

// A ring of events. Adding to a full ring is an overflow: the ring empties
// (both positions 0) and Add answers false.
class DemoQueue {
public:
    DemoQueue() : events_(kDemoQueueSize) {}
    bool Add(DemoEvent event);
    bool Empty() const { return read_ == write_; }
    int Size() const { return (write_ - read_ + kDemoQueueSize) % kDemoQueueSize; }
    DemoEvent& Front() { return events_[read_]; }
    void Pop();
    // Drops every event after the current one.
    void DropAfterCurrent();
    void Clear() { read_ = write_ = 0; }

private:
    std::vector<DemoEvent> events_;
    int read_ = 0;
    int write_ = 0;
};

// What the interpreter asks of the program around it.
class DemoHost {
public:
    virtual ~DemoHost() = default;
    virtual bool HasDialog() const = 0;        // a dialog or message box is up
    virtual bool AnalysisActive() const = 0;   // an analysis window is open
    virtual bool HasCircuitWindow() const = 0;
    virtual bool NoteShown() const = 0;
};

// The active circuit window's schematic as a demo points into it: script
// positions there are in grid units and become the view's pixels through the
// active pane's scroll origin and scale.
struct DemoCircuitPane {
    int originX = 0;  // the pane's scroll origin in circuit units (8 to a grid unit)
    int originY = 0;
    double scale = 1.0;  // circuit units per pixel
    // The pane in the view's pixels.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // How far the page lets the origin go (it goes no lower than 0).
    int maxOriginX = INT_MAX;
    int maxOriginY = INT_MAX;
};

// What the interpreter asks of the schematic editor, which sits above the
// shell. Installed by the schematic editor at start-up; without it every
// instruction that points into a schematic reports that it cannot and the
// demo stops.
class DemoCircuitPort {
public:
    virtual ~DemoCircuitPort() = default;
    // The active pane of the active window's schematic; false when the active
    // window shows no circuit (the demo then stops).
    virtual bool ActivePane(DemoCircuitPane* pane) = 0;
    // The position (grid units) of the first grid text of the active circuit
    // reading `text`; false when there is none.
    virtual bool FindGridText(const std::string& text, int* x, int* y) = 0;
    // The top-left corner (grid units) of the active circuit's select box;
    // false without a box.
    virtual bool SelectBoxCorner(int* x, int* y) = 0;
    // The orientation (0 to 7) the next placed part of the current component takes.
    virtual void SetPlacementOrientation(int orientation) = 0;
    // The untitled names start again at 1 ("circuit1.cir" ...): a demo that
    // begins or ends makes its new windows under the names its script knows,
    // and leaves the user's next ones counting from 1 again.
    virtual void ResetUntitledNames() = 0;
    // The component editor's drawing as the pane of a glide, when the editor
    // is the active window (its part's grid is the circuit's); false
    // otherwise. The demo never pans it.
    virtual bool EditorPane(DemoCircuitPane* pane) {
        (void)pane;
        return false;
    }
    // The window of that drawing (null when the editor is not up).
    virtual platform::Window* EditorDrawing() { return nullptr; }
};

DemoCircuitPort& DemoCircuit();
// The previous port (null when the fallback answered).
DemoCircuitPort* InstallDemoCircuit(DemoCircuitPort* port);

// Runs a script. Step reads and runs one instruction, queueing its events;
// once the end flag is set it runs the closing steps instead, one a call, and
// then sets the stop flag.
class DemoInterpreter {
public:
    DemoInterpreter(DemoFile file, std::string path, DemoHost& host);

    // Positions the cursor at the entry `key` (-1: the script's start). False
    // when the key has no entry: nothing is read then and the stop flag is set.
    bool Start(int32_t key);
    // 0 after the end instruction, otherwise 1.
    int Step();

    bool EndFlag() const { return end_; }
    bool StopFlag() const { return stop_; }
    void SetEnd() { end_ = true; }
    // What an instruction needs is missing (a dialog's control): playback
    // stops without its closing steps.
    void SetStop() { stop_ = true; }
    bool Paused() const { return paused_; }
    void TogglePause() { paused_ = !paused_; }
    void Resume() { paused_ = false; }
    bool Timed() const { return timed_; }
    int Speed() const { return speed_; }
    int Cursor() const { return cursor_; }
    int CallDepth() const { return static_cast<int>(calls_.size()); }
    unsigned Modifiers() const { return modifiers_; }
    // The script pressed the right button and has not let it go.
    bool RightHeld() const { return rightHeld_; }
    DemoQueue& Queue() { return queue_; }
    // The last refusal's message (0 when none): the caller reports it.
    int RefusedMessage() const { return refused_; }

private:
    struct Call {
        int returnTo;
        int textAt;  // -1: called without a text
    };
    bool Read(int count);
    int ReadByte();
    int ReadShort();
    std::string ReadText(int limit);
    bool Condition(int byte) const;
    void Queue(DemoEvent event);
    void Pause(int n);
    void Refuse(int message, int opcode, int at);
    void CloseStep();
    // The schematic instructions: the pane copy taken once an instruction,
    // points in grid units turned into the view's pixels, glides and drags.
    // `editorToo`: the component editor's drawing, when it is the active
    // window, in place of the circuit's pane.
    bool TakePane(bool editorToo = false);
    void GridToView(int x, int y, int* vx, int* vy) const;
    void Glide(int x, int y);
    void GlideToGrid(int x, int y);
    void ScrollIntoView(int x, int y);
    void ViewButton(DemoEventKind kind);
    void GridDrag(int x1, int y1, int x2, int y2);

    DemoFile file_;
    std::string path_;
    DemoHost& host_;
    DemoQueue queue_;
    std::vector<Call> calls_;
    int cursor_ = 0;
    bool truncated_ = false;
    bool end_ = false;
    bool stop_ = false;
    bool paused_ = false;
    bool timed_ = false;
    bool fast_ = false;
    int speed_ = 2;
    unsigned modifiers_ = 0;
    int closing_ = 0;  // the next closing step
    int analysisKeys_ = 0;  // F3s sent to end a running analysis
    int refused_ = 0;
    DemoCircuitPane pane_;
    bool paneTaken_ = false;
    // The window the pane is in, and whether it is the editor's (never panned).
    DemoTarget paneTarget_ = DemoTarget::kCircuitView;
    bool editorPane_ = false;
    // The end point of the last glide in the schematic view's pixels.
    int pointX_ = 0;
    int pointY_ = 0;
    // Where the last glide went: the right button of the script goes there.
    DemoTarget glideTarget_ = DemoTarget::kActive;
    // The script holds the right button down (it pans the view itself): no
    // automatic pans meanwhile.
    bool rightHeld_ = false;
};

}  // namespace shell::demo
