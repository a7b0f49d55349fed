/*
 * Keeps the default title block and printer choice, loads and saves them, and draws a circuit's
 * title block in the lower right corner of a sheet. Field texts are stored with their $ variables
 * and expanded only when drawn: DrawTitleBlockBox calls MeasureTitleFields, which expands each
 * field and finds the width needed. The defaults and the printer choice are shared by the whole
 * program, so resetting or reading them changes what every later caller sees.
 */
#include "schematic/titleblock.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/sectionfile.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

using platform::Rect;

namespace {

void tb_TrimRight(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

std::string tb_Decimal(int n) { return std::to_string(n); }

// The field owns its string. The old one is freed before the new one is copied, so text must not
// point into the field being replaced.
void tb_SetField(char*& field, const char* text) {
    FreeString(&field);
    field = text ? DuplicateString(text) : nullptr;
}

}  // namespace

// Returns the field with its variables filled in; an index outside 0 to 4 or an unset field gives
// an empty text. Pages count from 1 here, while GetPageName takes an index from 0.
std::string ExpandTitleField(const CCirDoc& circuit, int index, int page, int maxPage, int sheet, int maxSheet,
                             const TitleVariables& v) {
    if (index < 0 || index > 4) return std::string();
    const char* field = circuit.titleBlock.fields[index];
    std::string text = field ? field : "";
    const char* pageName = circuit.GetPageName(page - 1);
    // This must come before the page variables: "$pagename" starts with "$page", and replacing
    // that first would leave something like "3name".
    ReplaceAllNoCase(text, "$pagename", pageName ? pageName : "");
    SetPageVariables(text, page, maxPage, v);
    const bool one = circuit.titleBlock.oneTitle != 0;
    ReplaceAllNoCase(text, "$maxsheet", one ? kTitleNoSheet : tb_Decimal(maxSheet));
    ReplaceAllNoCase(text, "$sheet", one ? kTitleNoSheet : tb_Decimal(sheet));
    return text;
}

// The title font must be selected in dc, because all widths are taken with it. The trimmed texts
// come back in texts, ready for drawing.
void MeasureTitleFields(const CCirDoc& circuit, CDrawContext& dc, std::string texts[5], int page, int maxPage,
                        int sheet, int maxSheet, const TitleVariables& v, int* widest) {
    int w = 0;
    for (int i = 0; i < 5; ++i) {
        texts[i] = ExpandTitleField(circuit, i, page, maxPage, sheet, maxSheet, v);
        tb_TrimRight(texts[i]);
        int width = dc.GetTextWidth(texts[i].c_str());
        // Fields 1 to 4 are drawn at half the title's height, so they count half: 300 units
        // measured here need about 150.
        if (i > 0) width /= 2;
        w = std::max(w, width);
    }
    if (widest) *widest = w;
}

void ResetDefaultTitleBlock() {
    TitleBlockSettings& block = DefaultTitleBlock();
    static const char* const kFactory[5] = {"$name", "$user $company", "", "$date", "Page $page of $maxpage"};
    for (int i = 0; i < 5; ++i) tb_SetField(block.fields[i], kFactory[i]);
    block.oneTitle = 0;
    block.border = 0;
    block.show = 0;
}

PrinterChoice& ChosenPrinter() {
    static PrinterChoice choice;
    return choice;
}

// Refers into the one PrinterChoice object. Resetting assigns to that object in place, so the
// reference stays valid.
int32_t& PrintOrientation() { return ChosenPrinter().orientation; }

void ResetPrinterDefaults() {
    ResetDefaultTitleBlock();
    ChosenPrinter() = PrinterChoice{};
}

// One routine for both directions, so the key names written and read stay side by side. Reading
// changes only the settings whose keys occur; the others, header and footer included, keep their
// values, and unknown keys are skipped.
int SerializeTitleBlock(SectionFile& file, std::string& header, std::string& footer) {
    TitleBlockSettings& block = DefaultTitleBlock();
    if (file.IsWriting()) {
        for (int i = 0; i < 5; ++i) {
            const std::string key = "Field_" + std::to_string(i + 1);
            file.WriteKey(key.c_str(), block.fields[i] ? block.fields[i] : "");
        }
        file.WriteYesNoKey("One Title", block.oneTitle != 0);
        file.WriteYesNoKey("Title_Block_Border", block.border != 0);
        file.WriteYesNoKey("Title_Block", block.show != 0);
        file.WriteIntKey("Orientation", PrintOrientation());
        file.WriteKey("Header", header.c_str());
        file.WriteKey("Footer", footer.c_str());
        return file.error;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        if (strncasecmp(key, "FIELD_", 6) == 0) {
            char* end = nullptr;
            const long n = std::strtol(key + 6, &end, 10);
            // The number must fill the rest of the key and lie within 1 to 5: "Field_3" sets
            // fields[2], while "Field_3x" and "Field_6" are ignored.
            if (end != key + 6 && *end == '\0' && n >= 1 && n <= 5) tb_SetField(block.fields[n - 1], value);
        } else if (strcasecmp(key, "ONE TITLE") == 0) {
            block.oneTitle = IsYesText(value);
        } else if (strcasecmp(key, "TITLE_BLOCK_BORDER") == 0) {
            block.border = IsYesText(value);
        } else if (strcasecmp(key, "TITLE_BLOCK") == 0) {
            block.show = IsYesText(value);
        } else if (strcasecmp(key, "ORIENTATION") == 0) {
            PrintOrientation() = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        } else if (strcasecmp(key, "HEADER") == 0) {
            header = value;
        } else if (strcasecmp(key, "FOOTER") == 0) {
            footer = value;
        }
    }
    return file.error;
}

// Returns the box it drew, or an empty rectangle when there is no surface or the sheet is empty.
Rect DrawTitleBlockBox(CDrawContext& dc, const CCirDoc& circuit, const TitleBlockBox& box, const TitleVariables& v) {
    if (!dc.surface || box.sheet.IsEmpty()) return Rect{};
    platform::DrawSurface& s = *dc.surface;
    const FontSpec& titleSpec = circuit.fonts.titleBlock;
    const platform::FontDesc titleFont = CreateFontFromSpec(titleSpec);
    platform::FontDesc halfFont = titleFont;
    // A font height of 0 leaves the size to the system, so the default font's height is halved
    // instead. If the half still comes out as 0, fields 1 to 4 are not drawn.
    int titleHeight = titleFont.height ? titleFont.height : platform::DefaultFont().height;
    halfFont.height = titleHeight / 2;
    const bool hasHalf = halfFont.height != 0;

    const platform::FontDesc oldFont = s.SetFont(titleFont);
    std::string texts[5];
    int widest = 0;
    MeasureTitleFields(circuit, dc, texts, box.page, box.pageCount, box.sheetNumber, box.sheetCount, v, &widest);
    const int sheetWidth = box.sheet.Width();
    // Six wide letters serve as side margin; the box is at most the sheet's width and at least a
    // quarter of it. On a sheet 1000 wide, 150 for the text and 60 for the margin make 210, which
    // is raised to 250.
    const int bw = std::max(std::min(widest + dc.GetTextWidth("WWWWWW"), sheetWidth), sheetWidth / 4);
    int lh = s.LineHeight();
    if (hasHalf) {
        s.SetFont(halfFont);
        // One title line must hold two half-size lines, since the rows below are spaced by lh / 2.
        lh = std::max(lh, 2 * s.LineHeight());
        s.SetFont(titleFont);
    }
    const Rect r{box.sheet.right - bw, box.sheet.bottom - 3 * lh, box.sheet.right, box.sheet.bottom};
    const platform::PenDesc oldPen = s.SetPen(dc.GetPenObject(box.boxColor));
    const platform::BrushDesc oldBrush = s.SetBrush(dc.GetBrushObject(box.fillColor));
    s.Rectangle(r);
    // With lh 40 the box is 120 high and the lines lie at 60, 80 and 100. The title takes the
    // first 40, and the small rows start at 40, 60, 80 and 100.
    for (int k = 3; k <= 5; ++k) s.Line(r.left, r.top + k * (lh / 2), box.sheet.right - 1, r.top + k * (lh / 2));

    const platform::BackgroundMode oldMode = s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const platform::Color oldText = dc.SetTextColorIndex(box.textColor);
    const unsigned oldAlign = s.SetTextAlign(platform::TextAlign::Center | platform::TextAlign::Top);
    const int centre = (r.left + r.right) / 2;
    s.TextOut(platform::Point{centre, r.top}, texts[0]);
    if (hasHalf) {
        s.SetFont(halfFont);
        for (int k = 1; k < 5; ++k) s.TextOut(platform::Point{centre, r.top + (k + 1) * (lh / 2)}, texts[k]);
    }
    // Everything changed on the surface is put back, so the caller can go on drawing the page with
    // its own settings.
    s.SetTextAlign(oldAlign);
    s.SetTextColor(oldText);
    s.SetBackgroundMode(oldMode);
    s.SetBrush(oldBrush);
    s.SetPen(oldPen);
    s.SetFont(oldFont);
    return r;
}
