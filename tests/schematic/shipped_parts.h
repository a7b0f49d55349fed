// The shipped shapes and component library loaded for a test suite that
// places real parts, and freed again.
#pragma once

#include <gtest/gtest.h>

#include "library/component_library.h"
#include "library/component_startup.h"
#include "library/shapelib.h"
#include "library/shapestartup.h"
#include "shell/colortable.h"

namespace schtest {

inline void LoadShippedParts() {
    if (!GetProgramPalette()) CreateProgramPalette();
    InitColorTable();
    InstallShapeLibraries();
    const int shapes = ShapeLibraries().AddShapeLibrary(TW_SOURCE_DIR "/data/library/Standard.shp");
    ASSERT_EQ(ShapeLibraries().LoadShapeLibrary(shapes, false), 0);
    InstallComponentLibraries();
    FreeAllLibraries();
    AddLibrary(TW_SOURCE_DIR "/data/library/Demo.cmp");
    ASSERT_EQ(LoadAllLibraries(), 0);
}

inline void FreeShippedParts() {
    FreeAllLibraries();
    ShapeLibraries().FreeAll();
}

}  // namespace schtest
