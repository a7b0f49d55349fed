// The tabbed property sheet of grid texts and flags: the text, its colours
// and border, its orientation and, when adding a grid text, the Stepping page
// that makes an array of numbered copies.
#pragma once

#include "schematic/graphicdlgs.h"
#include "schematic/gridtext.h"
#include "shell/dialogs.h"

class CCirDoc;
class CMDIView;
struct GridTextObject;

namespace textsheet {
constexpr int TextEdit = 115;
constexpr int TextColor = 19800;
constexpr int BorderColor = 19865;
constexpr int Weight = 18202;
constexpr int FillColor = 19930;
constexpr int Normal = 18204;  // to 18207: Up, Down, Upside Down
constexpr int Up = 18205;
constexpr int Down = 18206;
constexpr int UpsideDown = 18207;
constexpr int InstancesX = 18209;
constexpr int PitchX = 18210;
constexpr int InstancesY = 18211;
constexpr int PitchY = 18212;
}  // namespace textsheet

class CGridTextSheet;

// The pages work on the sheet's values.
class CTextPage : public CPropertyPage2 {
public:
    explicit CTextPage(GridTextValues& values);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    GridTextValues& values_;
};

class CTextColorPage : public CPropertyPage2 {
public:
    explicit CTextColorPage(GridTextValues& values);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

private:
    GridTextValues& values_;
    CColorComboBox text_, border_, fill_;
};

class COrientationPage : public CPropertyPage2 {
public:
    explicit COrientationPage(GridTextValues& values);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    GridTextValues& values_;
};

class CStepPage : public CPropertyPage2 {
public:
    explicit CStepPage(GridTextArray& array);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    GridTextArray& array_;
};

class CGridTextSheet : public CPropertySheet2 {
public:
    // Adding (object null) at a grid point, or editing an object.
    CGridTextSheet(CCirDoc& document, CMDIView* view, GridTextObject* object, SchPoint position, bool isFlag,
                   platform::Window* parent = nullptr);
    ~CGridTextSheet() override;

    GridTextValues values;
    GridTextArray array;
    bool adding;
    bool isFlag;
    bool undoPending = true;
    bool applied = false;
    // The Stepping page's index, -1 without it.
    int SteppingPageIndex() const { return PageIndex(&stepping_); }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ApplyAllPages() override;

private:
    CCirDoc& document_;
    CMDIView* view_;
    GridTextObject* object_;
    GridTextValues saved_;
    CTextPage text_;
    CTextColorPage colors_;
    COrientationPage orientation_;
    CStepPage stepping_;
};

// Text or flag mode's click: the sheet for a new text at the grid point; on
// OK the texts (an array when asked for) are added. The number added.
int AddGridTextAt(CCirDoc& document, CMDIView* view, int page, SchPoint position, bool isFlag);
// Opening an existing text: its sheet; Apply and OK change it, Cancel after
// Apply puts it back. True when the sheet ended with OK.
bool EditGridText(CCirDoc& document, CMDIView* view, GridTextObject& text);

// Start-up: the sheet's message texts.
void RegisterGridTextMessages();
