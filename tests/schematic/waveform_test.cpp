// The source waveform editor: VALUE built from the fields and read back into
// them, the preset table with its tarn.dat section, and the page itself.
#include "schematic/waveform.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/sectionfile.h"
#include "platform/dialog.h"
#include "tests/support/tempdir.h"

namespace wp = wavepage;

namespace {

// Tests the path between a source's VALUE text and the fields a user edits. wft_Fields builds the
// expected field sets, which composing and parsing are checked against. The preset table is shared
// state, so the SourcePresets fixture resets it around each test, including those that open the
// page. The page tests run a property sheet through wft_Run, where field edits, presets and tab
// changes rebuild VALUE and an owner object records what it was told.
SourceValueFields wft_Fields(int kind, const char* dc, const char* mag, const char* phase,
                             std::vector<std::string> params = {}, const char* table = "") {
    SourceValueFields f;
    f.kind = kind;
    f.dc = dc;
    f.acMagnitude = mag;
    f.acPhase = phase;
    f.parameters = std::move(params);
    f.table = table;
    return f;
}

TEST(SourceValue, ComposesAsTheFieldsSay) {
    const struct {
        SourceValueFields fields;
        const char* value;
    } cases[] = {
        {wft_Fields(kWaveNone, "5", "", ""), "DC 5 "},
        {wft_Fields(kWaveNone, "", "", "90"), "AC 0 90 "},
        {wft_Fields(kWaveNone, "0", "", "90"), "DC 0 AC 0 90 "},
        {wft_Fields(kWaveNone, "", "", ""), ""},
        {wft_Fields(kWavePulse, "0", "1", "0", {"0", "5", "", "", "", "", ""}), "DC 0 AC 1 0 PULSE 0 5"},
        {wft_Fields(kWavePulse, "", "", "", {"", "5", "", ""}), "PULSE 0 5"},
        {wft_Fields(kWaveSin, "", "2", "", {"0", "1", "1meg"}), "AC 2 SIN 0 1 1meg"},
        {wft_Fields(kWavePwl, "0", "1", "0", {}, "0,1 1u,0"), "DC 0 AC 1 0 PWL 0,1 1u,0"},
        {wft_Fields(kWavePwl, "", "", "", {}, ""), "PWL"},
        {wft_Fields(kWaveGaussian, "2", "", "", {"1", "500N", "100N", "1U"}), "DC 2 GAUSSIAN 1 500N 100N 1U"},
    };
    // The DC and AC parts end in a space, which stays when no waveform follows: "DC 5 ". A phase
    // without a magnitude gets magnitude 0, giving "AC 0 90 ". Trailing empty parameters are
    // dropped, but an empty one before a filled one is written as 0, so {"", "5", "", ""} gives
    // "PULSE 0 5".
    for (const auto& c : cases) EXPECT_EQ(ComposeSourceValue(c.fields), c.value) << c.value;
}

// Replaces the exact text VHIGH by 12 and returns anything else unchanged, so a wrongly split
// value would not be substituted.
class wft_Doubler final : public SourceDefineSubstitution {
public:
    std::string Substitute(const std::string& text) override { return text == "VHIGH" ? "12" : text; }
};

TEST(SourceValue, ParsesEveryFormAndRoundTrips) {
    const struct {
        const char* value;
        SourceValueFields fields;
    } cases[] = {
        {"DC 5 ", wft_Fields(kWaveNone, "5", "", "")},
        {"AC 0 90", wft_Fields(kWaveNone, "", "0", "90")},
        {"5", wft_Fields(kWaveNone, "5", "", "")},
        {"DC 0 AC 1 0 Pulse 0 5 100n 20n 20n 400n 1u",
         wft_Fields(kWavePulse, "0", "1", "0", {"0", "5", "100n", "20n", "20n", "400n", "1u"})},
        {"pulse(0 5)", wft_Fields(kWavePulse, "", "", "", {"0", "5"})},
        {"SIN(0,1,1meg) AC 1", wft_Fields(kWaveSin, "", "1", "", {"0", "1", "1meg"})},
        {"DC 0 AC 1 0 PWL REPEAT FOR 5 0,0 5n,0 ENDREPEAT",
         wft_Fields(kWavePwl, "0", "1", "0", {}, "REPEAT FOR 5 0,0 5n,0 ENDREPEAT")},
        {"DC 0 AC 1 0 SFFM 2m 1m 8Meg 4 1Meg", wft_Fields(kWaveSffm, "0", "1", "0", {"2m", "1m", "8Meg", "4", "1Meg"})},
        {"DC 0 AC 1 0 Noise 10n 1 0 1u 0", wft_Fields(kWaveNoise, "0", "1", "0", {"10n", "1", "0", "1u", "0"})},
        {"DC 0 EXP 0 1 100n 10n 500n 10n", wft_Fields(kWaveExp, "0", "", "", {"0", "1", "100n", "10n", "500n", "10n"})},
        // A second keyword replaces the first waveform; extra values are dropped.
        {"PULSE 1 SIN 2", wft_Fields(kWaveSin, "", "", "", {"2"})},
        {"GAUSSIAN 1 2 3 4 5 6", wft_Fields(kWaveGaussian, "", "", "", {"1", "2", "3", "4"})},
    };
    for (const auto& c : cases) {
        // A new struct for each case, so nothing parsed earlier can hide a field that was not set.
        SourceValueFields parsed;
        EXPECT_TRUE(ParseSourceValue(c.value, &parsed)) << c.value;
        EXPECT_EQ(parsed, c.fields) << c.value;
        // What the fields compose parses back to the same fields.
        SourceValueFields again;
        // The round trip compares fields and not text, because spelling is not kept: "5" composes
        // to "DC 5 " and "pulse(0 5)" to "PULSE 0 5".
        ParseSourceValue(ComposeSourceValue(parsed), &again);
        EXPECT_EQ(again, parsed) << c.value;
    }
    SourceValueFields none;
    EXPECT_FALSE(ParseSourceValue("", &none));

    // Define names show their values; the PWL table stays as written.
    wft_Doubler defines;
    SourceValueFields substituted;
    ParseSourceValue("DC VHIGH PULSE 0 VHIGH", &substituted, &defines);
    EXPECT_EQ(substituted.dc, "12");
    EXPECT_EQ(substituted.parameters, (std::vector<std::string>{"0", "12"}));
    // The struct is used again on purpose, as the table is overwritten. VHIGH stays in it even
    // though the same defines are passed.
    ParseSourceValue("PWL 0,VHIGH 1u,0", &substituted, &defines);
    EXPECT_EQ(substituted.table, "0,VHIGH 1u,0");
}

TEST(SourceValue, LabelsNameTheSourcesQuantity) {
    // Parameters count from 0 and labels from 1, so index 1 of a current pulse is I2. Labels such
    // as Interval do not depend on the quantity. A pulse has parameters 0 to 6, and index 7 gives
    // an empty label.
    EXPECT_EQ(WaveformParameterLabel(kWavePulse, 0, kBlockVoltage), "V1");
    EXPECT_EQ(WaveformParameterLabel(kWavePulse, 1, kBlockCurrent), "I2");
    EXPECT_EQ(WaveformParameterLabel(kWaveSin, 1, kBlockCurrent), "IA");
    EXPECT_EQ(WaveformParameterLabel(kWaveSffm, 0, kBlockCurrent), "IO");
    EXPECT_EQ(WaveformParameterLabel(kWaveNoise, 0, kBlockCurrent), "Interval");
    EXPECT_EQ(WaveformParameterLabel(kWavePulse, 7, kBlockVoltage), "");
}

// The table outlives a test. Resetting before and after keeps edited presets from leaking in
// either direction.
class SourcePresets : public ::testing::Test {
protected:
    void SetUp() override { ResetAllSourcePresets(); }
    void TearDown() override { ResetAllSourcePresets(); }
};

TEST_F(SourcePresets, DefaultsCarryTheBlocksUnit) {
    // The same slot differs by block: the pulse goes to 5 for a voltage source and to 5m for a
    // current source.
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWavePulse, 1).setting, "DC 0 AC 1 0 Pulse 0 5 100n 20n 20n 400n 1u");
    EXPECT_EQ(SourcePresetAt(kBlockCurrent, kWavePulse, 1).setting, "DC 0 AC 1 0 Pulse 0 5m 100n 20n 20n 400n 1u");
    EXPECT_EQ(SourcePresetAt(kBlockCurrent, kWaveSffm, 2).setting, "DC 0 AC 1 0 SFFM 2m 1m 8Meg 4 1Meg");
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveNone, 0).setting, "DC 0 AC 1 0");
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveExp, 3).name, "");
    SourcePresetAt(kBlockVoltage, kWaveExp, 1).name = "Mine";
    SourcePresetAt(kBlockVoltage, kWaveSin, 1).name = "Kept";
    // Resets a single block and kind. The renamed Exp preset returns to "Slow", while the renamed
    // Sin preset stays.
    ResetSourcePresets(kBlockVoltage, kWaveExp);
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveExp, 1).name, "Slow");
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWaveSin, 1).name, "Kept");
}

TEST_F(SourcePresets, RoundTripThroughTheAttSettingsSection) {
    twtest::TempDir dir("tw_attsettings");
    SourcePresetAt(kBlockCurrent, kWaveGaussian, 5) = {"Spike", "DC 0 Gaussian 1 5n 1n 10n"};
    SourcePresetAt(kBlockVoltage, kWavePulse, 1).name = "Fast";
    const std::string path = dir.File("tarn.dat");
    {
        SectionFile out;
        ASSERT_EQ(out.CreateText(path.c_str()), 0);
        // The test writes the section header itself, since SerializeSourcePresets writes just the
        // entries.
        out.WriteSectionHeader("AttSettings");
        ASSERT_EQ(SerializeSourcePresets(out), 0);
        ASSERT_EQ(out.Close(), 0);
    }
    const std::string written = twtest::ReadWholeFile(path);
    // A key is made of the block letter, the waveform, Btn for the name or Setting for the value,
    // and the slot number.
    EXPECT_NE(written.find("V.Pulse.Btn.1=Fast\r\n"), std::string::npos);
    EXPECT_NE(written.find("I.Gaussian.Setting.5=DC 0 Gaussian 1 5n 1n 10n\r\n"), std::string::npos);
    EXPECT_NE(written.find("I.Pulse.Setting.1=DC 0 AC 1 0 Pulse 0 5m 100n"), std::string::npos);
    // Empty slots and the Default slot are not written.
    EXPECT_EQ(written.find("V.Exp.Btn.3"), std::string::npos);
    // Slot 0 is the Default slot, and its keys would end in ".0=".
    EXPECT_EQ(written.find(".0="), std::string::npos);

    // Back to the factory presets first, so that the values checked below can come from nowhere
    // but the file.
    ResetAllSourcePresets();
    SectionFile in;
    ASSERT_EQ(in.OpenText(path.c_str()), 0);
    // Moves past the section header, so the serializer starts at the first entry.
    in.ReadLongEntry();
    EXPECT_EQ(SerializeSourcePresets(in), 0);
    in.Close();
    EXPECT_EQ(SourcePresetAt(kBlockVoltage, kWavePulse, 1).name, "Fast");
    EXPECT_EQ(SourcePresetAt(kBlockCurrent, kWaveGaussian, 5).name, "Spike");
    EXPECT_EQ(SourcePresetAt(kBlockCurrent, kWaveGaussian, 5).setting, "DC 0 Gaussian 1 5n 1n 10n");
}

// The page on a sheet of its own; the owner records what VALUE became.
class wft_Owner final : public SourceWaveformOwner {
public:
    // Keeps each reported value in order, so a test can look at the last one after the sheet has
    // closed.
    void SourceValueChanged(const std::string& value) override { values.push_back(value); }
    bool SaveSourceSettings(const std::string&, SourceBlock, int) override { return false; }
    std::vector<std::string> values;
};

void wft_Run(CSourceWaveformPage& page, const std::function<void(CSourceWaveformPage&)>& act) {
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* sheet = dynamic_cast<CPropertySheet2*>(&r);
        // A modal request that is not a property sheet gets Failed, and `act` does not run.
        if (!sheet) return platform::dlgid::Failed;
        act(page);
        return platform::dlgid::Ok;
    });
    int remembered = 0;
    CPropertySheet2 sheet("Source", nullptr, nullptr, &remembered);
    sheet.AddPage(&page);
    sheet.DoModal();
}

TEST_F(SourcePresets, ThePageEditsValueFieldByField) {
    wft_Owner owner;
    // The current block decides the labels (I1) and the presets (5m) seen below.
    CSourceWaveformPage page(kBlockCurrent, &owner);
    page.SetValue("DC 1 PULSE 0 5");
    wft_Run(page, [&](CSourceWaveformPage& p) {
        // The tab index is the waveform kind itself, so the two can be compared directly.
        EXPECT_EQ(p.GetSel(wp::Tabs), kWavePulse);
        EXPECT_EQ(p.GetText(wp::FirstLabel), "I1");
        EXPECT_EQ(p.GetText(wp::FirstField + 1), "5");
        EXPECT_EQ(p.GetText(wp::FirstPreset), "Typical");
        EXPECT_FALSE(p.IsControlVisible(wp::Table));
        EXPECT_EQ(p.LayoutFaults(), std::vector<std::string>());
        // This fills the fourth parameter and leaves the third empty. The gap is written as 0,
        // because values are told apart by position: "0 5 0 1n".
        p.UserSetText(wp::FirstField + 3, "1n");
        // Takes the typed text over into VALUE. It has to come before Value() is read.
        p.CommitFields();
        EXPECT_EQ(p.Value(), "DC 1 PULSE 0 5 0 1n");
        // A preset sets the whole VALUE and refills the fields.
        p.UserClick(wp::FirstPreset);
        EXPECT_EQ(p.Value(), "DC 0 AC 1 0 Pulse 0 5m 100n 20n 20n 400n 1u");
        EXPECT_EQ(p.GetText(wp::AcMagnitude), "1");
        // Another tab composes VALUE from its own fields.
        p.UserSelect(wp::Tabs, kWaveSin);
        EXPECT_EQ(p.Value(), "DC 0 AC 1 0 SIN 0 1 1meg 100ns 1e6 0");
        EXPECT_EQ(p.GetText(wp::FirstLabel), "IO");
    });
    // An assertion and not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(owner.values.empty());
    EXPECT_EQ(owner.values.back(), "DC 0 AC 1 0 SIN 0 1 1meg 100ns 1e6 0");
}

TEST_F(SourcePresets, AFieldLongerThanWhatOneTypesIsKeptWhole) {
    // A parameter written as a long expression survives an edit of another field.
    const std::string expression = "{" + std::string(120, '1') + "}";
    const std::string phase = std::string(40, '2');
    wft_Owner owner;
    CSourceWaveformPage page(kBlockVoltage, &owner);
    page.SetValue("DC 1 AC 1 " + phase + " PULSE 0 " + expression);
    wft_Run(page, [&](CSourceWaveformPage& p) {
        EXPECT_EQ(p.GetText(wp::FirstField + 1), expression);
        EXPECT_EQ(p.GetText(wp::AcPhase), phase);
        // Editing a neighbouring field makes the page rebuild VALUE from all its controls. A
        // control that cut its text would shorten the 122-character expression or the 40-digit
        // phase here.
        p.UserSetText(wp::FirstField + 2, "5n");
        p.CommitFields();
    });
    EXPECT_EQ(page.Value(), "DC 1 AC 1 " + phase + " PULSE 0 " + expression + " 5n");
}

TEST_F(SourcePresets, AnEmptyValueStartsOnThePulseDefaults) {
    // The page also works without an owner, in which case VALUE is read from the page itself after
    // the sheet closes.
    CSourceWaveformPage page(kBlockVoltage, nullptr);
    wft_Run(page, [&](CSourceWaveformPage& p) { EXPECT_EQ(p.CurrentKind(), kWavePulse); });
    // These are the tab's own defaults and not the first preset: the fourth and fifth values are
    // 10n here and 20n there.
    EXPECT_EQ(page.Value(), "DC 0 AC 1 0 PULSE 0 5 100n 10n 10n 400n 1u");
}

}  // namespace
