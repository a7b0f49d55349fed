// The transmission-line kinds. A T part becomes an ideal line when its model
// or value gives ZO, TD, F or NL, else a lossy line: the ideal line's set-up
// makes either, so the lossy line takes no component type of its own.
#pragma once

#include "compiler/devicekind.h"
#include "compiler/line_records.h"

const DeviceKindOf<IdealLineRecord>& IdealLineDeviceKind();
const DeviceKindOf<LossyLineRecord>& LossyLineDeviceKind();
