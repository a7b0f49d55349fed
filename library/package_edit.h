// The edits the Package Editor makes to the package table, kept apart from
// the dialog so that they hold the table's rules wherever they are made: at
// most one default package per component within a file, unconnected rows of
// a complex package shared by every gate, new rows filled with defaults.
#pragma once

#include <string>
#include <vector>

#include "library/packages.h"

// A new package at the end of the file, linked to `component`: a basic one
// gets a default row per component pin, a complex one no rows. Null out of
// memory.
Package* AddPackage(PackageFile& file, ComponentDef* component, bool complex);
// A copy of `source` linked to `component`, appended to the file: names,
// rows (gates of complex packages only) and the complex flag, never the
// default flag; rows that point past the new component's pins (and optional
// pins) go back to pin 0. Null out of memory.
Package* DuplicatePackage(PackageFile& file, const Package& source, ComponentDef* component);
// Resizes the pin map and fills the new rows with defaults. 0 or 15002.
int ChangePackagePinCount(Package& package, int count);
// Sets a row's component pin; -1 (not connected) in a complex package also
// makes the row shared by every gate.
void SetPackageRowPin(Package& package, int row, int componentPin);
// Sets or clears the default flag; setting it clears it on every other
// package of the same component in the file.
void SetPackageDefault(PackageFile& file, Package& package, bool on);
// The packages of every file, in table order, whose list text is not empty
// and matches the wildcard pattern (trimmed) from its first character.
std::vector<Package*> FindPackages(const char* pattern);
// "Warning a Package %s uses Component %s which does not exist." per package
// of the file without a component, at most ten lines, then "<more.....>" and
// a total when there is more than one; "" when there is none.
std::string MissingComponentWarnings(const PackageFile& file);

// Merge: the packages of another package file join `file` at its end; a
// package whose list text (without case) the file already holds is left
// out, and a merged default gives way to one the file already has for the
// same component. 0 or the read's code (15055, reported); the counts of
// packages added and left out.
int MergePackageFile(PackageFile& file, const char* path, int* added, int* skipped);
