// The BSIM3 (LEVEL 8, LEVEL=49 in SPICE3 decks) MOSFET on the compiler's side:
// its level step for a part that the MOSFET set-up makes, and its kind.
#pragma once

#include <memory>

#include "compiler/devicekind.h"
#include "compiler/mosfet_record.h"
#include "models/bsim3_model.h"
#include "models/modeltypes.h"

struct MosfetPart;

// Whether a model type is one of the two BSIM3 rows. Inline: every load of
// every instance asks.
inline bool IsBsim3ModelType(int modelType) { return modelType == kModelBsim3N || modelType == kModelBsim3P; }

// Parameter indices of the BSIM3 model table that the compiler reads.
constexpr int kBsim3ParamRd = models::kB3I_rd;
constexpr int kBsim3ParamRs = models::kB3I_rs;
constexpr int kBsim3ParamRg = models::kB3I_rg;
constexpr int kBsim3ParamRb = models::kB3I_rb;
constexpr int kBsim3ParamRds = models::kB3I_rds;
constexpr int kBsim3ParamRsh = models::kB3I_rsh;
// The derived slots after the parameters (models::kBsim3DeviceSlots of them).
constexpr int kBsim3SlotType = models::kBsim3ParamCount;  // +1 NMOS, -1 PMOS
constexpr int kBsim3SlotDeviceTemperature = models::kBsim3ParamCount + 1;
constexpr int kBsim3SlotFactor1 = models::kBsim3ParamCount + 2;
constexpr int kBsim3SlotCox = models::kBsim3ParamCount + 3;
constexpr int kBsim3SlotNgateGiven = models::kBsim3ParamCount + 4;
constexpr int kBsim3SlotVtm = models::kBsim3ParamCount + 5;
static_assert(kBsim3SlotVtm < models::kBsim3ValueCount);

// The level step of a BSIM3 record: level 8, the work area, the internal
// gate, drain, source and bulk nodes (a node of its own behind each nonzero
// series resistance), the charge node when NQSMOD is exactly 1, and the
// model's type slot. 0, or 15055 when the work area cannot be made.
int Bsim3LevelStep(const MosfetPart& mos, MosfetRecord* record);

// The size block of an instance not yet set up: one zeroed constant, which
// every such instance points to (nothing owns it; it is never freed).
struct Bsim3SizeBlock;
std::shared_ptr<const Bsim3SizeBlock> EmptyBsim3SizeBlock();

// The kind of the LEVEL 8 records: MOSFET records (the MOSFET set-up makes
// them) in a list, a load row and a small-signal place of their own.
const DeviceKindOf<MosfetRecord>& Bsim3DeviceKind();
