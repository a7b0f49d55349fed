// The dialogs of Edit > Box > Step Box and Mirror Box: they edit the
// process-wide settings of the two copy commands (boxops.h), which the
// commands then run with.
#pragma once

#include "schematic/boxops.h"
#include "shell/dialogs.h"

namespace boxdlg {
constexpr unsigned kStepDialogId = 17207;
constexpr unsigned kMirrorDialogId = 17208;
constexpr int kHorizontalRadio = 11300;
constexpr int kVerticalRadio = 11301;
constexpr int kCopyText = 11302;
constexpr int kHorizontalCount = 11303;
constexpr int kVerticalCount = 11304;
constexpr int kHorizontalSpin = 11305;
constexpr int kVerticalSpin = 11306;
constexpr int kMaxCount = 500;
}  // namespace boxdlg

// "Step box": how many copies across and down (0 to 500 each) and whether
// grid texts are copied too.
class CStepBox : public CDialog2 {
public:
    CStepBox(StepBoxSettings& settings, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    StepBoxSettings& settings_;
};

// "Mirror": the reflection (Horizontal about the right edge, Vertical about
// the bottom edge) and whether grid texts are copied too.
class CMirrorBox : public CDialog2 {
public:
    CMirrorBox(MirrorBoxSettings& settings, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    MirrorBoxSettings& settings_;
};
