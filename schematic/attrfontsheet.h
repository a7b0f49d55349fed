// The fonts and colours of a part's attribute texts in one sheet: a row per
// attribute, edited with the colour grid and the font controls; Default gives
// every row the circuit's default attribute text.
#pragma once

#include <string>

#include "shell/ui/colorfontpage.h"

class CCirDoc;
struct PartAttribute;
struct SchematicObject;

namespace schematic {

class CColorFontPageAtt : public shell::CColorFontPage {
public:
    // One row per attribute of `list` (null: one row for `current`), the row
    // of `current` selected.
    CColorFontPageAtt(CCirDoc* document, PartAttribute* list, PartAttribute* current);

    bool OnInitDialog() override;
    void CopyFromDefaults() override;

protected:
    void AddRows() override;

private:
    CCirDoc* document_;
    PartAttribute* list_;
    PartAttribute* current_;
};

class CColorFontSheet : public CPropertySheet2 {
public:
    CColorFontSheet(const char* caption, platform::Window* owner, CCirDoc* document, PartAttribute* list,
                    PartAttribute* current);
    CColorFontPageAtt& Page() { return page_; }

private:
    CColorFontPageAtt page_;
};

// Runs the sheet on the attribute texts of `part` (the row of `current`
// selected): true when OK changed any of them, which is then one undo step
// "Font Change" with the texts laid out again.
bool EditPartAttributeFonts(platform::Window* owner, CCirDoc* document, SchematicObject* part, PartAttribute* current);

}  // namespace schematic
