// The file-reading calls of curve expressions: IMPORT(file,column) reads a
// column of a numeric output file (or any table laid out like one) against
// the analysis variable; CURVEX("file","label") and CURVEY("file","label")
// (WAVEFORMX and WAVEFORMY, their older names) read the X or Y column of a
// waveform of a USR file. Each run reads the block of the file that names it
// (its temperature, stepped values or Monte Carlo case).
#pragma once

#include <string>
#include <vector>

enum CurveImportMessage : int {
    kMsgImportBeingWritten = 12001,  // "%ECan't read from import file while it is being written to."
    kMsgImportNeedsF = 12002,        // "%EImport must have F in AC."
    kMsgImportIllegal = 12003,       // "%EIllegal import expression."
    kMsgImportNeedsT = 12005,        // "%EImport must have T in Transient."
    kMsgImportMissingParen = 12007,  // "%EMissing '('."
    kMsgImportCantOpen = 12008,      // "%ECan't open import input file '%s'."
    kMsgImportExpecting = 11900,     // "%EExpecting '%s'."
    kMsgImportMissingClose = 13582,  // "%EMissing ')'."
};

// The symbol codes of the calls.
constexpr int kImportCall = 42, kCurveXCall = 551, kCurveYCall = 552;

struct ImportCall {
    int kind = kImportCall;
    std::string file;  // as written (quotes dropped, trimmed)
    std::string name;  // the column or waveform label
};

// Takes the calls out of an expression text (upper-cased, no blanks outside
// quotes), leaving each name followed by a blank: 0, or the message of the
// first syntax fault (`calls` then holds those taken before it).
int TakeImportCalls(std::string& text, std::vector<ImportCall>& calls, std::string& faultArgument);

// Registers the messages and installs the calls' owner into the plot curves.
void InstallCurveImportCalls();
