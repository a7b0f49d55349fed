// User waveform files (USR): named waveforms saved from analysis plots, one
// "[Waveform]" section each after the file's header and menu, read back by
// file-driven sources and by the curve functions of expressions. A file is
// always rewritten whole through a temporary file, so a failed save leaves
// the old file as it was.
#pragma once

#include <string>
#include <vector>

#include "compiler/waveplayer.h"

class CCTDoc;
class CG2DDoc;

enum UserWaveformFormat : int { kUsrSimple = 0, kUsrSimpleNoX, kUsrComplex, kUsrComplexNoX };

enum UserFileMessage : int {
    kMsgUsrNotRecognised = 5355,  // "%EThis File is not a recognizable format."
    kMsgUsrPointsShort = 13548,   // "%WFound %d data points out of %d."
    kMsgUsrNotFound = 13547,      // "%ECan't find expression in %s."
};

void RegisterUserFileMessages();

struct UserWaveform {
    struct Point {
        double t = 0;
        double xr = 0, xi = 0;  // the X expression (t itself without an X column)
        double yr = 0, yi = 0;
    };
    std::string label;
    std::string mainX;  // "T", "F" or "V(<first DC sweep variable>)"
    std::string labelX, labelY;
    int format = kUsrSimpleNoX;
    std::vector<Point> points;
};

const char* UserWaveformFormatName(int format);
// The file's header and the comment lines of its menu, up to the first
// "WaveformMenu" line.
std::string UserFileHeaderText();
// The section of one waveform as the file holds it.
std::string FormatUserWaveform(const UserWaveform& waveform);

// Saves a waveform into the file (extension USR), made when it does not
// exist; a waveform of the same label (letter case aside) is replaced and
// the saved one comes last. 0 or a result code.
int SaveUserWaveform(const std::string& path, const UserWaveform& waveform);
// Drops the waveform of that label; 0 (also when there was none) or a code.
int RemoveUserWaveform(const std::string& path, const std::string& label);
// The labels of the file's menu, in order; empty for a file that is not a USR file.
std::vector<std::string> ListUserWaveforms(const std::string& path);
// Reads the waveform of `label` whose analysis X is `mainX` (a waveform
// without X column matches any): 0, 13547 when there is none, 5355 for a file
// of another kind, or the open failure's code. A file that ends early after
// more than two points gives them with `shortOf` set to the count declared.
int ReadUserWaveform(const std::string& path, const std::string& label, const std::string& mainX, UserWaveform& out,
                     int* shortOf = nullptr);

// A waveform file name with its extension made USR, found along the data
// search path (the name as given when it is nowhere there).
std::string FindUserWaveformFile(const std::string& name);
// The waveform files (*.USR) of the folders of the data search path, each
// name once, in path order.
std::vector<std::string> ListUserWaveformFiles();
// The waveform labels of a file as a User source names it (its extension
// made USR, found along the data search path); none for a blank name or a
// file that cannot be read.
std::vector<std::string> SourceFileWaveforms(const std::string& file);
// The last time point of a file's waveform as a transient plays it (a blank
// label plays "Label vs T"); false when the file or the waveform cannot be read.
bool SourceWaveformEnd(const std::string& file, const std::string& label, double* time);
class UserWaveformFilesPort;
// The waveform files as the schematic editor asks for them (installed at
// start-up with the windows, which define these two).
UserWaveformFilesPort& UserWaveformFileLists();
class WaveformCurvesPort;
// The files' curves as the expression menus offer them (the same).
WaveformCurvesPort& UserWaveformCurves();

// The analysis X name of a kind's runs: "T" (transient, distortion), "F"
// (AC), "V(<name>)" of the first DC sweep variable, upper-cased.
std::string MainXName(int kind, const std::string& firstDcVariable);
// A curve of an analysis document as a waveform, its stored points of a run.
// Empty points when the run or curve is not there.
UserWaveform WaveformOfCurve(CG2DDoc& document, int curve, int run, const std::string& label);
// The waveform at `count` analysis X values spaced evenly from the first to
// the last of its points, each column interpolated linearly between the two
// points around it (one point: the first). Fewer than two points, or a count
// below one, give no points.
UserWaveform ResampleWaveform(const UserWaveform& waveform, int count);
// Saves a curve of one run into the waveform file `path` (extension USR,
// found along the data path): its stored points with `actualPoints`, else
// `points` interpolated ones. Digital curves save nothing (0). 0, or a code
// (15055 for a run or curve that is not there or has too few points).
int SaveCurveToUserFile(CG2DDoc& document, const std::string& path, int run, int curve, const std::string& name,
                        int points, bool actualPoints);
class CurveFilePort;
// The writer of the plot windows' Save Curves (installed at start-up).
CurveFilePort& UserCurveFileWriter();

// Before a run: every file-driven source of the circuit reads the waveform
// of its label (its EXPRESSION; "Label vs T" when empty) from its file
// (extension USR, along the data path) against the analysis X `mainX`. 0, or
// the first failure, shown with the source's file name (15055).
int LoadUserSources(CCTDoc* circuit, const std::string& mainX);
// The player of a waveform's Y values (`repeat` passes; -1 without end).
UserWaveformPlayer PlayerOf(const UserWaveform& waveform, int repeat);
