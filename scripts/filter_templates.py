#!/usr/bin/env python3
"""Writes the readable source of the filter designer's stage templates.

Each stage circuit is given here as a netlist: parts with the nodes of their
pins, in the order the stage equations of the designer assume (R1 ... R8,
C1 ... C4, L1 and L2 of a stage). This script draws each netlist as an
engineer would, left to right along the way of the signal: the parts that
lead to an amplifier's inputs before it in the row, a part to ground hanging
down from its node to a ground symbol, the parts between an amplifier's minus
input and its output above it (an amplifier whose plus input is driven is
mirrored, its plus input on top, and its gain parts lie below it, the one to
ground hanging from their row), and a part that closes a loop back to a node
drawn before above or below the whole drawing. A passive ladder so becomes a
row of series parts with its shunt parts hanging down. Every part keeps room
for its body and its name and value texts.

The wires are then found on the grid, node by node: none passes through a
part or its texts, crosses or touches another node's wire or pin, or runs
over a wire of its own node; a node's wires end where they turn or branch,
so every join is at wire ends (a schematic joins wires only there). Among
drawings with other spacings and choices (seeded, so every run writes the
same file) the one with the shortest wires is kept. In reaches the drawing's
left edge at (0, 0), where the "In" label sits; Out its right edge at the
same height, under the "Out" label, so the next stage's In lands there.
Amplifier supply pins get the labels "VP" and "VM".

The drawings keep the netlists: tests/filter/circuit/template_netlists.txt
holds them, and a test compares the shipped file with it.

    scripts/filter_templates.py [output]   (default data/library/source/Filter.templates)

TW_TEMPLATE_JOBS (processes, default 2), TW_TEMPLATE_TRIES (drawings tried
per circuit, default 40), TW_TEMPLATE_SECONDS (time per circuit, default
120) and TW_TEMPLATES (names of the templates to draw; default all) bound
the work. The build turns the output into FILTER.BIN
(filter/tools/make_filter.cpp).
"""

import heapq
import multiprocessing
import os
import random
import sys
import time

RESISTOR, INDUCTOR, CAPACITOR, GROUND, OPAMP = 2, 3, 4, 18, 19

# Pin offsets at orientation 0 (the shipped component library's pins).
PINS = {
    RESISTOR: [(0, 0), (6, 0)],
    INDUCTOR: [(0, 0), (6, 0)],
    CAPACITOR: [(0, 0), (4, 0)],
    # plus input, minus input, VEE, output, VCC
    OPAMP: [(0, 2), (0, 0), (3, 4), (6, 1), (3, -2)],
}
KIND = {"R": RESISTOR, "L": INDUCTOR, "C": CAPACITOR}


def opamp(plus, minus, out):
    return ("X", plus, minus, out)


# The stage circuits. A two-pin part is "R1 a b"; an opamp (plus, minus, out).
# Node "0" is ground, "IN" and "OUT" the stage's ends.
NON_INVERTING_GAIN = ["R3 N 0", "R4 OUT N"]  # K = 1 + R4/R3; R3 absent, R4 shorted: a follower
TOW_THOMAS_LOOP = ["R4 IN N1", "R1 N1 V1", "C1 N1 V1", "R3 V1 N2", "C2 N2 V2", "R7 V2 N3", "R8 N3 V3", "R2 V3 N1"]
TOW_THOMAS_AMPLIFIERS = [opamp("0", "N1", "V1"), opamp("0", "N2", "V2"), opamp("0", "N3", "V3"),
                         opamp("0", "N4", "OUT")]
TOW_THOMAS_2 = ["C2 N1 OUT", "R4 N1 OUT", "R5 OUT N2", "C3 N2 V2", "R6 V2 N3", "R7 N3 V3", "R8 V3 N1", "C1 IN N1",
                "R1 IN N1", "R2 IN N2", "R3 IN N3"]
ACKER_MOSSBERG_LOOP = ["R4 IN N1", "R1 N1 V1", "C1 N1 V1", "R3 V1 N2", "C2 N2 V3", "R7 V2 N3", "R8 N3 V3",
                      "R2 V2 N1"]
ACKER_MOSSBERG = ["R4 IN N1", "R1 N1 V1", "C1 N1 V1", "R3 V1 N2", "C2 N2 V3", "R5 V2 N3", "R6 N3 V3", "R2 V2 N1"]
ACKER_MOSSBERG_AMPLIFIERS = [("0", "N1", "V1"), ("0", "N2", "V2"), ("N2", "N3", "V3")]
DABP = ["R1 IN X", "C1 X 0", "R2 X G2", "C2 G2 G3", "R3 G3 B", "R4 B G5", "R5 G5 0"]
DABP_AMPLIFIERS = [("X", "G3", "G2"), ("G5", "G3", "B")]
KHN = ["R1 IN P", "R2 BP P", "R3 LP N", "R6 HP N", "R4 HP N2", "C1 N2 BP", "R5 BP N3", "C2 N3 LP"]
KHN_AMPLIFIERS = [("P", "N", "HP"), ("0", "N2", "BP"), ("0", "N3", "LP")]


def rename(text, out):
    """The netlist line (or node) with the node out called OUT."""
    return " ".join("OUT" if word == out else word for word in text.split())


SALLEN_KEY_ZEROS = ["R1 IN A", "R2 A Y", "C3 IN B", "C4 B Y", "C1 A OUT", "R3 B 0", "C2 Y 0", "R8 Y P", "R4 P 0",
                    "R6 N 0", "R7 OUT N"]
FLEISCHER_TOW = ["R1 N1 V1", "C1 N1 V1", "R7 V1 N3", "R8 N3 OUT", "R2 OUT N2", "C2 N2 V2", "R3 V2 N1",
                 "R4 IN N1", "R5 IN N3", "R6 IN N2"]
FLEISCHER_TOW_AMPLIFIERS = [opamp("0", "N1", "V1"), opamp("0", "N3", "OUT"), opamp("0", "N2", "V2")]
TEMPLATES = [
    # Sallen-Key low-pass: R1 to the feedback node A, R2 on to the plus input,
    # C1 from there to ground, C2 from A back to the output.
    ("LS", ["R1 IN A", "R2 A P", "C1 P 0", "C2 A OUT"] + NON_INVERTING_GAIN, [opamp("P", "N", "OUT")]),
    # Multiple feedback low-pass: gain -R2/R1.
    ("LM", ["R1 IN A", "C2 A 0", "R2 A OUT", "R3 A N", "C1 N OUT"], [opamp("0", "N", "OUT")]),
    # Sallen-Key high-pass: the low-pass with R and C exchanged.
    ("HS", ["C1 IN A", "C2 A P", "R1 A OUT", "R2 P 0"] + NON_INVERTING_GAIN, [opamp("P", "N", "OUT")]),
    # Multiple feedback high-pass: gain -C1/C3.
    ("HM", ["C1 IN A", "R1 A 0", "C3 A OUT", "C2 A N", "R2 N OUT"], [opamp("0", "N", "OUT")]),
    # Tow-Thomas: a lossy integrator (R1 and C1 set the damping, R4 the
    # input), an integrator (R3, C2) and an inverter (R5, R6) closing the
    # loop through R2. The low-pass output is the integrator's, the
    # band-pass output the lossy integrator's.
    ("LT", ["R4 IN N1", "R1 N1 V1", "C1 N1 V1", "R2 V3 N1", "R3 V1 N2", "C2 N2 OUT", "R5 OUT N3", "R6 N3 V3"],
     [opamp("0", "N1", "V1"), opamp("0", "N2", "OUT"), opamp("0", "N3", "V3")]),
    ("PT", ["R4 IN N1", "R1 N1 OUT", "C1 N1 OUT", "R2 V3 N1", "R3 OUT N2", "C2 N2 V2", "R5 V2 N3", "R6 N3 V3"],
     [opamp("0", "N1", "OUT"), opamp("0", "N2", "V2"), opamp("0", "N3", "V3")]),
    # Fleischer-Tow without zeros: the Tow-Thomas loop with the inverter's
    # resistors R7, R8; the low-pass input is R6, the band-pass input R4.
    # The input resistors a stage without zeros leaves open are drawn to the
    # other summing nodes.
    ("LF", ["R6 IN N1", "R1 N1 V1", "C1 N1 V1", "R2 V3 N1", "R3 V1 N2", "C2 N2 OUT", "R7 OUT N3", "R8 N3 V3",
            "R4 IN N3", "R5 IN N2"],
     [opamp("0", "N1", "V1"), opamp("0", "N2", "OUT"), opamp("0", "N3", "V3")]),
    ("PF", ["R4 IN N1", "R1 N1 OUT", "C1 N1 OUT", "R2 V3 N1", "R3 OUT N2", "C2 N2 V2", "R7 V2 N3", "R8 N3 V3",
            "R6 IN N3", "R5 IN N2"],
     [opamp("0", "N1", "OUT"), opamp("0", "N2", "V2"), opamp("0", "N3", "V3")]),
    # Sallen-Key stages with zeros: a twin T (R1, R2 with C1 fed back from
    # the output; C3, C4 with R3 to ground) into node Y, C2 to ground there;
    # R8 and R4 divide Y onto the plus input when the stage gain is below 1,
    # otherwise R8 is a wire and R6, R7 set the gain. The band-pass and notch
    # stages, and the notch without zeros, are the same circuit.
    ] + [(name, SALLEN_KEY_ZEROS, [opamp("P", "N", "OUT")]) for name in ("LSE", "PSE", "RSE", "RS")] + [
    # The high-pass stage with zeros exchanges resistors and capacitors: C1,
    # C2 with R1 fed back; R3, R4 with C3 to ground; R2 and C4 from Y to
    # ground, or below unit gain the divider R8, R9 and C5.
    ("HSE", ["C1 IN A", "C2 A Y", "R3 IN B", "R4 B Y", "R1 A OUT", "C3 B 0", "R2 Y 0", "C4 Y 0", "C5 Y 0",
             "R8 Y P", "R9 P 0", "R6 N 0", "R7 OUT N"], [opamp("P", "N", "OUT")]),
    # Tow-Thomas notch and all-pass: the Tow-Thomas loop with the input on R4
    # and the inverter's resistors R7, R8, and a fourth amplifier summing
    # the input and the band-pass output so that their U terms cancel. The
    # notch adds the low-pass output through R5, taken before the inverter
    # (R11 a wire) or after it (R12 a wire) to move the zero onto the centre.
    ] + [("RT", TOW_THOMAS_LOOP + ["R9 IN N4", "R10 V1 N4", "R6 N4 OUT", "R5 S N4", "R11 S V2", "R12 S V3"],
          TOW_THOMAS_AMPLIFIERS),
         ("AT", TOW_THOMAS_LOOP + ["R5 IN N4", "R6 V1 N4", "R9 N4 OUT"], TOW_THOMAS_AMPLIFIERS),
    # KHN state-variable stages: the summing amplifier takes the input and
    # the band-pass output on its plus input (R1, R2), the low-pass and its
    # own high-pass output on its minus input (R3, R6); two integrators (R4
    # C1, R5 C2) give the band-pass and low-pass outputs. The stage's output
    # is the one of its type.
    ] + [(name, [rename(line, out) for line in KHN], [opamp(*(rename(n, out) for n in a)) for a in KHN_AMPLIFIERS])
         for name, out in (("LK", "LP"), ("HK", "HP"), ("PK", "BP"))] + [
    # KHN notch, sized by the Tow-Thomas notch values (Ra = R1, R4, R7 ...
    # R10; Rb = R2, R3; a part drawn twice takes the value of its name
    # twice). The summer (R1 in, R4 back, R2 from the low-pass output) holds
    # its plus input at BP/(Q + 2) through R10 + R3 over R2; the first
    # integrator (R8, C1) runs Q times slower than the second (R3, C2), so
    # HP = -s^2/D, BP = s/(Q D), LP = -1/(Q D) for each volt in. The output
    # amplifier sums HP through Ra and LP through Rb, which gives
    # -(s^2 + 1)/D, and through R5 the low-pass output itself (R11 a wire)
    # or its inverse (R12 a wire, the inverter R7, R10) to move the zero.
    ("RK", ["R1 IN N1", "R4 HP N1", "R2 LP N1", "R10 BP Z", "R3 Z P", "R2 P 0", "R8 HP N2", "C1 N2 BP",
            "R3 BP N3", "C2 N3 LP", "R7 LP N5", "R10 N5 LPI", "R9 HP N4", "R2 LP N4", "R5 S N4", "R6 N4 OUT",
            "R11 S LP", "R12 S LPI"],
     [opamp("P", "N1", "HP"), opamp("0", "N2", "BP"), opamp("0", "N3", "LP"), opamp("0", "N5", "LPI"),
      opamp("0", "N4", "OUT")]),
    # Tow-Thomas 2, one drawing for every type: a lossy integrator (C2, R4)
    # whose output is the stage's, an integrator (R5, C3), an inverter (R6,
    # R7) closing the loop through R8; the input enters the first summing
    # node through C1 (the U^2 term) and R1 (the U term), the integrator's
    # through R2 (the constant) and the inverter's through R3 (a negative U
    # term for the all-pass).
    ] + [(name, TOW_THOMAS_2, [opamp("0", "N1", "OUT"), opamp("0", "N2", "V2"), opamp("0", "N3", "V3")])
         for name in ("LX", "LXE")] + [
    # Acker-Mossberg: the Tow-Thomas loop whose integrator (R3, C2) takes its
    # capacitor from the inverter's output and whose inverter (R5, R6 in the
    # low-pass and band-pass stages, R7, R8 in the notch and all-pass) has
    # its plus input on the integrator's summing node; R2 closes the loop
    # from the integrator. The notch and all-pass add the summing amplifier
    # of the Tow-Thomas stages, the notch's low-pass path swapped between
    # R11 and R12 as the integrator no longer inverts.
    ] + [(name, [rename(line, out) for line in ACKER_MOSSBERG], [opamp(*(rename(n, out) for n in a))
                                                                 for a in ACKER_MOSSBERG_AMPLIFIERS])
         for name, out in (("LA", "V2"), ("PA", "V1"))] + [
    ("RA", ACKER_MOSSBERG_LOOP + ["R9 IN N4", "R10 V1 N4", "R6 N4 OUT", "R5 S N4", "R11 S V3", "R12 S V2"],
     [opamp(*a) for a in ACKER_MOSSBERG_AMPLIFIERS] + [opamp("0", "N4", "OUT")]),
    ("AA", ACKER_MOSSBERG_LOOP + ["R5 IN N4", "R6 V1 N4", "R9 N4 OUT"],
     [opamp(*a) for a in ACKER_MOSSBERG_AMPLIFIERS] + [opamp("0", "N4", "OUT")]),
    # DABP: R1 (R6 to ground dividing the input when the gain must be lower)
    # drives node X, which C1 and a simulated inductor load: the two-amplifier
    # impedance converter R2, C2, R3, R4, R5 whose inductance is R2 R3 C2
    # (R4 = R5). Its second amplifier's output carries twice the band-pass
    # voltage of X. The all-pass subtracts the input from it with a
    # difference amplifier (R6 ... R9 equal).
    ] + [("PD", [rename(line, "B") for line in DABP + ["R6 X 0"]],
          [opamp(*(rename(n, "B") for n in a)) for a in DABP_AMPLIFIERS]),
         ("AD", DABP + ["R6 IN M", "R7 M OUT", "R8 B Q", "R9 Q 0"],
          [opamp(*a) for a in DABP_AMPLIFIERS] + [opamp("Q", "M", "OUT")]),
    # The universal Fleischer-Tow stage: the lossy integrator (R1, C1) drives
    # the summing inverter (R7 in, R8 back), whose output is the stage's and
    # feeds the integrator (R2, C2) that closes the loop through R3. The input
    # reaches all three summing nodes: R4 sets the U term, R5 the U^2 term
    # and R6 the constant of the numerator, so one drawing gives the
    # high-pass, the notch, the all-pass and every stage with zeros.
    ] + [(name, FLEISCHER_TOW, FLEISCHER_TOW_AMPLIFIERS)
         for name in ("HF", "RF", "AF", "LFE", "HFE", "PFE", "RFE")] + [
    # Sallen-Key band-pass: R1 and R6 divide the input into node A, C1 from
    # A to ground, C2 on to the plus input with R3 to ground, R2 back from
    # the output; gain 1 + R5/R4.
    ("PS", ["R1 IN A", "R6 A 0", "C1 A 0", "R2 A OUT", "C2 A P", "R3 P 0", "R4 N 0", "R5 OUT N"],
     [opamp("P", "N", "OUT")]),
    # Multiple feedback band-pass: R1 and R3 divide the input into node A,
    # C1 to the minus input and C2 to the output, R2 from the output back to
    # the minus input.
    ("PM", ["R1 IN A", "R3 A 0", "C1 A N", "C2 A OUT", "R2 N OUT"], [opamp("0", "N", "OUT")]),
    # Multiple feedback all-pass: the band-pass of the MFB stage (centre gain
    # -1, or -2 Q^2 with R3 left out) into B, summed with the input by the
    # second amplifier: OUT = -(R6/R4) IN - (R6/R5) B.
    ("AM", ["R1 IN A", "R3 A 0", "C1 A N", "C2 A B", "R2 N B", "R4 IN M", "R5 B M", "R6 M OUT"],
     [opamp("0", "N", "B"), opamp("0", "M", "OUT")]),
    # The last stage of an odd elliptic notch: the multiple feedback
    # band-pass (centre gain -1) into B, summed with the input by the second
    # amplifier: OUT = -(R5/R4) IN - (R5/R6) B.
    ("RME", ["R1 IN A", "R3 A 0", "C1 A N", "C2 A B", "R2 N B", "R4 IN M", "R6 B M", "R5 M OUT"],
     [opamp("0", "N", "B"), opamp("0", "M", "OUT")]),
    # First-order low-pass stages: an inverting lossy integrator (pole
    # 1/(R2 C1)); R1 into C1 buffered, gain 1 + R3/R2; a bare R1 C1.
    ("LODD1", ["R1 IN N", "R2 N OUT", "C1 N OUT"], [opamp("0", "N", "OUT")]),
    ("LODD2", ["R1 IN P", "C1 P 0", "R2 N 0", "R3 OUT N"], [opamp("P", "N", "OUT")]),
    ("LODD3", ["R1 IN OUT", "C1 OUT 0"], []),
    # First-order high-pass stages: a bare C1 R1; C1 into R1 buffered; an
    # inverting stage of gain -C1/C2 with its pole at 1/(R1 C2).
    ("HODD1", ["C1 IN OUT", "R1 OUT 0"], []),
    ("HODD2", ["C1 IN P", "R1 P 0", "R2 N 0", "R3 OUT N"], [opamp("P", "N", "OUT")]),
    ("HODD3", ["C1 IN N", "R1 N OUT", "C2 N OUT"], [opamp("0", "N", "OUT")]),
    # The gain adjustment: an inverting amplifier of gain -R2/R1.
    ("GADJ", ["R1 IN N", "R2 N OUT"], [opamp("0", "N", "OUT")]),
    # Passive ladder sections, two elements each: Standard starts with a
    # shunt branch, Dual with a series one. Low-pass and high-pass hold both
    # elements in C1 and L1; band-pass and notch resonators the first element
    # in C1/L1, the second in C2/L2. The "_E" sections are the last element
    # of an odd order.
    ("P_LS", ["C1 IN 0", "L1 IN OUT"], []),
    ("P_LD", ["L1 IN OUT", "C1 OUT 0"], []),
    ("P_HS", ["L1 IN 0", "C1 IN OUT"], []),
    ("P_HD", ["C1 IN OUT", "L1 OUT 0"], []),
    ("P_PS", ["C1 IN 0", "L1 IN 0", "L2 IN B", "C2 B OUT"], []),
    ("P_PD", ["L1 IN B", "C1 B OUT", "C2 OUT 0", "L2 OUT 0"], []),
    ("P_NS", ["L1 IN B", "C1 B 0", "L2 IN OUT", "C2 IN OUT"], []),
    ("P_ND", ["L1 IN OUT", "C1 IN OUT", "L2 OUT B", "C2 B 0"], []),
    ("P_LS_E", ["C1 IN 0", "=IN OUT"], []),
    ("P_LD_E", ["L1 IN OUT"], []),
    ("P_HS_E", ["L1 IN 0", "=IN OUT"], []),
    ("P_HD_E", ["C1 IN OUT"], []),
    ("P_PS_E", ["C1 IN 0", "L1 IN 0", "=IN OUT"], []),
    ("P_PD_E", ["L1 IN B", "C1 B OUT"], []),
    ("P_NS_E", ["L1 IN B", "C1 B 0", "=IN OUT"], []),
    ("P_ND_E", ["L1 IN OUT", "C1 IN OUT"], []),
]


# Turning an orientation code's way: the program's transform of a point.
def turn(orientation, x, y):
    t = orientation & 3
    if t == 1:
        x, y = -y, x
    elif t == 2:
        x, y = -x, -y
    elif t == 3:
        x, y = y, -x
    if orientation & 4:
        y = -y
    return x, y


def box(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def filled(x0, y0, x1, y1):
    return {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}


# The room each drawn thing keeps for itself, at orientation 0 from its
# origin, in grid points: a body with a grid point of margin, and where the
# program writes a part's name and value (below a horizontal part, right of a
# vertical one, running from its first pin).
BODY = {RESISTOR: (1, -1, 5, 1), INDUCTOR: (1, -1, 5, 1), CAPACITOR: (1, -2, 3, 2)}
TEXTS = {0: (1, 1, 10, 4), 6: (-10, 1, -1, 4), 1: (1, 1, 10, 4), 5: (1, -5, 10, -1), 4: (1, -4, 10, -1),
         2: (-10, -4, -1, -1)}
LENGTH = {RESISTOR: 6, INDUCTOR: 6, CAPACITOR: 4}
# The ways a two-pin part lies: first pin left, first pin right, first pin
# on top, first pin at the foot (the mirrored turns keep the texts below or
# to the right).
RIGHT, LEFT, DOWN, UP = 0, 6, 1, 5
# The same ways with the texts above: for a part below the drawing, whose
# texts would otherwise run into the texts the designer writes under it.
RIGHT_UNDER, LEFT_UNDER = 4, 2


class Unroutable(Exception):
    pass


class Drawing:
    """Parts placed on the grid, each with the points it keeps to itself and
    its pins on their nodes; then wires for each node, found on the grid so
    that none passes through a part or its texts, touches another node's wire
    or pin, or runs over a wire of its own node."""

    def __init__(self, name):
        self.name = name
        self.parts = []  # (kind, name, x, y, orientation)
        self.wires = []
        self.labels = []
        self.kept = {}  # point -> owner
        self.pins = {}  # node -> [points]
        self.pin_at = {}  # point -> node
        self.owners = 0
        self.out = "OUT"  # the node that reaches the right edge

    def snapshot(self):
        return (list(self.parts), list(self.wires), list(self.labels), dict(self.kept),
                {n: list(v) for n, v in self.pins.items()}, dict(self.pin_at))

    def restore(self, saved):
        self.parts, self.wires, self.labels, self.kept, self.pins, self.pin_at = saved

    def fit(self, x, draw, step=1):
        """draw(x) at the first x from x on (to the right, or with step -1
        to the left) where it fits; its result."""
        why = ""
        for at in range(x, x + 16 * step, step):
            saved = self.snapshot()
            try:
                return draw(at)
            except Unroutable as e:
                why = str(e)
                self.restore(saved)
        raise Unroutable("%s: no room after %d (%s)" % (self.name, x, why))

    def keep(self, points):
        self.owners += 1
        for p in points:
            if p in self.kept or p in self.pin_at:
                raise Unroutable("%s: crowded at %s" % (self.name, p))
            self.kept[p] = self.owners

    def pin(self, node, p):
        if p in self.kept or (p in self.pin_at and self.pin_at[p] != node):
            raise Unroutable("%s: pin on a crowded point %s" % (self.name, p))
        if node == "0":
            return  # the ground symbol there keeps the point
        self.pin_at[p] = node
        self.pins.setdefault(node, []).append(p)

    def ground(self, x, y):
        self.parts.append((GROUND, "", x, y, 0))
        self.keep(filled(x - 1, y + 1, x + 1, y + 3) | {(x, y)})

    def two_pin(self, text, x, y, way):
        """A resistor, capacitor or inductor, its first pin at (x, y)."""
        part, a, b = text.split()
        kind = KIND[part[0]]
        self.parts.append((kind, part, x, y, way))
        self.keep(self._rooms(kind, x, y, way))
        end = turn(way, LENGTH[kind], 0)
        self.pin(a, (x, y))
        self.pin(b, (x + end[0], y + end[1]))
        for node, p in ((a, (x, y)), (b, (x + end[0], y + end[1]))):
            if node == "0":
                self.ground(*p)
        return (x + end[0], y + end[1])

    def _rooms(self, kind, x, y, way):
        bx0, by0, bx1, by1 = BODY[kind]
        c0, c1 = turn(way, bx0, by0), turn(way, bx1, by1)
        x0, y0, x1, y1 = box([c0, c1])
        tx0, ty0, tx1, ty1 = TEXTS[way]
        return filled(x + x0, y + y0, x + x1, y + y1) | filled(x + tx0, y + ty0, x + tx1, y + ty1)

    def amplifier(self, plus, minus, out, x, y, mirrored):
        """An amplifier, its minus input at (x, y); mirrored, its plus input
        is on top. Supply pins get the labels VP and VM, the upper one on a
        short wire up so that its name stands clear of the body."""
        o = 4 if mirrored else 0
        self.parts.append((OPAMP, "X1", x, y, o))
        pins = [(x + px, y + py) for px, py in (turn(o, *p) for p in PINS[OPAMP])]
        top, bottom = (pins[2], pins[4]) if mirrored else (pins[4], pins[2])
        self.wires.append((top[0], top[1], top[0], top[1] - 2))
        upper, lower = ("VM", "VP") if mirrored else ("VP", "VM")
        self.labels.append((upper, top[0], top[1] - 2))
        self.labels.append((lower, bottom[0], bottom[1]))
        y0 = y - (6 if mirrored else 4)
        room = filled(x, y0, x + 6, y0 + 9) - {pins[0], pins[1], pins[3]}
        self.keep(room)
        for node, p, dx in ((plus, pins[0], -1), (minus, pins[1], -1), (out, pins[3], 1)):
            if node == "0":
                # A grounded input takes its ground on a stub to the left.
                self.wires.append((p[0], p[1], p[0] - 2, p[1]))
                self.keep({(p[0] - 1, p[1])})
                self.ground(p[0] - 2, p[1])
            else:
                # Each pin on a stub of its own, so that its wire comes
                # straight at it.
                end = (p[0] + 2 * dx, p[1])
                self.wires.append((p[0], p[1], end[0], end[1]))
                self.keep({p, (p[0] + dx, p[1])})
                self.pin(node, end)
                pins[pins.index(p)] = end
        return pins

    # ---- wires -----------------------------------------------------------

    def route(self, left, right, order):
        """Joins the pins of each node, the nodes in `order` first; a node
        that finds no way is taken first and all are joined again."""
        order = list(order)
        for _ in range(min(8, 2 * len(order) + 2)):
            try:
                edges = self._route_all(left, right, order)
                break
            except Unroutable as e:
                order.remove(e.node)
                order.insert(0, e.node)
        else:
            raise Unroutable("%s: no order of the nodes joins them all" % self.name)
        for node, (own, ends) in edges.items():
            self.wires.extend(runs(own, ends))

    def _route_all(self, left, right, order):
        """In reaches the left edge at (left, 0), Out the right edge at
        (right, 0)."""
        ys = [p[1] for p in list(self.kept) + list(self.pin_at)]
        top, bottom = min(ys + [0]) - 6, max(ys + [0]) + 6
        used = {}  # point -> node of its wire
        edges = {}
        for node in order:
            terminals = list(dict.fromkeys(self.pins.get(node, [])))
            if node == "IN":
                terminals.insert(0, (left, 0))
            if node == self.out:
                terminals.append((right, 0))
            if len(terminals) < 2:
                continue
            tree = {terminals[0]}
            own = set()
            for target in terminals[1:]:
                if target in tree:
                    continue
                path = self._path(node, tree, target, left, right, top, bottom, used)
                if path is None:
                    e = Unroutable("%s: no way for %s to %s" % (self.name, node, target))
                    e.node = node
                    raise e
                for p, q in zip(path, path[1:]):
                    own.add((min(p, q), max(p, q)))
                for p in path:
                    tree.add(p)
                    used[p] = node
            edges[node] = (own, set(terminals))
        return edges

    def _path(self, node, tree, target, left, right, top, bottom, used):
        def free(p):
            x, y = p
            if x < left or x > right or y < top or y > bottom:
                return False
            if p == target:
                return True
            if (x == left or x == right) and p not in tree:
                return False  # the edges belong to the ends of the chain
            if p in self.kept or p in tree:
                return False
            if p in self.pin_at:
                return False
            if p in used and used[p] != node:
                return False
            return True

        # Dijkstra over (point, heading): a step costs 1, a turn 4, and a
        # step beside another node's wire 1 more, so that wires keep apart.
        steps = ((1, 0), (-1, 0), (0, 1), (0, -1))
        start = [(0, p, -1) for p in tree]
        heapq.heapify(start)
        best = {}
        came = {}
        heap = start
        while heap:
            cost, p, heading = heapq.heappop(heap)
            if p == target:
                path = [p]
                state = (p, heading)
                while state in came:
                    state = came[state]
                    path.append(state[0])
                return path[::-1]
            if best.get((p, heading), 1e9) < cost:
                continue
            for h, (dx, dy) in enumerate(steps):
                q = (p[0] + dx, p[1] + dy)
                if not free(q):
                    continue
                c = cost + 1 + (4 if heading not in (-1, h) else 0)
                for ex, ey in steps:
                    if used.get((q[0] + ex, q[1] + ey), node) != node:
                        c += 1
                        break
                if c < best.get((q, h), 1e9):
                    best[(q, h)] = c
                    came[(q, h)] = (p, heading)
                    heapq.heappush(heap, (c, q, h))
        return None

    def lines(self):
        out = ["TEMPLATE " + self.name]
        for kind, name, x, y, orientation in self.parts:
            out.append("PART %d %s %d %d %d" % (kind, name or "G", x, y, orientation))
        for w in self.wires:
            out.append("WIRE %d %d %d %d" % w)
        for text, x, y in self.labels:
            out.append("LABEL %s %d %d" % (text, x, y))
        return out


def runs(edges, ends):
    """The straight wires of a node's unit edges, each ending where the node
    turns, branches or meets a pin, so that every join is at wire ends."""
    touching = {}
    for p, q in edges:
        touching.setdefault(p, []).append(q)
        touching.setdefault(q, []).append(p)

    def corner(p):
        n = touching[p]
        if p in ends or len(n) != 2:
            return True
        return n[0][0] + n[1][0] != 2 * p[0] or n[0][1] + n[1][1] != 2 * p[1]

    out = []
    done = set()
    for p in touching:
        if not corner(p):
            continue
        for q in touching[p]:
            if (min(p, q), max(p, q)) in done:
                continue
            dx, dy = q[0] - p[0], q[1] - p[1]
            a, b = p, q
            done.add((min(a, b), max(a, b)))
            while not corner(b):
                c = (b[0] + dx, b[1] + dy)
                done.add((min(b, c), max(b, c)))
                b = c
            out.append((a[0], a[1], b[0], b[1]))
    return out


def netlist_order(parts, amplifiers):
    """Left to right in the netlist's order, each amplifier after the parts
    that feed its inputs."""
    pending = list(parts)
    order = []
    for amplifier in amplifiers:
        inputs = {amplifier[1], amplifier[2]} - {"0"}
        feeding = [text for text in pending if set(text.split()[1:]) & inputs]
        if feeding:
            last = pending.index(feeding[-1])
            order.extend(pending[:last + 1])
            pending = pending[last + 1:]
        order.append(amplifier)
    order.extend(pending)
    return order


def order_of(parts, amplifiers):
    """Left to right in the way of the signal: before each amplifier the
    parts on the shortest way from what is drawn to its inputs (from the
    latest drawn node first), each node's parts to ground after the part
    that reaches it; what no way takes comes last, in the netlist's order."""
    known = ["IN"]
    pending = list(parts)
    order = []
    outputs = {a[3] for a in amplifiers}

    def shunts(node):
        for text in [t for t in pending if node in t.split()[1:] and "0" in t.split()[1:]]:
            order.append(text)
            pending.remove(text)

    def reach(target):
        before = {}
        queue = []
        for n in reversed(known):
            if n not in before:
                before[n] = None
                queue.append(n)
        while queue:
            n = queue.pop(0)
            if n == target:
                break
            for text in pending:
                _, a, b = text.split()
                if "0" in (a, b) or n not in (a, b):
                    continue
                m = b if a == n else a
                if m in before or (m in outputs and m not in known):
                    continue
                before[m] = (n, text)
                queue.append(m)
        if target not in before:
            return
        path = []
        m = target
        while before[m]:
            n, text = before[m]
            path.append((text, m))
            m = n
        for text, m in reversed(path):
            order.append(text)
            pending.remove(text)
            known.append(m)
            shunts(m)

    shunts("IN")
    for amplifier in amplifiers:
        for n in (amplifier[1], amplifier[2]):
            if n != "0" and n not in known:
                reach(n)
            shunts(n)
        order.append(amplifier)
        known.append(amplifier[3])
    order.extend(pending)
    return order


def place(name, parts, amplifiers, rng):
    """One drawing of a stage: the signal runs left to right along the row
    y = 0; a part to ground hangs down from its node to a ground symbol;
    a part between an amplifier's minus input and its output lies above the
    amplifier (below a mirrored one, whose plus input is on top); a part
    between two nodes already drawn (a loop closing back) lies above or below
    the whole drawing; an amplifier whose plus input is driven is mirrored,
    so that the signal reaches it in the row and its gain parts lie below.
    `rng` is None for the plain choice of each option, else it picks."""
    def pick(options):
        return options[0] if rng is None else rng.choice(options)

    d = Drawing(name)
    alias = {}
    for text in parts:
        if text.startswith("="):
            a, b = text[1:].split()
            alias[b] = a
    node = lambda n: alias.get(n, n)
    d.out = node("OUT")
    parts = [" ".join([t.split()[0]] + [node(n) for n in t.split()[1:]]) for t in parts if not t.startswith("=")]
    amplifiers = [tuple([a[0]] + [node(n) for n in a[1:]]) for a in amplifiers]
    feedback = {}
    hanging = {}  # the parts from a mirrored amplifier's minus input to ground
    rest = []
    for text in parts:
        _, a, b = text.split()
        for k, amp in enumerate(amplifiers):
            if amp[1] != "0" and "0" in (a, b) and amp[2] in (a, b):
                hanging.setdefault(k, []).append(text)
                break
            if {a, b} == {amp[2], amp[3]}:
                feedback.setdefault(k, []).append(text)
                break
        else:
            rest.append(text)
    pos = {"IN": (0, 0)}
    x = 3
    later = []
    for item in pick([order_of, order_of, netlist_order])(rest, amplifiers):
        if isinstance(item, tuple):
            k = amplifiers.index(item)
            _, plus, minus, out = item
            mirrored = plus != "0"
            driven = plus if mirrored else minus
            base = pos.get(driven, pos.get(minus, (0, 0)))[1]
            x += pick([2, 2, 4, 6, 8])
            y = base + pick([0, 0, -1, 1, -2, 2]) + (2 if mirrored else 0)
            level = pick([6, 7, 8]) if mirrored else pick([9, 10, 11])
            shift = pick([-2, -1, 0, -3])

            def draw(ax):
                pins = d.amplifier(plus, minus, out, ax, y, mirrored)
                # The feedback parts, the first nearest the amplifier.
                fy = y + (level if mirrored else -level)
                for text in feedback.get(k, []):
                    _, a, b = text.split()
                    length = LENGTH[KIND[text[0]]]

                    def stack(at):
                        if a == minus:
                            d.two_pin(text, ax + shift, at, RIGHT)
                        else:
                            d.two_pin(text, ax + shift + length, at, LEFT)
                        return at

                    fy = d.fit(fy, stack, 1 if mirrored else -1) + (6 if mirrored else -6)
                # The gain parts to ground hang from the feedback row, left
                # of it, their texts between.
                fy = y + level
                for text in hanging.get(k, []):
                    _, a, b = text.split()
                    length = LENGTH[KIND[text[0]]]

                    def hang(at):
                        if a == "0":
                            d.two_pin(text, at, fy + length, UP)
                        else:
                            d.two_pin(text, at, fy, DOWN)

                    d.fit(ax + shift - 10, hang, -1)
                return ax, pins

            x, pins = d.fit(x + 3, draw)
            for n, p in ((plus, pins[0]), (minus, pins[1]), (out, pins[3])):
                pos[n] = p
            x += 6 + pick([4, 5, 6])
            continue
        part, a, b = item.split()
        length = LENGTH[KIND[part[0]]]
        if "0" in (a, b):
            n = b if a == "0" else a
            y = pos.get(n, (0, 0))[1] + pick([0, 0, 1, 2])

            def draw(at):
                if a == "0":
                    d.two_pin(item, at, y + length, UP)
                else:
                    d.two_pin(item, at, y, DOWN)
                return at

            x = d.fit(x + pick([1, 1, 2]), draw)
            pos.setdefault(n, (x, y))
            x += 1
            continue
        waiting = {amp[3] for amp in amplifiers if amp[3] not in pos}
        # A part from a node far behind (the input fed to a later summing
        # node) would cut the drawing between: it goes round, as a loop does.
        behind = any(n in pos and pos[n][0] < x - 14 for n in (a, b))
        if (a in pos and b in pos) or a in waiting or b in waiting or behind:
            later.append(item)
            continue
        known = a if a in pos else b if b in pos else None
        y = pos[known][1] if known else 0
        y += pick([0, 0, 0, -4, 4])

        def draw(at):
            if known == b:
                return at, d.two_pin(item, at + length, y, LEFT)
            return at, d.two_pin(item, at, y, RIGHT)

        x, end = d.fit(x + pick([1, 1, 2, 3]), draw)
        if known == b:
            pos[a] = end
        else:
            pos[b] = end
        pos.setdefault(a, (x, y))
        x += length
    right = max(p[0] for p in list(d.kept) + list(d.pin_at)) + 4
    ys = [p[1] for p in d.kept]
    above, below = min(ys) - 6, max(ys) + 3
    for item in later:
        part, a, b = item.split()
        length = LENGTH[KIND[part[0]]]
        xa, xb = pos.get(a, pos.get(b))[0], pos.get(b, pos.get(a))[0]
        middle = max(3, min(right - 12, (xa + xb) // 2 - length // 2 + pick([0, 0, -3, 3, -6, 6])))
        under = pick([True, True, False]) == ("IN" in (a, b))
        if not under:
            y, above = above, above - 6
        else:
            y, below = below + 3, below + 6

        def draw(at):
            if xa <= xb:
                return d.two_pin(item, at, y, RIGHT_UNDER if under else RIGHT)
            return d.two_pin(item, at + length, y, LEFT_UNDER if under else LEFT)

        end = d.fit(middle, draw)
        # A node first drawn here is where this part's pin is.
        for n in (a, b):
            pos.setdefault(n, end)
    right = max(right, max(p[0] for p in list(d.kept) + list(d.pin_at)) + 4)
    # Short nodes first, so that long loops go round them.
    def span(n):
        xs = [p[0] for p in d.pins[n]] + ([0] if n == "IN" else []) + ([right] if n == d.out else [])
        ys = [p[1] for p in d.pins[n]]
        return max(xs) - min(xs) + max(ys) - min(ys)
    nodes = sorted(d.pins, key=span)
    if rng is not None and rng.random() < 0.5:
        rng.shuffle(nodes)
    try:
        d.route(0, right, nodes)
    except Unroutable as e:
        e.drawing = d
        raise
    d.labels.append(("In", 0, 0))
    d.labels.append(("Out", right, 0))
    return d


def cost(d):
    length = sum(abs(w[2] - w[0]) + abs(w[3] - w[1]) for w in d.wires)
    xs = [w[0] for w in d.wires] + [w[2] for w in d.wires]
    ys = [w[1] for w in d.wires] + [w[3] for w in d.wires] + [p[3] for p in d.parts]
    return length + 3 * len(d.wires) + (max(xs) - min(xs)) + 2 * (max(ys) - min(ys))


# Stages whose loops close round the stage's own output: in one row of
# amplifiers the output's way to the right edge would cross a loop, so
# they are drawn by hand, the amplifiers on two or three rows, the loops
# routed round them and the output's way to the right edge kept clear. Each
# entry places a netlist line (its first pin at x, y, lying `way`) or an
# amplifier (its index, its minus input at x, y); the wires are found as for
# every other drawing.
PLACED = {
    # Tow-Thomas 2: the lossy integrator on top, the integrator at the foot
    # fed from the output down the right side and round the bottom, the
    # inverter between them closing the loop up into the first summing node;
    # the input's parts to the lower summing nodes run down the left side.
    "LX": [("C1 IN N1", 3, 0, RIGHT), ("R1 IN N1", 3, -7, RIGHT), (0, 36, 0), ("C2 N1 OUT", 37, -10, RIGHT),
           ("R4 N1 OUT", 36, -17, RIGHT), (2, 20, 16), ("R7 N3 V3", 20, 5, RIGHT_UNDER), ("R8 V3 N1", 31, 15, UP),
           ("R3 IN N3", 6, 16, RIGHT_UNDER), (1, 20, 40), ("C3 N2 V2", 21, 30, RIGHT), ("R6 V2 N3", 36, 24, LEFT),
           ("R2 IN N2", 6, 40, RIGHT_UNDER), ("R5 OUT N2", 40, 50, LEFT)],
    # KHN with the high-pass output: the summer on top, the second
    # integrator below it closing the low-pass loop up into the summer's
    # minus input, the first integrator at the foot fed from the output
    # down the right side and round the bottom; its band-pass output goes up
    # into the second integrator and round the left into the plus input.
    "HK": [("R1 IN P", 3, 0, RIGHT), (0, 26, 2), ("R6 OUT N", 33, 9, LEFT), (2, 22, 26),
           ("C2 N3 LP", 23, 17, RIGHT), ("R3 LP N", 38, 22, UP), ("R5 BP N3", 30, 33, LEFT),
           ("R2 BP P", 22, 39, LEFT), (1, 22, 53), ("C1 N2 BP", 23, 44, RIGHT), ("R4 OUT N2", 32, 61, LEFT)],
    # Tow-Thomas notch: the loop in the top row, closed above it; the
    # output's summing amplifier below, its inputs gathered on a row between
    # (the input down the left side, the band-pass output straight down, the
    # other two outputs through S on the right), its output round the right.
    "RT": [("R4 IN N1", 3, 0, RIGHT), ("R1 N1 V1", 18, -17, RIGHT), ("C1 N1 V1", 19, -10, RIGHT),
           ("R3 V1 N2", 29, 0, RIGHT), ("C2 N2 V2", 45, -10, RIGHT), ("R7 V2 N3", 55, 0, RIGHT),
           ("R8 N3 V3", 70, -10, RIGHT), ("R2 V3 N1", 50, -23, LEFT), ("R9 IN N4", 6, 14, RIGHT),
           ("R10 V1 N4", 30, 5, DOWN), ("R6 N4 OUT", 39, 31, RIGHT), ("R5 S N4", 58, 14, LEFT),
           ("R11 S V2", 54, 12, UP), ("R12 S V3", 80, 12, UP), (0, 18, 0), (1, 44, 0), (2, 70, 0), (3, 40, 22)],
    # Acker-Mossberg notch: the integrator's summing node runs over it to
    # the inverter's plus input, so the loop closes below the top row and
    # the summing amplifier stands above it, fed up the left side, from
    # the lossy integrator's output below and through S round the right.
    "RA": [("R4 IN N1", 3, 0, RIGHT), ("R1 N1 V1", 18, -17, RIGHT), ("C1 N1 V1", 19, -10, RIGHT),
           ("R3 V1 N2", 29, 0, RIGHT), ("C2 N2 V3", 78, -8, DOWN), ("R7 V2 N3", 55, 2, RIGHT_UNDER),
           ("R8 N3 V3", 68, 11, RIGHT), ("R2 V2 N1", 44, 10, LEFT), ("R9 IN N4", 6, -20, RIGHT),
           ("R10 V1 N4", 32, -8, UP), ("R6 N4 OUT", 48, -14, RIGHT_UNDER), ("R5 S N4", 92, -4, UP),
           ("R11 S V3", 80, 14, UP), ("R12 S V2", 54, 14, UP), (0, 18, 0), (1, 44, 0), (2, 68, 2), (3, 40, -20)],
    # KHN notch: the summer, the two integrators and the inverter in the top
    # row, the band-pass loop into the summer's plus input inside the
    # low-pass loop into its minus input, both above; the output amplifier
    # below, its inputs gathered on a row between, its output round the right.
    "RK": [("R1 IN N1", 4, 6, RIGHT), ("R4 HP N1", 37, 11, LEFT), ("R2 LP N1", 60, -22, LEFT),
           ("R10 BP Z", 56, -16, LEFT), ("R3 Z P", 44, -16, LEFT), ("R2 P 0", 18, -8, DOWN),
           ("R8 HP N2", 41, 1, RIGHT), ("C1 N2 BP", 57, -10, RIGHT), ("R3 BP N3", 67, 0, RIGHT),
           ("C2 N3 LP", 83, -10, RIGHT), ("R7 LP N5", 93, 0, RIGHT), ("R10 N5 LPI", 108, -10, RIGHT),
           ("R9 HP N4", 40, 6, DOWN), ("R2 LP N4", 88, 6, DOWN), ("R5 S N4", 104, 20, LEFT),
           ("R6 N4 OUT", 64, 36, RIGHT), ("R11 S LP", 100, 16, UP), ("R12 S LPI", 118, 14, UP),
           (0, 30, 2), (1, 56, 0), (2, 82, 0), (3, 108, 0), (4, 64, 26)],
}


def placed(name, parts, amplifiers, where):
    """The drawing of a stage placed by hand (PLACED), its parts written in
    the netlist's order so that a name drawn twice keeps its order."""
    d = Drawing(name)
    at = {}
    for item in where:
        at[item[0]] = item[1:]
    missing = [t for t in parts if t not in at] + [k for k in range(len(amplifiers)) if k not in at]
    if missing or len(at) != len(parts) + len(amplifiers):
        raise KeyError("%s: placed parts differ from its netlist: %s" % (name, missing))
    for text in parts:
        x, y, way = at[text]
        d.two_pin(text, x, y, way)
    for k, (_, plus, minus, out) in enumerate(amplifiers):
        x, y = at[k]
        d.amplifier(plus, minus, out, x, y, plus != "0")
    right = max(p[0] for p in list(d.kept) + list(d.pin_at)) + 4
    d.route(0, right, sorted(d.pins, key=lambda n: len(d.pins[n])))
    d.labels.append(("In", 0, 0))
    d.labels.append(("Out", right, 0))
    return d


def lay_out(name, parts, amplifiers, tries=int(os.environ.get("TW_TEMPLATE_TRIES", "40"))):
    """The cheapest drawing found: the plain one, then drawings with other
    choices (seeded, so the output is the same on every run)."""
    if name in PLACED:
        return placed(name, parts, amplifiers, PLACED[name])
    best = None
    rng = random.Random(name)
    started = time.time()
    for attempt in range(tries):
        if time.time() - started > float(os.environ.get("TW_TEMPLATE_SECONDS", "120")):
            break
        try:
            d = place(name, parts, amplifiers, None if attempt == 0 else rng)
        except (Unroutable, KeyError):
            continue
        if best is None or cost(d) < cost(best):
            best = d
    if best is None:
        print("no drawing found for " + name, file=sys.stderr)
    return best


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "data/library/source/Filter.templates")
    out = ["; The filter designer's stage templates, written by scripts/filter_templates.py;",
           "; the build makes FILTER.BIN of them. PART kind name x y orientation, WIRE x1 y1 x2 y2,",
           "; LABEL text x y (grid units)."]
    kept = {}
    if os.path.exists(target):
        current = None
        for line in open(target):
            line = line.rstrip("\n")
            if line.startswith("TEMPLATE "):
                current = line.split()[1]
                kept[current] = []
            if current and line.strip() and not line.startswith(";"):
                kept[current].append(line)
    # Templates of one circuit share its drawing; the circuits are drawn in
    # parallel.
    circuits = {}
    only = os.environ.get("TW_TEMPLATES", "").split()
    for name, parts, amplifiers in TEMPLATES:
        if not only or name in only:
            circuits.setdefault((tuple(parts), tuple(amplifiers)), name)
    with multiprocessing.Pool(int(os.environ.get("TW_TEMPLATE_JOBS", "2"))) as pool:
        drawn = pool.starmap(lay_out, [(name, list(parts), list(amplifiers)) for (parts, amplifiers), name in
                                       circuits.items()])
    drawings = dict(zip(circuits.keys(), drawn))
    for name, parts, amplifiers in TEMPLATES:
        d = drawings.get((tuple(parts), tuple(amplifiers)))
        if d is None:
            # No drawing found: the one the file has stays.
            if name in kept:
                out.append("")
                out.extend(kept[name])
            continue
        out.append("")
        out.append("TEMPLATE " + name)
        out.extend(d.lines()[1:])
    with open(target + ".tmp", "w") as f:
        f.write("\n".join(out) + "\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
