// The part the harnesses that run analyses through the 2D analysis document
// share: the plot windows started once with the scratch folder as data folder,
// every question answered No, and the deck's document released afterwards.
#pragma once

#include <memory>
#include <string>

#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "devices/loads.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "fuzz/fuzz_support.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "plots/ui/plotwindows.h"

namespace fuzz {

class AnswerReporter final : public MessageReporter {
public:
    explicit AnswerReporter(bool yes) : answer_(yes ? platform::dlgid::Yes : platform::dlgid::No) {}
    int Report(const MessageRequest&) override { return answer_; }
    void Beep() override {}

private:
    int answer_;
};

// Calls run(document) on the text as a SPICE deck read from a file, as the
// program reads one, with the questions answered `yes` or No.
template <class Run>
void RunPlotDeck(const std::string& text, bool yes, Run&& run) {
    StartTextCompiles("* master\n.MODEL RLIB RES (R=2)\n");
    static const bool started = [] {
        InstallDeviceLoads();
        InstallPlotWindows();
        RegisterPlotMessages();
        SetPathSetting(kPathData, ScratchDir().c_str());
        return true;
    }();
    (void)started;
    AnswerReporter reporter(yes);
    MessageReporter* previous = &Reporter();
    InstallReporter(&reporter);
    const std::string path =
        WriteScratchFile("deck.ckt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::unique_ptr<CCTDoc> document;
    if (LoadSpiceTextDocument(path.c_str(), &document) == 0 && document) {
        run(document.get());
        ClearCompileArrays(document.get(), kClearAllCompileArrays);
        ReleaseSpiceReader(document.get());
        ReleaseDefineTable(document.get());
        document.reset();
    }
    SetAnalysisKind(-1);
    InstallReporter(previous);
}

}  // namespace fuzz
