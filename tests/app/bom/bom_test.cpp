// The bill of materials of the shipped schematics, made through the Bill Of
// Materials dialog as a user would: the lines counted by hand, the sort
// buttons, the column order field, Default, Cancel, View Report, the Format
// dialog, a folder that is not there, and the settings kept by Save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/bomsettings.h"
#include "document/cirdoc.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "text/bomdlg.h"

namespace {

using namespace document;
using namespace bomdlg;
using text::CBillOfMaterialsDlg;
using text::CBOMFormatDlg;

[[maybe_unused]] const bool bomt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// The report's item lines and its totals line, blanks runs made one, without
// the header and title.
std::vector<std::string> bomt_Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    bool items = false;
    for (std::string line; std::getline(in, line);) {
        std::string flat;
        for (char c : line) {
            if (c == '\r') continue;
            if (c == ' ' && (flat.empty() || flat.back() == ' ')) continue;
            flat += c;
        }
        while (!flat.empty() && flat.back() == ' ') flat.pop_back();
        if (items && !flat.empty()) lines.push_back(flat);
        if (flat.rfind("Item ", 0) == 0) items = true;
    }
    return lines;
}

bool bomt_IsOpen(const std::string& path) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (path == d->PathName()) return true;
    return false;
}

TEST(BillOfMaterials, ShippedSchematicsThroughTheDialogs) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_bom");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    for (const char* name : {"transistor-amp.cir", "amp.cir"})
        std::filesystem::copy_file(std::string(TW_SOURCE_DIR "/data/examples/") + name, home.File(name));
    SetPathSetting(kPathData, home.c_str());

    std::vector<std::string> messages;
    std::function<int(CBillOfMaterialsDlg&)> user = [](CBillOfMaterialsDlg&) { return platform::dlgid::Ok; };
    std::function<int(CBOMFormatDlg&)> format = [](CBOMFormatDlg&) { return platform::dlgid::Ok; };
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        if (auto* d = dynamic_cast<CBillOfMaterialsDlg*>(&request)) return user(*d);
        if (auto* f = dynamic_cast<CBOMFormatDlg*>(&request)) return format(*f);
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages.push_back(box->GetText(kMsgBoxText));
        return platform::dlgid::Ok;
    });
    int result = 0;
    const std::string path = home.File("transistor-amp.cir");
    auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    const std::string report = home.File("transistor-amp.BOM");

    // The defaults: sorted by type, equal parts on one line in the order they were placed.
    user = [&](CBillOfMaterialsDlg& d) {
        EXPECT_EQ(d.GetText(FileEdit), report);
        EXPECT_EQ(d.GetText(OrderEdit), "1,2,3,4,5,6,7");
        EXPECT_EQ(d.GetCheckedRadio(SortFirst, SortFirst + 10), SortFirst);
        EXPECT_TRUE(bomt_IsOpen(report));  // View Report is on: the report is there at once
        // The dialog's circuit is the current one; no second dialog opens meanwhile.
        EXPECT_EQ(text::CurrentBomDocument(), doc);
        EXPECT_FALSE(text::CanShowBillOfMaterials(path.c_str(), false));
        return platform::dlgid::Ok;
    };
    ASSERT_EQ(text::ShowBillOfMaterials(doc, nullptr), platform::dlgid::Ok);
    EXPECT_EQ(text::CurrentBomDocument(), nullptr);
    EXPECT_TRUE(text::CanShowBillOfMaterials(path.c_str(), false));
    EXPECT_EQ(doc->bomSettings.present, 1);
    const std::vector<std::string> byType = {
        "1 Battery 12 1 0.00 0.00 0.0000 0.0000 V1",
        "2 Capacitor 100U 1 0.00 0.00 0.0000 0.0000 CE",
        "3 Capacitor 10U 2 0.00 0.00 0.0000 0.0000 C1,C2",
        "4 NPN QN 1 0.00 0.00 0.0000 0.0000 Q1",
        "5 Resistor 47K 1 0.00 0.00 0.0000 0.0000 R1",
        "6 Resistor 10K 2 0.00 0.00 0.0000 0.0000 R2,RL",
        "7 Resistor 4.7K 1 0.00 0.00 0.0000 0.0000 RC",
        "8 Resistor 220 1 0.00 0.00 0.0000 0.0000 RE1",
        "9 Resistor 1K 1 0.00 0.00 0.0000 0.0000 RE2",
        "10 Sine source SIN1 1 0.00 0.00 0.0000 0.0000 V2",
        "Total 12 0.00 0.0000",
    };
    EXPECT_EQ(bomt_Lines(report), byType);

    // The Sort buttons: by Value (texts without case), by Qty. (pairs last).
    const struct {
        int column;
        std::vector<std::string> values;
    } sorts[] = {
        {kBomValue, {"100U", "10K", "10U", "12", "1K", "220", "4.7K", "47K", "QN", "SIN1"}},
        {kBomQty, {"12", "47K", "QN", "4.7K", "220", "1K", "100U", "SIN1", "10K", "10U"}},
    };
    for (const auto& s : sorts) {
        user = [&](CBillOfMaterialsDlg& d) {
            d.UserClick(SortFirst + s.column);
            return platform::dlgid::Ok;
        };
        ASSERT_EQ(text::ShowBillOfMaterials(doc, nullptr), platform::dlgid::Ok);
        const std::vector<std::string> lines = bomt_Lines(report);
        ASSERT_EQ(lines.size(), 11u);
        for (size_t i = 0; i < s.values.size(); ++i)
            EXPECT_NE(lines[i].find(" " + s.values[i] + " "), std::string::npos) << lines[i] << " " << s.values[i];
    }

    // The column order field, each case from the identity order; Cancel puts
    // the document's settings back and closes the report the dialog opened.
    const struct {
        const char* typed;
        const char* shown;   // the field afterwards
        int first, second;   // the columns at print positions 0 and 1
    } orders[] = {
        {"3,1", "1,2", kBomQty, kBomType},
        {"3 1", "1,2", kBomQty, kBomType},
        {"3,3", "1,2,3,4,5,6,7", kBomType, kBomValue},
        {"12", "1,2,3,4,5,6,7", kBomType, kBomValue},
        {"0", "1,2,3,4,5,6,7", kBomType, kBomValue},
        {"", "", kBomType, kBomValue},
    };
    doc->bomSettings = BomSettings();
    const BomSettings before = doc->bomSettings;
    for (const auto& o : orders) {
        user = [&](CBillOfMaterialsDlg& d) {
            d.UserSetText(OrderEdit, o.typed);
            d.UserClick(Apply);
            EXPECT_EQ(d.GetText(OrderEdit), o.shown) << o.typed;
            const BomSettings& s = doc->bomSettings;
            EXPECT_EQ(s.order[0], o.first) << o.typed;
            EXPECT_EQ(s.order[1], o.second) << o.typed;
            EXPECT_EQ(s.columns[kBomParts].show, 1);
            if (std::string(o.shown) == "1,2") {
                for (int c = 0; c < kBomParts; ++c)
                    EXPECT_EQ(s.columns[c].show, c == kBomQty || c == kBomType ? 1 : 0) << o.typed << " " << c;
                EXPECT_EQ(bomt_Lines(report)[0], "1 1 Battery V1");
            }
            return platform::dlgid::Cancel;
        };
        ASSERT_EQ(text::ShowBillOfMaterials(doc, nullptr), platform::dlgid::Cancel);
        EXPECT_TRUE(doc->bomSettings == before) << o.typed;
        EXPECT_FALSE(bomt_IsOpen(report)) << o.typed;
    }

    // Default on a circuit without COST and POWER hides the four cost and
    // power columns; View Report off closes the report, on writes it again;
    // a Format button opens the column's own dialog.
    user = [&](CBillOfMaterialsDlg& d) {
        d.UserClick(Default);
        EXPECT_EQ(d.GetText(OrderEdit), "1,2,3");
        for (int c : {kBomUnitPower, kBomTotalPower, kBomUnitCost, kBomTotalCost})
            EXPECT_EQ(doc->bomSettings.columns[c].show, 0) << c;
        EXPECT_EQ(bomt_Lines(report)[0], "1 Battery 12 1 V1");
        d.UserClick(ViewReport);
        EXPECT_FALSE(bomt_IsOpen(report));
        d.UserClick(ViewReport);
        EXPECT_TRUE(bomt_IsOpen(report));
        format = [&](CBOMFormatDlg& f) {
            EXPECT_EQ(f.Description().caption, "Format: Qty.");
            EXPECT_FALSE(f.IsControlEnabled(TypeText));
            EXPECT_TRUE(f.IsControlEnabled(Digits));
            f.UserSetText(Width, "4");
            f.UserClick(AlignLeft);
            return platform::dlgid::Ok;
        };
        EXPECT_EQ(d.EditFormat(2), platform::dlgid::Ok);
        EXPECT_EQ(doc->bomSettings.columns[kBomQty].width, 4);
        EXPECT_EQ(doc->bomSettings.columns[kBomQty].alignment, kBomAlignLeft);
        format = [&](CBOMFormatDlg& f) {
            EXPECT_EQ(f.Description().caption, "Format: Type");
            EXPECT_FALSE(f.IsControlEnabled(TypeNumber));
            EXPECT_FALSE(f.IsControlEnabled(Digits));
            f.UserSetText(Width, "40");
            return platform::dlgid::Cancel;
        };
        EXPECT_EQ(d.EditFormat(0), platform::dlgid::Cancel);
        EXPECT_EQ(doc->bomSettings.columns[kBomType].width, 15);
        d.UserClick(SortFirst + kBomQty);
        d.UserClick(Expand);
        return platform::dlgid::Ok;
    };
    ASSERT_EQ(text::ShowBillOfMaterials(doc, nullptr), platform::dlgid::Ok);
    EXPECT_EQ(bomt_Lines(report).back(), "Total 12");

    // Saved and opened again, the circuit keeps what the dialog confirmed.
    const BomSettings confirmed = doc->bomSettings;
    EXPECT_TRUE(doc->IsDirty());
    ASSERT_EQ(SaveCircuitFile(doc, path.c_str(), kCirVersion801), 0);
    doc->SetDirty(0);
    doc->OnCloseDocument();
    doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    EXPECT_TRUE(doc->bomSettings == confirmed);
    EXPECT_EQ(doc->bomSettings.expand, 1);

    // An output folder that is not there: the error names the file, nothing
    // is written and the dialog stays for another name.
    messages.clear();
    const std::string nowhere = home.File("missing/x.BOM");
    user = [&](CBillOfMaterialsDlg& d) {
        d.UserClick(ViewReport);  // off
        d.UserSetText(FileEdit, nowhere);
        d.PressButton(platform::dlgid::Ok);
        EXPECT_FALSE(d.HasEnded());
        return platform::dlgid::Cancel;
    };
    EXPECT_EQ(text::ShowBillOfMaterials(doc, nullptr), platform::dlgid::Cancel);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("x.BOM"), std::string::npos) << messages[0];
    messages.clear();
    doc->SetDirty(0);
    doc->OnCloseDocument();

    // The other amplifier: ten parts on eight lines.
    doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(home.File("amp.cir").c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    user = [](CBillOfMaterialsDlg&) { return platform::dlgid::Ok; };
    ASSERT_EQ(text::ShowBillOfMaterials(doc, nullptr), platform::dlgid::Ok);
    const std::vector<std::string> amp = bomt_Lines(home.File("amp.BOM"));
    ASSERT_EQ(amp.size(), 9u);
    EXPECT_EQ(amp[1], "2 Capacitor 10U 2 0.00 0.00 0.0000 0.0000 C1,C2");
    EXPECT_EQ(amp[8], "Total 10 0.00 0.0000");
    EXPECT_TRUE(messages.empty());

    CloseAllDocuments();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
