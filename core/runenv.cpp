#include "core/runenv.h"

#include "core/memory.h"

namespace core {

// Constant-initialised, so that reading it costs no first-use check.
thread_local constinit RunEnvironment* installedEnvironment = nullptr;

// A thread that installs no environment works in one of its own, made on
// first use (threads that never ask pay nothing) and from then on the
// installed one, so that every later look-up is the one load above.
[[gnu::noinline]] RunEnvironment& RunEnvironment::AdoptThreadOwn() {
    thread_local RunEnvironment own;
    installedEnvironment = &own;
    return own;
}

RunEnvironment::~RunEnvironment() {
    while (!kept_.empty()) kept_.pop_back();
}

DotPathLists::~DotPathLists() { Clear(); }

void DotPathLists::Clear() {
    for (int i = 0; i < 3; i++) {
        FreeString(&dotPaths[i]);
        FreeString(&combined[i]);
    }
}

EnvironmentScope::EnvironmentScope(RunEnvironment& environment) : previous_(installedEnvironment) {
    installedEnvironment = &environment;
}

EnvironmentScope::~EnvironmentScope() { installedEnvironment = previous_; }

}  // namespace core
