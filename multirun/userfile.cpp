/*
 * Reads, writes and lists USR waveform files, makes waveforms out of plot curves, and loads
 * waveforms into the user sources of a compiled circuit. A file is parsed into menu labels and
 * sections whose data lines stay as text; saving and removing edit that picture and replace the
 * whole file, while reading turns the lines of one matching section into points. Menu and sections
 * have to be changed together, since listing uses the first and playing the second. For a source,
 * the conversion of an old layout is settled before the read, and the points then go to the
 * source's player.
 */
#include "multirun/userfile.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "compiler/compiled.h"
#include "compiler/sources.h"
#include "compiler/spicereader.h"
#include "core/analysiskind.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/textinput.h"
#include "expr/runstate.h"
#include "multirun/userconvert.h"
#include "plots/curve.h"
#include "plots/curvefileport.h"
#include "plots/g2ddoc.h"

namespace {

const MessageRow kUserFileMessageRows[] = {
    {kMsgUsrNotRecognised, "%EThis File is not a recognizable format."},
    {kMsgUsrPointsShort, "%WFound %d data points out of %d."},
    {kMsgUsrNotFound, "%ECan't find expression in %s."},
};

// What ParseVersionText has to give for the "Version=2.00" line of UserFileHeaderText. If one
// changes without the other, uf_Read refuses the files written here.
constexpr int32_t kUsrVersion = 0x20000;
// Indexed directly by the format constant, so the order has to follow the constants' values.
// ReadUserWaveform compares against the same spellings.
const char* const kFormatNames[] = {"Simple", "SimpleNoX", "Complex", "ComplexNoX"};

std::string uf_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool uf_Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string uf_UsrPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: "runs.v2/wave" has no extension and becomes
    // "runs.v2/wave.USR", while "runs/wave.txt" becomes "runs/wave.USR".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // An extension of USR as the disk spells it stays.
    if (hasExtension && strcasecmp(path.c_str() + dot, ".USR") == 0) return path;
    return (hasExtension ? path.substr(0, dot) : path) + ".USR";
}

std::string uf_G(double value) {
    char text[40];
    // Ten significant digits are kept, so 1.23456789012 is written as 1.23456789 and reads back
    // slightly changed.
    std::snprintf(text, sizeof text, "%.10G", value);
    return text;
}

// A file as read: its menu labels and each waveform's keys and data lines.
struct uf_Section {
    std::string label, mainX, labelX, labelY, format;
    // The count the file declares, which may differ from data.size(). ReadUserWaveform compares
    // the two to notice a file cut short.
    int count = 0;
    // Kept as text, so that saving one waveform does not round or reformat the numbers of the
    // others.
    std::vector<std::string> data;
};

struct uf_File {
    std::vector<std::string> menu;
    std::vector<uf_Section> sections;
};

// 0, 5355 for another kind of file, or the open failure's code.
int uf_Read(const std::string& path, uf_File& file) {
    InputFileStream in(path);
    // The message of a file that cannot be read names it, not whatever file
    // was named last.
    if (!in) {
        SetPendingText(path.c_str());
        return kResultReadError;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        line = uf_Trim(line);
        // Blank and comment lines go first, so the header can be checked at fixed positions 0 to
        // 4. They are not kept: a rewritten file has only the comments of UserFileHeaderText.
        if (!line.empty() && line[0] != ';') lines.push_back(line);
    }
    // Returns the name before the equals sign and puts the rest into value. A line without one is
    // all name, with an empty value.
    auto key = [](const std::string& line, std::string& value) {
        const size_t eq = line.find('=');
        value = eq == std::string::npos ? std::string() : uf_Trim(line.substr(eq + 1));
        return uf_Trim(line.substr(0, eq));
    };
    std::string value;
    // The order of the tests matters: each key call fills value, and the test after it looks at
    // that value. The size test comes first because the others index up to lines[4]. The Program
    // line must be there, but its value is free.
    if (lines.size() < 5 || !uf_Same(lines[0], "[Main]") || !uf_Same(key(lines[1], value), "FileType") ||
        !uf_Same(value, "USR") || !uf_Same(key(lines[2], value), "Version") ||
        ParseVersionText(value.c_str()) != kUsrVersion || !uf_Same(key(lines[3], value), "Program") ||
        !uf_Same(lines[4], "[Menu]"))
        return kMsgUsrNotRecognised;
    uf_Section* section = nullptr;
    // True from a [Waveform] line up to its first line without an equals sign. From there on each
    // line is data, until the next [Waveform].
    bool keys = false;
    for (size_t i = 5; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (uf_Same(line, "[Waveform]")) {
            file.sections.emplace_back();
            // Taken anew for each section, because growing the vector may move the earlier ones.
            section = &file.sections.back();
            keys = true;
            continue;
        }
        const std::string name = key(line, value);
        if (!section) {
            if (uf_Same(name, "WaveformMenu")) file.menu.push_back(value);
            continue;
        }
        if (keys && line.find('=') != std::string::npos) {
            // A key not named here is dropped, and so is lost when the file is rewritten.
            if (uf_Same(name, "Label"))
                section->label = value;
            else if (uf_Same(name, "MainX"))
                section->mainX = value;
            else if (uf_Same(name, "LabelX"))
                section->labelX = value;
            else if (uf_Same(name, "LabelY"))
                section->labelY = value;
            else if (uf_Same(name, "Format"))
                section->format = value;
            else if (uf_Same(name, "Data Point Count"))
                section->count = std::atoi(value.c_str());
            continue;
        }
        keys = false;
        section->data.push_back(line);
    }
    return 0;
}

std::string uf_Header() { return UserFileHeaderText(); }

}  // namespace

std::string UserFileHeaderText() {
    return "[Main]\nFileType=USR\nVersion=2.00\nProgram=Tarnwick\n\n[Menu]\n"
           ";Simple    = T,X,Y\n;SimpleNoX = T,Y\n;Complex   = F,Xr,Xi,Yr,Yi\n;ComplexNoX= F,Yr,Yi\n"
           ";FormatType = Simple | Complex | SimpleNoX | ComplexNoX\n;Format=FormatType\n";
}

namespace {

std::string uf_Write(const uf_File& file) {
    std::string text = uf_Header();
    for (const std::string& label : file.menu) text += "WaveformMenu=" + label + "\n";
    for (const uf_Section& s : file.sections) {
        text += "\n[Waveform]\nLabel=" + s.label + "\n";
        // A key that was absent or empty stays out, rather than appearing with an empty value.
        if (!s.mainX.empty()) text += "MainX=" + s.mainX + "\n";
        if (!s.labelX.empty()) text += "LabelX=" + s.labelX + "\n";
        if (!s.labelY.empty()) text += "LabelY=" + s.labelY + "\n";
        if (!s.format.empty()) text += "Format=" + s.format + "\n";
        // The declared count is written back, not the number of lines held, so a section that was
        // short is still recognised as short after another waveform is saved.
        text += "Data Point Count=" + std::to_string(s.count) + "\n";
        for (const std::string& line : s.data) text += line + "\n";
    }
    return text;
}

// The numbers of a data line: commas and blanks separate them.
std::vector<double> uf_Values(const std::string& line) {
    std::vector<double> values;
    const char* p = line.c_str();
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p) break;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        values.push_back(end == p ? 0.0 : v);
        // When strtod takes nothing, one character is stepped over by hand; otherwise the loop
        // would stay at the same place.
        p = end == p ? p + 1 : end;
        while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
    }
    return values;
}

}  // namespace

void RegisterUserFileMessages() {
    RegisterMessages(kUserFileMessageRows,
                     static_cast<int>(sizeof kUserFileMessageRows / sizeof kUserFileMessageRows[0]));
}

// A format outside 0 to 3 is named Simple, which keeps the index inside the table.
const char* UserWaveformFormatName(int format) { return kFormatNames[format >= 0 && format < 4 ? format : 0]; }

std::string FormatUserWaveform(const UserWaveform& w) {
    std::string text = "[Waveform]\nLabel=" + w.label + "\nMainX=" + w.mainX + "\nLabelX=" + w.labelX +
                       "\nLabelY=" + w.labelY + "\nFormat=" + UserWaveformFormatName(w.format) +
                       "\nData Point Count=" + std::to_string(w.points.size()) + "\n";
    // The column order has to agree with the one ReadUserWaveform takes apart and with the comment
    // lines in the file header.
    for (const UserWaveform::Point& p : w.points) {
        switch (w.format) {
        case kUsrSimple: text += uf_G(p.t) + "," + uf_G(p.xr) + "," + uf_G(p.yr); break;
        case kUsrComplex:
            text += uf_G(p.t) + "," + uf_G(p.xr) + "," + uf_G(p.xi) + "," + uf_G(p.yr) + "," + uf_G(p.yi);
            break;
        case kUsrComplexNoX: text += uf_G(p.t) + "," + uf_G(p.yr) + "," + uf_G(p.yi); break;
        default: text += uf_G(p.t) + "," + uf_G(p.yr); break;
        }
        text += "\n";
    }
    return text;
}

// Adds the waveform to the file, or replaces the one with its label. A missing file is started
// fresh, but one that exists and cannot be parsed gives its error and is left as it was.
int SaveUserWaveform(const std::string& path, const UserWaveform& waveform) {
    const std::string usr = uf_UsrPath(path);
    uf_File file;
    if (CheckInputFile(usr.c_str()) == 0)
        if (int rc = uf_Read(usr, file)) return rc;
    // Old entries are removed and the new one goes to the end of both lists: saving "a" into a
    // file with A and B leaves B, a.
    std::erase_if(file.menu, [&](const std::string& label) { return uf_Same(label, waveform.label); });
    std::erase_if(file.sections, [&](const uf_Section& s) { return uf_Same(s.label, waveform.label); });
    file.menu.push_back(waveform.label);
    std::string text = uf_Write(file) + "\n" + FormatUserWaveform(waveform);
    return ReplaceFileContents(usr.c_str(), text);
}

// Unlike a save, this needs an existing file. A label that is not in it is no error; the file is
// then rewritten without that change.
int RemoveUserWaveform(const std::string& path, const std::string& label) {
    const std::string usr = uf_UsrPath(path);
    uf_File file;
    if (int rc = uf_Read(usr, file)) return rc;
    std::erase_if(file.menu, [&](const std::string& l) { return uf_Same(l, label); });
    std::erase_if(file.sections, [&](const uf_Section& s) { return uf_Same(s.label, label); });
    return ReplaceFileContents(usr.c_str(), uf_Write(file));
}

// The labels come from the menu lines, not from the sections. A file that cannot be read gives the
// same empty list as one without labels.
std::vector<std::string> ListUserWaveforms(const std::string& path) {
    uf_File file;
    if (uf_Read(uf_UsrPath(path), file)) return {};
    return file.menu;
}

// Takes the first section that fits the label and, for formats with an X column, the main X. The
// result is 0 even for a shortened waveform; shortOf then holds the declared count and is 0
// otherwise. When no section fits, out is left untouched.
int ReadUserWaveform(const std::string& path, const std::string& label, const std::string& mainX, UserWaveform& out,
                     int* shortOf) {
    if (shortOf) *shortOf = 0;
    uf_File file;
    if (int rc = uf_Read(uf_UsrPath(path), file)) return rc;
    for (const uf_Section& s : file.sections) {
        const bool complex = uf_Same(s.format, "Complex") || uf_Same(s.format, "ComplexNoX");
        const bool noX = uf_Same(s.format, "SimpleNoX") || uf_Same(s.format, "ComplexNoX");
        // A section lacking a count, a format or an axis label is passed over as if absent, and
        // the search goes on to later sections with the same label. The NoX formats skip the main
        // X test.
        if (!uf_Same(s.label, label) || s.count == 0 || s.format.empty() || s.labelX.empty() || s.labelY.empty() ||
            (!noX && !uf_Same(s.mainX, mainX)))
            continue;
        out = UserWaveform();
        out.label = s.label;
        out.mainX = s.mainX;
        out.labelX = s.labelX;
        out.labelY = s.labelY;
        out.format = complex ? (noX ? kUsrComplexNoX : kUsrComplex) : (noX ? kUsrSimpleNoX : kUsrSimple);
        // Lines beyond the declared count are ignored. With 10 declared and 6 present, 6 points
        // are read and shortOf gets 10; with 5 declared and 2 present the read fails.
        const size_t count = std::min(static_cast<size_t>(std::max(s.count, 0)), s.data.size());
        // A file cut short keeps what it has, when that is more than two points.
        if (count < static_cast<size_t>(s.count)) {
            if (count <= 2) {
                SetPendingText(uf_UsrPath(path).c_str());
                return kResultReadError;
            }
            if (shortOf) *shortOf = s.count;
        }
        for (size_t i = 0; i < count; ++i) {
            const std::vector<double> v = uf_Values(s.data[i]);
            // A line with too few numbers is filled up with zeros instead of being refused.
            auto at = [&](size_t k) { return k < v.size() ? v[k] : 0.0; };
            UserWaveform::Point p;
            // Walks the columns in file order, so the reads below must stay in this order. For
            // Complex they are t, xr, xi, yr, yi; for ComplexNoX t, yr, yi.
            size_t k = 0;
            p.t = at(k++);
            if (noX) {
                // Without an X column the main variable serves as X.
                p.xr = p.t;
            } else {
                p.xr = at(k++);
                if (complex) p.xi = at(k++);
            }
            p.yr = at(k++);
            if (complex) p.yi = at(k++);
            out.points.push_back(p);
        }
        return 0;
    }
    return kMsgUsrNotFound;
}

// Gives the file's path, or the bare name with its USR extension when no data folder has it. A
// reader then fails on opening that name, and a save creates it.
std::string FindUserWaveformFile(const std::string& name) {
    const std::string usr = uf_UsrPath(uf_Trim(name));
    char found[kPathSize] = "";
    SearchPathList(usr.c_str(), kPathData, found);
    if (found[0]) return found;
    // A name from a deck's expression comes upper-cased: each data folder is
    // asked for the file as the disk spells it.
    char folder[kPathSize];
    for (int i = 0; GetPathListEntry(kPathData, folder, i); ++i) {
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        const std::string spelled = MatchFileCase(path + usr);
        if (CheckInputFile(spelled.c_str()) == 0) return spelled;
    }
    return usr;
}

// Folders are taken in path order and only sorted within themselves. With b.USR and a.USR in the
// first folder and A.USR and c.USR in the second, the list is a.USR, b.USR, c.USR.
std::vector<std::string> ListUserWaveformFiles() {
    std::vector<std::string> names;
    char folder[kPathSize];
    for (int i = 0; GetPathListEntry(kPathData, folder, i); ++i) {
        std::string pattern = folder;
        if (!pattern.empty() && pattern.back() != '/') pattern += '/';
        pattern += "*.USR";
        FileFinder finder;
        std::vector<std::string> inFolder;
        for (const char* name = finder.First(pattern.c_str()); *name; name = finder.Name()) {
            inFolder.push_back(name);
            // Only receives what Next writes; the loop takes the name from the finder itself.
            char next[256];
            if (!finder.Next(next, sizeof next)) break;
        }
        // A folder lists in name order, whatever order the directory keeps.
        std::sort(inFolder.begin(), inFolder.end());
        for (const std::string& found : inFolder) {
            bool known = false;
            // Names are compared without regard to case, so a file in an earlier folder hides its
            // namesake in a later one.
            for (const std::string& n : names) known = known || uf_Same(n, found);
            if (!known) names.push_back(found);
        }
    }
    return names;
}

std::vector<std::string> SourceFileWaveforms(const std::string& file) {
    // A blank name would otherwise turn into ".USR" and be searched for.
    if (uf_Trim(file).empty()) return {};
    return ListUserWaveforms(FindUserWaveformFile(file));
}

// Gives the main variable of the last point, for a transient waveform. On false, time is not
// written.
bool SourceWaveformEnd(const std::string& file, const std::string& label, double* time) {
    if (uf_Trim(file).empty()) return false;
    UserWaveform waveform;
    // A source without a label plays the waveform "Label vs T".
    const std::string wanted = uf_Trim(label).empty() ? "Label vs T" : uf_Trim(label);
    if (ReadUserWaveform(FindUserWaveformFile(file), wanted, "T", waveform) != 0 || waveform.points.empty())
        return false;
    *time = waveform.points.back().t;
    return true;
}

// The name a run's main variable has in the files: "F" for AC, "T" for any other kind but DC, and
// for DC the first variable in capitals, so "vin" gives "V(VIN)".
std::string MainXName(int kind, const std::string& firstDcVariable) {
    if (kind == kAnalysisAc) return "F";
    if (kind != kAnalysisDc) return "T";
    std::string name = "V(" + firstDcVariable + ")";
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Copies one run of one curve into a waveform. An index out of range or a digital curve gives a
// waveform with the label and no points, which SaveCurveToUserFile treats as a failure.
UserWaveform WaveformOfCurve(CG2DDoc& document, int curve, int run, const std::string& label) {
    UserWaveform w;
    w.label = label;
    if (curve < 0 || curve >= document.CurveCount() || run < 0 || run >= document.Runs.Count) return w;
    const PlotCurve& c = document.Curves[static_cast<size_t>(curve)];
    if (c.IsDigital || static_cast<size_t>(run) >= c.RunFirst.size()) return w;
    w.mainX = MainXName(document.RunningKind, "");
    w.labelX = c.ExprText[0];
    w.labelY = c.ExprText[1];
    const bool ac = document.RunningKind == kAnalysisAc;
    // A curve whose X is the shared column plots against the main variable itself, so the X column
    // can be left out of the file.
    const bool ownX = c.DataColumn[kSlotX] != kSharedColumn;
    w.format = ac ? kUsrComplex : (ownX ? kUsrSimple : kUsrSimpleNoX);
    // RunLast is the index of the run's last point, so the bound is inclusive.
    for (int i = c.RunFirst[static_cast<size_t>(run)]; i <= c.RunLast[static_cast<size_t>(run)]; ++i) {
        UserWaveform::Point p;
        p.t = document.GetValue(kSharedColumn, i);
        if (ac) {
            p.xr = document.GetValue(c.DataColumn[kSlotXRealPart], i);
            p.xi = document.GetValue(c.DataColumn[kSlotXImagPart], i);
            p.yr = document.GetValue(c.DataColumn[kSlotYRealPart], i);
            p.yi = document.GetValue(c.DataColumn[kSlotYImagPart], i);
        } else {
            p.xr = ownX ? document.GetValue(c.DataColumn[kSlotX], i) : p.t;
            p.yr = document.GetValue(c.DataColumn[kSlotY], i);
        }
        w.points.push_back(p);
    }
    return w;
}

// Gives count points evenly spaced in t by linear interpolation. For t at 0, 1, 3 and a count of
// 4, x is 0, 1, 2, 3; at x = 2 the interval is 1 to 3 and f is 0.5. Fewer than two input points,
// or a count below 1, gives none.
UserWaveform ResampleWaveform(const UserWaveform& waveform, int count) {
    UserWaveform out = waveform;
    out.points.clear();
    const std::vector<UserWaveform::Point>& in = waveform.points;
    if (in.size() < 2 || count < 1) return out;
    const double start = in.front().t, end = in.back().t;
    const double step = count > 1 ? (end - start) / (count - 1) : 0.0;
    // The main variable may also run downwards, and then the search for the interval turns its
    // comparison round.
    const bool rising = end >= start;
    size_t k = 0;  // left point of the interval of the last X, moving on only
    out.points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The last X is the run's own last X, free of the step's rounding.
        const double x = i == count - 1 && count > 1 ? end : start + step * i;
        auto beyond = [&](double t) { return rising ? t < x : t > x; };
        while (k + 2 < in.size() && beyond(in[k + 1].t)) ++k;
        const UserWaveform::Point& a = in[k];
        const UserWaveform::Point& b = in[k + 1];
        const double span = b.t - a.t;
        // Two points with the same t have no span; the left one's values are taken instead of
        // dividing by zero.
        double f = span != 0 ? (x - a.t) / span : 0.0;
        f = std::clamp(f, 0.0, 1.0);
        UserWaveform::Point p;
        p.t = x;
        p.xr = a.xr + (b.xr - a.xr) * f;
        p.xi = a.xi + (b.xi - a.xi) * f;
        p.yr = a.yr + (b.yr - a.yr) * f;
        p.yi = a.yi + (b.yi - a.yi) * f;
        out.points.push_back(p);
    }
    return out;
}

int SaveCurveToUserFile(CG2DDoc& document, const std::string& path, int run, int curve, const std::string& name,
                        int points, bool actualPoints) {
    if (curve < 0 || curve >= document.CurveCount() || run < 0 || run >= document.Runs.Count) return kCurveFileFailed;
    // A digital curve is passed over without an error, and no file is touched.
    if (document.Curves[static_cast<size_t>(curve)].IsDigital) return 0;
    UserWaveform waveform = WaveformOfCurve(document, curve, run, name);
    if (!actualPoints) waveform = ResampleWaveform(waveform, points);
    // Tested before the save, which would otherwise replace a stored waveform of the same name
    // with an empty one.
    if (waveform.points.empty()) return kCurveFileFailed;
    return SaveUserWaveform(FindUserWaveformFile(path), waveform);
}

namespace {

// Hands the curve file calls on to the functions above. Listing and removing take a path as it is,
// so the name is looked up here first; SaveCurveToUserFile does its own lookup.
class uf_CurveFiles final : public CurveFilePort {
public:
    int SaveCurve(CG2DDoc& document, const std::string& path, int run, int curve, const std::string& name, int points,
                  bool actualPoints) override {
        return SaveCurveToUserFile(document, path, run, curve, name, points, actualPoints);
    }
    std::vector<std::string> ListWaveforms(const std::string& path) override {
        return ListUserWaveforms(FindUserWaveformFile(path));
    }
    int RemoveWaveform(const std::string& path, const std::string& name) override {
        return RemoveUserWaveform(FindUserWaveformFile(path), name);
    }
    std::string FindFile(const std::string& name) override { return FindUserWaveformFile(name); }
};

}  // namespace

CurveFilePort& UserCurveFileWriter() {
    static uf_CurveFiles writer;
    return writer;
}

// Fills the player of each user source in the compiled circuit from its file, before a run whose
// main variable is mainX. Without a circuit, or without a compiled form of it, there is nothing to
// load and the result is 0.
int LoadUserSources(CCTDoc* circuit, const std::string& mainX) {
    CompiledCircuit* compiled = circuit ? FindCompiledCircuit(circuit) : nullptr;
    if (!compiled) return 0;
    return UserSourceDeviceKind().ForEach(compiled->devices, [&](UserSourceRecord& s) {
        // The name comes upper-cased from the part's attribute: completed along
        // the data path, then matched to its spelling on disk.
        char name[kPathSize];
        std::snprintf(name, sizeof name, "%s", uf_UsrPath(s.fileName).c_str());
        if (FindFileOnPaths(name, kPathData) != 0) CompleteFilePath(name, kPathData);
        const std::string path = MatchFileCase(name);
        const std::string label = s.expression.empty() ? "Label vs T" : s.expression;
        UserWaveform waveform;
        // A file of an older layout the user would not have converted plays 0.
        const RunVariables& vars = CurrentRunState().vars;
        if (DeclinedUserFileConversion(path, vars.tmin, vars.tmax)) {
            s.player = PlayerOf(waveform, s.repeat);
            return 0;
        }
        int declared = 0;
        int rc = ReadUserWaveform(path, label, mainX, waveform, &declared);
        // Built from rc before rc is tested, but reported only when rc is an error. The warning
        // about missing points makes its own request.
        MessageRequest request(rc);
        if (rc == kMsgUsrNotFound) {
            request.Args(path.c_str());
        } else if (!rc && declared) {
            // A shortened waveform is only a warning, such as "Found 6 data points out of 10.",
            // and the source still plays the points it has.
            Reporter().Report(MessageRequest(kMsgUsrPointsShort)
                                  .Args(static_cast<int>(waveform.points.size()), declared)
                                  .Row("X Expression", mainX.c_str())
                                  .Row("Expression", label.c_str()));
        }
        if (rc) {
            request.Row("File", s.fileName.c_str());
            if (rc == kMsgUsrNotFound) request.Row("X Expression", mainX.c_str()).Row("Expression", label.c_str());
            Reporter().Report(request);
            // The error has been reported above, so this code is returned in place of rc.
            return int{kResultShown};
        }
        s.player = PlayerOf(waveform, s.repeat);
        return 0;
    });
}

// Splits the points into three lists of equal length, where an index means the same point in each.
// Only t and Y are passed on; a waveform's own X values play no part. An empty waveform gives a
// player loaded with empty lists.
UserWaveformPlayer PlayerOf(const UserWaveform& waveform, int repeat) {
    std::vector<double> times, real, imaginary;
    for (const UserWaveform::Point& p : waveform.points) {
        times.push_back(p.t);
        real.push_back(p.yr);
        imaginary.push_back(p.yi);
    }
    UserWaveformPlayer player;
    player.Load(std::move(times), std::move(real), std::move(imaginary), repeat);
    return player;
}
