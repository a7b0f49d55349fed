// File > Translate > Touchstone Files...: rewrites the Touchstone file shown
// in the active text window in another parameter type (S, Y, Z, H, G) and
// number format (DB, MA, RI), then shows the written file.
#pragma once

#include <string>
#include <vector>

#include "models/touchstone.h"
#include "shell/dialogs.h"

class CDoc;

namespace touchstonedlg {
constexpr unsigned Dialog = 305;
constexpr int kCmdTranslateTouchstone = 18510;
constexpr int RadioS = 1636;
constexpr int RadioY = 1637;
constexpr int RadioZ = 1638;
constexpr int RadioH = 1639;
constexpr int RadioG = 1640;
constexpr int RadioDB = 1641;
constexpr int RadioMA = 1642;
constexpr int RadioRI = 1643;
constexpr int FileEdit = 115;
constexpr int Browse = 1363;
constexpr int FromLabel = 1644;
constexpr int ToLabel = 1645;
}  // namespace touchstonedlg

// Whether the path's extension is ".s<digits>p" without regard to case (the
// command is enabled for such text windows only).
bool IsTouchstonePath(const char* path);
// The radio of a type letter ("G" 1640, "H" 1639, "S" 1636, "Y" 1637, "Z"
// 1638), 0 for any other.
int TypeLetterToRadio(char letter);

class CTouchstoneDlg : public CDialog2 {
public:
    CTouchstoneDlg(const char* sourcePath, platform::Window* parent);

    // Reads the source file: 0, or the reader's message id (not shown).
    int LoadSource();
    const models::TouchstoneData& Source() const { return data_; }
    const std::string& SourceOptionLine() const { return optionLine_; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

    char GetTypeLetter() const;
    void UpdateToLabel();
    void OnBrowse();
    // The source's points in the target type, each element rewritten for the
    // format of the radio: 0 or the conversion's message id (recorded in the
    // source data).
    int Convert(char type, int formatRadio, std::vector<expr::NPortPoint>& result);

private:
    std::string sourcePath_;
    models::TouchstoneData data_;
    std::string optionLine_;
};

// Runs the dialog for the document (whose file is read first; a file that
// cannot be read is reported and no dialog opens). The dialog's result, or 0.
int OnTranslateTouchstone(CDoc* document, platform::Window* parent);
