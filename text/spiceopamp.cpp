// The OPAMP part has no counterpart in outside simulators: each opamp model a
// translated circuit uses becomes one five-pin subcircuit (NC+ NC- VEE VO
// VCC) built from ordinary elements whose values come from the model's
// parameters. Level 1 is one transconductance stage, level 2 three stages
// carrying the two poles (and, where the dialect has tables, slew-rate
// limiting), level 3 the transistor-input macromodel with the values the
// simulator itself uses.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "compiler/opampsetup.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "core/chars.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "text/spicenetlist.h"

namespace text {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The format must hold exactly one conversion for a double. A result beyond 127 characters is cut.
std::string op_Format(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A name the opamp type lacks, or a record without values, reads as 0.
double op_Value(const ModelRecord* record, const char* name) {
    const int index = FindModelParamIndex(kModelOpamp, name);
    if (!record || !record->Values || index < 0) return 0;
    return record->Values[index];
}

// The temperature parameters the model sets, for the macro's own models.
std::string op_TemperatureText(const ModelRecord* record) {
    // Each setting brings its own leading blank, so the text can follow another parameter
    // directly, as in "BF=100 T_ABS=50", and is empty when nothing is set.
    std::string out;
    for (const char* name : {"T_MEASURED", "T_ABS", "T_REL_GLOBAL", "T_REL_LOCAL"}) {
        const int index = FindModelParamIndex(kModelOpamp, name);
        if (!record || !record->Values || index < 0 || IsUnsetValue(record->Values[index])) continue;
        out += " " + std::string(name) + op_Format("=%g", record->Values[index]);
    }
    return out;
}

void op_Level1(const ModelRecord* m, std::string& out) {
    const double a = op_Value(m, "A");
    const double rout = op_Value(m, "ROUTDC") + op_Value(m, "ROUTAC");
    // In levels 1 and 2 no other element touches the supply pins, so these resistors tie pins 5
    // and 3 to ground.
    out += "RSUPPLUS 5 0 1\n";
    out += "RSUPMIN  3 0 1\n";
    out += op_Format("ROUT 4 0 %g\n", rout);
    // The current a/rout into rout gives an unloaded gain of a.
    out += op_Format("GOUT 0 4 1 2 %g\n", a / rout);
    out += "RIN 1 2 1G\n";
}

void op_Level2(const ModelRecord* m, SpiceDialect dialect, std::string& out) {
    const double a = op_Value(m, "A");
    const double rout = op_Value(m, "ROUTDC") + op_Value(m, "ROUTAC");
    const double gbw = op_Value(m, "GBW");
    const double pm = op_Value(m, "PM");
    const double fp1 = gbw / a;
    // PM is in degrees. At GBW the first pole has used atan(a) of the phase, and the second pole
    // must supply what is left of 180 degrees after the margin. With a large gain and PM=60 that
    // is about 30 degrees, so fp2 is about 1.73 times GBW.
    const double fp2 = gbw / std::tan(kPi - std::atan(a) - pm * kPi / 180);
    const double cp1 = 1 / (2 * kPi * fp1 * rout);
    const double cp2 = 1 / (2 * kPi * fp2 * rout);
    // Each of the three stages has a gain of gm * rout, the cube root of a, so together they give
    // a.
    const double gm = std::cbrt(a) / rout;
    const double a23 = std::pow(a, 2.0 / 3.0);
    // The slew rate is set by the current that charges C1, and the two later stages multiply the
    // ramp by a^(2/3). For a=1e6 that factor is 10000, so 1e6 V/s at the output needs only 100 V/s
    // on node 6.
    const double ip = cp1 * op_Value(m, "SRP") / a23;
    const double in = cp1 * op_Value(m, "SRN") / a23;
    out += "RSUPPLUS 5 0 1\n";
    out += "RSUPMIN  3 0 1\n";
    out += op_Format("C1 6 0 %g\n", cp1);
    out += op_Format("R1 6 0 %g\n", rout);
    if (dialect == kSpiceDialect2G) {
        out += op_Format("G1 0 6 1 2 %g\n", gm);
    } else {
        char text[256];
        // The corner voltages are the limits divided by gm, so the slope between them stays gm and
        // the small-signal gain equals that of the linear source.
        std::snprintf(text, sizeof text, "G1 0 6 TABLE {V(1,2)} = (-%g,-%g) (%g,%g)\n", in / gm, in, ip / gm, ip);
        out += text;
    }
    out += op_Format("C2 7 0 %g\n", cp2);
    out += op_Format("R2 7 0 %g\n", rout);
    out += op_Format("G2 0 7 6 0 %g\n", gm);
    out += op_Format("ROUT 4 0 %g\n", rout);
    out += op_Format("GOUT 0 4 7 0 %g\n", gm);
    out += "RIN 1 2 1G\n";
}

// The macromodel of the simulator's own level 3 set-up at 27 degrees.
int op_Level3(CCirDoc* document, const ModelRecord& m, std::string& out) {
    const CircuitOptions* options = GetCircuitOptions(document);
    OpampElementValues values;
    // A nonzero id returns before anything is appended to `out`.
    if (int id = OpampValues().Compute(m, 27.0, options ? options->settings.gmin : 1e-12, &values)) return id;
    const double* v = values.v;
    const int type = static_cast<int>(std::trunc(op_Value(&m, "TYPE")));
    const std::string temperature = op_TemperatureText(&m);
    auto line = [&](const char* format, double value) { out += op_Format(format, value); };
    // The node order gives the direction of the tail current: out of node 10 for NPN, into it for
    // the other types, which therefore take the magnitude.
    if (type == 1)
        line("IEE 10 3 %g\n", v[kOpIee]);
    else if (type == 2)
        line("IEE 5 10 %g\n", std::fabs(v[kOpIee]));
    else
        line("ISS 5 10 %g\n", std::fabs(v[kOpIee]));
    // VS1 and VS2 are zero-volt sources that measure current: VS1 that of R2 for F1, VS2 the
    // output current for H1.
    out += "VS1 11 0 0\n";
    line("VC 5 16 %g\n", v[kOpVc]);
    line("VE 17 3 %g\n", v[kOpVe]);
    line("VLP 19 0 %g\n", std::fabs(v[kOpVlim1]));
    line("VLN 0 20 %g\n", std::fabs(v[kOpVlim2]));
    out += "VS2 13 15 0\n";
    char poly[256];
    // The 0 is the constant term, and the five gains follow the order of the sources named before
    // it. Changing one order without the other would swap the clamp and limit feedback.
    std::snprintf(poly, sizeof poly, "F1 13 14 POLY(5) VS1 VC VE VLP VLN 0 %g %g %g %g %g\n", v[kOpGb1], v[kOpGb2],
                  v[kOpGb3], v[kOpGb3], v[kOpGb2]);
    out += poly;
    // Holds node 14 midway between the supplies: 12 V and 0 V give 6 V.
    out += type == 1 ? "E1 14 0 POLY(2) 5 0 3 0   0 0.5 0.5\n" : "E1 14 0 POLY(2) 3 0 5 0   0 0.5 0.5\n";
    // Turns output current into a voltage, 25 mA into 25 V. Beyond VLP or VLN, D1 or D2 conducts,
    // and that current acts back on the output through F1.
    out += "H1 18 0 VS2 1000\n";
    line("GCM 0 12 10 0   %g\n", v[kOpGcm]);
    line("GA 12 0 6 7   %g\n", v[kOpGa]);
    line("C1 6 7 %g\n", v[kOpC1]);
    line("CE 10 14 %g\n", v[kOpCe]);
    line("C2 12 13 %g\n", v[kOpC2]);
    line(type == 1 ? "RC1 5 6 %g\n" : "RC1 3 6 %g\n", v[kOpRc1]);
    line(type == 1 ? "RC2 5 7 %g\n" : "RC2 3 7 %g\n", v[kOpRc2]);
    line("RE1 8 10 %g\n", v[kOpRe1]);
    line("RE2 9 10 %g\n", v[kOpRe2]);
    line("RE 10 14 %g\n", v[kOpRee]);
    line(type == 1 ? "RP 5 3 %g\n" : "RP 3 5 %g\n", v[kOpRp]);
    line("R2 12 11 %g\n", v[kOpR2]);
    line("RO2 13 14 %g\n", v[kOpRo2]);
    line("ROUTAC 15 4 %g\n", v[kOpRo1]);
    // D3 and D4 clamp the output near the supplies, offset by VC and VE.
    out += "D5 3 5 D\nD3 4 16 D\nD4 17 4 D\nD1 18 19 D\nD2 20 18 D\n";
    out += type == 3 ? "J1 6 2 8 J1\nJ2 7 1 9 J2\n" : "Q1 6 2 8 QINN\nQ2 7 1 9 QINP\n";
    out += "*\n.MODEL D D (" + temperature + ")\n";
    char text[256];
    if (type == 3) {
        // Half the offset current is added to one input and taken from the other, then each is
        // halved for IS. IBIAS=100p and IOFF=20p give 55p for J1 and 45p for J2.
        const double ibias = op_Value(&m, "IBIAS"), ioff = op_Value(&m, "IOFF");
        // The input JFETs' threshold sits at the N-channel default (-2 V) moved by the offset.
        std::snprintf(text, sizeof text, ".MODEL J1 PJF (BETA=%g IS=%g%s)\n", v[kOpBeta1], (ibias + ioff / 2) / 2,
                      temperature.c_str());
        out += text;
        std::snprintf(text, sizeof text, ".MODEL J2 PJF (BETA=%g IS=%g VTO=%g%s)\n", v[kOpBeta2],
                      (ibias - ioff / 2) / 2, -2 + op_Value(&m, "VOFF"), temperature.c_str());
        out += text;
    } else {
        const char* kind = type == 1 ? "NPN" : "PNP";
        std::snprintf(text, sizeof text, ".MODEL QINN %s (BF=%g%s)\n", kind, v[kOpBeta1], temperature.c_str());
        out += text;
        std::snprintf(text, sizeof text, ".MODEL QINP %s (BF=%g IS=%g%s)\n", kind, v[kOpBeta2], v[kOpQ2Is],
                      temperature.c_str());
        out += text;
    }
    return 0;
}

}  // namespace

int WriteOpampMacro(CCirDoc* document, SchematicObject* part, int section, NetlistLineList& lines,
                    std::set<std::string>& written) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models || !part) return kResultShown;
    const char* modelText = GetAttributeText(part, kAttrModel);
    const int row = FindPartModelByName(models, kModelOpamp, part->level, modelText ? modelText : "");
    if (row < 0) return kResultShown;
    const ModelStatement* statement = models->ModelStatements.At(row);
    const std::string name = statement && statement->Name ? statement->Name : (modelText ? modelText : "");
    // A later opamp of the same model calls the macro already written.
    std::string key = name;
    // The key ignores case, so "lm741" and "LM741" share one macro, while .SUBCKT keeps the
    // statement's spelling.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!written.insert(key).second) return 0;
    ModelRecord* record = FindModel(models, row);
    if (!record || !record->Values) return kResultShown;
    std::string body;
    const int level = static_cast<int>(std::trunc(op_Value(record, "LEVEL")));
    const SpiceDialect dialect = SpiceTranslation().dialect;
    if (level == 1) {
        op_Level1(record, body);
    } else if (level == 2) {
        op_Level2(record, dialect, body);
    } else if (level == 3) {
        if (int rc = op_Level3(document, *record, body)) return rc;
    }
    AddNetlistLine(lines, section, "* OPAMP\n").sortable = false;
    AddNetlistLine(lines, section, "* PINS:  1=NC+ 2=NC- 3=VEE 4=VO 5=VCC\n").sortable = false;
    AddNetlistLine(lines, section, ".SUBCKT " + name + " 1 2 3 4 5\n").sortable = false;
    // One entry per element line, so the sort orders each macro's elements by name.
    size_t start = 0;
    // Every line a builder appends must end in a line feed. Without one, `end` would be npos, `end
    // + 1` would wrap to 0 and the loop would start over.
    while (start < body.size()) {
        const size_t end = body.find('\n', start);
        const std::string one = body.substr(start, end - start + 1);
        // The reference is valid only until the next AddNetlistLine, which may move the vector's
        // entries.
        NetlistLine& entry = AddNetlistLine(lines, section, one);
        // The models and their separator keep their place after the elements.
        if (one[0] == '*' || one[0] == '.') entry.sortable = false;
        start = end + 1;
    }
    AddNetlistLine(lines, section, ".ENDS " + name + "\n").sortable = false;
    AddNetlistLine(lines, section, "*\n").sortable = false;
    return 0;
}

}  // namespace text
