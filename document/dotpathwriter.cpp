/*
 * Rewrites a circuit's path statements as one undo step, in three passes: grid texts, then text
 * pages, then an append to the target text page. A single rewrite record runs through all of them,
 * holding which kinds are wanted and which are already written. The append must come last, because
 * it adds only the wanted kinds still unwritten.
 */
#include "document/dotpathwriter.h"

#include "core/dotpath.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/pages.h"

namespace {

// The text of a text page: its editor's, or the stored text of a page that
// has no editor.
std::string dw_PageText(PageRecord& page) {
    if (page.editor) {
        // The buffer may run on past the text (an end sentinel): its length counts.
        const char* text = TextEditor().GetTextBuffer(page.editor);
        const long length = TextEditor().GetTextLength(page.editor);
        return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    }
    // A page with no stored text reads as empty, since a std::string must not be built from null.
    return page.storedText ? page.storedText : "";
}

int dw_SetPageText(PageRecord& page, const std::string& text) {
    if (page.editor) {
        TextEditor().SetText(page.editor, text.c_str());
        // Puts the selection back at the start of the replaced text.
        TextEditor().SetSel(page.editor, 0, 0);
        return 0;
    }
    return SetString(&page.storedText, text.c_str()) ? 0 : kResultNoMemory;
}

}  // namespace

int WriteDotPathStatements(CCTDoc* document, const bool checked[3], const std::string statements[3]) {
    if (!document) return 0;
    // The undo step is pushed before the first edit, so that it holds the circuit as it was.
    document->PushUndoWithSelection(".Path");
    // The text edits below are part of that one step.
    ++document->undoSuspended;
    DotPathRewrite rewrite;
    for (int kind = 0; kind < 3; ++kind) rewrite.checked[kind] = checked[kind];
    // A failure is kept here and the passes go on, so the repaint and the release of undoSuspended
    // still happen. With several failures the last one is returned.
    int result = 0;
    bool changed = false;

    for (PoolItem* item = document->gridTexts.first; item;) {
        auto* grid = static_cast<GridTextObject*>(item);
        // The next item is fetched before the body runs, because Delete may take the current one
        // out of the list.
        item = item->next;
        if (grid->type == kPoolItemDead) continue;
        const int kind = DotPathStatementKind(grid->text);
        if (kind < 0) continue;
        const DotPathAction action = DecideDotPath(rewrite, kind);
        if (action == DotPathAction::Delete) {
            document->gridTexts.Delete(grid);
            changed = true;
        } else if (action == DotPathAction::Replace) {
            if (!SetString(&grid->text, statements[kind].c_str())) result = kResultNoMemory;
            changed = true;
        }
    }

    for (int i = 0; i < document->PageCount(); ++i) {
        PageRecord* page = document->Page(i);
        if (!page || page->kind != kPageText) continue;
        std::string text = dw_PageText(*page);
        if (text.empty()) continue;
        // A page is written back only if a statement was removed, which leaves the text and
        // selection of other pages alone.
        if (RemoveDotPathStatements(text, rewrite) == 0) continue;
        if (int rc = dw_SetPageText(*page, text)) result = rc;
        changed = true;
    }

    const int target = document->GetTextPageIndex();
    if (PageRecord* page = document->Page(target)) {
        std::string text = dw_PageText(*page);
        bool appended = false;
        for (int kind = 0; kind < 3; ++kind) {
            if (!rewrite.checked[kind] || rewrite.written[kind]) continue;
            // Closes an unfinished last line so the statement starts on its own. "abc" gains a
            // line break first, while an empty page or text ending in a newline gains none, so
            // several statements follow without blank lines.
            if (!text.empty() && text.back() != '\n') text += "\r\n";
            text += statements[kind] + "\r\n";
            rewrite.written[kind] = true;
            appended = true;
        }
        if (appended) {
            if (int rc = dw_SetPageText(*page, text)) result = rc;
            changed = true;
        }
    }

    if (changed) document->MarkDirty();
    if (document->MainView()) document->MainView()->RepaintView();
    // Balances the increment above. A return added between the two would leave undo suspended for
    // this document.
    --document->undoSuspended;
    return result;
}
