/*
 * Pins that turn out to share a node are recorded as pairs during expansion and merged later in
 * one renumbering pass. The compile session holds the pairs as part-and-pin slots, so the node
 * number is looked up only when the pass runs. That pass groups the numbers from 0 to the highest
 * in use, moves the highest survivors into the emptied numbers, then rewrites pins, node names and
 * the node counters. It has to run after the last alias is recorded, because it takes the list
 * with it.
 */
#include "compiler/nodealias.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "compiler/compiled.h"
#include "compiler/session.h"
#include "compiler/setup.h"
#include "compiler/spicereader.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"

namespace {

// Dead items stay linked in the pool, so they are passed over here. Visitors may index pinNodes
// without a null test, since parts that have none are filtered out.
template <class Visit>
void na_EachPart(CCTDoc* document, Visit visit) {
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (part->IsComponent() && part->pinNodes) visit(part);
    }
}

// The first pin of a part that the set-up numbers (no macro or subcircuit
// call, not left out) on node `number`; a part-less slot for ground.
bool na_FirstPinOn(CCTDoc* document, int number, NodeSlot* slot) {
    bool found = false;
    na_EachPart(document, [&](SchematicObject* part) {
        // The walk cannot be stopped from inside the visitor, so after a hit the remaining parts
        // fall through here and the first match stands.
        if (found || !part->definition || IsPartSkipped(part)) return;
        const int type = part->definition->type;
        if (type == kTypeMacro || type == kTypeSubckt) return;
        for (int pin = 0; pin < part->pinCount && !found; ++pin)
            if (part->pinNodes[pin] == number) {
                *slot = NodeSlot{part, pin};
                found = true;
            }
    });
    // A pin already on node 0 is preferred; the part-less slot is used only when no numbered part
    // touches ground.
    if (!found && number == 0) {
        *slot = NodeSlot{};
        found = true;
    }
    return found;
}

}  // namespace

int NodeSlotNumber(const NodeSlot& slot) {
    if (!slot.part) return 0;
    // The -1 lets ResolveNodeAliases drop an alias whose pin has no number instead of using it as
    // an index.
    if (!slot.part->pinNodes || slot.pin < 0 || slot.pin >= slot.part->pinCount) return -1;
    return slot.part->pinNodes[slot.pin];
}

int AddNodeAlias(CCTDoc* document, NodeSlot a, NodeSlot b) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return kResultNoMemory;
    // A part-less b skips this shortcut, so an alias to ground is recorded whatever a's number is
    // now.
    if (b.part && NodeSlotNumber(a) == NodeSlotNumber(b)) return 0;
    // The grounded side belongs in joined, so that the pin's node is the one that gives way.
    if (b.part && NodeSlotNumber(a) == 0) std::swap(a, b);
    try {
        session->nodeAliases.push_back({a, b});
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    return 0;
}

int AliasNodesByNumber(CCTDoc* document, int m, int n) {
    NodeSlot first, second;
    if (!na_FirstPinOn(document, m, &first) || !na_FirstPinOn(document, n, &second)) return 0;
    return AddNodeAlias(document, first, second);
}

int ResolveNodeAliases(CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    if (!session || session->nodeAliases.empty()) return 0;
    std::vector<NodeAlias> aliases;
    // Swapping the list out first leaves the session's list empty on each later return, failures
    // included.
    aliases.swap(session->nodeAliases);
    SpiceReaderState* reader = GetSpiceReader(document);
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!reader || !compiled) return kResultNoMemory;

    // The root table is indexed by node number, so it must reach the largest number on a pin even
    // where the reader's counter is lower.
    int highest = std::max(reader->largestNode, 0);
    na_EachPart(document, [&](SchematicObject* part) {
        for (int pin = 0; pin < part->pinCount; ++pin) highest = std::max(highest, part->pinNodes[pin]);
    });
    try {
        const size_t count = static_cast<size_t>(highest) + 1;
        // Nodes chained by aliases share one root: ground when any of them
        // is ground, else the joined side, so that an alias to a node that
        // is itself aliased follows it on.
        std::vector<int> root(count);
        std::iota(root.begin(), root.end(), 0);
        auto find = [&root](int n) {
            while (root[static_cast<size_t>(n)] != n) {
                // Pointing each visited entry at its grandparent shortens long chains for later
                // lookups.
                root[static_cast<size_t>(n)] = root[static_cast<size_t>(root[static_cast<size_t>(n)])];
                n = root[static_cast<size_t>(n)];
            }
            return n;
        };
        bool joined = false;
        for (const NodeAlias& alias : aliases) {
            // The slots are read before any pin is rewritten, so both numbers still belong to the
            // old numbering.
            const int a = NodeSlotNumber(alias.node), b = NodeSlotNumber(alias.joined);
            if (a < 0 || b < 0) continue;
            const int ra = find(a), rb = find(b);
            if (ra == rb) continue;
            joined = true;
            // Ground must remain a root. With aliases 5 to 3 and then 3 to 0, root[5] becomes 3
            // and root[3] becomes 0, so find(5) gives 0.
            if (ra == 0)
                root[static_cast<size_t>(rb)] = 0;
            else
                root[static_cast<size_t>(ra)] = rb;
        }
        if (!joined) return 0;
        // Each number an alias emptied takes the highest node still in use.
        std::vector<int> final(count);
        std::vector<char> kept(count);
        for (size_t n = 0; n < count; ++n) {
            final[n] = static_cast<int>(n);
            kept[n] = find(static_cast<int>(n)) == static_cast<int>(n);
        }
        int top = highest;
        while (top > 0 && !kept[static_cast<size_t>(top)]) --top;
        // If 6 is the highest node and 2 and 5 were emptied, gap 2 takes node 6, top drops past 5
        // to 4, and the loop ends with 0 to 4 in use.
        for (int gap = 1; gap < top; ++gap) {
            if (kept[static_cast<size_t>(gap)]) continue;
            final[static_cast<size_t>(top)] = gap;
            kept[static_cast<size_t>(gap)] = 1;
            kept[static_cast<size_t>(top)] = 0;
            do --top;
            while (top > 0 && !kept[static_cast<size_t>(top)]);
        }
        // The root comes first: final is meaningful only for numbers that survived the join.
        auto number = [&](int n) { return final[static_cast<size_t>(find(n))]; };
        na_EachPart(document, [&](SchematicObject* part) {
            for (int pin = 0; pin < part->pinCount; ++pin) {
                int32_t& node = part->pinNodes[pin];
                if (node > 0 && node <= highest) node = number(node);
            }
        });
        for (NodeNameEntry& entry : document->build.nodeNames)
            if (entry.node > 0 && entry.node <= highest) entry.node = number(entry.node);
        // A counter beyond the new top is pulled down to it; a smaller one keeps its value. With
        // top 4, a counter of 6 becomes 4 and one of 3 stays.
        auto lower = [highest, top](int32_t& counter) {
            if (counter >= highest || counter > top) counter = top;
        };
        lower(reader->largestNode);
        lower(compiled->analogNodeCount);
        lower(document->build.highestNode);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    // The circuit's own pins now carry joined numbers: the next compile
    // numbers the drawing afresh.
    session->macroJoinedNodes = true;
    return 0;
}
