// Digital stimulus generators: the small programs of STIM parts compiled into
// command lists, and their playback into timed output levels. The records
// belong to the compiled circuit; playback keeps its counters in the record's
// commands, so every run plays its own copy from the start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace digital {

enum StimulusFlag : uint32_t {
    kStimRelative = 0x1,
    kStimAbsolute = 0x2,
    kStimGoto = 0x4,
    kStimUntilLe = 0x8,
    kStimUntilLt = 0x10,
    kStimUntilGt = 0x20,
    kStimUntilGe = 0x40,
    kStimDecr = 0x80,
    kStimIncr = 0x100,
    kStimRepeat = 0x200,
    kStimEndRepeat = 0x400,
};
constexpr uint32_t kStimUntilAny = kStimUntilLe | kStimUntilLt | kStimUntilGt | kStimUntilGe;

// Message ids of the stimulus compiler and player.
enum StimulusMessage : int {
    kStimMsgPinCount = 13181,
    kStimMsgEmptyLoop = 13182,
    kStimMsgNoLabel = 13183,
    kStimMsgUntil = 13184,
    kStimMsgNoAction = 13185,
    kStimMsgIllegalGoto = 13186,
    kStimMsgIllegalDigit = 13190,
    kStimMsgTooManyLabels = 13191,
    kStimMsgInvalidValue = 13192,
    kStimMsgWidthTooLarge = 13193,
    kStimMsgTimeOrder = 13194,
    kStimMsgNestingTooDeep = 13195,
    kStimMsgRepeatCount = 13196,
    kStimMsgIllegalRepeat = 13197,
    kStimMsgEndRepeatAlone = 13198,
    kStimMsgRepeatOpen = 13199,
    kStimMsgMissingFormat = 13200,
    kStimMsgMissingBy = 13201,
    kStimMsgMissingTime = 13202,
    kStimMsgMissingLabel = 13203,
    kStimMsgMissingTimes = 13204,
    kStimMsgLabelInRepeat = 13206,
    kStimMsgTimestep = 13207,
    kStimMsgUnknownCommand = 11905,
    kStimMsgExpectingToFollow = 11901,
    kStimMsgMissingSignal = 13252,
    kStimMsgTimescaleLine = 13253,
    kStimMsgValueCount = 13254,
    kStimMsgNodeNotInFile = 13255,
    kStimMsgTooManySignals = 13256,
    kStimMsgTimescaleEquals = 13257,
    kStimMsgNoData = 13258,
};

struct StimulusCommand {
    uint32_t flags = 0;
    int link = -1;              // GOTO: labelled command; REPEAT/ENDREPEAT: its partner
    double time = 0;            // seconds, cycles already multiplied by TIMESTEP
    double computedTime = 0;    // absolute time reached when last played
    std::string value;          // one character per bit, most significant first
    int count = 0;              // REPEAT or GOTO repetitions; -1 forever
    int counter = 0;            // repetitions left while playing
};

struct StimulusRecord {
    std::string format;         // one radix digit per value character
    int width = 0;              // bits = output pins
    std::vector<StimulusCommand> commands;
    std::vector<int> pinMap;    // for each output pin, the bit that drives it
    std::string fileName;
    bool seeded = false;  // a SEED attribute: '?' and RND draw from their own sequence
    int32_t seed = 0;
};

// A refused program: the message id and its %s argument.
struct StimulusError {
    int id = 0;
    std::string argument, second;
    int line = 0;  // stimulus files: the failing line, from 1
};

// The text of a file the digital build reads (stimulus files, JEDEC fuse
// maps): `path` (kPathSize bytes) is found along the data path and left as
// the full name. Only a regular file of at most 64 MB is read, so that a
// device or a pipe named by mistake cannot hang or flood the build. 0, or
// 15007 ("Error in loading file").
int ReadDigitalTextFile(char* path, std::string& text);

// Bits of a format, or -1 when a character is not a radix digit (1, 3 or 4).
int StimulusFormatWidth(const std::string& format);
// Whether `c` may stand in a value position of radix digit `digit`.
bool IsValidStimulusValue(char c, char digit);
// RND, or one allowed character per format digit (case ignored).
bool CheckStimulusValue(const std::string& value, const std::string& format);
// The value as one character per bit: octal and hexadecimal digits become 3
// and 4 bits, most significant first; Z, X, R, F and ? fill their digit. RND
// is '?' everywhere. The value must have passed CheckStimulusValue.
std::string ExpandRadixDigits(const std::string& value, const std::string& format);

// Compiles a STIM program. `timestep` is the cycle length (0 or below when
// the part gives none); `pinCount` the part's output pins. 0, or 15055 with
// `error` naming the fault.
int ParseStimulusProgram(const std::string& command, const std::string& format, double timestep, int pinCount,
                         StimulusRecord& out, StimulusError& error);

// Reads a stimulus file's text (FSTIM): a header of signal names (plain,
// OCT(a b c), HEX(a b c d)) and an optional TIMESCALE line, an empty line,
// then data lines of a time and one value per group. `pinSignals` names the
// signal of each output pin. 0, or 15055 with `error` naming the fault and
// its line.
int ParseStimulusFile(const std::string& text, const std::string& fileName,
                      const std::vector<std::string>& pinSignals, StimulusRecord& out, StimulusError& error);

// One output change of a played stimulus.
struct StimulusEvent {
    uint32_t tick = 0;
    double time = 0;
    int pin = 0;
    char level = 'X';
    bool initial = false;  // a pin's first level, or one at the start tick: set at once
};

struct StimulusPlayback {
    double tickSeconds = 1e-12;
    double tmin = 0, tmax = 0;
    uint32_t startTick = 0;
    bool dcMode = false;  // AC and DC: only the values up to TMIN
    // Changes one stimulus may queue: a clock of femtosecond cycles over a
    // long run would otherwise take all memory.
    size_t maxEvents = 4000000;
};

// Plays a compiled stimulus from time 0 to TMAX, appending one event per
// pin change. Random bits come from the current run's generator. 0, 15055
// with error 13194 when the times do not ascend, or 15002 when the changes
// would not fit in memory.
int PlayStimulusRecord(StimulusRecord& record, const StimulusPlayback& run, std::vector<StimulusEvent>& out,
                       StimulusError& error);

// Bit string ('0', '1', '?') as an unsigned number, '?' drawn at random.
uint64_t StimulusValueBits(const std::string& bits);

// The message rows of the stimulus compiler, for start-up.
void RegisterStimulusMessages();

}  // namespace digital
