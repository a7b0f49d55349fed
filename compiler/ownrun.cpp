/*
 * Ties the run's own parts together by address, so they must stay put while the environment is in
 * use.
 */
#include "compiler/ownrun.h"

namespace compiler {

OwnRun::OwnRun() : evaluation(std::make_unique<EvaluationContext>()) {
    evaluation->run = &state;
    environment.evaluation = evaluation.get();
    environment.runContext = &context;
}

}  // namespace compiler
