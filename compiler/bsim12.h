// The BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) MOSFET kind: made by the MOSFET part
// set-up when the part's model is one of theirs, kept in a list of its own.
#pragma once

#include <string>

#include "compiler/bsim12_record.h"
#include "compiler/devicekind.h"

struct ModelRecord;
struct MosfetPart;

// Model value slots the two tables share, and their derived slots.
enum Bsim12Param : int {
    kB12Level = 0,
    kB12L = 1,
    kB12W = 2,
    kB12Rd = 3,
    kB12Rs = 4,
    kB12Rg = 5,
    kB12Rb = 6,
    kB12Rds = 7,
    kB12Rsh = 8,
    kB12Is = 9,
    kB12Js = 10,
    kB12Jssw = 11,
    kB12N = 12,
    kB12Pb = 13,
    kB12Pbsw = 14,
    kB12Cbd = 15,
    kB12Cbs = 16,
    kB12Cj = 17,
    kB12Cjsw = 18,
    kB12Mj = 19,
    kB12Mjsw = 20,
    kB12Fc = 21,
    kB12Tt = 22,
    kB12Cgso = 23,
    kB12Cgdo = 24,
    kB12Cgbo = 25,
    kB12Kf = 26,
    kB12Af = 27,
    kB12TMeasured = 28,
    kB12Dl = 32,
    kB12Dw = 33,
    kB12Tox = 34,  // the oxide capacitance per area (F/cm^2) after the set-up
    kB12FirstSized = 35,
};
// BSIM1 only.
constexpr int kB1Vdd = 93;
constexpr int kB1Xpart = 94;
constexpr int kB1Polarity = 98;
constexpr int kB1Tdev = 99;
// BSIM2 only.
constexpr int kB2Vdd = 147;
constexpr int kB2Vgg = 148;
constexpr int kB2Vbb = 149;
constexpr int kB2Xpart = 150;
constexpr int kB2Vdd2 = 154;
constexpr int kB2Vgg2 = 155;
constexpr int kB2Vbb2 = 156;
constexpr int kB2Vt = 157;
constexpr int kB2Polarity = 158;
constexpr int kB2Tdev = 159;

// The kind (a list of its own, row kRowMosfets45).
const DeviceKindOf<Bsim12Record>& Bsim12DeviceKind();

// Whether the model type is one of BSIM1's or BSIM2's.
bool IsBsim12ModelType(int modelType);
// Sets up the part (NMOS or PMOS) with its BSIM1 or BSIM2 model and the
// instance text: 0, or 15055 after a message.
int SetupBsim12Mosfet(const MosfetPart& mos, ModelRecord* model, const std::string& valueText);
// The level steps: the level, the internal nodes behind the series
// resistances and the model's polarity slot.
void Bsim1LevelStep(const MosfetPart& mos, Bsim12Record* record);
void Bsim2LevelStep(const MosfetPart& mos, Bsim12Record* record);

// The model's type sign (+1 NMOS, -1 PMOS) and its device temperature slot.
double Bsim12Polarity(const ModelRecord* model, int level);
int Bsim12TemperatureSlot(int level);
