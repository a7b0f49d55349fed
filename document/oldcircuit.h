// Line-oriented circuit files of versions 5.00 to 5.03: the layout before the
// sectioned format. After the first line (the version) come the program and
// maker lines, the font-name table, the component list and the circuit text
// (grid texts, analysis limits and rows, stepping, window and page data and
// the text page), each block behind a ":**** name ****" marker line.
//
// One routine per part serves both directions by the file's mode, so the
// 5.03 writer and the reader stay in step. Fonts in the file name a face by
// its index in the file's own font-name table.
#pragma once

#include <cstdint>
#include <string>

class CCirDoc;
class CircuitFile;

namespace document {

// Brings a circuit read from a fourth-generation file to today's model (the
// compiler's services do it). Until one is installed nothing converts, and
// such files are refused as needing a conversion (15021).
class OldCircuitConverterPort {
public:
    virtual ~OldCircuitConverterPort() = default;
    // False when nothing can convert: such files are then refused unread.
    virtual bool CanConvert() { return true; }
    // `inWindow`: the circuit is opened for a window (not hidden), so its
    // statement texts may move to the text page.
    virtual void Convert(CCirDoc* document, bool inWindow) = 0;
};
OldCircuitConverterPort& OldCircuitConverter();
// Returns the converter installed before; nullptr restores the null object.
OldCircuitConverterPort* InstallOldCircuitConverter(OldCircuitConverterPort* port);

// The maker line of old files (message 5350).
constexpr int kMsgOldFileMaker = 5350;
// The program-name line of fifth-generation files (message 5351).
constexpr int kMsgOldFileProgram = 5351;

// Reads the rest of an old file whose first line gave file.version into the
// document (its objects, pages and analysis data replaced); a fourth-
// generation circuit is read as it was stored, not yet converted. 15021 for a
// version this reader does not take, 15009 for a damaged file, 15002 out of
// memory; the pending text names the file.
int ReadOldCircuitFile(CCirDoc* document, CircuitFile& file);
// Writes the document as a version 5.03 file (file.document, write mode).
// The first stream error, else 0. The document is not changed.
int WriteOldCircuitFile(CircuitFile& file);

// The packed style word of a graphic object: its type in bits 8 to 11 and
// the line pattern, filled bit and weight in the low byte.
uint16_t PackOldGraphicStyle(int type, uint16_t flags, int pattern, int weight, bool filled);
// The inverse: type (0 when the code has none), flags left, pattern, weight
// and whether the filled bit was set (always false for Line and Arc, where
// the bit is the end arrow and stays in the flags).
void UnpackOldGraphicStyle(uint16_t word, int* type, uint16_t* flags, int* pattern, int* weight, bool* filled);
// "D(" or "d(" at the start of a word (blanks allowed before the bracket)
// becomes "Del(": older files named the derivative so.
std::string FixOldExpression(const std::string& text);

}  // namespace document
