/*
 * Lists the chains of gates that hang from a start device and adds up the delays along one of
 * them. A depth-first walk follows node fan-out through the kernel and writes the chains into a
 * vector of paths that callers can then filter by a device, sum or turn into text. The delay sum
 * runs a chain twice, once from each starting level, because an inverting gate changes which
 * edge's delay applies from there on.
 */
#include "digital/paths.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "core/result.h"

namespace digital {

namespace {

constexpr int kTypeStimulus = 117, kTypeFileStimulus = 124, kTypeDigitalSwitch = 128, kTypeDigitalState = 130;

bool pa_IsGate(const Device& d) { return d.modelType == kModelUgate || d.modelType == kModelUtgate; }

bool pa_Inverting(int type) {
    switch (type) {
    case kTypeInv: case kTypeNand: case kTypeNor: case kTypeNxor: case kTypeAoi: case kTypeOai:
    case kTypeInv3: case kTypeNand3: case kTypeNor3: case kTypeNxor3:
        return true;
    default: return false;
    }
}

int pa_Invert(int level) { return level == kLow ? kHigh : level == kHigh ? kLow : kUnknown; }

// The depth-first walk. `current` is the path the walk writes into; a
// branch copies the entries before its depth from it.
class PathWalk {
public:
    PathWalk(const Kernel& kernel, std::vector<DigitalPath>& paths) : kernel_(kernel), paths_(paths) {}

    // Puts the gates reading `node` behind the first `depth` entries of the current path, one
    // recursion per gate. `current` is a reference because a deeper branch moves it to the newest
    // path; that path still shares these first entries, so the next reader can copy its prefix
    // from it.
    int Extend(size_t& current, int node, size_t depth) {
        if (node <= 0 || node > kernel_.NodeCount()) return 0;
        const std::vector<int>& readers = kernel_.Fanout(node);
        for (size_t e = 0; e < readers.size(); ++e) {
            const int r = readers[e];
            // A reader already on the chain closes a loop: skipped.
            if (marked_.count({node, e}) || !pa_IsGate(kernel_.device(r))) continue;
            if (e > 0) {
                if (paths_.size() >= kMaxDigitalPaths) return kResultNoMemory;
                DigitalPath branch(paths_[current].begin(),
                                   paths_[current].begin() + static_cast<std::ptrdiff_t>(std::min(depth, paths_[current].size())));
                paths_.push_back(std::move(branch));
                current = paths_.size() - 1;
            }
            // Looked up after the push_back above, which may move the vector's elements.
            DigitalPath& path = paths_[current];
            path.resize(depth);
            path.push_back(r);
            // The mark is a node with a reader position. There are finitely many such pairs, so
            // the recursion ends. It is lifted on the way back so that other chains can pass here.
            marked_.insert({node, e});
            const Device& gate = kernel_.device(r);
            // A gate without outputs gives node 0, which ends the chain in the next call.
            const int next = gate.outputs.empty() ? 0 : gate.outputs.front();
            const int rc = Extend(current, next, depth + 1);
            marked_.erase({node, e});
            if (rc) return rc;
        }
        return 0;
    }

private:
    const Kernel& kernel_;
    std::vector<DigitalPath>& paths_;
    std::set<std::pair<int, size_t>> marked_;
};

// The ticks of device d's output change to level v.
uint32_t pa_Delay(const Device& d, int v) {
    // Selections 1 to 3 become columns 0 to 2; other values take column 2.
    const int k = d.delaySelection >= 1 && d.delaySelection <= 3 ? d.delaySelection - 1 : 2;
    auto at = [&](size_t position) -> uint32_t {
        return position < d.timing.size() && d.timing[position] > 0 ? static_cast<uint32_t>(d.timing[position]) : 0u;
    };
    // Levels other than high read the second group of three: selection 2 with a low output is
    // entry 4 for kModelUgate and entry 13 for kModelUeff.
    const size_t rise = v == kHigh ? 0 : 3;
    switch (d.modelType) {
    case kModelUgate: return at(rise + static_cast<size_t>(k));
    case kModelUtgate: return at(0);
    case kModelUeff:
    case kModelUgff: return at(9 + rise + static_cast<size_t>(k));  // clock (gate) to output
    default: return 0;
    }
}

uint64_t pa_Sum(const Kernel& kernel, const DigitalPath& path, int v, int& end) {
    uint64_t total = 0;
    end = v;
    for (int d : path) {
        const Device& dev = kernel.device(d);
        // The level is turned before the lookup because the delay belongs to the output's edge: a
        // low entering an inverter is charged the rising delay.
        if (pa_Inverting(dev.componentType)) v = pa_Invert(v);
        end = v;
        total += pa_Delay(dev, v);
    }
    return total;
}

}  // namespace

bool IsPathStartDevice(const Device& d) {
    return d.componentType == kTypeStimulus || d.componentType == kTypeFileStimulus ||
           d.componentType == kTypeDigitalSwitch || d.componentType == kTypeDigitalState || d.modelType == kModelUeff ||
           d.modelType == kModelUgff;
}

int EnumerateDigitalPaths(const Kernel& kernel, int device, std::vector<DigitalPath>& paths) {
    if (device < 1 || device > kernel.DeviceCount()) return 0;
    PathWalk walk(kernel, paths);
    for (int output : kernel.device(device).outputs) {
        if (paths.size() >= kMaxDigitalPaths) return kResultNoMemory;
        paths.push_back({device});
        size_t current = paths.size() - 1;
        if (int rc = walk.Extend(current, output, 1)) return rc;
    }
    return 0;
}

int EnumerateAllPaths(const Kernel& kernel, std::vector<DigitalPath>& paths) {
    for (int d = 1; d <= kernel.DeviceCount(); ++d)
        if (IsPathStartDevice(kernel.device(d)))
            if (int rc = EnumerateDigitalPaths(kernel, d, paths)) return rc;
    return 0;
}

void KeepPathsReaching(std::vector<DigitalPath>& paths, int device) {
    std::vector<DigitalPath> kept;
    for (DigitalPath& path : paths) {
        const auto at = std::find(path.begin(), path.end(), device);
        if (at == path.end()) continue;
        path.erase(at + 1, path.end());
        // Cutting can make chains equal: for device 4, {1,4,6} and {1,4,7} both become {1,4}, and
        // one is kept.
        if (std::find(kept.begin(), kept.end(), path) == kept.end()) kept.push_back(std::move(path));
    }
    paths = std::move(kept);
}

PathDelays SumPathDelays(const Kernel& kernel, const DigitalPath& path, double tick) {
    int endFromLow = kLow, endFromHigh = kHigh;
    double a = static_cast<double>(pa_Sum(kernel, path, kLow, endFromLow)) * tick;
    double b = static_cast<double>(pa_Sum(kernel, path, kHigh, endFromHigh)) * tick;
    // `a` must be the sum that ends high. Starting low, one inverter ends high and nothing moves;
    // two end low, so the sums trade places.
    if (endFromLow != kHigh) std::swap(a, b);
    return {a, b};
}

std::string PathNumberText(size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "%4.4zu", index);
    return text;
}

std::string PathPartsText(const Kernel& kernel, const DigitalPath& path) {
    std::string text;
    for (int d : path) {
        const std::string& name = kernel.device(d).name;
        text += name.empty() ? "#####" : name;
        text += " ";
    }
    return text;
}

}  // namespace digital
