// The new-component (Add Part) wizard's work on its definition: the checks of
// its name and file, the shapes of like definitions, and adding the finished
// definition to a library with pins taken from a like definition.
#pragma once

#include <string>
#include <vector>

struct ComponentDef;
struct ComponentGroup;
struct ComponentLibrary;
struct Shape;

constexpr int kMsgMustHaveName = 12617;     // "%EMust have a name."
constexpr int kMsgNameAlreadyUsed = 13621;  // "%EComponent name already used."

// Subckt, Macro and the types with a model name a file that holds their
// subcircuit, macro or model statement.
bool TypeHasFile(int type);
// 0, 12617 for an empty name or 13621 for the name of an existing component.
int CheckNewComponentName(const char* name);
// The ".SUBCKT name ..." statement of the file (along the library path),
// flattened to one line; "" when the file holds none of that name. 0 or the
// file's read error.
int ReadSubcktStatement(const char* file, const char* name, std::string* statement);
// The File page's Next: a Subckt takes its name and pins from the file's
// statement when there is one; other types need an existing file. Clears
// data1, data2 and the pins first. 0 or a result code (the path is then in
// `path` for the message).
int ApplyComponentFile(ComponentDef& working, const char* file, std::string* path);

// One row of the Shape page: a shape with the first definition that uses it
// (null for a shape no definition uses).
struct ShapeChoice {
    Shape* shape;
    ComponentDef* definition;
};
// The shapes of like definitions (a Subckt: same pin names; any other type:
// the same type), one row per shape; `preselected` is the row of the
// working shape, else 0. Empty when there is none.
std::vector<ShapeChoice> LikeDefinitionShapes(const ComponentDef& working, int* preselected);
// Every shape: the first definition of each shape in use, then the shapes no
// definition uses whose names hold no ".".
std::vector<ShapeChoice> AllShapeChoices();
// Next and Finish of the Shape page: the chosen shape (null: the placeholder)
// becomes the working shape; the first Subckt definition of the first library
// with that shape and the same pin names gives its pins and label offsets.
void ApplyShapeChoice(ComponentDef& working, Shape* shape);
// Adds a copy of the working definition to the library in the group, with
// pins from a definition of the same shape when it has none. The new
// definition, or null out of memory.
ComponentDef* AddWizardPart(ComponentLibrary& library, const ComponentGroup* group, const ComponentDef& working);
