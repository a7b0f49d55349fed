// [Submodel]: partial models (bus hold, dynamic clamp) that a [Model] adds
// with [Add Submodel], their specification and their end checks.
#include <cctype>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

namespace {

// The loop ends at the shorter text, and the final comparison then holds only if both ended
// together, so "All" does not match "Alls". The casts matter because std::tolower is undefined for
// negative char values.
bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

const char* const kCornerTexts[3] = {"Typ", "Min", "Max"};

}  // namespace

// Stores the reference as soon as a name is found, before the mode is looked at.
// MDL_CheckSubmodelRefs and MDL_CheckUnusedSubmodels therefore still see a submodel whose mode was
// absent or misspelt.
void Checker::MDL_AddSubmodelLine(MDL& m, const char* text) {
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 3, items)) return;
    if (!items.Item(0)) {
        ERR_LineError("Add Submodel Name not found");
        return;
    }
    if (items.Item(2)) ERR_LineError("Invalid Add Submodel Line. Expecting two items only");
    AddSubmodel entry;
    entry.name = items.Item(0);
    // A long name is cut to its first 20 characters, just as SUBMDL_Line cuts the name of a
    // definition. A 25-character name used in both places therefore still matches when references
    // are resolved; changing one limit means changing the other.
    if (entry.name.size() > 20) {
        ERR_LineError("Add Submodel Name Over %d Characters Long", 20);
        entry.name.resize(20);
    } else if (!CMN_IsReservedWord(entry.name.c_str())) {
        // Mind the sense of the call: a zero result is the one that means the word is reserved.
        ERR_LineError("Invalid Submodel Name (\"%s\"); Reserved Word.", entry.name.c_str());
    }
    m.addSubmodels.push_back(entry);
    AddSubmodel& added = m.addSubmodels.back();
    if (!items.Item(1)) {
        ERR_LineError("Add Submodel Mode not found");
        return;
    }
    // The position in this list is the stored mode: 0 Driving, 1 Non-Driving, 2 All. The type
    // checks further down compare against these numbers, so the order must not change.
    static const char* const kModes[3] = {"Driving", "Non-Driving", "All"};
    const char* mode = items.Item(1);
    bool known = false;
    for (int i = 0; i < 3 && !known; ++i) {
        if (std::strcmp(mode, kModes[i]) == 0) {
            added.mode = i;
            known = true;
        } else if (SameNoCase(mode, kModes[i])) {
            // Wrong letter case is an error with a suggestion, not a match: "driving" is reported
            // with "Driving" proposed, and the mode is left as it was. Setting known keeps the
            // general error from following.
            ERR_LineError("Invalid %s (\"%s\") (try \"%s\")", "Add Submodel Mode", mode, kModes[i]);
            known = true;
        }
    }
    if (!known) ERR_LineError("Invalid %s (\"%s\")", "Add Submodel Mode", mode);
    // Input types refuse Driving and output types refuse Non-Driving. Model types in neither list
    // accept every mode.
    const int t = m.type;
    if ((t == kInput || t == kInputECL || t == kTerminator) && added.mode == 0)
        ERR_LineError("Driving mode is not valid for input model types");
    if ((t == kOutput || t == kOpenDrain || t == kOpenSink || t == kOpenSource || t == kOutputECL) && added.mode == 1)
        ERR_LineError("Non-Driving mode is not valid for output model types");
}

// Adds a nameless submodel to the current root and makes it the target of SUBMDL_Line, which fills
// in the name when it gets the kSubmodel keyword. The root owns the object; submodel_ stays valid
// while the vector grows because the elements are unique_ptrs. After a failure submodel_ is null
// and later lines are reported as orphans.
void Checker::SUBMDL_Open() {
    IBIS* root = Current();
    submodel_ = nullptr;
    subKeyword_ = kNotKey;
    if (!root) {
        ERR_LineBug("Unable to get IBIS structure");
        return;
    }
    if (!CMN_Malloc(sizeof(SUBMDL))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SUBMDL", __LINE__);
        return;
    }
    root->submodels.push_back(std::make_unique<SUBMDL>());
    submodel_ = root->submodels.back().get();
}

// A second specification replaces the first one entirely: values read earlier are discarded, not
// merged. If the allocation then fails, the slot stays empty, which SUBMDL_Line checks before
// passing on data lines.
void Checker::SMSPEC_Open(const char* text, std::unique_ptr<SMSPEC>& spec) {
    if (spec) {
        ERR_LineError("Sub Model Specification: Already Defined for this sub model");
        spec.reset();
    }
    if (!CMN_Malloc(sizeof(SMSPEC))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SMSPEC", __LINE__);
        return;
    }
    spec = std::make_unique<SMSPEC>();
    const char* close = std::strchr(text, ']');
    LINEITEMS items;
    if (CMN_SplitLineNoDelimiter(close ? close + 1 : "", 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1, "Submodel Spec", 1);
    smspecLine_ = line_;
}

void Checker::SMSPEC_Line(const char* text, SMSPEC& spec, const char* name) {
    LINEITEMS first;
    if (!CMN_SplitLine(text, 1, '=', first)) return;
    const char* item = first.Item(0) ? first.Item(0) : "";
    // Selecting the slot by its address lets the duplicate check, the reading and the NA check
    // below be written once for all three subparameters.
    std::unique_ptr<RNG>* field = std::strcmp(item, "V_trigger_r") == 0   ? &spec.vTriggerR
                                  : std::strcmp(item, "V_trigger_f") == 0 ? &spec.vTriggerF
                                  : std::strcmp(item, "Off_delay") == 0   ? &spec.offDelay
                                                                          : nullptr;
    if (!field) {
        ERR_LineError("Unknown Line Among Submodel Spec Data");
        return;
    }
    if (*field) {
        ERR_LineError("%s Already Defined For Submodel '%s'", item, name);
        return;
    }
    const std::string label = item;
    const char* rest = text;
    while (*rest == ' ' || *rest == '\t') ++rest;
    // RNG_Read expects just the values, so the leading blanks and the name are stepped over:
    // "V_trigger_r 1.5 1.4 1.6" leaves " 1.5 1.4 1.6".
    rest += label.size();
    RNG_Read(rest, label.c_str(), *field);
    // RNG_Read can fail without creating the range, so the slot is tested before it is read.
    // Minimum and maximum may be NA; the typical value may not, as the waveform comparison in
    // SUBMDL_EndChecks falls back on it.
    if (*field && (*field)->typ.status == kNA) ERR_LineError("'NA' not allowed for Typical value");
}

// Handles both kinds of line. A keyword line opens its section and is remembered in subKeyword_; a
// data line goes to the reader of the remembered section. SUBMDL_Close should run between two
// keywords, because it uses the same subKeyword_ to pick the end checks of the section being left.
void Checker::SUBMDL_Line(int lineKind, int id, const char* text) {
    if (!submodel_) {
        ERR_LineError(lineKind == kKeywordLine ? "Orphan Sub Model keyword." : "Orphan data line keyword.");
        return;
    }
    SUBMDL& s = *submodel_;
    static const char* const kTables[4] = {"Pulldown", "Pullup", "GND Clamp", "POWER Clamp"};
    // The slots run in the same order as kTables and as the ids counted from kSubPulldown, so id -
    // kSubPulldown indexes both. A change to one order has to be made in all of them, including
    // the arrays in SUBMDL_Close.
    std::unique_ptr<Table>* tables[4] = {&s.pulldown, &s.pullup, &s.gndClamp, &s.powerClamp};
    if (lineKind == kKeywordLine) {
        subKeyword_ = id;
        switch (id) {
        case kSubmodel: {
            const char* close = std::strchr(text, ']');
            LINEITEMS items;
            if (!CMN_SplitLineNoDelimiter(close ? close + 1 : "", 1, items)) {
                ERR_Error("Unable to Save Sub Model Name");
                break;
            }
            if (items.uiItemCount == 0) {
                ERR_LineError("'Sub Model' Keyword Missing name");
                break;
            }
            if (items.uiItemCount > 1)
                ERR_LineError("Incorrect Number of Line Items (%d) For Keyword %s: Expecting %d", items.uiItemCount,
                              "Sub Model", 1);
            std::string name = items.Item(0);
            // A name of over 20 characters is stored cut and leaves the case at once, so the
            // reserved word and duplicate checks below do not see it.
            if (name.size() > 20) {
                ERR_LineError("Sub Model Name Over %d Characters Long", 20);
                s.name = name.substr(0, 20);
                break;
            }
            if (!CMN_IsReservedWord(name.c_str()))
                ERR_LineError("Invalid Sub Model Name (\"%s\"); Reserved Word.", name.c_str());
            // The submodel being named is already in the list, so it has to be skipped by address.
            // A duplicate is reported once and the name is stored all the same.
            for (const auto& other : Current()->submodels)
                if (other.get() != submodel_ && other->name == name) {
                    ERR_LineError("SubModel Name Previously Defined (\"%s\")", name.c_str());
                    break;
                }
            s.name = name;
            break;
        }
        case 75:
            // The wrong order is reported, but the specification is still opened and read.
            if (s.pullup || s.pulldown || s.powerClamp || s.gndClamp || !s.gndPulse.empty() || !s.powerPulse.empty() ||
                s.ramp || !s.rising.empty() || !s.falling.empty())
                ERR_LineError("[Submodel Spec] should be specified before other keywords for a model");
            SMSPEC_Open(text, s.spec);
            break;
        case 76:
        case 77: {
            // The list serves as a slot for one table here: a repeated pulse keyword is an error
            // and empties it, so the later table wins. Rising and falling waveforms, in contrast,
            // accumulate. Clearing leaves waveform_ dangling for a moment, until WVFRM_Open resets
            // it as its first step.
            auto& list = id == 76 ? s.gndPulse : s.powerPulse;
            if (!list.empty()) {
                ERR_LineError(id == 76 ? "[GND Pulse Table] Already Defined" : "[POWER Pulse Table] Already Defined");
                list.clear();
            }
            WVFRM_Open(text, list, id == 76 ? "GND Pulse" : "POWER Pulse");
            break;
        }
        case 82: RAMP_Open(text, s.ramp); break;
        case 83: WVFRM_Open(text, s.rising, "Rising Waveform"); break;
        case 84: WVFRM_Open(text, s.falling, "Falling Waveform"); break;
        default:
            if (id >= kSubPulldown && id <= 81) CRV_Open(text, kTables[id - kSubPulldown], *tables[id - kSubPulldown]);
            break;
        }
        return;
    }
    switch (subKeyword_) {
    case kSubmodel: {
        LINEITEMS first;
        if (!CMN_SplitLine(text, 1, '=', first)) return;
        if (!first.Item(0) || std::strcmp(first.Item(0), "Submodel_type") != 0) {
            ERR_LineError("Unknown Line Among Sub Model Data");
            return;
        }
        if (s.type != 0) {
            ERR_LineError("%s Already Defined For Submodel '%s'", "Submodel_type", s.name.c_str());
            return;
        }
        // The type codes are 0 for no Submodel_type line, 1 for a line without a usable setting, 2
        // for Dynamic_clamp and 3 for Bus_hold. Moving to 1 before parsing keeps SUBMDL_Close from
        // also reporting the type as not defined, and makes SUBMDL_EndChecks skip the rules of
        // either type.
        s.type = 1;
        LINEITEMS items;
        if (!CMN_SplitLine(text, 2, '=', items)) return;
        if (items.uiItemCount == 1) {
            ERR_LineError("'%s' Subparameter Missing Setting", "Submodel_type");
            return;
        }
        if (items.uiItemCount != 2) {
            // The subparameter takes its setting without an equals sign, so "Submodel_type =
            // Bus_hold" ends here as an invalid line.
            if (std::strcmp(items.Item(1), "=") == 0) ERR_LineError("Invalid %s Line", "Submodel_type");
            else ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, "Submodel_type", 2);
            return;
        }
        const char* setting = items.Item(1);
        for (auto [choice, code] : {std::pair<const char*, int>{"Dynamic_clamp", 2}, {"Bus_hold", 3}}) {
            if (std::strcmp(setting, choice) == 0) {
                s.type = code;
                return;
            }
            if (SameNoCase(setting, choice)) {
                ERR_LineError("Invalid %s (\"%s\") (try \"%s\")", "Submodel_type", setting, choice);
                return;
            }
        }
        ERR_LineError("Invalid %s (\"%s\")", "Submodel_type", setting);
        return;
    }
    // subKeyword_ is set even when opening the section failed, so the slot must be tested before
    // data lines are handed on. The waveform cases need no test because WVFRM_Line returns by
    // itself when waveform_ is null.
    case 75: if (s.spec) SMSPEC_Line(text, *s.spec, s.name.c_str()); break;
    case 76: WVFRM_Line(text, "GND Pulse Table"); break;
    case 77: WVFRM_Line(text, "POWER Pulse Table"); break;
    case 82: if (s.ramp) RAMP_Line(text, *s.ramp, s.name.c_str()); break;
    case 83: WVFRM_Line(text, "Rising Waveform"); break;
    case 84: WVFRM_Line(text, "Falling Waveform"); break;
    default:
        if (subKeyword_ >= kSubPulldown && subKeyword_ <= 81 && *tables[subKeyword_ - kSubPulldown])
            CRV_Row(text, **tables[subKeyword_ - kSubPulldown], kTables[subKeyword_ - kSubPulldown]);
        break;
    }
}

// Runs the end checks of the section being left and, unless newId continues this submodel, those
// of the submodel as a whole. newId is the keyword about to start.
void Checker::SUBMDL_Close(int newId) {
    if (!submodel_) return;
    SUBMDL& s = *submodel_;
    static const char* const kTables[4] = {"Pulldown", "Pullup", "GND Clamp", "POWER Clamp"};
    const Table* tables[4] = {s.pulldown.get(), s.pullup.get(), s.gndClamp.get(), s.powerClamp.get()};
    switch (subKeyword_) {
    case kSubmodel:
        if (s.type == 0) ERR_Error("Submodel '%s': %s Not Defined", s.name.c_str(), "Submodel_type");
        break;
    case 75:
        if (s.spec && !s.spec->vTriggerR && !s.spec->vTriggerF && !s.spec->offDelay)
            ERR_Error("Submodel %s: Empty Submodel Spec", s.name.c_str());
        break;
    // The flag says whether the fixtures are required. False also selects the pulse table rules in
    // WVFRM_Close, which recognises the ground table by this exact name.
    case 76: WVFRM_Close("GND Pulse Table", false); break;
    case 77: WVFRM_Close("POWER Pulse Table", false); break;
    case 82: if (s.ramp) RAMP_Close(*s.ramp); break;
    case 83: WVFRM_Close("Rising", true); break;
    case 84: WVFRM_Close("Falling", true); break;
    default:
        if (subKeyword_ >= kSubPulldown && subKeyword_ <= 81) {
            const int k = subKeyword_ - kSubPulldown;
            // A submodel has no model type of its own; kOutput stands in, which gives Pulldown the
            // non-ECL direction rule. Adding k relies on the kPulldown ids having the same order
            // as kTables.
            CRV_Close(s.name.c_str(), kOutput, kPulldown + k, tables[k], kTables[k], "Submodel");
        }
        break;
    }
    // Another submodel section follows, so the submodel stays open and the whole-submodel checks
    // wait. A new [Submodel] keyword is outside this range and finishes the current one.
    if (newId >= 75 && newId <= kSubFallingWaveform) return;
    SUBMDL_EndChecks(s);
    submodel_ = nullptr;
    subKeyword_ = kNotKey;
}

// Checks what can be judged only when all sections are known: first the sections required by the
// submodel type, then the triggers against the waveforms. The second part runs for every type as
// long as there is a specification.
void Checker::SUBMDL_EndChecks(const SUBMDL& s) {
    const char* name = s.name.c_str();
    const SMSPEC* spec = s.spec.get();
    if (s.type == 3) {
        if (spec) {
            if (!spec->vTriggerR)
                ERR_Error("Submodel %s: [Submodel Spec] V_trigger_r is required when Submodel_type is Bus_hold", name);
            if (!spec->vTriggerF)
                ERR_Error("Submodel %s: [Submodel Spec] V_trigger_f is required when Submodel_type is Bus_hold", name);
        } else {
            ERR_Error("Submodel %s: [Submodel Spec] is required when Submodel_type is Bus_hold", name);
        }
        if (!s.ramp) ERR_Error("Submodel %s: [Ramp] is required when Submodel_type is Bus_hold", name);
        if (!s.pullup && !s.pulldown)
            ERR_Error("Submodel %s: Either [Pullup] or [Pulldown] is required when Submodel_type is Bus_hold", name);
    } else if (s.type == 2) {
        // Each pulse table needs its own trigger: the ground pulse V_trigger_f, the power pulse
        // V_trigger_r. A submodel without any specification fails in the same way as one whose
        // trigger is not given.
        if (!s.gndPulse.empty() && !(spec && spec->vTriggerF))
            ERR_Error("Submodel %s: [Submodel Spec] V_trigger_f is required when GND_Pulse is specified", name);
        if (!s.powerPulse.empty() && !(spec && spec->vTriggerR))
            ERR_Error("Submodel %s: [Submodel Spec] V_trigger_r is required when POWER_Pulse is specified", name);
        if (s.gndPulse.empty() && s.powerPulse.empty() && !s.gndClamp && !s.powerClamp)
            ERR_Error("Submodel %s: GND Pulse Table or POWER Pulse Table or GND Clamp or POWER Clamp is required when "
                      "Submodel_type is Dynamic_clamp", name);
        if (spec && spec->offDelay)
            ERR_Error("Submodel %s: [Submodel Spec] Off_delay  cannot be specified with Dynamic_clamp submodels", name);
    }
    if (spec) {
        // The trigger against the first and the last row of each waveform, per corner.
        auto compare = [&](const RNG& trigger, const RNGP& row, bool below, const char* format) {
            // The typical value of the row stands in for an NA corner below, so without it nothing
            // is compared. The callers make the same test for the trigger.
            if (!row.typ.IsNumber()) return;
            for (int k = 0; k < 3; ++k) {
                const int corner = k == 0 ? kTyp : k == 1 ? kMin : kMax;
                double t = 0.0, v = 0.0;
                if (k == 0) {
                    t = trigger.typ.v;
                    v = row.typ.v;
                } else if (trigger.At(corner).IsNumber() && row.At(corner).IsNumber()) {
                    // When one side is NA, its typical value is used in place of the corner. With
                    // a trigger of typical 1.5 and minimum NA against a first rising row with
                    // minimum 1.8, t is 1.5 and v is 1.8, so the Min warning is given. If both are
                    // NA, the corner is skipped.
                    t = trigger.At(corner).v;
                    v = row.At(corner).v;
                } else if (trigger.At(corner).status == kNA && row.At(corner).IsNumber()) {
                    t = trigger.typ.v;
                    v = row.At(corner).v;
                } else if (trigger.At(corner).IsNumber() && row.At(corner).status == kNA) {
                    t = trigger.At(corner).v;
                    v = row.typ.v;
                } else {
                    continue;
                }
                if (below ? t < v : t > v) ERR_Warning(format, name, kCornerTexts[k]);
            }
        };
        if (spec->vTriggerR && spec->vTriggerR->typ.IsNumber())
            for (const auto& w : s.rising) {
                // front() and back() are undefined on an empty vector; WVFRM_Close reports such a
                // waveform already.
                if (w->table.rows.empty()) continue;
                compare(*spec->vTriggerR, w->table.rows.front(), true,
                        "Submodel %s: V_trigger_r (%s) is less than the start of Rising Waveform");
                compare(*spec->vTriggerR, w->table.rows.back(), false,
                        "Submodel %s: V_trigger_r (%s) is greater than the end of Rising Waveform");
            }
        // The bounds swap for a falling waveform, which starts high. For one running from 3.3 down
        // to 0, a trigger of 1.5 passes, 3.5 lies above the start and -0.1 below the end.
        if (spec->vTriggerF && spec->vTriggerF->typ.IsNumber())
            for (const auto& w : s.falling) {
                if (w->table.rows.empty()) continue;
                compare(*spec->vTriggerF, w->table.rows.front(), false,
                        "Submodel %s: V_trigger_f (%s) is greater than the start of Falling Waveform");
                compare(*spec->vTriggerF, w->table.rows.back(), true,
                        "Submodel %s: V_trigger_f (%s) is less than the end of Falling Waveform");
            }
        if (spec->offDelay && s.pullup && s.pulldown)
            ERR_Error("SubModel %s: Both Pullup and Pulldown cannot be specified when Off_delay is specified.", name);
    }
}

// Gathers all referenced names first, so each submodel costs one lookup. Names are matched
// exactly, including case. The walk is backwards, so the submodel defined last is reported first.
void Checker::MDL_CheckUnusedSubmodels() {
    const IBIS* root = Current();
    std::unordered_set<std::string> used;
    for (const auto& m : root->models)
        for (const AddSubmodel& a : m->addSubmodels) used.insert(a.name);
    for (auto it = root->submodels.rbegin(); it != root->submodels.rend(); ++it)
        if (!used.count((*it)->name))
            ERR_Warning("Submodel %s is not referenced by any model [Add Submodel] keyword", (*it)->name.c_str());
}

// The reverse of the check for unused submodels: every reference needs a definition. A model that
// names the same undefined submodel twice gets two errors.
void Checker::MDL_CheckSubmodelRefs() {
    const IBIS* root = Current();
    std::unordered_set<std::string> defined;
    for (const auto& s : root->submodels) defined.insert(s->name);
    for (auto it = root->models.rbegin(); it != root->models.rend(); ++it)
        for (const AddSubmodel& a : (*it)->addSubmodels)
            if (!defined.count(a.name))
                ERR_Error("Could not find definition for Submodel %s of Model %s", a.name.c_str(), (*it)->name.c_str());
}

// Returns the number of submodels with a failing ramp, not the number of failing edges: a submodel
// whose two edges both fail adds 1. Submodels without a ramp are not counted.
int Checker::CheckSubmodelRamps() {
    int failing = 0;
    const IBIS* root = Current();
    for (auto it = root->submodels.rbegin(); it != root->submodels.rend(); ++it) {
        const SUBMDL& s = **it;
        if (!s.ramp) continue;
        // Both edges are checked and reported, whatever the first gave.
        const bool risingOk = CheckRampTime(s.ramp->rising.get(), "Rising", 0.001, s.name.c_str(), "Sub Model");
        const bool fallingOk = CheckRampTime(s.ramp->falling.get(), "Falling", 0.001, s.name.c_str(), "Sub Model");
        if (!risingOk || !fallingOk) ++failing;
    }
    return failing;
}

}  // namespace ibis
