// Sets of the component values that may be used (a standard series of digits
// times powers of ten, with additions and removals), read from a value-set
// file, and the nearest member of a set to an exact design value.
#pragma once

#include <string>
#include <vector>

namespace filter {

struct ValueSet {
    int exact = 0;  // 1: exact values are used and no file is read
    std::string path;
    std::string tolerance = "1%";
    std::string kindName;  // "Resistor", "Capacitor", "Inductor"
    std::vector<double> values;

    // Reads `path` (nothing when exact or without a path; an unreadable file
    // keeps the set as it was).
    void Load();
    // Builds the set from a file's text.
    void LoadText(const std::string& text);
    // The member nearest to `value` into *result (the value itself when exact,
    // outside 1e-50 ... 1e50 or the set is empty). Reports 13649 and returns
    // kResultShown when it is more than 10 % away; else 0.
    int FindNearestValue(double value, double* result) const;
};

}  // namespace filter
