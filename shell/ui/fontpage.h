// The program's own font chooser as a property page (CFontPage): face, style
// and size combos, Strikeout and Underline, and a sample, editing one FontSpec
// in place. Every page that chooses fonts derives from it. Also the named-style
// combo helpers, and CFontProp, the "Font And Color" sheet on one FontSpec and
// colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "platform/fontcatalog.h"
#include "shell/dialogs.h"
#include "shell/ui/colorgrid.h"

namespace shell {

// Controls of every font page.
namespace fontpage {
constexpr int kFace = 1001;
constexpr int kStyle = 1002;
constexpr int kSize = 1003;
constexpr int kStrikeout = 1004;
constexpr int kUnderline = 1005;
constexpr int kSample = 1006;
constexpr int kNamedStyle = 1666;
constexpr unsigned kTemplate = 15686;
// Face filters.
constexpr int kAllFaces = 0;
constexpr int kOutlineFaces = 0x40000;
constexpr int kFixedPitchFaces = 17409;
// Numbers of the style combo's items.
constexpr int kRegular = 64;
constexpr int kBold = 32;
constexpr int kItalic = 1;
constexpr int kBoldItalic = 33;
// Character set of a typed face that no installed face matches (default).
constexpr int kDefaultCharset = 1;
constexpr const char* kSampleText = "AaBbYyZz123";
}  // namespace fontpage

// The font catalog font pages list faces from: the display's unless another
// is installed (null puts the display's back). Returns the previous one.
platform::FontCatalog& FontCatalogInUse();
platform::FontCatalog* InstallFontCatalog(platform::FontCatalog* catalog);

// Fills a named-style combo: "<Select Style>" (data -1), then every text
// style's name (data its index).
void FillStyleCombo(platform::ControlPanel& panel, int comboId);
// Selects the first style whose font equals `font` (entry = style + 1), or
// entry 0 when none does.
void SelectStyleInCombo(platform::ControlPanel& panel, int comboId, const FontSpec& font);

class CFontPage : public CPropertyPage2 {
public:
    // `effects` 1: the page manages Strikeout and Underline.
    explicit CFontPage(unsigned templateId = fontpage::kTemplate, int captionId = 0, int effects = 1);

    // The record to edit (null: none, controls disabled) and the face filter.
    void LoadFontSpec(FontSpec* target, int filter);
    // The working font into `target`: height limited to -96..72, the
    // target's rotation bits and colour kept.
    void StoreFontSpec(FontSpec& target) const;
    // The sample's colour from a colour index.
    void SetSampleColor(int colorIndex);

    FontSpec* Target() const { return target_; }
    const platform::FontDesc& WorkingFont() const { return font_; }
    int CharacterSet() const { return charset_; }
    int CurrentStyle() const { return currentStyle_; }
    int PixelsPerInch() const { return ppi_; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

    // A change of the working font: the sample is drawn again, the page modified.
    virtual void OnFontChanged();
    virtual void DrawSample(platform::DrawItemInfo& item);
    // A text style picked in the named-style combo (index into TextStyles()).
    virtual void OnTextStyleChosen(int index);

protected:
    // The dialog description of a font page whose own controls sit below (or
    // right of) the font controls at dialog-unit offset (x, y).
    static void AddFontControls(platform::DialogDesc& desc, int x, int y, bool effects);
    void RefreshControls();
    bool HasStyleList() const { return styleList_; }
    platform::Color SampleColor() const { return sampleColor_; }

private:
    struct FaceRecord {
        std::string name;
        int charset = 0;
        int pitchAndFamily = 0;
        bool outline = false;  // an outline face; bitmap faces carry no mark
    };

    void RebuildFaces();
    void RebuildStylesAndSizes();
    // The size combo's text (or `text`) as a height; true when it changed it.
    bool ReadSize(const std::string& text);
    void TakeTypedFace();
    void TakeFace(const FaceRecord& face);
    void DrawFaceItem(platform::DrawItemInfo& item);
    std::string SizeText() const;

    FontSpec* target_ = nullptr;
    FontSpec saved_{};
    uint8_t keptStyle_ = 0;
    platform::FontDesc font_;
    int charset_ = 0;
    int pitchAndFamily_ = 0;
    int filter_ = 0;
    platform::Color sampleColor_ = 0;
    std::vector<FaceRecord> faces_;
    int ppi_ = 96;
    int currentStyle_ = fontpage::kRegular;
    int wantedStyle_ = fontpage::kRegular;
    int effects_ = 1;
    bool styleList_ = false;
    bool loadedBeforeWindow_ = false;
};

// The "Font And Color" sheet on a FontSpec and a colour byte (either may be
// null: "Font" or "Color" alone), without Apply Now.
class CFontProp : public CPropertySheet2 {
public:
    CFontProp(platform::Window* owner, FontSpec* font, int filter, uint8_t* color, int* startPage);
    CFontPage* FontPage() { return font_ ? &fontPage_ : nullptr; }
    CColorPage* ColorPage() { return color_ ? &colorPage_ : nullptr; }

private:
    FontSpec* font_;
    uint8_t* color_;
    CFontPage fontPage_;
    CColorPage colorPage_;
};

}  // namespace shell
