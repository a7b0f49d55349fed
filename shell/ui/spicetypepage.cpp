/*
 * Lays out a page of five radio buttons in code and ties the checked one to an integer the caller
 * owns. The value is read when the page initialises, written on OK and put back on Cancel, so the
 * pointer must stay valid until the page closes. With a null pointer the page still opens, bound
 * to nothing.
 */
#include "shell/ui/spicetypepage.h"

#include "core/dialect.h"

namespace {

platform::DialogDesc stp_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Spice Type";
    d.cx = 160;
    d.cy = 90;
    d.controls = {
        {ControlKind::GroupBox, -1, "Dialect", 7, 7, 146, 78, 0},
        {ControlKind::RadioButton, kSpiceDialect2G, "SPICE2G", 16, 20, 120, 10, platform::style::Group},
        {ControlKind::RadioButton, kSpiceDialectPSpice, "PSPICE", 16, 32, 120, 10, 0},
        {ControlKind::RadioButton, kSpiceDialect3, "SPICE3", 16, 44, 120, 10, 0},
        {ControlKind::RadioButton, kSpiceDialectAmbiguous, "Ambiguous", 16, 56, 120, 10, 0},
        {ControlKind::RadioButton, kSpiceDialectNone, "Not Spice", 16, 68, 120, 10, 0},
    };
    return d;
}

}  // namespace

CSpiceTypePage::CSpiceTypePage(int32_t* dialect) : CPropertyPage2(kSpiceTypeTemplate, 0), dialect_(dialect) {
    SetDescription(stp_Description());
}

bool CSpiceTypePage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    if (dialect_) {
        saved_ = *dialect_;
        // The button ids are the dialect tags themselves, so a value of 19605 checks "Not Spice"
        // without translation.
        CheckRadio(kSpiceDialect2G, kSpiceDialectNone, *dialect_);
    }
    return focus;
}

void CSpiceTypePage::OnOK() {
    // A value outside the tags checks no button; it stays as it was.
    if (const int checked = GetCheckedRadio(kSpiceDialect2G, kSpiceDialectNone); dialect_ && checked != 0)
        *dialect_ = checked;
    CPropertyPage2::OnOK();
}

void CSpiceTypePage::OnCancel() {
    // Until OnInitDialog has run, saved_ is 0, and restoring it would wipe the caller's dialect.
    if (dialect_ && IsInitialised()) *dialect_ = saved_;
    CPropertyPage2::OnCancel();
}
