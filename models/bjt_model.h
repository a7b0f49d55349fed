// The bipolar transistor model cards (NPN, PNP, LPNP): their parameters,
// each declared once. The model table's rows, the parameter indices the device
// reads and the help texts are made from the list below.
//
// The list's order is the model table's and the binary model libraries' order:
// a new parameter goes at the end.
#pragma once

#include "models/modeltypes.h"

// The parameters, one a line, as
//   NUM(member, NAME, default, check class, flags, help)
// (the check classes of ModelParamInfo; flags none, ps (PSPICE set) or all
// (every set), with _rcp when the device keeps the reciprocal); the member
// names the parameter's index, models::kBjI_<member>. A null help takes the
// text the semiconductor models share.
// clang-format off
#define TW_BJT_PARAMETERS(NUM) \
    NUM(is, "IS", 1e-16, '+', all, "Transport saturation current")                                          \
    NUM(bf, "BF", 100, '+', all, "Ideal maximum forward beta")                                              \
    NUM(nf, "NF", 1, '+', all, "Forward current emission coefficient")                                      \
    NUM(vaf, "VAF", 0, 'G', all_rcp, "Forward Early voltage")                                               \
    NUM(ikf, "IKF", 0, 'G', all_rcp, "Corner of forward beta high-current roll-off")                        \
    NUM(ise, "ISE", 0, 'G', all, "Base-emitter leakage saturation current")                                 \
    NUM(ne, "NE", 1.5, '+', all, "Base-emitter leakage emission coefficient")                               \
    NUM(br, "BR", 1, '+', all, "Ideal maximum reverse beta")                                                \
    NUM(nr, "NR", 1, '+', all, "Reverse current emission coefficient")                                      \
    NUM(var, "VAR", 0, 'G', all_rcp, "Reverse Early voltage")                                               \
    NUM(ikr, "IKR", 0, 'G', all_rcp, "Corner of reverse beta high-current roll-off")                        \
    NUM(isc, "ISC", 0, 'G', all, "Base-collector leakage saturation current")                               \
    NUM(nc, "NC", 2, '+', all, "Base-collector leakage emission coefficient")                               \
    NUM(nk, "NK", 0.5, '+', ps, "High-current roll-off coefficient")                                        \
    NUM(iss, "ISS", 0, 'N', ps, "Substrate junction saturation current")                                    \
    NUM(ns, "NS", 1, '+', ps, "Substrate junction emission coefficient")                                    \
    NUM(re, "RE", 0, 'G', all_rcp, "Emitter ohmic resistance")                                              \
    NUM(rb, "RB", 0, 'G', all, "Zero-bias base resistance")                                                 \
    NUM(rbm, "RBM", 0, 'G', all, "Minimum base resistance at high currents")                                \
    NUM(irb, "IRB", 0, 'G', all, "Current where base resistance falls halfway to RBM")                      \
    NUM(rc, "RC", 0, 'G', all_rcp, "Collector ohmic resistance")                                            \
    NUM(cje, "CJE", 0, 'G', all, "Base-emitter zero-bias depletion capacitance")                            \
    NUM(vje, "VJE", 0.75, '+', all, "Base-emitter built-in potential")                                      \
    NUM(mje, "MJE", 0.33, 'G', all, "Base-emitter junction grading coefficient")                            \
    NUM(cjc, "CJC", 0, 'G', all, "Base-collector zero-bias depletion capacitance")                          \
    NUM(vjc, "VJC", 0.75, '+', all, "Base-collector built-in potential")                                    \
    NUM(mjc, "MJC", 0.33, 'G', all, "Base-collector junction grading coefficient")                          \
    NUM(xcjc, "XCJC", 1, '1', all, "Fraction of base-collector capacitance connected to the internal base") \
    NUM(cjs, "CJS", 0, 'G', all, "Collector-substrate zero-bias capacitance")                               \
    NUM(vjs, "VJS", 0.75, 'G', all, "Substrate junction built-in potential")                                \
    NUM(mjs, "MJS", 0, 'G', all, "Substrate junction grading coefficient")                                  \
    NUM(fc, "FC", 0.5, 'G', all, nullptr)                                                                   \
    NUM(tf, "TF", 0, 'G', all, "Ideal forward transit time")                                                \
    NUM(xtf, "XTF", 0, 'A', all, "Coefficient of transit time bias dependence")                             \
    NUM(vtf, "VTF", 0, 'G', all, "Voltage for transit time dependence on VBC")                              \
    NUM(itf, "ITF", 0, 'G', all, "Current for transit time dependence on IC")                               \
    NUM(ptf, "PTF", 0, 'A', all, "Excess phase at 1/(2*PI*TF) Hz")                                          \
    NUM(tr, "TR", 0, 'G', all, "Ideal reverse transit time")                                                \
    NUM(eg, "EG", 1.11, 'A', all, nullptr)                                                                  \
    NUM(xtb, "XTB", 0, 'A', all, "Forward and reverse beta temperature exponent")                           \
    NUM(xti, "XTI", 3, 'A', all, nullptr)                                                                   \
    NUM(tre1, "TRE1", 0, 'A', ps, "RE temperature coefficient (linear)")                                    \
    NUM(tre2, "TRE2", 0, 'A', ps, "RE temperature coefficient (quadratic)")                                 \
    NUM(trb1, "TRB1", 0, 'A', ps, "RB temperature coefficient (linear)")                                    \
    NUM(trb2, "TRB2", 0, 'A', ps, "RB temperature coefficient (quadratic)")                                 \
    NUM(trm1, "TRM1", 0, 'A', ps, "RBM temperature coefficient (linear)")                                   \
    NUM(trm2, "TRM2", 0, 'A', ps, "RBM temperature coefficient (quadratic)")                                \
    NUM(trc1, "TRC1", 0, 'A', ps, "RC temperature coefficient (linear)")                                    \
    NUM(trc2, "TRC2", 0, 'A', ps, "RC temperature coefficient (quadratic)")                                 \
    NUM(kf, "KF", 0, 'G', all, nullptr)                                                                     \
    NUM(af, "AF", 1, 'G', all, nullptr)                                                                     \
    NUM(tMeasured, "T_MEASURED", kUnsetValue, 'A', ps, nullptr)                                             \
    NUM(tAbs, "T_ABS", kUnsetValue, 'A', ps, nullptr)                                                       \
    NUM(tRelGlobal, "T_REL_GLOBAL", kUnsetValue, 'A', ps, nullptr)                                          \
    NUM(tRelLocal, "T_REL_LOCAL", kUnsetValue, 'A', ps, nullptr)
// clang-format on

namespace models {

// Each list line calls NUM(member, ...), and this keeps only the first argument and pastes it into
// an enumerator name: the line of VAF becomes kBjI_vaf followed by a comma. The other five
// arguments fall into the ellipsis and are dropped unexpanded, so the flag words, the defaults and
// the help texts play no part in this pass. The comma belongs to the macro because the list puts
// nothing between its entries. A member must be usable as the tail of an identifier and unique in
// the list; a repeated one would declare the same enumerator twice and stop the build.
#define TW_BJI_ONE(member, ...) kBjI_##member,
// Numbering starts at 0 and follows the list line by line: is gets 0, bf 1, vaf 3 and tRelLocal
// 54, so kBjtParamCount, standing after the last entry, becomes 55 without being kept by hand. An
// entry appended to the list leaves the existing indices alone and raises only the count. One put
// in after bf would shift nf and everything behind it, and with them the meaning of values stored
// by position. The enum is unscoped over int, so its names sit directly in namespace models and
// can index an array or join int arithmetic without a cast.
enum BjtParamIndex : int { TW_BJT_PARAMETERS(TW_BJI_ONE) kBjtParamCount };
#undef TW_BJI_ONE

// The value slots the device keeps for itself after the parameters
// (devices/bjt_load.h names them).
inline constexpr int kBjtDeviceSlots = 12;
// Parameters and device slots together: 55 + 12 = 67 values, with the parameters at 0 to 54 and
// the slots at 55 to 66, the first slot being at kBjtParamCount. A parameter appended to the list
// takes index 55 and pushes every slot up by one, so a slot's position has to be reckoned from
// kBjtParamCount and not written as a number, and all code using either constant must be rebuilt
// together. A loop over the model's parameters ends at kBjtParamCount; run up to this value, it
// would treat the device's own slots as parameters.
inline constexpr int kBjtValueCount = kBjtParamCount + kBjtDeviceSlots;

}  // namespace models
