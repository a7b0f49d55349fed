// The schematic's side of the values a run leaves on its schematic and of its
// animated parts (see plots/schematicport.h).
#pragma once

#include "plots/schematicport.h"

// Installs the schematic's side of the run values (start-up).
void InstallSchematicRunValuesPort();
