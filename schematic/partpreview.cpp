/*
 * Draws a component definition by building a temporary document around one part of it and sending
 * that through DrawPage. DrawPart first completes the part, with pin box, nodes, name and
 * defaults, then describes area, zoom and origin in a page request. Document, context and state
 * are locals, so no call depends on an earlier one. The drawing takes effect once its port is
 * installed.
 */
#include "schematic/partpreview.h"

#include <cmath>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "document/partnames.h"
#include "library/compeditdlg.h"
#include "schematic/pagedraw.h"
#include "shell/drawcontext.h"

namespace {

class pp_PagePreview final : public ComponentPreviewPort {
public:
    bool DrawPart(platform::DrawSurface& surface, const platform::Rect& area, const ComponentDef& definition,
                  double unitsPerPixel, double originX, double originY) override {
        // A scale of zero or less is refused before anything is built.
        if (unitsPerPixel <= 0) return false;
        // A page of its own: nothing of it reaches a user's circuit, and the
        // part's names count from 1 every time.
        CCirDoc doc;
        doc.backgroundStyle.color = kWindowBackground;
        const int type = definition.type;
        // These show no texts of their own on a schematic either.
        if (type == kTypeShort || type == kTypeGround || type == kTypeJumper) doc.displayFlags &= ~kShowAttributeText;
        SchematicObject* part = doc.NewSchematicObject();
        if (!part) return false;
        part->objectKind = kObjectComponent;
        // The part merely points to the caller's definition, which must stay valid until the
        // drawing is done.
        part->definition = const_cast<ComponentDef*>(&definition);
        if (definition.IsAutoMacro() && !BuildPinBox(part)) return false;
        SizePinNodesForType(part);
        if (type != kTypeGround && type != kTypeJumper && type != kTypeBlank) {
            char name[64];
            doc.NextPartName(name, sizeof name, type);
            PartAttribute* named = SetAttribute(&doc, part, kAttrPart, name);
            if (named && (definition.mask & kDefShowPartName)) named->flags |= kAttrShowValue;
        }
        SetNewPartDefaults(&doc, part, nullptr, nullptr, nullptr, nullptr, nullptr, &definition, kDefaultsNoPackage);

        CDrawContext dc(&surface);
        SchematicDrawState state;
        state.filter.Set(kFilterPartsOnly);
        PageDrawRequest request;
        request.paneRect = area;
        request.updateRect = area;
        request.zoom = unitsPerPixel;
        // The page origin is the negated offset, rounded to whole pixels: 12.6 becomes -13.
        request.originX = -static_cast<int>(std::lround(originX));
        request.originY = -static_cast<int>(std::lround(originY));
        request.deviceKind = dc.technology;
        request.drawContext = &dc;
        request.document = &doc;
        request.state = &state;
        // Saving and restoring enclose the clip, so the narrower clip area does not stay on the
        // caller's surface; an early return between them would leave it there.
        surface.SaveState();
        // The frame stays as the popup drew it.
        surface.IntersectClipRect(platform::Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1});
        const bool drew = DrawPage(request);
        surface.RestoreState();
        return drew;
    }

private:
    static constexpr int kWindowBackground = 64;
};

}  // namespace

void InstallComponentPreviewDrawing() {
    // The object is created on the first call and never deleted, so the installed pointer stays
    // valid until the program ends.
    static pp_PagePreview* const drawing = new pp_PagePreview();
    InstallComponentPreviewPort(drawing);
}
