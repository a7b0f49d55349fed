/*
 * Evaluates a parameter's text as a constant expression outside any run, compiling and evaluating
 * it afresh on each call and returning the real part, or an error code with the value left at 0.
 */
#include "expr/paramvalue.h"

#include <string>

#include "core/chars.h"
#include "core/result.h"
#include "core/services.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"

namespace {

class pv_ConstantExpressions final : public ParameterEvaluatorPort {
public:
    int Evaluate(const char* text, double* value, unsigned dependsOn[2]) override {
        if (dependsOn) dependsOn[0] = dependsOn[1] = 0;
        *value = 0;
        std::string body = text ? text : "";
        while (!body.empty() && HasCharClass(body.back(), CC_SPACE)) body.pop_back();
        // One enclosing pair of braces is dropped, so {2*3} compiles as 2*3.
        if (body.size() >= 2 && body.front() == '{' && body.back() == '}') body = body.substr(1, body.size() - 2);
        CompiledExpression expr;
        ExprCompiler ctx;
        ctx.Init(body.c_str(), &expr, kMaskOutsideRun, kSymbolMaskAnalog);
        // A text that is no expression is the caller's to report.
        ctx.quiet = 1;
        int rc = CompileExpression(&ctx);
        ComplexNumber result{0, 0};
        if (!rc) rc = EvaluateExpression(&expr, &result, nullptr);
        if (rc) {
            // The failure is reported through the code alone; a message left pending could surface
            // later, out of place.
            ClearPendingMessage();
            return rc;
        }
        *value = result.re;
        return 0;
    }
};

}  // namespace

ParameterEvaluatorPort& ExpressionParameterEvaluator() {
    static pv_ConstantExpressions evaluator;
    return evaluator;
}
