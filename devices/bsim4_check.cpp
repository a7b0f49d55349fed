// The BSIM4 parameter check: an instance's parameters at its size and
// temperature and its model's values against the published model's limits.
// Every finding of one instance is gathered and shown once; fatal findings
// stop the run, some warnings replace the value they name.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "compiler/mosfet_record.h"
#include "compiler/scanner.h"
#include "core/memory.h"
#include "document/ctdoc.h"
#include "core/report_port.h"
#include "core/result.h"
#include "devices/bsim4.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// Tests the values a BSIM4 instance will run with and turns what is out of range into one report.
// Each test appends a finished line to a b4c_Findings; b4c_Show joins the lines, drops warnings
// the caller's told set already holds, and returns kResultShown when a finding is fatal, otherwise
// 0. The full check needs a filled size block and may write to it and to the model's values, so
// code that runs after it can read different numbers. The oxide check reads model values alone and
// changes none, so it can run before a size block exists.
class b4c_Findings {
public:
    // Appends the message, with the value in place of its %g.
    void Add(bool fatal, const char* format, double value = 0) {
        // A line longer than 255 characters is cut, not overrun. The value is passed even when the
        // format has no %g, since printf ignores surplus arguments.
        char line[256];
        std::snprintf(line, sizeof line, format, value);
        entries.push_back({fatal, line});
        // The parameter hides the member of the same name, hence this->. Once set, the flag stays
        // set, so a later warning cannot clear it.
        this->fatal = this->fatal || fatal;
    }
    struct Entry {
        bool fatal;
        std::string text;
    };
    std::vector<Entry> entries;
    bool fatal = false;
};

// Shows the findings of one instance at once: nothing when there are none.
// A warning already told for the instance's model statement is left out (a
// ring of a hundred equal stages would say it a hundred times); a fatal
// finding is always shown.
int b4c_Show(const MosfetRecord& r, const b4c_Findings& f, std::set<std::pair<const void*, std::string>>* told) {
    // Follows the Template links up to the record that has none, so that models derived from one
    // statement share a single key in the told set.
    const ModelRecord* statement = r.model;
    while (statement->Template) statement = statement->Template;
    std::string text;
    for (const b4c_Findings::Entry& entry : f.entries) {
        // The order of the tests matters: a fatal entry stops at the first and never enters the
        // set. insert reports false for a pair already there, which skips the warning. The key
        // includes the printed value, so "Noff = 5" and "Noff = 6" from one statement are both
        // shown. With a null set nothing is skipped.
        if (!entry.fatal && told && !told->insert({statement, entry.text}).second) continue;
        text += entry.text;
    }
    // Reached with no text when there were no findings or when each was a warning told before; no
    // message is sent then.
    if (text.empty()) return f.fatal ? kResultShown : 0;
    const SchematicObject* part = r.part;
    std::string name = "?";
    if (part) {
        // Checked during its circuit's run: named in the run's circuit.
        char* text = GetQualifiedPartName(CurrentCircuitDocument(), part);
        // The name is copied into the string before the buffer it came from is released.
        if (text) name = text;
        FreeString(&text);
    }
    const ModelRecord& model = *r.model;
    // One fatal finding makes the whole report an error, including any warnings listed in it.
    Reporter().Report(
        MessageRequest()
            .Format("%s(s) detected during BSIM4.2.1 parameter checking for %s in model %s\n\n%s")
            .Args(f.fatal ? "Fatal error" : "Warning", name, model.QualifiedName ? model.QualifiedName : "", text)
            .Component(part)
            .Class(f.fatal ? 'E' : 'W'));
    return f.fatal ? kResultShown : 0;
}

}  // namespace

// Runs every test even after a fatal one, so the user sees all the problems in one report.
// Replacements go to two places: those made through at() change the model's values and reach
// whatever else reads that model, while those made through p or w stay in this size block.
int Bsim4CheckModel(MosfetRecord& r, Bsim4SizeBlock& w, std::set<std::pair<const void*, std::string>>* told) {
    ModelRecord& model = *r.model;
    double* mv = model.Values;
    // Returns a reference, so assigning to at(...) changes the model itself.
    const auto at = [&](const char* name) -> double& { return mv[Bsim4Index(name)]; };
    auto& p = w.p;
    const Bsim4Block& b = *r.bsim4;
    b4c_Findings f;
    constexpr bool F = true, W = false;

    const char* version = ModelSlotText(&at("VERSION"));
    ModelRecord* statement = &model;
    while (statement->Template) statement = statement->Template;
    // The mark sits in the topmost statement's values, so the version message appears once for all
    // models derived from it, even when told is null. The comparison is of exact text: "4.2.1"
    // passes, while "4.2" or no text gives the warning.
    double& versionTold = statement->Values[kBsim4SlotVersionTold];
    if ((!version || std::string(version) != "4.2.1") && versionTold == 0) {
        versionTold = 1.0;
        f.Add(W,
              "Warning...this model is BSIM4.2.1.\nYou specified a different version number.\nWe are proceeding on the "
              "assumption that this was mere carelessness on your part.\n");
    }
    if ((b.rgateMod == 2 || b.rgateMod == 3) && (b.trnqsMod == 1 || b.acnqsMod == 1))
        f.Add(W, "Warning: You've selected both Rg and charge deficit NQS; select one only.\n");
    if (at("TOXE") <= 0) f.Add(F, "Fatal: Toxe = %g is not positive.\n", at("TOXE"));
    if (at("TOXP") <= 0) f.Add(F, "Fatal: Toxp = %g is not positive.\n", at("TOXP"));
    if (at("TOXM") <= 0) f.Add(F, "Fatal: Toxm = %g is not positive.\n", at("TOXM"));
    if (at("TOXREF") <= 0) f.Add(F, "Fatal: Toxref = %g is not positive.\n", at("TOXREF"));
    // Equality passes: with Leff = 1e-7, Lpe0 = -1e-7 makes 1 + Lpe0/Leff exactly zero, and only a
    // lower value makes it negative.
    if (p[kB4Lpe0] < -w.leff) f.Add(F, "Fatal: Lpe0 = %g is less than -Leff.\n", p[kB4Lpe0]);
    if (p[kB4Lpeb] < -w.leff) f.Add(F, "Fatal: Lpeb = %g is less than -Leff.\n", p[kB4Lpeb]);
    if (p[kB4Phin] < -0.4) f.Add(F, "Fatal: Phin = %g is less than -0.4.\n", p[kB4Phin]);
    if (p[kB4Ndep] <= 0) f.Add(F, "Fatal: Ndep = %g is not positive.\n", p[kB4Ndep]);
    if (p[kB4Nsub] <= 0) f.Add(F, "Fatal: Nsub = %g is not positive.\n", p[kB4Nsub]);
    if (p[kB4Ngate] < 0) f.Add(F, "Fatal: Ngate = %g Ngate is not positive.\n", p[kB4Ngate]);
    if (p[kB4Ngate] > 1e35) f.Add(F, "Fatal: Ngate = %g Ngate is too high", p[kB4Ngate]);
    if (p[kB4Xj] <= 0) f.Add(F, "Fatal: Xj = %g is not positive.\n", p[kB4Xj]);
    if (p[kB4Dvt1] < 0) f.Add(F, "Fatal: Dvt1 = %g is negative.\n", p[kB4Dvt1]);
    if (p[kB4Dvt1w] < 0) f.Add(F, "Fatal: Dvt1w = %g is negative.\n", p[kB4Dvt1w]);
    // Catches only a sum of exactly zero. Sums that are merely close to zero are left to the
    // PARAMCHK tests below.
    if (p[kB4W0] == -w.weff) f.Add(F, "Fatal: (W0 + Weff) = 0 causing divided-by-zero.\n");
    if (p[kB4Dsub] < 0) f.Add(F, "Fatal: Dsub = %g is negative.\n", p[kB4Dsub]);
    if (p[kB4B1] == -w.weff) f.Add(F, "Fatal: (B1 + Weff) = 0 causing divided-by-zero.\n");
    // Mobility and saturation velocity are tested as adjusted to temperature, so a model whose
    // nominal values are positive can still fail at an extreme temperature.
    if (w.u0temp <= 0) f.Add(F, "Fatal: u0 at current temperature = %g is not positive.\n", w.u0temp);
    if (p[kB4Delta] < 0) f.Add(F, "Fatal: Delta = %g is less than zero.\n", p[kB4Delta]);
    if (w.vsattemp <= 0) f.Add(F, "Fatal: Vsat at current temperature = %g is not positive.\n", w.vsattemp);
    if (p[kB4Pclm] <= 0) f.Add(F, "Fatal: Pclm = %g is not positive.\n", p[kB4Pclm]);
    if (p[kB4Drout] < 0) f.Add(F, "Fatal: Drout = %g is negative.\n", p[kB4Drout]);
    if (p[kB4Pscbe2] <= 0) f.Add(W, "Warning: Pscbe2 = %g is not positive.\n", p[kB4Pscbe2]);
    if (b.nf.value < 1) f.Add(F, "Fatal: Number of finger = %g is smaller than one.\n", b.nf.value);
    // Equality fails too: L = 1e-7 with XL = 0 and XGL = 1e-7 would leave a length of zero.
    if (r.L.value + at("XL") <= at("XGL")) f.Add(F, "Fatal: The parameter xgl must be smaller than Ldrawn+XL.\n");
    // Must come before the reset below, which would otherwise hide the fatal case. A value of 0.5
    // gives both findings, a value of 3 only the warning.
    if (at("NGCON") < 1) f.Add(F, "Fatal: The parameter ngcon cannot be smaller than one.\n");
    if (at("NGCON") != 1 && at("NGCON") != 2) {
        // Written to the model, so a later instance that uses the same values finds 1 and raises
        // no warning.
        at("NGCON") = 1.0;
        f.Add(W, "Warning: Ngcon must be equal to one or two; reset to 1.0.\n");
    }
    // From here to the PARAMCHK block the warnings only inform; the value they name is kept.
    if (at("GBMIN") < 1e-20) f.Add(W, "Warning: Gbmin = %g is too small.\n", at("GBMIN"));
    if (p[kB4Noff] < 0.1) f.Add(W, "Warning: Noff = %g is too small.\n", p[kB4Noff]);
    if (p[kB4Noff] > 4) f.Add(W, "Warning: Noff = %g is too large.\n", p[kB4Noff]);
    if (p[kB4Voffcv] < -0.5) f.Add(W, "Warning: Voffcv = %g is too small.\n", p[kB4Voffcv]);
    if (p[kB4Voffcv] > 0.5) f.Add(W, "Warning: Voffcv = %g is too large.\n", p[kB4Voffcv]);
    if (p[kB4Clc] < 0) f.Add(F, "Fatal: Clc = %g is negative.\n", p[kB4Clc]);
    if (p[kB4Moin] < 5) f.Add(W, "Warning: Moin = %g is too small.\n", p[kB4Moin]);
    if (p[kB4Moin] > 25) f.Add(W, "Warning: Moin = %g is too large.\n", p[kB4Moin]);
    // Acde is judged only under CAPMOD 2; with another setting a value outside 0.4 to 1.6 passes
    // unmentioned.
    if (at("CAPMOD") == 2 && w.acde < 0.4) f.Add(W, "Warning: Acde = %g is too small.\n", w.acde);
    if (at("CAPMOD") == 2 && w.acde > 1.6) f.Add(W, "Warning: Acde = %g is too large.\n", w.acde);

    // The tests above run for every model, these only when PARAMCHK is 1. The replacements and the
    // fatal limits inside depend on it as well: without it a negative Rdsw stays negative and a
    // negative Fprout does not stop the run.
    if (at("PARAMCHK") == 1) {
        if (w.leff <= 1e-9) f.Add(W, "Warning: Leff = %g <= 1.0e-9. Recommended Leff >= 1e-8 ", w.leff);
        if (w.leffCV <= 1e-9) f.Add(W, "Warning: Leff for CV = %g <= 1.0e-9. Recommended LeffCV >=1e-8 ", w.leffCV);
        if (w.weff <= 1e-9) f.Add(W, "Warning: Weff = %g <= 1.0e-9. Recommended Weff >=1e-7 ", w.weff);
        if (w.weffCV <= 1e-9) f.Add(W, "Warning: Weff for CV = %g <= 1.0e-9. Recommended WeffCV >= 1e-7 ", w.weffCV);
        // Thickness is in metres, so 1e-10 is one angstrom. A thickness of zero or less gets this
        // warning on top of its fatal finding.
        if (at("TOXE") < 1e-10) f.Add(W, "Warning: Toxe = %g is less than 1A. Recommended Toxe >= 5A", at("TOXE"));
        if (at("TOXP") < 1e-10) f.Add(W, "Warning: Toxp = %g is less than 1A. Recommended Toxp >= 5A", at("TOXP"));
        if (at("TOXM") < 1e-10) f.Add(W, "Warning: Toxm = %g is less than 1A. Recommended Toxm >= 5A", at("TOXM"));
        if (p[kB4Ndep] <= 1e12)
            f.Add(W, "Warning: Ndep = %g may be too small.\n", p[kB4Ndep]);
        else if (p[kB4Ndep] >= 1e21)
            f.Add(W, "Warning: Ndep = %g may be too large.\n", p[kB4Ndep]);
        if (p[kB4Nsub] <= 1e14)
            f.Add(W, "Warning: Nsub = %g may be too small.\n", p[kB4Nsub]);
        else if (p[kB4Nsub] >= 1e21)
            f.Add(W, "Warning: Nsub = %g may be too large.\n", p[kB4Nsub]);
        // Zero is exempt from the warning, and a negative value has already been found fatal.
        if (p[kB4Ngate] > 0 && p[kB4Ngate] <= 1e18)
            f.Add(W, "Warning: Ngate = %g is less than 1.E18cm^-3.\n", p[kB4Ngate]);
        if (p[kB4Dvt0] < 0) f.Add(W, "Warning: Dvt0 = %g is negative.\n", p[kB4Dvt0]);
        // The ratio exceeds 10 when W0 + Weff lies within 1e-7 of zero on either side: a sum of
        // 5e-8 gives 20 and warns, 2e-7 gives 5 and passes.
        if (std::fabs(1e-6 / (p[kB4W0] + w.weff)) > 10) f.Add(W, "Warning: (W0 + Weff) may be too small.\n");
        if (p[kB4Nfactor] < 0) f.Add(W, "Warning: Nfactor = %g is negative.\n", p[kB4Nfactor]);
        if (p[kB4Cdsc] < 0) f.Add(W, "Warning: Cdsc = %g is negative.\n", p[kB4Cdsc]);
        if (p[kB4Cdscd] < 0) f.Add(W, "Warning: Cdscd = %g is negative.\n", p[kB4Cdscd]);
        if (p[kB4Eta0] < 0) f.Add(W, "Warning: Eta0 = %g is negative.\n", p[kB4Eta0]);
        if (std::fabs(1e-6 / (p[kB4B1] + w.weff)) > 10) f.Add(W, "Warning: (B1 + Weff) may be too small.\n");
        if (p[kB4A2] < 0.01) {
            // Here and in the replacements below, the finding is added before the value changes,
            // so the message shows what the user gave.
            f.Add(W, "Warning: A2 = %g is too small. Set to 0.01.\n", p[kB4A2]);
            p[kB4A2] = 0.01;
        } else if (p[kB4A2] > 1) {
            f.Add(W, "Warning: A2 = %g is larger than 1. A2 is set to 1 and A1 is set to 0.\n", p[kB4A2]);
            // A2 = 1.5 becomes 1 and A1 is cleared with it, whereas a value below 0.01 is raised
            // and leaves A1 alone.
            p[kB4A2] = 1;
            p[kB4A1] = 0;
        }
        if (p[kB4Prwg] < 0) {
            f.Add(W, "Warning: Prwg = %g is negative. Set to zero.\n", p[kB4Prwg]);
            p[kB4Prwg] = 0;
        }
        if (p[kB4Rdsw] < 0) {
            f.Add(W, "Warning: Rdsw = %g is negative. Set to zero.\n", p[kB4Rdsw]);
            p[kB4Rdsw] = 0;
        }
        // Tested apart from Rdsw because it is stored separately: zeroing Rdsw above does not
        // change the resistance already held in the size block.
        if (w.rds0 < 0) {
            f.Add(W, "Warning: Rds at current temperature = %g is negative. Set to zero.\n", w.rds0);
            w.rds0 = 0;
        }
        if (w.rdswmin < 0) {
            f.Add(W, "Warning: Rdswmin at current temperature = %g is negative. Set to zero.\n", w.rdswmin);
            w.rdswmin = 0;
        }
        if (w.vsattemp < 1e3) f.Add(W, "Warning: Vsat at current temperature = %g may be too small.\n", w.vsattemp);
        if (p[kB4Fprout] < 0) f.Add(F, "Fatal: fprout = %g is negative.\n", p[kB4Fprout]);
        if (p[kB4Pdits] < 0) f.Add(F, "Fatal: pdits = %g is negative.\n", p[kB4Pdits]);
        if (at("PDITSL") < 0) f.Add(F, "Fatal: pditsl = %g is negative.\n", at("PDITSL"));
        if (p[kB4Pdiblc1] < 0) f.Add(W, "Warning: Pdibl1 = %g is negative.\n", p[kB4Pdiblc1]);
        if (p[kB4Pdiblc2] < 0) f.Add(W, "Warning: Pdibl2 = %g is negative.\n", p[kB4Pdiblc2]);
        if (p[kB4Nigbinv] <= 0) f.Add(F, "Fatal: nigbinv = %g is non-positive.\n", p[kB4Nigbinv]);
        if (p[kB4Nigbacc] <= 0) f.Add(F, "Fatal: nigbacc = %g is non-positive.\n", p[kB4Nigbacc]);
        if (p[kB4Nigc] <= 0) f.Add(F, "Fatal: nigc = %g is non-positive.\n", p[kB4Nigc]);
        if (p[kB4Poxedge] <= 0) f.Add(F, "Fatal: poxedge = %g is non-positive.\n", p[kB4Poxedge]);
        if (p[kB4Pigcd] <= 0) f.Add(F, "Fatal: pigcd = %g is non-positive.\n", p[kB4Pigcd]);
        // The first of each pair is the slot name used for lookup, the second the spelling shown
        // to the user.
        for (const auto& [name, label] :
             {std::pair{"CGDO", "cgdo"}, std::pair{"CGSO", "cgso"}, std::pair{"TNOIA", "tnoia"},
              std::pair{"TNOIB", "tnoib"}, std::pair{"NTNOI", "ntnoi"}}) {
            if (at(name) >= 0) continue;
            // The label is joined in first and %g is left for Add to fill, so a label must not
            // contain a percent sign.
            const std::string format = std::string("Warning: ") + label + " = %g is negative. Set to zero.\n";
            f.Add(W, format.c_str(), at(name));
            at(name) = 0;
        }
    }

    return b4c_Show(r, f, told);
}

int Bsim4CheckOxide(MosfetRecord& r) {
    ModelRecord& model = *r.model;
    // Returns a copy, unlike the accessor in the full check, so nothing here can alter the model.
    const auto at = [&](const char* name) { return model.Values[Bsim4Index(name)]; };
    b4c_Findings f;
    // The set-up divides by each thickness: one that is not positive is
    // reported here, before the arithmetic, with the check's own words.
    if (at("TOXE") <= 0) f.Add(true, "Fatal: Toxe = %g is not positive.\n", at("TOXE"));
    if (at("TOXP") <= 0) f.Add(true, "Fatal: Toxp = %g is not positive.\n", at("TOXP"));
    if (at("TOXM") <= 0) f.Add(true, "Fatal: Toxm = %g is not positive.\n", at("TOXM"));
    // No told set is needed, as all findings here are fatal and those are never left out. A result
    // other than 0 means the caller must not go on to divide by these thicknesses.
    return b4c_Show(r, f, nullptr);
}
