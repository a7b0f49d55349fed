/*
 * Gathers references to a document, its session and its compiled circuit; it owns none of them, so
 * they must outlive it.
 */
#include "compiler/setupcontext.h"

#include "compiler/compiled.h"
#include "compiler/session.h"

namespace compiler {

SetupContext::SetupContext(CCTDoc& document, CompileSession& session)
    : document(document),
      session(session),
      compiled(*session.compiled),
      devices(session.compiled->devices),
      options(session.options),
      defines(session.defines) {}

std::optional<SetupContext> SetupContextOf(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    if (!session || !GetCompiledCircuit(document)) return std::nullopt;
    // Built in place, since the context can be neither copied nor moved.
    return std::optional<SetupContext>(std::in_place, *document, *session);
}

}  // namespace compiler
