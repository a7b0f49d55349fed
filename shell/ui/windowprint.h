// Shift+Ctrl+W: the active window's screen image on paper. The main frame
// takes the key in every state; the printing itself belongs to the layer
// that owns print jobs, which installs it at start-up.
#pragma once

namespace platform {
class Window;
}

constexpr int kCmdPrintWindowImage = 1022;

class WindowImagePrintPort {
public:
    virtual ~WindowImagePrintPort() = default;
    virtual void PrintWindowImage(platform::Window& window) = 0;
};
WindowImagePrintPort& WindowImagePrinter();
// Returns the printer installed before; nullptr restores the null object.
WindowImagePrintPort* InstallWindowImagePrinter(WindowImagePrintPort* port);
