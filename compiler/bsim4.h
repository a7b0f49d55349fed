// The BSIM4 (LEVEL 14, LEVEL=54 in SPICE3 decks) MOSFET on the compiler's
// side: the instance set-up that settles the model's selectors and defaults
// and the instance's own, the internal nodes, and the kind.
#pragma once

#include <string>

#include "compiler/devicekind.h"
#include "compiler/mosfet_record.h"

struct ModelRecord;
struct MosfetPart;

// Whether a model type is one of the two BSIM4 rows.
bool IsBsim4ModelType(int modelType);

// The derived slots after the 619 parameters that the compiler writes.
constexpr int kBsim4ParamCount = 619;
constexpr int kBsim4SlotType = 642;  // +1 NMOS, -1 PMOS
// Set on the statement's record once a run was told that the card gives
// another VERSION (cleared by the compile that starts a run): the warning is
// the model's, not each instance's, and each temperature pass and stepped
// case would repeat it.
constexpr int kBsim4SlotVersionTold = 643;

// The value of a named parameter of the BSIM4 rows (both share one layout),
// its index found once per name.
int Bsim4Index(const char* name);
// Whether the model statement gave the parameter.
bool Bsim4Given(const ModelRecord& model, int index);

enum class Bsim4SetupMode { Compile, Run };

// The instance set-up. Both modes settle the model's selectors (an invalid
// one takes its default with a warning), the defaults of the parameters the
// statement leaves out and the instance's selectors. Run mode also converts
// doping given in m^-3, lets TNOM override T_MEASURED and sets the type sign;
// compile mode (given the part being set up) makes the internal nodes and
// shows the warnings collected, once, naming the part and its model; run mode
// discards them. `tnom` is the
// option TNOM; `warnings`, when given, receives the collected text. Always 0.
int SetupBsim4Instance(MosfetRecord& record, Bsim4SetupMode mode, double tnom, std::string* warnings = nullptr,
                       const MosfetPart* mos = nullptr);

// The level step of a BSIM4 record: level 14, the work area with the
// instance line's BSIM4 values, the compile-mode set-up. 0, or 15055.
int Bsim4LevelStep(const MosfetPart& mos, MosfetRecord* record);

// The kind of the LEVEL 14 records: MOSFET records in the BSIM4 list.
const DeviceKindOf<MosfetRecord>& Bsim4DeviceKind();
