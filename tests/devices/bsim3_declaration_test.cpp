// The BSIM3 parameter declaration against the layouts made from it: the model
// table's two rows, the indices the set-up and the device read, and the help
// texts.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/bsim3.h"
#include "core/messages.h"
#include "devices/bsim3_params.h"
#include "models/bsim3_model.h"
#include "models/modelhelp.h"
#include "models/modeltypes.h"

namespace {

struct b3d_Entry {
    const char* name;
    double nDefault, pDefault;
    const char* help;
    int variants;     // 0, or 3 (L, W, P)
    int deviceIndex;  // the index the device reads
};

// clang-format off
#define B3D_NUM(member, name, def, cls, fl, help) {name, def, def, help, 0, kBsim3ModelIndex.member},
#define B3D_POL(member, name, nDef, pDef, help) {name, nDef, pDef, help, 0, kBsim3ModelIndex.member},
#define B3D_BIN(member, name, def, fl, help) {name, def, def, help, 3, kBsim3ModelIndex.binned[kB3##member][0]},
#define B3D_LWP(member, name, def, fl, help) {name, def, def, help, 3, kBsim3ModelIndex.member},
const b3d_Entry kB3dEntries[] = {
    TW_BSIM3_PARAMETERS(B3D_NUM, B3D_POL, B3D_BIN, B3D_BIN, B3D_LWP)
};
#undef B3D_NUM
#undef B3D_POL
#undef B3D_BIN
#undef B3D_LWP
// clang-format on

bool b3d_SameDefault(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Each declared parameter is found by its name where the device reads it, in
// both rows, with its default; its variants follow it under their names, and
// the device's binned entries name the variants in its L, W, P order whatever
// the table's order.
TEST(Bsim3Declaration, TheTableRowsAndTheDeviceIndicesFollowTheDeclaration) {
    int next = 0;
    for (const b3d_Entry& e : kB3dEntries) {
        SCOPED_TRACE(e.name);
        for (int type : {kModelBsim3N, kModelBsim3P}) {
            EXPECT_EQ(FindModelParamIndex(type, e.name), e.deviceIndex);
            const ModelParamInfo* param = GetModelParamInfo(type, e.deviceIndex);
            ASSERT_NE(param, nullptr);
            EXPECT_TRUE(b3d_SameDefault(param->Default.number, type == kModelBsim3N ? e.nDefault : e.pDefault));
            for (const char* prefix : {"L", "W", "P"}) {
                if (e.variants == 0) break;
                const int variant = FindModelParamIndex(type, (prefix + std::string(e.name)).c_str());
                EXPECT_GT(variant, e.deviceIndex);
                EXPECT_LE(variant, e.deviceIndex + 3);
                EXPECT_TRUE(b3d_SameDefault(GetModelParamInfo(type, variant)->Default.number, 0.0));
            }
        }
        EXPECT_EQ(e.deviceIndex, next);
        next += 1 + e.variants;
    }
    EXPECT_EQ(next, ModelParamCount(kModelBsim3N));
    EXPECT_EQ(next, ModelParamCount(kModelBsim3P));
    for (int k = 0; k < kB3BinnedCount; ++k) {
        const std::array<int, 4>& at = kBsim3ModelIndex.binned[static_cast<size_t>(k)];
        const std::string base = GetModelParamInfo(kModelBsim3N, at[0])->Name;
        EXPECT_EQ(FindModelParamIndex(kModelBsim3N, ("L" + base).c_str()), at[1]) << base;
        EXPECT_EQ(FindModelParamIndex(kModelBsim3N, ("W" + base).c_str()), at[2]) << base;
        EXPECT_EQ(FindModelParamIndex(kModelBsim3N, ("P" + base).c_str()), at[3]) << base;
    }
    // The value slots the compiler names lie after the parameters, within the row.
    EXPECT_EQ(kBsim3SlotType, ModelParamCount(kModelBsim3N));
    EXPECT_LT(kBsim3SlotVtm, GetModelTypeInfo(kModelBsim3N)->ValueCount);
}

// A declared text is the parameter's help text in both rows.
TEST(Bsim3Declaration, DeclaredHelpTextsAreTheParametersTexts) {
    std::vector<MessageRow> rows;
    SupplyModelHelpRows(rows);
    const auto textOf = [&](int id) -> std::string {
        for (const MessageRow& row : rows)
            if (row.id == id) return row.text;
        return "";
    };
    int declared = 0;
    for (const b3d_Entry& e : kB3dEntries) {
        if (!e.help) continue;
        ++declared;
        for (int type : {kModelBsim3N, kModelBsim3P})
            EXPECT_EQ(textOf(ModelParamHelpId(type, e.deviceIndex)), e.help) << e.name;
    }
    EXPECT_GT(declared, 100);
}

}  // namespace
