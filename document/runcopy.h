// Copies of a schematic that a run's workers compile each for itself: the
// drawing as the user made it (parts, wires, texts and the nodes the last
// numbering gave them), the pages with their texts, and nothing the last
// compile added. A copy has no window and is never saved; numbering it shows
// no progress. It shares nothing it can change with the schematic or another
// copy (the component definitions its parts name are read, never written).
// Macro circuits a run's compile opened are copied the same way.
#pragma once

#include <memory>

class CCirDoc;

// The copy, or null when memory ran out. Made on the thread that owns the
// schematic (its text pages may live in editors).
std::unique_ptr<CCirDoc> CopySchematicForRun(CCirDoc& source);
