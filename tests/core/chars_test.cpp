/*
 * Runs the text helpers on small inputs, mostly as tables of an input and its expected result. One
 * bit mask per byte underlies much of it: the first test pins the masks down, and the tokenizer,
 * the run copier and the class checks are then given such masks to say where they stop. Many
 * helpers edit the caller's buffer and return a pointer into the text, so both are compared. The
 * tokenizer also keeps its position between calls, which makes the order of its calls matter. The
 * last two tests cover the netlist's blank skipper and the test for a plain C locale.
 */
#include "core/chars.h"

#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A row names bits that must be set and bits that must be clear, and says nothing about the
// others. The clear ones mark the easy confusions: 'e' may stand inside a number but not start
// one, 8 is a digit but not octal, and '_' counts as alphabetic but not as alphanumeric.
TEST(CharsTest, ClassTableRows) {
    struct Case {
        int byte;
        uint32_t has;
        // For byte 200 this holds the full mask, so such a byte must belong to no class at all.
        uint32_t lacks;
    };
    const Case cases[] = {
        {'a', CC_NAME | CC_IDENT | CC_ALPHA | CC_NAME_DOT | CC_ALNUM | CC_HEX | CC_LOWER | CC_PRINT,
         CC_UPPER | CC_DIGIT},
        {'e', CC_NUMBER, CC_NUM_START},
        {'Z', CC_UPPER | CC_ALPHA, CC_HEX | CC_LOWER},
        {'7', CC_DIGIT | CC_OCTAL | CC_NUMBER | CC_NUM_START | CC_HEX, CC_ALPHA},
        {'8', CC_DIGIT, CC_OCTAL},
        {'_', CC_NAME | CC_IDENT | CC_ALPHA, CC_ALNUM},
        {'%', CC_NAME | CC_DELIM_SPACE, CC_DELIM | CC_IDENT},
        {'.', CC_NAME_DOT | CC_DOT | CC_NUMBER | CC_NUM_START, CC_NAME},
        {' ', CC_SPACE | CC_BLANK | CC_SEPARATOR | CC_WORD_END | CC_DELIM_SPACE | CC_EXPR_DELIM | CC_PRINT, CC_DELIM},
        {'\t', CC_SPACE | CC_WORD_END, CC_BLANK | CC_PRINT},
        {0, CC_NUL | CC_DELIM | CC_DELIM_SPACE | CC_EXPR_DELIM | CC_WORD_END, CC_SPACE},
        {1, CC_EXPR_DELIM, CC_PRINT},
        {'(', CC_OPEN_PAREN | CC_WORD_END | CC_DELIM | CC_SEPARATOR, CC_CLOSE_PAREN},
        {'=', CC_EQUALS | CC_COMPARE | CC_DELIM | CC_SEPARATOR, CC_OPERATOR},
        {'{', CC_OPEN_BRACE | CC_SEPARATOR, CC_DELIM},
        {'}', CC_CLOSE_BRACE | CC_SEPARATOR, CC_OPEN_BRACE},
        {'|', CC_OPERATOR | CC_SEPARATOR | CC_EXPR_DELIM, CC_NAME},
        {'X', CC_STATE, CC_LOWER},
        {'\'', CC_EXPR_DELIM, CC_NAME},
        {',', CC_COMMA | CC_DELIM, CC_NAME},
        {126, CC_PRINT | CC_OPERATOR, 0},
        {127, 0, CC_PRINT},
        {200, 0, 0xffffffffu},
    };
    for (const Case& c : cases) {
        // The cast to unsigned char keeps bytes above 127 from turning into negative values on the
        // way to the lookup.
        uint32_t flags = CharClassOf(static_cast<unsigned char>(c.byte));
        EXPECT_EQ(flags & c.has, c.has) << c.byte;
        EXPECT_EQ(flags & c.lacks, 0u) << c.byte;
    }
    EXPECT_EQ(CharClassOf(0) & (1u << 9), 0u);
    EXPECT_EQ(UpperChar('q'), 'Q');
    EXPECT_EQ(UpperChar('['), '[');
    EXPECT_EQ(LowerChar('Q'), 'q');
    // Bytes outside ASCII are left as they are, so text in UTF-8 or another encoding is not
    // damaged by a change of case.
    EXPECT_EQ(LowerChar(static_cast<char>(0xC4)), static_cast<char>(0xC4));
}

// The result works like a comparison, with 0 for a match. Case is ignored and the pattern only has
// to fit the beginning of the text, so "AB" matches "ABCD". A '?' takes one character but may be
// left over at the end, as in "ABC?" against "ABC". In "A?C" it uses up the C of "AC", and the
// match fails. Whatever follows a '*' is not compared.
TEST(CharsTest, WildcardMatchTable) {
    struct Case {
        const char* pattern;
        const char* text;
        int result;
    };
    const Case cases[] = {
        {"AB?", "abc", 0},   {"AB", "ABCD", 0}, {"ABC?", "ABC", 0}, {"AB*X", "ABYZ", 0}, {"ABD", "ABC", 1},
        {"", "anything", 0}, {"A?C", "AC", 1},  {"ABC", "AB", 1},   {"?*?", "", 0},      {"x", "", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.result) << c.pattern << " " << c.text;
}

TEST(CharsTest, NaturalCompareTable) {
    // Only the sign of the comparison is fixed, so the tests reduce it to -1, 0 or 1 and do not
    // depend on its size.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    struct Case {
        std::string a;
        std::string b;
        int result;
    };
    // Runs of digits compare by value, so R2 comes before R10 and R007 equals R7. Letters compare
    // without regard to case, digits come before letters, and an empty string sorts after "A".
    const std::vector<Case> cases = {
        {"R2", "R10", -1},
        {"r10", "R10", 0},
        {"A", "1", 1},
        {"", "A", 1},
        {"", "", 0},
        {"R007", "R7", 0},
        {"C1a", "C1B", -1},
        {"X99999999999999999999", "X100000000000000000000", -1},         // beyond any integer type
        {"X2147483648", "X", 1},                                         // a missing number counts as 2147483647
        {std::string(300, 'a') + "b", std::string(300, 'a') + "c", -1},  // runs longer than any buffer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(NaturalCompare(c.a.c_str(), c.b.c_str())), c.result) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; a sort that uses this function depends on
        // that.
        EXPECT_EQ(sign(NaturalCompare(c.b.c_str(), c.a.c_str())), -c.result) << c.b << " vs " << c.a;
    }
}

// The first call passes the text and later calls pass null to continue from where the last one
// stopped. Separators are the classes in the mask. With the opening brace in the mask, a braced
// group comes back as one token with its braces, and blanks or parentheses inside it do not split
// it.
TEST(CharsTest, NextTokenGroupsBracesAndContinues) {
    const uint32_t mask = CC_BLANK | CC_OPEN_PAREN | CC_CLOSE_PAREN | CC_OPEN_BRACE;
    char text[] = "  {a b} c";
    EXPECT_STREQ(NextToken(text, mask), "{a b}");
    EXPECT_STREQ(NextToken(nullptr, mask), "c");
    EXPECT_EQ(NextToken(nullptr, mask), nullptr);
    // Asking again after the end must keep giving null and not start over or read further.
    EXPECT_EQ(NextToken(nullptr, mask), nullptr);

    char call[] = "f(x=1) {y (z)}=2";
    std::vector<std::string> tokens;
    // Adding the equals class splits "x=1" into two tokens, while "{y (z)}" still stays whole.
    for (char* t = NextToken(call, mask | CC_EQUALS); t; t = NextToken(nullptr, mask | CC_EQUALS)) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"f", "x", "1", "{y (z)}", "2"}));

    // Neighbouring separators count as one, so ", " and ",," produce no empty tokens, and neither
    // does the blank at the end.
    char list[] = "a, b,,c ";
    tokens.clear();
    for (char* t = NextToken(list, CC_BLANK | CC_COMMA); t; t = NextToken(nullptr, CC_BLANK | CC_COMMA))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));

    // Text made of separators alone gives null on the very first call.
    char blanks[] = "   ";
    EXPECT_EQ(NextToken(blanks, CC_BLANK), nullptr);
}

// TrimSpaces removes blanks only and therefore stops at the tabs that TrimWhitespace also takes
// away. StripQuotes drops a closing quote only if there is an opening one, so "plain" with a quote
// at its end is unchanged, and a single quote gives an empty string.
TEST(CharsTest, TrimmingAndEditing) {
    struct Case {
        const char* text;
        char* (*op)(char*);
        const char* result;
    };
    const Case cases[] = {
        {" \tab \t ", TrimSpaces, "\tab \t"},    {" \tab \t ", TrimWhitespace, "ab"},
        {"\r\nab", TrimLeadingWhitespace, "ab"}, {"", TrimWhitespace, ""},
        {"a   b  c", CollapseSpaces, "a b c"},   {"a \tb\n", RemoveWhitespace, "ab"},
        {"\"quoted\"", StripQuotes, "quoted"},   {"\"open", StripQuotes, "open"},
        {"plain\"", StripQuotes, "plain\""},     {"\"", StripQuotes, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // The table holds string literals, which must not be written, so each row is copied into a
        // local buffer first.
        std::strcpy(buffer, c.text);
        // The returned pointer is compared and not the buffer, because a helper that removes
        // leading text is free to return a later position.
        EXPECT_STREQ(c.op(buffer), c.result) << c.text;
    }
    // The shared empty string lives in read-only memory; it must not be written.
    EXPECT_EQ(CollapseSpaces(SharedEmptyString()), SharedEmptyString());

    // Each call works on what the one before it left in the buffer. The extra room is needed
    // because appending and padding make the text longer.
    char text[32] = "a.b.c";
    EXPECT_STREQ(ReplaceChar(text, '.', '/'), "a/b/c");
    EXPECT_STREQ(RemoveChar(text, '/'), "abc");
    EXPECT_STREQ(AppendChar(text, 'd'), "abcd");
    EXPECT_STREQ(PadWithSpaces(text, 6), "abcd  ");
    // A width below the current length cuts the text: "abcd  " at width 2 becomes "ab".
    EXPECT_STREQ(PadWithSpaces(text, 2), "ab");

    char pair[] = "key=value=x";
    // The split is made at the first match only, so the second equals sign remains in the rest.
    // When the character is absent the result is null.
    char* rest = SplitAtChar(pair, '=');
    EXPECT_STREQ(pair, "key");
    EXPECT_STREQ(rest, "value=x");
    EXPECT_EQ(SplitAtChar(pair, ':'), nullptr);
}

// Searches return a position in the original text or null, and an empty search text is found at
// the start. The copying helpers take the size of the destination and always leave room for the
// terminator, except that a size of 0 writes nothing.
TEST(CharsTest, SearchingAndCopying) {
    const char* text = "Hello World";
    EXPECT_EQ(FindTextNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(FindTextNoCase(text, "worlds"), nullptr);
    EXPECT_EQ(FindTextNoCase(text, ""), text);
    EXPECT_EQ(FindCharNoCase(text, 'W'), text + 6);
    EXPECT_EQ(FindCharNoCase(text, 'z'), nullptr);

    // An empty text passes the class check because no character breaks it, whereas IsAllDigits
    // further down requires at least one digit.
    EXPECT_TRUE(HasOnlyCharClass("", CC_DIGIT));
    EXPECT_TRUE(HasOnlyCharClass("ab_1", CC_IDENT));
    EXPECT_FALSE(HasOnlyCharClass("ab-1", CC_IDENT));
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    // Only the digits at the very end are left out, so "R1A" keeps its full length of 3 and "123"
    // shrinks to 0.
    EXPECT_EQ(LengthWithoutTrailingDigits("R12"), 1u);
    EXPECT_EQ(LengthWithoutTrailingDigits("123"), 0u);
    EXPECT_EQ(LengthWithoutTrailingDigits("R1A"), 3u);

    char out[8];
    EXPECT_STREQ(CopyUntilChar(out, "abc=def", '=', sizeof out), "abc");
    // The buffer holds 8 bytes, so 7 characters and the terminator are stored when the stop
    // character is never reached.
    EXPECT_STREQ(CopyUntilChar(out, "abcdefghijk", '=', sizeof out), "abcdefg");
    EXPECT_STREQ(CopyFirstWord(out, "first second", sizeof out), "first");
    EXPECT_STREQ(CopyUpper(out, "ab\"c", sizeof out), "AB\"C");
    EXPECT_STREQ(CopyUpper(out, nullptr, sizeof out), "");
    // A larger buffer is needed here, because the 8 characters and their terminator would not fit
    // into the 8 bytes of the other one.
    char wide[32];
    // Letters between quotes keep their case, unlike in CopyUpper above, which also raises the
    // text after a quote.
    EXPECT_STREQ(CopyUpperOutsideQuotes(wide, "a\"bc\"d\"e", sizeof wide), "A\"bc\"D\"e");

    const char* run = "abc12+x";
    EXPECT_EQ(CopyCharClassRun(out, run, CC_ALPHA, sizeof out), run + 3);
    EXPECT_STREQ(out, "abc");
    // A size of 3 leaves room for two characters. The result points to the first character not
    // copied, not to the end of the run, so a caller can continue from there.
    EXPECT_EQ(CopyCharClassRun(out, run, CC_ALNUM, 3), run + 2);
    EXPECT_STREQ(out, "ab");
    std::strcpy(out, "keep");
    EXPECT_EQ(CopyCharClassRun(out, run, CC_ALNUM, 0), run);
    EXPECT_STREQ(out, "keep");
    // Byte 0 carries CC_DELIM; a scan must still stop at the end.
    EXPECT_EQ(*SkipCharClass(",,", CC_DELIM), 0);

    // The skipper moves the pointer variable it is given, so the change shows in cursor without an
    // assignment.
    const char* cursor = " \t x";
    SkipWhitespace(cursor);
    EXPECT_STREQ(cursor, "x");

    const char* nested = "(a(b)c)d";
    // Inner pairs are counted, and the result is the position just after the matching parenthesis.
    // If there is none, the result is the end of the text and not null, so it can be read without
    // a check.
    EXPECT_STREQ(FindClosingParen(nested), "d");
    EXPECT_STREQ(FindClosingParen("(a(b"), "");
    EXPECT_STREQ(FindClosingBrace("{x{y}}z"), "z");
}

// Items are compared as a whole between separators. "a" and "b" both occur inside "ab" but are
// still added, while the second "ab" and the second "a" are not.
TEST(CharsTest, AppendUniqueListItemAddsWholeItemsOnce) {
    std::string list;
    AppendUniqueListItem(list, "ab", ';');
    AppendUniqueListItem(list, "a", ';');
    AppendUniqueListItem(list, "ab", ';');
    AppendUniqueListItem(list, "b", ';');
    AppendUniqueListItem(list, "a", ';');
    EXPECT_EQ(list, "ab;a;b");
}

// The netlist's one blank skipper: the rest of the text after it, by mode.
TEST(CharsTest, SpiceBlankSkipperTable) {
    const struct {
        const char* text;
        // In SPICE mode a line break is passed only if a '+' line follows, possibly after empty or
        // comment lines, or if nothing but comments remains. Otherwise the result is the line
        // break itself: "\n  R2" comes back whole, so the blanks before R2 are given back too and
        // the end of the statement stays visible.
        bool spice;
        const char* rest;
    } cases[] = {
        {" \t x", false, "x"},
        {" \n\r\n x", false, "x"},                // white space includes line ends
        {"; comment\nx", false, "; comment\nx"},  // comments only in SPICE mode
        {" \t\v\f x", true, "x"},
        {"  ; note\n+ x", true, "x"},  // comment, then continuation
        {"; note", true, ""},
        {";$TWE tag", true, ";$TWE tag"},  // the marker is no comment
        {";$twe tag", true, ";$twe tag"},
        {"\n+x", true, "x"},
        {"\r\n \t+ x", true, "x"},
        {"\n\n+x", true, "x"},           // empty lines before the "+"
        {"\n* comment\n+x", true, "x"},  // comment lines between
        {"\n* last comment", true, ""},
        {"\nR2 1 2", true, "\nR2 1 2"},  // a new statement stops it
        {"\n  R2", true, "\n  R2"},
        {"", true, ""},
        {"x", true, "x"},
    };
    for (const auto& c : cases) {
        // The mode is added to the trace, so a failure shows which of the two behaviours the row
        // was testing.
        SCOPED_TRACE(std::string(c.text) + (c.spice ? " (spice)" : ""));
        EXPECT_STREQ(SkipSpiceBlanks(c.text, c.spice), c.rest);
    }
}

// A locale is left unloaded only where every category the environment sets
// is the C locale, plain or in UTF-8, and no LANGUAGE list can change the
// system's message texts; LC_ALL, where set, decides alone.
TEST(CharsTest, EnvironmentLocaleIsCTable) {
    struct Case {
        // Entries have the form NAME=value, as in a process environment. An empty value counts as
        // not set, so with "LC_ALL=" the decision falls to LANG, and an entry without an equals
        // sign is ignored.
        std::vector<const char*> environment;
        bool plainC;
    } cases[] = {
        {{}, true},
        {{"HOME=/root", "PATH=/bin"}, true},
        {{"LANG=C.UTF-8"}, true},
        {{"LANG=C.utf8", "LC_CTYPE=POSIX", "LC_TIME=C"}, true},
        {{"LANG=C.UTF8", "LC_MESSAGES=C.utf-8", "LC_COLLATE="}, true},
        {{"LANG=en_US.UTF-8"}, false},
        {{"LANG=C.UTF-8", "LC_TIME=de_DE.UTF-8"}, false},
        {{"LANG=C.UTF-8", "LC_PAPER=en_GB.UTF-8"}, false},
        {{"LANG=C.UTF-8", "LANGUAGE=de"}, false},
        {{"LANG=C.UTF-8", "LANGUAGE="}, true},
        {{"LANG=C.ISO-8859-1"}, false},
        {{"LANG=C.UTF-8@euro"}, false},
        {{"LANG=c"}, false},
        {{"LANG=tr_TR.UTF-8", "LC_ALL=C.UTF-8"}, true},
        {{"LC_ALL=tr_TR.UTF-8", "LANG=C"}, false},
        {{"LC_ALL=", "LANG=fr_FR.UTF-8"}, false},
        // Numbers stay in the C locale whatever it says; a variable of no category is no locale.
        {{"LANG=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8", "LC_TERMINAL=iTerm2"}, true},
        {{"LANG"}, true},
    };
    for (const Case& c : cases) {
        // The row is constant, so it is copied before the terminator is added.
        std::vector<const char*> environment = c.environment;
        std::string shown;
        for (const char* entry : environment) shown += std::string(entry) + " ";
        SCOPED_TRACE(shown);
        // The function is given no count; the null pointer at the end is what stops it. It is
        // added after the trace text is built, since a null entry cannot be turned into a string.
        environment.push_back(nullptr);
        EXPECT_EQ(EnvironmentLocaleIsC(environment.data()), c.plainC);
    }
    // No environment at all is treated like an empty one.
    EXPECT_TRUE(EnvironmentLocaleIsC(nullptr));
}
