/*
 * Holds the program's single instance of the simulation settings, starting from their in-class
 * defaults.
 */
#include "expr/runvars.h"

GlobalSettingValues GlobalSettings;
