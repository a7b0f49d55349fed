// Hands a library index made by a test to every library entry, in place of the
// index files.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "core/memory.h"
#include "models/lookup.h"

class FakeLibraryIndex final : public LibraryIndexes {
public:
    int LoadIndex(CircuitModels*, LibraryEntry& entry) override {
        const std::string* text = &contents;
        const std::string path = entry.Path ? entry.Path : "";
        for (const auto& [end, other] : byPath)
            if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) text = &other;
        entry.Index = static_cast<char*>(MemAlloc(text->size() + 1));
        if (!entry.Index) return 15002;
        std::memcpy(entry.Index, text->data(), text->size());
        entry.IndexSize = static_cast<int32_t>(text->size());
        return 0;
    }
    std::string contents;
    // The index of the entries whose path ends with a key, in place of `contents`.
    std::map<std::string, std::string> byPath;
};
