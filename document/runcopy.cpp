#include "document/runcopy.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "document/pages.h"
#include "document/parts.h"
#include "document/undo.h"

namespace {

// What the user drew: the compiler's own parts are off the pages or in the
// scopes of instances, its statements are read from texts and never saved.
bool rcp_Drawn(const SchematicObject& object) { return object.page >= 0 && object.level == 1; }
bool rcp_Drawn(const GridTextObject& text) {
    return text.page >= 0 && text.scope < 2 && !(text.flags & kGridTextNotSaved);
}

template <class Record>
bool rcp_CopyBlock(Record*& target, const Record* source, size_t bytes) {
    target = nullptr;
    if (!source || bytes == 0) return true;
    target = static_cast<Record*>(MemAlloc(bytes));
    if (!target) return false;
    std::memcpy(static_cast<void*>(target), source, bytes);
    return true;
}

int rcp_CopyRecords(const CCirDoc& source, CCirDoc& copy) {
    for (PoolItem* p = source.objects.first; p; p = p->next) {
        const auto* object = static_cast<const SchematicObject*>(p);
        if (p->type == kPoolItemDead || !rcp_Drawn(*object)) continue;
        auto* record = copy.objects.AddNewConstructed<SchematicObject>(p->type);
        if (!record) return kResultNoMemory;
        InitAttributeList(&record->attributes);
        if (int rc = CopyComponentRecord(record, object)) return rc;
    }
    for (PoolItem* p = source.gridTexts.first; p; p = p->next) {
        const auto* text = static_cast<const GridTextObject*>(p);
        if (p->type == kPoolItemDead || !rcp_Drawn(*text)) continue;
        auto* record = copy.gridTexts.AddNewConstructed<GridTextObject>(p->type);
        if (!record) return kResultNoMemory;
        if (int rc = CopyTextRecord(record, text)) return rc;
    }
    return 0;
}

// The pages by kind and name, a text page's text held in its record: the
// copy has no editors, which belong to the thread that made them.
int rcp_CopyPages(CCirDoc& source, CCirDoc& copy) {
    copy.FreePages();
    copy.storedTexts = 1;
    for (int i = 0; i < source.PageCount(); ++i) {
        const int kind = source.PageKind(i);
        if (copy.AppendPage(kind, source.GetPageName(i)) != i) return kResultNoMemory;
        PageRecord* page = copy.Page(i);
        if (page->editor) TextEditor().Destroy(page->editor);
        page->editor = nullptr;
        if (kind == kPageSchematic) continue;
        // An info page starts empty: the copy's compile reports on it.
        page->storedText = kind == kPageText ? CopyTextPageText(&source, i) : DuplicateString("");
        if (!page->storedText) return kResultNoMemory;
    }
    return 0;
}

// The numbers the drawing carries and the tables built with them.
int rcp_CopyNumbering(const CCirDoc& source, CCirDoc& copy) {
    copy.build = source.build;
    // It named a part of the schematic; the copy reports by text only.
    copy.build.missingHiddenComponent = nullptr;
    copy.needsNumbering = source.needsNumbering;
    copy.rewireRequest = source.rewireRequest;
    copy.lastGeometricNode = source.lastGeometricNode;
    copy.displayFlags = source.displayFlags;
    std::memcpy(copy.partCounters, source.partCounters, sizeof copy.partCounters);
    const size_t labelBytes = source.nodeLabels ? HeapBlockSize(source.nodeLabels) : 0;
    if (!rcp_CopyBlock(copy.nodeLabels, source.nodeLabels, labelBytes)) return kResultNoMemory;
    copy.nodeLabelCount = source.nodeLabelCount;
    const size_t pointBytes = sizeof(ConnectionPoint) * static_cast<size_t>(std::max(0, source.connectionPointCount));
    if (!rcp_CopyBlock(copy.connectionPoints, source.connectionPoints, pointBytes)) return kResultNoMemory;
    copy.connectionPointCount = copy.connectionPoints ? source.connectionPointCount : 0;
    return 0;
}

}  // namespace

std::unique_ptr<CCirDoc> CopySchematicForRun(CCirDoc& source) {
    auto copy = std::make_unique<CCirDoc>();
    // Numbering and the compile never draw a window for it.
    copy->flags |= kDocFlagInternalUse;
    copy->runCopy = true;
    std::memcpy(copy->pathName, source.pathName, sizeof copy->pathName);
    std::memcpy(copy->fileName, source.fileName, sizeof copy->fileName);
    copy->dialect = source.dialect;
    if (rcp_CopyPages(source, *copy) || rcp_CopyRecords(source, *copy) || rcp_CopyNumbering(source, *copy))
        return nullptr;
    return copy;
}
