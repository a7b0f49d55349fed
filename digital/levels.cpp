/*
 * Implements the level algebra: fixed tables combine two levels, and loops reduce a whole list of
 * input states. Level numbers double as table indexes, and their order 0, R, F, 1 lets the
 * reductions pick a result by plain comparison. Further functions turn levels into characters and
 * back, and a pair of levels into a timing table position. Nothing here keeps state between calls.
 */
#include "digital/levels.h"

namespace digital {

namespace {

constexpr char kLevelChars[] = "0RF1XZ?";

// Rows and columns 0, R, F, 1, X, Z; row ? and 7 give '0', column ? and 7 X.
constexpr uint8_t kAnd[6][6] = {
    {0, 0, 0, 0, 0, 4}, {0, 1, 1, 1, 4, 4}, {0, 1, 2, 2, 4, 4},
    {0, 1, 2, 3, 4, 4}, {0, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 4, 4},
};
// A 1 beats X here, just as a 0 beats X in kAnd, but neither beats Z: kOr[3][5] and kAnd[0][5] are
// both X.
constexpr uint8_t kOr[6][6] = {
    {0, 1, 2, 3, 4, 4}, {1, 1, 2, 3, 4, 4}, {2, 2, 2, 3, 4, 4},
    {3, 3, 3, 3, 3, 4}, {4, 4, 4, 3, 4, 4}, {4, 4, 4, 4, 4, 4},
};
// R or F against itself gives X; against 1 it turns over, as in kXor[1][3] = 2, R to F.
constexpr uint8_t kXor[6][6] = {
    {0, 1, 2, 3, 4, 4}, {1, 4, 1, 2, 4, 4}, {2, 1, 4, 1, 4, 4},
    {3, 2, 1, 0, 4, 4}, {4, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 4, 4},
};

int lv_Lookup(const uint8_t (&table)[6][6], int a, int b) {
    a &= 7;
    b &= 7;
    if (a >= 6) return kLow;
    if (b >= 6) return kUnknown;
    return table[a][b];
}

constexpr int N = kNoDelay;
// A ramp going to Z counts as the level it heads for: R to Z takes position 9 like 1 to Z, and F
// to Z takes 6 like 0 to Z.
constexpr uint8_t kGateDelay[7][7] = {
    {N, 0, N, 0, 0, 6, N},  {3, N, N, 0, 0, 9, N}, {3, N, N, 0, 0, 6, N}, {3, N, 3, N, 3, 9, N},
    {3, N, N, 0, N, 9, N},  {12, N, N, 15, 12, N, N}, {0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

char GetDigitalStateChar(State s) { return StrengthOf(s) == 0 ? 'Z' : kLevelChars[LevelOf(s) < 7 ? LevelOf(s) : 6]; }

int FinalLevel(int level) {
    if (level == kFall) return kLow;
    if (level == kRise) return kHigh;
    return level;
}

int InvertLevel(int level) {
    switch (level) {
    case kLow: return kHigh;
    case kHigh: return kLow;
    case kRise: return kFall;
    case kFall: return kRise;
    default: return kUnknown;
    }
}

int LevelOfStateChar(char c) {
    switch (c) {
    case '0': return kLow;
    case 'R': case 'r': return kRise;
    case 'F': case 'f': return kFall;
    case '1': return kHigh;
    case 'X': case 'x': return kUnknown;
    case '?': return kHighZ;  // models name their undefined state '?'
    default: return -1;
    }
}

int AndLevel(int a, int b) { return lv_Lookup(kAnd, a, b); }
int OrLevel(int a, int b) { return lv_Lookup(kOr, a, b); }
int XorLevel(int a, int b) { return lv_Lookup(kXor, a, b); }

int AndLevels(const State* inputs, int count, bool plaRiseFall) {
    int r = kHigh;
    bool sawRise = false, sawFall = false;
    for (int i = 0; i < count; ++i) {
        const int level = LevelOf(inputs[i]);
        if (StrengthOf(inputs[i]) == 0 || level == kHighZ || level == kUnknown) {
            r = kUnknown;
            continue;
        }
        // Returning before the unknown check below lets a later 0 override an X already found: X,
        // 0 gives 0.
        if (level == kLow) return kLow;
        if (r == kUnknown) continue;
        if (level < r) r = level;
        if (plaRiseFall) {
            if ((level == kRise && sawFall) || (level == kFall && sawRise)) r = kFall;
        } else if (level == kRise && sawFall) {
            // The comparison above has just lowered r to R (1 < 2), so the earlier F is put back.
            r = kFall;
        } else if (level == kFall && sawRise) {
            r = kRise;
        }
        sawRise |= level == kRise;
        sawFall |= level == kFall;
    }
    return r;
}

int OrLevels(const State* inputs, int count) {
    int r = kLow;
    for (int i = 0; i < count; ++i) {
        const int level = LevelOf(inputs[i]);
        if (StrengthOf(inputs[i]) == 0 || level == kHighZ || level == kUnknown) {
            r = kUnknown;
            continue;
        }
        if (level == kHigh) return kHigh;
        if (r != kUnknown && level > r) r = level;
    }
    return r;
}

int GateDelayPosition(int oldLevel, int newLevel) {
    if (oldLevel < 0 || oldLevel > 6 || newLevel < 0 || newLevel > 6) return kNoDelay;
    return kGateDelay[oldLevel][newLevel];
}

}  // namespace digital
