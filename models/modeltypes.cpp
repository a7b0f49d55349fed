/*
 * Looks up, checks, formats and reports on circuit model parameters, working from the rows of
 * ModelTypeTable. Callers turn a keyword or a LEVEL text into a type, then a name into an index of
 * that type's parameter list, and use that pair for value checks, help ids and names. Rows may
 * point at the same parameter list, so the passes that modify lists remember which ones they have
 * met, and the sensitivity defaults compare list pointers instead of types. InitModelParamTables
 * must run before the text defaults, character defaults and name widths it fills in are used, and
 * SortModelParamNames before SortIndex is.
 */
#include "models/modeltypes.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "models/bsim3_model.h"
#include "models/modellevels.h"

namespace {

// A parameter name alias of a family of model types.
struct mt_Alias {
    // Written in upper case, because it is compared with an upper-cased copy of the name asked
    // for.
    const char* alias;
    // Looked up exactly in the row of the type, so a type without this parameter still yields -1.
    const char* target;
};

// Each alias list ends with a null alias, which is what stops the search; a list without that
// entry would be read past its end. Here VA leads to VAF and PT to XTI.
const mt_Alias mt_bipolarAliases[] = {
    {"VA", "VAF"}, {"IK", "IKF"}, {"C2", "ISE"},  {"VB", "VAR"}, {"C4", "ISC"}, {"PE", "VJE"}, {"ME", "MJE"},
    {"PC", "VJC"}, {"MC", "MJC"}, {"CCS", "CJS"}, {"PS", "VJS"}, {"MS", "MJS"}, {"PT", "XTI"}, {nullptr, nullptr},
};
const mt_Alias mt_tlineAliases[] = {
    {"Z0", "ZO"},
    {nullptr, nullptr},
};
const mt_Alias mt_bsim1Aliases[] = {
    {"WDF", "W"},   {"TEMP", "T_ABS"}, {"WVFB", "VFBW"}, {"LVFB", "VFBL"}, {"WK1", "K1W"},     {"LK1", "K1L"},
    {"WK2", "K2W"}, {"LK2", "K2L"},    {"WPHI", "PHIW"}, {"LPHI", "PHIL"}, {nullptr, nullptr},
};
const mt_Alias mt_bsim2Aliases[] = {
    {"WVFB", "VFBW"}, {"LVFB", "VFBL"}, {"WK1", "K1W"},   {"LK1", "K1L"},     {"WK2", "K2W"},
    {"LK2", "K2L"},   {"WPHI", "PHIW"}, {"LPHI", "PHIL"}, {nullptr, nullptr},
};
const mt_Alias mt_bsim3Aliases[] = {
    {"JSW", "JSSW"},
    {nullptr, nullptr},
};

// Gives null for a type without aliases, which FindModelParamIndex tests before walking the list.
const mt_Alias* mt_AliasesOf(int type) {
    switch (type) {
    case kModelNpn:
    case kModelPnp:
    case kModelLpnp: return mt_bipolarAliases;
    case kModelTline: return mt_tlineAliases;
    case kModelBsim1N:
    case kModelBsim1P: return mt_bsim1Aliases;
    case kModelBsim2N:
    case kModelBsim2P: return mt_bsim2Aliases;
    case kModelBsim3N:
    case kModelBsim3P: return mt_bsim3Aliases;
    default: return nullptr;
    }
}

// Names this long or longer are never parameter names.
constexpr size_t kMtMaxNameLength = 30;

// Compares case-sensitively, so the caller upper-cases the name first. The result is a position in
// row.Params, or -1.
int mt_FindExact(const ModelTypeInfo& row, const char* upperName) {
    for (int i = 0; i < row.ParamCount; ++i) {
        if (std::strcmp(row.Params[i].Name, upperName) == 0) return i;
    }
    return -1;
}

// Two flags, because the start-up pass and the name sorting run at different times and each must
// happen once.
bool mt_initialised = false;
bool mt_sorted = false;

// Stores a default text into the named parameter of a row.
void mt_SetDefaultText(int type, const char* name, const char* text) {
    // Does nothing when the type lacks the parameter or it is not of the text kind. Only the
    // pointer is stored, so the text must live as long as the table; the callers pass string
    // literals.
    int index = FindModelParamIndex(type, name);
    if (index >= 0 && ModelTypeTable[type].Params[index].Kind == kParamText) {
        ModelTypeTable[type].Params[index].Default.text = text;
    }
}

// True the first time a parameter list is met; lists shared by several rows are
// fixed up once.
bool mt_FirstVisit(const ModelParamInfo* list, const ModelParamInfo** seen, int* seenCount) {
    // Lists are told apart by address, not content. The caller starts the count at 0 and supplies
    // room for one entry per model type, which suffices because a row adds at most one.
    for (int i = 0; i < *seenCount; ++i) {
        if (seen[i] == list) return false;
    }
    seen[(*seenCount)++] = list;
    return true;
}

// Fills the SortIndex fields of a list: listing, for ascending i, the parameter
// whose index is Params[i].SortIndex gives the names in case-insensitive order.
void mt_SortModelParamNames(ModelParamInfo* params, int count) {
    constexpr int kMaxSorted = 1000;
    // Static to keep a thousand integers off the stack; each call refills the part it uses.
    static int order[kMaxSorted];
    int n = std::min(count, kMaxSorted);
    for (int i = 0; i < n; ++i) order[i] = i;
    // SortIndex is not the rank of the parameter that holds it. For the names C, A, B the order
    // becomes 1, 2, 0, so Params[0].SortIndex is 1, meaning that A is listed first. The sort is
    // stable, so names differing only in case keep their table order.
    std::stable_sort(order, order + n,
                     [params](int a, int b) { return strcasecmp(params[a].Name, params[b].Name) < 0; });
    for (int i = 0; i < n; ++i) params[i].SortIndex = order[i];
}

}  // namespace

// ---- rows ------------------------------------------------------------------------------

const ModelTypeInfo* GetModelTypeInfo(int type) { return IsModelTypeRow(type) ? &ModelTypeTable[type] : nullptr; }

int ModelParamCount(int type) { return IsModelTypeRow(type) ? ModelTypeTable[type].ParamCount : 0; }

// The pointer leads into the table itself and is not the caller's to free. Null covers both a bad
// type and an index outside 0 to ParamCount - 1, so callers can use it as their only range check.
const ModelParamInfo* GetModelParamInfo(int type, int index) {
    if (!IsModelTypeRow(type) || index < 0 || index >= ModelTypeTable[type].ParamCount) return nullptr;
    return &ModelTypeTable[type].Params[index];
}

// ---- value slots -------------------------------------------------------------------------

char ModelSlotChar(const double* slot) {
    // A value slot is a double whose bytes may instead hold a character or a pointer. Copying
    // bytes avoids reading the double as another type.
    char c;
    std::memcpy(&c, slot, 1);
    return c;
}

void SetModelSlotChar(double* slot, char c) {
    // The unused bytes are zeroed, so two slots set to the same character are identical byte for
    // byte.
    unsigned char bytes[sizeof(double)] = {};
    bytes[0] = static_cast<unsigned char>(c);
    std::memcpy(slot, bytes, sizeof bytes);
}

// Valid only for a slot filled by SetModelSlotText; the bytes of an ordinary number would come
// back as a meaningless pointer.
const char* ModelSlotText(const double* slot) {
    const char* text;
    static_assert(sizeof text <= sizeof *slot);
    std::memcpy(&text, slot, sizeof text);
    return text;
}

// Stores the address, not the characters, so the text must outlive the slot.
void SetModelSlotText(double* slot, const char* text) {
    unsigned char bytes[sizeof(double)] = {};
    std::memcpy(bytes, &text, sizeof text);
    std::memcpy(slot, bytes, sizeof bytes);
}

// ---- look-ups ------------------------------------------------------------------------------

int FindModelTypeByName(const char* keyword) {
    // The match is case-sensitive. Table keywords are tried first, and R, SW and PWL are accepted
    // as further spellings only when no row matches.
    if (!keyword) return kModelNone;
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (std::strcmp(ModelTypeTable[type].Keyword, keyword) == 0) return type;
    }
    if (std::strcmp(keyword, "R") == 0) return kModelRes;
    if (std::strcmp(keyword, "SW") == 0) return kModelVSwitch;
    if (std::strcmp(keyword, "PWL") == 0) return kModelPwl;
    return kModelNone;
}

int FindModelTypeInText(const char* text) {
    if (!text) return kModelNone;
    char word[50];
    CopyTextBounded(word, text, sizeof word);
    char* blank = std::strchr(word, ' ');
    // The type word must be followed by a blank within the copied part. A keyword standing alone
    // therefore gives kModelNone, as does text that begins with a blank, unless a row has an empty
    // keyword.
    if (!blank) return kModelNone;
    *blank = 0;
    return FindModelTypeByName(word);
}

// Tries the upper-cased name itself, then the special case of TNOM, then a swap of zero and O, and
// last the aliases of the type. The order matters: a real parameter of the row wins over any
// substitute spelling.
int FindModelParamIndex(int type, const char* name) {
    if (!IsModelTypeRow(type) || !name) return -1;
    size_t length = std::strlen(name);
    // At most 29 characters get through, leaving room for the terminator in the 30-byte copy.
    if (length >= kMtMaxNameLength) return -1;
    const ModelTypeInfo& row = ModelTypeTable[type];
    char copy[kMtMaxNameLength];
    CopyUpper(copy, name, sizeof copy);

    int index = mt_FindExact(row, copy);
    if (index >= 0) return index;
    // A SPICE3 card's TNOM is the temperature its parameters were measured
    // at: T_MEASURED of every type that has that and no TNOM of its own.
    if (std::strcmp(copy, "TNOM") == 0) return mt_FindExact(row, "T_MEASURED");

    // Zero and the letter O are easily mistaken: VTHO finds VTH0, Z0 finds ZO.
    for (char* p = copy; *p; ++p) {
        if (*p == '0' || *p == 'O') {
            *p = *p == '0' ? 'O' : '0';
            index = mt_FindExact(row, copy);
            if (index >= 0) return index;
            // Only the first 0 or O in the name is swapped; later ones stay as written.
            break;
        }
    }

    if (const mt_Alias* aliases = mt_AliasesOf(type)) {
        for (const mt_Alias* a = aliases; a->alias; ++a) {
            if (std::strcmp(a->alias, copy) == 0) return mt_FindExact(row, a->target);
        }
    }
    return -1;
}

namespace {

// The parameters that set a device's operating point most directly: the
// Sensitivity dialog's Default perturbs these rather than every parameter of
// every model (capacitances, noise and temperature terms leave an operating
// point alone). Rows that share a parameter list share its row here.
struct mt_SensitivityDefaults {
    // Stands for its parameter list as well as for itself: other types pointing at the same list
    // get the same names.
    int type;
    // Compared case-sensitively with the names in the parameter list, so the spelling must match
    // the table.
    std::vector<const char*> names;
};

const mt_SensitivityDefaults kMtSensitivityDefaults[] = {
    {kModelOpamp, {"A", "VOFF", "IOFF", "IBIAS", "ROUTDC"}},
    {kModelDiode, {"IS", "N", "RS", "BV"}},
    {kModelNpn, {"IS", "BF", "BR", "NF", "VAF", "RB", "RC", "RE"}},
    {kModelNmos, {"VTO", "KP", "GAMMA", "PHI", "LAMBDA", "RD", "RS"}},
    {kModelNjf, {"VTO", "BETA", "LAMBDA", "IS", "RD", "RS"}},
    {kModelGasfet, {"VTO", "BETA", "ALPHA", "LAMBDA", "RD", "RS"}},
    {kModelCap, {"C"}},
    {kModelInd, {"L"}},
    {kModelRes, {"R"}},
    {kModelBsim1N, {"VFB", "PHI", "K1", "MUZ", "TOX"}},
    {kModelBsim2N, {"VFB", "PHI", "K1", "MU0", "TOX"}},
    {kModelBsim3N, {"VTH0", "K1", "U0", "VSAT", "TOX", "RDSW", "PCLM", "ETA0"}},
    {kModelBsim3P, {"VTH0", "K1", "U0", "VSAT", "TOX", "RDSW", "PCLM", "ETA0"}},
    {kModelBsim4N, {"VTH0", "K1", "U0", "VSAT", "TOXE", "RDSW", "PCLM", "ETA0"}},
    {kModelEkvN, {"VTO", "KP", "GAMMA", "PHI", "THETA", "UCRIT", "LAMBDA"}},
};

}  // namespace

bool IsDefaultSensitivityParam(int type, int index) {
    const ModelParamInfo* param = GetModelParamInfo(type, index);
    if (!param || !param->Name) return false;
    for (const mt_SensitivityDefaults& row : kMtSensitivityDefaults) {
        // Comparing list pointers lets one row serve several types. The check above has already
        // shown that type is a valid row, so indexing the table with it is in range.
        if (ModelTypeTable[row.type].Params != ModelTypeTable[type].Params) continue;
        for (const char* name : row.names)
            if (std::strcmp(name, param->Name) == 0) return true;
    }
    return false;
}

// Undoes MosLevelToType: a type of a letter M level goes back to kModelNmos if it is the n type of
// that level and to kModelPmos otherwise. Other types come back unchanged.
int BaseMosType(int type) {
    const models::ModelLevel* level = models::FindModelLevelOfType(type);
    if (!level || level->letter != 'M') return type;
    return type == level->nType ? kModelNmos : kModelPmos;
}

// Only the two base types are mapped, so a type already chosen by level is not mapped again. An
// unknown level gives kModelNone, which LevelTypeFromText turns back into the type it was given.
int MosLevelToType(int type, int level) {
    if (type != kModelNmos && type != kModelPmos) return type;
    const models::ModelLevel* found = models::FindModelLevel('M', level);
    if (!found) return kModelNone;
    return type == kModelNmos ? found->nType : found->pType;
}

int LevelTypeFromText(const char* paramText, int type) {
    if (!paramText) return type;
    // Only the word LEVEL counts: EKV's NLEVEL must not select a model type.
    const char* p = paramText;
    const char* found = nullptr;
    while ((p = FindTextNoCase(p, "LEVEL")) != nullptr) {
        // The start of the text is tested first because p[-1] does not exist there. In "NLEVEL=2
        // LEVEL = 8" the first hit follows an N and is passed over; the second follows a blank,
        // and 8 is read after the blanks and equals sign.
        bool startsWord = p == paramText || !(std::isalnum(static_cast<unsigned char>(p[-1])) || p[-1] == '_');
        char after = p[5];
        bool endsWord = after == 0 || after == ' ' || after == '\t' || after == '=';
        if (startsWord && endsWord) {
            found = p + 5;
            break;
        }
        // Moves past the rejected hit; otherwise the search would find the same one forever.
        p += 5;
    }
    if (!found) return type;
    while (*found == ' ' || *found == '\t' || *found == '=') ++found;
    char* end = nullptr;
    long level = std::strtol(found, &end, 10);
    // No digits, or a number outside 0 to 1000, leaves the type as it was. The range test comes
    // before the cast to int, which a large long might not fit. Reading stops at the first
    // non-digit, so "3.5" counts as 3.
    if (end == found || level < 0 || level > 1000) return type;
    int mapped = MosLevelToType(type, static_cast<int>(level));
    return mapped == kModelNone ? type : mapped;
}

// For BSIM3 the order is lmin, lmax, wmin, wmax. Types without binning get -1 in all four places
// along with false, so the array is filled either way.
bool BinningParamIndices(int type, int indices[4]) {
    switch (type) {
    case kModelBsim3N:
    case kModelBsim3P:
        indices[0] = models::kB3I_lmin, indices[1] = models::kB3I_lmax;
        indices[2] = models::kB3I_wmin, indices[3] = models::kB3I_wmax;
        return true;
    case kModelBsim4N:
    case kModelBsim4P: indices[0] = 599, indices[1] = 600, indices[2] = 610, indices[3] = 611; return true;
    default: indices[0] = indices[1] = indices[2] = indices[3] = -1; return false;
    }
}

// ---- checks and texts ------------------------------------------------------------------------

int CheckModelParamValue(CDoc* document, int location, int paramIndex, int type, const double* value,
                         const char* statementText, bool levelRange) {
    // An unknown parameter or a null value returns kResultShown although nothing is reported, so
    // the caller treats it as a failure.
    const ModelParamInfo* param = GetModelParamInfo(type, paramIndex);
    if (!param || !value) return kResultShown;
    double v = *value;
    if (param->Kind == kParamNumber && IsUnsetValue(v)) return kOk;

    // Parameter 0 is tested as the model level before its ordinary class check. A diode accepts
    // exactly 1 or 2. For MOS types the fraction is dropped before LevelAccepted, but the 1 to 3
    // range test sees the full value, so 3.5 fails there when levelRange is set.
    if (paramIndex == 0) {
        if (type == kModelDiode) {
            if (!(v == 1 || v == 2)) return ReportModelMessage(document, location, statementText, 14080);
        } else if (const models::ModelLevel* level = models::FindModelLevelOfType(type);
                   level && level->letter == 'M') {
            if ((type == kModelNmos || type == kModelPmos) && levelRange && !(v >= 1 && v <= 3)) {
                return ReportModelMessage(document, location, statementText, 14077);
            }
            if (!models::LevelAccepted(*level, std::trunc(v)))
                return ReportModelMessage(document, location, statementText, 14076);
        }
    }

    // Written so that a NaN fails every class.
    int message = 0;
    switch (param->CheckClass) {
    case '+': message = v > 0 ? 0 : 14070; break;
    case 'G': message = v >= 0 ? 0 : 14071; break;
    case '1': message = v >= 0 && v <= 1 ? 0 : 14072; break;
    case '3': message = v >= 0 && v <= 3 ? 0 : 14073; break;
    case 'L': message = v >= 1 && v <= 3 ? 0 : 14074; break;
    case 'D': {
        // For this class the slot holds a character, so the number in v means nothing and the slot
        // is read again. A zero character passes as not given.
        char c = ModelSlotChar(value);
        if (c == 0 || std::strchr("01RFXZ", c)) return kOk;
        char text[2] = {c, 0};
        return ReportModelMessage(document, location, statementText, 14075, param->Name, text);
    }
    default: return kOk;
    }
    if (message == 0) return kOk;
    return ReportModelMessage(document, location, statementText, message, param->Name, v);
}

// An unknown type or index gives an empty text rather than an error.
char* ModelParamName(char* buffer, size_t size, int type, int paramIndex) {
    const ModelParamInfo* param = GetModelParamInfo(type, paramIndex);
    return CopyTextBounded(buffer, param ? param->Name : "", size);
}

// Help ids run on from HelpBase in list order, so reordering a parameter list shifts the ids of
// its parameters. Only the type is checked; the index is added as it comes.
int ModelParamHelpId(int type, int paramIndex) {
    return IsModelTypeRow(type) ? ModelTypeTable[type].HelpBase + paramIndex : 0;
}

char* FormatParamValue(char* buffer, size_t size, const double* value) {
    if (!buffer || size == 0) return buffer;
    if (!value) {
        buffer[0] = 0;
        return buffer;
    }
    double v = *value;
    if (IsUnsetValue(v)) return CopyTextBounded(buffer, kUnsetValueText, size);
    // Fifteen significant digits: enough for every double that came from text,
    // short of the noise of the last binary digits.
    double magnitude = std::fabs(v);
    double multiplier = 1.0;
    ChooseEngineeringScale(&multiplier, 0, v, 15);
    // Below the femto scale (and beyond the largest scale) the exponent form
    // keeps every digit.
    if (std::isfinite(magnitude) && magnitude != 0 && (magnitude < 1e-15 || (multiplier == 1.0 && magnitude >= 1e15))) {
        char mantissa[40];
        // One digit before the point and 14 after it make the fifteen. For 2.5e-16 the mantissa
        // 2.50000000000000 is cut back to 2.5, and joining the saved exponent gives 2.5E-16.
        std::snprintf(mantissa, sizeof mantissa, "%.14E", v);
        char* e = std::strchr(mantissa, 'E');
        char exponent[12] = "";
        if (e) {
            CopyTextBounded(exponent, e, sizeof exponent);
            *e = 0;
            size_t n = std::strlen(mantissa);
            while (n > 0 && mantissa[n - 1] == '0') mantissa[--n] = 0;
            // Runs after the zeros are gone, so that 3.00000000000000 ends as 3 and not as "3.".
            if (n > 0 && mantissa[n - 1] == '.') mantissa[--n] = 0;
        }
        FormatBounded(buffer, size, "%s%s", mantissa, exponent);
        StripExponentPadding(buffer);
        return buffer;
    }
    int decimals = 14;
    double scaled = magnitude * multiplier;
    // Digits before the point are taken off the decimals to keep fifteen in total: a scaled value
    // of 47 has a logarithm floor of 1 and gets 13 decimals. Values below 1 keep 14. The finite
    // test keeps an infinity from being cast to int.
    if (std::isfinite(scaled) && scaled >= 1) decimals = 14 - static_cast<int>(std::floor(std::log10(scaled)));
    decimals = std::clamp(decimals, 0, 15);
    FormatNumber(buffer, size, v, decimals, 0, 0);
    TrimTrailingSpaces(buffer);
    return buffer;
}

// ---- start-up --------------------------------------------------------------------------------

void InitModelParamTables() {
    if (mt_initialised) return;
    mt_initialised = true;

    for (int level = 1; level <= 4; ++level) {
        char name[8];
        FormatBounded(name, sizeof name, "ATOD%d", level);
        // A default goes in only where the list has a text parameter of that name, so these calls
        // need no check of their own.
        mt_SetDefaultText(kModelUIo, name, "AtoDDefault");
        FormatBounded(name, sizeof name, "DTOA%d", level);
        mt_SetDefaultText(kModelUIo, name, "DtoADefault");
    }
    mt_SetDefaultText(kModelUIo, "DIGPOWER", "DIGIFPWR");
    mt_SetDefaultText(kModelBsim4N, "VERSION", "4.2.1");

    const ModelParamInfo* seen[kModelTypeCount];
    int seenCount = 0;
    for (int type = 0; type < kModelTypeCount; ++type) {
        ModelTypeInfo& row = ModelTypeTable[type];
        // The visit test comes last so that rows without parameters are not entered in seen.
        if (!row.Params || row.ParamCount <= 0 || !mt_FirstVisit(row.Params, seen, &seenCount)) continue;
        int width = 0;
        for (int i = 0; i < row.ParamCount; ++i) {
            ModelParamInfo& param = row.Params[i];
            if (param.Kind == kParamChar) {
                // A character default starts out as a numeric code, which is read before the
                // character bytes are cleared. A code of 48 becomes the character 0 followed by
                // zero bytes.
                int code = static_cast<int>(param.Default.number);
                std::memset(param.Default.character, 0, sizeof param.Default.character);
                param.Default.character[0] = static_cast<char>(code & 0xFF);
            }
            width = std::max(width, static_cast<int>(std::strlen(param.Name)));
        }
        // A width already given in the table is kept; the longest name only fills in a zero.
        if (row.NameWidth == 0) row.NameWidth = width;
    }
    // Rows that share a list share its name width.
    for (int type = 0; type < kModelTypeCount; ++type) {
        ModelTypeInfo& row = ModelTypeTable[type];
        if (!row.Params || row.ParamCount <= 0 || row.NameWidth != 0) continue;
        // The pass above set a width only on the first row of each shared list. The others copy it
        // from the first row found with the same list and a width that is not zero.
        for (int other = 0; other < kModelTypeCount; ++other) {
            if (ModelTypeTable[other].Params == row.Params && ModelTypeTable[other].NameWidth != 0) {
                row.NameWidth = ModelTypeTable[other].NameWidth;
                break;
            }
        }
    }
}

// Code that lists by SortIndex must call this first; repeated calls return at once.
void SortModelParamNames() {
    // Only listings by name need the order; a run that reads and simulates
    // decks never does, so the sorting waits for the first of them.
    if (mt_sorted) return;
    mt_sorted = true;
    const ModelParamInfo* seen[kModelTypeCount];
    int seenCount = 0;
    for (int type = 0; type < kModelTypeCount; ++type) {
        ModelTypeInfo& row = ModelTypeTable[type];
        if (!row.Params || row.ParamCount <= 0 || !mt_FirstVisit(row.Params, seen, &seenCount)) continue;
        mt_SortModelParamNames(row.Params, row.ParamCount);
    }
}

// ---- reporting ---------------------------------------------------------------------------------

int ReportModelMessage(CDoc* document, int location, const char* statementText, int messageId, ...) {
    // Without a document nothing is reported, yet the result is still kResultShown, so callers can
    // return it directly as their failure.
    if (!document) return kResultShown;
    va_list args;
    // A va_list carries no types, so the arguments must match what the message expects.
    // CheckModelParamValue passes a name and a double for the range messages, and a name and a
    // text for 14075.
    va_start(args, messageId);
    SetPendingMessageV(messageId, args);
    va_end(args);
    // The request refers to the pending message, so that must be set before the report and cleared
    // only after it.
    MessageRequest request = Message(kResultPending).Document(document).Source(location).Statement(statementText);
    Reporter().Report(request);
    ClearPendingMessage();
    return kResultShown;
}
