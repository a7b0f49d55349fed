/*
 * Gives a fuzzing process its own temporary folder, files written into it, a stored yes-or-no
 * answer and one off-screen application object. Folder and application are made on first use.
 */
#include "fuzz/fuzz_support.h"

#include <memory>

#include <sys/stat.h>

#include "platform/app.h"

namespace fuzz {

namespace {

std::string fs_MakeScratchDir() {
    char pattern[] = "/tmp/tw_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        abort();
    }
    return pattern;
}

void fs_RemoveScratchDir() {
    std::string command = "rm -rf '" + ScratchDir() + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", ScratchDir().c_str());
}

}  // namespace

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string made = fs_MakeScratchDir();
        return made;
    }();
    // Registered after dir is built, so at exit the handler runs before dir is destroyed and can
    // still read the path.
    static const bool removeAtExit = [] { return atexit(fs_RemoveScratchDir) == 0; }();
    (void)removeAtExit;
    return dir;
}

std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = ScratchDir() + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) {
        perror(path.c_str());
        abort();
    }
    // Empty input skips the write and leaves an empty file; a short write aborts.
    if (size && fwrite(data, 1, size, out) != size) abort();
    fclose(out);
    return path;
}

namespace {
bool fs_answerYes = false;
}  // namespace

void SetQuestionAnswer(bool yes) { fs_answerYes = yes; }
bool QuestionAnswer() { return fs_answerYes; }

void EnsureApplication() {
    static std::unique_ptr<platform::Application> app = [] {
        // Qt picks its platform while the application object is constructed, so the variable must
        // be set first.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<platform::Application>();
    }();
}

}  // namespace fuzz
