// The model levels against the model table and the decks that use them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/result.h"
#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace {

bool ml_IsMosRow(int type) {
    const char* keyword = ModelTypeTable[type].Keyword;
    return std::strcmp(keyword, "NMOS") == 0 || std::strcmp(keyword, "PMOS") == 0;
}

int ml_KeywordRow(int type) { return FindModelTypeByName(ModelTypeTable[type].Keyword); }

// A row of the table that no level registers could never be chosen by a
// card; a level registered with another level's rows would make its LEVEL
// numbers read the wrong parameters. A row whose LEVEL has a default chooses
// the row again when a card gives that default.
TEST(ModelLevels, EveryMosfetRowIsChosenByItsLevel) {
    int rows = 0;
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!ml_IsMosRow(type)) continue;
        ++rows;
        SCOPED_TRACE(std::to_string(type) + " " + ModelTypeTable[type].Description);
        const models::ModelLevel* level = models::FindModelLevelOfType(type);
        ASSERT_NE(level, nullptr) << "no model level registers the row";
        EXPECT_EQ(level->letter, 'M');
        EXPECT_EQ(type == level->nType ? kModelNmos : kModelPmos, ml_KeywordRow(type));
        EXPECT_EQ(BaseMosType(type), ml_KeywordRow(type));
        ASSERT_NE(level->levels[0], 0);
        EXPECT_EQ(MosLevelToType(ml_KeywordRow(type), level->levels[0]), type);
        const ModelParamInfo& levelParam = ModelTypeTable[type].Params[0];
        ASSERT_STREQ(levelParam.Name, "LEVEL");
        if (!IsUnsetValue(levelParam.Default.number)) {
            EXPECT_EQ(MosLevelToType(ml_KeywordRow(type), static_cast<int>(levelParam.Default.number)), type);
            EXPECT_EQ(CheckModelParamValue(nullptr, 0, 0, type, &levelParam.Default.number, "", false), kOk);
        }
    }
    EXPECT_EQ(rows, 12);
}

// The look-ups take the first level that claims a number.
TEST(ModelLevels, NoTwoLevelsClaimOneNumberOrRow) {
    std::set<std::pair<char, int>> numbers;
    std::set<int> rows;
    for (const models::ModelLevel* level : models::ModelLevels()) {
        SCOPED_TRACE(level->name);
        for (int n : level->levels) {
            if (n == 0) break;
            EXPECT_TRUE(numbers.insert({level->letter, n}).second) << n;
        }
        for (int n : level->ownLevels) {
            if (n == 0) break;
            EXPECT_TRUE(numbers.insert({level->letter, n}).second) << n;
        }
        EXPECT_TRUE(rows.insert(level->nType).second);
        EXPECT_TRUE(rows.insert(level->pType).second);
    }
}

struct ml_DeckModel {
    std::string file;
    std::string statement;
    int type;   // the card's keyword row
    int level;  // its LEVEL
};

// The MOSFET .MODEL statements with a LEVEL of the decks and libraries
// under a folder, continuation lines joined.
void ml_CollectDeckModels(const std::filesystem::path& folder, std::vector<ml_DeckModel>& found) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::string> statements;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '+' && !statements.empty()) {
                statements.back() += " " + line.substr(1);
            } else {
                statements.push_back(line);
            }
        }
        for (const std::string& statement : statements) {
            std::istringstream words(statement);
            std::string dot, name, keyword;
            words >> dot >> name >> keyword;
            for (char& c : dot) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (dot != ".MODEL") continue;
            if (const size_t paren = keyword.find('('); paren != std::string::npos) keyword.resize(paren);
            const int type = FindModelTypeByName(keyword.c_str());
            if (type != kModelNmos && type != kModelPmos) continue;
            std::string upper = statement;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (size_t at = upper.find("LEVEL"); at != std::string::npos; at = upper.find("LEVEL", at + 5)) {
                const bool wordStart =
                    at == 0 || !(std::isalnum(static_cast<unsigned char>(upper[at - 1])) || upper[at - 1] == '_');
                size_t p = at + 5;
                while (p < upper.size() && (upper[p] == ' ' || upper[p] == '=')) ++p;
                if (!wordStart || p >= upper.size() || !std::isdigit(static_cast<unsigned char>(upper[p]))) continue;
                found.push_back({entry.path().string(), statement, type, std::atoi(upper.c_str() + p)});
                break;
            }
        }
    }
}

// A level that a shipped deck, a library or a SPICE3 test deck uses and no
// registration claims would make its cards fall back to the level 1-3 rows
// and read their parameters as unknown.
TEST(ModelLevels, EveryLevelTheShippedDecksUseChoosesARow) {
    std::vector<ml_DeckModel> models;
    for (const char* folder : {"data", "tests/spice3", "bench/decks"})
        ml_CollectDeckModels(std::filesystem::path(TW_SOURCE_DIR) / folder, models);
    std::set<int> levels;
    for (const ml_DeckModel& m : models) {
        SCOPED_TRACE(m.file + ": " + m.statement);
        levels.insert(m.level);
        const int chosen = LevelTypeFromText(m.statement.c_str(), m.type);
        EXPECT_EQ(chosen, MosLevelToType(m.type, m.level));
        ASSERT_NE(MosLevelToType(m.type, m.level), kModelNone);
        EXPECT_EQ(BaseMosType(chosen), m.type);
        const double value = m.level;
        EXPECT_EQ(CheckModelParamValue(nullptr, 0, 0, chosen, &value, "", false), kOk);
    }
    // The decks are there to be read: both names of BSIM3 among the levels.
    EXPECT_TRUE(levels.count(8) && levels.count(49) && levels.count(1)) << models.size();
}

}  // namespace
