// The shell's rows of the program's string table, and the loaders that read
// message and prompt texts into caller buffers.
#pragma once

#include <cstddef>

#include "shell/messageids.h"

// Adds the shell's rows (dialog prompts, captions, status-bar templates, the
// questions of the main frame) to the string table. Safe to call more than once.
void RegisterShellMessages();
// The rows of those that need no window: the shell's own table and the batch
// runner's (RegisterShellMessages adds the file dialogs' and small dialogs').
void RegisterShellBaseMessages();

// Loads the text of `id` into `buffer` (at most size - 1 characters, always
// terminated; empty when the table has no text). A leading "%E" or "%W" class
// prefix becomes "#E" or "#W". Returns the buffer.
char* LoadMessageText(char* buffer, int id, size_t size);
// Loads the text unchanged; returns its length in the buffer.
int LoadStringText(char* buffer, int id, size_t size);
// As LoadMessageText into one program-wide 200-byte buffer, which the next call
// overwrites.
const char* LoadMessageTextShared(int id);
