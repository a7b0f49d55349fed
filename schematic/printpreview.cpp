/*
 * Lets the user page through a circuit as it will print, choose pages and scale, and start the
 * printout. The dialog writes the scale and the page checks straight into the CCirDoc, the same
 * object that is painted and handed to PrintCircuit; keptScale_ holds the opening scale for
 * OnCancel to restore and OnOK to compare. OnControl handles the controls and invalidates the page
 * box, whose OnPaint calls back into PaintPageBox. Painting also feeds the controls, since the
 * sheet count of a text page and the percentage under Auto come out of the drawing.
 */
#include "schematic/printpreview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/preferences.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "schematic/pagedraw.h"
#include "schematic/printchoice.h"
#include "schematic/printlayout.h"
#include "schematic/schprint.h"
#include "schematic/titleblock.h"
#include "schematic/titleblockpage.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace pp = printpreview;
using platform::ControlKind;

namespace {

// Buttons in a column on the left, the page box taking the rest.
platform::DialogDesc pp_Description() {
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "Print Preview";
    d.cx = 460;
    d.cy = 314;
    d.controls = {
        {ControlKind::DefaultButton, 1, "OK", 8, 8, 88, 14, 0},
        {ControlKind::Button, 2, "Cancel", 8, 26, 88, 14, 0},
        {ControlKind::Button, pp::Print, "&Print...", 8, 44, 88, 14, 0},
        {ControlKind::Button, pp::Setup, "&Setup...", 8, 62, 88, 14, 0},
        {ControlKind::Button, pp::Properties, "Prop&erties...", 8, 80, 88, 14, 0},
        {ControlKind::GroupBox, 0, "Schematic Page", 4, 100, 96, 110, 0},
        {ControlKind::Button, pp::NextPage, "&Next", 8, 112, 42, 14, 0},
        {ControlKind::Button, pp::PriorPage, "P&rior", 54, 112, 42, 14, 0},
        {ControlKind::ListBox, pp::PageList, "", 8, 130, 88, 76, st::CheckList},
        {ControlKind::GroupBox, 0, "Sheet", 4, 214, 96, 42, 0},
        {ControlKind::Button, pp::NextSheet, "Ne&xt", 8, 226, 42, 14, 0},
        {ControlKind::Button, pp::PriorSheet, "Pri&or", 54, 226, 42, 14, 0},
        {ControlKind::Static, pp::SheetText, "", 8, 244, 88, 8, 0},
        {ControlKind::GroupBox, 0, "Schematic Scale", 4, 260, 96, 48, 0},
        {ControlKind::RadioButton, pp::Auto, "&Auto", 8, 272, 40, 10, st::Group},
        {ControlKind::RadioButton, pp::User, "&User", 8, 288, 40, 10, 0},
        {ControlKind::Static, pp::AutoPercent, "", 50, 273, 46, 8, 0},
        {ControlKind::Edit, pp::Scale, "", 50, 287, 18, 13, 0},
        {ControlKind::Button, pp::Apply, "Appl&y", 70, 287, 28, 14, 0},
    };
    return d;
}

}  // namespace

// The preview's page box: a child window the dialog paints.
class cpp_PageBox final : public platform::Window {
public:
    explicit cpp_PageBox(CPrintPreviewDlg& owner) : owner_(owner) {}
    ~cpp_PageBox() override { Destroy(); }

protected:
    void OnPaint(platform::DrawSurface& surface, const platform::Rect&) override { owner_.PaintPageBox(surface); }

private:
    CPrintPreviewDlg& owner_;
};

bool RunPrintSetup(platform::Window* parent) { return DoPrintSetup(parent); }

double PaintSchematicPreview(platform::DrawSurface& surface, const platform::Rect& box, CCirDoc& doc, int page) {
    const platform::Rect inset{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    if (inset.Width() <= 4 || inset.Height() <= 4 || doc.PageKind(page) != kPageSchematic) return 0;
    CDrawContext dc(&surface);
    // The page as it will print: on the paper's white unless printouts keep
    // the window's background.
    const int fill = Prefs().printBackground ? doc.backgroundStyle.color : kColorWhite;
    surface.FillRect(inset, dc.GetColorValue(fill));
    const PrinterMetrics metrics = DefaultPrinterMetrics();
    const double zoom = PrintZoom(doc, metrics);
    const platform::Size sheet = PrintSheetSize(zoom, metrics);
    // The sheets the printout cuts the page into, over what is drawn on it.
    const platform::Rect area = SchematicPrintArea(doc, page);
    // An empty area or sheet leaves just the background, and the test keeps the sheet counts from
    // dividing by zero. The zoom still goes back, so the caller can show the percentage.
    if (area.right <= 0 || area.bottom <= 0 || sheet.cx <= 0 || sheet.cy <= 0) return zoom;
    // Rounds up: an area 2500 wide on sheets of 1000 gives 3499 / 1000 = 3 sheets.
    const int nx = (area.Width() + sheet.cx - 1) / sheet.cx;
    const int ny = (area.Height() + sheet.cy - 1) / sheet.cy;
    const int aw = inset.Width() - 4, ah = inset.Height() - 4;
    // The axis with more units per pixel sets the scale for both, which keeps the shape: 3 x 1000
    // units over 600 pixels is 5 per pixel, against 2 x 1000 over 500 at 4, so here the width
    // decides.
    const bool byHeight = double(nx) * sheet.cx / aw < double(ny) * sheet.cy / ah;
    const int window = byHeight ? ny * sheet.cy : nx * sheet.cx;
    const int viewport = byHeight ? ah : aw;
    DrawSchematicMapped(dc, doc, page, platform::Point{area.left - 1, area.top - 1}, inset, window, viewport);
    // Where one sheet ends and the next begins.
    platform::PenDesc pen = platform::PenDesc::Solid(platform::MakeColor(128, 128, 128));
    pen.style = platform::PenStyle::Dot;
    surface.SaveState();
    surface.SetPen(pen);
    // The origin passed to DrawSchematicMapped is one unit above and left of the area, hence units
    // + 1. With 600 pixels for 3000 units, the border at 1000 falls at 1001 x 600 / 3000, cut to
    // 200.
    const auto at = [&](int units) { return int(double(units + 1) * viewport / window); };
    const int right = inset.left + at(nx * sheet.cx), bottom = inset.top + at(ny * sheet.cy);
    for (int i = 0; i <= nx; ++i) surface.Line(inset.left + at(i * sheet.cx), inset.top, inset.left + at(i * sheet.cx), bottom);
    for (int j = 0; j <= ny; ++j) surface.Line(inset.left, inset.top + at(j * sheet.cy), right, inset.top + at(j * sheet.cy));
    surface.RestoreState();
    return zoom;
}

CPrintPreviewDlg::CPrintPreviewDlg(CCirDoc* doc, int page, platform::Window* parent)
    // No remembered position: the dialog fills the work area on every opening.
    : CDialog2(pp::Dialog, static_cast<platform::Point*>(nullptr), parent), doc_(doc), page_(page) {
    RegisterPrintMessages();
    SetDescription(pp_Description());
}

// Defined here, where cpp_PageBox is complete, because box_ is a unique_ptr to a type the header
// just declares.
CPrintPreviewDlg::~CPrintPreviewDlg() = default;

bool CPrintPreviewDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    setupChanged_ = false;
    if (platform::Application* app = platform::Application::Instance()) {
        const platform::Rect work = app->Metrics().workArea;
        if (work.Width() > 0 && work.Height() > 0) Move(work);
    }
    if (!doc_ || doc_->pageCount <= 0) return true;
    page_ = std::clamp(page_, 0, doc_->pageCount - 1);
    doc_->pages[page_].print = 1;
    box_ = std::make_unique<cpp_PageBox>(*this);
    box_->Create(this, platform::Rect{0, 0, 10, 10}, "", platform::StyleVisible);
    box_->SetBackgroundColor(platform::MakeColor(192, 192, 192));
    LayoutPageBox();
    keptScale_ = doc_->printerScale;
    // The sign of printerScale holds the mode: below zero is Auto, and the magnitude is the typed
    // scale.
    CheckRadio(pp::Auto, pp::User, doc_->printerScale < 0 ? pp::Auto : pp::User);
    SetLimitText(pp::Scale, 3);
    ShowScale();
    FillPageList();
    UpdateControls();
    return true;
}

void CPrintPreviewDlg::OnSize(int width, int height) {
    CDialog2::OnSize(width, height);
    LayoutPageBox();
}

void CPrintPreviewDlg::LayoutPageBox() {
    // Lets OnSize() arrive before OnInitDialog() has created the box.
    if (!box_ || !box_->Exists()) return;
    // Beside the button column, the paper's shape as large as fits.
    const platform::Rect ok = GetItemRect(1);
    const platform::Size client = PanelSize();
    // The OK button's left margin is reused as the gap beside the button column: with the button
    // from 16 to 192, the box starts at 208.
    const int x0 = ok.right + ok.left, y0 = ok.top;
    const platform::Size available{client.cx - x0 - ok.left, client.cy - y0 - 10};
    const PrinterMetrics m = DefaultPrinterMetrics();
    const platform::Size fitted = FitPageBox(available, m.printable);
    box_->Move(platform::Rect{x0, y0, x0 + std::max(1, fitted.cx), y0 + std::max(1, fitted.cy)});
    box_->Invalidate();
}

platform::Rect CPrintPreviewDlg::PageBoxRect() const {
    return box_ && box_->Exists() ? box_->ClientRect() : platform::Rect{};
}

void CPrintPreviewDlg::PaintPageBox(platform::DrawSurface& surface) {
    if (!doc_) return;
    const platform::Rect box = PageBoxRect();
    surface.FillRect(box, platform::MakeColor(255, 255, 255));
    if (doc_->PageKind(page_) != kPageSchematic) {
        const platform::Rect inset{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        // PreviewPage draws the sheet and returns how many the text takes, so the count is fresh
        // after a paint and the sheet controls are set from here.
        sheetCount_ = TextPagePrinter().PreviewPage(surface, inset, *doc_, page_, sheet_);
        if (sheet_ >= sheetCount_ && sheet_ > 0) {
            // The text got shorter: show its last sheet.
            sheet_ = std::max(0, sheetCount_ - 1);
            surface.FillRect(box, platform::MakeColor(255, 255, 255));
            sheetCount_ = TextPagePrinter().PreviewPage(surface, inset, *doc_, page_, sheet_);
        }
        UpdateSheetControls();
        return;
    }
    const double zoom = PaintSchematicPreview(surface, box, *doc_, page_);
    // Under Auto no percentage is typed, so the one shown comes from the zoom just used: 1.6 gives
    // 62.5, cut to 62%.
    if (doc_->printerScale < 0 && zoom > 0) SetText(pp::AutoPercent, std::to_string(int(100.0 / zoom)) + "%");
}

void CPrintPreviewDlg::RepaintBox() {
    if (box_ && box_->Exists()) box_->Invalidate();
}

void CPrintPreviewDlg::FillPageList() {
    Reset(pp::PageList);
    for (int i = 0; i < doc_->pageCount; ++i) {
        const char* name = doc_->pages[i].name;
        const int line = Add(pp::PageList, name && *name ? name : "Page " + std::to_string(i + 1));
        // The page index travels as item data, and OnControl reads it back from there. SetSel
        // below passes the page index as a line, so the list must keep the pages in order.
        SetItemData(pp::PageList, line, i);
        SetItemChecked(pp::PageList, line, doc_->pages[i].print != 0);
    }
    SetSel(pp::PageList, page_);
}

void CPrintPreviewDlg::SetPage(int page) {
    if (!doc_ || page < 0 || page >= doc_->pageCount) return;
    if (page != page_) sheet_ = 0;
    // Set before SetSel(), so a selection notice that came back would find the page unchanged and
    // not call SetPage() again.
    page_ = page;
    SetSel(pp::PageList, page_);
    UpdateControls();
    RepaintBox();
}

void CPrintPreviewDlg::UpdateControls() {
    if (!doc_) return;
    EnableControl(pp::NextPage, page_ + 1 < doc_->pageCount);
    EnableControl(pp::PriorPage, page_ > 0);
    bool any = false;
    for (int i = 0; i < doc_->pageCount; ++i) any |= doc_->pages[i].print != 0;
    EnableControl(pp::Print, any);
    const bool schematic = doc_->PageKind(page_) == kPageSchematic;
    UpdateSheetControls();
    for (int id : {pp::Auto, pp::User, pp::AutoPercent, pp::Apply}) EnableControl(id, schematic);
    // The edit opens for the user's own scale on a schematic page; an Auto scale, being negative,
    // locks it.
    EnableControl(pp::Scale, schematic && doc_->printerScale > 0);
    // The circuit's properties that show on paper: its title block, or the
    // font of its text pages.
    EnableControl(pp::Properties, true);
    if (doc_->printerScale >= 0) SetText(pp::AutoPercent, "");
}

// After a page change the count is still the last one painted, until PaintPageBox() calls this
// again with the new one.
void CPrintPreviewDlg::UpdateSheetControls() {
    const bool text = doc_ && doc_->PageKind(page_) != kPageSchematic;
    EnableControl(pp::NextSheet, text && sheet_ + 1 < sheetCount_);
    EnableControl(pp::PriorSheet, text && sheet_ > 0);
    SetText(pp::SheetText, text ? std::to_string(sheet_ + 1) + " of " + std::to_string(sheetCount_) : "");
}

// Writes into the live document: 50 typed gives 2.0 with User and -2.0 with Auto. After a refused
// value the scale is as before, and the ShowScale() that callers run next puts its number back in
// the edit.
bool CPrintPreviewDlg::ReadScale(bool withMessage) {
    const PrintScaleResult r =
        ReadPrintScale(GetText(pp::Scale).c_str(), GetCheck(pp::Auto) != 0, withMessage, &doc_->printerScale);
    if (r.showMessage) Reporter().Report(Message(kPrintScaleRangeMessage));
    return r.status == 0;
}

// Drops the sign, so 2.0 and -2.0 both read 50. A scale of 0 reads 100 instead of dividing by
// zero.
void CPrintPreviewDlg::ShowScale() {
    const double scale = std::fabs(doc_->printerScale);
    SetText(pp::Scale, scale > 0 ? std::to_string(int(100.0 / scale)) : "100");
}

void CPrintPreviewDlg::OnControl(int id, platform::Notify what) {
    if (!doc_) return;
    switch (id) {
    case pp::NextPage:
        if (what == platform::Notify::Clicked) SetPage(page_ + 1);
        return;
    case pp::PriorPage:
        if (what == platform::Notify::Clicked) SetPage(page_ - 1);
        return;
    case pp::NextSheet:
    case pp::PriorSheet:
        if (what != platform::Notify::Clicked || doc_->PageKind(page_) == kPageSchematic) return;
        sheet_ = std::clamp(sheet_ + (id == pp::NextSheet ? 1 : -1), 0, std::max(0, sheetCount_ - 1));
        UpdateSheetControls();
        RepaintBox();
        return;
    case pp::PageList: {
        const int line = GetSel(pp::PageList);
        if (what == platform::Notify::CheckChanged && line >= 0) {
            doc_->pages[GetItemData(pp::PageList, line)].print = IsItemChecked(pp::PageList, line) ? 1 : 0;
            UpdateControls();
        }
        if (line >= 0 && GetItemData(pp::PageList, line) != page_) SetPage(int(GetItemData(pp::PageList, line)));
        return;
    }
    case pp::Scale:
        if (what != platform::Notify::FocusOut) return;
        // Leaving the edit reads it without a message, unlike the buttons below. Under Auto no
        // repaint is needed, because the typed number is just remembered.
        if (ReadScale(false) && GetCheck(pp::User)) RepaintBox();
        ShowScale();
        return;
    case pp::Auto:
    case pp::User:
    case pp::Apply:
        if (what != platform::Notify::Clicked) return;
        // The radio buttons give the sign in ReadScale(), so switching modes also rereads the
        // typed number.
        ReadScale(true);
        ShowScale();
        UpdateControls();
        RepaintBox();
        return;
    case pp::Setup:
        if (what != platform::Notify::Clicked) return;
        // Remembered so that OnOK() ends with 1 even when the scale did not change. The layout is
        // redone because new paper can change the box's shape.
        if (RunPrintSetup(this)) setupChanged_ = true;
        LayoutPageBox();
        return;
    case pp::Print:
        if (what == platform::Notify::Clicked) PrintCircuit(*doc_, this);
        return;
    case pp::Properties: {
        if (what != platform::Notify::Clicked) return;
        if (doc_->PageKind(page_) != kPageSchematic) {
            // A text page prints in the circuit's text font.
            FontSpec font = doc_->textPageFont;
            if (ShowFontDialog(this, font, 0) == 1) {
                // Taken before the font is applied, so that the undo step can hold the old font.
                doc_->PushUndo(0, "Font Change");
                doc_->ApplyTextFont(&font, 1);
                doc_->MarkDirty();
            }
            RepaintBox();
            return;
        }
        // Declared before the sheet, so it is destroyed after the sheet that was given its
        // address.
        CTitleBlockPage titleBlock(&doc_->titleBlock, true);
        CPropertySheet2 sheet("Properties", nullptr, this, nullptr);
        sheet.AddPage(&titleBlock);
        if (sheet.DoModal() == 1) doc_->MarkDirty();
        RepaintBox();
        return;
    }
    default: return;
    }
}

void CPrintPreviewDlg::OnOK() {
    // A changed scale alters the document, so it is marked dirty; a changed setup alone ends with
    // 1 but leaves the document unmarked.
    if (doc_ && doc_->printerScale != keptScale_) {
        doc_->MarkDirty();
        EndDialog(1);
        return;
    }
    EndDialog(setupChanged_ ? 1 : 0);
}

void CPrintPreviewDlg::OnCancel() {
    if (doc_) doc_->printerScale = keptScale_;
    EndDialog(0);
}

bool RunPrintPreview(CCirDoc* doc, int page, platform::Window* parent) {
    if (!doc) return false;
    CPrintPreviewDlg dialog(doc, page, parent);
    return dialog.DoModal() > 0;
}
