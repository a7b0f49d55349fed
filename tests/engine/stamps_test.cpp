// Matrix entries and stamps: reservations land on the matrix elements of their
// (row, column) pairs in a fixed order, ground rows and columns on the trash
// can; the convergence tests, the failure log, the small clamps and the voltage
// limiting of the semiconductor loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/sparse.h"
#include "engine/stamps.h"
#include "expr/runvars.h"

namespace {

using Position = std::pair<int32_t, int32_t>;

class StampsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SparseMatrix::Create(matrix_), 0);
        list_.matrix = matrix_.get();
    }
    void TearDown() override { SparseMatrix::Destroy(matrix_); }

    // The items must be exactly the elements of `positions`, in order.
    void ExpectPositions(const std::vector<Position>& positions) {
        ASSERT_EQ(list_.Size(), positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(list_.items[i], matrix_->GetElement(positions[i].first, positions[i].second))
                << "item " << i << " (" << positions[i].first << ", " << positions[i].second << ")";
        }
    }
    double Value(int32_t row, int32_t col) { return matrix_->GetElement(row, col)->Real; }

    std::unique_ptr<SparseMatrix> matrix_;
    EntryList list_;
};

TEST_F(StampsTest, ReservationsAppendTheirPositionsInOrder) {
    ASSERT_EQ(ReserveConductance(list_, 1, 2), 0);
    ASSERT_EQ(ReserveTransconductance(list_, 1, 2, 3, 4), 0);
    ASSERT_EQ(ReserveBranch(list_, 5, 3, 4), 0);
    ExpectPositions({{1, 2}, {2, 1}, {1, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {5, 3}, {5, 4}, {3, 5}, {4, 5}});
}

// Each controlled-source kind reserves its positions and stamps its values on
// them, item for item; an unknown kind does neither.
TEST_F(StampsTest, ControlledSourcesReserveAndStampTheirPositions) {
    const double x = 3.0;
    struct Case {
        int kind;
        std::vector<Position> positions;
        std::vector<double> values;
    };
    // Controlling nodes 1, 2; output nodes 3, 4; branch 5 (and 6).
    const std::vector<Case> cases = {
        {0, {{3, 1}, {3, 2}, {4, 1}, {4, 2}}, {x, -x, -x, x}},
        {1, {{5, 1}, {5, 2}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}, {1, -1, 1, -1, x, -x}},
        {2, {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {3, 5}, {4, 5}}, {-x, x, 1, -1, 1, -1}},
        {3, {{5, 1}, {5, 2}, {1, 5}, {2, 5}, {6, 3}, {6, 4}, {3, 6}, {4, 6}, {6, 5}}, {1, -1, 1, -1, 1, -1, 1, -1, -x}},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<SparseMatrix> matrix;
        ASSERT_EQ(SparseMatrix::Create(matrix), 0);
        EntryList list;
        list.matrix = matrix.get();
        ASSERT_EQ(ReserveControlledSource(list, c.kind, 5, 1, 2, 3, 4), 0);
        ASSERT_EQ(list.Size(), c.positions.size());
        EXPECT_EQ(ControlledSourceEntryCount(c.kind), static_cast<int>(c.positions.size()));
        EntryCursor cursor;
        std::vector<double> rhs(8, 0.0);
        ResetLoad(&list, cursor, rhs.data(), rhs.size(), false);
        StampControlledSource(cursor, c.kind, x);
        EXPECT_EQ(cursor.Position(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(matrix->GetElement(c.positions[i].first, c.positions[i].second)->Real, c.values[i])
                << "item " << i;
        }
        SparseMatrix::Destroy(matrix);
    }
}

// A resistor to ground reserves four items; the three touching ground land on
// trash cans, and only (1, 1) carries the conductance.
TEST_F(StampsTest, GroundPositionsLandOnTheTrashCans) {
    ASSERT_EQ(ReserveConductance(list_, 1, 0), 0);
    ASSERT_EQ(list_.Size(), 4u);
    EXPECT_TRUE(list_.matrix->IsTrash(list_.items[0]));
    EXPECT_TRUE(list_.matrix->IsTrash(list_.items[1]));
    EXPECT_TRUE(list_.matrix->IsTrash(list_.items[3]));
    EXPECT_FALSE(list_.matrix->IsTrash(list_.items[2]));
    EntryCursor cursor;
    ResetLoad(&list_, cursor, nullptr, 0, false);
    StampConductance(cursor, 0.5);
    EXPECT_EQ(Value(1, 1), 0.5);
}

// Every load starts from zero values and a zero right-hand side, unless the
// values are kept while the structure is built.
TEST_F(StampsTest, ResetLoadClearsValuesAndRhsAndRestartsTheCursor) {
    ASSERT_EQ(ReserveBranch(list_, 3, 1, 2), 0);
    std::vector<double> rhs(4, 0.0);
    EntryCursor cursor;
    ResetLoad(&list_, cursor, rhs.data(), rhs.size(), true);
    StampVoltageSource(cursor, rhs.data(), 3, 5.0);
    EXPECT_EQ(Value(3, 1), 1.0);
    EXPECT_EQ(Value(3, 2), -1.0);
    EXPECT_EQ(Value(1, 3), 1.0);
    EXPECT_EQ(Value(2, 3), -1.0);
    EXPECT_EQ(rhs[3], 5.0);

    ResetLoad(&list_, cursor, rhs.data(), rhs.size(), false);
    EXPECT_EQ(cursor.Position(), 0u);
    EXPECT_EQ(Value(3, 1), 0.0);
    EXPECT_EQ(rhs[3], 0.0);
    StampVoltageSource(cursor, rhs.data(), 3, 2.0);
    EXPECT_EQ(Value(3, 1), 1.0);  // not accumulated onto the previous load
    EXPECT_EQ(rhs[3], 2.0);

    EntryList none;
    rhs[1] = 7.0;
    ResetLoad(&none, cursor, rhs.data(), rhs.size(), false);
    EXPECT_FALSE(cursor.Active());
    EXPECT_EQ(rhs[1], 0.0);
    rhs[2] = 7.0;
    ResetLoad(nullptr, cursor, rhs.data(), rhs.size(), false);
    EXPECT_FALSE(cursor.Active());
    EXPECT_EQ(rhs[2], 0.0);
}

// The load after the first ordering moves the records into position order
// and turns the list's items to them (trash cans stay); the load before an
// ordering again moves them back to the order they were made in, which the
// ordering numbers them by. Every load must reach the same positions, so its
// factors and solution are those of a matrix whose records never moved, bit
// for bit, an unchanged load and the new order's included.
TEST(StampsPlacing, MovedRecordsSolveAsUnmovedOnes) {
    // A ring of five nodes with a chord, each node to ground: the ordering
    // makes fill-ins, and the grounded items are trash cans.
    const std::vector<Position> pairs = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}, {1, 3},
                                         {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    const auto stamp = [&](EntryCursor& cursor, std::vector<double>& rhs, int load) {
        for (size_t i = 0; i < pairs.size(); ++i) StampConductance(cursor, 1.0 + 0.37 * i + 0.011 * load);
        for (int32_t n = 1; n <= 5; ++n) rhs[n] = 0.5 * n - 0.03 * load;
    };
    // The records' (row, column) in the order they lie in memory.
    const auto storeOrder = [](const EntryList& list) {
        std::vector<const MatrixElement*> records;
        for (const MatrixElement* e : list.items)
            if (!list.matrix->IsTrash(e)) records.push_back(e);
        std::sort(records.begin(), records.end(), std::less<>());
        records.erase(std::unique(records.begin(), records.end()), records.end());
        std::vector<Position> order;
        for (const MatrixElement* e : records) order.emplace_back(e->Row, e->Col);
        return order;
    };
    for (const bool realOnly : {true, false}) {
        SCOPED_TRACE(realOnly);
        std::unique_ptr<SparseMatrix> placed, kept;
        ASSERT_EQ(SparseMatrix::Create(placed, kDefaultRelPivotThreshold, kDefaultAbsPivotThreshold, 0, realOnly), 0);
        ASSERT_EQ(SparseMatrix::Create(kept, kDefaultRelPivotThreshold, kDefaultAbsPivotThreshold, 0, realOnly), 0);
        EntryList placedList, keptList;
        placedList.matrix = placed.get();
        keptList.matrix = kept.get();
        for (const Position& pair : pairs) {
            ASSERT_EQ(ReserveConductance(placedList, pair.first, pair.second), 0);
            ASSERT_EQ(ReserveConductance(keptList, pair.first, pair.second), 0);
        }
        const std::vector<MatrixElement*> before = placedList.items;
        // What a load keeps of the items by address knows them by their
        // room, which changes with every move.
        std::vector<MatrixElement* const*> rooms = {placedList.items.data()};
        std::vector<double> rhs(6, 0.0), placedSolution(6, 0.0), keptSolution(6, 0.0);
        const auto loadBoth = [&](int load) {
            SCOPED_TRACE(load);
            EntryCursor cursor;
            ResetLoad(&placedList, cursor, rhs.data(), rhs.size(), load == 0);
            stamp(cursor, rhs, load);
            ASSERT_EQ(placed->FactorRealAndSolve(0.0, rhs.data(), placedSolution.data()), 0);
            // The other matrix is loaded past ResetLoad: its records stay.
            if (load > 0) kept->ClearValues();
            EntryCursor keptCursor(keptList);
            stamp(keptCursor, rhs, load);
            ASSERT_EQ(kept->FactorRealAndSolve(0.0, rhs.data(), keptSolution.data()), 0);
            EXPECT_EQ(placedSolution, keptSolution);
            for (size_t i = 0; i < placedList.Size(); ++i)
                EXPECT_EQ(placed->RealFactor(placedList.items[i]), kept->RealFactor(keptList.items[i])) << i;
        };
        for (const int load : {0, 1, 1, 2}) loadBoth(load);
        rooms.push_back(placedList.items.data());
        // Every record moved, into ascending (column, row) order.
        std::vector<std::pair<Position, const MatrixElement*>> inside;
        for (size_t i = 0; i < placedList.Size(); ++i) {
            const MatrixElement* e = placedList.items[i];
            EXPECT_EQ(placed->IsTrash(e), placed->IsTrash(before[i])) << i;
            if (placed->IsTrash(e)) {
                EXPECT_EQ(e, before[i]) << i;
                continue;
            }
            EXPECT_EQ(std::count(before.begin(), before.end(), e), 0) << i;
            inside.push_back({{e->Col, e->Row}, e});
        }
        std::sort(inside.begin(), inside.end());
        for (size_t j = 1; j < inside.size(); ++j) {
            if (inside[j].first != inside[j - 1].first) EXPECT_LT(inside[j - 1].second, inside[j].second) << j;
        }
        EXPECT_NE(storeOrder(placedList), storeOrder(keptList));
        // Ordered again: the records lie as the other matrix's do.
        placed->NeedsOrdering = kept->NeedsOrdering = 1;
        for (const int load : {3, 4}) loadBoth(load);
        EXPECT_EQ(storeOrder(placedList), storeOrder(keptList));
        rooms.push_back(placedList.items.data());
        EXPECT_NE(rooms[0], rooms[1]);
        EXPECT_NE(rooms[1], rooms[2]);
        EXPECT_NE(rooms[0], rooms[2]);
    }
}

TEST_F(StampsTest, ReservingWithoutAMatrixFails) {
    EntryList none;
    EXPECT_EQ(ReserveEntry(none, 1, 1), 101);
    EXPECT_EQ(none.Size(), 0u);
}

TEST(ConvergenceTests, TolerancesFollowTheOptions) {
    GlobalSettingValues options;
    options.reltol = 1e-3;
    options.abstol = 1e-12;
    options.vntol = 1e-6;
    // 1 V: voltage tolerance 1e-6 + 1e-3.
    EXPECT_TRUE(VoltageConverged(options, 1.0, 1.0 + 0.9e-3));
    EXPECT_FALSE(VoltageConverged(options, 1.0, 1.0 + 1.1e-3));
    EXPECT_TRUE(CurrentConverged(options, 1e-3, 1e-3 + 0.9e-6));
    EXPECT_FALSE(CurrentConverged(options, 1e-3, 1e-3 + 1.1e-6));
    // Near zero the absolute floors decide.
    EXPECT_TRUE(VoltageConverged(options, 0.0, 0.9e-6));
    EXPECT_FALSE(CurrentConverged(options, 0.0, 0.9e-6));

    int32_t count = 0;
    EXPECT_FALSE(VoltageDiverged(options, count, 1.0, 1.0 + 0.9e-3));
    EXPECT_TRUE(VoltageDiverged(options, count, 1.0, 1.0 + 1.1e-3));
    EXPECT_TRUE(CurrentDiverged(options, count, 0.0, 0.9e-6));
    EXPECT_EQ(count, 2);
    // A NaN (a failed evaluation) never passes as converged.
    const double nan = std::nan("");
    EXPECT_FALSE(VoltageConverged(options, nan, 1.0));
    EXPECT_TRUE(VoltageDiverged(options, count, nan, 1.0));
    EXPECT_TRUE(CurrentDiverged(options, count, 1.0, nan));
    double stored = 1.0;
    EXPECT_TRUE(ValueDiverged(options, count, stored, nan));
    count = 2;
    options.reltol = 1e-2;  // read at the moment of the call
    EXPECT_FALSE(VoltageDiverged(options, count, 1.0, 1.0 + 1.1e-3));
    EXPECT_EQ(count, 2);
}

TEST(ConvergenceTests, ValueDivergedStoresTheNewValueEitherWay) {
    GlobalSettingValues options;
    int32_t count = 0;
    double stored = 0.0;
    EXPECT_FALSE(ValueDiverged(options, count, stored, 1e-21));  // under the 1e-20 floor
    EXPECT_EQ(stored, 1e-21);
    EXPECT_TRUE(ValueDiverged(options, count, stored, 1.0));
    EXPECT_EQ(stored, 1.0);
    EXPECT_EQ(count, 1);
}

TEST(ConvergenceTests, FailuresBeyondTheTwentiethAreCountedButNotRecorded) {
    FailureLog log;
    int32_t count = 0;
    for (int i = 0; i < 21; ++i) {
        ++count;
        RecordFailure(log, nullptr, kFailureResistor, i, 1e-6 * i);
    }
    EXPECT_EQ(count, 21);
    EXPECT_EQ(log.count, kMaxFailureRecords);
    EXPECT_EQ(log.records[19].value, 19.0);
    EXPECT_EQ(log.time, 1e-6 * 19);

    log.Clear();
    RecordNodeFailure(log, 7, 2.5, 3e-9);
    ASSERT_EQ(log.count, 1);
    EXPECT_EQ(log.records[0].node, 7);
    EXPECT_EQ(log.records[0].kind, kFailureNode);
    EXPECT_EQ(log.records[0].device, nullptr);
    EXPECT_EQ(log.time, 3e-9);
}

TEST(NumericHelpers, ClampsKeepTheSign) {
    const struct {
        double in, tiny, rmin;
    } cases[] = {
        {0.0, 1e-100, 1e-6}, {-1e-200, -1e-100, -1e-6}, {1e-200, 1e-100, 1e-6},
        {-2.0, -2.0, -2.0},  {5e-7, 5e-7, 1e-6},        {-5e-7, -5e-7, -1e-6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampTiny(c.in), c.tiny) << c.in;
        EXPECT_EQ(ClampToRmin(c.in, 1e-6), c.rmin) << c.in;
    }
    EXPECT_EQ(RaiseTinyVoltage(0.0), 0.0);
    EXPECT_EQ(RaiseTinyVoltage(-1e-60), -1e-50);
    EXPECT_EQ(RaiseTinyVoltage(0.3), 0.3);
    EXPECT_EQ(MaxDouble(1.0, 2.0), 2.0);
    EXPECT_EQ(MinDouble(1.0, 2.0), 1.0);
}

TEST(VoltageLimiting, JunctionVoltageFollowsTheExponential) {
    int32_t limited = 0;
    const double v = LimitJunctionVoltage(5.0, 0.7, 0.025, 0.6, limited);
    EXPECT_NEAR(v, 0.7 + 0.025 * std::log(1.0 + 4.3 / 0.025), 1e-12);
    EXPECT_NEAR(v, 0.82883, 1e-5);
    EXPECT_EQ(limited, 1);

    // From a reverse-biased old voltage: vt ln(vnew / vt).
    EXPECT_NEAR(LimitJunctionVoltage(2.0, -1.0, 0.025, 0.6, limited), 0.025 * std::log(2.0 / 0.025), 1e-12);
    EXPECT_EQ(limited, 1);
    // A step of at most 2 vt, or below the critical voltage, passes.
    EXPECT_EQ(LimitJunctionVoltage(0.74, 0.7, 0.025, 0.6, limited), 0.74);
    EXPECT_EQ(limited, 0);
    EXPECT_EQ(LimitJunctionVoltage(0.5, -3.0, 0.025, 0.6, limited), 0.5);
    // A negative critical voltage must not take the logarithm of a negative
    // ratio.
    const double guarded = LimitJunctionVoltage(-0.1, -1.0, 0.025, -0.2, limited);
    EXPECT_TRUE(std::isfinite(guarded));
    EXPECT_EQ(guarded, -0.2);

    // In place: the flag is cleared when nothing changes and left alone when
    // the voltage changes.
    double held = 5.0;
    limited = 7;
    LimitJunctionVoltageInPlace(held, 0.7, 0.025, 0.6, limited);
    EXPECT_NEAR(held, 0.82883, 1e-5);
    EXPECT_EQ(limited, 7);
    held = 0.65;
    LimitJunctionVoltageInPlace(held, 0.64, 0.025, 0.6, limited);
    EXPECT_EQ(held, 0.65);
    EXPECT_EQ(limited, 0);
}

TEST(VoltageLimiting, FetAndDrainSourceSteps) {
    // vto = 1: von = 4.5; from vold = 6, hi = 12, lo = 8.
    const struct {
        double vnew, vold, expected;
    } fet[] = {
        {-4.0, 6.0, 3.0},    // fully on, falling below von: held at vto + 2
        {5.0, 6.0, 5.0},     // fully on, small fall
        {30.0, 6.0, 18.0},   // fully on, rise by more than hi
        {7.0, 6.0, 7.0},     // fully on, small rise
        {-3.0, 2.0, 0.5},    // middle, falling: at least vto - 0.5
        {9.0, 2.0, 5.0},     // middle, rising: at most vto + 4
        {-20.0, 0.0, -4.0},  // off (hi = 4): a fall of more than hi
        {3.0, 0.0, 1.5},     // off, rising past vto + 0.5
        {1.2, 0.0, 1.2},     // off, rising a little
    };
    for (const auto& c : fet) EXPECT_EQ(LimitFetVoltage(c.vnew, c.vold, 1.0), c.expected) << c.vnew << " " << c.vold;
    for (const auto& c : fet) {
        double held = c.vnew;
        LimitFetVoltageInPlace(held, c.vold, 1.0);
        EXPECT_EQ(held, c.expected) << c.vnew << " " << c.vold;
    }

    const struct {
        double vnew, vold, expected;
    } vds[] = {
        {50.0, 5.0, 17.0}, {1.0, 5.0, 2.0}, {4.0, 5.0, 4.0}, {9.0, 1.0, 4.0}, {-3.0, 1.0, -0.5}, {0.5, 1.0, 0.5},
    };
    for (const auto& c : vds) EXPECT_EQ(LimitDrainSourceVoltage(c.vnew, c.vold), c.expected) << c.vnew;
}

}  // namespace
