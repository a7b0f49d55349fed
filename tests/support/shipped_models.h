// The shipped model libraries (data/library/*.LIB) read as plain text: the
// models and subcircuits each file defines at its top level, for the tests
// that must reach every one of them. (Test binaries define TW_SOURCE_DIR.)
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

struct ShippedLibraryItem {
    std::string file;  // the library's file name, as NOM.LIB names it
    std::string name;  // upper case
    std::string type;  // the model's type keyword, upper case; empty for a subcircuit
    bool subcircuit = false;
    std::string text;  // a model's whole statement, its continuation lines joined, upper case
};

// The text model libraries shipped in data/library, by file name.
inline std::vector<std::string> ShippedModelLibraryFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TW_SOURCE_DIR "/data/library"))
        if (entry.path().extension() == ".LIB") files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every .MODEL and .SUBCKT outside a subcircuit of every shipped library.
inline std::vector<ShippedLibraryItem> ShippedLibraryItems() {
    std::vector<ShippedLibraryItem> items;
    for (const std::string& file : ShippedModelLibraryFiles()) {
        std::ifstream in(std::string(TW_SOURCE_DIR "/data/library/") + file);
        std::string line;
        int depth = 0;
        while (std::getline(in, line)) {
            for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '+' && !items.empty() && !items.back().subcircuit && depth == 0) {
                items.back().text += " " + line.substr(1);
                continue;
            }
            std::istringstream words(line);
            std::string keyword, name, type;
            words >> keyword >> name >> type;
            if (keyword == ".ENDS") --depth;
            if (keyword == ".SUBCKT" && depth++ == 0) items.push_back({file, name, "", true, ""});
            if (keyword != ".MODEL" || depth != 0) continue;
            if (type.rfind("AKO:", 0) == 0) words >> type;
            type = type.substr(0, type.find('('));
            items.push_back({file, name, type, false, line});
        }
    }
    return items;
}

}  // namespace twtest
