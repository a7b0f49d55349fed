// The shipped model library copied into a test's scratch folder and made the
// library path while the object lives, so that the index files that model
// searches write stay out of the source tree. (Test binaries define
// TW_SOURCE_DIR.)
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "core/paths.h"
#include "tests/support/tempdir.h"

namespace twtest {

class ScopedShippedLibrary {
public:
    explicit ScopedShippedLibrary(const TempDir& dir) : saved_(GetPathSetting(kPathLibrary)) {
        const std::string library = dir.File("library");
        copied_ = CopyShipped(TW_SOURCE_DIR "/data/library", library);
        SetPathSetting(kPathLibrary, library.c_str());
    }
    ~ScopedShippedLibrary() { SetPathSetting(kPathLibrary, saved_.c_str()); }
    ScopedShippedLibrary(const ScopedShippedLibrary&) = delete;
    ScopedShippedLibrary& operator=(const ScopedShippedLibrary&) = delete;

    bool Copied() const { return copied_; }

private:
    // Runs of the program from the build tree write index files and other
    // temporaries that come and go beside the shipped libraries; those are
    // not shipped, and copying one that vanishes midway must not fail a test.
    static bool CopyShipped(const std::filesystem::path& from, const std::filesystem::path& to) {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(to, error);
        if (error) return false;
        for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
            const fs::path& source = it->path();
            const std::string name = source.filename().string();
            if (name.find(".~tw") != std::string::npos || source.extension() == ".INX") continue;
            const fs::path target = to / fs::relative(source, from);
            if (it->is_directory(error))
                fs::create_directories(target, error);
            else if (!error)
                fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
            // A file some other run wrote and removed between listing and copying.
            std::error_code gone;
            if (error == std::errc::no_such_file_or_directory && !fs::exists(source, gone)) error.clear();
            if (error) return false;
        }
        return !error;
    }

    std::string saved_;
    bool copied_ = false;
};

}  // namespace twtest
