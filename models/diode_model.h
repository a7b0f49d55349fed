// The diode model card (D): its parameters, each declared once. The model
// table's row, the parameter indices the set-up and the device read and the
// help texts are made from the list below.
//
// The list's order is the model table's and the binary model libraries' order:
// a new parameter goes at the end.
#pragma once

#include "models/modeltypes.h"

// The parameters, one a line, as
//   NUM(member, NAME, default, check class, flags, help)
// (the check classes of ModelParamInfo; flags none, ps (PSPICE set) or all
// (every set)); the member names the parameter's index, models::kDiI_<member>.
// A null help takes the text the semiconductor models share.
// clang-format off
#define TW_DIODE_PARAMETERS(NUM) \
    NUM(level, "LEVEL", 1, 'A', none, "Model level (1=standard, 2=extended)")    \
    NUM(is, "IS", 1e-14, '+', all, "Saturation current")                         \
    NUM(n, "N", 1, '+', all, "Emission coefficient")                             \
    NUM(isr, "ISR", 0, 'A', ps, "Recombination current parameter")               \
    NUM(nr, "NR", 2, 'A', ps, "Emission coefficient for ISR")                    \
    NUM(ikf, "IKF", 0, 'A', ps, "High-injection knee current")                   \
    NUM(bv, "BV", 0, 'G', all, "Reverse breakdown voltage")                      \
    NUM(ibv, "IBV", 1e-10, '+', all, "Current at breakdown voltage")             \
    NUM(nbv, "NBV", 1, 'A', ps, "Reverse breakdown ideality factor")             \
    NUM(ibvl, "IBVL", 0, 'A', ps, "Low-level reverse breakdown knee current")    \
    NUM(nbvl, "NBVL", 1, 'A', ps, "Low-level reverse breakdown ideality factor") \
    NUM(rs, "RS", 0, 'G', all, "Series resistance")                              \
    NUM(tt, "TT", 0, 'G', all, "Transit time")                                   \
    NUM(cjo, "CJO", 0, 'G', all, "Zero-bias junction capacitance")               \
    NUM(vj, "VJ", 1, '+', all, "Junction potential")                             \
    NUM(m, "M", 0.5, 'G', all, "Junction grading coefficient")                   \
    NUM(fc, "FC", 0.5, 'G', all, nullptr)                                        \
    NUM(eg, "EG", 1.11, 'A', all, nullptr)                                       \
    NUM(xti, "XTI", 3, 'A', all, nullptr)                                        \
    NUM(tikf, "TIKF", 0, 'A', ps, "IKF temperature coefficient (linear)")        \
    NUM(tbv1, "TBV1", 0, 'A', ps, "BV temperature coefficient (linear)")         \
    NUM(tbv2, "TBV2", 0, 'A', ps, "BV temperature coefficient (quadratic)")      \
    NUM(trs1, "TRS1", 0, 'A', ps, "RS temperature coefficient (linear)")         \
    NUM(trs2, "TRS2", 0, 'A', ps, "RS temperature coefficient (quadratic)")      \
    NUM(kf, "KF", 0, 'G', all, nullptr)                                          \
    NUM(af, "AF", 1, 'G', all, nullptr)                                          \
    NUM(rl, "RL", 0, 'A', none, "Leakage resistance")                            \
    NUM(tMeasured, "T_MEASURED", kUnsetValue, 'A', ps, nullptr)                  \
    NUM(tAbs, "T_ABS", kUnsetValue, 'A', ps, nullptr)                            \
    NUM(tRelGlobal, "T_REL_GLOBAL", kUnsetValue, 'A', ps, nullptr)               \
    NUM(tRelLocal, "T_REL_LOCAL", kUnsetValue, 'A', ps, nullptr)
// clang-format on

namespace models {

#define TW_DII_ONE(member, ...) kDiI_##member,
enum DiodeParamIndex : int { TW_DIODE_PARAMETERS(TW_DII_ONE) kDiodeParamCount };
#undef TW_DII_ONE

// The value slots the device keeps for itself after the parameters
// (devices/diode.h names them).
inline constexpr int kDiodeDeviceSlots = 6;
inline constexpr int kDiodeValueCount = kDiodeParamCount + kDiodeDeviceSlots;

}  // namespace models
