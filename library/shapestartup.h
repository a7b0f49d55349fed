// What the shape libraries install in the program: the services component
// definitions use, the circuit file's shape sections, and the loading of the
// standard library at start-up (freed at shutdown).
#pragma once

#include <string>
#include <vector>

class SectionFile;
class StartupRegistry;

void InstallShapeLibraries();
void RegisterShapeStartup(StartupRegistry& registry);

// Adds "Standard.shp" of the program to the shape libraries when the file is
// there; false when it is not.
bool RegisterStandardShapeLibrary();
// The [Shape Files] section of tarn.dat: reading registers the standard
// library (whatever lines it holds); writing writes no keys.
int SerializeShapeFiles(SectionFile& file);
// One line "Warning a Component %s uses shape %s which does not exist." per
// component definition (all component libraries, in order) whose shape no
// shape library has, at most `maximum`; none while a demo plays. The count.
int CollectMissingShapeWarnings(std::vector<std::string>& lines, int maximum);
