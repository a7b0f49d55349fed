// The Fourier operators on known waveforms, and the stage evaluation that
// resolves them over the samples a run stored.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/fftparams.h"
#include "expr/fft.h"
#include "expr/fftstore.h"
#include "expr/services.h"
#include "tests/expr/evaluator_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Operand storage for the in-place operators. Both arrays start at zero, so filling only re gives
// a purely real signal, and copying a Pair copies its samples, which lets several operators start
// from the same input without disturbing each other.
struct Pair {
    explicit Pair(int n) : re(static_cast<size_t>(n)), im(static_cast<size_t>(n)) {}
    std::vector<double> re, im;
};

// n samples of a + c cos(2 pi k i / n) + s sin(2 pi k i / n).
std::vector<double> Wave(int n, std::vector<std::tuple<int, double, double>> terms, double dc = 0) {
    std::vector<double> x(static_cast<size_t>(n), dc);
    // Each term is (k, cosine amplitude, sine amplitude). A whole k completes exactly k periods in
    // n samples, so its energy stays in bin k without leaking into neighbours; the near-zero
    // checks on the other bins depend on that.
    for (int i = 0; i < n; ++i)
        for (auto [k, c, s] : terms)
            x[static_cast<size_t>(i)] += c * std::cos(2 * kPi * k * i / n) + s * std::sin(2 * kPi * k * i / n);
    return x;
}

// Runs one operator with its result written over p and returns the operator's code, 0 for success.
// Operands left out are replaced by zero-filled arrays of p's length, so leaving one out means an
// operand of zeros rather than a null pointer. Any operand passed in must be as long as p, because
// the length is taken from p alone.
int Apply(int code, Pair& p, const FFTSteps& steps = {}, Pair* second = nullptr, Pair* third = nullptr) {
    const int n = static_cast<int>(p.re.size());
    Pair empty2(n), empty3(n);
    Pair& b = second ? *second : empty2;
    Pair& c = third ? *third : empty3;
    return FFTOperator(n, code, steps, p.re.data(), p.im.data(), b.re.data(), b.im.data(), c.re.data(), c.im.data());
}

TEST(FourierTransform, ImpulseConstantAndInverse) {
    Pair p(8);
    p.re[0] = 1;
    ASSERT_EQ(TransformFFT(8, p.re.data(), p.im.data(), kFftForward), 0);
    // The forward transform is unscaled: a single 1 at sample 0 adds 1 to every bin. Getting the
    // impulse back at height 1 below therefore shows that the division by 8 belongs to the
    // inverse.
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(p.re[static_cast<size_t>(k)], 1, 1e-12) << k;
        EXPECT_NEAR(p.im[static_cast<size_t>(k)], 0, 1e-12) << k;
    }
    ASSERT_EQ(TransformFFT(8, p.re.data(), p.im.data(), kFftInverse), 0);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(p.re[static_cast<size_t>(k)], k == 0 ? 1 : 0, 1e-12) << k;

    // A counted point set that is no power of two is refused, arrays untouched.
    Pair odd(12);
    odd.re.assign(12, 2.0);
    EXPECT_EQ(TransformFFT(12, odd.re.data(), odd.im.data(), kFftForward), kMsgFftPointCount);
    EXPECT_EQ(odd.re, std::vector<double>(12, 2.0));
}

TEST(FourierTransform, ScaledBinsGiveCosineAndSineAmplitudes) {
    const int n = 64;
    // FFTS: (A, 0) for a cosine, (0, +A) for a sine, the mean at bin 0.
    Pair p(n);
    p.re = Wave(n, {{3, 2.5, 0}, {7, 0, 1.5}}, 0.75);
    ASSERT_EQ(Apply(kFftForwardScaled, p), 0);
    for (int k = 0; k < n / 2; ++k) {
        const size_t s = static_cast<size_t>(k);
        const double cosine = k == 0 ? 0.75 : k == 3 ? 2.5 : 0, sine = k == 7 ? 1.5 : 0;
        EXPECT_NEAR(p.re[s], cosine, 1e-12) << k;
        EXPECT_NEAR(p.im[s], sine, 1e-12) << k;
    }
    // HARM: the amplitude whatever the phase.
    Pair h(n);
    // The two parts combine as sqrt(0.6² + 0.8²) = 1.0. The mean of -0.25 comes out as 0.25
    // because a magnitude drops the sign.
    h.re = Wave(n, {{5, 0.6, 0.8}}, -0.25);
    ASSERT_EQ(Apply(kFftHarm, h), 0);
    for (int k = 0; k < n / 2; ++k) {
        const double expected = k == 0 ? 0.25 : k == 5 ? 1.0 : 0;
        EXPECT_NEAR(h.re[static_cast<size_t>(k)], expected, 1e-12) << k;
        EXPECT_EQ(h.im[static_cast<size_t>(k)], 0);
    }
}

TEST(FourierTransform, InversesRestoreTheWaveform) {
    const int n = 256;
    // The fixed seed repeats the same samples on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-3, 3);
    Pair original(n);
    for (int i = 0; i < n; ++i) original.re[static_cast<size_t>(i)] = value(random);
    // Each operator is paired with the one that undoes it. kFftConj stands on both sides: applying
    // it twice has to give the input back, scale included.
    for (auto [forward, inverse] :
         {std::pair{kFftForward, kFftInverse}, {kFftForwardScaled, kFftInverseScaled}, {kFftConj, kFftConj}}) {
        Pair p = original;
        ASSERT_EQ(Apply(forward, p), 0);
        ASSERT_EQ(Apply(inverse, p), 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(p.re[static_cast<size_t>(i)], original.re[static_cast<size_t>(i)], 1e-12) << forward;
            EXPECT_NEAR(p.im[static_cast<size_t>(i)], 0, 1e-12) << forward;
        }
    }
}

TEST(FourierOperators, HarmonicDistortionOfATwoToneSpectrum) {
    const int n = 128;
    FFTSteps steps{1.0 / n, 1.0};  // one second: df = 1 Hz
    Pair spectrum(n);
    spectrum.re = Wave(n, {{3, 1.0, 0}, {6, 0.1, 0}, {9, 0, 0.05}});
    ASSERT_EQ(Apply(kFftHarm, spectrum), 0);

    Pair frequency(n);
    frequency.re.assign(static_cast<size_t>(n), 3.0);  // the fundamental: bin 3
    Pair ihd = spectrum, thd = spectrum;
    // Each call gets its own copy of the frequency operand, since Apply hands the operators
    // writable arrays.
    Pair f1 = frequency, f2 = frequency;
    ASSERT_EQ(Apply(kFftIhd, ihd, steps, &f1), 0);
    ASSERT_EQ(Apply(kFftThd, thd, steps, &f2), 0);
    // The fundamental is excluded from its own distortion, so its bin is exactly 0. The others are
    // percentages of it: 100 * 0.1 / 1.0 = 10 and 100 * 0.05 / 1.0 = 5.
    EXPECT_EQ(ihd.re[3], 0.0);
    EXPECT_NEAR(ihd.re[6], 10.0, 1e-9);
    EXPECT_NEAR(ihd.re[9], 5.0, 1e-9);
    // THD accumulates upwards over the harmonics: 10 at bin 6, then sqrt(10² + 5²) = sqrt(125)
    // from bin 9. The total is carried through bin n / 2 = 64 inclusive, and bin 65 is zero.
    EXPECT_NEAR(thd.re[6], 10.0, 1e-9);
    EXPECT_NEAR(thd.re[9], std::sqrt(125.0), 1e-9);
    EXPECT_NEAR(thd.re[n / 2], std::sqrt(125.0), 1e-9);
    EXPECT_EQ(thd.re[n / 2 + 1], 0.0);

    // Without a frequency the fundamental is bin 1; an exactly zero
    // amplitude there makes the reference 1.
    Pair noF(n);
    noF.re[3] = 1.0;
    noF.re[6] = 0.1;
    ASSERT_EQ(Apply(kFftIhd, noF, steps), 0);
    // With the substituted reference the amplitudes pass through without the percent scale: 0.1
    // stays 0.1 instead of becoming 10.
    EXPECT_NEAR(noF.re[3], 1.0, 1e-12);
    EXPECT_NEAR(noF.re[6], 0.1, 1e-12);
}

TEST(FourierOperators, SeriesResidueCoherenceAndParts) {
    const int n = 64;
    FFTSteps steps{1.0 / n, 1.0};
    // The split tests both ends of the harmonic range: low holds the mean (harmonic 0) and
    // harmonic 2, which the bounds 0 and 2 must include, while harmonic 5 must fall to the
    // residue.
    const std::vector<double> low = Wave(n, {{2, 1.0, 0}}, 1.0), high = Wave(n, {{5, 0, 0.5}});
    std::vector<double> x(static_cast<size_t>(n));
    for (size_t i = 0; i < x.size(); ++i) x[i] = low[i] + high[i];
    Pair h1(n), h2(n);
    h2.re.assign(static_cast<size_t>(n), 2.0);  // harmonics 0..2
    Pair series(n), residue(n);
    series.re = residue.re = x;
    Pair a1 = h1, a2 = h2, b1 = h1, b2 = h2;
    ASSERT_EQ(Apply(kFftSeries, series, steps, &a1, &a2), 0);
    ASSERT_EQ(Apply(kFftResidue, residue, steps, &b1, &b2), 0);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(series.re[i], low[i], 1e-9) << i;
        EXPECT_NEAR(residue.re[i], high[i], 1e-9) << i;
    }

    // COH(u, u) at lag 0 is 1/sqrt 2 with the summed-squares normaliser.
    Pair u(n), v(n);
    u.re = v.re = x;
    ASSERT_EQ(Apply(kFftCoherence, u, steps, &v), 0);
    EXPECT_NEAR(u.re[0], 1 / std::sqrt(2.0), 1e-12);

    // The parts of a complex result.
    Pair z(8);
    // The point -1 + i lies in the second quadrant, so its phase is 135 degrees; a plain
    // arctangent of im / re would give -45. Each bin has squared magnitude 2, so the running root
    // at bin 3 is sqrt(4 * 2).
    z.re.assign(8, -1.0);
    z.im.assign(8, 1.0);
    Pair mag = z, ph = z, im = z, rms = z;
    ASSERT_EQ(Apply(kFftMagnitude, mag), 0);
    ASSERT_EQ(Apply(kFftPhase, ph), 0);
    ASSERT_EQ(Apply(kFftImag, im), 0);
    ASSERT_EQ(Apply(kFftRms, rms), 0);
    EXPECT_NEAR(mag.re[0], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(ph.re[0], 135.0, 1e-9);
    EXPECT_EQ(im.re[0], 1.0);
    EXPECT_NEAR(rms.re[3], std::sqrt(8.0), 1e-12);  // running root over bins 0..3
    EXPECT_EQ(rms.re[4], -1.0);                     // the upper half keeps its real parts
    EXPECT_EQ(Apply(99, z), kResultNoMemory);
}

TEST(FourierParams, ClampAndSteps) {
    FFTParams params;
    // Clamping only enforces the limits 8 and 262144. It does not round to a power of two: 1000
    // passes unchanged, although IsFftPointCount rejects it below.
    for (auto [given, used] : {std::pair{5, 8}, {300000, 262144}, {1000, 1000}}) {
        params.pointCount = given;
        params.ClampPoints();
        EXPECT_EQ(params.pointCount, used);
    }
    params.pointCount = 1000;
    params.rangeValue = 2e-3;
    double first = 0, second = 0;
    // One step is the range over the count, 2e-3 / 1000 = 2e-6, and the other is the reciprocal of
    // the range, 1 / 2e-3 = 500. Passing 1 as the first argument swaps them.
    params.GetSteps(0, &first, &second);
    EXPECT_DOUBLE_EQ(first, 2e-6);
    EXPECT_DOUBLE_EQ(second, 500.0);
    params.GetSteps(1, &first, &second);
    EXPECT_DOUBLE_EQ(first, 500.0);
    EXPECT_DOUBLE_EQ(second, 2e-6);
    // An explicit last argument is returned as the second step in place of a derived one.
    params.GetSteps(3, &first, &second, 1e4);
    EXPECT_DOUBLE_EQ(second, 1e4);
    EXPECT_TRUE(IsFftPointCount(1024));
    EXPECT_TRUE(IsFftPointCount(262144));
    EXPECT_FALSE(IsFftPointCount(1000));
    // 4 is a power of two but lies below the minimum of 8.
    EXPECT_FALSE(IsFftPointCount(4));
}

// The evaluator's store mode: a run stores the operand samples, the stages
// apply the operators innermost first over the whole arrays.
class FourierStages : public EvaluatorTestBase {
protected:
    void SetUp() override {
        EvaluatorTestBase::SetUp();
        InstallFFTOperandStores();
    }
    void TearDown() override {
        // Uninstalled before the base cleanup so that the store hook does not outlast this
        // fixture.
        InstallSpectrumStore(nullptr);
        EvaluatorTestBase::TearDown();
    }
    // Runs the expression over n samples of `wave` at times i/n.
    void Run(CompiledExpression& e, const std::vector<double>& wave) {
        for (size_t i = 0; i < wave.size(); ++i) {
            // EvBuild stored the address of vars[0] in the "@0" token, so changing the value here
            // feeds the next sample to the already built expression. The expression must have been
            // built with this fixture's vars.
            vars[0] = wave[i];
            CurrentRunState().vars.time = static_cast<double>(i) / static_cast<double>(wave.size());
            // The non-zero start value proves that the evaluator itself wrote the 0 checked below.
            ComplexNumber r{9, 9};
            ASSERT_EQ(EvaluateExpression(&e, &r, &store), 0);
            EXPECT_EQ(r.re, 0.0);  // a run pass yields nothing
        }
        // lastSample counts the stored samples, one per evaluation. The store must be empty on
        // entry, so a test that calls Run again has to call store.Reset() first.
        ASSERT_EQ(store.lastSample, static_cast<int>(wave.size()));
    }
    double vars[4] = {};
    FFTOperandStore store;
};

TEST_F(FourierStages, NestedOperatorsAndArithmeticAroundThem) {
    const int n = 64;
    const std::vector<double> wave = Wave(n, {{1, 2.0, 0}, {2, 0.2, 0}});
    CompiledExpression e;
    // 100 + 2 x IHD(HARM(x), 1): the operators sit inside arithmetic.
    EvBuild(e, "100 2 @0 HARM 1 IHD * +", vars);
    // The flag comes from the symbol rows whose flags EvBuild merges into the expression.
    ASSERT_TRUE(e.flags & kExprFlagSpectrum);
    Run(e, wave);
    std::vector<double> re, im, axis(static_cast<size_t>(n));
    // The frequency step is 1, so the bin number is also the frequency, and the operand 1 of IHD
    // selects bin 1 as the fundamental.
    for (int k = 0; k < n; ++k) axis[static_cast<size_t>(k)] = k;
    ASSERT_EQ(EvaluateFFTStages(e, store, n, FFTSteps{1.0 / n, 1.0}, axis, re, im), 0);
    // Bin 1 is the fundamental, whose distortion is 0, leaving 100. Bin 2 gives 100 * 0.2 / 2.0 =
    // 10, hence 120, and bin 3 is empty.
    EXPECT_NEAR(re[1], 100.0, 1e-9);
    EXPECT_NEAR(re[2], 100.0 + 2 * 10.0, 1e-9);
    EXPECT_NEAR(re[3], 100.0, 1e-9);
}

TEST_F(FourierStages, ResamplingAndNormalisation) {
    // Samples at uneven times resampled onto an even grid.
    store.Cell(0, 0);
    // The samples are stored by hand, each at index lastSample before the count moves on, with one
    // abscissa per sample. All lie on v = 10 t, so linear interpolation is exact: at 0.5, between
    // 0.4 and 1.0, it gives 4 + 6 * 0.1 / 0.6 = 5.
    for (auto [t, v] : {std::pair{0.0, 0.0}, {0.3, 3.0}, {0.4, 4.0}, {1.0, 10.0}}) {
        *store.Cell(0, store.lastSample) = {v, 0};
        store.abscissas.push_back(t);
        ++store.lastSample;
    }
    ASSERT_EQ(ResampleOperands(store, {0.0, 0.25, 0.5, 0.75, 1.0}), 0);
    // The sample count becomes the size of the new grid, 5 instead of the 4 stored.
    EXPECT_EQ(store.lastSample, 5);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(store.Cell(0, k)->re, 10.0 * k / 4, 1e-12) << k;

    // NORMMAX divides by the first largest point; with DB it shifts.
    CompiledExpression norm, db;
    EvBuild(norm, "@0 NORMMAX", vars);
    EvBuild(db, "@0 DB NORMMAX", vars);
    // The maximum 4 occurs twice, and both points become 1. The sign survives, -2 / 4 = -0.5, and
    // dividing by a power of two is exact, which permits the comparison without a tolerance.
    const std::vector<double> wave = {1, 4, -2, 4, 2, 0, 0, 0};
    store.Reset();
    Run(norm, wave);
    std::vector<double> re, im, axis(8);
    ASSERT_EQ(EvaluateFFTStages(norm, store, 8, {}, axis, re, im), 0);
    EXPECT_EQ(re, (std::vector<double>{0.25, 1, -0.5, 1, 0.5, 0, 0, 0}));
    store.Reset();
    // In decibels these are 20, 40 and 0. Subtracting the maximum of 40 gives -20, 0 and -40,
    // where a division would have given 0.5, 1 and 0.
    const std::vector<double> levels = {10, 100, 1};
    Run(db, levels);
    // Three points are accepted although that is no transform size, since neither operator here
    // performs a Fourier transform.
    ASSERT_EQ(EvaluateFFTStages(db, store, 3, {}, axis, re, im), 0);
    EXPECT_NEAR(re[0], -20, 1e-9);
    EXPECT_NEAR(re[1], 0, 1e-9);
    EXPECT_NEAR(re[2], -40, 1e-9);
}

}  // namespace
