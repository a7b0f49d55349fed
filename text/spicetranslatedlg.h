// File > Translate > Schematic to SPICE Text File...: the dialog that chooses
// the dialect, the analyses carried over, a few options and the output file
// (or a subcircuit instead of a whole netlist), and the command that compiles
// the schematic for translation and writes the netlist.
#pragma once

#include <string>

#include "shell/dialogs.h"

class CCirDoc;
class CDoc;

namespace spicetranslatedlg {
constexpr unsigned Dialog = 19600;
constexpr int kCmdTranslateToSpice = 19600;
constexpr int Radio2G = 19601;
constexpr int RadioPSpice = 19602;
constexpr int Radio3 = 19603;
constexpr int Transient = 19607;
constexpr int Ac = 19608;
constexpr int Dc = 19609;
constexpr int Tf = 19610;
constexpr int Sens = 19611;
constexpr int ExpandSubckt = 19612;
constexpr int Browse = 19613;
constexpr int Report = 19614;
constexpr int Options = 19615;
constexpr int MakeSubckt = 19616;
constexpr int SubcktName = 19617;
constexpr int SubcktPins = 19618;
constexpr int AddToNomLib = 19619;
constexpr int FileEdit = 115;
}  // namespace spicetranslatedlg

namespace text {

class CSpiceTranslateDlg : public CDialog2 {
public:
    CSpiceTranslateDlg(const char* circuitPath, platform::Window* parent);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

    // The output file for the Make SUBCKT state: the base name with "LIB" in
    // the library folder when ticked, else the circuit's path with "CKT".
    void DeriveFileName();
    // The analysis boxes and ".Options" for a whole netlist, the name, pins
    // and "Add To Nom.lib" for a subcircuit.
    void EnableForMakeSubckt();
    void OnBrowse();

    const std::string& FileName() const { return fileName_; }

private:
    std::string circuitPath_;
    std::string fileName_;
};

// Whether the command is offered: nothing runs, no analysis is open and no
// Dynamic AC/DC mode is on, and the active window is a schematic.
bool CanTranslateToSpice(CDoc* active);
// The command: the dialog, then the compile for translation and the writer.
// 0, or the failure's code (already reported).
int TranslateToSpice(CCirDoc* document, platform::Window* parent);

}  // namespace text
