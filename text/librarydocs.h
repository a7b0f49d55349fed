// What the model library index asks of the documents open in windows.
#pragma once

// Lets the library index see edited library windows (offering to save them,
// rebuilding an index after their text changed), tell the circuit being
// compiled from other windows, and read a circuit file's text pages as a
// library.
void InstallLibraryDocumentWindows();
