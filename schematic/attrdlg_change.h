// Attributes of many parts at once: the Change Attribute dialog (add, delete,
// change, show or hide an attribute or a display item on every chosen part),
// Apply Display Attributes (the display properties of the one selected object
// copied to every object of its sort), and Save Settings (a source waveform
// preset stored under a button name).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "document/cirdoc.h"
#include "schematic/waveform.h"
#include "shell/dialogs.h"

// ---- Change Attribute ----------------------------------------------------------------------

enum ChangeAttributeAction : int {
    kChangeAdd = 0,
    kChangeDelete = 1,
    kChangeValue = 2,
    kChangeShowName = 3,
    kChangeHideName = 4,
    kChangeShowValue = 5,
    kChangeHideValue = 6,
    kChangeShowItem = 7,
    kChangeHideItem = 8,
};

// The six per-part display items of Show Item and Hide Item.
extern const char* const kDisplayItemNames[6];

// The component types the circuit uses, in table order (no connectors, no
// gate arrays, neither NULL nor Blank).
std::vector<int> ChangeAttributeTypes(const CCirDoc* circuit);
// The circuit's components of those types, in list order.
std::vector<SchematicObject*> ComponentsOfTypes(const CCirDoc* circuit, const std::vector<int>& types);
// The names the Name list offers for an action on the chosen parts: none for
// Add, the display items for Show/Hide Item, otherwise the attribute names
// (own names first as found, each once; then the standard names in id
// order); Delete leaves out the parts' standard attributes, Delete and Change
// leave out PART.
std::vector<std::string> ChangeAttributeNames(int action, const std::vector<SchematicObject*>& parts);
// Apply: one "Change Attribute" undo step, then the action on every part.
// `name` and `value` are the Name and Value fields (Add, Change).
void ApplyAttributeChange(CCirDoc* circuit, int action, const std::vector<SchematicObject*>& parts,
                          const std::vector<std::string>& names, const std::string& name, const std::string& value);

namespace changeattr {
constexpr unsigned Template = 11500;
constexpr int Command = 11500;
constexpr int Action = 1602;
constexpr int Types = 1604;
constexpr int Components = 1446;
constexpr int Names = 1600;
constexpr int NameEdit = 1605;
constexpr int ValueEdit = 1601;
constexpr int Apply = 1663;
constexpr int TypesAll = 1609, TypesClear = 1608;
constexpr int ComponentsAll = 1607, ComponentsClear = 1610;
constexpr int NamesAll = 1606, NamesClear = 1612;
}  // namespace changeattr

class CChangeAttributeDlg : public CDialog2 {
public:
    explicit CChangeAttributeDlg(CCirDoc* circuit);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;

    void RebuildComponentList();
    void RebuildNameList();
    void OnActionChange();
    void UpdateValueEdit();
    void OnApply();

private:
    int Action() const;
    CCirDoc* circuit_;
    int action_ = -1;
};

// ---- Apply Display Attributes ----------------------------------------------------------------

struct DisplayCopyOptions {
    bool colorFont = true;       // "Copy Color/Font"
    bool allRotations = false;   // "All Rotations"
    bool showAndPlace = true;    // "Attribute Show/Hide and Location"
    bool displayOptions = true;  // "Display Options"
};
// The choices kept between runs of the dialog.
DisplayCopyOptions& DisplayCopyChoices();

// "Apply Display Properties of <source> to all <sort>".
std::string DescribeDisplayPropertiesCopy(const SchematicObject* source);
// One "Align Attributes" undo step, then the source's display properties go
// to every other object of its sort.
void ApplyDisplayProperties(CCirDoc* circuit, const SchematicObject* source, const DisplayCopyOptions& options);

namespace alignattr {
constexpr unsigned Template = 314;
constexpr int Command = 314;
constexpr int CopyColorFont = 1682;
constexpr int AllRotations = 1683;
constexpr int ShowHideLocation = 1684;
constexpr int Description = 1685;
constexpr int DisplayOptions = 1691;
}  // namespace alignattr

class CAttAlignDlg : public CDialog2 {
public:
    CAttAlignDlg(CCirDoc* circuit, SchematicObject* source);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

private:
    CCirDoc* circuit_;
    SchematicObject* source_;
};

// ---- Save Settings --------------------------------------------------------------------------

// One preset slot of a waveform page (its button name and its VALUE text),
// and a page's row of them; slot 0 belongs to "Default".
using PresetSlot = SourcePreset;
using PresetRow = std::array<PresetSlot, kPresetSlots>;

namespace savesettings {
constexpr unsigned Template = 298;
constexpr int NameEdit = 1707;
constexpr int FirstButton = 1702;  // to 1706: slots 1 to 5
}  // namespace savesettings

// Names one of slots 1 to 5 of a row and stores the settings text there (an
// empty name clears the slot); slot 0 is never written.
class CAttSaveSettingsDlg : public CDialog2 {
public:
    CAttSaveSettingsDlg(platform::Window* parent, PresetRow& row, std::string settingsText);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    PresetRow& row_;
    std::string settings_;
};
