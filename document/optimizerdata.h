// What a circuit keeps for its optimizer, one problem per analysis kind
// (0 transient ... 5 Dynamic DC): the parameters to vary with their bounds,
// the criteria to meet, four Boolean constraints, the method and the
// update-plot switch. The records live with the circuit's analysis settings
// and its file; the optimizer (multirun/optimizer.h) works on them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kOptimizeStandardPowell = 18937;
inline constexpr int32_t kOptimizeSteppingPowell = 18938;
// The direction set and the stepping records that carry the parameters into
// a run hold twenty.
inline constexpr int kMaxOptimizerParams = 20;
// A file may name any criterion index; the list never grows past this.
inline constexpr int kMaxOptimizerCriteria = 100;
inline constexpr int kOptimizerRowsShown = 4;
inline constexpr int kOptimizerConstraintCount = 4;

enum OptimizerCriterionKind : int32_t {
    kCriterionMinimizes = 0,
    kCriterionMaximizes = 1,
    kCriterionEquates = 2,
    kCriterionNone = 3,
};

struct OptimizerParam {
    std::string ParamText;  // "R1", "DEC NPN Q2MOD(BF)", "PARAM GAIN", "*C2"
    std::string LowText, HighText, StepText;
    double StepPosition = 0;  // the start value Stepping Powell has reached
    double OptimizedValue = 0;
    double CurrentValue = 0;
    int32_t Active = 0;  // takes part in the run in hand
    double Low = 0, High = 0, Step = 0;
};

struct OptimizerCriterion {
    int32_t Kind = kCriterionNone;
    std::string FunctionText;
    // The X Level of a criterion that is one Y_Level call, and whether it applies.
    double MarkerX = 0;
    int32_t MarkerValid = 0;
    double OptimizedValue = 0, CurrentValue = 0;
    double Error = 0;   // OptimizedValue - Target
    double Target = 0;  // ToText evaluated
    int32_t HasFunction = 0;
    std::string ToText;
};

struct OptimizerProblem {
    std::vector<OptimizerParam> Params = std::vector<OptimizerParam>(kOptimizerRowsShown);
    std::vector<OptimizerCriterion> Criteria = std::vector<OptimizerCriterion>(kOptimizerRowsShown);
    std::string Constraints[kOptimizerConstraintCount];
    int32_t Method = kOptimizeStandardPowell;
    int32_t UpdatePlot = 0;
    // A Method value this program does not know ("Powell" of older files),
    // written back as read while the method is not changed.
    std::string MethodText;
    // Keys of the problem's file section that this program does not read,
    // kept as read (key, value) so that a save gives them back.
    std::vector<std::pair<std::string, std::string>> OtherKeys;

    // Back to a new problem; UpdatePlot stays.
    void Reset() {
        const int32_t update = UpdatePlot;
        *this = OptimizerProblem();
        UpdatePlot = update;
    }
    // Rows up to `index` exist (at least four); false when the index is past the limit.
    bool EnsureParam(int index) {
        if (index < 0 || index >= kMaxOptimizerParams) return false;
        if (static_cast<size_t>(index) >= Params.size())
            Params.resize(static_cast<size_t>(std::max(kOptimizerRowsShown, index + 1)));
        return true;
    }
    bool EnsureCriterion(int index) {
        if (index < 0 || index >= kMaxOptimizerCriteria) return false;
        if (static_cast<size_t>(index) >= Criteria.size())
            Criteria.resize(static_cast<size_t>(std::max(kOptimizerRowsShown, index + 1)));
        return true;
    }
    // An empty row at `index`; nothing when twenty rows exist.
    void InsertParam(int index) {
        if (Params.size() >= static_cast<size_t>(kMaxOptimizerParams) || index < 0 ||
            static_cast<size_t>(index) > Params.size())
            return;
        Params.insert(Params.begin() + index, OptimizerParam());
        if (Params.size() < 4) Params.resize(4);
    }
    void InsertCriterion(int index) {
        if (Criteria.size() >= static_cast<size_t>(kMaxOptimizerCriteria) || index < 0 ||
            static_cast<size_t>(index) > Criteria.size())
            return;
        Criteria.insert(Criteria.begin() + index, OptimizerCriterion());
        if (Criteria.size() < 4) Criteria.resize(4);
    }
    void RemoveParam(int index) {
        if (index < 0 || static_cast<size_t>(index) >= Params.size()) return;
        Params.erase(Params.begin() + index);
        if (Params.size() < static_cast<size_t>(kOptimizerRowsShown)) Params.emplace_back();
    }
    void RemoveCriterion(int index) {
        if (index < 0 || static_cast<size_t>(index) >= Criteria.size()) return;
        Criteria.erase(Criteria.begin() + index);
        if (Criteria.size() < static_cast<size_t>(kOptimizerRowsShown)) Criteria.emplace_back();
    }
};
