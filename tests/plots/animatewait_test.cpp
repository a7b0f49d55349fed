// The Animate Options dialog: the running kind's wait shown and stored, the
// delay edit enabled only with "Wait for Time Delay", and delay texts.
#include "plots/ui/animatewait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "document/cfanalysis.h"
#include "platform/dialog.h"

namespace {

TEST(AnimateOptions, TheDialogShowsAndStoresTheKindsWait) {
    AnalysisKindSettings settings;
    settings.animateWait = kAnimateWaitForDelay;
    settings.animateWaitTime = 500;
    std::string shown;
    bool enabledWithDelay = false, enabledWithKey = true;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& d = dynamic_cast<CAnimateOptionsDlg&>(request);
            EXPECT_EQ(d.GetCheckedRadio(kIdAnimateDontWait, kIdAnimateWaitForDelay), kIdAnimateWaitForDelay);
            shown = d.GetText(kIdAnimateDelay);
            enabledWithDelay = d.IsControlEnabled(kIdAnimateDelay);
            d.CheckRadio(kIdAnimateDontWait, kIdAnimateWaitForDelay, kIdAnimateWaitForKey);
            d.OnControl(kIdAnimateWaitForKey, platform::Notify::Clicked);
            enabledWithKey = d.IsControlEnabled(kIdAnimateDelay);
            d.SetText(kIdAnimateDelay, "0.25");
            return platform::dlgid::Ok;
        });
        CAnimateOptionsDlg dialog(settings);
        EXPECT_EQ(dialog.DoModal(), 1);
    }
    EXPECT_EQ(shown, "0.5");
    EXPECT_TRUE(enabledWithDelay);
    EXPECT_FALSE(enabledWithKey);
    EXPECT_EQ(settings.animateWait, kAnimateWaitForKey);
    EXPECT_EQ(settings.animateWaitTime, 250);

    // Cancel keeps everything.
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& d = dynamic_cast<CAnimateOptionsDlg&>(request);
            d.CheckRadio(kIdAnimateDontWait, kIdAnimateWaitForDelay, kIdAnimateDontWait);
            return platform::dlgid::Cancel;
        });
        CAnimateOptionsDlg dialog(settings);
        dialog.DoModal();
    }
    EXPECT_EQ(settings.animateWait, kAnimateWaitForKey);
}

TEST(AnimateOptions, DelayTexts) {
    const struct {
        const char* text;
        int ms;
    } cases[] = {{"0.5", 500}, {"2", 2000}, {"10m", 10}, {"abc", 0}, {"-1", 0}, {"", 0}, {nullptr, 0}, {"1e12", 0}};
    for (const auto& c : cases) EXPECT_EQ(AnimateDelayMilliseconds(c.text), c.ms) << (c.text ? c.text : "(null)");
}

TEST(AnimateSteps, ValuesShowOnceTheDigitalStatesWereTakenOnce) {
    // No circuit, or no digital nodes: every step shows its values.
    EXPECT_TRUE(AnimationShowsValues(nullptr));
    CompiledCircuit analog;
    EXPECT_TRUE(AnimationShowsValues(&analog));
    TakeShownDigitalStates(&analog);
    EXPECT_TRUE(analog.shownDigitalStates.empty());

    // Digital nodes as the compiler leaves them at the start of a run: the
    // first step only takes the live states; from the next on values show.
    CompiledCircuit mixed;
    mixed.digitalNodeCount = 2;
    mixed.digitalStates = {508, 1, 508};
    mixed.shownDigitalStates = {-1, 508, 508};
    EXPECT_FALSE(AnimationShowsValues(&mixed));
    TakeShownDigitalStates(&mixed);
    EXPECT_EQ(mixed.shownDigitalStates, (std::vector<int16_t>{508, 1, 508}));
    EXPECT_TRUE(AnimationShowsValues(&mixed));
    // Never more entries than nodes + 1, whatever the live array holds.
    mixed.digitalStates = {508, 2, 3, 4, 5};
    TakeShownDigitalStates(&mixed);
    EXPECT_EQ(mixed.shownDigitalStates, (std::vector<int16_t>{508, 2, 3}));
}

}  // namespace
