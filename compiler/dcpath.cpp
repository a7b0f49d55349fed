#include "compiler/dcpath.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/options.h"
#include "compiler/setup.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "compiler/topology.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "shell/runstate.h"
#include "shell/document.h"

namespace {

enum DcPathMessage : int {
    kMsgNodeNoPath = 10856,
    kMsgNodesNoPath = 10863,
    kMsgNodeTied = 10861,
    kMsgNodesTied = 10862,
};
constexpr int kDpNamedNodes = 9;

// The compact adjacency of nodes 0..N: each node's neighbours in a run of
// slots (one slot per edge end, plus one for the node's grounded mark), -1
// where empty. Built by two walks over the same edges: count, then insert.
// A neighbour met twice takes two slots: ground may have hundreds of
// thousands of neighbours, and searching its run for each new one made the
// check quadratic in them.
class dp_Adjacency {
public:
    explicit dp_Adjacency(int n) : n_(n), counts_(static_cast<size_t>(n) + 2, 0), offsets_(counts_.size(), 0) {}

    void Add(int pass, int a, int b) {
        if (a < 0 || b < 0 || a > n_ || b > n_) return;  // not an analog node of the circuit
        if (pass == 0) {
            ++counts_[a];
            ++counts_[b];
            return;
        }
        Insert(a, b);
        Insert(b, a);
    }
    // After the counting walk: each node's run, with its extra slot last.
    // The counts become each run's fill.
    void Layout() {
        size_t total = 0;
        for (int node = 0; node <= n_; ++node) {
            offsets_[node] = total;
            total += static_cast<size_t>(counts_[node]) + 1;
            counts_[node] = 0;
        }
        offsets_[n_ + 1] = total;
        slots_.assign(total, -1);
    }
    // Marks every node that reaches ground: its extra slot becomes 0. A walk
    // outwards from ground, so that a path whose nodes are numbered away
    // from ground costs no more than one the other way.
    void Ground() {
        std::vector<int> reached{0};
        GroundedMark(0) = 0;
        while (!reached.empty()) {
            const int node = reached.back();
            reached.pop_back();
            for (size_t s = offsets_[node]; s < offsets_[node + 1] - 1; ++s) {
                const int neighbour = slots_[s];
                if (neighbour < 0 || GroundedMark(neighbour) == 0) continue;
                GroundedMark(neighbour) = 0;
                reached.push_back(neighbour);
            }
        }
    }
    bool Touches(int node, int other) const {
        for (size_t s = offsets_[node]; s < offsets_[node + 1]; ++s)
            if (slots_[s] == other) return true;
        return node == other;
    }

private:
    int& GroundedMark(int node) { return slots_[offsets_[node + 1] - 1]; }
    void Insert(int node, int neighbour) {
        // A second walk that met more edges than the first has no room for them.
        const size_t at = offsets_[node] + static_cast<size_t>(counts_[node]);
        if (at >= offsets_[node + 1] - 1) return;
        slots_[at] = neighbour;
        ++counts_[node];
    }

    int n_;
    std::vector<int> counts_;
    std::vector<size_t> offsets_;
    std::vector<int> slots_;
};

// The DC edges of every registered kind's records: the order does not
// matter, since the check only asks which nodes reach ground.
class dp_Edges final : public DcEdgeSink {
public:
    dp_Edges(dp_Adjacency& graph, int pass) : graph_(graph), pass_(pass) {}
    void Edge(int32_t a, int32_t b) override { graph_.Add(pass_, a, b); }

private:
    dp_Adjacency& graph_;
    int pass_;
};

void dp_AddEdges(CompiledCircuit* c, dp_Adjacency& graph, int pass) {
    if (!c) return;
    dp_Edges edges(graph, pass);
    for (const DeviceKind* kind : RegisteredDeviceKinds())
        ForEachRecord<DeviceRecord>(c->devices[kind->Facts().list],
                                    [&](DeviceRecord& record) { kind->VisitDcEdges(record, edges); });
}

bool dp_DynamicSchematic(CCTDoc* document) { return document->kind == kDocCircuit && RunState().dynamicAnalysis >= 0; }

}  // namespace

SchematicObject* FindPartOnNode(CCTDoc* document, int node) {
    if (!document) return nullptr;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (!part->IsComponent() || IsPartSkipped(part) || !part->pinNodes) continue;
        for (int pin = 0; pin < part->pinCount; ++pin)
            if (part->pinNodes[pin] == node) return part;
    }
    return nullptr;
}

int BuildNodeAdjacency(CCTDoc* document, int N) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled || N < 0) return compiled ? 0 : (ReportCompileOutOfMemory(), kResultShown);
    const bool dynamic = dp_DynamicSchematic(document);
    const bool addPaths = dynamic || Prefs().addDcPathToGround;
    std::vector<int> floating;
    try {
        dp_Adjacency graph(N);
        dp_AddEdges(compiled, graph, 0);
        graph.Layout();
        dp_AddEdges(compiled, graph, 1);
        graph.Ground();
        for (int node = 1; node <= N; ++node)
            if (!graph.Touches(node, 0)) floating.push_back(node);
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (floating.empty()) return 0;

    std::string names;
    SchematicObject* part = nullptr;
    for (size_t i = 0; i < floating.size() && i < kDpNamedNodes; ++i) {
        if (i) names += ", ";
        names += AnalogNodeName(document, floating[i]);
        if (SchematicObject* onNode = FindPartOnNode(document, floating[i])) part = onNode;
    }
    const bool several = floating.size() > 1;
    if (!addPaths) {
        ShowErrorSource(kOriginPart, part);
        return ReportCompilerMessage(part, 1, nullptr, several ? kMsgNodesNoPath : kMsgNodeNoPath, names.c_str());
    }
    // The added resistors go into this circuit's lists.
    compiler::SetupContext context(*document, *GetCompileSession(document));
    const CircuitOptions* options = GetCircuitOptions(document);
    const double resistance = options ? options->settings.rNodeGnd : compiled->maxResistance;
    for (int node : floating) {
        int status = 0;
        if (!AddResistorDevice(context, 0, node, resistance, 0, &status)) return status;
    }
    if (!dynamic && Prefs().dcPathWarning)
        ReportCompilerMessage(part, 1, nullptr, several ? kMsgNodesTied : kMsgNodeTied, names.c_str());
    return 0;
}
