// The small window a control shows while the pointer rests on it: tool
// buttons name what they do there.
#pragma once

#include <string>

namespace platform {

class ControlPanel;

// Sets (or, with an empty text, removes) the control's tool tip; nothing for
// an id the panel does not hold.
void SetControlToolTip(ControlPanel& panel, int id, const std::string& text);
// The control's tool tip; "" when it has none.
std::string ControlToolTip(const ControlPanel& panel, int id);

}  // namespace platform
