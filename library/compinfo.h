// What the Info window beside the Component Editor (and the Package Editor)
// tells about a selection: a library file's path and size, and for a part the
// file it comes from — a macro's parameters and pins, a subcircuit's library
// text, a model's statement. Finding those files is the model libraries' and
// the circuit compiler's work, which sit above this layer: they answer
// through ComponentInfoPort.
#pragma once

#include <string>

struct ComponentDef;
struct ComponentGroup;

struct ComponentInfo {
    std::string caption = "Info";
    std::string text;
    // A range of the text to select and scroll into view (a subcircuit's
    // statement line); -1 none.
    int selStart = -1, selEnd = -1;
};

class ComponentInfoPort {
public:
    virtual ~ComponentInfoPort() = default;
    // Fills `info` for a Macro or Subckt part, or a part that names its model;
    // false when there is nothing to tell (the window is then empty).
    virtual bool DescribePart(const ComponentDef& part, ComponentInfo* info) = 0;
};
ComponentInfoPort& ComponentInfoSource();
// Installs the port (null: nothing is told of parts); returns the previous one.
ComponentInfoPort* InstallComponentInfoSource(ComponentInfoPort* port);

// A library root: "File: %s \r\nComponent count:%d"; another group: empty;
// a part: what the port tells. Nothing selected: empty.
ComponentInfo DescribeComponentSelection(const ComponentDef* part, const ComponentGroup* group);

// The text of up to `limit` characters of a library text around the
// statement at `position`, starting at a line start at most half the limit
// before it, with the statement's line selected.
ComponentInfo LibraryTextAround(const std::string& file, const std::string& text, size_t position, size_t limit);
