// The animated parts of a schematic follow a run: after the operating point,
// and at the accepted points of a transient run, their display states take
// the run's values (meter readings, bar levels, lamp voltages, motor turns)
// and the schematic is redrawn so that they move while the run goes on.
#pragma once

class CCirDoc;
class RunValueSource;
struct SchematicObject;

// Whether the part's type draws a picture of run values.
bool IsAnimatedPart(const SchematicObject& part);
bool HasAnimatedParts(const CCirDoc& document);
// Every animated part's display state takes the source's values; `time` is
// the analysis time in seconds (it turns the motors). Parts without values
// in the source keep what they showed.
void CaptureDisplayStates(CCirDoc& document, RunValueSource& source, double time);
