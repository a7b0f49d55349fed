/*
 * Turns the text of a limit field into the list of values an analysis is repeated over. The text
 * is either split into list items or evaluated as a range, whose step is normalised and checked
 * before the values are counted and then generated. Counting and generating walk the range by the
 * same additions or multiplications, so their stop and clamp conditions must be changed together.
 * A failed build leaves the list empty.
 */
#include "analysis/sweep.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/limits.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/result.h"

namespace {

// The difference is relative, so 0.9999999 counts as 1 whatever rounding repeated steps gather.
// The floor of 1e-50 keeps the division defined when both values are 0.
bool sw_Reached(double v, double to) {
    return std::fabs(v - to) / std::max({std::fabs(v), std::fabs(to), 1e-50}) < 1e-6;
}

}  // namespace

// Linear, 10 to 0 with step 3 gives -3, and 0 to 2 with step 5 gives 2. Log, 100 to 1 with factor
// 10 gives 0.1, and 1 to 100 with factor 1000 gives 100. Ends of equal magnitude keep the factor
// as it is.
double NormalizeStep(bool log, double from, double to, double step) {
    if (log && step <= 0) return step;
    double s = std::fabs(step);
    if (!log) {
        const double d = to - from;
        return d > 0 ? std::min(s, d) : -std::min(s, std::fabs(d));
    }
    if (std::fabs(from) > std::fabs(to)) {
        if (s > 1) s = 1 / s;
        if (from != 0 && s < to / from) return to / from;
        return s;
    }
    if (std::fabs(from) < std::fabs(to)) {
        if (s < 1) s = 1 / s;
        if (from != 0 && s > to / from) return to / from;
        return s;
    }
    return s;
}

int CheckLogStep(double from, double to, double step) {
    if (step == 1 || step <= 0) return kMsgLogBadStep;
    if (from == 0 || to == 0) return kMsgLogZeroEndpoint;
    if ((from < 0) != (to < 0)) return kMsgLogSameSign;
    return 0;
}

// The value that passes the end is counted too, because the builder clamps it: 0 to 10 by 3 visits
// 0, 3, 6, 9 and 12, so 5 values.
int CountLinearSteps(double from, double to, double step) {
    double v = from;
    int n = 0;
    while (n < kMaxSweepValues) {
        ++n;
        if ((step > 0 && v > to) || (step <= 0 && v < to)) break;
        if (sw_Reached(v, to)) break;
        v += step;
    }
    return n;
}

// Magnitudes are compared so that negative ranges work as well: -1 to -100 by 10 counts 3.
int CountLogSteps(double from, double to, double step) {
    double v = from;
    int n = 0;
    while (n < kMaxSweepValues) {
        ++n;
        if ((step > 1 && std::fabs(v) > std::fabs(to)) || (step <= 1 && std::fabs(v) < std::fabs(to))) break;
        if (sw_Reached(v, to)) break;
        v *= step;
    }
    return n;
}

std::vector<std::string> SplitListItems(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // An imaginary comma after the last character flushes the last item through the same path
        // as the others.
        const char c = i < text.size() ? text[i] : ',';
        if (c == '(') ++depth;
        // A stray closing parenthesis must not take the depth below 0. Within parentheses commas
        // belong to the item: "1, max(2,3)" gives two items.
        if (c == ')' && depth > 0) --depth;
        if (c != ',' || depth > 0) {
            item += c;
            continue;
        }
        const size_t first = item.find_first_not_of(" \t");
        if (first != std::string::npos) items.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
        item.clear();
    }
    return items;
}

int EvaluateSweepRange(const char* text, int method, double* to, double* from, double* step) {
    LimitValues values;
    const int err = ParseLimitValues(text, &values);
    *to = values.to;
    *from = values.from;
    *step = values.step;
    // A single value makes a range of one point with step 0, for which the linear count is 1.
    if (values.count == 1) *from = *to;
    if (values.count < 3) *step = *to - *from;
    *step = NormalizeStep(method == kSweepMethodLog, *from, *to, *step);
    return err;
}

int SweepList::BuildFromText(const char* text, int method) {
    values_.clear();
    index_ = 0;
    // Whatever is neither linear nor log is read as a list. This branch leaves to, from and step
    // as the last range build set them.
    if (method != kSweepMethodLinear && method != kSweepMethodLog) {
        // One value per list item; the first item in error empties the list.
        // Each item as a limit value, so that a failure keeps the text that
        // names the value at fault for the message.
        for (const std::string& item : SplitListItems(text ? text : "")) {
            LimitValues value;
            if (const int error = ParseLimitValues(item.c_str(), &value, false, false)) {
                values_.clear();
                return error;
            }
            values_.push_back(value.to);
        }
        return 0;
    }
    int err = EvaluateSweepRange(text, method, &to, &from, &step);
    if (err) return err;
    int n = 0;
    if (method == kSweepMethodLinear) {
        // A zero step between different ends would never advance.
        if (step == 0 && to != from) return kMsgIllegalStep;
        n = CountLinearSteps(from, to, step);
    } else {
        err = CheckLogStep(from, to, step);
        if (err) return err;
        n = CountLogSteps(from, to, step);
    }
    values_.reserve(static_cast<size_t>(n));
    double v = from;
    for (int i = 0; i < n; ++i) {
        values_.push_back(v);
        if (method == kSweepMethodLinear) {
            v += step;
            // The overshoot becomes the end value: in 0 to 10 by 3 the last 12 is stored as 10.
            if ((step > 0 && v > to) || (step <= 0 && v < to)) v = to;
        } else {
            v *= step;
            if ((step > 1 && std::fabs(v) > std::fabs(to)) || (step <= 1 && std::fabs(v) < std::fabs(to))) v = to;
        }
    }
    return 0;
}

int SweepList::Build(CCTDoc* document, int kind, int index, int method, bool dynamicSingleValue) {
    values_.clear();
    index_ = 0;
    int status = 0;
    const std::string text = GetLimitText(document, kind, index, &status);
    if (!status) status = BuildFromText(text.c_str(), method);
    if (status) {
        values_.clear();
        ReportLimitFieldError(kind, index, status, text.c_str());
        return status;
    }
    const bool list = method != kSweepMethodLinear && method != kSweepMethodLog;
    // Only lists are cut to their first value here; a range keeps all its values.
    if (list && dynamicSingleValue && values_.size() > 1) values_.resize(1);
    return 0;
}
