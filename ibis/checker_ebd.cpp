// Board description files (.ebd): boards with their pin lists, electrical
// paths (pins, nodes, R/L/C sections, forks, NC) and reference designator
// maps, checked line by line, at the end of each board, and after the file
// against the .ibs and .ebd files the maps name (followed one level).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

namespace {

// A larger pin count cannot be a board connector and would only cost memory.
constexpr unsigned long kMaxBoardPins = 100000;
// Limits the Forks open at one time, not the total in a path: with 256 open the next is refused,
// and each Endfork makes room again.
constexpr size_t kMaxForkDepth = 256;

// Returns a pointer into `text`, so it is valid only as long as the line is. Without a ']' it
// points at the terminating zero, which callers see as an empty argument.
const char* Argument(const char* text) {
    const char* close = std::strchr(text, ']');
    const char* p = close ? close + 1 : text + std::strlen(text);
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The next word of a line (up to a blank or tab), or empty at its end.
std::string NextWord(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
    // The caller's pointer moves past the word, so repeated calls step through a line. Only blanks
    // and tabs separate words here; '=' and '/' stay part of them.
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    return std::string(start, p);
}

// The casts to unsigned char are needed because toupper is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Only the beginning has to match: with the prefix "GND" both "gnd" and "GNDA" pass, while "GN"
// fails on its length.
bool StartsNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && SameNoCase(text.substr(0, n), prefix);
}

// Case matters here, as it does in EBDMDL_PathLine. A hit on a pin or node name only leads to a
// warning that a value was probably left out before the keyword.
bool IsPathKeyword(const std::string& word) {
    for (const char* w : {"Len", "Fork", "Endfork", "C", "R", "L"})
        if (word == w) return true;
    return false;
}

std::string Truncated(const std::string& text, size_t limit) { return text.substr(0, std::min(text.size(), limit)); }

// Calls `visit` for every element of a chain, branches included.
template <typename Visit>
void Walk(const EBDCHAIN& chain, Visit&& visit) {
    // Depth first: a Fork is visited before its branch, and the branch before whatever follows the
    // Fork on the same chain. Each open level takes one recursion, which kMaxForkDepth bounds.
    for (const auto& element : chain) {
        visit(*element);
        if (element->kind == EBDELEM::kFork) Walk(element->branch, visit);
    }
}

}  // namespace

// Returns the first match or null. The pointer refers into the pin vector, so it must not be kept
// across changes to that vector.
const EBDPIN* EBDMDL::FindPin(const std::string& pinName) const {
    for (const EBDPIN& p : pins)
        if (p.name == pinName) return &p;
    return nullptr;
}

const EBDREFDES* EBDMDL::FindRefDes(const std::string& refDes) const {
    for (auto it = refDesMap.rbegin(); it != refDesMap.rend(); ++it)  // the newest row wins
        if (it->refDes == refDes) return &*it;
    return nullptr;
}

// ---- reading ----------------------------------------------------------------------

void Checker::EBDMDL_Init() {
    IBIS* root = Current();
    if (!root) {
        ERR_LineBug("%s:%d:EBDMDL_Init unable to get IBIS?", "ibis/EBDMDL", __LINE__);
        return;
    }
    // Cleared before memory is asked for, so that after a refusal the following lines are reported
    // as orphans and not added to the previous board.
    board_ = nullptr;
    if (!CMN_Malloc(sizeof(EBDMDL))) {
        ERR_LineError("Unable to create new EBDMDL.");
        return;
    }
    // The root owns the board and board_ only borrows it. The pointer stays valid when more boards
    // are added, since the vector holds unique_ptrs.
    root->boards.push_back(std::make_unique<EBDMDL>());
    board_ = root->boards.back().get();
    // All reading state belongs to one board. A leftover keyword, seen flag or fork pointer would
    // make the new board's lines act on the previous one.
    ebdKeyword_ = kNotKey;
    ebdPinsSeen_ = ebdPinListSeen_ = ebdManufacturerSeen_ = ebdMapSeen_ = ebdEndSeen_ = false;
    path_ = nullptr;
    element_ = nullptr;
    elementChain_ = nullptr;
    ebdForks_.clear();
}

// A keyword line stores its id, and the data lines after it go to the handler for that id until
// the next keyword. Both kinds need an open board from EBDMDL_Init.
void Checker::EBDMDL_Line(int lineKind, int id, const char* text) {
    if (lineKind == kDataLine) {
        if (!board_) {
            ERR_LineError("Orphan Data Line.");
            return;
        }
        switch (ebdKeyword_) {
        case 69: EBDMDL_PinListLine(text); break;
        case 70: EBDMDL_PathLine(text); break;
        case 71: EBDMDL_RefDesLine(text); break;
        // Reached for data under a keyword that takes none, or before the board's first keyword,
        // when ebdKeyword_ is still kNotKey.
        default: ERR_LineError("Orphan Data line."); break;
        }
        return;
    }
    if (lineKind != kKeywordLine) {
        ERR_LineBug("%s:%d:Illegal line type received.", "ibis/EBDMDL", __LINE__);
        return;
    }
    if (!board_) {
        ERR_LineError("Orphan Electrical Board Description keyword.");
        return;
    }
    EBDMDL& b = *board_;
    // Set before the keyword is checked, so data lines are routed to its handler even if the
    // keyword line has errors. After a duplicate [Pin List], for example, rows still go to the
    // same pin list.
    ebdKeyword_ = id;
    // Trailing blanks are removed so that an argument made of blanks becomes empty, which the
    // checks below and in EBDMDL_NumberOfPins rely on.
    std::string arg = Argument(text);
    while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();
    switch (id) {
    case kBeginBoardDescription:
        CMN_SetKeywordText(b.name, arg.c_str(), 40, "Define Ebd Model");
        CMN_CheckReservedWord(b.name.c_str());
        break;
    case kEbdManufacturer:
        CMN_SetKeywordText(b.manufacturer, arg.c_str(), 40, "Manufacturer");
        ebdManufacturerSeen_ = true;
        break;
    case kEbdNumberOfPins: EBDMDL_NumberOfPins(arg.c_str()); break;
    case 69: EBDMDL_PinListHeader(arg.c_str()); break;
    case 70: EBDMDL_PathDescription(arg.c_str()); break;
    case 71:
    case kEndBoardDescription: {
        // The two keywords share one rule: at most once per board and nothing after the bracket.
        // Binding the flag by reference lets the same code update whichever applies.
        bool& seen = id == 71 ? ebdMapSeen_ : ebdEndSeen_;
        const char* name = id == 71 ? "Reference_Designator_Map" : "End_Board_Description";
        if (seen) ERR_LineError("Duplicate '%s' keyword found.", name);
        if (!arg.empty()) ERR_LineError("Extraneous data on '%s' line.", name);
        seen = true;
        break;
    }
    default: ERR_LineBug("%s:%d:Illegal keyword.", "ibis/EBDMDL", __LINE__); break;
    }
}

void Checker::EBDMDL_NumberOfPins(const char* arg) {
    EBDMDL& b = *board_;
    // A repeated keyword is reported but still read. If the earlier value was blank or rejected,
    // pinCount is still 0 and the new value is taken.
    if (ebdPinsSeen_) ERR_LineError("Duplicate [Number of Pins] keyword");
    ebdPinsSeen_ = true;
    if (!*arg) {
        ERR_LineError("Blank Number_of_Pins value.");
        return;
    }
    // The first nonzero count stands. Later ones must not change it, because the pin rows are
    // limited by it.
    if (b.pinCount != 0) {
        ERR_LineError("Duplicate Number_of_Pins keyword.");
        return;
    }
    unsigned long n = 0;
    const int got = CMN_GetULong(arg, n);
    // A result of 0 from CMN_GetULong means no usable number. A result of 2 means a doubtful one,
    // which is kept with a warning below.
    if (got == 0 || n > kMaxBoardPins) {
        ERR_LineError("Bad Number_of_Pins value.");
        return;
    }
    if (got == 2) ERR_LineWarning("Suspicious Number_of_Pins value.");
    // A zero is stored all the same, which equals the unset state: pin rows are refused and
    // EBDMDL_Close reports the count again.
    if (n == 0) ERR_LineError("Number_of_Pins = 0.");
    // Once the pin array is made its size is fixed.
    if (!b.pinsAllocated) b.pinCount = static_cast<unsigned>(n);
}

void Checker::EBDMDL_PinListHeader(const char* arg) {
    if (ebdPinListSeen_) {
        ERR_LineError("Duplicate [Pin List] keyword found.");
        return;
    }
    // Set before the column header is checked, so a bad header does not also bring the "Pin_List
    // not found" error at the end of the board.
    ebdPinListSeen_ = true;
    const char* p = arg;
    const std::string first = NextWord(p);
    if (first.empty()) {
        ERR_LineError("Unable to find 'signal_name' after [Pin List] keyword.");
        return;
    }
    if (!SameNoCase(first, "signal_name")) {
        ERR_LineError("'signal_name' column header not found.");
        return;
    }
    if (!NextWord(p).empty()) ERR_LineError("Unrecognized data after 'signal_name'");
}

void Checker::EBDMDL_PinListLine(const char* text) {
    EBDMDL& b = *board_;
    const char* p = text;
    const std::string name = NextWord(p);
    if (name.empty())
        ERR_LineError("No Pin_name found .");
    else if (name.size() > 8)
        ERR_LineError("Pin name string too long. will be truncated.");
    // The first row settles the storage, so [Number of Pins] has to come before the rows. Without
    // a count, each row is reported and dropped.
    if (!b.pinsAllocated) {
        if (b.pinCount == 0) {
            ERR_LineError("Number of Pins is zero, unable to add Pin Number.");
            return;
        }
        if (!CMN_Malloc(sizeof(void*) * b.pinCount)) {
            ERR_LineError("Unable to allocate Pin_Name array.");
            return;
        }
        b.pinsAllocated = true;
        // Room for the full count is taken at once, and the limit below keeps the vector within
        // it, so adding pins never reallocates.
        b.pins.reserve(b.pinCount);
    }
    // Surplus rows are dropped here, so at the end of the board the list can only be too short,
    // never too long.
    if (b.pins.size() >= b.pinCount) {
        ERR_LineError("More Pin Numbers names than Number of pins.");
        return;
    }
    if (!CMN_Malloc(sizeof(EBDPIN))) {
        ERR_LineError("Unable to allocate PIN.");
        return;
    }
    EBDPIN pin;
    pin.name = Truncated(name, 8);
    // The cut name is compared, so "ABCDEFGH1" and "ABCDEFGH2" collide as "ABCDEFGH". The
    // duplicate is still stored and takes up one of the counted places.
    if (b.FindPin(pin.name)) ERR_LineError("Duplicate Pin <%s>.", pin.name.c_str());
    const std::string signal = NextWord(p);
    if (signal.empty())
        ERR_LineError("No signal_name found");
    else if (signal.size() > 20)
        ERR_LineError("signal_name too long. will be truncated.");
    pin.signal = Truncated(signal, 20);
    if (!NextWord(p).empty()) ERR_LineError("Unexpected data after signal_name.");
    b.pins.push_back(std::move(pin));
}

void Checker::EBDMDL_PathDescription(const char* arg) {
    EBDMDL& b = *board_;
    // Forks do not extend across paths. The stack holds pointers into the previous path, so
    // leaving them would send new elements to the wrong place.
    if (!ebdForks_.empty()) {
        ERR_LineError("Detected previous unterminated Forks");
        ebdForks_.clear();
    }
    // Reset before anything can fail: with path_ null, EBDMDL_PathLine skips the data lines of a
    // path that could not be made.
    path_ = nullptr;
    element_ = nullptr;
    elementChain_ = nullptr;
    if (!CMN_Malloc(sizeof(EBDPATH))) {
        ERR_LineError("Unable to create new EBDPATH.");
        return;
    }
    auto path = std::make_unique<EBDPATH>();
    CMN_CopyValue(path->name, arg, 40, "Path Description");
    CMN_CheckReservedWord(path->name.c_str());
    // The new path is added after this loop, so it is not compared with itself. A duplicate is
    // reported and kept.
    for (const auto& earlier : b.paths)
        if (earlier->name == path->name) ERR_LineError("Duplicate Path_Description '%s'", path->name.c_str());
    b.paths.push_back(std::move(path));
    path_ = b.paths.back().get();
}

// Puts an element after the current one, or first into the branch of the
// Fork that is current and open; the element becomes current.
void Checker::EBDMDL_Append(std::unique_ptr<EBDELEM> element) {
    // For "Pin A1 Fork Node U1.1 Endfork Node U2.1", the Pin starts the path and the Fork goes
    // after it. The Fork is then current and on top of the stack, so U1.1 opens its branch.
    // Endfork makes the Fork current again but no longer open, so U2.1 goes after it on the main
    // chain.
    EBDCHAIN* target = nullptr;
    if (!element_)
        target = &path_->elements;
    else if (!ebdForks_.empty() && ebdForks_.back().fork == element_)
        target = &element_->branch;
    else
        target = elementChain_;
    target->push_back(std::move(element));
    // Raw pointers are enough here: elements are held by unique_ptr, so they and the branch chains
    // inside them do not move when a chain grows.
    element_ = target->back().get();
    elementChain_ = target;
}

// Reads any number of items from one line. The position in the path is kept in members, so a path
// and its forks may run over many lines, but one item's value must be on the same line as its
// keyword.
void Checker::EBDMDL_PathLine(const char* text) {
    if (!path_) return;  // its [Path Description] could not be made
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return;
        // Skipping the character is what keeps the loop moving, since the word scan below stops at
        // '=' without consuming it.
        if (*p == '=' || *p == '/') {
            ERR_LineError(*p == '=' ? "Unexpected '=' found" : "Unexpected '/' found");
            ++p;
            continue;
        }
        // '=' ends a word here, so "Len=1" yields "Len". The value of Pin or Node is read by
        // NextWord instead: "Pin=A1" gives a pin named "=A1" and a warning.
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '=') ++p;
        const std::string word(start, p);
        if (word == "Len") {
            // An element must already be there, as for NC, Fork, Endfork and Node below, so a path
            // can begin only with a Pin. Here the rest of the line is given up, because its values
            // would otherwise be reported as unknown tokens.
            if (!element_) {
                ERR_LineError("Detected the start of an orphan R/L/C section");
                return;
            }
            // The parser starts at the word "Len" itself and moves this copy forward, and reading
            // resumes where it stopped. On failure the position is not relied upon and the rest of
            // the line is dropped.
            const char* section = start;
            std::optional<SECT> parsed;
            if (!SECT_Parse(section, parsed) || !parsed) return;
            p = section;
            if (!CMN_Malloc(sizeof(EBDELEM))) {
                ERR_LineError("Could not allocate path element");
                continue;
            }
            auto element = std::make_unique<EBDELEM>();
            element->kind = EBDELEM::kSection;
            element->section = *parsed;
            EBDMDL_Append(std::move(element));
        } else if (word == "NC" || word == "Fork") {
            if (!element_) {
                ERR_LineError(word == "NC" ? "Detected the start of an orphan 'NC'"
                                           : "Detected the start of an orphan 'Fork'");
                continue;
            }
            if (word == "Fork" && ebdForks_.size() >= kMaxForkDepth) {
                // Deeper nesting is no board; the walks over a path recurse per level.
                ERR_LineError("Forks nested deeper than %zu levels.", kMaxForkDepth);
                continue;
            }
            if (!CMN_Malloc(sizeof(EBDELEM))) {
                ERR_LineError("Could not allocate path element");
                continue;
            }
            auto element = std::make_unique<EBDELEM>();
            element->kind = word == "NC" ? EBDELEM::kNC : EBDELEM::kFork;
            EBDMDL_Append(std::move(element));
            // Must follow EBDMDL_Append, which has just made the Fork current. The saved pair is
            // the Fork and the chain that holds it, which is what Endfork needs to return to.
            if (element_->kind == EBDELEM::kFork) ebdForks_.push_back({element_, elementChain_});
        } else if (word == "Endfork") {
            if (!element_) {
                ERR_LineError("Detected the start of an orphan 'Endfork'");
                continue;
            }
            if (ebdForks_.empty()) {
                ERR_LineError("Endfork found without enclosing Fork");
                continue;
            }
            // Copied by value, because a reference to the back of the stack would dangle after the
            // pop.
            const EbdFork top = ebdForks_.back();
            ebdForks_.pop_back();
            element_ = top.fork;
            elementChain_ = top.chain;
            // An empty branch is only reported. The Fork stays in the path as an element.
            if (top.fork->branch.empty()) ERR_LineError("Empty Fork/Endfork found");
        } else if (word == "Pin" || word == "Node") {
            const std::string value = NextWord(p);
            const bool pin = word == "Pin";
            if (value.empty()) {
                ERR_LineError(pin ? "No Pin Name found after Pin sub param"
                                  : "No ref_designatior.pin found after Node sub param");
                // An empty value means the line has ended, so there is nothing left to read.
                return;
            }
            // The value has already been consumed, so `continue` goes on with the next item and
            // does not report the node name as an unknown token.
            if (!pin && !element_) {
                ERR_LineError("Detected an orphan 'Node' sub param");
                continue;
            }
            if (!CMN_Malloc(sizeof(EBDELEM))) {
                ERR_LineError("Cannot allocate path element");
                continue;
            }
            auto element = std::make_unique<EBDELEM>();
            if (pin) {
                element->kind = EBDELEM::kPin;
                if (value.size() > 8) ERR_LineError("Pin_name string too long. will be truncated.");
                // These tests look at the whole value before it is cut, so a character past the
                // limit is noticed too. They warn only, and the element is still added.
                if (value.find('=') != std::string::npos)
                    ERR_LineWarning("Found a Pin Name '%s' containing '='. Possible syntax error", value.c_str());
                if (value.find('/') != std::string::npos)
                    ERR_LineWarning("Found a Pin Name '%s' containing '/'. Possible syntax error", value.c_str());
                if (IsPathKeyword(value))
                    ERR_LineWarning("Found a Pin Name '%s'. Possible syntax error", value.c_str());
                // Cut to the same 8 characters as in the pin list, so an overlong name written the
                // same way in both places still matches.
                element->pin = Truncated(value, 8);
            } else {
                element->kind = EBDELEM::kNode;
                // The first dot separates the parts: "U1.A.3" gives designator "U1" and pin "A.3".
                // Without a dot the whole word is the designator and the pin stays empty.
                const size_t dot = value.find('.');
                std::string refDes = value, pinName;
                if (dot == std::string::npos) {
                    ERR_LineError("Invalid Node specified. Missing '.'");
                } else {
                    refDes = value.substr(0, dot);
                    pinName = value.substr(dot + 1);
                }
                if (refDes.size() > 10) ERR_LineError("Node Reference designator string too long. will be truncated.");
                if (pinName.size() > 8) ERR_LineError("Node Pin name string too long. will be truncated.");
                if (value.find('=') != std::string::npos)
                    ERR_LineWarning("Found a Node '%s' containing '='. Possible syntax error", value.c_str());
                if (value.find('/') != std::string::npos)
                    ERR_LineWarning("Found a Node '%s' containing '/'. Possible syntax error", value.c_str());
                // Only the part before the dot is tested, so "Len.1" draws the warning although
                // the whole word is no keyword.
                if (IsPathKeyword(refDes)) ERR_LineWarning("Found a Node '%s'. Possible syntax error", value.c_str());
                element->refDes = Truncated(refDes, 10);
                element->pin = Truncated(pinName, 8);
            }
            EBDMDL_Append(std::move(element));
        } else {
            ERR_LineError("Unknown token found: '%s'", word.c_str());
        }
    }
}

// A row is stored even if parts are missing or wrong, so that nodes naming its designator still
// find it. fileNameValid and hasComponent tell the check after the file whether the row can be
// followed.
void Checker::EBDMDL_RefDesLine(const char* text) {
    EBDMDL& b = *board_;
    if (!CMN_Malloc(sizeof(EBDREFDES))) {
        ERR_LineError("Cannot allocate reference designator");
        return;
    }
    EBDREFDES entry;
    const char* p = text;
    const std::string refDes = NextWord(p);
    if (refDes.empty())
        ERR_LineError("No Reference Designator name found");
    else if (refDes.size() > 10)
        ERR_LineError("Reference Designator name '%s' too long. Will be truncated", refDes.c_str());
    entry.refDes = Truncated(refDes, 10);
    // An empty designator has been reported already and is not compared, so several such rows do
    // not also count as duplicates.
    if (!entry.refDes.empty() && b.FindRefDes(entry.refDes))
        ERR_LineError("Duplicate Reference Designator '%s'", entry.refDes.c_str());
    const std::string fileName = NextWord(p);
    if (fileName.empty()) {
        ERR_LineError("No file name found");
    } else {
        if (fileName.size() > 24) ERR_LineError("File name '%s' too long. Will be truncated", fileName.c_str());
        entry.fileNameValid = EBDMDL_CheckFileName(fileName);
    }
    entry.fileName = Truncated(fileName, 24);
    const std::string component = NextWord(p);
    if (component.empty()) {
        ERR_LineError("No Component name found");
    } else {
        if (component.size() > 40) ERR_LineError("Component name '%s' too long. Will be truncated", component.c_str());
        entry.component = Truncated(component, 40);
        entry.hasComponent = true;
        if (!NextWord(p).empty()) ERR_LineError("Unknown data after component name");
    }
    // Added at the back, where FindRefDes starts its search, so a repeated designator resolves to
    // the later row.
    b.refDesMap.push_back(std::move(entry));
}

bool Checker::EBDMDL_CheckFileName(const std::string& name) {
    // The result is taken from the error count: any error reported below makes the name invalid,
    // without a flag in each branch.
    const int before = counts_.errors;
    // The extension starts at the last period. "a.b.ibs" therefore passes the extension test, and
    // its second period is reported by the loop.
    const size_t lastDot = name.rfind('.');
    if (lastDot == std::string::npos) {
        ERR_LineError("Invalid file name '%s'. It has no extension", name.c_str());
    } else {
        const std::string extension = name.substr(lastDot);
        if (extension != ".ibs" && extension != ".ebd")
            ERR_LineError("Unknown file extension'%s'. Should be '.ibs' or '.ebd'", extension.c_str());
    }
    // strchr also finds the terminating zero of this list, so the loop tests for '\0' separately.
    static const char kAllowed[] = "!#$%&'()-^_`{}~@";
    bool dotSeen = false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Each bad character is reported by itself. "My.IBS" gives five errors: one for the
        // extension and one for each of M, I, B and S.
        if (std::isupper(u)) {
            ERR_LineError("File_name '%s' contains an upper case character '%c'.", name.c_str(), c);
        } else if (c == '.') {
            if (dotSeen) ERR_LineError("File_name '%s' contains more than one period.", name.c_str());
            dotSeen = true;
        } else if (!std::isalnum(u) && (c == '\0' || !std::strchr(kAllowed, c))) {
            ERR_LineError("File_name '%s' contains a character '%c' that is illegal for DOS.", name.c_str(), c);
        }
    }
    return counts_.errors == before;
}

// ---- end of a board ---------------------------------------------------------------

void Checker::EBDMDL_Close(int newId) {
    if (!board_) return;
    // Keywords in this range belong to the open board and leave it open. The end keyword is in the
    // range too, so it does not close the board; the next id outside the range does.
    if (newId >= kEbdManufacturer && newId <= kEndBoardDescription) return;
    const EBDMDL& b = *board_;
    if (b.name.empty()) ERR_Error("Ebd Model keyword 'Begin_Board_Description' not found or blank.");
    if (b.manufacturer.empty())
        ERR_Error("Keyword '%s' not found or blank for Ebd Model '%s'.", "Manufacturer", b.name.c_str());
    if (b.pinCount == 0) ERR_Error("Number_of_Pins keyword not found or value bad for Ebd Model '%s'.", b.name.c_str());
    EBDMDL_CheckPins(b);
    EBDMDL_CheckPaths(b);
    if (!ebdEndSeen_) ERR_Error("Required End_Board_Description keyword not found.");
    // Only the reading pointers are dropped. The board itself stays with the root, where
    // EBDMDL_CheckFile looks at it later.
    board_ = nullptr;
    path_ = nullptr;
    element_ = nullptr;
    elementChain_ = nullptr;
}

void Checker::EBDMDL_CheckPins(const EBDMDL& b) {
    if (!ebdPinListSeen_) {
        ERR_Error("Required keyword Pin_List not found.");
        return;
    }
    // EBDMDL_Close has already reported a missing count, and no pin row can have been stored
    // without one.
    if (b.pinCount == 0) return;
    if (b.pins.empty()) {
        ERR_Error("No Pin Numbers names found.");
        return;
    }
    for (const EBDPIN& pin : b.pins) {
        int references = 0;
        for (const auto& path : b.paths)
            Walk(path->elements, [&](const EBDELEM& e) {
                // Pins inside fork branches count as well, since Walk goes into them, and so do
                // repeated uses within one path.
                if (e.kind == EBDELEM::kPin && e.pin == pin.name) ++references;
            });
        // Signals that begin with POWER or GND are taken as joined to a plane. Such a pin must not
        // appear on a path, while an ordinary pin must appear exactly once.
        const bool plane = StartsNoCase(pin.signal, "POWER") || StartsNoCase(pin.signal, "GND");
        // CMN_IsReservedWord returns zero for reserved words. A pin with a reserved signal may be
        // left off the paths, but more than one use is still an error.
        const bool reserved = !CMN_IsReservedWord(pin.signal.c_str());
        if (references == 0) {
            if (!reserved && !plane) ERR_Error("Pin '%s' was not referenced on any Electrical Path", pin.name.c_str());
        } else if (plane) {
            ERR_Error(
                "Pin '%s' was referenced on Electrical Paths but is implicitly connected to a power or a gnd plane",
                pin.name.c_str());
        } else if (references > 1) {
            ERR_Error("Pin '%s' was referenced %d times on Electrical Paths", pin.name.c_str(), references);
        }
    }
    // EBDMDL_PinListLine refuses surplus rows, so a difference here means that too few pins were
    // listed.
    if (b.pins.size() != b.pinCount)
        ERR_Error("Number of Pins <%u> not the same as count of Pin Numbers names found <%u>.", b.pinCount,
                  static_cast<unsigned>(b.pins.size()));
}

void Checker::EBDMDL_CheckPaths(const EBDMDL& b) {
    // Catches a Fork left open in the board's last path, which no later [Path Description] could
    // report. Clearing the stack also drops its pointers into this board.
    if (!ebdForks_.empty()) {
        ERR_Error("Detected previous unterminated Forks");
        ebdForks_.clear();
    }
    if (b.paths.empty()) {
        ERR_Error("EBD Model '%s' has no paths defined", b.name.c_str());
        return;
    }
    for (const auto& path : b.paths) {
        if (path->elements.empty()) {
            ERR_Error("Path Descriptor '%s' has no segments", path->name.c_str());
            continue;
        }
        Walk(path->elements, [&](const EBDELEM& e) {
            // Only the designator is checked here. Whether the pin exists on the mapped component
            // is settled after the whole file is read, because that component may be defined later
            // or in another file.
            if (e.kind == EBDELEM::kNode && !b.FindRefDes(e.refDes))
                ERR_Error("Reference Designator '%s' used in Path '%s' not defined", e.refDes.c_str(),
                          path->name.c_str());
            if (e.kind == EBDELEM::kPin && !b.FindPin(e.pin))
                ERR_Error("Pin '%s' used in Path '%s' not defined", e.pin.c_str(), path->name.c_str());
        });
        // An NC ends its chain: nothing may follow it on the same chain.
        auto checkNC = [&](auto&& self, const EBDCHAIN& chain) -> void {
            // Walk passes elements without their position, so this check needs its own recursion.
            // An NC that is last in a branch is accepted even if more follows the Endfork, since
            // those elements are on the outer chain.
            for (size_t i = 0; i < chain.size(); ++i) {
                if (chain[i]->kind == EBDELEM::kNC && i + 1 < chain.size())
                    ERR_Error("Path %s or a branch does not terminate after NC", path->name.c_str());
                if (chain[i]->kind == EBDELEM::kFork) self(self, chain[i]->branch);
            }
        };
        checkNC(checkNC, path->elements);
    }
}

// ---- after the file ---------------------------------------------------------------

void Checker::EBDMDL_CheckFile(int followReferences) {
    // A zero `followReferences` checks this file's own boards and stops there, which is how a
    // referenced file is handled.
    IBIS* root = Current();
    if (!root) return;
    std::vector<EbdFileRef> refs;  // newest first
    const std::string callingFile = root->headers.empty() ? std::string() : root->headers.front()->fileName;
    for (auto it = root->boards.rbegin(); it != root->boards.rend(); ++it) {
        EBDMDL& board = **it;
        // Each board is compared only with older ones, so a pair is reported once. Three boards of
        // one name give three errors: two from the newest and one from the middle.
        for (auto older = std::next(it); older != root->boards.rend(); ++older)
            if ((*older)->name == board.name)
                ERR_Error("Board Description '%s' is duplicated within the .ebd file.", board.name.c_str());
        for (const auto& path : board.paths)
            Walk(path->elements, [&](const EBDELEM& e) {
                if (e.kind != EBDELEM::kNode) return;
                // Searches from the newest row as FindRefDes does, but needs a row that can be
                // changed, because EBDMDL_CheckNodeReference may clear its hasComponent.
                for (auto entry = board.refDesMap.rbegin(); entry != board.refDesMap.rend(); ++entry)
                    if (entry->refDes == e.refDes) {
                        EBDMDL_CheckNodeReference(*entry, e.pin, board, refs);
                        break;
                    }
            });
    }
    if (!followReferences || textOnly_) return;  // a checked text has no folder to look in
    std::string folder = root->path;
    const size_t cut = folder.find_last_of('/');
    // The slash is kept so a file name can be appended directly: "boards/a.ebd" gives "boards/",
    // and a bare "a.ebd" gives "./".
    folder = cut == std::string::npos ? std::string("./") : folder.substr(0, cut + 1);
    for (const EbdFileRef& ref : refs) EBDMDL_CheckReferencedFile(ref, folder, callingFile);
}

void Checker::EBDMDL_CheckNodeReference(EBDREFDES& entry, const std::string& pin, const EBDMDL& board,
                                        std::vector<EbdFileRef>& refs) {
    // Such rows were reported when they were read, so nodes using them add no further errors.
    if (!entry.fileNameValid || !entry.hasComponent) return;
    const IBIS* root = Current();
    const std::string current = root->headers.empty() ? std::string() : root->headers.front()->fileName;
    // References to other files are only collected here, grouped by file name, so each file is
    // opened and parsed once however many nodes point to it.
    if (entry.fileName != current) {
        auto ref =
            std::find_if(refs.begin(), refs.end(), [&](const EbdFileRef& r) { return r.fileName == entry.fileName; });
        if (ref == refs.end()) {
            if (!CMN_Malloc(sizeof(EbdFileRef))) {
                ERR_Error("Unable to allocate FILEREF.");
                return;
            }
            // The iterator has to be taken from insert, because inserting at the front invalidates
            // the earlier ones.
            ref = refs.insert(refs.begin(), EbdFileRef{entry.fileName, {}});
        }
        if (!CMN_Malloc(sizeof(EbdPinRef))) {
            ERR_Error("Unable to allocate PINREF.");
            return;
        }
        // One record is kept per node, together with the board that uses it, which the check for
        // references back to the calling file needs.
        ref->pins.push_back({entry.component, board.name, pin});
        return;
    }
    if (entry.component == board.name) {
        ERR_Error("Reference Designator '%s' refers to the Component '%s' itself being defined", entry.refDes.c_str(),
                  entry.component.c_str());
        // Marks the row as unusable, so further nodes with the same designator return early and
        // the self reference is reported once.
        entry.hasComponent = false;
        return;
    }
    // The search does not stop at a match, so among boards of the same name the last one read is
    // used.
    const EBDMDL* target = nullptr;
    for (const auto& b : root->boards)
        if (b->name == entry.component) target = b.get();
    if (!target)
        ERR_Error("Component '%s' not found in file '%s'", entry.component.c_str(), current.c_str());
    else if (!target->FindPin(pin))
        ERR_Error("Pin '%s' not found on Component '%s' in file '%s'", pin.c_str(), entry.component.c_str(),
                  current.c_str());
}

void Checker::EBDMDL_CheckReferencedFile(const EbdFileRef& ref, const std::string& folder,
                                         const std::string& callingFile) {
    const std::string path = folder + ref.fileName;
    // Any ending other than ".ibs" is read as a board file.
    const bool ibs = ref.fileName.size() >= 4 && ref.fileName.compare(ref.fileName.size() - 4, 4, ".ibs") == 0;
    const int kind = ibs ? kIbsFile : kEbdFile;
    // The referenced file gets its own findings and summary; they count in
    // the calling file's verdict as well.
    const CheckCounts outer = counts_;
    counts_ = {};
    log_ << "\nReferenced file '" << path << "'\n";
    // Remembered so that the cleanup below can tell whether a root was really added.
    const size_t rootsBefore = roots_.size();
    if (IBIS_Create()) {
        Current()->path = path;
        if (PARSE_File(path, kind)) {
            // A board file is checked with 0, so its own references are not opened. Reading stops
            // one level down, and two files that name each other cannot loop.
            if (ibs)
                IBIS_CheckAll();
            else
                EBDMDL_CheckFile(0);
            const IBIS& root = *Current();
            bool first = true;
            // Every pin collected for this file is looked up in it: among the components of an
            // .ibs file, or among the boards of an .ebd file.
            for (const EbdPinRef& pr : ref.pins) {
                if (ibs) {
                    // Pins of an .ibs component may have at most 5 characters here, although a
                    // node keeps up to 8. A longer one is reported and not looked up.
                    if (pr.pin.size() >= 6) {
                        ERR_Error("Length of Pin '%s' referenced for Component '%s' is too long", pr.pin.c_str(),
                                  pr.component.c_str());
                        continue;
                    }
                    const CMPNT* component = nullptr;
                    for (const auto& c : root.components)
                        if (c->name == pr.component) component = c.get();
                    if (!component)
                        ERR_Error("Component '%s' not found in file '%s'", pr.component.c_str(), ref.fileName.c_str());
                    else if (!component->FindPin(pr.pin))
                        ERR_Error("Pin '%s' not found on Component '%s' in file '%s'", pr.pin.c_str(),
                                  pr.component.c_str(), ref.fileName.c_str());
                    continue;
                }
                // Runs for the first pin reference alone, so a reference back is reported at most
                // once per file. It looks for a row that names the calling file and the very board
                // this reference came from.
                if (first && !root.boards.empty()) {
                    const EBDMDL& head = *root.boards.back();  // the newest board of the referenced file
                    for (const EBDREFDES& e : head.refDesMap)
                        if (e.fileName == callingFile && e.component == pr.board) {
                            ERR_Error(
                                "Ebd file '%s' recursively references the component %s in the calling Ebd file '%s'",
                                ref.fileName.c_str(), pr.board.c_str(), callingFile.c_str());
                            break;
                        }
                }
                first = false;
                const EBDMDL* target = nullptr;
                for (const auto& b : root.boards)
                    if (b->name == pr.component) target = b.get();
                if (!target)
                    ERR_Error("Component '%s' not found in file '%s'", pr.component.c_str(), ref.fileName.c_str());
                else if (!target->FindPin(pr.pin))
                    ERR_Error("Pin '%s' not found on Component '%s' in file '%s'", pr.pin.c_str(), pr.component.c_str(),
                              ref.fileName.c_str());
            }
        }
    }
    // Printed before the outer counts are added back, so the summary covers the referenced file
    // alone. It is also printed when the file could not be parsed.
    ERR_Summary();
    // Frees the root only if one was added. Otherwise the current root would be the calling
    // file's, which is still in use.
    if (roots_.size() > rootsBefore) IBIS_FreeCurrent();
    // With 2 errors before and 3 in the referenced file, the count goes on at 5.
    counts_.bugs += outer.bugs;
    counts_.errors += outer.errors;
    counts_.warnings += outer.warnings;
}

}  // namespace ibis
