// The device record of the BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) MOSFETs: the
// MOSFET record with the instance's length- and width-dependent parameters and
// the values the load keeps between iterations for the bypass, the AC load and
// the noise.
#pragma once

#include <array>

#include "compiler/mosfet_record.h"

// The size-dependent parameters in the order of the set-up at temperature.
enum Bsim1Size : int {
    kB1Vfb = 0,
    kB1Phi,
    kB1K1,
    kB1K2,
    kB1U0,
    kB1X2u0,
    kB1U1,
    kB1Eta,
    kB1X2e,
    kB1X2u1,
    kB1X3u1,
    kB1X3e,
    kB1Muz,
    kB1X2mz,
    kB1Mus,
    kB1X2ms,
    kB1X3ms,
    kB1N0,
    kB1Nb,
    kB1Nd,
    kB1SizeCount
};

enum Bsim2Size : int {
    kB2Vfb = 0,
    kB2Phi,
    kB2K1,
    kB2K2,
    kB2Eta0,
    kB2Etab,
    kB2Mu0,
    kB2Mu0b,
    kB2Mus0,
    kB2Musb,
    kB2Mu20,
    kB2Mu2b,
    kB2Mu2g,
    kB2Mu30,
    kB2Mu3b,
    kB2Mu3g,
    kB2Mu40,
    kB2Mu4b,
    kB2Mu4g,
    kB2Ua0,
    kB2Uab,
    kB2Ub0,
    kB2Ubb,
    kB2U10,
    kB2U1b,
    kB2U1d,
    kB2N0,
    kB2Nb,
    kB2Nd,
    kB2Vof0,
    kB2Vofb,
    kB2Vofd,
    kB2Ai0,
    kB2Aib,
    kB2Bi0,
    kB2Bib,
    kB2Vghigh,
    kB2Vglow,
    kB2SqrtPhi,      // the square root of PHI
    kB2Phi15,        // PHI^1.5
    kB2CoxWL,        // Weff * Leff * Cox
    kB2CoxWLThird,   // CoxWL / 3
    kB2CoxWL2Third,  // 2 CoxWL / 3
    kB2BetaVddB,     // the bulk coefficient of the saturation mobility at VDD
    kB2SizeCount
};

// Intrinsic charges and their capacitances of one evaluation, in the sense of
// the normal mode (charge rows gate, bulk, drain; columns gate, drain, source).
struct Bsim12Charges {
    double qg = 0, qb = 0, qd = 0;
    double cggb = 0, cgdb = 0, cgsb = 0;
    double cbgb = 0, cbdb = 0, cbsb = 0;
    double cdgb = 0, cddb = 0, cdsb = 0;
};

struct Bsim12Record : MosfetRecord {
    // LEVEL 4: Bsim1Size; LEVEL 5: Bsim2Size. Set up at temperature.
    std::array<double, kB2SizeCount> size;
    double cox;  // the oxide capacitance per area (F/cm^2)
    // Kept by the load: the last intrinsic charges and capacitances (in the
    // device's drain and source roles) and their combination with the overlap
    // and junction capacitances.
    Bsim12Charges intrinsic;
    // Every capacitance of the device, intrinsic, overlap and junction, as
    // the derivatives of the charges at gate, drain, source and bulk (rows)
    // by the voltages of those nodes (columns), in the present roles.
    double capacitance[4][4];
    double qg, qb, qd;  // the device's gate, bulk and drain charges
    double rds;         // the drain-source shunt conductance
    int32_t region;
};
