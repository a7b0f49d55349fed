// PCB netlists of the shipped transistor amplifier through the Printed
// Circuit Board dialog: the layout chosen changes the file's extension, parts
// without a package are reported and left out, a report name is refused,
// parts that share a COMPNAME with different packages write no netlist, and
// renumbered parts are put back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "library/packages.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "text/pcbdlg.h"
#include "text/spicenetlist.h"

namespace {

using namespace pcbdlg;
using text::CPcbTranslateDlg;

[[maybe_unused]] const bool pcbt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

std::string pcbt_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text;
    for (char c : s.str())
        if (c != '\r') text += c;
    return text;
}

bool pcbt_IsOpen(const std::string& path) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (path == d->PathName()) return true;
    return false;
}

SchematicObject* pcbt_Part(CCirDoc* doc, const char* name) {
    for (PoolItem* i = doc->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (i->type >= 0 && o->IsComponent() && std::string(GetAttributeText(o, kAttrPart)) == name) return o;
    }
    return nullptr;
}

TEST(PcbNetlists, TheShippedAmplifierThroughTheDialog) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_pcb");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    std::filesystem::copy_file(TW_SOURCE_DIR "/data/examples/transistor-amp.cir", home.File("transistor-amp.cir"));
    SetPathSetting(kPathData, home.c_str());

    std::vector<std::string> messages;
    std::function<int(CPcbTranslateDlg&)> user = [](CPcbTranslateDlg&) { return platform::dlgid::Ok; };
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        if (auto* d = dynamic_cast<CPcbTranslateDlg*>(&request)) return user(*d);
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages.push_back(box->GetText(kMsgBoxText));
        return platform::dlgid::Ok;
    });
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(
        OpenFileOfKind(home.File("transistor-amp.cir").c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    const std::string net = home.File("transistor-amp.NET"), err = home.File("transistor-amp.ERR");

    // The shipped circuit's parts name no package: as they stand they have
    // none, and each is reported and left out.
    user = [&](CPcbTranslateDlg& d) {
        EXPECT_EQ(d.GetCheck(DefaultPackages), 0);
        return platform::dlgid::Ok;
    };
    ASSERT_EQ(text::TranslateToPcb(doc, nullptr), platform::dlgid::Ok);
    EXPECT_EQ(pcbt_Read(net).find("RES400"), std::string::npos) << pcbt_Read(net);
    for (const char* part : {"R1", "Q1", "CE", "V1"})
        EXPECT_NE(pcbt_Read(err).find(std::string("Warning '") + part + "' has no Package\n"), std::string::npos)
            << pcbt_Read(err);
    EXPECT_TRUE(messages.empty());

    // Protel 1 at first, the name in the data folder; PADS gives ".ASC".
    // Default Packages gives each part the package placing would give it.
    user = [&](CPcbTranslateDlg& d) {
        d.UserClick(DefaultPackages);
        EXPECT_EQ(d.GetCheckedRadio(RadioProtel1, RadioPads), RadioProtel1);
        EXPECT_EQ(d.GetText(FileEdit), net);
        EXPECT_EQ(d.GetCheck(RenameParts), 0);
        d.UserClick(RadioPads);
        EXPECT_EQ(d.GetText(FileEdit), home.File("transistor-amp.ASC"));
        d.UserClick(RadioProtel1);
        EXPECT_EQ(d.GetText(FileEdit), net);
        return platform::dlgid::Ok;
    };
    // The translation leaves the SPICE dialect at PSpice for the next Translate to SPICE.
    text::SpiceTranslation().dialect = kSpiceDialect2G;
    ASSERT_EQ(text::TranslateToPcb(doc, nullptr), platform::dlgid::Ok);
    EXPECT_EQ(text::SpiceTranslation().dialect, kSpiceDialectPSpice);
    const std::string netlist = pcbt_Read(net);
    for (const char* part : {"[\nR1\nRES400\n47K\n\n\n\n]\n", "[\nQ1\nTO92\nQN\n\n\n\n]\n", "[\nCE\nCAP200\n100U\n"})
        EXPECT_NE(netlist.find(part), std::string::npos) << part << "\n" << netlist;
    EXPECT_EQ(netlist.find("V1"), std::string::npos);
    EXPECT_TRUE(pcbt_IsOpen(net));
    EXPECT_EQ(pcbt_Read(err), "PCB File:" + net + "\nWarning 'V1' has no Package\nWarning 'V2' has no Package\n");
    EXPECT_TRUE(pcbt_IsOpen(err));
    EXPECT_TRUE(messages.empty());

    // A report's extension, in any case, is no netlist's name.
    const std::string refused = home.File("x.err");
    user = [&](CPcbTranslateDlg& d) {
        d.UserSetText(FileEdit, refused);
        return platform::dlgid::Ok;
    };
    text::TranslateToPcb(doc, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("File Name can't have an Extension of 'ERR'."), std::string::npos) << messages[0];
    EXPECT_FALSE(std::filesystem::exists(refused));
    messages.clear();

    // Renumbered for the netlist, the schematic keeps its names and its undo steps.
    const UndoEntry* undo = doc->currentUndo;
    const std::string renamed = home.File("renamed.NET");
    user = [&](CPcbTranslateDlg& d) {
        d.UserClick(RenameParts);
        d.UserSetText(FileEdit, renamed);
        return platform::dlgid::Ok;
    };
    ASSERT_EQ(text::TranslateToPcb(doc, nullptr), platform::dlgid::Ok);
    EXPECT_EQ(pcbt_Read(renamed).find("\nRC\n"), std::string::npos);
    EXPECT_NE(pcbt_Read(renamed).find("\nR6\n"), std::string::npos);
    EXPECT_NE(pcbt_Part(doc, "RC"), nullptr);
    EXPECT_EQ(doc->currentUndo, undo);
    text::PcbSettings().renameParts = false;

    // One COMPNAME on two packages: the report names both, no netlist is written.
    SetAttribute(doc, pcbt_Part(doc, "R1"), kAttrCompName, "RN1");
    SetAttribute(doc, pcbt_Part(doc, "R2"), kAttrCompName, "rn1");
    SetAttribute(doc, pcbt_Part(doc, "R2"), kAttrPackage, "RES600");
    const std::string stopped = home.File("stopped.NET");
    user = [&](CPcbTranslateDlg& d) {
        d.UserSetText(FileEdit, stopped);
        return platform::dlgid::Ok;
    };
    text::TranslateToPcb(doc, nullptr);
    EXPECT_FALSE(std::filesystem::exists(stopped));
    // Neither names a gate: two parts of one COMPNAME on one gate as well.
    EXPECT_EQ(pcbt_Read(home.File("stopped.ERR")),
              "'R2' and 'R1' must have the same Package\n'R2' and 'R1' can't have the same GATE '' for COMPNAME 'rn1'\n");
    EXPECT_TRUE(pcbt_IsOpen(home.File("stopped.ERR")));
    EXPECT_TRUE(messages.empty());

    doc->SetDirty(0);
    CloseAllDocuments();
    text::PcbSettings() = text::PcbTranslationSettings();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

// A resistor drives an inverter's input and the inverter drives a resistor:
// the compile places interfaces on IN and OUT, which are no board parts. The
// board's nets stay as drawn, and the digital supply nets the interfaces name
// are carried.
constexpr const char* kPcbtMixedCircuit = R"([Main]
FileType=CIR
Version=8.01
Program=Tarnwick
Screen=800,800

[Comp]
Name=Ground
Grid=10,10

[Comp]
Name=Resistor
Grid=10,10

[Attr]
ONV=0,-14,PART,R1
Style=8192

[Attr]
ONV=0,-7,VALUE,1K
Style=8192

[Comp]
Name=INV
Grid=18,10

[Attr]
ONV=0,-14,PART,U1
Style=8192

[Attr]
ONV=0,-7,TIMING MODEL,D0_GATE

[Attr]
ONV=0,0,I/O MODEL,IO_TTL

[Attr]
ONV=0,7,POWER NODE,$G_DPWR

[Attr]
ONV=0,14,GROUND NODE,$G_DGND

[Comp]
Name=Resistor
Grid=25,10

[Attr]
ONV=0,-14,PART,R2
Style=8192

[Attr]
ONV=0,-7,VALUE,2K
Style=8192

[Comp]
Name=Ground
Grid=31,10

[Wire]
Grids=16,10,18,10

[Wire]
Grids=23,10,25,10

[Grid Text]
Text="IN"
Grid=16,10
CBorder=NONE

[Grid Text]
Text="OUT"
Grid=25,10
CBorder=NONE
)";

TEST(PcbNetlists, AMixedCircuitKeepsItsNetsAndCarriesTheDigitalSupplies) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_pcbmix");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    {
        std::ofstream out(home.File("mixed.cir"), std::ios::binary);
        out << kPcbtMixedCircuit;
    }
    SetPathSetting(kPathData, home.c_str());
    std::vector<std::string> messages;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        if (auto* d = dynamic_cast<CPcbTranslateDlg*>(&request)) {
            if (!d->GetCheck(DefaultPackages)) d->UserClick(DefaultPackages);
            return platform::dlgid::Ok;
        }
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages.push_back(box->GetText(kMsgBoxText));
        return platform::dlgid::Ok;
    });
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(home.File("mixed.cir").c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    SchematicObject* gate = pcbt_Part(doc, "U1");
    ASSERT_NE(gate, nullptr);
    // The inverter's package: input on pin 1, output on pin 2.
    auto file = std::make_unique<PackageFile>();
    auto package = std::make_unique<Package>();
    package->name = "DIP14";
    package->component = gate->definition;
    package->pins = {{"1", 0, 0}, {"2", 1, 0}};
    file->packages.push_back(std::move(package));
    Packages().files.push_back(std::move(file));
    SetAttribute(doc, gate, kAttrPackage, "DIP14");

    ASSERT_EQ(text::TranslateToPcb(doc, nullptr), platform::dlgid::Ok);
    Packages().files.pop_back();
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::string netlist = pcbt_Read(home.File("mixed.NET"));
    // The drawn nets, each whole: no interface splits one.
    EXPECT_NE(netlist.find("(\nIN\nR1-2\nU1-1\n)\n"), std::string::npos) << netlist;
    EXPECT_NE(netlist.find("(\nOUT\nU1-2\nR2-1\n)\n"), std::string::npos) << netlist;
    for (const char* absent : {"$ATOD", "$DTOA", "X"})
        EXPECT_EQ(netlist.find(absent), std::string::npos) << absent << "\n" << netlist;
    // The digital parts' supplies, by the names their parts give.
    for (const char* supply : {"(\n$G_DPWR\n)\n", "(\n$G_DGND\n)\n"})
        EXPECT_NE(netlist.find(supply), std::string::npos) << supply << "\n" << netlist;
    // Nothing is reported of the interfaces.
    EXPECT_FALSE(std::filesystem::exists(home.File("mixed.ERR")) &&
                 pcbt_Read(home.File("mixed.ERR")).find("Warning") != std::string::npos)
        << pcbt_Read(home.File("mixed.ERR"));

    doc->SetDirty(0);
    CloseAllDocuments();
    text::PcbSettings() = text::PcbTranslationSettings();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
