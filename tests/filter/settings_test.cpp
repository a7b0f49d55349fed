// The designers' settings files: what OK writes reads back to the same
// record, each key by its own rules, and nothing a damaged file holds stops
// the designer from opening.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/settings.h"
#include "tests/support/tempdir.h"

using namespace filter;

namespace {

FilterDesign Designer(bool active) {
    FilterDesign d;
    // The flag goes in first, so that SetDefaults runs on a record already marked active or
    // passive.
    d.active = active ? 1 : 0;
    d.SetDefaults();
    return d;
}

// Everything the files carry, compared field by field so a failure names it.
void ExpectSameSettings(const FilterDesign& a, const FilterDesign& b) {
    // The specification is compared as a whole, so a failure here does not name the field inside
    // it that differs.
    EXPECT_TRUE(a.spec == b.spec);
    EXPECT_STREQ(a.polyFormat.text, b.polyFormat.text);
    EXPECT_STREQ(a.compFormat.text, b.compFormat.text);
    EXPECT_EQ(a.plotGain, b.plotGain);
    EXPECT_EQ(a.plotPhase, b.plotPhase);
    EXPECT_EQ(a.plotGroupDelay, b.plotGroupDelay);
    EXPECT_EQ(a.separatePlots, b.separatePlots);
    EXPECT_EQ(a.saveTo, b.saveTo);
    EXPECT_EQ(a.saveAs, b.saveAs);
    EXPECT_EQ(a.autoMacroName, b.autoMacroName);
    EXPECT_EQ(a.macroName, b.macroName);
    EXPECT_EQ(a.saveTitleText, b.saveTitleText);
    EXPECT_EQ(a.savePolynomialText, b.savePolynomialText);
    EXPECT_EQ(a.dataPoints, b.dataPoints);
    EXPECT_EQ(a.viewCircuit, b.viewCircuit);
    EXPECT_EQ(a.autoScale, b.autoScale);
    EXPECT_EQ(a.setArrays, b.setArrays);
    // Path and exact flag are the parts of a value list that the file has keys for; the remaining
    // members are not compared.
    EXPECT_EQ(a.resistorValues.path, b.resistorValues.path);
    EXPECT_EQ(a.resistorValues.exact, b.resistorValues.exact);
    EXPECT_EQ(a.capacitorValues.path, b.capacitorValues.path);
    EXPECT_EQ(a.capacitorValues.exact, b.capacitorValues.exact);
    EXPECT_EQ(a.inductorValues.path, b.inductorValues.path);
    EXPECT_EQ(a.inductorValues.exact, b.inductorValues.exact);
    // The passive file has no "Gain n" keys, so after a passive round trip the gains of the two
    // records may differ.
    if (a.active) {
        EXPECT_EQ(a.stageGain, b.stageGain);
    }
    // These are exact comparisons of doubles, so the writer has to put out enough digits for each
    // value to read back to the same bits.
    EXPECT_EQ(a.stageF0, b.stageF0);
    EXPECT_EQ(a.stageQ0, b.stageQ0);
    EXPECT_EQ(a.stageFN, b.stageFN);
}

// A design in which every stored value differs from its default.
FilterDesign Edited(bool active) {
    FilterDesign d = Designer(active);
    FilterSpec& s = d.spec;
    ParseFormatSpec(&d.polyFormat, "7E");
    ParseFormatSpec(&d.compFormat, "3F");
    d.plotGain = 0;
    d.plotPhase = d.plotGroupDelay = d.separatePlots = 1;
    d.saveTo = 2;
    d.saveAs = 1;
    d.autoMacroName = 0;
    d.macroName = "/lib/My Filter.MAC";
    d.saveTitleText = d.savePolynomialText = 0;
    d.dataPoints = 1234;
    d.viewCircuit = d.autoScale = d.setArrays = 0;
    d.resistorValues = {0, "/v/e12.txt", "1%", "Resistor", {}};
    d.capacitorValues = {0, "/v/e6.txt", "1%", "Capacitor", {}};
    // The passive choices have to differ as well: a passive file that names Delay or Elliptic is
    // refused on reading and would come back as the defaults.
    s.type = active ? kDelay : kNotch;
    s.response = active ? kInverseChebyshev : kChebyshev;
    s.impedanceScale = 2.5;
    for (int i = 0; i < kMaxStages; ++i) {
        // Values such as 1/3 and 1000 + 1/3 have no short decimal form, and the 1e-9 steps in Q
        // lie far to the right. A writer that rounds to a few digits therefore fails the exact
        // comparison.
        d.stageGain[i] = 1.0 / (i + 3);
        d.stageF0[i] = 1000.0 + i / 3.0;
        d.stageQ0[i] = 0.7 + i * 1e-9;
        // Stages 0, 3, 6 and so on get a notch frequency and the others 0, so both zero and
        // nonzero entries go through the file.
        d.stageFN[i] = i % 3 ? 0.0 : 4321.123456789012;
    }
    s.mode[0] = 2;
    s.mode[1] = 2;
    s.mode[2] = 2;
    s.mode[3] = 2;
    if (active) {
        s.opampModel = "LF411";
        s.sameCircuit = 0;
        s.oddLowPassStage = 2;
        s.oddHighPassStage = 1;
        s.gainAdjustStage = 0;
        // Only circuits offered for the type and response survive a read.
        s.stageCircuit[kLowPass][kButterworth][0] = kMfb;
        // Index 32 is the last of the 33 places a circuits list carries, so this catches a list
        // that is written or read one place short.
        s.stageCircuit[kLowPass][kButterworth][32] = kTowThomas2;
        s.stageCircuit[kBandPass][kElliptic][5] = kFleischerTow;
        s.stageCircuit[kDelay][kBessel][1] = kDabp;
    } else {
        // The inductor list has keys in the passive file alone. Setting it for the active designer
        // would make the round trip fail, because the file could not carry it.
        d.inductorValues = {0, "/v/l.txt", "1%", "Inductor", {}};
        s.sourceLoadR = 600;
        s.ladderForm = 1;
    }
    // Each type gets its own numbers, such as attenuations of 41, 42, 43 and 44, so a key read
    // into the field of another section shows up as a difference.
    s.lpGain = 1.5, s.lpRipple = 0.25, s.lpAtten = 41, s.lpPassband = 1.1e3, s.lpStopband = 2.2e3;
    s.hpGain = -1, s.hpRipple = 0.5, s.hpAtten = 42, s.hpPassband = 3.3e3, s.hpStopband = 1.7e3;
    s.bpGain = 2, s.bpRipple = 0.75, s.bpAtten = 43, s.bpCenter = 5e3, s.bpPassband = 300, s.bpStopband = 900;
    s.notchGain = 3, s.notchRipple = 0.8, s.notchAtten = 44, s.notchCenter = 6e3, s.notchPassband = 1e3,
    s.notchStopband = 250;
    s.lpGain2 = 4, s.lpCutoff2 = 123.456, s.lpRipple2 = 0.1, s.lpOrder2 = 7, s.lpSteepness2 = 1.25;
    s.bpGain2 = 5, s.bpCenter2 = 7e4, s.bpRipple2 = 0.2, s.bpOrder2 = 9, s.bpQ = 3.5, s.bpSteepness2 = 2.5;
    // The commas join the assignments into one statement, so the condition covers all four. The
    // passive file has no delay section to carry them.
    if (active) s.delayGain2 = 6, s.delayOrder2 = 5, s.delayTime = 2.5e-4, s.delaySteepness2 = 3;
    return d;
}

TEST(FilterSettings, WhatIsWrittenReadsBackToTheSameRecord) {
    twtest::TempDir dir;
    // Both designers use the same directory but different file names, so neither run reads the
    // other's file.
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "passive");
        const FilterDesign written = Edited(active);
        const std::string path = dir.File(FilterSettingsFileName(active));
        ASSERT_EQ(WriteFilterSettings(written, path.c_str()), 0);
        // Reading starts from a record of defaults, not from a copy of the written one. An edited
        // field whose key is missing or ignored thus keeps its default and fails the comparison.
        FilterDesign read = Designer(active);
        ASSERT_TRUE(ReadFilterSettings(read, path.c_str()));
        ExpectSameSettings(written, read);
        // A second write of what was read gives the same bytes.
        EXPECT_EQ(FilterSettingsText(read), twtest::ReadWholeFile(path));
    }
}

// The key lines of each section in file order, indexed keys collapsed to
// their first and last index.
std::vector<std::string> KeyOutline(const std::string& text) {
    std::vector<std::string> keys;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; the cursor then moves past
        // the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        // Without an equals sign, find returns npos and the whole line is kept. Section headings
        // and the bare "Macro Name" line of an empty name come through this way.
        line = line.substr(0, line.find('='));
        std::string index;
        // A line counts as indexed if nothing but digits follows the prefix. "Gain 12" qualifies,
        // while "Gain Adjust Stage" and the plain "Gain" of the Mode 2 sections stay as ordinary
        // keys.
        for (const char* prefix : {"Gain ", "F0 ", "Q0 ", "FN "})
            if (line.rfind(prefix, 0) == 0 && line.size() > std::strlen(prefix) &&
                line.find_first_not_of("0123456789", std::strlen(prefix)) == std::string::npos)
                index = line.substr(std::strlen(prefix));
        // Indexes 1 to 33 are dropped, so each run of 35 stage keys shrinks to two entries: "F0 0"
        // and "F0 34" stay and "F0 17" goes.
        if (!index.empty() && index != "0" && index != "34") continue;
        keys.push_back(line);
    }
    return keys;
}

TEST(FilterSettings, KeysAreWrittenInTheirFileOrder) {
    // Both designers' files open with these keys. Their lists differ from here on and meet again
    // at the mode sections.
    const std::vector<std::string> common = {
        "[Main]", "FileType", "Version", "Program", "[Data]", "Format Poly", "Format Comp", "Plot Gain",
        "Plot Phase", "Plot Group Delay", "Separate Plots", "Save To", "Save As", "Auto Macro Name", "Macro Name",
        "Save Title Text", "Save Polynomial Text", "Number of Data Points", "ViewCir", "AutoScale", "SetArrays",
        "Resistor File", "Resistor Exact", "Capacitor File", "Capacitor Exact"};
    const std::vector<std::string> modeSections = {
        "[Low Pass Mode 1]", "Passband Gain", "Passband Ripple", "Stopband Atten.", "Passband", "Stopband",
        "[High Pass Mode 1]", "Passband Gain", "Passband Ripple", "Stopband Atten.", "Passband", "Stopband",
        "[Band Pass Mode 1]", "Passband Gain", "Passband Ripple", "Stopband Atten.", "Center Freq.", "Passband",
        "Stopband", "[Notch Mode 1]", "Passband Gain", "Passband Ripple", "Stopband Atten.", "Center Freq.",
        "Passband", "Stopband", "[Low-Pass High-Pass Mode 2]", "Gain", "Cutoff Frequency", "Ripple", "Order",
        "Steepness Factor", "[Band Pass Notch Mode 2]", "Gain", "Center Frequency", "Ripple", "Order", "Q",
        "Steepness Factor"};

    std::vector<std::string> active = common;
    for (const char* k : {"Opamp Model", "Type", "Response", "Same Circuit", "Impedance Scale Factor",
                          "Odd Low Pass Stage", "Odd High Pass Stage", "Gain Adjust Stage", "Gain 0", "Gain 34",
                          "F0 0", "F0 34", "Q0 0", "Q0 34", "FN 0", "FN 34", "Low-Pass mode", "High-Pass mode",
                          "Bandpass mode", "Notch mode", "Delay mode", "Sallen-Key", "MFB", "Tow-Thomas",
                          "Fleischer-Tow", "KHN", "Acker-Mossberg", "DABP", "Tow-Thomas 2"})
        active.push_back(k);
    // Five types times five responses, less Elliptic and Inverse Chebyshev for Delay, leave 23
    // circuits lists. The test for 'I' works because no other response here begins with that
    // letter.
    for (const char* t : {"Low-Pass", "High-Pass", "Bandpass", "Notch", "Delay"})
        for (const char* r : {"Butterworth", "Chebyshev", "Bessel", "Elliptic", "Inverse Chebyshev"})
            if (std::strcmp(t, "Delay") != 0 || (std::strcmp(r, "Elliptic") != 0 && r[0] != 'I'))
                active.push_back(std::string(t) + " " + r + " Circuits");
    active.insert(active.end(), modeSections.begin(), modeSections.end());
    // The delay section follows the shared mode sections and belongs to the active file alone.
    for (const char* k : {"[Delay Mode 2]", "Gain", "Order", "Delay", "Steepness Factor"}) active.push_back(k);
    const std::vector<std::string> written = KeyOutline(FilterSettingsText(Designer(true)));
    EXPECT_EQ(written, active);
    // Comparing the vectors reports both whole lists. This loop adds the first place where they
    // part and then stops, as one missing key shifts all later ones. When one list merely ends
    // early, the comparison above is what reports it.
    for (size_t i = 0; i < written.size() && i < active.size(); ++i)
        if (written[i] != active[i]) {
            ADD_FAILURE() << "key " << i << ": " << written[i] << " for " << active[i];
            break;
        }

    // The passive file has inductor, source and load resistor and ladder form keys. In return it
    // lacks the op amp, stage gain, delay and circuits list keys.
    std::vector<std::string> passive = common;
    for (const char* k : {"Inductor File", "Inductor Exact", "Type", "Response", "Impedance Scale Factor",
                          "Source Load Resistor", "F0 0", "F0 34", "Q0 0", "Q0 34", "FN 0", "FN 34",
                          "Low-Pass mode", "High-Pass mode", "Bandpass mode", "Notch mode", "Circuit"})
        passive.push_back(k);
    passive.insert(passive.end(), modeSections.begin(), modeSections.end());
    EXPECT_EQ(KeyOutline(FilterSettingsText(Designer(false))), passive);
}

TEST(FilterSettings, DefaultFileTextsOfNoteReadAsWritten) {
    const std::string text = FilterSettingsText(Designer(true));
    // Apart from the file's opening, each text is framed by newlines, so it has to match whole
    // lines. An empty macro name is written as the bare key without an equals sign, which the
    // reader has to accept in turn.
    for (const char* line : {"[Main]\nFileType=Active.flt\nVersion=1.00\nProgram=Tarnwick\n\n[Data]\n",
                             "\nMacro Name\n", "\nSave As=Macro\n", "\nAuto Macro Name=True\n",
                             "\nOpamp Model=$IDEAL\n", "\nDelay mode=2\n", "\nTow-Thomas 2=7\n",
                             "\nDelay Butterworth Circuits=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,"
                             "1,1,1,1,1\n",
                             "\nLow-Pass Butterworth Circuits=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                             "0,0,0,0,0,0,0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(FilterSettings, EachKeyReadsByItsOwnRules) {
    const struct {
        const char* name;
        bool active;
        std::string text;
        std::function<void(const FilterDesign&)> check;
    } cases[] = {
        {"few data points", true, "[Data]\nNumber of Data Points=50\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.dataPoints, 200); }},
        {"many data points", true, "[Data]\nNumber of Data Points=20000\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.dataPoints, 10000); }},
        {"type without case", true, "[data]\ntype=notch\n", [](const FilterDesign& d) { EXPECT_EQ(d.spec.type, kNotch); }},
        {"unknown type", true, "[Data]\nType=Notch\nType=Lowpass\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.spec.type, kNotch); }},
        {"passive has no delay", false, "[Data]\nType=Delay\nResponse=Elliptic\n",
         [](const FilterDesign& d) {
             // Neither word is valid for the passive designer, so both keys are ignored and the
             // defaults remain.
             EXPECT_EQ(d.spec.type, kLowPass);
             EXPECT_EQ(d.spec.response, kButterworth);
         }},
        {"renumbered circuits", true, "[Data]\nMFB=5\nLow-Pass Butterworth Circuits=5,5,0\n",
         [](const FilterDesign& d) {
             // The file's own "MFB=5" line gives the circuit its number for the lists that follow,
             // so the 5s mean MFB here whatever its usual number is. Storing the raw number would
             // select a wrong circuit.
             const auto& c = d.spec.stageCircuit[kLowPass][kButterworth];
             EXPECT_EQ(c[0], kMfb);
             EXPECT_EQ(c[1], kMfb);
             // This covers the listed 0 in the third place as well as the places after the end of
             // the list, which keep their default.
             for (int i = 2; i < kMaxStages; ++i) EXPECT_EQ(c[i], kSallenKey) << i;
         }},
        {"not offered circuits take no place", true,
         "[Data]\nSallen-Key=0\nMFB=1\nLow-Pass Elliptic Circuits=1,0\n",
         [](const FilterDesign& d) {
             // MFB is number 1 here but is not offered for a low-pass elliptic design, so it may
             // not turn up in either place.
             const auto& c = d.spec.stageCircuit[kLowPass][kElliptic];
             EXPECT_EQ(c[0], kSallenKey);
             EXPECT_EQ(c[1], kSallenKey);
         }},
        {"list stops after 33 places", true,
         "[Data]\nKHN=4\nHigh-Pass Chebyshev Circuits=4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,"
         "4,4,4,4,4\n",
         [](const FilterDesign& d) {
             const auto& c = d.spec.stageCircuit[kHighPass][kChebyshev];
             // The list in the text runs on past its 33 places. Index 32 takes the last accepted
             // entry, and index 33 has to keep its default although the array has room for it.
             EXPECT_EQ(c[32], kKhn);
             EXPECT_EQ(c[33], kSallenKey);
         }},
        {"indexes outside the stages", true, "[Data]\nF0 35=7\nF0 -1=7\nF0 x=7\nF0 3=7\nQ0 34=2\n",
         [](const FilterDesign& d) {
             // Valid indexes are 0 to 34. The keys with 35, -1 and x must be dropped without
             // touching a neighbour, which leaves 7 in stage 3 and 0 in the others.
             for (int i = 0; i < kMaxStages; ++i) EXPECT_EQ(d.stageF0[i], i == 3 ? 7.0 : 0.0) << i;
             EXPECT_EQ(d.stageQ0[34], 2.0);
         }},
        {"gain adjust before gain n", true, "[Data]\nGain Adjust Stage=0\nGain 2=0.5\n",
         [](const FilterDesign& d) {
             // Both keys begin with "Gain ", so the reader must recognise the full name before it
             // tries to read a stage number from the rest. Otherwise the adjust stage would be
             // lost or land in a stage's gain.
             EXPECT_EQ(d.spec.gainAdjustStage, 0);
             EXPECT_EQ(d.stageGain[2], 0.5);
         }},
        {"empty macro name", true, "[Data]\nMacro Name=x\nMacro Name\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.macroName, ""); }},
        {"long texts are cut", true,
         "[Data]\nOpamp Model=" + std::string(80, 'M') + "\nMacro Name=" + std::string(400, 'N') + "\n",
         [](const FilterDesign& d) {
             // The texts of 80 and 400 characters are longer than their limits, and the cut keeps
             // the beginning.
             EXPECT_EQ(d.spec.opampModel, std::string(kOpampModelChars, 'M'));
             EXPECT_EQ(d.macroName, std::string(kMacroNameChars, 'N'));
         }},
        {"switch words", true,
         "[Data]\nPlot Phase=YES\nPlot Gain=true\nAuto Macro Name=Yes\nSave To=new\nSave As=Circuits\n",
         [](const FilterDesign& d) {
             // Each switch has its own word. The plot keys take "yes" in any case, so "true" turns
             // Plot Gain off, while Auto Macro Name is written as "True" and "Yes" turns it off.
             // One shared yes-or-true parser would break this.
             EXPECT_EQ(d.plotPhase, 1);
             EXPECT_EQ(d.plotGain, 0);
             EXPECT_EQ(d.autoMacroName, 0);
             EXPECT_EQ(d.saveTo, 1);
             EXPECT_EQ(d.saveAs, 2);
         }},
        // Below the page's bound an elliptic design would never converge.
        {"steepness at or below one", true,
         "[Low-Pass High-Pass Mode 2]\nSteepness Factor=1\n[Band Pass Notch Mode 2]\nSteepness Factor=-3\n"
         "[Delay Mode 2]\nSteepness Factor=nan\n",
         [](const FilterDesign& d) {
             // The inputs are 1, -3 and nan. A plain "less than the minimum" test is false for nan
             // and would let it through, so the limit has to catch that case too.
             EXPECT_EQ(d.spec.lpSteepness2, kMinSteepness);
             EXPECT_EQ(d.spec.bpSteepness2, kMinSteepness);
             EXPECT_EQ(d.spec.delaySteepness2, kMinSteepness);
         }},
        {"orders read as integers", true, "[Band Pass Notch Mode 2]\nOrder=6.9\n[Delay Mode 2]\nOrder=99999999999\n",
         [](const FilterDesign& d) {
             // The fraction is cut off, not rounded: 6.9 gives 6.
             EXPECT_EQ(d.spec.bpOrder2, 6);
             // 99999999999 does not fit in 32 bits. The reader has to leave a value above 32,
             // neither negative nor quietly reduced to a usable order.
             EXPECT_GT(d.spec.delayOrder2, 32);
         }},
        {"passive ignores the delay section", false, "[Delay Mode 2]\nDelay=5\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.spec.delayTime, 0.001); }},
        {"passive ladder form", false, "[Data]\nCircuit=dual\nCircuit=Triple\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.spec.ladderForm, 1); }},
        {"the other designer's file", true, "[Main]\nFileType=Passive.flt\n[Data]\nType=Notch\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.spec.type, kLowPass); }},
        {"bad numbers read as zero", true, "[Low Pass Mode 1]\nPassband=abc\n",
         [](const FilterDesign& d) { EXPECT_EQ(d.spec.lpPassband, 0.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from fresh defaults, so a check can also tell that a key was ignored,
        // and rows do not affect one another.
        FilterDesign d = Designer(c.active);
        ReadFilterSettingsText(d, c.text);
        c.check(d);
    }
}

TEST(FilterSettings, MissingEmptyOrGarbageFilesLeaveTheDefaults) {
    twtest::TempDir dir;
    const FilterDesign defaults = Designer(true);
    FilterDesign d = Designer(true);
    // A missing file is reported as false, which sets it apart from the empty file below, and the
    // record stays as it was.
    EXPECT_FALSE(ReadFilterSettings(d, dir.File("none.flt").c_str()));
    ExpectSameSettings(defaults, d);
    // Whether a directory can be opened like a file depends on the platform. Either return value
    // is therefore accepted, but a read that claims success must have left the specification
    // unchanged.
    EXPECT_FALSE(ReadFilterSettings(d, dir.Path().c_str()) && !(d.spec == defaults.spec));
    // The explicit length of 19 ends the second text just after its last '[', so it stops inside
    // an unfinished section heading. The last two texts are single lines of 5000 and 300000
    // characters, which a fixed line buffer would not hold.
    for (const std::string& text : {std::string(), std::string("\x01\x02\xff[Data\n=Type\n==\n[]\n", 19),
                                    std::string(5000, '['), std::string("[Data]\n") + std::string(300000, 'x')}) {
        const std::string path = dir.Write("Active.flt", text);
        // A file that opens counts as read even if nothing in it is usable. The same record is
        // used for each text, so a change made by one would still show after the next.
        ASSERT_TRUE(ReadFilterSettings(d, path.c_str()));
        ExpectSameSettings(defaults, d);
    }
}

}  // namespace
