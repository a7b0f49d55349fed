// The transformer's (and a K coupling's inductor pairs') device record.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"

struct InductorRecord;

// A transformer's winding pair (and the inductor pairs of a K coupling).
struct TransformerCouplingRecord : DeviceRecord {
    InductorRecord* primary;
    InductorRecord* secondary;
    double coupling;
    std::unique_ptr<DeviceExpression[]> expressions;
    int32_t expressionCount;
};
