// The engine tests compile decks without the application object (a circuit
// held without a window needs none), with the start-up the compiler relies on:
// the expression symbol indexes, the string table rows, the texts of open
// documents' pages, the model layer's library services and the compiler's
// services.
#include "compiler/messages.h"
#include "compiler/support.h"
#include "document/ctdoc.h"
#include "engine/messages.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool engineenv_registered = twtest::RegisterStartup(
    twtest::WithApplication::No,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     InstallDocumentTextSource, InstallModelLibraryServices, InstallCompilerServices});
}  // namespace
