#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/sparse.h"

namespace {

using Cx = std::complex<double>;

// A matrix by external numbers 1..n as (row, col, value) triples.
struct Triple {
    int row, col;
    Cx value;
};

std::unique_ptr<SparseMatrix> Build(const std::vector<Triple>& entries, double rel = kDefaultRelPivotThreshold,
                                    double abs = kDefaultAbsPivotThreshold) {
    std::unique_ptr<SparseMatrix> m;
    EXPECT_EQ(SparseMatrix::Create(m, rel, abs), 0);
    for (const Triple& t : entries) {
        MatrixElement* e = m->GetElement(t.row, t.col);
        EXPECT_NE(e, nullptr);
        e->Real += t.value.real();
        ImagOf(e) += t.value.imag();
    }
    return m;
}

void Load(SparseMatrix& m, const std::vector<Triple>& entries) {
    m.ClearValues();
    for (const Triple& t : entries) {
        MatrixElement* e = m.GetElement(t.row, t.col);
        e->Real += t.value.real();
        ImagOf(e) += t.value.imag();
    }
}

// Dense Gaussian elimination with partial pivoting; false when singular.
bool DenseSolve(int n, const std::vector<Triple>& entries, const std::vector<Cx>& b, std::vector<Cx>& x) {
    std::vector<std::vector<Cx>> a(n, std::vector<Cx>(n + 1));
    for (const Triple& t : entries) a[t.row - 1][t.col - 1] += t.value;
    for (int i = 0; i < n; ++i) a[i][n] = b[i + 1];
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i) {
            if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
        }
        if (std::abs(a[p][k]) < 1e-12) return false;
        std::swap(a[p], a[k]);
        for (int i = k + 1; i < n; ++i) {
            const Cx f = a[i][k] / a[k][k];
            for (int j = k; j <= n; ++j) a[i][j] -= f * a[k][j];
        }
    }
    x.assign(n + 1, 0.0);
    for (int k = n - 1; k >= 0; --k) {
        Cx s = a[k][n];
        for (int j = k + 1; j < n; ++j) s -= a[k][j] * x[j + 1];
        x[k + 1] = s / a[k][k];
    }
    return true;
}

// A random sparse matrix: a few entries per row, some diagonals missing.
std::vector<Triple> RandomMatrix(std::mt19937& rng, int n, bool complex) {
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::uniform_int_distribution<int> idx(1, n);
    std::vector<Triple> entries;
    for (int i = 1; i <= n; ++i) {
        if (rng() % 5 != 0) entries.push_back({i, i, Cx(val(rng) * 4, complex ? val(rng) : 0.0)});
        const int extra = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < extra; ++k) entries.push_back({i, idx(rng), Cx(val(rng), complex ? val(rng) : 0.0)});
    }
    return entries;
}

void ExpectSolves(SparseMatrix& m, int n, const std::vector<Triple>& entries, bool complex, std::mt19937& rng) {
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::vector<Cx> b(n + 1, 0.0), ref;
    for (int i = 1; i <= n; ++i) b[i] = Cx(val(rng), complex ? val(rng) : 0.0);
    if (!DenseSolve(n, entries, b, ref)) return;  // nearly singular draws prove nothing
    const int width = complex ? 2 : 1;
    std::vector<double> rhs(width * (n + 1), 0.0), sol(width * (n + 1), -7.0);
    for (int i = 1; i <= n; ++i) {
        rhs[width * i] = b[i].real();
        if (complex) rhs[width * i + 1] = b[i].imag();
    }
    const std::vector<double> rhsCopy = rhs;
    ASSERT_EQ(m.Solve(rhs.data(), sol.data()), 0);
    EXPECT_EQ(rhs, rhsCopy);
    EXPECT_EQ(sol[0], 0.0);
    double scale = 1.0;
    for (int i = 1; i <= n; ++i) scale = std::max(scale, std::abs(ref[i]));
    for (int i = 1; i <= n; ++i) {
        const Cx got(sol[width * i], complex ? sol[width * i + 1] : 0.0);
        EXPECT_NEAR(std::abs(got - ref[i]), 0.0, 1e-7 * scale) << "unknown " << i << " of " << n;
    }
}

// Property: ordering, reused-order refactoring and both searches agree with a
// dense solve on random sparse matrices, real and complex.
TEST(SparseMatrix, RandomMatricesAgreeWithDenseSolve) {
    std::mt19937 rng(20261211);
    for (int trial = 0; trial < 300; ++trial) {
        const bool complex = trial % 2 == 1;
        const int n = 1 + static_cast<int>(rng() % 40);
        const std::vector<Triple> entries = RandomMatrix(rng, n, complex);
        std::unique_ptr<SparseMatrix> m = Build(entries);
        ASSERT_EQ(m->PreorderTwins(), 0);
        const int code = complex ? m->FactorComplex() : m->FactorReal();
        std::vector<Cx> ref;
        if (code != 0) {
            // Only a structurally or numerically singular draw may fail.
            EXPECT_EQ(code, kMatrixSingular);
            EXPECT_FALSE(DenseSolve(n, entries, std::vector<Cx>(n + 1, 1.0), ref)) << "trial " << trial;
            continue;
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        ExpectSolves(*m, n, entries, complex, rng);

        // The same structure with new values reuses the order.
        std::vector<Triple> again = entries;
        std::uniform_real_distribution<double> val(0.5, 1.5);
        for (Triple& t : again) t.value *= val(rng);
        Load(*m, again);
        const int code2 = complex ? m->FactorComplex() : m->FactorReal();
        EXPECT_EQ(m->NeedsOrdering, 0);
        if (code2 == 0) {
            SCOPED_TRACE("reused order");
            ExpectSolves(*m, n, again, complex, rng);
        }

        // The literal scan picks the same pivots as the bucket search.
        std::unique_ptr<SparseMatrix> scan = Build(entries);
        scan->pivotSearch = SparseMatrix::PivotSearch::Scan;
        scan->PreorderTwins();
        std::unique_ptr<SparseMatrix> buckets = Build(entries);
        buckets->PreorderTwins();
        ASSERT_EQ(complex ? scan->FactorComplex() : scan->FactorReal(),
                  complex ? buckets->FactorComplex() : buckets->FactorReal());
        for (int k = 1; k <= n; ++k) {
            EXPECT_EQ(scan->RowInternalToExternal[k], buckets->RowInternalToExternal[k]) << "trial " << trial;
            EXPECT_EQ(scan->ColInternalToExternal[k], buckets->ColInternalToExternal[k]) << "trial " << trial;
        }
    }
}

// A 2-D grid of conductances, the matrix shape where the quick search's tie
// rules decide most steps.
std::vector<Triple> Grid(int side) {
    std::vector<Triple> entries;
    auto node = [side](int x, int y) { return y * side + x + 1; };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int a = node(x, y);
            entries.push_back({a, a, 0.01});
            auto link = [&](int b) {
                entries.push_back({a, a, 1.0});
                entries.push_back({b, b, 1.0});
                entries.push_back({a, b, -1.0});
                entries.push_back({b, a, -1.0});
            };
            if (x + 1 < side) link(node(x + 1, y));
            if (y + 1 < side) link(node(x, y + 1));
        }
    }
    return entries;
}

// A band of conductances from each node to its next `width` nodes: every
// Markowitz product is in the hundreds, and the nodes run past the first
// few hundred slots.
std::vector<Triple> Band(int n, int width) {
    std::vector<Triple> entries;
    for (int a = 1; a <= n; ++a) {
        entries.push_back({a, a, 0.01});
        for (int b = a + 1; b <= std::min(n, a + width); ++b) {
            const double g = 1.0 + 0.001 * (a % 7) + 0.0001 * (b % 5);
            entries.push_back({a, a, g});
            entries.push_back({b, b, g});
            entries.push_back({a, b, -g});
            entries.push_back({b, a, -g});
        }
    }
    return entries;
}

// The fill-ins of an ordering are elements like the loaded ones: asked for
// by position afterwards, each is found rather than made again, and a matrix
// grown to every position orders, factors and solves again. Real and complex.
TEST(SparseMatrix, FillinsAreFoundByPositionAfterOrdering) {
    std::mt19937 rng(20261215);
    for (const bool complex : {false, true}) {
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE(testing::Message() << (complex ? "complex" : "real") << " trial " << trial);
            std::vector<Triple> entries = trial == 0 ? Grid(6) : RandomMatrix(rng, 8 + trial * 3, complex);
            int n = 0;
            std::map<std::pair<int, int>, int> loaded;
            for (const Triple& t : entries) {
                n = std::max({n, t.row, t.col});
                loaded[{t.row, t.col}] = 1;
            }
            for (int i = 1; i <= n; ++i) entries.push_back({i, i, Cx(6.0, complex ? 1.0 : 0.0)});
            std::unique_ptr<SparseMatrix> m = Build(entries);
            ASSERT_EQ(complex ? m->FactorComplex() : m->FactorReal(), 0);
            const int64_t elements = m->ElementCount();
            const int64_t fillins = m->FillinCount();
            if (trial == 0) {
                EXPECT_GT(fillins, 0);
            }
            int64_t found = 0, foundFillins = 0;
            for (int r = 1; r <= n; ++r) {
                for (int c = 1; c <= n; ++c) {
                    const int64_t before = m->ElementCount();
                    ASSERT_NE(m->GetElement(r, c), nullptr);
                    if (m->ElementCount() != before) continue;
                    ++found;
                    if (!loaded.count({r, c}) && r != c) ++foundFillins;
                }
            }
            ASSERT_EQ(found, elements);
            EXPECT_LE(foundFillins, fillins);
            EXPECT_EQ(m->ElementCount(), int64_t{n} * n);
            Load(*m, entries);
            ASSERT_EQ(complex ? m->FactorComplex() : m->FactorReal(), 0);
            ExpectSolves(*m, n, entries, complex, rng);
        }
    }
}

// A small matrix whose ordering makes more fill-ins than it has elements
// outgrows the room its ordering starts with, so the values and the
// identities move while the elimination runs: real and complex, the factors
// still solve as the dense solve does, and a refactoring of new values on
// that order as well. (A fifth of the positions taken at random: nearly every
// order fills most of the matrix in.)
TEST(SparseMatrix, SmallMatrixWhoseFillinsOutgrowTheOrderingsRoomSolves) {
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> val(-1.0, 1.0), draw(0.0, 1.0);
    for (int trial = 0; trial < 8; ++trial) {
        const bool complex = trial % 2 == 1;
        const int n = 48 + 4 * trial;
        std::vector<Triple> entries;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                if (i == j || draw(rng) < 0.2)
                    entries.push_back({i, j, Cx(i == j ? 8.0 : val(rng), complex ? val(rng) : 0.0)});
        std::unique_ptr<SparseMatrix> m = Build(entries);
        const int64_t elements = m->ElementCount();
        ASSERT_EQ(complex ? m->FactorComplex() : m->FactorReal(), 0);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << elements << " elements, "
                                        << m->FillinCount() << " fill-ins");
        ASSERT_GT(m->FillinCount(), elements);
        ExpectSolves(*m, n, entries, complex, rng);
        std::uniform_real_distribution<double> scale(0.5, 1.5);
        for (Triple& t : entries) t.value *= scale(rng);
        Load(*m, entries);
        ASSERT_EQ(complex ? m->FactorComplex() : m->FactorReal(), 0);
        EXPECT_EQ(m->NeedsOrdering, 0);
        ExpectSolves(*m, n, entries, complex, rng);
    }
}

// A grid large enough that the ordering's arrays take reserved mappings of
// their own, the lines' room is packed while it grows, and the index takes
// over the ordering's arrays: real and complex, first ordering and a
// refactoring with new values, every solve leaves a residual at rounding
// level. (Too large for the dense reference.)
TEST(SparseMatrix, LargeGridOrdersAndSolvesFromReservedRoom) {
    constexpr int kSide = 90;
    constexpr int n = kSide * kSide;
    for (const bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        std::vector<Triple> entries = Grid(kSide);
        for (int i = 1; i <= n; ++i) entries.push_back({i, i, Cx(0.0, complex ? 0.02 * (1 + i % 3) : 0.0)});
        std::unique_ptr<SparseMatrix> m = Build(entries);
        ASSERT_EQ(m->PreorderTwins(), 0);
        const int width = complex ? 2 : 1;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            if (round == 1) {
                for (Triple& t : entries) t.value *= 1.0 + 0.25 * ((t.row + 2 * t.col) % 5);
                Load(*m, entries);
            }
            ASSERT_EQ(complex ? m->FactorComplex() : m->FactorReal(), 0);
            EXPECT_GT(m->FillinCount(), int64_t{30} * n);
            std::vector<double> rhs(width * (n + 1), 0.0), sol(width * (n + 1), 0.0);
            for (int i = 1; i <= n; ++i) {
                rhs[width * i] = std::sin(0.37 * i);
                if (complex) rhs[width * i + 1] = std::cos(0.11 * i);
            }
            ASSERT_EQ(m->Solve(rhs.data(), sol.data()), 0);
            auto x = [&](int i) { return Cx(sol[width * i], complex ? sol[width * i + 1] : 0.0); };
            std::vector<Cx> residual(n + 1, 0.0);
            double scale = 0.0;
            for (const Triple& t : entries) {
                residual[t.row] += t.value * x(t.col);
                scale = std::max(scale, std::abs(t.value) * std::abs(x(t.col)));
            }
            double worst = 0.0;
            for (int i = 1; i <= n; ++i)
                worst = std::max(worst, std::abs(residual[i] - Cx(rhs[width * i], complex ? rhs[width * i + 1] : 0.0)));
            EXPECT_LT(worst, 1e-9 * scale);
        }
    }
}

// A matrix made for real values keeps bare elements, in blocks of another
// size: on a grid whose fill-ins span many blocks, its ordering, a
// refactoring of new loads and a refactoring after a fill-in was asked for by
// position all solve bit for bit as a matrix that keeps imaginary parts; it
// refuses a complex factoring and stays usable for real ones.
TEST(SparseMatrix, RealOnlyMatrixSolvesAsOneWithImaginaryParts) {
    constexpr int kSide = 40;
    constexpr int n = kSide * kSide;
    std::vector<Triple> entries = Grid(kSide);
    std::unique_ptr<SparseMatrix> both = Build(entries);
    std::unique_ptr<SparseMatrix> real;
    ASSERT_EQ(SparseMatrix::Create(real, kDefaultRelPivotThreshold, kDefaultAbsPivotThreshold, 0, true), 0);
    for (const Triple& t : entries) real->GetElement(t.row, t.col)->Real += t.value.real();
    EXPECT_TRUE(both->HoldsImaginaryParts());
    EXPECT_FALSE(real->HoldsImaginaryParts());
    std::vector<double> rhs(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) rhs[i] = std::sin(0.37 * i);
    auto solve = [&](SparseMatrix& m) {
        std::vector<double> sol(n + 1, 0.0);
        EXPECT_EQ(m.FactorReal(), 0);
        EXPECT_EQ(m.Solve(rhs.data(), sol.data()), 0);
        return sol;
    };
    auto load = [&](SparseMatrix& m, double scale) {
        m.ClearValues();
        for (const Triple& t : entries) m.GetElement(t.row, t.col)->Real += scale * t.value.real() * (1.0 + 0.1 * (t.row % 3));
    };
    EXPECT_EQ(solve(*real), solve(*both));
    EXPECT_GT(real->FillinCount(), int64_t{10} * n);
    load(*real, 1.5);
    load(*both, 1.5);
    EXPECT_EQ(solve(*real), solve(*both));
    // A fill-in asked for by position gives every fill-in its element.
    real->GetElement(n, n - kSide + 1);
    both->GetElement(n, n - kSide + 1);
    load(*real, 0.5);
    load(*both, 0.5);
    EXPECT_EQ(solve(*real), solve(*both));
    EXPECT_LT(real->MemoryBytes(), both->MemoryBytes());
    EXPECT_EQ(real->FactorComplex(), kMatrixBadArgument);
    load(*real, 0.5);
    EXPECT_EQ(solve(*real), solve(*both));
}

// Where fill-ins are most of the index, the loads are read from the elements
// with records alone and every other position starts from zero. On a grid, in
// both bodies: refactorings of new loads, of loads that differ in one value,
// of the same loads again and after a complex factoring all solve, and each
// of the ordering's own loads gives the ordering's factors bit for bit (a
// fill-in's position left holding an old factor would not); so does a
// refactoring after a fill-in asked for by position has made every position
// an element again, on the same order.
TEST(SparseMatrix, GridRefactorsFromTheLoadsOfRecordedElements) {
    constexpr int kSide = 24;
    constexpr int n = kSide * kSide;
    const std::vector<Triple> loads = Grid(kSide);
    std::vector<Triple> scaled = loads, oneChanged = loads, ac = loads;
    for (Triple& t : scaled) t.value *= 1.0 + 0.25 * ((t.row + 2 * t.col) % 5);
    oneChanged[loads.size() / 2].value *= 1.5;
    for (Triple& t : ac) t.value += Cx(0.0, t.row == t.col ? 0.05 : 0.0);
    const auto solves = [&](SparseMatrix& m, const std::vector<Triple>& load, bool complex) {
        const int width = complex ? 2 : 1;
        std::vector<double> rhs(width * (n + 1), 0.0), sol(width * (n + 1), 0.0);
        for (int i = 1; i <= n; ++i) rhs[width * i] = std::sin(0.37 * i);
        ASSERT_EQ(m.Solve(rhs.data(), sol.data()), 0);
        std::vector<Cx> residual(n + 1, 0.0);
        double scale = 0.0;
        for (const Triple& t : load) {
            const Cx x(sol[width * t.col], complex ? sol[width * t.col + 1] : 0.0);
            residual[t.row] += t.value * x;
            scale = std::max(scale, std::abs(t.value) * std::abs(x));
        }
        for (int i = 1; i <= n; ++i) residual[i] -= rhs[width * i];
        double worst = 0.0;
        for (int i = 1; i <= n; ++i) worst = std::max(worst, std::abs(residual[i]));
        EXPECT_LT(worst, 1e-9 * scale);
    };
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "baseline");
        std::unique_ptr<SparseMatrix> m = Build(loads);
        m->wideInstructions = wide;
        ASSERT_EQ(m->FactorReal(), 0);
        ASSERT_GT(2 * m->FillinCount(), m->ElementCount());  // the case under test
        std::vector<double> first;
        for (int k = 1; k <= n; ++k) first.push_back(m->RealFactor(m->Diagonal[k]));
        const auto expectFirstFactors = [&] {
            for (int k = 1; k <= n; ++k)
                ASSERT_EQ(std::bit_cast<uint64_t>(m->RealFactor(m->Diagonal[k])), std::bit_cast<uint64_t>(first[k - 1]))
                    << k;
        };
        struct Step {
            const std::vector<Triple>* load;
            bool complex;
        };
        const Step steps[] = {{&scaled, false}, {&loads, false}, {&loads, false}, {&oneChanged, false},
                              {&loads, false},  {&ac, true},     {&loads, false}};
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(index++);
            Load(*m, *step.load);
            ASSERT_EQ(step.complex ? m->FactorComplex() : m->FactorReal(), 0);
            solves(*m, *step.load, step.complex);
            if (step.load == &loads) expectFirstFactors();
        }
        // A twin on the same order shows a fill-in's position.
        std::unique_ptr<SparseMatrix> twin = Build(loads);
        ASSERT_EQ(twin->FactorReal(), 0);
        std::map<std::pair<int, int>, int> loaded;
        for (const Triple& t : loads) loaded[{t.row, t.col}] = 1;
        int fillRow = 0, fillCol = 0;
        for (int r = 1; r <= n && fillRow == 0; ++r) {
            for (int c = 1; c <= n && fillRow == 0; ++c) {
                if (loaded.count({r, c})) continue;
                const int64_t before = twin->ElementCount();
                ASSERT_NE(twin->GetElement(r, c), nullptr);
                if (twin->ElementCount() == before) fillRow = r, fillCol = c;
            }
        }
        ASSERT_GT(fillRow, 0);
        const int64_t elements = m->ElementCount();
        ASSERT_NE(m->GetElement(fillRow, fillCol), nullptr);
        EXPECT_EQ(m->ElementCount(), elements);
        for (const std::vector<Triple>* load :
             std::initializer_list<const std::vector<Triple>*>{&scaled, &loads, &loads}) {
            Load(*m, *load);
            ASSERT_EQ(m->FactorReal(), 0);
            solves(*m, *load, false);
        }
        expectFirstFactors();
    }
}

TEST(SparseMatrix, BucketSearchChoosesTheScansPivots) {
    struct Case {
        const char* name;
        int n;
        std::vector<Triple> entries;
    };
    // The 24 x 24 grid's rows and columns grow through many sizes and hand
    // their room on as their pivots leave.
    const Case cases[] = {{"grid of 12 x 12", 144, Grid(12)},
                          {"grid of 24 x 24", 576, Grid(24)},
                          {"band of 300, 12 wide", 300, Band(300, 12)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SparseMatrix> scan = Build(c.entries);
        scan->pivotSearch = SparseMatrix::PivotSearch::Scan;
        std::unique_ptr<SparseMatrix> buckets = Build(c.entries);
        ASSERT_EQ(scan->FactorReal(), 0);
        ASSERT_EQ(buckets->FactorReal(), 0);
        EXPECT_EQ(scan->RowInternalToExternal, buckets->RowInternalToExternal);
        EXPECT_EQ(scan->ColInternalToExternal, buckets->ColInternalToExternal);
        EXPECT_EQ(scan->FillinCount(), buckets->FillinCount());
        std::mt19937 rng(7);
        ExpectSolves(*buckets, c.n, c.entries, false, rng);
    }
}

TEST(SparseMatrix, AllZeroColumnIsSingularAtItsRowAndColumn) {
    // Column 2 holds only zeros; row 2 has nothing else.
    std::unique_ptr<SparseMatrix> m = Build({{1, 1, 1.0}, {3, 3, 1.0}, {2, 2, 0.0}, {1, 2, 0.0}});
    EXPECT_EQ(m->FactorReal(), kMatrixSingular);
    EXPECT_EQ(m->Error, kMatrixSingular);
    EXPECT_EQ(m->SingularRow, 2);
    EXPECT_EQ(m->SingularCol, 2);
    EXPECT_EQ(m->IsFactored, 0);
    EXPECT_EQ(m->NeedsOrdering, 1);
    std::vector<double> rhs(4, 1.0), sol(4, 5.0);
    EXPECT_EQ(m->Solve(rhs.data(), sol.data()), kMatrixBadArgument);
    EXPECT_EQ(sol[1], 5.0);
    EXPECT_EQ(SparseMatrixError(m.get()), kMatrixSingular);
    EXPECT_EQ(SparseMatrixError(nullptr), kMatrixOutOfMemory);
}

TEST(SparseMatrix, ReusedOrderFailsOnZeroPivotWithoutReordering) {
    const std::vector<Triple> good = {{1, 1, 2.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 3.0}};
    std::unique_ptr<SparseMatrix> m = Build(good);
    ASSERT_EQ(m->FactorReal(), 0);
    EXPECT_EQ(m->NeedsOrdering, 0);
    // The second pivot becomes exactly zero: 3 - 1 * 1/2 * ... -> choose 2 x 2 with a zero Schur complement.
    Load(*m, {{1, 1, 2.0}, {1, 2, 1.0}, {2, 1, 4.0}, {2, 2, 2.0}});
    EXPECT_EQ(m->FactorReal(), kMatrixSingular);
    EXPECT_EQ(m->NeedsOrdering, 0);
    EXPECT_NE(m->SingularRow, 0);
    // Good values factor again with the same order.
    Load(*m, good);
    EXPECT_EQ(m->FactorReal(), 0);
    std::mt19937 rng(1);
    ExpectSolves(*m, 2, good, false, rng);
}

TEST(SparseMatrix, GroundRequestsLandOnTrashCans) {
    std::unique_ptr<SparseMatrix> m;
    ASSERT_EQ(SparseMatrix::Create(m), 0);
    MatrixElement* t1 = m->GetElement(0, 3);
    MatrixElement* t2 = m->GetElement(2, 0);
    EXPECT_TRUE(m->IsTrash(t1));
    EXPECT_TRUE(m->IsTrash(t2));
    // Consecutive ground requests take different cans.
    EXPECT_NE(t1, t2);
    EXPECT_EQ(m->Order, 0);
    m->GetElement(1, 1)->Real = 2.0;
    t1->Real += 1e6;
    t2->Real -= 3.0;
    ASSERT_EQ(m->FactorReal(), 0);
    std::vector<double> rhs = {0.0, 4.0}, sol(2);
    ASSERT_EQ(m->Solve(rhs.data(), sol.data()), 0);
    EXPECT_DOUBLE_EQ(sol[1], 2.0);
    EXPECT_EQ(m->GetElement(-1, 1), nullptr);
    EXPECT_EQ(m->Error, kMatrixBadArgument);
    std::unique_ptr<SparseMatrix> bad;
    EXPECT_EQ(SparseMatrix::Create(bad, 1e-3, 1e-13, -1), kMatrixBadArgument);
    EXPECT_EQ(bad, nullptr);
}

TEST(SparseMatrix, VoltageSourceBranchGetsItsDiagonalFromTwins) {
    // 1 V source from node 1 to node 2 (branch 3), 1 ohm from each node to ground.
    const std::vector<Triple> entries = {{1, 1, 1.0}, {2, 2, 1.0},  {1, 3, 1.0},
                                         {3, 1, 1.0}, {2, 3, -1.0}, {3, 2, -1.0}};
    std::unique_ptr<SparseMatrix> m = Build(entries);
    EXPECT_EQ(m->Diagonal[3], nullptr);
    ASSERT_EQ(m->PreorderTwins(), 0);
    for (int k = 1; k <= 3; ++k) {
        ASSERT_NE(m->Diagonal[k], nullptr) << k;
        EXPECT_NE(m->Diagonal[k]->Real, 0.0) << k;
    }
    ASSERT_EQ(m->FactorReal(), 0);
    std::vector<double> rhs = {0.0, 0.0, 0.0, 1.0}, sol(4);
    ASSERT_EQ(m->Solve(rhs.data(), sol.data()), 0);
    EXPECT_NEAR(sol[1], 0.5, 1e-12);
    EXPECT_NEAR(sol[2], -0.5, 1e-12);
    EXPECT_NEAR(sol[3], -0.5, 1e-12);
}

TEST(SparseMatrix, PivotRules) {
    // Diagonals below PIVREL of their column: the off-diagonal ones pivot, no error.
    {
        const std::vector<Triple> e = {{1, 1, 1e-5}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 1e-5}};
        std::unique_ptr<SparseMatrix> m = Build(e);
        ASSERT_EQ(m->FactorReal(), 0);
        EXPECT_NE(m->RowInternalToExternal[1], m->ColInternalToExternal[1]);
        std::mt19937 rng(3);
        ExpectSolves(*m, 2, e, false, rng);
    }
    // Nothing above PIVTOL: the largest element is taken and no error recorded.
    {
        const std::vector<Triple> e = {{1, 1, 2.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 3.0}};
        std::unique_ptr<SparseMatrix> m = Build(e, 1e-3, 10.0);
        ASSERT_EQ(m->FactorReal(), 0);
        EXPECT_EQ(m->RowInternalToExternal[1], 2);
        EXPECT_EQ(m->ColInternalToExternal[1], 2);
        std::mt19937 rng(4);
        ExpectSolves(*m, 2, e, false, rng);
    }
    // An arrow matrix: the dense index goes last, so nothing fills in.
    {
        std::vector<Triple> e;
        for (int i = 1; i <= 8; ++i) e.push_back({i, i, 10.0});
        for (int i = 2; i <= 8; ++i) {
            e.push_back({1, i, 1.0});
            e.push_back({i, 1, 1.0});
        }
        std::unique_ptr<SparseMatrix> m = Build(e);
        ASSERT_EQ(m->FactorReal(), 0);
        EXPECT_EQ(m->RowInternalToExternal[8], 1);
        EXPECT_EQ(m->FillinCount(), 0);
        std::mt19937 rng(5);
        ExpectSolves(*m, 8, e, false, rng);
    }
    // An element added after ordering orders again.
    {
        const std::vector<Triple> e = {{1, 1, 2.0}, {2, 2, 3.0}};
        std::unique_ptr<SparseMatrix> m = Build(e);
        ASSERT_EQ(m->FactorReal(), 0);
        EXPECT_EQ(m->NeedsOrdering, 0);
        const std::vector<Triple> more = {{1, 1, 2.0}, {2, 2, 3.0}, {1, 2, 1.0}};
        Load(*m, more);
        EXPECT_EQ(m->NeedsOrdering, 1);
        ASSERT_EQ(m->FactorReal(), 0);
        std::mt19937 rng(6);
        ExpectSolves(*m, 2, more, false, rng);
    }
}

}  // namespace

namespace {

// One structure serves the operating point (real) and the AC run (complex)
// with the order chosen once; Gmin lands on every pivot position, which after
// the twin exchange of the branch column is not every external diagonal.
TEST(SparseMatrix, RealAndComplexFactoringShareOneOrder) {
    const std::vector<Triple> real = {{1, 1, 3.0}, {1, 2, -1.0}, {2, 1, -1.0}, {2, 2, 2.0}, {2, 3, 1.0}, {3, 2, 1.0}};
    const std::vector<Triple> ac = {{1, 1, Cx(3.0, 0.5)},  {1, 2, -1.0}, {2, 1, -1.0},
                                    {2, 2, Cx(2.0, -2.0)}, {2, 3, 1.0},  {3, 2, 1.0}};
    std::unique_ptr<SparseMatrix> m = Build(real);
    ASSERT_EQ(m->PreorderTwins(), 0);
    ASSERT_EQ(m->FactorReal(), 0);
    std::mt19937 rng(11);
    ExpectSolves(*m, 3, real, false, rng);
    Load(*m, ac);
    ASSERT_EQ(m->FactorComplex(), 0);
    EXPECT_EQ(m->NeedsOrdering, 0);
    ExpectSolves(*m, 3, ac, true, rng);
    Load(*m, real);
    ASSERT_EQ(m->FactorReal(0.25), 0);
    std::vector<Triple> withGmin = real;
    for (int k = 1; k <= 3; ++k) withGmin.push_back({m->RowInternalToExternal[k], m->ColInternalToExternal[k], 0.25});
    ExpectSolves(*m, 3, withGmin, false, rng);
}

// A reused order meets the same values again and again in a linear run: each
// factoring must still answer for the values loaded at that moment, whether
// they repeat, change in one place, follow a complex factoring, carry a Gmin,
// or follow a singular load.
TEST(SparseMatrix, RefactoringFollowsEveryLoad) {
    std::mt19937 rng(5);
    const int n = 30;
    std::vector<Triple> a = RandomMatrix(rng, n, false);
    for (int i = 1; i <= n; ++i) a.push_back({i, i, 8.0});  // well conditioned
    std::vector<Triple> changed = a;
    changed[3].value += 0.5;
    std::vector<Triple> ac = a;
    for (Triple& t : ac) t.value += Cx(0.0, 0.3);
    std::vector<Triple> singular = a;
    for (Triple& t : singular) {
        if (t.col == 1) t.value = -0.0;
    }

    std::unique_ptr<SparseMatrix> m = Build(a);
    ASSERT_EQ(m->FactorReal(), 0);
    // The ordering's factors are kept for the next load of the same values:
    // they are the very bits a refactoring of those values makes.
    std::vector<double> firstFactors;
    for (int k = 1; k <= n; ++k) firstFactors.push_back(m->RealFactor(m->Diagonal[k]));
    {
        // A real factoring, the ordering's or a later one, leaves each element its load.
        const auto expectLoads = [](SparseMatrix& matrix, const std::vector<Triple>& load) {
            std::map<std::pair<int, int>, double> sums;
            for (const Triple& t : load) sums[{t.row, t.col}] += t.value.real();
            for (const auto& [at, sum] : sums)
                EXPECT_EQ(std::bit_cast<uint64_t>(matrix.GetElement(at.first, at.second)->Real),
                          std::bit_cast<uint64_t>(sum))
                    << at.first << "," << at.second;
        };
        std::unique_ptr<SparseMatrix> again = Build(a);
        ASSERT_EQ(again->FactorReal(), 0);
        expectLoads(*again, a);
        Load(*again, changed);
        ASSERT_EQ(again->FactorReal(), 0);
        expectLoads(*again, changed);
        Load(*again, a);
        ASSERT_EQ(again->FactorReal(), 0);
        for (int k = 1; k <= n; ++k) EXPECT_EQ(again->RealFactor(again->Diagonal[k]), firstFactors[k - 1]) << k;
        for (int k = 1; k <= n; ++k) EXPECT_EQ(ImagOf(again->Diagonal[k]), 0.0) << k;
    }
    struct Step {
        const std::vector<Triple>* load;
        bool complex;
        double gmin;
        int code;
    };
    const Step steps[] = {
        {&a, false, 0.0, 0},       {&a, false, 0.0, 0},        {&changed, false, 0.0, 0},
        {&a, false, 0.0, 0},       {&ac, true, 0.0, 0},        {&a, false, 0.0, 0},
        {&a, false, 0.25, 0},      {&a, false, 0.0, 0},        {&singular, false, 0.0, kMatrixSingular},
        {&singular, false, 0.0, kMatrixSingular}, {&a, false, 0.0, 0}, {&a, false, 0.0, 0},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        Load(*m, *step.load);
        ASSERT_EQ(step.complex ? m->FactorComplex() : m->FactorReal(step.gmin), step.code);
        if (step.code != 0) continue;
        std::vector<Triple> loaded = *step.load;
        for (int k = 1; k <= n && step.gmin != 0.0; ++k)
            loaded.push_back({m->RowInternalToExternal[k], m->ColInternalToExternal[k], step.gmin});
        ExpectSolves(*m, n, loaded, step.complex, rng);
        // The factors are the same bits as the first factoring of these values.
        if (step.load == &a && !step.complex && step.gmin == 0.0) {
            for (int k = 1; k <= n; ++k) EXPECT_EQ(m->RealFactor(m->Diagonal[k]), firstFactors[k - 1]) << k;
        }
    }
}

// The map of update targets replaces the marking walk on a kept order, real
// and complex: the same operations in the same order, so the same bits,
// whatever the values (tiny and zero factors skip their updates on both
// paths, a huge pivot's tiny reciprocal zeroes its row's factors on both,
// zero pivots fail at the same column). The mapped matrix solves with
// the body built for wider vectors where the processor has them, the walked
// one with the baseline body: the same bits again. Every third matrix is a
// chain (each row tied to the next, as a ladder's or an inverter chain's),
// where each pivot takes its last update from the row just above; some of
// its real loads are small powers of two, whose updates cancel a pivot exactly.
TEST(SparseMatrix, MappedRefactoringMatchesTheMarkingWalkBitForBit) {
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    for (const bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        int refactored = 0;
        const auto factor = [complex](SparseMatrix& m) { return complex ? m.FactorComplex() : m.FactorReal(); };
        const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
        for (int trial = 0; trial < 120; ++trial) {
            SCOPED_TRACE(testing::Message() << "trial " << trial);
            const int n = 2 + static_cast<int>(rng() % 40);
            const bool chain = trial % 3 == 2;
            std::vector<Triple> entries;
            if (chain) {
                for (int i = 1; i <= n; ++i) {
                    entries.push_back({i, i, Cx(4.0 * scale(rng), complex ? scale(rng) : 0.0)});
                    if (i < n) entries.push_back({i, i + 1, Cx(scale(rng) - 1.5)});
                    if (i < n) entries.push_back({i + 1, i, Cx(scale(rng) - 1.5)});
                }
            } else {
                entries = RandomMatrix(rng, n, complex);
                for (int i = 1; i <= n; ++i) entries.push_back({i, i, 1e-3});  // every diagonal a position
            }
            std::unique_ptr<SparseMatrix> mapped = Build(entries);
            std::unique_ptr<SparseMatrix> walked = Build(entries);
            walked->refactorByMap = false;
            walked->wideInstructions = false;  // and the baseline body's solve
            if (factor(*mapped) != 0) continue;
            ASSERT_EQ(factor(*walked), 0);
            for (int round = 0; round < 6; ++round) {
                std::vector<Triple> load = entries;
                const bool powersOfTwo = chain && !complex && round % 2 == 1;
                for (Triple& t : load) {
                    const unsigned pick = rng() % 16;
                    t.value = powersOfTwo ? Cx(static_cast<double>(1 << (rng() % 3)))
                              : pick == 0 ? Cx(1e-120)
                              : pick == 1 ? Cx(0.0)
                              : pick == 2 && t.row == t.col ? Cx(1e120)
                                                            : t.value * scale(rng);
                }
                Load(*mapped, load);
                Load(*walked, load);
                const int code = factor(*mapped);
                ASSERT_EQ(factor(*walked), code);
                if (code != 0) {
                    EXPECT_EQ(mapped->SingularRow, walked->SingularRow);
                    EXPECT_EQ(mapped->SingularCol, walked->SingularCol);
                    continue;
                }
                ++refactored;
                for (const Triple& t : entries) {
                    const MatrixElement* a = mapped->GetElement(t.row, t.col);
                    const MatrixElement* b = walked->GetElement(t.row, t.col);
                    if (complex) {
                        const auto fa = mapped->ComplexFactor(a), fb = walked->ComplexFactor(b);
                        ASSERT_EQ(bits(fa.first), bits(fb.first));
                        ASSERT_EQ(bits(fa.second), bits(fb.second));
                    } else {
                        ASSERT_EQ(bits(mapped->RealFactor(a)), bits(walked->RealFactor(b)));
                    }
                }
                const size_t size = (complex ? 2 : 1) * static_cast<size_t>(n + 1);
                std::vector<double> rhs(size), a(size), b(size);
                for (size_t i = complex ? 2 : 1; i < size; ++i) rhs[i] = scale(rng) - 1.0;
                ASSERT_EQ(mapped->Solve(rhs.data(), a.data()), 0);
                ASSERT_EQ(walked->Solve(rhs.data(), b.data()), 0);
                for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(a[i]), bits(b[i])) << i;
            }
        }
        EXPECT_GT(refactored, 200);
    }
}

// A chain of stages, each a node and an internal node tied to it and to the
// next stage's node (a device with a series resistance), and a ring of nodes
// each tied to both neighbours and to a supply node fed by a voltage source's
// branch (a ring oscillator): after ordering most rows have one or two
// factors below the pivot and one to three to the right, which the mapped
// refactoring takes on straight paths of their own, each pivot's value
// carried from the row above where that row's update lands on it. Against the marking walk, bit for bit, in
// the factors and the solution, refactored alone and with the forward pass
// riding in it: the loads are drawn among signed zeros, tiny values, powers
// of two and plain numbers, so that a zero or tiny lower factor's update
// falls on targets that hold -0 (where it must leave the -0 as it is) and
// zero and tiny pivots and right-hand sides turn up.
TEST(SparseMatrix, ShortRowsRefactorAsTheMarkingWalkBitForBit) {
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    const double kinds[] = {0.0, -0.0, 1e-120, -1e-120, 0.5, -0.25, 1.0, -2.0};
    const auto draw = [&](bool diagonal) {
        const unsigned pick = rng() % (diagonal ? 24 : 12);
        if (pick < 8) return kinds[pick];
        return (rng() % 2 ? 1.0 : -1.0) * scale(rng) * (diagonal ? 4.0 : 1.0);
    };
    int compared = 0, singular = 0;
    for (int trial = 0; trial < 80; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const int stages = 2 + static_cast<int>(rng() % 12);
        const bool ring = trial % 2 == 1;
        std::vector<Triple> entries;
        int n = 0;
        if (ring) {
            // Node 1 the supply, 2 .. stages + 2 the ring, then the branch.
            const int last = stages + 2;
            n = last + 1;
            entries.push_back({1, 1, Cx(4.0)});
            entries.push_back({1, n, Cx(1.0)});
            entries.push_back({n, 1, Cx(1.0)});
            for (int node = 2; node <= last; ++node) {
                const int next = node == last ? 2 : node + 1;
                for (const auto& [r, c] : {std::pair{node, node}, {node, next}, {next, node}, {node, 1}, {1, node}})
                    entries.push_back({r, c, Cx(r == c ? 4.0 : -1.0)});
            }
        } else {
            n = 2 * stages + 1;
            for (int s = 0; s < stages; ++s) {
                const int node = 2 * s + 1, inner = 2 * s + 2, next = 2 * s + 3;
                for (const auto& [r, c] : {std::pair{node, node}, {inner, inner}, {node, inner}, {inner, node},
                                           {inner, next}, {next, inner}})
                    entries.push_back({r, c, Cx(r == c ? 4.0 : -1.0)});
            }
            entries.push_back({n, n, Cx(4.0)});
        }
        std::unique_ptr<SparseMatrix> fused = Build(entries);
        std::unique_ptr<SparseMatrix> mapped = Build(entries);
        std::unique_ptr<SparseMatrix> walked = Build(entries);
        mapped->wideInstructions = false;  // the baseline body of the mapped path
        walked->refactorByMap = false;
        walked->wideInstructions = false;
        if (ring) {
            // As the engine gives the branch its diagonal before the first factoring.
            for (SparseMatrix* m : {fused.get(), mapped.get(), walked.get()}) ASSERT_EQ(m->PreorderTwins(), 0);
        }
        const size_t size = static_cast<size_t>(n + 1);
        std::vector<double> rhs(size), a(size), b(size), c(size);
        ASSERT_EQ(fused->FactorRealAndSolve(0.0, rhs.data(), a.data()), 0);
        ASSERT_EQ(mapped->FactorReal(), 0);
        ASSERT_EQ(walked->FactorReal(), 0);
        for (int round = 0; round < 12; ++round) {
            std::vector<Triple> load = entries;
            for (Triple& t : load) t.value = Cx(draw(t.row == t.col));
            Load(*fused, load);
            Load(*mapped, load);
            Load(*walked, load);
            for (size_t i = 1; i < size; ++i) rhs[i] = draw(false);
            std::fill(a.begin(), a.end(), -7.0);
            std::fill(b.begin(), b.end(), -7.0);
            std::fill(c.begin(), c.end(), -7.0);
            const int code = walked->FactorReal();
            ASSERT_EQ(mapped->FactorReal(), code);
            ASSERT_EQ(fused->FactorRealAndSolve(0.0, rhs.data(), a.data()), code);
            if (code != 0) {
                EXPECT_EQ(mapped->SingularRow, walked->SingularRow);
                EXPECT_EQ(fused->SingularRow, walked->SingularRow);
                ++singular;
                continue;
            }
            for (const Triple& t : entries) {
                const uint64_t reference = bits(walked->RealFactor(walked->GetElement(t.row, t.col)));
                ASSERT_EQ(bits(mapped->RealFactor(mapped->GetElement(t.row, t.col))), reference) << t.row << "," << t.col;
                ASSERT_EQ(bits(fused->RealFactor(fused->GetElement(t.row, t.col))), reference) << t.row << "," << t.col;
            }
            ASSERT_EQ(walked->Solve(rhs.data(), c.data()), 0);
            ASSERT_EQ(mapped->Solve(rhs.data(), b.data()), 0);
            for (size_t i = 0; i < size; ++i) {
                ASSERT_EQ(bits(b[i]), bits(c[i])) << i;
                ASSERT_EQ(bits(a[i]), bits(c[i])) << i;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(singular, 5);
}

// Stars of one to twelve leaves around hubs tied in a chain (a supply node
// with a device on each of its taps is such a star): the leaves are ordered
// first and each hub's column holds its leaves and the hub before it above
// its diagonal, so that the backward pass meets columns of every length from
// none past the longest it takes on straight code. Factored and solved in one
// call, against the marking walk and the baseline solve, bit for bit, with
// zeros of both signs and tiny values among the loads and the right-hand
// side (a tiny unknown updates no row above it, a tiny factor no row).
TEST(SparseMatrix, ColumnsOfEveryLengthSolveBackwardAsTheBaseline) {
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    const double kinds[] = {1e-120, -1e-120, 0.0, -0.0};  // the diagonals draw no zeros
    const auto draw = [&](bool diagonal) {
        const unsigned pick = rng() % 16;
        if (pick < (diagonal ? 2u : 4u)) return kinds[pick];
        return (rng() % 2 ? 1.0 : -1.0) * scale(rng) * (diagonal ? 8.0 : 1.0);
    };
    std::vector<Triple> entries;
    int n = 0, previousHub = 0;
    for (int leaves = 1; leaves <= 12; ++leaves) {
        const int hub = n + leaves + 1;
        for (int leaf = n + 1; leaf < hub; ++leaf) {
            for (const auto& [r, c] : {std::pair{leaf, leaf}, {leaf, hub}, {hub, leaf}})
                entries.push_back({r, c, Cx(r == c ? 4.0 : -1.0)});
        }
        entries.push_back({hub, hub, Cx(4.0)});
        if (previousHub) {
            entries.push_back({hub, previousHub, Cx(-1.0)});
            entries.push_back({previousHub, hub, Cx(-1.0)});
        }
        previousHub = n = hub;
    }
    std::unique_ptr<SparseMatrix> fused = Build(entries);
    std::unique_ptr<SparseMatrix> walked = Build(entries);
    walked->refactorByMap = false;
    walked->wideInstructions = false;
    const size_t size = static_cast<size_t>(n + 1);
    std::vector<double> rhs(size), a(size), b(size);
    ASSERT_EQ(fused->FactorRealAndSolve(0.0, rhs.data(), a.data()), 0);
    ASSERT_EQ(walked->FactorReal(), 0);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Triple> load = entries;
        for (Triple& t : load) t.value = Cx(round % 4 == 0 ? t.value.real() : draw(t.row == t.col));
        Load(*fused, load);
        Load(*walked, load);
        for (size_t i = 1; i < size; ++i) rhs[i] = draw(false);
        std::fill(a.begin(), a.end(), -7.0);
        std::fill(b.begin(), b.end(), -7.0);
        const int code = walked->FactorReal();
        ASSERT_EQ(fused->FactorRealAndSolve(0.0, rhs.data(), a.data()), code);
        if (code != 0) continue;
        ASSERT_EQ(walked->Solve(rhs.data(), b.data()), 0);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(a[i]), bits(b[i])) << round << " " << i;
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

// The ordering's own elimination (fill-ins made as they appear, rows walked
// and trimmed of eliminated columns as it goes) leaves the factors a
// refactoring of the same loads on its order makes, to the bit, and the same
// solution: on grids and on random matrices with long rows, and with tiny
// values and zeros among the loads, which take no part in the arithmetic.
TEST(SparseMatrix, OrderingFactorsMatchARefactoringOfTheSameLoadsBitForBit) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    int compared = 0;
    for (int trial = 0; trial < 80; ++trial) {
        const bool complex = trial % 2 == 1;
        SCOPED_TRACE(testing::Message() << "trial " << trial << (complex ? " complex" : " real"));
        int n = 0;
        std::vector<Triple> entries;
        if (trial % 4 < 2) {
            const int side = 6 + static_cast<int>(rng() % 10);
            n = side * side;
            entries = Grid(side);
        } else {
            n = 20 + static_cast<int>(rng() % 100);
            std::uniform_int_distribution<int> idx(1, n);
            for (int i = 1; i <= n; ++i) {
                entries.push_back({i, i, Cx(4.0 + val(rng), complex ? val(rng) : 0.0)});
                for (int k = 0; k < 4; ++k) entries.push_back({i, idx(rng), Cx(val(rng), complex ? val(rng) : 0.0)});
            }
        }
        for (Triple& t : entries) {
            const unsigned pick = rng() % 24;
            if (t.row != t.col && pick == 0) t.value = Cx(1e-120, complex ? 1e-120 : 0.0);
            if (t.row != t.col && pick == 1) t.value = 0.0;
        }
        const auto factor = [complex](SparseMatrix& m) { return complex ? m.FactorComplex() : m.FactorReal(); };
        std::unique_ptr<SparseMatrix> m = Build(entries);
        ASSERT_EQ(m->PreorderTwins(), 0);
        if (factor(*m) != 0) continue;
        const size_t size = (complex ? 2 : 1) * static_cast<size_t>(n + 1);
        std::vector<double> rhs(size), ordered(size), refactored(size);
        for (size_t i = complex ? 2 : 1; i < size; ++i) rhs[i] = val(rng);
        std::vector<std::pair<double, double>> factors;
        for (const Triple& t : entries) {
            const MatrixElement* e = m->GetElement(t.row, t.col);
            factors.push_back(complex ? m->ComplexFactor(e) : std::make_pair(m->RealFactor(e), 0.0));
        }
        ASSERT_EQ(m->Solve(rhs.data(), ordered.data()), 0);
        // Other loads first, so that the same loads again are factored anew.
        std::vector<Triple> other = entries;
        for (Triple& t : other) t.value *= 1.5;
        Load(*m, other);
        ASSERT_EQ(factor(*m), 0);
        Load(*m, entries);
        ASSERT_EQ(factor(*m), 0);
        EXPECT_EQ(m->NeedsOrdering, 0);
        for (size_t k = 0; k < entries.size(); ++k) {
            const MatrixElement* e = m->GetElement(entries[k].row, entries[k].col);
            const auto f = complex ? m->ComplexFactor(e) : std::make_pair(m->RealFactor(e), 0.0);
            ASSERT_EQ(bits(f.first), bits(factors[k].first)) << entries[k].row << "," << entries[k].col;
            ASSERT_EQ(bits(f.second), bits(factors[k].second)) << entries[k].row << "," << entries[k].col;
        }
        ASSERT_EQ(m->Solve(rhs.data(), refactored.data()), 0);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(ordered[i]), bits(refactored[i])) << i;
        ++compared;
    }
    EXPECT_GT(compared, 60);
}

// A complex factorization keeps its factors apart from the loads: the
// elements still read what the devices added, on the ordering pass and on
// the later ones on the kept order, and a factor of the same values again
// gives the same factors and solution.
TEST(SparseMatrix, ComplexFactoringLeavesTheLoadsInTheElements) {
    const std::vector<Triple> entries = {{1, 1, Cx(3.0, 4.0)}, {1, 2, Cx(0.0, -1.0)}, {2, 1, Cx(0.0, -1.0)},
                                         {2, 2, Cx(2.0, 1.0)}};
    std::unique_ptr<SparseMatrix> m = Build(entries);
    const std::vector<double> rhs = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
    std::vector<double> first(6), again(6);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        ASSERT_EQ(m->FactorComplex(), 0);
        for (const Triple& t : entries) {
            const MatrixElement* e = m->GetElement(t.row, t.col);
            EXPECT_EQ(e->Real, t.value.real());
            EXPECT_EQ(ImagOf(e), t.value.imag());
        }
        ASSERT_EQ(m->Solve(rhs.data(), pass == 0 ? first.data() : again.data()), 0);
        if (pass > 0) {
            for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i], first[i]) << i;
        }
    }
    // The factors are the matrix's own: the first pivot (either diagonal) is
    // held as the reciprocal of its load, and no real factor is on offer.
    bool firstPivotFound = false;
    for (int k = 1; k <= 2; ++k) {
        const MatrixElement* d = m->GetElement(k, k);
        const std::pair<double, double> f = m->ComplexFactor(d);
        firstPivotFound |= std::abs(Cx(f.first, f.second) * Cx(d->Real, ImagOf(d)) - 1.0) < 1e-12;
        EXPECT_EQ(m->RealFactor(d), 0.0);
    }
    EXPECT_TRUE(firstPivotFound);
    std::vector<Cx> ref;
    ASSERT_TRUE(DenseSolve(2, entries, {0.0, Cx(1.0, 0.0), Cx(0.0, 1.0)}, ref));
    EXPECT_NEAR(std::abs(Cx(first[2], first[3]) - ref[1]), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(Cx(first[4], first[5]) - ref[2]), 0.0, 1e-12);
}

// Factors kept from the last factoring (the same load again) are solved from
// a form of their own: the same bits as a matrix that factored those values
// once, and after a load that changed, the new factors' solve, never the kept
// form's. Tiny and zero factors and right-hand sides skip on both paths.
TEST(SparseMatrix, KeptFactorsSolveAsAFreshFactoringDoes) {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    int solved = 0;
    for (int trial = 0; trial < 80; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const int n = 2 + static_cast<int>(rng() % 40);
        std::vector<Triple> entries = RandomMatrix(rng, n, false);
        for (int i = 1; i <= n; ++i) entries.push_back({i, i, 1e-3});
        std::unique_ptr<SparseMatrix> kept = Build(entries);
        if (kept->FactorReal() != 0) continue;
        for (int round = 0; round < 4; ++round) {
            std::vector<Triple> load = entries;
            for (Triple& t : load) {
                const unsigned pick = rng() % 16;
                t.value = pick == 0 ? Cx(1e-120) : pick == 1 ? Cx(-0.0) : t.value * scale(rng);
            }
            std::unique_ptr<SparseMatrix> fresh = Build(entries);
            if (fresh->FactorReal() != 0) break;
            Load(*fresh, load);
            const int code = fresh->FactorReal();
            const size_t size = static_cast<size_t>(n + 1);
            std::vector<double> expected(size), got(size);
            // Loads of the same values: factored, kept, then solved from
            // the kept factors' own form.
            for (int again = 0; again < 5; ++again) {
                Load(*kept, load);
                ASSERT_EQ(kept->FactorReal(), code);
                if (code != 0) break;
                std::vector<double> rhs(size);
                for (size_t i = 1; i < size; ++i) {
                    const unsigned pick = rng() % 8;
                    rhs[i] = pick == 0 ? 0.0 : pick == 1 ? -1e-300 : pick == 2 ? -0.0 : scale(rng) - 1.6;
                }
                ASSERT_EQ(fresh->Solve(rhs.data(), expected.data()), 0);
                ASSERT_EQ(kept->Solve(rhs.data(), got.data()), 0);
                for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(got[i]), bits(expected[i])) << again << " " << i;
                ++solved;
            }
        }
    }
    EXPECT_GT(solved, 500);
}

// After a run of differing loads a matrix keeps only some of its inputs; a
// load equal to an input it kept before that run, or repeated again and
// again, still solves bit for bit as a twin that gathers every load afresh.
TEST(SparseMatrix, RestingInputsNeverTakeOtherFactors) {
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    const int n = 30;
    std::vector<Triple> entries = RandomMatrix(rng, n, false);
    for (int i = 1; i <= n; ++i) entries.push_back({i, i, 1e-3});
    std::vector<std::vector<Triple>> loads(12, entries);
    for (size_t k = 1; k < loads.size(); ++k)
        for (Triple& t : loads[k]) t.value *= scale(rng);
    std::unique_ptr<SparseMatrix> kept = Build(entries);
    std::unique_ptr<SparseMatrix> fresh = Build(entries);
    ASSERT_EQ(kept->FactorReal(), 0);
    ASSERT_EQ(fresh->FactorReal(), 0);
    std::vector<int> sequence = {1, 2, 3, 4, 3, 5, 6, 7, 8, 9, 8, 7, 6};
    sequence.insert(sequence.end(), 40, 10);
    sequence.insert(sequence.end(), {11, 10, 11, 10, 11, 10, 11, 10, 3});
    const size_t size = static_cast<size_t>(n + 1);
    std::vector<double> rhs(size), expected(size), got(size);
    for (size_t i = 1; i < size; ++i) rhs[i] = scale(rng) - 1.6;
    for (size_t step = 0; step < sequence.size(); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step << ", load " << sequence[step]);
        Load(*kept, loads[static_cast<size_t>(sequence[step])]);
        Load(*fresh, loads[static_cast<size_t>(sequence[step])]);
        fresh->ReleaseValues();
        ASSERT_EQ(kept->FactorRealAndSolve(0.0, rhs.data(), got.data()), 0);
        ASSERT_EQ(fresh->FactorRealAndSolve(0.0, rhs.data(), expected.data()), 0);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(got[i]), bits(expected[i])) << i;
    }
}

// A matrix set aside gives back its values and factors and keeps its order:
// factored again (the same loads, so that its twin keeps the ordering's
// factors; then new ones) it solves bit for bit as the twin that kept them,
// through the one-call factor and solve as well, without ordering again.
// Until then it has nothing to solve with.
TEST(SparseMatrix, ReleasedValuesFactorAgainAsTheKeptOnes) {
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    int solved = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const int n = 2 + static_cast<int>(rng() % 40);
        std::vector<Triple> entries = RandomMatrix(rng, n, false);
        for (int i = 1; i <= n; ++i) entries.push_back({i, i, 1e-3});
        std::unique_ptr<SparseMatrix> kept = Build(entries);
        std::unique_ptr<SparseMatrix> released = Build(entries);
        if (kept->FactorReal() != 0) continue;
        ASSERT_EQ(released->FactorReal(), 0);
        const size_t size = static_cast<size_t>(n + 1);
        std::vector<double> rhs(size), expected(size), got(size);
        const int64_t elements = released->ElementCount();
        for (int round = 0; round < 3; ++round) {
            released->ReleaseValues();
            EXPECT_EQ(released->Solve(rhs.data(), got.data()), kMatrixBadArgument);
            std::vector<Triple> load = entries;
            if (round > 0)
                for (Triple& t : load) t.value *= scale(rng);
            Load(*kept, load);
            Load(*released, load);
            for (size_t i = 1; i < size; ++i) rhs[i] = scale(rng) - 1.6;
            const int code = kept->FactorRealAndSolve(0.0, rhs.data(), expected.data());
            ASSERT_EQ(released->FactorRealAndSolve(0.0, rhs.data(), got.data()), code);
            EXPECT_EQ(released->NeedsOrdering, 0);
            EXPECT_EQ(released->ElementCount(), elements);
            if (code != 0) break;
            for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(got[i]), bits(expected[i])) << round << " " << i;
            ++solved;
        }
    }
    EXPECT_GT(solved, 100);
}

// A matrix set aside gives back with its values what the next factoring
// makes again as it was (beside another matrix's ordering they were part of a
// large run's peak): the update map (held against a twin that never maps, the
// released matrix holds no more, and factored again the map once more) and,
// where the lists hold every position, the factor index. (That it factors
// bit for bit as before: ReleasedValuesFactorAgainAsTheKeptOnes.)
TEST(SparseMatrix, ReleasedValuesGiveBackTheUpdateMapAndIndex) {
    const int n = 400;
    std::vector<Triple> entries;
    for (int i = 1; i <= n; ++i) {
        entries.push_back({i, i, 2.5});
        if (i > 1) entries.push_back({i, i - 1, -1.0});
        if (i < n) entries.push_back({i, i + 1, -1.0});
    }
    std::unique_ptr<SparseMatrix> mapped = Build(entries);
    std::unique_ptr<SparseMatrix> unmapped = Build(entries);
    unmapped->refactorByMap = false;
    const auto refactor = [&](double scale) {
        std::vector<Triple> load = entries;
        for (Triple& t : load) t.value *= scale;
        for (SparseMatrix* m : {mapped.get(), unmapped.get()}) {
            Load(*m, load);
            ASSERT_EQ(m->FactorReal(), 0);
        }
    };
    ASSERT_EQ(mapped->FactorReal(), 0);
    ASSERT_EQ(unmapped->FactorReal(), 0);
    refactor(1.5);  // new values: a refactoring, which maps its updates
    ASSERT_GT(mapped->MemoryBytes(), unmapped->MemoryBytes());
    const size_t held = unmapped->MemoryBytes();
    mapped->ReleaseValues();
    unmapped->ReleaseValues();
    EXPECT_EQ(mapped->MemoryBytes(), unmapped->MemoryBytes());
    // Per position: the values, the kept input, the row and the load.
    const auto positions = static_cast<size_t>(unmapped->ElementCount());
    EXPECT_GE(held - unmapped->MemoryBytes(),
              positions * (2 * sizeof(double) + sizeof(int32_t) + sizeof(MatrixElement*)));
    refactor(0.75);
    EXPECT_GT(mapped->MemoryBytes(), unmapped->MemoryBytes());
}

// A matrix set aside keeps its order and index alone: its elements and the
// loads' pointers go (an operating point's matrix waits through a large
// run's time loop so). Taken back, it hands the loads new elements in the
// places of the old, ground's stamps to the same trash cans, orders nothing
// again and factors and solves bit for bit as a twin that kept everything,
// round after round. Until then it hands out no elements and factors nothing.
TEST(SparseMatrix, SetAsideMatrixTakenBackFactorsAsTheKeptOne) {
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    {
        std::unique_ptr<SparseMatrix> unordered = Build({{1, 1, 2.0}, {1, 2, -1.0}, {2, 2, 2.0}});
        std::vector<MatrixElement*> reserved{unordered->GetElement(1, 1)};
        std::vector<uint8_t> places;
        EXPECT_FALSE(unordered->SetAside(reserved, places));
        EXPECT_EQ(reserved.size(), 1u);
        EXPECT_EQ(unordered->TakeBack(places, reserved), kMatrixBadArgument);
        EXPECT_EQ(unordered->FactorReal(), 0);
    }
    int solved = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const int n = 2 + static_cast<int>(rng() % 40);
        std::vector<Triple> entries = RandomMatrix(rng, n, false);
        for (int i = 1; i <= n; ++i) entries.push_back({i, i, 1e-3});
        for (int i = 1; i <= 3; ++i) entries.push_back({i % 2 ? 0 : 1 + static_cast<int>(rng() % n), i % 2 ? 2 : 0, 0.5});
        std::unique_ptr<SparseMatrix> kept = Build(entries);
        std::unique_ptr<SparseMatrix> aside;
        ASSERT_EQ(SparseMatrix::Create(aside), 0);
        std::vector<MatrixElement*> reserved;
        for (const Triple& t : entries) {
            reserved.push_back(aside->GetElement(t.row, t.col));
            reserved.back()->Real += t.value.real();
        }
        if (kept->FactorReal() != 0) continue;
        ASSERT_EQ(aside->FactorReal(), 0);
        const std::vector<int32_t> rows = kept->RowInternalToExternal, cols = kept->ColInternalToExternal;
        ASSERT_EQ(aside->RowInternalToExternal, rows);
        const size_t size = static_cast<size_t>(n + 1);
        std::vector<double> rhs(size), expected(size), got(size);
        for (int round = 0; round < 3; ++round) {
            const int64_t elements = aside->ElementCount();
            aside->ReleaseValues();
            const size_t released = aside->MemoryBytes();
            std::vector<uint8_t> places;
            ASSERT_TRUE(aside->SetAside(reserved, places));
            EXPECT_TRUE(reserved.empty());
            EXPECT_FALSE(places.empty());
            EXPECT_TRUE(aside->IsSetAside());
            EXPECT_GE(released - aside->MemoryBytes(), static_cast<size_t>(elements) * sizeof(MatrixElement));
            EXPECT_EQ(aside->GetElement(1, 1), nullptr);
            EXPECT_EQ(aside->FactorReal(), kMatrixBadArgument);
            ASSERT_EQ(aside->TakeBack(places, reserved), 0);
            EXPECT_TRUE(places.empty());
            ASSERT_EQ(reserved.size(), entries.size());
            EXPECT_FALSE(aside->IsSetAside());
            EXPECT_EQ(aside->ElementCount(), elements);
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].row != 0 && entries[i].col != 0) {
                    EXPECT_EQ(reserved[i], aside->GetElement(entries[i].row, entries[i].col)) << i;
                } else {
                    EXPECT_TRUE(aside->IsTrash(reserved[i])) << i;
                }
            }
            std::vector<Triple> load = entries;
            if (round > 0)
                for (Triple& t : load) t.value *= scale(rng);
            Load(*kept, load);
            aside->ClearValues();
            for (size_t i = 0; i < load.size(); ++i) reserved[i]->Real += load[i].value.real();
            for (size_t i = 1; i < size; ++i) rhs[i] = scale(rng) - 1.6;
            const int code = kept->FactorRealAndSolve(0.0, rhs.data(), expected.data());
            ASSERT_EQ(aside->FactorRealAndSolve(0.0, rhs.data(), got.data()), code);
            EXPECT_EQ(aside->NeedsOrdering, 0);
            EXPECT_EQ(aside->RowInternalToExternal, rows);
            EXPECT_EQ(aside->ColInternalToExternal, cols);
            if (code != 0) break;
            for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(got[i]), bits(expected[i])) << round << " " << i;
            ++solved;
        }
    }
    EXPECT_GT(solved, 100);
}

// The Newton iteration factors and solves in one call, the forward pass
// riding inside the refactoring. Against the two calls on a twin matrix, bit
// for bit: on the ordering pass, on kept orders with new values (tiny, zero,
// huge pivots), with a Gmin, on repeated loads that keep the factors, after
// singular loads, in the baseline body, and on the marking walk that has no
// map to ride on.
TEST(SparseMatrix, FactorAndSolveInOneCallMatchesTheTwoCalls) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> scale(0.2, 3.0);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    int fused = 0, singular = 0;
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const int n = 2 + static_cast<int>(rng() % 40);
        std::vector<Triple> entries = RandomMatrix(rng, n, false);
        for (int i = 1; i <= n; ++i) entries.push_back({i, i, 1e-3});
        std::unique_ptr<SparseMatrix> one = Build(entries);
        std::unique_ptr<SparseMatrix> two = Build(entries);
        if (trial % 4 == 2) one->wideInstructions = two->wideInstructions = false;
        if (trial % 4 == 3) one->refactorByMap = two->refactorByMap = false;
        const size_t size = static_cast<size_t>(n + 1);
        for (int round = 0; round < 8; ++round) {
            std::vector<Triple> load = entries;
            if (round > 0) {
                for (Triple& t : load) {
                    const unsigned pick = rng() % 24;
                    t.value = pick == 0                   ? Cx(1e-120)
                              : pick == 1                 ? Cx(-0.0)
                              : pick == 2 && t.row == t.col ? Cx(1e120)
                                                          : t.value * scale(rng);
                }
            }
            const int repeats = round % 3 == 2 ? 2 : 1;  // the same load again keeps the factors
            for (int again = 0; again < repeats; ++again) {
                Load(*one, load);
                Load(*two, load);
                const double gmin = round % 4 == 1 ? 1e-12 : 0.0;
                std::vector<double> rhs(size);
                for (size_t i = 1; i < size; ++i) {
                    const unsigned pick = rng() % 8;
                    rhs[i] = pick == 0 ? 0.0 : pick == 1 ? -1e-300 : pick == 2 ? -0.0 : scale(rng) - 1.6;
                }
                const std::vector<double> rhsCopy = rhs;
                std::vector<double> a(size, -7.0), b(size, -7.0);
                const int code = one->FactorRealAndSolve(gmin, rhs.data(), a.data());
                int expected = two->FactorReal(gmin);
                if (expected == 0) expected = two->Solve(rhs.data(), b.data());
                ASSERT_EQ(code, expected);
                EXPECT_EQ(rhs, rhsCopy);
                if (code != 0) {
                    EXPECT_EQ(one->SingularRow, two->SingularRow);
                    EXPECT_EQ(one->SingularCol, two->SingularCol);
                    ++singular;
                    continue;
                }
                for (size_t i = 0; i < size; ++i) ASSERT_EQ(bits(a[i]), bits(b[i])) << round << " " << i;
                ++fused;
            }
        }
    }
    EXPECT_GT(fused, 600);
    EXPECT_GT(singular, 10);
}

}  // namespace
