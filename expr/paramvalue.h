// Parameter texts of the lower layers (argument lists, model parameter
// values) evaluated by the expression language: the core's
// ParameterEvaluatorPort.
#pragma once

class ParameterEvaluatorPort;

// Evaluates a text as a constant expression (outside any run, braces
// allowed): nothing it can read depends on run-time quantities.
ParameterEvaluatorPort& ExpressionParameterEvaluator();
