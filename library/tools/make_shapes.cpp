// Builds a shape library file from its readable source: "[shapedef]"
// sections as circuit files carry them (lines starting with ";" are comments).
//
//   make_shapes <source> <output.shp>
//
// Every included shape must be defined in the same source; a name defined
// twice or a reference that does not resolve fails the build.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/filestream.h"
#include "document/circuitfile.h"
#include "library/shapedef.h"
#include "library/shapelib.h"

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool IsHeader(const std::string& line) {
    std::string lower;
    for (char c : Trim(line)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "[shapedef]";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_shapes <source> <output.shp>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "make_shapes: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> sections;
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        if (IsHeader(trimmed)) {
            sections.emplace_back();
            inSection = true;
            continue;
        }
        if (!inSection || trimmed.empty() || trimmed[0] == ';') continue;
        sections.back() += trimmed + "\n";
    }
    ShapeLibrary library;
    for (const std::string& text : sections) {
        ShapeObjectList list;
        std::string name;
        ReadShapeDefLines(text, kCirVersion801, list, name);
        if (name.empty() || library.FindOwnShape(name)) {
            fprintf(stderr, "make_shapes: shape name '%s' missing or defined twice\n", name.c_str());
            return 1;
        }
        PackShapeObjects(*library.AddShape(name), list, false);
    }
    // Packed again once the included shapes are known, so that each shape's
    // rectangle takes in the shapes it includes.
    library.ResolveRootLinks();
    for (auto& shape : library.shapes) {
        for (const Shape* link : shape->rootLinks) {
            if (!link) {
                fprintf(stderr, "make_shapes: '%s' includes a shape that is not defined\n", shape->name.c_str());
                return 1;
            }
        }
        if (shape->rootLinks.empty()) continue;
        ShapeObjectList list;
        UnpackShapeRecords(list, *shape, 0, 0);
        PackShapeObjects(*shape, list, false);
    }
    library.ResolveRootLinks();
    const std::vector<uint8_t> bytes = ShapeLibraryBytes(library, kShapeFileVersion);
    if (ReplaceFileContents(argv[2], std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        fprintf(stderr, "make_shapes: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
