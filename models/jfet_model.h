// The junction FET model cards (NJF, PJF): their parameters, each declared
// once. The model table's rows, the parameter indices the device reads and the
// help texts are made from the list below.
//
// The list's order is the model table's and the binary model libraries' order:
// a new parameter goes at the end.
#pragma once

#include "models/modeltypes.h"

// The parameters, one a line, as
//   NUM(member, NAME, default, check class, flags, help)
// (the check classes of ModelParamInfo; flags none, ps (PSPICE set) or all
// (every set), with _rcp when the device keeps the reciprocal); the member
// names the parameter's index, models::kJfI_<member>. A null help takes the
// text the semiconductor models share.
// clang-format off
#define TW_JFET_PARAMETERS(NUM) \
    NUM(vto, "VTO", -2, 'A', all, "Threshold voltage")                              \
    NUM(beta, "BETA", 0.0001, '+', all, "Transconductance parameter")               \
    NUM(lambda, "LAMBDA", 0, 'G', all, "Channel-length modulation")                 \
    NUM(is, "IS", 1e-14, '+', all, "Gate junction saturation current")              \
    NUM(rd, "RD", 0, 'G', all_rcp, "Drain ohmic resistance")                        \
    NUM(rs, "RS", 0, 'G', all_rcp, "Source ohmic resistance")                       \
    NUM(cgd, "CGD", 0, 'G', all, "Zero-bias gate-drain junction capacitance")       \
    NUM(cgs, "CGS", 0, 'G', all, "Zero-bias gate-source junction capacitance")      \
    NUM(m, "M", 0.5, 'A', ps, "Gate junction grading coefficient")                  \
    NUM(pb, "PB", 1, '+', all, "Gate junction potential")                           \
    NUM(fc, "FC", 0.5, 'G', all, nullptr)                                           \
    NUM(vtotc, "VTOTC", 0, 'A', ps, "VTO temperature coefficient")                  \
    NUM(betatce, "BETATCE", 0, 'A', ps, "BETA exponential temperature coefficient") \
    NUM(xti, "XTI", 3, 'A', ps, nullptr)                                            \
    NUM(kf, "KF", 0, 'G', all, nullptr)                                             \
    NUM(af, "AF", 1, 'G', all, nullptr)                                             \
    NUM(tMeasured, "T_MEASURED", kUnsetValue, 'A', ps, nullptr)                     \
    NUM(tAbs, "T_ABS", kUnsetValue, 'A', ps, nullptr)                               \
    NUM(tRelGlobal, "T_REL_GLOBAL", kUnsetValue, 'A', ps, nullptr)                  \
    NUM(tRelLocal, "T_REL_LOCAL", kUnsetValue, 'A', ps, nullptr)
// clang-format on

namespace models {

#define TW_JFI_ONE(member, ...) kJfI_##member,
enum JfetParamIndex : int { TW_JFET_PARAMETERS(TW_JFI_ONE) kJfetParamCount };
#undef TW_JFI_ONE

// The value slots the device keeps for itself after the parameters
// (devices/fet_load.h names them).
inline constexpr int kJfetDeviceSlots = 6;
inline constexpr int kJfetValueCount = kJfetParamCount + kJfetDeviceSlots;

}  // namespace models
