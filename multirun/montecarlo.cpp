/*
 * Draws the values of toleranced sources, model parameters and symbols for a series of runs, puts
 * one run's values into the compiled circuit, takes them out again, and writes texts about the
 * results. MonteCarloCases::Bind has to come first: it lists what carries a tolerance and fills
 * the tables of draws that the later calls read by run and slot index. The slot lists point
 * straight at compiled records, so after a new compile Rebind has to refresh them before Apply or
 * Restore uses them. SetSymbolValues works one step earlier, on the define table, since symbol
 * values reach the circuit only through a compile. The free functions hold no state.
 */
#include "multirun/montecarlo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/support.h"
#include "compiler/session.h"
#include "compiler/sources.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// FormatMonteCarloSummary spells out the wording of the last two rows itself instead of looking it
// up here, so a change of that wording belongs in both places.
const MessageRow kMonteCarloMessageRows[] = {
    {kMsgMcPopulationExceeded, "%EMonte Carlo population exceeded"},
    {kMsgMcWithStepping, "%WCan't do Monte Carlo and Stepping at the same time.\nMonte Carlo disabled."},
    {kMsgMcRunsCut, "%WMonte Carlo: %s runs were asked for; a series makes at most %d."},
    {13951, "Individual run statistics"},
    {13956, " Low=%s Mean=%s High=%s Standard Deviation=%s\n"},
};

// %g keeps six significant digits, so 1234567 becomes 1.23457e+06. Drawn symbols and reported
// model parameters pass through here and carry that rounding.
std::string mc_Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A text centred in the report's width of 80 columns.
std::string mc_Centred(const std::string& text) {
    const size_t width = 80;
    // "3 Runs" has 6 characters and gets 37 blanks. The size test comes before the subtraction
    // because size_t would wrap round for a text wider than the report.
    return std::string(text.size() < width ? (width - text.size()) / 2 : 0, ' ') + text + "\n";
}

}  // namespace

void RegisterMonteCarloMessages() {
    RegisterMessages(kMonteCarloMessageRows,
                     static_cast<int>(sizeof kMonteCarloMessageRows / sizeof kMonteCarloMessageRows[0]));
}

// The state steps modulo 2^32 and 15 of its upper bits become the result, so both 0 and 1 can come
// out. Seed 1 gives state 2745024, whose bits from 16 up are 41, hence 41 / 32767 = 0.00125.
double MonteCarloRandom::Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<double>((state_ >> 16) & 0x7fff) / 32767.0;
}

// Builds an inverse table of the normal distribution: picking an entry with equal chance picks x
// with the chance of its density. At x = 7 the exponent is -4.5 and the count rounds to 1 entry;
// at the mean of 10 it is 48. Since x rises through the loop, the entries are sorted, and a larger
// uniform number never gives a smaller value.
GaussTable::GaussTable() {
    values_.reserve(20013);
    values_.push_back(0.0);  // entries are 1-based
    double x = 6.994;
    for (int j = 1; j <= 1001; ++j) {
        x += 0.006;
        const double z = std::clamp(-(x - 10.0) * (x - 10.0) / 2.0, -350.0, 350.0);
        const int n = static_cast<int>(120.0 * std::exp(z) * 0.3989422804014326 + 0.5);
        values_.insert(values_.end(), static_cast<size_t>(n), x);
    }
}

// The tolerance is an amount in the units of the nominal value, not a percentage. With nominal
// 100, tolerance 10 and u = 0.75, Uniform gives 105 and Worst Case 90. Only the Gauss branch uses
// the table and sd, which must not be zero there.
double DrawTolerance(double nominal, double tolerance, int distribution, double u, const GaussTable& table, double sd) {
    switch (distribution) {
    case kDistUniform: return nominal + tolerance * (2.0 * u - 1.0);
    case kDistWorstCase: return u <= 0.5 ? nominal + tolerance : nominal - tolerance;
    // Any code other than Uniform and Worst Case is drawn as Gauss.
    default: {
        // u = 0 would give position 0, the filler entry, so the position is raised to 1; u = 1
        // gives the last entry.
        const int h = std::clamp(static_cast<int>(table.Count() * u), 1, table.Count());
        const double m = table.At(h);
        // The factors reduce to nominal + (m - 10) * tolerance / sd. With nominal 100, tolerance
        // 10 and sd 2, the entry 13 gives 115: a Gauss draw may lie outside the tolerance when sd
        // is below 3.
        return nominal + ((m * 166.66666666666666 - 1666.6666666666667) * (tolerance / sd)) * 0.006;
    }
    }
}

// An empty list returns all zeros, which also keeps the divisions by the count away from zero. The
// squares are divided by n and not n - 1: 1, 2, 3, 4 have mean 2.5, squares summing to 5 and a
// deviation of sqrt(1.25) = 1.118.
MonteCarloSummary SummarizeRuns(const std::vector<double>& values) {
    MonteCarloSummary s;
    if (values.empty()) return s;
    s.low = *std::min_element(values.begin(), values.end());
    s.high = *std::max_element(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(squares / static_cast<double>(values.size()));
    return s;
}

std::string FormatMonteCarloSummary(const std::string& label, const std::vector<double>& values) {
    const MonteCarloSummary s = SummarizeRuns(values);
    std::string out = mc_Centred(std::to_string(values.size()) + " Runs") + "\n\n" + mc_Centred("Summary");
    out += " " + label + "\n";
    out += " Low=" + mc_Number(s.low) + " Mean=" + mc_Number(s.mean) + " High=" + mc_Number(s.high) +
           " Standard Deviation=" + mc_Number(s.deviation) + "\n";
    out += "\n\n" + mc_Centred("Individual run statistics");
    for (size_t i = 0; i < values.size(); ++i) {
        std::string number = " " + std::to_string(i + 1);
        // Pads the run number to a column of six characters; taking the larger size keeps resize
        // from cutting digits off a longer number.
        number.resize(std::max<size_t>(number.size(), 6), ' ');
        out += number + mc_Number(values[i]) + "\n";
    }
    return out;
}

std::string MonteCarloCaseFileName(const std::string& circuitPath, int number) {
    const size_t slash = circuitPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = circuitPath.find_last_of('.');
    // A dot inside a directory name is no extension. Without one the number goes at the very end
    // of the path.
    if (dot == std::string::npos || dot < nameStart) dot = circuitPath.size();
    const std::string digits = std::to_string(number);
    std::string base = circuitPath.substr(nameStart, dot - nameStart);
    // Only the base gives way, never the number: amplifier.CIR with number 12 becomes
    // amplif12.CIR. A number of eight digits or more leaves no base at all.
    if (base.size() + digits.size() > 8) base.resize(digits.size() < 8 ? 8 - digits.size() : 0);
    return circuitPath.substr(0, nameStart) + base + digits + circuitPath.substr(dot);
}

// Fills sources_ and slots_ from the records of the latest compile. Position in these lists is the
// only link to the stored draws, so the order of the walk, sources first, then statement records,
// then private copies, has to stay the same between Bind and Rebind.
void MonteCarloCases::FindSlots(CCTDoc* circuit) {
    slots_.clear();
    sources_.clear();
    if (CompiledCircuit* compiled = circuit ? FindCompiledCircuit(circuit) : nullptr) {
        SpiceSourceDeviceKind().ForEach(compiled, [&](SourceRecord* s) {
            for (int f = 0; f < kSourceFieldCount; ++f)
                if ((f <= s->lastParameter || f >= kSourceFieldDc) && s->tolerances[f].Lot != 0)
                    sources_.push_back(SourceSlot{s, f});
        });
    }
    CircuitModels* models = circuit ? GetCircuitModels(circuit) : nullptr;
    std::vector<Slot> copies;
    for (int type = 0; models && type < kModelTypeCount; ++type) {
        for (PoolItem* item = models->ModelPools[type].first; item; item = item->next) {
            // Pool items stay behind after they die or are superseded; writing draws to those
            // would not reach the circuit now in use.
            if (item->type == kPoolItemDead || replaced_.count(item)) continue;
            auto* model = static_cast<ModelRecord*>(item);
            if (!model->HasTolerance || !model->Tolerances || !model->Values || !model->Nominal) continue;
            for (int p = 0; p < ModelParamCount(type); ++p) {
                const ModelParamInfo* info = GetModelParamInfo(type, p);
                const ToleranceSpec& t = model->Tolerances[p];
                // The two tolerances mark absence differently: LOT by 0, DEV by -1. A parameter
                // with either one gets a slot.
                if (!info || info->Kind != kParamNumber || (t.Lot == 0 && t.Dev == -1.0)) continue;
                (model->Template ? copies : slots_).push_back(Slot{model, p});
            }
        }
    }
    // A private copy draws around its statement record's value of the run.
    statements_ = slots_.size();
    // With the statement records in front, Bind can finish their LOT values before a copy needs
    // one, and statements_ alone tells the two groups apart.
    slots_.insert(slots_.end(), copies.begin(), copies.end());
    // A compile made anew adds records of its own and leaves these in the
    // pools: the next look-up passes over them.
    for (int type = 0; models && type < kModelTypeCount; ++type)
        for (PoolItem* item = models->ModelPools[type].first; item; item = item->next) replaced_.insert(item);
}

// Starts over completely: replaced_ is emptied before FindSlots so that no record is passed over
// as belonging to an earlier compile. A null circuit gives no slots and no symbols.
int MonteCarloCases::Bind(CCTDoc* circuit, double sd) {
    replaced_.clear();
    drawn_.clear();
    symbolDrawn_.clear();
    symbols_.clear();
    FindSlots(circuit);
    const size_t statements = statements_;
    // Symbols holding a plain number with a LOT tolerance.
    DefineTable* defines = circuit ? GetDefineTable(circuit) : nullptr;
    for (int scope = 0; defines && scope <= defines->highestScope; ++scope)
        for (int i = 0; i < defines->EntryCount(scope); ++i) {
            const DefineEntry* entry = defines->Entry(scope, i);
            // Function-like defines have no single value to vary. Below, a text that does not
            // evaluate to a finite number is left out as well, so each entry of symbols_ has a
            // usable nominal value.
            if (!entry || !entry->name || entry->IsFunctionLike() || entry->tolerance.Lot == 0) continue;
            const char* text = entry->sourceValue ? entry->sourceValue : entry->value;
            int error = 0;
            const double nominal = text ? EvaluateNumericText(text, &error, 0) : 0.0;
            if (!text || error || !std::isfinite(nominal)) continue;
            symbols_.push_back(Symbol{entry->name, nominal, entry->tolerance});
        }
    // A clock seed stays a positive setting value, so that the runs can be drawn again from it.
    seed_ = settings_.seed > 0 ? settings_.seed
                               : static_cast<int32_t>(
                                     (std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff) | 1);
    // Every run seeds the generator from the seed the run before left: the
    // magnitude of the generator's state read as a signed number, so a
    // state past 2^31 does not carry over as it is.
    uint32_t runSeed = static_cast<uint32_t>(seed_);
    const GaussTable table;
    const int dflt = settings_.distribution;
    auto distributionOf = [&](uint8_t d) { return d == kDistDefault ? dflt : static_cast<int>(d); };
    const size_t width = sources_.size() + slots_.size();
    // One row per run, sized before the loop because the row pointers below write straight into
    // it.
    drawn_.resize(static_cast<size_t>(settings_.runs) * width);
    std::vector<double> lotValues(statements);
    for (int run = 0; run < settings_.runs; ++run) {
        const bool nominal = run == 0 && settings_.zeroToleranceFirst;
        double lot[10], dev[10];
        // The nominal run draws nothing, so the next run starts from the seed.
        MonteCarloRandom random(nominal ? 0u : runSeed);
        // All twenty shared numbers are drawn, LOT and DEV in turn, whether or not a parameter
        // uses them. Changing the count or the order changes what a given seed produces.
        for (int i = 0; i < 10; ++i) {
            lot[i] = random.Next();
            dev[i] = random.Next();
        }
        // Tolerances with the same index below 10 share one uniform number in a run and so move
        // together; any other index takes a fresh number. Fresh numbers come from the generator in
        // loop order, symbols, sources, then model slots, so reordering these loops also changes
        // the draws of a seed.
        auto uniform = [&](uint8_t index, const double* shared) { return index < 10 ? shared[index] : random.Next(); };
        double* sourceRow = drawn_.data() + static_cast<size_t>(run) * width;
        double* row = sourceRow + sources_.size();
        for (const Symbol& symbol : symbols_) {
            const ToleranceSpec& t = symbol.tolerance;
            symbolDrawn_.push_back(nominal ? symbol.nominal
                                           : DrawTolerance(symbol.nominal, t.Lot, distributionOf(t.LotDist),
                                                           uniform(t.LotIndex, lot), table, sd));
        }
        for (size_t s = 0; s < sources_.size(); ++s) {
            const SourceSlot& slot = sources_[s];
            const ToleranceSpec& t = slot.source->tolerances[slot.field];
            const double value = slot.source->nominal[slot.field];
            sourceRow[s] =
                nominal ? value
                        : DrawTolerance(value, t.Lot, distributionOf(t.LotDist), uniform(t.LotIndex, lot), table, sd);
        }
        // A statement record draws its LOT deviation, then its DEV deviation
        // around that; a private copy draws its own DEV deviation around its
        // statement record's LOT value.
        for (size_t s = 0; s < statements; ++s) {
            const Slot& slot = slots_[s];
            const ToleranceSpec& t = slot.model->Tolerances[slot.parameter];
            double value = slot.model->Nominal[slot.parameter];
            // Without a LOT tolerance no number is drawn, and the nominal value stands as the
            // centre for DEV.
            if (!nominal && t.Lot != 0)
                value = DrawTolerance(value, t.Lot, distributionOf(t.LotDist), uniform(t.LotIndex, lot), table, sd);
            lotValues[s] = value;
        }
        for (size_t s = 0; s < slots_.size(); ++s) {
            const Slot& slot = slots_[s];
            const ToleranceSpec& t = slot.model->Tolerances[slot.parameter];
            double value = s < statements ? lotValues[s] : slot.model->Nominal[slot.parameter];
            // Looks up the same parameter of the copy's statement record. If that drew 105 from a
            // nominal 100, a copy with uniform DEV 2 and u = 0.75 gets 106. When no slot matches,
            // the copy keeps its own nominal value as the centre.
            for (size_t k = 0; s >= statements && k < statements; ++k)
                if (slots_[k].model == slot.model->Template && slots_[k].parameter == slot.parameter)
                    value = lotValues[k];
            if (!nominal && t.Dev != -1.0)
                value = DrawTolerance(value, t.Dev, distributionOf(t.DevDist), uniform(t.DevIndex, dev), table, sd);
            row[s] = value;
        }
        if (!nominal) {
            const int32_t state = static_cast<int32_t>(random.State());
            // Subtracting in unsigned arithmetic avoids overflow for the state 0x80000000, whose
            // magnitude does not fit a signed number. A state of 0xFFFFFFFF reads as -1 and
            // carries over as 1.
            runSeed = state < 0 ? 0u - static_cast<uint32_t>(state) : static_cast<uint32_t>(state);
        }
    }
    return 0;
}

// Slots count the sources first, then the model parameters. With 2 sources and 3 model slots, run
// 4 and slot 1 is element 21. The indexes are not checked here; callers keep them in range.
double MonteCarloCases::Drawn(int run, size_t slot) const {
    return drawn_[static_cast<size_t>(run) * (sources_.size() + slots_.size()) + slot];
}

namespace {

// The DC value is held twice in the record, and both places must agree.
void mc_SetSourceField(SourceRecord* source, int field, double value) {
    source->values[field] = value;
    if (field == kSourceFieldDc) source->dcValue = value;
}

}  // namespace

// A run outside the series changes nothing and counts as success. If setting a model value fails,
// its code is returned at once and the values already written stay until Restore or another Apply
// overwrites them.
int MonteCarloCases::Apply(CCTDoc*, int run) {
    if (run < 0 || run >= settings_.runs) return 0;
    for (size_t s = 0; s < sources_.size(); ++s)
        mc_SetSourceField(sources_[s].source, sources_[s].field, Drawn(run, s));
    // Each record takes its own draw: a copy that holds its values with
    // others gets an array of its own when its draw differs.
    for (size_t s = 0; s < slots_.size(); ++s)
        if (int rc = SetModelValue(slots_[s].model, slots_[s].parameter, Drawn(run, sources_.size() + s))) return rc;
    return 0;
}

// Puts the nominal values back in the records and empties the define table's run values. It does
// not compile, so leftSymbols_ keeps note that drawn symbol values were still set at this point; a
// second Restore in a row finds none and resets the note.
void MonteCarloCases::Restore(CCTDoc* circuit) {
    for (const SourceSlot& s : sources_) mc_SetSourceField(s.source, s.field, s.source->nominal[s.field]);
    // A record drawn apart holds an array of its own already; should a
    // record that shares one find no memory for its own, every run begins
    // from the statement numbers anyway (RestoreModelParameters).
    for (const Slot& slot : slots_)
        (void)SetModelValue(slot.model, slot.parameter, slot.model->Nominal[slot.parameter]);
    leftSymbols_ = !compiledSymbols_.empty();
    compiledSymbols_.clear();
    if (DefineTable* table = leftSymbols_ ? GetDefineTable(circuit) : nullptr) table->runValues.clear();
}

std::string MonteCarloCases::Caption(int) const { return std::string(); }

double MonteCarloCases::DrawnSymbol(int run, size_t symbol) const {
    return symbolDrawn_[static_cast<size_t>(run) * symbols_.size() + symbol];
}

// Returns true only when the table received values different from the last ones, so that a compile
// is needed to bring them into the circuit. A nominal first run compares an empty list with an
// empty list and returns false; after a drawn run the same empty list counts as a change.
bool MonteCarloCases::SetSymbolValues(CCTDoc* circuit, int run) {
    if (symbols_.empty() || run < 0 || run >= settings_.runs) return false;
    std::vector<std::pair<std::string, std::string>> values;
    // The nominal run keeps the statements' values.
    if (!(run == 0 && settings_.zeroToleranceFirst))
        for (size_t i = 0; i < symbols_.size(); ++i)
            values.emplace_back(symbols_[i].name, mc_Number(DrawnSymbol(run, i)));
    if (values == compiledSymbols_) return false;
    DefineTable* table = GetDefineTable(circuit);
    if (!table) return false;
    table->runValues = values;
    // Remembered only once the table has taken the values; the comparison above relies on this
    // being what the table holds.
    compiledSymbols_ = std::move(values);
    return true;
}

// Replaces the record pointers after a compile but keeps the draws made by Bind. A different slot
// count would shift each row of drawn_ against the lists, so it is refused.
int MonteCarloCases::Rebind(CCTDoc* circuit) {
    const size_t before = SlotCount();
    FindSlots(circuit);
    // A symbol that changes what carries tolerances would mix the draws up.
    return SlotCount() == before ? 0 : kResultNotBuilt;
}

// Writes one block per model that the run moved off its nominal values: a line of the parts using
// it, then a .MODEL line. An unknown run gives an empty text; without a compiled circuit the part
// names are missing but the statements are still written.
std::string MonteCarloCases::FailureReport(CCTDoc* circuit, int run) const {
    std::string report;
    if (run < 0 || run >= settings_.runs) return report;
    CompiledCircuit* compiled = circuit ? FindCompiledCircuit(circuit) : nullptr;
    std::vector<const ModelRecord*> done;
    for (size_t s = 0; s < slots_.size(); ++s) {
        const ModelRecord* model = slots_[s].model;
        // A private copy reports under its statement's name, once.
        const ModelRecord* named = model->Template ? model->Template : model;
        // Statement slots come before copies, so a statement with slots of its own is reported
        // from its own draws, and its copies are then skipped as done.
        if (std::find(done.begin(), done.end(), named) != done.end()) continue;
        done.push_back(named);
        // The model's drawn parameters; nothing when the run kept them all nominal.
        std::vector<std::pair<int32_t, double>> drawn;
        bool differs = false;
        // Starting at s is enough: this is the first slot of the model, so none of its slots can
        // lie before it.
        for (size_t k = s; k < slots_.size(); ++k) {
            if (slots_[k].model != model) continue;
            const double value = Drawn(run, sources_.size() + k);
            drawn.emplace_back(slots_[k].parameter, value);
            differs = differs || value != model->Nominal[slots_[k].parameter];
        }
        if (!differs) continue;
        std::vector<std::string> parts;
        if (compiled)
            for (const auto& entry : compiled->partLinks) {
                const PartLink& link = entry.second;
                // Parts linked to a private copy are listed with the statement the copy came from.
                if (link.model && (link.model == model || link.model->Template == model) &&
                    !link.qualifiedName.view().empty())
                    parts.emplace_back(link.qualifiedName.view());
            }
        // Sorting makes the line independent of the order in which partLinks is walked.
        std::sort(parts.begin(), parts.end());
        report += "model for:";
        for (const std::string& part : parts) report += " " + part;
        report += " \n";
        const ModelTypeInfo* type = GetModelTypeInfo(model->ModelType);
        report += ".MODEL ";
        report += named->QualifiedName ? named->QualifiedName : "";
        report += " ";
        report += type && type->Keyword ? type->Keyword : "";
        report += "(";
        // What the statement gave, with the drawn values in place of the nominal ones.
        bool first = true;
        // Walks the type's parameter table, not the draws, so parameters appear in table order.
        // One is written if the statement gave it or the run drew it; the rest are left out and so
        // keep their defaults.
        for (int p = 0; p < ModelParamCount(model->ModelType); ++p) {
            const ModelParamInfo* info = GetModelParamInfo(model->ModelType, p);
            if (!info || info->Kind != kParamNumber) continue;
            double value = model->Nominal[p];
            bool wanted = model->Given && model->Given[p];
            for (const auto& [parameter, v] : drawn)
                if (parameter == p) {
                    value = v;
                    wanted = true;
                }
            if (!wanted) continue;
            report += (first ? "" : " ") + std::string(info->Name) + "=" + mc_Number(value);
            first = false;
        }
        report += ")\n";
    }
    return report;
}
