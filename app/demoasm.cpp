// Assembles the demos' script text (data/demo.txt) into the demo file the
// Help menu's demos play. Usage: demoasm <demo.txt> <demo.tw8>
#include <cstdio>
#include <string>

#include "core/filestream.h"
#include "core/textinput.h"
#include "shell/demoscript.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demoasm <demo.txt> <demo.tw8>\n");
        return 2;
    }
    std::string source;
    if (ReadTextInput(argv[1], &source) != 0) {
        std::fprintf(stderr, "demoasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string file;
    std::string error;
    if (!shell::demo::AssembleDemo(source, &file, &error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    BinaryFile out;
    out.keepSameTarget = true;
    if (out.OpenReplacing(argv[2], "wb") == 0) out.Write(file.data(), file.size());
    if (out.Close() != 0) {
        std::fprintf(stderr, "demoasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
