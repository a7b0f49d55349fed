// SPICE text translated into a binary model library: the input is the text of
// a library or circuit; its models are read as the translation reads them,
// merged into a library that already holds some of their names, written and
// read back. Every model that went in has a name a library keeps and a type
// it holds, and the counts agree with the models found.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/runstate.h"
#include "fuzz/fuzz_support.h"
#include "models/binlib.h"
#include "models/modeltypes.h"
#include "text/lbrdoc.h"
#include "text/spicetolibrary.h"

namespace {

int tl_Count(const ModelLibrary& library) {
    int n = 0;
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    fuzz::StartModelLayer();
    const std::string text = fuzz::AsText(data, size);
    ClearLastMessage();
    ClearPendingMessage();
    CurrentRunState().solver.AnalysisKind = -1;

    ModelLibrary read;
    text::SpiceModelTranslation result;
    if (text::ReadSpiceTextModels(text, "fuzz.lib", read, &result) != 0) {
        ClearPendingMessage();
        return 0;
    }
    if (tl_Count(read) != result.added || result.skipped < 0 || result.subcircuits < 0) abort();
    for (LibraryModel* m = read.First(); m; m = ModelLibrary::Next(m))
        if (std::strlen(m->Name) > 23 || !IsLibraryModelType(m->ModelType)) abort();

    // A library holding the first model's name already: it is replaced, not doubled.
    ModelLibrary into;
    if (const LibraryModel* first = read.First()) {
        LibraryModel* old = into.AddNewModel(first->ModelType);
        if (!old) return 0;
        CopyTextBounded(old->Name, first->Name, sizeof old->Name);
    }
    const int before = tl_Count(into);
    const int incoming = tl_Count(read);
    text::MergeTranslatedModels(into, read, &result);
    if (read.First() || result.added + result.replaced != incoming || tl_Count(into) != before + result.added) abort();

    const std::string path = fuzz::ScratchDir() + "/fuzz.LBR";
    if (SaveModelLibrary(into, path.c_str()) == 0) {
        ModelLibrary back;
        if (LoadModelLibrary(back, path.c_str(), false, false) != 0 || tl_Count(back) != tl_Count(into)) abort();
    }
    ClearPendingMessage();
    return 0;
}
