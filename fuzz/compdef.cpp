// Component definitions in circuit files: the input is the body of a circuit
// file (after its [Main]) whose "compdef" sections are read and compared with
// a small library, imported into import.cmp of a scratch program directory,
// and whose parts then resolve; the circuit is saved again with its sections.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/paths.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "fuzz/circuit_roundtrip.h"
#include "fuzz/fuzz_support.h"
#include "library/component_library.h"
#include "library/component_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        InstallCircuitDocument();
        InstallComponentLibraries();
        SetProgramDirectory(fuzz::ScratchDir().c_str());
        return true;
    }();
    (void)started;
    FreeAllLibraries();
    unlink((fuzz::ScratchDir() + "/import.cmp").c_str());
    // A library to compare with: an opamp and a subcircuit.
    ComponentLibrary* library = ComponentLibraryAt(AddLibrary((fuzz::ScratchDir() + "/lib.cmp").c_str()));
    ComponentDef* opamp = library->AddNew();
    opamp->type = kTypeOpamp;
    opamp->SetName("OPAMP");
    opamp->FitPinsToType(false);
    ComponentDef* sub = library->AddNew();
    sub->type = kTypeSubckt;
    sub->SetName("SUB");
    sub->ResizePins(2);
    sub->SetPin(0, 'a', "IN", "in1");
    sub->SetPin(1, 'd', "OUT", nullptr);

    std::string text = "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n\r\n" + fuzz::AsText(data, size);
    const std::string path =
        fuzz::WriteScratchFile("circuit.cir", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    fuzz::ReadAndSaveCircuit(path);
    FreeAllLibraries();
    ClearPendingMessage();
    return 0;
}
