/*
 * Lets the demo script see and steer the schematic: it reports where the active circuit pane or
 * the component editor's drawing lies and how it is scrolled and scaled, finds texts and the
 * selection box, and sets a few starting conditions. Nothing is cached; each query looks up the
 * active window again, so answers follow the user's window changes. A query without a suitable
 * window returns false or null. InstallDemoCircuitPort() must run before the script can reach any
 * of this.
 */
#include "schematic/demoport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/cirdoc.h"
#include "document/iodoc.h"
#include "document/component_defs.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "library/compeditdlg.h"
#include "schematic/cirview.h"
#include "schematic/pagedraw.h"
#include "schematic/paint.h"
#include "shell/demoscript.h"
#include "shell/document.h"

namespace {

// The schematic view of the active circuit window, with its document.
CCirView* dp_ActiveCircuitView() {
    auto* document = dynamic_cast<CCirDoc*>(GetActiveDocument());
    return document ? dynamic_cast<CCirView*>(document->MainView()) : nullptr;
}

// The component editor when it is the active window (no dialog of its own over it).
CComponentEditorDlg* dp_ActiveComponentEditor() {
    platform::Window* dialog = Dialogs().currentDialog;
    auto* editor = dialog && dialog->Exists() ? dynamic_cast<CComponentEditorDlg*>(dialog) : nullptr;
    return editor;
}

class dp_CircuitPort final : public shell::demo::DemoCircuitPort {
public:
    bool ActivePane(shell::demo::DemoCircuitPane* out) override {
        CCirView* view = dp_ActiveCircuitView();
        // -1 stands for no circuit view, so one test below covers both a missing view and a view
        // without an active pane. On false, out is left untouched.
        const int pane = view ? view->ActivePane() : -1;
        if (pane < 0) return false;
        const platform::Rect r = view->GetPaneRect(pane);
        const platform::Point origin = view->PaneOrigin(pane);
        out->originX = origin.x;
        out->originY = origin.y;
        out->scale = view->PaneZoom(pane);
        out->left = r.left;
        out->top = r.top;
        out->right = r.right;
        out->bottom = r.bottom;
        const CCirDoc* doc = view->GetCirDoc();
        const platform::Rect bounds = PageObjectBounds(*doc, doc->paneCurrentPage[pane]);
        // The current origin counts as reachable even when it lies past the end of the objects:
        // with a range end of 300 and an origin of 450 the maximum is 450, never less than where
        // the pane already is.
        out->maxOriginX = std::max(origin.x, ScrollRangeEnd(bounds.right));
        out->maxOriginY = std::max(origin.y, ScrollRangeEnd(bounds.bottom));
        return true;
    }
    bool FindGridText(const std::string& text, int* x, int* y) override {
        CCirView* view = dp_ActiveCircuitView();
        const int pane = view ? view->ActivePane() : -1;
        if (pane < 0) return false;
        const CCirDoc* doc = view->GetCirDoc();
        // The leading :: is needed: inside this class the plain name finds the member, which hides
        // the global search function.
        const GridTextObject* found = ::FindGridText(doc, text.c_str());
        // A text on another page is not where the pointer could go.
        if (!found || found->page != doc->paneCurrentPage[pane]) return false;
        *x = found->x;
        *y = found->y;
        return true;
    }
    bool SelectBoxCorner(int* x, int* y) override {
        CCirView* view = dp_ActiveCircuitView();
        const CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
        // A left edge of -1 marks that there is no selection box. The corners may be stored in
        // either order, so the smaller of each pair is taken: left 40 and right 12 give x = 12.
        if (!doc || doc->selectBox.left == -1) return false;
        *x = std::min(doc->selectBox.left, doc->selectBox.right);
        *y = std::min(doc->selectBox.top, doc->selectBox.bottom);
        return true;
    }
    // The editor's drawing has the circuit's units (8 to a grid unit); the
    // point under pixel p is p x zoom - origin, so the origin seen as a
    // scroll origin is its negative.
    bool EditorPane(shell::demo::DemoCircuitPane* out) override {
        CComponentEditorDlg* editor = dp_ActiveComponentEditor();
        double originX = 0;
        double originY = 0;
        double unitsPerPixel = 0;
        platform::Window* drawing = editor ? editor->PreviewWindow(&originX, &originY, &unitsPerPixel) : nullptr;
        if (!drawing) return false;
        const platform::Rect r = drawing->ClientRect();
        *out = shell::demo::DemoCircuitPane{};
        // Rounded to nearest, since a plain cast would drop the fraction: an origin of 12.6
        // becomes -13, not -12. The reset above leaves the maximum origins at the struct's
        // defaults, as they are not computed for the editor.
        out->originX = static_cast<int>(std::lround(-originX));
        out->originY = static_cast<int>(std::lround(-originY));
        out->scale = unitsPerPixel;
        out->left = r.left;
        out->top = r.top;
        out->right = r.right;
        out->bottom = r.bottom;
        return true;
    }
    // PreviewWindow() also hands back origin and scale; here they only satisfy its signature and
    // are dropped.
    platform::Window* EditorDrawing() override {
        double originX = 0;
        double originY = 0;
        double unitsPerPixel = 0;
        CComponentEditorDlg* editor = dp_ActiveComponentEditor();
        return editor ? editor->PreviewWindow(&originX, &originY, &unitsPerPixel) : nullptr;
    }
    void ResetUntitledNames() override { ResetUntitledCounters(); }
    // Only the low three bits are kept, so the stored value stays within 0 to 7: 9 becomes 1. This
    // changes the current component's definition itself, and does nothing when no component is
    // current.
    void SetPlacementOrientation(int orientation) override {
        if (ComponentDef* definition = ComponentCatalog().CurrentComponent())
            definition->defaultOrientation = static_cast<int16_t>(orientation & 7);
    }
};

}  // namespace

void InstallDemoCircuitPort() {
    // Static because the installed pointer must outlive this call; calling again installs the same
    // object.
    static dp_CircuitPort port;
    shell::demo::InstallDemoCircuit(&port);
}
