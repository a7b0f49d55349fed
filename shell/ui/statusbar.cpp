/*
 * Turns a command or control id into its prompt text and shows such texts in a bar hosted either
 * by a dialog's prompt strip or by the main frame. A bar has one host at a time: attaching to one
 * kind clears the pointer to the other, and the display methods pick their target by which pointer
 * is set. ShowPromptById looks the text up, trims it for one-line bars and passes it to
 * ShowPrompt, which drops it while the bar is detached or locked. The remembered track width is
 * shared by all bars.
 */
#include "shell/ui/statusbar.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/recentlist.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/propsheet.h"
#include "shell/ui/app.h"
#include "shell/ui/fonts.h"

namespace {

int sb_trackWidth = 30;

// Ids whose prompt is the text of another id. A range maps to one text
// (offset false) or to the text at the same distance from `target`.
struct sb_PromptRange {
    // Both ends are inclusive, so a single id is written with first equal to last.
    int first;
    int last;
    int target;
    bool offset;
};

// Checked in this order; the first range that holds the id wins.
constexpr sb_PromptRange sb_kPromptRanges[] = {
    {2, 2, 18002, false},         {1, 1, 18001, false},         {12321, 12321, 18012, false},
    {9, 9, 18009, false},         {19816, 19863, 19816, false}, {19881, 19928, 19816, false},
    {19946, 19993, 19816, false}, {19930, 19945, 19800, true},  {19865, 19880, 19800, true},
    {19800, 19815, 19800, true},  {14603, 14612, 14603, false}, {14573, 14582, 14573, false},
    {14652, 14661, 14652, false}, {17371, 17380, 17371, false}, {16032, 16032, 16008, false},
    {16057, 16057, 16008, false}, {16033, 16033, 16009, false}, {16058, 16058, 16009, false},
    {16045, 16045, 16020, false}, {16060, 16060, 16020, false}, {16046, 16046, 16021, false},
    {16061, 16061, 16021, false}, {16059, 16059, 16011, false}, {16062, 16062, 16023, false},
};

// System-menu commands (61441 to 61776) take the window system's prompts.
constexpr int sb_kSystemCommandFirst = 61441;
constexpr int sb_kSystemCommandLast = 61776;
constexpr int sb_kSystemPromptBase = 61184;

constexpr int sb_kRecentFileFirst = 18600;
constexpr int sb_kRecentFileLast = 18619;
constexpr int sb_kRecentComponentFirst = 17350;
constexpr int sb_kRecentComponentLast = 17359;

void sb_CopyText(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    CopyTextBounded(out, text ? text : "", size);
}

}  // namespace

char* CutAtLineBreak(char* text) {
    if (!text) return text;
    // Either character ends the text, so "a\r\nb" becomes "a" with no stray carriage return left
    // behind.
    for (char* p = text; *p; ++p) {
        if (*p == '\n' || *p == '\r') {
            *p = 0;
            break;
        }
    }
    return text;
}

char* PromptTextForId(int id, char* out, size_t size) {
    if (!out || size == 0) return out;
    // Terminating first means that each early return below leaves an empty text, not the buffer's
    // old contents.
    out[0] = 0;

    const RunStateValues& run = RunState();
    // While a first probe node is waiting, its message replaces the prompt of every id, so this
    // test has to come before the lookups by id.
    if (run.probeFirstNode) {
        std::string text = std::string("First node is ") + run.probeFirstNode + ". Click again for the second node.";
        sb_CopyText(out, size, text.c_str());
        return out;
    }

    if (id >= sb_kRecentFileFirst && id <= sb_kRecentFileLast) {
        const RecentList& recent = RecentFiles();
        const char* path = recent.Text(id - sb_kRecentFileFirst);
        // An empty slot of the recent list gets no prompt; the id does not fall through to the
        // message table.
        if (path && *path) {
            std::string text = std::string("Load ") + path;
            sb_CopyText(out, size, text.c_str());
        }
        return out;
    }
    // Recent components and library components have no prompt until the
    // component libraries exist.
    if (id >= sb_kRecentComponentFirst && id <= sb_kRecentComponentLast) return out;

    int textId = id;
    if (id >= sb_kSystemCommandFirst && id <= sb_kSystemCommandLast) {
        // Drops the low four bits, so 16 neighbouring ids share one prompt: 61456 to 61471 all
        // give 61185, and the last id, 61776, gives 61205.
        textId = ((id >> 4) & 255) + sb_kSystemPromptBase;
    } else {
        for (const sb_PromptRange& r : sb_kPromptRanges) {
            if (id < r.first || id > r.last) continue;
            // With offset, 19932 is 2 past 19930 and takes text 19802; without it, 19820 takes
            // 19816 like the rest of its range. An id in no range keeps its own number as text id.
            textId = r.offset ? r.target + (id - r.first) : r.target;
            break;
        }
    }
    if (textId == 0) return out;
    sb_CopyText(out, size, GetMessageText(textId));
    // The help button's text carries a tip after its first line.
    if (id == 9) CutAtLineBreak(out);
    return out;
}

std::string PromptTextForId(int id) {
    char buffer[kPromptTextSize];
    return PromptTextForId(id, buffer, sizeof buffer);
}

void InstallDialogPrompts() {
    // A message of the table that is a report (it starts with its class,
    // "%E" and the like) is no control's prompt.
    platform::SetPromptTextProvider([](int id) {
        std::string text = PromptTextForId(id);
        return text.starts_with('%') ? std::string() : text;
    });
}

std::string FormatClockText(int hour, int minute) {
    int h12 = hour % 12;
    // Hours 0 and 12 both leave 0 and read as 12; the suffix comes from the full hour, so 0 is AM
    // and 12 is PM. The hour is expected to be 0 to 23.
    if (h12 == 0) h12 = 12;
    char text[32];
    snprintf(text, sizeof text, " %d:%02d %s ", h12, minute, hour < 12 ? "AM" : "PM");
    return text;
}

int RememberedTrackWidth() { return sb_trackWidth; }

// ---- CStatusBar2 ----------------------------------------------------------------

CStatusBar2::CStatusBar2() = default;
CStatusBar2::~CStatusBar2() = default;

void CStatusBar2::AttachToDialog(platform::PromptStrip& strip, int panes, int lines, bool grow) {
    if (lines < 1) lines = 1;
    if (lines > 6) lines = 6;
    if (panes < 1) panes = 1;
    if (panes > 3) panes = 3;
    lines_ = lines;
    // True only for the same strip while it is still showing; after HideInDialog or a change of
    // strip the font is set again. It must be worked out before strip_ is overwritten below.
    const bool again = attached_ && strip_ == &strip;
    strip_ = &strip;
    frame_ = nullptr;
    strip.Attach(panes, lines, grow);
    if (!again) ApplyFont();
    attached_ = true;
}

void CStatusBar2::AttachToDialog(platform::Dialog& dialog, int panes, int lines, bool grow) {
    AttachToDialog(dialog.Prompt(), panes, lines, grow);
}

void CStatusBar2::AttachToDialog(platform::PropertySheet& sheet, int panes, int lines, bool grow) {
    AttachToDialog(sheet.Prompt(), panes, lines, grow);
}

void CStatusBar2::AttachToDialogDefault(platform::Dialog& dialog) { AttachToDialog(dialog, 1, 1, true); }

void CStatusBar2::AttachToDialogDefault(platform::PropertySheet& sheet) { AttachToDialog(sheet, 1, 1, true); }

void CStatusBar2::HideInDialog() {
    if (!strip_ || !attached_) return;
    strip_->Hide();
    // strip_ is kept, so PromptText and ExtraHeight still ask the hidden strip, while ShowPrompt
    // stops at attached_.
    attached_ = false;
}

void CStatusBar2::ApplyFont(bool chosen) {
    // A strip takes the font whatever `chosen` says; the flag only holds back the main frame's
    // bar.
    if (strip_)
        strip_->SetFont(CreateFontFromSpec(ItemStyleTable[kItemStatusBarText]));
    else if (frame_ && chosen)
        frame_->SetStatusBarFont(CreateFontFromSpec(ItemStyleTable[kItemStatusBarText]));
}

int CStatusBar2::ExtraHeight() const { return strip_ ? strip_->ExtraHeight() : 0; }

void CStatusBar2::ShowPrompt(const char* text) {
    // A text that arrives while the bar is locked is lost, not queued: unlocking does not bring it
    // back.
    if (!attached_ || locked_) return;
    if (strip_)
        strip_->SetText(text ? text : "");
    else if (frame_)
        frame_->SetPaneText(kPaneMessage, text ? text : "");
}

void CStatusBar2::ShowPromptById(int id) {
    if (!attached_) return;
    char text[kPromptTextSize];
    PromptTextForId(id, text, sizeof text);
    // Bars of two or more lines keep the line breaks and so can show the whole text.
    if (lines_ == 1) CutAtLineBreak(text);
    if (!attached_ || locked_) return;
    ShowPrompt(text);
}

std::string CStatusBar2::PromptText() const {
    if (strip_) return strip_->Text();
    if (frame_) return frame_->PaneText(kPaneMessage);
    return std::string();
}

void CStatusBar2::AttachToMainFrame(platform::MainFrame& frame) {
    frame_ = &frame;
    strip_ = nullptr;
    // One line makes ShowPromptById cut its texts at the first break. No font is applied here, so
    // the frame keeps its own until ApplyFont is called with `chosen`.
    lines_ = 1;
    attached_ = true;
}

void CStatusBar2::FitPaneToText(int paneId, const char* text, int maximum) {
    if (!frame_) return;
    int wanted = frame_->StatusTextWidth(text ? text : "") + 4;
    // The limit applies to the padded width: a text 50 pixels wide wants 54, and with a maximum of
    // 40 gets 40. A maximum of 0 or less sets no limit.
    if (maximum > 0 && wanted > maximum) wanted = maximum;
    if (frame_->PaneWidth(paneId) >= wanted) return;
    frame_->SetPaneWidth(paneId, wanted);
    // A width reached during a run is not remembered, so RememberedTrackWidth still answers the
    // one from before it.
    if (paneId == kPaneTrack && !RunState().running) sb_trackWidth = wanted;
}
