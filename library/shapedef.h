// Shapes carried by circuit files: one "shapedef" section per shape, its
// drawing records as readable key=value lines.
//
// Writing a circuit writes every shape its components use (and the shapes
// those include); reading one adds each shape that no loaded library has to
// the library "import.shp" of the program directory, so that the circuit
// draws on a system whose libraries lack its shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/shape.h"

class CircuitFile;
class SectionFile;
class ShapeLibraryList;

// What one circuit read has done to the import library.
struct ShapeImportState {
    ShapeLibraryList* libraries = nullptr;
    std::string importPath;  // "import.shp" of the program directory
    int libraryIndex = -1;   // found or added on first need
    std::vector<std::string> added;
};

// The key lines of one shape, each ended by "\n" (line breaks of texts as
// byte 254), in the order of its records.
std::string ShapeDefText(const Shape& shape);
// Writes "[shapedef]" and the lines of one shape.
int WriteShapeDef(SectionFile& file, const Shape& shape);
// Reads the key lines of one section (as ShapeDefText writes them) into an
// object list and its name. `version` is the circuit file's.
void ReadShapeDefLines(const std::string& text, int32_t version, ShapeObjectList& list, std::string& name);
// Adds the shape made from the list to the import library unless a shape of
// that name is known; empties the list. The new shape, or null.
Shape* AddShapeToImportLibrary(ShapeImportState& state, ShapeObjectList& list, const std::string& name);
// After a read: the shapes that imported shapes include are copied into the
// import library when they live in another one, and names of references to
// renamed shapes are brought up to date.
void ImportIncludedShapes(ShapeImportState& state);

// The circuit file's routine for "shapedef" sections.
int ShapeDefSectionIO(CircuitFile& file);
// Installs it, and the work around every circuit read (aliases, the import
// library written back).
void InstallShapeDefSections();
