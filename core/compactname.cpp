/*
 * Keeps a name either inside its 16-byte record or, above 14 characters, in a heap copy that one
 * record alone owns. Assignments from text or another name build a temporary through Assign and
 * move it in, and Release returns a record to the empty in-place state.
 */
#include "core/compactname.h"

#include <cstring>
#include <utility>

namespace core {

CompactName::CompactName(CompactName&& other) noexcept {
    std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
    // Zeroing the source drops its heap pointer, so its destructor cannot free the text taken
    // here.
    std::memset(other.inPlace_, 0, sizeof other.inPlace_);
}

CompactName& CompactName::operator=(const CompactName& other) {
    if (this != &other) *this = other.view();
    return *this;
}

CompactName& CompactName::operator=(CompactName&& other) noexcept {
    if (this != &other) {
        Release();
        std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
        std::memset(other.inPlace_, 0, sizeof other.inPlace_);
    }
    return *this;
}

CompactName& CompactName::operator=(std::string_view text) {
    // The text may be this name's own.
    CompactName made;
    // Releasing first would free a view into this name before it was copied.
    made.Assign(text);
    return *this = std::move(made);
}

void CompactName::Assign(std::string_view text) {
    Release();
    if (text.size() <= kInPlace) {
        std::memcpy(inPlace_, text.data(), text.size());
        return;
    }
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    heap_.text = copy;
    heap_.size = static_cast<uint32_t>(text.size());
    // Set last, since a zero flag means in-place text; 14 characters leave it zero, 15 set it.
    inPlace_[15] = 1;
}

void CompactName::Release() {
    if (OnHeap()) delete[] heap_.text;
    std::memset(inPlace_, 0, sizeof inPlace_);
}

}  // namespace core
