/*
 * Counts the live parts of a circuit in one pass over its object list, then writes the total and,
 * on request, a line per type. One test decides what counts for both, so the total and the type
 * lines agree.
 */
#include "document/docstats.h"

#include <cstdio>

#include "document/component_defs.h"
#include "document/ctdoc.h"

namespace {

// Grounds, jumpers, shorts and ties are drawn as parts but count as none.
constexpr int32_t kClassNotAPart = 8400;

bool ds_CountsAsPart(const SchematicObject* object) {
    if (!object->IsComponent() || !object->definition) return false;
    const ComponentType* row = GetComponentType(object->definition->type);
    // Type 0 is left out here, which is why the listing loop can start at 1.
    return row && object->definition->type != 0 && row->classCode != kClassNotAPart;
}

}  // namespace

void AppendComponentStatistics(const CCTDoc& document, bool byType, std::vector<std::string>& lines) {
    ComponentTypeCounts counts;
    int total = 0;
    for (PoolItem* p = document.objects.first; p; p = p->next) {
        const auto* object = static_cast<const SchematicObject*>(p);
        // The dead check comes first, so the definition of a deleted item is never followed.
        if (p->type == kPoolItemDead || !ds_CountsAsPart(object)) continue;
        ++total;
        counts.Increment(object->definition->type);
    }
    char line[100];
    std::snprintf(line, sizeof line, "Components = %d", total);
    lines.emplace_back(line);
    if (!byType) return;
    for (int type = 1; type < kComponentTypeCount; ++type) {
        const ComponentType* row = GetComponentType(type);
        // Testing the count first protects the row: a type is counted only after its row was
        // found, so a null row has count 0 and is skipped before classCode is read. Three parts of
        // one type and two grounds give "Components = 3" and a single type line.
        if (!counts.Count(type) || row->classCode == kClassNotAPart) continue;
        std::snprintf(line, sizeof line, "%s = %d", row->name, counts.Count(type));
        lines.emplace_back(line);
    }
}
