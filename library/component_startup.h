// The component libraries in the running program: the tarn.dat section that
// lists the library files, loading them at start-up and writing the changed
// ones at shutdown, the circuit file's "CompDef" sections, and the lookup of
// the parts a circuit file names.
#pragma once

class StartupRegistry;
class SectionFile;

// The [Component Files] section of tarn.dat: "File1=..." per library the user
// added (the default and import libraries are found again by themselves).
int SerializeComponentFiles(SectionFile& file);
// The [Last Used Components] section: the recently placed components.
int SerializeLastUsedComponents(SectionFile& file);
// Registers the default library "Demo.cmp" (DefaultComponentLibraryPath).
void RegisterDefaultComponentLibrary();

// The steps above, the settings section, the section routine of circuit files
// and the part lookup of the circuit file reader.
void RegisterComponentLibraryStartup(StartupRegistry& registry);
void InstallComponentLibraries();
