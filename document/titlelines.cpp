#include "document/titlelines.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "core/services.h"
#include "core/settings.h"
#include "core/textfile.h"

namespace {

void tl_TrimRight(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

// The start of line n of a text whose lines break at backslash-n; npos when
// it has fewer lines.
size_t tl_LineStart(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        const size_t brk = text.find("\\n", at);
        if (brk == std::string::npos) return std::string::npos;
        at = brk + 2;
    }
    return at;
}

}  // namespace

bool ReplaceAllNoCase(std::string& text, std::string_view token, std::string_view value) {
    // An empty token would match at every position without using up any text, and the loop below
    // would not end.
    if (token.empty()) return false;
    bool replaced = false;
    size_t at = 0;
    // The size is read anew on each pass because a replacement can change it.
    while (at + token.size() <= text.size()) {
        if (strncasecmp(text.c_str() + at, token.data(), token.size()) != 0) {
            ++at;
            continue;
        }
        text.replace(at, token.size(), value);
        at += value.size();
        replaced = true;
    }
    return replaced;
}

TitleVariables CurrentTitleVariables(const char* fileName) {
    TitleVariables v;
    const char* name = fileName ? fileName : "";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    v.fileName = name;
    char buffer[128];
    // The buffer is used twice; v.date is a string with its own copy, so formatting the time does
    // not disturb it.
    v.date = FormatLocaleDate(buffer, sizeof buffer);
    v.time = FormatLocaleTime(buffer, sizeof buffer);
    v.user = UserName() ? UserName() : "";
    v.company = CompanyName() ? CompanyName() : "";
    return v;
}

// The replacements run one after another over the whole text, so a value that contains a later
// variable has that variable expanded too.
void SetTitleVariables(std::string& text, const TitleVariables& v) {
    ReplaceAllNoCase(text, "$TW", kTitleProductText);
    ReplaceAllNoCase(text, "$date", v.date);
    ReplaceAllNoCase(text, "$time", v.time);
    ReplaceAllNoCase(text, "$user", v.user);
    ReplaceAllNoCase(text, "$company", v.company);
    ReplaceAllNoCase(text, "$nameext", v.fileName);
    // The name ends at the first dot: "amp.v2.cir" gives "amp" for $name and stays whole for
    // $nameext.
    const size_t dot = v.fileName.find('.');
    ReplaceAllNoCase(text, "$name", dot == std::string::npos ? v.fileName : v.fileName.substr(0, dot));
}

void SetPageVariables(std::string& text, int page, int maxPage, const TitleVariables& v) {
    // "$maxpage" holds no "$page", so the order of these two does not matter.
    ReplaceAllNoCase(text, "$page", std::to_string(page));
    ReplaceAllNoCase(text, "$maxpage", std::to_string(maxPage));
    // Coming last, the values inserted here are not searched for page variables: a file name
    // containing "$page" keeps it.
    SetTitleVariables(text, v);
}

std::string ExpandTitleLine(const char* text, const char* analysisName, bool monteCarlo, const TitleVariables& v) {
    std::string s = text ? text : "";
    const std::string name = analysisName ? analysisName : "";
    // Done before the title variables, so a variable inside the analysis name is expanded as well.
    ReplaceAllNoCase(s, "$analysis", monteCarlo ? "Monte Carlo " + name : name);
    SetTitleVariables(s, v);
    return s;
}

bool LayoutTitleLine(std::string& out, int width, int n, const std::string texts[3]) {
    width = std::max(width, 0);
    out.assign(static_cast<size_t>(width), ' ');
    bool found = false;
    for (int part = 0; part < 3; ++part) {
        const std::string& t = texts[part];
        // An empty text counts as having no lines at all, not one blank line, so three empty texts
        // produce no title.
        if (t.empty()) continue;
        const size_t start = tl_LineStart(t, n);
        if (start == std::string::npos) continue;
        found = true;
        const size_t brk = t.find("\\n", start);
        int length = static_cast<int>((brk == std::string::npos ? t.size() : brk) - start);
        int column = 0;
        if (part > 0) {
            // Limiting the length to the width keeps the column from going negative; an overlong
            // text keeps its beginning. For six characters in 20 columns, the centre text starts
            // at 7 and the right one at 14. The left text is cut by the copy loop instead.
            length = std::min(length, width);
            column = part == 1 ? (width - length) / 2 : width - length;
        }
        for (int i = 0; i < length && column + i < width; ++i)
            out[static_cast<size_t>(column + i)] = t[start + static_cast<size_t>(i)];
    }
    tl_TrimRight(out);
    return found;
}

std::vector<std::string> TitleLinesText(const std::string texts[3], int width, bool framed, const char* analysisName,
                                        bool monteCarlo, const TitleVariables& v) {
    std::string expanded[3];
    for (int i = 0; i < 3; ++i) expanded[i] = ExpandTitleLine(texts[i].c_str(), analysisName, monteCarlo, v);
    // "*** " and " ***" take eight columns: a frame 80 wide leaves 72 for the text.
    const int columns = framed ? width - 8 : width;
    const std::string stars(static_cast<size_t>(std::max(width, 0)), '*');
    std::vector<std::string> lines;
    if (framed) lines.push_back(stars);
    std::string line;
    // A blank line between others does not end the loop, because LayoutTitleLine reports that the
    // line exists, not that it has content.
    for (int n = 0; LayoutTitleLine(line, columns, n, expanded); ++n) {
        if (framed) {
            // Puts back the trailing blanks that the layout trimmed, so that the closing asterisks
            // line up.
            line.resize(static_cast<size_t>(std::max(columns, static_cast<int>(line.size()))), ' ');
            lines.push_back("*** " + line + " ***");
        } else {
            lines.push_back(line);
        }
    }
    if (framed) lines.push_back(stars);
    return lines;
}

int WriteTitleLines(TextFile& file, const std::string texts[3], int width, bool framed, const char* analysisName,
                    bool monteCarlo, const TitleVariables& v) {
    const std::vector<std::string> lines = TitleLinesText(texts, width, framed, analysisName, monteCarlo, v);
    int result = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The line goes through "%s" so that a percent sign in a title is printed as it is. Of
        // five framed lines, only indexes 1 to 3 set the result.
        const int written = file.Printf("%s\n", lines[i].c_str());
        // The rows of asterisks are no title lines.
        if (!framed || (i > 0 && i + 1 < lines.size())) result = written;
    }
    return result;
}
