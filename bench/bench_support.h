// What the compile and engine benchmarks share: the start-up a compile needs
// (with a scratch copy of the shipped library, so that index files stay out of
// the tree), the generated resistor-grid deck, and for the batch-run
// benchmarks (linking the composition) the whole program's start-up and the
// fingerprint of what a run wrote.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "app/compose.h"
#include "compiler/messages.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "document/ctdoc.h"
#include "expr/messages.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "models/modeltypes.h"
#include "platform/app.h"
#include "shell/ui/app.h"

namespace benchsupport {

// Once per process: the off-screen application and the compiler's start-up.
inline void StartCompiler() {
    static std::unique_ptr<platform::Application> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto made = std::make_unique<platform::Application>();
        RegisterExprMessages();
        BuildSymbolIndexes();
        RegisterModelMessages();
        InitModelParamTables();
        RegisterCompilerMessages();
        InstallDocumentTextSource();
        InstallModelLibraryServices();
        InstallCompilerServices();
        char folder[] = "/tmp/tw_bench_XXXXXX";
        if (mkdtemp(folder)) {
            std::string command = std::string("cp -r '" TW_SOURCE_DIR "/data/library' '") + folder + "/'";
            if (std::system(command.c_str()) == 0)
                SetPathSetting(kPathLibrary, (std::string(folder) + "/library").c_str());
        }
        return made;
    }();
}

// A square grid of resistors between numbered nodes, fed by one source; about
// `elements` resistors.
inline std::string ResistorGrid(int elements) {
    int side = 2;
    while (2 * side * (side - 1) < elements) ++side;
    std::string deck = "resistor grid\nV1 1 0 DC 1\n";
    int count = 0;
    auto node = [side](int row, int column) { return row * side + column + 1; };
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            if (column + 1 < side)
                deck += "R" + std::to_string(++count) + " " + std::to_string(node(row, column)) + " " +
                        std::to_string(node(row, column + 1)) + " 1K\n";
            if (row + 1 < side)
                deck += "R" + std::to_string(++count) + " " + std::to_string(node(row, column)) + " " +
                        std::to_string(node(row + 1, column)) + " 1K\n";
        }
    deck += "RG " + std::to_string(node(side - 1, side - 1)) + " 0 1K\n.OP\n.END\n";
    return deck;
}

// The scratch folder of a benchmark process goes with the process, after the
// program (made after it): each run of a benchmark would otherwise leave a
// copy of the library behind.
struct BatchScratchFolder {
    std::string path = "/tmp/tw_bench_XXXXXX";
    bool made = false;
    ~BatchScratchFolder() {
        std::error_code ignored;
        if (made) std::filesystem::remove_all(path, ignored);
    }
};

// Once per process: the program composed and started as a batch run starts
// it, at home in a scratch folder that holds its data and a copy of the
// shipped library. Returns the folder.
inline const std::string& StartBatchApplication() {
    static BatchScratchFolder folder;
    static std::unique_ptr<CSimulatorApp> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ComposeEngine();
        ComposeWindows();
        if ((folder.made = mkdtemp(folder.path.data()) != nullptr)) {
            std::system(("cp -r '" TW_SOURCE_DIR "/data/library' '" + folder.path + "/'").c_str());
            SetHomeDirectory(folder.path.c_str());
        }
        auto made = std::make_unique<CSimulatorApp>();
        made->instanceName.clear();
        made->InitInstance("");
        SetPathSetting(kPathLibrary, (folder.path + "/library").c_str());
        SetPathSetting(kPathData, folder.path.c_str());
        return made;
    }();
    return folder.path;
}

// The whole of a file ("" when it cannot be read).
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 64-bit FNV-1a hash of a text: two runs wrote the same when theirs agree.
inline uint64_t Fingerprint(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace benchsupport
