// A port is a small interface a lower layer owns and a higher layer implements;
// these hold the implementation installed at start-up (or a test's fake) and
// fall back to the port's null object until one is installed.
//
// Every slot is listed with who fills it in the running program, so that the
// composition check can tell a port nobody wired from one whose owner is not
// built yet: a new port that start-up forgets fails that check instead of
// silently running on its null object.
#pragma once

#include <functional>
#include <vector>

// Who fills a slot in the running program.
enum class PortFill {
    // The composition root (app/) installs it before the main window opens.
    kAtStartup,
    // The toolkit layer or the shell installs it when the application object
    // starts and its main window exists.
    kWithApplication,
    // Its fallback is the production behaviour; only tests install another
    // (a fake menu, a recording window).
    kFallbackServes,
    // Its owner is built but nothing adapts the owner to the port yet: the
    // null object answers in production. A known gap, kept visible here and
    // in the composition test rather than mistaken for an unbuilt owner.
    kAdapterMissing,
    // The subsystem that would implement it is not built: the null object
    // answers in production, tests install fakes.
    kOwnerNotBuilt,
};

// What every slot shares: its name, who fills it, whether it is filled. Slots
// live at namespace scope: their pointer is zero before any constructor runs,
// so a slot answers (through its null object) even while statics are still
// being constructed, and nothing tears it down at exit.
class PortSlotEntry {
public:
    PortSlotEntry(const PortSlotEntry&) = delete;
    PortSlotEntry& operator=(const PortSlotEntry&) = delete;

    const char* Name() const { return name_; }
    PortFill Fill() const { return fill_; }
    // Whether an implementation is installed (callers that fall back on their
    // own ask this instead of trusting the null object's answer).
    bool Installed() const { return installed_ != nullptr; }

protected:
    // Lists the slot among all slots of the program.
    PortSlotEntry(const char* name, PortFill fill);
    ~PortSlotEntry() = default;

    // No initializer: static storage is zero before construction, and an
    // install made by an earlier static's constructor must not be undone.
    void* installed_;

private:
    const char* name_;
    PortFill fill_;
};

// Every slot of the linked program, in the order their constructors ran.
const std::vector<const PortSlotEntry*>& PortSlots();

// One installed implementation of a port, or its null object. The null object
// is made on first use and kept for the life of the process, so calls made
// while statics are destroyed still find it.
template <class Port, class Null>
class PortSlot : public PortSlotEntry {
public:
    PortSlot(const char* name, PortFill fill) : PortSlotEntry(name, fill) {}

    Port& Get() const { return installed_ ? *static_cast<Port*>(installed_) : Fallback(); }
    // The previous implementation (null while the null object answered).
    Port* Install(Port* port) {
        Port* previous = static_cast<Port*>(installed_);
        installed_ = port;
        return previous;
    }

private:
    static Port& Fallback() {
        static Null* const null = new Null();
        return *null;
    }
};

// Installs an implementation for a scope and puts back what was installed
// before (tests use it to put a fake in place). `install` is the port's
// Install function.
template <class Port>
class ScopedPort {
public:
    template <class Install>
    ScopedPort(Install install, Port* port) {
        Port* previous = install(port);
        restore_ = [install, previous] { install(previous); };
    }
    ~ScopedPort() { restore_(); }
    ScopedPort(const ScopedPort&) = delete;
    ScopedPort& operator=(const ScopedPort&) = delete;

private:
    std::function<void()> restore_;
};
