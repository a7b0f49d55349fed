/*
 * Holds the one run state that callers of RunState() share and may change.
 */
#include "shell/runstate.h"

RunStateValues& RunState() {
    static RunStateValues state;
    return state;
}
