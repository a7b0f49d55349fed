/*
 * Saves a circuit in an earlier file format by working on a throwaway duplicate. The target id is
 * mapped to a file version, the open circuit is written to a scratch file and read back into a
 * second CCirDoc, that duplicate's text pages are merged into one, and the result goes to the
 * requested path. Each stage runs only when the one before it returned 0, and the duplicate is
 * freed when the save returns.
 */
#include "document/saveold.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/memory.h"
#include "core/result.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/pages.h"

namespace document {

namespace {

// A zero or negative length gives an empty string. Blanks inside the text stay: " \r\n a b \r\n"
// becomes "a b".
std::string so_Trimmed(const char* text, long length) {
    std::string s(text, size_t(length > 0 ? length : 0));
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The circuit as it stands, unsaved edits included, read back into a
// document of its own (no window, not on the document list).
int so_PrivateCopy(CCirDoc* document, std::unique_ptr<CCirDoc>* out) {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* folder = getenv("TMPDIR");
    std::string scratch = std::string(folder && *folder ? folder : "/tmp") + "/tarnwick_old_XXXXXX";
    // mkstemp fills in the X's in place and creates the file, which reserves the name. The handle
    // is closed at once because CircuitFile opens the file by its path.
    const int handle = mkstemp(scratch.data());
    if (handle < 0) return ErrnoToResult(errno);
    close(handle);
    int code = kOk;
    {
        CircuitFile file;
        code = file.CreateText(scratch.c_str());
        if (!code) {
            file.document = document;
            // The scratch file is in the 8.01 format whatever the target is; conversion to the old
            // format happens only in the final save.
            file.version = kCirVersion801;
            code = WriteCircuitSections(file);
            // The file is closed even after a failed write. The first error is kept, and a failure
            // that shows only on closing still counts.
            const int closed = file.Close();
            if (!code) code = closed;
        }
    }
    auto copy = std::make_unique<CCirDoc>();
    if (!code) {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent | kLoadAsStored |
                         kLoadKeepMacroParameters | kLoadNoRenumber;
        code = ReadCircuitFile(copy.get(), file, scratch.c_str(), true);
        const int closed = file.Close();
        if (!code) code = closed;
    }
    // Runs after success and failure alike, so the scratch file is removed before either return
    // below.
    unlink(scratch.c_str());
    if (code) return code;
    // The stored placement is the fallback; a live main view replaces it with the frame's present
    // one, provided the returned structure has the expected length.
    copy->fileSettings.windowPlacement = document->fileSettings.windowPlacement;
    if (CMDIView* view = document->MainView()) {
        platform::Placement placement;
        view->GetFramePlacement(&placement);
        if (placement.length == kPlacementLength) copy->fileSettings.windowPlacement = FromPlatformPlacement(placement);
    }
    *out = std::move(copy);
    return kOk;
}

// The copy's pages become its schematic pages followed by one text page
// "Text" holding the merged text.
int so_MergePages(CCirDoc* copy) {
    // The text must be collected first, since the text pages are deleted further down.
    const std::string merged = MergedTextPages(copy);
    // Objects only stand on schematic pages; one that names another page
    // (a damaged file) goes to the first, so that removing pages asks nothing.
    int firstSchematic = -1;
    for (int i = 0; i < copy->PageCount() && firstSchematic < 0; ++i)
        if (copy->PageKind(i) == kPageSchematic) firstSchematic = i;
    // A circuit of text pages alone gets an empty schematic page, so firstSchematic is a valid
    // index for the loops below.
    if (firstSchematic < 0) {
        if (copy->AppendPage(kPageSchematic, "Main") < 0) return kResultNoMemory;
        firstSchematic = copy->PageCount() - 1;
    }
    for (PoolItem* i = copy->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (copy->PageKind(o->page) != kPageSchematic) o->page = firstSchematic;
    }
    for (PoolItem* i = copy->gridTexts.first; i; i = i->next) {
        auto* g = static_cast<GridTextObject*>(i);
        if (copy->PageKind(g->page) != kPageSchematic) g->page = firstSchematic;
    }
    // Going from the last page down, a deletion does not shift the pages still to be visited.
    for (int i = copy->PageCount() - 1; i >= 0; --i)
        if (copy->PageKind(i) != kPageSchematic) copy->DeletePage(i);
    const int text = copy->AppendPage(kPageText, "Text");
    if (text < 0) return kResultNoMemory;
    PageRecord* page = copy->Page(text);
    if (page->editor) {
        TextEditor().SetText(page->editor, merged.c_str());
    } else if (!SetString(&page->storedText, merged.c_str())) {
        return kResultNoMemory;
    }
    // Panes may still point at removed pages: with three pages left, a pane on page 5 moves to
    // page 2.
    for (int32_t& pane : copy->paneCurrentPage)
        if (pane > copy->PageCount() - 1) pane = copy->PageCount() - 1;
    return kOk;
}

}  // namespace

// The 0 for an unknown id is what makes SaveCircuitAsOldVersion refuse it.
int32_t OldTargetVersion(int target) {
    switch (target) {
    case kOldTargetTW5First: return kCirVersion503;
    case kOldTargetTW5Second: return kCirVersion520;
    case kOldTargetTW6: return kCirVersion600;
    case kOldTargetTW7: return kCirVersion700;
    default: return 0;
    }
}

std::string MergedTextPages(CCirDoc* document) {
    std::string merged;
    for (int i = 0; i < document->PageCount(); ++i) {
        if (document->PageKind(i) != kPageText) continue;
        long length = 0;
        const char* text = TextOfPage(document, i, &length);
        const std::string trimmed = so_Trimmed(text, length);
        if (trimmed.empty()) continue;
        // The heading depends on text already gathered, not on the page index. With A blank, B
        // "R1" and C "R2", only C gets one: "R1\r\n\r\n;***** From page C \r\nR2\r\n".
        if (!merged.empty()) merged += std::string("\r\n;***** From page ") + document->GetPageName(i) + " \r\n";
        merged += trimmed + "\r\n";
    }
    return merged;
}

int SaveCircuitAsOldVersion(CCirDoc* document, const char* path, int target) {
    const int32_t version = OldTargetVersion(target);
    if (!document || !path || !*path || !version) return kResultBadFormat;
    std::unique_ptr<CCirDoc> copy;
    int code = so_PrivateCopy(document, &copy);
    if (!code) code = so_MergePages(copy.get());
    if (!code) code = SaveCircuitFile(copy.get(), path, version);
    // Set for a failure in any of the three stages; the argument check above returns without it,
    // as path may be null there.
    if (code) SetPendingText(path);
    return code;
}

}  // namespace document
