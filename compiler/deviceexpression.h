// A device record's value text that is compiled after the set-up.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "expr/compiled.h"

// The text of a value still to compile, in eight bytes, since a record holds
// several values and most never keep a text: none (all zero), a short text of
// up to six characters kept in place (first byte odd) or a heap copy (the
// pointer, whose lowest bit is clear). A short text is the common case: the
// plain numbers of a large deck wait here until their record is compiled.
class ValueText {
public:
    ValueText() = default;
    ValueText(const ValueText& other) { Assign(other.View()); }
    ValueText(ValueText&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memset(other.bytes_, 0, sizeof other.bytes_);
    }
    ValueText& operator=(const ValueText& other) {
        if (this != &other) Assign(other.View());
        return *this;
    }
    ValueText& operator=(ValueText&& other) noexcept {
        if (this != &other) {
            clear();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            std::memset(other.bytes_, 0, sizeof other.bytes_);
        }
        return *this;
    }
    ValueText& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    ~ValueText() { clear(); }

    bool empty() const { return !IsInPlace() && !Heap(); }
    const char* c_str() const {
        if (IsInPlace()) return reinterpret_cast<const char*>(bytes_ + 1);
        const char* heap = Heap();
        return heap ? heap : "";
    }
    std::string_view View() const { return c_str(); }
    void clear() {
        if (!IsInPlace()) delete[] Heap();
        std::memset(bytes_, 0, sizeof bytes_);
    }
    // The text, leaving none.
    std::string Take() {
        std::string text(View());
        clear();
        return text;
    }
    friend bool operator==(const ValueText& a, std::string_view b) { return a.View() == b; }

private:
    static constexpr size_t kInPlace = sizeof(char*) - 2;  // characters kept in place
    bool IsInPlace() const { return (bytes_[0] & 1u) != 0; }
    char* Heap() const {
        char* heap;
        std::memcpy(&heap, bytes_, sizeof heap);
        return heap;
    }
    void Assign(std::string_view text) {
        if (text.size() <= kInPlace && !text.empty()) {
            char shortText[kInPlace + 1] = {};
            std::memcpy(shortText, text.data(), text.size());
            clear();
            bytes_[0] = 1;
            std::memcpy(bytes_ + 1, shortText, sizeof shortText);
            return;
        }
        char* heap = nullptr;
        if (!text.empty()) {
            heap = new char[text.size() + 1];
            std::memcpy(heap, text.data(), text.size());
            heap[text.size()] = 0;
        }
        clear();
        std::memcpy(bytes_, &heap, sizeof heap);
    }
    alignas(char*) unsigned char bytes_[sizeof(char*)] = {};
};
static_assert(sizeof(ValueText) == sizeof(char*));

// A value text of a device record that is compiled after the set-up, once
// every part and node exists (and evaluated at run time).
// Most values are plain numbers that never keep an expression, so the
// compiled form is made only when a text is compiled into it: a large circuit
// then pays a pointer per value, not a whole expression.
struct DeviceExpression {
    std::unique_ptr<CompiledExpression> compiled;  // null: none made yet (no tokens)
    ValueText pendingText;                       // the text still to compile; empty: none
    bool HasText() const { return !pendingText.empty(); }
    int TokenCount() const { return compiled ? compiled->TokenCount() : 0; }
    uint32_t Flags() const { return compiled ? compiled->flags : 0u; }
    // The compiled form, made empty on first use.
    CompiledExpression& Compiled() {
        if (!compiled) compiled = std::make_unique<CompiledExpression>();
        return *compiled;
    }
};
