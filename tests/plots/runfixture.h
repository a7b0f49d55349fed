// The set-up the analysis run tests share: the shipped library in a scratch
// folder that also serves as the data folder, the plot windows installed, the
// shown messages recorded, and every circuit opened released again with its
// analysis ended, so no run leaks into the next test. Window tests add the
// main frame and its palette.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/plotdocuments.h"
#include "plots/ui/plotwindows.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/toolbarpage.h"
#include "shell/messages.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace twtest {

class AnalysisRunTest : public ::testing::Test {
protected:
    enum class Frame { None, Main };
    explicit AnalysisRunTest(const char* folder, Frame frame = Frame::None)
        : dir_(folder), withFrame_(frame == Frame::Main) {}

    void SetUp() override {
        if (withFrame_) {
            RegisterShellMessages();
            LoadAcceleratorTables();
            if (!GetProgramPalette()) CreateProgramPalette();
            InitColorTable();
        }
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
        InstallPlotDocuments();
        InstallPlotWindows();
        if (withFrame_) {
            app_ = platform::Application::Instance();
            frame_ = std::make_unique<CMainFrame>();
            ASSERT_TRUE(frame_->LoadFrame());
            SetMainFrame(frame_.get());
            app_->SetMainWindow(frame_.get());
            frame_->Show(platform::show::Normal);
        }
    }
    void TearDown() override {
        for (auto& document : documents_) Release(document.get());
        documents_.clear();
        if (withFrame_) {
            app_->PumpEvents();
            CloseAllDocuments();
            app_->PumpEvents();
            app_->SetMainWindow(nullptr);
            frame_.reset();
            SetMainFrame(nullptr);
        }
        InstallAnalysisWindows(nullptr);
        InstallAnalysisDocuments(nullptr);
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        SetAnalysisKind(-1);
        RunState() = RunStateValues{};
        library_.reset();
    }
    static void Release(CCTDoc* document) {
        ExitAnalysis(document, true);
        ReleaseSpiceReader(document);
        ReleaseDefineTable(document);
    }
    // A SPICE text circuit in the scratch folder, kept until the test ends.
    CCTDoc* Load(const char* name, const char* text) {
        documents_.push_back(MakeSpiceTextDocument(dir_.File(name).c_str(), text));
        return documents_.back().get();
    }
    static AnalysisKindSettings& Limits(CCTDoc* doc, int kind) { return CircuitAnalysisSettings(doc)->kinds[kind]; }
    // Replaces the limits rows of `kind` by curves (X, Y) in plot groups 1, 2 ...
    // with both axes linear and the further row `options`.
    static void SetCurveRows(CCTDoc* doc, int kind, const std::vector<std::pair<const char*, const char*>>& rows,
                             int32_t options = 0) {
        AnalysisKindSettings& limits = Limits(doc, kind);
        limits.curves.clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            auto row = std::make_unique<CurveRow>();
            row->plotGroup = static_cast<char>('1' + i);
            row->options = options | kOutputLinearX | kOutputLinearY;
            row->aliasId = static_cast<int32_t>(i + 1);
            SetString(&row->xExpression, rows[i].first);
            SetString(&row->yExpression, rows[i].second);
            SetString(&row->xRange, "Auto");
            SetString(&row->yRange, "Auto");
            limits.curves.push_back(std::move(row));
        }
    }
    // One curve, listed in the numeric output.
    static void SetSingleCurveRow(CCTDoc* doc, int kind, const char* x, const char* y) {
        SetCurveRows(doc, kind, {{x, y}}, kOutputFlag);
    }
    // The transient of the deck run to its end in its window.
    CG2DView* RunTransientInWindow(const char* name, const char* deck, CG2DDoc** plot) {
        CCTDoc* doc = Load(name, deck);
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        *plot = AnalysisDocumentOf(doc);
        EXPECT_EQ(RunOpenAnalysis(doc), 0);
        Pump();
        // A user's first click comes after the window has painted its final state.
        if (CG2DView* view = ViewOf(*plot)) view->Invalidate();
        Pump();
        return ViewOf(*plot);
    }
    static CG2DView* ViewOf(CG2DDoc* plot) { return plot ? dynamic_cast<CG2DView*>(plot->MainView()) : nullptr; }
    // Lets posted closes, commands and paints happen.
    void Pump() {
        for (int i = 0; i < 3; ++i) app_->PumpEvents();
    }
    int FirstShown() const { return shown_.empty() ? 0 : shown_[0]; }

    // As the user would on the window's Tool Bar page: the bar goes to the
    // left and the first button shown is hidden, then OK. The command of the
    // button hidden (0 when the page showed none).
    static int32_t MoveBarLeftAndHideAButton(CDoc& doc) {
        CLocalToolBarPage page(doc);
        CPropertySheet2 sheet("Properties", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        int32_t hidden = 0;
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            for (int line = 0; line < page.Count(kTbGroupList) && !hidden; ++line) {
                page.UserSelect(kTbGroupList, line);
                for (int item = 0; item < page.Count(kTbButtonList) && !hidden; ++item) {
                    const auto entry = static_cast<size_t>(page.GetItemData(kTbButtonList, item));
                    if (entry >= page.working.size() || !page.working[entry].shown) continue;
                    page.UserSelect(kTbButtonList, item);
                    page.UserClick(kTbShowButton);
                    if (!page.working[entry].shown) hidden = page.working[entry].command;
                }
            }
            page.UserClick(kTbLeft);
            return platform::dlgid::Ok;
        });
        sheet.DoModal();
        return hidden;
    }
    // Whether the document's bar is on the left with `hidden` hidden and
    // every other button as in `shown`.
    static ::testing::AssertionResult BarIsLeftWithout(const CDoc& doc, int32_t hidden,
                                                     const std::vector<ButtonEntry>& shown) {
        const CToolBar2& bar = doc.localToolBar;
        if (bar.top != 0) return ::testing::AssertionFailure() << "the bar is on top";
        if (bar.buttons.size() != shown.size()) return ::testing::AssertionFailure() << "another list of buttons";
        for (size_t i = 0; i < shown.size(); ++i) {
            const bool expected = shown[i].command != hidden && shown[i].shown != 0;
            if (bar.buttons[i].command != shown[i].command || (bar.buttons[i].shown != 0) != expected)
                return ::testing::AssertionFailure() << "button " << bar.buttons[i].command << " shown "
                                                     << bar.buttons[i].shown;
        }
        return ::testing::AssertionSuccess();
    }
    // A circuit file made of analysis settings: `fill` puts them into a new
    // circuit's, which is saved under `name`; the file is read back into
    // another circuit, whose settings `take` receives. The text written.
    std::string SaveAndReadBack(const char* name, const std::function<void(AnalysisSettings&)>& fill,
                                const std::function<void(AnalysisSettings&)>& take) {
        InstallCircuitFile();
        InstallAnalysisSections();
        struct Sections {
            // The analysis sections go again: other tests save circuits without them.
            ~Sections() {
                for (int k : {kSecTransient, kSecAC, kSecDC, kSecDistortion, kSecLimits, kSecStepping,
                              kSecMonteCarloOptions, kSecWaveForm, kSecAnalysis, kSecAObject, kSecFFT, kSecPerformance,
                              kSecGraph3D, kSecMonteCarlo, kSecFFTWaveForm, kSecPerformanceWaveForm})
                    SetCircuitSectionRoutine(k, nullptr);
            }
        } sections;
        auto file = std::make_unique<CCirDoc>();
        AnalysisSettings* settings = EnsureAnalysisSettings(file.get());
        if (!settings) return {};
        settings->kinds[0].present = 1;
        fill(*settings);
        const std::string path = dir_.File(name);
        EXPECT_EQ(SaveCircuitFile(file.get(), path.c_str(), kCirVersion801), 0);
        auto back = std::make_unique<CCirDoc>();
        CircuitFile reader;
        reader.loadFlags = kLoadHidden | kLoadSilent;
        EXPECT_EQ(ReadCircuitFile(back.get(), reader, path.c_str(), true), 0);
        reader.Close();
        if (AnalysisSettings* read = EnsureAnalysisSettings(back.get())) take(*read);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir_;
    bool withFrame_;
    std::optional<ScopedShippedLibrary> library_;
    std::string savedData_;
    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<std::unique_ptr<CCTDoc>> documents_;
    std::vector<int> shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest& r) {
        shown_.push_back(r.code());
        return 0;
    }};
};

// A filled square of one colour in the window's own units (0 to 10000), from
// `from` to `to` on both axes, added on top of the window's figures.
inline PlotObject* AddFilledSquare(CANDoc& doc, double from, double to, int color) {
    PlotObject* o = doc.NewGraphicObject();
    EXPECT_TRUE(o);
    if (!o) return o;
    o->type = kObjRectangle;
    o->plot = o->plot2 = -1;
    o->corners[0] = o->corners[1] = from;
    o->corners[2] = o->corners[3] = to;
    o->style.color = o->style.fillColor = static_cast<uint8_t>(color);
    o->style.fillPattern = 10;
    return o;
}

// What `draw` gives with every figure drawn unselected (a selected figure
// takes the select colour); the selection is put back afterwards.
template <class Draw>
auto DrawnUnselected(CANDoc& doc, Draw draw) {
    std::vector<uint8_t> held;
    for (auto& o : doc.Objects) {
        held.push_back(o->style.spare);
        o->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
    }
    auto result = draw();
    for (size_t i = 0; i < held.size(); ++i) doc.Objects[i]->style.spare = held[i];
    return result;
}

}  // namespace twtest
