// The model parameter declarations (models/<model>_model.h) against the model
// table rows and help texts made from them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/messages.h"
#include "models/bjt_model.h"
#include "models/bsim3_model.h"
#include "models/diode_model.h"
#include "models/jfet_model.h"
#include "models/modeltypes.h"

namespace {

struct md_Entry {
    const char* name;
    int index;
    double def;
    const char* help;
};

#define MD_DIODE(member, name, def, cls, fl, help) {name, models::kDiI_##member, def, help},
const md_Entry kMdDiode[] = {TW_DIODE_PARAMETERS(MD_DIODE)};
#undef MD_DIODE
#define MD_JFET(member, name, def, cls, fl, help) {name, models::kJfI_##member, def, help},
const md_Entry kMdJfet[] = {TW_JFET_PARAMETERS(MD_JFET)};
#undef MD_JFET
#define MD_BJT(member, name, def, cls, fl, help) {name, models::kBjI_##member, def, help},
const md_Entry kMdBjt[] = {TW_BJT_PARAMETERS(MD_BJT)};
#undef MD_BJT

// Each declared parameter is found by its name, in every row of its model, at
// the index the device reads, with its default and its declared help text;
// the rows hold the declared parameters and the device's slots after them.
TEST(ModelDeclarations, TheRowsFollowTheirDeclarations) {
    const struct {
        const char* model;
        std::vector<int> types;
        std::vector<md_Entry> entries;
        int valueCount;
    } cases[] = {
        {"diode", {kModelDiode}, {std::begin(kMdDiode), std::end(kMdDiode)}, models::kDiodeValueCount},
        {"JFET", {kModelNjf, kModelPjf}, {std::begin(kMdJfet), std::end(kMdJfet)}, models::kJfetValueCount},
        {"bipolar", {kModelNpn, kModelPnp, kModelLpnp}, {std::begin(kMdBjt), std::end(kMdBjt)}, models::kBjtValueCount},
    };
    for (const auto& c : cases) {
        for (int type : c.types) {
            SCOPED_TRACE(std::string(c.model) + " " + std::to_string(type));
            for (const md_Entry& e : c.entries) {
                SCOPED_TRACE(e.name);
                EXPECT_EQ(FindModelParamIndex(type, e.name), e.index);
                const ModelParamInfo* param = GetModelParamInfo(type, e.index);
                ASSERT_NE(param, nullptr);
                EXPECT_EQ(std::bit_cast<uint64_t>(param->Default.number), std::bit_cast<uint64_t>(e.def));
                if (e.help) {
                    EXPECT_STREQ(GetMessageText(ModelParamHelpId(type, e.index)), e.help);
                }
            }
            EXPECT_EQ(ModelParamCount(type), static_cast<int>(c.entries.size()));
            EXPECT_EQ(GetModelTypeInfo(type)->ValueCount, c.valueCount);
        }
    }
}

// Binary model libraries store a model's values in its list's order, so a
// declaration may grow at its end only: the parameters stored so far keep
// their names, kinds and defaults (a hash of them per row).
TEST(ModelDeclarations, TheStoredOrderOfTheDeclaredListsIsKept) {
    const struct {
        int type;
        int stored;
        uint64_t hash;
    } cases[] = {
        {kModelDiode, 31, 0xc033d1d1abe49d7fULL},
        {kModelNjf, 20, 0xdd36bcbf10642149ULL},
        {kModelPjf, 20, 0xdd36bcbf10642149ULL},
        {kModelNpn, 55, 0xf1009337fa0cb4b3ULL},
        {kModelLpnp, 55, 0xf1009337fa0cb4b3ULL},
        {kModelBsim3N, 428, 0x5a5964e784ba283aULL},
        {kModelBsim3P, 428, 0x4dcd28bb35297bd2ULL},
    };
    for (const auto& c : cases) {
        uint64_t hash = 14695981039346656037ULL;
        const auto mix = [&hash](const void* data, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                hash ^= static_cast<const unsigned char*>(data)[i];
                hash *= 1099511628211ULL;
            }
        };
        ASSERT_GE(ModelParamCount(c.type), c.stored) << c.type;
        for (int i = 0; i < c.stored; ++i) {
            const ModelParamInfo& p = *GetModelParamInfo(c.type, i);
            mix(p.Name, std::strlen(p.Name) + 1);
            mix(&p.Kind, sizeof p.Kind);
            const uint64_t bits = std::bit_cast<uint64_t>(p.Default.number);
            mix(&bits, sizeof bits);
        }
        EXPECT_EQ(hash, c.hash) << c.type << " 0x" << std::hex << hash;
    }
}

}  // namespace
