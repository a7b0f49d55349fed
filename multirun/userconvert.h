// Waveform files of the two layouts older than the sectioned USR file: a
// "Version=1" file of labelled waveforms with x and y lines, and the bare
// version 0 file of one waveform's y values spread over the transient time
// range. They are converted into the USR layout before they are read, and
// only when the user agrees, since the file is rewritten.
#pragma once

#include <string>

enum UserConvertMessage : int {
    kMsgUsrConvertQuestion = 13549,  // "%WFile must be converted to use. Do you wish to convert it?"
};

void RegisterUserConvertMessages();

// True when the text is not a USR file of the present layout (its first
// line is not "[Main]").
bool IsOldUserFileText(const std::string& text);

// The USR text of an old file's text into `out`; a version 0 file spreads
// its values over tmin..tmax. 0, or kResultReadError when the text ends
// before the points it declares. A "Version=1" file declaring no waveform
// converts into a file with none.
int ConvertOldUserText(const std::string& text, double tmin, double tmax, std::string& out);

// Rewrites an old file (extension USR, found along the data path) in the USR
// layout through a temporary file: 0 or the failure's code; the old file stays
// whole on failure.
int ConvertOldUserFile(const std::string& path, double tmin, double tmax);

// Before an old file is read: asks whether to convert it and converts it on
// Yes. True when the user declined (or nobody was there to agree), so that
// nothing is to be read from it; false for a file that is new, unreadable or
// converted.
bool DeclinedUserFileConversion(const std::string& path, double tmin, double tmax);
