/*
 * Turns circuit positions into held element pointers, then replays them as additions on each load.
 * The reserve functions append elements to the list while the matrix is built; ResetLoad zeroes
 * the right-hand side and puts a cursor on the first item, and the stamp functions advance that
 * cursor in the same order. The remaining functions count and log values that have not settled and
 * limit voltage steps in place.
 */
#include "engine/stamps.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "expr/runvars.h"

namespace {

constexpr int kOutOfMemory = 15002;
constexpr int kBadArgument = 101;

}  // namespace

// ---- reservation ---------------------------------------------------------------------------------

int ReserveEntry(EntryList& list, int32_t row, int32_t col) {
    if (list.matrix == nullptr) return kBadArgument;
    MatrixElement* element = list.matrix->GetElement(row, col);
    if (element == nullptr) return kOutOfMemory;
    try {
        // A position reserved twice gets two items, since each stamp consumes one. If growing the
        // list fails, the items already there stay intact.
        list.items.push_back(element);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return 0;
}

// Stops at the first failure and leaves earlier items in the list, so a nonzero result means a
// partly reserved device.
int ReserveConductance(EntryList& list, int32_t a, int32_t b) {
    if (int rc = ReserveEntry(list, a, b)) return rc;
    if (int rc = ReserveEntry(list, b, a)) return rc;
    if (int rc = ReserveEntry(list, a, a)) return rc;
    return ReserveEntry(list, b, b);
}

int ReserveTransconductance(EntryList& list, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (int rc = ReserveEntry(list, c, a)) return rc;
    if (int rc = ReserveEntry(list, c, b)) return rc;
    if (int rc = ReserveEntry(list, d, a)) return rc;
    return ReserveEntry(list, d, b);
}

int ReserveBranch(EntryList& list, int32_t k, int32_t a, int32_t b) {
    if (int rc = ReserveEntry(list, k, a)) return rc;
    if (int rc = ReserveEntry(list, k, b)) return rc;
    if (int rc = ReserveEntry(list, a, k)) return rc;
    return ReserveEntry(list, b, k);
}

int ReserveControlledSource(EntryList& list, int kind, int32_t k, int32_t a, int32_t b, int32_t c, int32_t d) {
    switch (kind) {
    case kVoltageControlledCurrent: return ReserveTransconductance(list, a, b, c, d);
    case kCurrentControlledCurrent:
        if (int rc = ReserveBranch(list, k, a, b)) return rc;
        if (int rc = ReserveEntry(list, c, k)) return rc;
        return ReserveEntry(list, d, k);
    case kVoltageControlledVoltage:
        if (int rc = ReserveEntry(list, k, a)) return rc;
        if (int rc = ReserveEntry(list, k, b)) return rc;
        return ReserveBranch(list, k, c, d);
    case kCurrentControlledVoltage:
        if (int rc = ReserveBranch(list, k, a, b)) return rc;
        // The output branch takes row k + 1, so this kind needs two consecutive branch rows.
        if (int rc = ReserveBranch(list, k + 1, c, d)) return rc;
        return ReserveEntry(list, k + 1, k);
    default: return 0;
    }
}

int ControlledSourceEntryCount(int kind) {
    switch (kind) {
    case kVoltageControlledCurrent: return 4;
    case kCurrentControlledCurrent: return 6;
    case kVoltageControlledVoltage: return 6;
    // Two branches of four entries plus the coupling entry: 4 + 4 + 1.
    case kCurrentControlledVoltage: return 9;
    default: return 0;
    }
}

// ---- stamps ------------------------------------------------------------------------------------

static void StampBranchOnes(EntryCursor& cursor) {
    // Row k becomes v(a) - v(b), and column k carries the branch current out of a and into b.
    cursor.Stamp(1.0);
    cursor.Stamp(-1.0);
    cursor.Stamp(1.0);
    cursor.Stamp(-1.0);
}

void StampVoltageSource(EntryCursor& cursor, double* rhs, int32_t k, double v) {
    StampBranchOnes(cursor);
    // Adds rather than assigns, so it relies on ResetLoad having zeroed rhs.
    rhs[k] += v;
}

void StampControlledSource(EntryCursor& cursor, int kind, double x) {
    switch (kind) {
    case kVoltageControlledCurrent:
        cursor.Stamp(x);
        cursor.Stamp(-x);
        cursor.Stamp(-x);
        cursor.Stamp(x);
        break;
    case kCurrentControlledCurrent:
        StampBranchOnes(cursor);
        cursor.Stamp(x);
        cursor.Stamp(-x);
        break;
    case kVoltageControlledVoltage:
        // With x = 10, row k reads v(c) - v(d) - 10 * (v(a) - v(b)) = 0.
        cursor.Stamp(-x);
        cursor.Stamp(x);
        StampBranchOnes(cursor);
        break;
    case kCurrentControlledVoltage:
        StampBranchOnes(cursor);
        StampBranchOnes(cursor);
        // Lands on (k + 1, k), making the output voltage x times the sensing branch current.
        cursor.Stamp(-x);
        break;
    default: break;
    }
}

// ---- load bracketing -----------------------------------------------------------------------------

void ResetLoad(EntryList* list, EntryCursor& cursor, double* rhs, size_t rhsCount, bool keepValues) {
    if (rhs != nullptr && rhsCount > 0) std::memset(rhs, 0, rhsCount * sizeof(double));
    if (list == nullptr || list->matrix == nullptr) {
        cursor = EntryCursor();
        return;
    }
    if (list->matrix->RecordsDueToMove()) {
        try {
            std::vector<MatrixElement*> moved(list->items);
            // Room is reserved before the records move, so the push_back below cannot throw once
            // they have moved and leave the list on old addresses.
            list->retired.reserve(list->retired.size() + 1);
            if (list->matrix->MoveRecords(moved)) {
                // Moving the vector hands over its buffer, so the old room stays allocated while
                // the items continue in the copy's.
                list->retired.push_back(std::move(list->items));
                list->items = std::move(moved);
            }
        } catch (const std::bad_alloc&) {
            // The records stay where they are, and the next load tries again.
        }
    }
    // Must follow the swap above, because the cursor holds raw pointers into the items' buffer.
    cursor = EntryCursor(*list);
    if (!keepValues) list->matrix->ClearValues();
}

void ClearPowerTotals(PowerTotals& totals) { totals = PowerTotals(); }

// ---- convergence tests -----------------------------------------------------------------------

bool ValueDiverged(const GlobalSettingValues& options, int32_t& nonConvergedCount, double& stored, double now) {
    // The negated test makes NaN count as diverged. The tolerance needs the old `stored`, so this
    // precedes the assignment: with reltol 0.001, going from 1.0 to 1.002 differs by 0.002 against
    // about 0.001002 and fails.
    const bool diverged = !(std::fabs(now - stored) <= ConvergenceTolerance(options, 1e-20, now, stored));
    stored = now;
    if (diverged) ++nonConvergedCount;
    return diverged;
}

void RecordNodeFailure(FailureLog& log, int32_t node, double value, double time) {
    const int32_t at = log.count;
    RecordFailure(log, nullptr, kFailureNode, value, time);
    // An unchanged count means the log refused the record; writing anyway could index past the
    // array.
    if (log.count != at) log.records[static_cast<size_t>(at)].node = node;
}

// ---- voltage limiting -----------------------------------------------------------------------

void LimitJunctionVoltageInPlace(double& v, double vold, double vt, double vcrit, int32_t& limited) {
    // A local flag is needed because LimitJunctionVoltage writes its flag either way, while the
    // caller's must stay untouched on a change. With vt 0.025, vcrit 0.6 and vold 0.6, a v of 0.8
    // becomes 0.6 + 0.025 * ln 9, about 0.655.
    int32_t changed = 0;
    const double result = LimitJunctionVoltage(v, vold, vt, vcrit, changed);
    if (changed) {
        v = result;
    } else {
        limited = 0;
    }
}

// With vto 1, a fall from 5 to 2 stops at 3, which is vto + 2.
void LimitFetVoltageInPlace(double& v, double vold, double vto) { v = FetVoltageLimit(v, vold, vto, true); }

