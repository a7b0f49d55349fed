// The IBIS checker: reads .ibs, .pkg and .ebd files line by line into the
// records of records.h and writes every problem, with its line number, into a
// check log that ends with a pass/fail summary. One Checker holds everything a
// check needs (counters, the log, the parse state and the roots), so two
// checks never share state; a parse runs on one thread.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ibis/records.h"

namespace ibis {

enum FileKind { kIbsFile = 1, kPkgFile = 2, kEbdFile = 3 };
enum LineKind { kCommentLine = 0, kKeywordLine = 1, kDataLine = 2 };

// Keyword identifiers (the keyword table of checker_parse.cpp).
enum KeywordId {
    kIbisVer = 0, kCommentChar = 1, kFileName = 2, kFileRev = 3, kDate = 4, kSource = 5, kNotes = 6,
    kDisclaimer = 7, kCopyright = 8, kComponent = 9, kManufacturer = 10, kPackage = 11, kPin = 12,
    kPackageModel = 13, kPinMapping = 14, kDiffPin = 15, kSeriesSwitchGroups = 16, kSeriesPinMapping = 17,
    kModel = 18, kTemperatureRange = 19, kVoltageRange = 20, kPullupReference = 21, kPulldownReference = 22,
    kPowerClampReference = 23, kGndClampReference = 24, kPulldown = 25, kPullup = 26, kGndClamp = 27,
    kPowerClamp = 28, kRgnd = 29, kRpower = 30, kRac = 31, kCac = 32, kRamp = 33, kRisingWaveform = 34,
    kFallingWaveform = 35, kTTgnd = 36, kTTpower = 37, kModelSpec = 38, kDriverSchedule = 39, kOn = 40,
    kOff = 41, kRSeries = 42, kSeriesCurrent = 48, kSeriesMosfet = 49, kAddSubmodel = 50,
    kDefinePackageModel = 51, kPkgManufacturer = 52, kEndPackageModel = 64, kNumberOfSections = 65,
    kBeginBoardDescription = 66, kEbdManufacturer = 67, kEbdNumberOfPins = 68, kEndBoardDescription = 72,
    kModelSelector = 73, kSubmodel = 74, kSubPulldown = 78, kSubFallingWaveform = 84, kEnd = 85, kNotKey = 86,
    kNumberOfPins = 55
};

// The result of splitting a line into items.
struct LINEITEMS {
    int uiMaxItems = 0;
    int uiStoredItems = 0;
    int uiItemCount = 0;
    std::vector<std::string> ppszItems;  // uiMaxItems entries, unused ones empty
    const char* Item(int i) const { return i < uiStoredItems ? ppszItems[i].c_str() : nullptr; }
};

struct CheckCounts {
    int bugs = 0, errors = 0, warnings = 0;
    bool Passed() const { return bugs == 0 && errors == 0; }
};

// The most rows a table keeps (the format's own limit of 100 only draws an
// error, and tables of thousands of rows are read): a table of a million rows
// would translate into half a gigabyte of library.
constexpr size_t kMostTableRows = 10000;

class Checker {
public:
    explicit Checker(std::ostream& log);
    ~Checker();
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    // ---- entry ---------------------------------------------------------------
    // Checks a file of the given kind into the log: reads it into a new root,
    // runs the post-parse checks and writes the summary. The root stays for the
    // translator until IBIS_FreeCurrent.
    CheckCounts IBIS_Check(const std::string& path, int kind);
    int IBIS_Create();
    void IBIS_FreeCurrent();
    IBIS* Current() { return roots_.empty() ? nullptr : roots_.back().get(); }
    void IBIS_CheckAll();
    // The check at the end of a file of another kind: board descriptions,
    // and with followReferences the files their reference designator maps
    // name (each with its own summary, one level deep).
    void EBDMDL_CheckFile(int followReferences);
    CheckCounts Counts() const { return counts_; }
    void ResetCounts() { counts_ = {}; }
    // The line of the first table row past kMostTableRows, whose rows and the
    // rest of its table's were left out; 0 when every table was whole.
    unsigned long FirstCutTableLine() const { return firstCutTableLine_; }

    // ---- reporters (the check log) -----------------------------------------
    void ERR_SetWarningsOff(bool off) { warningsOff_ = off; }
    void ERR_Bug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ERR_LineBug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ERR_Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ERR_LineError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ERR_Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ERR_LineWarning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ERR_Summary();

    // ---- values and text ----------------------------------------------------
    static int CMN_GetValue(const char* text, double& value);
    static int CMN_GetValueOrNA(const char* text, double& value, int& na);
    static int CMN_GetULong(const char* text, unsigned long& value);
    int CMN_GetCheckedValue(const char* text, const char* context, const char* label, double& value, int& status);
    int CMN_SplitLine(const char* text, int maxItems, char delimiter, LINEITEMS& items);
    int CMN_SplitLineNoDelimiter(const char* text, int maxItems, LINEITEMS& items) {
        return CMN_SplitLine(text, maxItems, '\0', items);
    }
    void CMN_CopyValue(std::string& field, const char* value, unsigned limit, const char* fieldName);
    int CMN_SetKeywordText(std::string& field, const char* value, unsigned limit, const char* keywordName);
    static int CMN_IsReservedWord(const char* text);
    void CMN_CheckReservedWord(const char* text);
    void CMN_CheckRequired(int seen, const char* keywordName);
    // A record may be made (the test seam can refuse the n-th request).
    bool CMN_Malloc(size_t size);

    // ---- files --------------------------------------------------------------
    FILE* CMN_OpenFile(const std::string& path, int kind, std::string& fileName);
    char* CMN_ReadLine(char* buffer, size_t size, FILE* stream);
    int CMN_GetIbisVersion(const std::string& path, int& lineCounter, int kind);

    // ---- parse loop ---------------------------------------------------------
    int PARSE_File(const std::string& path, int kind);
    unsigned long PARSE_GetLineNumber() const { return line_; }
    const std::string& PARSE_GetFileName() const { return fileName_; }
    int PARSE_GetKeyword(const char* lineText, bool fullTable, int previous, int& id);
    int DialectVersion() const { return version_; }
    void SetDialectVersion(int v) { version_ = v; }
    int CurrentKeyword() const { return keyword_; }
    // Parses a text as if it were the file `fileName` of the given kind (tests
    // and the fuzz harness use it; the path form reads the file).
    int PARSE_Text(const std::string& text, const std::string& fileName, int kind);
    CheckCounts IBIS_CheckText(const std::string& text, const std::string& fileName, int kind);

    // ---- test seam ----------------------------------------------------------
    // The next `count` record allocations succeed, every later one fails;
    // -1 (the default) never fails.
    void SetAllocFailureAfter(long count) { allocBudget_ = count; }

private:
    void Report(const char* kind, bool withLine, int wrapFrom, int* counter, const char* fmt, va_list args);
    int ParseStream(FILE* stream);
    void PARSE_CheckLine(char* line);
    void PARSE_CommentChar(const char* text);
    void Dispatch(int lineKind, char* text);
    void PARSE_End(const char* text);
    int GroupOf(int id, bool v3) const;
    void CloseGroup(int group, int newId);
    void OpenKeyword(int id, bool v3);
    void HandleLine(int group, int lineKind, const char* text, bool v3);

    // header and component (checker_cmpnt.cpp)
    void HDR_Open();
    void HDR_Close(int newId);
    void HDR_Line(int lineKind, int id, const char* text);
    void CMPNT_Open();
    void CMPNT_Close(int newId);
    void CMPNT_Line(int lineKind, int id, const char* text);
    void CMPNT_SubParameter(const char* text);
    void CMPNT_PackageLine(const char* text);
    void CMPNT_PinHeader(const char* text);
    void CMPNT_PinLine(const char* text);
    void CMPNT_MappingHeader(const char* text);
    void CMPNT_MappingLine(const char* text);
    void CMPNT_CheckAll();
    // [Diff Pin], [Series Pin Mapping], [Series Switch Groups] (checker_diffpin.cpp)
    void DIFPIN_Header(CMPNT& c, const char* text);
    void DIFPIN_Line(CMPNT& c, const char* text);
    void DIFPIN_Check(const CMPNT& c);
    void SPINMPG_Header(CMPNT& c, const char* text);
    void SPINMPG_Line(CMPNT& c, const char* text);
    void SPINMPG_Check(const CMPNT& c);
    void SSWCH_Keyword(CMPNT& c, const char* text);
    void SSWCH_Line(CMPNT& c, const char* text);
    void SSWCH_Check(const CMPNT& c);
    int PKGMDL_LoadFromPkgFiles(const std::string& name);

    // package models and their matrices (checker_pkgmdl.cpp)
    void PKGMDL_Init();
    void PKGMDL_Line(int lineKind, int id, const char* text);
    void PKGMDL_Close(int newId);
    void PKGMDL_CheckAll();
    void PKGMDL_Flag(bool& flag, const char* name, const char* arg);
    void PKGMDL_PinName(const char* text);
    int PKGMDL_PinIndex(const std::string& name) const;
    void MTX_New(std::unique_ptr<MTX>& slot, const char* type, unsigned n);
    void MTX_SetBandwidth(MTX& m, const char* text);
    void MTX_NewRow(const char* name);
    void MTX_RowData(const char* text);
    void MTX_End();
    void MTX_CheckBandwidth(const MTX& m, const char* name);
    int CMN_GetRLCItem(const char*& text, double& value);
    int SECT_Parse(const char*& text, std::optional<SECT>& section);
    void PKGMDL_SectionedLine(const char* text);
    bool PKGMDL_AddPinName(std::string name);
    void PKGMDL_LinkSections(const char* text);
    void CheckPinMappings(const CMPNT& c);

    // board descriptions (checker_ebd.cpp)
    struct EbdPinRef {
        std::string component, board, pin;
    };
    struct EbdFileRef {
        std::string fileName;
        std::vector<EbdPinRef> pins;
    };
    void EBDMDL_Init();
    void EBDMDL_Line(int lineKind, int id, const char* text);
    void EBDMDL_Close(int newId);
    void EBDMDL_NumberOfPins(const char* arg);
    void EBDMDL_PinListHeader(const char* arg);
    void EBDMDL_PinListLine(const char* text);
    void EBDMDL_PathDescription(const char* arg);
    void EBDMDL_PathLine(const char* text);
    void EBDMDL_Append(std::unique_ptr<EBDELEM> element);
    void EBDMDL_RefDesLine(const char* text);
    bool EBDMDL_CheckFileName(const std::string& name);
    void EBDMDL_CheckPins(const EBDMDL& b);
    void EBDMDL_CheckPaths(const EBDMDL& b);
    void EBDMDL_CheckNodeReference(EBDREFDES& entry, const std::string& pin, const EBDMDL& board,
                                   std::vector<EbdFileRef>& refs);
    void EBDMDL_CheckReferencedFile(const EbdFileRef& ref, const std::string& folder,
                                    const std::string& callingFile);

    // model selectors (checker_msel.cpp)
    void MSEL_Init();
    void MSEL_Line(int lineKind, int id, const char* text);
    void MSEL_Close();
    void MSEL_CheckAll();

    // model specifications (checker_mspec.cpp)
    void MSPEC_Open(const char* text, std::unique_ptr<MSPEC>& spec);
    void MSPEC_Line(const char* text, MSPEC& spec, const MDL& model);
    void MSPEC_Close(const MDL& model);

    // series elements (checker_series.cpp)
    SINFO* SINFO_Open(const char* text, std::unique_ptr<SINFO>& slot, const char* label);
    void SINFO_Check(const SINFO& s, const char* modelName, const char* label);
    void SMOS_Open(const char* text, std::vector<std::unique_ptr<SMOS>>& list);
    void SMOS_Line(const char* text);
    void SMOS_Close(const MDL& model);
    bool MDL_SeriesCheck(MDL& m);

    // driver schedules (checker_drvsh.cpp)
    void DRVSH_Open(const char* text, std::unique_ptr<DRVSH>& schedule);
    void DRVSH_Line(const char* text, DRVSH& schedule, const char* modelName);
    void DRVSH_Close(const DRVSH& schedule, const char* modelName);
    void DRVSH_CheckAll();
    int DLY_Read(const char* text, const char* modelName, std::unique_ptr<DLY>& out);

    // submodels (checker_submdl.cpp)
    void SUBMDL_Open();
    void SUBMDL_Line(int lineKind, int id, const char* text);
    void SUBMDL_Close(int newId);
    void SUBMDL_EndChecks(const SUBMDL& s);
    void SMSPEC_Open(const char* text, std::unique_ptr<SMSPEC>& spec);
    void SMSPEC_Line(const char* text, SMSPEC& spec, const char* name);
    void MDL_AddSubmodelLine(MDL& m, const char* text);
    void MDL_CheckUnusedSubmodels();
    void MDL_CheckSubmodelRefs();
    int CheckSubmodelRamps();

    // model (checker_mdl.cpp)
    void MDL_Open();
    void MDL_Close(int newId);
    void MDL_Line(int lineKind, int id, const char* text);
    void MDL_Name(const char* text);
    void MDL_SubParameter(const char* text);
    void MDL_Choice(int which, const char* name, const char* text);
    void MDL_Single(std::optional<double>& field, const char* name, const char* text);
    void MDL_RangeKeyword(std::unique_ptr<RNG>& field, const char* name, const char* text);
    void MDL_EndChecks(const MDL& m);
    int MDL_Find(const char* name);

    // ranges, tables, ramps, waveforms (checker_tables.cpp)
    int RNG_Read(const char* text, const char* name, std::unique_ptr<RNG>& out);
    int RNGP_Read(const char* text, const char* tableName, const char* firstLabel, RNGP& row);
    int RNGP_Append(Table& table, const RNGP& row);
    void CRV_Open(const char* text, const char* tableName, std::unique_ptr<Table>& table);
    void CRV_Row(const char* text, Table& table, const char* tableName);
    void CRV_Close(const char* modelName, int modelType, int keyword, const Table* table, const char* tableName,
                   const char* ownerKind);
    void RAMP_Open(const char* text, std::unique_ptr<Ramp>& ramp);
    void RAMP_Line(const char* text, Ramp& ramp, const char* ownerName);
    void RAMP_Slope(const char* text, std::unique_ptr<Slope>& slope, const char* name, const char* ownerName);
    void RAMP_Close(const Ramp& ramp);
    void WVFRM_Open(const char* text, std::vector<std::unique_ptr<Waveform>>& list, const char* name);
    void WVFRM_Line(const char* text, const char* name);
    void WVFRM_Close(const char* name, bool fixturesRequired);

    // plausibility (checker_plausible.cpp)
    int CheckModelsDc();
    int CheckModelsRanges();
    int CheckComponentParasitics();
    bool CheckCornerDc(const MDL& m, int corner);
    void CheckWaveformEndpoints(const MDL& m, int corner, const Waveform& w, const Table& low, const Table& high,
                                bool rising);
    void CheckVmeasReachable(const MDL& m, int corner, const Table* low, const Table* high);
    bool CheckClampExtremes(const MDL& m);
    bool CheckOpenDrainCurrents(const MDL& m);
    bool CheckRange(const RNG* range, const char* format, double lo, double hi, const char* name, double scale);
    bool CheckRampTime(const Slope* slope, const char* edge, double limit, const char* name, const char* kind);
    bool CheckMissingTables(const MDL& m);

    std::ostream& log_;
    CheckCounts counts_;
    bool warningsOff_ = false;
    long allocBudget_ = -1;
    bool textOnly_ = false;  // checking a text, not a file on disk

    std::vector<std::unique_ptr<IBIS>> roots_;

    // parse state
    int keyword_ = kNotKey;
    int kind_ = kIbsFile;
    unsigned long line_ = 0;
    char commentChar_ = '|';
    bool endSeen_ = false;
    bool tabReported_ = false;
    bool ibisVerSeen_ = false;
    bool inSubmodel_ = false;
    bool openSwitchGroup_ = false;  // survives the start of a parse
    std::unordered_set<std::string> switchNames_;  // of the group being read
    int version_ = 0;               // carries over between files of one check
    std::string fileName_;
    std::string directory_;  // prefix of the last file opened

    // header and component state
    FILEHDR* header_ = nullptr;
    bool hdrSeen_[9] = {};
    int hdrKeyword_ = kNotKey;
    CMPNT* component_ = nullptr;
    bool manufacturerSeen_ = false;
    int cmpntKeyword_ = kNotKey;
    int rlcPos_[3] = {0, 1, 2};  // column position of R_pin, L_pin, C_pin

    // package model state
    PKGMDL* pkg_ = nullptr;
    int pkgKeyword_ = kNotKey;
    int mtxKeyword_ = kNotKey;
    bool pinNumbersSeen_ = false, modelDataSeen_ = false, endModelDataSeen_ = false, endPackageSeen_ = false;
    bool sectionsGiven_ = false;
    std::unordered_map<std::string, int> pkgPins_;  // 1-based position of each pin name
    MTX* mtx_ = nullptr;
    int sectionPin_ = -1;       // the pin whose chain sections go to
    bool sectionPosition_ = false;  // the chain has a current position
    std::vector<SectionNode*> forks_;  // open forks, innermost last (shared with board descriptions)

    // board description state
    EBDMDL* board_ = nullptr;
    int ebdKeyword_ = kNotKey;
    bool ebdPinsSeen_ = false, ebdPinListSeen_ = false, ebdManufacturerSeen_ = false, ebdMapSeen_ = false,
         ebdEndSeen_ = false;
    EBDPATH* path_ = nullptr;
    EBDELEM* element_ = nullptr;     // the current element of the path
    EBDCHAIN* elementChain_ = nullptr;  // the chain holding it
    struct EbdFork {
        EBDELEM* fork;
        EBDCHAIN* chain;
    };
    std::vector<EbdFork> ebdForks_;  // open forks, innermost last

    // submodel state
    SUBMDL* submodel_ = nullptr;
    int subKeyword_ = kNotKey;
    unsigned long smspecLine_ = 0;

    // driver schedule state
    std::unordered_set<std::string> scheduleNames_;  // of the schedule being read

    // series state
    SINFO* series_ = nullptr;
    SMOS* smos_ = nullptr;
    bool vdsNext_ = false;

    // model selector and model specification state
    MSEL* selector_ = nullptr;
    unsigned long mspecLine_ = 0;

    // model state
    MDL* model_ = nullptr;
    int mdlKeyword_ = kNotKey;
    std::unordered_set<std::string> modelNamesSeen_;  // of the file being read
    std::unordered_map<std::string, std::vector<MDL*>> modelIndex_;  // of the root, after reading

    // table, ramp and waveform state
    unsigned long crvStart_ = 0;
    struct Tracker {
        double last = 0.0;
        int state = 0;      // 0 empty, 1 active, 2 stopped
        int direction = 0;  // 0 unknown, 1 rising, 2 falling
    } trackers_[4];
    bool extremesSeen_ = false;
    double lowV_ = 0.0, highV_ = 0.0;
    Value lowI_, highI_;
    std::unordered_set<double> firstColumn_;  // first-column values of the open table
    unsigned long firstCutTableLine_ = 0;
    const Table* cutTable_ = nullptr;  // the table whose cut was said last
    unsigned long rampStart_ = 0;
    Waveform* waveform_ = nullptr;
    unsigned long wvfrmStart_ = 0;
};

// V-I table arithmetic (checker_tables.cpp)
int TABLE_Direction(const Table& t);
int TABLE_Interpolate(const Table& t, size_t& cursor, int direction, double v, int corner, double& current);
int TABLE_ValueAt(const Table& t, int corner, double v, double& current);
bool TABLE_TooShort(const Table& t, int corner);
void TABLE_Reverse(Table& t);
void TABLE_ShiftX(Table& t, double offset);
void TABLE_MirrorX(Table& t);
Table TABLE_Sum(const Table* a, const Table* b, int mask);
const Table& TABLE_Zero();
int RANGE_GetCorner(const RNG* range, int corner, double& value);

}  // namespace ibis
