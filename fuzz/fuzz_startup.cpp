// The start-up of the harnesses above the core, kept apart from the shared
// support so that the core's harnesses link none of it.
#include <cstring>

#include "compiler/messages.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "document/ctdoc.h"
#include "expr/messages.h"
#include "expr/symbols.h"
#include "fuzz/fuzz_support.h"
#include "platform/dialog.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "models/modeltypes.h"

namespace fuzz {

void StartModelLayer() {
    // The initialiser of a function-local static runs once per process, so a harness can call this
    // for every input and only the first call does the work.
    static const bool started = [] {
        RegisterExprMessages();
        BuildSymbolIndexes();
        RegisterModelMessages();
        InitModelParamTables();
        return true;
    }();
    (void)started;
}

void StartCompiler() {
    static const bool started = [] {
        EnsureApplication();
        BuildSymbolIndexes();
        RegisterCompilerMessages();
        InstallCompilerServices();
        return true;
    }();
    (void)started;
}

class QuietReporter final : public MessageReporter {
public:
    // The answer is looked up at each question, so SetQuestionAnswer can change it between inputs
    // although the reporter is installed once.
    int Report(const MessageRequest&) override {
        return QuestionAnswer() ? platform::dlgid::Yes : platform::dlgid::No;
    }
    void Beep() override {}
};

void StartTextCompiles(const char* master) {
    StartCompiler();
    // Only the first call's master reaches NOM.LIB; a later call with another text leaves the file
    // as it is.
    static const bool started = [master] {
        // InstallReporter is handed this object's address, and a plain local would be gone once
        // the initialiser returned.
        static QuietReporter reporter;
        InstallReporter(&reporter);
        InstallDocumentTextSource();
        InstallModelLibraryServices();
        SetPathSetting(kPathLibrary, ScratchDir().c_str());
        WriteScratchFile("NOM.LIB", reinterpret_cast<const uint8_t*>(master), std::strlen(master));
        return true;
    }();
    (void)started;
}

}  // namespace fuzz
