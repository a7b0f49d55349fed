// The shipped shapes and component library loaded for a test suite that
// places real parts, and freed again.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/report_port.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "library/component_library.h"
#include "platform/dialog.h"
#include "library/component_startup.h"
#include "library/shapelib.h"
#include "library/shapestartup.h"
#include "shell/ui/colortable.h"

namespace schtest {

inline void LoadShippedParts() {
    if (!GetProgramPalette()) CreateProgramPalette();
    InitColorTable();
    InstallShapeLibraries();
    const int shapes = ShapeLibraries().AddShapeLibrary(TW_SOURCE_DIR "/data/library/Standard.shp");
    ASSERT_EQ(ShapeLibraries().LoadShapeLibrary(shapes, false), 0);
    InstallComponentLibraries();
    FreeAllLibraries();
    AddLibrary(TW_SOURCE_DIR "/data/library/Demo.cmp");
    ASSERT_EQ(LoadAllLibraries(), 0);
}

inline void FreeShippedParts() {
    FreeAllLibraries();
    ShapeLibraries().FreeAll();
}

// A suite that reads the shipped circuits with their parts.
class ShippedCircuitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadShippedParts();
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
    }
    static void TearDownTestSuite() { FreeShippedParts(); }
    // Reads data/examples/<name> into the document, hidden and silent.
    static void ReadExample(CCirDoc* doc, const char* name) {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        ASSERT_EQ(0, ReadCircuitFile(doc, file, (std::string(TW_SOURCE_DIR "/data/examples/") + name).c_str(), true));
        file.Close();
    }
};

// Keeps the codes of the messages shown and answers each with OK.
class MessageLog final : public MessageReporter {
public:
    int Report(const MessageRequest& request) override {
        codes.push_back(request.code());
        return platform::dlgid::Ok;
    }
    void Beep() override {}
    std::vector<int> codes;
};

// The pages of a PDF file: its page objects.
inline int PdfPageCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex page("/Type\\s*/Page[^s]");
    return int(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

}  // namespace schtest
