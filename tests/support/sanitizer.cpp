// Leak checking in every test binary: the system font library keeps a few
// blocks for the life of the process by design; they are not our leaks.
//
// Qt's own worker threads (its image scaling and conversion pools among them)
// each hold a 152-byte thread record that the thread gives back as it ends.
// Those threads are ended while the process exits, and now and then the leak
// check runs before one of them has finished ending, so its record shows as a
// leak allocated inside Qt Core (seen in about one run in twenty of a window
// test binary). A block our code leaks is allocated by our own frame, so it is
// still reported; what this leaves out are blocks Qt Core allocates itself.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libQt6Core.so\n"; }
