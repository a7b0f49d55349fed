/*
 * Runs File > New: a modal dialog offers three kinds of window, and the chosen kind travels as a
 * number from 1 to 3 through an installable port to the layer that builds the window. OnFileNew
 * drives this: it shows the dialog, reads chosenKind after OK, calls the port and reports a
 * failure code. The remembered radio button lives at file level, so it carries over from one
 * opening to the next. Radio ids, picture ids and kinds run in the same order, and the code
 * converts between them by subtraction.
 */
#include "shell/ui/newdoc.h"

#include <algorithm>

#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/frame.h"
#include "platform/image.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// Holds a radio button id, not a kind; both places that write it accept ids of the three radio
// buttons alone.
int nd_rememberedChoice = kNewDocSchematic;
platform::Point nd_position{-1, -1};

class NullNewDocuments final : public NewDocumentPort {
public:
    // Sets a result code besides returning null, so that OnFileNew has something to report; the
    // result pointer may be null.
    CDoc* NewDocumentWindow(int, int* result) override {
        if (result) *result = kResultNotBuilt;
        return nullptr;
    }
};
PortSlot<NewDocumentPort, NullNewDocuments> nd_port{"NewDocumentPort", PortFill::kAtStartup};

// The picture beside each choice, in the tool-bar buttons' picture language:
// a small circuit (a resistor and a capacitor in a loop), a page of text
// lines, and books on a shelf.
constexpr const char* kNewDocPictures[] = {
    "L 1 13 1 4 3 4 4 2 6 6 8 2 10 6 11 4 14 4 14 6;L 11 6 15 6;L 11 9 15 9;L 14 9 14 13 1 13",
    "L 1 0 9 0 13 4 13 14 1 14 1 0;L 9 0 9 4 13 4;L 3 5 8 5;L 3 8 11 8;L 3 11 11 11",
    "R 0 2 4 12;R 4 0 5 14;L 10 2 12 1 15 13 13 14 10 2;L 0 14 15 14;F 5 3 4 1;F 1 5 2 1",
};

platform::DialogDesc nd_Description() {
    platform::DialogDesc desc;
    desc.caption = "New";
    desc.cx = 150;
    desc.cy = 100;
    const struct {
        int radio;
        const char* text;
    } kChoices[] = {{kNewDocSchematic, "&Schematic"}, {kNewDocText, "S&PICE/Text"}, {kNewDocLibrary, "&Library"}};
    int y = 8;
    for (int i = 0; i < 3; ++i) {
        // Picture ids follow the loop index, pairing 129, 130 and 131 with radio buttons 11401,
        // 11402 and 11403. OnControl and OnDrawItem depend on that pairing.
        desc.controls.push_back(
            ControlDesc{ControlKind::OwnerButton, kNewDocPictureFirst + i, "", 8, y, 20, 20, platform::style::NoTabStop});
        desc.controls.push_back(ControlDesc{ControlKind::RadioButton, kChoices[i].radio, kChoices[i].text, 34, y + 5,
                                            70, 10, i == 0 ? platform::style::Group : 0u});
        y += 26;
    }
    desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 108, 8, 38, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "&Cancel", 108, 26, 38, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Help, "&Help...", 108, 44, 38, 14, 0});
    return desc;
}

}  // namespace

CNewDocumentDlg::CNewDocumentDlg(platform::Window* parent) : CDialog2(kNewDocTemplate, &nd_position, parent) {
    SetDescription(nd_Description());
}

bool CNewDocumentDlg::OnInitDialog() {
    const bool result = CDialog2::OnInitDialog();
    CheckRadio(kNewDocSchematic, kNewDocLibrary, nd_rememberedChoice);
    return result;
}

// Turns the checked radio button into a kind: 11402 gives 11402 - 11401 + 1 = 2. With none checked
// the remembered choice stays and chosenKind becomes -1, which OnFileNew treats like a cancel.
void CNewDocumentDlg::OnOK() {
    const int checked = GetCheckedRadio(kNewDocSchematic, kNewDocLibrary);
    if (checked) nd_rememberedChoice = checked;
    chosenKind = checked ? checked - kNewDocSchematic + 1 : -1;
    CDialog2::OnOK();
}

const char* NewDocumentPicture(int kind) {
    return kind >= 1 && kind <= 3 ? kNewDocPictures[kind - 1] : nullptr;
}

void CNewDocumentDlg::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id < kNewDocPictureFirst || item.id > kNewDocPictureLast || !item.surface) {
        CDialog2::OnDrawItem(item);
        return;
    }
    platform::DrawSurface& dc = *item.surface;
    // Black on light grey serves when there is no application object to ask for the system
    // colours.
    platform::Color ink = platform::MakeColor(0, 0, 0), face = platform::MakeColor(192, 192, 192);
    if (platform::Application* app = platform::Application::Instance()) {
        ink = app->GetSystemColor(platform::SystemColor::ButtonText);
        face = app->GetSystemColor(platform::SystemColor::ButtonFace);
    }
    // Filled before the picture is tested, so a control without a picture still gets its
    // background.
    dc.FillRect(item.rect, face);
    const platform::Image picture =
        platform::DrawToolPicture(NewDocumentPicture(item.id - kNewDocPictureFirst + 1), ink, face);
    if (picture.IsNull()) return;
    // As large as whole pixels of the picture fit, centred in the control.
    const platform::Size cell = platform::kToolPictureSize;
    // Leaves a margin of one pixel on each side. If the cell were 16 by 16 and the control 40 by
    // 40, 38 / 16 gives scale 2, a 32 pixel picture and an offset of 4. The lower bound of 1 keeps
    // a picture in controls smaller than the cell.
    const int scale = std::max(1, std::min((item.rect.Width() - 2) / cell.cx, (item.rect.Height() - 2) / cell.cy));
    const int w = cell.cx * scale, h = cell.cy * scale;
    const int left = item.rect.left + (item.rect.Width() - w) / 2, top = item.rect.top + (item.rect.Height() - h) / 2;
    dc.DrawImage(platform::Rect{left, top, left + w, top + h}, picture);
}

void CNewDocumentDlg::OnControl(int id, platform::Notify what) {
    // A click on a picture acts as a click on its radio button: id 130 selects 11401 + 1 = 11402.
    if (what == platform::Notify::Clicked && id >= kNewDocPictureFirst && id <= kNewDocPictureLast) {
        const int radio = kNewDocSchematic + (id - kNewDocPictureFirst);
        CheckRadio(kNewDocSchematic, kNewDocLibrary, radio);
        FocusControl(radio);
        return;
    }
    CDialog2::OnControl(id, what);
}

void SetRememberedNewDocumentChoice(int radioId) {
    // Other ids are ignored, so OnInitDialog always has an existing button to check.
    if (radioId >= kNewDocSchematic && radioId <= kNewDocLibrary) nd_rememberedChoice = radioId;
}

NewDocumentPort& NewDocuments() { return nd_port.Get(); }
NewDocumentPort* InstallNewDocuments(NewDocumentPort* port) { return nd_port.Install(port); }

CDoc* OnFileNew(platform::Window* parent) {
    CNewDocumentDlg dialog(parent);
    if (dialog.DoModal() != platform::dlgid::Ok || dialog.chosenKind < 1) return nullptr;
    int result = 0;
    CDoc* document = NewDocuments().NewDocumentWindow(dialog.chosenKind, &result);
    // A result of 0 gives no message to look up, and kResultShown means the user has already been
    // told.
    if (!document && result && result != kResultShown) Reporter().Report(Message(result));
    return document;
}
