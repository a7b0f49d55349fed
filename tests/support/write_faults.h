// Write failures put in the way of the program's file writing for as long as
// the object lives: the way the reporting of a full disk or an I/O error is
// tested by any user, root included (file permissions do not bind root).
#pragma once

#include <string>

#include "core/filestream.h"

namespace twtest {

class FailingWrites final : public FileWriteFaults {
public:
    // Every write of a file whose resolved path ends in `suffix` fails with
    // `code` ("" fails every write).
    FailingWrites(std::string suffix, int code) : suffix_(std::move(suffix)), code_(code) {
        previous_ = InstallFileWriteFaults(this);
    }
    ~FailingWrites() override { InstallFileWriteFaults(previous_); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    int WriteFault(const std::string& target) override {
        const bool hit = target.size() >= suffix_.size() &&
                         target.compare(target.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
        if (hit) ++failed;
        return hit ? code_ : 0;
    }

    int failed = 0;  // how many writes were failed

private:
    std::string suffix_;
    int code_;
    FileWriteFaults* previous_ = nullptr;
};

}  // namespace twtest
