// A path found in other letters than the card holds: each missing name
// looked up among its folder's names, at the end, in the middle and right
// after the root; a name in no letters, an empty name and an entry that is
// no folder give none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "identity.h"
#include "support/scratch_dir.h"

namespace {

class SpelledTest : public ScratchDirTest {
protected:
    SpelledTest() : ScratchDirTest("identity") {}
};

TEST_F(SpelledTest, EachNameIsFoundInTheFoldersOwnLetters) {
    std::filesystem::create_directories(dir + "/Game/Emu");
    std::ofstream(dir + "/Game/Emu/Run.gpe") << "x";
    const std::string upper = "/TMP" + dir.substr(4);
    struct Case {
        std::string asked;
        std::string found;  // empty: none
    };
    const Case cases[] = {
        {dir + "/Game/Emu/Run.gpe", dir + "/Game/Emu/Run.gpe"},
        {dir + "/game/emu/RUN.GPE", dir + "/Game/Emu/Run.gpe"},
        {dir + "/GAME/Emu/run.gpe", dir + "/Game/Emu/Run.gpe"},
        {dir + "/Game//emu/run.gpe", dir + "/Game//Emu/Run.gpe"},
        {upper + "/game/emu/run.gpe", dir + "/Game/Emu/Run.gpe"},
        {"/" + upper + "/Game", dir + "/Game"},
        {dir + "/game/emu/walk.gpe", ""},
        {dir + "/nothing/emu/run.gpe", ""},
        {dir + "/game/emu/", ""},
        {dir + "/game/emu/run.gpe/x", ""},
    };
    Identities identities = identity_make();
    for (const Case& c : cases) {
        char* spelled = identity_spelledInAnyCase(&identities, c.asked.c_str());
        EXPECT_EQ(spelled != nullptr ? std::string(spelled) : std::string(), c.found) << c.asked;
        free(spelled);
    }
    identity_free(&identities);
}

}  // namespace
