// File > Translate > Schematic to Old Version: a circuit written in the file
// format of an earlier program generation. The document itself is never
// changed: the old formats hold one text page, so the pages are merged on a
// private copy of the circuit, which is what gets written.
#pragma once

#include <cstdint>
#include <string>

class CCirDoc;

namespace document {

// The four targets, by the dialog's radio ids.
constexpr int kOldTargetTW5First = 1555;   // 5.03, the line-oriented layout
constexpr int kOldTargetTW5Second = 1556;  // 5.20, the first sectioned format
constexpr int kOldTargetTW6 = 1557;        // 6.00
constexpr int kOldTargetTW7 = 1558;        // 7.00

// The file version a target writes; 0 for an id that is none of them.
int32_t OldTargetVersion(int target);
// The single text page of the old formats: every text page's text trimmed of
// white space, the empty ones left out, each after the first preceded by
// "\r\n;***** From page <name> \r\n", each followed by "\r\n".
std::string MergedTextPages(CCirDoc* document);
// Writes the circuit to `path` in the target's format through a temporary
// file, keeping the previous file as "<path>_bak". 0, or the result code
// (the pending text names the path); nothing is reported here.
int SaveCircuitAsOldVersion(CCirDoc* document, const char* path, int target);

}  // namespace document
