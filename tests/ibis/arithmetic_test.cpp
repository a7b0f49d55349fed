// Reading V-I tables at any voltage, their sums, shifts and mirrors.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "ibis/checker.h"

using namespace ibis;

namespace {

Table Make(std::initializer_list<std::pair<double, double>> points) {
    Table t;
    for (const auto& [v, i] : points) {
        RNGP r;
        r.x = {v, kNumber};
        r.typ = r.min = r.max = {i, kNumber};
        t.rows.push_back(r);
    }
    return t;
}

}  // namespace

TEST(IbisTableArithmetic, InterpolatesInsideAndExtendsTheEndSegments) {
    const Table rising = Make({{0, 0}, {1, 1}, {2, 4}});
    Table falling = Make({{2, 4}, {1, 1}, {0, 0}});
    EXPECT_EQ(TABLE_Direction(rising), 1);
    EXPECT_EQ(TABLE_Direction(falling), -1);
    for (const auto& [v, expected] : {std::pair{1.5, 2.5}, {3.0, 7.0}, {-1.0, -1.0}, {1.0, 1.0}, {0.0, 0.0}}) {
        double i = 0.0;
        ASSERT_EQ(TABLE_ValueAt(rising, kTyp, v, i), 1);
        EXPECT_DOUBLE_EQ(i, expected) << v;
        ASSERT_EQ(TABLE_ValueAt(falling, kMax, v, i), 1);
        EXPECT_DOUBLE_EQ(i, expected) << v;
    }
    // A cursor carried along rising voltages gives the same values.
    size_t cursor = 0;
    double i = 0.0;
    for (const auto& [v, expected] : {std::pair{-1.0, -1.0}, {0.5, 0.5}, {1.5, 2.5}, {3.0, 7.0}}) {
        ASSERT_EQ(TABLE_Interpolate(rising, cursor, 1, v, kTyp, i), 1);
        EXPECT_DOUBLE_EQ(i, expected) << v;
    }
}

TEST(IbisTableArithmetic, OneValidRowAndRowsWithoutData) {
    Table one = Make({{1, 2}});
    size_t cursor = 0;
    double i = 0.0;
    for (double v : {-5.0, 1.0, 9.0}) {
        cursor = 0;
        ASSERT_EQ(TABLE_Interpolate(one, cursor, 1, v, kTyp, i), 1);
        EXPECT_DOUBLE_EQ(i, 2.0);
    }
    EXPECT_EQ(TABLE_ValueAt(one, kTyp, 0.0, i), 0);  // no direction
    Table gaps = Make({{0, 0}, {1, 5}, {2, 2}});
    gaps.rows[1].min.status = kNA;
    EXPECT_FALSE(TABLE_TooShort(gaps, kMin));
    ASSERT_EQ(TABLE_ValueAt(gaps, kMin, 1.0, i), 1);
    EXPECT_DOUBLE_EQ(i, 1.0);  // the NA row is skipped
    Table two = Make({{0, 0}, {1, 1}});
    two.rows[1].max.status = kNA;
    EXPECT_TRUE(TABLE_TooShort(two, kMax));
    EXPECT_FALSE(TABLE_TooShort(two, kTyp));
    EXPECT_TRUE(TABLE_TooShort(Table{}, kTyp));
}

TEST(IbisTableArithmetic, SumsMergeTheVoltageColumns) {
    const Table a = Make({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    const Table b = Make({{3, 6}, {0, 0}, {1.000004, 2}});  // falling after its first row: direction -1
    const Table b2 = Make({{0, 0}, {1.000004, 2.000008}, {3, 6}});
    const Table sum = TABLE_Sum(&a, &b2, kTyp | kMin | kMax);
    ASSERT_EQ(sum.rows.size(), 6u);
    const double expectedV[] = {0, 1, 2, 3, 4, 5};
    for (size_t k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(sum.rows[k].x.v, expectedV[k]);
    // 1.000004 joins 1 (within 1e-5) at the first table's voltage; at 4 V the
    // second table adds its extended last segment (slope 2): 4 + 8.
    EXPECT_NEAR(sum.rows[1].typ.v, 1 + 2, 1e-5);
    EXPECT_NEAR(sum.rows[4].typ.v, 4 + 8, 1e-9);
    EXPECT_NEAR(sum.rows[5].max.v, 5 + 10, 1e-9);
    // Only the corners asked for are summed.
    const Table typOnly = TABLE_Sum(&a, nullptr, kTyp);
    EXPECT_EQ(typOnly.rows[2].typ.status, kNumber);
    EXPECT_EQ(typOnly.rows[2].min.status, kNotGiven);
    // A falling table takes part and comes back unchanged.
    const Table falling = Make({{5, 10}, {0, 0}});
    const Table copy = falling;
    const Table s2 = TABLE_Sum(&a, &falling, kTyp);
    EXPECT_DOUBLE_EQ(s2.rows[5].typ.v, 5 + 10);
    EXPECT_DOUBLE_EQ(falling.rows[0].x.v, copy.rows[0].x.v);
    (void)b;
}

TEST(IbisTableArithmetic, ShiftMirrorZeroAndRails) {
    Table t = Make({{1, 0}});
    TABLE_ShiftX(t, 5);
    TABLE_MirrorX(t);
    EXPECT_DOUBLE_EQ(t.rows[0].x.v, -6.0);
    const Table& zero = TABLE_Zero();
    ASSERT_EQ(zero.rows.size(), 2u);
    double i = 1.0;
    ASSERT_EQ(TABLE_ValueAt(zero, kMax, 7.0, i), 1);
    EXPECT_EQ(i, 0.0);
    EXPECT_STREQ(CornerName(kTyp), "TYP");
    EXPECT_STREQ(CornerName(kMin), "MIN");
    EXPECT_STREQ(CornerName(kMax), "MAX");
    EXPECT_STREQ(CornerName(3), "UNK");

    MDL m;
    m.type = kOutput;
    m.voltageRange = std::make_unique<RNG>();
    m.voltageRange->typ = {3.3, kNumber};
    m.voltageRange->min = {3.0, kNumber};
    m.pullupRef = std::make_unique<RNG>();
    m.pullupRef->max = {5.0, kNumber};  // a corner of the second keyword overrides
    const Rails typ = ModelRails(m, kTyp), min = ModelRails(m, kMin), max = ModelRails(m, kMax);
    EXPECT_DOUBLE_EQ(typ.pullup, 3.3);
    EXPECT_DOUBLE_EQ(min.pullup, 3.0);
    EXPECT_DOUBLE_EQ(max.pullup, 5.0);
    EXPECT_DOUBLE_EQ(typ.powerClamp, 3.3);
    EXPECT_DOUBLE_EQ(typ.pulldown, 0.0);  // the voltage range is not a pull-down rail outside ECL
    m.type = kOutputECL;
    EXPECT_DOUBLE_EQ(ModelRails(m, kTyp).pulldown, 3.3);
    EXPECT_DOUBLE_EQ(ModelRails(m, kTyp).gndClamp, 0.0);
}
