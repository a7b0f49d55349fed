/*
 * Finds models, subcircuits, macros and parameter statements by name. A model is sought first
 * among the circuit's own statements, scope by scope outward, and then in the libraries of list 0,
 * while the other kinds go straight to the libraries. FindInLibraries takes a LibrarySearch whose
 * mode picks the wanted record kinds, loads an entry's index on demand, rules the entry out
 * through a cached set of names where it can, and otherwise walks its records. A library model
 * that is found becomes a statement row of scope 1. Callers must test search.reported before they
 * read -1 as a plain miss.
 */
#include "models/lookup.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/result.h"
#include "core/textfile.h"
#include "models/binlib.h"

namespace {

// FindModelOrReport picks between the two by model type: kModelUIo takes the second, other types
// the first.
enum : int {
    kLkMsgMissingModel = 10834,
    kLkMsgMissingIoModel = 10852,
};

// Circuit statements of other level types are passed over by the binned searches before their
// parameters are parsed.
bool lk_IsBinnedLevelType(int type) {
    return type == kModelBsim3N || type == kModelBsim3P || type == kModelBsim4N || type == kModelBsim4P;
}

// "B." at the start of the name (the base name compared without case).
bool lk_IsVariantOf(const char* name, const char* base) {
    // The length test keeps an empty base from matching ".1", and the dot test keeps NCH from
    // matching NCH2.1, while NCH.1 and nch.2.5 both pass. Reading name[n] stays inside the string,
    // because n equal characters mean the name is at least n long.
    size_t n = std::strlen(base);
    return name && n && CompareNoCaseN(name, base, n) == 0 && name[n] == '.';
}

// Gives the next scope outward, with -1 ending the caller's loop. Scope 1 goes to 0 without asking
// the scope table. For scope 5 a table answer of 3 is used, while 5 or 7 gives -1.
int lk_EnclosingScope(const ModelStatementList& list, int scope) {
    if (scope <= 0) return -1;
    if (scope == 1) return 0;
    int outer = CircuitScopes().EnclosingScope(list.Document, scope);
    // A scope table that points a scope at itself or inward would never end.
    return outer >= 0 && outer < scope ? outer : -1;
}

// A bounded reader over the index contents that came from a file: every read
// checks the remaining length, so a damaged index ends the scan instead of
// reading past its block.
struct lk_IndexReader {
    // Borrowed from the library entry: the block must outlive the reader and the views TextView
    // hands out.
    const char* data;
    int32_t size;
    // Moves only after a length check. The check is written as size - pos < n because pos + n
    // could overflow on a damaged length.
    int32_t pos = 0;
    // Stays set once a read fails, so a caller can read several fields in a row and test once
    // before using them.
    bool bad = false;

    // Leaves *out untouched on failure, which is why the readers below start from zero and return
    // that. Fields lie unaligned in the block, so they are copied out instead of being read
    // through a cast pointer.
    bool Take(void* out, int32_t n) {
        if (bad || n < 0 || size - pos < n) {
            bad = true;
            return false;
        }
        std::memcpy(out, data + pos, static_cast<size_t>(n));
        pos += n;
        return true;
    }
    int32_t Long() {
        int32_t v = 0;
        Take(&v, 4);
        return v;
    }
    int Byte() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    double Double() {
        double v = 0;
        Take(&v, 8);
        return v;
    }
    std::string Text() {
        // A text is a 16-bit length followed by its bytes, with no terminator. A length of 12 with
        // 8 bytes left sets bad and gives an empty string, the same result as a stored empty text,
        // so only bad tells them apart.
        int16_t n = 0;
        if (!Take(&n, 2) || n < 0 || size - pos < n) {
            bad = true;
            return std::string();
        }
        std::string text(data + pos, static_cast<size_t>(n));
        pos += n;
        return text;
    }
    // The same text in place: valid while the index is; a search that walks
    // every model of a library compares names without copying each one.
    std::string_view TextView() {
        // The view has no terminating zero, so a caller that needs a C string must copy it into a
        // std::string first.
        int16_t n = 0;
        if (!Take(&n, 2) || n < 0 || size - pos < n) {
            bad = true;
            return {};
        }
        std::string_view text(data + pos, static_cast<size_t>(n));
        pos += n;
        return text;
    }
};

// A library model brought in earlier is a statement of scope 1 already: a
// second search gives that row, where parsing the text again would only report
// a duplicate definition.
int lk_BroughtInRow(const CircuitModels* models, int type, const char* name) {
    // Both types are reduced to their base before comparing, so a caller may pass either a level
    // type or a base type. The first matching row wins.
    const ModelStatementList& list = models->ModelStatements;
    for (int row = 0; row < list.Count; ++row) {
        const ModelStatement& st = list.Entries[row];
        if (st.Scope == 1 && BaseMosType(st.Type) == BaseMosType(type) && st.Name && CompareNoCase(st.Name, name) == 0)
            return row;
    }
    return -1;
}

// Brings the named model of a binary library into the circuit (scope 1,
// source kind 3, the memo kept): the new statement row, or -1.
int lk_BringInBinaryModel(CircuitModels* models, const char* path, int type, const char* name, bool* reported,
                          int* error) {
    // Comes before the file is loaded, so a model found a second time costs no read and makes no
    // second statement.
    if (const int row = lk_BroughtInRow(models, type, name); row >= 0) return row;
    ModelLibrary library;
    int rc = LoadModelLibrary(library, path, true, false);
    if (rc) {
        *reported = true;
        *error = rc;
        return -1;
    }
    // Only the library's names are folded to capitals here, so the name passed in must already be
    // in capitals. The first match in library order is taken.
    LibraryModel* found = nullptr;
    for (LibraryModel* m = library.First(); m && !found; m = ModelLibrary::Next(m)) {
        if (BaseMosType(m->ModelType) != type && m->ModelType != type) continue;
        char upper[kLibraryNameSize];
        CopyUpper(upper, m->Name, sizeof upper);
        if (std::strcmp(upper, name) == 0) found = m;
    }
    // Leaves *reported alone: the caller sees a plain miss, not an error.
    if (!found) return -1;
    char* text = WriteModelStatement(found->ModelType, 0, found->Values, ModelParamCount(found->ModelType), found->Name,
                                     nullptr, nullptr);
    if (!text) {
        *reported = true;
        *error = kResultShown;
        return -1;
    }
    RemoveChar(text, '\r');
    StatementSource source{kSourceBinaryLibrary, 1, 0, 0};
    rc = ParseModelStatement(models, text, source, 0, path, true);
    // The text belongs to this function and is freed before the result is tested, so the failing
    // path releases it too.
    MemFree(text);
    if (rc) {
        *reported = true;
        *error = rc;
        return -1;
    }
    // Relies on a successful parse having appended its statement at the end of the list.
    int row = models->ModelStatements.Count - 1;
    // The memo is not among the arguments the statement text was written from, so it is copied to
    // the row separately.
    if (found->Memo[0]) SetString(&models->ModelStatements.Entries[row].Memo, found->Memo);
    return row;
}

// Both ends count as inside. With bins of 1u to 2u and 2u to 5u, a length of 2u fits both, and the
// bin met first is used.
bool lk_RangeHolds(double lmin, double lmax, double wmin, double wmax, double l, double w) {
    return lmin <= l && l <= lmax && wmin <= w && w <= wmax;
}

// Called before the range is tested, so the log also shows the bins that were looked at and
// rejected. The range array is in the order LMIN, LMAX, WMIN, WMAX, and a null list means that no
// log is wanted.
void lk_LogBinned(LibrarySearch& search, const char* name, int level, const double range[4], const char* path) {
    if (!search.list) return;
    char line[512];
    FormatBounded(line, sizeof line, "Found %s LEVEL=%d LMIN=%g LMAX=%g WMIN=%g MAX=%g in %s", name, level, range[0],
                  range[1], range[2], range[3], path);
    search.list->push_back(line);
}

// The modes whose hit is brought into the circuit and returned as a statement row.
bool lk_IsModelMode(int mode) {
    return mode == kFindModel || mode == kFindModelAll || mode == kFindModelInEntry || mode == kFindBinnedModel;
}

// The modes that collect names and never end a walk early, so the libraries in their range are
// read to the end.
bool lk_IsListMode(int mode) {
    return mode == kListModelsFromSecond || mode == kListModelsOnce || mode == kListModelsAll;
}

// Only kListModelsOnce drops repeats, by scanning the whole list, which includes names the caller
// had put there beforehand. The other list modes keep a name once per library record that holds
// it.
void lk_AddName(LibrarySearch& search, const char* name) {
    if (!search.list) return;
    if (search.mode == kListModelsOnce)
        for (const std::string& s : *search.list)
            if (s == name) return;
    search.list->push_back(name);
}

// Without an index: a binary library is searched by loading it.
long lk_SearchBinaryDirect(CircuitModels* models, LibrarySearch& search, const char* path, bool* done) {
    *done = false;
    // Other modes return before the file is opened, since this loop yields only models.
    if (!lk_IsModelMode(search.mode) && !lk_IsListMode(search.mode)) return -1;
    ModelLibrary library;
    int rc = LoadModelLibrary(library, path, true, false);
    if (rc) {
        // A library that fails to load ends the whole search through *done, so later libraries
        // cannot hide the error.
        search.error = rc;
        search.reported = true;
        *done = true;
        return -1;
    }
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m)) {
        int type = m->ModelType;
        // search.type must already be a base type, because only the model's side is reduced.
        // Listing for kModelLpnp also takes kModelPnp models; a find does not, since
        // FindModelByName makes a second search for that case.
        bool typeMatches = BaseMosType(type) == search.type ||
                           (lk_IsListMode(search.mode) && search.type == kModelLpnp && type == kModelPnp);
        if (!typeMatches || !m->Name[0]) continue;
        char upper[kLibraryNameSize];
        CopyUpper(upper, m->Name, sizeof upper);
        if (lk_IsListMode(search.mode)) {
            lk_AddName(search, upper);
            continue;
        }
        if (search.mode == kFindBinnedModel) {
            int idx[4];
            // A type without binning parameters has no ranges to compare, so it is skipped even
            // when its name fits.
            if (!search.name || !lk_IsVariantOf(upper, search.name) || !BinningParamIndices(type, idx)) continue;
            double range[4];
            bool all = true;
            for (int k = 0; k < 4; ++k) {
                range[k] = m->Values[idx[k]];
                // A model counts as a bin only when all four limits are set: with WMAX unset it is
                // skipped and not logged.
                if (IsUnsetValue(range[k])) all = false;
            }
            if (!all) continue;
            // The level is stored as a double in the first value, so it is rounded, not cut off,
            // to the whole number the log shows.
            lk_LogBinned(search, upper, static_cast<int>(std::lround(m->Values[0])), range, path);
            if (!lk_RangeHolds(range[0], range[1], range[2], range[3], search.l, search.w)) continue;
            *done = true;
            // Passes the full name of the bin, such as NCH.3, not the base name NCH that was
            // searched for. The library is loaded again there and the model is found by that name.
            return lk_BringInBinaryModel(models, path, search.type, upper, &search.reported, &search.error);
        }
        // An exact comparison against the capitals made above, so search.name must be in capitals.
        if (!search.name || std::strcmp(upper, search.name) != 0) continue;
        *done = true;
        return lk_BringInBinaryModel(models, path, search.type, upper, &search.reported, &search.error);
    }
    return -1;
}

// Walks the index records of one entry. *done is set when the search ends here.
std::string lk_ModelKey(int baseType, std::string_view name) {
    // Puts the type's raw bytes before the name, so that one set can hold equal names of different
    // types. Those bytes can include zeros, so a key must be handled with its length and never as
    // a C string.
    std::string key(sizeof baseType, '\0');
    std::memcpy(key.data(), &baseType, sizeof baseType);
    key.append(name);
    return key;
}

// A name as names compare without case (lk_IsVariantOf).
std::string lk_Folded(std::string_view text) {
    // Used for binned bases only. Exact keys keep their case, because the walk compares exact
    // names with case. A bin NCH.1.2 is thus filed under the folded bases nch and nch.1.
    std::string out(text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

// The model names of entry `i`'s loaded index, read by the record layout the
// walk below reads, up to where that walk would stop.
const LibraryModelNames& lk_ModelNames(CircuitModels* models, int i, const LibraryEntry& entry) {
    // The cache is a vector indexed by the entry's place in list 0. The reference returned points
    // into it and lasts only until the vector grows or is cleared.
    std::vector<LibraryModelNames>& all = models->LibraryNames;
    if (all.size() <= static_cast<size_t>(i)) all.resize(static_cast<size_t>(i) + 1);
    LibraryModelNames& names = all[static_cast<size_t>(i)];
    // The block's address and size tell whether the names still belong to this index; a reloaded
    // index normally differs in one of them and is scanned again.
    if (names.Index == entry.Index && names.IndexSize == entry.IndexSize) return names;
    names.Keys.clear();
    names.BinnedBases.clear();
    names.EndsEarly = false;
    lk_IndexReader in{entry.Index, entry.IndexSize};
    const int32_t count = in.Long();
    int fileKind = 0;
    for (int32_t r = 0; r < count && !in.bad && !names.EndsEarly; ++r) {
        const int kind = in.Byte();
        if (in.bad) break;
        switch (kind) {
        case kIndexCircuitFile:
        case kIndexTextFile:
        case kIndexBinaryFile:
            // The values are thrown away, but each must be read in the order and width
            // lk_SearchIndex uses, or the records after it are read out of step. A layout change
            // has to be made in both functions.
            in.Long();
            in.TextView();
            in.Byte();
            fileKind = kind;
            break;
        case kIndexModel: {
            const std::string_view name = in.TextView();
            const int type = BaseMosType(in.Byte());
            // The && also decides whether the flag byte is read, since the record has one only for
            // the NMOS and PMOS base types. A flag of 1 is followed by 36 more bytes: the level
            // and four doubles.
            const bool binned = (type == kModelNmos || type == kModelPmos) && in.Byte() == 1;
            if (binned) {
                in.Long();
                for (int k = 0; k < 4; ++k) in.Double();
            }
            // The fields that follow depend on the file record last met. A position and a line
            // take 8 bytes under a text file, a page makes it 12 under a circuit file, and a
            // binary file has none of them.
            if (fileKind == kIndexCircuitFile || fileKind == kIndexTextFile) {
                in.Long();
                in.Long();
            }
            if (fileKind == kIndexCircuitFile) in.Long();
            // Leaves the switch without adding the model, so a record cut short never puts a
            // made-up name in the set; the loop condition then ends the scan.
            if (in.bad) break;
            names.Keys.insert(lk_ModelKey(type, name));
            // A binned model is a variant of the name before each of its dots.
            if (binned)
                for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1))
                    if (dot > 0) names.BinnedBases.insert(lk_ModelKey(type, lk_Folded(name.substr(0, dot))));
            break;
        }
        case kIndexSubcircuit:
        case kIndexMacro:
            in.TextView();
            in.Long();
            in.Long();
            if (fileKind == kIndexCircuitFile) in.Long();
            break;
        case kIndexParameters:
            in.Long();
            in.Long();
            if (fileKind == kIndexCircuitFile) in.Long();
            break;
        // Remembered because the walk gives up the whole search at an unknown kind. A block that
        // merely ends too soon leaves this false, as the walk then goes on to the next library.
        default: names.EndsEarly = true; break;
        }
    }
    names.Index = entry.Index;
    names.IndexSize = entry.IndexSize;
    return names;
}

// The result depends on the mode: a statement row for a model, a byte position for a subcircuit or
// a macro position, 0 for a macro text or an indexed file. A -1 with *done false lets
// FindInLibraries try the next library, while -1 with *done true ends the search there.
long lk_SearchIndex(CircuitModels* models, LibrarySearch& search, const LibraryEntry& entry, bool* done) {
    *done = false;
    lk_IndexReader in{entry.Index, entry.IndexSize};
    int32_t count = in.Long();
    // A file record governs the records after it until the next one. Its kind tells which position
    // fields they carry, and its path is the file they are read from.
    int fileKind = 0;
    std::string file;
    for (int32_t r = 0; r < count && !in.bad; ++r) {
        int kind = in.Byte();
        if (in.bad) break;
        switch (kind) {
        case kIndexCircuitFile:
        case kIndexTextFile:
        case kIndexBinaryFile: {
            in.Long();
            file = in.Text();
            in.Byte();
            fileKind = kind;
            // Never sets *done, so the files of every entry in the range are gathered.
            if (search.mode == kCheckLibraryFiles && search.list) search.list->push_back(file);
            if (search.mode == kFindIndexedFile && search.name && file == search.name) {
                *done = true;
                return 0;
            }
            break;
        }
        case kIndexModel: {
            const std::string_view nameView = in.TextView();
            int type = in.Byte();
            bool binned = false;
            int level = 0;
            double range[4] = {0, 0, 0, 0};
            if (BaseMosType(type) == kModelNmos || BaseMosType(type) == kModelPmos) {
                binned = in.Byte() == 1;
                if (binned) {
                    level = in.Long();
                    for (double& v : range) v = in.Double();
                }
            }
            long position = 0;
            int line = 0, page = 0;
            if (fileKind == kIndexCircuitFile || fileKind == kIndexTextFile) {
                position = in.Long();
                line = in.Long();
            }
            if (fileKind == kIndexCircuitFile) page = in.Long();
            // The fields are read in full before any test, so a model that is passed over still
            // leaves the reader at the start of the next record. The breaks below leave only the
            // switch.
            if (in.bad) break;
            bool typeMatches = BaseMosType(type) == search.type ||
                               (lk_IsListMode(search.mode) && search.type == kModelLpnp && type == kModelPnp);
            if (!typeMatches) break;
            if (lk_IsListMode(search.mode)) {
                lk_AddName(search, std::string(nameView).c_str());
                break;
            }
            if (!lk_IsModelMode(search.mode) || !search.name) break;
            // Compares with case, unlike the binned search, so search.name must be spelled as the
            // index holds it.
            if (search.mode != kFindBinnedModel && nameView != search.name) break;
            const std::string name(nameView);
            if (search.mode == kFindBinnedModel) {
                if (!binned || !lk_IsVariantOf(name.c_str(), search.name)) break;
                lk_LogBinned(search, name.c_str(), level, range, file.c_str());
                if (!lk_RangeHolds(range[0], range[1], range[2], range[3], search.l, search.w)) break;
            }
            *done = true;
            // Models of a binary library carry no position, so they are found again by name in the
            // loaded library.
            if (fileKind == kIndexBinaryFile)
                return lk_BringInBinaryModel(models, file.c_str(), search.type, name.c_str(), &search.reported,
                                             &search.error);
            // The text branch: the statement reader brings the model in.
            if (const int row = lk_BroughtInRow(models, search.type, name.c_str()); row >= 0) return row;
            int error = 0;
            // *done is already set, so a reader that gives -1 without an error still ends the
            // search as a miss, and a later library with the same name is not tried.
            long row = LibraryTextReader().ReadLibraryModel(models, search.type, name.c_str(), file.c_str(), position,
                                                            line, page, &error);
            if (error) {
                search.error = error;
                search.reported = true;
            }
            return row;
        }
        case kIndexSubcircuit:
        case kIndexMacro: {
            std::string name = in.Text();
            long position = in.Long();
            int line = in.Long();
            int page = fileKind == kIndexCircuitFile ? in.Long() : 0;
            if (in.bad) break;
            bool wanted = kind == kIndexSubcircuit
                              ? (search.mode == kFindSubcircuit || search.mode == kFindSubcircuitInEntry)
                              : (search.mode == kFindMacro || search.mode == kFindMacroPosition);
            if (!wanted || !search.name || name != search.name) break;
            *done = true;
            // The byte position returned means nothing without the file and page it counts from,
            // so both are handed back with it.
            search.page = page;
            search.file = file;
            if (search.mode == kFindMacro) {
                if (!search.buffer) return -1;
                int rc = 0;
                // A false result with rc zero is a plain miss. A nonzero rc is passed on as a
                // reported error whichever result came with it.
                if (!LibraryTextReader().ReadMacroText(file.c_str(), position, line, page, search.buffer,
                                                       search.bufferSize, &rc) &&
                    !rc)
                    return -1;
                if (rc) {
                    search.error = rc;
                    search.reported = true;
                    return -1;
                }
                return 0;
            }
            // Gets the macro's name for a macro position search, but the library file's path for a
            // subcircuit search. kFindMacro has already returned above.
            if (search.buffer)
                CopyTextBounded(search.buffer, kind == kIndexMacro ? name.c_str() : file.c_str(), search.bufferSize);
            return position;
        }
        case kIndexParameters: {
            long position = in.Long();
            int line = in.Long();
            int page = fileKind == kIndexCircuitFile ? in.Long() : 0;
            if (in.bad) break;
            if (search.mode != kReadParameters && search.mode != kReadParametersInEntry) break;
            // A success does not set *done: parameter statements are read one after another, in
            // record order, through all entries in the range, and only a failure stops the walk.
            int rc = ReadLibraryStatementAt(models, search.type, file.c_str(), position, line, page);
            if (rc) {
                search.error = rc;
                search.reported = true;
                *done = true;
                return -1;
            }
            break;
        }
        default:
            // An unknown record kind: the rest cannot be read in step.
            *done = true;
            return -1;
        }
    }
    return -1;
}

}  // namespace

namespace {

// Reports success and leaves entry.Index null, which makes FindInLibraries search binary libraries
// directly and pass over text ones.
class NoLibraryIndexes final : public LibraryIndexes {
public:
    int LoadIndex(CircuitModels*, LibraryEntry&) override { return 0; }
};

// Lookups give a miss without an error, while opening a circuit fails outright. As no file is
// taken for a circuit, OpenLibraryTextAt then opens a path as plain text unless its mode is 1.
class NoLibraryTexts final : public LibraryTexts {
public:
    int ReadLibraryModel(CircuitModels*, int, const char*, const char*, long, int, int, int* error) override {
        if (error) *error = 0;
        return -1;
    }
    bool ReadMacroText(const char*, long, int, int, char*, size_t, int* error) override {
        if (error) *error = 0;
        return false;
    }
    int OpenCircuitText(TextFile&, const char*, long, int, int) override { return kResultFileNotFound; }
    bool IsCircuitFile(const char*) override { return false; }
};

PortSlot<LibraryIndexes, NoLibraryIndexes> lk_indexes{"LibraryIndexes", PortFill::kAtStartup};
PortSlot<LibraryTexts, NoLibraryTexts> lk_texts{"LibraryTexts", PortFill::kAtStartup};

// Until a statement reader is installed library texts give no statements.
class NoLibraryStatementReader final : public LibraryStatementReader {
public:
    int ReadLibraryStatement(CircuitModels*, TextFile&, const char*, int, int) override { return 0; }
};

PortSlot<LibraryStatementReader, NoLibraryStatementReader> lk_statementReader{"LibraryStatementReader",
                                                                              PortFill::kAtStartup};

}  // namespace

LibraryStatementReader& LibraryStatements() { return lk_statementReader.Get(); }

LibraryIndexes& LibraryIndexFiles() { return lk_indexes.Get(); }

LibraryIndexes* InstallLibraryIndexes(LibraryIndexes* port) { return lk_indexes.Install(port); }

LibraryTexts& LibraryTextReader() { return lk_texts.Get(); }

LibraryTexts* InstallLibraryTexts(LibraryTexts* port) { return lk_texts.Install(port); }

LibraryStatementReader* InstallLibraryStatementReader(LibraryStatementReader* reader) {
    return lk_statementReader.Install(reader);
}

// ---- library lists -------------------------------------------------------------------------------

char* StripQuotedText(char* text) {
    // Edits the caller's buffer, which must be writable. Text around the quotes is dropped, so x
    // "my lib.lib" y becomes my lib.lib; without a closing quote everything after the opening one
    // is kept.
    if (!text) return text;
    char* open = std::strchr(text, '"');
    if (open) {
        char* close = std::strchr(open + 1, '"');
        size_t n = close ? static_cast<size_t>(close - open - 1) : std::strlen(open + 1);
        // Source and target overlap in the same buffer, so this has to be memmove. The opening
        // quote leaves room for the terminator written next.
        std::memmove(text, open + 1, n);
        text[n] = 0;
    }
    return TrimSpaces(text);
}

// The buffer must hold kPathSize characters, as the name is copied and resolved in it. A null or
// blank name stands for the master library NOM.LIB.
int NormalizeLibraryName(char* buffer, const char* name) {
    CopyTextBounded(buffer, name ? name : "", kPathSize);
    for (char* c = buffer; *c; ++c) {
        if (*c == '\r' || *c == '\n')
            *c = ' ';
        else if (*c == '\\')
            *c = '/';
    }
    StripQuotedText(buffer);
    if (!*buffer) CopyTextBounded(buffer, "NOM.LIB", kPathSize);
    int rc = FindFileOnPaths(buffer, kPathLibrary);
    // A name the path search does not find is still accepted when it is a source that is open
    // already.
    if (rc && IsOpenSourcePath(buffer)) return 0;
    return rc;
}

// Adds a library once: a path already listed gives its existing index and no new entry. With
// searchAll and list 1, list 0 is looked through first, so the index returned may belong to either
// list.
int AddLibraryFile(CircuitModels* models, const char* name, int list, int* outIndex, bool searchAll) {
    if (outIndex) *outIndex = -1;
    if (!models || list < 0 || list > 1) return kResultMissingParam;
    char path[kPathSize];
    int rc = NormalizeLibraryName(path, name);
    if (rc) {
        // Keeps the name as the caller wrote it, not the resolved path, for the message that
        // reports the failure.
        SetPendingText(name && *name ? name : "NOM.LIB");
        return rc;
    }
    for (int l = searchAll ? 0 : list; l <= list; ++l) {
        const LibraryList& entries = models->LibraryLists[l];
        for (int i = 0; i < entries.Count; ++i) {
            // Paths compare exactly: file names are case-sensitive here.
            if (entries.Entries[i].Path && std::strcmp(entries.Entries[i].Path, path) == 0) {
                if (outIndex) *outIndex = i;
                return 0;
            }
        }
    }
    LibraryList& target = models->LibraryLists[list];
    models->LibraryNames.clear();
    // Capacity runs 8, 16, 32 and so on. Growing can move the array, so pointers and references to
    // entries must be fetched again after a call. The list takes over the new block only on
    // success.
    if (target.Count >= target.Capacity) {
        int capacity = target.Capacity ? target.Capacity * 2 : 8;
        void* block = target.Entries;
        if (!ResizeZeroed(&block, sizeof(LibraryEntry) * static_cast<size_t>(capacity),
                          sizeof(LibraryEntry) * static_cast<size_t>(target.Capacity)))
            return kResultNoMemory;
        target.Entries = static_cast<LibraryEntry*>(block);
        target.Capacity = capacity;
    }
    LibraryEntry& entry = target.Entries[target.Count];
    // The null Index is what makes FindInLibraries load the index at the first search that reaches
    // this entry.
    std::memset(&entry, 0, sizeof entry);
    entry.Path = DuplicateString(path);
    if (!entry.Path) return kResultNoMemory;
    if (outIndex) *outIndex = target.Count;
    // Counted only once the path is held, so running out of memory leaves no half-made entry in
    // the list.
    ++target.Count;
    return 0;
}

void ClearLibraryList(CircuitModels* models, int list) {
    if (!models || list < 0 || list > 1) return;
    LibraryList& target = models->LibraryLists[list];
    // The cached names are recognised by block address and size, and a later index could be placed
    // where a freed one was, so the cache goes together with the blocks.
    models->LibraryNames.clear();
    for (int i = 0; i < target.Count; ++i) {
        FreeString(&target.Entries[i].Path);
        MemFree(target.Entries[i].Index);
    }
    MemFree(target.Entries);
    // Leaves a valid empty list: AddLibraryFile can fill it again, starting from capacity 8.
    target.Entries = nullptr;
    target.Count = 0;
    target.Capacity = 0;
}

// Mode 1 forces the file to be opened as a circuit; otherwise the file itself is tested. *outKind
// becomes 1 for a circuit, 2 for plain text and stays 0 on failure. The page matters only for a
// circuit.
int OpenLibraryTextAt(TextFile& stream, int mode, const char* path, long start, int line, int page, int* outKind) {
    if (outKind) *outKind = 0;
    bool circuit = mode == 1 || LibraryTextReader().IsCircuitFile(path);
    if (circuit) {
        int rc = LibraryTextReader().OpenCircuitText(stream, path, start, line, page);
        if (!rc && outKind) *outKind = 1;
        return rc;
    }
    int rc = stream.OpenSource(path, line, start, -999);
    if (!rc && outKind) *outKind = 2;
    return rc;
}

// ---- lookup --------------------------------------------------------------------------------------

int ModelStatementList::FindInScope(int type, int scope, const char* name) const {
    // Works from the inside outward, so a local definition hides an outer one of the same name.
    // For scope 3 enclosed by scope 1 the order is 3, 1, 0.
    int base = BaseMosType(type);
    for (int s = scope; s >= 0; s = lk_EnclosingScope(*this, s)) {
        int row = FindStatement(base, s, name);
        if (row >= 0) return row;
    }
    return -1;
}

int FindModelByName(CircuitModels* models, int type, int scope, const char* name, bool* reported) {
    if (reported) *reported = false;
    if (!models || !name) return -1;
    ModelStatementList& list = models->ModelStatements;
    int row = list.FindInScope(type, scope, name);
    if (row >= 0) return row;
    LibrarySearch search;
    search.type = BaseMosType(type);
    search.name = name;
    search.mode = kFindModel;
    row = static_cast<int>(FindInLibraries(models, search));
    // A reported library error ends the lookup here, so the fallback below cannot cover it up and
    // the caller does not add a missing-model message.
    if (search.reported) {
        if (reported) *reported = true;
        return -1;
    }
    if (row >= 0) return row;
    // An LPNP part without a model of its own type takes a PNP one, from the circuit's scopes
    // first and then from the libraries. A PNP part likewise takes an LPNP statement of the
    // circuit. An empty name gets no such second chance.
    if (*name && (type == kModelLpnp || type == kModelPnp)) {
        int other = type == kModelLpnp ? kModelPnp : kModelLpnp;
        row = list.FindInScope(other, scope, name);
        if (row >= 0) return row;
        LibrarySearch pnp;
        pnp.type = kModelPnp;
        pnp.name = name;
        pnp.mode = kFindModel;
        row = static_cast<int>(FindInLibraries(models, pnp));
        if (pnp.reported) {
            if (reported) *reported = true;
            return -1;
        }
        return row;
    }
    return -1;
}

int FindModelOrReport(CircuitModels* models, int type, int scope, const char* name) {
    bool reported = false;
    // Statements and libraries hold their names in capitals; a part's name
    // read with its case kept (a netlist keeps the user's spelling) is the
    // same name. The message names it as written.
    std::string upper(name ? name : "");
    for (char& c : upper) c = UpperChar(c);
    int row = FindModelByName(models, type, scope, name ? upper.c_str() : nullptr, &reported);
    // Reaches a name that is held with small letters, since index names are compared with case. It
    // is skipped when the spelling was in capitals anyway, as it would repeat the same search.
    if (row < 0 && !reported && name && upper != name) row = FindModelByName(models, type, scope, name, &reported);
    if (row < 0 && !reported) {
        int id = type == kModelUIo ? kLkMsgMissingIoModel : kLkMsgMissingModel;
        SetPendingMessage(id, name ? name : "");
        ReportStatementMessage(models, scope, nullptr, nullptr, id);
    }
    return row;
}

int FindPartModelByName(CircuitModels* models, int type, int scope, const char* modelText) {
    std::string name = modelText ? modelText : "";
    // Trimming needs a writable buffer, so it works on the copy and leaves modelText as it was. A
    // null or empty text skips it and is looked up as an empty name.
    char* trimmed = name.empty() ? nullptr : &name[0];
    if (trimmed) name = TrimWhitespace(trimmed);
    return FindModelOrReport(models, type, scope, name.c_str());
}

void ComputeBinningRange(CircuitModels* models, int row, int type) {
    ModelStatement* st = models ? models->ModelStatements.At(row) : nullptr;
    if (!st || st->BinChecked) return;
    // Set before the parse, so a statement that fails to parse, or has no ranges, is not parsed
    // again by every later search.
    st->BinChecked = 1;
    int idx[4];
    if (!BinningParamIndices(type, idx)) return;
    ModelRecord record;
    std::memset(&record, 0, sizeof record);
    record.StatementRow = row;
    int notes = models->Notes.Count;
    // Stops at the first step that fails, which leaves the statement unbinned.
    if (record.AllocateValues(type) == 0 && record.SetDefaultValues(type, false) == 0 &&
        ParseModelParameters(models, &record) == 0) {
        // Fetched again because the parse may have moved the rows since the pointer was taken.
        st = models->ModelStatements.At(row);
        // Limits filled in by the defaults do not count: a statement that gives LMIN, LMAX and
        // WMIN but no WMAX is not a bin.
        if (record.Given[idx[0]] && record.Given[idx[1]] && record.Given[idx[2]] && record.Given[idx[3]]) {
            st->Binned = 1;
            st->BinLevel = static_cast<int>(std::lround(record.Values[0]));
            st->BinLMin = record.Values[idx[0]];
            st->BinLMax = record.Values[idx[1]];
            st->BinWMin = record.Values[idx[2]];
            st->BinWMax = record.Values[idx[3]];
        }
    }
    record.Release();
    // This parse only looks at the ranges: its notes come again with the real one.
    while (models->Notes.Count > notes) {
        CompileNote& dropped = models->Notes.Entries[--models->Notes.Count];
        FreeString(&dropped.Text);
        FreeString(&dropped.Place);
    }
}

int FindBinnedModelInScope(CircuitModels* models, int type, int scope, const char* baseName, double l, double w) {
    if (!models || !baseName || !*baseName) return -1;
    int base = BaseMosType(type);
    ModelStatementList& list = models->ModelStatements;
    // When a scope has variants but none that holds l and w, the walk goes on outward, so a
    // fitting bin of an outer scope is still found.
    for (int s = scope; s >= 0; s = lk_EnclosingScope(list, s)) {
        for (int row = 0; row < list.Count; ++row) {
            const ModelStatement& st = list.Entries[row];
            if (st.Type != base || st.Scope != s || !lk_IsBinnedLevelType(st.LevelType)) continue;
            if (!lk_IsVariantOf(st.Name, baseName)) continue;
            ComputeBinningRange(models, row, st.LevelType);
            // Read from the list again, since computing the range parses the statement and may
            // move the rows, which would leave st dangling.
            const ModelStatement& checked = list.Entries[row];
            if (checked.Binned &&
                lk_RangeHolds(checked.BinLMin, checked.BinLMax, checked.BinWMin, checked.BinWMax, l, w))
                return row;
        }
    }
    return -1;
}

void ListBinnedVariantsInScope(CircuitModels* models, int type, int scope, const char* baseName,
                               std::vector<std::string>* out) {
    if (!models || !baseName || !*baseName || !out) return;
    ModelStatementList& list = models->ModelStatements;
    // Goes through all enclosing scopes and tests no range, so the log can explain why a size
    // found no bin. Variants without a full set of limits are listed too.
    for (int s = scope; s >= 0; s = lk_EnclosingScope(list, s)) {
        for (int row = 0; row < list.Count; ++row) {
            const ModelStatement& st = list.Entries[row];
            if (st.Type != BaseMosType(type) || st.Scope != s || !lk_IsBinnedLevelType(st.LevelType)) continue;
            if (!lk_IsVariantOf(st.Name, baseName)) continue;
            ComputeBinningRange(models, row, st.LevelType);
            const ModelStatement& checked = list.Entries[row];
            char line[512];
            FormatBounded(line, sizeof line, "Found %s LMIN=%g LMAX=%g WMIN=%g WMAX=%g in the circuit", checked.Name,
                          checked.BinLMin, checked.BinLMax, checked.BinWMin, checked.BinWMax);
            out->push_back(line);
        }
    }
}

// Bins of the circuit come before those of any library. The log receives only the library
// candidates; those of the circuit come from ListBinnedVariantsInScope.
int FindPartBinnedModel(CircuitModels* models, int type, int scope, const char* baseName, double l, double w,
                        std::vector<std::string>* log) {
    int row = FindBinnedModelInScope(models, type, scope, baseName, l, w);
    if (row >= 0) return row;
    LibrarySearch search;
    search.type = BaseMosType(type);
    search.name = baseName;
    search.mode = kFindBinnedModel;
    search.list = log;
    search.l = l;
    search.w = w;
    return static_cast<int>(FindInLibraries(models, search));
}

long FindInLibraries(CircuitModels* models, LibrarySearch& search) {
    search.error = 0;
    search.reported = false;
    if (!models) return -1;
    LibraryList& list = models->LibraryLists[0];
    // The range is settled before the loop, so entries added to the list during the search are not
    // visited by it.
    int first = 0, last = list.Count - 1;
    switch (search.mode) {
    case kFindModelInEntry:
    case kFindSubcircuitInEntry:
    case kReadParametersInEntry: first = last = search.entry; break;
    case kListModelsFromSecond: first = 1; break;
    case kListModelsOnce: last = list.Count > 0 ? 0 : -1; break;
    default: break;
    }
    // The clamps turn an entry outside the list into an empty loop. With three libraries, entry 5
    // gives 5 to 2 and entry -1 gives 0 to -1, and both return -1.
    if (first < 0) first = 0;
    if (last >= list.Count) last = list.Count - 1;
    for (int i = first; i <= last; ++i) {
        if (!list.Entries[i].Path || !*list.Entries[i].Path) continue;
        bool done = false;
        long result = -1;
        if (!list.Entries[i].Index) {
            // An index that cannot be loaded stops the whole search, so a model of a later library
            // is not silently taken in place of one this library may hold.
            int rc = LibraryIndexFiles().LoadIndex(models, list.Entries[i]);
            if (rc) {
                search.error = rc;
                search.reported = true;
                return -1;
            }
        }
        // The entry may have moved while the index was loaded.
        LibraryEntry& entry = models->LibraryLists[0].Entries[i];
        if (entry.Index) {
            // An exact name the index does not hold ends the walk as the walk would.
            const bool exact = search.mode == kFindModel || search.mode == kFindModelAll ||
                               search.mode == kFindModelInEntry;
            const bool binned = search.mode == kFindBinnedModel;
            // The sets answer only searches for a named model. Lists, subcircuits, macros and
            // parameters leave this null and always take the walk.
            const LibraryModelNames* names =
                (exact || binned) && search.name ? &lk_ModelNames(models, i, entry) : nullptr;
            // Binned searches look for the folded base and the others for the exact spelling, just
            // as the walk would compare them. A miss skips this library without reading its
            // records again.
            if (names && !(binned ? names->BinnedBases.contains(lk_ModelKey(search.type, lk_Folded(search.name)))
                                  : names->Keys.contains(lk_ModelKey(search.type, search.name)))) {
                if (names->EndsEarly) return -1;
            } else {
                result = lk_SearchIndex(models, search, entry, &done);
            }
        } else if (IsModelLibraryFile(entry.Path)) {
            std::string path = entry.Path;
            result = lk_SearchBinaryDirect(models, search, path.c_str(), &done);
        }
        // A text library without its index waits for the index files.
        if (done) return result;
    }
    return -1;
}

int ReadLibraryStatementAt(CircuitModels* models, int type, const char* path, long position, int line, int page) {
    (void)type;
    // Without a reader the file is not even opened, so a missing library raises no message and the
    // walk goes on.
    if (!lk_statementReader.Installed()) return 0;
    TextFile stream;
    int kind = 0;
    int rc = OpenLibraryTextAt(stream, 0, path, position, line, page, &kind);
    if (rc) {
        // The failure is shown here, with the path in the message, and kResultShown tells callers
        // that it has been reported already.
        SetPendingText(path);
        ReportStatementMessage(models, 1, nullptr, nullptr, rc);
        stream.Close();
        return kResultShown;
    }
    rc = LibraryStatements().ReadLibraryStatement(models, stream, path, line, page);
    stream.Close();
    return rc;
}

long FindLibrarySubcircuit(CircuitModels* models, const char* name, char* path, size_t pathSize, LibrarySearch* done) {
    LibrarySearch search;
    search.name = name;
    // The type stays at its default, because subcircuit records are matched by name alone. On a
    // hit the path buffer receives the library file.
    search.mode = kFindSubcircuit;
    search.buffer = path;
    search.bufferSize = pathSize;
    const long position = FindInLibraries(models, search);
    // Hands the page, file and error state to the caller. The name and buffer pointers inside
    // still belong to the caller, so the result must not outlive them.
    if (done) *done = std::move(search);
    return position;
}
