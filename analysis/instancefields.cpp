#include "analysis/instancefields.h"

#include <strings.h>

#include <algorithm>

#include "compiler/bsim4_record.h"
#include "compiler/compiled.h"
#include "compiler/depsources.h"
#include "compiler/ekv.h"
#include "compiler/line_records.h"
#include "compiler/mosfet_record.h"
#include "compiler/session.h"
#include "compiler/source_record.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "models/lookup.h"
#include "models/modelstmt.h"

namespace analysis {

static_assert(kWaveformFieldCount == kSourceFieldDc);

double InstanceField::Present() const {
    if (!value) return 0.0;
    if (given && !*given && copy) return *copy;
    return *value;
}

int InstanceField::Write(double v) const {
    if (value) *value = v;
    if (copy) *copy = v;
    if (given) *given = 1;
    if (copyGiven) *copyGiven = 1;
    return idealLine ? DeriveIdealLineParameters(*idealLine) : 0;
}

SavedInstanceField::SavedInstanceField(const InstanceField& f) : field(f) {
    if (f.value) value = *f.value;
    if (f.copy) copy = *f.copy;
    if (f.given) given = *f.given;
    if (f.copyGiven) copyGiven = *f.copyGiven;
    if (f.waveform) std::copy_n(f.waveform, waveform.size(), waveform.begin());
}

void SavedInstanceField::Restore() const {
    if (field.waveform) std::copy(waveform.begin(), waveform.end(), field.waveform);
    if (field.value) *field.value = value;
    if (field.copy) *field.copy = copy;
    if (field.given) *field.given = given;
    if (field.copyGiven) *field.copyGiven = copyGiven;
    // The values it had were the line's own, which it was compiled with.
    if (field.idealLine) DeriveIdealLineParameters(*field.idealLine);
}

void SavedInstanceField::RestoreWaveformFromLine() const {
    if (field.waveform && field.waveformLine) std::copy_n(field.waveformLine, waveform.size(), field.waveform);
}

namespace {

InstanceField if_Plain(const char* name, double* value) {
    InstanceField f;
    f.name = name;
    f.value = value;
    return f;
}

// A size the line gives and the set-up's working copy of it.
InstanceField if_Size(const char* name, GivenValue* written, GivenValue* working) {
    InstanceField f;
    f.name = name;
    f.value = &written->value;
    f.given = &written->given;
    f.copy = &working->value;
    f.copyGiven = &working->given;
    return f;
}

InstanceField if_Copied(const char* name, double* value, double* copy) {
    InstanceField f = if_Plain(name, value);
    f.copy = copy;
    return f;
}

// A value of the BSIM4 block with its own given flag; the record's copy of
// it (AD, NRD, ...) follows where it has one.
InstanceField if_Given(const char* name, GivenValue* value, double* copy = nullptr) {
    InstanceField f = if_Plain(name, &value->value);
    f.given = &value->given;
    f.copy = copy;
    return f;
}

void if_MosSizes(MosfetRecord& r, std::vector<InstanceField>& fields) {
    if (r.bsim4) {
        Bsim4Block& b = *r.bsim4;
        fields = {if_Size("value.l", &r.nominalL, &r.L),
                  if_Size("value.w", &r.nominalW, &r.W),
                  if_Given("value.nf", &b.nf),
                  if_Given("value.min", &b.min),
                  if_Given("value.ad", &b.ad, &r.AD),
                  if_Given("value.as", &b.as, &r.AS),
                  if_Given("value.pd", &b.pd, &r.PD),
                  if_Given("value.ps", &b.ps, &r.PS),
                  if_Given("value.nrd", &b.nrd, &r.NRD),
                  if_Given("value.nrs", &b.nrs, &r.NRS),
                  if_Given("value.rbdb", &b.rbdb),
                  if_Given("value.rbsb", &b.rbsb),
                  if_Given("value.rbpb", &b.rbpb),
                  if_Given("value.rbps", &b.rbps),
                  if_Given("value.rbpd", &b.rbpd)};
        return;
    }
    if (r.ekv) {
        EkvBlock& e = *r.ekv;
        // GEO is a code and TEMP the instance's own temperature, not sizes:
        // neither is offered.
        fields = {if_Size("value.l", &r.nominalL, &r.L),
                  if_Size("value.w", &r.nominalW, &r.W),
                  if_Copied("value.ad", &r.nominalAD, &r.AD),
                  if_Copied("value.as", &r.nominalAS, &r.AS),
                  if_Copied("value.pd", &r.nominalPD, &r.PD),
                  if_Copied("value.ps", &r.nominalPS, &r.PS),
                  if_Plain("value.nrd", &r.NRD),
                  if_Plain("value.nrs", &r.NRS),
                  if_Plain("value.np", &e.np),
                  if_Plain("value.ns", &e.ns),
                  if_Plain("value.nrb", &r.NRB),
                  if_Plain("value.nrg", &r.NRG),
                  if_Plain("value.scale", &e.scale)};
        return;
    }
    fields = {if_Plain("value.m", &r.M),
              if_Size("value.l", &r.nominalL, &r.L),
              if_Size("value.w", &r.nominalW, &r.W),
              if_Copied("value.ad", &r.nominalAD, &r.AD),
              if_Copied("value.as", &r.nominalAS, &r.AS),
              if_Copied("value.pd", &r.nominalPD, &r.PD),
              if_Copied("value.ps", &r.nominalPS, &r.PS),
              if_Plain("value.nrd", &r.NRD),
              if_Plain("value.nrs", &r.NRS),
              if_Plain("value.nrb", &r.NRB),
              if_Plain("value.nrg", &r.NRG)};
}

// Whether the device's model is a card of a binned set (BSIM3 or BSIM4 with
// LMIN, LMAX, WMIN and WMAX), which the compile picks by the part's L and W.
bool if_BinnedModel(CCTDoc* document, const MosfetRecord& r) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models || !r.model || r.model->StatementRow < 0) return false;
    const ModelStatement* statement = models->ModelStatements.At(r.model->StatementRow);
    if (!statement) return false;
    ComputeBinningRange(models, r.model->StatementRow, statement->LevelType);
    statement = models->ModelStatements.At(r.model->StatementRow);
    return statement && statement->Binned;
}

void if_MosFields(CCTDoc* document, MosfetRecord& r, std::vector<InstanceField>& fields) {
    if_MosSizes(r, fields);
    if (!if_BinnedModel(document, r)) return;
    for (InstanceField& f : fields) f.picksModel = f.name == "value.l" || f.name == "value.w";
}

// The waveform fields by kind, as the V source names them; slot i is the
// waveform's parameter i.
struct if_Waveform {
    int32_t kind;
    const char* prefix;
    std::vector<const char*> names;
};

const if_Waveform kIfWaveforms[] = {
    {kFunctionPulse, "pulse.", {"v1", "v2", "td", "tr", "tf", "pw", "per"}},
    {kFunctionSin, "sin.", {"vo", "va", "freq", "td", "df", "phase"}},
    {kFunctionExp, "exp.", {"v1", "v2", "td1", "tc1", "td2", "tc2"}},
    {kFunctionSffm, "sffm.", {"vo", "va", "freq", "mi", "fm"}},
    {kFunctionNoise, "noise.", {"interval", "amplitude", "starttime", "endtime", "seed"}},
    {kFunctionGaussian, "gaussian.", {"amplitude", "timeatpeak", "width", "period"}},
};

// "pulse.v1" of a current source is "pulse.i1": the letter after the dot.
std::string if_SourceName(const std::string& prefix, const char* field, bool current) {
    std::string name = prefix + field;
    if (current && name[prefix.size()] == 'v') name[prefix.size()] = 'i';
    return name;
}

void if_SourceFields(SourceRecord& s, std::vector<InstanceField>& fields) {
    const bool current = s.sourceKind == kSourceCurrent;
    // The DC value is kept twice: the operating point reads the first, the
    // field copy the second.
    fields.push_back(if_Copied("dc.value", &s.dcValue, &s.values[kSourceFieldDc]));
    fields.push_back(if_Plain("ac.magval", &s.values[kSourceFieldAcMagnitude]));
    fields.push_back(if_Plain("ac.phaseval", &s.values[kSourceFieldAcPhase]));
    // The waveform's slots are shared by every kind: only the source's own
    // kind is offered, lest a NOISE field write over a PULSE level. A field
    // the line leaves out is marked given while it is stepped, or each run's
    // default (TR the print step, ...) would take its place.
    for (const if_Waveform& w : kIfWaveforms) {
        if (w.kind != s.functionKind) continue;
        for (size_t i = 0; i < w.names.size() && i < static_cast<size_t>(kSourceFieldDc); ++i) {
            InstanceField f = if_Plain(if_SourceName(w.prefix, w.names[i], current).c_str(), &s.values[i]);
            f.given = &s.stepGiven[i];
            f.waveform = s.values;
            f.waveformLine = s.nominal;
            fields.push_back(std::move(f));
        }
    }
}

// A transmission line's fields as its line gives them, each with its given
// flag: an ideal line's (Z0, TD, F, NL) or a lossy line's (R, L, G, C, LEN).
void if_LineFields(const PartLink& link, std::vector<InstanceField>& fields) {
    const auto field = [](const char* name, double* value, int32_t* given) {
        InstanceField f = if_Plain(name, value);
        f.given = given;
        f.needsRebuild = true;
        return f;
    };
    if (link.listIndex == kListIdealLines) {
        auto& l = *static_cast<IdealLineRecord*>(link.record);
        fields = {field("value.z0", &l.z0, &l.z0Given), field("value.td", &l.td, &l.tdGiven),
                  field("value.f", &l.frequency, &l.frequencyGiven),
                  field("value.nl", &l.normalLength, &l.normalLengthGiven)};
        for (InstanceField& f : fields) f.idealLine = &l;
    } else if (link.listIndex == kListLossyLines) {
        auto& l = *static_cast<LossyLineRecord*>(link.record);
        fields = {field("value.r", &l.r, &l.rGiven), field("value.l", &l.l, &l.lGiven),
                  field("value.g", &l.g, &l.gGiven), field("value.c", &l.c, &l.cGiven),
                  field("value.len", &l.len, &l.lenGiven)};
    }
}

}  // namespace

std::vector<InstanceField> PartInstanceFields(CCTDoc* document, const SchematicObject* part) {
    std::vector<InstanceField> fields;
    CompiledCircuit* compiled = document && part ? FindCompiledCircuit(document) : nullptr;
    PartLink* link = compiled ? compiled->FindLink(part) : nullptr;
    if (!link || !link->record || !part->definition) return fields;
    switch (part->definition->type) {
    case kTypeNmos:
    case kTypePmos: if_MosFields(document, *static_cast<MosfetRecord*>(link->record), fields); break;
    case kTypeVSpice:
    case kTypeISpice: if_SourceFields(*static_cast<SourceRecord*>(link->record), fields); break;
    case kTypeTline: if_LineFields(*link, fields); break;
    default: break;
    }
    return fields;
}

bool FindPartInstanceField(CCTDoc* document, const SchematicObject* part, const std::string& name,
                           InstanceField& field) {
    for (InstanceField& f : PartInstanceFields(document, part))
        if (strcasecmp(f.name.c_str(), name.c_str()) == 0) {
            field = std::move(f);
            return true;
        }
    return false;
}

}  // namespace analysis
