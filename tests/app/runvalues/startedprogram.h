// The program started as it starts for a user, with a home folder of its own:
// what the tests that run shipped circuits and failing decks through it begin
// from, and what each leaves behind for the next test in the process.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "tests/support/tempdir.h"

class StartedProgram : public ::testing::Test {
protected:
    explicit StartedProgram(const char* folder) : home_(folder) {}

    void SetUp() override {
        ComposeEngine();
        ComposeWindows();
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_ = std::make_unique<CSimulatorApp>();
        app_->instanceName.clear();
        ASSERT_TRUE(app_->InitInstance(""));
        SetPathSetting(kPathData, home_.c_str());
    }
    void TearDown() override {
        CloseAllDocuments();
        if (app_) app_->ExitInstance();
        app_.reset();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }

    twtest::TempDir home_;
    std::unique_ptr<CSimulatorApp> app_;
};
