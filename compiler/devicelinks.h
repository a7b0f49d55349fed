// What the device lists ask of the compiler: the list that holds the records
// of a component type, as the registered device kinds say.
#pragma once

#include "expr/devicelist.h"

DeviceListLinks& CompiledDeviceListLinks();
