// Digital node states and the level algebra of the logic primitives.
//
// A state is a 9-bit value: bits 0-2 the level (an index into "0RF1XZ?"),
// bits 3-8 the drive strength 0..63 (63 the strongest, 0 high impedance).
#pragma once

#include <cstdint>

namespace digital {

using State = uint16_t;

enum Level : uint8_t {
    kLow = 0,
    kRise = 1,
    kFall = 2,
    kHigh = 3,
    kUnknown = 4,
    kHighZ = 5,
    kUndefined = 6,
};

constexpr int kMaxStrength = 63;
constexpr State kStateMask = 0x1FF;
constexpr State kStrongLow = 504;      // '0' at strength 63
constexpr State kStrongHigh = 507;     // '1' at strength 63
constexpr State kStrongUnknown = 508;  // X at strength 63

constexpr int LevelOf(State s) { return s & 7; }
constexpr int StrengthOf(State s) { return (s >> 3) & 63; }
constexpr State MakeState(int level, int strength) { return static_cast<State>(((strength & 63) << 3) | (level & 7)); }

// 'Z' whenever the strength is 0, else the level's character.
char GetDigitalStateChar(State s);
// The level a transition ends in: R gives '1', F gives '0', others unchanged.
int FinalLevel(int level);
// '0' and '1' swap, R and F swap, everything else becomes X.
int InvertLevel(int level);
// The level a state character of an interface model names: '0' 'R' 'F' '1'
// 'X' '?' (case-insensitive letters); -1 for every other character, Z too.
int LevelOfStateChar(char c);

// Two-input level tables, indexed [a][b] by levels 0..7.
int AndLevel(int a, int b);
int OrLevel(int a, int b);
int XorLevel(int a, int b);

// Reductions over a gate's inputs (states, not levels: a floating input
// counts as unknown). R and F together give the level of the earlier one in
// AndLevels; PLA arrays pass `plaRiseFall` so that any mixture gives F.
int AndLevels(const State* inputs, int count, bool plaRiseFall = false);
int OrLevels(const State* inputs, int count);

// The delay triple of a gate change from one level to another: the position
// of its minimum in a gate's timing table (TPLH 0, TPHL 3, TPLZ 6, TPHZ 9,
// TPZL 12, TPZH 15), or kNoDelay.
constexpr int kNoDelay = 18;
int GateDelayPosition(int oldLevel, int newLevel);

}  // namespace digital
