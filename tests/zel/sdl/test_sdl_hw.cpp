// SDL and hardware start-up: the SDL subsystems asked for by the settings,
// and the mmuhack commands, recorded through the hardware module's seam so
// that no real command ever runs; and how the tree includes SDL's headers.
#include <SDL.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/zel_platform.h"
#include "support/scratch_dir.h"
#include "zel.h"

namespace {

std::vector<std::string> commands;
std::vector<std::string> probed;
int32_t probeAnswer = 0;

void recordCommand(const char* command) { commands.push_back(command); }

int32_t fakeProbe(const char* path) {
    probed.push_back(path);
    return probeAnswer;
}

// Runs each case in a fresh working directory, with or without the module
// file, and puts the previous directory back afterwards.
class Hardware : public ScratchDirTest {
protected:
    Hardware() : ScratchDirTest("zel_hw") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        commands.clear();
        probed.clear();
    }
    void TearDown() override {
        z_hw_setPlatform(nullptr, nullptr);
        remove("mmuhack.ko");
        remove("ran");
        EXPECT_EQ(chdir(home), 0);
        ScratchDirTest::TearDown();
    }
    void placeModuleFile() {
        FILE* f = fopen("mmuhack.ko", "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }

    char home[4096];
};

// SDL 1.2's pkg-config flags name the folder of its headers (.../SDL), not
// the one above it, so <SDL/SDL.h> builds only where that parent folder is
// searched anyway (/usr/include on a PC, not a cross sysroot). Every C++
// file of the tree names them as the flags do: <SDL.h>, <SDL_mixer.h>.
TEST(SdlHeaders, EveryFileIncludesThemAsThePkgConfigFlagsName) {
    std::vector<std::string> found;
    for (const char* folder : {"zel", "app", "tasks", "cli", "tests", "bench", "tools", "fuzz"}) {
        const std::filesystem::path root = std::filesystem::path(SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            int32_t number = 0;
            for (std::string line; std::getline(in, line);) {
                number++;
                if (line.rfind("#include <SDL/", 0) == 0)
                    found.push_back(entry.path().string() + ":" + std::to_string(number));
            }
        }
    }
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

}  // namespace

// The joystick starts always; the window and sound add video and audio.
constexpr uint32_t kJoystick = SDL_INIT_JOYSTICK;

TEST(Sdl, InitFlagsFollowWindowAndSound) {
    const struct {
        const char* window;
        const char* sound;
        uint32_t flags;
    } cases[] = {
        {"no", "no", kJoystick},
        {"yes", "no", kJoystick | SDL_INIT_VIDEO},
        {"no", "yes", kJoystick | SDL_INIT_AUDIO},
        {"yes", "yes", kJoystick | SDL_INIT_VIDEO | SDL_INIT_AUDIO},
    };
    for (const auto& c : cases) {
        zel_defaults();
        zel_set("window", c.window);
        zel_set("sound", c.sound);
        EXPECT_EQ(z_sdl_initFlags(), c.flags) << c.window << " " << c.sound;
    }
}

TEST(Sdl, StartsTheAskedSubsystemsAndQuitsThemAll) {
    zel_defaults();
    zel_set("window", "yes");
    z__sdl_set();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), kJoystick | SDL_INIT_VIDEO);
    z__sdl_free();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST_F(Hardware, ModuleCommandsFollowTheFileAndTheDeviceNode) {
    const std::vector<std::string> reload = {"/sbin/rmmod mmuhack", "/sbin/insmod mmuhack.ko"};
    const std::vector<std::string> unload = {"/sbin/rmmod mmuhack"};
    const std::vector<std::string> none;
    const struct {
        const char* name;
        bool moduleFile;
        int32_t nodeOpens;
        std::vector<std::string> atStart;
        std::vector<std::string> atStop;
    } cases[] = {
        {"no module file", false, 1, none, none},
        {"node does not open", true, 0, reload, none},
        {"module loaded", true, 1, reload, unload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove("mmuhack.ko");
        if (c.moduleFile) placeModuleFile();
        z_hw_setPlatform(recordCommand, fakeProbe);
        probeAnswer = c.nodeOpens;
        commands.clear();
        probed.clear();
        z__hw_set();
        EXPECT_EQ(commands, c.atStart);
        EXPECT_EQ(probed, c.moduleFile ? std::vector<std::string>{"/dev/mmuhack"} : none);
        commands.clear();
        z__hw_free();
        EXPECT_EQ(commands, c.atStop);
    }
}

// On a PC the platform's own runner and probe do nothing: a node that exists
// still reads as not opened and a command leaves no trace. The probe is
// checked first so that a device build stops before any real command.
TEST_F(Hardware, HostPlatformRunsNothingAndOpensNothing) {
    ASSERT_EQ(z__platform_probe("/dev/null"), 0);
    z__platform_run("touch ran");
    EXPECT_EQ(access("ran", F_OK), -1);

    placeModuleFile();
    z__hw_set();
    z_hw_setPlatform(recordCommand, fakeProbe);
    z__hw_free();
    EXPECT_TRUE(commands.empty());
}
