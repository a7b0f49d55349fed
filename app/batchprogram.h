// What both programs do the same way when nobody watches: message boxes
// answered on the standard error stream, the start-up report on the standard
// output, and the batch run named on the command line.
#pragma once

#include <string>
#include <vector>

struct MessageRecord;

// A message box's caption, text and detail rows as one line (and the rows
// below it) for the standard error stream.
std::string UnattendedMessageText(const MessageRecord& record);
// The button that answers a box nobody sees: its first (default) one, but
// never a save on the user's behalf.
int UnattendedAnswer(const MessageRecord& record, const std::vector<int>& buttons);
// Message boxes written to the standard error stream and answered so, for
// the program without windows.
void InstallUnattendedMessageWindows();

// A file the command line named, with what opening it gave.
struct NamedStartupFile {
    std::string path;
    int result = 0;
};
// "transient", "AC", "DC" or "none".
const char* AnalysisKindName(int analysis);
// What start-up read and built: switches, files, steps, paths, settings.
void PrintStartupState(const char* commandLine, const std::vector<NamedStartupFile>& files);
// Runs the batch file of an @ start to its end and writes its log; false
// when the batch could not start, a job failed or the log was not written.
bool RunStartupBatch();
// Frees what start-up kept: recent lists, paths, the command line's strings.
void ReleaseStartupState();
