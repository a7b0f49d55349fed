// The file header keywords, the [Component] record with its [Package], [Pin]
// and [Pin Mapping] tables, and the component checks after the whole file.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "ibis/checker.h"

#include "core/textinput.h"

namespace ibis {

namespace {

bool SameNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The argument of a keyword line: the text after its "]" and the blanks.
const char* Argument(const char* text) {
    const char* close = std::strchr(text, ']');
    const char* p = close ? close + 1 : text + std::strlen(text);
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The text after the first item of a line.
const char* AfterFirstItem(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

bool IsNC(const std::string& s) { return SameNoCase(s, "NC"); }
bool IsRef(const std::string& s) { return !s.empty() && !IsNC(s); }

}  // namespace

const PIN* CMPNT::FindPin(const std::string& pinName) const {
    const auto it = pinIndex_.find(pinName);
    return it == pinIndex_.end() ? nullptr : &pins[it->second];
}

const PINMPG* CMPNT::FindMapping(const std::string& pinName) const {
    const auto it = mappingIndex_.find(pinName);
    return it == mappingIndex_.end() ? nullptr : &mappings[it->second];
}

bool CMPNT::AddPin(PIN pin) {
    const bool fresh = pinIndex_.emplace(pin.name, pins.size()).second;
    pins.push_back(std::move(pin));
    return fresh;
}

bool CMPNT::AddMapping(PINMPG mapping) {
    const bool fresh = mappingIndex_.emplace(mapping.pin, mappings.size()).second;
    mappings.push_back(std::move(mapping));
    return fresh;
}

const MDL* IBIS::FindModel(const std::string& name) const {
    for (auto it = models.rbegin(); it != models.rend(); ++it)
        if ((*it)->name == name) return it->get();
    return nullptr;
}

// ---- header -------------------------------------------------------------------------

void Checker::HDR_Open() {
    IBIS* root = Current();
    if (!root || !CMN_Malloc(sizeof(FILEHDR))) {
        ERR_LineError("Unable to create new File Header structure.");
        header_ = nullptr;
        return;
    }
    root->headers.push_back(std::make_unique<FILEHDR>());
    header_ = root->headers.back().get();
    for (bool& seen : hdrSeen_) seen = false;
    hdrKeyword_ = kNotKey;
}

void Checker::HDR_Close(int newId) {
    if (newId == kIbisVer) {
        if (header_) ERR_LineError("Duplicate IBIS_Ver keyword");
        return;
    }
    if (newId >= kFileName && newId <= kCopyright) return;
    if (!header_) return;
    CMN_CheckRequired(hdrSeen_[kIbisVer], "IBIS_Version");
    CMN_CheckRequired(hdrSeen_[kFileName], "File_name");
    CMN_CheckRequired(hdrSeen_[kFileRev], "File_Rev");
    header_ = nullptr;
}

void Checker::HDR_Line(int lineKind, int id, const char* text) {
    if (!header_) {
        ERR_LineError(lineKind == kKeywordLine ? "Orphan File Header keyword." : "Orphan Data Line.");
        return;
    }
    FILEHDR& h = *header_;
    if (lineKind == kDataLine) {
        std::optional<std::string>* target = hdrKeyword_ == kSource       ? &h.source
                                             : hdrKeyword_ == kNotes      ? &h.notes
                                             : hdrKeyword_ == kDisclaimer ? &h.disclaimer
                                             : hdrKeyword_ == kCopyright  ? &h.copyright
                                                                          : nullptr;
        if (!target || !target->has_value()) {
            ERR_LineError("Orphan Data Line.");
            return;
        }
        if (!CMN_Malloc(std::strlen(text) + 2)) {
            ERR_LineError("Unable to add text.");
            return;
        }
        **target += '\n';
        **target += text;
        return;
    }
    hdrKeyword_ = id;
    const char* arg = Argument(text);
    switch (id) {
    case kIbisVer:
        hdrSeen_[kIbisVer] = true;
        CMN_SetKeywordText(h.version, arg, 70, "IBIS_Version");
        if (*arg) {
            const std::string v = arg;
            if (v == "2.0" || v == "2.1") version_ = 2;
            else if (v == "3.0" || v == "3.1" || v == "3.2") version_ = 3;
            else ERR_LineError("Illegal IBIS_Version '%s'.", arg);
        }
        break;
    case kFileName: {
        if (hdrSeen_[kFileName]) {
            ERR_LineError("Duplicate File_name keyword.");
            break;
        }
        hdrSeen_[kFileName] = true;
        CMN_CopyValue(h.fileName, arg, version_ >= 3 ? 24 : 12, "File_name");
        if (h.fileName.empty()) break;
        const char* name = h.fileName.c_str();
        int periods = 0;
        for (const char* p = name; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isupper(c)) ERR_LineError("File_name '%s' contains an upper case character '%c'.", name, c);
            if (c == '.') {
                if (++periods > 1) ERR_LineError("File_name '%s' contains more than one period.", name);
            } else if (!std::isalnum(c) && !std::strchr("_^$~!#%&-{}()@'`", c)) {
                ERR_LineError("File_name '%s' contains a character '%c' that is illegal for DOS.", name, c);
            }
        }
        if (periods == 0) ERR_LineError("File_name '%s' must contain one period.", name);
        CMN_CheckReservedWord(name);
        break;
    }
    case kFileRev:
        if (hdrSeen_[kFileRev]) {
            ERR_LineError("Duplicate File_Rev keyword.");
            break;
        }
        hdrSeen_[kFileRev] = true;
        CMN_CopyValue(h.fileRev, arg, 70, "File_Rev");
        CMN_CheckReservedWord(h.fileRev.c_str());
        break;
    case kDate:
        if (hdrSeen_[kDate]) {
            ERR_LineError("Duplicate Date keyword.");
            break;
        }
        hdrSeen_[kDate] = true;
        CMN_CopyValue(h.date, arg, 40, "Date");
        CMN_CheckReservedWord(h.date.c_str());
        break;
    case kSource:
    case kNotes:
    case kCopyright: {
        const char* name = id == kSource ? "Source" : id == kNotes ? "Notes" : "Copyright";
        std::optional<std::string>& target = id == kSource ? h.source : id == kNotes ? h.notes : h.copyright;
        if (hdrSeen_[id]) {
            ERR_LineError("Duplicate %s keyword.", name);
            break;
        }
        hdrSeen_[id] = true;
        target = std::string(arg);
        break;
    }
    case kDisclaimer:
        hdrSeen_[kDisclaimer] = true;
        if (h.disclaimer) {
            *h.disclaimer += '\n';
            *h.disclaimer += arg;
        } else {
            h.disclaimer = std::string(arg);
        }
        break;
    default: break;
    }
}

// ---- component ------------------------------------------------------------------------

void Checker::CMPNT_Open() {
    IBIS* root = Current();
    if (!root || !CMN_Malloc(sizeof(CMPNT))) {
        ERR_LineError("Unable to create new CMPNT.");
        component_ = nullptr;
        return;
    }
    root->components.push_back(std::make_unique<CMPNT>());
    component_ = root->components.back().get();
    manufacturerSeen_ = false;
    cmpntKeyword_ = kNotKey;
    rlcPos_[0] = 0;
    rlcPos_[1] = 1;
    rlcPos_[2] = 2;
}

void Checker::CMPNT_Close(int newId) {
    if (newId >= kManufacturer && newId <= kSeriesPinMapping) return;
    if (!component_) return;
    const CMPNT& c = *component_;
    if (!manufacturerSeen_) ERR_Error("Required keyword 'Manufacturer' not defined for Component '%s'.", c.name.c_str());
    if (!c.package) {
        ERR_Error("Keyword 'Package' not defined for Component '%s'.", c.name.c_str());
    } else {
        if (!c.package->rPkg) ERR_LineError("Required sub-parameter R_pkg not found.");
        if (!c.package->lPkg) ERR_LineError("Required sub-parameter L_pkg not found.");
        if (!c.package->cPkg) ERR_LineError("Required sub-parameter C_pkg not found.");
    }
    component_ = nullptr;
}

void Checker::CMPNT_Line(int lineKind, int id, const char* text) {
    if (!component_) {
        ERR_LineError(lineKind == kKeywordLine ? "Orphan Component keyword." : "Orphan data line keyword.");
        return;
    }
    CMPNT& c = *component_;
    if (lineKind == kKeywordLine) {
        cmpntKeyword_ = id;
        const char* arg = Argument(text);
        switch (id) {
        case kComponent:
            CMN_CopyValue(c.name, arg, 40, "Component");
            for (char ch : c.name)
                if (std::isspace(static_cast<unsigned char>(ch))) {
                    ERR_LineWarning("Component '%s' contains a blank character.", c.name.c_str());
                    break;
                }
            CMN_CheckReservedWord(c.name.c_str());
            break;
        case kManufacturer:
            CMN_SetKeywordText(c.manufacturer, arg, 40, "Manufacturer");
            manufacturerSeen_ = true;
            break;
        case kPackage:
            if (c.package) {
                ERR_LineError("Duplicate Package keyword.");
                break;
            }
            if (*arg) ERR_LineError("Unknown data after Package keyword.");
            if (!CMN_Malloc(sizeof(CMPNTPKG))) {
                ERR_LineError("Unable to allocate a Package");
                ERR_LineError("Unable to add data for %s keyword.", "Package");
                break;
            }
            c.package = std::make_unique<CMPNTPKG>();
            break;
        case kPackageModel:
            CMN_SetKeywordText(c.packageModel, arg, 40, "Package_Model");
            CMN_CheckReservedWord(c.packageModel.c_str());
            break;
        case kPin: CMPNT_PinHeader(arg); break;
        case kPinMapping: CMPNT_MappingHeader(arg); break;
        case kDiffPin: DIFPIN_Header(c, arg); break;
        case kSeriesPinMapping: SPINMPG_Header(c, arg); break;
        case kSeriesSwitchGroups: SSWCH_Keyword(c, arg); break;
        default: break;
        }
        return;
    }
    switch (cmpntKeyword_) {
    case kComponent:
        if (version_ >= 3) CMPNT_SubParameter(text);
        else
            ERR_LineError("Data on this line appears to be for the Component keyword, which does not allow data on "
                          "subsequent lines.");
        break;
    case kManufacturer:
        ERR_LineError("Data on this line appears to be for the Manufacturer keyword, which does not allow data on "
                      "subsequent lines.");
        break;
    case kPackageModel:
        ERR_LineError("Data on this line appears to be for the Package Model keyword, which does not allow data on "
                      "subsequent lines.");
        break;
    case kPackage: CMPNT_PackageLine(text); break;
    case kPin: CMPNT_PinLine(text); break;
    case kPinMapping: CMPNT_MappingLine(text); break;
    case kDiffPin: DIFPIN_Line(c, text); break;
    case kSeriesPinMapping: SPINMPG_Line(c, text); break;
    case kSeriesSwitchGroups: SSWCH_Line(c, text); break;
    default: break;
    }
}

void Checker::CMPNT_SubParameter(const char* text) {
    LINEITEMS first;
    if (!CMN_SplitLineNoDelimiter(text, 1, first)) return;
    const char* name = first.Item(0);
    int* field = nullptr;
    if (name && std::strcmp(name, "Si_location") == 0) field = &component_->siLocation;
    else if (name && std::strcmp(name, "Timing_location") == 0) field = &component_->timingLocation;
    if (!field) {
        ERR_LineError("Unknown Line after Component Description");
        return;
    }
    const std::string label = name;
    if (*field != kLocNone) ERR_LineError("%s Already Defined For Component '%s'", label.c_str(), component_->name.c_str());
    *field = kLocGiven;
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 2, items)) return;
    if (items.uiItemCount == 1) {
        ERR_LineError("'%s' Subparameter Missing Setting", label.c_str());
        return;
    }
    if (items.uiItemCount != 2) {
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, label.c_str(), 2);
        return;
    }
    const std::string setting = items.Item(1);
    for (auto [text2, code] : {std::pair<const char*, int>{"Pin", kLocPin}, {"Die", kLocDie}}) {
        if (setting == text2) {
            *field = code;
            return;
        }
        if (SameNoCase(setting, text2)) {
            ERR_LineError("Invalid %s (\"%s\") (try \"%s\")", label.c_str(), setting.c_str(), text2);
            return;
        }
    }
    ERR_LineError("Invalid %s (\"%s\")", label.c_str(), setting.c_str());
}

void Checker::CMPNT_PackageLine(const char* text) {
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 4, items)) return;
    if (items.uiItemCount != 4)
        ERR_LineError("Expected %d columns in Package sub-parameter line, found %d columns.", 4, items.uiItemCount);
    const std::string name = items.Item(0) ? items.Item(0) : "";
    CMPNTPKG& pkg = *component_->package;
    std::unique_ptr<RNG>* field = SameNoCase(name, "R_pkg")   ? &pkg.rPkg
                                  : SameNoCase(name, "L_pkg") ? &pkg.lPkg
                                  : SameNoCase(name, "C_pkg") ? &pkg.cPkg
                                                              : nullptr;
    if (!field) {
        ERR_LineError("Unknown Package subparameter.");
        return;
    }
    const char* canonical = field == &pkg.rPkg ? "R_pkg" : field == &pkg.lPkg ? "L_pkg" : "C_pkg";
    if (*field) {
        ERR_LineError("Duplicate %s sub-parameter.", canonical);
        return;
    }
    std::unique_ptr<RNG> range;
    if (!RNG_Read(AfterFirstItem(text), canonical, range))
        ERR_LineError("Unable to parse data for Package subparameter '%s'.", canonical);
    if (!range) return;
    if (range->typ.status != kNumber) ERR_LineError("The typical column must be specified.");
    if (range->min.status == kNotGiven) ERR_LineError("The minimum column must be specified or NA.");
    if (range->max.status == kNotGiven) ERR_LineError("The maximum column must be specified or NA.");
    *field = std::move(range);
}

void Checker::CMPNT_PinHeader(const char* arg) {
    CMPNT& c = *component_;
    if (c.pinColumns != 0) {
        ERR_LineError("Duplicate Pin keyword found.");
        return;
    }
    c.pinColumns = 1;
    if (!*arg) {
        ERR_LineError("Unable to find column headers after %s keyword.", "Pin");
        return;
    }
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(arg, 6, items)) return;
    c.pinColumns += std::min(items.uiItemCount, 6);
    if (items.uiItemCount > 6) c.pinColumns = 7;
    if (c.pinColumns != 3 && c.pinColumns != 6)
        ERR_LineError("%s keyword column count must be %d or %d, found %d columns.", "Pin", 3, 6, c.pinColumns);
    if (items.Item(0) && !SameNoCase(items.Item(0), "signal_name"))
        ERR_LineError("'%s' column header not found or out of order.", "signal_name");
    if (items.Item(1) && !SameNoCase(items.Item(1), "model_name"))
        ERR_LineError("'%s' column header not found or out of order.", "model_name");
    static const char* const kNames[3] = {"R_pin", "L_pin", "C_pin"};
    bool placed[3] = {};
    for (int i = 2; i < 5 && items.Item(i); ++i) {
        int which = -1;
        for (int k = 0; k < 3; ++k)
            if (SameNoCase(items.Item(i), kNames[k])) which = k;
        if (which < 0) {
            ERR_LineError("Unknown column header '%s' or out of order.", items.Item(i));
        } else if (placed[which]) {
            ERR_LineError("Duplicate column header '%s' .", items.Item(i));
        } else {
            placed[which] = true;
            rlcPos_[which] = i - 2;
        }
    }
}

void Checker::CMPNT_PinLine(const char* text) {
    CMPNT& c = *component_;
    if (!CMN_Malloc(sizeof(PIN))) {
        ERR_LineError("Unable to allocate new PIN.");
        ERR_LineError("Unable to add the line of Pin data.");
        return;
    }
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 6, items)) return;
    PIN pin;
    if (items.Item(0)) {
        CMN_CopyValue(pin.name, items.Item(0), 5, "Pin");
        ++pin.columns;
    }
    if (items.Item(1)) {
        CMN_CopyValue(pin.signal, items.Item(1), 20, "Signal name");
        ++pin.columns;
    } else {
        ERR_LineError("Signal name not found.");
    }
    if (items.Item(2)) {
        CMN_CopyValue(pin.model, items.Item(2), 20, "Model name");
        ++pin.columns;
    } else {
        ERR_LineError("Model name not found.");
    }
    static const char* const kLabels[3] = {"R_pin", "L_pin", "C_pin"};
    Value* values[3] = {&pin.r, &pin.l, &pin.c};
    for (int k = 0; k < 3; ++k) {
        const char* item = items.Item(3 + rlcPos_[k]);
        if (!item) continue;
        CMN_GetCheckedValue(item, "Pin", kLabels[k], values[k]->v, values[k]->status);
        ++pin.columns;
    }
    if (pin.columns != 3 && pin.columns != 6)
        ERR_LineError("Each line of Pin data must contain either 3 or 6 columns.");
    else if (pin.columns == 6 && c.pinColumns == 3)
        ERR_LineError("When using 6 columns, the headers R_pin, L_pin, and C_pin must be listed.");
    // One message per repeated line, so that many copies of one pin cannot
    // grow the log by the square of their number.
    const std::string name = pin.name;
    if (!c.AddPin(std::move(pin))) ERR_LineError("Duplicate Pin '%s'.", name.c_str());
}

void Checker::CMPNT_MappingHeader(const char* arg) {
    CMPNT& c = *component_;
    if (c.mappingColumns != 0) {
        ERR_LineError("Duplicate Pin_Mapping keyword found.");
        return;
    }
    c.mappingColumns = 1;
    if (!*arg) {
        ERR_LineError("Unable to find column headers after %s keyword.", "Pin_Mapping");
        return;
    }
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(arg, 4, items)) return;
    c.mappingColumns += std::min(items.uiItemCount, 4);
    if (c.mappingColumns != 3 && c.mappingColumns != 5)
        ERR_LineError("%s keyword column count must be %d or %d, found %d columns.", "Pin_Mappings", 3, 5,
                      c.mappingColumns);
    static const char* const kNames[4] = {"pulldown_ref", "pullup_ref", "gnd_clamp_ref", "power_clamp_ref"};
    for (int i = 0; i < 4 && items.Item(i); ++i)
        if (!SameNoCase(items.Item(i), kNames[i]))
            ERR_LineError("'%s' column header not found or out of order.", kNames[i]);
}

void Checker::CMPNT_MappingLine(const char* text) {
    CMPNT& c = *component_;
    if (!CMN_Malloc(sizeof(PINMPG))) {
        ERR_LineError("Unable to alloc new PINMPG.");
        return;
    }
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 6, items)) return;
    if (items.Item(5)) ERR_LineError("Extra data columns on this line.");
    PINMPG m;
    m.columns = std::min(items.uiItemCount, 5);
    if (items.Item(0)) CMN_CopyValue(m.pin, items.Item(0), 5, "Pin");
    static const char* const kNames[4] = {"pulldown_ref", "pullup_ref", "gnd_clamp_ref", "power_clamp_ref"};
    std::string* refs[4] = {&m.pulldownRef, &m.pullupRef, &m.gndClampRef, &m.powerClampRef};
    for (int k = 0; k < 4; ++k) {
        const char* item = items.Item(1 + k);
        if (!item) {
            if (k == 0) ERR_LineError("No pulldown_ref data.");
            if (k == 1) ERR_LineError("No pullup_ref data.");
            continue;
        }
        CMN_CopyValue(*refs[k], item, 15, kNames[k]);
        if (SameNoCase(*refs[k], "NA")) ERR_LineError("%s is an invalid Pin_Mapping column entry.", item);
    }
    if (m.columns != 3 && m.columns != 5)
        ERR_LineError("Pin Mapping data lines must contain either 3 or 5 columns.");
    else if (m.columns == 5 && c.mappingColumns == 3)
        ERR_LineError("When 5 columns are specified, the headings gnd_clamp_ref and power_clamp_ref must be used.");
    if (!c.AddMapping(std::move(m))) ERR_LineError("Duplicate Pin Mapping Pin.");
}

// ---- after the file --------------------------------------------------------------------

int Checker::MDL_Find(const char* name) {
    const auto it = modelIndex_.find(name);
    if (it == modelIndex_.end()) return 0;
    for (MDL* m : it->second) m->referenced = 1;
    return 1;
}

namespace {

// Whether a package file defines the named package model (a longer name that
// begins with it counts too).
bool DefinesPackageModel(const std::string& path, const std::string& name) {
    FILE* f = nullptr;
    if (OpenInputFile(path.c_str(), &f)) return false;
    char line[82];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        const char* p = line;
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        std::string head(p, std::min<size_t>(std::strlen(p), 22));
        for (char& ch : head) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : head)
            if (ch == ' ') ch = '_';
        if (head != "[DEFINE_PACKAGE_MODEL]") continue;
        const char* rest = p + 22;
        while (std::isspace(static_cast<unsigned char>(*rest))) ++rest;
        found = std::strncmp(rest, name.c_str(), name.size()) == 0;
        if (!found) {
            // a line cut by the buffer goes on in the next read; skip it
            while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, f)) {}
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

// Reads the package files beside the checked file that define the named
// package model. The folder is listed directly: regular, non-hidden files
// whose names end in ".pkg" in any case, in name order, names kept as they
// are on disk (a lower-cased name would not open on a case-sensitive system).
int Checker::PKGMDL_LoadFromPkgFiles(const std::string& name) {
    if (textOnly_) return 0;
    const std::string folder = directory_.empty() ? std::string("./") : directory_;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string file = e->d_name;
        if (file.empty() || file[0] == '.' || file.size() < 4) continue;
        std::string ext = file.substr(file.size() - 4);
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext != ".pkg") continue;
        struct stat st {};
        if (stat((folder + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(file);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    int read = 0;
    for (const std::string& file : names) {
        if (!DefinesPackageModel(folder + file, name)) continue;
        if (PARSE_File(folder + file, kPkgFile)) read = 1;
    }
    return read;
}

void Checker::CMPNT_CheckAll() {
    IBIS* root = Current();
    if (!root) return;
    const auto& list = root->components;
    std::unordered_map<std::string, int> copies;
    for (size_t i = list.size(); i-- > 0;)
        if (copies[list[i]->name]++ > 0)
            ERR_Error("Component '%s' is duplicated within the .ibs file.", list[i]->name.c_str());
    for (size_t i = list.size(); i-- > 0;) {
        const CMPNT& c = *list[i];
        const char* name = c.name.c_str();
        if (!c.packageModel.empty()) {
            auto known = [&] { return root->FindPackageModel(c.packageModel) != nullptr; };
            const bool found = known() || (PKGMDL_LoadFromPkgFiles(c.packageModel) && known());
            if (!found) ERR_Error("Unable to find Package Model '%s' for Component '%s'", c.packageModel.c_str(), name);
        }
        if (c.pins.empty()) {
            ERR_Error("Unable to find Pin keyword data for Component '%s'.", name);
        } else {
            for (const PIN& p : c.pins) {
                if (!SameNoCase(p.model, "POWER") && !SameNoCase(p.model, "GND") && !IsNC(p.model)) {
                    bool found = MDL_Find(p.model.c_str()) != 0;
                    if (!found && version_ >= 3)
                        for (const auto& s : root->selectors) found = found || s->name == p.model;
                    if (!found)
                        ERR_Error("Component '%s': Model '%s' for Pin '%s' not defined.", name, p.model.c_str(),
                                  p.name.c_str());
                }
                if (c.mappingColumns != 0 && !c.FindMapping(p.name))
                    ERR_Error("Component '%s': Pin '%s' not referenced in Pin Mappings.", name, p.name.c_str());
            }
        }
        if (const PKGMDL* pkg = c.packageModel.empty() ? nullptr : root->FindPackageModel(c.packageModel))
            for (const std::string& pin : pkg->pinNumbers)
                if (!c.FindPin(pin))
                    ERR_Error("Pin '%s' found in Package_Model '%s' Pin_Numbers list not found in Component '%s' Pin "
                              "list.", pin.c_str(), pkg->name.c_str(), name);
        if (c.mappingColumns != 0) CheckPinMappings(c);
        if (!c.diffPins.empty()) DIFPIN_Check(c);
        if (c.seriesMappingColumns != 0 || !c.seriesMappings.empty()) SPINMPG_Check(c);
        if (!c.switchGroups.empty()) SSWCH_Check(c);
    }
}

void Checker::CheckPinMappings(const CMPNT& c) {
    const char* name = c.name.c_str();
    auto modelOf = [&](const std::string& pin) -> std::string {
        const PIN* p = c.FindPin(pin);
        return p ? p->model : std::string();
    };
    auto isPower = [&](const std::string& pin) { return SameNoCase(modelOf(pin), "POWER"); };
    auto isGnd = [&](const std::string& pin) { return SameNoCase(modelOf(pin), "GND"); };
    auto isRail = [&](const std::string& pin) { return isPower(pin) || isGnd(pin); };

    for (const PIN& p : c.pins) {
        const PINMPG* m = c.FindMapping(p.name);
        if (!m) continue;
        if (SameNoCase(p.model, "POWER") &&
            !(IsRef(m->pullupRef) && !IsRef(m->pulldownRef) && !IsRef(m->gndClampRef) && !IsRef(m->powerClampRef)))
            ERR_Warning("Pin %s is a POWER pin. Usually only has Pullup_ref in Pin Mapping", p.name.c_str());
        if (SameNoCase(p.model, "GND") &&
            !(IsRef(m->pulldownRef) && !IsRef(m->pullupRef) && !IsRef(m->gndClampRef) && !IsRef(m->powerClampRef)))
            ERR_Warning("Pin %s is a GND pin. Usually only has Pulldown_ref in Pin Mapping", p.name.c_str());
        if (IsNC(p.model) &&
            (IsRef(m->pulldownRef) || IsRef(m->pullupRef) || IsRef(m->gndClampRef) || IsRef(m->powerClampRef)))
            ERR_Warning("Pin %s is NC. Should not have any references in Pin Mapping", p.name.c_str());
    }
    for (const PINMPG& m : c.mappings)
        if (!c.FindPin(m.pin))
            ERR_Error("Component '%s': Pin Mapping Pin '%s' not previously declared in Pin section.", name,
                      m.pin.c_str());

    // The first two mappings of rail pins per bus of the pull-down and the
    // pull-up column, in list order: enough to find the first one other than
    // a given mapping without walking the list for every mapping.
    struct FirstTwo {
        const PINMPG* first = nullptr;
        const PINMPG* second = nullptr;
    };
    std::unordered_map<std::string, FirstTwo> railsByPulldown, railsByPullup;
    std::unordered_map<std::string, bool> pullupBuses;
    for (const PINMPG& m : c.mappings) {
        pullupBuses[m.pullupRef] = true;
        if (!isRail(m.pin)) continue;
        for (auto [table, bus] : {std::pair{&railsByPulldown, &m.pulldownRef}, {&railsByPullup, &m.pullupRef}}) {
            FirstTwo& f = (*table)[*bus];
            if (!f.first) f.first = &m;
            else if (!f.second) f.second = &m;
        }
    }
    auto railSharing = [&](const PINMPG& self, const std::string& bus, std::string PINMPG::*column) -> const PINMPG* {
        const auto& table = column == &PINMPG::pulldownRef ? railsByPulldown : railsByPullup;
        const auto it = table.find(bus);
        if (it == table.end()) return nullptr;
        return it->second.first != &self ? it->second.first : it->second.second;
    };
    for (const PINMPG& m : c.mappings) {
        if (!IsRef(m.pulldownRef)) continue;
        if (isRail(m.pin)) {
            if (pullupBuses.count(m.pulldownRef))
                ERR_Warning("Pulldown Reference %s is also used as a Pullup Reference", m.pulldownRef.c_str());
            continue;
        }
        const PINMPG* found = railSharing(m, m.pulldownRef, &PINMPG::pulldownRef);
        if (!found)
            ERR_Error("Component '%s': Pin Mapping pulldown_ref entry '%s' is not connected to at least one pin whose "
                      "model_name is POWER or GND.", name, m.pulldownRef.c_str());
        else if (!isGnd(found->pin))
            ERR_Warning("Component '%s': Pin Mapping '%s': pulldown_ref entry is usually connected to GND.", name,
                        m.pin.c_str());
    }
    struct Rule {
        std::string PINMPG::*own;
        std::string PINMPG::*other;
        bool expectPower;
        const char* error;
        const char* warning;
    };
    static const Rule kRules[] = {
        {&PINMPG::pullupRef, &PINMPG::pullupRef, true,
         "Component '%s': Pin Mapping pullup_ref entry '%s' is not connected to at least one pin whose model_name is "
         "POWER or GND.",
         "Component '%s': Pin Mapping '%s': pullup_ref entry is usually connected to POWER."},
        {&PINMPG::gndClampRef, &PINMPG::pulldownRef, false,
         "Component '%s': Pin Mapping gnd_clamp_ref entry '%s' is not connected to at least one pin whose model_name "
         "is POWER or GND.",
         "Component '%s': Pin Mapping '%s': gnd_clamp_ref entry is usually connected to GND."},
        {&PINMPG::powerClampRef, &PINMPG::pullupRef, true,
         "Component '%s': Pin Mapping power_clamp_ref entry '%s' is not connected to at least one pin whose "
         "model_name is POWER or GND.",
         "Component '%s': Pin Mapping '%s': power_clamp_ref entry is usually connected to POWER."},
    };
    for (const PINMPG& m : c.mappings) {
        if (isRail(m.pin)) continue;
        for (const Rule& rule : kRules) {
            const std::string& bus = m.*rule.own;
            if (!IsRef(bus)) continue;
            const PINMPG* found = railSharing(m, bus, rule.other);
            if (!found) ERR_Error(rule.error, name, bus.c_str());
            else if (rule.expectPower ? !isPower(found->pin) : !isGnd(found->pin)) ERR_Warning(rule.warning, name, m.pin.c_str());
        }
    }
}

void Checker::IBIS_CheckAll() {
    IBIS* root = Current();
    if (!root) return;
    modelIndex_.clear();
    for (auto& m : root->models) modelIndex_[m->name].push_back(m.get());
    if (!root->models.empty()) {
        CheckModelsDc();
        CheckModelsRanges();
        DRVSH_CheckAll();
    }
    if (!root->components.empty()) {
        CheckComponentParasitics();
        CMPNT_CheckAll();
    } else {
        ERR_Error("Required keyword 'Component' not found.");
    }
    if (!root->packageModels.empty()) PKGMDL_CheckAll();
    if (!root->selectors.empty()) MSEL_CheckAll();
    if (!root->submodels.empty()) {
        MDL_CheckUnusedSubmodels();
        CheckSubmodelRamps();
    }
    MDL_CheckSubmodelRefs();
    for (auto it = root->models.rbegin(); it != root->models.rend(); ++it)
        if (!(*it)->referenced) {
            ERR_Warning("Model %s not referenced in any [Pin], [Model Selector], [Driver Schedule] or [Series Pin "
                        "Mapping] sections.\n No more warnings will be generated for un-referenced models",
                        (*it)->name.c_str());
            break;
        }
}

}  // namespace ibis
