// The LED Color dialog on a part, answered by the test.
#include "schematic/ledcolordlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "platform/dialog.h"

namespace lcd = ledcolordlg;

namespace {

class LedColorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLedColorTable();
        led_ = doc_->NewSchematicObject();
        led_->objectKind = kObjectComponent;
    }
    void TearDown() override { ResetLedColorTable(); }
    void Color(const char* text, const char* index) {
        SetAttribute(doc_.get(), led_, kAttrColor, text);
        SetAttribute(doc_.get(), led_, kAttrColorIndex, index);
    }
    // Runs the dialog; `act` works on whichever dialog is asked for (the
    // item dialog too) and gives its answer.
    int Run(const std::function<int(platform::Dialog&)>& act) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* dialog = dynamic_cast<platform::Dialog*>(&r);
            return dialog ? act(*dialog) : platform::dlgid::Failed;
        });
        CLEDColorDlg dialog(doc_.get(), led_, nullptr);
        return dialog.DoModal();
    }
    std::unique_ptr<CCirDoc> doc_ = std::make_unique<CCirDoc>();
    SchematicObject* led_ = nullptr;
};

TEST_F(LedColorDialog, OpensOnThePartsEntryOrAddsIt) {
    Color("Green,2.1,0.015", "2");
    Run([](platform::Dialog& d) {
        EXPECT_EQ(d.GetSel(lcd::List), 1);
        EXPECT_EQ(d.GetItemText(lcd::List, 1), "Green,2.1,0.015");
        EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>());
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(LedColorTable().size(), 4u);
    // Another colour index: the part's entry is added and chosen.
    Color("Green,2.1,0.015", "5");
    Run([](platform::Dialog& d) {
        EXPECT_EQ(d.Count(lcd::List), 5);
        EXPECT_EQ(d.GetSel(lcd::List), 4);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(LedColorTable().back(), (LedColorEntry{"Green", "2.1", "0.015", 5}));
}

TEST_F(LedColorDialog, OkWritesTheChosenEntryIntoThePart) {
    Color("Green,2.1,0.015", "2");
    Run([](platform::Dialog& d) {
        d.UserSelect(lcd::List, 2);
        return platform::dlgid::Ok;
    });
    EXPECT_STREQ(GetAttributeText(led_, kAttrColor), "Blue,3.4,0.012");
    EXPECT_STREQ(GetAttributeText(led_, kAttrColorIndex), "12");
}

TEST_F(LedColorDialog, AddEditsAnEntryWithoutCommasAndDefaultRestoresTheTable) {
    Color("Red,1.7,0.015", "9");
    Run([](platform::Dialog& d) {
        if (d.HasControl(lcd::Name)) {
            // The item dialog of Add.
            d.UserSetText(lcd::Name, "Deep, Red");
            d.UserSetText(lcd::VOn, "1.8");
            return platform::dlgid::Ok;
        }
        d.UserClick(lcd::Add);
        EXPECT_EQ(d.GetItemText(lcd::List, 4), "Deep Red,1.8,");
        d.UserClick(lcd::Default);
        EXPECT_EQ(d.Count(lcd::List), 4);
        EXPECT_EQ(d.GetItemText(lcd::List, 0), "Yellow,2.0,0.015");
        return platform::dlgid::Cancel;
    });
    // The table keeps what the dialog did though it was cancelled; the part does not change.
    EXPECT_EQ(LedColorTable().size(), 4u);
    EXPECT_STREQ(GetAttributeText(led_, kAttrColor), "Red,1.7,0.015");
}

}  // namespace
