// The Model Parameter Limits Editor driven as a user would: the type list, the
// eight rows, typing limits, scrolling, Default, OK and Cancel.
#include "text/modellimitsdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/paths.h"
#include "models/binlib.h"
#include "models/modeltypes.h"
#include "models/paramlimits.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "tests/support/tempdir.h"

namespace {

using namespace limitsdlg;
using models::FindParamLimit;

// Runs the editor against a limit table of its own. The table is shared by the whole program, so
// SetUp first points the program and home directories at a temporary directory, where the tests
// put default.san and user.san, and then initializes the table. TearDown frees it and puts the
// earlier program directory back.
class ModelLimitsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        savedProgram_ = ProgramDirectory();
        SetProgramDirectory(dir_.c_str());
        SetHomeDirectory(dir_.c_str());
        ASSERT_EQ(models::InitModelLimits(), 0);
    }
    void TearDown() override {
        models::FreeModelLimits();
        SetHomeDirectory(nullptr);
        SetProgramDirectory(savedProgram_.c_str());
    }
    // Opening the editor blocks until the dialog ends, so the user's actions are passed in as a
    // function that the answerer calls with the open dialog. What the function returns becomes the
    // result of the dialog. A dialog of another type is answered with Failed.
    int Run(const std::function<int(CModelLimitsDlg&)>& user) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* dialog = dynamic_cast<CModelLimitsDlg*>(&r);
            if (!dialog) return platform::dlgid::Failed;
            return user(*dialog);
        });
        return OpenModelLimitsEditor(nullptr);
    }
    // The list leaves out the digital types, so a position in it is not a type number; the type is
    // kept as the item's data. Returns -1 for a type that is not listed.
    static int ItemOf(CModelLimitsDlg& d, int type) {
        for (int i = 0; i < d.Count(TypeList); ++i)
            if (d.GetItemData(TypeList, i) == type) return i;
        return -1;
    }
    // Types a field's text and leaves the field.
    static void Type(CModelLimitsDlg& d, int id, const std::string& text) {
        d.UserSetText(id, text);
        // The tests read the limit table right after this call, so the typed text must have been
        // taken in by the time the focus notification returns.
        d.NotifyParent(id, platform::Notify::FocusOut);
    }
    // Looks the limit up afresh, so it shows the table as it is at that moment. The name must be a
    // parameter of the given type.
    static const models::ParamLimit& Limit(int type, const char* name) {
        return *FindParamLimit(type, FindModelParamIndex(type, name));
    }

    twtest::TempDir dir_{"tw_limitsdlg"};
    std::string savedProgram_;
};

TEST_F(ModelLimitsDialogTest, ListsAnalogTypesAndShowsEightRowsOfNone) {
    Run([&](CModelLimitsDlg& d) {
        int analog = 0;
        // The comparison adds 1 for an analog type and 0 for a digital one, which gives the
        // expected length of the list.
        for (int type = 0; type < kModelTypeCount; ++type) analog += ModelTypeTable[type].DigitalClass == 0;
        EXPECT_EQ(d.Count(TypeList), analog);
        EXPECT_EQ(d.GetItemText(TypeList, ItemOf(d, kModelBsim4N)), "NMOS LEVEL 14 (BSIM 4)");
        EXPECT_EQ(ItemOf(d, kModelUGate), -1);
        d.UserSelect(TypeList, ItemOf(d, kModelNpn));
        EXPECT_EQ(d.CurrentType(), kModelNpn);
        char name[64];
        // A newly selected type starts unscrolled, so the row number equals the parameter index.
        // Other tests use FirstMax plus an index in the same way, which works only for parameters
        // among the first eight.
        for (int row = 0; row < kRows; ++row) {
            EXPECT_EQ(d.GetText(FirstName + row), ModelParamName(name, sizeof name, kModelNpn, row));
            EXPECT_EQ(d.GetText(FirstMin + row), "None");
            EXPECT_EQ(d.GetText(FirstMax + row), "None");
        }
        EXPECT_EQ(d.GetText(FirstDefault + FindModelParamIndex(kModelNpn, "BF")), "100");
        // Scrolling stays within the parameters: the last row shows the last one.
        d.ScrollTo(100000);
        const int count = ModelParamCount(kModelNpn);
        // The highest position is the count less the visible rows. With 40 parameters and 8 rows
        // it would be 32, and the rows would show parameters 32 to 39.
        EXPECT_EQ(d.ScrollPosition(), count - kRows);
        EXPECT_EQ(d.GetText(FirstName + kRows - 1), ModelParamName(name, sizeof name, kModelNpn, count - 1));
        d.ScrollTo(-3);
        EXPECT_EQ(d.ScrollPosition(), 0);
        return platform::dlgid::Cancel;
    });
}

TEST_F(ModelLimitsDialogTest, TypedLimitsShowAtOnceAndCancelPutsTheTableBack) {
    // IS gets limits from the file before the dialog opens, so Cancel has to bring back real
    // numbers and not merely clear everything to None.
    dir_.Write("user.san", "[NPN]\nIS=1e-18,1e-12\n");
    models::ReadLimitsFile(models::kUserLimitsFile);
    const int result = Run([&](CModelLimitsDlg& d) {
        d.UserSelect(TypeList, ItemOf(d, kModelNpn));
        const int bf = FindModelParamIndex(kModelNpn, "BF");
        const int is = FindModelParamIndex(kModelNpn, "IS");
        // The blanks around the number are ignored and the field is rewritten in plain form: 5e2
        // becomes 500.
        Type(d, FirstMax + bf, " 5e2 ");
        EXPECT_EQ(d.GetText(FirstMax + bf), "500");
        EXPECT_EQ(Limit(kModelNpn, "BF").MaxNone, 0);
        EXPECT_EQ(Limit(kModelNpn, "BF").Max, 500);
        // An expression in braces is evaluated, so 2*5 is stored as 10.
        Type(d, FirstMin + bf, "{2*5}");
        EXPECT_EQ(Limit(kModelNpn, "BF").Min, 10);
        Type(d, FirstMax + is, "none");
        EXPECT_EQ(d.GetText(FirstMax + is), "None");
        // An empty field means no limit, just like the word none in any case of letters; the flag
        // MinNone records it.
        Type(d, FirstMin + is, "");
        EXPECT_EQ(d.GetText(FirstMin + is), "None");
        EXPECT_EQ(Limit(kModelNpn, "IS").MinNone, 1);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(result, platform::dlgid::Cancel);
    // The table was already changed while typing, so these checks show that Cancel undoes it: BF
    // had no limits before, and IS returns to the pair from the file.
    EXPECT_EQ(Limit(kModelNpn, "BF").MaxNone, 1);
    EXPECT_EQ(Limit(kModelNpn, "BF").MinNone, 1);
    EXPECT_EQ(Limit(kModelNpn, "IS").Min, 1e-18);
    EXPECT_EQ(Limit(kModelNpn, "IS").Max, 1e-12);
}

TEST_F(ModelLimitsDialogTest, OkWritesUserFileAndTheSelectionIsRemembered) {
    Run([&](CModelLimitsDlg& d) {
        d.UserSelect(TypeList, ItemOf(d, kModelDiode));
        // The suffix m means milli, so the stored maximum is 1e-3.
        Type(d, FirstMax + FindModelParamIndex(kModelDiode, "IS"), "1m");
        // The button ends the dialog itself, so its own result is handed on instead of a fixed
        // value.
        d.PressButton(platform::dlgid::Ok);
        EXPECT_TRUE(d.HasEnded());
        return d.Result();
    });
    // Dropping the table and starting a new one makes sure that the limit checked below comes from
    // the written user file and not from memory.
    models::FreeModelLimits();
    ASSERT_EQ(models::InitModelLimits(), 0);
    models::ReadLimitsFile(models::kUserLimitsFile);
    EXPECT_DOUBLE_EQ(Limit(kModelDiode, "IS").Max, 1e-3);
    EXPECT_EQ(Limit(kModelDiode, "IS").MinNone, 1);
    Run([&](CModelLimitsDlg& d) {
        // The table was freed in between, so the remembered type does not depend on it.
        EXPECT_EQ(d.CurrentType(), kModelDiode);
        EXPECT_EQ(d.GetSel(TypeList), ItemOf(d, kModelDiode));
        return platform::dlgid::Cancel;
    });
}

TEST_F(ModelLimitsDialogTest, DefaultButtonReadsTheShippedLimits) {
    dir_.Write("default.san", "[NPN]\nBF=1,900\n");
    dir_.Write("user.san", "[NPN]\nNF=1,2\n");
    models::ReadLimitsFile(models::kDefaultLimitsFile);
    // Reading the user file replaces the limits read before it: BF had a maximum of 900 from
    // default.san, but the dialog shows None until Default is clicked.
    models::ReadLimitsFile(models::kUserLimitsFile);
    Run([&](CModelLimitsDlg& d) {
        d.UserSelect(TypeList, ItemOf(d, kModelNpn));
        const int bf = FindModelParamIndex(kModelNpn, "BF");
        EXPECT_EQ(d.GetText(FirstMax + bf), "None");
        d.UserClick(limitsdlg::DefaultButton);
        EXPECT_EQ(d.GetText(FirstMax + bf), "900");
        // Default also drops what the user file had set, so the minimum of 1 for NF is gone.
        EXPECT_EQ(Limit(kModelNpn, "NF").MinNone, 1);
        return platform::dlgid::Cancel;
    });
}

}  // namespace
