#include "compiler/oldconvert.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/stringarray.h"
#include "expr/compiled.h"

namespace compiler {

namespace {

std::vector<std::string> oc_Tokens(const std::string& text, bool nameMode) {
    std::vector<std::string> tokens;
    StringArray array;
    if (SplitLineToArray(array, text.c_str(), nameMode)) return tokens;
    for (int i = 0; i < array.TokenCount(); ++i) tokens.emplace_back(array.Token(i));
    return tokens;
}

// "a+b-c" as "v(a)+v(b)-v(c)": each name read as its node's voltage.
std::string oc_Voltages(const std::string& names) {
    std::string out = "v(";
    for (char c : names) {
        if (c == '+' || c == '-') {
            out += ")";
            out += c;
            out += "v(";
        } else {
            out += c;
        }
    }
    return out + ")";
}

bool oc_IsNodeSum(const std::string& token) {
    if (token.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(token[0]);
    if (!std::isalpha(first) && first != '_') return false;
    for (char c : token) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '+' && c != '-') return false;
    }
    // Every name between the signs must be one.
    return token.back() != '+' && token.back() != '-' && token.find("+-") == std::string::npos &&
           token.find("-+") == std::string::npos && token.find("++") == std::string::npos &&
           token.find("--") == std::string::npos;
}

std::string oc_Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string ConvertOldLimitExpression(const std::string& expression) {
    std::string compact;
    for (char c : expression)
        if (c != ' ' && c != '\t') compact += c;
    // Name mode keeps "out-in" and "a+b" as one token each.
    const std::vector<std::string> tokens = oc_Tokens(compact, true);
    if (tokens.size() == 4 && oc_Upper(tokens[0]) == "DB" && tokens[1] == "(" && tokens[3] == ")" &&
        oc_IsNodeSum(tokens[2])) {
        std::string argument = tokens[2];
        const size_t minus = argument.find('-');
        std::string pair;
        if (minus != std::string::npos) {
            // The first difference is a node pair: v(out,in).
            const std::string first = argument.substr(0, minus);
            std::string rest = argument.substr(minus + 1);
            size_t end = rest.find_first_of("+-");
            const std::string second = rest.substr(0, end);
            pair = "v(" + first + "," + second + ")";
            rest = end == std::string::npos ? "" : rest.substr(end);
            if (!rest.empty()) {
                const char sign = rest[0];
                pair += sign + oc_Voltages(rest.substr(1));
            }
        } else {
            pair = oc_Voltages(argument);
        }
        return tokens[0] + "(" + pair + ")";
    }
    if (tokens.size() == 1 && oc_IsNodeSum(tokens[0]) && !IsReservedSymbol(tokens[0].c_str(), false))
        return oc_Voltages(tokens[0]);
    return expression;
}

OldPassiveValue SplitOldPassiveValue(char letter, const std::string& text) {
    OldPassiveValue out;
    std::vector<std::string> words = oc_Tokens(text, false);
    std::vector<std::string> kept;
    // Parameters one after another, never run together ("LOT=5%TC1=1m").
    const auto add = [&out](const std::string& parameter) {
        if (!out.modelParameters.empty() && out.modelParameters.back() != ' ') out.modelParameters += ' ';
        out.modelParameters += parameter;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string word = oc_Upper(words[i]);
        if (i > 0 && word == "TC" && i + 1 < words.size()) {
            size_t j = i + 1;
            if (words[j] == "=" && j + 1 < words.size()) ++j;
            add("TC1=" + words[j] + " ");
            if (j + 2 < words.size() && words[j + 1] == ",") {
                add("TC2=" + words[j + 2] + " ");
                j += 2;
            }
            i = j;
            continue;
        }
        if (i > 0 && word == "LOT" && i + 1 < words.size()) {
            size_t j = i + 1;
            if (words[j] == "=" && j + 1 < words.size()) ++j;
            std::string lot = words[j];
            // A percentage is one value.
            if (j + 1 < words.size() && words[j + 1] == "%") lot += words[++j];
            add(std::string(1, letter) + "=1.0 LOT=" + lot);
            out.lot = true;
            i = j;
            continue;
        }
        kept.push_back(words[i]);
    }
    if (letter == 'C' && !kept.empty() && kept[0] == "POLY") {
        out.value = kept.size() > 1 ? kept[1] : "";
        return out;
    }
    for (const std::string& word : kept) {
        if (!out.value.empty()) out.value += ' ';
        out.value += word;
    }
    return out;
}

}  // namespace compiler
