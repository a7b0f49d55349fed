// A device record's value text that is compiled after the set-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "expr/compiled.h"

// A value text of a device record that is compiled after the set-up, once
// every part and node exists (and evaluated at run time).
// Most values are plain numbers that never keep an expression, so the
// compiled form is made only when a text is compiled into it: a large circuit
// then pays a pointer per value, not a whole expression.
struct DeviceExpression {
    std::unique_ptr<CompiledExpression> compiled;  // null: none made yet (no tokens)
    std::string pendingText;                       // the text still to compile; empty: none
    bool HasText() const { return !pendingText.empty(); }
    int TokenCount() const { return compiled ? compiled->TokenCount() : 0; }
    uint32_t Flags() const { return compiled ? compiled->flags : 0u; }
    // The compiled form, made empty on first use.
    CompiledExpression& Compiled() {
        if (!compiled) compiled = std::make_unique<CompiledExpression>();
        return *compiled;
    }
};
