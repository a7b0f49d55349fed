/*
 * Reads and writes a circuit file as a series of named sections, each served by one routine that
 * works both ways according to the file's mode. A section with no routine is kept as text on the
 * document and written back under its own header. Reading drops the document's previous pages,
 * kept sections and analysis settings, runs the section table, then brings pages, panes and
 * placements into line with what was loaded. Writing puts out Main first and then follows a fixed
 * order. The routine table is shared by all files, so routines must be installed before the read
 * or write that needs them.
 */
#include "document/circuitfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"

// One section kept as text for an owner that is not built yet.
struct KeptSection {
    // Index into cf_SectionNames. Several records may carry the same number, one for each time the
    // section occurred in the file.
    int32_t section;
    char* text;  // heap string: the key lines, each ended by "\n"
    // The list runs in file order, which both the write and the lookup by index rely on.
    KeptSection* next;
};

namespace {

// clang-format off
const char* const cf_SectionNames[kCircuitSectionCount] = {
    "Main",        "CompDef",          "ShapeDef",        "Comp",        "Attr",
    "Wire",        "Node Offsets",     "Condition Offsets", "Grid Text", "Object",
    "Circuit",     "FontAndColor",     "Window Placement", "Flag",       "Page",
    "Text Area",   "Warning",          "Transient",       "AC",          "DC",
    "Distortion",  "Analysis",         "Monte Carlo Options", "Monte Carlo", "Graph 3D",
    "Performance", "Performance WaveForm", "FFT",         "FFT WaveForm", "Printer",
    "AObject",     "Limits",           "WaveForm",        "Schematic",   "Stepping",
    "Optimize",    "Watch",            "Breakpoint",      "DSP",         "TF",
    "SENS",        "Tools",            "BOM",
};
// clang-format on

CircuitSectionRoutine cf_Routines[kCircuitSectionCount] = {};

// Gives SerializeNodeOffsets, which also wants the document, the one-argument form the routine
// table holds.
int cf_NodeOffsetsRoutine(CircuitFile& file) { return SerializeNodeOffsets(file, file.document); }

// Main and Node Offsets are served here unless someone installs another routine.
CircuitSectionRoutine cf_RoutineFor(int section) {
    // An installed routine wins over the built-in ones, so installing nullptr brings the built-in
    // routine back. A null result tells the callers that the section is handled as kept text.
    if (cf_Routines[section]) return cf_Routines[section];
    if (section == kSecMain) return SerializeMainSection;
    if (section == kSecNodeOffsets) return cf_NodeOffsetsRoutine;
    return nullptr;
}

int cf_Serve(CircuitFile& file, int section) {
    // Set before the routine runs because KeepSectionText, which can itself be installed as a
    // routine, learns its section only from this field.
    file.section = section;
    CircuitSectionRoutine routine = cf_RoutineFor(section);
    return routine ? routine(file) : KeepSectionTextOf(file, section);
}

// One entry serves every table row; the object pointer tells the rows apart. The downcast holds
// because CircuitSectionTable starts the read on a CircuitFile.
int cf_TableEntry(SectionFile& base, void* object) {
    return cf_Serve(static_cast<CircuitFile&>(base), *static_cast<const int*>(object));
}

// The table rows' objects: the section numbers themselves.
const int cf_SectionIds[kCircuitSectionCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
};

// A line as read (byte 254 already turned into CR LF) back to its one-line
// form, so the kept line is written exactly as it was found.
void cf_AppendOneLine(std::string& out, const char* line) {
    // CR becomes the one-byte break and LF is dropped, so "a", CR, LF, "b" comes out as "a", the
    // break byte, "b" and the closing newline. Without this, one value would spread over two lines
    // of the kept text and be read back as two entries.
    for (const char* p = line; *p; ++p) {
        if (*p == '\r') {
            out += char(kValueLineBreak);
        } else if (*p != '\n') {
            out += *p;
        }
    }
    out += '\n';
}

// Dead items stay linked in their pool, so each walk over a pool here has to test for them.
bool cf_IsLive(const PoolItem* item) { return item->type != kPoolItemDead; }

// Only the length is cleared; the other fields keep their old values and mean nothing while it is
// zero.
void cf_InvalidatePlacement(WindowPlacement& placement) { placement.length = 0; }

}  // namespace

// ---- the record ----------------------------------------------------------------

CircuitFile::CircuitFile() = default;

CircuitFile::~CircuitFile() = default;

// Builds one quoted list for a message: after "R1" and "Q7" it reads 'R1', 'Q7'. Repeated names
// are not filtered out, and a null name is added as ''.
bool CircuitFile::AddMissingComponent(const char* name) {
    if (!missingComponents.empty()) missingComponents += ", ";
    missingComponents += '\'';
    missingComponents += name ? name : "";
    missingComponents += '\'';
    return true;
}

// Only the first call on a file record has an effect, so a file with many unknown lines gives one
// warning, carrying the text of the first.
void CircuitFile::WarnExtraData(const char* text) {
    if (extraDataWarned) return;
    extraDataWarned = true;
    constexpr int kExtraDataWarning = 13513;  // "%WExtra or unknown data was found.\nfile %s\n\n%s."
    // Without a reporter (or silently) the caller finds the text pending.
    const bool shown =
        !Silent() &&
        Reporter().Report(Message(kExtraDataWarning).Args(path ? path : "", text ? text : "")) != kMessageNoReporter;
    if (!shown) SetPendingText(text ? text : "");
}

// ---- the table -----------------------------------------------------------------

const char* CircuitSectionName(int section) {
    // The null for numbers out of range is what makes KeepSectionTextOf skip such a section
    // instead of keeping it.
    return section >= 0 && section < kCircuitSectionCount ? cf_SectionNames[section] : nullptr;
}

void SetCircuitSectionRoutine(int section, CircuitSectionRoutine routine) {
    if (section >= 0 && section < kCircuitSectionCount) cf_Routines[section] = routine;
}

// The rows live on the stack, which is enough as they are used only during this call. The
// const_cast is harmless because cf_TableEntry reads the number back as const.
int CircuitSectionTable(CircuitFile& file) {
    SectionHandler table[kCircuitSectionCount];
    for (int i = 0; i < kCircuitSectionCount; ++i) {
        table[i].name = cf_SectionNames[i];
        table[i].routine = cf_TableEntry;
        table[i].object = const_cast<int*>(&cf_SectionIds[i]);
        table[i].firstLetter = 0;
    }
    return file.ReadSectionTable(table, kCircuitSectionCount);
}

// ---- read observers ---------------------------------------------------------------

namespace {
// Built on first use, so observers may register during static initialization of other source
// files, whatever the order.
std::vector<CircuitReadObserver*>& cf_ReadObservers() {
    static std::vector<CircuitReadObserver*> observers;
    return observers;
}
}  // namespace

void AddCircuitReadObserver(CircuitReadObserver* observer) {
    auto& observers = cf_ReadObservers();
    // Null and repeated registrations are ignored, so an observer is called once per read and a
    // single removal is enough.
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void RemoveCircuitReadObserver(CircuitReadObserver* observer) {
    auto& observers = cf_ReadObservers();
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

// Observers run in the order they were added. The loop walks the live list, so an observer must
// not add or remove observers from inside its callback.
void NotifyCircuitReadBegins(CircuitFile& file) {
    for (CircuitReadObserver* observer : cf_ReadObservers()) observer->BeforeRead(file);
}

void NotifyCircuitReadEnded(CircuitFile& file) {
    for (CircuitReadObserver* observer : cf_ReadObservers()) observer->AfterRead(file);
}

// ---- kept sections ---------------------------------------------------------------

int KeepSectionText(CircuitFile& file) { return KeepSectionTextOf(file, file.section); }

int KeepSectionTextOf(CircuitFile& file, int section) {
    // Not yet built: the owner of this section. Its text is kept as read and
    // written back unchanged, so that no user data is lost in between.
    const char* name = CircuitSectionName(section);
    CCirDoc* document = file.document;
    // With no name or document there is nowhere to keep text: a write puts out nothing, while a
    // read must still consume the section's lines to reach the next header.
    if (!name || !document) return file.IsWriting() ? file.error : file.SkipSection();
    if (file.IsWriting()) {
        // Every record of this section is written, each under its own header, in the order it was
        // read.
        for (KeptSection* kept = document->keptSections; kept; kept = kept->next) {
            if (kept->section != section) continue;
            file.WriteSectionHeader(name);
            file.PutText(kept->text);
        }
        return file.error;
    }
    std::string text;
    while (file.ReadLongEntry()) cf_AppendOneLine(text, file.lineBuffer);
    // A read error leaves the document's list untouched, so a half-read section is never written
    // back.
    if (file.error) return file.error;
    auto* kept = static_cast<KeptSection*>(MemAlloc(sizeof(KeptSection)));
    if (!kept) return kResultNoMemory;
    kept->section = section;
    kept->text = nullptr;
    kept->next = nullptr;
    // The record is linked only after its text is stored, so the list never holds one whose text
    // failed to allocate.
    if (!SetString(&kept->text, text.c_str())) {
        MemFree(kept);
        return kResultNoMemory;
    }
    // Points at the link to fill, either the list head or the last record's next, so an empty list
    // needs no separate case.
    KeptSection** tail = &document->keptSections;
    while (*tail) tail = &(*tail)->next;
    *tail = kept;
    return kOk;
}

int CountKeptSections(const CCirDoc* document, int section) {
    int count = 0;
    if (!document) return 0;
    for (const KeptSection* kept = document->keptSections; kept; kept = kept->next) {
        if (kept->section == section) ++count;
    }
    return count;
}

// The index counts only records of the wanted section: with sections 31, 33, 31 kept, section 31
// and index 1 gives the third record. An index past the end or below zero gives null. The text
// still belongs to the document and goes with FreeKeptSections.
const char* GetKeptSectionText(const CCirDoc* document, int section, int index) {
    if (!document) return nullptr;
    for (const KeptSection* kept = document->keptSections; kept; kept = kept->next) {
        if (kept->section == section && index-- == 0) return kept->text;
    }
    return nullptr;
}

void FreeKeptSections(CCirDoc* document) {
    if (!document) return;
    KeptSection* kept = document->keptSections;
    // The list is detached first, so the document does not point at records while they are being
    // freed.
    document->keptSections = nullptr;
    while (kept) {
        KeptSection* next = kept->next;
        FreeString(&kept->text);
        MemFree(kept);
        kept = next;
    }
}

// ---- Main ----------------------------------------------------------------------

namespace {

// The preset 1024 by 768 stands if the screen call leaves the values alone.
void cf_ScreenSize(int* width, int* height) {
    *width = 1024;
    *height = 768;
    Screen().GetScreenSize(width, height);
}

int cf_CountLive(const ObjectPool& pool) {
    int count = 0;
    for (PoolItem* i = pool.first; i; i = i->next) {
        if (cf_IsLive(i)) ++count;
    }
    return count;
}

// The cast is valid only for a pool of grid texts, so this must not be given the object pool.
int cf_CountWrittenGridTexts(const ObjectPool& pool) {
    int count = 0;
    for (PoolItem* i = pool.first; i; i = i->next) {
        if (cf_IsLive(i) && !(static_cast<GridTextObject*>(i)->flags & kGridTextNotSaved)) ++count;
    }
    return count;
}

}  // namespace

int SerializeMainSection(CircuitFile& file) {
    int width = 0, height = 0;
    cf_ScreenSize(&width, &height);
    // Reset here so that a file without a Screen line counts as saved at the present screen size
    // and keeps its placements.
    file.screenChanged = false;
    if (file.IsWriting()) {
        constexpr int kOldProgramName = 5351;
        // A 5.20 file gets its type, version and program keys one by one with the older program
        // name; later versions use the common header.
        if (file.version == kCirVersion520) {
            const char* program = GetMessageText(kOldProgramName);
            file.WriteKey("FileType", "CIR");
            file.WriteVersionKey("Version", file.version);
            file.WriteKey("Program", program ? program : "Tarnwick V");
        } else {
            file.WriteMainHeader("CIR", file.version);
        }
        file.Printf("Screen=%d,%d\n", width, height);
        if (file.version == kCirVersion520) {
            file.WriteKey("TW5Version", "2.0");
        } else {
            file.WriteKey("TARNVersion", "8.0.1.0");
        }
        file.WriteIntKey("NLCnt", file.document ? cf_CountLive(file.document->objects) : 0);
        file.WriteIntKey("TXCnt", file.document ? cf_CountWrittenGridTexts(file.document->gridTexts) : 0);
        return file.error;
    }
    bool accepted = false;
    // Keys are compared in upper case although they are written in mixed case, so this relies on
    // SplitLineBuffer delivering them in upper case.
    while (file.ReadLongEntry()) {
        char* key = nullptr;
        char* value = nullptr;
        file.SplitLineBuffer(key, value);
        if (strcmp(key, "FILETYPE") == 0) {
            // Stays false when the key is missing, so a Main section without a file type is
            // refused with kResultBadFormat.
            accepted = CompareNoCase(value, "CIR") == 0 || CompareNoCase(value, "TW5.CIR") == 0;
        } else if (strcmp(key, "VERSION") == 0) {
            // Taken over at once, because later steps, such as the picture repair in
            // ReadCircuitSections, depend on the file's version.
            file.version = ParseVersionText(value);
        } else if (strcmp(key, "SCREEN") == 0) {
            char* cursor = value;
            // NextCommaField moves the cursor on, so the two calls must stay in this order:
            // "1280,1024" gives width 1280, then height 1024. A difference in either one marks the
            // screen as changed.
            int w = atoi(NextCommaField(cursor));
            int h = atoi(NextCommaField(cursor));
            file.screenChanged = !(w == width && h == height);
        }
    }
    if (file.error) return file.error;
    return accepted ? kOk : kResultBadFormat;
}

// ---- reading ---------------------------------------------------------------------

void DiscardWindowPlacements(CircuitFile& file) {
    CCirDoc* document = file.document;
    if (!document) return;
    cf_InvalidatePlacement(document->fileSettings.windowPlacement);
    cf_InvalidatePlacement(document->analysisPlacement);
    cf_InvalidatePlacement(document->probePlacement);
    // The analysis settings may not exist yet; the circuit's own placements above are discarded
    // regardless.
    if (AnalysisSettings* settings = CircuitAnalysisSettings(document)) {
        for (int k = 0; k < kPlotKindCount; ++k) {
            AnalysisKindSettings& kind = settings->kinds[k];
            cf_InvalidatePlacement(kind.window.placement);
            cf_InvalidatePlacement(kind.probePlacement);
            for (int32_t& side : kind.thumbnail) side = 0;
        }
    }
}

namespace {

// Placements stored at another screen size would put windows off screen.
void cf_ForgetScreenLayout(CircuitFile& file) {
    DiscardWindowPlacements(file);
    // Performance, 3D and Monte Carlo windows and the watch windows: Not yet
    // built (their sections are kept as text).
    if (AnalysisSettings* settings = CircuitAnalysisSettings(file.document)) {
        // The monitor widths are cleared only on a change of screen; a plain
        // DiscardWindowPlacements leaves them.
        for (int k = 0; k < kPlotKindCount; ++k) {
            AnalysisKindSettings& kind = settings->kinds[k];
            for (int32_t& width : kind.monitor) width = 0;
        }
    }
}

}  // namespace

int ReadCircuitSections(CCirDoc* document, CircuitFile& file) {
    file.document = document;
    file.analysisDocument = nullptr;
    // What the previous content left behind goes before the table runs. Kept sections are appended
    // while reading, so without this a reverted file would hold, and later save, each of them
    // twice.
    document->FreePages();
    FreeKeptSections(document);
    FreeAnalysisSettings(document);
    // A reverted file without a "BOM" section has the default settings.
    document->bomSettings = document::BomSettings();
    // An error is remembered but does not stop the steps below, so a partly read document still
    // ends with valid pages and panes.
    int result = CircuitSectionTable(file);
    document->RecountPartNumbers();
    RepairAnalysisSettings(file);

    int pages = 0;
    for (PoolItem* i = document->objects.first; i; i = i->next) {
        if (!cf_IsLive(i)) continue;
        auto* o = static_cast<SchematicObject*>(i);
        // Pages count from 0, so an object on page 2 asks for at least 3 pages.
        if (o->page + 1 > pages) pages = o->page + 1;
        constexpr int16_t kGraphicPicture = 10;
        // In pictures from files before 8.00 this one orientation bit is dropped and the others
        // stay. The version tested is the one the Main section supplied.
        if (o->objectKind == kObjectGraphic && o->graphicType == kGraphicPicture && file.version < kCirVersion800) {
            o->orientation = int16_t(o->orientation & ~0x04);
        }
    }
    for (PoolItem* i = document->gridTexts.first; i; i = i->next) {
        if (!cf_IsLive(i)) continue;
        auto* g = static_cast<GridTextObject*>(i);
        if (g->page + 1 > pages) pages = g->page + 1;
    }
    // The count only grows: pages the file defined remain even when nothing lies on them, and a
    // document has at least one.
    if (document->PageCount() > pages) pages = document->PageCount();
    if (pages < 1) pages = 1;
    if (pages != document->PageCount()) {
        int before = document->PageCount();
        if (int code = document->SetPageCount(pages)) {
            // An error from the sections themselves takes precedence over this one.
            if (!result) result = code;
        } else {
            for (int p = before; p < pages; ++p) {
                PageRecord* page = document->Page(p);
                page->kind = kPageSchematic;
                // Only pages added here without a name get one, so index 2 becomes "Page 3".
                if (!page->name || !page->name[0]) {
                    char name[24];
                    FormatBounded(name, sizeof name, "Page %d", p + 1);
                    SetString(&page->name, name);
                }
            }
        }
    }
    // Has to follow the page count repair, since a pane may point at a page that exists only after
    // it, or at one that does not exist at all.
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        if (document->paneCurrentPage[pane] >= document->PageCount() || document->paneCurrentPage[pane] < 0) {
            document->paneCurrentPage[pane] = 0;
        }
    }
    // Done after all sections, because the placements to be forgotten are the ones just read.
    if (file.screenChanged) cf_ForgetScreenLayout(file);
    if (file.IsReading() && !file.Hidden() && document->MainCTView())
        SchematicView().LayoutPaneBars(document->MainCTView());
    return result;
}

// ---- writing ---------------------------------------------------------------------

namespace {

// Sections a parent routine writes together with its records; they are only
// written here (as kept text) while nobody serves them.
bool cf_IsNested(int section) {
    switch (section) {
    case kSecAttr:
    case kSecWire:
    case kSecObject:
    case kSecFlag:
    case kSecTools:
    case kSecAObject:
    case kSecPerformanceWaveForm:
    case kSecFFTWaveForm:
    case kSecWaveForm: return true;
    default: return false;
    }
}

// The write order, nested sections right after their parents.
const int cf_WriteOrder[] = {
    kSecShapeDef,
    kSecCompDef,
    kSecCircuit,
    kSecFontAndColor,
    kSecWindowPlacement,
    kSecComp,
    kSecAttr,
    kSecWire,
    kSecObject,
    kSecNodeOffsets,
    kSecConditionOffsets,
    kSecGridText,
    kSecFlag,
    kSecSchematic,
    kSecTools,
    kSecPage,
    kSecTextArea,
    kSecWarning,
    kSecPrinter,
    kSecTransient,
    kSecAC,
    kSecDC,
    kSecDistortion,
    kSecAnalysis,
    kSecAObject,
    kSecMonteCarloOptions,
    kSecMonteCarlo,
    kSecGraph3D,
    kSecPerformance,
    kSecPerformanceWaveForm,
    kSecFFT,
    kSecFFTWaveForm,
    kSecLimits,
    kSecWaveForm,
    kSecStepping,
    kSecOptimize,
    kSecWatch,
    kSecBreakpoint,
    kSecDSP,
    kSecTF,
    kSecSENS,
    kSecBOM,
};

// From 6.00 on the Circuit section is written where older files have FontAndColor and Window
// Placement, so a file never gets both. The test applies to kept text too.
bool cf_WrittenInVersion(int section, int32_t version) {
    switch (section) {
    case kSecCircuit: return version >= kCirVersion600;
    case kSecFontAndColor:
    case kSecWindowPlacement: return version < kCirVersion600;
    case kSecDistortion: return version >= kCirVersion800;
    default: return true;
    }
}

}  // namespace

int WriteCircuitSections(CircuitFile& file) {
    file.analysisDocument = nullptr;
    file.targetVersion = file.version;
    // Main's header is written here because its routine puts out only the keys.
    file.WriteSectionHeader("Main");
    int first = cf_Serve(file, kSecMain);
    for (int section : cf_WriteOrder) {
        if (!cf_WrittenInVersion(section, file.version)) continue;
        CircuitSectionRoutine routine = cf_RoutineFor(section);
        // The parent's routine already writes these, so serving them here as well would put them
        // in the file twice.
        if (routine && cf_IsNested(section)) continue;
        int code = cf_Serve(file, section);
        // The write goes on after a routine's error; the first one decides.
        if (code && !first) first = code;
    }
    // With no routine reporting an error, one recorded on the file itself still makes the write
    // fail.
    return first ? first : file.error;
}
