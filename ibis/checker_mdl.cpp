// The [Model] record: its sub-parameters, ranges, V-I tables, ramp and
// waveforms, and the checks that run when its section ends.
#include <cctype>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

namespace {

// Checks one [Model] record while its lines arrive, and again as a whole when it ends. MDL_Open
// adds an empty record and points model_ at it; MDL_Line then routes keyword lines by id, and data
// lines by mdlKeyword_, the last keyword seen. MDL_Close has to run before MDL_Line takes the next
// keyword, because it uses the old mdlKeyword_ to finish the table that was open. When the new id
// is not one of the model's own keywords, it also runs MDL_EndChecks and lets go of model_. The
// IBIS root owns the record, so model_ is only a borrowed pointer.
struct Choice {
    // Exact spelling required in the file; a setting that differs only in case is an error, with
    // this text offered as the suggestion.
    const char* text;
    int code;
};

// In this order: files of version 2 know only the first 14.
constexpr Choice kModelTypes[] = {
    {"Input", kInput}, {"Output", kOutput}, {"I/O", kIO}, {"3-state", kThreeState}, {"Open_drain", kOpenDrain},
    {"I/O_open_drain", kIOOpenDrain}, {"Open_sink", kOpenSink}, {"I/O_open_sink", kIOOpenSink},
    {"Open_source", kOpenSource}, {"I/O_open_source", kIOOpenSource}, {"Input_ECL", kInputECL},
    {"Output_ECL", kOutputECL}, {"I/O_ECL", kIOECL}, {"Terminator", kTerminator}, {"Series", kSeries},
    {"Series_switch", kSeriesSwitch}, {"3-state_ECL", kThreeStateECL},
};
// Codes start at 2 because MDL_Choice keeps 0 for a setting not yet given and 1 for one given but
// not recognised.
constexpr Choice kPolarities[] = {{"Non-Inverting", 2}, {"Inverting", 3}};
constexpr Choice kEnables[] = {{"Active-High", 2}, {"Active-Low", 3}};

// Stops at the end of the shorter string, so the final comparison is true only if both end
// together: "Input" against "Input_ECL" compares the terminator with '_' and fails. The casts
// matter because std::tolower is undefined for negative char values.
bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Gives the text after the closing bracket and its blanks, so "[Model] abc" yields "abc". Without
// a bracket the result points at the terminator, an empty string rather than null, so callers can
// pass it on unchecked.
const char* Argument(const char* text) {
    const char* close = std::strchr(text, ']');
    const char* p = close ? close + 1 : text + std::strlen(text);
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Skips leading blanks and one word but keeps the blanks that follow: "C_comp 5pF 4pF" yields "
// 5pF 4pF". An empty line yields an empty string.
const char* AfterFirstItem(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Types for which Vinl and Vinh are accepted in MDL_SubParameter and expected in MDL_Close. Both
// use this one test, so a type added here changes both.
bool InputCapable(int t) {
    return t == kInput || t == kIO || t == kIOOpenDrain || t == kIOOpenSink || t == kIOOpenSource ||
           t == kInputECL || t == kIOECL;
}

// Types that take no Vmeas, Cref, Rref or Vref. A type not yet given is not in the list, so those
// values are accepted before Model_type.
bool WithoutTimingLoad(int t) {
    return t == kInput || t == kInputECL || t == kTerminator || t == kSeries || t == kSeriesSwitch;
}

// Keeps messages readable while the type is unset or invalid, when MDL_TypeText finds no row and
// returns an empty string.
const char* TypeTextOrNone(int t) {
    const char* text = MDL_TypeText(t);
    return *text ? text : "No Type";
}

}  // namespace

// Searches all the rows whatever the file version. An unknown code gives an empty string, not
// null, so the result can go straight into a message.
const char* MDL_TypeText(int code) {
    for (const Choice& c : kModelTypes)
        if (c.code == code) return c.text;
    return "";
}

void Checker::MDL_Open() {
    IBIS* root = Current();
    // Cleared before anything can fail, so after an early return MDL_Line reports orphan lines
    // instead of writing into the previous model.
    model_ = nullptr;
    mdlKeyword_ = kNotKey;
    if (!root) {
        ERR_LineBug("Unable to get IBIS structure");
        return;
    }
    // Only the success of this call is used; the record itself comes from make_unique below.
    if (!CMN_Malloc(sizeof(MDL))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/MDL2", __LINE__);
        return;
    }
    root->models.push_back(std::make_unique<MDL>());
    model_ = root->models.back().get();
    // These refer to parts of the model before, so they must not survive into the new one.
    series_ = nullptr;
    smos_ = nullptr;
}

// Needs model_ to be set, which MDL_Line has checked. Surplus words after the name are reported,
// and the first one is still used.
void Checker::MDL_Name(const char* text) {
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(Argument(text), 1, items)) {
        ERR_Error("Unable to Save Model Name");
        return;
    }
    if (items.uiItemCount == 0) {
        ERR_LineError("'Model' Keyword Missing name");
        return;
    }
    if (items.uiItemCount > 1)
        ERR_LineError("Incorrect Number of Line Items (%d) For Keyword %s: Expecting %d", items.uiItemCount, "Model", 1);
    const std::string name = items.Item(0);
    // 20 characters are the limit: a name of 21 is reported and stored as its first 20.
    if (name.size() >= 21) {
        ERR_LineError("Model Name Over %d Characters Long", 20);
        model_->name = name.substr(0, 20);
        return;
    }
    // CMN_IsReservedWord returns zero for a reserved word, hence the negation. The name is stored
    // even when this check or the next reports an error.
    if (!CMN_IsReservedWord(name.c_str())) ERR_LineError("Invalid Model Name (\"%s\"); Reserved Word.", name.c_str());
    if (!modelNamesSeen_.insert(name).second) ERR_LineError("Model Name Previously Defined (\"%s\")", name.c_str());
    model_->name = name;
}

// Reads one typ/min/max keyword into an owned field. The first definition wins: a repeat is
// reported and the stored range stays untouched.
void Checker::MDL_RangeKeyword(std::unique_ptr<RNG>& field, const char* name, const char* text) {
    if (field) {
        ERR_LineError("%s Already Defined For Model '%s'", name, model_->name.c_str());
        return;
    }
    // MDL_Line sets mdlKeyword_ before calling here, so it is the keyword being read now. A
    // non-null series_ means that a section has already been opened, which makes a supply or
    // temperature range late; it is reported but still read.
    if (model_->type == kSeriesSwitch && series_ && mdlKeyword_ >= kTemperatureRange &&
        mdlKeyword_ <= kGndClampReference)
        ERR_LineError("Model '%s' is of type Series_switch. %s should be defined before the [On] and [Off] sections",
                      model_->name.c_str(), name);
    RNG_Read(text, name, field);
    // RNG_Read may leave the field null, so it is tested before its typical value is looked at.
    if (field && field->typ.status == kNA) ERR_LineError("'NA' Not Allowed For Typical Value");
}

// Entry point for each line of the record. Keyword lines open or fill a field of the model; data
// lines go to the reader of the keyword above them.
void Checker::MDL_Line(int lineKind, int id, const char* text) {
    if (!model_) {
        ERR_LineError(lineKind == kKeywordLine ? "Orphan Model keyword." : "Orphan data line keyword.");
        return;
    }
    MDL& m = *model_;
    const bool seriesType = m.type == kSeries || m.type == kSeriesSwitch;
    if (lineKind == kKeywordLine) {
        // Set ahead of the dispatch because MDL_RangeKeyword looks at it, and kept afterwards to
        // route the data lines and to tell MDL_Close what to finish.
        mdlKeyword_ = id;
        const char* arg = Argument(text);
        switch (id) {
        case kModel: MDL_Name(text); break;
        case kTemperatureRange: MDL_RangeKeyword(m.temperatureRange, "Temperature Range", arg); break;
        case kVoltageRange: MDL_RangeKeyword(m.voltageRange, "Voltage Range", arg); break;
        case kPullupReference: MDL_RangeKeyword(m.pullupRef, "Pullup Reference", arg); break;
        case kPulldownReference: MDL_RangeKeyword(m.pulldownRef, "Pulldown Reference", arg); break;
        case kPowerClampReference: MDL_RangeKeyword(m.powerClampRef, "POWER Clamp Reference", arg); break;
        case kGndClampReference: MDL_RangeKeyword(m.gndClampRef, "GND Clamp Reference", arg); break;
        case kPulldown: CRV_Open(text, "Pulldown", m.pulldown); break;
        case kPullup: CRV_Open(text, "Pullup", m.pullup); break;
        case kGndClamp: CRV_Open(text, "GND Clamp", m.gndClamp); break;
        case kPowerClamp: CRV_Open(text, "POWER Clamp", m.powerClamp); break;
        case kRgnd: MDL_RangeKeyword(m.rgnd, "Rgnd", arg); break;
        case kRpower: MDL_RangeKeyword(m.rpower, "Rpower", arg); break;
        case kRac: MDL_RangeKeyword(m.rac, "Rac", arg); break;
        case kCac: MDL_RangeKeyword(m.cac, "Cac", arg); break;
        case kRamp: RAMP_Open(text, m.ramp); break;
        case kRisingWaveform: WVFRM_Open(text, m.rising, "Rising Waveform"); break;
        case kFallingWaveform: WVFRM_Open(text, m.falling, "Falling Waveform"); break;
        case kTTgnd:
        case kTTpower: {
            const char* name = id == kTTgnd ? "TTgnd" : "TTpower";
            std::unique_ptr<RNG>& field = id == kTTgnd ? m.ttgnd : m.ttpower;
            // A repeated keyword leaves the old range in place; without this flag its values would
            // be checked and reported a second time.
            const bool fresh = !field;
            MDL_RangeKeyword(field, name, arg);
            if (fresh && field) {
                // IsNumber comes first so that NA entries are passed over. Zero fails too: a Min
                // of 0 is reported, as is a negative one.
                if (field->typ.IsNumber() && field->typ.v <= 0) ERR_LineError("%s Typical value should be > 0", name);
                if (field->min.IsNumber() && field->min.v <= 0) ERR_LineError("%s Min value should be > 0", name);
                if (field->max.IsNumber() && field->max.v <= 0) ERR_LineError("%s Max value should be > 0", name);
            }
            break;
        }
        case kModelSpec:
            // A non-empty field here shows that another keyword came first. The position is
            // reported, yet the section is still opened so that its lines are checked.
            if (m.temperatureRange || m.voltageRange || m.pullupRef || m.pulldownRef || m.powerClampRef ||
                m.gndClampRef || m.ttgnd || m.ttpower || m.driverSchedule || m.pulldown || m.pullup ||
                m.gndClamp || m.powerClamp || m.rgnd || m.rpower || m.rac || m.cac || m.ramp || !m.rising.empty() ||
                !m.falling.empty() || !m.addSubmodels.empty())
                ERR_LineError("[Model Spec] should be specified immediately after all the subparameters of a model and "
                              "before the other keywords of a model");
            MSPEC_Open(text, m.modelSpec);
            break;
        case kDriverSchedule: DRVSH_Open(text, m.driverSchedule); break;
        case kOn:
        case kOff:
            // The section returned becomes series_, and the series keywords that follow write into
            // it until the other section is opened.
            if (m.type != kSeriesSwitch) ERR_LineError("Keyword is valid only for Series_switch models");
            else if (SINFO* s = SINFO_Open(text, id == kOn ? m.seriesOn : m.seriesOff, id == kOn ? "[On]" : "[Off]"))
                series_ = s;
            break;
        case kSeriesCurrent:
            if (MDL_SeriesCheck(m)) CRV_Open(text, "Series_Current", series_->seriesCurrent);
            break;
        case kSeriesMosfet:
            if (MDL_SeriesCheck(m)) {
                SMOS_Open(text, series_->mosfets);
                // The table belongs to the current smos_ entry, so the entry has to exist before
                // the table can be opened.
                if (smos_) CRV_Open(text, "Series_MOSFET", smos_->table);
            }
            break;
        case kAddSubmodel: {
            if (!m.addSubmodels.empty()) ERR_LineError("Add sub model: Already Defined for this model");
            LINEITEMS items;
            if (CMN_SplitLineNoDelimiter(arg, 0, items) && items.uiItemCount > 0)
                ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1,
                              "Add Submodel", 1);
            if (seriesType) ERR_LineError("Add Submodel is not allowed for Series or Series_switch models");
            break;
        }
        default: {  // the series values
            if (!MDL_SeriesCheck(m)) break;
            SINFO& s = *series_;
            static const char* const kNames[6] = {"R_series", "L_series", "Rl_series", "C_series", "Lc_series", "Rc_series"};
            std::unique_ptr<RNG>* fields[6] = {&s.rSeries, &s.lSeries, &s.rlSeries, &s.cSeries, &s.lcSeries, &s.rcSeries};
            // The ids must run on from kRSeries in the order of both arrays: kRSeries + 3 gives k
            // = 3, C_series and cSeries. The bounds test keeps an unrelated id from indexing past
            // the arrays.
            const int k = id - kRSeries;
            if (k >= 0 && k < 6) MDL_RangeKeyword(*fields[k], kNames[k], arg);
            break;
        }
        }
        return;
    }
    // Data lines carry no id, so the last keyword decides. The null tests cover a table that could
    // not be opened. Keywords that take everything on their own line, such as a reference range,
    // fall to the default, where a data line is an error.
    switch (mdlKeyword_) {
    case kModel: MDL_SubParameter(text); break;
    case kPulldown: if (m.pulldown) CRV_Row(text, *m.pulldown, "Pulldown"); break;
    case kPullup: if (m.pullup) CRV_Row(text, *m.pullup, "Pullup"); break;
    case kGndClamp: if (m.gndClamp) CRV_Row(text, *m.gndClamp, "GND Clamp"); break;
    case kPowerClamp: if (m.powerClamp) CRV_Row(text, *m.powerClamp, "POWER Clamp"); break;
    case kRamp: if (m.ramp) RAMP_Line(text, *m.ramp, m.name.c_str()); break;
    case kRisingWaveform: WVFRM_Line(text, "Rising Waveform"); break;
    case kFallingWaveform: WVFRM_Line(text, "Falling Waveform"); break;
    case kSeriesCurrent:
        if (MDL_SeriesCheck(m) && series_->seriesCurrent) CRV_Row(text, *series_->seriesCurrent, "Series_Current");
        break;
    case kSeriesMosfet:
        if (MDL_SeriesCheck(m)) SMOS_Line(text);
        break;
    case kModelSpec: if (m.modelSpec) MSPEC_Line(text, *m.modelSpec, m); break;
    case kDriverSchedule: if (m.driverSchedule) DRVSH_Line(text, *m.driverSchedule, m.name.c_str()); break;
    case kAddSubmodel: MDL_AddSubmodelLine(m, text); break;
    default: ERR_LineError("Expecting Keyword.  Invalid Line"); break;
    }
}

// Handles Model_type, Polarity and Enable, with which = 1, 2 or 3 selecting both the target field
// and its table.
void Checker::MDL_Choice(int which, const char* name, const char* text) {
    MDL& m = *model_;
    int& field = which == 1 ? m.type : which == 2 ? m.polarity : m.enable;
    if (field != 0) {
        ERR_LineError("%s Already Defined For Model '%s'", name, m.name.c_str());
        return;
    }
    // Marks the setting as given before it is parsed, so a second line is reported as a repeat
    // even if this one turns out to be invalid.
    field = 1;
    LINEITEMS items;
    if (!CMN_SplitLine(text, 2, '=', items)) return;
    if (items.uiItemCount == 1) {
        ERR_LineError("'%s' Subparameter Missing Setting", name);
        return;
    }
    if (items.uiItemCount != 2) {
        // These settings are written without an equals sign. "Model_type = Input" splits with "="
        // as its second item and gets the plainer message.
        if (std::strcmp(items.Item(1), "=") == 0) ERR_LineError("Invalid %s Line", name);
        else ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, name, 2);
        return;
    }
    const Choice* table = which == 1 ? kModelTypes : which == 2 ? kPolarities : kEnables;
    // With version_ 2, "Series" is in row 15 and so outside the search, and ends as invalid;
    // otherwise all 17 rows count. The numbers must follow the table if rows are added.
    size_t rows = which == 1 ? (version_ == 2 ? 14 : 17) : 2;
    const char* setting = items.Item(1);
    for (size_t i = 0; i < rows; ++i) {
        if (std::strcmp(setting, table[i].text) == 0) {
            field = table[i].code;
            return;
        }
        // A match in all but case is still an error: "input" draws the hint "Input", and the field
        // stays at 1.
        if (SameNoCase(setting, table[i].text)) {
            ERR_LineError("Invalid %s (\"%s\") (try \"%s\")", name, setting, table[i].text);
            return;
        }
    }
    ERR_LineError("Invalid %s (\"%s\")", name, setting);
}

// Reads a "name = value" line, which must split into three items with "=" in the middle. More
// items are reported, but the third is still used.
void Checker::MDL_Single(std::optional<double>& field, const char* name, const char* text) {
    if (field) {
        ERR_LineError("%s Already Defined For Model '%s'", name, model_->name.c_str());
        return;
    }
    if (!CMN_Malloc(sizeof(double))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/MDL2", __LINE__);
        return;
    }
    // Having a value at all marks the parameter as given, so a bad Vinl line is not followed by
    // the missing Vinl warning in MDL_Close.
    field = 0.0;  // a value that does not read stays 0
    LINEITEMS items;
    if (!CMN_SplitLine(text, 3, '=', items)) return;
    if (items.uiItemCount < 3) {
        ERR_LineError("Invalid %s Line", name);
        return;
    }
    if (items.uiItemCount > 3)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, name, 3);
    if (std::strcmp(items.Item(1), "=") != 0) {
        ERR_LineError("Invalid %s Line", name);
        return;
    }
    double v = 0.0;
    if (CMN_GetValue(items.Item(2), v) == 0) ERR_LineError("Invalid %s Value (\"%s\")", name, items.Item(2));
    else field = v;
}

void Checker::MDL_SubParameter(const char* text) {
    MDL& m = *model_;
    LINEITEMS first;
    if (!CMN_SplitLine(text, 1, '=', first)) return;
    static const char* const kNames[] = {"Model_type", "Polarity", "Enable", "Vinl", "Vinh",
                                         "Vmeas", "Cref", "Rref", "Vref", "C_comp"};
    // Zero means no match; otherwise it is the position in kNames plus one. The cases below and
    // MDL_Choice depend on that order. The comparison is case-sensitive, and a line without a
    // first item ends as unknown.
    int which = 0;
    for (int i = 0; i < 10 && first.Item(0); ++i)
        if (std::strcmp(first.Item(0), kNames[i]) == 0) which = i + 1;
    if (which == 0) {
        ERR_LineError("Unknown Line Among Model Data");
        return;
    }
    const char* name = kNames[which - 1];
    switch (which) {
    case 1:
    case 2:
    case 3: MDL_Choice(which, name, text); break;
    case 4:
    case 5:
        // Judged by the type read so far, so Model_type has to come before Vinl and Vinh;
        // otherwise the line only draws a warning and its value is not kept.
        if (!InputCapable(m.type))
            ERR_LineWarning("%s should not be specified for model type %s", name, TypeTextOrNone(m.type));
        else MDL_Single(which == 4 ? m.vinl : m.vinh, name, text);
        break;
    case 6:
    case 7:
    case 8:
    case 9: {
        if (WithoutTimingLoad(m.type)) {
            ERR_LineWarning("%s should not be specified for model type %s", name, TypeTextOrNone(m.type));
            break;
        }
        std::optional<double>& field = which == 6 ? m.vmeas : which == 7 ? m.cref : which == 8 ? m.rref : m.vref;
        MDL_Single(field, name, text);
        break;
    }
    default: {
        if (m.cComp) {
            ERR_LineError("%s Already Defined For Model '%s'", name, m.name.c_str());
            break;
        }
        // The range reader gets only the values, without the parameter name.
        RNG_Read(AfterFirstItem(text), "C_comp", m.cComp);
        if (!m.cComp) break;
        const RNG& c = *m.cComp;
        if (c.typ.status == kNA) ERR_LineError("'NA' Not Allowed For Typical Value");
        // Compared with both other values, since either may be the smaller: typ 5, min 4, max 3
        // passes the first test but warns on the second because 4 > 3. NA entries are left out.
        if (c.min.IsNumber() && (c.min.v > c.typ.v || (c.max.IsNumber() && c.min.v > c.max.v)))
            ERR_LineWarning("Model %s: C_comp min value is not the smallest value listed", m.name.c_str());
        if (c.max.IsNumber() && (c.max.v < c.typ.v || (c.min.IsNumber() && c.max.v < c.min.v)))
            ERR_LineWarning("Model %s: C_comp max value is not the largest value listed", m.name.c_str());
        break;
    }
    }
}

// Finishes whatever mdlKeyword_ left open, then decides from newId whether the model goes on. Does
// nothing without a model.
void Checker::MDL_Close(int newId) {
    if (!model_) return;
    MDL& m = *model_;
    switch (mdlKeyword_) {
    // Subparameters are read only directly under [Model], so once the next keyword arrives, a
    // missing one can no longer turn up.
    case kModel: {
        const char* name = m.name.c_str();
        if (m.type == kTypeNone) ERR_Error("Model '%s': %s Not Defined", name, "Model_type");
        if (!m.cComp) ERR_Error("Model '%s': %s Not Defined", name, "C_comp");
        if (InputCapable(m.type)) {
            if (!m.vinl) ERR_Warning("Model '%s': Model_type '%s' must have %s set", name, MDL_TypeText(m.type), "Vinl");
            if (!m.vinh) ERR_Warning("Model '%s': Model_type '%s' must have %s set", name, MDL_TypeText(m.type), "Vinh");
        }
        break;
    }
    case kPulldown: CRV_Close(m.name.c_str(), m.type, kPulldown, m.pulldown.get(), "Pulldown", "Model"); break;
    case kPullup: CRV_Close(m.name.c_str(), m.type, kPullup, m.pullup.get(), "Pullup", "Model"); break;
    case kGndClamp: CRV_Close(m.name.c_str(), m.type, kGndClamp, m.gndClamp.get(), "GND Clamp", "Model"); break;
    case kPowerClamp:
        CRV_Close(m.name.c_str(), m.type, kPowerClamp, m.powerClamp.get(), "POWER Clamp", "Model");
        break;
    case kRamp: if (m.ramp) RAMP_Close(*m.ramp); break;
    case kRisingWaveform: WVFRM_Close("Rising", true); break;
    case kFallingWaveform: WVFRM_Close("Falling", true); break;
    case kModelSpec: if (m.modelSpec) MSPEC_Close(m); break;
    case kDriverSchedule: if (m.driverSchedule) DRVSH_Close(*m.driverSchedule, m.name.c_str()); break;
    case kSeriesCurrent:
        if (series_ && series_->seriesCurrent)
            CRV_Close(m.name.c_str(), m.type, kSeriesCurrent, series_->seriesCurrent.get(), "Series_Current", "Model");
        break;
    case kSeriesMosfet: if (series_ && !series_->mosfets.empty()) SMOS_Close(m); break;
    default: break;
    }
    // Relies on the enum order: the ids from kTemperatureRange to kAddSubmodel continue this
    // model, and any other id ends it.
    if (newId >= kTemperatureRange && newId <= kAddSubmodel) return;
    MDL_EndChecks(m);
    model_ = nullptr;
    mdlKeyword_ = kNotKey;
}

// Holds the rules that span several keywords, which can be judged only when the whole record has
// been read. It reports and changes nothing.
void Checker::MDL_EndChecks(const MDL& m) {
    const char* name = m.name.c_str();
    if (m.type != kTerminator) {
        if (m.rgnd) ERR_Error("Model '%s': %s is set when Model_type is not Terminator", name, "Rgnd");
        if (m.rpower) ERR_Error("Model '%s': %s is set when Model_type is not Terminator", name, "Rpower");
        if (m.rac) ERR_Error("Model '%s': %s is set when Model_type is not Terminator", name, "Rac");
        if (m.cac) ERR_Error("Model '%s': %s is set when Model_type is not Terminator", name, "Cac");
    }
    // Checked for every type, so a lone Rac in an Output model gives two errors: wrong type and
    // missing Cac.
    if (m.rac && !m.cac) ERR_Error("Model '%s': Cac must be defined when Rac is", name);
    if (m.cac && !m.rac) ERR_Error("Model '%s': Rac must be defined when Cac is", name);
    // One voltage range can stand in for all four references. Without it each absent reference
    // gets its own error, so a model with only a pullup reference gets three.
    if (!m.voltageRange) {
        if (!m.pullupRef) ERR_Error("Model '%s': %s Required when No Voltage Range is Specified", name, "Pullup Reference");
        if (!m.pulldownRef)
            ERR_Error("Model '%s': %s Required when No Voltage Range is Specified", name, "Pulldown Reference");
        if (!m.powerClampRef)
            ERR_Error("Model '%s': %s Required when No Voltage Range is Specified", name, "POWER Clamp Reference");
        if (!m.gndClampRef)
            ERR_Error("Model '%s': %s Required when No Voltage Range is Specified", name, "GND Clamp Reference");
    }
    const bool series = m.type == kSeries || m.type == kSeriesSwitch;
    // Input, Input_ECL and Terminator models skip the ramp test. Series types must not have a
    // ramp, and every other type must, including one left unset.
    if (m.type != kInput && m.type != kInputECL && m.type != kTerminator) {
        if (series) {
            if (m.ramp) ERR_Error("Model '%s': Ramp Not Allowed for Series and Series_switch", name);
        } else if (!m.ramp) {
            ERR_Error("Model '%s': Ramp Not Defined", name);
        }
    }
    if (series) {
        const char* type = m.type == kSeries ? "Series" : "Series_switch";
        // Pairs each forbidden keyword with its name in the message. Model Spec is kept apart
        // below because it only draws a warning.
        const struct {
            bool present;
            const char* text;
        } kept[] = {{m.pullup != nullptr, "Pullup"}, {m.pulldown != nullptr, "Pulldown"},
                    {m.powerClamp != nullptr, "POWER_Clamp"}, {m.gndClamp != nullptr, "GND_Clamp"},
                    {!m.rising.empty(), "Rising Waveform"}, {!m.falling.empty(), "Falling Waveform"},
                    {m.ttgnd != nullptr, "TTgnd"}, {m.ttpower != nullptr, "TTpower"},
                    {m.driverSchedule != nullptr, "Driver Schedule"}};
        for (const auto& k : kept)
            if (k.present) ERR_Error("Model '%s': %s is not allowed when Model_type is %s", name, k.text, type);
        if (m.modelSpec)
            ERR_Warning("Model '%s': %s is not allowed when Model_type is %s", name, "Model Spec", type);
    }
    // A plain Series model is checked through seriesOn as well, with an empty section name, while
    // Series_switch needs both sections.
    if (m.type == kSeries && m.seriesOn) SINFO_Check(*m.seriesOn, name, "");
    if (m.type == kSeriesSwitch) {
        if (m.seriesOn) SINFO_Check(*m.seriesOn, name, "[On]");
        else ERR_Error("Model %s is of type Series_switch. [On] keyword is required", name);
        if (m.seriesOff) SINFO_Check(*m.seriesOff, name, "[Off]");
        else ERR_Error("Model %s is of type Series_switch. [Off] keyword is required", name);
    }
}

}  // namespace ibis
