// N-port parts: a Touchstone file placed in a circuit. The set-up reads the
// file, converts it to Y parameters and stands for element Yjk by a
// frequency-table current source across port j controlled by the voltage
// across port k; its table in dB and degrees is interpolated ten times
// between the file's frequencies, linearly in the complex values, so that the
// simulator's own interpolation of dB and degrees follows the network. The
// netlist translation writes the same sources as text.
#pragma once

#include <string>
#include <vector>

#include "compiler/devicekind.h"
#include "compiler/nport_record.h"
#include "expr/nport.h"
#include "models/touchstone.h"

class CCTDoc;
struct SchematicObject;
namespace compiler {
class SetupContext;
}

const DeviceKindOf<NPortRecord>& NPortDeviceKind();

// Component type 136: 0, or 15055 after the message (naming the part).
int SetupNPortPart(compiler::SetupContext& context, SchematicObject* part);

// The part's file (FILE attribute, defines substituted, found beside the
// circuit or along the library path) read and converted to Y parameters
// into *y. 0, or 15055 after a message naming the part.
int ReadNPortPart(CCTDoc* document, SchematicObject* part, models::TouchstoneData& data,
                  std::vector<expr::NPortPoint>* y);

// The frequency table of element `element` (row-major index) of the Y
// points: rows of (Hz, dB, degrees), 10 P - 7 of them for P points, the
// first and last rows repeated.
std::vector<double> BuildNPortTable(const std::vector<expr::NPortPoint>& y, size_t element);

// The netlist text of an N-port part, with port i's node names at
// nodeNames[2i] and [2i + 1]: for every element a "G_Y..." frequency-table
// source line with its table rows appended to *lines, and for every
// element a 1 GOhm "R_Y..." resistor across its controlling port appended to
// *resistors. Element names are "Y<i><j>" with i, j from 0; above ten ports
// they read "Y<i>_<j>" so that no two are alike.
void WriteNPortElements(const std::vector<expr::NPortPoint>& y, int portCount,
                        const std::vector<std::string>& nodeNames, const std::string& partName, std::string* lines,
                        std::string* resistors);
