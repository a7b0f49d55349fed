/*
 * Copies nominal values over the working values of a circuit's model records, then sets up models
 * and instances at one temperature, stopping at the first nonzero result code.
 */
#include "analysis/runprep.h"

#include <unordered_set>

#include "compiler/session.h"
#include "devices/temperature.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

int RestoreModelParameters(CCTDoc* document) {
    CircuitModels* models = GetCircuitModels(document);
    // Having no models counts as success, so the set-up still goes ahead.
    if (!models) return 0;
    // Private copies that hold one array share their statement's numbers
    // too: the array takes them once.
    std::unordered_set<const double*> shared;
    for (int type = 0; type < kModelTypeCount; ++type) {
        for (PoolItem* item = models->ModelPools[type].first; item; item = item->next) {
            auto* model = static_cast<ModelRecord*>(item);
            if (!model->Nominal || !model->Values) continue;
            if (model->SharesValues && !shared.insert(model->Values).second) continue;
            // The pool's index is the model type, which decides how many values are copied. A
            // failure leaves the records after this one unrestored.
            if (int rc = CopyModelValues(model->Values, model->Nominal, ModelParamCount(type), type)) return rc;
        }
    }
    return 0;
}

int SetupCircuitAtTemperature(CCTDoc* document, double temperature) {
    if (int rc = RestoreModelParameters(document)) return rc;
    TemperatureSetup setup = MakeTemperatureSetup(document);
    // A failure here leaves the instances without their set-up for this temperature.
    if (int rc = SetupModelsAtTemperature(setup, temperature)) return rc;
    return SetupInstancesAtTemperature(setup, temperature);
}
