// File > Translate > Bill of Materials... of a schematic window: the Bill Of
// Materials dialog edits the circuit's report settings in place (columns,
// their print order and format, the sort column, expansion of macros) and
// writes the report; the Format dialog edits one column.
#pragma once

#include <string>
#include <vector>

#include "document/bomsettings.h"
#include "shell/dialogs.h"
#include "text/bom.h"

class CCirDoc;

namespace bomdlg {
constexpr unsigned Dialog = 276;
constexpr unsigned FormatDialog = 291;
constexpr int kCmdBillOfMaterials = 18506;
constexpr int FileEdit = 115;
constexpr int Browse = 1363;
constexpr int Expand = 1525;
constexpr int ViewReport = 1540;
constexpr int OrderEdit = 1539;
constexpr int Apply = 1538;
constexpr int ShowFirst = 1469;   // + column: show check boxes 1469-1475 and 1480
constexpr int UserFirst = 1476;   // user columns' attribute combo boxes 1476-1479
constexpr int SortFirst = 1514;   // + column 0 to 10
constexpr int FormatFirst = 1501; // + print position 0 to 11
constexpr int LabelFirst = 1526;  // + print position 0 to 11
constexpr int Default = 1348;
// The Format dialog.
constexpr int TypeText = 1543;
constexpr int TypeNumber = 1544;
constexpr int AlignLeft = 1545;
constexpr int AlignCenter = 1546;
constexpr int AlignRight = 1547;
constexpr int Width = 1541;
constexpr int Digits = 1542;
}  // namespace bomdlg

namespace text {

// The control that stands for a column: its show check box, or for a user
// column its attribute combo box.
int BomColumnControl(int column);

// The circuit whose bill of materials is being edited: set for as long as a
// Bill Of Materials dialog on it exists (null otherwise).
CCirDoc* CurrentBomDocument();
// Makes a document the current one for its lifetime and puts the previous
// one back afterwards.
class CurrentBomDocumentScope {
public:
    explicit CurrentBomDocumentScope(CCirDoc* document);
    ~CurrentBomDocumentScope();
    CurrentBomDocumentScope(const CurrentBomDocumentScope&) = delete;
    CurrentBomDocumentScope& operator=(const CurrentBomDocumentScope&) = delete;

private:
    CCirDoc* previous_;
};

class CBillOfMaterialsDlg : public CDialog2 {
public:
    CBillOfMaterialsDlg(CCirDoc* document, platform::Window* parent);
    ~CBillOfMaterialsDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

    // The controls into the document's settings.
    void ReadControls();
    // The settings into the controls, then the columns laid out again.
    void RefreshControls();
    void LayOutColumns();
    // "1,2,3": the 1-based print positions whose column is shown.
    std::string ColumnOrderText() const;
    // Apply: the listed positions come first and are shown, the rest hidden.
    // False (with a beep) when a number is outside 1-11 or repeated.
    bool ApplyColumnOrder(const std::string& text);
    // The Default button.
    void SetDefaults();
    // The Format button of a print position; the Format dialog's result.
    int EditFormat(int position);
    // With View Report on, writes the report again.
    void WriteReportIfViewing();

    CCirDoc* Document() const { return document_; }
    BomReportJob& Job() { return job_; }

private:
    void OnBrowse();
    void FillUserCombos();

    CCirDoc* document_;
    document::BomSettings backup_;
    BomReportJob job_;
    bool reportOpenedHere_ = false;
    CurrentBomDocumentScope current_;
};

class CBOMFormatDlg : public CDialog2 {
public:
    CBOMFormatDlg(const document::BomSettings& settings, int column, const std::vector<SchematicObject*>& parts,
                  platform::Window* parent);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

    const document::BomColumn& Column() const { return column_; }

private:
    void Show();
    void UpdateDigits();

    document::BomSettings settings_;
    int index_;
    int kind_;
    document::BomColumn column_;
    const std::vector<SchematicObject*>& parts_;
};

// The Bill of Materials command on a circuit: the dialog's result (0 when it
// cannot run).
int ShowBillOfMaterials(CCirDoc* document, platform::Window* parent);
// Whether the command is enabled: no analysis, no dynamic mode, no Bill Of
// Materials dialog open already, and the active document is not itself a
// report (".BOM" in any case).
bool CanShowBillOfMaterials(const char* activePath, bool analysisOrDynamic);

}  // namespace text
