// [Define Package Model]: the package model's header keywords, its pin names
// and its resistance, inductance and capacitance matrices with their rows.
#include <cctype>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

namespace {

// A larger pin count cannot be a package and would only cost memory.
constexpr unsigned long kMaxPins = 100000;

// Returns what follows the bracket, or the end of the string if there is none. The result is not
// null, so callers test for an empty argument with *arg.
const char* Argument(const char* text) {
    const char* close = std::strchr(text, ']');
    const char* p = close ? close + 1 : text + std::strlen(text);
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The next item of a line (up to a blank or tab), or empty at its end.
std::string NextItem(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    return std::string(start, p);
}

// A fork node counts for nothing itself and its contents are added up: a section, a fork holding
// two sections and one more section make 4.
int CountSections(const SectionChain& chain) {
    int count = 0;
    for (const auto& node : chain) count += node->fork ? CountSections(node->inner) : 1;
    return count;
}

}  // namespace

// Searches backwards, so the last of several models with the same name is found. The root keeps
// ownership of the result, which is null if no name matches.
const PKGMDL* IBIS::FindPackageModel(const std::string& name) const {
    for (auto it = packageModels.rbegin(); it != packageModels.rend(); ++it)
        if ((*it)->name == name) return it->get();
    return nullptr;
}

// Adds an empty package model to the current root and resets the state that belongs to one model.
// PKGMDL_Line and the matrix functions work on pkg_ and mtx_ from then on.
void Checker::PKGMDL_Init() {
    IBIS* root = Current();
    // Cleared first, so that after a failure the lines that follow are reported as orphans and do
    // not reach the previous package.
    pkg_ = nullptr;
    if (!root || !CMN_Malloc(sizeof(PKGMDL))) {
        ERR_LineError("Unable to create new PKGMDL.");
        return;
    }
    root->packageModels.push_back(std::make_unique<PKGMDL>());
    // The root owns the object through a pointer, so this address stays valid when the list grows.
    pkg_ = root->packageModels.back().get();
    pinNumbersSeen_ = modelDataSeen_ = endModelDataSeen_ = endPackageSeen_ = sectionsGiven_ = false;
    pkgKeyword_ = mtxKeyword_ = kNotKey;
    pkgPins_.clear();
    mtx_ = nullptr;
    // -1 means that no pin is ready to take R/L/C sections.
    sectionPin_ = -1;
    sectionPosition_ = false;
}

// Positions start at 1, which leaves 0 to mean that the pin is not known.
int Checker::PKGMDL_PinIndex(const std::string& name) const {
    const auto it = pkgPins_.find(name);
    return it == pkgPins_.end() ? 0 : it->second;
}

// Records a keyword that may appear once. Extra data is reported but the keyword still counts as
// seen, which spares a second message at the close.
void Checker::PKGMDL_Flag(bool& flag, const char* name, const char* arg) {
    if (flag) {
        ERR_LineError("Duplicate '%s' keyword found.", name);
        return;
    }
    if (*arg) ERR_LineError("Extraneous data on '%s' line.", name);
    flag = true;
}

// Keywords store a value or set a flag; data lines are accepted only after Pin_Numbers (56) and
// Row (62). The ids are those of the keyword table in the parser.
void Checker::PKGMDL_Line(int lineKind, int id, const char* text) {
    if (!pkg_) {
        ERR_LineError(lineKind == kKeywordLine ? "Orphan Package Model keyword." : "Orphan Data Line.");
        return;
    }
    PKGMDL& p = *pkg_;
    if (lineKind == kDataLine) {
        if (pkgKeyword_ == 56) PKGMDL_PinName(text);
        else if (pkgKeyword_ == 62) MTX_RowData(text);
        else ERR_LineError("Orphan Data line.");
        return;
    }
    // Saved before it is overwritten, because Bandwidth is judged by the keyword directly before
    // it.
    const int previous = pkgKeyword_;
    pkgKeyword_ = id;
    const char* arg = Argument(text);
    switch (id) {
    case kDefinePackageModel:
        CMN_SetKeywordText(p.name, arg, 40, "Define Package Model");
        CMN_CheckReservedWord(p.name.c_str());
        break;
    case kPkgManufacturer: CMN_SetKeywordText(p.manufacturer, arg, 40, "Manufacturer"); break;
    case 53: CMN_SetKeywordText(p.oem, arg, 40, "OEM"); break;
    case 54: CMN_SetKeywordText(p.description, arg, 60, "Description"); break;
    case kNumberOfPins: {
        if (!*arg) {
            ERR_LineError("Blank Number_of_Pins value.");
            break;
        }
        // Only a non-zero count makes a second keyword a duplicate; after a bad or zero value a
        // new one is accepted.
        if (p.numberOfPins != 0) {
            ERR_LineError("Duplicate Number_of_Pins keyword.");
            break;
        }
        unsigned long n = 0;
        const int got = CMN_GetULong(arg, n);
        // A result of 0 means unreadable, and a count above kMaxPins is refused with it. A result
        // of 2 draws a warning below and the number is used.
        if (got == 0 || n > kMaxPins) {
            ERR_LineError("Bad Number_of_Pins value.");
            break;
        }
        if (got == 2) ERR_LineWarning("Suspicious Number_of_Pins value.");
        if (n == 0) ERR_LineError("Number_of_Pins = 0.");
        p.numberOfPins = static_cast<unsigned>(n);
        break;
    }
    case 56: PKGMDL_Flag(pinNumbersSeen_, "Pin_Numbers", arg); break;
    case 57: PKGMDL_Flag(modelDataSeen_, "Model_Data", arg); break;
    case 58:
    case 59:
    case 60: {
        // Set even for a duplicate matrix, so its rows are not also reported as misplaced; with
        // mtx_ empty they are passed over.
        mtxKeyword_ = id;
        // The slot in the package owns the matrix, while mtx_ merely points at the one being
        // filled. A duplicate leaves the first matrix in place.
        std::unique_ptr<MTX>& slot = id == 58 ? p.resistance : id == 59 ? p.inductance : p.capacitance;
        if (slot) {
            ERR_LineError(id == 58   ? "Duplicate Resistance Matrix."
                          : id == 59 ? "Duplicate Inductance Matrix."
                                     : "Duplicate Capacitance Matrix.");
            MTX_End();  // the rows after it belong to no matrix
            break;
        }
        MTX_New(slot, arg, p.numberOfPins);
        break;
    }
    case 61:
        // Bandwidth must come straight after a matrix keyword: following id 59 it is accepted,
        // following another Bandwidth it is a repeat, and following a Row it is misplaced.
        if (previous >= 58 && previous <= 60) {
            if (mtx_) MTX_SetBandwidth(*mtx_, arg);
        } else if (previous == 61) {
            ERR_LineError("Multiple Bandwidth keywords.");
        } else {
            ERR_LineError("Bandwidth keyword in wrong location.");
        }
        break;
    case 62:
        // Rows follow one another, so they are judged by the last matrix keyword and not by the
        // previous keyword.
        if (mtxKeyword_ >= 58 && mtxKeyword_ <= 60) {
            if (mtx_) MTX_NewRow(arg);
        } else {
            ERR_LineError("Row keyword in wrong location.");
        }
        break;
    case 63:
        // A Row after this point is reported as misplaced.
        mtxKeyword_ = kNotKey;
        PKGMDL_Flag(endModelDataSeen_, "End_Model_Data", arg);
        break;
    case kEndPackageModel: PKGMDL_Flag(endPackageSeen_, "End_Package_Model", arg); break;
    case kNumberOfSections: {
        if (!*arg) {
            ERR_LineError("Blank Number_of_Sections value.");
            break;
        }
        if (p.numberOfSections != 0) {
            ERR_LineError("Duplicate Number_of_Sections keyword.");
            break;
        }
        if (!p.pinNumbers.empty()) ERR_LineError("Number of Sections should be specified before Pin Numbers");
        unsigned long n = 0;
        const int got = CMN_GetULong(arg, n);
        if (got == 2) ERR_LineWarning("Suspicious Number_of_Sections value.");
        if (got == 0) ERR_LineError("Bad Number_of_Sections value.");
        else if (n == 0) ERR_LineError("Number_of_Sections = 0.");
        // Limited to kMaxPins here, while a larger Number_of_Pins is refused outright.
        p.numberOfSections = static_cast<unsigned>(std::min(n, kMaxPins));
        // Set even if the value was bad, so the package is judged as one with sections and no
        // matrices are demanded of it.
        sectionsGiven_ = true;
        break;
    }
    default: break;
    }
}

void Checker::PKGMDL_PinName(const char* text) {
    // Sections are read from version 3 on; otherwise the whole line is taken as a pin name.
    if (version_ >= 3 && sectionsGiven_) {
        PKGMDL_SectionedLine(text);
        return;
    }
    PKGMDL_AddPinName(text);
}

// Appends one pin and returns false if it was not added. The name is passed by value because it is
// cut to five characters here.
bool Checker::PKGMDL_AddPinName(std::string name) {
    PKGMDL& p = *pkg_;
    if (name.size() > 5) ERR_LineError("Pin Numbers name string too long. will be truncated.");
    // The first pin is the point at which the count must be known and the memory for all pins is
    // asked for.
    if (p.pinNumbers.empty()) {
        if (p.numberOfPins == 0) {
            ERR_LineError("Number of Pins is zero, unable to add Pin Number.");
            return false;
        }
        if (!CMN_Malloc(sizeof(char*) * p.numberOfPins)) {
            ERR_LineError("Unable to allocate Pin_Numbers array.");
            return false;
        }
        if (sectionsGiven_ && version_ >= 3) {
            if (!CMN_Malloc(sizeof(void*) * p.numberOfPins)) {
                ERR_LineError("Unable to allocate Pin_Sections array.");
                return false;
            }
            p.pinSections.clear();
        }
    }
    // Keeps the list from growing past the declared number of pins.
    if (p.pinNumbers.size() >= p.numberOfPins) {
        ERR_LineError("More Pin Numbers names than Number of pins.");
        return false;
    }
    if (!CMN_Malloc(6)) {
        ERR_LineError("Unable to allocate PIN.");
        return false;
    }
    // Cut before the lookup, so a clash is found in the short form: "A12345" becomes "A1234" and
    // then repeats an earlier "A1234".
    name.resize(std::min<size_t>(name.size(), 5));
    if (PKGMDL_PinIndex(name)) ERR_LineError("Duplicate Pin <%s>.", name.c_str());
    // A duplicate is reported but still appended, which keeps the pin count and later positions
    // right. The index keeps the first position, so for A, B, A the name A stays at 1.
    p.pinNumbers.push_back(name);
    pkgPins_.emplace(name, static_cast<int>(p.pinNumbers.size()));
    // Keeps pinSections parallel to pinNumbers, with an empty chain for the new pin.
    if (sectionsGiven_ && version_ >= 3) p.pinSections.resize(p.pinNumbers.size());
    return true;
}

// ---- R/L/C sections ---------------------------------------------------------------------

int Checker::CMN_GetRLCItem(const char*& p, double& value) {
    // Reads one item and moves p past it. The result is 1 for Len, 2 for R, 3 for C, 4 for L, 5
    // for the closing '/', 6 for the end of the line and 0 for something reported and skipped.
    // Each 0 has moved p on, so the loop in SECT_Parse comes to an end.
    value = 0.0;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return 6;
    if (*p == '/') {
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        return 5;
    }
    if (*p == '=') {
        ERR_LineError("Unexpected '=' found");
        ++p;  // go on after it
        return 0;
    }
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '/' && *p != '=') ++p;
    const std::string name(start, p);
    // The names are matched with their case, so "len" or "r" is an unexpected token.
    const int kind = name == "Len" ? 1 : name == "R" ? 2 : name == "C" ? 3 : name == "L" ? 4 : 0;
    if (kind == 0) {
        ERR_LineError("Unexpected token '%s' found in R/L/C section", name.c_str());
        return 0;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) {
        ERR_LineError("Premature end of R/L/C section");
        return 6;
    }
    if (*p != '=') {
        ERR_LineError("Error parsing R/L/C section. Missing '='");
        while (*p && *p != '/') ++p;
        if (*p) ++p;
        return 0;
    }
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) {
        ERR_LineError("Premature end of R/L/C section");
        return 6;
    }
    const char* vstart = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '/') ++p;
    const std::string text(vstart, p);
    if (text.empty()) {
        // An empty value is reported, but the kind is still returned, so the parameter counts as
        // given with 0.0.
        ERR_LineError("Numerical value expected");
    } else if (CMN_GetValue(text.c_str(), value) != 1) {
        // Any result other than 1 is an error here, whereas a suspicious number (2) in a matrix
        // row draws only a warning.
        ERR_LineError("Illegal number found '%s'", text.c_str());
    }
    while (*p == ' ' || *p == '\t') ++p;
    return kind;
}

// Reads one section up to its '/'. It returns 1 with the section set, 1 with none at a clean end
// of line, and 0 if the line stops inside a section or memory is refused.
int Checker::SECT_Parse(const char*& p, std::optional<SECT>& section) {
    section.reset();
    SECT s;
    bool any = false;
    static const char* const kNames[5] = {"", "Len", "R", "C", "L"};
    for (;;) {
        double value = 0.0;
        const int kind = CMN_GetRLCItem(p, value);
        if (kind == 6) {
            if (!any) return 1;
            ERR_LineError("Premature end of R/L/C section. Trailing '/' missing");
            return 0;
        }
        if (kind == 5) {
            // A length of zero stands without L and C. "Len = 0 R = 1 /" passes, while "Len = 2 L
            // = 3 /" is reported because C is missing.
            if (s.len && *s.len != 0 && (!s.l || !s.c)) ERR_LineError(" L and C must be specified when Len != 0");
            // An empty section is reported and still returned, so it counts towards the pin's
            // sections.
            if (!any) ERR_LineError("Empty R/L/C section found");
            if (!CMN_Malloc(sizeof(SECT))) {
                ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SECT", __LINE__);
                return 0;
            }
            section = s;
            return 1;
        }
        if (kind == 0) continue;
        // Picks the field for the kind just read. The value is stored despite the errors below, so
        // a later duplicate replaces the earlier number.
        std::optional<double>& field = kind == 1 ? s.len : kind == 2 ? s.r : kind == 3 ? s.c : s.l;
        if (field) ERR_LineError("Duplicate %s sub param in R/L/C section", kNames[kind]);
        if (kind != 1 && !s.len) ERR_LineError("Len should be specified before %s", kNames[kind]);
        if (value < 0) ERR_LineError("%s should not be less than zero", kNames[kind]);
        field = value;
        any = true;
    }
}

// Appends the sections of a line to the current pin. It stops at the end of the text or at the
// first section that cannot be read, keeping those already added.
void Checker::PKGMDL_LinkSections(const char* text) {
    PKGMDL& p = *pkg_;
    if (sectionPin_ < 0 || static_cast<size_t>(sectionPin_) >= p.pinSections.size()) return;
    while (*text) {
        std::optional<SECT> section;
        if (!SECT_Parse(text, section) || !section) return;
        // The chain is that of the innermost open fork or, outside forks, that of the pin itself.
        SectionChain& target = forks_.empty() ? p.pinSections[static_cast<size_t>(sectionPin_)] : forks_.back()->inner;
        auto node = std::make_unique<SectionNode>();
        node->section = *section;
        target.push_back(std::move(node));
        sectionPosition_ = true;
    }
}

// Sorts a line into one of four forms, tried in this order: more sections starting with Len, Fork,
// Endfork, or a new pin name with optional sections behind it.
void Checker::PKGMDL_SectionedLine(const char* text) {
    PKGMDL& p = *pkg_;
    const char* q = text;
    const std::string first = NextItem(q);
    // Works on the text and not on the first item, so that "Len=1" and "Len = 1" are both
    // recognised. Without the '=' the line goes on as a pin name.
    const char* afterLen = text + (first.compare(0, 3, "Len") == 0 ? 3 : 0);
    while (*afterLen == ' ' || *afterLen == '\t') ++afterLen;
    if (first.compare(0, 3, "Len") == 0 && *afterLen == '=') {
        // sectionPosition_ is set once the pin has a section or a fork. A Len line straight after
        // a bare pin name is therefore an orphan.
        if (sectionPin_ >= 0 && sectionPosition_) PKGMDL_LinkSections(text);
        else ERR_LineError("Detected the start of an orphan R/L/C section");
        return;
    }
    if (std::strcmp(text, "Fork") == 0) {
        // Nesting is reported, but the inner fork is still built inside the outer one, so each
        // Endfork finds its partner.
        if (!forks_.empty()) ERR_LineError("Cannot Nest Forks");
        if (sectionPin_ < 0 || static_cast<size_t>(sectionPin_) >= p.pinSections.size()) {
            ERR_LineError("Detected the start of an orphan 'Fork'");
            return;
        }
        SectionChain& target = forks_.empty() ? p.pinSections[static_cast<size_t>(sectionPin_)] : forks_.back()->inner;
        auto node = std::make_unique<SectionNode>();
        node->fork = true;
        // The node is moved into its chain next, but only its owner changes and not its address,
        // so the plain pointer in forks_ stays good.
        forks_.push_back(node.get());
        target.push_back(std::move(node));
        sectionPosition_ = true;
        return;
    }
    if (std::strcmp(text, "Endfork") == 0) {
        if (sectionPin_ < 0) ERR_LineError("Detected the start of an orphan 'Endfork'");
        else if (forks_.empty()) ERR_LineError("Endfork found without enclosing Fork");
        else {
            const SectionNode* fork = forks_.back();
            // This only ends the fork for new sections; the node lives on in its chain, so it can
            // still be read below.
            forks_.pop_back();
            if (fork->inner.empty()) ERR_LineError("Empty Fork/Endfork found");
        }
        return;
    }
    if (!forks_.empty()) {
        ERR_LineError("A new Pin %s has been defined before terminating a previous Fork with the corresponding Endfork",
                      first.c_str());
        // Open forks are dropped here, otherwise the sections of the new pin would be hung into a
        // fork of the old one.
        forks_.clear();
    }
    sectionPosition_ = false;
    // No pin is current until the new one is added. If that fails, the section lines after it are
    // reported as orphans and do not reach the previous pin.
    sectionPin_ = -1;
    // A name with '=' or '/' in it, or one equal to a section word, hints at a section line gone
    // wrong. These are warnings, and the name is still used.
    if (first.find('=') != std::string::npos)
        ERR_LineWarning("Found a Pin Name '%s' containing '='. Possible syntax error", first.c_str());
    if (first.find('/') != std::string::npos)
        ERR_LineWarning("Found a Pin Name '%s' containing '/'. Possible syntax error", first.c_str());
    for (const char* word : {"Len", "Fork", "Endfork", "C", "R", "L"})
        if (first == word) ERR_LineWarning("Found a Pin Name '%s'. Possible syntax error", first.c_str());
    if (!PKGMDL_AddPinName(first)) return;
    sectionPin_ = static_cast<int>(p.pinNumbers.size()) - 1;
    // q stands behind the name, so this reads the sections given on the pin's own line.
    PKGMDL_LinkSections(q);
}

// Called for each keyword that follows one of the package section. It does nothing while the
// matrix or header goes on, ends the matrix at its closing keywords, and runs the full checks once
// another section begins.
void Checker::PKGMDL_Close(int newId) {
    // The range leaves out Define Package Model, so a new one ends the package before it.
    // Number_of_Sections lies outside the range and is named separately.
    if ((newId >= kPkgManufacturer && newId <= 62) || newId == kNumberOfSections) return;
    // The package stays open after these two, because its own checks run only when the next
    // section or End arrives.
    if (newId == 63 || newId == kEndPackageModel) {
        MTX_End();
        return;
    }
    if (!pkg_) return;
    MTX_End();
    const PKGMDL& p = *pkg_;
    const char* name = p.name.c_str();
    if (p.name.empty()) ERR_Error("Package Model keyword 'Define_Package_Model' not found or blank.");
    if (p.manufacturer.empty()) ERR_Error("Keyword '%s' not found or blank for Package Model '%s'.", "Manufacturer", name);
    if (p.oem.empty()) ERR_Error("OEM keyword not found for Package Model '%s'.", name);
    if (p.description.empty()) ERR_Error("Description keyword not found for Package Model '%s'.", name);
    if (p.numberOfPins == 0) ERR_Error("Number_of_Pins keyword not found or value bad for Package Model '%s'.", name);
    if (!pinNumbersSeen_) {
        ERR_Error("Required keyword Pin_Numbers not found.");
    } else if (p.numberOfPins > 0) {
        if (p.pinNumbers.empty()) ERR_Error("No Pin Numbers names found.");
        else if (p.pinNumbers.size() < p.numberOfPins)
            ERR_Error("Number of Pins <%u> not the same as count of Pin Numbers names found <%u>.", p.numberOfPins,
                      static_cast<unsigned>(p.pinNumbers.size()));
    }
    // Without a pin count or pin sections there is nothing to compare.
    if (sectionsGiven_ && p.numberOfPins > 0 && !p.pinSections.empty()) {
        if (!forks_.empty()) {
            ERR_Error("Some Fork sub parameters were not terminated with Endfork");
            forks_.clear();
        }
        for (size_t i = 0; i < p.pinSections.size(); ++i) {
            const int count = CountSections(p.pinSections[i]);
            // Fewer sections than declared are accepted; only a pin with more is an error.
            if (count > static_cast<int>(p.numberOfSections))
                ERR_Error("Pin '%s' has %d sections. This is greater than the Number of Sections %d specified",
                          p.pinNumbers[i].c_str(), count, static_cast<int>(p.numberOfSections));
        }
    }
    // A package is described either by sections or by matrices. The checks below demand the one
    // form and reject the parts of the other.
    if (sectionsGiven_ && modelDataSeen_)
        ERR_Error("Model_Data cannot be specified when Number_Of_Sections is specified for package %s.", name);
    if (!sectionsGiven_ && !modelDataSeen_) ERR_Error("Required Model_Data keyword not found for package %s.", name);
    const struct {
        const MTX* m;
        const char* kind;
        const char* withSections;
    } matrices[] = {
        {p.resistance.get(), "Resistance",
         "Resistance_Matrix cannot be specified when Number_Of_Sections is specified for Package Model %s."},
        {p.inductance.get(), "Inductance",
         "Inductance_Matrix cannot be specified when Number_Of_Sections is specified for Package Model %s."},
        {p.capacitance.get(), "Capacitance",
         "Capacitance_Matrix cannot be specified when Number_Of_Sections is specified for Package Model %s."},
    };
    for (const auto& m : matrices) {
        if (!m.m) continue;
        // The bandwidth is checked only for a matrix that may be there at all, so one cause does
        // not give two errors.
        if (sectionsGiven_) ERR_Error(m.withSections, name);
        else MTX_CheckBandwidth(*m.m, m.kind);
    }
    // Inductance and capacitance are required without sections; a missing resistance matrix draws
    // no message.
    if (!sectionsGiven_ && !p.inductance) ERR_Error("Inductance matrix not found for Package Model '%s'.", name);
    if (!sectionsGiven_ && !p.capacitance) ERR_Error("Capacitance matrix not found for Package Model '%s'.", name);
    if (sectionsGiven_ && endModelDataSeen_)
        ERR_Error("End_Model_Data cannot be specified when Number_Of_Sections is specified for package %s.", name);
    if (!sectionsGiven_ && !endModelDataSeen_)
        ERR_Error("Required End_Model_Data keyword not found for package %s.", name);
    if (!endPackageSeen_) ERR_Error("Required End_Package_Model keyword not found.");
    // The model stays in the root; only the current pointer goes, so further package lines are
    // orphans until a new package begins.
    pkg_ = nullptr;
}

void Checker::PKGMDL_CheckAll() {
    IBIS* root = Current();
    if (!root) return;
    std::unordered_map<std::string, int> seen;
    // Each repeat gives one error, so three models with the same name give two.
    for (const auto& p : root->packageModels)
        if (seen[p->name]++ > 0) ERR_Error("Define_Package_Model '%s' is duplicated within the .ibs file.", p->name.c_str());
}

// ---- matrices --------------------------------------------------------------------------

void Checker::MTX_New(std::unique_ptr<MTX>& slot, const char* type, unsigned n) {
    // Ends the matrix before this one, whose row checks would otherwise be lost when mtx_ changes.
    // It also leaves mtx_ empty if the allocation below is refused.
    MTX_End();
    if (!CMN_Malloc(sizeof(MTX))) {
        ERR_LineError("Unable to allocate MTX.");
        return;
    }
    slot = std::make_unique<MTX>();
    mtx_ = slot.get();
    // The size is the pin count known at this moment, so Number_of_Pins has to come before the
    // matrix.
    mtx_->n = n;
    if (!*type) ERR_LineError("Matrix type not specified.");
    else if (SameNoCase(type, "Banded_matrix")) mtx_->type = MTX::kBanded;
    else if (SameNoCase(type, "Sparse_matrix")) mtx_->type = MTX::kSparse;
    else if (SameNoCase(type, "Full_matrix")) mtx_->type = MTX::kFull;
    else ERR_LineError("Unknown matrix type '%s'.", type);
}

void Checker::MTX_SetBandwidth(MTX& m, const char* text) {
    if (m.type != MTX::kBanded && m.type != MTX::kBandedWrapping) {
        ERR_LineError("Bandwidth only allowed for Banded Matrices");
        return;
    }
    // Set before the value is read, so a bad value is not reported again as a missing Bandwidth
    // when the package closes.
    m.bandwidthGiven = true;
    unsigned long b = 0;
    const int got = CMN_GetULong(text, b);
    if (got == 0) {
        ERR_LineError("Bad Bandwidth value.");
        return;
    }
    if (got == 2) ERR_LineError("Suspicious Bandwidth value.");
    // Stored even if it is too large for the matrix. The limit keeps the band plus one in
    // MTX_NewRow far from overflow.
    m.bandwidth = static_cast<unsigned>(std::min(b, kMaxPins));
    if (m.bandwidth >= m.n) ERR_LineError("Bandwidth <%u> must be less than Number_of_Pins <%u>.", m.bandwidth, m.n);
}

// Works out how many values the new row must hold from its place in the matrix, then adds it and
// checks its pin name. Needs mtx_ to be set, which PKGMDL_Line tests.
void Checker::MTX_NewRow(const char* name) {
    MTX& m = *mtx_;
    const unsigned k = static_cast<unsigned>(m.rows.size()), n = m.n, b = m.bandwidth;
    unsigned count = 0;
    switch (m.type) {
    // With 5 pins and a bandwidth of 2, rows 0 to 2 hold 3 values, row 3 holds 2 and row 4 holds
    // 1, as the band is cut at the last pin. The test of k against n keeps the unsigned n - k from
    // wrapping.
    case MTX::kBanded: count = k > n ? 0 : (b + 1 + k > n ? n - k : b + 1); break;
    case MTX::kBandedWrapping: count = k > n ? 0 : b + 1; break;
    case MTX::kSparse: count = n; break;
    // Only the upper triangle is given, so a matrix of 4 pins has rows of 4, 3, 2 and 1 values.
    case MTX::kFull: count = k > n ? 0 : n - k; break;
    default: break;
    }
    if (count == 0) return;
    if (!CMN_Malloc(sizeof(ROW))) {
        ERR_LineError("Unable to add new matrix row.");
        return;
    }
    ROW row;
    row.count = count;
    row.pin = name;
    if (row.pin.empty()) ERR_LineError("Unknown PIN NUMBER.");
    if (row.pin.size() > 5) {
        ERR_LineError("PIN NUMBER string too long.");
        row.pin.resize(5);
    }
    CMN_CheckReservedWord(row.pin.c_str());
    // Looked up after the name is cut to five characters, the form in which PKGMDL_AddPinName
    // stored it.
    const int position = PKGMDL_PinIndex(row.pin);
    if (!position) ERR_LineError("Unable to find Pin <%s> in Package Model Pin_Number list.", row.pin.c_str());
    // Looked up, not searched: a package of 100,000 pins has as many rows.
    if (!m.rowPins.insert(row.pin).second) ERR_LineError("Repeated ROW <%s>.", row.pin.c_str());
    m.rows.push_back(std::move(row));
    // Rows must follow the order of the pin list. With pins A, B, C, a second row named C has
    // position 3 but row index 2 and is reported; it stays in the matrix all the same.
    if (position && static_cast<unsigned>(position) != m.rows.size())
        ERR_LineError("Expected Pin <%s> at matrix row index %u, found at matrix row index %u.", m.rows.back().pin.c_str(),
                      static_cast<unsigned>(position), static_cast<unsigned>(m.rows.size()));
}

// Adds a data line to the last row. A sparse matrix takes one column pin and value per line; the
// other types take a run of values that may go on over several lines.
void Checker::MTX_RowData(const char* text) {
    if (!mtx_ || mtx_->rows.empty()) return;
    MTX& m = *mtx_;
    ROW& row = m.rows.back();
    const char* p = text;
    if (m.type == MTX::kSparse) {
        const std::string pin = NextItem(p);
        if (pin.empty()) {
            ERR_LineError("No Column Index.");
            return;
        }
        // The row's own pin is the diagonal entry, which MTX_End asks for in each row.
        if (pin == row.pin) row.entry = 1;
        const int column = PKGMDL_PinIndex(pin);
        if (!column) {
            ERR_LineError("Unable to find Pin <%s> in Package Model Pin_Number list.", pin.c_str());
            return;
        }
        // Columns before the row's own pin are refused: with pins A, B, C, column A in row B is 1
        // < 2. A row whose pin is unknown has position 0, so this test refuses nothing in it.
        if (column < PKGMDL_PinIndex(row.pin)) {
            ERR_LineError("This Row Column Index defines an entry in the lower matrix triangle.");
            return;
        }
        const unsigned slot = static_cast<unsigned>(column - 1);
        // The first value for a column is kept.
        if (row.values.count(slot)) {
            ERR_LineError("Duplicate Row column index %u.", static_cast<unsigned>(column));
            return;
        }
        const std::string value = NextItem(p);
        if (value.empty()) {
            ERR_LineError("No row data.");
            return;
        }
        double v = 0.0;
        const int got = CMN_GetValue(value.c_str(), v);
        if (got == 0) {
            ERR_LineError("Unable to convert row data.");
            return;
        }
        if (got == 2) ERR_LineWarning("Suspicious row data.");
        row.values[slot] = v;
        const std::string extra = NextItem(p);
        if (!extra.empty())
            ERR_LineError("Excessive data <%s>, only Index and Value should be specified for a Sparse_matrix.",
                          extra.c_str());
        return;
    }
    if (m.type == MTX::kUnknown) return;
    for (std::string item = NextItem(p); !item.empty(); item = NextItem(p)) {
        double v = 0.0;
        const int got = CMN_GetValue(item.c_str(), v);
        if (got == 0) {
            ERR_LineError("Unable to convert row data.");
            return;
        }
        if (got == 2) ERR_LineWarning("Suspicious row data.");
        // Values go in without gaps, so the number already stored is the next free slot, also when
        // the row goes on over a new line.
        unsigned slot = static_cast<unsigned>(row.values.size());
        if (slot >= row.count) {
            if (m.type == MTX::kFull) {
                ERR_LineError("More row data than allowed for this row.");
                return;
            }
            // A row that already had the full band was not cut at the edge, so further values are
            // too many. In the case of 5 pins and bandwidth 2, row 3 has room for 2 values, and a
            // third one leads on to the wrapped form.
            if (row.count == m.bandwidth + 1 || m.type == MTX::kBandedWrapping) {
                ERR_LineError("Only %u columns of data allowed for this Row .", row.count);
                return;
            }
            // A row cut at the end of the matrix that receives more values:
            // the band wraps around to the first pins.
            m.type = MTX::kBandedWrapping;
            // A wider band would meet itself and give the same pin pair twice. With 5 pins the
            // limit is 2: at 3, the pair of pins 1 and 4 would appear in both rows.
            const unsigned limit = m.n > 0 ? (m.n - 1) / 2 : 0;
            if (m.bandwidth > limit) {
                ERR_LineError("Bandwidth for this Banded, circle-back matrix exceeds the limit of %u.", limit);
                return;
            }
            // Once the band wraps, each row needs the full width, including earlier rows that were
            // cut. MTX_NewRow gives later rows the same count.
            for (ROW& r : m.rows) r.count = m.bandwidth + 1;
        }
        row.values[slot] = v;
        // The first value of such a row is its own pin's, so any value at all provides the
        // diagonal entry.
        row.entry = 1;
    }
}

// Checks the finished matrix for its number of rows and the filling of each one. It can be called
// at any point where a matrix may end, since it does nothing without a current one.
void Checker::MTX_End() {
    if (!mtx_) return;
    const MTX& m = *mtx_;
    // The package still owns the matrix, so m stays valid while later rows find no current matrix.
    mtx_ = nullptr;
    if (m.rows.size() != m.n)
        ERR_LineError("Expected %u Rows, found %u for Matrix ending previous to this line.", m.n,
                      static_cast<unsigned>(m.rows.size()));
    // Stays set for the rest of the matrix, so after a badly filled row the message about a
    // missing self-coupled entry is held back.
    bool failed = false;
    for (const ROW& r : m.rows) {
        if (m.type == MTX::kSparse) {
            if (r.values.empty()) {
                ERR_LineError("Expected at least one column of Row data for [Row] %s in Matrix ending previous to "
                              "this line.", r.pin.c_str());
                failed = true;
            }
        } else {
            const unsigned filled = static_cast<unsigned>(r.values.size());
            // Compares with the count as it stands now, which may have been raised when the band
            // turned out to wrap.
            if (filled != r.count) {
                ERR_LineError("Expected %u columns of Row data for [Row] %s in Matrix ending previous to this line, "
                              "found %u column%s.", r.count, r.pin.c_str(), filled, filled == 1 ? "" : "s");
                failed = true;
            }
        }
        if (!failed && !r.entry) ERR_LineError("[Row] %s must contain a self-coupled index and entry.", r.pin.c_str());
    }
}

// Runs when the package closes, because the Bandwidth keyword comes after the matrix keyword and
// cannot be missed any earlier.
void Checker::MTX_CheckBandwidth(const MTX& m, const char* name) {
    if ((m.type == MTX::kBanded || m.type == MTX::kBandedWrapping) && !m.bandwidthGiven)
        ERR_Error("The %s Matrix is Banded and requires the 'Bandwidth' keyword.", name);
}

}  // namespace ibis
