// The printing of a circuit's text pages, installed for the schematic's
// printout and Print Preview.
#pragma once

void InstallCircuitTextPagePrinting();
