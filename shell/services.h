// The shell's services and start-up steps that need no window: the message
// reporter, preferences, the default tool-bar lists and their sections, the
// undo history's memory relief and the settings the settings file hands the
// shell. The program without windows starts on these alone; the window
// program's InstallShellServices adds the boxes, fonts and palettes.
#pragma once

class StartupRegistry;

void InstallShellBaseServices();
void RegisterShellBaseStartup(StartupRegistry& registry);
