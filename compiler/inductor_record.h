// The inductor's device record.
#pragma once

#include <cstdint>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct TransformerCouplingRecord;

struct InductorRecord : DeviceRecord {
    ModelRecord* model;
    int32_t node1, node2;
    double initialValue;
    DeviceExpression value;
    DeviceExpression frequency;
    double working;
    double nominal;
    double ic;  // initial current
    int32_t icGiven;
    int32_t index;                        // inductor count at creation
    TransformerCouplingRecord* coupling;  // of a transformer that uses it
    int32_t branch;
    double tc1;
    int32_t tc1Given;
    double tc2;
    int32_t tc2Given;
    double temperatureFactor;
    int32_t inductorFlag;  // 0 only when both current coefficients are nonzero
};
