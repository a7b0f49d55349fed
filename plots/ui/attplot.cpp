/*
 * Plots a characteristic curve of one schematic part by simulating a small test circuit built
 * around it. ap_CurvePort takes the request and hands it to CAttPlotFrameDlg, which owns both the
 * CAttDoc and the CPlotDlg that shows it. The document turns a TestCircuitPlan into a circuit,
 * starts the analysis hidden, writes the limits a second time and then runs it. Limit texts are
 * saved per curve index, so that the limits dialog can change them and ask for the same run again.
 * The window holds a reference to the document and therefore has to be destroyed before it.
 */
#include "plots/ui/attplot.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/limits.h"
#include "analysis/start.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/diode_record.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/nodes.h"
#include "document/component_defs.h"
#include "document/parts.h"
#include "document/partnames.h"
#include "library/component_library.h"
#include "models/diode_model.h"
#include "models/modelstmt.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "schematic/userwaveforms.h"
#include "schematic/waveform.h"
#include "document/partmodels.h"
#include "core/cmdline.h"
#include "shell/runstate.h"

namespace {

// The size the user last gave the window, for its next opening.
platform::Size ap_savedSize{0, 0};
// Owned here by plain pointer: created by the first ShowCharacteristicCurve, deleted by
// CloseCharacteristicCurve, and null in between.
CAttPlotFrameDlg* ap_window = nullptr;

// The number after "NAME=" in a .MODEL text (parameter names without case),
// or `fallback`.
double ap_ModelValue(const std::string& text, const char* name, double fallback) {
    const size_t length = std::strlen(name);
    // Scans for the name at every position and goes on after a false hit, so a name that also
    // occurs as a plain word does not end the search.
    for (size_t i = 0; i + length < text.size(); ++i) {
        // The name has to start a word: a search for BV must not stop inside IBV=1m.
        if (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')) continue;
        if (strncasecmp(text.c_str() + i, name, length) != 0) continue;
        size_t j = i + length;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j >= text.size() || text[j] != '=') continue;
        ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        size_t e = j;
        while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e])) && text[e] != ')') ++e;
        // The number ends at white space or a closing bracket, so "(P5=2u)" yields 2u. A text that
        // does not parse is passed over and the scan continues with the next occurrence.
        int error = 0;
        const double value = ParseNumber(text.substr(j, e - j).c_str(), &error);
        if (!error) return value;
    }
    return fallback;
}

// The model of the (one) diode of a compiled test circuit; null before its compile.
const ModelRecord* ap_CompiledDiodeModel(CCTDoc* test) {
    // Finding nothing is normal here: the first WriteLimits of a run comes before the test circuit
    // is compiled, and the caller then leaves the range alone.
    CompiledCircuit* compiled = test ? FindCompiledCircuit(test) : nullptr;
    const ModelRecord* model = nullptr;
    if (compiled)
        ForEachRecord<DiodeRecord>(compiled, kListDiodes, [&](DiodeRecord* d) {
            // Only the first diode whose model already has its values counts; later records do not
            // replace it.
            if (!model && d->model && d->model->Values) model = d->model;
        });
    return model;
}

// Text that is no number counts as 0, so one bad parameter does not shift the positions of those
// after it.
double ap_Number(const std::string& text) {
    int error = 0;
    const double value = ParseNumber(text.c_str(), &error);
    return error ? 0 : value;
}

// The natural span of a SPICE source from its VALUE.
double ap_SourceSpan(const char* value) {
    SourceValueFields fields;
    ParseSourceValue(value ? value : "", &fields);
    std::vector<double> parameters, table;
    for (const std::string& p : fields.parameters) parameters.push_back(ap_Number(p));
    if (fields.kind == kWavePwl) {
        // Time points: the first number of each pair (REPEAT words skipped).
        std::string pairs = fields.table;
        // Brackets become blanks so that the table splits into words at white space: "(0,0)
        // (1u,5)" gives the words "0,0" and "1u,5", and from them the times 0 and 1u. Words
        // without a comma are no pairs and add no time.
        for (char& c : pairs)
            if (c == '(' || c == ')') c = ' ';
        size_t i = 0;
        while (i < pairs.size()) {
            while (i < pairs.size() && std::isspace(static_cast<unsigned char>(pairs[i]))) ++i;
            const size_t start = i;
            while (i < pairs.size() && !std::isspace(static_cast<unsigned char>(pairs[i]))) ++i;
            const std::string word = pairs.substr(start, i - start);
            const size_t comma = word.find(',');
            if (comma != std::string::npos) table.push_back(ap_Number(word.substr(0, comma)));
        }
    } else if (fields.kind == kWaveNoise) {
        // The noise table runs from its start to its end time.
        if (parameters.size() > 3) table = {parameters[2], parameters[3]};
    }
    // For kinds other than PWL and noise the table stays empty and the span has to come from the
    // parameters alone.
    return SourceTimeSpan(fields.kind, parameters, table);
}

void ap_SetText(char** slot, const std::string& text) { SetString(slot, text.c_str()); }

// The program of a stimulus: the body of the .define the dialog shows, or of
// the one its COMMAND names on the circuit's text pages, defines substituted.
std::string ap_StimulusProgram(CCTDoc* circuit, const SchematicObject* part, const std::string& defineText) {
    std::string text = defineText;
    // The text shown in the dialog wins over the circuit's pages, so edits not yet stored there
    // already take part in the plot.
    if (text.empty() && circuit) {
        const std::string name = GetAttributeText(part, kAttrCommand);
        for (int page = 0; page < circuit->PageCount() && text.empty(); ++page) {
            if (circuit->PageKind(page) != kPageText) continue;
            char* held = CopyTextPageText(circuit, page);
            // The page text arrives as a copy that has to be freed here; it is moved into a string
            // first, because the search below still needs it.
            const std::string pageText = held ? held : "";
            FreeString(&held);
            size_t length = 0;
            const size_t at = FindStatementText(pageText, ".DEFINE", name, false, &length);
            if (at != std::string::npos) text = pageText.substr(at, length);
        }
    }
    // With nothing found the text is still empty here. Without a circuit there are no defines to
    // look up, and the body is returned as it was written.
    const std::string body = StimulusDefineBody(text);
    return circuit ? PartModels().SubstituteDefines(circuit, part, body) : body;
}

}  // namespace

// Places the window beside the owner on the side with more room, the right side winning a tie, and
// makes it as wide as the owner is high. An owner at 100..500 across and 100..400 down in a work
// area 1024 wide has 524 free on the right and 100 on the left, so the window gets 500..800 across
// and 100..400 down.
platform::Rect PlotDialogRect(const platform::Rect& owner, const platform::Rect& work, platform::Size saved) {
    const int h = owner.bottom - owner.top;
    const int spaceRight = work.right - owner.right;
    const int spaceLeft = owner.left - work.left;
    platform::Rect r{0, owner.top, 0, owner.bottom};
    if (spaceRight < spaceLeft) {
        r.left = work.left;
        r.right = work.left + std::min(h, spaceLeft);
    } else {
        r.left = owner.right;
        r.right = owner.right + h;
    }
    r.right = std::min(r.right, work.right);
    // The width was cut to the work area just above; less than half of the wanted width is treated
    // as no room at all.
    if (r.right - r.left < h / 2) {
        // Too narrow beside the owner: over it, at the right edge.
        r.right = work.right;
        r.left = work.right - h;
    }
    // A saved size replaces only the extent. The corner chosen above stays, and the steps below
    // move the window if the new size reaches past the work area.
    if (saved.cx > 0 && saved.cy > 0) {
        r.right = r.left + saved.cx;
        r.bottom = r.top + saved.cy;
    }
    // Kept inside the work area.
    if (r.bottom > work.bottom) {
        // Moves the window up by its overhang and then cuts the bottom. With a work area ending at
        // 768, a window at 500..900 moves to a top of 368 and ends at 768, still 400 high. Only a
        // window higher than the work area loses height, because its top stops at work.top.
        r.top = std::max(work.top, r.top - (r.bottom - work.bottom));
        r.bottom = std::min(work.bottom, r.top + (r.bottom - r.top));
    }
    if (r.right > work.right) {
        const int width = r.right - r.left;
        r.right = work.right;
        r.left = std::max(work.left, work.right - width);
    }
    return r;
}

namespace {

// Edges that merely touch do not overlap, so a window set exactly against the owner's side still
// counts as clear of it.
bool Overlaps(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const platform::Rect& r, const platform::Rect& work) {
    return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
}

platform::Rect Shifted(const platform::Rect& r, int dx, int dy) {
    return platform::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// Tries the usual place first, then the owner's other side, above and below it, and takes the
// first that lies in the work area and touches neither the owner nor an open window. Failing that
// it cascades, and if the cascade finds nothing either it falls back to the usual place.
platform::Rect PlotDialogRect(const platform::Rect& owner, const platform::Rect& work, platform::Size saved,
                              const std::vector<platform::Rect>& openWindows) {
    const platform::Rect first = PlotDialogRect(owner, work, saved);
    const auto clear = [&](const platform::Rect& r) {
        if (!Inside(r, work) || Overlaps(r, owner)) return false;
        for (const platform::Rect& o : openWindows)
            if (Overlaps(r, o)) return false;
        return true;
    };
    // With no other windows the usual place is taken unchecked, even where it had to lie over the
    // owner.
    if (openWindows.empty()) return first;
    const int w = first.Width();
    const int h = first.Height();
    const bool onRight = first.left >= owner.right;
    const platform::Rect candidates[] = {
        first,
        // The owner's other side.
        onRight ? platform::Rect{owner.left - w, first.top, owner.left, first.bottom}
                : platform::Rect{owner.right, first.top, owner.right + w, first.bottom},
        // Above and below the owner, aligned with its left edge.
        platform::Rect{owner.left, owner.top - h, owner.left + w, owner.top},
        platform::Rect{owner.left, owner.bottom, owner.left + w, owner.bottom + h},
    };
    for (const platform::Rect& r : candidates)
        if (clear(r)) return r;
    // A cascade from the first place: a title bar's step down and away from
    // the owner per window, so that every window it overlaps keeps its title
    // bar and outer edge in view; at the work area's edge the window gives up
    // size (down to half) in place of the step.
    constexpr int kStep = 30;
    // Compares doubled centres, which avoids halving: the cascade moves right when the window's
    // centre is at or right of the owner's, otherwise left.
    const int away = first.left + first.right >= owner.left + owner.right ? 1 : -1;
    const auto keepsOthersInView = [&](const platform::Rect& r) {
        for (const platform::Rect& o : openWindows) {
            if (!Overlaps(r, o)) continue;
            // Measures how much of the other window's outer edge stays uncovered. Half a step, 15,
            // is enough, so windows the user has nudged a little or that were held at the work
            // area's edge do not rule out a place needlessly.
            const int sideways = away > 0 ? r.left - o.left : o.right - r.right;
            if (sideways < kStep / 2 || r.top - o.top < kStep / 2) return false;
        }
        return true;
    };
    const int n = static_cast<int>(openWindows.size());
    // One step more than there are windows. With first at 500..800 and away = 1, the first try is
    // 530..830 and 30 lower, the second 560..860 and 60 lower.
    for (int i = 1; i <= n + 1; ++i) {
        platform::Rect r = Shifted(first, away * i * kStep, i * kStep);
        r.left = std::max(r.left, work.left);
        r.right = std::min(r.right, work.right);
        r.bottom = std::min(r.bottom, work.bottom);
        // Further steps would only shrink the window more, so the search ends here rather than
        // going on to the next step.
        if (r.Width() < w / 2 || r.Height() < h / 2) break;
        if (keepsOthersInView(r)) return r;
    }
    return first;
}

// Fits a remembered rectangle into the present work area, which may be smaller than when it was
// stored. The size is limited first; otherwise the upper bound of the clamps could fall below the
// lower one, which std::clamp does not allow.
platform::Rect KeptPlotDialogRect(const platform::Rect& kept, const platform::Rect& work) {
    const int w = std::min(kept.Width(), work.Width());
    const int h = std::min(kept.Height(), work.Height());
    const int left = std::clamp(kept.left, work.left, work.right - w);
    const int top = std::clamp(kept.top, work.top, work.bottom - h);
    return platform::Rect{left, top, left + w, top + h};
}

// ---- the document

CAttDoc::CAttDoc() {
    // CAttPlotFrameDlg holds the document in a unique_ptr, so nothing else may delete it, hence
    // autoDelete is off.
    kind = kDocCurvePlot;
    autoDelete = false;
}

CAttDoc::~CAttDoc() { ReleaseTestCircuit(); }

// Marks the curve so that its next run ignores the saved limit texts. The mark stays until a run
// has produced curves; indexes outside 0..3 are ignored.
void CAttDoc::ApplyDefaultLimits(int index) {
    if (index >= 0 && index < 4) applyDefaults_[index] = true;
}

// Undoes what RunCharacteristicCurve set up. The analysis is ended while the circuit still exists,
// and the run context, CircuitDoc and owner are cleared before the reset, since they would
// otherwise point to a freed document. They are cleared only if they name this circuit, so a
// different current circuit stays in place.
void CAttDoc::ReleaseTestCircuit() {
    if (!test_) return;
    ExitAnalysis(test_.get(), true);
    test_->analysisDocument = nullptr;
    if (CurrentRunContext().circuitDocument == test_.get()) ClearRunContext();
    if (CircuitDoc == test_.get()) CircuitDoc = nullptr;
    if (owner == test_.get()) owner = nullptr;
    test_.reset();
}

// Places the plan's objects on page 0 of the test circuit, numbers the nodes and fills the text
// page. Returns 0 or a result code; after a failure the half-built circuit stays in test_ until
// the next ReleaseTestCircuit.
int CAttDoc::BuildCircuit(CCTDoc* circuit, const SchematicObject* part, const CurvePartInfo& info,
                          const std::string& modelText, const std::string& defineText) {
    CCirDoc* test = test_.get();
    std::string statements;
    for (const TestCircuitObject& o : plan_.objects) {
        if (o.kind == TestCircuitObject::kWire) {
            SchematicObject* w = test->NewSchematicObject();
            if (!w) return kResultNoMemory;
            w->objectKind = kObjectWire;
            w->x1 = o.x;
            w->y1 = o.y;
            w->x2 = o.x2;
            w->y2 = o.y2;
            w->page = 0;
            continue;
        }
        if (o.kind == TestCircuitObject::kGridText) {
            // A grid text that starts with a dot is a statement and is not placed as an object; it
            // is collected and appended after the model text.
            if (!o.text.empty() && o.text[0] == '.') {
                // Statements go with the model text: the text page reads them all.
                statements += o.text + "\n";
                continue;
            }
            GridTextObject* t = test->NewGridText();
            if (!t) return kResultNoMemory;
            SetString(&t->text, o.text.c_str());
            t->x = o.x;
            t->y = o.y;
            t->page = 0;
            t->flags |= kGridTextNamesNode;
            continue;
        }
        // The part's own definition is used where the plan asks for it, so the test circuit gets
        // the very component being edited; the helpers around it are looked up by name.
        ComponentDef* def = o.ownDefinition && part ? part->definition : FindComponentByName(o.component.c_str());
        if (!def) return kResultNotBuilt;
        SchematicObject* c = test->NewSchematicObject();
        if (!c) return kResultNoMemory;
        c->objectKind = kObjectComponent;
        c->definition = def;
        c->x1 = o.x;
        c->y1 = o.y;
        c->orientation = static_cast<int16_t>(o.orientation);
        c->page = 0;
        // The defaults come before the attribute writes below, which are meant to replace them.
        SetNewPartDefaults(test, c, nullptr, nullptr, nullptr, nullptr, nullptr, def, kDefaultsNoPackage);
        if (o.copyAttributes && part) {
            if (const ComponentType* type = GetComponentType(info.type)) {
                // The id list of a type ends at the first 0, or at kTypeAttributeSlots when it is
                // full.
                for (int slot = 0; slot < kTypeAttributeSlots && type->attributeIds[slot] != 0; ++slot) {
                    const int id = type->attributeIds[slot];
                    std::string text = GetAttributeText(part, id);
                    // Keeps what stands before the first blank or comma, so "10k TC=1" becomes
                    // "10k". Without either, find_first_of returns npos and the whole text stays.
                    if (o.firstToken) text = text.substr(0, text.find_first_of(" ,"));
                    // A stimulus's COMMAND names its .define: the copy runs its program.
                    if (info.type == kTypeStim && id == kAttrCommand) text = ap_StimulusProgram(circuit, part, defineText);
                    if (!text.empty()) SetAttribute(test, c, id, text.c_str());
                }
            }
        }
        // Later writes win: the copied attributes first, then the plan's PART and VALUE, then the
        // part's own model, then a model named by the plan, and last the plan's explicit attribute
        // list.
        if (!o.part.empty()) SetAttribute(test, c, kAttrPart, o.part.c_str());
        if (!o.value.empty()) SetAttribute(test, c, kAttrValue, o.value.c_str());
        if (o.ownModel && !info.model.empty()) SetAttribute(test, c, kAttrModel, info.model.c_str());
        if (!o.model.empty()) SetAttribute(test, c, kAttrModel, o.model.c_str());
        for (const auto& [id, text] : o.attributes) SetAttribute(test, c, id, text.c_str());
    }
    test->needsNumbering = 1;
    if (int numbered = RenumberNodesIfChanged(test, 1)) return numbered;
    // The circuit's .defines, as its last compile read them: values and
    // model parameters of the part may name them.
    std::string text;
    if (circuit && circuit->defineTable) {
        // Reads scopes 0 and 1 at most and takes only plain .define entries. Function-like ones
        // are skipped, because the line written below has no place for their parameters.
        DefineTable* table = GetDefineTable(circuit);
        for (int scope = 0; table && scope <= std::min(1, table->highestScope); ++scope)
            for (int i = 0; i < table->EntryCount(scope); ++i) {
                const DefineEntry* e = table->Entry(scope, i);
                if (!e || e->kind != kDotDefine || e->IsFunctionLike() || !e->name) continue;
                // The source text is preferred to the stored value, so a define that names another
                // define is passed on as it was written.
                const char* value = e->sourceValue ? e->sourceValue : e->value;
                text += std::string(".define ") + e->name + " " + (value ? value : "") + "\n";
            }
    }
    // The order is defines, model text, statements. The newline added below keeps the first
    // statement from running on into the last model line.
    if (plan_.modelText) text += modelText;
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += statements;
    // The whole text goes into the first text page; further pages stay untouched.
    for (int page = 0; page < test->PageCount(); ++page) {
        if (test->PageKind(page) == kPageText) {
            StoreTextPageText(test, page, text.c_str());
            break;
        }
    }
    return 0;
}

// Fills the settings of the planned analysis, its limits and its curve rows. It runs twice per
// curve, before the hidden start and after it, so it has to give the same result when repeated;
// the diode's reverse range is the exception, as it needs the compiled model.
void CAttDoc::WriteLimits(CCTDoc* circuit, const SchematicObject* part, const std::string& modelText, int index) {
    AnalysisSettings* settings = EnsureAnalysisSettings(test_.get());
    if (!settings) return;
    AnalysisKindSettings& k = settings->kinds[plan_.analysis];
    // The curve window is no analysis of the user's: it writes no numeric output.
    k.present = 1;
    std::fill(std::begin(k.numOutWrite), std::end(k.numOutWrite), 0);
    // Saved texts made for a different analysis kind would land in entries of another meaning, so
    // they are dropped in favour of the generator's.
    const bool defaults = applyDefaults_[index] || savedKind_[index] != plan_.analysis;
    // An empty saved text is skipped, so the start of the analysis can fill that entry with its
    // default.
    for (int i = 0; i < kLimitTextCount; ++i)
        if (!defaults && !savedLimits_[index][i].empty()) ap_SetText(&k.limits[i], savedLimits_[index][i]);
    // Limits marked `first` are only starting values and give way to the user's texts; the others
    // are imposed on every run.
    for (const TestCircuitLimit& l : plan_.limits)
        if (!l.first || defaults) ap_SetText(&k.limits[l.index], l.text);
    if (plan_.sweepType >= 0) k.sweepType = plan_.sweepType;
    if (plan_.sweep2Type >= 0) k.sweep2Type = plan_.sweep2Type;
    if (plan_.positiveRange1 && !defaults && k.limits[2] && std::strchr(k.limits[2], '-')) {
        // The user's range is cleaned for this run and the next; an open
        // limits dialog shows the cleaned text when the run is done.
        Reporter().Report(MessageRequest(kMsgPositiveRange1));
        // "10,-2" becomes "10,2". Storing the result in savedLimits_ as well lets the second
        // writing of the same run start from the cleaned text instead of bringing the '-' back.
        std::string cleaned = k.limits[2];
        cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '-'), cleaned.end());
        ap_SetText(&k.limits[2], cleaned);
        savedLimits_[index][2] = cleaned;
    }
    // The breakdown figures of the diode as the test circuit compiled them
    // (defaults and .define values resolved): known once the run's start has
    // compiled it, which the second writing of the limits follows.
    // The set-up at temperature moves the working BV to where the current
    // meets IBV: the range is the model's own figures, its nominal values.
    if (plan_.diodeReverseRange && defaults)
        if (const ModelRecord* model = ap_CompiledDiodeModel(test_.get())) {
            // Nominal is used when the model has it, since Values may already have been adjusted
            // for temperature.
            const double* v = model->Nominal ? model->Nominal : model->Values;
            ap_SetText(&k.limits[2],
                       DiodeReverseRange(v[models::kDiI_bv], v[models::kDiI_rs], v[models::kDiI_ibv]));
        }
    std::string range;
    if (plan_.span != TestCircuitPlan::kSpanNone) {
        double span = 0;
        switch (plan_.span) {
        case TestCircuitPlan::kSpanSource: span = ap_SourceSpan(part ? GetAttributeText(part, kAttrValue) : ""); break;
        case TestCircuitPlan::kSpanPulseModel: {
            // Two periods are shown: P5 = 2u gives a span of 4u. A missing or zero P5 gives 1e-6,
            // so the span never becomes zero.
            const double p5 = ap_ModelValue(modelText, "P5", 0);
            span = p5 != 0 ? 2 * p5 : 1e-6;
            break;
        }
        case TestCircuitPlan::kSpanSineModel: {
            // Two periods again: F = 1000 gives 2/1000, or 2 ms. The test for 0 avoids the
            // division and shows 1 s instead.
            const double f = ap_ModelValue(modelText, "F", 0);
            span = f != 0 ? 2 / f : 1;
            break;
        }
        default: break;
        }
        if (plan_.span == TestCircuitPlan::kSpanUserFile) {
            // The waveform's own length, when its file and label (defines
            // substituted) can be read.
            auto named = [&](int id) {
                const char* text = part ? GetAttributeText(part, id) : "";
                return circuit ? PartModels().SubstituteDefines(circuit, part, text ? text : "")
                               : std::string(text ? text : "");
            };
            double last = 0;
            if (UserWaveformFiles().LastTimePoint(named(kAttrFile), named(kAttrExpression), &last) && defaults) {
                range = FormatSpan(last);
                ap_SetText(&k.limits[0], range);
                // The step is left as an expression for the analysis to evaluate: a range text of
                // 2m gives "(2m)/1000".
                ap_SetText(&k.limits[1], "(" + range + ")/1000");
            }
        } else if (plan_.span == TestCircuitPlan::kSpanCircuitLimits) {
            AnalysisSettings* own = circuit ? CircuitAnalysisSettings(circuit) : nullptr;
            auto ownLimit = [&](int i) -> std::string {
                const char* text = own ? own->kinds[0].limits[i] : nullptr;
                return text ? text : "";
            };
            // The range is set even when the user's limits are kept, because the curve rows below
            // fall back on it. An empty limit in the circuit counts as none.
            range = ownLimit(0).empty() ? plan_.circuitRangeDefault : ownLimit(0);
            if (defaults) {
                ap_SetText(&k.limits[0], range);
                const std::string step = plan_.circuitMaxStep ? ownLimit(1) : "";
                ap_SetText(&k.limits[1], step.empty() ? "(" + range + ")/1000" : step);
            }
        } else {
            range = FormatSpan(span);
            if (defaults) {
                ap_SetText(&k.limits[0], range);
                // About one time step per pixel: 2 ms across a view 400 wide gives 5 us. The max
                // guards against dividing by a width of 0.
                ap_SetText(&k.limits[1], FormatSpan(span / std::max(ViewWidth, 1)));
            }
        }
    }
    // The rows are rebuilt from nothing, as the second writing would otherwise add every curve
    // twice.
    k.curves.clear();
    for (size_t i = 0; i < plan_.curves.size(); ++i) {
        const TestCircuitCurve& c = plan_.curves[i];
        auto row = std::make_unique<CurveRow>();
        SetDefaultCurveStyle(*row, static_cast<int>(i));
        // One shared group letter puts the curves of the plan into the same plot; the alias ids
        // count from 1.
        row->plotGroup = '1';
        row->aliasId = static_cast<int32_t>(i + 1);
        row->options = static_cast<uint16_t>(c.flags & (kOutputLinearX | kOutputLinearY));
        SetString(&row->xExpression, c.x.c_str());
        SetString(&row->yExpression, c.y.c_str());
        // A curve without an X range of its own takes the time span worked out above, which is
        // empty for plans without a span.
        SetString(&row->xRange, (c.xRange.empty() ? range : c.xRange).c_str());
        SetString(&row->yRange, c.yRange.c_str());
        k.curves.push_back(std::move(row));
    }
}

// Builds the test circuit for curve `index` (0..3) of the part and runs it to the end before
// returning. Gives 0 on success and also when a run is already under way, kResultNotBuilt when the
// part has no such curve, or the code of the step that failed.
int CAttDoc::RunCharacteristicCurve(CCTDoc* circuit, const SchematicObject* part, int index,
                                    const std::string& modelText, const std::string& defineText) {
    // A run asked for while one is under way is dropped: the running one
    // shows the edits made so far, and the next edit runs again.
    if (busy_) return 0;
    if (!part || !part->definition || index < 0 || index >= 4) return kResultNotBuilt;
    CurvePartInfo info;
    info.type = part->definition->type;
    info.part = GetAttributeText(part, kAttrPart);
    info.value = GetAttributeText(part, kAttrValue);
    info.model = GetAttributeText(part, kAttrModel);
    info.component = part->definition->Name();
    // A model text without LEVEL counts as level 1.
    info.mosLevel = static_cast<int>(ap_ModelValue(modelText, "LEVEL", 1));
    for (int i = 0; i < part->definition->pinCount && part->definition->pins; ++i)
        info.pins.emplace_back(part->definition->pins[i].x, part->definition->pins[i].y);
    // plan_ has to be in place before the steps below, as BuildCircuit, WriteLimits and SaveLimits
    // read it from the member.
    plan_ = BuildTestCircuitPlan(info, index);
    if (!plan_.available) return kResultNotBuilt;
    // From here on there is no early return: busy_ is cleared only at the end, and leaving sooner
    // would block every later run.
    busy_ = true;
    // What the run was asked for is kept for Rerun. The circuit and the part are kept by address
    // only, so they must outlive the last rerun.
    lastCircuit_ = circuit;
    lastPart_ = part;
    lastModelText_ = modelText;
    lastDefineText_ = defineText;
    // While the user holds the limits of the curve open, runs keep them
    // (unless "Default" asked for the generator's); otherwise every run starts
    // from the generator's limits, which follow the edited values as the
    // diode's reverse range follows BV.
    if (!limitsOpen_) applyDefaults_[index] = true;
    // The previous circuit goes only now, so that a request refused above leaves the last plot and
    // its limits as they were.
    ReleaseTestCircuit();
    ClearCurves();
    test_ = std::make_unique<CCirDoc>();
    test_->flags |= kDocFlagInternalUse;
    test_->analysisDocument = this;
    // The test circuit becomes the current circuit document for the run; ReleaseTestCircuit takes
    // back this pointer and the owner.
    CircuitDoc = test_.get();
    owner = test_.get();
    int result = BuildCircuit(circuit, part, info, modelText, defineText);
    if (!result) {
        WriteLimits(circuit, part, modelText, index);
        const std::vector<std::string> names = CharacteristicCurveNames(info.type);
        Title = names[static_cast<size_t>(index)] + plan_.titleSuffix;
        AnalysisStartMode hidden;
        hidden.hidden = true;
        // The hidden start prepares the analysis and compiles the circuit; the simulation itself
        // follows in RunOpenAnalysis, once the limits have been written again.
        result = RunAnalysis(test_.get(), plan_.analysis, hidden);
        // The start filled the empty limits with their defaults; ours stand.
        if (!result) {
            WriteLimits(circuit, part, modelText, index);
            result = RunOpenAnalysis(test_.get());
        }
    }
    // Only a run that produced curves uses up the request for defaults and stores its limits.
    // After a failure the next try starts from the generator's limits again instead of keeping
    // texts that did not work.
    if (!result && CurveCount() > 0) {
        applyDefaults_[index] = false;
        SaveLimits(index);
    }
    // Set after a failed run too, so that the limits can be corrected in the dialog and the curve
    // tried again.
    lastIndex_ = index;
    if (CMDIView* view = MainView()) view->Invalidate();
    busy_ = false;
    return result;
}

// Repeats the last curve with the part's attributes as they stand now, but with the model and
// define texts of the last request.
int CAttDoc::Rerun() {
    if (lastIndex_ < 0 || !lastPart_) return kResultNotBuilt;
    // Copies: the run replaces what it ran on.
    const std::string model = lastModelText_, define = lastDefineText_;
    return RunCharacteristicCurve(lastCircuit_, lastPart_, lastIndex_, model, define);
}

// Reads the live settings of the test circuit, so after a run the text shows what was really used,
// including defaults and cleaned ranges. Gives an empty text before the first run.
std::string CAttDoc::LimitText(int entry) const {
    AnalysisSettings* settings = test_ ? CircuitAnalysisSettings(test_.get()) : nullptr;
    if (!settings || plan_.analysis < 0 || entry < 0 || entry >= kLimitTextCount) return "";
    const char* text = settings->kinds[plan_.analysis].limits[entry];
    return text ? text : "";
}

// Stores an edited limit both for the next run and in the present settings, so that LimitText
// returns it at once.
void CAttDoc::SetLimitText(int entry, const std::string& text) {
    if (lastIndex_ < 0 || plan_.analysis < 0 || entry < 0 || entry >= kLimitTextCount) return;
    // The saved texts are what the next run of the curve starts from.
    if (savedKind_[lastIndex_] != plan_.analysis) SaveLimits(lastIndex_);
    savedLimits_[lastIndex_][entry] = text;
    if (AnalysisSettings* settings = test_ ? CircuitAnalysisSettings(test_.get()) : nullptr)
        ap_SetText(&settings->kinds[plan_.analysis].limits[entry], text);
}

// Opens the limits of the last curve and returns when the dialog is closed. limitsOpen_ keeps a
// second dialog from opening and makes the runs started meanwhile respect the user's texts; after
// closing, the next run begins with the generator's limits again.
void CAttDoc::EditLimits(platform::Window* parent) {
    if (limitsOpen_ || lastIndex_ < 0 || plan_.analysis < 0) return;
    limitsOpen_ = true;
    CAttLimitsDlg dialog(*this, plan_.analysis, parent);
    dialog.DoModal();
    limitsOpen_ = false;
}

void CAttDoc::SaveLimits(int index) {
    if (index < 0 || index >= 4 || !test_) return;
    AnalysisSettings* settings = CircuitAnalysisSettings(test_.get());
    if (!settings) return;
    // The kind is stored with the texts, since an entry number has a different meaning in each
    // analysis.
    savedKind_[index] = plan_.analysis;
    for (int i = 0; i < kLimitTextCount; ++i) {
        const char* text = settings->kinds[plan_.analysis].limits[i];
        savedLimits_[index][i] = text ? text : "";
    }
}

// ---- the limits dialog

namespace {

// Describes the dialog for one analysis kind. A field's position gives its control id, while its
// first number gives the entry in the limit texts; the two differ, as in DC, where the second
// field edits entry 5.
struct ap_LimitsLayout {
    unsigned templateId;
    const char* title;
    std::vector<std::pair<int, const char*>> fields;  // limit entry, label
};

const ap_LimitsLayout& ap_Layout(int kind) {
    static const ap_LimitsLayout layouts[3] = {
        {3203, "Transient Analysis Limits", {{0, "Time Range"}, {1, "Maximum Time Step"}, {3, "Temperature"}}},
        {3201,
         "AC Analysis Limits",
         {{0, "Frequency Range"}, {1, "Number of Points"}, {2, "Temperature"}, {3, "Maximum Change %"}}},
        {3202, "DC Analysis Limits", {{2, "Variable 1 Range"}, {5, "Temperature"}, {6, "Maximum Change %"}}},
    };
    // Kinds outside 0..2 are brought to the nearest layout, so the index stays within the table.
    return layouts[std::clamp(kind, 0, 2)];
}

// Shared by successive limits dialogs, which pass its address to CDialog2; being static, it
// outlives them.
platform::Point& ap_LimitsPosition() {
    static platform::Point position{-1, -1};
    return position;
}

}  // namespace

// Element i belongs to the control FirstField + i. Fill and Run both rely on this order, so it
// must match the order in which the constructor creates the edit fields.
std::vector<int> CAttLimitsDlg::Entries(int kind) {
    std::vector<int> entries;
    for (const auto& field : ap_Layout(kind).fields) entries.push_back(field.first);
    return entries;
}

// Builds the description from the layout, one row of 16 units per field, with the buttons below.
// Three fields end at y = 54, which puts the buttons at 58 and makes the dialog 78 high; four
// fields give 74 and 94.
CAttLimitsDlg::CAttLimitsDlg(CAttDoc& document, int kind, platform::Window* parent)
    : CDialog2(ap_Layout(kind).templateId, &ap_LimitsPosition(), parent), document_(document), kind_(kind) {
    using platform::ControlKind;
    const ap_LimitsLayout& layout = ap_Layout(kind);
    platform::DialogDesc d;
    d.caption = layout.title;
    d.cx = 228;
    int y = 6;
    for (size_t i = 0; i < layout.fields.size(); ++i, y += 16) {
        d.controls.push_back({ControlKind::Static, 0, layout.fields[i].second, 6, y + 2, 78, 8, 0});
        d.controls.push_back({ControlKind::Edit, attlimits::FirstField + static_cast<int>(i), "", 86, y, 136, 12, 0});
    }
    y += 4;
    d.controls.push_back({ControlKind::DefaultButton, attlimits::Plot, "&Plot", 6, y, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, attlimits::Default, "&Default", 62, y, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, attlimits::Close, "Close", 118, y, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, 9, "&Help...", 174, y, 48, 14, 0});
    d.cy = y + 20;
    SetDescription(std::move(d));
}

bool CAttLimitsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    Fill();
    return true;
}

void CAttLimitsDlg::Fill() {
    const std::vector<int> entries = Entries(kind_);
    for (size_t i = 0; i < entries.size(); ++i)
        SetText(attlimits::FirstField + static_cast<int>(i), document_.LimitText(entries[i]));
    // The dialog can be opened while a curve is still being run; Plot is then disabled, because
    // Run would ignore it.
    EnableControl(attlimits::Plot, !document_.Busy());
}

// Replots with the generator's limits, or with the texts in the fields. The dialog stays open
// either way.
void CAttLimitsDlg::Run(bool defaults) {
    if (document_.Busy()) return;
    if (defaults) {
        document_.ApplyDefaultLimits(document_.LastIndex());
    } else {
        const std::vector<int> entries = Entries(kind_);
        for (size_t i = 0; i < entries.size(); ++i)
            document_.SetLimitText(entries[i], GetText(attlimits::FirstField + static_cast<int>(i)));
    }
    // Rerun returns only when the run is over. Fill then shows the limits it really used and
    // enables Plot again.
    EnableControl(attlimits::Plot, false);
    document_.Rerun();
    Fill();
}

void CAttLimitsDlg::OnControl(int id, platform::Notify what) {
    // Only clicks are handled here; edits and other notices go to the base class.
    if (what != platform::Notify::Clicked) return CDialog2::OnControl(id, what);
    switch (id) {
    case attlimits::Plot: Run(false); break;
    case attlimits::Default: Run(true); break;
    case attlimits::Close: EndDialogSavingRect(attlimits::Close); break;
    default: CDialog2::OnControl(id, what); break;
    }
}

// Enter plots, as the default button does; Esc closes.
void CAttLimitsDlg::OnOK() { Run(false); }
// Closes through the same call as the Close button, so both ways out treat the dialog's place
// alike.
void CAttLimitsDlg::OnCancel() { EndDialogSavingRect(attlimits::Close); }

// ---- the view and its window

void CPlotView::SetMode(int command) {
    CDoc* doc = GetDocument();
    // Has to be read before the base class call, which may change the document's mode.
    const int before = doc ? doc->modeCommand : 0;
    CG2DView::SetMode(command);
    constexpr int kCursorMode = 17577;
    // Only entering or leaving this mode asks for a repaint; switching between two other modes, or
    // choosing the same one again, does not.
    if ((before == kCursorMode) != (command == kCursorMode)) Invalidate();
}

void CPlotView::OnKeyDown(int key, bool repeat, unsigned modifiers) {
    // F9 opens the limits of the curve's run from the view itself: the
    // program's accelerators rest while the modal Attribute dialog that owns
    // the window is open.
    auto* curves = dynamic_cast<CAttDoc*>(GetDocument());
    if (key == platform::key::Function(9) && modifiers == 0 && curves && curves->Plan().analysis >= 0) {
        // The plot window is the parent, so the limits dialog belongs to it and not to the view.
        // The key is not passed on to the base class.
        curves->EditLimits(&dialog_);
        return;
    }
    CG2DView::OnKeyDown(key, repeat, modifiers);
}

// With a size, only the extent is remembered and the place is worked out anew at each opening. The
// caller owns the variable, which must stay valid as long as the window can be closed.
CPlotDlg::CPlotDlg(CG2DDoc& document, platform::Size* savedSize) : document_(document), savedSize_(savedSize) {}

// With a rectangle, both place and size are remembered, and the window returns to where it was
// closed.
CPlotDlg::CPlotDlg(CG2DDoc& document, platform::Rect* savedRect) : document_(document), savedRect_(savedRect) {}

// The view is a child of this window and is released first, while its parent still exists.
CPlotDlg::~CPlotDlg() {
    view_.reset();
    Destroy();
}

// Without an application object or an owner, fixed rectangles stand in so that a place can still
// be computed. A remembered rectangle takes precedence and ignores openWindows; otherwise the
// place beside the owner is used. Returns false if the window cannot be created.
bool CPlotDlg::Open(platform::Window* owner, const char* title, const std::vector<platform::Rect>& openWindows) {
    platform::Rect workArea{0, 0, 1024, 768};
    if (platform::Application* app = platform::Application::Instance()) workArea = app->Metrics().workArea;
    const platform::Rect ownerRect = owner ? owner->WindowRect() : platform::Rect{0, 0, 400, 400};
    const platform::Rect rect =
        savedRect_ && !savedRect_->IsEmpty()
            ? KeptPlotDialogRect(*savedRect_, workArea)
            : PlotDialogRect(ownerRect, workArea, savedSize_ ? *savedSize_ : platform::Size{0, 0}, openWindows);
    if (!Create(owner, rect, title ? title : "Plot", platform::StyleToolWindow)) return false;
    PlaceOuter(rect);
    Show();
    return true;
}

void CPlotDlg::OnCreate() {
    view_ = std::make_unique<CPlotView>(*this);
    view_->kind = document_.Kind();
    // The view is attached to the document before its own window is created, so that it already
    // has its document when the first messages reach it.
    document_.AttachEmbeddedView(view_.get());
    document_.modeCommand = viewcmd::ModeSelect;
    view_->Create(this, ClientRect(), "", platform::StyleVisible);
}

void CPlotDlg::OnSize(int width, int height) {
    // A size message can arrive before OnCreate has made the view, hence the check.
    if (view_ && view_->Exists()) view_->Move(platform::Rect{0, 0, width, height});
}

bool CPlotDlg::OnCommand(int id) {
    constexpr int kLimitsCommand = 16071;
    // Only a characteristic-curve document has limits to edit; for other documents the command
    // goes on to the view and then to the base class.
    if (auto* curves = dynamic_cast<CAttDoc*>(&document_); curves && id == kLimitsCommand) {
        curves->EditLimits(this);
        return true;
    }
    if (view_ && view_->Exists() && view_->OnCommand(id)) return true;
    return platform::Window::OnCommand(id);
}

bool CPlotDlg::OnUpdateCommand(platform::CommandState& state) {
    if (view_ && view_->Exists() && view_->OnUpdateCommand(state)) return true;
    return platform::Window::OnUpdateCommand(state);
}

bool CPlotDlg::OnClose() {
    // A run in progress only hears the stop request; it closes nothing.
    if (RunState().running) {
        document_.Run.StopRequest = 1;
        return false;
    }
    // In batch mode the remembered size and place stay as the user left them.
    if (!BatchMode()) {
        const platform::Rect r = WindowRect();
        if (savedSize_) *savedSize_ = platform::Size{r.right - r.left, r.bottom - r.top};
        if (savedRect_ && !r.IsEmpty()) *savedRect_ = r;
    }
    return true;
}

// Closing from the program asks OnClose first, so the size is stored as for a close by the user,
// and a window whose run is still going stays open.
void CPlotDlg::CloseWindow() {
    if (!Exists()) return;
    if (OnClose()) {
        view_.reset();
        Destroy();
    }
}

// ---- the attribute plot

CAttPlotFrameDlg::CAttPlotFrameDlg() : document_(std::make_unique<CAttDoc>()) {}

// The window refers to the document, so it must be gone before the document is.
CAttPlotFrameDlg::~CAttPlotFrameDlg() {
    window_.reset();
    document_.reset();
}

// Opens the window if necessary and plots the curve in it; an open window is reused for the next
// part or curve. The window stays open when the run fails, and the run's result is returned.
int CAttPlotFrameDlg::Show(platform::Window* owner, CCTDoc* circuit, const SchematicObject* part, int index,
                           const std::string& modelText, const std::string& defineText) {
    if (!window_ || !window_->Exists()) {
        // A window the user closed took its document's views along: the
        // curves start afresh with a new document.
        if (window_) {
            window_.reset();
            document_ = std::make_unique<CAttDoc>();
        }
        // The address of ap_savedSize is passed on, so the size stored when this window closes
        // serves the next opening.
        window_ = std::make_unique<CPlotDlg>(*document_, &ap_savedSize);
        if (!window_->Open(owner, "Plot")) {
            window_.reset();
            return kResultNoMemory;
        }
        if (window_->View()) {
            const platform::Rect r = window_->View()->ClientRect();
            // Has to be known before the run below, as WriteLimits divides the time span by it. It
            // is kept at 1 or more.
            document_->ViewWidth = std::max(1, r.right - r.left);
        }
    }
    const int result = document_->RunCharacteristicCurve(circuit, part, index, modelText, defineText);
    if (window_->View()) window_->View()->Invalidate();
    return result;
}

CAttPlotFrameDlg* CharacteristicCurveWindow() { return ap_window; }

namespace {

class ap_CurvePort final : public CharacteristicCurvePort {
public:
    int ShowCharacteristicCurve(void* owner, CCTDoc* circuit, SchematicObject* part, int index,
                                const std::string& modelText, const std::string& defineText) override {
        if (!ap_window) ap_window = new CAttPlotFrameDlg();
        // The port passes the owner as void*, so the caller must hand over a pointer to
        // platform::Window itself; the cast cannot check this.
        return ap_window->Show(static_cast<platform::Window*>(owner), circuit, part, index, modelText, defineText);
    }
    // The window lives from the first Plot to the close of the Attribute
    // dialog; one still open when the program ends goes with its owner's
    // windows and is not torn down a second time.
    void CloseCharacteristicCurve() override {
        // The global is cleared first, so CharacteristicCurveWindow already returns null while the
        // window is being taken down. CloseWindow comes before the delete because it is what
        // stores the size; calling this with no window open does nothing.
        CAttPlotFrameDlg* window = ap_window;
        ap_window = nullptr;
        if (window && window->Window()) window->Window()->CloseWindow();
        delete window;
    }
};

}  // namespace

void InstallCharacteristicCurveWindow() {
    // Static, because the installed pointer is used long after this function has returned.
    static ap_CurvePort port;
    InstallCharacteristicCurves(&port);
}
