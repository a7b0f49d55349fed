// The "Spice Type" page: the SPICE dialect of a text window's document or,
// bound to the preferences, the dialect new SPICE texts take. OK keeps the
// choice, Cancel puts back what the page found.
#pragma once

#include <cstdint>

#include "shell/dialogs.h"

constexpr unsigned kSpiceTypeTemplate = 301;

class CSpiceTypePage : public CPropertyPage2 {
public:
    // `dialect` holds one of the dialect tags (19601 "SPICE2G" to 19605 "Not Spice").
    explicit CSpiceTypePage(int32_t* dialect);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    int32_t* dialect_;
    int32_t saved_ = 0;
};
