#include "filter/circuitgen.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/result.h"
#include "compiler/analysisstmts.h"
#include "engine/acrun.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "document/partnames.h"
#include "document/pages.h"
#include "document/parts.h"
#include "filter/filtermessages.h"
#include "filter/response.h"
#include "core/report_port.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "plots/plotobjectkinds.h"

namespace filter {

HiddenFilterCircuits::HiddenFilterCircuits() = default;
HiddenFilterCircuits::~HiddenFilterCircuits() = default;

CCirDoc* HiddenFilterCircuits::NewCircuit() {
    CCirDoc* circuit = NewCircuitDocument();
    if (circuit) circuits_.emplace_back(circuit);
    return circuit;
}

void HiddenFilterCircuits::Discard(CCirDoc* circuit) {
    if (last_ == circuit) last_ = nullptr;
    std::erase_if(circuits_, [&](const std::unique_ptr<CCirDoc>& c) { return c.get() == circuit; });
}

namespace {
FilterMacroLibrary* g_macroLibrary = nullptr;
}  // namespace

void InstallFilterMacroLibrary(FilterMacroLibrary* library) { g_macroLibrary = library; }

std::string FilterTemplatePath() {
    char path[kPathSize];
    FindShippedLibraryFile(path, "FILTER.BIN");
    return path;
}

namespace {

// A template placed at an offset: its records moved so that it starts 12
// grid units from the left edge, the points of its "In" and "Out" labels.
struct PlacedTemplate {
    const StageTemplate* source = nullptr;
    std::vector<TemplateRecord> records;
    SchPoint in, out;
};

bool PlaceTemplate(const StageTemplate& t, PlacedTemplate* placed) {
    placed->source = &t;
    placed->records = t.records;
    int32_t m = 0;
    for (const TemplateRecord& r : t.records)
        if (r.kind != kRecordLabel) m = std::min(m, r.x);
    const int32_t shift = 12 - m;
    bool haveIn = false, haveOut = false;
    for (TemplateRecord& r : placed->records) {
        r.x += shift;
        if (r.kind == kRecordWire) r.x2 += shift;
        if (r.kind == kRecordLabel && strcasecmp(r.name, "In") == 0) {
            placed->in = {r.x, r.y};
            haveIn = true;
        }
        if (r.kind == kRecordLabel && strcasecmp(r.name, "Out") == 0) {
            placed->out = {r.x, r.y};
            haveOut = true;
        }
    }
    return haveIn && haveOut;
}

// The component definitions by the kinds the templates use.
struct Definitions {
    static ComponentDef* Find(const char* name) { return ComponentLookup().FindInLibraries(name, false); }
    ComponentDef* ground = Find("Ground");
    ComponentDef* resistor = Find("Resistor");
    ComponentDef* capacitor = Find("Capacitor");
    ComponentDef* inductor = Find("Inductor");
    ComponentDef* pulse = Find("Pulse Source");
    ComponentDef* opamp = Find("Opamp");
    ComponentDef* battery = Find("Battery");
    ComponentDef* spdt = Find("Animated SPDT Switch");

    ComponentDef* OfKind(int kind) const {
        switch (kind) {
        case kTypeResistor: return resistor;
        case kTypeInductor: return inductor;
        case kTypeCapacitor: return capacitor;
        case kTypePulseSource: return pulse;
        case kTypeGround: return ground;
        case kTypeOpamp: return opamp;
        default: return nullptr;
        }
    }
};

class Generator {
public:
    Generator(FilterDesign& design, CCirDoc* circuit)
        : d_(design), doc_(circuit), page_(circuit->GetActiveSchematicPage()) {}

    int Run(int stageCount, int order);
    // The circuit is a macro file's: no sources at its input.
    void SetMacroFile() { macroFile_ = true; }
    // The window circuit of a macro build: the macro part between the
    // labels In and Out, its sources, the ideal-response texts and the plots.
    int RunTestBench(ComponentDef* macro, const char* fileName);
    // The macro part alone, below the drawing of a circuit that was there
    // (IntoExistingCircuit first), naming its file.
    int PlaceMacroPart(ComponentDef* macro, const char* fileName);
    // Building into a circuit that already holds a drawing: the filter goes
    // below it, and what the build adds is told apart from what was there.
    void IntoExistingCircuit();
    // After a failed build into an existing circuit: takes out what it added.
    void RemoveAdded();

private:
    int AddInputSources(SchPoint in);
    struct StageStep {
        const char* name;
        int slot;
        bool reuse;  // the same template as the stage before
    };
    int AddStage(const char* name, int slot, bool reuse);
    void FitChainOnPage(const std::vector<StageStep>& steps);
    int CopyParts(const PlacedTemplate& t, SchPoint offset, int slot);
    int AddPart(ComponentDef* def, int32_t x, int32_t y, int orientation, const char* part, const char* value,
                const char* model, SchematicObject** made = nullptr);
    int AddWire(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    int AddText(const std::string& text, int32_t x, int32_t y, bool namesNode);
    int SnappedValue(char letter, double value, std::string* text);
    void RemoveDanglingWires();
    void WriteModelsAndTexts(int stageTextCount);
    void SetupAnalyses();
    void RenameSupplyLabels();
    void CommentOutDefines();
    bool Added(const PoolItem* item) const { return !before_.contains(item); }

    FilterDesign& d_;
    CCirDoc* doc_;
    int page_;  // the schematic page the filter is drawn on
    TemplateFile file_;
    Definitions defs_;
    PlacedTemplate current_;
    std::string currentName_;
    SchPoint offset_{};
    SchPoint lastOut_{};
    SchPoint firstIn_{};
    int32_t chainY_ = 0;  // the first stage's offset down the page
    int32_t bottom_ = 0;
    bool first_ = true;
    std::vector<SchPoint> removed_;
    bool macroFile_ = false;
    // Into an existing circuit: every row shifted down by dy_; the objects
    // and texts that were there before.
    bool existing_ = false;
    int32_t dy_ = 0;
    std::unordered_set<const PoolItem*> before_;
};

// The chain starts right of the input sources and below the supplies, at
// least this low.
constexpr int32_t kChainX = 24;
constexpr int32_t kChainY = 24;
// Room kept above the highest point of a stage's drawing: a part's body and
// its name and value texts reach a few units above the point it stands on.
constexpr int32_t kChainTopMargin = 6;

int Generator::SnappedValue(char letter, double value, std::string* text) {
    const ValueSet& set = letter == 'R' ? d_.resistorValues : letter == 'C' ? d_.capacitorValues : d_.inductorValues;
    double snapped = value;
    if (int rc = set.FindNearestValue(value, &snapped)) return rc;
    *text = d_.FormatCompNumber(snapped);
    return 0;
}

int Generator::AddPart(ComponentDef* def, int32_t x, int32_t y, int orientation, const char* part, const char* value,
                       const char* model, SchematicObject** made) {
    if (!def) return kResultNotBuilt;
    SchematicObject* c = doc_->NewSchematicObject();
    if (!c) return kResultNoMemory;
    c->objectKind = kObjectComponent;
    c->definition = def;
    c->x1 = x;
    c->y1 = y + dy_;
    c->orientation = static_cast<int16_t>(orientation);
    c->page = page_;
    if (def->IsAutoMacro() && !BuildPinBox(c)) return kResultNoMemory;
    if (!SizePinNodesForType(c)) return kResultNoMemory;
    if (int rc = SetNewPartDefaults(doc_, c, nullptr, nullptr, nullptr, nullptr, nullptr, def, kDefaultsNoPackage))
        return rc;
    if (def->type != kTypeGround) {
        if (part && d_.saveTo == 1) {
            if (!SetAttribute(doc_, c, kAttrPart, part)) return kResultNoMemory;
        } else if (!doc_->AssignNextPartName(c)) {
            return kResultNoMemory;
        }
    }
    if (value && !SetAttribute(doc_, c, kAttrValue, value)) return kResultNoMemory;
    if (model && !SetAttribute(doc_, c, kAttrModel, model)) return kResultNoMemory;
    c->LayoutAttributeTexts();
    bottom_ = std::max(bottom_, y);
    if (made) *made = c;
    return 0;
}

int Generator::AddWire(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SchematicObject* w = doc_->NewSchematicObject();
    if (!w) return kResultNoMemory;
    w->objectKind = kObjectWire;
    w->x1 = x1;
    w->y1 = y1 + dy_;
    w->x2 = x2;
    w->y2 = y2 + dy_;
    w->page = page_;
    bottom_ = std::max({bottom_, y1, y2});
    return 0;
}

int Generator::AddText(const std::string& text, int32_t x, int32_t y, bool namesNode) {
    GridTextObject* t = doc_->NewGridText();
    if (!t) return kResultNoMemory;
    SetString(&t->text, text.c_str());
    t->x = x;
    t->y = y + dy_;
    t->page = page_;
    if (namesNode) t->flags |= kGridTextNamesNode;
    return 0;
}

// The parts and wires of a placed template, the values of stage `slot`, and
// its node labels other than the ends (the supply labels join the supplies).
int Generator::CopyParts(const PlacedTemplate& t, SchPoint offset, int slot) {
    for (const TemplateRecord& r : t.records) {
        const int32_t x = r.x + offset.x, y = r.y + offset.y;
        if (r.kind == kRecordWire) {
            if (int rc = AddWire(x, y, r.x2 + offset.x, r.y2 + offset.y)) return rc;
            continue;
        }
        if (r.kind == kRecordLabel) {
            const std::string text = r.name;
            if (strcasecmp(r.name, "In") == 0 || strcasecmp(r.name, "Out") == 0 || text.find("Cell") != std::string::npos ||
                text.find(' ') != std::string::npos || text.empty())
                continue;
            if (int rc = AddText(text, x, y, true)) return rc;
            continue;
        }
        ComponentDef* def = defs_.OfKind(r.kind);
        if (!def) continue;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(r.name[0])));
        const int k = std::atoi(r.name + 1);
        const bool valued = r.kind == kTypeResistor || r.kind == kTypeCapacitor || r.kind == kTypeInductor;
        std::string value;
        if (valued && slot >= 0 && slot < kMaxStages) {
            double v = 0;
            bool known = true;
            if (letter == 'R' && k >= 1 && k <= 12)
                v = d_.R[static_cast<size_t>(k - 1)][static_cast<size_t>(slot)];
            else if (letter == 'C' && k >= 1 && k <= 5)
                v = d_.C[static_cast<size_t>(k - 1)][static_cast<size_t>(slot)];
            else if (letter == 'L' && k >= 1 && k <= 5)
                v = d_.L[static_cast<size_t>(k - 1)][static_cast<size_t>(slot)];
            else
                known = false;
            if (known) {
                // An open part is left out and a shorted one becomes a wire
                // between its pin positions.
                if (v > 1e50 || v < 1e-50) {
                    SchPoint a = TransformByOrientation(r.orientation, def->pins[0].x, def->pins[0].y);
                    SchPoint b = TransformByOrientation(r.orientation, def->pins[1].x, def->pins[1].y);
                    a = {a.x + x, a.y + y};
                    b = {b.x + x, b.y + y};
                    if (v > 1e50) {
                        removed_.push_back({a.x, a.y + dy_});
                        removed_.push_back({b.x, b.y + dy_});
                    } else if (int rc = AddWire(a.x, a.y, b.x, b.y)) {
                        return rc;
                    }
                    continue;
                }
                if (int rc = SnappedValue(letter, v, &value)) return rc;
            }
        }
        const char* model = r.kind == kTypeOpamp ? d_.spec.opampModel.c_str()
                            : r.kind == kTypeResistor ? "RM1"
                            : r.kind == kTypeCapacitor ? "CM1"
                            : r.kind == kTypeInductor ? "IM1"
                                                       : nullptr;
        if (int rc = AddPart(def, x, y, r.orientation, nullptr, value.empty() ? nullptr : value.c_str(), model))
            return rc;
    }
    return 0;
}

int Generator::AddStage(const char* name, int slot, bool reuse) {
    if (!reuse || currentName_ != name) {
        const StageTemplate* t = file_.Find(name);
        if (!t || !PlaceTemplate(*t, &current_)) {
            RegisterFilterMessages();
            Reporter().Report(Message(kMsgFilterTemplateMissing).Args(name, FilterTemplatePath()));
            return kResultShown;
        }
        currentName_ = name;
    }
    if (first_) {
        offset_ = {kChainX - current_.in.x + 12, chainY_};
        firstIn_ = {current_.in.x + offset_.x, current_.in.y + offset_.y};
        first_ = false;
    } else {
        offset_ = {lastOut_.x - current_.in.x, lastOut_.y - current_.in.y};
    }
    if (int rc = CopyParts(current_, offset_, slot)) return rc;
    lastOut_ = {current_.out.x + offset_.x, current_.out.y + offset_.y};
    return 0;
}

// Walks the stages as AddStage will place them, from a row at 0, and moves
// the row down so that the highest record of any stage stands at least
// kChainTopMargin below the page's top.
void Generator::FitChainOnPage(const std::vector<StageStep>& steps) {
    chainY_ = kChainY;
    PlacedTemplate placed;
    SchPoint lastOut{};
    int32_t top = 0;
    bool first = true;
    for (const StageStep& step : steps) {
        const StageTemplate* t = file_.Find(step.name);
        // A missing template is reported when the stage is drawn.
        if (!t || !PlaceTemplate(*t, &placed)) return;
        const int32_t dy = first ? 0 : lastOut.y - placed.in.y;
        first = false;
        for (const TemplateRecord& r : placed.records) {
            top = std::min(top, r.y + dy);
            if (r.kind == kRecordWire) top = std::min(top, r.y2 + dy);
        }
        lastOut = {placed.out.x, placed.out.y + dy};
    }
    chainY_ = std::max(kChainY, kChainTopMargin - top);
}

// Wires and grounds left with a single connection where a part was taken
// out go too, and so on along the wires they led to.
void Generator::RemoveDanglingWires() {
    while (!removed_.empty()) {
        const SchPoint p = removed_.back();
        removed_.pop_back();
        int connections = 0;
        PoolItem* only = nullptr;
        for (PoolItem* item = doc_->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (o->page != page_) continue;
            if (o->IsWire()) {
                const bool atFirst = o->x1 == p.x && o->y1 == p.y, atSecond = o->x2 == p.x && o->y2 == p.y;
                if (atFirst || atSecond) {
                    ++connections;
                    only = item;
                }
            } else if (o->IsComponent() && o->definition) {
                for (int pin = 0; pin < GetComponentPinCount(o); ++pin)
                    if (GetPinPosition(o, pin) == p) {
                        ++connections;
                        only = item;
                    }
            }
        }
        if (connections != 1) continue;
        auto* o = static_cast<SchematicObject*>(only);
        if (o->IsWire()) {
            removed_.push_back(o->x1 == p.x && o->y1 == p.y ? SchPoint{o->x2, o->y2} : SchPoint{o->x1, o->y1});
            doc_->objects.Delete(only);
        } else if (o->definition && o->definition->type == kTypeGround) {
            doc_->objects.Delete(only);
        }
    }
}

void Generator::IntoExistingCircuit() {
    if (page_ < 0) return;
    bool any = false;
    int32_t lowest = 0;
    for (PoolItem* item = doc_->objects.first; item; item = item->next) {
        before_.insert(item);
        auto* o = static_cast<SchematicObject*>(item);
        if (o->page != page_) continue;
        any = true;
        lowest = std::max(lowest, o->y1);
        if (o->IsWire()) lowest = std::max(lowest, o->y2);
        if (o->IsComponent() && o->definition)
            for (int pin = 0; pin < GetComponentPinCount(o); ++pin) lowest = std::max(lowest, GetPinPosition(o, pin).y);
    }
    for (PoolItem* item = doc_->gridTexts.first; item; item = item->next) {
        before_.insert(item);
        auto* t = static_cast<GridTextObject*>(item);
        if (t->page != page_) continue;
        any = true;
        const char* text = t->text ? t->text : "";
        lowest = std::max(lowest, t->y + 2 * static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n')));
    }
    if (!any) return;
    // New parts take the next free names: the counters learn the names the
    // circuit's parts have, fixed ones included.
    doc_->RecountPartNumbers();
    existing_ = true;
    dy_ = lowest + 2;
}

void Generator::RemoveAdded() {
    for (PoolItem* item = doc_->objects.first; item;) item = Added(item) ? doc_->objects.Delete(item) : item->next;
    for (PoolItem* item = doc_->gridTexts.first; item;)
        item = Added(item) ? doc_->gridTexts.Delete(item) : item->next;
    doc_->needsNumbering = 1;
}

// Two filters in one circuit must not share a node through a label of the
// same name: their supplies would be batteries in parallel, their inputs two
// switched sources on one node and their outputs two amplifiers driving it.
// Every node label this build added whose name the circuit already uses gets
// the first free name formed by appending a number.
void Generator::RenameSupplyLabels() {
    if (!existing_) return;
    auto key = [](const char* text) {
        std::string k = text ? text : "";
        for (char& ch : k) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return k;
    };
    std::unordered_set<std::string> used, clashing;
    for (PoolItem* item = doc_->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (t->flags & kGridTextNamesNode) used.insert(key(t->text));
    }
    for (PoolItem* item = doc_->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (!Added(item) && (t->flags & kGridTextNamesNode)) clashing.insert(key(t->text));
    }
    std::vector<std::pair<std::string, std::string>> renames;  // upper-case old name, new text
    for (PoolItem* item = doc_->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (!Added(item) || !(t->flags & kGridTextNamesNode) || !t->text) continue;
        const std::string k = key(t->text);
        if (!clashing.contains(k)) continue;
        auto known = std::find_if(renames.begin(), renames.end(), [&](const auto& r) { return r.first == k; });
        if (known == renames.end()) {
            std::string name;
            for (int n = 1;; ++n) {
                name = std::string(t->text) + std::to_string(n);
                if (!used.contains(key(name.c_str()))) break;
            }
            used.insert(key(name.c_str()));
            known = renames.insert(renames.end(), {k, name});
        }
        SetString(&t->text, known->second.c_str());
    }
}

namespace {

// The name a ".define NAME ..." statement defines (upper case), or empty.
std::string DefinedName(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text.size() - i < 7 || strncasecmp(text.c_str() + i, ".define", 7) != 0) return {};
    i = text.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos) return {};
    const size_t end = text.find_first_of(" \t\r\n(", i);
    std::string name = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

// The name a macro part gives its file: the bare file name when the
// library path finds that very file by it, so that a circuit, and the
// library folder with its macros, can move; else the full path.
std::string LibraryRelativeName(const char* path) {
    const std::string full = path;
    const size_t slash = full.find_last_of('/');
    if (slash == std::string::npos) return full;
    char found[kPathSize];
    std::snprintf(found, sizeof found, "%s", full.c_str() + slash + 1);
    if (FindFileOnPaths(found, kPathLibrary)) return full;
    std::error_code e1, e2;
    const auto a = std::filesystem::weakly_canonical(found, e1), b = std::filesystem::weakly_canonical(full, e2);
    return !e1 && !e2 && a == b ? full.substr(slash + 1) : full;
}

// Whether a text-page line is a ".MODEL" statement of one of `names`
// (upper case).
bool IsModelOf(const std::string& line, const std::vector<std::string>& names) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.size() - i < 6 || strncasecmp(line.c_str() + i, ".model", 6) != 0) return false;
    i = line.find_first_not_of(" \t", i + 6);
    if (i == std::string::npos) return false;
    const size_t end = line.find_first_of(" \t\r\n(", i);
    std::string name = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The circuit's own definitions of the symbols the new ideal-response texts
// define would clash with them: each becomes a comment (its first character
// "*"), in a text object and on the text page alike, so nothing is lost.
void Generator::CommentOutDefines() {
    if (!existing_ || !d_.savePolynomialText) return;
    std::vector<std::string> names;
    for (const std::string* block : {&d_.defineU, &d_.defineLP, &d_.defineXX}) {
        const std::string name = DefinedName(*block);
        if (!name.empty()) names.push_back(name);
    }
    auto defines = [&](const std::string& text) {
        const std::string name = DefinedName(text);
        return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
    };
    for (PoolItem* item = doc_->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (Added(item) || !t->text || !defines(t->text)) continue;
        SetString(&t->text, ("*" + std::string(t->text)).c_str());
    }
    for (int page = 0; page < doc_->PageCount(); ++page) {
        if (doc_->PageKind(page) != kPageText) continue;
        char* text = CopyTextPageText(doc_, page);
        if (!text) continue;
        std::string all = text, out;
        FreeString(&text);
        bool changed = false;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            end = end == std::string::npos ? all.size() : end + 1;
            const std::string line = all.substr(at, end - at);
            if (defines(line)) {
                out += '*';
                changed = true;
            }
            out += line;
            at = end;
        }
        if (changed) StoreTextPageText(doc_, page, out.c_str());
    }
}

int Generator::Run(int stageCount, int order) {
    if (page_ < 0) return kResultNotBuilt;
    if (int rc = file_.Load(FilterTemplatePath())) return rc;
    const int type = d_.spec.type;
    const bool hasZeros = d_.spec.response == kElliptic || d_.spec.response == kInverseChebyshev;
    const bool odd = order % 2 != 0;
    const bool active = d_.active != 0;

    // The stages in the order they are drawn: the chain, then the gain stage
    // and the first-order or ladder end stage.
    std::vector<StageStep> steps;
    int previousCircuit = -1;
    for (int s = 0; s < stageCount && s < kMaxStages; ++s) {
        int circuit = d_.StageCircuitOf(s);
        bool zeros = hasZeros;
        const char* name = nullptr;
        if (active && hasZeros && odd && s == stageCount - 1) {
            if (type == kBandPass) {
                circuit = kMfb;
                zeros = false;
            } else if (type == kNotch) {
                name = "RME";
            }
        }
        if (!name) name = d_.StageTemplateName(zeros ? 1 : 0, circuit, type);
        steps.push_back({name, s, s > 0 && circuit == previousCircuit});
        previousCircuit = circuit;
    }
    const size_t chainSteps = steps.size();

    // Extra stages after the chain.
    int slot = stageCount;
    const bool takesGain = active && d_.needGainStage && d_.spec.gainAdjustStage == 1 &&
                           (type == kBandPass || ((type == kLowPass || type == kHighPass) && hasZeros) ||
                            (type == kNotch && (hasZeros && odd ? true
                                                                : (d_.StageCircuitOf(stageCount - 1) == kSallenKey ||
                                                                   d_.StageCircuitOf(stageCount - 1) == kFleischerTow ||
                                                                   d_.StageCircuitOf(stageCount - 1) == kTowThomas2))));
    if (takesGain) {
        steps.push_back({"GADJ", slot, false});
        ++slot;
    }
    if (odd && (type == kLowPass || type == kHighPass || !active)) {
        static const char* const kLadderEnds[2][4] = {{"P_LS_E", "P_HS_E", "P_PS_E", "P_NS_E"},
                                                      {"P_LD_E", "P_HD_E", "P_PD_E", "P_ND_E"}};
        static const char* const kOdd[2][3] = {{"LODD1", "LODD2", "LODD3"}, {"HODD1", "HODD2", "HODD3"}};
        const char* name = nullptr;
        if (!active && type >= 0 && type < 4)
            name = kLadderEnds[d_.spec.ladderForm == 1 ? 1 : 0][type];
        else if (active && type == kLowPass)
            name = kOdd[0][std::clamp(d_.spec.oddLowPassStage, 0, 2)];
        else if (active && type == kHighPass)
            name = kOdd[1][std::clamp(d_.spec.oddHighPassStage, 0, 2)];
        // The first-order stage's values: after the gain stage when that
        // came first; a ladder's last element sits in the next stage slot.
        if (name) {
            int valueSlot = active ? slot : stageCount;
            if (active && type == kLowPass) valueSlot = hasZeros ? stageCount + 1 : stageCount;
            if (active && type == kHighPass) valueSlot = hasZeros && d_.needGainStage ? stageCount + 1 : stageCount;
            steps.push_back({name, valueSlot, false});
        }
    }

    // The row goes low enough that the tallest stage's top, with its texts,
    // stays on the page: a file keeps no coordinate above its top edge, and
    // parts stored there come back elsewhere when the circuit is opened.
    if (chainSteps == 0) return kResultShown;
    FitChainOnPage(steps);
    for (const StageStep& step : steps)
        if (int rc = AddStage(step.name, step.slot, step.reuse)) return rc;
    const SchPoint chainIn = firstIn_;
    const SchPoint out = lastOut_;

    // Sources, supplies and the source and load resistors.
    SchPoint in = chainIn;
    SchPoint inLabel = chainIn, outLabel = out;
    if (!active) {
        // The source resistor goes in front of the chain.
        std::string rl;
        if (int rc = SnappedValue('R', d_.spec.sourceLoadR * d_.spec.impedanceScale, &rl)) return rc;
        if (int rc = AddPart(defs_.resistor, in.x - 6, in.y, 0, "RL", rl.c_str(), "RM1")) return rc;
        // Two units of wire before it keep the switch's name off its body.
        if (int rc = AddWire(in.x - 6, in.y, in.x - 8, in.y)) return rc;
        in.x -= 8;
        if (int rc = AddPart(defs_.resistor, out.x, out.y, 1, "RS", rl.c_str(), "RM1")) return rc;
        const SchPoint end = TransformByOrientation(1, defs_.resistor ? defs_.resistor->pins[1].x : 0,
                                                    defs_.resistor ? defs_.resistor->pins[1].y : 0);
        if (int rc = AddPart(defs_.ground, out.x + end.x, out.y + end.y, 0, nullptr, nullptr, nullptr)) return rc;
        // The end names stand on short wires, clear of RL and RS.
        if (int rc = AddWire(in.x, in.y, in.x, in.y + 3)) return rc;
        if (int rc = AddWire(out.x, out.y, out.x + 3, out.y)) return rc;
        inLabel = {in.x, in.y + 3};
        outLabel = {out.x + 3, out.y};
    } else {
        // +15 V on VP, -15 V on VM.
        if (int rc = AddPart(defs_.battery, 6, 5, 0, "V3", "15", nullptr)) return rc;
        if (int rc = AddPart(defs_.ground, 6, 11, 0, nullptr, nullptr, nullptr)) return rc;
        if (int rc = AddPart(defs_.battery, 14, 11, 2, "V4", "15", nullptr)) return rc;
        if (int rc = AddPart(defs_.ground, 14, 11, 0, nullptr, nullptr, nullptr)) return rc;
        // The supply names on short wires above the batteries, clear of
        // their symbols and values.
        if (int rc = AddWire(6, 5, 6, 3)) return rc;
        if (int rc = AddWire(14, 5, 14, 3)) return rc;
        if (int rc = AddText("VP", 6, 3, true)) return rc;
        if (int rc = AddText("VM", 14, 3, true)) return rc;
    }
    if (!macroFile_)
        if (int rc = AddInputSources(in)) return rc;
    if (int rc = AddText("In", inLabel.x, inLabel.y, true)) return rc;
    if (int rc = AddText("Out", outLabel.x, outLabel.y, true)) return rc;

    RemoveDanglingWires();
    CommentOutDefines();
    WriteModelsAndTexts(stageCount);
    RenameSupplyLabels();
    // The plots of a circuit that was there stay as its user set them.
    if (!existing_) SetupAnalyses();
    // Numbered now, whether or not the circuit has a view yet: a hidden
    // circuit is compiled as it stands.
    doc_->needsNumbering = 0;
    return NumberNodes(doc_);
}

// The step and impulse sources on a switch whose common pin is In.
int Generator::AddInputSources(SchPoint in) {
    SchematicObject* sw = nullptr;
    if (int rc = AddPart(defs_.spdt, in.x - 6, in.y, 0, nullptr, nullptr, nullptr, &sw)) return rc;
    if (!SetAttribute(doc_, sw, kAttrState, "DOWN")) return kResultNoMemory;
    // The sources stand two units off the switch's throws, so that their
    // texts keep clear of the switch.
    if (int rc = AddWire(in.x - 6, in.y + 2, in.x - 6, in.y + 4)) return rc;
    if (int rc = AddPart(defs_.pulse, in.x - 6, in.y + 4, 0, "V1", nullptr, "Step")) return rc;
    if (int rc = AddPart(defs_.ground, in.x - 6, in.y + 10, 0, nullptr, nullptr, nullptr)) return rc;
    if (int rc = AddWire(in.x - 6, in.y - 2, in.x - 6, in.y - 4)) return rc;
    if (int rc = AddPart(defs_.pulse, in.x - 6, in.y - 4, 2, "V2", nullptr, "Impulse")) return rc;
    return AddPart(defs_.ground, in.x - 6, in.y - 10, 2, nullptr, nullptr, nullptr);
}

int Generator::RunTestBench(ComponentDef* macro, const char* fileName) {
    if (page_ < 0) return kResultNotBuilt;
    // The part's pins are 2 units right of the switch and 20 apart; short
    // wires keep the switch and the end names off the part's box.
    const SchPoint in{15, 14}, out{40, 14};
    SchematicObject* part = nullptr;
    if (int rc = AddPart(macro, 17, 10, 0, nullptr, nullptr, nullptr, &part)) return rc;
    if (!SetAttribute(doc_, part, kAttrFile, fileName)) return kResultNoMemory;
    part->LayoutAttributeTexts();
    if (int rc = AddWire(in.x, in.y, in.x + 2, in.y)) return rc;
    if (int rc = AddWire(out.x - 3, out.y, out.x, out.y)) return rc;
    if (int rc = AddInputSources(in)) return rc;
    if (int rc = AddText("In", in.x, in.y, true)) return rc;
    if (int rc = AddText("Out", out.x, out.y, true)) return rc;
    // The ideal response, for the plot's second curve, below the sources.
    int32_t y = bottom_ + 4;
    if (d_.savePolynomialText)
        for (const std::string* block : {&d_.idealNote, &d_.defineU, &d_.defineLP, &d_.defineXX})
            if (block->size() > 3) {
                std::string text = *block;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                if (int rc = AddText(text, 5, y, false)) return rc;
                y += 2 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) * 2;
            }
    std::string models = ".MODEL Step PUL (vzero=0 vone=1 p1=0 p2=1p p3=.1 p4=.11 p5=1)\r\n"
                         ".MODEL Impulse PUL (vzero=0 vone=1e9 p1=0 p2=.001n p3=1n p4=1.001n p5=1)\r\n";
    for (int p = 0; p < doc_->PageCount(); ++p)
        if (doc_->PageKind(p) == kPageText) {
            StoreTextPageText(doc_, p, models.c_str());
            break;
        }
    SetupAnalyses();
    doc_->needsNumbering = 0;
    return NumberNodes(doc_);
}

int Generator::PlaceMacroPart(ComponentDef* macro, const char* fileName) {
    if (page_ < 0) return kResultNotBuilt;
    SchematicObject* part = nullptr;
    // An empty circuit gets it 2 units from the top, like one below a drawing.
    if (int rc = AddPart(macro, 15, existing_ ? 0 : 2, 0, nullptr, nullptr, nullptr, &part)) return rc;
    if (!SetAttribute(doc_, part, kAttrFile, fileName)) return kResultNoMemory;
    part->LayoutAttributeTexts();
    doc_->needsNumbering = 0;
    return NumberNodes(doc_);
}

void Generator::WriteModelsAndTexts(int stageTextCount) {
    // Stage reports and the title below the chain.
    int32_t y = bottom_ + 4;
    if (d_.saveTitleText) {
        const std::string summary = SpecSummaryText(d_);
        AddText(summary, 20, y, false);
        // Two units a line and one after the block.
        y += 3 + 2 * static_cast<int32_t>(std::count(summary.begin(), summary.end(), '\n'));
    }
    if (d_.savePolynomialText && d_.active) {
        for (int i = 1; i <= stageTextCount + 2 && i <= kMaxStages; ++i) {
            std::string text = d_.stageText[static_cast<size_t>(i)];
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.empty()) continue;
            AddText("Stage " + std::to_string(i) + ":\r\n" + text, 20, y, false);
            // Two units a line and one between the stages.
            y += 3 + 2 * static_cast<int32_t>(std::count(text.begin(), text.end(), '\n') + 1);
        }
    }
    // The ideal response as the design's texts give it: stacked below the
    // chain, where the .define blocks are statements of the circuit.
    if (d_.savePolynomialText)
        for (const std::string* block : {&d_.idealNote, &d_.defineU, &d_.defineLP, &d_.defineXX})
            if (block->size() > 3) {
                std::string text = *block;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                AddText(text, 20, y, false);
                y += 2 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) * 2;
            }
    // The model statements go to the text page.
    auto tolerance = [](const ValueSet& set) { return set.tolerance.empty() ? std::string("0") : set.tolerance; };
    std::string text;
    text += ".MODEL Step PUL (vzero=0 vone=1 p1=0 p2=1p p3=.1 p4=.11 p5=1)\r\n";
    text += ".MODEL Impulse PUL (vzero=0 vone=1e9 p1=0 p2=.001n p3=1n p4=1.001n p5=1)\r\n";
    if (d_.active)
        text += ".MODEL " + d_.spec.opampModel + " OPA (Level=1 A=1E8 RoutAC=.5m RoutDC=1m)\r\n";
    text += ".MODEL RM1 RES (R=1 LOT=" + tolerance(d_.resistorValues) + ")\r\n";
    text += ".MODEL CM1 CAP (C=1 LOT=" + tolerance(d_.capacitorValues) + ")\r\n";
    if (!d_.active) text += ".MODEL IM1 IND (L=1 LOT=" + tolerance(d_.inductorValues) + ")\r\n";
    for (int page = 0; page < doc_->PageCount(); ++page)
        if (doc_->PageKind(page) == kPageText) {
            // In a circuit that was there its text stays, with the older
            // statements of the models written here made comments.
            if (existing_) {
                std::vector<std::string> names = {"STEP", "IMPULSE", "RM1", "CM1", "IM1"};
                std::string opamp = d_.spec.opampModel;
                for (char& ch : opamp) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                if (d_.active) names.push_back(opamp);
                char* old = CopyTextPageText(doc_, page);
                std::string kept;
                if (old) {
                    const std::string all = old;
                    FreeString(&old);
                    for (size_t at = 0; at < all.size();) {
                        size_t end = all.find('\n', at);
                        end = end == std::string::npos ? all.size() : end + 1;
                        const std::string line = all.substr(at, end - at);
                        if (IsModelOf(line, names)) kept += '*';
                        kept += line;
                        at = end;
                    }
                    if (!kept.empty() && kept.back() != '\n') kept += "\r\n";
                }
                text = kept + text;
            }
            StoreTextPageText(doc_, page, text.c_str());
            break;
        }
}

void Generator::SetupAnalyses() {
    AnalysisSettings* settings = EnsureAnalysisSettings(doc_);
    if (!settings) return;
    double fmax = 0, fmin = 0;
    ResponseFrequencyRange(d_, &fmax, &fmin);
    AnalysisKindSettings& ac = settings->kinds[kAnalysisAc];
    AnalysisKindSettings& tr = settings->kinds[kAnalysisTransient];
    // The kinds are written present, so the run takes their numeric output
    // switches as they stand: a new circuit's are the program's.
    for (AnalysisKindSettings* kind : {&ac, &tr})
        std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), kind->numOutWrite);
    // The AC run linearises the op-amps at their bias point: a macromodel's
    // transistors linearised at zero volts give no gain at all.
    ac.optionWord |= kAnalysisOperatingPoint;
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.10g,%.10g", fmax, fmin);
    SetString(&ac.limits[kAcRange], buffer);
    std::snprintf(buffer, sizeof buffer, "%d", d_.dataPoints);
    SetString(&ac.limits[kAcPoints], buffer);
    // Logarithmic steps: the band edges of a band design get their fine
    // steps in such a sweep.
    ac.sweepType = kAcStepLog;
    ac.curves.clear();
    const std::string twice = d_.active ? "" : "2*";
    static const char* const kIdeal[] = {"LP", "HP", "BP", "BR", "AP"};
    int group = 0;
    auto row = [&](const std::string& y, bool newPlot) {
        auto r = std::make_unique<CurveRow>();
        SetDefaultCurveStyle(*r, static_cast<int>(ac.curves.size()));
        if (newPlot) ++group;
        r->plotGroup = static_cast<char>('0' + group);
        r->aliasId = static_cast<int32_t>(ac.curves.size() + 1);
        // Decibels, degrees and seconds on a linear axis over log frequency.
        r->options = kOutputLinearY;
        SetString(&r->xExpression, "f");
        SetString(&r->yExpression, y.c_str());
        SetString(&r->xRange, "AUTO");
        SetString(&r->yRange, "AUTO");
        ac.curves.push_back(std::move(r));
    };
    if (d_.plotGain) {
        row("DB(" + twice + "V(OUT))", true);
        if (d_.savePolynomialText && d_.spec.type >= 0 && d_.spec.type < 5)
            row(std::string("DB(") + kIdeal[d_.spec.type] + ")", d_.separatePlots != 0);
    }
    // The region a response meeting an edge specification lies in, drawn
    // on the gain plot.
    ac.objects.clear();
    const std::vector<MaskPoint> mask = d_.plotGain ? SpecificationMask(d_) : std::vector<MaskPoint>{};
    if (!mask.empty()) {
        auto poly = std::make_unique<PlotObject>();
        poly->type = kObjPoly;
        poly->plot = 0;
        for (const MaskPoint& p : mask) {
            PlotVertex v;
            v.modeX = p.frequencyEdge == MaskPoint::kLeft ? 1 : p.frequencyEdge == MaskPoint::kRight ? 2 : 0;
            v.x = p.frequency;
            v.modeY = p.bottom ? 1 : 0;
            v.y = p.gain;
            poly->vertices.push_back(v);
        }
        ac.objects.push_back(std::move(poly));
    }
    if (d_.plotPhase) row("PH(" + twice + "V(OUT))", true);
    if (d_.plotGroupDelay) row("GD(" + twice + "V(OUT))", true);
    ac.present = 1;

    const double runTime = d_.spec.designFreq > 0 ? 10 / d_.spec.designFreq : 0.01;
    std::snprintf(buffer, sizeof buffer, "%g", runTime);
    SetString(&tr.limits[kTranRange], buffer);
    std::snprintf(buffer, sizeof buffer, "%g", runTime * 0.001);
    SetString(&tr.limits[kTranMaxStep], buffer);
    tr.curves.clear();
    group = 0;
    for (const char* y : {"V(IN)", "V(OUT)"}) {
        auto r = std::make_unique<CurveRow>();
        SetDefaultCurveStyle(*r, static_cast<int>(tr.curves.size()));
        r->plotGroup = '1';
        r->aliasId = static_cast<int32_t>(tr.curves.size() + 1);
        r->options = kOutputLinearX | kOutputLinearY;
        SetString(&r->xExpression, "T");
        SetString(&r->yExpression, y);
        SetString(&r->xRange, "AUTO");
        SetString(&r->yRange, "AUTO");
        tr.curves.push_back(std::move(r));
    }
    tr.present = 1;
}

}  // namespace

int BuildFilterCircuit(FilterDesign& design, int stageCount, int order, FilterCircuitTarget& target,
                       CCirDoc** built) {
    if (built) *built = nullptr;
    // A macro: the filter goes into the macro file, its part into the
    // filter library, and the window gets a test bench of the part.
    if (design.saveAs == 2 && !design.buildToMacroFile && g_macroLibrary) {
        RegisterFilterMessages();
        if (design.macroName.find_first_not_of(' ') == std::string::npos) {
            Reporter().Report(Message(kMsgFilterMacroNameEmpty));
            return kResultShown;
        }
        char path[kPathSize];
        if (int rc = ResolveMacroFileName(path, design.macroName.c_str())) {
            Reporter().Report(Message(rc));
            return kResultShown;
        }
        // A bare name goes to the library folder, where macro parts are looked for.
        CompleteFilePath(path, kPathLibrary);
        if (int rc = g_macroLibrary->CheckName(design.macroName)) return rc;
        // Into the current window the part goes below its drawing; that
        // window must not be the macro file itself, which the build rewrites.
        CCirDoc* current = design.saveTo == 2 ? target.CurrentCircuit() : nullptr;
        if (current && current->PathName()[0]) {
            std::error_code e1, e2;
            const auto own = std::filesystem::weakly_canonical(current->PathName(), e1);
            const auto file = std::filesystem::weakly_canonical(path, e2);
            if (!e1 && !e2 && own == file) {
                Reporter().Report(Message(kMsgFilterMacroIsMainCircuit));
                return kResultShown;
            }
        }
        std::unique_ptr<CCirDoc> macro(NewCircuitDocument());
        if (!macro) return kResultNoMemory;
        Generator filter(design, macro.get());
        filter.SetMacroFile();
        if (int rc = filter.Run(stageCount, order)) return rc == kResultNoMemory ? rc : kResultShown;
        // The file first: a library part naming a file that is not there
        // would be worse than no part.
        if (int rc = SaveCircuitFile(macro.get(), path, kCirVersion801)) return rc;
        ComponentDef* part = g_macroLibrary->AddPart(design.macroName);
        if (!part) return kResultShown;
        const std::string file = LibraryRelativeName(path);
        if (current) {
            Generator placer(design, current);
            placer.IntoExistingCircuit();
            current->PushUndoWithSelection("Filter Add");
            if (int rc = placer.PlaceMacroPart(part, file.c_str())) {
                placer.RemoveAdded();
                return rc == kResultNoMemory ? rc : kResultShown;
            }
            target.Show(current);
            if (built) *built = current;
            return 0;
        }
        CCirDoc* bench = target.NewCircuit();
        if (!bench) return kResultNoMemory;
        Generator benchBuilder(design, bench);
        if (int rc = benchBuilder.RunTestBench(part, file.c_str())) {
            target.Discard(bench);
            return rc == kResultNoMemory ? rc : kResultShown;
        }
        target.Show(bench);
        if (built) *built = bench;
        return 0;
    }
    CCirDoc* circuit = design.saveTo == 2 ? target.CurrentCircuit() : nullptr;
    const bool created = circuit == nullptr;
    if (created) circuit = target.NewCircuit();
    if (!circuit) return kResultNoMemory;
    Generator generator(design, circuit);
    if (!created) {
        generator.IntoExistingCircuit();
        // One Undo takes the whole filter out again, text page included.
        circuit->PushUndoWithSelection("Filter Add");
    }
    const int rc = generator.Run(stageCount, order);
    if (rc) {
        if (created)
            target.Discard(circuit);
        else
            generator.RemoveAdded();
        return rc == kResultShown || rc == kResultNoMemory ? rc : kResultShown;
    }
    target.Show(circuit);
    if (built) *built = circuit;
    return 0;
}

}  // namespace filter
