// A device record's value text that is compiled after the set-up.
#pragma once

#include <string>

#include "expr/compiled.h"

// A value text of a device record that is compiled after the set-up, once
// every part and node exists (and evaluated at run time).
struct DeviceExpression {
    CompiledExpression compiled;
    std::string pendingText;  // the text still to compile; empty: none
    bool HasText() const { return !pendingText.empty(); }
};
