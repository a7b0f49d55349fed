/*
 * Shows a TextBuffer in a window and turns keys, mouse and commands into calls on it. The buffer
 * holds text, caret, selection and undo; the window holds font, colours and the scroll position as
 * a first line and first column. After a change the handlers scroll to the caret or refresh, and
 * the buffer reports back through TextChanged and ContentChanged, since the window is its
 * observer. Positions are counted in cells of a fixed-pitch font, which are measured on demand and
 * reset whenever font or window size changes.
 */
#include "text/editwnd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "document/ctdoc.h"
#include "multirun/ui/probemode.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "text/find.h"
#include "text/finddlg.h"
#include "text/opendef.h"

namespace {

constexpr int kDragTimer = 5678;
constexpr int kDragPeriodMs = 500;
// The document's mouse mode in which a double click shows a definition.
constexpr int kEwModeInfo = 17580;
constexpr int kEwModeHelp = 17567;

// An index without a row in the colour table leaves the colour as it was.
platform::Color ew_Row(int index, platform::Color fallback) {
    const ColorTableRow* row = GetColorRow(index);
    return row ? row->color : fallback;
}

// A line's bytes as drawn: TABs expanded, CR and LF as nothing.
std::string ew_Expand(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c == '\t') {
            // A TAB fills up to the next multiple of the tab width. With a width of 8 and 3 cells
            // written, (3 / 8 + 1) * 8 is 8, so 5 blanks follow; at exactly 8 cells it adds a full
            // 8.
            const size_t next = (out.size() / TextBuffer::kTabWidth + 1) * TextBuffer::kTabWidth;
            out.append(next - out.size(), ' ');
        } else if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Gives one entry for each byte: a colour row for a bracket, -1 for anything else. Nested pairs in
// "a(b(c))" have depths 1, 2, 2, 1, and the row is the depth modulo the number of bracket colours.
void BracketColorRows(std::string_view text, std::vector<int>* rows) {
    rows->assign(text.size(), -1);
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        // An opening bracket is counted before this line and a closing one after it, so both
        // brackets of a pair see the same depth. A closing bracket with no partner finds depth 0
        // and stays uncoloured.
        if ((text[i] == '(' || text[i] == ')') && depth >= 1) (*rows)[i] = depth % kBracketColorRows;
        if (text[i] == ')') --depth;
    }
}

size_t CommentStart(std::string_view row, bool starComments) {
    bool blanksOnly = true;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        // A semicolon that begins ";$TWE" does not start a comment. The scan goes on, and a later
        // semicolon in the row still can.
        if (c == ';' && row.substr(i, 5) != ";$TWE") return i;
        // An asterisk counts only as the first character after blanks, and only when the caller
        // asks for it; elsewhere in a row it is ordinary text.
        if (c == '*' && starComments && blanksOnly) return i;
        if (c != ' ' && c != '\t') blanksOnly = false;
    }
    return std::string_view::npos;
}

CTxtEditWnd::CTxtEditWnd(CCTDoc* document)
    : document_(document),
      textColor_(platform::MakeColor(0, 0, 0)),
      commentColor_(platform::MakeColor(0, 0, 255)),
      backgroundColor_(platform::MakeColor(255, 255, 255)) {
    font_.face = "DejaVu Sans Mono";
    font_.fixedPitch = true;
    font_.height = -13;
    // The link is made before a window exists, so text can be put in early; the refresh that
    // follows does nothing until there is a window.
    buffer_.SetObserver(this);
    if (document_) {
        textColor_ = ew_Row(document_->textPageFont.color, textColor_);
        commentColor_ = ew_Row(document_->textCommentColor.color, commentColor_);
        backgroundColor_ = ew_Row(document_->textBackgroundColor.color, backgroundColor_);
    }
}

CTxtEditWnd::~CTxtEditWnd() {
    // The link is cut before the window goes, so the buffer cannot call back into an editor that
    // is being taken down.
    buffer_.SetObserver(nullptr);
    Destroy();
}

bool CTxtEditWnd::CreateEditor(platform::Window* parent, int controlId, const platform::Rect& rect) {
    controlId_ = controlId;
    if (!Create(parent, rect)) return false;
    SetCursorShape(platform::CursorShape::IBeam);
    SetBackgroundColor(backgroundColor_);
    // Showing comes before the scroll bars, because UpdateScrollBars puts its work off while the
    // window is hidden.
    Show();
    UpdateScrollBars();
    return true;
}

void CTxtEditWnd::OnCreate() { Measure(); }

// Only marks the measurements as out of date. Cells does the work at the next use, so several
// changes in a row cost one measurement.
void CTxtEditWnd::Measure() { cellsStale_ = true; }

const CTxtEditWnd::CellMetrics& CTxtEditWnd::Cells() const {
    if (!cellsStale_) return cells_;
    cellsStale_ = false;
    // The font is measured on a small off-screen image, so this works without a window. If no
    // surface can be made, the earlier line height and character width stay in use.
    platform::Image probe(8, 8);
    std::unique_ptr<platform::DrawSurface> s = platform::CreateImageSurface(probe);
    if (s) {
        s->SetFont(font_);
        const platform::TextMetrics m = s->GetTextMetrics();
        // At least 1, as other methods divide by the line height; the width below has the same
        // lower limit.
        cells_.lineHeight = std::max(1, m.height + m.externalLeading);
        // The cell width to a hundredth of a pixel: text runs advance by the
        // font's own (fractional) width, and whole-pixel cells would let a long
        // run drift away from the caret, the selection and the mouse.
        const std::string probeText(100, 'M');
        cells_.charWidth = std::max(1.0, s->GetTextExtent(probeText).cx / 100.0);
    }
    const platform::Rect r = Exists() ? ClientRect() : platform::Rect{0, 0, 0, 0};
    // Only whole rows count: 400 pixels at a line height of 15 give 26. Without a window the
    // rectangle is empty, and rows and columns are both 1.
    cells_.rows = std::max(1, (r.bottom - r.top) / cells_.lineHeight);
    cells_.cols = std::max(1, static_cast<int>((r.right - r.left) / cells_.charWidth));
    return cells_;
}

void CTxtEditWnd::SetFont(const platform::FontDesc& font, bool redraw) {
    font_ = font;
    // Fixed pitch is forced whatever the caller asks for, because columns are turned into pixels
    // with a single cell width.
    font_.fixedPitch = true;
    Measure();
    if (redraw) Refresh();
}

void CTxtEditWnd::SetColors(platform::Color text, platform::Color comment, platform::Color background) {
    textColor_ = text;
    commentColor_ = comment;
    backgroundColor_ = background;
    if (Exists()) SetBackgroundColor(background);
    Refresh();
}

void CTxtEditWnd::SetTextColorRow(int row) {
    // An unknown row falls back to the present colour, which then ends the call without a redraw.
    const platform::Color color = ew_Row(row, textColor_);
    if (color == textColor_) return;
    textColor_ = color;
    Refresh();
}

// Does nothing before the window exists, so fonts, colours and text can be set beforehand.
void CTxtEditWnd::Refresh() {
    if (!Exists()) return;
    UpdateScrollBars();
    Invalidate();
}

// Finds the page this editor belongs to by comparing the page's editor pointer with itself. Gives
// -1 without a document or when no text or info page holds it.
int CTxtEditWnd::PageIndex() const {
    if (!document_) return -1;
    for (int i = 0; i < document_->PageCount(); ++i) {
        const int kind = document_->PageKind(i);
        if ((kind == kPageText || kind == kPageInfo) && document_->Page(i)->editor == this) return i;
    }
    return -1;
}

// ---- scrolling -------------------------------------------------------------------------------

void CTxtEditWnd::SetFirstVisibleLine(int64_t line) {
    // The last line may become the top one. The inner maximum keeps the upper limit from falling
    // below 0, which clamp does not allow.
    firstLine_ = std::clamp<int64_t>(line, 0, std::max<int64_t>(0, buffer_.GetLineCount() - 1));
    Refresh();
}

void CTxtEditWnd::ScrollToChar(int64_t offset) {
    const int64_t line = buffer_.LineFromChar(offset);
    if (line < 0) return;
    if (line < firstLine_ || line > firstLine_ + Cells().rows) SetFirstVisibleLine(std::max<int64_t>(0, line - Cells().rows / 3));
}

// Moves the view up or down by just enough to show the caret's line, but sideways with some room
// to spare.
void CTxtEditWnd::ScrollCaretIntoView() {
    const int64_t line = buffer_.LineFromChar(buffer_.Caret());
    if (line < firstLine_)
        firstLine_ = line;
    else if (line >= firstLine_ + Cells().rows)
        firstLine_ = line - Cells().rows + 1;
    const int64_t col = buffer_.ColumnOf(buffer_.Caret());
    // Moving right starts five cells before the edge and leaves ten cells free, so typing does not
    // scroll at each character. With 80 columns and no scroll, column 76 sets the scroll to 6 and
    // the caret appears in cell 70.
    if (col < hScroll_)
        hScroll_ = col;
    else if (col > hScroll_ + Cells().cols - 5)
        hScroll_ = std::max<int64_t>(0, col - Cells().cols + 10);
    Refresh();
}

int64_t CTxtEditWnd::WidestLine() const {
    // The whole text is searched only after a change, as the scroll bars ask for this width at
    // each refresh.
    if (widestDirty_) {
        widestLine_ = buffer_.WidestLine();
        widestDirty_ = false;
    }
    return widestLine_;
}

int64_t CTxtEditWnd::ScrollFactor() const {
    constexpr int64_t kMaxPositions = 32767;
    // Lines per scroll bar position, rounded up so the positions stay within the limit. 100000
    // lines give 4, which makes 25000 positions; up to 32767 lines give 1.
    return std::max<int64_t>(1, (buffer_.GetLineCount() + kMaxPositions - 1) / kMaxPositions);
}

void CTxtEditWnd::UpdateScrollBars() {
    if (!Exists()) return;
    // Their pages are the window's rows and columns, which measure the font.
    scrollBarsStale_ = !IsVisible();
    if (scrollBarsStale_) return;
    const int64_t factor = ScrollFactor();
    platform::ScrollState v;
    // The range and position are in units of the factor; VScroll multiplies a thumb position by
    // the same factor to get back to a line.
    v.max = static_cast<int>(buffer_.GetLineCount() / factor);
    v.page = Cells().rows;
    v.pos = static_cast<int>(firstLine_ / factor);
    SetScrollState(platform::ScrollBar::Vertical, v);
    platform::ScrollState h;
    h.max = static_cast<int>(std::min<int64_t>(WidestLine(), INT32_MAX));
    h.page = Cells().cols;
    h.pos = static_cast<int>(std::min<int64_t>(hScroll_, INT32_MAX));
    SetScrollState(platform::ScrollBar::Horizontal, h);
}

void CTxtEditWnd::PlaceCaretAtCell(int row, int64_t col) {
    const int64_t line = std::min<int64_t>(firstLine_ + row, buffer_.GetLineCount() - 1);
    // The last argument is false, so the caret moves without extending a selection.
    buffer_.MoveCaretTo(buffer_.OffsetAtColumn(buffer_.LineIndex(line), hScroll_ + col), false);
}

// The caret's cell in the window, kept inside it: scrolling keeps the caret
// at that place on screen.
void CTxtEditWnd::CaretCell(int* row, int64_t* col) const {
    const int64_t caret = buffer_.Caret();
    *row = static_cast<int>(std::clamp<int64_t>(buffer_.LineFromChar(caret) - firstLine_, 0, Cells().rows - 1));
    *col = std::clamp<int64_t>(buffer_.ColumnOf(caret) - hScroll_, 0, Cells().cols);
}

void CTxtEditWnd::VScroll(platform::ScrollCode code, int thumb) {
    using platform::ScrollCode;
    int row = 0;
    int64_t col = 0;
    // The caret's cell has to be read before the first line changes, since it is worked out
    // relative to that line.
    CaretCell(&row, &col);
    const int64_t last = std::max<int64_t>(0, buffer_.GetLineCount() - 1);
    int64_t top = firstLine_;
    switch (code) {
    case ScrollCode::LineUp: --top; break;
    case ScrollCode::LineDown: ++top; break;
    case ScrollCode::PageUp: top -= Cells().rows; break;
    case ScrollCode::PageDown: top += Cells().rows; break;
    case ScrollCode::Thumb: top = static_cast<int64_t>(thumb) * ScrollFactor(); break;
    // This case returns early because the caret goes to the start of the text and does not keep
    // its cell.
    case ScrollCode::Top:
        firstLine_ = 0;
        buffer_.MoveCaretTo(0, false);
        Refresh();
        return;
    case ScrollCode::Bottom: top = last; break;
    }
    firstLine_ = std::clamp<int64_t>(top, 0, last);
    // Called after the new first line is set, because the cell is turned into a text position
    // relative to it.
    PlaceCaretAtCell(row, col);
    Refresh();
}

void CTxtEditWnd::HScroll(platform::ScrollCode code, int thumb) {
    using platform::ScrollCode;
    int row = 0;
    int64_t col = 0;
    CaretCell(&row, &col);
    // The furthest scroll that still fills the window: a widest line of 120 cells in 80 columns
    // gives 40. Text narrower than the window gives 0.
    const int64_t right = std::max<int64_t>(0, WidestLine() - Cells().cols);
    int64_t left = hScroll_;
    switch (code) {
    case ScrollCode::LineUp: --left; break;
    case ScrollCode::LineDown: ++left; break;
    case ScrollCode::PageUp: left -= Cells().cols; break;
    case ScrollCode::PageDown: left += Cells().cols; break;
    case ScrollCode::Thumb: left = thumb; break;
    case ScrollCode::Top: left = 0; break;
    case ScrollCode::Bottom: left = right; break;
    }
    hScroll_ = std::clamp<int64_t>(left, 0, right);
    PlaceCaretAtCell(row, col);
    Refresh();
}

void CTxtEditWnd::OnScroll(platform::ScrollBar bar, platform::ScrollCode code, int thumb) {
    if (bar == platform::ScrollBar::Vertical)
        VScroll(code, thumb);
    else
        HScroll(code, thumb);
}

// ---- painting --------------------------------------------------------------------------------

void CTxtEditWnd::PaintRows(platform::DrawSurface& s) {
    const platform::Size size = s.DeviceSize();
    s.FillRect(platform::Rect{0, 0, size.cx, size.cy}, backgroundColor_);
    s.SetFont(font_);
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    // Text in the background's colour could not be seen, so the inverse of the background is used.
    // The caret and the selection bar take the same colour.
    const platform::Color text = textColor_ == backgroundColor_ ? (backgroundColor_ ^ 0xFFFFFFu) : textColor_;
    int64_t selStart = 0, selEnd = 0;
    buffer_.GetSel(&selStart, &selEnd);
    int64_t lineStart = buffer_.LineIndex(firstLine_);
    std::vector<int> brackets;
    // One row more than fits is drawn, so a partly visible row at the bottom is filled. A negative
    // line start ends the loop.
    for (int row = 0; row <= Cells().rows && lineStart >= 0; ++row) {
        const int64_t lineLength = buffer_.LineLength(lineStart);
        const std::string_view raw(buffer_.Data() + lineStart, static_cast<size_t>(lineLength));
        const std::string cells = ew_Expand(raw);
        // Found in the expanded row, so the offset is a column and matches the positions drawn
        // below. Asterisk comments are not coloured here.
        const size_t comment = CommentStart(cells, false);
        // Only the part before the comment is searched, so brackets inside a comment keep the
        // comment colour. The list can thus be shorter than the row, which is why its size is
        // checked below.
        BracketColorRows(cells.substr(0, comment == std::string::npos ? cells.size() : comment), &brackets);
        const int y = row * Cells().lineHeight;
        // Runs of one colour, each from its own column so fixed pitch holds.
        size_t at = static_cast<size_t>(std::min<int64_t>(hScroll_, static_cast<int64_t>(cells.size())));
        // Each pass draws one run: a comment to the end of the row, a single bracket, or plain
        // text up to the next bracket or comment. "R1 (a) ;x" is drawn as "R1 ", "(", "a", ")", "
        // " and ";x".
        while (at < cells.size()) {
            platform::Color c = text;
            size_t end = at + 1;
            if (comment != std::string::npos && at >= comment) {
                c = commentColor_;
                end = cells.size();
            } else if (at < brackets.size() && brackets[at] >= 0) {
                c = GetColorRow(brackets[at]) ? GetColorRow(brackets[at])->color : text;
            } else {
                while (end < cells.size() && (comment == std::string::npos || end < comment) &&
                       !(end < brackets.size() && brackets[end] >= 0))
                    ++end;
            }
            s.SetTextColor(c);
            s.TextOut(platform::Point{CellX(static_cast<int64_t>(at) - hScroll_), y},
                      std::string_view(cells).substr(at, end - at));
            at = end;
        }
        // The selection is shown inverted over the row's text.
        const int64_t lineEnd = lineStart + lineLength;
        if (selEnd > selStart && selStart <= lineEnd && selEnd >= lineStart) {
            const int64_t from = buffer_.ColumnOf(std::max(selStart, lineStart)) - hScroll_;
            // A selection that goes on past the line's end covers one cell more, so the selected
            // line break shows, even on an empty line.
            const int64_t to = buffer_.ColumnOf(std::min(selEnd, lineEnd)) - hScroll_ + (selEnd > lineEnd ? 1 : 0);
            if (to > from) {
                const platform::Rect r{CellX(from), y, CellX(to),
                                       y + Cells().lineHeight};
                s.FillRect(r, text);
                s.SetTextColor(backgroundColor_);
                // Adding the scroll turns the window column back into an index into the expanded
                // row.
                const size_t a = static_cast<size_t>(std::max<int64_t>(0, from + hScroll_));
                if (a < cells.size())
                    s.TextOut(platform::Point{r.left, y},
                              std::string_view(cells).substr(a, static_cast<size_t>(to - from)));
            }
        }
        if (lineEnd >= buffer_.Length()) break;
        // Steps over the two bytes of the line end, CR and LF. The test above has already stopped
        // at the last line.
        lineStart = lineEnd + 2;
    }
    // The caret: a thin bar in the text colour.
    if (HasFocus() || !Exists()) {
        const int64_t line = buffer_.LineFromChar(buffer_.Caret());
        if (line >= firstLine_ && line < firstLine_ + Cells().rows + 1) {
            const int x = CellX(buffer_.ColumnOf(buffer_.Caret()) - hScroll_);
            const int y = static_cast<int>((line - firstLine_) * Cells().lineHeight);
            s.FillRect(platform::Rect{x, y, x + 2, y + Cells().lineHeight}, text);
        }
    }
}

// The whole surface is painted each time; the rectangle to be updated is not used.
void CTxtEditWnd::OnPaint(platform::DrawSurface& surface, const platform::Rect&) { PaintRows(surface); }

// ---- input -----------------------------------------------------------------------------------

bool CTxtEditWnd::RunEditCommand(int id) {
    TextBuffer& b = buffer_;
    switch (id) {
    case viewcmd::EditCut: b.Cut(); break;
    case viewcmd::EditCopy: b.Copy(); break;
    case viewcmd::EditPaste: b.Paste(); break;
    case viewcmd::EditClear: b.DeleteForward(); break;
    case viewcmd::EditUndo: b.Undo(); break;
    case viewcmd::EditRedo: b.Redo(); break;
    case viewcmd::EditSelectAll:
        // Read-only text is not selected as a whole, though the command still counts as handled.
        if (!b.IsReadOnly()) b.SelectAll();
        break;
    case editcmd::UpperCase: b.ChangeCase(true); break;
    case editcmd::LowerCase: b.ChangeCase(false); break;
    case editcmd::CutLine: b.CutLine(); break;
    case editcmd::DeleteToEndOfLine: b.DeleteToEndOfLine(); break;
    case editcmd::MatchBracket: b.MatchBracket(); break;
    // This and the next command can lead away from the text, so they return without scrolling to
    // the caret.
    case editcmd::OpenDefinition: OpenDefinitionAtCaret(this); return true;
    case editcmd::StatementHelp: ShowHelpForTextSelection(this); return true;
    // False tells the caller that the command is not one of the editor's.
    default: return false;
    }
    ScrollCaretIntoView();
    return true;
}

// The tests run from special to general: keys passed to the view, the Ctrl table, the Shift pairs,
// then movement. A key taken by one stage does not reach the next.
void CTxtEditWnd::OnKeyDown(int code, bool, unsigned modifiers) {
    const bool shift = (modifiers & platform::ModShift) != 0;
    const bool ctrl = (modifiers & platform::ModCtrl) != 0;
    using Move = TextBuffer::Move;
    namespace key = platform::key;
    if (ctrl && !shift) {
        // The keys the window's menu entries show for its mouse modes and
        // Select All run those entries, through the window's view.
        const int command = code == 'E'   ? viewcmd::ModeSelect
                            : code == 'I' ? kEwModeInfo
                            : code == 'H' ? kEwModeHelp
                            : code == 'A' ? viewcmd::EditSelectAll
                                          : 0;
        // Without a document or view the key falls through to the table below, where Ctrl+A
        // selects the text directly.
        if (CMDIView* view = document_ ? document_->MainView() : nullptr; command && view) {
            view->RouteCommand(command);
            return;
        }
    }
    if (ctrl) {
        static const struct {
            int key;
            int command;
        } kCtrlKeys[] = {
            {'X', viewcmd::EditCut},           {'C', viewcmd::EditCopy},
            {'V', viewcmd::EditPaste},         {'Z', viewcmd::EditUndo},
            {'Y', viewcmd::EditRedo},          {'A', viewcmd::EditSelectAll},
            {'U', editcmd::UpperCase},         {'L', editcmd::LowerCase},
            {'D', editcmd::DeleteToEndOfLine}, {key::RightBracket, editcmd::MatchBracket},
            {key::Insert, viewcmd::EditCopy},
        };
        for (const auto& k : kCtrlKeys)
            if (k.key == code) {
                // With no typing of its own to take back or give again, the
                // keys reach the document's step through its view: a step
                // that rewrote this text from outside is undone from here too.
                const bool undo = k.command == viewcmd::EditUndo, redo = k.command == viewcmd::EditRedo;
                if ((undo && !buffer_.CanUndo()) || (redo && !buffer_.CanRedo())) {
                    if (CMDIView* view = document_ ? document_->MainView() : nullptr) {
                        view->OnCommand(k.command);
                        return;
                    }
                }
                RunEditCommand(k.command);
                return;
            }
    }
    // Has to come before the switch, which would take Shift+Delete for a plain Delete.
    if (shift && code == key::Delete) {
        RunEditCommand(viewcmd::EditCut);
        return;
    }
    if (shift && code == key::Insert) {
        RunEditCommand(viewcmd::EditPaste);
        return;
    }
    switch (code) {
    case key::Left: buffer_.MoveCaret(Move::kLeft, shift, ctrl); break;
    case key::Right: buffer_.MoveCaret(Move::kRight, shift, ctrl); break;
    case key::Up: buffer_.MoveCaret(ctrl ? Move::kParagraphUp : Move::kUp, shift, false); break;
    case key::Down: buffer_.MoveCaret(ctrl ? Move::kParagraphDown : Move::kDown, shift, false); break;
    case key::Home: buffer_.MoveCaret(Move::kHome, shift, ctrl); break;
    case key::End: buffer_.MoveCaret(Move::kEnd, shift, ctrl); break;
    case key::PageUp:
    case key::PageDown: {
        const int64_t step = code == key::PageUp ? -Cells().rows : Cells().rows;
        const int64_t line =
            std::clamp<int64_t>(buffer_.LineFromChar(buffer_.Caret()) + step, 0, buffer_.GetLineCount() - 1);
        firstLine_ = std::clamp<int64_t>(firstLine_ + step, 0, std::max<int64_t>(0, buffer_.GetLineCount() - 1));
        // The column is read from the old caret position before the move, so the caret stays in
        // its column where the new line allows it.
        buffer_.MoveCaretTo(buffer_.OffsetAtColumn(buffer_.LineIndex(line), buffer_.ColumnOf(buffer_.Caret())), shift);
        break;
    }
    case key::Delete: buffer_.TypeChar(1); break;
    case key::Function(3):  // Repeat Last Find; the Find dialog while there is nothing to repeat
        FindInTextWindow(this, this, false);
        return;
    default: return;
    }
    ScrollCaretIntoView();
}

void CTxtEditWnd::OnChar(int ch) {
    if (ch > 255) {
        buffer_.TypeChar(0);  // beeps: only single bytes are text here
        return;
    }
    // The view follows only when the buffer took the character.
    if (buffer_.TypeChar(ch)) ScrollCaretIntoView();
}

int64_t CTxtEditWnd::OffsetAtPoint(platform::Point p) const {
    // A point outside the window is pulled to the nearest edge cell. The row may equal the row
    // count, which is the partly visible row at the bottom.
    const int row = std::clamp(p.y / Cells().lineHeight, 0, Cells().rows);
    // Rounds down to the cell under the point: x of 23 with cells 7.83 wide is 2.9, so column 2.
    const int col = std::clamp(static_cast<int>(std::floor(p.x / Cells().charWidth)), 0, Cells().cols);
    const int64_t line = std::min<int64_t>(firstLine_ + row, buffer_.GetLineCount() - 1);
    return buffer_.OffsetAtColumn(buffer_.LineIndex(line), col + hScroll_);
}

void CTxtEditWnd::OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    SetFocus();
    if (button != platform::MouseButton::Left) return;
    // In probe mode a click on a netlist word asks for its curve.
    if (document_) {
        const StatementWords words = StatementWordsAt(buffer_, OffsetAtPoint(p));
        if (ProbeTextClick(document_, words.words, words.clicked,
                           static_cast<int>(keyFlags & (platform::MouseShift | platform::MouseControl))))
            return;
    }
    // The click sets the caret and drops the selection; the moves that follow extend a new one
    // from here.
    buffer_.MoveCaretTo(OffsetAtPoint(p), false);
    dragging_ = true;
    dragPoint_ = p;
    // The capture keeps moves and the button's release coming when the pointer leaves the window.
    SetCapture();
    SetTimer(kDragTimer, kDragPeriodMs);
    Refresh();
}

void CTxtEditWnd::OnMouseMove(platform::Point p, unsigned) {
    if (!dragging_) return;
    dragPoint_ = p;
    const platform::Rect r = ClientRect();
    // Outside the window each call scrolls by one line or column, however far away the pointer is.
    if (p.y < r.top && firstLine_ > 0) --firstLine_;
    if (p.y >= r.bottom && firstLine_ + 1 < buffer_.GetLineCount()) ++firstLine_;
    if (p.x < r.left && hScroll_ > 0) --hScroll_;
    if (p.x >= r.right) ++hScroll_;
    // Runs after the scroll, so the selection reaches the text that has just come into view.
    buffer_.MoveCaretTo(OffsetAtPoint(p), true);
    Refresh();
}

void CTxtEditWnd::OnMouseUp(platform::MouseButton, platform::Point, unsigned) {
    if (!dragging_) return;
    dragging_ = false;
    KillTimer(kDragTimer);
    ReleaseCapture();
}

void CTxtEditWnd::OnDoubleClick(platform::MouseButton, platform::Point p, unsigned) {
    // A selection that is already there is kept; otherwise the word under the pointer is taken.
    if (!buffer_.HasSelection()) buffer_.SelectWordAt(OffsetAtPoint(p));
    Refresh();
    // In Info mode the word leads to what defines its statement.
    if (document_ && document_->modeCommand == kEwModeInfo) {
        int64_t start = 0, end = 0;
        buffer_.GetSel(&start, &end);
        OpenDefinitionOfLine(document_, this, buffer_.LineFromChar(start));
    }
    // In Help mode it leads to the help of the word or its statement.
    if (document_ && document_->modeCommand == kEwModeHelp) ShowHelpForTextSelection(this);
}

void CTxtEditWnd::OnWheel(int delta, platform::Point, unsigned) {
    // One line for each wheel event; only the sign of the delta matters.
    SetFirstVisibleLine(firstLine_ + (delta > 0 ? -1 : 1));
}

void CTxtEditWnd::OnSetFocus() {
    // Typing after the focus returns becomes an undo step of its own.
    buffer_.CloseUndoGroup();
    Refresh();
}

void CTxtEditWnd::OnTimer(int id) {
    // Repeats the last move, so a drag held still outside the window keeps scrolling.
    if (id == kDragTimer && dragging_) OnMouseMove(dragPoint_, platform::MouseLeft);
}

void CTxtEditWnd::OnShow() {
    if (scrollBarsStale_) UpdateScrollBars();
}

void CTxtEditWnd::OnSize(int, int) {
    buffer_.ClearSelection();
    hScroll_ = 0;
    // Rows and columns depend on the window's size, so they must be out of date before the next
    // line uses them.
    Measure();
    // A window that now holds the whole text loses its vertical bar (the
    // bar's positions, line count / factor + 1, fit in its page): lines left
    // scrolled above the top could not be brought back by it, and a text page
    // that came back maximised after an analysis looked empty.
    if (buffer_.GetLineCount() / ScrollFactor() + 1 <= Cells().rows) firstLine_ = 0;
    Refresh();
}

void CTxtEditWnd::TextChanged(int64_t) {
    widestDirty_ = true;
    // The text may have become shorter than the scroll position, so the first line is brought back
    // into range before anything is drawn.
    firstLine_ = std::clamp<int64_t>(firstLine_, 0, std::max<int64_t>(0, buffer_.GetLineCount() - 1));
    Refresh();
}

// Tells the document that it has unsaved changes; an editor without a document has nothing to
// mark.
void CTxtEditWnd::ContentChanged() {
    if (document_) document_->MarkDirty();
}
