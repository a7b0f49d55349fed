#include "core/runenv.h"

#include "core/memory.h"

namespace core {

namespace {

// The one piece of ambient state behind every environment part: which
// environment this thread's work is in. Constant-initialised, so reading it
// costs no first-use check.
thread_local RunEnvironment* re_installed = nullptr;

// A thread that installs no environment works in one of its own, made on
// first use (threads that never ask pay nothing) and from then on the
// installed one, so that every later look-up is the one load above.
[[gnu::noinline]] RunEnvironment& re_AdoptThreadOwn() {
    thread_local RunEnvironment own;
    re_installed = &own;
    return own;
}

}  // namespace

DotPathLists::~DotPathLists() { Clear(); }

void DotPathLists::Clear() {
    for (int i = 0; i < 3; i++) {
        FreeString(&dotPaths[i]);
        FreeString(&combined[i]);
    }
}

RunEnvironment& CurrentEnvironment() { return re_installed ? *re_installed : re_AdoptThreadOwn(); }

EnvironmentScope::EnvironmentScope(RunEnvironment& environment) : previous_(re_installed) {
    re_installed = &environment;
}

EnvironmentScope::~EnvironmentScope() { re_installed = previous_; }

}  // namespace core
