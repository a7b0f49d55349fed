// Hand-made fourth-generation ("4.00") circuit files for the tests of the
// old-layout reader and of opening such files. Only what a test varies is a
// field; the rest of the layout (option letters, the remaining analysis
// limits, the empty plot groups, print and window settings) is fixed.
#pragma once

#include <string>
#include <vector>

namespace twtest {

struct OldCircuit400 {
    // Component records (name, "x,y,orientation,...", free text), three
    // lines each; the count is written in front.
    std::vector<std::string> parts;
    // Grid text records ("x,y,node,style,,height", text), two lines each.
    std::vector<std::string> gridTexts;
    // The first two transient limits (time range, maximum step).
    std::string tranRange = "1u";
    std::string tranStep = "10n";
    // The curve table written for each of the three analyses.
    std::vector<std::string> curves;
    // The transient's Monte Carlo kind and run count (the others' are "D", "1").
    std::string tranMonteCarlo = "D";
    std::string tranMonteCarloRuns = "1";
    // The stepped name ("NONE" for none).
    std::string stepping = "NONE";
    // The plot-text table, count first.
    std::vector<std::string> plotTexts = {"0"};
    // The text page, without its final line end.
    std::string textPage;
};

inline std::string OldCircuit400Text(const OldCircuit400& c) {
    std::vector<std::string> l = {"4.00", "Tarnwick IV", "Quennard Software", "", std::to_string(c.parts.size() / 3)};
    l.insert(l.end(), c.parts.begin(), c.parts.end());
    l.push_back("0");
    l.push_back(std::to_string(c.gridTexts.size() / 2));
    l.insert(l.end(), c.gridTexts.begin(), c.gridTexts.end());
    l.insert(l.end(), {"3", c.tranRange, c.tranStep, "51", "27", "5", "1MEG,1", "50", "27", "5", "", "", "6", "",
                       "None", "0,1,0.1", "", "51", "27", "5"});
    // option letters per analysis
    l.insert(l.end(), {"DR2c1b", "X3b", "Z1c"});
    for (int kind = 0; kind < 3; ++kind) l.insert(l.end(), c.curves.begin(), c.curves.end());
    l.push_back("5");
    for (int kind = 0; kind < 3; ++kind)
        l.insert(l.end(), {kind == 0 ? c.tranMonteCarlo : "D", kind == 0 ? c.tranMonteCarloRuns : "1", "", "", "", ""});
    l.insert(l.end(), {"5", c.stepping, "1K", "3K", "1K", ""});
    l.insert(l.end(), c.plotTexts.begin(), c.plotTexts.end());
    for (int group = 0; group < 3; ++group) l.push_back(",,,0,0,0,");
    l.insert(l.end(), {"1,2,3,1b", "0,0,0,0"});
    for (int i = 0; i < 5; ++i) l.push_back("0,0,0,0,0,0,0,0,0,0");
    for (int i = 0; i < 5; ++i) l.push_back("0");
    l.insert(l.end(), {"2,1,48", "0,0,0,0,1,0,0,,", "1,1,,,1,1,,,1,1,,,1,1,,,0,0", "4099"});
    for (int i = 0; i < 8; ++i) l.push_back("0");
    l.insert(l.end(), {"1", "0", "0", "0", "0", ",,,,,,,,,"});
    l.insert(l.end(), {"0", std::to_string(c.textPage.size())});
    std::string text;
    for (const std::string& line : l) text += line + "\r\n";
    return text + c.textPage + "\r\n";
}

}  // namespace twtest
