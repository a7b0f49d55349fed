// The switch kinds: the Switch part (time, voltage or current controlled, two
// conductances), the S switch (VSWITCH model) and the W switch (ISWITCH model).
// Their set-ups are SetupSwitch, SetupVoltageSwitch and SetupCurrentSwitch
// (compiler/depsources.h); the engine loads them as its own elements.
#pragma once

#include "compiler/currentswitch_record.h"
#include "compiler/devicekind.h"
#include "compiler/switch_record.h"
#include "compiler/voltageswitch_record.h"

const DeviceKindOf<SwitchRecord>& SwitchDeviceKind();
const DeviceKindOf<VoltageSwitchRecord>& VoltageSwitchDeviceKind();
const DeviceKindOf<CurrentSwitchRecord>& CurrentSwitchDeviceKind();
