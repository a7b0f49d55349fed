#!/usr/bin/env python3
"""Writes the readable source of the filter designer's stage templates.

Each stage circuit is given here as a netlist: parts with the nodes of their
pins, in the order the stage equations of the designer assume (R1 ... R8,
C1 ... C4, L1 and L2 of a stage). This script lays each netlist out as a small
drawing, left to right: each amplifier after the parts that feed its inputs,
a part to ground upright under its node with the ground symbol at its foot,
the other parts lying in the row, every column as wide as its part's name and
value texts. Neighbouring pins of one node are joined by a wire in the row;
a node whose pins lie apart has a horizontal bus above the row with one
vertical wire down to each run of its pins, the shorter buses nearer the row.
A schematic connects
only at wire ends and pins, so the wires that cross one another stay apart.
The In node's bus starts at the drawing's left edge, where the "In" label
sits; the Out node's bus ends at its right edge under the "Out" label, so the
next stage's In lands there. Opamp supply pins get the labels "VP" and "VM".
The drawings keep the netlists: tests/filter/circuit/template_netlists.txt
holds them, and a test compares the shipped file with it.

    scripts/filter_templates.py [output]   (default data/library/source/Filter.templates)

The build turns the output into FILTER.BIN (filter/tools/make_filter.cpp).
"""

import os
import sys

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


class Drawing:
    def __init__(self, name):
        self.name = name
        self.parts = []  # (kind, name, x, y, orientation)
        self.wires = []
        self.labels = []
        self.taps = {}  # node -> [(x, y) of the point its bus must reach]

    def tap(self, node, x, y):
        if node == "0":
            self.parts.append((GROUND, "", x, y, 0))
        else:
            self.taps.setdefault(node, []).append((x, y))

    def lines(self):
        out = ["TEMPLATE " + self.name]
        for kind, name, x, y, orientation in self.parts:
            out.append("PART %d %s %d %d %d" % (kind, name or "G", x, y, orientation))
        for w in self.wires:
            out.append("WIRE %d %d %d %d" % w)
        for text, x, y in self.labels:
            out.append("LABEL %s %d %d" % (text, x, y))
        return out


# Room the texts of a part take beside it: a part's name and value stand
# right of its first pin (above a horizontal part's body, right of a vertical
# one's) and run up to this far from it.
TEXT_REACH = 9


def lay_out(name, parts, amplifiers):
    """Left to right in the order of the netlist, each amplifier after the
    parts that feed its inputs. A part to ground stands upright under its
    node with the ground symbol at its foot; every other part lies in the
    row. Each column is as wide as its part and its texts, so no text reaches
    the next part or a ground symbol."""
    d = Drawing(name)
    x = 4
    pending = list(parts)
    order = []
    for amplifier in amplifiers:
        inputs = {amplifier[1], amplifier[2]} - {"0"}
        feeding = [text for text in pending if not text.startswith("=") and set(text.split()[1:]) & inputs]
        if feeding:
            last = pending.index(feeding[-1])
            order.extend(pending[:last + 1])
            pending = pending[last + 1:]
        order.append(amplifier)
    order.extend(pending)
    # What lies along the row, left to right: the pins on it and the bodies
    # between them. Neighbouring pins of one node with no body between them
    # are joined by a wire in the row, so a node needs a bus above only when
    # its pins lie apart.
    row = []
    for item in order:
        if isinstance(item, tuple):
            _, plus, minus, out = item
            row.append((minus, x))
            row.append(None)
            x += 4  # room for the input stubs on the left
            pins = [(x + px, py) for px, py in PINS[OPAMP]]
            d.parts.append((OPAMP, "X1", x, 0, 0))
            # The inputs leave to the left on stubs, so their wires do not run
            # over each other's pin; a grounded plus input takes its ground
            # at the stub's end.
            (plx, ply), (mix, miy) = pins[0], pins[1]
            d.wires.append((plx, ply, plx - 2, ply))
            d.wires.append((mix, miy, mix - 4, miy))
            d.tap(plus, plx - 2, ply)
            d.tap(minus, mix - 4, miy)
            ox, oy = pins[3]
            d.wires.append((ox, oy, ox + 2, oy))
            d.tap(out, ox + 2, oy)
            d.labels.append(("VM", pins[2][0], pins[2][1]))
            # VP on a short wire up from its pin: a name stands right of and
            # below its point, where the amplifier would be.
            vx, vy = pins[4]
            d.wires.append((vx, vy, vx, vy - 2))
            d.labels.append(("VP", vx, vy - 2))
            x += 6 + 8
            continue
        text = item
        if text.startswith("="):  # a plain connection between two nodes
            a, b = text[1:].split()
            d.tap(a, x, 0)
            d.tap(b, x + 4, 0)
            row.extend([(a, x), None, (b, x + 4)])
            d.wires.append((x, 0, x + 4, 0))
            x += 10
            continue
        part, a, b = text.split()
        kind = KIND[part[0]]
        length = PINS[kind][1][0]
        if "0" in (a, b) and a != b:
            # Upright, its node at the top pin and the ground at the foot.
            top = b if a == "0" else a
            if a == "0":
                # Turned the other way: pin 1 at the foot.
                d.parts.append((kind, part, x, length, 3))
            else:
                d.parts.append((kind, part, x, 0, 1))
            d.tap(top, x, 0)
            row.append((top, x))
            d.parts.append((GROUND, "", x, length, 0))
            x += TEXT_REACH + 2
            continue
        d.parts.append((kind, part, x, 0, 0))
        d.tap(a, x, 0)
        d.tap(b, x + length, 0)
        row.extend([(a, x), None, (b, x + length)])
        x += max(length, TEXT_REACH) + 3
    for here, there in zip(row, row[1:]):
        if here and there and here[0] == there[0] and here[0] != "0":
            d.wires.append((here[1], 0, there[1], 0))
            # The bus need only reach the first pin of such a run.
            d.taps[here[0]].remove((there[1], 0))
    for node in [n for n in d.taps if n not in ("IN", "OUT") and len(d.taps[n]) == 1]:
        del d.taps[node]
    left, right = 0, x
    # Buses above the row: In's first, reaching the left edge; then the
    # others from the shortest up, so that a bus nested in a longer one's
    # span runs below it and the taps of the two do not cross. Out reaches
    # the right edge.
    def span(node):
        xs = [px for px, _ in d.taps[node]] + ([right] if node == "OUT" else [])
        return max(xs) - min(xs)
    nodes = sorted(d.taps, key=lambda n: (n != "IN", span(n), n))
    for k, node in enumerate(nodes):
        row = -6 - 2 * k
        points = sorted(set(px for px, _ in d.taps[node]))
        for px, py in d.taps[node]:
            d.wires.append((px, py, px, row))
        if node == "IN":
            points = [left] + points
            d.labels.append(("In", left, row))
        if node == "OUT":
            # Out comes down to the In row, so that chained stages stay level.
            points = points + [right]
            d.wires.append((right, row, right, -6))
            d.labels.append(("Out", right, -6))
        for a, b in zip(points, points[1:]):
            d.wires.append((a, row, b, row))
    return d


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "data/library/source/Filter.templates")
    out = ["; The filter designer's stage templates, written by scripts/filter_templates.py;",
           "; the build makes FILTER.BIN of them. PART kind name x y orientation, WIRE x1 y1 x2 y2,",
           "; LABEL text x y (grid units)."]
    for name, parts, amplifiers in TEMPLATES:
        out.append("")
        out.extend(lay_out(name, parts, amplifiers).lines())
    with open(target + ".tmp", "w") as f:
        f.write("\n".join(out) + "\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
