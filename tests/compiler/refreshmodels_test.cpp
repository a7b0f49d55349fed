// Where copied statements go on a circuit's text page and how the statements
// below them keep their lines.
#include "compiler/refreshmodels.h"

#include <gtest/gtest.h>

#include <string>

#include "models/modelstmt.h"

namespace {

TEST(FindEndLine, LastEndLineOfASpiceTextElseAfterTheLastLine) {
    struct Case {
        const char* text;
        bool spice;
        int line;
    } cases[] = {
        {"title\nR1 1 0 1k\n.END\n", true, 2},
        {"title\n.end\n* after\n", true, 1},
        {"t\n  .End  \n.SUBCKT A 1\n.ENDS\n.END\n", true, 4},     // the last one counts
        {"t\n.ENDS\n.ENDX\n.END_SOMETHING\n.ending\n", true, 5},  // none of these is .END
        {"t\r\n.END\r\n", true, 1},
        {"t\n.END;done\n", true, 1},
        {"t\nR1 1 0 1\n", true, 2},
        {"t\nR1 1 0 1", true, 2},
        {"", true, 0},
        {"t\n.END\n", false, 2},  // a schematic's page: after its last line
    };
    for (const Case& c : cases) EXPECT_EQ(compiler::FindEndLine(c.text, c.spice), c.line) << c.text;
}

TEST(ShiftStatementLines, MovesOnlyTheCircuitsStatementsBelowTheChange) {
    CircuitModels* models = CreateCircuitModels(nullptr);
    ASSERT_NE(models, nullptr);
    struct Row {
        const char* text;
        StatementSource source;
        const char* file;
        intptr_t after;
    } rows[] = {
        {".MODEL DA D", {kSourceTextLine, 1, 3, 0}, "", 3},              // above the change
        {".MODEL DB D", {kSourceTextLine, 1, 5, 0}, "", 8},              // at it
        {".MODEL DC D", {kSourceTextLine, 1, 9, 0}, "/c/amp.cir", 12},   // a copy filed in the circuit's file
        {".MODEL DE D", {kSourceTextLine, 1, 9, 1}, "", 9},              // another page
        {".MODEL DF D", {kSourceTextLine, 1, 9, 0}, "/lib/NOM.LIB", 9},  // a library's line
        {".MODEL DH D", {kSourceTextLine, 0, 9, 0}, "", 9},              // the global include file
    };
    for (const Row& r : rows) ASSERT_EQ(ParseModelStatement(models, r.text, r.source, 0, r.file), 0) << r.text;
    compiler::ShiftStatementLines(models, "/c/amp.cir", 0, 5, 3);
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i)
        EXPECT_EQ(models->ModelStatements.At(i)->SourceRef, rows[i].after) << rows[i].text;
    compiler::ShiftStatementLines(models, "/c/amp.cir", 0, 0, -3);
    EXPECT_EQ(models->ModelStatements.At(0)->SourceRef, 0);
    EXPECT_EQ(models->ModelStatements.At(1)->SourceRef, 5);
    DestroyCircuitModels(models);
}

}  // namespace
