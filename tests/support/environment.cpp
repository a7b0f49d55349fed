#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The headless build of this file serves binaries below the window layer.
#if TW_TEST_APPLICATION
#include "platform/app.h"
#endif

namespace twtest {
namespace {

class StartupEnvironment : public ::testing::Environment {
public:
    StartupEnvironment(WithApplication application, std::vector<std::function<void()>> steps)
        : application_(application), steps_(std::move(steps)) {}

    void SetUp() override {
        // Without a display the application runs off-screen by itself.
        if (application_ == WithApplication::Yes) {
#if TW_TEST_APPLICATION
            app_ = std::make_shared<platform::Application>();
#else
            FAIL() << "This test binary is built without the window layer: it has no application object.";
#endif
        }
        for (auto& step : steps_) step();
    }
    void TearDown() override { app_.reset(); }

private:
    WithApplication application_;
    std::vector<std::function<void()>> steps_;
    std::shared_ptr<void> app_;  // the application object, when made
};

}  // namespace

bool RegisterStartup(WithApplication application, std::initializer_list<std::function<void()>> steps) {
    ::testing::AddGlobalTestEnvironment(new StartupEnvironment(application, steps));
    return true;
}

}  // namespace twtest
