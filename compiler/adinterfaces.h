// Analog/digital interfaces made by the compile: a node that joins analog pins
// and digital pins is split in two. The digital pins move to a new digital
// node named after the old one with "$ATOD" (analog drives digital) or
// "$DTOA" (a digital output drives it) appended, and a call of the interface
// subcircuit that the first digital part's I/O model names for its I/O level
// joins the two nodes, beside one call of that model's digital power supply.
// The calls are plain subcircuit calls: the expansion reads them afterwards.
#pragma once

class CCTDoc;
struct SchematicObject;

// Splits every mixed node of the expanded circuit: 0, or 15055 after a
// message naming the part (a constant digital node on analog pins only, a
// digital part without power or ground node, an N or O device on a mixed
// node, a node name too long to extend, a missing I/O model).
int ScanAtoDInterfaces(CCTDoc* document);

// Whether the part is an interface or power-supply call a scan placed (its
// first two pins join the analog node and the digital node split from it).
bool IsGeneratedInterfacePart(const SchematicObject* part);

// 1 when the first place the word stands in the text is preceded by white
// space or ':' (or begins it) and followed by white space, '=' or ';'.
bool IsWholeWordIn(const char* word, const char* text);

// The I/O level (1 to 4) of a digital part: its IO_LEVEL, else the DIGIOLVL
// option of the circuit.
int GetIoLevel(CCTDoc* document, SchematicObject* part);

// The interface messages' texts (start-up; RegisterCompilerMessages calls it).
void RegisterInterfaceMessages();
