// File > Translate > IBIS to SPICE File...: checks an IBIS file into the
// check log, lists its components, pins, signals and models, previews the
// V-I tables and waveforms of the selected model and writes the SPICE
// library of the selected pins, which then opens in a text window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ibis/filecheck.h"
#include "ibis/settings.h"
#include "ibis/translator.h"
#include "platform/command.h"
#include "shell/dialogs.h"

namespace ibisdlg {
constexpr unsigned Dialog = 360;
constexpr int kCmdIbisToSpice = 18509;
constexpr int InputEdit = 1601, InputBrowse = 1602, OutputEdit = 1603, OutputBrowse = 1604;
constexpr int Components = 1605;
constexpr int ViewPin = 1606, ViewSignal = 1607, ViewModel = 1608;
constexpr int ListLabel = 1609, Entries = 1610, SelectAll = 1611, Rows = 1612, Preview = 1613;
// The curve boxes in the order of their captions, then the corner boxes.
constexpr int PowerClamp = 1620, GroundClamp = 1621, Pullup = 1622, Pulldown = 1623;
constexpr int RisingLow = 1624, RisingHigh = 1625, FallingLow = 1626, FallingHigh = 1627;
constexpr int ShowMin = 1628, ShowTyp = 1629, ShowMax = 1630;
constexpr int Points = 1631, ShowWarnings = 1632, Log = 1633;
constexpr int CreateGolden = 1634, CreateStandard = 1635, Close = 1636;
// The colour squares beside the curve boxes (+ curve index) and the pen samples beside the corners.
constexpr int CurveSwatch = 1640, CornerSample = 1650;
}  // namespace ibisdlg

namespace ibis {

// The help file's topic of the dialog.
inline constexpr const char* kIbisHelpTopic = "IBIS to SPICE";

class CIbisToSpiceDlg : public CDialog2 {
public:
    // `fileToRun`: translate every pin of that file's first component in the
    // preset mode (400 points in batch runs), then end: OK when the library
    // was written, Cancel when the file could not be loaded or written.
    CIbisToSpiceDlg(platform::Window* parent, const char* fileToRun = nullptr, bool golden = false);
    ~CIbisToSpiceDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    // "&Help...": the dialog's topic in the help file.
    void OnHelp() override;

    // Checks and loads the input file; false when it could not be loaded.
    bool LoadIbisFile();
    // Writes the library of the list view's rows; 0 or a result code (reported).
    int CreateModelFile(bool golden);
    bool Loaded() const { return root_ != nullptr; }
    const std::vector<ListRow>& RowsShown() const { return rows_; }
    // The model the preview draws, null when none.
    const MDL* DisplayedModel() const;

private:
    void FillEntries();
    void FillRows();
    void EnableControls(bool enable);
    void UpdateCurveBoxes();
    void DrawCurvePreview(platform::DrawSurface& s, const platform::Rect& area);
    void EndDialogHere(int result);

    std::string fileToRun_;
    // The settings as they were when a demo opened the dialog, given back
    // when it closes: the demo's scratch files are not remembered past it.
    std::optional<TranslatorSettings> demoKept_;
    bool golden_ = false;
    bool busy_ = false;
    // The last create button wrote its library.
    bool written_ = false;
    int viewBy_ = ibisdlg::ViewPin;
    std::unique_ptr<IbisFileCheck> check_;
    IBIS* root_ = nullptr;
    std::unique_ptr<Translator> translator_;
    std::vector<const PIN*> entryPins_;
    std::vector<ListRow> rows_;
};

// The colour of the preview's axis numbers.
platform::Color PreviewLabelColor();

// The command: opens the dialog from the File menu.
class IbisCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
IbisCommandTarget& IbisCommands();

}  // namespace ibis
