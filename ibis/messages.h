// Check-log texts whose spelling or blanks users of other checkers' logs know
// as they are; kept here together so that correcting one is a single change.
// Macros, so that the compiler still checks their printf arguments.
#pragma once

#define IBIS_MSG_LINE_TOO_LONG "Exceeds %d chararacters."
#define IBIS_MSG_TYP_NOT_BETWEEN "Typ value is not in between Min and Max "
