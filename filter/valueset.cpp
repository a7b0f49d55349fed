/*
 * Reads a set of component values from a text file and replaces a computed value by the nearest of
 * them. Load fetches the file, LoadText builds the list from its sections, and FindNearestValue
 * searches that list. With exact set to 1 no file is read and values pass through unchanged.
 */
#include "filter/valueset.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "compiler/support.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "filter/filtermessages.h"

namespace filter {

namespace {

// The length test makes this a whole-line match that ignores case: "digits" is a heading, "Digits
// 10" is not.
bool SameWord(const std::string& line, const char* word) {
    return line.size() == std::strlen(word) && strncasecmp(line.c_str(), word, line.size()) == 0;
}

}  // namespace

void ValueSet::Load() {
    if (exact == 1) return;
    if (path.empty()) {
        exact = 1;
        return;
    }
    InputFileStream file(path);
    // A file that cannot be opened leaves the values and tolerance of an earlier load in place.
    if (!file) return;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return;
    LoadText(text.str());
}

void ValueSet::LoadText(const std::string& text) {
    enum Section { kNone, kTolerance, kDigits, kMultipliers, kAdd, kRemove } section = kNone;
    std::vector<double> digits, multipliers, added, removed;
    values.clear();
    tolerance = "1%";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        size_t last = line.find_last_not_of(" \t\r\n");
        line = line.substr(first, last - first + 1);
        if (line.empty()) continue;
        if (SameWord(line, "Tolerance")) section = kTolerance;
        else if (SameWord(line, "Digits")) section = kDigits;
        else if (SameWord(line, "Multipliers")) section = kMultipliers;
        else if (SameWord(line, "Add")) section = kAdd;
        else if (SameWord(line, "Remove")) section = kRemove;
        else if (section == kTolerance) tolerance = line;
        else if (section != kNone) {
            int error = 0;
            const double value = EvaluateNumericText(line.c_str(), &error, 0);
            switch (section) {
            case kDigits: digits.push_back(value); break;
            case kMultipliers: multipliers.push_back(value); break;
            case kAdd: added.push_back(value); break;
            default: removed.push_back(value); break;
            }
        }
    }
    if (multipliers.empty()) multipliers.push_back(1);
    // Digits 10 and 22 with multipliers 1 and 10 give 10, 100, 22, 220; removing 100 leaves 10,
    // 22, 220. Added values follow at the end, untouched by Remove, and the list is not sorted.
    for (double digit : digits)
        for (double multiplier : multipliers) {
            const double value = multiplier * digit;
            bool drop = false;
            for (double r : removed) drop = drop || r == value;
            if (!drop) values.push_back(value);
        }
    values.insert(values.end(), added.begin(), added.end());
}

int ValueSet::FindNearestValue(double value, double* result) const {
    *result = value;
    // Zero, negative, NaN and extreme values come back as they were, with success.
    if (exact == 1 || !(value > 1e-50 && value < 1e50) || values.empty()) return 0;
    double nearest = values[0];
    for (double v : values)
        if (std::fabs(v - value) < std::fabs(nearest - value)) nearest = v;
    *result = nearest;
    // More than 10 percent off is reported: for 100, a nearest value of 120 is 20 away, above the
    // limit of 10. The result still holds 120.
    if (std::fabs(nearest - value) > 0.1 * value) {
        RegisterFilterMessages();
        Reporter().Report(Message(kMsgFilterNoCloseValue).Args(path, kindName, value, nearest));
        return kResultShown;
    }
    return 0;
}

}  // namespace filter
