// The Stepping and Monte Carlo Options dialogs, answered off-screen: what OK
// writes into the kind's settings, what Cancel leaves, and the two switches
// that never stand on together.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
#include "document/cfanalysis.h"
#include "multirun/ui/dynamiclimitsdlg.h"
#include "multirun/ui/mcoptionsdlg.h"
#include "multirun/ui/steppingdlg.h"
#include "platform/dialog.h"

namespace {

// Runs the dialog with edit playing the user and returns what DoModal gives for answer. Callers
// must name the Dialog type, because it cannot be deduced from a lambda passed as a std::function.
// The cast to a reference throws if a different dialog asks for an answer, so edit never runs on
// the wrong one.
template <class Dialog>
int Answer(Dialog& dialog, std::function<void(Dialog&)> edit, int answer) {
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        edit(dynamic_cast<Dialog&>(request));
        return answer;
    });
    return dialog.DoModal();
}

// Fills texts 0, 2, 3 and 4 and leaves text 1 alone. Text 2 holds the start value for a linear
// sweep, but the whole list when the method is List.
void SetRecord(StepVariable& record, int32_t flags, const char* name, const char* from, const char* to,
               const char* step) {
    record.flags = flags;
    SetString(&record.texts[0], name);
    SetString(&record.texts[2], from);
    SetString(&record.texts[3], to);
    SetString(&record.texts[4], step);
}

TEST(SteppingDialog, PanelsKeepTheirTextsPerMethodAndOkWritesThem) {
    AnalysisSettings all;
    AnalysisKindSettings& settings = all.kinds[0];
    SetRecord(settings.steps[0], kStepLinear | kStepComponent, "R1", "1k", "5k", "1k");
    // Monte Carlo starts switched on, so the last check on mcOptions can show that turning
    // stepping on clears it.
    settings.mcOptions = kMonteCarloOn | 1;
    CSteppingDlg dialog(settings, nullptr);
    Answer<CSteppingDlg>(
        dialog,
        [](CSteppingDlg& d) {
            for (const std::string& fault : d.LayoutFaults()) ADD_FAILURE() << fault;
            EXPECT_EQ(d.GetText(kIdStepName), "R1");
            EXPECT_EQ(d.GetItemText(kIdStepTabs, 0), "1:R1");
            // List and back: each method's texts come back.
            d.UserClick(kIdStepList);
            // The From field doubles as the list field. It is empty here because the record came
            // with linear texts only, and those must not leak into the other method.
            EXPECT_EQ(d.GetText(kIdStepFrom), "");
            EXPECT_EQ(d.GetText(kIdStepFromLabel), "&List");
            EXPECT_FALSE(d.IsControlEnabled(kIdStepTo));
            d.SetText(kIdStepFrom, "1k,2k");
            d.UserClick(kIdStepLinear);
            EXPECT_EQ(d.GetText(kIdStepFrom), "1k");
            EXPECT_EQ(d.GetText(kIdStepTo), "5k");
            // The panel is left on List, which is why OK stores kStepList and the list text for
            // the first record, not the linear values it started with.
            d.UserClick(kIdStepList);
            EXPECT_EQ(d.GetText(kIdStepFrom), "1k,2k");
            // A second panel, then All On: only named panels switch on.
            d.UserSelect(kIdStepTabs, 3);
            EXPECT_EQ(d.ShownPanel(), 3);
            d.SetText(kIdStepName, "C1");
            d.SetText(kIdStepFrom, "1u");
            d.SetText(kIdStepTo, "2u");
            d.SetText(kIdStepValue, "1u");
            d.UserClick(kIdStepAllOn);
            // Panel 3 is the one shown, so its radio buttons reveal the effect of All On directly.
            EXPECT_EQ(d.GetCheckedRadio(kIdStepYes, kIdStepNo), kIdStepYes);
            d.UserClick(kIdStepSimultaneous);
        },
        platform::dlgid::Ok);
    // Linear has been replaced by List, the component flag has survived, and All On has added
    // kStepOn.
    EXPECT_EQ(settings.steps[0].flags, kStepList | kStepComponent | kStepOn);
    EXPECT_STREQ(settings.steps[0].texts[2], "1k,2k");
    EXPECT_STREQ(settings.steps[3].texts[0], "C1");
    EXPECT_EQ(settings.steps[3].flags & kStepOn, kStepOn);
    // Record 1 has no name, so All On passed it over.
    EXPECT_EQ(settings.steps[1].flags & kStepOn, 0);
    EXPECT_EQ(settings.simultaneous, 1);
    EXPECT_EQ(settings.mcOptions & kMonteCarloOn, 0);

    // Cancel leaves the records alone.
    CSteppingDlg again(settings, nullptr);
    // All Off changes only the dialog's own copy until OK, so the first record must still be on
    // after Cancel.
    Answer<CSteppingDlg>(
        again, [](CSteppingDlg& d) { d.UserClick(kIdStepAllOff); }, platform::dlgid::Cancel);
    EXPECT_EQ(settings.steps[0].flags & kStepOn, kStepOn);
}

TEST(MonteCarloOptionsDialog, OkStoresTheOptionsAndSwitchesSteppingOff) {
    AnalysisSettings all;
    AnalysisKindSettings& settings = all.kinds[1];
    // A stepping panel that is on beforehand, so the test can see it switched off when Monte Carlo
    // is turned on.
    SetRecord(settings.steps[2], kStepLinear | kStepComponent | kStepOn, "R1", "1", "2", "1");
    CMCOptionsDlg dialog(settings, nullptr);
    Answer<CMCOptionsDlg>(
        dialog,
        [](CMCOptionsDlg& d) {
            for (const std::string& fault : d.LayoutFaults()) ADD_FAILURE() << fault;
            // With nothing stored yet, the dialog shows 10 runs and Off.
            EXPECT_EQ(d.GetText(kIdMcRuns), "10");
            EXPECT_EQ(d.GetCheckedRadio(kIdMcOn, kIdMcOff), kIdMcOff);
            // The blanks are deliberate: OK has to store the trimmed text "25".
            d.SetText(kIdMcRuns, " 25 ");
            d.SetText(kIdMcSeed, "7");
            d.UserClick(kIdMcWorstCase);
            d.UserClick(kIdMcOn);
            d.UserClick(kIdMcZeroTolerance);
        },
        platform::dlgid::Ok);
    EXPECT_STREQ(settings.mcRuns, "25");
    EXPECT_STREQ(settings.mcSeed, "7");
    // The distribution choice shares this field with the on flag: Worst Case contributes the 3.
    EXPECT_EQ(settings.mcOptions, kMonteCarloOn | 3);
    EXPECT_EQ(settings.mcZeroTolerance, 1);
    EXPECT_EQ(settings.steps[2].flags & kStepOn, 0);

    // Off keeps the stepping panels as they are.
    settings.steps[2].flags |= kStepOn;
    CMCOptionsDlg off(settings, nullptr);
    Answer<CMCOptionsDlg>(
        off, [](CMCOptionsDlg& d) { d.UserClick(kIdMcOff); }, platform::dlgid::Ok);
    EXPECT_EQ(settings.mcOptions & kMonteCarloOn, 0);
    EXPECT_EQ(settings.steps[2].flags & kStepOn, kStepOn);
}

TEST(DynamicLimitsDialog, DisplayPairsFollowTheRulesAndOkStoresCancelKeeps) {
    // (first, second) -> second: a magnitude cannot show the imaginary part,
    // a real part no phase, and two Nones show the phase.
    const int cases[][3] = {{0, 2, 0}, {1, 2, 0}, {2, 0, 2}, {2, 1, 2}, {3, 3, 0}, {3, 2, 2}, {0, 1, 1}, {2, 3, 3}};
    // In these triples 2 is the real part as first value and the imaginary part as second, and 3
    // is None for both. So (2,0) turns into 2 and (3,3) into 0, while pairs that already fit, such
    // as (0,1) and (2,3), keep their second value.
    for (const auto& c : cases) EXPECT_EQ(MatchSecondDisplay(c[0], c[1]), c[2]) << c[0] << "," << c[1];

    AnalysisSettings all;  // frees the texts
    AnalysisKindSettings& ac = all.kinds[4];
    // Text 1 holds the frequencies and text 0 the temperatures. Text 0 is left unset so that the
    // dialog has to show its default of 27.
    SetString(&ac.limits[1], "1k,2k");
    CDynamicLimitDlg dialog(ac, true);
    Answer<CDynamicLimitDlg>(
        dialog,
        [](CDynamicLimitDlg& d) {
            for (const std::string& fault : d.LayoutFaults()) ADD_FAILURE() << fault;
            EXPECT_EQ(d.GetText(kIdDynTemperature), "27");
            EXPECT_EQ(d.GetText(kIdDynFrequency), "1k,2k");
            EXPECT_EQ(d.GetCheckedRadio(kIdDynFirstMagnitude, kIdDynFirstNone), kIdDynFirstMagnitude);
            // Real Part moves the second value off the phase and disables both phases.
            d.UserClick(kIdDynFirstMagnitude + 2);
            // The second value began on a phase, which a real part cannot be paired with, so it
            // moves to the imaginary part, index 2. That is the 2 later found in secondDisplay.
            EXPECT_EQ(d.GetCheckedRadio(kIdDynSecondDegrees, kIdDynSecondNone), kIdDynSecondDegrees + 2);
            EXPECT_FALSE(d.IsControlEnabled(kIdDynSecondDegrees));
            EXPECT_FALSE(d.IsControlEnabled(kIdDynSecondDegrees + 1));
            d.SetText(kIdDynTemperature, "27,50");
            d.UserClick(kIdDynPlaceText);
        },
        platform::dlgid::Ok);
    EXPECT_STREQ(ac.limits[0], "27,50");
    EXPECT_EQ(ac.firstDisplay, 2);
    EXPECT_EQ(ac.secondDisplay, 2);
    EXPECT_EQ(ac.placeText, 1);

    AnalysisKindSettings& dc = all.kinds[5];
    // The false argument gives the variant without the frequency list; this one is checked for its
    // slider step instead.
    CDynamicLimitDlg cancelled(dc, false);
    Answer<CDynamicLimitDlg>(
        cancelled,
        [](CDynamicLimitDlg& d) {
            for (const std::string& fault : d.LayoutFaults()) ADD_FAILURE() << fault;
            EXPECT_EQ(d.GetText(kIdDynSliderStep), "10");
            d.SetText(kIdDynTemperature, "100");
        },
        platform::dlgid::Cancel);
    // Still null: neither the typed 100 nor the default that the dialog displayed may reach the
    // settings on Cancel.
    EXPECT_EQ(dc.limits[0], nullptr);
}

}  // namespace

namespace {

// Dynamic AC steps its lists one point at a time, the frequency fastest, and
// both wrap around; Previous walks back the same way.
TEST(DynamicAcStepping, ListsStepFrequencyFirstAndWrap) {
    struct ListCase {
        const char* text;
        std::vector<double> values;
    } const lists[] = {{"1k, 2k", {1e3, 2e3}}, {"1E6", {1e6}}, {"", {}}, {"1k,,2k", {}}, {"1k,x", {}}};
    // One bad item voids the whole list: "1k,,2k" and "1k,x" both give an empty result, not the
    // values that could be read.
    for (const ListCase& c : lists) EXPECT_EQ(ParseDynamicList(c.text), c.values) << c.text;

    DynamicAcStepper stepper;
    // A stepper needs at least one value in each list. Without a frequency, Start refuses and the
    // stepper stays inactive.
    EXPECT_FALSE(stepper.Start({}, {27}));
    EXPECT_FALSE(stepper.Active());
    ASSERT_TRUE(stepper.Start({1e3, 2e3}, {27, 50}));
    // Two frequencies and two temperatures make four points; the fifth row is the first point
    // again, which checks the wrap.
    const double forward[][2] = {{1e3, 27}, {2e3, 27}, {1e3, 50}, {2e3, 50}, {1e3, 27}};
    for (const auto& point : forward) {
        EXPECT_EQ(stepper.Frequency(), point[0]);
        EXPECT_EQ(stepper.Temperature(), point[1]);
        stepper.Next();
    }
    // Started afresh because the loop's last Next has moved on to the second point. From the first
    // point, Previous must wrap to the last one, 2 kHz at 50.
    ASSERT_TRUE(stepper.Start({1e3, 2e3}, {27, 50}));
    stepper.Previous();
    EXPECT_EQ(stepper.Frequency(), 2e3);
    EXPECT_EQ(stepper.Temperature(), 50);
    ASSERT_TRUE(stepper.Start({1e6}, {27}));
    EXPECT_FALSE(stepper.Several());
}

// The dialog: Start shows and keeps the first point, Next and Previous move,
// Stop gives the fields their lists back while the stepped point stays, and
// editing a list forgets that point.
TEST(DynamicAcStepping, DialogStartsStepsAndStops) {
    AnalysisSettings all;
    AnalysisKindSettings& ac = all.kinds[4];
    SetString(&ac.limits[0], "27,50");
    SetString(&ac.limits[1], "1k,2k");
    CDynamicLimitDlg dialog(ac, true);
    // Captures ac so that the record can be checked while the dialog is still open, since stepping
    // writes the point there at once and does not wait for OK.
    Answer<CDynamicLimitDlg>(
        dialog,
        [&](CDynamicLimitDlg& d) {
            EXPECT_FALSE(d.IsControlEnabled(kIdDynStop));
            EXPECT_FALSE(d.IsControlEnabled(kIdDynPrevious));
            d.UserClick(kIdDynStart);
            EXPECT_EQ(d.GetText(kIdDynStart), "Next");
            EXPECT_TRUE(d.IsControlEnabled(kIdDynPrevious));
            EXPECT_TRUE(d.IsControlEnabled(kIdDynStop));
            EXPECT_FALSE(d.IsControlEnabled(kIdDynFrequency));
            // While stepping, the fields show the single current value as a plain number, so "1k"
            // appears as "1000".
            EXPECT_EQ(d.GetText(kIdDynFrequency), "1000");
            EXPECT_EQ(d.GetText(kIdDynTemperature), "27");
            // The same button now acts as Next. Two clicks go from 1 kHz at 27 through 2 kHz at 27
            // to 1 kHz at 50, and the Previous click below returns to 2 kHz at 27.
            d.UserClick(kIdDynStart);
            d.UserClick(kIdDynStart);
            EXPECT_EQ(d.GetText(kIdDynFrequency), "1000");
            EXPECT_EQ(d.GetText(kIdDynTemperature), "50");
            d.UserClick(kIdDynPrevious);
            EXPECT_EQ(ac.steppedFrequency, 2e3);
            EXPECT_EQ(ac.steppedTemperature, 27);
            d.UserClick(kIdDynStop);
            EXPECT_EQ(d.GetText(kIdDynStart), "Start");
            EXPECT_EQ(d.GetText(kIdDynFrequency), "1k,2k");
            EXPECT_EQ(d.GetText(kIdDynTemperature), "27,50");
            EXPECT_TRUE(d.IsControlEnabled(kIdDynFrequency));
            EXPECT_EQ(ac.steppedFrequency, 2e3);
        },
        platform::dlgid::Ok);
    // OK keeps the lists as typed and the point stepped to.
    EXPECT_STREQ(ac.limits[1], "1k,2k");
    EXPECT_EQ(ac.steppedFrequency, 2e3);

    // Opened on the record that still holds the stepped point, so the edit has something to
    // forget.
    CDynamicLimitDlg again(ac, true);
    Answer<CDynamicLimitDlg>(
        again, [](CDynamicLimitDlg& d) { d.UserSetText(kIdDynFrequency, "5k"); }, platform::dlgid::Cancel);
    // The point is cleared as soon as the list is edited and Cancel does not bring it back,
    // whereas the list text itself stays as it was stored.
    EXPECT_EQ(ac.steppedFrequency, 0);
    EXPECT_STREQ(ac.limits[1], "1k,2k");

    // One point: the button stays Start and there is nothing before it.
    SetString(&ac.limits[0], "27");
    SetString(&ac.limits[1], "1E6");
    CDynamicLimitDlg single(ac, true);
    Answer<CDynamicLimitDlg>(
        single,
        [](CDynamicLimitDlg& d) {
            d.UserClick(kIdDynStart);
            EXPECT_EQ(d.GetText(kIdDynStart), "Start");
            EXPECT_FALSE(d.IsControlEnabled(kIdDynPrevious));
            // Stop is enabled although the button still reads Start, so a single point counts as
            // running too.
            EXPECT_TRUE(d.IsControlEnabled(kIdDynStop));
        },
        platform::dlgid::Cancel);
    // Start has already written the point to the record, so it remains even though the dialog was
    // cancelled.
    EXPECT_EQ(ac.steppedFrequency, 1e6);
}

}  // namespace
