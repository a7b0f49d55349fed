// The keyword lexer and the parse loop: reads a file line by line, classifies
// each line, recognises bracketed keywords and hands every line to the section
// its keyword belongs to, closing the previous section first so that it can
// run its end-of-section checks.
#include <cctype>
#include <cstring>

#include "ibis/checker.h"
#include "ibis/messages.h"

namespace ibis {

namespace {

// Texts are stored in upper case with underscores, the form PARSE_GetKeyword brings a keyword into
// apart from its case.
struct KeywordRow {
    const char* text;
    int id;
    bool inV2;  // part of the vocabulary of 2.x files
};

// Searched in row order up to NOT_KEY; rows that repeat an earlier text are
// reached only through the re-mapping of PARSE_GetKeyword.
constexpr KeywordRow kKeywordTable[] = {
    {"IBIS_VER", 0, true}, {"FILE_NAME", 2, true}, {"FILE_REV", 3, true}, {"DATE", 4, true},
    {"SOURCE", 5, true}, {"NOTES", 6, true}, {"DISCLAIMER", 7, true}, {"COPYRIGHT", 8, true},
    {"COMPONENT", 9, true}, {"MANUFACTURER", 10, true}, {"PACKAGE", 11, true}, {"PIN", 12, true},
    {"PACKAGE_MODEL", 13, true}, {"PIN_MAPPING", 14, true}, {"DIFF_PIN", 15, true},
    {"SERIES_SWITCH_GROUPS", 16, false}, {"SERIES_PIN_MAPPING", 17, false}, {"MODEL", 18, true},
    {"TEMPERATURE_RANGE", 19, true}, {"VOLTAGE_RANGE", 20, true}, {"PULLUP_REFERENCE", 21, true},
    {"PULLDOWN_REFERENCE", 22, true}, {"POWER_CLAMP_REFERENCE", 23, true}, {"GND_CLAMP_REFERENCE", 24, true},
    {"PULLDOWN", 25, true}, {"PULLUP", 26, true}, {"GND_CLAMP", 27, true}, {"POWER_CLAMP", 28, true},
    {"RGND", 29, true}, {"RPOWER", 30, true}, {"RAC", 31, true}, {"CAC", 32, true}, {"RAMP", 33, true},
    {"RISING_WAVEFORM", 34, true}, {"FALLING_WAVEFORM", 35, true}, {"TTGND", 36, false},
    {"TTPOWER", 37, false}, {"MODEL_SPEC", 38, false}, {"DRIVER_SCHEDULE", 39, false}, {"ON", 40, false},
    {"OFF", 41, false}, {"R_SERIES", 42, false}, {"L_SERIES", 43, false}, {"RL_SERIES", 44, false},
    {"C_SERIES", 45, false}, {"LC_SERIES", 46, false}, {"RC_SERIES", 47, false},
    {"SERIES_CURRENT", 48, false}, {"SERIES_MOSFET", 49, false}, {"ADD_SUBMODEL", 50, false},
    {"DEFINE_PACKAGE_MODEL", 51, true}, {"MANUFACTURER", 52, true}, {"OEM", 53, true},
    {"DESCRIPTION", 54, true}, {"NUMBER_OF_PINS", 55, true}, {"PIN_NUMBERS", 56, true},
    {"MODEL_DATA", 57, true}, {"RESISTANCE_MATRIX", 58, true}, {"INDUCTANCE_MATRIX", 59, true},
    {"CAPACITANCE_MATRIX", 60, true}, {"BANDWIDTH", 61, true}, {"ROW", 62, true},
    {"END_MODEL_DATA", 63, true}, {"END_PACKAGE_MODEL", 64, true}, {"NUMBER_OF_SECTIONS", 65, false},
    {"BEGIN_BOARD_DESCRIPTION", 66, false}, {"MANUFACTURER", 67, false}, {"NUMBER_OF_PINS", 68, false},
    {"PIN_LIST", 69, false}, {"PATH_DESCRIPTION", 70, false}, {"REFERENCE_DESIGNATOR_MAP", 71, false},
    {"END_BOARD_DESCRIPTION", 72, false}, {"MODEL_SELECTOR", 73, false}, {"SUBMODEL", 74, false},
    {"SUBMODEL_SPEC", 75, false}, {"GND_PULSE_TABLE", 76, false}, {"POWER_PULSE_TABLE", 77, false},
    {"PULLDOWN", 78, false}, {"PULLUP", 79, false}, {"GND_CLAMP", 80, false}, {"POWER_CLAMP", 81, false},
    {"RAMP", 82, false}, {"RISING_WAVEFORM", 83, false}, {"FALLING_WAVEFORM", 84, false},
    {"COMMENT_CHAR", 1, true}, {"END", 85, true}, {"NOT_KEY", 86, true},
};
// The ids run from 0 to 86, one row each. Rows are searched and not indexed by id, which is why
// COMMENT_CHAR with id 1 can stand near the end.
static_assert(sizeof kKeywordTable / sizeof kKeywordTable[0] == 87);

// kGroupNotKey covers the lines after a keyword that was not recognised; kGroupUnknown is for an
// id that belongs to no section in the file's version.
enum Group { kGroupHeader, kGroupComponent, kGroupModel, kGroupPackage, kGroupBoard, kGroupSelector,
             kGroupSubmodel, kGroupEnd, kGroupNotKey, kGroupUnknown };

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // True only if both strings ended together, so "RAMP" does not equal "RAMPS".
    return *a == *b;
}

// The text may go on after the prefix, which lets ParseStream spot a keyword with its data still
// behind it.
bool PrefixNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

const char* SkipBlanks(const char* p) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Any kind other than package or board gets the '.ibs' wording.
const char* IllegalKindMessage(int kind) {
    return kind == kPkgFile ? "Illegal keyword for a '.pkg' file."
           : kind == kEbdFile ? "Illegal keyword for a '.ebd' file."
                              : "Illegal keyword for a '.ibs' file.";
}

}  // namespace

// Maps a keyword id to its section by ranges of ids, so the numbering of the keyword constants
// must keep each section together. Version 3 widens several ranges and adds the board, selector
// and submodel sections.
int Checker::GroupOf(int id, bool v3) const {
    // IBIS_VER is tested on its own because id 1, the comment character, lies between it and the
    // other header keywords and belongs to no section.
    if (id == kIbisVer || (id >= kFileName && id <= kCopyright)) return kGroupHeader;
    if (id >= kComponent && id <= (v3 ? kSeriesPinMapping : kDiffPin)) return kGroupComponent;
    if (id >= kModel && id <= (v3 ? kAddSubmodel : kFallingWaveform)) return kGroupModel;
    if (id >= kDefinePackageModel && id <= (v3 ? kNumberOfSections : kEndPackageModel)) return kGroupPackage;
    if (v3 && id >= kBeginBoardDescription && id <= kEndBoardDescription) return kGroupBoard;
    if (v3 && id == kModelSelector) return kGroupSelector;
    if (v3 && id >= kSubmodel && id <= kSubFallingWaveform) return kGroupSubmodel;
    if (id == kEnd) return kGroupEnd;
    if (id == kNotKey) return kGroupNotKey;
    return kGroupUnknown;
}

// Turns a line that starts with '[' into a keyword id. It returns 1 with the id set, or 0 after
// reporting an error, with id left at kNotKey. The previous keyword, the file kind and inSubmodel_
// settle texts that several sections share.
int Checker::PARSE_GetKeyword(const char* lineText, bool fullTable, int previous, int& id) {
    id = kNotKey;
    const char* close = std::strchr(lineText, ']');
    if (!close) {
        ERR_LineError("Keyword Missing Ending Bracket (']').");
        return 0;
    }
    // Counts the characters between the brackets: for "[Pin]" the bracket is at offset 4, which
    // gives 3.
    const size_t length = static_cast<size_t>(close - lineText - 1);
    if (length == 0 || length > 77) {
        ERR_LineError("Invalid Keyword.");
        return 0;
    }
    std::string text(lineText + 1, length);
    // Makes "[Pin Mapping]" and "[Pin_Mapping]" the same keyword.
    for (char& c : text)
        if (c == ' ') c = '_';
    int found = kNotKey;
    for (const KeywordRow& row : kKeywordTable) {
        if (row.id == kNotKey) break;
        // A keyword outside the 2.x vocabulary is skipped here and so ends up reported as invalid
        // in such a file.
        if (!fullTable && !row.inV2) continue;
        if (EqualNoCase(text.c_str(), row.text)) {
            found = row.id;
            break;
        }
    }
    if (found == kNotKey) {
        ERR_LineError("Invalid Keyword: %s", text.c_str());
        return 0;
    }
    // Manufacturer occurs in three sections. After the opening keywords of a package model (ids 51
    // to 54) it belongs to the package, after the start of a board description or a board
    // manufacturer to the board, and otherwise it stays the component's.
    if (found == kManufacturer) {
        if (previous >= kDefinePackageModel && previous <= 54) found = kPkgManufacturer;
        else if (previous == kBeginBoardDescription || previous == kEbdManufacturer) found = kEbdManufacturer;
    } else if (found == kNumberOfPins && kind_ == kEbdFile) {
        found = kEbdNumberOfPins;
    } else if (inSubmodel_) {
        // Shifts a model keyword to its submodel twin by a fixed distance, so both runs of ids
        // must keep the same order. RISING_WAVEFORM, for instance, goes from 34 to 34 + 82 - 33 =
        // 83.
        if (found >= kPulldown && found <= kPowerClamp) found += kSubPulldown - kPulldown;
        else if (found >= kRamp && found <= kFallingWaveform) found += 82 - kRamp;
    }
    id = found;
    return 1;
}

// Takes the text behind the bracket, such as "!_char", and makes its first character the new
// comment character. On an error the old one stays in force.
void Checker::PARSE_CommentChar(const char* text) {
    text = SkipBlanks(text);
    if (!*text || std::strncmp(text + 1, "_char", 5) != 0) {
        ERR_LineError("Invalid Comment Character Definition.");
        return;
    }
    static const char kForbidden[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ[]._/=+-";
    // Letters, digits and characters that occur in keywords and values are refused, since
    // ParseStream cuts a line at the first comment character it finds.
    if (std::strchr(kForbidden, *text) || std::isspace(static_cast<unsigned char>(*text))) {
        ERR_LineError("Invalid Comment Character '%c'.", *text);
        return;
    }
    commentChar_ = *text;
    // Six characters are skipped, the new comment character and "_char". What follows must be
    // blank or a comment that already starts with the new character.
    const char* rest = SkipBlanks(text + 6);
    if (*rest && *rest != commentChar_) ERR_LineError("Too Many Line Items For Keyword COMMENT_CHAR.");
}

// endSeen_ is set even when extra data is reported, so the rest of the file is treated as lying
// after the end.
void Checker::PARSE_End(const char* text) {
    const char* close = std::strchr(text, ']');
    const char* rest = close ? SkipBlanks(close + 1) : "";
    if (*rest) ERR_LineError("Extraneous data on End keyword line.");
    endSeen_ = true;
}

// Strips the newline in place, so the length limit counts text only: 80 characters pass, 81 are
// reported, and the line is parsed either way.
void Checker::PARSE_CheckLine(char* line) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length > 80) ERR_LineError(IBIS_MSG_LINE_TOO_LONG, 80);
    // Tabs are reported once per file; ResetParse clears the flag for the next one.
    if (!tabReported_ && std::strchr(line, '\t')) {
        ERR_LineWarning("IBIS files should not contain tab characters.");
        tabReported_ = true;
    }
}

// Tells the section of the previous keyword which keyword comes next. A close function may return
// early if that keyword still belongs to its section, as PKGMDL_Close does.
void Checker::CloseGroup(int group, int newId) {
    switch (group) {
    case kGroupHeader: HDR_Close(newId); break;
    case kGroupComponent: CMPNT_Close(newId); break;
    case kGroupModel: MDL_Close(newId); break;
    case kGroupSelector: MSEL_Close(); break;
    case kGroupPackage: PKGMDL_Close(newId); break;
    case kGroupSubmodel: SUBMDL_Close(newId); break;
    case kGroupBoard: EBDMDL_Close(newId); break;
    default: break;
    }
}

// Acts only on keywords that begin a section; the others need no set-up. A section that does not
// fit the file kind is reported here and not opened.
void Checker::OpenKeyword(int id, bool v3) {
    switch (id) {
    case kIbisVer:
        if (ibisVerSeen_) ERR_LineError("Duplicate IBIS_Ver keyword.");
        ibisVerSeen_ = true;
        HDR_Open();
        break;
    case kComponent:
        if (kind_ == kIbsFile) CMPNT_Open();
        else ERR_LineError("%s", IllegalKindMessage(v3 ? kind_ : kPkgFile));
        break;
    case kModel:
        // From here on Pulldown, Ramp and the like mean the model's own keywords again.
        inSubmodel_ = false;
        if (kind_ == kIbsFile) MDL_Open();
        else ERR_LineError("%s", IllegalKindMessage(v3 ? kind_ : kPkgFile));
        break;
    case kDefinePackageModel:
        // Only a version 3 board file refuses package models; a 2.x file accepts them whatever its
        // kind.
        if (v3 && kind_ == kEbdFile) ERR_LineError("%s", IllegalKindMessage(kEbdFile));
        else PKGMDL_Init();
        break;
    case kBeginBoardDescription:
        if (kind_ != kEbdFile) ERR_LineError("%s", IllegalKindMessage(kind_));
        else EBDMDL_Init();
        break;
    case kModelSelector:
        if (kind_ != kIbsFile) ERR_LineError("%s", IllegalKindMessage(kind_));
        else MSEL_Init();
        break;
    case kSubmodel:
        inSubmodel_ = true;
        if (kind_ != kIbsFile) ERR_LineError("%s", IllegalKindMessage(kind_));
        else SUBMDL_Open();
        break;
    default: break;
    }
}

// Repeats the file kind tests of OpenKeyword without a message, so the lines of a misplaced
// section are dropped after the one error at its keyword.
void Checker::HandleLine(int group, int lineKind, const char* text, bool v3) {
    switch (group) {
    case kGroupHeader: HDR_Line(lineKind, keyword_, text); break;
    case kGroupComponent:
        if (kind_ == kIbsFile) CMPNT_Line(lineKind, keyword_, text);
        break;
    case kGroupModel:
        if (kind_ == kIbsFile) MDL_Line(lineKind, keyword_, text);
        break;
    case kGroupSelector:
        if (kind_ == kIbsFile) MSEL_Line(lineKind, keyword_, text);
        break;
    case kGroupPackage:
        if (kind_ == kIbsFile || kind_ == kPkgFile || !v3) PKGMDL_Line(lineKind, keyword_, text);
        break;
    case kGroupSubmodel:
        if (kind_ == kIbsFile) SUBMDL_Line(lineKind, keyword_, text);
        break;
    case kGroupBoard:
        if (kind_ == kEbdFile) EBDMDL_Line(lineKind, keyword_, text);
        break;
    case kGroupEnd: PARSE_End(text); break;
    case kGroupNotKey: ERR_LineError("Data for unknown keyword.\n%s", text); break;
    default: ERR_LineBug("%s:%d:Unknown current keyword.", "ibis/PARSE", __LINE__); break;
    }
}

// A keyword line goes through four steps: recognise it, close the previous section, open the new
// one and hand over the line itself. A data line goes straight to the section of the current
// keyword.
void Checker::Dispatch(int lineKind, char* text) {
    // Read once, so that closing, opening and handling one line go by the same version.
    const bool v3 = version_ >= 3;
    if (lineKind == kKeywordLine) {
        if (v3 && openSwitchGroup_) {
            ERR_LineError("Previous keyword not terminated properly. Possibly missing a \"/\"\n");
            // Cleared at once so that the open group is reported a single time.
            openSwitchGroup_ = false;
        }
        const int previous = keyword_;
        int id = kNotKey;
        if (!PARSE_GetKeyword(text, v3, previous, id)) {
            // The data lines that follow are then reported as data for an unknown keyword and not
            // given to the earlier section.
            keyword_ = kNotKey;
            return;
        }
        keyword_ = id;
        if (id == kSubmodel && v3) inSubmodel_ = true;
        // Closing has to come before opening, because the end checks read the current object and
        // its flags, which opening resets; PKGMDL_Init does this with pkg_.
        CloseGroup(GroupOf(previous, v3), id);
        OpenKeyword(id, v3);
    }
    HandleLine(GroupOf(keyword_, v3), lineKind, text, v3);
}

// Reads to the end of the stream and sorts each line into keyword, data or comment. The comment
// character can change on the way, so each line is judged by the one in force when it is read.
int Checker::ParseStream(FILE* stream) {
    char buffer[1024];
    for (;;) {
        ++line_;  // the reader's own messages name the line being read
        if (!CMN_ReadLine(buffer, sizeof buffer, stream)) {
            // The failed read was no line, so later messages name the last real one.
            --line_;
            break;
        }
        PARSE_CheckLine(buffer);
        char* p = buffer;
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        int lineKind = kDataLine;
        if (*p == '[') {
            if (p == buffer) lineKind = kKeywordLine;
            else if (keyword_ >= kSource && keyword_ <= kCopyright) lineKind = kDataLine;
            else {
                ERR_LineError("Keywords Must Begin In Column 1.");
                lineKind = kKeywordLine;
            }
        } else if (*p == '\0' || *p == commentChar_) {
            lineKind = kCommentLine;
        }
        // After End, comment and blank lines pass while each other line is reported and not
        // parsed.
        if (endSeen_ && lineKind != kCommentLine) {
            ERR_LineError("Non-comment line exists after 'End' keyword.");
            continue;
        }
        // Has to come before the comment is cut off: in "[Comment Char] |_char" the cut at '|'
        // would remove the definition itself.
        if (lineKind == kKeywordLine && (PrefixNoCase(p, "[COMMENT_CHAR]") || PrefixNoCase(p, "[COMMENT CHAR]"))) {
            // Both spellings are 14 characters long, brackets included.
            PARSE_CommentChar(p + 14);
            continue;
        }
        if (lineKind == kCommentLine) continue;
        // Cutting the comment and then the trailing blanks lets handlers compare whole lines, as
        // PKGMDL_SectionedLine does with "Fork".
        if (char* comment = std::strchr(p, commentChar_)) *comment = '\0';
        size_t length = std::strlen(p);
        while (length > 0 && std::isspace(static_cast<unsigned char>(p[length - 1]))) p[--length] = '\0';
        Dispatch(lineKind, p);
    }
    if (!endSeen_) {
        ERR_Error("Required keyword 'End' not found.");
        // A made-up End keyword closes the last open section, so its checks run even though the
        // file stops short. It is a writable array because Dispatch takes a char pointer.
        char end[] = "[END]";
        Dispatch(kKeywordLine, end);
    }
    return 1;
}

namespace {
void ResetParse(int kind, int& keyword, int& fileKind, unsigned long& line, char& comment, bool& end, bool& tab,
                bool& ver, bool& sub) {
    keyword = kNotKey;
    fileKind = kind;
    line = 0;
    comment = '|';
    end = tab = ver = sub = false;
}
}  // namespace

// Returns 0 only if the file could not be opened; problems in its contents are reported as
// messages and still give 1.
int Checker::PARSE_File(const std::string& path, int kind) {
    ResetParse(kind, keyword_, kind_, line_, commentChar_, endSeen_, tabReported_, ibisVerSeen_, inSubmodel_);
    modelNamesSeen_.clear();
    fileName_.clear();
    FILE* stream = CMN_OpenFile(path, kind, fileName_);
    if (!stream) return 0;
    ParseStream(stream);
    std::fclose(stream);
    return 1;
}

int Checker::PARSE_Text(const std::string& text, const std::string& fileName, int kind) {
    ResetParse(kind, keyword_, kind_, line_, commentChar_, endSeen_, tabReported_, ibisVerSeen_, inSubmodel_);
    modelNamesSeen_.clear();
    fileName_ = fileName.substr(0, 1024);
    static char empty[1];
    // Opening a memory stream of size zero may fail, so an empty text uses a one-byte buffer whose
    // byte is read away below. The cast is for the signature only, as the stream is opened for
    // reading.
    FILE* stream = text.empty() ? fmemopen(empty, 1, "r") : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!stream) return 0;
    if (text.empty()) std::getc(stream);  // an empty text reads as an empty file
    ParseStream(stream);
    std::fclose(stream);
    return 1;
}

// ---- the root and the check -------------------------------------------------------

int Checker::IBIS_Create() {
    if (!CMN_Malloc(sizeof(IBIS))) {
        ERR_Error("Unable to create IBIS.");
        return 0;
    }
    roots_.push_back(std::make_unique<IBIS>());
    return 1;
}

// Drops the newest root and clears the plain pointers and fork lists that may point into it, as
// they would otherwise dangle.
void Checker::IBIS_FreeCurrent() {
    if (!roots_.empty()) roots_.pop_back();
    header_ = nullptr;
    component_ = nullptr;
    model_ = nullptr;
    waveform_ = nullptr;
    selector_ = nullptr;
    submodel_ = nullptr;
    pkg_ = nullptr;
    mtx_ = nullptr;
    forks_.clear();
    board_ = nullptr;
    path_ = nullptr;
    element_ = nullptr;
    elementChain_ = nullptr;
    ebdForks_.clear();
}

// Parses one file, runs the checks that need the whole of it and returns the counts. The summary
// is written and the counts are returned even if the file could not be opened.
CheckCounts Checker::IBIS_Check(const std::string& path, int kind) {
    if (IBIS_Create()) {
        Current()->path = path.substr(0, 1024);
        // A file that could not be opened has nothing to check after it.
        if (PARSE_File(path, kind)) {
            // Package files take the same branch as board files here.
            if (kind == kIbsFile) IBIS_CheckAll();
            else EBDMDL_CheckFile(1);
        }
    }
    ERR_Summary();
    return counts_;
}

CheckCounts Checker::IBIS_CheckText(const std::string& text, const std::string& fileName, int kind) {
    textOnly_ = true;  // a text has no folder with package files beside it
    if (IBIS_Create()) {
        Current()->path = fileName;
        PARSE_Text(text, fileName, kind);
        if (kind == kIbsFile) IBIS_CheckAll();
        else EBDMDL_CheckFile(0);
    }
    ERR_Summary();
    // Reset so that a later IBIS_Check on the same object does not run as text only.
    textOnly_ = false;
    return counts_;
}

}  // namespace ibis
