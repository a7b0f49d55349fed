/*
 * Rebuilds, from the text of a numeric output file, one circuit per reported Monte Carlo failure.
 * MakeMonteCarloFailureCases walks the output line by line: a temperature caption is remembered, a
 * report head opens a case with a fresh copy of the circuit, a part list is held for the next
 * .MODEL statement, and that statement is applied by mf_ApplyModel. The edits gather in one list
 * of lines, which is joined into the case's text when the next report begins or the output ends.
 */
#include "multirun/mcfailures.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "core/messages.h"
#include "multirun/montecarlo.h"

namespace {

const MessageRow kFailureMessageRows[] = {
    {kMsgNoMonteCarloFailures, "There were no Monte Carlo failures in the numeric output file for this circuit."},
    {kMsgMonteCarloFileFilter, "Monte Carlo (*.tno;*.ano;*.dno)|*.tno;*.ano;*.dno|"},
    {kMsgLoadMonteCarloFilePrompt, "Recreates circuits that failed a Monte Carlo run."},
};

std::string mf_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool mf_StartsWith(const std::string& text, const char* head) {
    // A text shorter than `head` fails, as its terminating zero differs from the character
    // expected there.
    return strncasecmp(text.c_str(), head, std::strlen(head)) == 0;
}

bool mf_Contains(const std::string& text, const char* word) {
    std::string upper = text, key = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(key) != std::string::npos;
}

std::vector<std::string> mf_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Together with mf_Join this turns CR LF endings into plain newlines and gives the last
        // line one too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string mf_Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The words of a line, split at blanks, commas and parentheses kept with their word.
std::vector<std::string> mf_Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Where lines are added: before the circuit's .END, else at its end.
size_t mf_EndLine(const std::vector<std::string>& lines) {
    // Searches from the bottom, so the last .END counts. The whole trimmed line has to equal it,
    // which keeps .ENDS from matching.
    for (size_t i = lines.size(); i-- > 0;)
        if (strcasecmp(mf_Trim(lines[i]).c_str(), ".END") == 0) return i;
    return lines.size();
}

// The live .MODEL line of `name` (not commented out), or npos.
size_t mf_FindModel(const std::vector<std::string>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i) {
        // A commented statement begins with "*.MODEL" or "*" as its first word and so is not
        // found.
        const std::vector<std::string> words = mf_Words(lines[i]);
        if (words.size() >= 2 && strcasecmp(words[0].c_str(), ".MODEL") == 0 &&
            strcasecmp(words[1].c_str(), name.c_str()) == 0)
            return i;
    }
    return std::string::npos;
}

// A drawn .MODEL statement of a failure report applied to a case: the old
// statement commented out, a copy named name_d added and the listed parts
// switched to it.
void mf_ApplyModel(std::vector<std::string>& lines, const std::string& statement, const std::string& partList) {
    // Head: .MODEL name [AKO:base] type(rest) or type rest.
    std::string rest = mf_Trim(statement.substr(6));
    // The caller has checked that the statement starts with the six characters of .MODEL. "N1
    // AKO:N0 NPN(BF=90)" splits into name N1, ako "AKO:N0 ", type NPN and parameters "(BF=90)";
    // without a name and a type nothing is changed.
    size_t cut = rest.find_first_of(" \t");
    if (cut == std::string::npos) return;
    const std::string name = rest.substr(0, cut);
    rest = mf_Trim(rest.substr(cut));
    std::string ako;
    if (mf_StartsWith(rest, "AKO:")) {
        cut = rest.find_first_of(" \t");
        if (cut == std::string::npos) return;
        ako = rest.substr(0, cut) + " ";
        rest = mf_Trim(rest.substr(cut));
    }
    const size_t typeEnd = rest.find_first_of(" \t(");
    const std::string type = rest.substr(0, typeEnd);
    const std::string parameters = typeEnd == std::string::npos ? std::string() : rest.substr(typeEnd);
    if (type.empty()) return;

    if (size_t old = mf_FindModel(lines, name); old != std::string::npos) {
        lines[old] = "*" + lines[old];
        // Continuation lines have to be commented out too, or they would be left without their
        // statement.
        for (size_t i = old + 1; i < lines.size() && !lines[i].empty() && lines[i][0] == '+'; ++i)
            lines[i] = "*" + lines[i];
    }
    std::string newName;
    // Takes the first free number: if N1_1 is already live from an earlier statement of this case,
    // the copy becomes N1_2.
    for (int d = 1; newName.empty() || mf_FindModel(lines, newName) != std::string::npos; ++d)
        newName = name + "_" + std::to_string(d);

    bool switched = false;
    for (const std::string& part : mf_Words(partList)) {
        for (std::string& line : lines) {
            std::vector<std::string> words = mf_Words(line);
            if (words.empty() || strcasecmp(words[0].c_str(), part.c_str()) != 0) continue;
            bool changed = false;
            // Starts at 1 because word 0 is the part's own name. Only whole words equal to the old
            // model name are replaced: "Q1 3 2 0 N1" becomes "Q1 3 2 0 N1_1".
            for (size_t w = 1; w < words.size(); ++w)
                if (strcasecmp(words[w].c_str(), name.c_str()) == 0) {
                    words[w] = newName;
                    changed = true;
                }
            // A line that does not use the model keeps its spacing; a changed one is rebuilt with
            // single blanks. Either way the search for this part ends at the first line that
            // starts with its name.
            if (!changed) break;
            line.clear();
            for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
            switched = true;
            break;
        }
    }
    // The copy is added once, and only when a part uses it.
    if (switched) lines.insert(lines.begin() + static_cast<long>(mf_EndLine(lines)), ".MODEL " + newName + " " + ako + type + parameters);
}

}  // namespace

void RegisterMonteCarloFailureMessages() {
    RegisterMessages(kFailureMessageRows, static_cast<int>(sizeof kFailureMessageRows / sizeof kFailureMessageRows[0]));
}

std::vector<MonteCarloFailureCase> MakeMonteCarloFailureCases(const std::string& circuitPath,
                                                              const std::string& circuitText,
                                                              const std::string& outputText,
                                                              const std::function<bool(const std::string&)>& taken) {
    std::vector<MonteCarloFailureCase> cases;
    std::vector<std::string> lines;  // the case in hand
    std::string temperatureLine, partList;
    int caseNumber = 1;
    // Stores the edited lines in the case opened last. It has to run before `lines` is refilled
    // for the next case and once more after the loop, or the last case would keep an empty text.
    auto finish = [&] {
        if (!cases.empty() && !lines.empty()) cases.back().text = mf_Join(lines);
    };
    const std::vector<std::string> output = mf_Lines(outputText);
    for (size_t i = 0; i < output.size(); ++i) {
        const std::string s = mf_Trim(output[i]);
        // A run caption is recognised before a report head, so a Report When
        // text naming the temperature reads as a caption and opens no case.
        if (mf_Contains(s, "Temperature")) {
            temperatureLine = s;
        } else if (mf_Contains(s, "occurred for the following parameters")) {
            finish();
            std::string path;
            // The number advances with each try and is not reset between cases, so a name refused
            // by `taken` is skipped for good. With no `taken` function the first name is accepted.
            do {
                path = MonteCarloCaseFileName(circuitPath, caseNumber++);
            } while (taken && taken(path));
            cases.push_back(MonteCarloFailureCase{path, std::string()});
            // Starting again from the original text keeps one case's model changes out of the
            // next.
            lines = mf_Lines(circuitText);
            // `temperatureLine` is not cleared between reports, so several failures under one
            // caption all quote it.
            const std::vector<std::string> note = {"*;****", "* " + temperatureLine, "* " + s};
            lines.insert(lines.begin() + static_cast<long>(mf_EndLine(lines)), note.begin(), note.end());
            partList.clear();
        } else if (mf_StartsWith(s, "model for:")) {
            // Skips the ten characters of "model for:"; the rest lists the parts for the next
            // .MODEL.
            partList = s.substr(10);
        } else if (mf_StartsWith(s, ".MODEL") && !cases.empty()) {
            std::string statement = s;
            while (i + 1 < output.size() && mf_StartsWith(mf_Trim(output[i + 1]), "+"))
                statement += " " + mf_Trim(output[++i]).substr(1);
            // The loop above has joined the continuation lines and moved `i` past them, so
            // mf_ApplyModel gets the statement as one line.
            mf_ApplyModel(lines, statement, partList);
            // A part list serves one statement; kept longer, it would switch these parts for a
            // later model as well.
            partList.clear();
        }
    }
    finish();
    return cases;
}
