/*
 * Adds the model layer's steps to the start-up registry: the parameter tables' fix-ups, the
 * loading of the limits and, in the shutdown phase, their release.
 */
#include "models/startup.h"

#include "core/startup_registry.h"
#include "models/modeltypes.h"
#include "models/paramlimits.h"

void RegisterModelStartup(StartupRegistry& registry) {
    registry.Add(StartupPhase::kModels, "models: parameter tables", [] {
        InitModelParamTables();
        return 0;
    });
    // The shipped limits, then the user's own, which replace them wholly.
    registry.Add(
        StartupPhase::kModels, "models: parameter limits",
        [] {
            // The blocks are allocated here, so a failure ends the step before user.san is read.
            if (int rc = models::InitModelLimits()) return rc;
            models::ReadLimitsFile(models::kUserLimitsFile);
            return 0;
        },
        StartupFailure::kFatal);
    registry.Add(StartupPhase::kShutdown, "models: parameter limits at exit", [] {
        models::FreeModelLimits();
        return 0;
    });
}
