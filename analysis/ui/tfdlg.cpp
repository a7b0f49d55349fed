/*
 * Computes a transfer function at the operating point through a modal dialog, and keeps the
 * matching analysis statements in a SPICE text. A successful Calculate stores the output and
 * source in the document's StatementState; closing the dialog turns that state into a .TF
 * statement, and a newly opened dialog fills its fields from it. The statement functions work on
 * plain strings line by line: one rewrites a text, the other parses it, and both count subcircuit
 * depth so that only top-level statements match. The .SENS reader and writer at the end use the
 * same two functions.
 */
#include "analysis/ui/tfdlg.h"

#include <algorithm>
#include <cctype>

#include "analysis/singlerun.h"
#include "analysis/start.h"
#include "compiler/analysisstmts.h"
#include "compiler/compiled.h"
#include "compiler/stmtstate.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "engine/transfer.h"

namespace {

// Static because the constructor hands its address to CDialog2: successive dialogs share this one
// position, including those opened again after a failed run.
platform::Point tf_position{-1, -1};
constexpr size_t kRecentOutputs = 20;
constexpr int kOutputTextMax = 100;
constexpr int kInputTextMax = 50;

platform::DialogDesc tf_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Transfer Function";
    desc.controls = {
        {ControlKind::Static, -1, "Output Expression", 7, 9, 80, 8, 0},
        {ControlKind::ComboBox, kIdTfOutput, "", 90, 7, 140, 80, platform::style::Editable},
        {ControlKind::Static, -1, "Input Source Name", 7, 26, 80, 8, 0},
        {ControlKind::ComboBox, kIdTfInput, "", 90, 24, 140, 80, platform::style::Editable},
        {ControlKind::Static, -1, "Transfer Function", 7, 47, 80, 8, 0},
        {ControlKind::Edit, kIdTfGain, "", 90, 45, 140, 12, platform::style::ReadOnly},
        {ControlKind::Static, -1, "Input Impedance", 7, 63, 80, 8, 0},
        {ControlKind::Edit, kIdTfInputImpedance, "", 90, 61, 140, 12, platform::style::ReadOnly},
        {ControlKind::Static, -1, "Output Impedance", 7, 79, 80, 8, 0},
        {ControlKind::Edit, kIdTfOutputImpedance, "", 90, 77, 140, 12, platform::style::ReadOnly},
        {ControlKind::DefaultButton, kIdTfCalculate, "Calculate", 7, 98, 50, 14, 0},
        {ControlKind::CheckBox, kIdTfPlaceText, "Place Text", 64, 100, 60, 10, 0},
        {ControlKind::Button, kIdTfClose, "&Close", 130, 98, 48, 14, 0},
        {ControlKind::Button, kCmdDialogHelp, "&Help...", 182, 98, 48, 14, 0},
    };
    desc.cx = 237;
    desc.cy = 119;
    return desc;
}

}  // namespace

// Tries each part link of the compiled circuit with FindTransferSource and keeps the names it
// accepts. If the run cannot begin, the list is simply empty; the source can still be typed into
// the editable field.
std::vector<std::string> ListInputSources(CCTDoc* document) {
    std::vector<std::string> names;
    SingleRunRecord run(document, false);
    if (run.Begin()) return names;
    if (CompiledCircuit* compiled = FindCompiledCircuit(document)) {
        for (const auto& [part, link] : compiled->partLinks) {
            TransferSource source;
            if (!link.qualifiedName.empty() && FindTransferSource(document, link.qualifiedName.c_str(), source))
                names.push_back(link.qualifiedName);
        }
    }
    std::sort(names.begin(), names.end());
    // std::unique removes adjacent duplicates only, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

CTransferFunctionDlg::CTransferFunctionDlg(CCTDoc* document)
    : CDialog2(kTransferFunctionTemplate, &tf_position, nullptr), document_(document) {
    SetDescription(tf_Description());
}

bool CTransferFunctionDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetLimitText(kIdTfOutput, kOutputTextMax);
    SetLimitText(kIdTfInput, kInputTextMax);
    for (const std::string& name : ListInputSources(document_)) Add(kIdTfInput, name);
    // The state holds what the last successful Calculate stored, most recent output first, so the
    // front entry is the one to show.
    if (StatementState* state = GetStatementState(document_)) {
        for (const std::string& output : state->transferOutputs) Add(kIdTfOutput, output);
        if (!state->transferOutputs.empty()) SetText(kIdTfOutput, state->transferOutputs.front());
        SetText(kIdTfInput, state->transferInput);
    }
    // The text is placed on a schematic page only; no page takes it here.
    EnableControl(kIdTfPlaceText, false);
    return true;
}

void CTransferFunctionDlg::OnControl(int id, platform::Notify notification) {
    if (notification != platform::Notify::Clicked) return;
    if (id == kIdTfCalculate) {
        // A nonzero code ends the dialog directly and not through OnCancel, so no statement is
        // written on this path.
        if (Calculate()) EndDialog(kDialogReopen);
    } else if (id == kIdTfClose) {
        OnCancel();
    }
}

// Writes the statement from the stored state, not from the fields: text typed but not calculated
// is left out. The result 2 differs from kDialogReopen, which lets TransferFunctionCommand's loop
// finish.
void CTransferFunctionDlg::OnCancel() {
    WriteTransferStatement(document_);
    EndDialog(2);
}

int CTransferFunctionDlg::Calculate() {
    const std::string output = GetText(kIdTfOutput).substr(0, kOutputTextMax);
    const std::string input = GetText(kIdTfInput).substr(0, kInputTextMax);
    TransferResult result;
    int rc = 0;
    {
        // The inner block ends the run record before the fields and the state are touched; result
        // and rc are declared outside it to outlive the run. The engine is reached through
        // run.Open() only once Begin has returned 0.
        SingleRunRecord run(document_, false);
        rc = run.Begin();
        if (!rc) {
            QuietRunHost host(document_);
            rc = ComputeTransferFunction(run.Open()->engine, document_, output.c_str(), input.c_str(), host, result);
        }
    }
    if (rc) {
        // The code may come from Begin or from the computation. All three fields are rewritten so
        // that no figure of an earlier calculation stays beside the error text, and the recent
        // list is left as it was.
        SetText(kIdTfGain, TransferErrorText(rc));
        SetText(kIdTfInputImpedance, "");
        SetText(kIdTfOutputImpedance, "N/A");
        return rc;
    }
    SetText(kIdTfGain, result.gain.text);
    SetText(kIdTfInputImpedance, result.inputImpedance.text);
    SetText(kIdTfOutputImpedance, result.outputImpedance.text);
    // The output heads the recent list; the source name is kept with it.
    if (StatementState* state = GetStatementState(document_)) {
        std::vector<std::string>& recent = state->transferOutputs;
        // Removing the old entry before inserting keeps each output once, ignoring case, in its
        // latest spelling: V(1), V(2) followed by a calculation of v(2) becomes v(2), V(1).
        recent.erase(
            std::remove_if(recent.begin(), recent.end(),
                           [&](const std::string& e) { return CompareNoCase(e.c_str(), output.c_str()) == 0; }),
            recent.end());
        recent.insert(recent.begin(), output);
        if (recent.size() > kRecentOutputs) recent.resize(kRecentOutputs);
        state->transferInput = input;
        Reset(kIdTfOutput);
        for (const std::string& e : recent) Add(kIdTfOutput, e);
        SetText(kIdTfOutput, output);
    }
    document_->MarkDirty();
    return 0;
}

void TransferFunctionCommand(CCTDoc* document) {
    // Goes on only when RunningAnalysisKind() gives -1, since the dialog makes runs of its own.
    if (!document || RunningAnalysisKind() != -1) return;
    for (;;) {
        // Each pass builds a new dialog, whose OnInitDialog lists the sources and reads the state
        // again.
        CTransferFunctionDlg dialog(document);
        if (dialog.DoModal() != kDialogReopen) return;
    }
}

// ---- the statement in the circuit's text ------------------------------------------------------

namespace {

std::string tf_Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    // Both ends are inclusive, hence the + 1: in "  .TF \r" the first kept character is at 2 and
    // the last at 4, giving a length of 3.
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The first word of a line, upper case.
std::string tf_Keyword(const std::string& line) {
    const std::string trimmed = tf_Trimmed(line);
    // The parenthesis also ends the word, so ".tf(x" gives ".TF". Without a separator the whole
    // line is the word, and a blank line gives an empty one.
    std::string word = trimmed.substr(0, trimmed.find_first_of(" \t("));
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// Shared by the .TF and .SENS writers. The keyword must be upper case, as it is compared with
// tf_Keyword's result; the statement itself may have any case.
void tf_WriteStatement(CCTDoc* document, const char* keyword, const std::string& statement, const char* label) {
    if (!document || BatchMode() || dynamic_cast<CCirDoc*>(document)) return;
    const int page = document->GetTextPageIndex();
    if (page < 0) return;
    char* raw = CopyTextPageText(document, page);
    const std::string text = raw ? raw : "";
    FreeString(&raw);
    const std::string rewritten = ReplaceAnalysisStatement(text, keyword, statement);
    // An unchanged text returns here, so closing a dialog without a new result adds no undo entry
    // and does not set the modified flag.
    if (rewritten == text) return;
    // The undo entry has to be taken before the new text is stored, while the page still holds the
    // old one.
    document->PushUndo(0, label);
    StoreTextPageText(document, page, rewritten.c_str());
    document->SetModifiedFlag(true);
}

}  // namespace

// Copies the lines to keep into a second list and notes positions as indexes into that list, which
// stay right although matched lines are dropped. For the lines T, R1, .TF a b, + c, .END the match
// is noted at 2, its two lines are skipped, and the new statement goes in at 2, before .END. An
// empty statement just removes the old ones.
std::string ReplaceAnalysisStatement(const std::string& text, const char* keyword, const std::string& statement) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    // The title line, which is never changed, tells the text's line ends.
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    const std::string wanted = keyword;
    std::vector<std::string> kept;
    int place = -1, endLine = -1, depth = 0, openedAt = -1;
    bool inStatement = false, done = false;
    for (const std::string& line : lines) {
        const std::string trimmed = tf_Trimmed(line);
        // The first line of a SPICE text is its title, whatever it says.
        if (done || &line == &lines.front()) {
            kept.push_back(line);
            continue;
        }
        // A continuation belongs to the statement before it; comments stay.
        if (!trimmed.empty() && trimmed[0] == '+' && inStatement) continue;
        if (!trimmed.empty() && trimmed[0] == '*') {
            kept.push_back(line);
            continue;
        }
        inStatement = false;
        const std::string word = tf_Keyword(line);
        // The depth is raised only on a .SUBCKT line, and openedAt is set only for an outermost
        // one: with two nested openings the depth is 2 and openedAt still marks the first.
        if (word == ".SUBCKT" && depth++ == 0) openedAt = static_cast<int>(kept.size());
        if (word == ".ENDS" && depth > 0) --depth;
        if (word == ".END") {
            endLine = static_cast<int>(kept.size());
            done = true;
        } else if (depth == 0 && word == wanted) {
            // Only the first match sets the place; later ones are dropped, which merges several
            // statements into one.
            if (place < 0) place = static_cast<int>(kept.size());
            inStatement = true;
            continue;
        }
        kept.push_back(line);
    }
    // A subcircuit left open before .END (or the end) would take in the
    // statement: it goes before that subcircuit instead.
    if (place < 0) place = depth > 0 ? openedAt : endLine;
    if (!statement.empty()) {
        // A text without even a title gets an empty one: the statement must
        // not become the title.
        if (kept.empty()) kept.push_back("");
        const std::string line = statement + (crlf ? "\r" : "");
        if (place >= 0)
            kept.insert(kept.begin() + place, line);
        else
            kept.push_back(line);
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        out += kept[i];
        // Splitting took the newlines off, so each line but the last gets one back; the last gets
        // one only if the text ended with one or was empty.
        if (i + 1 < kept.size() || (!text.empty() && text.back() == '\n') || text.empty()) out += "\n";
    }
    return out;
}

// The keyword must be upper case, because each line is raised to upper case before the comparison.
// For ".sens v(1) ; x" followed by "+ v(2)" the result is the single entry "V(1) V(2)".
std::vector<std::string> ReadAnalysisStatements(const std::string& text, const char* keyword) {
    std::vector<std::string> statements;
    const std::string wanted = keyword;
    bool inStatement = false, first = true;
    int depth = 0;
    for (size_t at = 0; at < text.size();) {
        // Without a further newline find gives npos, which min turns into the text's size; at then
        // passes the end and the loop stops.
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // The first line of a SPICE text is its title, whatever it says.
        if (first) {
            first = false;
            continue;
        }
        line = line.substr(0, line.find(';'));
        for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string trimmed = tf_Trimmed(line);
        if (!trimmed.empty() && trimmed[0] == '*') continue;
        if (!trimmed.empty() && trimmed[0] == '+') {
            // A continuation of anything but a matched statement is skipped, so back() is reached
            // only when an entry exists.
            if (inStatement) statements.back() += " " + tf_Trimmed(trimmed.substr(1));
            continue;
        }
        // A blank line ends no statement: a continuation may follow it.
        if (trimmed.empty()) continue;
        inStatement = false;
        const std::string word = tf_Keyword(trimmed);
        if (word == ".SUBCKT") ++depth;
        if (word == ".ENDS" && depth > 0) --depth;
        if (word == ".END") break;
        if (depth == 0 && word == wanted) {
            statements.push_back(tf_Trimmed(trimmed.substr(word.size())));
            inStatement = true;
        }
    }
    return statements;
}

bool ReadSensitivityStatement(CCTDoc* document, std::string* outputs, int count) {
    if (!document || dynamic_cast<CCirDoc*>(document)) return false;
    const int page = document->GetTextPageIndex();
    if (page < 0) return false;
    char* raw = CopyTextPageText(document, page);
    const std::string text = raw ? raw : "";
    FreeString(&raw);
    const std::vector<std::string> statements = ReadAnalysisStatements(text, ".SENS");
    if (statements.empty()) return false;
    // Cleared only once a statement is found, so a false return leaves the caller's outputs alone.
    // The array must hold at least count strings.
    for (int i = 0; i < count; ++i) outputs[i].clear();
    for (const std::string& statement : statements) AddSensitivityOutputs(statement, outputs, count);
    return true;
}

void WriteTransferStatement(CCTDoc* document) {
    StatementState* state = GetStatementState(document);
    // The source may be empty here, but without an output there is nothing to write and an
    // existing .TF line stays.
    if (!state || state->transferOutputs.empty() || state->transferOutputs.front().empty()) return;
    tf_WriteStatement(document, ".TF", ".TF " + state->transferOutputs.front() + " " + state->transferInput,
                      ".TF Update");
}

void WriteSensitivityStatement(CCTDoc* document) {
    StatementState* state = GetStatementState(document);
    if (!state) return;
    // Only the outputs that are there: the statement reads its words back in order.
    std::string statement = ".sens";
    // Blank entries are left out, so V(1), blank, V(3) gives ".sens V(1) V(3)", and on reading
    // V(3) comes second.
    for (const std::string& output : state->sensitivityOutputs)
        if (!tf_Trimmed(output).empty()) statement += " " + tf_Trimmed(output);
    tf_WriteStatement(document, ".SENS", statement, ".Sens Update");
}
