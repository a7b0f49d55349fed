// BSIM4 (LEVEL 14) MOSFETs on the engine's side: the instance's parameters at
// its size and temperature, the evaluation of its currents and charges, and
// the load facets of the kind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "devices/dual.h"
#include "devices/temperature.h"

struct MosfetRecord;

// The binned parameters, in the model table's order of the binned list.
#define TW_BSIM4_BINNED(X)                                                                                            \
    X(Cdsc)                                                                                                           \
    X(Cdscb) X(Cdscd) X(Cit) X(Nfactor) X(Xj) X(Vsat) X(At) X(A0) X(Ags) X(A1) X(A2) X(Keta) X(Nsub) X(Ndep) X(Nsd)   \
        X(Phin) X(Ngate) X(Gamma1) X(Gamma2) X(Vbx) X(Vbm) X(Xt) X(K1) X(Kt1) X(Kt1l) X(Kt2) X(K2) X(K3) X(K3b) X(W0) \
            X(Dvtp0) X(Dvtp1) X(Lpe0) X(Lpeb) X(Dvt0) X(Dvt1) X(Dvt2) X(Dvt0w) X(Dvt1w) X(Dvt2w) X(Drout) X(Dsub)     \
                X(Vth0) X(Ua) X(Ua1) X(Ub) X(Ub1) X(Uc) X(Uc1) X(U0) X(Eu) X(Ute) X(Voff) X(Minv) X(Delta) X(Rdsw)    \
                    X(Rsw) X(Rdw) X(Prwg) X(Prwb) X(Prt) X(Eta0) X(Etab) X(Pclm) X(Pdiblc1) X(Pdiblc2) X(Pdiblcb)     \
                        X(Fprout) X(Pdits) X(Pditsd) X(Pscbe1) X(Pscbe2) X(Pvag) X(Wr) X(Dwg) X(Dwb) X(B0) X(B1)      \
                            X(Alpha0) X(Alpha1) X(Beta0) X(Vfb) X(Agidl) X(Bgidl) X(Cgidl) X(Egidl) X(Aigc) X(Bigc)   \
                                X(Cigc) X(Aigsd) X(Bigsd) X(Cigsd) X(Aigbacc) X(Bigbacc) X(Cigbacc) X(Aigbinv)        \
                                    X(Bigbinv) X(Cigbinv) X(Nigc) X(Nigbacc) X(Nigbinv) X(Ntox) X(Eigbinv) X(Pigcd)   \
                                        X(Poxedge) X(Xrcrg1) X(Xrcrg2) X(Cgsl) X(Cgdl) X(Ckappas) X(Ckappad) X(Cf)    \
                                            X(Clc) X(Cle) X(Vfbcv) X(Noff) X(Voffcv) X(Acde) X(Moin)
#define TW_BSIM4_ENUM(name) kB4##name,
enum Bsim4Binned : int { TW_BSIM4_BINNED(TW_BSIM4_ENUM) kB4BinnedCount };
#undef TW_BSIM4_ENUM

// One junction at temperature: saturation current and its limits, the
// zero-bias capacitances and potentials.
struct Bsim4Junction {
    double satCurrent = 0, nvt = 0, vcrit = 0;
    double vjmFwd = 0, ivjmFwd = 0;                 // above vjmFwd the forward current grows linearly
    double bottom = 0, sidewall = 0, gateEdge = 0;  // zero-bias capacitances, whole device
    double pb = 1, pbsw = 1, pbswg = 1, mj = 0.5, mjsw = 0.33, mjswg = 0.33;
};

// The layout of a multi-finger device (NF fingers, MIN 1 for the fewer
// source diffusions): its interior (shared) and end diffusions on each side.
struct Bsim4Diffusions {
    double interiorDrain = 0, endDrain = 0, interiorSource = 0, endSource = 0;
};
Bsim4Diffusions Bsim4FingerDiffusions(double nf, double min);
// The junction perimeters and areas of the layout GEOMOD: false, leaving `out`
// as it was, when GEOMOD names no layout.
struct Bsim4DiffusionGeometry {
    double ps = 0, pd = 0, as = 0, ad = 0;
};
bool Bsim4JunctionGeometry(double nf, int geoMod, double min, double weffCJ, double dmcg, double dmci, double dmdg,
                           Bsim4DiffusionGeometry& out);
// The nodes of an instance by their roles: the terminals, the inner nodes
// behind them, the charge node, the middle gate and the two body nodes.
enum : uint8_t {
    kBsim4G, kBsim4D, kBsim4S, kBsim4B, kBsim4Gp, kBsim4Dp, kBsim4Sp, kBsim4Bp, kBsim4Q, kBsim4Gm, kBsim4Db, kBsim4Sb,
    kBsim4Roles
};
void Bsim4RoleNodes(const MosfetRecord& record, int32_t (&nodes)[kBsim4Roles]);
struct Bsim4RolePair {
    uint8_t row, col;
};

// The voltages an instance's load differentiates against.
constexpr int kBsim4LoadVariables = 9;

// Where the load's contributions land, settled once for an instance's nodes
// and selectors: its reserved entries in order, for each pair of roles the
// first entry whose nodes are theirs (roles on one node share it), and which
// entries lead their node pair (a later entry of the same pair stamps 0).
// The load stamps only the `stamped` entries: those that lead and lie off
// the ground's row and column (whose element nothing reads).
struct Bsim4StampMap {
    static constexpr int8_t kNone = -1;
    bool built = false;
    int32_t nodes[kBsim4Roles]{};
    int32_t rgateMod = 0, rbodyMod = 0, trnqsMod = 0;
    bool rdsEntries = false;
    int count = 0;
    // What every load reads comes first; the roles and leads only settle it.
    int stampedCount = 0;
    // The rows (bit by role) whose entries in the inner gate, drain, source
    // and bulk columns are all reserved: a narrow load's slopes in such a
    // row land without a look for a missing entry.
    uint16_t innerRows = 0;
    std::array<int8_t, kBsim4Roles * kBsim4Roles> entry{};
    std::array<int8_t, 82> stamped{};
    std::array<Bsim4RolePair, 82> roles{};
    std::array<bool, 82> leads{};
};
// Settles the map of an instance as it stands (the set-up at temperature,
// which may change its selectors, unsettles it).
void Bsim4BuildStampMap(const MosfetRecord& record, Bsim4StampMap& map);

// The channel's quantities that move with the bulk voltage of the mode
// alone, with their slopes against it. The bulk of most devices sits on
// their source, so the next evaluation mostly comes at the same bulk voltage
// and takes them as they were.
struct Bsim4BulkTerms {
    bool valid = false;
    double vbs = 0;  // at this bulk voltage
    Dual<1> vbseff, theta0, vthBulk, etaTheta, nfactorTerm, cdscBulk, dwbTerm, prwbTerm;
    Dual<1> abulk0Raw, dAbulkDvg, ketaFactor, abulk0, mobilityBulk, diblFactor, vbseffCV, abulkCV;
    Dual<1> vthCV;  // the threshold of the capMod 0 charges: VFBCV + phi + K1ox sqrt(phis)
    double xdep = 0;
};

// The instance's model at its size and temperature. The instances whose
// set-up comes to the same values bit for bit (most of a circuit's devices
// have a few sizes only) share one block, which nothing changes after the
// set-up: the loads of such instances read the same few cache lines.
struct Bsim4SizeBlock {
    std::array<double, kB4BinnedCount> p{};
    double type = 1;  // +1 N, -1 P
    double nf = 1;
    double leff = 0, weff = 0, leffCV = 0, weffCV = 0, weffCJ = 0;
    double toxe = 0, toxp = 0, toxm = 0, coxe = 0, coxp = 0, factor1 = 0;
    double vtm = 0, vtm0 = 0, tempRatio = 0;  // tempRatio: T / Tnom - 1
    // The step limits of the body junctions: the voltage scale and the
    // critical voltage above which a junction's step is cut back.
    double limitVoltage = 0, limitVcrit = 0;
    double u0temp = 0, vsattemp = 0, rds0 = 0, rdswmin = 0;
    double phi = 0, sqrtPhi = 0, phis3 = 0, xdep0 = 0, litl = 0, vbi = 0, cdep0 = 0, ldeb = 0, acde = 0;
    double k1ox = 0, k2ox = 0, vbsc = 0, theta0vb0 = 0, thetaRout = 0, vfbzb = 0, vtfbphi1 = 0, vtfbphi2 = 0;
    double mstar = 0.5, voffcbn = 0, abulkCVfactor = 1;
    double cgdo = 0, cgso = 0, cgbo = 0;  // overlap capacitances of the whole device
    double aseff = 0, adeff = 0, pseff = 0, pdeff = 0;
    Bsim4DiffusionGeometry geometry;  // from the layout (kept when GEOMOD names none)
    double sourceConductance = 0, drainConductance = 0;
    double rs0 = 0, rd0 = 0, rswmin = 0, rdwmin = 0;  // RDSMOD 1: the ends' resistances
    int mobMod = 0, capMod = 2, dioMod = 1, rdsMod = 0, igcMod = 0, igbMod = 0;
    // Gate tunnelling: the oxide's scale 1/Toxe^2 (Toxref/Toxe)^Ntox, the
    // channel's and the overlap edges' prefactors and exponent factors, and
    // the source/drain flat band the edge currents see.
    double toxRatio = 0, aechvb = 0, bechvb = 0, aechvbEdge = 0, bechvbEdge = 0, vfbsd = 0;
    bool pigcdGiven = false;
    double pditsl = 0;
    double xpart = 0;
    Bsim4Junction source, drain;
};

// An instance's size block and what its load keeps.
struct Bsim4Work {
    std::shared_ptr<const Bsim4SizeBlock> size;  // set by the set-up at temperature

    // Kept by the load (n-channel sense, in the present mode).
    int mode = 1;
    double cd = 0, gm = 0, gds = 0, gmbs = 0;
    double csub = 0, gbgs = 0, gbds = 0, gbbs = 0;
    double igidl = 0, igisl = 0;
    // Gate tunnelling: to the source and drain of the present mode through the
    // channel, to the source and drain terminals through the overlaps, to the bulk.
    double igcs = 0, igcd = 0, igs = 0, igd = 0, igb = 0;
    double gstot = 0, gdtot = 0;  // RDSMOD 1: the source and drain series conductances
    double cbs = 0, gbs = 0, cbd = 0, gbd = 0;
    double von = 0, vdsat = 0, vgsteff = 0, vdseff = 0, abulk = 0, ueff = 0, idovvds = 0;
    double rds = 0, esatL = 0;
    // With the bulk terms, what the noise analysis forms its inversion charge
    // and N* from (Bsim4InversionCharge, Bsim4NoiseNstar): the mode's
    // drain-source voltage and the centroid's oxide capacitance.
    double vdsMode = 0, coxeff = 0;
    double taunet = 0;  // ACNQSMOD: the lag of the channel's own parts (0: none)
    // The last load stored the gate's and the end resistances' predicted
    // currents as 0 with all their slopes (a narrow device without gate currents).
    bool zeroPredictionsKept = false;
    double qgate = 0, qbulk = 0, qdrn = 0, qsrc = 0;
    // The intrinsic capacitances of the device as connected: gate, bulk and
    // drain charge against gate, drain and source (bulk held).
    double cggb = 0, cgdb = 0, cgsb = 0, cbgb = 0, cbdb = 0, cbsb = 0, cdgb = 0, cddb = 0, cdsb = 0;
    double capbs = 0, capbd = 0, qbs = 0, qbd = 0;
    double cgdOverlap = 0, cgsOverlap = 0, qgdo = 0, qgso = 0;

    long bypassedLoads = 0;  // loads that re-stamped the kept values
    Bsim4StampMap stampMap;
    // The bulk terms of the last evaluation (the set-up at temperature unsettles them).
    Bsim4BulkTerms bulkTerms;
    // What the last evaluation stamped, for a load that bypasses the next:
    // the entries and equivalent currents of everything but the integrated
    // charges, which a bypass integrates again from the kept charges.
    // The load forms its own stamps here, in place; what every load touches
    // comes first.
    struct Kept {
        bool valid = false, charged = false;  // charged: with the charges of a transient
        int rhsCount = 0;
        int lost = 0;
        double gmin = 0;
        // The same of a device whose values move with vgs, vds and vbs alone.
        std::array<Dual<3>, 7> narrowCharges{};
        std::array<double, 82> values{};
        // gate, bulk, drain, source, middle gate, source and drain junctions, as
        // functions of the load's variables.
        std::array<Dual<kBsim4LoadVariables>, 7> charges{};
        struct Current {
            int32_t node;
            double value;
        };
        std::array<Current, 128> rhs{};  // only the first rhsCount are read
    } kept;

    // Only the small-signal load reads what follows: it lies past what every
    // load reads, which then spans fewer cache lines.
    // The small-signal matrix at the bias point: the conductances and
    // capacitances of each reserved pair (the first entry of a pair holds its sum).
    std::array<double, 82> acConductance{}, acCapacitance{};
    // ACNQSMOD: the parts of those that are the channel's own, whose response
    // lags with the time constant taunet (0: no lag).
    std::array<double, 82> acIntrinsicConductance{}, acIntrinsicCapacitance{};
};

// The derivatives of a device quantity against vgs, vds and vbs.
using Bsim4Value = Dual<3>;

// Channel current and intrinsic charges at terminal voltages of the normal
// mode (Vds >= 0), n-channel sense. The voltages carry their derivatives
// against the voltages of the device as connected, so a reverse-mode
// evaluation (Vgs = vgd, Vds = -vds, Vbs = vbd) yields its conductances and
// capacitances against those directly.
struct Bsim4Channel {
    Bsim4Value ids, isub;       // drain to source; drain to bulk
    Bsim4Value gcrg;            // the gate's intrinsic-input conductance
    Bsim4Value igcs, igcd, igb;  // gate tunnelling through the channel to its source and drain, and to the bulk
    Bsim4Value qg, qb, qd, qs;  // intrinsic charges (all fingers)
    double vth = 0, vdsat = 0, vgsteff = 0, vdseff = 0, abulk = 0, ueff = 0, idovvds = 0;
    double rds = 0, esatL = 0;
    double coxeff = 0;  // the oxide capacitance the charge centroid sees
};
// `bulk`, when given, keeps the bulk terms: an evaluation at the bulk
// voltage they were formed at takes them instead of forming them again.
Bsim4Channel EvaluateBsim4Channel(const Bsim4SizeBlock& w, const Bsim4Value& vgs, const Bsim4Value& vds,
                                  const Bsim4Value& vbs, bool charges, Bsim4BulkTerms* bulk = nullptr);
// The same without the processor's wider vectors (the numbers are the same
// bit for bit): for tests on processors that have them.
Bsim4Channel EvaluateBsim4ChannelPortable(const Bsim4SizeBlock& w, const Bsim4Value& vgs, const Bsim4Value& vds,
                                          const Bsim4Value& vbs, bool charges, Bsim4BulkTerms* bulk = nullptr);

// Whether the load of a device without gate, body or end-resistance
// networks may run on the processor's wider vectors, where it has them (the
// numbers are the same bit for bit): yes unless a test compares the two.
// Returns the setting it replaces.
bool SetBsim4LoadLanes(bool allowed);

// The gate-induced leakage of the device as connected (n-channel sense,
// against its vgs, vds, vbs): drain to bulk and source to bulk.
struct Bsim4Leakage {
    Bsim4Value gidl, gisl;
};
Bsim4Leakage EvaluateBsim4Leakage(const Bsim4SizeBlock& w, const Bsim4Value& vgs, const Bsim4Value& vds,
                                  const Bsim4Value& vbs);

// The gate's tunnelling currents through the source and drain overlaps of the
// device as connected (n-channel sense, against its vgs, vds, vbs).
struct Bsim4GateEdges {
    Bsim4Value igs, igd;
};
Bsim4GateEdges EvaluateBsim4GateEdges(const Bsim4SizeBlock& w, const Bsim4Value& vgs, const Bsim4Value& vds);

// A junction's current and conductance at v (bulk against its diffusion).
void Bsim4JunctionCurrent(const Bsim4Junction& j, double v, double gmin, double& current, double& conductance);

// The series resistance of the source (or drain) diffusions from the sheet
// resistance and the layout; what it finds amiss is appended to `warnings`.
double Bsim4RdseffGeo(double nf, int geoMod, int rgeoMod, double min, double weffCJ, double rsh, double dmcg,
                      double dmci, double dmdg, bool source, std::string& warnings);

// The parameter check of an instance set up at temperature: its findings are
// shown at once, together; 0, or 15055 after a fatal finding. Some warnings
// replace the value they name (in the work area or the model). A warning in
// `told` for the instance's model statement is not shown again; those shown
// are added (null: every warning is shown).
int Bsim4CheckModel(MosfetRecord& record, Bsim4SizeBlock& work,
                    std::set<std::pair<const void*, std::string>>* told = nullptr);
// The oxide thicknesses the set-up divides by, checked before it runs: 0, or
// 15055 after the fatal findings were shown as the full check shows them.
int Bsim4CheckOxide(MosfetRecord& record);

// The channel's inversion charge (all fingers) and the subthreshold noise's
// N* at the bias point the last evaluation kept.
double Bsim4InversionCharge(const Bsim4Work& work);
double Bsim4NoiseNstar(const Bsim4Work& work);

// The channel's noise densities (A^2/Hz) at the bias point the load kept.
struct Bsim4NoiseDensities {
    double thermal = 0, flicker = 0;
};
Bsim4NoiseDensities Bsim4ChannelNoise(const MosfetRecord& record, double frequency, double kelvin);
// The published strong-inversion flicker density.
double Bsim4StrongInversionNoise(const MosfetRecord& record, double frequency, double kelvin);

// The matrix entries of an instance as (row, column) role pairs in the order
// its load stamps them: their count. Roles whose nodes coincide share one
// element, whose value the first of its entries holds.
int Bsim4EntryRoles(const MosfetRecord& record, std::array<Bsim4RolePair, 82>& pairs);
// The same entries as node pairs.
int Bsim4EntryPairs(const MosfetRecord& record, std::array<std::pair<int32_t, int32_t>, 82>& pairs);

// The work area of a record (null before its set-up at temperature).
Bsim4Work* Bsim4WorkOf(MosfetRecord& record);
// The instance pass: the set-up of every BSIM4 instance and its parameters at
// its size and temperature. 0 always.
int SetupBsim4AtTemperature(TemperatureSetup& setup);

class AcKindLoads;
class DeviceKindFacets;
class DeviceKindLoads;
class NoiseKindSources;
DeviceKindLoads* Bsim4KindLoads();
AcKindLoads& Bsim4AcLoads();
NoiseKindSources& Bsim4NoiseSources();
const DeviceKindFacets& Bsim4KindFacets();
struct DeviceKindSide;
DeviceKindSide Bsim4KindSide();
