// File > Translate > Schematic to Printed Circuit Board...: asks for the PCB
// layout, the file name and whether to renumber the parts, checks the
// package assignments and writes the netlist with its report (".ERR").
#pragma once

#include <string>

#include "shell/dialogs.h"
#include "text/pcbnetlist.h"

class CCirDoc;

namespace pcbdlg {
constexpr unsigned Dialog = 461;
constexpr int kCmdTranslateToPcb = 18511;
constexpr int RadioProtel1 = 1240;
constexpr int RadioProtel2 = 1241;
constexpr int RadioAccel = 1242;
constexpr int RadioOrcad = 1243;
constexpr int RadioPads = 1244;
constexpr int RenameParts = 1238;
constexpr int FileEdit = 1245;
constexpr int Browse = 1239;
constexpr int DefaultPackages = 1246;
}  // namespace pcbdlg

namespace text {

// Kept between translations for the whole run.
struct PcbTranslationSettings {
    int pcbFormat = pcbdlg::RadioProtel1;  // the radio button chosen
    bool renameParts = false;
    // Parts without a PACKAGE take the default package placing gives.
    bool defaultPackages = false;
};
PcbTranslationSettings& PcbSettings();

// The texts of the command (its status-bar prompt).
void RegisterPcbMessages();

// "NET", or "ASC" for PADS.
const char* PcbExtension(int radio);

class CPcbTranslateDlg : public CDialog2 {
public:
    CPcbTranslateDlg(const std::string& path, platform::Window* parent);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Checks, compiles and writes: the netlist and, when anything was reported,
// the report are shown. 0, or the code of what failed (shown).
int WritePcbNetlist(CPcbNetlistWriter& writer, const std::string& path);
// The command on a circuit: the dialog, then WritePcbNetlist.
int TranslateToPcb(CCirDoc* document, platform::Window* parent);

}  // namespace text
