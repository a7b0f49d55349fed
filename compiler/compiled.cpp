#include "compiler/compiled.h"

#include "compiler/behavsetup.h"
#include "compiler/bsim12.h"
#include "compiler/depsources.h"
#include "compiler/diodes.h"
#include "compiler/displayparts.h"
#include "compiler/lines.h"
#include "compiler/mosfets.h"
#include "compiler/opampsetup.h"
#include "compiler/passives.h"
#include "compiler/session.h"
#include "compiler/sources.h"
#include "compiler/switches.h"
#include "compiler/transistors.h"
#include "document/ctdoc.h"

void RegisterCompilerDeviceRecords() {
    // One line per device kind that has moved onto its registration. The
    // kinds with charge-state blocks lay them out in this order.
    RegisterDeviceKind(ResistorDeviceKind());
    RegisterDeviceKind(CapacitorDeviceKind());
    RegisterDeviceKind(InductorDeviceKind());
    RegisterDeviceKind(DiodeDeviceKind());
    RegisterDeviceKind(JfetDeviceKind());
    RegisterDeviceKind(GaasfetDeviceKind());
    RegisterDeviceKind(BipolarDeviceKind());
    RegisterDeviceKind(MosfetDeviceKind());
    RegisterDeviceKind(Bsim4DeviceKind());
    RegisterDeviceKind(EkvDeviceKind());
    RegisterDeviceKind(PolySourceDeviceKind());
    RegisterDeviceKind(LinearDependentDeviceKind());
    RegisterDeviceKind(SpiceSourceDeviceKind());
    RegisterDeviceKind(PulseSourceDeviceKind());
    RegisterDeviceKind(SineSourceDeviceKind());
    RegisterDeviceKind(UserSourceDeviceKind());
    RegisterDeviceKind(CouplingDeviceKind());
    RegisterDeviceKind(TransformerDeviceKind());
    RegisterDeviceKind(SwitchDeviceKind());
    RegisterDeviceKind(VoltageSwitchDeviceKind());
    RegisterDeviceKind(CurrentSwitchDeviceKind());
    RegisterDeviceKind(IdealLineDeviceKind());
    RegisterDeviceKind(LossyLineDeviceKind());
    RegisterDeviceKind(OpampDeviceKind());
    RegisterDeviceKind(FunctionSourceDeviceKind());
    RegisterDeviceKind(TableSourceDeviceKind());
    RegisterDeviceKind(LaplaceSourceDeviceKind());
    RegisterDeviceKind(LaplaceTableDeviceKind());
    RegisterDeviceKind(SampleHoldDeviceKind());
    RegisterDeviceKind(TimerDeviceKind());
    for (const DeviceKind* kind : DisplayPartDeviceKinds()) RegisterDeviceKind(*kind);
    RegisterDeviceKind(Bsim12DeviceKind());
}

CompiledCircuit* GetCompiledCircuit(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return nullptr;
    if (!session->compiled) session->compiled = std::make_unique<CompiledCircuit>();
    return session->compiled.get();
}

CompiledCircuit* FindCompiledCircuit(const CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    return session ? session->compiled.get() : nullptr;
}

void ReleaseCompiledCircuit(CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    if (!session || !session->compiled) return;
    {
        DeviceListScope scope(session->compiled->devices);
        ReleaseDeviceLists();
    }
    session->compiled.reset();
}
