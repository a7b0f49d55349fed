/*
 * Connects edit and rich-edit controls of a panel to objects that receive their hooks, and adds
 * bracket colouring and a right-click menu to expression fields. A field must be attached before
 * the rest works, since the methods find their control through HookPanel and HookId and do nothing
 * without a panel. Menu contents and commands go through a replaceable port, so this code doesn't
 * depend on who builds them.
 */
#include "shell/ui/exprfield.h"

#include "core/port.h"
#include "core/result.h"
#include "shell/ui/colortable.h"
#include "shell/report.h"

// ---- CEdit2 -----------------------------------------------------------------------------------

CEdit2::~CEdit2() {
    // Destroying the object also takes its control out of the panel, with no distinction between
    // created and attached ones.
    if (platform::ControlPanel* panel = HookPanel()) panel->RemoveControl(HookId());
}

bool CEdit2::Create(platform::ControlPanel& parent, const platform::ControlDesc& desc) {
    // The kind is tested first, so a description of another kind adds nothing to the panel.
    if (desc.kind != platform::ControlKind::Edit || !parent.AddControl(desc)) return false;
    return parent.SetControlHook(desc.id, this);
}

bool CEdit2::Attach(platform::ControlPanel& parent, int id) {
    return parent.KindOf(id) == platform::ControlKind::Edit && parent.SetControlHook(id, this);
}

// ---- expression fields ------------------------------------------------------------------------

namespace {

// Nesting depth d colours its brackets with colour-table row d mod 12.
constexpr int kEfBracketRows = 12;

// Builds no menu and handles no command; its nonzero result makes the right-click handler give up
// before tracking an empty popup.
class ef_NullExpressionMenus final : public ExpressionMenuPort {
public:
    int BuildExpressionMenu(CMenu2&) override { return kResultNotBuilt; }
    bool HandleExpressionMenuCommand(platform::ControlPanel&, int, CExprRichEdit&, CMenu2&,
                                     const std::string&) override {
        return false;
    }
};
PortSlot<ExpressionMenuPort, ef_NullExpressionMenus> ef_menus{"ExpressionMenuPort", PortFill::kAtStartup};

}  // namespace

ExpressionMenuPort& ExpressionMenus() { return ef_menus.Get(); }

ExpressionMenuPort* InstallExpressionMenus(ExpressionMenuPort* port) { return ef_menus.Install(port); }

bool CExprRichEdit::Attach(platform::ControlPanel& parent, int id) {
    return parent.KindOf(id) == platform::ControlKind::RichEdit && parent.SetControlHook(id, this);
}

void CExprRichEdit::ColorBrackets() {
    platform::ControlPanel* panel = HookPanel();
    // The flag turns away a nested call that arrives while the formatting below is still under
    // way.
    if (coloring_ || !panel) return;
    coloring_ = 1;
    const int id = HookId();
    int selStart = 0, selEnd = 0;
    panel->GetTextSelection(id, &selStart, &selEnd);
    if (panel->TextLength(id) > 0) {
        panel->SetRedraw(id, false);
        const std::string text = panel->GetText(id);
        // The whole text returns to the default format first, so brackets whose depth changed
        // don't keep an old colour.
        panel->SetCharFormat(id, 0, -1, platform::CharFormat{});
        int depth = 0;
        int position = 0;  // in the control's characters
        for (size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // Bytes of the form 10xxxxxx continue a UTF-8 character and must not advance the
            // position. In "é(" the bracket is byte 2 but character 1.
            if ((byte & 0xC0) == 0x80) continue;  // inside a multi-byte character
            const char c = text[i];
            if (c == '(') ++depth;
            // An opening bracket counts before it is coloured and a closing one after, so a pair
            // shares its row: "(a(b))" uses rows 1, 2, 2, 1. Depth 12 wraps to row 0.
            if ((c == '(' || c == ')') && depth >= 1) {
                platform::CharFormat format;
                format.autoColor = false;
                format.bold = true;
                const ColorTableRow* row = GetColorRow(depth % kEfBracketRows);
                format.color = row ? row->color : 0;
                panel->SetCharFormat(id, position, position + 1, format);
            }
            if (c == ')') --depth;
            position += byte >= 0xF0 ? 2 : 1;  // characters beyond 16 bits take two
        }
        panel->SelectText(id, selStart, selEnd);
        panel->SetRedraw(id, true);
    }
    coloring_ = 0;
}

void CExprRichEditNotify::OnHookRightButton(platform::Point) {
    if (platform::ControlPanel* panel = HookPanel()) panel->NotifyParent(HookId(), platform::Notify::RightButton);
}

void CExprRichEditMenu::OnHookRightButton(platform::Point screen) {
    if (!HookPanel()) return;
    // The popup is built on the first click and reused later. A failed build is cleared, so the
    // next click tries again.
    if (popup_.IsEmpty()) {
        if (const int rc = ExpressionMenus().BuildExpressionMenu(popup_)) {
            // A result of kResultShown is not reported a second time.
            if (rc != kResultShown) Reporter().Report(Message(rc));
            popup_.Clear();
            popup_.builderData.reset();
            return;
        }
    }
    // A command of 0 means that nothing was chosen.
    if (const int command = TrackMenu(popup_, screen)) OnMenuCommand(command);
}

bool CExprRichEditMenu::OnMenuCommand(int command) {
    platform::ControlPanel* panel = HookPanel();
    return panel && ExpressionMenus().HandleExpressionMenuCommand(*panel, command, *this, popup_, "?");
}

// ---- helpers ----------------------------------------------------------------------------------

void SelectAllEditText(platform::ControlPanel& panel, int id) {
    panel.SelectText(id, 0, -1);
    panel.ScrollCaretIntoView(id);
}

void SelectAllRichEditText(platform::ControlPanel& panel, int id) { panel.SelectText(id, 0, panel.TextLength(id)); }

bool InitExprRichEdit(CExprRichEdit& field) {
    platform::ControlPanel* panel = field.HookPanel();
    // The field must be attached first; otherwise neither wrapping nor colouring is applied.
    if (!panel) return false;
    panel->SetLineWrap(field.HookId(), true);
    field.ColorBrackets();
    return true;
}
