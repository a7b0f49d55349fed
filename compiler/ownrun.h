// What a run that compiles and simulates a circuit of its own (a case worker)
// owns so that it never touches the program's run: the run state its
// expressions read and its engine writes, the value stack they evaluate on,
// the circuit context it acts on, and the environment that names them. The
// one who makes the run fills in the environment's other parts (where its
// status texts, messages and run output go, what it reads of open documents)
// and installs it once, with a core::EnvironmentScope, on the thread that
// runs it.
#pragma once

#include <memory>

#include "core/runenv.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "shell/document.h"

namespace compiler {

class OwnRun {
public:
    OwnRun();
    OwnRun(const OwnRun&) = delete;
    OwnRun& operator=(const OwnRun&) = delete;

    RunReadState state;
    RunContext context;
    // On the heap: the value stack is large for a worker's thread stack.
    std::unique_ptr<EvaluationContext> evaluation;
    core::RunEnvironment environment;
};

}  // namespace compiler
