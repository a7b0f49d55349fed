// One short description per model parameter, shown by the attribute dialogs and
// the library editor. Most texts are written out by name per device family;
// the many systematic names (binning variants, timing triples, digital state
// groups, I/O levels) are composed from their base parameter's name.
#include "models/modelhelp.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "models/bjt_model.h"
#include "models/bsim3_model.h"
#include "models/diode_model.h"
#include "models/jfet_model.h"
#include "models/modeltypes.h"

namespace {

// One row of a description table. A row with a null name ends a table, and the search relies on it
// because no length is kept. A null text under a real name is allowed: it counts as not found, so
// the next table of the family is tried.
struct mh_Text {
    // Compared by exact spelling and case. In mh_timing and in the state fields of mh_Describe it
    // is only a part of the parameter's name.
    const char* name;
    // The finished description, except in the state fields of mh_Describe, where it is a format
    // with one %s for the state number.
    const char* text;
};

// ---- shared by several families --------------------------------------------------------

const mh_Text mh_common[] = {
    {"T_MEASURED", "Measured temperature"},
    {"T_ABS", "Absolute temperature"},
    {"T_REL_GLOBAL", "Relative to current temperature"},
    {"T_REL_LOCAL", "Relative to AKO model temperature"},
    {"KF", "Flicker noise coefficient"},
    {"AF", "Flicker noise exponent"},
    {"FC", "Forward-bias depletion capacitance coefficient"},
    {"EG", "Bandgap energy"},
    {"XTI", "Saturation current temperature exponent"},
    {"NLEV", "Noise equation selector (0-3)"},
    {"GDSNOI", "Channel shot noise coefficient (NLEV=3)"},
    {nullptr, nullptr},
};

// MOSFETs of every level share their parasitic and junction parameters.
const mh_Text mh_mosCommon[] = {
    {"LEVEL", "Model level(1,2,3,4=BSIM1,5=BSIM2,8=BSIM3,14=BSIM4,44=EKV)"},
    {"L", "Default channel length"},
    {"W", "Default channel width"},
    {"RD", "Drain ohmic resistance"},
    {"RS", "Source ohmic resistance"},
    {"RG", "Gate ohmic resistance"},
    {"RB", "Bulk ohmic resistance"},
    {"RDS", "Drain-source shunt resistance"},
    {"RSH", "Drain and source diffusion sheet resistance"},
    {"IS", "Bulk junction saturation current"},
    {"JS", "Bulk junction saturation current per unit area"},
    {"JSSW", "Bulk junction sidewall saturation current per unit length"},
    {"N", "Bulk junction emission coefficient"},
    {"PB", "Bulk junction potential"},
    {"PBSW", "Bulk junction sidewall potential"},
    {"CBD", "Zero-bias bulk-drain junction capacitance"},
    {"CBS", "Zero-bias bulk-source junction capacitance"},
    {"CJ", "Zero-bias bulk junction bottom capacitance per unit area"},
    {"CJSW", "Zero-bias bulk junction sidewall capacitance per unit length"},
    {"MJ", "Bulk junction bottom grading coefficient"},
    {"MJSW", "Bulk junction sidewall grading coefficient"},
    {"TT", "Bulk junction transit time"},
    {"CGSO", "Gate-source overlap capacitance per unit channel width"},
    {"CGDO", "Gate-drain overlap capacitance per unit channel width"},
    {"CGBO", "Gate-bulk overlap capacitance per unit channel length"},
    {"XQC", "Fraction of channel charge attributed to the drain"},
    {"TOX", "Gate oxide thickness"},
    {"NSUB", "Substrate doping density"},
    {"XJ", "Metallurgical junction depth"},
    {"VFB", "Flat-band voltage"},
    {"XPART", "Gate oxide charge partitioning flag"},
    {nullptr, nullptr},
};

// ---- analog families ---------------------------------------------------------------

const mh_Text mh_opamp[] = {
    {"LEVEL", "Model level (1,2,3)"},
    {"TYPE", "Input stage transistor type (1=NPN,2=PNP,3=NJFET,4=PJFET)"},
    {"C", "Compensation capacitor"},
    {"A", "DC open-loop gain"},
    {"ROUTAC", "AC output resistance"},
    {"ROUTDC", "DC output resistance"},
    {"VOFF", "Input offset voltage"},
    {"IOFF", "Input offset current"},
    {"SRP", "Positive slew rate"},
    {"SRN", "Negative slew rate"},
    {"IBIAS", "Input bias current"},
    {"VEE", "Negative supply voltage"},
    {"VCC", "Positive supply voltage"},
    {"VPS", "Maximum positive output voltage swing"},
    {"VNS", "Maximum negative output voltage swing"},
    {"CMRR", "Common-mode rejection ratio"},
    {"GBW", "Gain-bandwidth product"},
    {"PM", "Phase margin (degrees)"},
    {"PD", "Power dissipation"},
    {"IOSC", "Output short-circuit current"},
    {nullptr, nullptr},
};

// From the diode's declaration; a null text passes the search on to the shared table.
#define MH_DI_NUM(member, name, def, cls, fl, help) {name, help},
// The declaration list calls the macro once per parameter and the macro keeps only name and help.
// Each expansion ends in a comma, so the null row can follow directly. A parameter added to the
// declaration gets its row here without any edit.
const mh_Text mh_diode[] = {TW_DIODE_PARAMETERS(MH_DI_NUM){nullptr, nullptr}};
#undef MH_DI_NUM

// From the bipolar transistor's declaration; a null text passes the search on
// to the shared table.
#define MH_BJ_NUM(member, name, def, cls, fl, help) {name, help},
// One table for NPN, PNP and LPNP, since the wording does not depend on the polarity. Rows come
// from the declaration in the same way as for the diode.
const mh_Text mh_bipolar[] = {TW_BJT_PARAMETERS(MH_BJ_NUM){nullptr, nullptr}};
#undef MH_BJ_NUM

// Searched ahead of mh_mosCommon for NMOS and PMOS. The EKV types also fall back on it, after
// their own table, so a changed text here can show up there too: GAMMA is overridden by mh_ekv,
// but KAPPA is not.
const mh_Text mh_mos[] = {
    {"VTO", "Zero-bias threshold voltage"},
    {"KP", "Transconductance coefficient"},
    {"GAMMA", "Bulk threshold parameter"},
    {"PHI", "Surface potential"},
    {"LAMBDA", "Channel-length modulation"},
    {"NSS", "Surface state density"},
    {"NFS", "Fast surface state density"},
    {"TPG", "Gate material type (1 opposite to substrate, -1 same, 0 aluminium)"},
    {"LD", "Lateral diffusion (length)"},
    {"WD", "Lateral diffusion (width)"},
    {"UO", "Surface mobility"},
    {"UCRIT", "Critical field for mobility degradation"},
    {"UEXP", "Exponent of mobility degradation"},
    {"UTRA", "Transverse field coefficient of mobility degradation"},
    {"VMAX", "Maximum carrier drift velocity"},
    {"NEFF", "Channel charge coefficient"},
    {"DELTA", "Width effect on threshold voltage"},
    {"THETA", "Mobility modulation"},
    {"ETA", "Static feedback"},
    {"KAPPA", "Saturation field factor"},
    {nullptr, nullptr},
};

// From the JFET's declaration; a null text passes the search on to the shared table.
#define MH_JF_NUM(member, name, def, cls, fl, help) {name, help},
// Serves both NJF and PJF. Names whose help is null in the declaration, or which are not declared
// there, are looked up in mh_common.
const mh_Text mh_jfet[] = {TW_JFET_PARAMETERS(MH_JF_NUM){nullptr, nullptr}};
#undef MH_JF_NUM

// Searched alone, without mh_common, so each pulse parameter needs its row here. P1 to P5 are
// points in time rather than durations; message 11851 states the order they must keep, P1 the
// smallest and P5 the largest.
const mh_Text mh_pulse[] = {
    {"VZERO", "Zero level"},
    {"VONE", "One level"},
    {"P1", "Time at the start of the leading edge"},
    {"P2", "Time at the end of the leading edge"},
    {"P3", "Time at the start of the trailing edge"},
    {"P4", "Time at the end of the trailing edge"},
    {"P5", "Period"},
    {nullptr, nullptr},
};

// Also searched alone. Short names such as A and F mean something else in other families (A is the
// open-loop gain of an opamp), which is why the tables are kept per family and not merged into
// one.
const mh_Text mh_sine[] = {
    {"F", "Frequency"},
    {"A", "Peak amplitude"},
    {"DC", "DC level"},
    {"PH", "Phase shift (radians)"},
    {"RS", "Source resistance"},
    {"RP", "Repetition period of the exponential envelope"},
    {"TAU", "Time constant of the exponential envelope"},
    {nullptr, nullptr},
};

// Searched alone. NL has a meaning only together with F, the frequency at which it is given. L and
// C are values per unit length here, while the inductor and capacitor tables describe the same
// names as multipliers.
const mh_Text mh_tline[] = {
    {"ZO", "Characteristic impedance"},
    {"TD", "Transmission delay"},
    {"F", "Frequency at which NL is given"},
    {"NL", "Normalized electrical length at frequency F"},
    {"R", "Resistance per unit length"},
    {"L", "Inductance per unit length"},
    {"G", "Conductance per unit length"},
    {"C", "Capacitance per unit length"},
    {"LEN", "Electrical length"},
    {nullptr, nullptr},
};

// Searched alone. The geometry is in centimetres but the magnetic quantities are in A/m, so the
// units are part of the text and have to stay with it.
const mh_Text mh_core[] = {
    {"AREA", "Mean magnetic cross-section (cm^2)"},
    {"PATH", "Mean magnetic path length (cm)"},
    {"GAP", "Effective air-gap length (cm)"},
    {"MS", "Saturation magnetization (A/m)"},
    {"A", "Shape parameter (A/m)"},
    {"C", "Domain wall flexing constant"},
    {"K", "Domain wall pinning constant (A/m)"},
    {nullptr, nullptr},
};

// Backed by mh_common, which supplies names not listed here, such as KF, AF and EG. Texts that
// differ from the shared wording of another family, such as VTO as a pinch-off voltage, belong in
// this table.
const mh_Text mh_gasfet[] = {
    {"LEVEL", "Model level (1,2,3)"},
    {"VTO", "Pinch-off voltage"},
    {"ALPHA", "Saturation voltage parameter"},
    {"BETA", "Transconductance coefficient"},
    {"B", "Doping tail extending parameter"},
    {"LAMBDA", "Channel-length modulation"},
    {"GAMMA", "Static feedback parameter"},
    {"DELTA", "Output feedback parameter"},
    {"Q", "Power-law parameter"},
    {"TAU", "Conduction current delay time"},
    {"RG", "Gate ohmic resistance"},
    {"RD", "Drain ohmic resistance"},
    {"RS", "Source ohmic resistance"},
    {"IS", "Gate junction saturation current"},
    {"N", "Gate junction emission coefficient"},
    {"M", "Gate junction grading coefficient"},
    {"VBI", "Gate junction potential"},
    {"CGD", "Zero-bias gate-drain junction capacitance"},
    {"CGS", "Zero-bias gate-source junction capacitance"},
    {"CDS", "Drain-source capacitance"},
    {"VDELTA", "Capacitance transition voltage"},
    {"VMAX", "Capacitance limiting voltage"},
    {"VTOTC", "VTO temperature coefficient"},
    {"BETATCE", "BETA exponential temperature coefficient"},
    {"TRG1", "RG temperature coefficient (linear)"},
    {"TRD1", "RD temperature coefficient (linear)"},
    {"TRS1", "RS temperature coefficient (linear)"},
    {nullptr, nullptr},
};

// Searched alone. The names cover two ways to describe the control: VON and VOFF as two levels, or
// VT and VH as a threshold with hysteresis. VOFF is an offset voltage in the opamp table, so the
// rows cannot be shared.
const mh_Text mh_vswitch[] = {
    {"RON", "On resistance"},
    {"ROFF", "Off resistance"},
    {"VON", "Control voltage for the on state"},
    {"VOFF", "Control voltage for the off state"},
    {"VT", "Threshold voltage"},
    {"VH", "Hysteresis voltage"},
    {nullptr, nullptr},
};

// The current-controlled counterpart of mh_vswitch, also searched alone. IOFF is a control current
// here but the input offset current in the opamp table.
const mh_Text mh_iswitch[] = {
    {"RON", "On resistance"},
    {"ROFF", "Off resistance"},
    {"ION", "Control current for the on state"},
    {"IOFF", "Control current for the off state"},
    {"IT", "Threshold current"},
    {"IH", "Hysteresis current"},
    {nullptr, nullptr},
};

// Backed by mh_common for the temperature names T_MEASURED, T_ABS, T_REL_GLOBAL and T_REL_LOCAL.
// TC1 and TC2 are repeated in the capacitor, inductor and resistor tables because mh_common has no
// row for them.
const mh_Text mh_cap[] = {
    {"C", "Capacitance multiplier"},
    {"VC1", "Linear voltage coefficient"},
    {"VC2", "Quadratic voltage coefficient"},
    {"TC1", "Linear temperature coefficient"},
    {"TC2", "Quadratic temperature coefficient"},
    {nullptr, nullptr},
};

// Same layout as the capacitor table, with current coefficients in place of the voltage ones, and
// the same fallback on mh_common.
const mh_Text mh_ind[] = {
    {"L", "Inductance multiplier"},
    {"IL1", "Linear current coefficient"},
    {"IL2", "Quadratic current coefficient"},
    {"TC1", "Linear temperature coefficient"},
    {"TC2", "Quadratic temperature coefficient"},
    {nullptr, nullptr},
};

// TCE is given in percent per degree, unlike TC1 and TC2, whose texts name no unit. Names not
// listed here are looked up in mh_common.
const mh_Text mh_res[] = {
    {"R", "Resistance multiplier"},
    {"TC1", "Linear temperature coefficient"},
    {"TC2", "Quadratic temperature coefficient"},
    {"TCE", "Exponential temperature coefficient (%/degree C)"},
    {"NM", "Noise multiplier"},
    {nullptr, nullptr},
};

// ---- digital families ------------------------------------------------------------------

const mh_Text mh_doutput[] = {
    {"RLOAD", "Output load resistance"},
    {"CLOAD", "Output load capacitance"},
    {"TIMESCALE", "Scale factor for the switching times"},
    {"SXNAME", "State for a voltage outside every state's range"},
    {nullptr, nullptr},
};

// Only the two fixed capacitances are listed. The numbered state parameters, such as S0NAME or
// S1VLO, are composed in mh_Describe, so a further state needs no row.
const mh_Text mh_dinput[] = {
    {"CLO", "Capacitance to low supply"},
    {"CHI", "Capacitance to high supply"},
    {nullptr, nullptr},
};

// Base names of the timing triples (MN, TY, MX).
const mh_Text mh_timing[] = {
    {"TPCS", "Convert to start-of-conversion delay"},
    {"TPSD", "Start-of-conversion to data delay"},
    {"TPDS", "Data to end-of-conversion delay"},
    {"TSW", "Switching time"},
    {"TPLH", "Delay, low to high"},
    {"TPHL", "Delay, high to low"},
    {"TPLZ", "Delay, low to Z"},
    {"TPHZ", "Delay, high to Z"},
    {"TPZL", "Delay, Z to low"},
    {"TPZH", "Delay, Z to high"},
    {"TPPCQLH", "Delay, preset/clear to output, low to high"},
    {"TPPCQHL", "Delay, preset/clear to output, high to low"},
    {"TWPCL", "Minimum preset/clear low width"},
    {"TPCLKQLH", "Delay, clock edge to output, low to high"},
    {"TPCLKQHL", "Delay, clock edge to output, high to low"},
    {"TWCLKL", "Minimum clock low width"},
    {"TWCLKH", "Minimum clock high width"},
    {"TSUDCLK", "Setup time, data to clock edge"},
    {"TSUPCCLKH", "Setup time, preset/clear high to clock edge"},
    {"THDCLK", "Hold time, data after clock edge"},
    {"TPGQLH", "Delay, gate to output, low to high"},
    {"TPGQHL", "Delay, gate to output, high to low"},
    {"TPDQLH", "Delay, data to output, low to high"},
    {"TPDQHL", "Delay, data to output, high to low"},
    {"TWGH", "Minimum gate high width"},
    {"TSUDG", "Setup time, data to gate falling edge"},
    {"TSUPCGH", "Setup time, preset/clear high to gate falling edge"},
    {"THDG", "Hold time, data after gate falling edge"},
    {"DLY", "Delay"},
    {"TPADH", "Delay, address to data high"},
    {"TPADL", "Delay, address to data low"},
    {"TPEDH", "Delay, enable to data high"},
    {"TPEDL", "Delay, enable to data low"},
    {"TPEDHZ", "Delay, enable to data, high to Z"},
    {"TPEDLZ", "Delay, enable to data, low to Z"},
    {"TSUDEW", "Setup time, data to write enable"},
    {"TSUAEW", "Setup time, address to write enable"},
    {"TWEWH", "Minimum write enable high width"},
    {"TWEWL", "Minimum write enable low width"},
    {"THDEW", "Hold time, data after write enable"},
    {"THAEW", "Hold time, address after write enable"},
    {nullptr, nullptr},
};

// Holds only the parameters that are not delays. Names built from a timing base and MN, TY or MX
// are left to the timing rule of mh_Describe, which applies when the type's DigitalClass is not
// zero.
const mh_Text mh_upld[] = {
    {"OFFSET", "Address of the first fuse in the memory file"},
    {"COMPOFFSET", "Address offset of the complemented inputs"},
    {"INSCALE", "Address step per input"},
    {"OUTSCALE", "Address step per output"},
    {nullptr, nullptr},
};

// The numbered interface parameters are not listed: ATOD, DTOA, TSWLH and TSWHL followed by a
// level from 1 to 4 get their text in mh_Describe.
const mh_Text mh_uio[] = {
    {"INLD", "Input load capacitance"},
    {"OUTLD", "Output load capacitance"},
    {"DRVH", "Output high-level drive resistance"},
    {"DRVL", "Output low-level drive resistance"},
    {"DIGPOWER", "Name of the digital power supply subcircuit"},
    {nullptr, nullptr},
};

// ---- BSIM1 and BSIM2 ---------------------------------------------------------------------

const mh_Text mh_bsim12[] = {
    {"DL", "Channel length shortening (um)"},
    {"DW", "Channel width shortening (um)"},
    {"TOX", "Gate oxide thickness (um)"},
    {"VFB", "Flat-band voltage"},
    {"PHI", "Strong inversion surface potential"},
    {"K1", "Body effect coefficient"},
    {"K2", "Drain/source depletion charge sharing coefficient"},
    {"N0", "Zero-bias subthreshold slope coefficient"},
    {"NB", "Sensitivity of subthreshold slope to substrate bias"},
    {"ND", "Sensitivity of subthreshold slope to drain bias"},
    {"DELL", "Length reduction of source and drain diffusion"},
    {nullptr, nullptr},
};

// Searched before mh_bsim12, which holds what BSIM1 and BSIM2 share. Only base parameters are
// listed, because the length and width variants are composed from them. VDD is worded differently
// for BSIM2 and therefore has a row in both specific tables.
const mh_Text mh_bsim1[] = {
    {"ETA", "Zero-bias drain-induced barrier lowering coefficient"},
    {"X2E", "Sensitivity of barrier lowering to substrate bias"},
    {"X3E", "Sensitivity of barrier lowering to drain bias"},
    {"MUZ", "Zero-bias mobility"},
    {"X2MZ", "Sensitivity of mobility to substrate bias at VDS=0"},
    {"MUS", "Mobility at zero substrate bias and VDS=VDD"},
    {"X2MS", "Sensitivity of mobility to substrate bias at VDS=VDD"},
    {"X3MS", "Sensitivity of mobility to drain bias at VDS=VDD"},
    {"U0", "Zero-bias transverse-field mobility degradation coefficient"},
    {"X2U0", "Sensitivity of transverse-field mobility degradation to substrate bias"},
    {"U1", "Zero-bias velocity saturation coefficient"},
    {"X2U1", "Sensitivity of velocity saturation to substrate bias"},
    {"X3U1", "Sensitivity of velocity saturation to drain bias"},
    {"VDD", "Measurement bias range"},
    {nullptr, nullptr},
};

// LETA and WETA are written out because they belong to ETA0. The prefix rule strips one letter and
// would look for ETA, so it could not name the right base parameter.
const mh_Text mh_bsim2[] = {
    {"ETA0", "Zero-bias drain-induced barrier lowering coefficient"},
    {"LETA", "Length dependence of ETA0"},
    {"WETA", "Width dependence of ETA0"},
    {"ETAB", "Sensitivity of barrier lowering to substrate bias"},
    {"MU0", "Low-field mobility at zero bias"},
    {"MU0B", "Sensitivity of low-field mobility to substrate bias"},
    {"MUS0", "Mobility at VDS=VDD and VBS=0"},
    {"MUSB", "Sensitivity of saturation mobility to substrate bias"},
    {"MU20", "Empirical mobility parameter MU2 at zero bias"},
    {"MU2B", "Sensitivity of MU2 to substrate bias"},
    {"MU2G", "Sensitivity of MU2 to gate bias"},
    {"MU30", "Linear VDS mobility parameter MU3 at zero bias"},
    {"MU3B", "Sensitivity of MU3 to substrate bias"},
    {"MU3G", "Sensitivity of MU3 to gate bias"},
    {"MU40", "Quadratic VDS mobility parameter MU4 at zero bias"},
    {"MU4B", "Sensitivity of MU4 to substrate bias"},
    {"MU4G", "Sensitivity of MU4 to gate bias"},
    {"UA0", "Linear gate-field mobility reduction coefficient"},
    {"UAB", "Sensitivity of UA to substrate bias"},
    {"UB0", "Quadratic gate-field mobility reduction coefficient"},
    {"UBB", "Sensitivity of UB to substrate bias"},
    {"U10", "Drain-field mobility reduction coefficient"},
    {"U1B", "Sensitivity of U1 to substrate bias"},
    {"U1D", "Sensitivity of U1 to drain bias"},
    {"VOF0", "Threshold offset of the subthreshold current at zero bias"},
    {"VOFB", "Sensitivity of the subthreshold offset to substrate bias"},
    {"VOFD", "Sensitivity of the subthreshold offset to drain bias"},
    {"AI0", "Impact ionisation coefficient"},
    {"AIB", "Sensitivity of the impact ionisation coefficient to substrate bias"},
    {"BI0", "Impact ionisation exponent"},
    {"BIB", "Sensitivity of the impact ionisation exponent to substrate bias"},
    {"VGHIGH", "Upper bound of the weak-to-strong inversion transition"},
    {"VGLOW", "Lower bound of the weak-to-strong inversion transition"},
    {"VDD", "Maximum drain-source voltage"},
    {"VGG", "Maximum gate-source voltage"},
    {"VBB", "Maximum bulk-source voltage"},
    {nullptr, nullptr},
};

// ---- BSIM3 and BSIM4 -----------------------------------------------------------------------

// BSIM3 texts, from its declaration; BSIM4 falls back on them for the
// parameters the two share. A parameter declared without a text of its own has
// a null text here, which the search passes over to the shared tables.
#define MH_B3_NUM(member, name, def, cls, fl, help) {name, help},
// Parameters of this kind carry two defaults instead of one. Neither is needed for a description,
// so the row has the same form as the others.
#define MH_B3_POL(member, name, nDef, pDef, help) {name, help},
// Passed for the last three kinds of parameter in the declaration list, which differ elsewhere but
// need the same row here. The argument order has to match the declaration's, or a default would
// land in the text column.
#define MH_B3_BIN(member, name, def, fl, help) {name, help},
// clang-format off
const mh_Text mh_bsim3[] = {
    TW_BSIM3_PARAMETERS(MH_B3_NUM, MH_B3_POL, MH_B3_BIN, MH_B3_BIN, MH_B3_BIN)
    {nullptr, nullptr},
};
// clang-format on
#undef MH_B3_NUM
#undef MH_B3_POL
#undef MH_B3_BIN

// Only what differs from BSIM3 or is new needs a row, since mh_bsim3 is searched next. A row here
// wins over both fallbacks: NSUB reads "Substrate doping concentration", not the "density" of
// mh_mosCommon. Names that begin with L, W or P, such as LPE0 and PDITS, are matched here before
// the binning rule can take their first letter for a prefix.
const mh_Text mh_bsim4[] = {
    {"LEVEL", "Model level(1,2,3,4=BSIM1,5=BSIM2,8=BSIM3,14=BSIM4,44=EKV)"},
    {"DIOMOD", "Source/drain diode I-V model selector"},
    {"TRNQSMOD", "Transient non-quasi-static model selector"},
    {"ACNQSMOD", "AC non-quasi-static model selector"},
    {"FNOIMOD", "Flicker noise model selector"},
    {"TNOIMOD", "Thermal noise model selector"},
    {"RDSMOD", "Source/drain resistance model selector"},
    {"RBODYMOD", "Substrate resistance network selector"},
    {"RGATEMOD", "Gate resistance model selector"},
    {"PERMOD", "Perimeter model selector"},
    {"GEOMOD", "Geometry-dependent parasitics model selector"},
    {"IGCMOD", "Gate-to-channel tunnelling current model selector"},
    {"IGBMOD", "Gate-to-substrate tunnelling current model selector"},
    {"TOXE", "Electrical gate oxide thickness"},
    {"TOXP", "Physical gate oxide thickness"},
    {"DTOX", "Difference of electrical and physical oxide thickness"},
    {"EPSROX", "Relative dielectric constant of the gate insulator"},
    {"NSUB", "Substrate doping concentration"},
    {"NDEP", "Channel doping concentration at the depletion edge"},
    {"NSD", "Source/drain doping concentration"},
    {"PHIN", "Non-uniform vertical doping effect on the surface potential"},
    {"DVTP0", "First coefficient of drain-induced threshold shift"},
    {"DVTP1", "Second coefficient of drain-induced threshold shift"},
    {"LPE0", "Lateral non-uniform doping at zero substrate bias"},
    {"LPEB", "Lateral non-uniform doping effect on K1"},
    {"EU", "Exponent of mobility degradation"},
    {"MINV", "Moderate inversion fitting parameter"},
    {"VOFFL", "Channel length dependence of VOFF"},
    {"RDSWMIN", "Source/drain resistance per unit width at high gate bias"},
    {"RDWMIN", "Drain resistance per unit width at high gate bias"},
    {"RSWMIN", "Source resistance per unit width at high gate bias"},
    {"RSW", "Zero-bias source resistance per unit width"},
    {"RDW", "Zero-bias drain resistance per unit width"},
    {"FPROUT", "Effect of the pocket implant on output resistance"},
    {"PDITS", "Drain-induced threshold shift effect on output resistance"},
    {"PDITSD", "Drain-bias dependence of PDITS"},
    {"PDITSL", "Channel length dependence of PDITS"},
    {"AGIDL", "Pre-exponential coefficient of gate-induced drain leakage"},
    {"BGIDL", "Exponential coefficient of gate-induced drain leakage"},
    {"CGIDL", "Body-bias parameter of gate-induced drain leakage"},
    {"EGIDL", "Band bending parameter of gate-induced drain leakage"},
    {"AIGC", "First parameter of the gate-to-channel current"},
    {"BIGC", "Second parameter of the gate-to-channel current"},
    {"CIGC", "Third parameter of the gate-to-channel current"},
    {"AIGSD", "First parameter of the gate-to-source/drain current"},
    {"BIGSD", "Second parameter of the gate-to-source/drain current"},
    {"CIGSD", "Third parameter of the gate-to-source/drain current"},
    {"AIGBACC", "First parameter of the gate-to-substrate current in accumulation"},
    {"BIGBACC", "Second parameter of the gate-to-substrate current in accumulation"},
    {"CIGBACC", "Third parameter of the gate-to-substrate current in accumulation"},
    {"AIGBINV", "First parameter of the gate-to-substrate current in inversion"},
    {"BIGBINV", "Second parameter of the gate-to-substrate current in inversion"},
    {"CIGBINV", "Third parameter of the gate-to-substrate current in inversion"},
    {"NIGC", "Slope parameter of the gate-to-channel current"},
    {"NIGBACC", "Slope parameter of the gate-to-substrate current in accumulation"},
    {"NIGBINV", "Slope parameter of the gate-to-substrate current in inversion"},
    {"NTOX", "Exponent of the gate oxide thickness ratio"},
    {"EIGBINV", "Bandgap parameter of the gate-to-substrate current in inversion"},
    {"PIGCD", "Drain-bias dependence of the gate-to-channel current partition"},
    {"POXEDGE", "Oxide thickness factor of the source/drain overlap regions"},
    {"TOXREF", "Nominal gate oxide thickness of the tunnelling current model"},
    {"IJTHDFWD", "Forward drain diode limiting current"},
    {"IJTHSFWD", "Forward source diode limiting current"},
    {"IJTHDREV", "Reverse drain diode limiting current"},
    {"IJTHSREV", "Reverse source diode limiting current"},
    {"XJBVD", "Fitting parameter of the drain diode breakdown current"},
    {"XJBVS", "Fitting parameter of the source diode breakdown current"},
    {"BVD", "Drain diode breakdown voltage"},
    {"BVS", "Source diode breakdown voltage"},
    {"XRCRG1", "First parameter of the distributed channel resistance"},
    {"XRCRG2", "Second parameter of the distributed channel resistance"},
    {"GBMIN", "Minimum conductance in parallel with each junction"},
    {"RBDB", "Substrate resistance to the drain junction"},
    {"RBSB", "Substrate resistance to the source junction"},
    {"RBPB", "Substrate resistance under the channel"},
    {"RBPS", "Substrate resistance from the channel to the source junction"},
    {"RBPD", "Substrate resistance from the channel to the drain junction"},
    {"TNOIA", "Channel length coefficient of the total channel thermal noise"},
    {"TNOIB", "Channel length coefficient of the thermal noise partition"},
    {"NTNOI", "Thermal noise factor of short-channel devices"},
    {"CKAPPAS", "Overlap capacitance coefficient, source side"},
    {"CKAPPAD", "Overlap capacitance coefficient, drain side"},
    {"XW", "Channel width offset from masking and etching"},
    {"XL", "Channel length offset from masking and etching"},
    {"DLCIG", "Length offset of the gate-to-source/drain current"},
    {"DWJ", "Offset of the source/drain junction width"},
    {"DMCG", "Distance from the contact centre to the gate edge"},
    {"DMCI", "Distance from the contact centre to the isolation edge"},
    {"DMDG", "Distance from the diffusion edge to the gate edge without contact"},
    {"DMCGT", "Contact centre to gate edge distance of the test structures"},
    {"XGW", "Distance from the gate contact centre to the device edge"},
    {"XGL", "Gate length offset from patterning"},
    {"RSHG", "Gate electrode sheet resistance"},
    {"NGCON", "Number of gate contacts"},
    {"JSS", "Source bottom junction saturation current density"},
    {"JSD", "Drain bottom junction saturation current density"},
    {"JSWS", "Source isolation-edge sidewall saturation current density"},
    {"JSWD", "Drain isolation-edge sidewall saturation current density"},
    {"JSWGS", "Source gate-edge sidewall saturation current density"},
    {"JSWGD", "Drain gate-edge sidewall saturation current density"},
    {"PBS", "Source bottom junction built-in potential"},
    {"PBD", "Drain bottom junction built-in potential"},
    {"MJS", "Source bottom junction grading coefficient"},
    {"MJD", "Drain bottom junction grading coefficient"},
    {"MJSWS", "Source isolation-edge sidewall grading coefficient"},
    {"MJSWD", "Drain isolation-edge sidewall grading coefficient"},
    {"MJSWGS", "Source gate-edge sidewall grading coefficient"},
    {"MJSWGD", "Drain gate-edge sidewall grading coefficient"},
    {"PBSWS", "Source isolation-edge sidewall built-in potential"},
    {"PBSWD", "Drain isolation-edge sidewall built-in potential"},
    {"PBSWGS", "Source gate-edge sidewall built-in potential"},
    {"PBSWGD", "Drain gate-edge sidewall built-in potential"},
    {"CJS", "Source bottom junction capacitance per unit area"},
    {"CJD", "Drain bottom junction capacitance per unit area"},
    {"CJSWS", "Source isolation-edge sidewall capacitance per unit length"},
    {"CJSWD", "Drain isolation-edge sidewall capacitance per unit length"},
    {"CJSWGS", "Source gate-edge sidewall capacitance per unit length"},
    {"CJSWGD", "Drain gate-edge sidewall capacitance per unit length"},
    {"NJS", "Source junction emission coefficient"},
    {"NJD", "Drain junction emission coefficient"},
    {"XTIS", "Source junction current temperature exponent"},
    {"XTID", "Drain junction current temperature exponent"},
    {nullptr, nullptr},
};

// Placed before mh_mos and mh_mosCommon, so the names they share get the EKV wording: UCRIT is a
// longitudinal critical field here and a mobility degradation field there. LETA and WETA are
// parameters in their own right, and the family has its binning flags off, so no L or W prefix is
// interpreted.
const mh_Text mh_ekv[] = {
    {"TNOM", "Nominal temperature of the model parameters"},
    {"VTO", "Long-channel threshold voltage"},
    {"KP", "Transconductance parameter"},
    {"GAMMA", "Body effect parameter"},
    {"PHI", "Bulk Fermi potential (twice)"},
    {"COX", "Gate oxide capacitance per unit area"},
    {"XJ", "Junction depth"},
    {"THETA", "Mobility reduction coefficient"},
    {"UCRIT", "Longitudinal critical field"},
    {"DW", "Channel width correction"},
    {"DL", "Channel length correction"},
    {"LAMBDA", "Depletion length coefficient (channel-length modulation)"},
    {"WETA", "Narrow-channel effect coefficient"},
    {"LETA", "Short-channel effect coefficient"},
    {"IBA", "First impact ionisation coefficient"},
    {"IBB", "Second impact ionisation coefficient"},
    {"IBN", "Saturation voltage factor of impact ionisation"},
    {"TCV", "Threshold voltage temperature coefficient"},
    {"BEX", "Mobility temperature exponent"},
    {"UCEX", "Longitudinal critical field temperature exponent"},
    {"IBBT", "Temperature coefficient of IBB"},
    {"SATLIM", "Saturation limit"},
    {"IS", "Junction saturation current"},
    {"JS", "Junction saturation current density"},
    {"JSW", "Sidewall junction saturation current density"},
    {"N", "Junction emission coefficient"},
    {"RSC", "Source contact resistance"},
    {"RDC", "Drain contact resistance"},
    {"TR1", "First-order temperature coefficient of the resistances"},
    {"TR2", "Second-order temperature coefficient of the resistances"},
    {"NLEVEL", "Noise model selector"},
    {"EKVINT", "Interpolation function selector"},
    {"Q0", "Reverse short-channel effect peak charge density"},
    {"LK", "Reverse short-channel effect characteristic length"},
    {"E0", "Vertical-field mobility reduction coefficient"},
    {"SCALM", "Scale factor of the geometry parameters"},
    {"UO", "Low-field mobility"},
    {"AVTO", "Area-related threshold voltage mismatch"},
    {"AGAMMA", "Area-related body effect mismatch"},
    {"AKP", "Area-related gain mismatch"},
    {"EKVDYN", "Dynamic model selector"},
    {"VMAX", "Saturation velocity"},
    {"HDIF", "Heavily doped diffusion length"},
    {"LDIF", "Lightly doped diffusion length"},
    {"RGSH", "Gate sheet resistance"},
    {"RBSH", "Bulk sheet resistance"},
    {"LD", "Lateral diffusion"},
    {"ACM", "Area calculation method"},
    {"UPDATE", "Model revision selector"},
    {"WMLT", "Width diffusion layer shrink factor"},
    {"CJGATE", "Gate-edge junction capacitance"},
    {nullptr, nullptr},
};

// ---- look-up -----------------------------------------------------------------------------

const char* mh_Find(const mh_Text* table, const char* name) {
    // A family with fewer than four tables leaves null pointers in the remaining places, and these
    // are searched like an empty table.
    if (!table) return nullptr;
    // Stops at the row with the null name. A table without that row would be read past its end.
    for (const mh_Text* t = table; t->name; ++t) {
        // The first row of the name decides, even when its text is null. The caller cannot tell
        // this from a missing name and goes on to the next table, which is how declared parameters
        // without help text reach the shared wording.
        if (std::strcmp(t->name, name) == 0) return t->text;
    }
    return nullptr;
}

// The tables searched for a type, most specific first.
struct mh_Family {
    // Unused places are null. BSIM1, BSIM2, BSIM4 and EKV fill all four, so a fifth table for one
    // of them needs a larger array.
    const mh_Text* tables[4];
    bool binned;        // L, W and P prefixes name binning variants
    bool suffixBinned;  // an L or W suffix names a binning variant (BSIM1, BSIM2)
};

// Chooses the tables by device family, and their order settles which wording wins when a name is
// in several. The N and P types of a device share one entry because no text depends on the
// polarity. The two flags only allow the binning rules of mh_Describe; those still check that the
// base parameter exists.
mh_Family mh_FamilyOf(int type) {
    switch (type) {
    case kModelOpamp: return {{mh_opamp, mh_common}, false, false};
    case kModelDiode: return {{mh_diode, mh_common}, false, false};
    case kModelNpn:
    case kModelPnp:
    case kModelLpnp: return {{mh_bipolar, mh_common}, false, false};
    case kModelNmos:
    case kModelPmos: return {{mh_mos, mh_mosCommon, mh_common}, false, false};
    case kModelNjf:
    case kModelPjf: return {{mh_jfet, mh_common}, false, false};
    case kModelPulse: return {{mh_pulse}, false, false};
    case kModelSine: return {{mh_sine}, false, false};
    case kModelTline: return {{mh_tline}, false, false};
    case kModelCore: return {{mh_core}, false, false};
    case kModelGasfet: return {{mh_gasfet, mh_common}, false, false};
    case kModelVSwitch: return {{mh_vswitch}, false, false};
    case kModelISwitch: return {{mh_iswitch}, false, false};
    case kModelCap: return {{mh_cap, mh_common}, false, false};
    case kModelInd: return {{mh_ind, mh_common}, false, false};
    case kModelRes: return {{mh_res, mh_common}, false, false};
    // The digital input and output types leave out mh_common, so a name found neither in the table
    // nor by the state or timing rules ends up with the generic text.
    case kModelDOutput: return {{mh_doutput}, false, false};
    case kModelDInput: return {{mh_dinput}, false, false};
    case kModelUPld: return {{mh_upld}, false, false};
    case kModelUIo: return {{mh_uio}, false, false};
    // Both flags are set: for these types a variant may be named by a letter before or after the
    // base name.
    case kModelBsim1N:
    case kModelBsim1P: return {{mh_bsim1, mh_bsim12, mh_mosCommon, mh_common}, true, true};
    case kModelBsim2N:
    case kModelBsim2P: return {{mh_bsim2, mh_bsim12, mh_mosCommon, mh_common}, true, true};
    case kModelBsim3N:
    case kModelBsim3P: return {{mh_bsim3, mh_mosCommon, mh_common}, true, false};
    // The BSIM3 table stands between the BSIM4 table and the shared MOSFET tables, so a shared
    // parameter gets the BSIM3 wording before the general one.
    case kModelBsim4N:
    case kModelBsim4P: return {{mh_bsim4, mh_bsim3, mh_mosCommon, mh_common}, true, false};
    // The fallback on mh_mos and mh_mosCommon covers parameters that mh_ekv does not list, such as
    // CGSO or RSH.
    case kModelEkvN:
    case kModelEkvP: return {{mh_ekv, mh_mos, mh_mosCommon, mh_common}, false, false};
    // No tables at all. Types that come here, for example digital timing models, depend entirely
    // on the rules in mh_Describe.
    default: return {{}, false, false};
    }
}

// Returns the first text that is not null, in table order, or null when none of the tables has
// one. The pointer refers to constant program text and needs no freeing.
const char* mh_FindInFamily(const mh_Family& family, const char* name) {
    for (const mh_Text* table : family.tables) {
        // The test is on the text, not on the row, so a row without text does not end the search.
        if (const char* text = mh_Find(table, name)) return text;
    }
    return nullptr;
}

// Tells a state number from other text between the S and the field name. "12" passes; "X", "1A"
// and the empty string do not.
bool mh_IsDigits(const char* text) {
    // Without this the loop would accept an empty string as a number.
    if (!*text) return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

// The description of parameter `index` of `type`.
std::string mh_Describe(int type, int index) {
    // Neither type nor index is checked here. Callers pass values from within the model type table
    // and below its ParamCount.
    const ModelTypeInfo& row = ModelTypeTable[type];
    const char* name = row.Params[index].Name;
    mh_Family family = mh_FamilyOf(type);
    // Exact names come before all rules, because some look like composed ones. In BSIM1, DELL has
    // its own text and must not be read as the L variant of a parameter DEL; in the digital output
    // model, SXNAME is no numbered state.
    if (const char* text = mh_FindInFamily(family, name)) return text;

    size_t length = std::strlen(name);
    // Shared by all the rules below. snprintf cuts a longer text off at 159 characters, and
    // returning the buffer copies it into the string.
    char buffer[160];

    // Digital state groups: S<n>NAME, S<n>VLO, ... of the I/O models.
    if (type == kModelDOutput || type == kModelDInput) {
        // The field names that may follow S and the state number, each with a format that takes
        // the number. S12VLO becomes "Low end of the voltage range of state 12". No field name is
        // the ending of another, so the order of the rows does not matter.
        static const mh_Text kStateFields[] = {
            {"NAME", "Name of state %s"},
            {"VLO", "Low end of the voltage range of state %s"},
            {"VHI", "High end of the voltage range of state %s"},
            {"TSW", "Switching time into state %s"},
            {"RLO", "Resistance to the low supply in state %s"},
            {"RHI", "Resistance to the high supply in state %s"},
            {nullptr, nullptr},
        };
        if (name[0] == 'S') {
            for (const mh_Text* f = kStateFields; f->name; ++f) {
                size_t fieldLength = std::strlen(f->name);
                // At least one character must lie between the S and the field name. SVLO has
                // length 4, which is not more than 3 + 1, so it is skipped. The length test also
                // has to come first, since it keeps the pointer used in the comparison inside the
                // name.
                if (length <= fieldLength + 1 || std::strcmp(name + length - fieldLength, f->name) != 0) continue;
                // What remains after the leading S and the field name are removed. For S12VLO that
                // is 6 - 3 - 1 = 2 characters from position 1, "12".
                std::string number(name + 1, length - fieldLength - 1);
                // A name that only happens to end like a field is left to the later rules.
                if (!mh_IsDigits(number.c_str())) continue;
                // The table text is the format here, so each row of kStateFields must keep exactly
                // one %s and no other percent sign.
                std::snprintf(buffer, sizeof buffer, f->text, number.c_str());
                return buffer;
            }
        }
    }

    // I/O levels 1 to 4 of the UIO model.
    if (type == kModelUIo && length > 1 && name[length - 1] >= '1' && name[length - 1] <= '4') {
        // The last character is the level and the rest is the base name: ATOD2 gives the base ATOD
        // and the text "(Level 2) Name of AtoD interface subcircuit".
        std::string base(name, length - 1);
        const char* what = base == "ATOD"    ? "Name of AtoD interface subcircuit"
                           : base == "DTOA"  ? "Name of DtoA interface subcircuit"
                           : base == "TSWLH" ? "Switching time low to high"
                           : base == "TSWHL" ? "Switching time high to low"
                                             : nullptr;
        // Other names that end in a digit from 1 to 4 are not interface parameters and go on to
        // the rules below.
        if (what) {
            std::snprintf(buffer, sizeof buffer, "(Level %c) %s", name[length - 1], what);
            return buffer;
        }
    }

    // Timing triples: <base>MN, <base>TY, <base>MX.
    if (row.DigitalClass != 0 && length > 2) {
        // A length above 2 leaves at least one character for the base name in front of the
        // two-letter suffix.
        const char* suffix = name + length - 2;
        const char* which = std::strcmp(suffix, "MN") == 0   ? "minimum"
                            : std::strcmp(suffix, "TY") == 0 ? "typical"
                            : std::strcmp(suffix, "MX") == 0 ? "maximum"
                                                             : nullptr;
        std::string base(name, length - 2);
        if (which) {
            // Both the suffix and the base have to be known. TPLHMN splits into TPLH and MN and
            // becomes "Delay, low to high (minimum)". A name whose base is missing from mh_timing
            // falls through, so a new delay needs one row there for all three of its variants.
            if (const char* text = mh_Find(mh_timing, base.c_str())) {
                std::snprintf(buffer, sizeof buffer, "%s (%s)", text, which);
                return buffer;
            }
        }
    }

    // Binning variants of a parameter of the same list.
    if (family.binned && length > 1) {
        // The prefix alone proves nothing, because many ordinary names begin with L, W or P. It
        // only selects the wording to use if the rest of the name turns out to be a parameter too.
        const char* kind = name[0] == 'L'   ? "Length"
                           : name[0] == 'W' ? "Width"
                           : name[0] == 'P' ? "Cross-term"
                                            : nullptr;
        // The rest of the name must be a parameter of the same type. The found row's name is
        // compared again, so only an exact spelling counts, whatever the lookup itself accepts.
        // With K1 in the list, WK1 becomes "Width dependence of K1"; without it, no binning text
        // is given.
        if (kind && FindModelParamIndex(type, name + 1) >= 0 &&
            std::strcmp(row.Params[FindModelParamIndex(type, name + 1)].Name, name + 1) == 0) {
            std::snprintf(buffer, sizeof buffer, "%s dependence of %s", kind, name + 1);
            return buffer;
        }
    }
    // Tried after the prefix rule, and only for BSIM1 and BSIM2. Elsewhere a final L or W is
    // treated as part of the name, as no variants are named that way.
    if (family.suffixBinned && length > 1 && (name[length - 1] == 'L' || name[length - 1] == 'W')) {
        std::string base(name, length - 1);
        int baseIndex = FindModelParamIndex(type, base.c_str());
        // The same exact comparison as for the prefix. If VFB is in the list, VFBL becomes "Length
        // dependence of VFB".
        if (baseIndex >= 0 && base == row.Params[baseIndex].Name) {
            std::snprintf(buffer, sizeof buffer, "%s dependence of %s", name[length - 1] == 'L' ? "Length" : "Width",
                          base.c_str());
            return buffer;
        }
    }

    // Not reached for the shipped table (the tests see to it); a name still helps.
    std::snprintf(buffer, sizeof buffer, "Model parameter %s", name);
    // ModelHelpTextIsGeneric recognises this text by its opening words, so the two must be changed
    // together.
    return buffer;
}

}  // namespace

// Calls each(type) once per help block: model types that share a block of
// help ids (HelpBase) describe it through the first of them.
template <typename Each>
void mh_ForEachHelpBlock(Each each) {
    // The HelpBase values already visited. Types are taken in table order, so each run over the
    // same table visits the same blocks in the same order; SupplyModelHelpRows depends on that.
    std::vector<int> bases;
    for (int type = 0; type < kModelTypeCount; ++type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        // A type without parameters is passed over before its HelpBase is recorded, so it cannot
        // hide a later type with the same base. The first type with parameters supplies the names
        // and the count for the whole block, and types that share a block must therefore agree on
        // their parameter lists.
        if (row.ParamCount == 0 || std::find(bases.begin(), bases.end(), row.HelpBase) != bases.end()) continue;
        bases.push_back(row.HelpBase);
        each(type);
    }
}

// Appends one row per help id to the caller's vector and leaves rows already in it alone. The
// first call composes all the texts; later calls hand out pointers to the same strings.
void SupplyModelHelpRows(std::vector<MessageRow>& rows) {
    // The texts live as long as the program: the string table keeps pointers.
    static std::vector<std::string>* texts = nullptr;
    // Describing each parameter involves several table searches, so it is done once for the
    // program's run.
    if (texts == nullptr) {
        // Allocated and never freed, so that the strings are not destroyed at program exit while
        // the string table may still point to them.
        texts = new std::vector<std::string>;
        mh_ForEachHelpBlock([](int type) {
            // One text per parameter, in index order and block after block, with no id stored
            // beside it. The second pass finds each text again by its position alone.
            for (int i = 0; i < ModelTypeTable[type].ParamCount; ++i) texts->push_back(mh_Describe(type, i));
        });
    }
    // Pointers are taken only once the vector no longer grows.
    size_t next = 0;
    // Must visit the same blocks in the same order as the pass that composed the texts. The
    // counter runs on across blocks: if the first has 3 parameters, the second block's first text
    // is number 3.
    mh_ForEachHelpBlock([&](int type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        // The id is the block's base plus the parameter index, so a block with base 1000 and 3
        // parameters supplies 1000, 1001 and 1002. Inserting a parameter in the middle of a list
        // shifts the ids of those after it.
        for (int i = 0; i < row.ParamCount; ++i) rows.push_back({row.HelpBase + i, (*texts)[next++].c_str()});
    });
}

// Decides from the type table alone whether an id belongs to a help text, without composing any.
// The message supplier asks this, so the answer has to agree with the ids that SupplyModelHelpRows
// hands out.
bool ModelHelpIdCovered(int id) {
    for (int type = 0; type < kModelTypeCount; ++type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        // The range includes its base but not its end: with base 1000 and 3 parameters, 1002 is
        // covered and 1003 is not. Types without parameters cover nothing. Shared blocks are
        // simply tested more than once, which does not change the answer.
        if (row.ParamCount > 0 && id >= row.HelpBase && id < row.HelpBase + row.ParamCount) return true;
    }
    return false;
}

// Composes and registers all help texts at once, in contrast to the supplier in
// models/messages.cpp, which does so on demand. The row vector ends with this function, but the
// strings its rows point to stay.
void RegisterModelHelpTexts() {
    std::vector<MessageRow> rows;
    SupplyModelHelpRows(rows);
    RegisterMessages(rows.data(), static_cast<int>(rows.size()));
}

// Test seam: the description rule that produced a parameter's text, so that the
// tests can see that no parameter falls through to the generic text.
bool ModelHelpTextIsGeneric(int type, int index) {
    // mh_Describe indexes the tables without checks, so a bad type or index is turned away first.
    // It counts as not generic. The type has to be tested before it is used to read ParamCount.
    if (!IsModelTypeRow(type) || index < 0 || index >= ModelTypeTable[type].ParamCount) return false;
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix. The space after "parameter" is part of it, and texts such as "Model level
    // (1,2,3)" do not match.
    return mh_Describe(type, index).rfind("Model parameter ", 0) == 0;
}
