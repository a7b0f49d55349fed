// The files behind the parts the component editors' Info window describes.
#pragma once

// Installs the source of the Info window's texts (library/compinfo.h).
void InstallComponentInfoFiles();
