/*
 * Holds an editor's text as one string with CR LF line ends, together with the caret, the
 * selection and a single undo entry. A further CR LF stands behind the text and is not counted in
 * its length, so a scan for a line end always finds one. Typed, pasted and deleted text is
 * recorded, goes through RawInsert and RawErase, which keep the line count right and blank out
 * unpaired CRs and LFs, and is then told to the observer through Changed. Undo applies the
 * recorded items backwards and redo forwards through the same raw edits, or swaps the whole text
 * with a snapshot.
 */
#include "text/textbuffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "core/report_port.h"
#include "core/result.h"
#include "platform/ui/clipboard.h"

namespace {

int64_t tb_CountLineFeeds(std::string_view s) {
    int64_t n = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!hit) break;
        ++n;
        p = static_cast<const char*>(hit) + 1;
    }
    return n;
}

void tb_ReportNoMemory() { Reporter().Report(Message(kResultNoMemory)); }

// Texts from Unix files and the desktop clipboard end their lines with LF
// alone; the buffer keeps CR LF, so each bare LF gains its CR instead of
// being blanked out (which would run every line into one).
bool tb_HasBareLineFeed(std::string_view s) {
    // An LF at offset 0 has nothing before it and counts as bare; testing for that first keeps
    // s[at - 1] inside the text.
    for (size_t at = s.find('\n'); at != std::string_view::npos; at = s.find('\n', at + 1))
        if (at == 0 || s[at - 1] != '\r') return true;
    return false;
}

std::string tb_ExpandLineFeeds(std::string_view s) {
    std::string out;
    // Room for about one added CR per 16 characters; a text with shorter lines just makes the
    // string grow. "a\nb" becomes "a\r\nb", and an LF that has its CR is copied as it is.
    out.reserve(s.size() + s.size() / 16 + 4);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

}  // namespace

// The cast keeps isalnum within its valid range for characters above 127. The signs listed keep
// values and names such as 1.5, -3 or a_b in one piece for word selection and Ctrl+arrow moves.
bool IsEditorWordChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::strchr("$%*+-./_", c) != nullptr;
}

TextBuffer::TextBuffer() : buf_("\r\n") {}

// ---- text ------------------------------------------------------------------------------------

int64_t TextBuffer::GetText(char* out, int64_t size) const {
    // Copies at most size - 1 characters and always ends them with a NUL; the result is the count
    // without that NUL.
    if (!out || size <= 0) return 0;
    const int64_t n = std::min(Length(), size - 1);
    std::memcpy(out, buf_.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

char TextBuffer::CharAt(int64_t offset) const { return offset >= 0 && offset < Length() ? buf_[offset] : 0; }

// Room for the closing CR LF is reserved along with the text, so a shortage of memory shows here,
// while the old text is still untouched.
bool TextBuffer::SetText(std::string_view text) {
    std::string fresh;
    try {
        fresh.reserve(text.size() + 2);
    } catch (const std::bad_alloc&) {
        tb_ReportNoMemory();
        return false;
    }
    fresh.assign(text.data(), text.size());
    return TakeText(std::move(fresh));
}

// Everything that can run out of memory is done on `fresh` before the swap, so a failure leaves
// the old text, caret and selection in place.
bool TextBuffer::TakeText(std::string&& fresh) {
    // The text ends at its first NUL, as a C string handed in would.
    if (const size_t nul = fresh.find('\0'); nul != std::string::npos) fresh.resize(nul);
    try {
        if (tb_HasBareLineFeed(fresh)) fresh = tb_ExpandLineFeeds(fresh);
        fresh += "\r\n";
    } catch (const std::bad_alloc&) {
        tb_ReportNoMemory();
        return false;
    }
    buf_.swap(fresh);
    CloseUndoGroup();
    caret_ = anchor_ = joinOffset_ = 0;
    selection_ = false;
    lineStarts_.clear();
    // Counted before Normalise, which takes one off for each LF it blanks out. A text without line
    // ends has one line.
    lineCount_ = tb_CountLineFeeds(Text()) + 1;
    Normalise(0, Length());
    Changed(0, false);
    return true;
}

bool TextBuffer::LoadText(std::string_view text) {
    if (!SetText(text)) return false;
    readOnly_ = false;  // a load ends a read-only state
    return true;
}

bool TextBuffer::LoadText(std::string&& text) {
    if (!TakeText(std::move(text))) return false;
    readOnly_ = false;
    return true;
}

// ---- lines -----------------------------------------------------------------------------------

int64_t TextBuffer::LineStartOf(int64_t offset) const {
    offset = std::clamp<int64_t>(offset, 0, Length());
    while (offset > 0 && buf_[offset - 1] != '\n') --offset;
    // Goes back to just behind the nearest LF, or to 0 on the first line.
    return offset;
}

int64_t TextBuffer::LineEndOf(int64_t offset) const {
    offset = std::clamp<int64_t>(offset, 0, Length());
    const void* cr = std::memchr(buf_.data() + offset, '\r', buf_.size() - static_cast<size_t>(offset));
    return static_cast<const char*>(cr) - buf_.data();  // the sentinel stops the scan
}

int64_t TextBuffer::LineFromChar(int64_t offset) const {
    if (offset < 0) {
        int64_t start = 0;
        GetSel(&start, nullptr);
        offset = start;
    }
    if (offset > Length()) return -1;
    return tb_CountLineFeeds(std::string_view(buf_.data(), static_cast<size_t>(offset)));
}

// Line -1 stands for the line where the selection starts; any other line outside the text gives
// -1.
int64_t TextBuffer::LineIndex(int64_t line) const {
    if (line == -1) {
        int64_t start = 0;
        GetSel(&start, nullptr);
        return LineStartOf(start);
    }
    if (line < 0 || line >= lineCount_) return -1;
    // Trusts the index as it stands. RawInsert and RawErase do not update it, so it has to be
    // freed before the text is edited; TakeText clears it.
    if (!lineStarts_.empty() && line < static_cast<int64_t>(lineStarts_.size())) return lineStarts_[line];
    // Count from whichever end is nearer: jumping to the last lines of a long
    // text should not walk all of it.
    if (line > lineCount_ / 2) {
        int64_t l = lineCount_ - 1;
        int64_t at = Length();
        while (true) {
            int64_t start = at;
            while (start > 0 && buf_[start - 1] != '\n') --start;
            if (l == line) return start;
            --l;
            // Steps onto the LF that ends the line above. From `start` itself the inner loop would
            // stop at once on that same LF and never get further up.
            at = start - 1;
        }
    }
    int64_t at = 0;
    for (int64_t l = 0; l < line; ++l) {
        const void* lf = std::memchr(buf_.data() + at, '\n', static_cast<size_t>(Length() - at));
        if (!lf) return -1;
        at = static_cast<const char*>(lf) - buf_.data() + 1;
    }
    return at;
}

// Measures from the offset to the line's end, not the whole line: three characters into a
// ten-character line gives 7.
int64_t TextBuffer::LineLength(int64_t offset) const {
    if (offset < 0 || offset > Length()) return 0;
    return LineEndOf(offset) - offset;
}

// Line -1 is the caret's line. The CR LF is not included, and a line that does not exist gives an
// empty string, just as an empty line does.
std::string TextBuffer::GetLine(int64_t line) const {
    if (line == -1) line = LineFromChar(caret_);
    const int64_t start = LineIndex(line);
    if (start < 0) return {};
    return std::string(buf_.data() + start, static_cast<size_t>(LineEndOf(start) - start));
}

int64_t TextBuffer::GetLine(int64_t line, char* out, int64_t size) const {
    if (!out || size <= 0) return 0;
    const std::string s = GetLine(line);
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(s.size()), size - 1);
    std::memcpy(out, s.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

// A tab goes on to the next multiple of kTabWidth. With a width of 8, say, a tab at column 3 leads
// to column 8 and one at column 8 leads to 16.
int64_t TextBuffer::ColumnOf(int64_t offset) const {
    offset = std::clamp<int64_t>(offset, 0, Length());
    int64_t col = 0;
    for (int64_t i = LineStartOf(offset); i < offset; ++i)
        col = buf_[i] == '\t' ? (col / kTabWidth + 1) * kTabWidth : col + 1;
    return col;
}

// The reverse of ColumnOf. It stops in front of the character that would pass `col`, so a column
// inside a tab lands before the tab, and a short line gives its end.
int64_t TextBuffer::OffsetAtColumn(int64_t lineStart, int64_t col) const {
    int64_t at = std::clamp<int64_t>(lineStart, 0, Length());
    int64_t c = 0;
    while (at < Length() && buf_[at] != '\r') {
        const int64_t next = buf_[at] == '\t' ? (c / kTabWidth + 1) * kTabWidth : c + 1;
        if (next > col) break;
        c = next;
        ++at;
    }
    return at;
}

int64_t TextBuffer::WidestLine() const {
    int64_t widest = 0, col = 0;
    for (int64_t i = 0; i < Length(); ++i) {
        const char c = buf_[i];
        if (c == '\n') {
            widest = std::max(widest, col);
            col = 0;
        } else if (c == '\t') {
            col = (col / kTabWidth + 1) * kTabWidth;
        } else if (c != '\r') {
            ++col;
        }
    }
    // The last line has no LF within the text, so its width is compared here. Two columns are
    // added as a margin.
    return std::max(widest, col) + 2;
}

// An optional table of line starts that spares LineIndex its counting. Space for every line is
// reserved first, so the loop below does not have to allocate: it adds one entry per LF after the
// 0 of the first line.
void TextBuffer::BuildLineIndex() {
    lineStarts_.clear();
    try {
        lineStarts_.reserve(static_cast<size_t>(lineCount_) + 1);
    } catch (const std::bad_alloc&) {
        return;  // LineIndex counts instead
    }
    lineStarts_.push_back(0);
    for (int64_t i = 0; i < Length(); ++i)
        if (buf_[i] == '\n') lineStarts_.push_back(i + 1);
}

void TextBuffer::FreeLineIndex() {
    lineStarts_.clear();
    lineStarts_.shrink_to_fit();
    Changed(0, false);
}

// Nothing is recorded for undo and the observer is not told; both are left to the caller. A line
// number outside the text does nothing.
void TextBuffer::DeleteLine(int64_t line) {
    const int64_t start = LineIndex(line);
    if (start < 0) return;
    int64_t end = LineEndOf(start);
    if (end < Length()) {
        end += 2;  // with its line end
    } else if (start > 0) {
        // The last line: the line end before it goes, so no empty line is left.
        RawErase(start - 2, end - start + 2);
        caret_ = std::min(caret_, Length());
        anchor_ = std::min(anchor_, Length());
        return;
    }
    // Takes the line along with its line end, or the text of the only line, which leaves one empty
    // line.
    RawErase(start, end - start);
    // An offset behind the erased part moves up by its length, one inside it goes to its start,
    // and one before it stays. With 10 to 15 erased, 20 becomes 15 and 12 becomes 10.
    auto keep = [&](int64_t& at) {
        if (at >= end)
            at -= end - start;
        else if (at > start)
            at = start;
    };
    keep(caret_);
    keep(anchor_);
}

// ---- caret and selection ---------------------------------------------------------------------

int TextBuffer::GetSel(int64_t* start, int64_t* end) const {
    int64_t s = caret_, e = caret_;
    if (HasSelection()) {
        s = std::min(anchor_, caret_);
        e = std::max(anchor_, caret_);
    }
    if (start) *start = s;
    if (end) *end = e;
    return HasSelection() && anchor_ < caret_ ? 1 : 0;
}

void TextBuffer::SetSel(int64_t start, int64_t end) {
    // 0 and -1 select the whole text with the caret at its start, so the anchor is the far end.
    // Other values are clamped to the text, and `end` becomes the caret.
    if (start == 0 && end == -1) {
        anchor_ = Length();
        caret_ = 0;
    } else {
        anchor_ = std::clamp<int64_t>(start, 0, Length());
        caret_ = std::clamp<int64_t>(end, 0, Length());
    }
    selection_ = anchor_ != caret_;
    Changed(0, false);
}

void TextBuffer::ClearSelection() {
    selection_ = false;
    anchor_ = caret_;
}

void TextBuffer::MoveCaretTo(int64_t offset, bool extend) {
    offset = std::clamp<int64_t>(offset, 0, Length());
    if (extend) {
        // The first extending move fixes the anchor where the caret stood; further ones move only
        // the caret. Coming back to the anchor ends the selection.
        if (!HasSelection()) anchor_ = caret_;
        caret_ = offset;
        selection_ = anchor_ != caret_;
    } else {
        caret_ = anchor_ = offset;
        selection_ = false;
    }
}

std::string TextBuffer::GetSelectedText() const {
    int64_t s = 0, e = 0;
    GetSel(&s, &e);
    return std::string(buf_.data() + s, static_cast<size_t>(e - s));
}

// ---- raw edits -------------------------------------------------------------------------------

bool TextBuffer::Reserve(int64_t extra) {
    const size_t needed = buf_.size() + static_cast<size_t>(extra) + 1;
    if (needed <= buf_.capacity()) return true;
    try {
        // Growth steps of at least 4096 bytes keep typing cheap.
        buf_.reserve(std::max(needed, buf_.capacity() + 4096));
    } catch (const std::bad_alloc&) {
        tb_ReportNoMemory();
        return false;
    } catch (const std::length_error&) {
        tb_ReportNoMemory();
        return false;
    }
    return true;
}

// Changes text and line count only: caret, selection, undo and observer are the caller's business.
// LFs are counted as they come in, and Normalise takes back those that turn out unpaired.
bool TextBuffer::RawInsert(int64_t at, std::string_view text) {
    if (text.empty()) return true;
    if (!Reserve(static_cast<int64_t>(text.size()))) return false;
    at = std::clamp<int64_t>(at, 0, Length());
    buf_.insert(static_cast<size_t>(at), text.data(), text.size());
    lineCount_ += tb_CountLineFeeds(text);
    Normalise(at, at + static_cast<int64_t>(text.size()));
    return true;
}

void TextBuffer::RawErase(int64_t at, int64_t count) {
    at = std::clamp<int64_t>(at, 0, Length());
    count = std::clamp<int64_t>(count, 0, Length() - at);
    if (count == 0) return;
    // Counted before the erase, while the characters are still there. Where the cut splits a CR
    // LF, Normalise repairs the half left behind.
    lineCount_ -= tb_CountLineFeeds(std::string_view(buf_.data() + at, static_cast<size_t>(count)));
    buf_.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    Normalise(at, at);
}

// Looks one character beyond the range on either side, since an edit can part a CR LF at its
// borders. Text put between a CR and its LF leaves both alone: each becomes a blank and the LF's
// line is taken off the count. Characters are swapped one for one, so offsets and lengths stay
// valid. The closing CR LF makes buf_[i + 1] readable for the last character.
void TextBuffer::Normalise(int64_t from, int64_t to) {
    from = std::max<int64_t>(0, from - 1);
    to = std::min<int64_t>(Length(), to + 1);
    for (int64_t i = from; i < to; ++i) {
        char& c = buf_[i];
        if (c == '\r' && buf_[i + 1] != '\n') {
            c = ' ';
        } else if (c == '\n' && (i == 0 || buf_[i - 1] != '\r')) {
            c = ' ';
            --lineCount_;
        }
    }
}

// Every call reports TextChanged; ContentChanged follows only when `recorded` is true, which tells
// edits from changes such as a new selection.
void TextBuffer::Changed(int64_t offset, bool recorded) {
    if (!observer_) return;
    observer_->TextChanged(offset);
    if (recorded) observer_->ContentChanged();
}

// ---- undo recording --------------------------------------------------------------------------

TextUndoEntry* TextBuffer::EntryFor(bool deletion, bool forceNew) {
    if (!Recording()) return nullptr;
    TextUndoEntry* e = undo_.get();
    // An edit joins the current entry only where the last one left off, or when that entry has
    // been undone. The caller must therefore set caret_ to the place of the edit before it asks
    // for an entry.
    bool join = !forceNew && e && e->kind == kUndoTextChange && !e->closed && (e->count == 0 || caret_ == joinOffset_);
    // A deletion does not join an entry that has insertions, but insertions may follow deletions,
    // so typing over a selection is undone in one step.
    if (join && deletion) {
        for (size_t i = 0; i < e->count; ++i)
            if (e->items[i].kind == TextUndoKind::kInsertChar || e->items[i].kind == TextUndoKind::kInsertText)
                join = false;
    }
    if (join) return e;
    try {
        auto fresh = std::make_unique<TextUndoEntry>();
        fresh->label = "Text change";
        undo_ = std::move(fresh);
    } catch (const std::bad_alloc&) {
        // The earlier entry goes too, because its offsets would no longer fit the text after an
        // unrecorded edit.
        undo_.reset();  // the edit is still made, unrecorded
        return nullptr;
    }
    return undo_.get();
}

void TextBuffer::Record(TextUndoEntry* entry, TextUndoItem item) {
    if (!entry) return;
    try {
        entry->items.resize(entry->count);  // an undone tail goes
        // At the limit the oldest 1024 items go in one block, so the costly shift comes once in
        // 1024 records rather than with each. Undo then reaches back only to the items kept.
        if (entry->items.size() >= kMaxUndoItems) entry->items.erase(entry->items.begin(), entry->items.begin() + 1024);
        entry->items.push_back(std::move(item));
        entry->count = entry->items.size();
    } catch (const std::bad_alloc&) {
        // Kept unrecorded.
    }
}

void TextBuffer::DeleteSelectionRecorded(bool forceNewEntry) {
    int64_t s = 0, e = 0;
    GetSel(&s, &e);
    if (e <= s) return;
    // Set ahead of EntryFor, which compares the caret with joinOffset_. The range was read into s
    // and e before, so the selection is no longer needed.
    caret_ = s;
    TextUndoEntry* entry = EntryFor(true, forceNewEntry);
    if (entry) {
        TextUndoItem item;
        item.kind = TextUndoKind::kDeleteText;
        item.offset = s;
        item.text.assign(buf_.data() + s, static_cast<size_t>(e - s));
        Record(entry, std::move(item));
    }
    RawErase(s, e - s);
    ClearSelection();
    caret_ = anchor_ = s;
    joinOffset_ = caret_;
}

// With `joinCurrent` the text goes into the entry the preceding deletion made; otherwise it starts
// one of its own. It is recorded only after RawInsert has succeeded, so undo does not remove text
// that never went in.
void TextBuffer::InsertTextRecorded(std::string_view text, bool joinCurrent) {
    const int64_t at = caret_;
    TextUndoEntry* entry = nullptr;
    if (Recording())
        entry = joinCurrent && undo_ && undo_->kind == kUndoTextChange ? undo_.get() : EntryFor(false, true);
    if (!RawInsert(at, text)) return;
    if (entry) {
        TextUndoItem item;
        item.kind = TextUndoKind::kInsertText;
        item.offset = at;
        item.text.assign(text.data(), text.size());
        Record(entry, std::move(item));
    }
    // Normalise may have blanked characters but has not changed their number, so the text's size
    // still gives the end of the insertion.
    caret_ = anchor_ = std::min<int64_t>(at + static_cast<int64_t>(text.size()), Length());
    joinOffset_ = caret_;
}

void TextBuffer::DeleteCharRecorded(int64_t at) {
    if (at < 0 || at >= Length()) return;
    const char c = buf_[at];
    const int64_t count = c == '\r' ? 2 : 1;  // a line end goes as a pair
    // The caret has to be at the deletion before EntryFor looks at it. Repeated forward deletes
    // stay at one offset and so gather in one entry.
    caret_ = anchor_ = at;
    if (TextUndoEntry* entry = EntryFor(true, false)) {
        TextUndoItem item;
        item.kind = TextUndoKind::kDeleteChar;
        item.offset = at;
        item.ch = c == '\r' ? '\n' : c;  // a line end is recorded by its LF
        Record(entry, std::move(item));
    }
    RawErase(at, count);
    joinOffset_ = caret_;
}

// ---- edits -----------------------------------------------------------------------------------

void TextBuffer::ReplaceSel(std::string_view text) {
    if (readOnly_) return;
    std::string expanded;
    if (tb_HasBareLineFeed(text)) {
        try {
            expanded = tb_ExpandLineFeeds(text);
        } catch (const std::bad_alloc&) {
            tb_ReportNoMemory();
            return;
        }
        text = expanded;
    }
    // Read before the deletion: the observer is told of the change from the start of the old
    // selection.
    int64_t s = 0;
    GetSel(&s, nullptr);
    // The replaced text and the new one form one entry, so Undo brings the
    // replaced text back.
    const bool hadSelection = HasSelection();
    if (hadSelection) DeleteSelectionRecorded(true);
    if (!text.empty()) InsertTextRecorded(text, hadSelection);
    Changed(s, true);
}

// Takes characters and two editing codes: 1 deletes forward and 8 backwards. LF is treated as
// Enter, 27 is left to the caller, and other codes outside printable ASCII, tab and CR beep. True
// means that the text was changed.
bool TextBuffer::TypeChar(int code) {
    if (readOnly_ || code == 27) return false;
    if (code == 10) code = 13;
    const bool printable = (code >= 32 && code <= 126) || code == 9 || code == 13;
    if (!printable && code != 1 && code != 8) {
        Reporter().Beep();
        return false;
    }
    int64_t changedAt = caret_;
    if (HasSelection()) {
        GetSel(&changedAt, nullptr);
        DeleteSelectionRecorded(false);
        // With a selection both delete keys remove just the selected text, not a further
        // character.
        if (code == 1 || code == 8) {
            Changed(changedAt, true);
            return true;
        }
    }
    ClearSelection();
    if (code == 1) {
        if (caret_ >= Length()) return false;
        DeleteCharRecorded(caret_);
    } else if (code == 8) {
        if (caret_ == 0) return false;
        // At a line start the whole CR LF before it goes.
        const int64_t at = buf_[caret_ - 1] == '\n' && caret_ >= 2 ? caret_ - 2 : caret_ - 1;
        // Moves back first, so that the backspace becomes a forward delete at the new place,
        // taking a CR together with its LF.
        caret_ = anchor_ = at;
        DeleteCharRecorded(at);
        changedAt = at;
    } else {
        const char c = static_cast<char>(code == 13 ? '\r' : code);
        const int64_t at = caret_;
        TextUndoEntry* entry = EntryFor(false, false);
        if (!RawInsert(at, code == 13 ? std::string_view("\r\n") : std::string_view(&c, 1))) return false;
        if (entry) {
            TextUndoItem item;
            item.kind = TextUndoKind::kInsertChar;
            item.offset = at;
            item.ch = c;  // Enter records only its CR
            Record(entry, std::move(item));
        }
        // For a plain character this is the new caret, so the next one joins the entry. After
        // Enter at 10 it is 11 while the caret is at 12, so what is typed next starts a new entry.
        joinOffset_ = at + 1;
        caret_ = anchor_ = at + (code == 13 ? 2 : 1);
    }
    Changed(changedAt, true);
    return true;
}

void TextBuffer::DeleteForward() { TypeChar(1); }

void TextBuffer::DeleteToEndOfLine() {
    if (readOnly_) return;
    ClearSelection();
    // The line end itself stays, so at the end of a line nothing happens and lines are not joined.
    const int64_t end = LineEndOf(caret_);
    if (end <= caret_) return;
    SetSel(caret_, end);
    DeleteSelectionRecorded(false);
    Changed(caret_, true);
}

bool TextBuffer::Copy() const {
    if (readOnly_) return false;
    return platform::clipboard::SetText(GetSelectedText());
}

void TextBuffer::Cut() {
    if (readOnly_) return;
    Copy();
    DeleteForward();
}

void TextBuffer::CutLine() {
    if (readOnly_) return;
    if (HasSelection()) {
        Cut();
        return;
    }
    const int64_t start = LineStartOf(caret_);
    int64_t end = LineEndOf(caret_);
    // The line end is taken along except on the last line, which has none; there only the text
    // goes and an empty line remains.
    if (end < Length()) end += 2;
    // The line is selected first because Copy and DeleteSelectionRecorded both work on the
    // selection.
    SetSel(start, end);
    Copy();
    DeleteSelectionRecorded(false);
    Changed(start, true);
}

void TextBuffer::Paste() {
    if (readOnly_ || !platform::clipboard::HasText()) return;
    ReplaceSel(platform::clipboard::GetText());
}

// Stores the whole text and selection in place of single items, for changes that touch too much to
// list. It must be called before the change. Without memory the old entry is dropped and the
// change cannot be undone.
void TextBuffer::PushSnapshot(const char* label) {
    try {
        auto entry = std::make_unique<TextUndoEntry>();
        entry->kind = kUndoTextSnapshot;
        entry->label = label;
        entry->closed = true;
        entry->snapshot.assign(buf_.data(), static_cast<size_t>(Length()));
        GetSel(&entry->snapshotStart, &entry->snapshotEnd);
        // The snapshot is of the state before: "applied" until undone.
        entry->items.resize(1);
        entry->count = 1;
        undo_ = std::move(entry);
    } catch (const std::bad_alloc&) {
        undo_.reset();
    }
}

void TextBuffer::ChangeCase(bool upper) {
    if (readOnly_) return;
    PushSnapshot(upper ? "Upper case" : "Lower case");
    int64_t s = 0, e = 0;
    GetSel(&s, &e);
    if (e <= s) return;
    for (int64_t i = s; i < e; ++i) {
        // Only ASCII letters change. They are replaced in place, so length, line count and
        // selection stay as they were.
        const char c = buf_[i];
        if (upper && c >= 'a' && c <= 'z') buf_[i] = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') buf_[i] = static_cast<char>(c - 'A' + 'a');
    }
    Changed(s, true);
}

bool TextBuffer::ReplaceWholeText(std::string_view text, const char* label) {
    if (readOnly_) return false;
    PushSnapshot(label);
    // The snapshot is held outside undo_ while SetText resets the buffer's state and is put back
    // afterwards. When SetText fails the old text still stands, so there is nothing to undo and
    // the snapshot is dropped.
    std::unique_ptr<TextUndoEntry> keep = std::move(undo_);
    const bool ok = SetText(text);
    undo_ = std::move(keep);
    if (!ok) {
        undo_.reset();
        return false;
    }
    Changed(0, true);
    return true;
}

// ---- caret movement --------------------------------------------------------------------------

void TextBuffer::MoveCaret(Move move, bool shift, bool ctrl) {
    int64_t to = caret_;
    const int64_t n = Length();
    switch (move) {
    case Move::kLeft:
        // Ctrl+Left passes blanks and then one word without leaving the line: in "R1 10k" it goes
        // from 6 to 3 and from there to 0.
        if (ctrl) {
            const int64_t lineStart = LineStartOf(caret_);
            to = caret_;
            while (to > lineStart && buf_[to - 1] == ' ') --to;
            while (to > lineStart && IsEditorWordChar(buf_[to - 1])) --to;
        } else if (to > 0) {
            // A line end is crossed as a pair, so the caret does not come to stand between CR and
            // LF. Moving right does the same at a CR.
            to -= (to >= 2 && buf_[to - 1] == '\n') ? 2 : 1;
        }
        break;
    case Move::kRight:
        if (ctrl) {
            // Passes the word, then signs outside words, then blanks: in "V(1) 2" it goes from 0
            // to 2 and then to 5.
            const int64_t lineEnd = LineEndOf(caret_);
            while (to < lineEnd && IsEditorWordChar(buf_[to])) ++to;
            while (to < lineEnd && !IsEditorWordChar(buf_[to]) && buf_[to] != ' ') ++to;
            while (to < lineEnd && buf_[to] == ' ') ++to;
        } else if (to < n) {
            to += buf_[to] == '\r' ? 2 : 1;
        }
        break;
    case Move::kUp:
    case Move::kDown: {
        const int64_t line = LineFromChar(caret_) + (move == Move::kUp ? -1 : 1);
        const int64_t start = LineIndex(line);
        // Up on the first line asks for line -1, which LineIndex takes as the line of the
        // selection's start. That is the first line as well, so the caret keeps its place. Down on
        // the last line gives -1 and `to` is left alone.
        if (start >= 0) to = OffsetAtColumn(start, ColumnOf(caret_));
        break;
    }
    case Move::kHome: to = ctrl ? 0 : LineStartOf(caret_); break;
    case Move::kEnd: to = ctrl ? n : LineEndOf(caret_); break;
    case Move::kParagraphDown: {
        to = n;
        for (int64_t at = LineEndOf(caret_); at < n; at = LineEndOf(at + 2)) {
            // A CR right at the start of the next line means an empty line, where the move ends.
            // The closing CR LF at offset n looks the same and is ruled out by at + 2 < n.
            if (at + 2 <= n && buf_[at + 2] == '\r' && at + 2 < n) {
                to = at + 2;
                break;
            }
        }
        break;
    }
    case Move::kParagraphUp: {
        to = 0;
        int64_t start = LineStartOf(caret_);
        while (start > 0) {
            // start - 2 is the CR that ends the line above, so this finds that line's start.
            // Without an empty line above, the move goes to the start of the text.
            start = LineStartOf(start - 2);
            if (buf_[start] == '\r') {
                to = start;
                break;
            }
        }
        break;
    }
    }
    MoveCaretTo(to, shift);
}

bool TextBuffer::MatchBracket() {
    if (HasSelection()) return false;
    const char c = CharAt(caret_);
    const char* open = "([{";
    const char* close = ")]}";
    const char* o = std::strchr(open, c);
    const char* cl = std::strchr(close, c);
    // strchr also finds the terminating NUL of its string, so a NUL from CharAt at the end of the
    // text has to be ruled out by itself.
    if (!c || (!o && !cl)) return false;
    const char self = c;
    const char partner = o ? close[o - open] : open[cl - close];
    const int step = o ? 1 : -1;
    int depth = 0;
    // Searches forwards from an opening bracket and backwards from a closing one, and counts only
    // brackets of the same shape. In "(a(b)c)" from 0 the depth goes 1, 2, 1, 0 and the match is
    // at 6.
    for (int64_t i = caret_; i >= 0 && i < Length(); i += step) {
        if (buf_[i] == self) ++depth;
        if (buf_[i] == partner && --depth == 0) {
            MoveCaretTo(i, false);
            return true;
        }
    }
    return false;
}

// Takes the word characters on both sides of the offset, so a click just behind a word selects it
// too. With none on either side the selection is empty and the caret goes to the offset.
void TextBuffer::SelectWordAt(int64_t offset) {
    offset = std::clamp<int64_t>(offset, 0, Length());
    int64_t s = offset, e = offset;
    while (s > 0 && IsEditorWordChar(buf_[s - 1])) --s;
    while (e < Length() && IsEditorWordChar(buf_[e])) ++e;
    SetSel(s, e);
}

// ---- applying the undo entry -----------------------------------------------------------------

int TextBuffer::ApplyNothing() {
    Reporter().Beep();
    return 0;
}

// Performs one recorded edit, or its opposite when `inverse` is set, with raw edits that record
// nothing. The offset is right only if the text is in the state just before that edit, or just
// after it for the inverse.
void TextBuffer::ApplyItem(const TextUndoItem& item, bool inverse) {
    ClearSelection();
    caret_ = anchor_ = std::clamp<int64_t>(item.offset, 0, Length());
    TextUndoKind kind = item.kind;
    if (inverse) {
        switch (kind) {
        case TextUndoKind::kInsertChar: kind = TextUndoKind::kDeleteChar; break;
        case TextUndoKind::kInsertText: kind = TextUndoKind::kDeleteText; break;
        case TextUndoKind::kDeleteChar: kind = TextUndoKind::kInsertChar; break;
        case TextUndoKind::kDeleteText: kind = TextUndoKind::kInsertText; break;
        case TextUndoKind::kOverwriteChar: break;
        }
    }
    switch (kind) {
    case TextUndoKind::kInsertChar:
        // Enter is recorded as CR and a deleted line end as LF; both stand for the whole pair.
        if (item.ch == '\r' || item.ch == '\n') {
            RawInsert(caret_, "\r\n");
            caret_ += 2;
        } else {
            RawInsert(caret_, std::string_view(&item.ch, 1));
            caret_ += 1;
        }
        break;
    case TextUndoKind::kInsertText:
        RawInsert(caret_, item.text);
        caret_ = std::min<int64_t>(caret_ + static_cast<int64_t>(item.text.size()), Length());
        break;
    // At the end of the text buf_[caret_] is the closing CR, which can be read; RawErase then
    // clamps the count to 0.
    case TextUndoKind::kDeleteChar: RawErase(caret_, buf_[caret_] == '\r' ? 2 : 1); break;
    case TextUndoKind::kDeleteText: RawErase(caret_, static_cast<int64_t>(item.text.size())); break;
    case TextUndoKind::kOverwriteChar:
        if (caret_ < Length()) buf_[caret_] = item.ch;  // swapped back by the caller's copy
        break;
    }
    anchor_ = caret_;
}

// One entry serves undo and redo in turn: `count` tells whether its edits are in the text, and
// each call flips that. Gives 1 when something was applied, and beeps and gives 0 when there is no
// entry.
int TextBuffer::ApplyUndoEntry() {
    TextUndoEntry* e = undo_.get();
    if (!e || (e->count == 0 && e->items.empty())) return ApplyNothing();
    applying_ = true;
    if (e->kind == kUndoTextSnapshot) {
        std::string other;
        try {
            other.assign(buf_.data(), static_cast<size_t>(Length()));
        } catch (const std::bad_alloc&) {
            applying_ = false;
            tb_ReportNoMemory();
            return 0;
        }
        int64_t s = 0, en = 0;
        GetSel(&s, &en);
        std::string restore = std::move(e->snapshot);
        const int64_t rs = e->snapshotStart, re = e->snapshotEnd;
        // The entry takes the present text and selection in exchange for the stored ones, so the
        // next call swaps them back.
        e->snapshot = std::move(other);
        e->snapshotStart = s;
        e->snapshotEnd = en;
        // Only the ownership moves: `e` still points to the same entry and is used again below.
        // SetText puts the caret at 0, so the stored selection is set after it.
        std::unique_ptr<TextUndoEntry> keep = std::move(undo_);
        SetText(restore);
        undo_ = std::move(keep);
        SetSel(rs, re);
        e->count = e->count ? 0 : 1;
    } else if (e->count > 0) {
        // The last edit is taken back first, since each offset counts on the edits before it. For
        // "ab" typed at 5, b goes from 6 and then a from 5; redo puts a in at 5 and b at 6.
        for (size_t i = e->count; i-- > 0;) {
            TextUndoItem& item = e->items[i];
            // Read before ApplyItem overwrites it: an overwrite item trades its character with the
            // text, so the same item serves both directions.
            const char before = CharAt(item.offset);
            ApplyItem(item, true);
            if (item.kind == TextUndoKind::kOverwriteChar) item.ch = before;
        }
        e->count = 0;
    } else if (e->count < e->items.size()) {
        for (size_t i = 0; i < e->items.size(); ++i) {
            TextUndoItem& item = e->items[i];
            const char before = CharAt(item.offset);
            ApplyItem(item, false);
            if (item.kind == TextUndoKind::kOverwriteChar) item.ch = before;
        }
        e->count = e->items.size();
    }
    applying_ = false;
    Changed(0, true);
    return 1;
}

namespace {

bool tb_Blank(char c) { return c == ' ' || c == '\t'; }

bool tb_Continues(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '+';
}

// Appends the words of a line (its leading '+' dropped) and gives the index
// of the word that covers `column`, or -1.
int tb_AddWords(std::string line, int64_t column, std::vector<std::string>& words) {
    // A blank in place of the '+' keeps the columns of all the words behind it.
    if (tb_Continues(line)) line[line.find('+')] = ' ';
    int clicked = -1;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && tb_Blank(line[i])) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && !tb_Blank(line[i])) ++i;
        // The position right behind a word counts as on it. Words are at least one blank apart, so
        // no column fits two of them.
        if (column >= static_cast<int64_t>(start) && column <= static_cast<int64_t>(i))
            clicked = static_cast<int>(words.size());
        words.push_back(line.substr(start, i - start));
    }
    return clicked;
}

}  // namespace

// Gathers the words of the SPICE statement around an offset, going up over lines that begin with
// '+' to the statement's first line. Continuation lines below the clicked one are not read.
StatementWords StatementWordsAt(const TextBuffer& buffer, int64_t offset) {
    StatementWords out;
    const int64_t clickedLine = buffer.LineFromChar(offset);
    int64_t line = clickedLine;
    while (line > 0 && tb_Continues(buffer.GetLine(line))) --line;
    for (; line <= clickedLine; ++line) {
        // -2 lies before every word, so on the lines above no word counts as clicked. The index
        // found on the clicked line counts the words of the earlier lines too.
        const int64_t column = line == clickedLine ? offset - buffer.LineIndex(line) : -2;
        const int clicked = tb_AddWords(buffer.GetLine(line), column, out.words);
        if (line == clickedLine) out.clicked = clicked;
    }
    return out;
}
