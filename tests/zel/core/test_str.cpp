// String helpers: pieces, trimming, one-character searches with their
// prefix and suffix cuts, path splitting and the tokenizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zel_pack_str.h"

namespace {

// Takes ownership of a returned string; null stays distinguishable.
struct Owned {
    // Kept apart from the text because take() turns a null pointer into "", so the text alone
    // cannot tell no result from an empty one.
    bool null;
    std::string text;
};
// Copies the string before freeing it, so s must be null or a block that free() accepts, and must
// not be used afterwards. Null passes through, since free(nullptr) does nothing.
Owned take(char* s) {
    Owned out{s == nullptr, s ? s : ""};
    free(s);
    return out;
}

using Cut = char* (*)(const char*, char);

// In "key=value=x" the separators are at indexes 3 and 9: the first-find cuts give [0, 3) and
// everything from 4, the last-find cuts [0, 9) and everything from 10. The separator itself
// belongs to neither side.
TEST(Str, PrefixAndSuffixCuts) {
    struct Case {
        const char* name;
        Cut cut;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"prefixFirst", z_str_getPrefixFirstFind, "key=value=x", "key"},
        {"suffixFirst", z_str_getSuffixFirstFind, "key=value=x", "value=x"},
        {"prefixLast", z_str_getPrefixLastFind, "key=value=x", "key=value"},
        {"suffixLast", z_str_getSuffixLastFind, "key=value=x", "x"},
        {"suffixFirst", z_str_getSuffixFirstFind, "key=", ""},
        {"prefixFirst", z_str_getPrefixFirstFind, "=x", ""},
        {"suffixLast", z_str_getSuffixLastFind, "=", ""},
    };
    for (const Case& c : cases) {
        Owned got = take(c.cut(c.input, '='));
        // Needed beside the text check: for the cases that expect "", a null result would compare
        // equal.
        EXPECT_FALSE(got.null) << c.name << " " << c.input;
        EXPECT_EQ(got.text, c.expected) << c.name << " " << c.input;
    }
    // Without the separator all four cuts return null, which callers can tell from the empty
    // string of a separator at the very start or end.
    for (Cut cut : {z_str_getPrefixFirstFind, z_str_getPrefixLastFind, z_str_getSuffixFirstFind,
                    z_str_getSuffixLastFind}) {
        EXPECT_TRUE(take(cut("key", '=')).null);
        EXPECT_TRUE(take(cut("", '=')).null);
    }
}

TEST(Str, CharacterSearch) {
    struct Case {
        const char* s;
        char ch;
        int first;
        int last;
    };
    // Indexes count bytes, not characters: the two-byte é takes 3 and 4, so its second byte is
    // found at 4. A miss is -1, in the empty string too.
    const Case cases[] = {
        {"x/y/z", '/', 1, 3}, {"x/y/z", 'q', -1, -1},        {"", '/', -1, -1},
        {"/", '/', 0, 0},     {"caf\xc3\xa9", '\xa9', 4, 4},  // bytes above 127 are ordinary
                                                              // characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(z_str_firstIndex(c.s, c.ch), c.first) << c.s;
        EXPECT_EQ(z_str_lastIndex(c.s, c.ch), c.last) << c.s;
    }
}

TEST(Str, PathSplitting) {
    struct Case {
        char* (*split)(const char*);
        const char* path;
        const char* expected;
    };
    // The folder loses its final slash, so "/x.gpe" gives "", while a path without any slash gives
    // "./". The name is cut at the last dot of the file part only: "a.b.gpe" keeps "a.b", and the
    // dot in "dir.d/readme" cuts nothing.
    const Case cases[] = {
        {z_str_extractPath, "/mnt/sd/game/x.gpe", "/mnt/sd/game"},
        {z_str_extractPath, "x.gpe", "./"},
        {z_str_extractPath, "/x.gpe", ""},
        {z_str_extractFile, "/mnt/sd/game/x.gpe", "x.gpe"},
        {z_str_extractFile, "x.gpe", "x.gpe"},
        {z_str_extractFile, "/mnt/sd/", ""},
        {z_str_extractName, "/mnt/sd/game/x.gpe", "x"},
        {z_str_extractName, "/mnt/sd/a.b.gpe", "a.b"},
        {z_str_extractName, "dir.d/readme", "readme"},
        {z_str_extractName, "/mnt/sd/.cfg", ""},
        {z_str_extractName, "plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(take(c.split(c.path)).text, c.expected) << c.path;
}

TEST(Str, SubDupAndTrim) {
    // The second index is exclusive: 1 to 4 takes the characters at 1, 2 and 3, and equal indexes
    // give an empty string.
    EXPECT_EQ(take(z_str_sub("abcdef", 1, 4)).text, "bcd");
    EXPECT_EQ(take(z_str_sub("abcdef", 2, 2)).text, "");
    EXPECT_EQ(take(z_str_sub("abcdef", 0, 6)).text, "abcdef");
    EXPECT_EQ(take(z_str_dup("")).text, "");

    struct Case {
        const char* input;
        const char* expected;
    };
    const Case trims[] = {
        {"  a b\t", "a b"}, {"\t \t  ", ""},
        {"", ""},           {"\r\n\v\fx y\r\n", "x y"},
        {"x", "x"},         {"\xa0x\xa0", "\xa0x\xa0"},  // only ASCII white space is trimmed
    };
    for (const Case& c : trims) EXPECT_EQ(take(z_str_trim(c.input)).text, c.expected) << c.input;
}

TEST(Str, MergeJoinsInOrder) {
    // The first argument is the number of strings that follow and must match them; zero still
    // gives a string that can be freed.
    EXPECT_EQ(take(z_str_merge(0)).text, "");
    EXPECT_EQ(take(z_str_merge(3, "/mnt/sd", "/", "game")).text, "/mnt/sd/game");
    EXPECT_EQ(take(z_str_merge(2, "", "x")).text, "x");
    // More parts than merge keeps the lengths of: those after are measured
    // again, and the result is the same.
    EXPECT_EQ(
        take(z_str_merge(11, "a", "bb", "", "ccc", "d", "ee", "f", "gggg", "h", "", "ij")).text,
        "abbcccdeefgggghij");

    // The block is big enough for the concatenation (a leak or overrun
    // checker sees any mistake here).
    char* block = static_cast<char*>(z_str_malloc2(2, "ab", "cde"));
    // Six bytes are the 2 + 3 letters and the terminating zero, which the block must have room
    // for.
    memcpy(block, "abcde", 6);
    EXPECT_STREQ(block, "abcde");
    free(block);
    free(z_str_malloc2(0));
}

// Runs the tokenizer to its end, copying each token out before asking for the next. What getTok
// still returns after the end goes into last, with "(null)" for a null pointer.
std::vector<std::string> tokens(const char* text, const char* delims, std::string* last) {
    StrTok* tok = z_str_makeTok(text, delims);
    std::vector<std::string> out;
    while (z_str_nextTok(tok)) out.push_back(z_str_getTok(tok));
    *last = z_str_getTok(tok) ? z_str_getTok(tok) : "(null)";
    // Comes after the copy into last, as the tokenizer is gone from here on.
    z_str_freeTok(tok);
    return out;
}

TEST(Str, Tokenizer) {
    using Tokens = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* delims;
        Tokens expected;
        const char* lastTok;
    };
    // Each character of delims separates by itself, and runs of them, leading and trailing ones
    // included, yield no empty tokens. With no delimiters the whole text is one token.
    const Case cases[] = {
        {"pc.x, wiz.X", ", ", {"pc.x", "wiz.X"}, "wiz.X"},
        {",,pc.x, wiz.X ,,", ", ", {"pc.x", "wiz.X"}, "wiz.X"},
        {"", ", ", {}, "(null)"},
        {", ,, ", ", ", {}, "(null)"},
        {"one", ", ", {"one"}, "one"},
        {"a b", "", {"a b"}, "a b"},
    };
    for (const Case& c : cases) {
        std::string last;
        EXPECT_EQ(tokens(c.text, c.delims, &last), c.expected) << c.text;
        EXPECT_EQ(last, c.lastTok) << c.text;
    }
}

TEST(Str, TokenizerKeepsItsOwnCopies) {
    char text[] = "a b";
    StrTok* tok = z_str_makeTok(text, " ");
    // Changes the caller's buffer after the tokenizer is made: the first token must still be "a",
    // not "z".
    text[0] = 'z';
    ASSERT_EQ(z_str_nextTok(tok), 1);
    EXPECT_STREQ(z_str_getTok(tok), "a");
    ASSERT_EQ(z_str_nextTok(tok), 1);
    EXPECT_STREQ(z_str_getTok(tok), "b");
    EXPECT_EQ(z_str_nextTok(tok), 0);
    // Asking again past the end stays at 0 and leaves the last token readable.
    EXPECT_EQ(z_str_nextTok(tok), 0);
    EXPECT_STREQ(z_str_getTok(tok), "b");
    z_str_freeTok(tok);
}

}  // namespace
