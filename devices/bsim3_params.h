// The parameter indices of the BSIM3 model rows that the device side reads,
// looked up by name once: both rows share one layout.
#pragma once

#include <array>

#include "compiler/bsim3_record.h"

struct Bsim3ModelIndex {
    int l, w, rd, rs, rg, rb, rds, rsh, is, js, jssw, n, nj, xti;
    int pb, tpb, pbsw, tpbsw, pbswg, tpbswg, cbd, cbs, cj, tcj, cjsw, tcjsw, cjswg, tcjswg;
    int mj, mjsw, mjswg, tt, cgso, cgdo, cgbo, kf, af;
    int tMeasured, tAbs, tRelGlobal, tRelLocal;
    int binunit, mobmod, capmod, nqsmod, noimod, paramchk, version;
    int wint, lint, ijth, xpart, dlc, dwc, llc, lwc, lwlc, wlc, wwc, wwlc;
    int wl, wln, ww, wwn, wwl, ll, lln, lw, lwn, lwl;
    int tox, toxm, noia, noib, noic, em, ef, nlev, lref, wref, binflag, vth0m;
    // Each binned parameter with its L, W and P companions.
    std::array<std::array<int, 4>, kB3BinnedCount> binned;
};
