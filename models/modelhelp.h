// Help texts of the model parameters: parameter i of a model type has the
// string-table id HelpBase + i (ModelParamHelpId).
#pragma once

#include <vector>

#include "core/messages.h"

// The help rows, built once; the texts live as long as the program.
void SupplyModelHelpRows(std::vector<MessageRow>& rows);
// Whether an id is a model parameter's help id.
bool ModelHelpIdCovered(int id);
// Adds the help rows to the string table now.
void RegisterModelHelpTexts();

// True when a parameter has only the generic text ("Model parameter X"): every
// parameter of the table should have a description of its own.
bool ModelHelpTextIsGeneric(int type, int index);
