/*
 * Reads the area, OFF and IC values after a semiconductor's model name with one ScanStatement
 * template, over defaults stored beforehand.
 */
#include "compiler/devicetail.h"

#include <cstring>

#include "compiler/scanner.h"
#include "compiler/support.h"

int ScanDeviceTail(DefineTable* table, SchematicObject* part, double* area, double* icFirst, double* icSecond,
                   int32_t* off, const char* text) {
    *area = 1.0;
    *off = 0;
    *icFirst = 0.0;
    if (icSecond) *icSecond = 0.0;
    const char* statement = text ? text : "";
    // The shorter template has no second IC value, so a null icSecond is not passed to the
    // scanner.
    const int rc = icSecond ? ScanStatement(table, part, "<[%g][OFF%d][IC=%g[,%g]]>", statement, area, off, icFirst, icSecond)
                            : ScanStatement(table, part, "<[%g][OFF%d][IC=%g]>", statement, area, off, icFirst);
    if (rc) RecordPartLocation(part);
    return rc;
}

bool DeviceTailHasIc(const char* text) { return text && std::strstr(text, "IC") != nullptr; }
