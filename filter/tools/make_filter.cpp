// Builds the filter designer's stage template file (FILTER.BIN) from its
// readable source (scripts/filter_templates.py writes the source).
//
//   make_filter <source text> <FILTER.BIN>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "filter/templatefile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_filter <source text> <FILTER.BIN>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_filter: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    filter::TemplateFile file;
    int line = 0;
    if (file.ParseSource(text.str(), &line)) {
        std::fprintf(stderr, "%s:%d: not a template line\n", argv[1], line);
        return 1;
    }
    if (int rc = file.Save(argv[2])) {
        std::fprintf(stderr, "make_filter: cannot write %s (%d)\n", argv[2], rc);
        return 1;
    }
    return 0;
}
