// The colour-and-font page: a list of rows (ColorFontItem), each a colour, a
// font or both of some record, edited with the colour grid and the font
// controls, with a named-style combo that sets a row from a text style. The
// plain form here is the base of the Style page of the preferences, the
// model-plot colour page and the attribute-text page of a part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/ui/colorgrid.h"
#include "shell/ui/fontpage.h"

namespace shell {

namespace colorfont {
constexpr unsigned kTemplate = 17220;
constexpr int kRows = 20201;
constexpr int kDefault = 1348;
constexpr int kSetDefault = 1349;
}  // namespace colorfont

class CColorFontPage : public CFontPage {
public:
    explicit CColorFontPage(unsigned templateId = colorfont::kTemplate, int captionId = 0, int effects = 0);

    // A row editing `target` (its default when null) that defaults to `defaultFont`.
    void AddRow(const std::string& name, int help, uint32_t flags, FontSpec* target, FontSpec* defaultFont);
    std::vector<ColorFontItem>& Rows() { return rows_; }
    ColorGrid& Grid() { return grid_; }
    int SelectedRow() const;
    // The row selected when the page opens.
    void SetStartRow(int row) { startRow_ = row; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void OnPrompt(int id) override;
    void CopyFromDefaults() override;
    void OnTextStyleChosen(int index) override;

protected:
    // Derived pages add their rows here, before the page opens.
    virtual void AddRows() {}
    // Shows row `row` in the font controls, the sample and the grid.
    void LoadRow(int row);
    // The font controls' font into the selected row's working font.
    void StoreSelectedRow();
    // The row's working font and colour as one record.
    FontSpec RowFont(int row) const;
    void MatchStyle();
    // Every row's target takes its working values (OK) or its initial ones.
    void WriteTargets(bool initial);
    void ClearRows() { rows_.clear(); }
    // Lays out the standard page: rows list, grid, named styles, font controls.
    static platform::DialogDesc Description(const char* caption, const char* listTitle, bool styleCombo, bool effects);

private:
    std::vector<ColorFontItem> rows_;
    ColorGrid grid_;
    int startRow_ = 0;
    int loadedRow_ = -1;
};

}  // namespace shell
