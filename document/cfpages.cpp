// Circuit file sections of everything that is not a drawn object: fonts and
// colours, pages with the raw text of text pages, pane layout and zoom, tool
// bars, and the print, DSP and transfer-function settings.
#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/pages.h"

namespace {

// Indexed by analysis kind, these are the prefixes of per-kind keys such as "T.PrintPreview" or
// "DIST.PrintPreview". They must stay in capitals: SplitLineBuffer delivers keys in upper case,
// and the readers compare them with these letters by strcmp and strncmp.
const char* const cfp_KindLetters[kCircuitAnalysisKinds] = {"T", "A", "D", "DIST"};

// The next key line of the section being read: 1 with key (upper case) and
// value; 0 at the next header (made current), at the end or on an error.
// `raw` receives the line as read, before it is split in place.
int cfp_NextKey(CircuitFile& file, char*& key, char*& value, std::string* raw = nullptr) {
    if (!file.ReadLongEntry()) return 0;
    // The copy keeps the key's original case, which cfp_ReadToolLines needs to keep button names
    // as the file spelled them.
    if (raw) *raw = file.lineBuffer;
    file.SplitLineBuffer(key, value);
    return 1;
}

// Consumes the section without looking at it.
int cfp_SkipLines(CircuitFile& file) {
    // Reading on to the next header matters even when nothing is kept, because the caller goes on
    // from the section that becomes current here.
    while (file.ReadLongEntry()) {}
    return file.error;
}

// The pointer is untyped, so `kind` alone tells the serializer what lies behind it: a kPropFont
// row must point at a FontSpec, a kPropColor8 row at a colour field. The target must outlive the
// cfp_Serialize call that uses the row.
void cfp_Row(std::vector<PropertyEntry>& rows, const char* key, void* value, int kind) {
    rows.push_back(PropertyEntry{key, 0, value, kind});
}

// One row table serves both directions, so a key added to it is both read and written. The
// serializer's own code comes first; if it is zero, an error left in the file object is returned
// instead.
int cfp_Serialize(CircuitFile& file, const char* header, std::vector<PropertyEntry>& rows) {
    int code = SerializeSection(file, header, rows.data(), int(rows.size()));
    return code ? code : file.error;
}

// The longest pair of 32-bit values, "-2147483648,-2147483648", takes 23 characters and a
// terminator, well inside the 40 bytes.
void cfp_WriteTwoInts(CircuitFile& file, const char* key, int a, int b) {
    char text[40];
    FormatBounded(text, sizeof text, "%d,%d", a, b);
    file.WriteKey(key, text);
}

// Raw bytes, untouched by the line-end translation of the text writer.
void cfp_WriteRaw(CircuitFile& file, const char* bytes, size_t length) {
    // An earlier error stays as it is, and nothing more is written after it.
    if (!length || file.error) return;
    if (!file.stream) {
        file.error = kResultCannotAccess;
        return;
    }
    // Cleared first so that a value left by some older call is not reported as the cause of this
    // write. A short write that sets no errno is reported as EIO.
    errno = 0;
    if (fwrite(bytes, 1, length, file.stream) != length) file.error = ErrnoToResult(errno ? errno : EIO);
}

// Bytes left to read from the current position.
long cfp_BytesLeft(CircuitFile& file) {
    // A circuit comes either from memory or from a stream. For a stream the size is measured by
    // seeking to the end and back to `here`, so the next read continues where it was. A failed
    // ftell or seek to the end counts as no bytes left, which makes cfp_ReadRaw refuse a text of
    // non-zero length.
    if (file.buffer) return file.bufferLength - file.readPosition;
    if (!file.stream) return 0;
    long here = ftell(file.stream);
    if (here < 0 || fseek(file.stream, 0, SEEK_END) != 0) return 0;
    long end = ftell(file.stream);
    fseek(file.stream, here, SEEK_SET);
    return end > here ? end - here : 0;
}

// Reads `length` raw bytes into a heap text; 15009 when the data ends first.
int cfp_ReadRaw(CircuitFile& file, long length, char** out) {
    *out = nullptr;
    // Checked before allocating, so that a wrong length in the file ends as a format error and not
    // as a huge allocation.
    if (length > cfp_BytesLeft(file)) return kResultBadFormat;
    char* text = static_cast<char*>(MemAlloc(size_t(length) + 1));
    if (!text) return kResultNoMemory;
    if (file.buffer) {
        memcpy(text, file.buffer + file.readPosition, size_t(length));
        // The position is moved by hand because memcpy does not do it; the next line read must
        // start behind the text.
        file.readPosition += length;
    } else if (fread(text, 1, size_t(length), file.stream) != size_t(length)) {
        // On a short read the block is released here and `*out` stays null, so the caller has
        // nothing to free.
        MemFree(text);
        return kResultBadFormat;
    }
    // The extra byte allocated above holds this terminator; the length in the file does not count
    // it.
    text[length] = 0;
    *out = text;
    return kOk;
}

// Skips what is left of the current line, its line end included.
void cfp_SkipLineRest(CircuitFile& file) {
    // For a text written by this program the rest of the line is the "\r\n" put after the raw
    // bytes. Reaching the end of the data without a line end is no error.
    if (file.buffer) {
        while (file.readPosition < file.bufferLength) {
            char c = file.buffer[file.readPosition++];
            if (c == '\n') return;
        }
        return;
    }
    if (!file.stream) return;
    int c;
    while ((c = getc(file.stream)) != EOF && c != '\n') {}
}

// The number of pages a file of this version stores: before 8.00 the last
// page is the single text page and is not written as a Page section.
int cfp_WrittenPageCount(const CircuitFile& file) {
    int count = file.document->PageCount();
    // A circuit of three pages written as 7.00 stores pages 0 and 1; page 2 is the text page and
    // goes into the Text Area section.
    if (file.version <= kCirVersion700 && count > 0) --count;
    return count;
}

// The text is lent, not handed over: it belongs to the page record or the editor, or is a literal,
// so callers must not free it. A missing page gives an empty text of length 0.
const char* cfp_PageText(CCirDoc* document, int index, long* length) {
    PageRecord* page = document->Page(index);
    *length = 0;
    if (!page) return "";
    // A circuit read hidden keeps its texts in the records even where an
    // (empty) editor was made for the page; the record's text is the page's.
    if (page->editor && !page->storedText) {
        const char* text = TextEditor().GetTextBuffer(page->editor);
        *length = TextEditor().GetTextLength(page->editor);
        return text ? text : "";
    }
    if (page->storedText) {
        *length = long(strlen(page->storedText));
        return page->storedText;
    }
    return "";
}

// Gives a page the text read for it: its editor when it has one (and the
// open is not hidden), else the page record keeps it.
void cfp_StorePageText(CircuitFile& file, int index, char* text) {
    // Takes ownership of `text` on every path: it is freed when the page does not exist, freed
    // after the editor has been given it, or kept by the page record. Callers must not use the
    // pointer afterwards.
    PageRecord* page = file.document->Page(index);
    if (!page) {
        MemFree(text);
        return;
    }
    if (!file.Hidden() && page->editor) {
        TextEditor().SetText(page->editor, text ? text : "");
        MemFree(text);
        // A stored text left here would win over the editor, since cfp_PageText prefers the
        // record's text, and later edits would be lost on saving.
        FreeString(&page->storedText);
        return;
    }
    // The old text is released before its pointer is overwritten, so a second text for the same
    // page replaces the first without a leak.
    FreeString(&page->storedText);
    page->storedText = text;  // null clears it
    if (file.Hidden()) file.document->storedTexts = 1;
}

// Turns a page into a text or info page. A page that already has an editor keeps it, so a repeated
// Type key does not make a second one. The editor object is made for hidden opens too, but
// CreatePageEditor is called just for visible ones.
void cfp_MakeTextPage(CircuitFile& file, int index, int kind) {
    PageRecord* page = file.document->Page(index);
    if (!page) return;
    page->kind = kind;
    // This is a default that the file can override: the writer puts Print after Type, so a Print
    // key read later sets the flag again.
    if (kind == kPageInfo) page->print = 0;
    if (!page->editor) page->editor = TextEditor().Create();
    if (!file.Hidden() && page->editor) file.document->CreatePageEditor(index);
}

// Placements stored on another screen, or by a version before 8.00, would
// put the circuit window in the wrong place: they are dropped (not written).
void cfp_DropStalePlacements(CircuitFile& file) {
    if (!file.screenChanged && file.AtLeast(kCirVersion800)) return;
    // A length of zero marks a placement as absent; the other members may keep what was read.
    file.document->fileSettings.windowPlacement.length = 0;
    file.document->analysisPlacement.length = 0;
    file.document->probePlacement.length = 0;
}

}  // namespace

void MakeTextPageForRead(CircuitFile& file, int index, int kind) { cfp_MakeTextPage(file, index, kind); }
// Ownership of `text` passes to this call. It must come from MemAlloc, as it may be released with
// MemFree.
void StoreTextPageForRead(CircuitFile& file, int index, char* text) { cfp_StorePageText(file, index, text); }
const char* TextOfPage(CCirDoc* document, int index, long* length) { return cfp_PageText(document, index, length); }

// ---- zoom ----------------------------------------------------------------------------

double SnapZoomValue(double value) {
    // The zooms a circuit may have. Files carry them as rounded decimals, so the exact fraction
    // from this table is returned in place of the number read.
    static const double allowed[] = {8.0, 4.0, 8.0 / 3.0, 2.0, 4.0 / 3.0, 1.0, 2.0 / 3.0, 0.5, 0.25};
    // The bound keeps value * 100 within 1e8, which fits a 32-bit long; converting a NaN, an
    // infinity or a larger number to long would be undefined.
    if (!std::isfinite(value) || std::fabs(value) > 1e6) return 1.0;
    // Comparing whole percents, cut and not rounded, absorbs the rounding in the file: 2.66667
    // gives 266, as does 8/3, so 8/3 is returned. A zoom of 3.0 gives 300, matches no entry and
    // becomes 1.0.
    long own = long(value * 100.0);
    for (double a : allowed)
        if (long(a * 100.0) == own) return a;
    return 1.0;
}

// ---- Circuit ---------------------------------------------------------------------------

int SerializeCircuitSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    // Without a document there is nothing to write, but a section being read must still be
    // consumed up to the next header.
    if (!d) return file.IsWriting() ? 0 : cfp_SkipLines(file);
    bool reading = file.IsReading();
    CircuitFontBlock& f = d->fonts;
    TitleBlockSettings& tb = d->titleBlock;
    static const char* const fieldKeys[5] = {"TitleBlock Field_1", "TitleBlock Field_2", "TitleBlock Field_3",
                                             "TitleBlock Field_4", "TitleBlock Field_5"};
    static const char* const digitalKeys[6] = {"Digital 0 Color", "Digital R Color", "Digital F Color",
                                               "Digital 1 Color", "Digital X Color", "Digital Z Color"};
    bool v8 = file.AtLeast(kCirVersion800);
    bool v7 = file.AtLeast(kCirVersion700);
    if (!v8) {
        // The font of older files carries the default object colour.
        file.defaultObjectFont = d->defaultObject.font;
        file.defaultObjectFont.color = d->defaultObject.style.color;
    }
    // The order of the rows is the order of the keys in a written file. Rows point straight into
    // the document, so reading changes it in place, and a key the file lacks leaves its field as
    // it was.
    std::vector<PropertyEntry> rows;
    cfp_Row(rows, "Window Placement", &d->fileSettings.windowPlacement, kPropPlacement);
    if (v8) {
        // On reading, "Object Default" is accepted as a second name for the default style; on
        // writing, just "Default Object" is used.
        if (reading) cfp_Row(rows, "Object Default", &d->defaultObject.style, kPropGraphicAttr);
        cfp_Row(rows, "Default Object", &d->defaultObject.style, kPropGraphicAttr);
        cfp_Row(rows, "Default Object Font", &d->defaultObject.font, kPropFont);
        cfp_Row(rows, "Default Object Apply Border To Text", &d->defaultObject.applyBorderToText, kPropYesNo);
        cfp_Row(rows, "Default Object Apply Fill To Text", &d->defaultObject.applyFillToText, kPropYesNo);
    } else {
        // The same key holds a font in older files, so the row points at the scratch font prepared
        // above and not at the style.
        cfp_Row(rows, "Object Default", &file.defaultObjectFont, kPropFont);
    }
    cfp_Row(rows, "WinBackGround Color", &d->backgroundStyle.color, kPropColor8);
    cfp_Row(rows, "Select Color", &d->selectStyle.color, kPropColor8);
    cfp_Row(rows, "Select Box Color", &d->selectBoxStyle.color, kPropColor8);
    cfp_Row(rows, "Grid Text Color", &f.gridText, kPropFont);
    cfp_Row(rows, "Component Color", &f.component.color, kPropColor8);
    cfp_Row(rows, "Attribute Text", &f.attributeText, kPropFont);
    cfp_Row(rows, "Wire Color", &f.wire.color, kPropColor8);
    if (v7)
        cfp_Row(rows, "Pin Connection", &f.pinConnection, kPropFont);
    else
        cfp_Row(rows, "Pin Color", &f.pinConnection.color, kPropColor8);
    cfp_Row(rows, "Node Number", &f.nodeNumber, kPropFont);
    cfp_Row(rows, "Node Voltage Color", &f.nodeVoltage.color, kPropColor8);
    if (v8) {
        cfp_Row(rows, "Dynamic AC Voltage Color", &f.dynamicAcVoltage.color, kPropColor8);
        cfp_Row(rows, "Text Banner Text", &f.textBanner, kPropFont);
        cfp_Row(rows, "Title Block Background", &f.titleBlockBackground.color, kPropColor8);
    }
    cfp_Row(rows, "Current", &f.current, kPropFont);
    cfp_Row(rows, "Power/Condition", &f.powerCondition, kPropFont);
    cfp_Row(rows, "Digital Path Color", &f.digitalPath.color, kPropColor8);
    cfp_Row(rows, "Title Block", &f.titleBlock, kPropFont);
    for (int i = 0; i < 6; ++i) cfp_Row(rows, digitalKeys[i], &f.digitalState[i].color, kPropColor8);
    cfp_Row(rows, "Window Placement in Analysis", &d->analysisPlacement, kPropPlacement);
    cfp_Row(rows, "Window Placement in Probe", &d->probePlacement, kPropPlacement);
    if (v8) cfp_Row(rows, "SpiceType", &d->dialect, kPropDialect);
    if (v7) cfp_Row(rows, "Block Select Color", &f.blockSelect.color, kPropColor8);
    for (int i = 0; i < 5; ++i) cfp_Row(rows, fieldKeys[i], &tb.fields[i], kPropString);
    cfp_Row(rows, "TitleBlock One Title", &tb.oneTitle, kPropTrueFalse);
    if (v7) {
        cfp_Row(rows, "Title_Block_Border", &tb.border, kPropTrueFalse);
        cfp_Row(rows, "Title_Block", &tb.show, kPropTrueFalse);
    }
    // A 7.00 file may carry the pin colour alone under the older key. It fills the same colour
    // field as the "Pin Connection" font, so whichever key comes later in the file decides the
    // colour.
    if (reading && v7 && !v8) cfp_Row(rows, "Pin Color", &f.pinConnection.color, kPropColor8);
    int code = cfp_Serialize(file, "Circuit", rows);
    // Takes the scratch font back into the document and splits the colour off into the style. This
    // has to follow the read. If the section had no "Object Default" key, the scratch font still
    // holds the document's own values and nothing changes.
    if (reading && !v8) {
        d->defaultObject.font = file.defaultObjectFont;
        d->defaultObject.style.color = file.defaultObjectFont.color;
    }
    // Has to come after the rows are read, since they are what fills the placements.
    if (reading) cfp_DropStalePlacements(file);
    return code;
}

// ---- FontAndColor and Window Placement (files before 6.00) ---------------------------------

int SerializeFontAndColorSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (!d) return file.IsWriting() ? 0 : cfp_SkipLines(file);
    CircuitFontBlock& f = d->fonts;
    bool reading = file.IsReading();
    // Stands in for the default object on writing. It is a local, which is enough because the rows
    // are used up before the function returns.
    FontSpec defaultFont;
    defaultFont.SetDefault();
    int32_t scaleColor = 1;  // always written On, ignored when read
    std::vector<PropertyEntry> rows;
    cfp_Row(rows, "Circuit Background", &d->backgroundStyle.color, kPropColor8);
    cfp_Row(rows, "Grid Text", &f.gridText, kPropFont);
    // The two directions differ in type under one key: reading parses the value into the default
    // object's style, while writing puts out a plain default font and not the document's own
    // style.
    if (reading)
        cfp_Row(rows, "Circuit Object", &d->defaultObject.style, kPropGraphicAttr);
    else
        cfp_Row(rows, "Circuit Object", &defaultFont, kPropFont);
    cfp_Row(rows, "Component", &f.component.color, kPropColor8);
    cfp_Row(rows, "Attribute Text", &f.attributeText, kPropFont);
    cfp_Row(rows, "Wire", &f.wire.color, kPropColor8);
    cfp_Row(rows, "Select", &d->selectStyle.color, kPropColor8);
    cfp_Row(rows, "Pin", &f.pinConnection.color, kPropColor8);
    cfp_Row(rows, "Box Region", &d->selectBoxStyle.color, kPropColor8);
    cfp_Row(rows, "Node Number", &f.nodeNumber, kPropFont);
    cfp_Row(rows, "Node Voltage", &f.nodeVoltage.color, kPropColor8);
    cfp_Row(rows, "Digital Path", &f.digitalPath.color, kPropColor8);
    cfp_Row(rows, "Title Block", &f.titleBlock, kPropFont);
    // Only the circuit window's rows are this section's: the analysis rows of
    // these old files are skipped on reading like any unknown key.
    cfp_Row(rows, "ScaleColor", &scaleColor, kPropOnOff);
    return cfp_Serialize(file, "FontAndColor", rows);
}

// These are the same three placements that the Circuit section holds under longer names.
int SerializeWindowPlacementSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (!d) return file.IsWriting() ? 0 : cfp_SkipLines(file);
    std::vector<PropertyEntry> rows;
    cfp_Row(rows, "Circuit", &d->fileSettings.windowPlacement, kPropPlacement);
    cfp_Row(rows, "CircuitA", &d->analysisPlacement, kPropPlacement);
    cfp_Row(rows, "ProbeC", &d->probePlacement, kPropPlacement);
    int code = cfp_Serialize(file, "Window Placement", rows);
    // For a file below 8.00 this clears what the rows have just read, so the section is consumed
    // but its positions are not used.
    if (file.IsReading()) cfp_DropStalePlacements(file);
    return code;
}

// ---- Page ----------------------------------------------------------------------------------

int SerializePageSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (!d) return file.IsWriting() ? 0 : cfp_SkipLines(file);
    bool v8 = file.AtLeast(kCirVersion800);
    int kinds = v8 ? 4 : 3;
    char key[48];
    if (file.IsWriting()) {
        int count = cfp_WrittenPageCount(file);
        for (int i = 0; i < count; ++i) {
            PageRecord* p = d->Page(i);
            // Pages of other kinds are left out for older versions, yet Index still gives the
            // page's number in the document, so the stored numbers may have gaps.
            if (!v8 && p->kind != kPageSchematic) continue;
            file.WriteSectionHeader("Page");
            // Index goes first because the reader applies the keys that follow to the page it
            // names.
            file.WriteIntKey("Index", i);
            if (v8) {
                // A schematic page gets no Type key; the absence of the key is what marks it.
                if (p->kind == kPageText) file.WriteKey("Type", "Text");
                if (p->kind == kPageInfo) file.WriteKey("Type", "Info");
                file.WriteBoolKey("Print", p->print != 0);
            }
            file.WriteKey("Name", p->name ? p->name : "");
            for (int k = 0; k < kinds; ++k) {
                FormatBounded(key, sizeof key, "%s.PrintPreview", cfp_KindLetters[k]);
                WriteRangeKey(file, key, p->printPreview[k], p->printRange[k]);
            }
            for (int n = 0; n < kMaxPanes; ++n) {
                // Panes scrolled to 0,0 are left out to keep the file short.
                if (p->scrollX[n] || p->scrollY[n]) {
                    FormatBounded(key, sizeof key, "SB %d", n);
                    cfp_WriteTwoInts(file, key, p->scrollX[n], p->scrollY[n]);
                }
                if (file.AtLeast(kCirVersion700)) {
                    FormatBounded(key, sizeof key, "Scale %d", n);
                    file.WriteDoubleKey(key, p->scale[n]);
                }
            }
            cfp_WriteTwoInts(file, "Grid", p->grid[0], p->grid[1]);
        }
        return file.error;
    }
    // At least one page is needed so that keys standing before any Index have a page to go to;
    // they are applied to the last page the document has.
    if (d->PageCount() < 1 && d->SetPageCount(1)) return kResultNoMemory;
    int index = d->PageCount() - 1;
    char* k = nullptr;
    char* value = nullptr;
    while (cfp_NextKey(file, k, value)) {
        if (!strcmp(k, "INDEX")) {
            // A value that is no number reads as 0 and a negative one is raised to 0, so both mean
            // the first page.
            long n = strtol(value, nullptr, 10);
            if (n < 0) n = 0;
            // A page index no file of ours can hold is not a reason to allocate.
            if (n >= kMaxPageCount) return kResultBadFormat;
            // The document grows to hold the index: Index 4 in a circuit of two pages makes five,
            // with pages 2 and 3 left for later sections to fill.
            if (n >= d->PageCount() && d->SetPageCount(int(n) + 1)) return kResultNoMemory;
            index = int(n);
            continue;
        }
        // Looked up again for each key, because an Index key may have chosen another page or grown
        // the list since the last one.
        PageRecord* p = d->Page(index);
        if (!p) continue;
        if (!strcmp(k, "NAME")) {
            SetString(&p->name, value);
        } else if (!strcmp(k, "TYPE")) {
            // A type that is neither of these leaves the page's kind unchanged.
            if (!strcasecmp(value, "Text"))
                cfp_MakeTextPage(file, index, kPageText);
            else if (!strcasecmp(value, "Info"))
                cfp_MakeTextPage(file, index, kPageInfo);
        } else if (!strcmp(k, "PRINT")) {
            p->print = IsTrueText(value) ? 1 : 0;
        } else if (strlen(k) == 4 && !strncmp(k, "SB ", 3) && k[3] >= '0' && k[3] <= '3') {
            // The key is exactly "SB " and one digit, so k[3] is the pane: "SB 2" sets pane 2. The
            // zeros are the starting values the parser works on.
            int32_t two[2] = {0, 0};
            ParseTwoInts(value, two);
            p->scrollX[k[3] - '0'] = two[0];
            p->scrollY[k[3] - '0'] = two[1];
        } else if (strlen(k) == 7 && !strncmp(k, "SCALE ", 6) && k[6] >= '0' && k[6] <= '3') {
            // Snapped like the circuit's own zoom, so a pane cannot end up with a scale outside
            // the table.
            double zoom = SnapZoomValue(strtod(value, nullptr));
            p->scale[k[6] - '0'] = zoom;
            // A file without the circuit's own zoom takes its panes' one;
            // the zoom it names stays whichever section comes first.
            if (!file.zoomRead) d->fonts.zoom = zoom;
        } else if (!strcmp(k, "GRID")) {
            ParseTwoInts(value, p->grid);
        } else if (const char* dot = strchr(k, '.')) {
            for (int a = 0; a < 4; ++a) {
                // The length is compared as well as the letters, since "D" is also the beginning
                // of "DIST". For "DIST.PRINTPREVIEW" the dot is at offset 4, so the one-letter
                // entry "D" is passed over and "DIST" matches.
                size_t len = strlen(cfp_KindLetters[a]);
                if (size_t(dot - k) != len || strncmp(k, cfp_KindLetters[a], len)) continue;
                // The name is rebuilt in capitals because the key was upper-cased on reading,
                // unlike the mixed case used for writing.
                FormatBounded(key, sizeof key, "%s.PRINTPREVIEW", cfp_KindLetters[a]);
                if (!strcmp(k, key)) ParseRangeSpec(value, &p->printPreview[a], p->printRange[a]);
            }
        }
    }
    return file.error;
}

// ---- Text Area -----------------------------------------------------------------------------

int SerializeTextAreaSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (!d) return file.IsWriting() ? 0 : cfp_SkipLines(file);
    bool v8 = file.AtLeast(kCirVersion800);
    if (file.IsWriting()) {
        for (int j = 0; j < d->PageCount(); ++j) {
            // From 8.00 each text page gets a section of its own, tied to its page by the Page
            // key. Older versions have room for one text, so the loop ends after the first text
            // page.
            if (d->PageKind(j) != kPageText) continue;
            file.WriteSectionHeader("Text Area");
            if (v8) file.WriteIntKey("Page", j);
            WriteFontKey(file, "Font", d->textPageFont);
            WriteColorKey(file, "Comment Color", d->textCommentColor.color);
            WriteColorKey(file, "Background Color", d->textBackgroundColor.color);
            long length = 0;
            const char* text = cfp_PageText(d, j, &length);
            if (length < 0) length = 0;
            // Len has to be the last key: the raw text starts right behind its line, and the
            // reader counts exactly this many bytes from there.
            file.WriteIntKey("Len", int(length));
            // Written raw because any line-end translation would change the number of bytes and
            // make Len wrong.
            cfp_WriteRaw(file, text, size_t(length));
            // Ends the text's last line, so the next section header starts on a line of its own.
            // These two bytes are not counted in Len.
            cfp_WriteRaw(file, "\r\n", 2);
            if (!v8) break;
        }
        return file.error;
    }
    // Chooses the target for sections without a Page key: the page named "Text", else the first
    // text page, else a new one. The kind is tested as well as the name, because a schematic page
    // may also be called "Text".
    int page = d->FindPageByName("Text");
    if (page < 0 || d->PageKind(page) != kPageText) page = d->GetFirstTextPage();
    if (page < 0) {
        page = d->AppendPage(kPageText, "Text");
        if (page < 0) return kResultNoMemory;
        cfp_MakeTextPage(file, page, kPageText);
    }
    bool lengthSeen = false;
    std::string line;
    char* k = nullptr;
    char* value = nullptr;
    while (cfp_NextKey(file, k, value, &line)) {
        if (lengthSeen) {
            // Anything after the text is not ours; say so once per file.
            if (!file.Silent()) file.WarnExtraData(line.c_str());
            continue;
        }
        if (!strcmp(k, "PAGE")) {
            // With any other number the target becomes -1; the text is then still read, to get
            // past it in the file, but it is freed and not stored.
            long n = strtol(value, nullptr, 10);
            // Only a text page made by a Page section can take the text.
            page = (n >= 0 && n < d->PageCount() && d->PageKind(int(n)) == kPageText) ? int(n) : -1;
        } else if (!strcmp(k, "FONT")) {
            FontSpec font = d->textPageFont;
            ParseFontSpec(value, &font, true);
            d->textPageFont = font;
            // The target may be -1 here, so the record is tested before use. The font is kept in
            // the document in any case and applied at once if the page's editor already has a
            // window.
            PageRecord* p = d->Page(page);
            if (!file.Hidden() && p && p->editor && TextEditor().HasWindow(p->editor)) d->ApplyTextFont(&font, 0);
        } else if (!strcmp(k, "COMMENT COLOR")) {
            d->textCommentColor.color = uint8_t(ParseColorValue(value));
        } else if (!strcmp(k, "BACKGROUND COLOR")) {
            d->textBackgroundColor.color = uint8_t(ParseColorValue(value));
        } else if (!strcmp(k, "LEN")) {
            lengthSeen = true;
            long length = strtol(value, nullptr, 10);
            char* text = nullptr;
            // A length of zero, or a value that is no number, leaves `text` null, and storing null
            // empties the page.
            if (length > 0) {
                // `text` is still null when this fails, so there is nothing to free before
                // returning. The path is set as the pending text just for data that ended early,
                // not for lack of memory.
                if (int code = cfp_ReadRaw(file, length, &text)) {
                    if (code == kResultBadFormat && file.path) SetPendingText(file.path);
                    return code;
                }
                // Without this the line end after the text would be read as a line of its own and
                // taken for extra data.
                cfp_SkipLineRest(file);
            }
            if (page >= 0)
                cfp_StorePageText(file, page, text);
            else
                MemFree(text);
        }
    }
    return file.error;
}

// ---- Schematic and Tools ---------------------------------------------------------------------

int SerializeSchematicSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (!d) return file.IsWriting() ? 0 : cfp_SkipLines(file);
    char key[32];
    if (file.IsWriting()) {
        file.WriteSectionHeader("Schematic");
        int written = cfp_WrittenPageCount(file);
        for (int n = 0; n < kMaxPanes; ++n) {
            FormatBounded(key, sizeof key, "Page %d", n);
            int page = d->paneCurrentPage[n];
            // A pane may show a page that this version does not store. With three pages saved as
            // 7.00, two are written, so a pane on page 2 is stored as being on page 0.
            file.WriteIntKey(key, page >= 0 && page < written ? page : 0);
            if (d->paneFirstTab[n] > 0) {
                FormatBounded(key, sizeof key, "FirstTab %d", n);
                file.WriteIntKey(key, d->paneFirstTab[n]);
            }
            if (d->paneTabSize[n] > 0) {
                FormatBounded(key, sizeof key, "TabSize %d", n);
                file.WriteIntKey(key, d->paneTabSize[n]);
            }
        }
        file.WriteIntKey("Splitter.xs", d->splitterX);
        file.WriteIntKey("Splitter.ys", d->splitterY);
        // The reader below has no branch for this key, so the value is not kept when a circuit is
        // loaded.
        file.WriteIntKey("TextQuad", 4099);
        double zoom = d->fonts.zoom;
        // For this version the fractional zooms are replaced by the next smaller entry of the
        // table: 8/3 (266) becomes 2.0, 4/3 (133) becomes 1.0 and 2/3 (66) becomes 0.5. Just the
        // local copy changes; the open circuit keeps its zoom.
        if (file.version == kCirVersion520) {
            long z = long(zoom * 100.0);
            if (z == 266)
                zoom = 2.0;
            else if (z == 133)
                zoom = 1.0;
            else if (z == 66)
                zoom = 0.5;
        }
        file.WriteDoubleKey("Scale", zoom);
        file.WriteDoubleKey("PrinterScale", d->printerScale);
        int32_t view = d->displayFlags;
        // Before 7.00 the title block's border, its visibility and the grid are bits of View, so
        // they are rebuilt here from the fields that hold them. The reader strips these bits from
        // displayFlags, so the flags cannot be used as their source.
        if (!file.AtLeast(kCirVersion700)) {
            view &= ~(0x040 | 0x080 | 0x400);
            if (d->titleBlock.border) view |= 0x040;
            if (d->titleBlock.show) view |= 0x080;
            if (d->gridType != kGridNone) view |= 0x400;
        }
        // Bit 0x002 is cleared and 0x100 set in each file written, whatever displayFlags holds.
        // The reader clears 0x002 too.
        view = (view & ~0x002) | 0x100;
        file.WriteIntKey("View", view);
        if (file.AtLeast(kCirVersion800)) {
            if (d->gridType != kGridNone) WriteGridStyleKey(file, "GridType", d->gridType);
            file.WriteIntKey("GridUser", d->userGrid);
        }
        if (file.AtLeast(kCirVersion600)) {
            // The owner must be set before the call: SerializeToolsSection writes nothing unless
            // it points at this document's settings.
            file.toolOwner = &d->fileSettings;
            SerializeToolsSection(file);
        }
        return file.error;
    }
    // The circuit window's tool bar follows this section.
    file.toolOwner = &d->fileSettings;
    // Drops any target left by an earlier section, so the tool bar lines that follow cannot be
    // stored for another window.
    file.windowToolLines = nullptr;
    char* k = nullptr;
    char* value = nullptr;
    while (cfp_NextKey(file, k, value)) {
        // Parsed once for the whole-number keys. Branches that need a fraction or a word go back
        // to `value`.
        long number = strtol(value, nullptr, 10);
        int pane = -1;
        if (!strncmp(k, "PAGE ", 5) || !strncmp(k, "FIRSTTAB ", 9) || !strncmp(k, "TABSIZE ", 8)) {
            // Each of the three prefixes contains a space, so strchr cannot return null here.
            const char* digit = strchr(k, ' ') + 1;
            // Exactly one digit from 0 to 3 is taken; "PAGE 12" or "PAGE 7" leaves `pane` at -1
            // and the key is ignored.
            if (digit[0] >= '0' && digit[0] <= '3' && !digit[1]) pane = digit[0] - '0';
            if (pane < 0) continue;
            int32_t v = int32_t(number);
            // The prefix test above has left three possible keys, and their first letters P, F and
            // T tell them apart.
            if (k[0] == 'P')
                d->paneCurrentPage[pane] = v;
            else if (k[0] == 'F')
                d->paneFirstTab[pane] = v;
            else
                d->paneTabSize[pane] = v;
        } else if (!strcmp(k, "SPLITTER.XS")) {
            d->splitterX = int32_t(number);
        } else if (!strcmp(k, "SPLITTER.YS")) {
            d->splitterY = int32_t(number);
        } else if (!strcmp(k, "SCALE")) {
            d->fonts.zoom = SnapZoomValue(strtod(value, nullptr));
            // From here on the Scale keys of Page sections set their panes alone and no longer
            // touch the circuit's zoom.
            file.zoomRead = true;
        } else if (!strcmp(k, "PRINTERSCALE")) {
            d->printerScale = strtod(value, nullptr);
        } else if (!strcmp(k, "VIEW")) {
            int32_t view = int32_t(number) & ~0x002;
            // Later versions keep border and title block under keys of their own in the Circuit
            // section, so View must not overwrite them.
            if (!file.AtLeast(kCirVersion700)) {
                d->titleBlock.border = (view & 0x040) ? 1 : 0;
                d->titleBlock.show = (view & 0x080) ? 1 : 0;
            }
            // The bit says just that there is a grid, not which style, so a set bit gives
            // "Normal". A clear bit leaves gridType as it is.
            if (!file.AtLeast(kCirVersion800) && (view & 0x400)) d->gridType = ParseGridStyle("Normal");
            // The three bits are removed because the fields above hold that state; keeping both
            // would let them disagree.
            d->displayFlags = view & ~(0x040 | 0x080 | 0x400);
        } else if (!strcmp(k, "GRIDTYPE")) {
            d->gridType = ParseGridStyle(value);
        } else if (!strcmp(k, "GRIDUSER")) {
            // Held between 1 and 500: a stored 0 becomes 1 and 900 becomes 500.
            d->userGrid = int32_t(number < 1 ? 1 : number > 500 ? 500 : number);
        }
    }
    return file.error;
}

namespace {

// Whether the bar still shows what its file said (or, for a file without
// choices, what its kind's default bar shows).
bool cfp_ToolBarAsRead(const CCirDoc& d) {
    const CToolBar2& bar = d.localToolBar;
    const CircuitFileSettings& kept = d.fileSettings;
    // Points at the buttons as they were after the read, or at the default list below. `defaults`
    // is declared outside the `if` so that the pointer is still valid in the loop.
    const std::vector<ButtonEntry>* base = &kept.toolButtonsAsRead;
    int32_t baseTop = kept.toolTopAsRead;
    DefaultButtonList defaults;
    if (!kept.toolBarRead) {
        defaults = DefaultToolBars().List(d.Kind(), CurrentScreenWidthMask());
        base = &defaults.entries;
        baseTop = defaults.top;
    }
    // The sizes are compared first, which is what makes indexing both lists by `i` valid below.
    // Flags are compared as zero or non-zero, so 1 and 2 count as equal.
    if ((bar.top != 0) != (baseTop != 0) || bar.buttons.size() != base->size()) return false;
    // Buttons are compared place by place, so the same buttons in another order count as a changed
    // bar.
    for (size_t i = 0; i < base->size(); ++i)
        if (bar.buttons[i].command != (*base)[i].command || (bar.buttons[i].shown != 0) != ((*base)[i].shown != 0))
            return false;
    return true;
}

// Applies one "Name=Value" choice to `bar` and gives the line as it is kept:
// the button name in the case it was read, the value as "Top"/"Left" or
// "Yes"/"No". A name the table does not know, or a button the bar does not
// hold, changes nothing.
std::string cfp_ToolLine(std::string key, const char* value, CToolBar2* bar) {
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (!strcasecmp(key.c_str(), "POS")) {
        // Any value other than "Top", in any case, means left. A line "pos=TOP" is kept as
        // "Pos=Top".
        const bool top = !strcasecmp(value, "Top");
        if (bar) bar->top = top ? 1 : 0;
        return std::string("Pos=") + (top ? "Top" : "Left");
    }
    const bool shown = IsYesText(value);
    // Without a bar no lookup is made and the line is just normalised; this is how the choices of
    // an analysis window are kept until it opens.
    const int row = bar ? FindCommandButtonRowByName(key.c_str()) : -1;
    if (row >= 0) {
        const int32_t command = CommandButtonRowAt(row).command;
        // The name leads to a command number, and the button is found by that number; the first
        // button with it is changed.
        for (ButtonEntry& e : bar->buttons)
            if (e.command == command) {
                e.shown = shown ? 1 : 0;
                break;
            }
    }
    return key + "=" + (shown ? "Yes" : "No");
}

// Reads the rest of the section and returns its lines joined by '\n', with none after the last,
// the form that ApplyToolLines takes apart again. With a bar given, each line is applied to it as
// it is read.
std::string cfp_ReadToolLines(CircuitFile& file, CToolBar2* bar) {
    std::string kept;
    std::string raw;
    char* k = nullptr;
    char* value = nullptr;
    while (cfp_NextKey(file, k, value, &raw)) {
        if (!kept.empty()) kept += '\n';
        // The name is cut from the raw line because `k` is already in capitals and the kept text
        // should show the file's own spelling.
        kept += cfp_ToolLine(raw.substr(0, raw.find('=')), value, bar);
    }
    return kept;
}

}  // namespace

// Applies kept lines to a bar built later than the read. Lines without '=' are skipped, and
// buttons not named in the lines keep the state they have.
void ApplyToolLines(CToolBar2& bar, const std::string& lines) {
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        // The last line has no '\n' behind it, so it runs to the end of the text.
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        const size_t eq = line.find('=');
        // `line` is a copy of its own, so the text behind '=' ends with this line and not with the
        // whole list. The returned form is not needed here.
        if (eq != std::string::npos) cfp_ToolLine(line.substr(0, eq), line.c_str() + eq + 1, &bar);
        start = end + 1;
    }
}

// Gives a bar's state as text in the same form as kept lines, so two states can be compared as
// strings. It starts with "Pos=" and is therefore never empty, which KeptToolChoices::Give relies
// on.
std::string ToolLinesOf(const CToolBar2& bar) {
    std::string lines = std::string("Pos=") + (bar.top ? "Top" : "Left");
    for (const ButtonEntry& e : bar.buttons) {
        // Entries without a command or a table row have no name to store, so they are left out, as
        // in the Tools writer.
        if (e.command == 0 || e.row < 0) continue;
        lines += std::string("\n") + CommandButtonRowAt(e.row).name + (e.shown ? "=Yes" : "=No");
    }
    return lines;
}

// Call this before Give: it builds the bar if needed, applies the kept choices and remembers the
// result in shown_. The snapshot is taken after applying, so the choices just restored do not
// count as a change by the user.
bool KeptToolChoices::Take(CDoc& doc, const std::string& kept) {
    if (doc.localToolBar.buttons.empty()) doc.BuildLocalToolBar(CurrentScreenWidthMask());
    if (!kept.empty()) ApplyToolLines(doc.localToolBar, kept);
    shown_ = ToolLinesOf(doc.localToolBar);
    return !kept.empty();
}

bool KeptToolChoices::Give(const CToolBar2& bar, std::string& kept) {
    // An empty snapshot means Take has not run, so there is nothing to compare with and `kept`
    // stays as it is.
    if (shown_.empty()) return false;
    std::string now = ToolLinesOf(bar);
    // An unchanged bar leaves the kept lines exactly as they were read, even if they name buttons
    // this bar does not hold.
    if (now == shown_) return false;
    kept = now;
    // Moved after `now` has been copied into `kept`. The new snapshot makes a second call with the
    // same bar return false.
    shown_ = std::move(now);
    return true;
}

// Works on whichever bar toolOwner names, so the section before this one must have set it; a Tools
// section does not say itself whose bar it describes.
int SerializeToolsSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    // Only the circuit window's own bar is served here; other owners'
    // sections are skipped.
    bool circuitOwner = d && file.toolOwner == &d->fileSettings;
    if (file.IsWriting()) {
        if (!circuitOwner) return file.error;
        const CToolBar2& bar = d->localToolBar;
        // A bar that shows what the file said is written as it was read, so
        // an untouched circuit saves byte for byte as it came (a file without
        // choices stays without the section).
        if (bar.buttons.empty() || cfp_ToolBarAsRead(*d)) {
            WriteToolLines(file, d->fileSettings.keptToolLines);
            return file.error;
        }
        file.WriteSectionHeader("Tools");
        file.WriteKey("Pos", bar.top ? "Top" : "Left");
        for (const ButtonEntry& e : bar.buttons) {
            if (e.command == 0 || e.row < 0) continue;
            file.WriteKey(CommandButtonRowAt(e.row).name, e.shown ? "Yes" : "No");
        }
        return file.error;
    }
    if (!circuitOwner) {
        // An analysis window's choices are kept for the window to take when
        // it opens, and written back with its section.
        std::string* target = file.windowToolLines;
        // The target is used once: clearing it before anything else keeps a further Tools section
        // from overwriting these lines, even when this one is skipped.
        file.windowToolLines = nullptr;
        if (!target || (file.loadFlags & kLoadSkipWindows)) return cfp_SkipLines(file);
        *target = cfp_ReadToolLines(file, nullptr);
        return file.error;
    }
    if (file.loadFlags & kLoadSkipWindows) return cfp_SkipLines(file);
    // The choices apply to the kind's default bar of this screen (the one a
    // window built before the read already holds).
    CToolBar2& bar = d->localToolBar;
    if (bar.buttons.empty()) d->BuildLocalToolBar(CurrentScreenWidthMask());
    // This both changes the bar and returns the normalised lines; the snapshots below must be
    // taken afterwards, because cfp_ToolBarAsRead compares the bar with its state after the
    // choices were applied.
    const std::string kept = cfp_ReadToolLines(file, &bar);
    d->fileSettings.keptToolLines = kept;
    // Set even if the section held no lines, so the later comparison uses the snapshot and not the
    // default bar.
    d->fileSettings.toolBarRead = true;
    d->fileSettings.toolButtonsAsRead = bar.buttons;
    d->fileSettings.toolTopAsRead = bar.top;
    // The circuit's bar has been served, so another Tools section must not be taken for it.
    file.toolOwner = nullptr;
    return file.error;
}

// ---- Printer, DSP and TF ----------------------------------------------------------------------

int SerializePrinterSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (file.IsReading() && (!d || (file.loadFlags & kLoadSkipWindows))) return cfp_SkipLines(file);
    // From 8.00 on this section is no longer written, though it is still read if a file has it.
    if (file.IsWriting() && (!d || file.AtLeast(kCirVersion800))) return file.error;
    static const char* const tileKeys[4] = {"T.AutoTile", "A.AutoTile", "D.AutoTile", "DIST.AutoTile"};
    static const char* const borderKeys[4] = {"T.BlackBorder", "A.BlackBorder", "D.BlackBorder", "DIST.BlackBorder"};
    // The fourth kind, DIST, is accepted when reading 8.00 files. Writing happens just for older
    // versions, which have three.
    int kinds = file.IsReading() && file.AtLeast(kCirVersion800) ? 4 : 3;
    std::vector<PropertyEntry> rows;
    for (int k = 0; k < kinds; ++k) {
        cfp_Row(rows, tileKeys[k], &d->fileSettings.printAutoTile[k], kPropYesNo);
        cfp_Row(rows, borderKeys[k], &d->fileSettings.printBlackBorder[k], kPropYesNo);
    }
    return cfp_Serialize(file, "Printer", rows);
}

// Reads and writes the upper limit, lower limit and point count per analysis kind as plain text,
// without checking that they are numbers.
int SerializeDspSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    // The DSP texts are kept with the circuit, not with its analysis
    // document, so they are read whether an analysis window opens or not.
    if (file.IsReading() && (!d || (file.loadFlags & kLoadSkipWindows))) return cfp_SkipLines(file);
    CircuitFileSettings* s = d ? &d->fileSettings : nullptr;
    char key[40];
    if (file.IsWriting()) {
        if (!s || file.AtLeast(kCirVersion800)) return file.error;
        file.WriteSectionHeader("DSP");
        for (int a = 0; a < 2; ++a) {
            FormatBounded(key, sizeof key, "%s.Status", cfp_KindLetters[a]);
            // Status is written as on for both kinds; the reader below does not look at it.
            file.WriteOnOffKey(key, true);
            const std::string* texts[3] = {&s->dspMax[a], &s->dspMin[a], &s->dspPoints[a]};
            static const char* const names[3] = {"Max", "Min", "NPts"};
            for (int t = 0; t < 3; ++t) {
                // An empty text means no value was given, so its key is left out.
                if (texts[t]->empty()) continue;
                FormatBounded(key, sizeof key, "%s.%s", cfp_KindLetters[a], names[t]);
                file.WriteKey(key, texts[t]->c_str());
            }
        }
        return file.error;
    }
    // These are indices into cfp_KindLetters. Kind 2, "D", is in neither list, so its keys are
    // ignored; files from 8.00 on may also carry kind 3, "DIST".
    static const int oldKinds[] = {0, 1};
    static const int newKinds[] = {0, 1, 3};
    const int* kinds = file.AtLeast(kCirVersion800) ? newKinds : oldKinds;
    int kindCount = file.AtLeast(kCirVersion800) ? 3 : 2;
    char* k = nullptr;
    char* value = nullptr;
    while (cfp_NextKey(file, k, value)) {
        for (int i = 0; i < kindCount; ++i) {
            int a = kinds[i];
            // Whole names are compared, built in capitals like the key read: "A.NPTS" matches for
            // a = 1 and sets dspPoints[1].
            FormatBounded(key, sizeof key, "%s.MAX", cfp_KindLetters[a]);
            if (!strcmp(k, key)) s->dspMax[a] = value;
            FormatBounded(key, sizeof key, "%s.MIN", cfp_KindLetters[a]);
            if (!strcmp(k, key)) s->dspMin[a] = value;
            FormatBounded(key, sizeof key, "%s.NPTS", cfp_KindLetters[a]);
            if (!strcmp(k, key)) s->dspPoints[a] = value;
        }
    }
    return file.error;
}

int SerializeTfSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (file.IsReading() && (!d || (file.loadFlags & kLoadSkipWindows))) return cfp_SkipLines(file);
    if (!d) return file.error;
    CircuitFileSettings& s = d->fileSettings;
    if (file.IsWriting()) {
        // Files before 6.00 get no TF section, nor does a circuit without transfer settings.
        if (!file.AtLeast(kCirVersion600) || !s.hasTransfer) return file.error;
        file.WriteSectionHeader("TF");
        // Empty slots are left out, so the outputs close up when read back: a circuit with just
        // its second slot filled returns with that output in the first.
        for (const std::string& output : s.transferOutputs)
            if (!output.empty()) file.WriteKey("Output", output.c_str());
        file.WriteKey("Input Source", s.transferInputSource.c_str());
        file.WriteBoolKey("Place Text", s.transferPlaceText != 0);
        // A -1 in either coordinate means the text has no place yet, and the key is left out.
        if (s.transferTextGrid[0] != -1 && s.transferTextGrid[1] != -1)
            cfp_WriteTwoInts(file, "TextGrid", s.transferTextGrid[0], s.transferTextGrid[1]);
        return file.error;
    }
    // The presence of the section is what counts: even an empty one sets the flag, so it is
    // written again on saving.
    s.hasTransfer = 1;
    int slot = 0;
    char* k = nullptr;
    char* value = nullptr;
    while (cfp_NextKey(file, k, value)) {
        if (!strcmp(k, "OUTPUT")) {
            // Outputs fill the slots in file order; those beyond kTransferOutputSlots are ignored
            // and not treated as an error.
            if (slot < kTransferOutputSlots) s.transferOutputs[slot++] = value;
        } else if (!strcmp(k, "INPUT SOURCE")) {
            // Longer names are cut to kTransferInputSourceMax characters; strnlen stops at the
            // terminator, so shorter ones are taken whole.
            s.transferInputSource.assign(value, strnlen(value, kTransferInputSourceMax));
        } else if (!strcmp(k, "PLACE TEXT")) {
            s.transferPlaceText = IsTrueText(value) ? 1 : 0;
        } else if (!strcmp(k, "TEXTGRID")) {
            ParseTwoInts(value, s.transferTextGrid);
        }
    }
    return file.error;
}

// ---- installation ------------------------------------------------------------------------------

void InstallCircuitPageSections() {
    // Each routine serves both loading and saving and asks the file object which one is under way,
    // so one entry per section is enough. This must run before a circuit is read or written for
    // these sections to be handled here.
    SetCircuitSectionRoutine(kSecCircuit, SerializeCircuitSection);
    SetCircuitSectionRoutine(kSecFontAndColor, SerializeFontAndColorSection);
    SetCircuitSectionRoutine(kSecWindowPlacement, SerializeWindowPlacementSection);
    SetCircuitSectionRoutine(kSecPage, SerializePageSection);
    SetCircuitSectionRoutine(kSecTextArea, SerializeTextAreaSection);
    SetCircuitSectionRoutine(kSecSchematic, SerializeSchematicSection);
    SetCircuitSectionRoutine(kSecTools, SerializeToolsSection);
    SetCircuitSectionRoutine(kSecPrinter, SerializePrinterSection);
    SetCircuitSectionRoutine(kSecDSP, SerializeDspSection);
    SetCircuitSectionRoutine(kSecTF, SerializeTfSection);
}
