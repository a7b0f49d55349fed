// Digital path analysis: a static timing view of the digital part of a
// circuit. Every chain of gates from a start device (a stimulus, a flip-flop
// or a latch, or any device the user picks) is a path, listed with the sum of
// its devices' delays for its last output rising (LH) and falling (HL).
#pragma once

#include <string>
#include <vector>

#include "digital/kernel.h"

namespace digital {

// Device numbers, the start device first; each next one a gate that reads
// an output of the one before.
using DigitalPath = std::vector<int>;

// The tick path delays are summed in.
constexpr double kPathTick = 1e-15;
// More paths than this end the walk as if memory ran out: reconvergent
// fan-out multiplies them.
constexpr size_t kMaxDigitalPaths = 200000;

// Stimuli and storage elements start the paths of a whole circuit.
bool IsPathStartDevice(const Device& device);

// Appends the paths that begin at `device`: one per output (output 1 first),
// branching at every node read by more than one gate. A device without
// outputs gives none. 0, or 15002 when the paths would not fit.
int EnumerateDigitalPaths(const Kernel& kernel, int device, std::vector<DigitalPath>& paths);
// The paths of every start device, in device order.
int EnumerateAllPaths(const Kernel& kernel, std::vector<DigitalPath>& paths);
// Keeps the paths that reach `device`, cut just after it, without repeats.
void KeepPathsReaching(std::vector<DigitalPath>& paths, int device);

struct PathDelays {
    double lh = 0, hl = 0;  // seconds
};
// The delays of a path for its last output rising and falling, from the
// timing tables in ticks of `tick` seconds (worst case counts as maximum).
PathDelays SumPathDelays(const Kernel& kernel, const DigitalPath& path, double tick);

// The row texts of a path: its number ("0007") and its parts ("U1 U4 ",
// "##### " for a device without a name).
std::string PathNumberText(size_t index);
std::string PathPartsText(const Kernel& kernel, const DigitalPath& path);

}  // namespace digital
