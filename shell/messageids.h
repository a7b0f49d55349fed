// String-table ids the shell itself uses; the documents and the message
// reporter below the window layer name some of them too.
#pragma once

constexpr int kMsgCloseDialog = 23;  // "Close this dialog."
constexpr int kMsgCopyFromDefaults = 1348;
constexpr int kMsgCopyToDefaults = 1349;
constexpr int kMsgRestoreDefaults = 1350;
constexpr int kMsgProgramName = 5356;       // "Tarnwick"
constexpr int kMsgQuitQuestion = 14063;     // "Quit Tarnwick?"
constexpr int kMsgManualMissing = 14900;    // "%EThe manual %s is not in ..."
constexpr int kMsgStatusBarPrompt = 17680;  // "The Status Bar"
constexpr int kMsgWait = 17888;             // "Wait"
constexpr int kMsgPromptOk = 18001;
constexpr int kMsgPromptCancel = 18002;
constexpr int kMsgPromptHelp = 18009;
constexpr int kMsgPromptApply = 18012;
constexpr int kMsgUserDefinedColor = 19816;  // "User defined color"
