// Short texts kept in a fixed 16-byte record, for the tables that hold one
// per part or node of a circuit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// A name in 16 bytes: up to 14 characters in place (nearly every name a
// circuit gives its parts and nodes), a longer one on the heap. A large
// circuit has a million names, and a string of the standard library takes
// twice the room.
class CompactName {
public:
    CompactName() = default;
    CompactName(std::string_view text) { Assign(text); }
    CompactName(const std::string& text) { Assign(text); }
    CompactName(const char* text) { Assign(text ? text : ""); }
    CompactName(const CompactName& other) { Assign(other.view()); }
    CompactName(CompactName&& other) noexcept;
    CompactName& operator=(const CompactName& other);
    CompactName& operator=(CompactName&& other) noexcept;
    CompactName& operator=(std::string_view text);
    CompactName& operator=(const std::string& text) { return *this = std::string_view(text); }
    CompactName& operator=(const char* text) { return *this = std::string_view(text ? text : ""); }
    ~CompactName() { Release(); }

    const char* c_str() const { return OnHeap() ? heap_.text : inPlace_; }
    size_t size() const { return OnHeap() ? heap_.size : std::char_traits<char>::length(inPlace_); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {c_str(), size()}; }
    std::string substr(size_t at, size_t count = std::string::npos) const { return std::string(view().substr(at, count)); }
    operator std::string() const { return std::string(view()); }
    char operator[](size_t at) const { return c_str()[at]; }
    friend bool operator==(const CompactName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CompactName& a, const char* b) { return a.view() == std::string_view(b ? b : ""); }
    friend bool operator==(const CompactName& a, const std::string& b) { return a.view() == b; }

private:
    static constexpr size_t kInPlace = 14;
    bool OnHeap() const { return inPlace_[15] != 0; }
    void Assign(std::string_view text);
    void Release();
    union {
        char inPlace_[16] = {};  // NUL-ended text; byte 15 is 0 in place, 1 on the heap
        struct {
            char* text;
            uint32_t size;
        } heap_;
    };
};
static_assert(sizeof(CompactName) == 16);


}  // namespace core
