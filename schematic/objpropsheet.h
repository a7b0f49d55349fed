// The style new graphic objects take (lines, boxes, ellipses, text boxes on a
// schematic or on its plots): Edit > Change > Graphic Object Properties edits a
// circuit's record in the sheet "Graphic Objects"; the same page without a
// document edits the preferences' record, the default of new circuits.
// Existing objects never change and no undo step is kept: only what is drawn
// afterwards takes the new style.
#pragma once

#include <cstdint>

#include "core/preferences.h"
#include "platform/command.h"
#include "schematic/stylepickers.h"
#include "shell/dialogs.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/fontpage.h"

class CCTDoc;
class CDoc;

namespace schematic {

namespace objprop {
constexpr unsigned kTemplate = 299;
constexpr int kCommand = 15679;
constexpr int kLineColorFirst = 19800;
constexpr int kFillColorFirst = 19865;
constexpr int kFontColorFirst = 19930;
constexpr int kWeight = 18811;
constexpr int kLinePattern = 18810;
constexpr int kFillPattern = 18809;
constexpr int kBorderToText = 18822;
constexpr int kFillToText = 18823;
constexpr int kDefault = 1348;
// The built-in record's line and text colour.
constexpr int kBuiltInColor = 4;
}  // namespace objprop

// The built-in style of new graphic objects: one pixel, solid, line colour 4,
// no fill (solid pattern), the default font in colour 4, neither flag.
ObjectDefaults BuiltInObjectDefaults();

class CObjPropPage : public shell::CFontPage {
public:
    // The document's record, or with none the preferences' record.
    explicit CObjPropPage(CCTDoc* document);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void CopyFromDefaults() override;
    // The four-quarter sample of what the controls show.
    void DrawSample(platform::DrawItemInfo& item) override;

    ObjectDefaults& Record() { return *record_; }
    // The controls read into a record (the font as the record has it).
    ObjectDefaults ReadControls() const;

private:
    void ShowRecord();

    ObjectDefaults* record_;
    ObjectDefaults saved_;
    CCTDoc* document_;
    CLineStyleComboBox linePattern_;
    CFillPatternComboBox fillPattern_;
    shell::ColorGrid lineGrid_;
    shell::ColorGrid fillGrid_;
    shell::ColorGrid fontGrid_;
    int32_t lineColor_ = 0;
    int32_t fillColor_ = 0;
    int32_t fontColor_ = 0;
};

// "Graphic Objects": the page alone, without Apply Now.
class CObjPropSheet : public CPropertySheet2 {
public:
    CObjPropSheet(platform::Window* parent, CCTDoc* document);
    bool OnInitDialog() override;
    void OnOK() override;
    CObjPropPage& Page() { return page_; }

private:
    CObjPropPage page_;
};

// The circuit or text document whose graphic style command 15679 edits for
// the document: itself for circuits and text, the owning circuit for 2D,
// Monte Carlo, 3D and performance plots; null for any other kind.
CCTDoc* GraphicStyleDocumentOf(CDoc* document);

// Command 15679 on the active document.
class GraphicObjectCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
GraphicObjectCommandTarget& GraphicObjectCommands();

}  // namespace schematic
