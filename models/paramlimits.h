// Plausibility limits of model parameters.
//
// Every numeric parameter of every analog model type may carry a lower and an
// upper limit. The limits live in one process-wide table, read at start-up
// from default.san (program folder) and then user.san (home folder), edited in
// the limits editor and written back to user.san. A .MODEL statement parsed
// while an analysis is being set up is compared with them (findings become
// compile notes), and the library check compares whole libraries.
//
// The table is read by the compiles of running analyses; it is changed only
// by start-up, the editor and its Default button, which the program allows
// only while no analysis is active.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "models/modeltypes.h"

class TextFile;
struct CircuitModels;
struct ModelRecord;
struct ModelStatement;

namespace models {

struct ParamLimit {
    uint8_t MinNone = 1;  // no lower limit
    uint8_t MaxNone = 1;  // no upper limit
    double Min = 0;       // 0 when MinNone
    double Max = 0;       // 0 when MaxNone
};

// One block of ParamCount limits per analog type (digital types: empty).
struct ModelLimitTable {
    std::vector<ParamLimit> Blocks[kModelTypeCount];
};

// The process-wide table.
ModelLimitTable& ModelLimits();

// Whether a model type has a block (an analog row of the type table).
bool HasModelLimits(int type);
// The limit of a parameter, or null for a type without limits or an index out of range.
ParamLimit* FindParamLimit(int type, int index);

// The section name of a type in the limits files: the nine names that differ
// from the display name ("NJF", "TRN", "PJF", "NMOS LEVEL 4" ...), else the
// display name ("NPN", "NMOS LEVEL 14 (BSIM 4)").
char* ModelLimitSectionName(char* buffer, int type, size_t size);

// Allocates every analog type's block (all "None"), then reads default.san:
// 0, or 15055 after reporting 15002 when memory runs out.
int InitModelLimits();
// Releases the table (every block empty).
void FreeModelLimits();

enum LimitsFileKind : int {
    kDefaultLimitsFile = 0,  // default.san in the program folder
    kUserLimitsFile = 1,     // user.san in the home folder
};
constexpr const char kDefaultLimitsName[] = "default.san";
constexpr const char kUserLimitsName[] = "user.san";

// Reads one of the two files into the table. The default file always clears
// every limit first (found or not); the user file clears them only when it
// opens, so a missing user.san leaves the defaults in place. Unknown sections
// and keys are passed over; a later line for a parameter wins.
void ReadLimitsFile(int which);
void ReadLimitsFileAt(const char* path, bool isDefaultFile);
// Writes the whole table to user.san (through a temporary file): 0 or the
// write's code (not reported).
int WriteLimitsFile();
int WriteLimitsFileAt(const char* path);

// The limit text of a parameter: "None", or the value as the library shows it.
char* FormatLimitValue(char* buffer, size_t size, int type, int index, bool upper);

// The type whose limits a statement is checked against: the LEVEL's type for
// NMOS and PMOS statements, else the statement's type.
int LimitTypeOfStatement(const ModelStatement& statement);

enum LimitBreach : int {
    kBelowLimit = 5,  // the value is smaller than the lower limit
    kAboveLimit = 6,  // the value is larger than the upper limit
};
// Calls `breach` for every parameter of the value array (ParamCount slots of
// the type) that lies outside its limits. Text parameters and unset values
// are never outside; a value equal to a limit is within it.
void ForEachLimitBreach(int type, const double* values, const std::function<void(int index, int kind)>& breach);

// Adds a compile note of kind 5 or 6 for the record's parameter; nothing when
// the note cannot be added.
void AddLimitNote(CircuitModels* models, const ModelRecord* record, int index, int kind);
// Compares a parsed record with the limits and notes what lies outside.
void CheckModelLimits(CircuitModels* models, const ModelRecord* record);

// The finding's line of the library check's report:
// "\tParameter NAME=value is too small(min=limit) in model NAME.\n".
void WriteLimitReportLine(TextFile& report, const char* modelName, const double* value, int index, int type, int kind);

}  // namespace models
