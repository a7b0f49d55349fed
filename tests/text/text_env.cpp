// The text tests need the application object (windows, clipboard, documents)
// with its colour table, the editors of text pages and the openers of files by
// kind installed as the program installs them, and the compiler with its
// model libraries (definitions are found through a compile), and the opamp
// values the SPICE translation writes its level 3 macros from.
#include "compiler/messages.h"
#include "compiler/support.h"
#include "document/cirdoc.h"
#include "devices/opamp.h"
#include "document/ui/docopen.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "shell/ui/colortable.h"
#include "shell/report.h"
#include "tests/support/environment.h"
#include "text/textdoc.h"
#include "text/lbrview.h"
#include "text/textopener.h"

namespace {
[[maybe_unused]] const bool txenv_registered =
    twtest::RegisterStartup(twtest::WithApplication::Yes,
                            {InitColorTable, InstallCircuitDocument, InstallTextDocuments, InstallDocumentFileOpener,
                             InstallTextFileOpener, InstallModelLibraryWindows, BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages,
                             InstallModelLibraryServices, InstallCompilerServices, InstallMessageWindows, InstallOpampValueComputation});
}  // namespace
