// A main frame started and closed as the program does as far as its bars
// go: its own profile in a scratch folder, the main buttons built for a
// 1280-pixel screen and bound to the test's palette components, and every
// process-wide setting it touches put back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/cmdline.h"
#include "core/preferences.h"
#include "platform/app.h"
#include "platform/profile.h"
#include "shell/mainbuttons.h"
#include "shell/messages.h"
#include "shell/report.h"
#include "shell/runstate.h"
#include "shell/ui/colortable.h"
#include "shell/ui/mainframe.h"
#include "tests/support/tempdir.h"

namespace twtest {

template <class Components>
class BarsFrameTest : public ::testing::Test {
protected:
    // `palettes`: the component palettes are made and placed too.
    BarsFrameTest(const char* folder, bool palettes) : dir_(folder), palettes_(palettes) {}

    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        RegisterShellMessages();
        InstallMessageReporter();
        ResetAllPreferences();
        shell::ResetComponentPaletteNames();
        previousComponents_ = shell::InstallPaletteComponents(&components_);
        profile_ = std::make_unique<platform::Profile>(dir_.File("TW8DEMO.INI"));
        previousProfile_ = platform::AppProfile();
        platform::SetAppProfile(profile_.get());
        shell::MainButtonStore& store = shell::MainButtons();
        store.Clear();
        store.Build();
        store.ResetDefaultVisibility(ScreenWidthMask(1280), true);
        store.BindPaletteButtons(components_);
        Start();
    }
    void TearDown() override {
        Stop();
        platform::SetAppProfile(previousProfile_);
        shell::InstallPaletteComponents(previousComponents_);
        shell::MainButtons().Clear();
        shell::ResetComponentPaletteNames();
        ResetAllPreferences();
        Startup().batchMode = 0;
        Startup().requestedAnalysis = -1;
        RunState().activeAnalysis = -1;
    }
    // A start of the program: the frame, its bars and their places.
    void Start() {
        InitColorTable();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        ASSERT_TRUE(frame_->CreateToolBars());
        if (palettes_) {
            ASSERT_TRUE(frame_->CreateComponentPalettes());
        }
        frame_->LoadBarState();
        if (palettes_) frame_->LoadPaletteState();
    }
    // The window closing: the layout goes to the profile.
    void Stop() {
        frame_.reset();
        SetMainFrame(nullptr);
    }
    void Restart() {
        Stop();
        Start();
    }

    TempDir dir_;
    Components components_;
    shell::PaletteComponentsPort* previousComponents_ = nullptr;
    std::unique_ptr<platform::Profile> profile_;
    platform::Profile* previousProfile_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;

private:
    bool palettes_;
};

}  // namespace twtest
