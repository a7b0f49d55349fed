// File > Protect: writing a circuit that opens only with its password, and
// the two password questions: the new password (typed twice) when such a file
// is written, and the password when one is opened in a window.
#pragma once

#include <string>

class CCirDoc;

namespace platform {
class Window;
}

namespace document {

// The new-password dialog: both fields hide what is typed; OK is offered only
// while they hold the same password of 1 to kMaxProtectionPassword bytes.
constexpr int kProtectDialog = 262;
constexpr int kProtectPasswordEdit = 2621;
constexpr int kProtectConfirmEdit = 2622;

// The password question of opening a protected file.
constexpr int kOpenPasswordDialog = 261;
constexpr int kOpenPasswordEdit = 2611;

// Asks for the new password: 1 with `password` set after OK, 2 when cancelled
// (`password` is then left as it was).
int AskNewProtectionPassword(platform::Window* parent, std::string* password);

// File > Protect: asks for the password, then where to write (the
// document's own file suggested), and writes the circuit protected there. The
// document keeps its own file name; a later File > Save writes it plainly
// again. 0 when written; 15055 when cancelled or after the failure was shown.
int ProtectCircuitDocument(CCirDoc* document);

// Makes opening a protected circuit in a window ask for its password.
void InstallOpenPasswordDialog();

}  // namespace document
