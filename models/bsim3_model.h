// The BSIM3 model card (LEVEL 8, LEVEL=49 in SPICE3 decks): its model level
// and its parameters, each declared once. The model table's two rows, the
// parameter indices the set-up and the device read, the binned parameters and
// the help texts are all made from the list below.
//
// The list's order is the model table's and the binary model libraries' order:
// a new parameter goes at the end.
#pragma once

#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace models {

// Turns one macro list into the compile-time numbering of a MOSFET model's values. The list takes
// five macros as arguments and calls one of them for each line, so every user decides what a line
// becomes while the order stays common to all, and tables made from it agree index for index. Here
// the lines become enumerators: one for a plain number, four for a parameter with length, width
// and product variants. The enumerator behind the last entry gives the parameter count, and the
// device's own slots are added on top of that count.
inline constexpr ModelLevel kBsim3Level{
    .name = "BSIM3", .letter = 'M', .levels = {8}, .ownLevels = {49}, .nType = kModelBsim3N, .pType = kModelBsim3P};

}  // namespace models

// The parameters, one a line, as
//   NUM(member, NAME, default, check class, flags, help)
//       a number (the check classes of ModelParamInfo);
//   POL(member, NAME, n-channel default, p-channel default, help)
//       a number whose default depends on the polarity (any value, PSPICE set);
//   BIN(Member, NAME, default, flags, help)
//       a parameter the device bins (its Bsim3Binned entry kB3<Member>),
//       followed by its length, width and product variants L<NAME>, W<NAME>,
//       P<NAME> (default 0); any value;
//   BIN_LPW(...)
//       the same with the variants in the order L, P, W;
//   LWP(member, NAME, default, flags, help)
//       a number followed by the same three variants, which the device does
//       not bin.
// The member names the parameter's index in the device's index of the model
// (Bsim3ModelIndex); the flags are ps (PSPICE set), s3 (SPICE3 set) or all
// (every set), with _rcp when the device keeps the reciprocal and _lev when
// the .MODEL writer always writes it. A null help takes the MOSFET family's
// shared text; the variants' texts are composed from their base's name.
// clang-format off
#define TW_BSIM3_PARAMETERS(NUM, POL, BIN, BIN_LPW, LWP) \
    NUM(level, "LEVEL", 8, 'A', all_lev, nullptr)                                                               \
    NUM(l, "L", 0, 'G', ps, nullptr)                                                                            \
    NUM(w, "W", 0, 'G', ps, nullptr)                                                                            \
    NUM(rd, "RD", 0, 'G', all_rcp, nullptr)                                                                     \
    NUM(rs, "RS", 0, 'G', all_rcp, nullptr)                                                                     \
    NUM(rg, "RG", 0, 'G', ps_rcp, nullptr)                                                                      \
    NUM(rb, "RB", 0, 'G', ps_rcp, nullptr)                                                                      \
    NUM(rds, "RDS", 0, 'G', ps_rcp, nullptr)                                                                    \
    NUM(rsh, "RSH", 0, 'G', all_rcp, nullptr)                                                                   \
    NUM(is, "IS", 1e-14, 'G', all, nullptr)                                                                     \
    NUM(js, "JS", 0.0001, 'G', all, nullptr)                                                                    \
    NUM(jssw, "JSSW", 0, 'G', ps, nullptr)                                                                      \
    NUM(n, "N", 1, 'G', ps, nullptr)                                                                            \
    NUM(nj, "NJ", 1, 'G', s3, "Junction emission coefficient")                                                  \
    NUM(xti, "XTI", 3, 'G', s3, "Junction current temperature exponent")                                        \
    NUM(pb, "PB", 1, 'G', all, nullptr)                                                                         \
    NUM(tpb, "TPB", 0, 'A', ps, "Temperature coefficient of PB")                                                \
    NUM(pbsw, "PBSW", 1, 'G', ps, nullptr)                                                                      \
    NUM(tpbsw, "TPBSW", 0, 'A', ps, "Temperature coefficient of PBSW")                                          \
    NUM(pbswg, "PBSWG", kUnsetValue, 'G', s3, "Gate-edge sidewall junction potential")                          \
    NUM(tpbswg, "TPBSWG", 0, 'A', ps, "Temperature coefficient of PBSWG")                                       \
    NUM(cbd, "CBD", 0, 'G', all, nullptr)                                                                       \
    NUM(cbs, "CBS", 0, 'G', all, nullptr)                                                                       \
    NUM(cj, "CJ", 0.0005, 'G', all, nullptr)                                                                    \
    NUM(tcj, "TCJ", 0, 'A', ps, "Temperature coefficient of CJ")                                                \
    NUM(cjsw, "CJSW", 5e-10, 'G', all, nullptr)                                                                 \
    NUM(tcjsw, "TCJSW", 0, 'A', ps, "Temperature coefficient of CJSW")                                          \
    NUM(cjswg, "CJSWG", kUnsetValue, 'G', s3, "Gate-edge sidewall junction capacitance per unit length")        \
    NUM(tcjswg, "TCJSWG", 0, 'A', ps, "Temperature coefficient of CJSWG")                                       \
    NUM(mj, "MJ", 0.5, 'G', all, nullptr)                                                                       \
    NUM(mjsw, "MJSW", 0.33, 'G', all, nullptr)                                                                  \
    NUM(mjswg, "MJSWG", kUnsetValue, 'G', s3, "Gate-edge sidewall junction grading coefficient")                \
    NUM(fc, "FC", 0.5, 'G', all, nullptr)                                                                       \
    NUM(tt, "TT", 0, 'G', ps, nullptr)                                                                          \
    NUM(cgso, "CGSO", kUnsetValue, 'G', all, nullptr)                                                           \
    NUM(cgdo, "CGDO", kUnsetValue, 'G', all, nullptr)                                                           \
    NUM(cgbo, "CGBO", kUnsetValue, 'G', all, nullptr)                                                           \
    NUM(kf, "KF", 0, 'G', all, nullptr)                                                                         \
    NUM(af, "AF", 1, 'G', all, nullptr)                                                                         \
    NUM(tMeasured, "T_MEASURED", kUnsetValue, 'A', ps, nullptr)                                                 \
    NUM(tAbs, "T_ABS", kUnsetValue, 'A', ps, nullptr)                                                           \
    NUM(tRelGlobal, "T_REL_GLOBAL", kUnsetValue, 'A', ps, nullptr)                                              \
    NUM(tRelLocal, "T_REL_LOCAL", kUnsetValue, 'A', ps, nullptr)                                                \
    NUM(lmin, "LMIN", kUnsetValue, 'A', ps, "Minimum channel length of the binning range")                      \
    NUM(lmax, "LMAX", kUnsetValue, 'A', ps, "Maximum channel length of the binning range")                      \
    NUM(wmin, "WMIN", kUnsetValue, 'A', ps, "Minimum channel width of the binning range")                       \
    NUM(wmax, "WMAX", kUnsetValue, 'A', ps, "Maximum channel width of the binning range")                       \
    NUM(binunit, "BINUNIT", 1, 'A', ps, "Unit of the binning parameters (1=micron)")                            \
    NUM(mobmod, "MOBMOD", 1, 'A', ps, "Mobility model selector")                                                \
    NUM(capmod, "CAPMOD", 3, 'A', ps, "Capacitance model selector")                                             \
    NUM(nqsmod, "NQSMOD", 0, 'A', ps, "Non-quasi-static model flag")                                            \
    NUM(noimod, "NOIMOD", 1, 'A', ps, "Noise model selector")                                                   \
    NUM(paramchk, "PARAMCHK", 0, 'G', s3, "Parameter value check flag")                                         \
    NUM(version, "VERSION", kUnsetValue, 'G', s3, "Model version")                                              \
    BIN(Vth0, "VTH0", kUnsetValue, ps, "Long-channel threshold voltage at zero substrate bias")                 \
    BIN(K1, "K1", kUnsetValue, ps, "First-order body effect coefficient")                                       \
    BIN(K2, "K2", kUnsetValue, ps, "Second-order body effect coefficient")                                      \
    BIN(K3, "K3", 80, ps, "Narrow width coefficient")                                                           \
    BIN(K3b, "K3B", 0, ps, "Body effect coefficient of K3")                                                     \
    BIN(W0, "W0", 2.5e-06, ps, "Narrow width parameter")                                                        \
    BIN(Nlx, "NLX", 1.74e-07, ps, "Lateral non-uniform doping parameter")                                       \
    BIN(Dvt0, "DVT0", 2.2, ps, "First coefficient of short-channel effect on threshold voltage")                \
    BIN(Dvt1, "DVT1", 0.53, ps, "Second coefficient of short-channel effect on threshold voltage")              \
    BIN(Dvt2, "DVT2", -0.032, ps, "Body-bias coefficient of short-channel effect on threshold voltage")         \
    BIN(Dvt0w, "DVT0W", 0, ps, "First coefficient of narrow-width effect on threshold voltage")                 \
    BIN(Dvt1w, "DVT1W", 5.3e+06, ps, "Second coefficient of narrow-width effect on threshold voltage")          \
    BIN(Dvt2w, "DVT2W", -0.032, ps, "Body-bias coefficient of narrow-width effect on threshold voltage")        \
    BIN(U0, "U0", kUnsetValue, ps, "Low-field mobility")                                                        \
    BIN(Ua, "UA", 2.25e-09, ps, "First-order mobility degradation coefficient")                                 \
    BIN(Ub, "UB", 5.87e-19, ps, "Second-order mobility degradation coefficient")                                \
    BIN(Uc, "UC", kUnsetValue, ps, "Body-effect coefficient of mobility degradation")                           \
    BIN(Vsat, "VSAT", 80000, ps, "Saturation velocity")                                                         \
    BIN(A0, "A0", 1, ps, "Bulk charge effect coefficient for channel length")                                   \
    BIN(Ags, "AGS", 0, ps, "Gate-bias coefficient of the bulk charge effect")                                   \
    BIN(B0, "B0", 0, ps, "Bulk charge effect coefficient for channel width")                                    \
    BIN(B1, "B1", 0, ps, "Bulk charge effect width offset")                                                     \
    BIN(Keta, "KETA", -0.047, ps, "Body-bias coefficient of the bulk charge effect")                            \
    BIN(A1, "A1", 0, ps, "First non-saturation effect parameter")                                               \
    BIN(A2, "A2", 1, ps, "Second non-saturation effect parameter")                                              \
    BIN(Rdsw, "RDSW", 0, ps, "Parasitic source/drain resistance per unit width")                                \
    BIN(Prwb, "PRWB", 0, ps, "Body effect coefficient of RDSW")                                                 \
    BIN(Prwg, "PRWG", 0, ps, "Gate-bias effect coefficient of RDSW")                                            \
    BIN(Wr, "WR", 1, ps, "Width offset from Weff for the Rds calculation")                                      \
    NUM(wint, "WINT", 0, 'A', ps, "Width offset fitting parameter from I-V without bias")                       \
    NUM(lint, "LINT", 0, 'A', ps, "Length offset fitting parameter from I-V without bias")                      \
    BIN(Dwg, "DWG", 0, ps, "Coefficient of the gate dependence of Weff")                                        \
    BIN(Dwb, "DWB", 0, ps, "Coefficient of the substrate bias dependence of Weff")                              \
    BIN(Voff, "VOFF", -0.08, ps, "Offset voltage in the subthreshold region")                                   \
    BIN(Nfactor, "NFACTOR", 1, ps, "Subthreshold swing factor")                                                 \
    BIN(Eta0, "ETA0", 0.08, ps, "Barrier lowering coefficient in the subthreshold region")                      \
    BIN(Etab, "ETAB", -0.07, ps, "Body-bias coefficient of subthreshold barrier lowering")                      \
    BIN(Dsub, "DSUB", kUnsetValue, ps, "Barrier lowering coefficient exponent in the subthreshold region")      \
    BIN(Cit, "CIT", 0, ps, "Interface trap capacitance")                                                        \
    BIN(Cdsc, "CDSC", 0.00024, ps, "Drain/source to channel coupling capacitance")                              \
    BIN(Cdscb, "CDSCB", 0, ps, "Body-bias sensitivity of CDSC")                                                 \
    BIN(Cdscd, "CDSCD", 0, ps, "Drain-bias sensitivity of CDSC")                                                \
    BIN(Pclm, "PCLM", 1.3, ps, "Channel length modulation parameter")                                           \
    BIN(Pdiblc1, "PDIBLC1", 0.39, ps, "First output resistance barrier lowering correction parameter")          \
    BIN(Pdiblc2, "PDIBLC2", 0.0086, ps, "Second output resistance barrier lowering correction parameter")       \
    BIN(Pdiblcb, "PDIBLCB", 0, ps, "Body effect coefficient of the barrier lowering correction")                \
    BIN(Drout, "DROUT", 0.56, ps, "Length dependence of the barrier lowering correction in Rout")               \
    BIN(Pscbe1, "PSCBE1", 4.24e+08, ps, "First substrate current body-effect parameter")                        \
    BIN(Pscbe2, "PSCBE2", 1e-05, ps, "Second substrate current body-effect parameter")                          \
    BIN(Pvag, "PVAG", 0, ps, "Gate dependence of the Early voltage")                                            \
    BIN(Delta, "DELTA", 0.01, ps, "Effective drain-source voltage parameter")                                   \
    BIN(Ngate, "NGATE", kUnsetValue, ps, "Poly gate doping concentration")                                      \
    BIN(Alpha0, "ALPHA0", 0, ps, "First parameter of the impact ionisation current")                            \
    BIN(Alpha1, "ALPHA1", 0, ps, "Length-scaled parameter of the impact ionisation current")                    \
    NUM(ijth, "IJTH", 0.1, 'A', ps, "Diode limiting current")                                                   \
    BIN(Beta0, "BETA0", 30, ps, "Second parameter of the impact ionisation current")                            \
    NUM(xpart, "XPART", 0, 'A', ps, nullptr)                                                                    \
    BIN(Cgsl, "CGSL", 0, ps, "Lightly doped source-gate overlap capacitance")                                   \
    BIN(Cgdl, "CGDL", 0, ps, "Lightly doped drain-gate overlap capacitance")                                    \
    BIN(Ckappa, "CKAPPA", 0.6, ps, "Coefficient of the lightly doped overlap capacitance")                      \
    BIN(Cf, "CF", kUnsetValue, ps, "Fringing field capacitance")                                                \
    BIN(Clc, "CLC", 1e-07, ps, "Constant term of the short-channel capacitance model")                          \
    BIN(Cle, "CLE", 0.6, ps, "Exponential term of the short-channel capacitance model")                         \
    LWP(dlc, "DLC", kUnsetValue, ps, "Length offset fitting parameter from C-V")                                \
    LWP(dwc, "DWC", kUnsetValue, ps, "Width offset fitting parameter from C-V")                                 \
    NUM(wlc, "WLC", kUnsetValue, 'A', ps, "Length dependence coefficient of the C-V width offset")              \
    NUM(wwc, "WWC", kUnsetValue, 'A', ps, "Width dependence coefficient of the C-V width offset")               \
    NUM(wwlc, "WWLC", kUnsetValue, 'A', ps, "Length and width cross-term coefficient of the C-V width offset")  \
    NUM(llc, "LLC", kUnsetValue, 'A', ps, "Length dependence coefficient of the C-V length offset")             \
    NUM(lwc, "LWC", kUnsetValue, 'A', ps, "Width dependence coefficient of the C-V length offset")              \
    NUM(lwlc, "LWLC", kUnsetValue, 'A', ps, "Length and width cross-term coefficient of the C-V length offset") \
    BIN(Vfbcv, "VFBCV", -1, s3, "Flat-band voltage of the capacitance model")                                   \
    BIN(Noff, "NOFF", 1, ps, "C-V parameter for the weak-to-strong inversion transition")                       \
    BIN(Moin, "MOIN", 15, ps, "Coefficient of the gate-bias dependent surface potential")                       \
    BIN(Voffcv, "VOFFCV", 0, ps, "C-V lateral shift parameter")                                                 \
    BIN(Acde, "ACDE", 1, ps, "Exponential coefficient of the charge thickness")                                 \
    BIN(Elm, "ELM", 5, ps, "Elmore constant of the channel")                                                    \
    NUM(wl, "WL", 0, 'A', ps, "Length dependence coefficient of the width offset")                              \
    NUM(wln, "WLN", 1, 'A', ps, "Power of the length dependence of the width offset")                           \
    NUM(ww, "WW", 0, 'A', ps, "Width dependence coefficient of the width offset")                               \
    NUM(wwn, "WWN", 1, 'A', ps, "Power of the width dependence of the width offset")                            \
    NUM(wwl, "WWL", 0, 'A', ps, "Length and width cross-term coefficient of the width offset")                  \
    NUM(ll, "LL", 0, 'A', ps, "Length dependence coefficient of the length offset")                             \
    NUM(lln, "LLN", 1, 'A', ps, "Power of the length dependence of the length offset")                          \
    NUM(lw, "LW", 0, 'A', ps, "Width dependence coefficient of the length offset")                              \
    NUM(lwn, "LWN", 1, 'A', ps, "Power of the width dependence of the length offset")                           \
    NUM(lwl, "LWL", 0, 'A', ps, "Length and width cross-term coefficient of the length offset")                 \
    NUM(tnom, "TNOM", 27, 'A', ps, "Temperature at which the parameters were extracted")                        \
    BIN(Ute, "UTE", -1.5, ps, "Mobility temperature exponent")                                                  \
    BIN(Kt1, "KT1", -0.11, ps, "Temperature coefficient of the threshold voltage")                              \
    BIN(Kt1l, "KT1L", 0, ps, "Channel length dependence of KT1")                                                \
    BIN(Kt2, "KT2", 0.022, ps, "Body-bias coefficient of KT1")                                                  \
    BIN(Ua1, "UA1", 4.31e-09, ps, "Temperature coefficient of UA")                                              \
    BIN(Ub1, "UB1", -7.61e-18, ps, "Temperature coefficient of UB")                                             \
    BIN(Uc1, "UC1", kUnsetValue, ps, "Temperature coefficient of UC")                                           \
    BIN(At, "AT", 33000, ps, "Temperature coefficient of the saturation velocity")                              \
    BIN(Prt, "PRT", 0, ps, "Temperature coefficient of RDSW")                                                   \
    POL(noia, "NOIA", 1e+20, 9.9e+18, "Flicker noise parameter A")                                              \
    POL(noib, "NOIB", 50000, 2400, "Flicker noise parameter B")                                                 \
    POL(noic, "NOIC", -1.4e-12, 1.4e-12, "Flicker noise parameter C")                                           \
    NUM(em, "EM", 41000000, 'A', ps, "Saturation field of the flicker noise model")                             \
    NUM(ef, "EF", 1, 'A', ps, "Flicker noise frequency exponent")                                               \
    NUM(tox, "TOX", 1.5e-08, 'A', ps, nullptr)                                                                  \
    NUM(toxm, "TOXM", kUnsetValue, 'A', ps, "Gate oxide thickness at which the parameters were extracted")      \
    BIN(Xj, "XJ", 1.5e-07, ps, "Junction depth")                                                                \
    BIN(Gamma1, "GAMMA1", kUnsetValue, ps, "Body effect coefficient near the surface")                          \
    BIN(Gamma2, "GAMMA2", kUnsetValue, ps, "Body effect coefficient in the bulk")                               \
    BIN(Nch, "NCH", kUnsetValue, ps, "Channel doping concentration")                                            \
    BIN(Nsub, "NSUB", kUnsetValue, ps, nullptr)                                                                 \
    BIN(Vbx, "VBX", kUnsetValue, ps, "Substrate bias at which the depletion width equals XT")                   \
    BIN(Vbm, "VBM", kUnsetValue, ps, "Maximum substrate bias in the threshold calculation")                     \
    BIN(Xt, "XT", kUnsetValue, ps, "Doping depth")                                                              \
    NUM(nlev, "NLEV", kUnsetValue, '3', ps, nullptr)                                                            \
    NUM(gdsnoi, "GDSNOI", 1, 'G', ps, nullptr)                                                                  \
    BIN_LPW(Vfb, "VFB", kUnsetValue, ps, nullptr)                                                               \
    NUM(lref, "LREF", kUnsetValue, '+', ps, "Reference channel length of the binning")                          \
    NUM(wref, "WREF", kUnsetValue, '+', ps, "Reference channel width of the binning")                           \
    NUM(binflag, "BINFLAG", 0, 'A', ps, "Binning reference flag")                                               \
    NUM(vth0m, "VTH0M", 0, 'A', ps, "Threshold voltage shift")
// clang-format on

namespace models {

// The index of each parameter in the model table's rows: kB3I_<member>, and
// for a parameter with variants kB3I_<member>_L, _W and _P.
// clang-format off
#define TW_B3I_ONE(member, ...) kB3I_##member,
// One list line yields four neighbouring enumerators, the base and then its L, W and P variants:
// K1 has index 58, kB3I_K1_L 59, kB3I_K1_W 60 and kB3I_K1_P 61, and K2 goes on at 62. The same
// macro serves BIN and LWP, because whether the device bins a parameter makes no difference to its
// place in the row. The underscore before the suffix keeps the variants apart from real parameters
// with similar names: kB3I_Kt1_L is the length variant LKT1, while kB3I_Kt1l is the parameter
// KT1L, which has four indices of its own.
#define TW_B3I_LWP(member, ...) kB3I_##member, kB3I_##member##_L, kB3I_##member##_W, kB3I_##member##_P,
// The same four names with P before W, for the BIN_LPW entry VFB: the base has index 420,
// kB3I_Vfb_L 421, kB3I_Vfb_P 422 and kB3I_Vfb_W 423. Code that reached the variants by adding 1, 2
// and 3 to the base would therefore exchange width and product for this parameter, so they should
// be addressed by their enumerators. The order can't be evened out to match the other entries
// either: it is the order of the table's rows and of the values in library files, and a stored
// WVFB would then be read as PVFB.
#define TW_B3I_LPW(member, ...) kB3I_##member, kB3I_##member##_L, kB3I_##member##_P, kB3I_##member##_W,
// Indices count enumerators and not list lines. The 54 plain entries from level to version take 0
// to 53, Vth0 starts at 54, the 29 binned parameters from Vth0 to Wr fill 116 places, and wint
// follows at 170. The last entry, vth0m, has 427, which makes kBsim3ParamCount 428. Appending a
// NUM or POL line raises the count by one, a BIN, BIN_LPW or LWP line by four. Turning a NUM in
// the middle into a BIN keeps its own index but moves everything behind it by three, which breaks
// the stored order just as an insertion does.
enum Bsim3ParamIndex : int {
    // The arguments are matched by position to NUM, POL, BIN, BIN_LPW and LWP. POL takes the
    // single-index macro, as its two defaults still belong to one parameter, with one value in
    // either type's row. The helper macros are variadic and accept any of the line forms, so the
    // preprocessor doesn't notice a wrong order: with the third and fourth arguments exchanged the
    // enum would still compile, but W and P would be swapped for every BIN parameter and for VFB.
    // No comma follows the call because each expanded entry already ends in one, the last
    // included.
    TW_BSIM3_PARAMETERS(TW_B3I_ONE, TW_B3I_ONE, TW_B3I_LWP, TW_B3I_LPW, TW_B3I_LWP)
    kBsim3ParamCount
};
#undef TW_B3I_ONE
#undef TW_B3I_LWP
#undef TW_B3I_LPW
// clang-format on

// The value slots the device keeps for itself after the parameters
// (compiler/bsim3.h names them).
inline constexpr int kBsim3DeviceSlots = 6;
// Parameters and device slots together: 428 + 6 = 434 values, the parameters and their variants at
// 0 to 427 and the slots at 428 to 433. Both terms matter when the list grows: a BIN line appended
// to it takes 428 to 431 and moves the first slot to 432, so slots have to be placed relative to
// kBsim3ParamCount, and code built with the old count would read parameters where it expects its
// slots. An array that the device also uses for its own values needs this length; kBsim3ParamCount
// covers the parameters alone and is the bound for walking through them.
inline constexpr int kBsim3ValueCount = kBsim3ParamCount + kBsim3DeviceSlots;

}  // namespace models
