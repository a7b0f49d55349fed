// The small-signal AC loads of the device kinds built here: diodes, bipolar
// transistors, JFETs, GaAsFETs, the linear and
// polynomial dependent sources, OPAMP stages and ideal transmission lines.
// Each reads what the kind's own load stored at the final small-signal load
// of the bias point; none reads the circuit's voltages. Start-up installs them
// beside the kinds' DC loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/acload.h"
#include "expr/complex.h"

// The small-signal currents into the terminals of a multi-terminal device,
// gathered from the branch currents its result pass forms. A terminal stands
// for its outer node and the inner node behind its series resistance
// together: the series branch lies within it, and by the balance of the
// inner node the other branches there carry the terminal's current, whether
// the resistance is there or not. Terminals are told apart by their roles,
// not their node numbers, so that tied terminals keep their own currents.
template <size_t N>
struct AcPinCurrents {
    ComplexNumber pin[N]{};
    // A branch current leaving the device's terminal `from` and entering
    // its terminal `to`.
    void Branch(size_t from, size_t to, const ComplexNumber& current) {
        if (from == to) return;
        pin[from].Add(current);
        pin[to].Subtract(current);
    }
};

AcKindLoads& DiodeAcLoads();
AcKindLoads& BipolarAcLoads();
AcKindLoads& JfetAcLoads();
AcKindLoads& GaasfetAcLoads();
AcKindLoads& LinearDependentAcLoads();
AcKindLoads& PolySourceAcLoads();
AcKindLoads& OpampAcLoads();
AcKindLoads& IdealLineAcLoads();

// ---- admittance blocks ---------------------------------------------------------------------------
// A kind whose load stamps a matrix among its nodes fills a block of them by
// role and stamps it through an order list; its result pass reads the same
// block for the terminal currents, so that both agree stamp for stamp.

// One stamp: its row and column roles and whether it is the imaginary part.
struct AcEntry {
    uint8_t row, col;
    bool imag;
};

// Admittances among `Nodes` roles; entries outside the order list stay 0.
template <size_t Nodes>
struct AcBlock {
    double re[Nodes][Nodes]{};
    double im[Nodes][Nodes]{};
};

// Stamps the entries of `order`, in that order, at the roles' nodes.
template <size_t Nodes, size_t N>
void StampAcBlock(AcStamps& ac, const int32_t (&nodes)[Nodes], const AcBlock<Nodes>& y, const AcEntry (&order)[N]) {
    for (const AcEntry& e : order) {
        if (e.imag)
            ac.Imag(nodes[e.row], nodes[e.col], y.im[e.row][e.col]);
        else
            ac.Real(nodes[e.row], nodes[e.col], y.re[e.row][e.col]);
    }
}

// Adds the currents the block's first `Pins` rows send into the device from
// the solution: for inner nodes behind the terminals' series resistances, by
// their balance, the currents into the terminals.
template <size_t Nodes, size_t Pins>
void AddAcRowCurrents(const AcStamps& ac, const int32_t (&nodes)[Nodes], const AcBlock<Nodes>& y,
                      ComplexNumber (&pins)[Pins]) {
    static_assert(Pins <= Nodes);
    for (size_t i = 0; i < Pins; ++i)
        for (size_t j = 0; j < Nodes; ++j) {
            const ComplexNumber v = ac.V(nodes[j]);
            pins[i].Add(ComplexNumber{y.re[i][j] * v.re - y.im[i][j] * v.im, y.re[i][j] * v.im + y.im[i][j] * v.re});
        }
}
