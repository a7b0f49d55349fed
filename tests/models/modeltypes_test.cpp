/*
 * Checks the table of model types and their parameters, and the functions that search, validate,
 * format and describe it. Most tests turn a keyword or a name into a type number and a parameter
 * index, then read that row of ModelTypeTable and compare it with values written out here. The
 * table is global and the fixture holds no copy of it, so a test that starts InitModelParamTables
 * or SortModelParamNames again works on the same rows the others read. The start-up test reads
 * converted defaults before it calls InitModelParamTables itself, so that function must already
 * have run by then. Messages are caught by a scoped reporter, which lets the validation test see
 * the code and text of a refusal.
 */
#include <gtest/gtest.h>

#include <strings.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/result.h"
#include "models/messages.h"
#include "models/modelhelp.h"
#include "models/modeltypes.h"
#include "tests/support/test_reporter.h"

namespace {

class ModelTypesTest : public ::testing::Test {};

// Looks a parameter up by name and returns a reference into the live table, so callers see later
// changes to it. An unknown name records a failure but does not stop the test: the caller gets a
// static, value-initialised entry and can go on reading fields. The type indexes the table only
// after a successful lookup.
const ModelParamInfo& mtt_Param(int type, const char* name) {
    int index = FindModelParamIndex(type, name);
    EXPECT_GE(index, 0) << name;
    static const ModelParamInfo none{};
    return index >= 0 ? ModelTypeTable[type].Params[index] : none;
}

TEST_F(ModelTypesTest, UnsetValueIsOneBitPatternShownAsUndefined) {
    // The sentinel is pinned bit for bit because a changed last digit would make previously stored
    // unset values look like real numbers.
    EXPECT_EQ(std::bit_cast<uint64_t>(kUnsetValue), 0x43B11A296DE47070ULL);
    EXPECT_TRUE(IsUnsetValue(kUnsetValue));
    // The neighbouring doubles are ordinary values.
    double next = std::nextafter(kUnsetValue, 2e18);
    // The sentinel lies between 2^60 and 2^61, where adjacent doubles are 256 apart. One step up
    // or down must already count as a real value, so the test for unset has to be exact; a
    // relative tolerance would swallow both neighbours.
    double previous = std::nextafter(kUnsetValue, 0.0);
    EXPECT_FALSE(IsUnsetValue(next));
    EXPECT_FALSE(IsUnsetValue(previous));
    EXPECT_FALSE(IsUnsetValue(1.232343e18 + 1e6));

    // The formatter takes the address of the value, not the value, because a slot can also hold a
    // character or a text. The first call expects the word, the second shows that a neighbour of
    // the sentinel is formatted as a number.
    char buffer[40];
    EXPECT_STREQ(FormatParamValue(buffer, sizeof buffer, &kUnsetValue), "undefined");
    EXPECT_STRNE(FormatParamValue(buffer, sizeof buffer, &next), "undefined");
}

TEST_F(ModelTypesTest, FindModelTypeByName) {
    struct Case {
        const char* keyword;
        int type;
    };
    // Keywords must match exactly: lower case "nmos" and "NMOS " with a trailing blank both give
    // -1. Several keywords may lead to one type, as R and RES both give 14, so a type number does
    // not tell which keyword was written.
    const Case cases[] = {
        {"NMOS", 3}, {"PMOS", 16},  {"LPNP", 38},    {"R", 14},     {"RES", 14},    {"SW", 10},
        {"PWL", 43}, {"D", 1},      {"OPA", 0},      {"UBGT", 30},  {"UIO", 31},    {"nmos", -1},
        {"", -1},    {"NMOS ", -1}, {"ISWITCH", 11}, {"GASFET", 9}, {"DINPUT", 19},
    };
    for (const Case& c : cases) EXPECT_EQ(FindModelTypeByName(c.keyword), c.type) << c.keyword;
    EXPECT_EQ(FindModelTypeByName(nullptr), -1);

    // Here the keyword is the leading word of a longer text, and what follows the blank is
    // ignored. An unknown word gives -1, just as in the exact lookup.
    EXPECT_EQ(FindModelTypeInText("NPN (IS=1E-15)"), kModelNpn);
    EXPECT_EQ(FindModelTypeInText("SW RON=1"), kModelVSwitch);
    EXPECT_EQ(FindModelTypeInText("XYZ RON=1"), -1);
    // The word must end in a blank within the first 49 characters.
    EXPECT_EQ(FindModelTypeInText("D"), -1);
    // The blank stands at offset 60, beyond the 49 characters that are searched, so no word is
    // found.
    EXPECT_EQ(FindModelTypeInText((std::string(60, 'D') + " X").c_str()), -1);
}

TEST_F(ModelTypesTest, FindModelParamIndexWithSwapAndAliases) {
    struct Case {
        int type;
        const char* name;
        const char* found;  // null: not found
    };
    // Matching ignores case, unlike the keyword lookup. Some rows differ only in the letter O
    // against the digit 0: VTHO finds VTH0, U0 finds UO and Z0 finds ZO. Others are true aliases,
    // such as VA for VAF, and these depend on the type.
    const Case cases[] = {
        {kModelNpn, "VAF", "VAF"},
        {kModelNpn, "vaf", "VAF"},
        {kModelNpn, "VA", "VAF"},
        {kModelNpn, "IK", "IKF"},
        {kModelPnp, "PT", "XTI"},
        {kModelLpnp, "CCS", "CJS"},
        {kModelNpn, "ms", "MJS"},
        {kModelBsim3N, "VTHO", "VTH0"},
        {kModelBsim3N, "vtho", "VTH0"},
        {kModelBsim3P, "JSW", "JSSW"},
        {kModelTline, "Z0", "ZO"},
        {kModelTline, "ZO", "ZO"},
        {kModelBsim1N, "TEMP", "T_ABS"},
        {kModelBsim1P, "WDF", "W"},
        {kModelBsim2N, "LK1", "K1L"},
        {kModelBsim2P, "WPHI", "PHIW"},
        {kModelNmos, "UO", "UO"},
        {kModelNmos, "U0", "UO"},
        {kModelBsim4N, "VERSION", "VERSION"},
        // TNOM is the measured temperature wherever the type has no TNOM of its own.
        {kModelDiode, "TNOM", "T_MEASURED"},
        {kModelNpn, "tnom", "T_MEASURED"},
        {kModelNmos, "TNOM", "T_MEASURED"},
        {kModelNjf, "TNOM", "T_MEASURED"},
        {kModelRes, "TNOM", "T_MEASURED"},
        {kModelBsim3N, "TNOM", "TNOM"},
        {kModelBsim4N, "TNOM", "TNOM"},
        // Aliases belong to their family only.
        {kModelDiode, "VA", nullptr},
        {kModelBsim4N, "JSW", nullptr},
        {kModelBsim2N, "TEMP", nullptr},
        {kModelDiode, "", nullptr},
        {kModelDiode, "NOPE", nullptr},
        {kModelPwl, "IS", nullptr},
        {kModelNone, "IS", nullptr},
        {kModelUBgt, "X", nullptr},
    };
    // Found entries are compared by name rather than by index, so this list survives a reordering
    // of the parameters. Fixed positions are checked in a separate test.
    for (const Case& c : cases) {
        int index = FindModelParamIndex(c.type, c.name);
        if (!c.found) {
            EXPECT_EQ(index, -1) << c.type << " " << c.name;
            continue;
        }
        // An assertion rather than an expectation: an index of -1 would make the next line read in
        // front of the list.
        ASSERT_GE(index, 0) << c.type << " " << c.name;
        EXPECT_STREQ(ModelTypeTable[c.type].Params[index].Name, c.found) << c.name;
    }
    // A name of 30 characters or more is refused before any comparison.
    EXPECT_EQ(FindModelParamIndex(kModelDiode, std::string(30, 'A').c_str()), -1);
    // A null name is a legal argument and means not found.
    EXPECT_EQ(FindModelParamIndex(kModelDiode, nullptr), -1);
}

TEST_F(ModelTypesTest, MosLevelsSelectTheModelType) {
    struct Case {
        int type;
        int level;
        int result;
    };
    // Types 3 and 16 are the N and P base types, and the level picks the model within that
    // polarity. Levels 8 and 49 share a pair, as do 14 and 54; so 16 with level 54 gives 40. A
    // level that selects nothing gives -1. Types outside the two base types come back unchanged,
    // even one that is already resolved, such as kModelBsim3N with level 1.
    const Case cases[] = {
        {3, 1, 3},
        {3, 3, 3},
        {16, 2, 16},
        {3, 4, 32},
        {16, 4, 33},
        {3, 5, 34},
        {16, 5, 35},
        {3, 8, 36},
        {3, 49, 36},
        {16, 49, 37},
        {3, 14, 39},
        {16, 14, 40},
        {3, 44, 41},
        {16, 44, 42},
        {3, 54, 39},
        {16, 54, 40},
        {3, 0, -1},
        {3, 6, -1},
        {16, 55, -1},
        {kModelDiode, 4, kModelDiode},
        {kModelBsim3N, 1, kModelBsim3N},
    };
    for (const Case& c : cases) EXPECT_EQ(MosLevelToType(c.type, c.level), c.result) << c.type << "/" << c.level;

    // The way back from a resolved type to its base. Polarity cannot be read from odd or even: 32,
    // 34 and 36 are N types, but type 38 is the LPNP, so the N types after it are 39 and 41.
    for (int t : {32, 34, 36, 39, 41}) EXPECT_EQ(BaseMosType(t), kModelNmos) << t;
    for (int t : {33, 35, 37, 40, 42}) EXPECT_EQ(BaseMosType(t), kModelPmos) << t;
    // Types that are no resolved MOS variant, including -1 and the base types themselves, must
    // pass through untouched.
    for (int t : {-1, 1, 3, 16, 38, 43}) EXPECT_EQ(BaseMosType(t), t) << t;

    struct TextCase {
        const char* text;
        int type;
        int result;
    };
    // The level is read from statement text, in either case and with or without blanks around the
    // equals sign. A missing level, an unsupported one such as 7, or an expression such as {L}
    // keeps the given type. This differs from MosLevelToType, which reports an unsupported level
    // as -1, so callers here need not handle an error value.
    const TextCase texts[] = {
        {"LEVEL=49 VTO=1", 3, 36},
        {"VTO=1 LEVEL = 14", 16, 40},
        {"level=4", 3, 32},
        {"VTO=1", 3, 3},
        {"LEVEL=7", 3, 3},
        {"LEVEL={L}", 16, 16},
        {"LEVEL=44", kModelDiode, kModelDiode},
        // An EKV statement's NLEVEL is not its LEVEL.
        {"NLEVEL=2 LEVEL=44", 3, 41},
        {"NLEVEL=4", 3, 3},
    };
    for (const TextCase& c : texts) EXPECT_EQ(LevelTypeFromText(c.text, c.type), c.result) << c.text;
    // Null text counts as text without a level.
    EXPECT_EQ(LevelTypeFromText(nullptr, 3), 3);
}

TEST_F(ModelTypesTest, BinningIndicesNameTheRangeParameters) {
    const char* names[4] = {"LMIN", "LMAX", "WMIN", "WMAX"};
    for (int type : {kModelBsim3N, kModelBsim3P, kModelBsim4N, kModelBsim4P}) {
        int indices[4];
        // The array is uninitialised until the call succeeds, so a failure has to end the test
        // before the indices are used.
        ASSERT_TRUE(BinningParamIndices(type, indices));
        // The order is part of the contract: minimum and maximum length first, then minimum and
        // maximum width.
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(ModelTypeTable[type].Params[indices[i]].Name, names[i]) << type;
    }
    // The array starts with valid-looking numbers so that the -1 entries below prove the function
    // wrote them. On refusal a caller never keeps stale indices.
    int indices[4] = {1, 2, 3, 4};
    EXPECT_FALSE(BinningParamIndices(kModelNmos, indices));
    for (int i : indices) EXPECT_EQ(i, -1);
}

// The table is data typed in by hand: check what every row must satisfy.
TEST_F(ModelTypesTest, EveryRowIsConsistent) {
    for (int type = 0; type < kModelTypeCount; ++type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        SCOPED_TRACE(std::to_string(type) + " " + row.Keyword);
        // A row may reserve more value slots than it has named parameters, but not fewer, since
        // each parameter needs its slot.
        EXPECT_GE(row.ValueCount, row.ParamCount);
        // A null list and a count of zero must come together, so code may loop up to the count
        // without testing the pointer.
        EXPECT_EQ(row.Params == nullptr, row.ParamCount == 0);
        // A positive index marks the start of four consecutive temperature entries in a fixed
        // order, so T_ABS is found at the index plus 1 and T_REL_LOCAL at the index plus 3. Their
        // defaults must be unset, because zero would be a real temperature.
        if (row.TempParamIndex > 0) {
            const char* temps[4] = {"T_MEASURED", "T_ABS", "T_REL_GLOBAL", "T_REL_LOCAL"};
            for (int i = 0; i < 4; ++i) {
                const ModelParamInfo& p = row.Params[row.TempParamIndex + i];
                EXPECT_STREQ(p.Name, temps[i]);
                EXPECT_TRUE(IsUnsetValue(p.Default.number));
            }
        }
        int width = 0;
        for (int i = 0; i < row.ParamCount; ++i) {
            const ModelParamInfo& p = row.Params[i];
            // The lookup refuses names of 30 characters or more, so a longer name in the table
            // could never be found.
            EXPECT_LT(std::strlen(p.Name), 30u) << p.Name;
            // The mask is compared with itself, not with zero, so the check still holds if the
            // constant has several bits.
            EXPECT_EQ(p.Flags & kParamWritable, kParamWritable) << p.Name;
            EXPECT_TRUE(p.Kind >= kParamNumber && p.Kind <= kParamText) << p.Name;
            for (const char* c = p.Name; *c; ++c) EXPECT_FALSE(*c >= 'a' && *c <= 'z') << p.Name;
            // Every name must be found again at its own index: no duplicates in a list.
            EXPECT_EQ(FindModelParamIndex(type, p.Name), i) << p.Name;
            width = std::max(width, static_cast<int>(std::strlen(p.Name)));
        }
        // The stored width must equal the longest name in the list exactly; adding a longer
        // parameter or removing the longest one means updating it.
        EXPECT_EQ(row.NameWidth, width);
    }
    // Help ids run on without gaps from list to list: 21000 up to 23009.
    std::vector<std::pair<int, int>> helpRanges;
    for (int type = 0; type < kModelTypeCount; ++type) {
        // Base and count are kept together so that rows sharing a list collapse into one entry.
        // Without that, the NPN, PNP and LPNP rows would look like overlapping ranges.
        std::pair<int, int> range{ModelTypeTable[type].HelpBase, ModelTypeTable[type].ParamCount};
        if (std::find(helpRanges.begin(), helpRanges.end(), range) == helpRanges.end()) helpRanges.push_back(range);
    }
    std::sort(helpRanges.begin(), helpRanges.end());
    int nextId = 21000;
    // Each base must equal the previous base plus its count. A row without parameters sorts before
    // a list with the same base and leaves nextId as it was, so it passes only on a boundary
    // between lists.
    for (const auto& [base, count] : helpRanges) {
        EXPECT_EQ(base, nextId);
        nextId = base + count;
    }
    // This is one past the last id. Adding a parameter anywhere moves the ids of the lists behind
    // it and changes this number.
    EXPECT_EQ(nextId, 23010);

    // Shared lists are one list; the BSIM3 lists differ in the noise defaults only.
    EXPECT_EQ(ModelTypeTable[kModelNpn].Params, ModelTypeTable[kModelPnp].Params);
    // Pointers are compared, not contents: a copy with equal entries would fail, since an edit to
    // one copy would leave the other behind.
    EXPECT_EQ(ModelTypeTable[kModelNpn].Params, ModelTypeTable[kModelLpnp].Params);
    EXPECT_EQ(ModelTypeTable[kModelNmos].Params, ModelTypeTable[kModelPmos].Params);
    EXPECT_EQ(ModelTypeTable[kModelBsim4N].Params, ModelTypeTable[kModelBsim4P].Params);
    const ModelTypeInfo& n3 = ModelTypeTable[kModelBsim3N];
    const ModelTypeInfo& p3 = ModelTypeTable[kModelBsim3P];
    // If both rows pointed to one list, the comparison below would find no difference and say
    // nothing useful.
    ASSERT_NE(n3.Params, p3.Params);
    std::vector<std::string> differing;
    for (int i = 0; i < n3.ParamCount; ++i) {
        EXPECT_STREQ(n3.Params[i].Name, p3.Params[i].Name);
        // Comparing bits keeps the check exact and independent of floating-point rules, under
        // which 0 equals -0 and NaN differs from itself.
        if (std::bit_cast<uint64_t>(n3.Params[i].Default.number) !=
            std::bit_cast<uint64_t>(p3.Params[i].Default.number))
            differing.push_back(n3.Params[i].Name);
    }
    EXPECT_EQ(differing, (std::vector<std::string>{"NOIA", "NOIB", "NOIC"}));
}

TEST_F(ModelTypesTest, DefaultsClassesAndFlagsOfSampleParameters) {
    struct Case {
        int type;
        const char* name;
        double def;
        char checkClass;
        uint16_t flags;
    };
    constexpr double U = kUnsetValue;
    // The class letter decides which values CheckModelParamValue accepts. IS has '+', so 0 is
    // refused; XCJC has '1', so 1 passes but 1.0000001 does not; NLEV has '3', so 3 is its largest
    // value. A changed letter here therefore changes which statements are accepted.
    const Case cases[] = {
        {kModelOpamp, "C", 3e-11, '+', 0x01},
        {kModelDiode, "IS", 1e-14, '+', 0x0F},
        {kModelDiode, "ISR", 0, 'A', 0x05},
        {kModelDiode, "RL", 0, 'A', 0x01},
        {kModelNpn, "VAF", 0, 'G', 0x2F},
        {kModelNpn, "XCJC", 1, '1', 0x0F},
        {kModelNpn, "NK", 0.5, '+', 0x05},
        {kModelNmos, "VTO", U, 'A', 0x0F},
        {kModelNmos, "UCRIT", 10000, 'G', 0x0F},
        {kModelNmos, "RDS", 0, 'G', 0x25},
        {kModelNmos, "NLEV", U, '3', 0x05},
        {kModelNjf, "RD", 0, 'G', 0x2F},
        {kModelTline, "NL", 0.25, 'A', 0x05},
        {kModelTline, "LEN", U, 'A', 0x05},
        {kModelGasfet, "LEVEL", 1, 'L', 0x05},
        {kModelGasfet, "RG", 0, 'G', 0x25},
        {kModelRes, "NM", 1, 'A', 0x0F},
        {kModelDInput, "S0RHI", 389, 'A', 0x05},
        {kModelUAdc, "TPDSMX", 1e-08, 'A', 0x05},
        {kModelUGate, "TPHLTY", 0, 'A', 0x05},
        {kModelUPld, "TPHLMX", -1, 'A', 0x05},
        {kModelUPld, "COMPOFFSET", 1, 'G', 0x05},
        {kModelBsim1N, "LEVEL", 4, 'A', 0x1F},
        {kModelBsim1N, "PHI", U, '+', 0x05},
        {kModelBsim2N, "VGLOW", -0.15, 'A', 0x05},
        {kModelBsim2N, "CGDO", 0, 'G', 0x0F},
        {kModelBsim3N, "PSCBE1", 4.24e+08, 'A', 0x05},
        {kModelBsim3N, "LPSCBE1", 0, 'A', 0x05},
        {kModelBsim3N, "PVFBCV", 0, 'A', 0x09},
        {kModelBsim3N, "VERSION", U, 'G', 0x09},
        {kModelBsim3N, "RSH", 0, 'G', 0x2F},
        {kModelBsim3P, "NOIA", 9.9e+18, 'A', 0x05},
        {kModelBsim3N, "LREF", U, '+', 0x05},
        {kModelBsim4N, "LEVEL", 14, 'A', 0x1F},
        {kModelBsim4N, "PMOIN", 0, 'A', 0x05},
        {kModelBsim4N, "WMAX", U, 'A', 0x05},
        {kModelEkvN, "GDSNOI", 1, 'G', 0x05},
        {kModelEkvP, "W", U, 'A', 0x05},
    };
    for (const Case& c : cases) {
        const ModelParamInfo& p = mtt_Param(c.type, c.name);
        SCOPED_TRACE(std::string(ModelTypeTable[c.type].Description) + " " + c.name);
        // Exact bits matter most for the unset defaults, where a value merely close to the
        // sentinel would count as an ordinary number.
        EXPECT_EQ(std::bit_cast<uint64_t>(p.Default.number), std::bit_cast<uint64_t>(c.def));
        EXPECT_EQ(p.CheckClass, static_cast<uint8_t>(c.checkClass));
        EXPECT_EQ(p.Flags, c.flags);
    }
    // Positions that binary libraries depend on.
    EXPECT_EQ(FindModelParamIndex(kModelBsim4N, "VERSION"), 25);
    // Each fixed position guards the entries in front of it. A parameter inserted at 200 would
    // leave LCDSC at 194 but push WCDSC and PMOIN up by one, so new entries cannot go in the
    // middle of this list.
    EXPECT_EQ(FindModelParamIndex(kModelBsim4N, "LCDSC"), 194);
    EXPECT_EQ(FindModelParamIndex(kModelBsim4N, "WCDSC"), 314);
    EXPECT_EQ(FindModelParamIndex(kModelBsim4N, "PMOIN"), 553);
    EXPECT_EQ(FindModelParamIndex(kModelBsim3N, "PVTH0"), 57);
    EXPECT_EQ(FindModelParamIndex(kModelEkvN, "NLEV"), 76);
}

TEST_F(ModelTypesTest, StartUpFixUps) {
    // Character defaults live in the first byte.
    EXPECT_EQ(mtt_Param(kModelDOutput, "S0NAME").Default.character[0], '0');
    // The expected values are the character '1', not the number 1, while a zero byte stands for no
    // name.
    EXPECT_EQ(mtt_Param(kModelDOutput, "S1NAME").Default.character[0], '1');
    EXPECT_EQ(mtt_Param(kModelDOutput, "S2NAME").Default.character[0], 0);
    EXPECT_EQ(mtt_Param(kModelDOutput, "SXNAME").Default.character[0], 0);
    EXPECT_EQ(mtt_Param(kModelDInput, "S1NAME").Default.character[0], '1');
    // The byte after the character is zero, so the slot also reads as a one-letter string.
    EXPECT_EQ(mtt_Param(kModelDInput, "S1NAME").Default.character[1], 0);
    // Texts.
    EXPECT_STREQ(mtt_Param(kModelBsim4P, "VERSION").Default.text, "4.2.1");
    EXPECT_STREQ(mtt_Param(kModelUIo, "ATOD3").Default.text, "AtoDDefault");
    EXPECT_STREQ(mtt_Param(kModelUIo, "DTOA4").Default.text, "DtoADefault");
    EXPECT_STREQ(mtt_Param(kModelUIo, "DIGPOWER").Default.text, "DIGIFPWR");

    // A second start-up changes nothing.
    InitModelParamTables();
    // Running the start-up again must leave an already converted default alone, so the function
    // has to be repeatable.
    EXPECT_EQ(mtt_Param(kModelDOutput, "S0NAME").Default.character[0], '0');

    // Listing through SortIndex gives the names in order, each once.
    SortModelParamNames();
    const ModelTypeInfo& bsim3 = ModelTypeTable[kModelBsim3N];
    const char* first[] = {"A0", "A1", "A2", "ACDE", "AF", "AGS", "ALPHA0"};
    // SortIndex at position i holds the index of the i-th name in order; it is not the rank of
    // parameter i. Listing therefore takes two steps, while the parameters themselves stay where
    // they are.
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(bsim3.Params[bsim3.Params[i].SortIndex].Name, first[i]);
    for (int type = 0; type < kModelTypeCount; ++type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        // Indices that are in range and never repeat, over exactly ParamCount positions, must
        // cover the whole list. That is how the loop proves that no name is missing.
        std::vector<bool> listed(row.ParamCount, false);
        for (int i = 0; i < row.ParamCount; ++i) {
            int index = row.Params[i].SortIndex;
            // Checked with an assertion because the index is used next to address both the vector
            // and the parameter list.
            ASSERT_TRUE(index >= 0 && index < row.ParamCount);
            EXPECT_FALSE(listed[index]);
            listed[index] = true;
            if (i > 0) {
                // The order ignores case, as the lookup does. The previous SortIndex was
                // range-checked in the pass before.
                EXPECT_LE(strcasecmp(row.Params[row.Params[i - 1].SortIndex].Name, row.Params[index].Name), 0)
                    << row.Keyword;
            }
        }
    }
}

// Holds what the reporter saw last, plus a call count that reveals a message shown twice or not at
// all. Tests assign a fresh object before each check so that old values cannot satisfy it.
struct MttReport {
    int calls = 0;
    int code = 0;
    std::string text;
    std::string statement;
    int location = 0;
};

void mtt_CaptureReport(MttReport& report, const MessageRequest& request) {
    ++report.calls;
    // A pending result carries no number of its own; the real code is then kept apart and has to
    // be fetched while the report is being handled.
    report.code = request.code() == kResultPending ? PendingCode() : request.code();
    report.text = PendingText();
    // A request may come without a statement, and building a std::string from a null pointer is
    // not allowed.
    report.statement = request.statement() ? request.statement() : "";
    report.location = request.source();
}

TEST_F(ModelTypesTest, CheckModelParamValue) {
    MttReport mtt_report;
    // The callback writes through a reference to mtt_report, which is declared first and so
    // outlives the reporter.
    ScopedTestReporter reporter([&mtt_report](const MessageRequest& request) {
        mtt_CaptureReport(mtt_report, request);
        return 0;
    });
    int fakeDocument = 0;
    // The check only needs a pointer that is not null to decide that messages may be shown. It
    // points to a plain int, so nothing on this path may read a CDoc through it.
    CDoc* doc = reinterpret_cast<CDoc*>(&fakeDocument);

    struct Case {
        int type;
        const char* name;
        double value;
        bool levelRange;
        int message;  // 0: accepted
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The unset value is accepted for LEVEL even with the range check on. That flag narrows the
    // levels: 4 passes for an NMOS without it and gives 14077 with it. NaN must be refused
    // although a test such as value < 0 is false for it. With 1e300 the level does not fit an int,
    // so it has to be rejected before any conversion.
    const Case cases[] = {
        {kModelDiode, "LEVEL", 1, false, 0},
        {kModelDiode, "LEVEL", 2, false, 0},
        {kModelDiode, "LEVEL", 1.5, false, 14080},
        {kModelDiode, "LEVEL", 3, false, 14080},
        {kModelDiode, "LEVEL", kUnsetValue, false, 0},
        {kModelNmos, "LEVEL", kUnsetValue, true, 0},
        {kModelNmos, "LEVEL", 49, false, 14076},
        {kModelNmos, "LEVEL", 3.7, false, 0},
        {kModelNmos, "LEVEL", 4, false, 0},
        {kModelNmos, "LEVEL", 4, true, 14077},
        {kModelPmos, "LEVEL", 0.5, true, 14077},
        {kModelPmos, "LEVEL", 1e300, false, 14076},
        {kModelBsim3N, "LEVEL", 8, false, 0},
        {kModelBsim3N, "LEVEL", 6, false, 14076},
        {kModelEkvP, "LEVEL", 44, true, 0},
        {kModelDiode, "IS", 0, false, 14070},
        {kModelDiode, "IS", 1e-30, false, 0},
        {kModelDiode, "BV", 0, false, 0},
        {kModelDiode, "BV", -1e-9, false, 14071},
        {kModelDiode, "BV", nan, false, 14071},
        {kModelNpn, "XCJC", 1, false, 0},
        {kModelNpn, "XCJC", 1.0000001, false, 14072},
        {kModelNpn, "XCJC", -0.1, false, 14072},
        {kModelNpn, "ISS", -5, false, 0},
        {kModelNmos, "NLEV", 3, false, 0},
        {kModelNmos, "NLEV", 3.0000001, false, 14073},
        {kModelOpamp, "LEVEL", 1, false, 0},
        {kModelOpamp, "LEVEL", 3, false, 0},
        {kModelOpamp, "LEVEL", 3.0000001, false, 14074},
        {kModelOpamp, "LEVEL", 0.5, false, 14074},
        {kModelNjf, "VTO", -1e30, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ModelTypeTable[c.type].Description) + " " + c.name + "=" + std::to_string(c.value));
        mtt_report = MttReport{};
        int index = FindModelParamIndex(c.type, c.name);
        // The 7 and "stmt" are arbitrary markers; finding them again in the report shows that
        // location and statement are handed through unchanged.
        int result = CheckModelParamValue(doc, 7, index, c.type, &c.value, "stmt", c.levelRange);
        EXPECT_EQ(result, c.message ? kResultShown : kOk);
        // A refused value gives exactly one message, an accepted one none.
        EXPECT_EQ(mtt_report.calls, c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(mtt_report.code, c.message);
            EXPECT_EQ(mtt_report.statement, "stmt");
            EXPECT_EQ(mtt_report.location, 7);
        }
    }

    // Texts name the parameter and its value.
    mtt_report = MttReport{};
    double zero = 0;
    // The captured text still has its leading %E, and the null statement must be tolerated.
    CheckModelParamValue(doc, 1, FindModelParamIndex(kModelDiode, "IS"), kModelDiode, &zero, nullptr, false);
    EXPECT_EQ(mtt_report.text, "%EIS=0 Value must be greater than zero.");

    // State letters: 0 1 R F X Z or none, case-sensitive.
    int s0 = FindModelParamIndex(kModelDOutput, "S0NAME");
    for (char c : {'0', '1', 'R', 'F', 'X', 'Z', '\0'}) {
        // The character is stored inside a double-sized slot, and the check receives the slot's
        // address. It must read the slot as a character because of the parameter, as the bits mean
        // nothing as a number.
        double slot;
        SetModelSlotChar(&slot, c);
        EXPECT_EQ(CheckModelParamValue(doc, 1, s0, kModelDOutput, &slot, nullptr, false), kOk) << c;
    }
    mtt_report = MttReport{};
    double slot;
    SetModelSlotChar(&slot, 'x');
    EXPECT_EQ(CheckModelParamValue(doc, 1, s0, kModelDOutput, &slot, nullptr, false), kResultShown);
    EXPECT_EQ(mtt_report.code, 14075);
    EXPECT_EQ(mtt_report.text, "%ES0NAME=x Value must be \"0\",\"1\",\"R\",\"F\",\"X\",\"Z\",\"\".");

    // Without a document nothing is shown and nothing stays pending; the value is still refused.
    mtt_report = MttReport{};
    // The result is the same as with a document, so callers can rely on it alone to tell that a
    // value was refused.
    EXPECT_EQ(
        CheckModelParamValue(nullptr, 1, FindModelParamIndex(kModelDiode, "IS"), kModelDiode, &zero, nullptr, false),
        kResultShown);
    EXPECT_EQ(mtt_report.calls, 0);
    // A code left pending could otherwise turn up in a later, unrelated report.
    EXPECT_EQ(PendingCode(), 0);

    // Out-of-range indices and types are refused, never read.
    EXPECT_EQ(CheckModelParamValue(doc, 1, 31, kModelDiode, &zero, nullptr, false), kResultShown);
    // This type has no parameters, so even index 0 is out of range.
    EXPECT_EQ(CheckModelParamValue(doc, 1, 0, kModelPwl, &zero, nullptr, false), kResultShown);
    EXPECT_EQ(CheckModelParamValue(doc, 1, -1, kModelDiode, &zero, nullptr, false), kResultShown);
}

TEST_F(ModelTypesTest, FormatParamValue) {
    struct Case {
        double value;
        const char* text;
    };
    // Suffixes scale by powers of 1000, so 1e-14 becomes 10 times 1e-15, written 10f. Values too
    // small or too large for the suffixes use E with no plus sign, as in 1E20. Fifteen significant
    // digits are kept, which is why 1/3 shows fifteen threes and 123456789012345678 is rounded to
    // end in 346.
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        {-15, "-15"},
        {1e-14, "10f"},
        {1.1e-07, "110n"},
        {4.24e+08, "424MEG"},
        {0.1, "100m"},
        {2.5e-06, "2.5u"},
        {1.0 / 3, "333.333333333333m"},
        {1e+20, "1E20"},
        {-1.4e-12, "-1.4p"},
        {1.5e-18, "1.5E-18"},
        {-1.234567e-25, "-1.234567E-25"},
        {123456789012345678.0, "1.23456789012346E17"},
    };
    char buffer[40];
    for (const Case& c : cases) EXPECT_STREQ(FormatParamValue(buffer, sizeof buffer, &c.value), c.text) << c.value;
    // A short buffer is never overrun.
    char small[4];
    double value = 1.0 / 3;
    FormatParamValue(small, sizeof small, &value);
    // The full text needs 17 characters, so it has to be cut. A length below 4 also shows that the
    // terminating zero lies inside the buffer.
    EXPECT_LT(std::strlen(small), sizeof small);
}

TEST_F(ModelTypesTest, NamesAndHelpTexts) {
    // Eight bytes leave room for seven characters, so T_MEASURED comes back as T_MEASU. An index
    // past the list gives an empty string rather than an error.
    char name[8];
    EXPECT_STREQ(ModelParamName(name, sizeof name, kModelNpn, 3), "VAF");
    EXPECT_STREQ(ModelParamName(name, sizeof name, kModelBsim3N, 39), "T_MEASU");
    EXPECT_STREQ(ModelParamName(name, sizeof name, kModelDiode, 99), "");
    EXPECT_EQ(ModelParamHelpId(kModelNpn, 3), 21058);
    // Same id as for the NPN, because both rows use one list and its help texts.
    EXPECT_EQ(ModelParamHelpId(kModelLpnp, 3), 21058);

    struct Case {
        int id;
        const char* text;
    };
    const Case examples[] = {
        {21000, "Model level (1,2,3)"},
        {21002, "Compensation capacitor"},
        {21020, "Measured temperature"},
        {21021, "Absolute temperature"},
        {21022, "Relative to current temperature"},
        {21023, "Relative to AKO model temperature"},
        {21605, "Input load capacitance"},
        {21609, "(Level 1) Name of AtoD interface subcircuit"},
        {21626, "Model level(1,2,3,4=BSIM1,5=BSIM2,8=BSIM3,14=BSIM4,44=EKV)"},
    };
    for (const Case& c : examples) EXPECT_STREQ(GetMessageText(c.id), c.text) << c.id;

    // Every parameter of every row has a description of its own, not the generic one.
    for (int type = 0; type < kModelTypeCount; ++type) {
        for (int i = 0; i < ModelTypeTable[type].ParamCount; ++i) {
            const char* text = GetMessageText(ModelParamHelpId(type, i));
            // A missing text ends the test here and names the parameter, before the check for
            // generic wording.
            ASSERT_NE(text, nullptr) << ModelTypeTable[type].Keyword << " " << ModelTypeTable[type].Params[i].Name;
            EXPECT_FALSE(ModelHelpTextIsGeneric(type, i)) << ModelTypeTable[type].Params[i].Name;
        }
    }
}

}  // namespace

// The Sensitivity dialog's Default perturbs the parameters that set a
// device's operating point, on every row that shares a family's list, and
// leaves out its capacitances, noise and binning terms.
TEST_F(ModelTypesTest, DefaultSensitivityParametersSetTheOperatingPoint) {
    // The test stands after the unnamed namespace but can still use ModelTypesTest, whose name
    // stays visible in the rest of this source file.
    struct Case {
        int type;
        const char* name;
        // Expected answer for the parameter. VTH0 is chosen but its binning term LVTH0 is not, so
        // the choice must go by the exact parameter and not by a part of its name.
        bool byDefault;
    } cases[] = {
        {kModelDiode, "IS", true},      {kModelDiode, "RS", true},     {kModelDiode, "CJO", false},
        {kModelNpn, "BF", true},        {kModelPnp, "VAF", true},      {kModelLpnp, "RB", true},
        {kModelNpn, "CJE", false},      {kModelNmos, "VTO", true},     {kModelPmos, "KP", true},
        {kModelNmos, "CGSO", false},    {kModelNjf, "BETA", true},     {kModelPjf, "VTO", true},
        {kModelGasfet, "ALPHA", true},  {kModelRes, "R", true},        {kModelCap, "C", true},
        {kModelInd, "L", true},         {kModelOpamp, "VOFF", true},   {kModelBsim1P, "MUZ", true},
        {kModelBsim2N, "MU0", true},    {kModelBsim3N, "VTH0", true},  {kModelBsim3P, "U0", true},
        {kModelBsim3N, "LVTH0", false}, {kModelBsim3N, "NOIA", false}, {kModelBsim4P, "TOXE", true},
        {kModelBsim4N, "CGSO", false},  {kModelEkvP, "UCRIT", true},   {kModelEkvN, "KF", false},
    };
    for (const Case& c : cases) {
        const int index = FindModelParamIndex(c.type, c.name);
        // A misspelt or renamed parameter stops here; otherwise -1 would be passed on, and a false
        // answer could look like a correct exclusion.
        ASSERT_GE(index, 0) << c.type << " " << c.name;
        EXPECT_EQ(IsDefaultSensitivityParam(c.type, index), c.byDefault) << c.type << " " << c.name;
    }
}
