// A source driven by a user waveform file: the waveform saved into the file
// is what the source drives at every analysis point, read from the file as
// the disk spells it; a label the file lacks stops the run with the file named.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler/numbering.h"
#include "compiler/options.h"
#include "compiler/sources.h"
#include "core/paths.h"
#include "core/result.h"
#include "devices/waveforms.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "multirun/userfile.h"
#include "tests/compiler/setup_fixture.h"
#include "tests/support/tempdir.h"

namespace {

UserWaveform Wave(const char* label, const char* mainX, int format) {
    UserWaveform wave;
    wave.label = label;
    wave.mainX = wave.labelX = mainX;
    wave.labelY = "V(OUT)";
    wave.format = format;
    return wave;
}

class FileSource : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        RegisterUserFileMessages();
        saved_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
    }
    void TearDown() override {
        SetPathSetting(kPathData, saved_.c_str());
        SetupFixture::TearDown();
    }
    // A user source from node 1 to ground playing `label` of `file`, loaded by a 1K resistor.
    void Build(const char* file, const char* label) {
        SchematicObject* source = AddPart(kTypeUserSource, "V1", nullptr, {1, 0});
        SetAttribute(doc_.get(), source, kAttrFile, file);
        SetAttribute(doc_.get(), source, "EXPRESSION", label);
        AddPart(kTypeResistor, "R1", "1K", {1, 0});
        ASSERT_EQ(Process(), 0) << LastMessageText();
        for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next)
            static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
    }
    // The node voltage the circuit solves to at time t.
    double SolveAt(SimulatorState& state, double t) {
        SourcePoint at;
        at.time = at.variable = t;
        EXPECT_EQ(UpdateSourceValues(*compiled_, at), 0);
        state.IterationMode = kModeInitJunction;
        EXPECT_EQ(NewtonIterate(state, nullptr, 50, state.Options.gmin), 0);
        return state.Solution[1];
    }

    twtest::TempDir dir_{"tw_file_source"};
    std::string saved_;
    std::vector<int> codes_;  // the codes of the messages reported
    ScopedTestReporter codeReporter_{[this](const MessageRequest& request) {
        codes_.push_back(request.code());
        return 0;
    }};
};

TEST_F(FileSource, PlaysTheSavedPointsAndInterpolatesBetweenThem) {
    UserWaveform wave = Wave("Steps", "T", kUsrSimpleNoX);
    const double points[][2] = {{0, 0.5}, {1e-3, 2}, {1.5e-3, 2}, {2e-3, -1}, {4e-3, 3.25}};
    for (const auto& p : points) {
        UserWaveform::Point point;
        point.t = point.xr = p[0];
        point.yr = p[1];
        wave.points.push_back(point);
    }
    // Saved in lower case; the part's attribute reaches the compiler upper-cased.
    ASSERT_EQ(SaveUserWaveform(dir_.File("wave.usr"), wave), 0);
    Build("wave.usr", "steps");
    // Unloaded, the source has nothing to drive: no run takes a 0 for its waveform.
    EXPECT_EQ(UpdateSourceValues(*compiled_, SourcePoint()), kResultNotBuilt);
    ASSERT_EQ(LoadUserSources(doc_.get(), "T"), 0) << LastMessageText();

    ASSERT_GT(NumberSimulatorObjects(compiled_), 0);
    SimulatorState state;
    ASSERT_EQ(AttachCircuit(state, compiled_, *GetCircuitOptions(doc_.get())), 0);
    ASSERT_EQ(BuildAnalysisMatrix(state, nullptr, true, state.DcPair), 0);
    state.MatrixBuilt = 1;
    state.OperatingPointActive = 1;
    ResetFileSources(*compiled_);
    for (const auto& p : points) {
        EXPECT_NEAR(SolveAt(state, p[0]), p[1], 1e-9) << p[0];
        CommitFileSourcePositions(*compiled_);
    }
    ResetFileSources(*compiled_);
    EXPECT_NEAR(SolveAt(state, 0.5e-3), 1.25, 1e-9);
    EXPECT_NEAR(SolveAt(state, 3e-3), 1.125, 1e-9);
    // One pass: after the last point its value holds.
    EXPECT_NEAR(SolveAt(state, 9e-3), 3.25, 1e-9);
    FreeAnalysisMatrices(state);
}

TEST_F(FileSource, AWaveformTheFileLacksStopsTheRunNamingTheFile) {
    UserWaveform wave = Wave("A", "F", kUsrSimple);
    wave.points.resize(3);
    ASSERT_EQ(SaveUserWaveform(dir_.File("wave.usr"), wave), 0);
    Build("wave.usr", "A");
    // A waveform of an AC run is not played against the time.
    EXPECT_EQ(LoadUserSources(doc_.get(), "T"), kResultShown);
    EXPECT_EQ(codes_, std::vector<int>{kMsgUsrNotFound});
    codes_.clear();
    EXPECT_EQ(LoadUserSources(doc_.get(), "F"), 0);
    EXPECT_TRUE(codes_.empty());
    Reset();
    Build("none.usr", "A");
    EXPECT_EQ(LoadUserSources(doc_.get(), "T"), kResultShown);
    ASSERT_EQ(codes_.size(), 1u);
    EXPECT_NE(codes_[0], 0);
}

}  // namespace
