/*
 * Answers lookups on the fixed symbol table by token code, by name, by storage address or by run
 * field. Code queries go through an index built on first use. Name queries jump to the first row
 * with the right initial letter and scan forward, and the predicates that must consider several
 * rows of one name restart that scan just after each hit. Unknown codes and names yield null, -1,
 * 0 or false, so callers need no check beforehand.
 */
#include "expr/symbols.h"

#include <cstring>

#include "core/chars.h"

int32_t SymbolCodeIndex[kTokenCodeCount];
uint8_t OperandCodeSet[kTokenCodeCount];
int32_t SymbolLetterIndex[256];

// The code indexes are zero-filled until built, which would send every code to
// row 0; the queries build them on first use in case start-up has not yet.
static bool sym_CodeIndexBuilt = false;

void BuildSymbolIndexes() {
    // Row 0 is a valid row, so "no row" has to be -1.
    for (int& entry : SymbolCodeIndex) entry = -1;
    for (int row = 0; row < kExprSymbolCount; ++row) {
        const int code = ExprSymbolTable[row].code;
        // The first row of a shared code wins: once LOG or LOG10 has filled entry 85, the other
        // leaves it alone. Code 0, shared by the variables, is skipped and stays -1.
        if (code > 0 && code < kTokenCodeCount && SymbolCodeIndex[code] == -1) SymbolCodeIndex[code] = row;
    }
    std::memset(OperandCodeSet, 0, sizeof OperandCodeSet);
    static const int kPushingCodes[] = {1,  3,  4,   5,   6,   7,   9,   10,  11,  29,  40,
                                        41, 89, 134, 161, 169, 170, 516, 517, 553, 576};
    // Indexes without a range check, so every listed code must stay below kTokenCodeCount; the
    // largest is 576 against 625.
    for (int code : kPushingCodes) OperandCodeSet[code] = 1;
    sym_CodeIndexBuilt = true;
}

static void sym_EnsureCodeIndex() {
    if (!sym_CodeIndexBuilt) BuildSymbolIndexes();
}

void EnsureSymbolLetterIndex() {
    // Built once, by whichever thread compiles first: two compiles on two
    // threads never fill it at once.
    static const bool built = [] {
        // Walking backwards makes the lowest row of each letter the last one written, so it is the
        // one kept.
        for (int row = kExprSymbolCount - 1; row >= 0; --row)
            SymbolLetterIndex[static_cast<unsigned char>(ExprSymbolTable[row].name[0])] = row;
        // Replaces whatever an empty table name stored here, so the search for an empty name
        // starts at row 1.
        SymbolLetterIndex[0] = 1;
        return true;
    }();
    (void)built;
}

int SymbolSearchStart(unsigned char firstByte) {
    EnsureSymbolLetterIndex();
    return SymbolLetterIndex[firstByte];
}

int FindSymbolRowN(const char* name, size_t length, int fromRow) {
    if (!name) return -1;
    if (fromRow < 0) {
        // Table names are upper case, so starting at the upper-cased first
        // letter finds the same first match as starting at the byte itself.
        fromRow = length ? SymbolSearchStart(static_cast<unsigned char>(UpperChar(name[0]))) : SymbolSearchStart(0);
    }
    // A letter without rows starts at 0 and merely costs a full scan. A fromRow at or past the end
    // gives -1.
    for (int row = fromRow; row < kExprSymbolCount; ++row) {
        const ExprSymbol& symbol = ExprSymbolTable[row];
        if (symbol.analysisMask & kAnaNeverFound) continue;
        size_t i = 0;
        while (i < length && symbol.name[i] != '\0' && UpperChar(name[i]) == symbol.name[i]) ++i;
        // Both texts must end together: "LOG" stops at i = 3 against LOG10, whose next character
        // is '1', so that row is no match.
        if (i == length && symbol.name[i] == '\0') return row;
    }
    return -1;
}

int FindSymbolRow(const char* name, int fromRow) {
    return name ? FindSymbolRowN(name, std::strlen(name), fromRow) : -1;
}

static const ExprSymbol* sym_FirstRowOfCode(int code) {
    if (code < 0 || code >= kTokenCodeCount) return nullptr;
    sym_EnsureCodeIndex();
    const int row = SymbolCodeIndex[code];
    return row < 0 ? nullptr : &ExprSymbolTable[row];
}

const char* GetSymbolNameByCode(int code) {
    // Answered before the table is consulted, so the result doesn't depend on a row having this
    // code.
    if (code == kTokUnaryMinus) return "-";
    const ExprSymbol* symbol = sym_FirstRowOfCode(code);
    return symbol ? symbol->name : nullptr;
}

int GetSymbolMaxArgs(int code) {
    const ExprSymbol* symbol = sym_FirstRowOfCode(code);
    return symbol ? symbol->maxArgs : 0;
}

bool SymbolTakesArguments(int code) {
    const ExprSymbol* symbol = sym_FirstRowOfCode(code);
    return symbol && symbol->minArgs != 0;
}

bool IsOperatorCode(int code) {
    const ExprSymbol* symbol = sym_FirstRowOfCode(code);
    if (!symbol) return false;
    // The code's first row may be a function that shares it, as POW and ** share 78, so the scan
    // goes on to later rows. No earlier row can have the code.
    for (int row = static_cast<int>(symbol - ExprSymbolTable); row < kExprSymbolCount; ++row) {
        if (ExprSymbolTable[row].code == code && ExprSymbolTable[row].kindFlags == kKindOperator) return true;
    }
    return false;
}

const char* FindVariableNameByStorage(const void* storage) {
    // Imported-waveform rows are variables without storage: a null address
    // must not match them.
    if (!storage) return nullptr;
    for (const ExprSymbol& symbol : ExprSymbolTable) {
        const uint32_t kind = symbol.kindFlags;
        if ((kind == kKindGlobalDouble || kind == kKindCircuitTotal || kind == kKindGlobalInt) &&
            symbol.storage == storage)
            return symbol.name;
    }
    return nullptr;
}

const char* FindRunValueName(int field) {
    // Rows that read no run value hold 0, so field 0 would otherwise match the first of them.
    if (field == 0) return nullptr;
    for (const ExprSymbol& symbol : ExprSymbolTable)
        if (symbol.runField == static_cast<uint32_t>(field)) return symbol.name;
    return nullptr;
}

// Looks at the first row of the name only, even if a later one takes arguments. A result of 0 can
// mean either an unknown name or one written without parentheses.
int GetSymbolMinArgs(const char* name) {
    const int row = FindSymbolRow(name);
    return row < 0 ? 0 : ExprSymbolTable[row].minArgs;
}

// Calls test(row) for every row with the name, in table order, until it
// returns true.
template <class Test>
static bool sym_AnyRowNamed(const char* name, Test test) {
    // Passing row + 1 resumes after the last hit instead of at the first-letter row. After the
    // final table row it equals kExprSymbolCount, which gives -1 and ends the loop.
    for (int row = FindSymbolRow(name); row >= 0; row = FindSymbolRow(name, row + 1)) {
        if (test(ExprSymbolTable[row])) return true;
    }
    return false;
}

uint32_t GetFunctionDeviceMask(const char* name) {
    uint32_t mask = 0;
    sym_AnyRowNamed(name, [&](const ExprSymbol& symbol) {
        // Returning false moves on to the next row of the same name, so a variable row doesn't
        // hide a function row.
        if (symbol.minArgs == 0) return false;
        mask = symbol.deviceMask;
        return true;
    });
    return mask;
}

bool IsFunctionSymbol(const char* name) {
    return sym_AnyRowNamed(
        name, [](const ExprSymbol& symbol) { return symbol.minArgs != 0 || (symbol.unitFlags & kUnitImported) != 0; });
}

bool IsFunctionName(const char* text) {
    if (!text || !*text || (*text >= '0' && *text <= '9')) return false;
    // Scans the whole table instead of using FindSymbolRow, which ignores case: "sin" is no match
    // for SIN here. Rows marked kAnaNeverFound are considered too.
    for (int row = 0; row < kExprSymbolCount; ++row) {
        const ExprSymbol& symbol = ExprSymbolTable[row];
        if (symbol.maxArgs != 0 && symbol.name && std::strcmp(symbol.name, text) == 0) return true;
    }
    return false;
}

bool IsDeviceArgumentName(const char* name) {
    return sym_AnyRowNamed(name, [](const ExprSymbol& symbol) { return (symbol.kindFlags & kKindNodeArgument) != 0; });
}

bool IsDeviceQuantityName(const char* name) {
    // One row must meet both conditions; a flag on one row and arguments on another of the same
    // name don't add up.
    return sym_AnyRowNamed(name, [](const ExprSymbol& symbol) {
        return (symbol.kindFlags & (kKindNodeArgument | kKindDeviceQuantity)) != 0 && symbol.minArgs != 0;
    });
}
