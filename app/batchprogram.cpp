// What both programs do the same way when nobody watches.
#include "app/batchprogram.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "document/docmessages.h"
#include "shell/batch.h"
#include "shell/report.h"

namespace {

// The standard button codes the message box shares with every dialog.
constexpr int kButtonOk = 1;
constexpr int kButtonNo = 7;

const char* bp_YesNo(bool flag) { return flag ? "yes" : "no"; }

// Nobody sees the box: its text goes to the standard error stream and its
// default button answers it.
class bp_UnattendedWindows final : public MessageWindows {
public:
    platform::Window* ActiveWindow() override { return nullptr; }
    void ShowView(CMDIView*) override {}
    void Beep() override {}
    int ShowBox(MessageRecord& record) override {
        std::fprintf(stderr, "%s\n", UnattendedMessageText(record).c_str());
        return UnattendedAnswer(record, MessageBoxButtons(record.style));
    }
};

}  // namespace

std::string UnattendedMessageText(const MessageRecord& record) {
    std::string text = record.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The rows the box lists (file, line, statement, part) go with the text:
    // without them a user could not tell where in a deck the fault is.
    if (record.rowsInList)
        for (int i = 0; i < record.rowCount; ++i) {
            text += std::string("\n  ") + record.rowLabels[i];
            if (*record.rowValues[i]) text += std::string(" ") + record.rowValues[i];
        }
    return std::string(record.caption) + ": " + text;
}

int UnattendedAnswer(const MessageRecord& record, const std::vector<int>& buttons) {
    // Nobody is there to have asked for a save: a file is never written on
    // their behalf.
    if (record.messageId == kMsgSaveChanges)
        for (int no : {kButtonNo, kMsgButtonNoToAll})
            if (std::find(buttons.begin(), buttons.end(), no) != buttons.end()) return no;
    return buttons.empty() ? kButtonOk : buttons.front();
}

void InstallUnattendedMessageWindows() {
    static bp_UnattendedWindows windows;
    InstallReportWindows(&windows);
}

const char* AnalysisKindName(int analysis) {
    switch (analysis) {
    case 0: return "transient";
    case 1: return "AC";
    case 2: return "DC";
    default: return "none";
    }
}

void PrintStartupState(const char* commandLine, const std::vector<NamedStartupFile>& files) {
    const StartupState& state = Startup();
    printf("Command line:        %s\n", commandLine);
    printf("Batch mode:          %d\n", state.batchMode);
    printf("Batch file:          %s\n", state.batchFile ? state.batchFile : "(none)");
    printf("Save after batch:    %s\n", bp_YesNo(state.saveAfterBatch));
    printf("Print circuit:       %s\n", bp_YesNo(state.printCircuit));
    printf("Print analysis:      %s\n", bp_YesNo(state.printAnalysis));
    printf("Requested analysis:  %s\n", AnalysisKindName(state.requestedAnalysis));
    printf("Files to open:      %s\n", files.empty() ? " (none)" : "");
    for (const NamedStartupFile& file : files)
        printf("  %s%s\n", file.path.c_str(), file.result == 0 ? "" : ", not opened");
    std::string stepNames;
    for (const std::string& name : StartupSteps().Names()) stepNames += (stepNames.empty() ? " " : ", ") + name;
    printf("Start-up steps:     %s\n", stepNames.empty() ? " (none)" : stepNames.c_str());
    printf("Settings file:       %s\n", state.settingsPath ? state.settingsPath : "(none)");
    printf("Data path:           %s\n", GetPathSetting(kPathData));
    printf("Library path:        %s\n", GetPathSetting(kPathLibrary));
    printf("Picture path:        %s\n", GetPathSetting(kPathPicture));
    printf("User, company:       \"%s\", \"%s\"\n", UserName(), CompanyName());

    std::string served, skipped;
    int skippedCount = 0;
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        if (!SettingsSectionWasRead(i)) continue;
        std::string name = std::string(" [") + SettingsSectionName(i) + "]";
        if (SettingsSectionRoutineAt(i)) {
            served += name;
        } else {
            size_t lineStart = skipped.rfind('\n');
            size_t lineLength = skipped.size() - (lineStart == std::string::npos ? 0 : lineStart);
            if (skippedCount && lineLength + name.size() > 90) skipped += "\n ";
            skipped += name;
            ++skippedCount;
        }
    }
    printf("Sections read:      %s\n", served.empty() ? " (none)" : served.c_str());
    // The program without windows owns fewer sections: it keeps the others as
    // read, which is not the same as a subsystem nobody has built.
    if (skippedCount && SectionsWithoutOwnerKept())
        printf("Sections kept:       %d, as read, for the window program:\n %s\n", skippedCount, skipped.c_str());
    else if (skippedCount)
        printf("Sections skipped:    %d, their subsystems are not built yet:\n %s\n", skippedCount, skipped.c_str());

    const RecentList& recent = RecentFiles();
    printf("Recent files:       %s\n", recent.Count() ? "" : " (none)");
    for (int i = 0; i < recent.Count(); ++i)
        if (recent.Text(i) && *recent.Text(i)) printf("  %d %s\n", i + 1, recent.Text(i));
}



bool RunStartupBatch() {
    bool ran = true;
    BatchRun batch;
    if (batch.Start(Startup().batchFile, nullptr) == 0)
        batch.Run();
    else
        ran = false;
    if (batch.Failures() > 0) {
        // The log says which; whoever started the batch learns here that it must look.
        std::fprintf(stderr, "The batch had %d failure%s: see %s\n", batch.Failures(), batch.Failures() == 1 ? "" : "s",
                     batch.LogPath().c_str());
        ran = false;
    }
    if (batch.End() != 0) ran = false;
    printf("Batch log:           %s, %d circuit%s, %d simulation%s\n", batch.LogPath().c_str(), batch.Circuits(),
           batch.Circuits() == 1 ? "" : "s", batch.Simulations(), batch.Simulations() == 1 ? "" : "s");
    return ran;
}

void ReleaseStartupState() {
    FreeRecentLists();
    ClearPathGroups();
    for (int kind = kPathData; kind <= kPathPicture; ++kind) SetPathSetting(kind, nullptr);
    FreeStartupStrings();
}
