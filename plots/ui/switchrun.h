// Switch flips on the schematic reach the compiled circuit of an open analysis.
#pragma once

class CCirDoc;
struct SchematicObject;

// The compiled contacts of an animated SPST, SPDT or DPST switch take its
// STATE (RON closed or up, ROFF otherwise). False when the part has no
// compiled switch.
bool ApplySwitchState(CCirDoc& document, SchematicObject& part);

// A DIGITAL SWITCH flipped while its circuit's transient runs: its new level
// is queued for the run's next accepted point. False when no run takes it.
bool QueueSwitchDrive(CCirDoc& document, SchematicObject& part);

// Start-up: flips on the schematic go through these.
void InstallSwitchRuns();
