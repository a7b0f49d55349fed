#!/bin/sh
# Transient runs started from their initial conditions (UIC) through the real
# program, off-screen: two 17-stage rings whose .IC sets one inverter pair
# must start from it at t = 0 and oscillate with the reference simulator's
# period (within 2 %) and phase, and RC decks must start from their .IC node
# voltage and capacitor IC= values. The reference figures are those of a SPICE3
# simulator run as a black box on the same decks.
# Usage: uic_runs.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: uic_runs.sh <tarnwick binary> <source folder>}
top=${2:?usage: uic_runs.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"
failed=0

fail() {
  echo "$*"
  failed=1
}

# Rising crossings of a level by the first printed column of a numeric output:
# "first period" on one line, the first crossing and the mean period of the
# later ones (the start settled).
crossings() {
  awk -v level="$2" '
    function value(s,   unit, scale) {
      unit = substr(s, length(s), 1)
      scale = unit == "p" ? 1e-12 : unit == "n" ? 1e-9 : unit == "u" ? 1e-6 : unit == "m" ? 1e-3 : unit == "K" ? 1e3 : 0
      return scale ? substr(s, 1, length(s) - 1) * scale : s + 0
    }
    /\(Secs\)/ { rows = 1; next }
    rows && NF == 2 {
      t = value($1); v = value($2)
      if (seen && last < level && v >= level) c[n++] = lastT + (level - last) * (t - lastT) / (v - last)
      lastT = t; last = v; seen = 1
    }
    END { if (n < 4) print 0, 0, n; else printf "%.6e %.6e %d\n", c[0], (c[n - 1] - c[2]) / (n - 3), n }
  ' "$1"
}

# deck, level, expected first crossing, its tolerance, expected period
ring() {
  name=$(basename "$1" .ckt)
  ./tarnwick "$1" /T > out.txt 2>&1 || { fail "$name: the run failed"; cat out.txt; return; }
  set -- $(crossings "data/$name.TNO" "$2") "$3" "$4" "$5" "$name"
  awk -v first="$1" -v period="$2" -v n="$3" -v want="$4" -v tol="$5" -v wantPeriod="$6" -v name="$7" 'BEGIN {
    if (n < 4) { print name ": " n " rising crossings, the ring does not oscillate"; exit 1 }
    if (first < want - tol || first > want + tol) { print name ": first crossing at " first ", not " want; exit 1 }
    if (period < 0.98 * wantPeriod || period > 1.02 * wantPeriod) { print name ": period " period ", not " wantPeriod; exit 1 }
  }' || failed=1
}

# LEVEL=1 ring, maximum step 20 ps as the reference's default gives it.
cp "$top/tests/data/devices/level1/ring17.ckt" level1.ckt
ring level1.ckt 2.5 0.3534e-9 0.05e-9 3.740e-9
# BSIM4 ring with the reference's 5 ps maximum step.
sed 's/^\.TRAN .*/.TRAN 5P 20N 0 5P UIC/' "$top/tests/data/devices/bsim4/ring17.ckt" > bsim4.ckt
ring bsim4.ckt 0.6 0.2527e-9 0.03e-9 1.60845e-9
# As written (the maximum step 2 % of the range), the ring still starts and
# oscillates; the reference with that step gives 1.70 ns.
cp "$top/tests/data/devices/bsim4/ring17.ckt" bsim4default.ckt
ring bsim4default.ckt 0.6 0.25e-9 0.1e-9 1.70e-9

# An .IC node voltage beside a capacitor's own IC=: both hold at t = 0 and
# the discharge follows the reference (4.4027 V, 2.2559 V at 0.1 ms).
printf 'RC from initial conditions\nV1 IN 0 0\nR1 IN OUT 1K\nC1 OUT 0 1U IC=5\nR2 OUT A 2K\nC2 A 0 0.5U\n.IC V(A)=2\n.TRAN 0.1M 5M UIC\n.PRINT TRAN V(OUT) V(A)\n.END\n' > rc.ckt
./tarnwick rc.ckt /T > out.txt 2>&1 || fail "rc: the run failed"
grep -Eq '^ +0\.000m +5\.000 +2\.000[[:space:]]*$' data/rc.TNO || fail "rc: the run does not start at 5 V and 2 V"
grep -Eq '^ +0\.100m +4\.40[0-9] +2\.25[0-9][[:space:]]*$' data/rc.TNO || fail "rc: wrong values at 0.1 ms"
# The classic deck: one capacitor with IC=, discharged through a resistor.
printf 'RC discharge\nR1 OUT 0 1K\nC1 OUT 0 1U IC=5\n.TRAN 0.1M 5M UIC\n.PRINT TRAN V(OUT)\n.END\n' > rc1.ckt
./tarnwick rc1.ckt /T > out.txt 2>&1 || fail "rc1: the run failed"
grep -Eq '^ +0\.000m +5\.000[[:space:]]*$' data/rc1.TNO || fail "rc1: the run does not start at 5 V"
grep -Eq '^ +1\.000m +1\.8[34][0-9][[:space:]]*$' data/rc1.TNO || fail "rc1: V(OUT) at 1 ms is not 5 exp(-1) = 1.839"
# A diode and a bipolar transistor start from the .IC voltages across their
# junctions (the reference: 0.7365 V and 0.2823 V at 1 ns, 0.6170 V and
# 0.5588 V at 100 ns).
printf 'Junctions from initial conditions\nD1 A 0 DM\nC1 A 0 1N\nR1 A B 1K\nQ1 B A 0 QN\nRC B 0 10K\n.MODEL DM D(IS=1E-14 CJO=1P)\n.MODEL QN NPN(BF=100 CJE=1P CJC=1P)\n.IC V(A)=0.8 V(B)=0.5\n.TRAN 1N 200N UIC\n.PRINT TRAN V(A) V(B)\n.END\n' > junctions.ckt
./tarnwick junctions.ckt /T > out.txt 2>&1 || fail "junctions: the run failed"
grep -Eq '^ +1\.000n +73[67]\.[0-9]+m +28[2-5]\.[0-9]+m[[:space:]]*$' data/junctions.TNO || fail "junctions: wrong values at 1 ns"
grep -Eq '^ +100\.000n +61[67]\.[0-9]+m +55[89]\.[0-9]+m[[:space:]]*$' data/junctions.TNO || fail "junctions: wrong values at 100 ns"
[ "$failed" = 0 ] || { echo "-- the last run said:"; cat out.txt; }
exit $failed
