// A SPICE deck's noise run through the engine, as the device tests need it:
// the output and input noise densities at each frequency of a list, between
// the nodes "d" and "g" of the deck.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/acrun.h"
#include "engine/noise.h"
#include "expr/stateful.h"
#include "tests/devices/deck_fixture.h"

// Compiles a deck, attaches it to the simulator state and runs an AC list sweep with noise
// enabled, through a host that records what the engine hands it. A test calls Noise, checks the
// returned status, then reads the densities and error ids from host_, where they stay until the
// next call.
class DeckNoiseHost : public QuietIterationHost<AcHost> {
public:
    int PrepareRun(SimulatorState&, AcRun&, double temperature, int32_t) override {
        // Models go first; a nonzero code from them is returned at once and the instances are left
        // untouched.
        if (int rc = SetupModelsAtTemperature(*setup, temperature)) return rc;
        return SetupInstancesAtTemperature(*setup, temperature);
    }
    int AcceptAcPoint(SimulatorState&, AcRun&) override {
        // Both vectors grow together, so equal indexes belong to the same accepted point.
        onoise.push_back(EvaluateNoise(0));
        inoise.push_back(EvaluateNoise(1));
        return 0;
    }
    bool StepControlPoint(const AcRun&, double&, double&, double&, bool&) override { return false; }
    bool WantsDeviceResults(const SimulatorState&) override { return false; }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }

    TemperatureSetup* setup = nullptr;
    std::vector<double> onoise, inoise;
    std::vector<int> errors;
};

class DeckNoiseFixture : public DeckOperatingPointFixture {
protected:
    int Noise(const std::string& deck, std::vector<double> frequencies) {
        Restart();
        SetAnalysisKind(1);
        // A fresh host drops earlier results but also nulls its setup pointer, which PrepareRun
        // dereferences unchecked, so it must be assigned again before RunAc.
        host_ = DeckNoiseHost();
        run_.ResetRun();
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        EXPECT_EQ(RunCircuitCompiler(document_.get(), 1), 0) << LastMessageText();
        compiled_ = FindCompiledCircuit(document_.get());
        // EXPECT_EQ does not stop the test, so a failed compile can still get here.
        if (!compiled_) return -1;
        setup_ = MakeTemperatureSetup(document_.get());
        host_.setup = &setup_;
        EXPECT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
        AcLimits limits;
        limits.stepKind = kAcStepList;
        limits.list = std::move(frequencies);
        limits.noise = true;
        limits.temperatures = {27.0};
        limits.noiseOutput1 = FindNodeNumber(document_.get(), "d", -1, -1);
        limits.noiseInput1 = FindNodeNumber(document_.get(), "g", -1, -1);
        // Node 0 is ground in SPICE.
        limits.noiseInput2 = 0;
        return RunAc(state_, run_, limits, host_);
    }

    TemperatureSetup setup_;
    DeckNoiseHost host_;
    AcRun run_;
};
