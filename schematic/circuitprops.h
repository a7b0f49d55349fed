// A circuit's or SPICE text's own "Properties" sheet (F10): the colours and
// fonts of every schematic item (or of the text), the SPICE dialect, for
// circuits the bold-grid interval and the title block, and last the window's
// tool bar. The Color/Font and View pages also serve, without a document, the
// sheet of defaults for new circuits: they then edit the preferences.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/dialogs.h"
#include "shell/ui/colorfontpage.h"

class CCTDoc;
class CMDIView;
class CLocalToolBarPage;
class CSpiceTypePage;
class CTitleBlockPage;

namespace schematic {

namespace cirprops {
constexpr int kSaveOptions = 17228;  // "Save Options to File" (text documents)
constexpr unsigned kViewTemplate = 306;
constexpr int kUserGrid = 1646;
constexpr int kUserGridDefault = 10;  // built-in bold-grid interval
constexpr int kUserGridMin = 1;
constexpr int kUserGridMax = 500;
}  // namespace cirprops

// The Color/Font page of a circuit (kind 1) or text document (kind 2). With a
// document its rows edit the document's own style records and Default takes
// the preferences; without one (defaults mode) the rows are the preferences'
// items themselves, Default restores the built-in styles and Set Default is
// hidden. `saveOptions` is the text document's "save options to file" flag.
class CDocColorFontPage : public shell::CColorFontPage {
public:
    CDocColorFontPage(CCTDoc* document, int kind, int32_t* saveOptions = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPrompt(int id) override;
    void CopyFromDefaults() override;
    void CopyToDefaults() override;

    bool DefaultsMode() const { return document_ == nullptr; }

protected:
    void AddRows() override;

private:
    // The document's text pages take the text font again; the save-options
    // flag from the box (OK) or as found (Cancel).
    void UpdateDocument(bool ok);

    CCTDoc* document_;
    int kind_;
    int32_t* saveOptions_;
    int32_t savedSaveOptions_ = 0;
};

// The "View" page: every how many grid lines a bold one is drawn (1 to 500).
class CCirViewPage : public CPropertyPage2 {
public:
    // `defaults`: the page edits the preference itself (no Set Default;
    // Default is the built-in 10).
    CCirViewPage(int32_t* interval, bool defaults);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void CopyFromDefaults() override;
    void CopyToDefaults() override;

private:
    // The field's number limited to 1..500 and shown again; false when the
    // text is no integer (the field keeps it).
    bool ReadLimited(int* value);

    int32_t* interval_;
    int32_t saved_ = 0;
    bool defaults_;
};

// The sheet "Properties" of a circuit or text window's document.
class CCircuitPropertiesSheet : public CPropertySheet2 {
public:
    CCircuitPropertiesSheet(CMDIView& view, CCTDoc& document, int32_t* saveOptions);
    ~CCircuitPropertiesSheet() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ApplyAllPages() override;

    CDocColorFontPage& ColorFontPage() { return *colorFont_; }
    CSpiceTypePage& SpiceTypePage() { return *spiceType_; }
    CCirViewPage* ViewPage() { return viewPage_.get(); }
    CTitleBlockPage* TitleBlockPage() { return titleBlock_.get(); }
    CLocalToolBarPage& ToolBarPage() { return *toolBar_; }

private:
    void AfterChange();

    CMDIView& view_;
    CCTDoc& document_;
    std::unique_ptr<CDocColorFontPage> colorFont_;
    std::unique_ptr<CSpiceTypePage> spiceType_;
    std::unique_ptr<CCirViewPage> viewPage_;
    std::unique_ptr<CTitleBlockPage> titleBlock_;
    std::unique_ptr<CLocalToolBarPage> toolBar_;
};

// Command 15678 of circuit and text windows: runs the sheet modally on the
// view's document. Returns the sheet's answer (0 without a document).
int ShowCircuitProperties(CMDIView& view, int32_t* saveOptions);

}  // namespace schematic
