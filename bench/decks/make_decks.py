#!/usr/bin/env python3
"""Writes the whole-process benchmark decks: classic SPICE3 text that both this
program and a reference simulator read as written. Usage: make_decks.py [folder [deck ...]]"""
import argparse
import os
import tempfile


def ladder(n):
    lines = [f"rc ladder of {n} sections", "V1 1 0 PULSE 0 1 0 1N 1N 1 2"]
    for k in range(1, n + 1):
        lines += [f"R{k} {k} {k + 1} 1K", f"C{k} {k + 1} 0 1P"]
    probe = [2, n // 2 + 1, n + 1]
    lines += [".TRAN 10N 10U 0 10N", ".PRINT TRAN " + " ".join(f"V({p})" for p in probe)]
    return lines


def mesh(n):
    # Node (i, j) is n_i_j; the corner is driven through 1 ohm, the far corner grounded.
    def node(i, j):
        return "0" if (i, j) == (n - 1, n - 1) else f"n{i}_{j}"
    lines = [f"resistor mesh {n}x{n}", "V1 in 0 DC 1", "RIN in n0_0 1"]
    k = 0
    for i in range(n):
        for j in range(n):
            if j + 1 < n:
                k += 1
                lines.append(f"R{k} {node(i, j)} {node(i, j + 1)} 1K")
            if i + 1 < n:
                k += 1
                lines.append(f"R{k} {node(i, j)} {node(i + 1, j)} 1K")
    lines += [".OP", f".PRINT DC V(n0_0) V(n{n // 2}_{n // 2})"]
    return lines


def ring(stages, tran=".TRAN 0.05N 50N 0 0.05N UIC"):
    lines = [f"cmos ring oscillator of {stages} level-1 stages", "VDD VDD 0 DC 3.3",
             ".MODEL NM NMOS (LEVEL=1 VTO=0.7 KP=110U GAMMA=0.4 LAMBDA=0.04 PHI=0.7 CGSO=0.3N CGDO=0.3N CJ=0.5M)",
             ".MODEL PM PMOS (LEVEL=1 VTO=-0.7 KP=50U GAMMA=0.4 LAMBDA=0.05 PHI=0.7 CGSO=0.3N CGDO=0.3N CJ=0.5M)"]
    for k in range(1, stages + 1):
        out = 1 if k == stages else k + 1
        lines += [f"MP{k} {out} {k} VDD VDD PM W=2U L=0.5U AD=2P AS=2P",
                  f"MN{k} {out} {k} 0 0 NM W=1U L=0.5U AD=1P AS=1P",
                  f"CL{k} {out} 0 10F"]
    lines += [".IC V(1)=0", tran, ".PRINT TRAN V(1) V(26)"]
    return lines


def ring_long(stages):
    # From its operating point (node 1 held at 0 by the .IC), twice as long,
    # printed every 10 ps and stepped at most 20 ps.
    return ring(stages, ".TRAN 10P 100N 0 20P")


def chain3(stages):
    lines = [f"level-3 inverter chain of {stages} stages", "VDD VDD 0 DC 5",
             "VIN 1 0 PULSE 0 5 1N 1N 1N 20N 40N",
             ".MODEL N3 NMOS (LEVEL=3 VTO=0.8 KP=60U GAMMA=0.5 PHI=0.7 THETA=0.05 VMAX=1.5E5 ETA=0.02 KAPPA=0.2 "
             "TOX=2E-8 RD=20 RS=20 CGSO=0.2N CGDO=0.2N CJ=0.4M)",
             ".MODEL P3 PMOS (LEVEL=3 VTO=-0.8 KP=25U GAMMA=0.5 PHI=0.7 THETA=0.05 VMAX=1.5E5 ETA=0.02 KAPPA=0.2 "
             "TOX=2E-8 RD=30 RS=30 CGSO=0.2N CGDO=0.2N CJ=0.4M)"]
    for k in range(1, stages + 1):
        lines += [f"MP{k} {k + 1} {k} VDD VDD P3 W=4U L=1U AD=4P AS=4P",
                  f"MN{k} {k + 1} {k} 0 0 N3 W=2U L=1U AD=2P AS=2P"]
    lines += [".TRAN 0.1N 80N 0 0.1N", f".PRINT TRAN V(2) V({stages // 2 + 1}) V({stages + 1})"]
    return lines


def bridge():
    return ["diode bridge rectifier, 5 cycles of 50 Hz",
            "VS A B SIN 0 10 50", "RS0 B 0 1MEG",
            ".MODEL DR D (IS=1N RS=0.05 N=1.8 CJO=50P BV=100 TT=5U)",
            "D1 A P DR", "D2 B P DR", "D3 M A DR", "D4 M B DR",
            "RL P M 1K", "CL P M 10U", "RG M 0 1MEG",
            ".TRAN 20U 100M 0 20U", ".PRINT TRAN V(P,M) I(RL)"]


def bjt_ac():
    return ["bjt common-emitter amplifier, AC sweep",
            "VCC VCC 0 DC 12", "VIN IN 0 DC 0 AC 1",
            "C1 IN B 10U", "R1 VCC B 47K", "R2 B 0 10K", "RC VCC C 4.7K", "RE E 0 1K", "CE E 0 100U",
            "C2 C OUT 10U", "RL OUT 0 100K",
            ".MODEL QN NPN (IS=1E-14 BF=200 VAF=100 CJE=10P CJC=5P TF=0.3N RB=50)",
            "Q1 C B E QN",
            ".AC DEC 2000 1 1G", ".PRINT AC VDB(OUT)"]


def chain_bsim3(stages):
    lines = [f"BSIM3 inverter chain of {stages} stages", "VDD VDD 0 DC 1.8",
             "VIN 1 0 PULSE 0 1.8 0.5N 0.1N 0.1N 5N 10N",
             ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)",
             ".MODEL PB PMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)"]
    for k in range(1, stages + 1):
        lines += [f"MP{k} {k + 1} {k} VDD VDD PB W=1U L=0.18U AD=0.5P AS=0.5P",
                  f"MN{k} {k + 1} {k} 0 0 NB W=0.5U L=0.18U AD=0.25P AS=0.25P"]
    lines += [".TRAN 0.01N 20N 0 0.01N", f".PRINT TRAN V(2) V({stages + 1})"]
    return lines


def ring_bsim4(stages):
    # The default BSIM4 cards of a 1.2 V process: the model's own equations
    # dominate, not the cards' corners.
    lines = [f"BSIM4 ring oscillator of {stages} stages", "VDD VDD 0 1.2"]
    for k in range(stages):
        out = (k + 1) % stages
        lines += [f"MN{k} N{out} N{k} 0 0 N1 L=0.2U W=1U",
                  f"MP{k} N{out} N{k} VDD VDD P1 L=0.2U W=2U"]
    lines += [".IC V(N0)=0 V(N1)=1.2",
              ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)",
              ".MODEL P1 PMOS (LEVEL=54 VERSION=4.8.2)",
              ".TRAN 5P 30N 0 5P UIC", ".PRINT TRAN V(N0)"]
    return lines


def digital_ring(gates):
    # A NAND closes the ring so that a stimulus can start it from a known state;
    # the ring then runs on the gates' own delays, all in the digital kernel.
    lines = [f"digital ring of {gates} gates",
             "U0 STIM(1,1) $G_DPWR $G_DGND EN IO TIMESTEP=1N",
             "+ 0S 0 10NS 1",
             f"U1 NAND(2) $G_DPWR $G_DGND EN N{gates} N1 G IO"]
    for k in range(2, gates + 1):
        lines.append(f"U{k} INV $G_DPWR $G_DGND N{k - 1} N{k} G IO")
    lines += [".MODEL G UGATE (TPLHTY=1N TPHLTY=1N)", ".MODEL IO UIO",
              ".TRAN 1U 1M 0 1U", ".PRINT TRAN D(N1)"]
    return lines


DECKS = {
    "ladder500": (ladder, 500), "ladder2000": (ladder, 2000), "ladder8000": (ladder, 8000),
    "ladder32000": (ladder, 32000),
    "mesh50": (mesh, 50), "mesh100": (mesh, 100), "mesh150": (mesh, 150), "mesh200": (mesh, 200),
    "mesh300": (mesh, 300),
    "ring51": (ring, 51), "ring51long": (ring_long, 51), "chain3_100": (chain3, 100), "bridge": (bridge, None), "bjtac": (bjt_ac, None),
    "bsim3chain100": (chain_bsim3, 100), "bsim3chain300": (chain_bsim3, 300),
    "bsim3chain1000": (chain_bsim3, 1000), "ring_bsim4": (ring_bsim4, 51), "digring10001": (digital_ring, 10001),
}


def main():
    # The folder is created and written into: a mistyped option must not
    # become a folder of that name, so every option but --help is refused.
    parser = argparse.ArgumentParser(
        description="Writes the benchmark decks (classic SPICE3 text) into a folder, one <name>.ckt per deck.")
    parser.add_argument("folder", nargs="?", default=".", help="where the decks go (default: the current folder)")
    parser.add_argument("names", nargs="*", metavar="deck", help="decks to write (default: all): " + ", ".join(DECKS))
    args = parser.parse_args()
    unknown = [name for name in args.names if name not in DECKS]
    if unknown:
        parser.error("unknown deck " + ", ".join(unknown) + " (known: " + ", ".join(DECKS) + ")")
    os.makedirs(args.folder, exist_ok=True)
    # A temporary file is private; the deck gets the mode a plain write would give it.
    umask = os.umask(0)
    os.umask(umask)
    for name in args.names or list(DECKS):
        make, arg = DECKS[name]
        lines = make(arg) if arg is not None else make()
        # Written whole beside its place, then renamed: a reader never sees half a deck.
        fd, temp = tempfile.mkstemp(dir=args.folder, prefix="." + name, suffix=".tmp")
        try:
            with os.fdopen(fd, "w") as out:
                out.write("\n".join(lines + [".END"]) + "\n")
                out.flush()
                os.fsync(out.fileno())
            os.chmod(temp, 0o666 & ~umask)
            os.replace(temp, os.path.join(args.folder, name + ".ckt"))
        except BaseException:
            os.unlink(temp)
            raise


if __name__ == "__main__":
    main()
