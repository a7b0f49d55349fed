// The editors of text and info pages, as the document layer asks for them,
// and the text document kind's registration.
#include <cstring>

#include "core/memory.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "shell/ui/fonts.h"
#include "text/circuitpages.h"
#include "text/editwnd.h"
#include "text/find.h"
#include "text/finddlg.h"
#include "text/opendef.h"
#include "text/findfilesdlg.h"
#include "text/pcbdlg.h"
#include "text/textdoc.h"

namespace {

// Passes the document layer's requests on to a single editor window and its buffer. The class
// keeps no state of its own, so one instance serves all editors. A null editor is accepted
// throughout and gives false, zero, null or no effect.
class te_Editors final : public TextEditorPort {
public:
    // The new editor has no window until CreateWindow is called. It must go back through Destroy,
    // which holds the matching delete.
    CTxtEditWnd* Create() override { return new CTxtEditWnd(); }
    void Destroy(CTxtEditWnd* editor) override { delete editor; }
    bool CreateWindow(CTxtEditWnd* editor, CMDIView* parent, int id) override {
        if (!editor || !parent) return false;
        // A second call keeps the window as it is; the parent and id passed then are ignored.
        if (editor->Exists()) return true;
        // An editor that already has a document keeps it. Under a parent that is not a circuit
        // view it stays without one.
        if (auto* view = dynamic_cast<CCTView*>(parent); view && !editor->Document())
            editor->SetDocument(view->GetCTDoc());
        return editor->CreateEditor(parent, id, parent->ClientRect());
    }
    bool HasWindow(CTxtEditWnd* editor) override { return editor && editor->Exists(); }
    long GetTextLength(CTxtEditWnd* editor) override {
        return editor ? static_cast<long>(editor->Buffer().Length()) : 0;
    }
    // The pointer leads into the editor's own buffer, so a later edit can make it stale.
    // DuplicateText gives a copy that lasts.
    const char* GetTextBuffer(CTxtEditWnd* editor) override { return editor ? editor->Buffer().Data() : nullptr; }
    char* DuplicateText(CTxtEditWnd* editor) override {
        if (!editor) return nullptr;
        const std::string_view text = editor->Buffer().Text();
        // One byte more than the text, for the closing zero. The caller owns the copy and must
        // release it as MemAlloc memory.
        auto* copy = static_cast<char*>(MemAlloc(text.size() + 1));
        if (!copy) return nullptr;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
        return copy;
    }
    void SetText(CTxtEditWnd* editor, const char* text) override {
        // A text put in from outside (a document step rewriting its pages,
        // or undoing one) is no typing: the editor's own entry would undo
        // edits at offsets of the text that was replaced, and the document's
        // step is the way back.
        if (editor && editor->Buffer().SetText(text ? text : "")) editor->Buffer().ForgetUndo();
    }
    void GetSel(CTxtEditWnd* editor, int32_t* start, int32_t* end) override {
        // The buffer works with 64-bit offsets and the port with 32-bit ones, so both ends pass
        // through locals. Without an editor both come out as 0, and a null result pointer is
        // skipped.
        int64_t s = 0, e = 0;
        if (editor) editor->Buffer().GetSel(&s, &e);
        if (start) *start = static_cast<int32_t>(s);
        if (end) *end = static_cast<int32_t>(e);
    }
    void SetSel(CTxtEditWnd* editor, int32_t start, int32_t end) override {
        if (!editor) return;
        editor->Buffer().SetSel(start, end);
        editor->ScrollCaretIntoView();
    }
    void SetFont(CTxtEditWnd* editor, const FontSpec& font, bool redraw) override {
        if (!editor) return;
        // A text page's font carries the page's text colour.
        editor->SetTextColorRow(font.color);
        editor->SetFont(CreateFontFromSpec(font), redraw);
    }
    void SetReadOnly(CTxtEditWnd* editor, bool readOnly) override {
        if (editor) editor->Buffer().SetReadOnly(readOnly);
    }
    void Repaint(CTxtEditWnd* editor) override {
        if (editor && editor->Exists()) editor->Invalidate();
    }
    void Focus(CTxtEditWnd* editor) override {
        if (editor && editor->Exists()) editor->SetFocus();
    }
    bool HasFocus(CTxtEditWnd* editor) override { return editor && editor->Exists() && editor->HasFocus(); }
    void HideScrollBars(CTxtEditWnd*) override {}
    void Place(CTxtEditWnd* editor, const platform::Rect& rect, bool visible) override {
        if (!editor || !editor->Exists()) return;
        // The window is moved before it is shown, so it does not appear at its former place first.
        editor->Move(rect);
        editor->Show(visible ? platform::show::Show : platform::show::Hide);
    }
    void SelectSpiceStatement(CTxtEditWnd* editor, long position) override {
        // The leading colons are needed: inside the class the plain name finds this method and
        // hides the free function. The character position is turned into a line number first.
        if (editor) ::SelectSpiceStatement(*editor, editor->Buffer().LineFromChar(position));
    }
    const char* InfoText() override { return ""; }
    bool RunEditCommand(CTxtEditWnd* editor, int command) override {
        if (!editor) return false;
        switch (command) {
        // The search commands are handled here because the editor's own RunEditCommand has no case
        // for them and would return false.
        case viewcmd::EditFind: return FindInTextWindow(editor, nullptr, true) == 6;
        case viewcmd::EditFindAgain: return FindInTextWindow(editor, nullptr, false) == 6;
        case viewcmd::EditReplace: ReplaceInTextWindow(editor, nullptr); return true;
        default: return editor->RunEditCommand(command);
        }
    }
    bool CanUndo(CTxtEditWnd* editor, bool redo) override {
        return editor && (redo ? editor->Buffer().CanRedo() : editor->Buffer().CanUndo());
    }
    bool HasSelection(CTxtEditWnd* editor) override { return editor && editor->Buffer().HasSelection(); }
};

}  // namespace

// Meant to run once at start-up, before a text page or text document is opened. The editor port is
// static because its address is handed over and has to stay valid after this function returns.
void InstallTextDocuments() {
    static te_Editors editors;
    InstallTextEditor(&editors);
    InstallCircuitTextPagePrinting();
    // A part or statement on a drawing opens the text that defines it.
    InstallDefinitionOpening();
    RegisterDocumentTemplate(MakeDocumentTemplate<CTxtDoc, CCTFrame, CTxtView>(kDocText));
    RegisterTextSearchSettings();
    RegisterFindInFilesSettings();
    text::RegisterPcbMessages();
}
