// The texts of the controls on screen, written on request for the desktop test
// stage (see controldump.cpp).
#pragma once

class QObject;

namespace platform {

// Starts answering requests when TW_CONTROL_DUMP names a folder; does nothing
// otherwise. The watcher lives as long as `owner`.
void StartControlDump(QObject* owner);

}  // namespace platform
