/*
 * Turns a window into a recorded picture and sends it to the clipboard or a file.
 * CopyWindowCommand picks the route, and both routes start in RecordWindowPicture, which replays
 * the drawing code into a platform::Picture instead of copying screen pixels. For a file,
 * WriteWindowPicture plays that recording into an image of bounded size, then encodes it by the
 * name's ending. File contents go through a temporary or replacing write, so the steps there
 * depend on their order.
 */
#include "schematic/windowcopy.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/filestream.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commondlg.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/cirview.h"
#include "schematic/pagedraw.h"
#include "schematic/wmfpicture.h"
#include "shell/drawcontext.h"

namespace {

// A name ending in ".png" (any case) asks for a PNG image; anything else
// is written as a placeable metafile.
bool wc_IsPng(const std::string& path) {
    // This test must come first: for a shorter name, size() - 4 would wrap round to a huge
    // position and substr would throw.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

}  // namespace

// A schematic view is redrawn from its document, so parts of the page scrolled out of sight are
// included. Any other view draws itself through DrawPrintout at the size of its client area.
bool RecordWindowPicture(CMDIView& view, platform::Picture& picture) {
    if (auto* circuitView = dynamic_cast<CCirView*>(&view)) {
        CCirDoc* doc = circuitView->GetCirDoc();
        const int pane = circuitView->ActivePane();
        if (!doc || pane < 0) return false;
        const int page = doc->paneCurrentPage[pane];
        if (doc->PageKind(page) != kPageSchematic) return false;
        const platform::Rect b = PageObjectBounds(*doc, page);
        // One spare grid unit is added beyond the last object: bounds ending at grid column 40
        // give a width of 41 grid units. The floor of 8 keeps an empty page from giving a surface
        // without area.
        const platform::Size size{std::max(8, b.right * kGridUnit + kGridUnit), std::max(8, b.bottom * kGridUnit + kGridUnit)};
        platform::DrawSurface& s = picture.Begin(size);
        CDrawContext dc(&s);
        s.FillRect(platform::Rect{0, 0, size.cx, size.cy}, dc.GetColorValue(doc->backgroundStyle.color));
        SchematicDrawState state;
        state.filter.Set(kFilterAllUnselected);
        PageDrawRequest request;
        request.paneRect = platform::Rect{0, 0, size.cx, size.cy};
        request.updateRect = request.paneRect;
        request.page = page;
        // Counts schematic pages only: a document with three schematic pages and two of other
        // kinds gives 3.
        for (int i = 0; i < doc->pageCount; ++i) request.pageCount += doc->pages[i].kind == kPageSchematic;
        request.deviceKind = dc.technology;
        request.drawContext = &dc;
        request.document = doc;
        request.state = &state;
        request.border = doc->titleBlock.border != 0;
        request.title = doc->titleBlock.show != 0;
        DrawPage(request);
        picture.End();
        return true;
    }
    const platform::Rect client = view.Exists() ? view.ClientRect() : platform::Rect{};
    if (client.IsEmpty()) return false;
    platform::DrawSurface& s = picture.Begin(platform::Size{client.Width(), client.Height()});
    CDrawContext dc(&s);
    s.FillRect(client, platform::MakeColor(255, 255, 255));
    // The result is held until End has closed the recording, so Begin is matched even when the
    // view drew nothing.
    const bool drew = view.DrawPrintout(dc);
    picture.End();
    return drew;
}

int WriteWindowPicture(CMDIView& view, const std::string& path) {
    platform::Picture picture;
    if (!RecordWindowPicture(view, picture) || picture.IsEmpty()) return kResultShown;
    const platform::Rect bounds = picture.Bounds();
    // Rendered at its size, a huge page scaled down so that memory stays bounded.
    const int bw = std::max(1, bounds.Width()), bh = std::max(1, bounds.Height());
    // The factor never exceeds 1, so small pictures are not enlarged. A page twice as long as
    // kWmfLongestSide gets 0.5 on both axes, and the floor of 1 below keeps a very thin page from
    // rounding to zero pixels.
    const double shrink = std::min(1.0, double(kWmfLongestSide) / std::max(bw, bh));
    platform::Image image(std::max(1, int(bw * shrink)), std::max(1, int(bh * shrink)), platform::MakeColor(255, 255, 255));
    {
        // The inner block destroys the surface before the image is saved or encoded.
        auto surface = platform::CreateImageSurface(image);
        picture.Play(*surface, platform::Rect{0, 0, image.Width(), image.Height()});
    }
    const std::string target = ResolveWriteTarget(path.c_str());
    bool ok = false;
    if (wc_IsPng(path)) {
        std::string partial;
        const int handle = CreateTemporaryBeside(target, &partial);
        ok = handle >= 0;
        if (ok) {
            // Only the reserved name is needed, since the image is saved by name and not through
            // this handle.
            close(handle);
            // The image writer picks its format by the name's extension.
            const std::string named = partial + ".png";
            // The chain stops at its first failure, so the target is only replaced once the image
            // is completely saved and has been renamed to the reserved name.
            ok = image.Save(named) && std::rename(named.c_str(), partial.c_str()) == 0 &&
                 InstallTemporaryFile(partial.c_str(), target.c_str()) == 0;
            // After a successful rename this name no longer exists and the call does nothing;
            // after a failure it clears what was left behind.
            std::remove(named.c_str());
            if (!ok) std::remove(partial.c_str());
        }
    } else {
        // The encoder gets the unreduced width and height beside the image, which may have been
        // scaled down.
        ok = ReplaceFileContents(target.c_str(), EncodePlaceableWmf(image, bw, bh)) == 0;
    }
    if (!ok) {
        Reporter().Report(Message(kResultWriteError).Args(path.c_str()));
        return kResultShown;
    }
    return 0;
}

// True means that the command was one of ours, not that a picture was made: a cancelled file
// dialog also returns true.
bool CopyWindowCommand(CMDIView& view, int command) {
    switch (command) {
    case windowcopy::CopyWmf:
    case windowcopy::CopyEmf: {
        platform::Picture picture;
        // A clipboard that cannot take it is left as it was.
        if (RecordWindowPicture(view, picture)) platform::clipboard::SetPicture(picture);
        view.Redraw(0x18);
        return true;
    }
    case windowcopy::CopyFile: {
        platform::FileDialog dialog(platform::FileDialog::Mode::Save);
        dialog.SetTitle("Copy the Entire Window to a Picture File");
        dialog.SetFilter("WMF (*.WMF)|*.WMF|PNG (*.PNG)|*.PNG||");
        dialog.SetDefaultExtension("wmf");
        if (dialog.DoModal(&view) == 1 && !dialog.Path().empty()) WriteWindowPicture(view, dialog.Path());
        return true;
    }
    default: return false;
    }
}
