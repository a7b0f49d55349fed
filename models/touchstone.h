// Touchstone files: network parameters of an N-port per frequency, in a text
// whose extension is ".s<n>p". The reader fills a TouchstoneData record (the
// option line's settings and the points), the writer puts a set of points
// back as a file with an option line of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expr/nport.h"

namespace models {

enum TouchstoneFormat : int { kTouchstoneMA = 0, kTouchstoneDB = 1, kTouchstoneRI = 4 };

// Messages of the reader and writer (the singular-matrix and hybrid-port
// results of the conversions are expr's).
constexpr int kTsMsgIllegalFormat = 14462;  // the option line
constexpr int kTsMsgNoTable = 14463;        // the file name
constexpr int kTsMsgNameInUse = 14464;
constexpr int kTsMsgWrongPortCount = 14465;
constexpr int kTsMsgBadNumber = 14466;    // the text, the file name
constexpr int kTsMsgNoPortCount = 14467;  // the file name
constexpr int kTsMsgReadError = 14468;    // the file name
constexpr int kTsMsgNoFile = 14469;       // an N-port part without FILE
constexpr int kTsMsgOutOfRange = 14490;   // the file name, the value and its frequency
constexpr int kTsMsgOverflow = 14491;     // the file name, the frequency
constexpr int kTsMsgExtraNumbers = 14473;  // the file name, the line number
constexpr int kTsMsgTooManyPoints = 14474; // the file name, what it holds too many of

class TouchstoneData {
public:
    std::string context;                       // the part whose messages these are ("" in the dialog)
    int portCount = 0;                         // n, from the file name's extension
    std::vector<int> firstNodes, secondNodes;  // per port: pins 1, 3, 5 ... and 2, 4, 6 ...
    std::string fileName;
    double frequencyUnit = 1e9;
    double reference = 50.0;  // ohms
    int format = kTouchstoneMA;
    char type = 'S';
    std::vector<expr::NPortPoint> points;

    // The failure of the last read or conversion, for its caller to report:
    // a message id with its argument texts (0 when none).
    int messageId = 0;
    std::string messageArg, messageArg2;

    int PointCount() const { return static_cast<int>(points.size()); }

    // The points converted from `type` into `result`: 0, or the conversion's
    // message id with messageId and messageArg (the point's frequency) set.
    int ConvertToY(std::vector<expr::NPortPoint>& result);
    int ConvertToS(std::vector<expr::NPortPoint>& result);
    int ConvertToZ(std::vector<expr::NPortPoint>& result);
    int ConvertToG(std::vector<expr::NPortPoint>& result);
    int ConvertToH(std::vector<expr::NPortPoint>& result);
    int ConvertTo(char target, std::vector<expr::NPortPoint>& result);
    // One point's frequency and matrix copied into result[index].
    static void CopyPoint(std::vector<expr::NPortPoint>& result, const std::vector<expr::NPortPoint>& source,
                          size_t index);

    // Records a failure for the caller and returns its id.
    int Fail(int id, std::string arg = std::string(), std::string arg2 = std::string());
};

// The port count of a path ending ".s<n>p" (any case), else 0.
int TouchstonePortCount(std::string_view path);

// Applies one option line ("# MHz Y RI R 75", after its "#") to the data: 0, or
// kTsMsgIllegalFormat with the line as the message argument. An empty line is
// accepted; a reference resistance must be a positive number.
int ParseTouchstoneOptions(const std::string& line, TouchstoneData& data);

// Reads data.fileName (its port count already set) after resetting the
// options to GHz, S, MA and R 50: 0, or a message id with data.messageId and
// messageArg set (the points are then empty). Every option line is appended
// to *optionLines when given.
int ReadTouchstoneTable(TouchstoneData& data, std::string* optionLines = nullptr);
// The same over a text already in memory (the file name only names it).
int ReadTouchstoneText(TouchstoneData& data, std::string_view text, std::string* optionLines = nullptr);

// The token starting at `p` (up to a blank, tab or the end) into `token`;
// returns the position after it.
const char* ReadTouchstoneToken(const char* p, std::string& token);

// dB and degrees to a complex value; a complex value to degrees and dB (the
// modulus floored at 1e-25, so never below -500 dB).
ComplexNumber DbAngleToComplex(double db, double degrees);
void ComplexToDbAngle(const ComplexNumber& value, double* degrees, double* db);

// Every element rewritten for a number format as the writer prints it: MA
// (modulus, degrees), DB (dB, degrees); RI is left as it is.
void RewriteForFormat(std::vector<expr::NPortPoint>& points, int format);

// "# GHz S MA R 50" for the defaults.
std::string WriteTouchstoneOptionLine(double frequencyUnit, char type, int format, double reference);
// The file's text: the option line, then every point ("%.16g" numbers; the
// values are written as stored, already in the format of the option line).
std::string FormatTouchstoneFile(const std::vector<expr::NPortPoint>& points, int portCount, double frequencyUnit,
                                 const std::string& optionLine);
// Writes that text to `path` through a temporary file: 0, kTsMsgNameInUse when
// an open document has the path, or the file's result code (its path pending).
int WriteTouchstoneFile(const std::vector<expr::NPortPoint>& points, int portCount, double frequencyUnit,
                        const std::string& optionLine, const char* path);

// The message rows (start-up).
void RegisterTouchstoneMessages();

}  // namespace models
