// Sound: the device switch, effects from embedded run-length data, music
// from files, the master volume and its buttons, and the volume overlay the
// screen draws after a change. Runs on SDL's dummy audio and video drivers.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/devices_rig.h"
#include "zel.h"

namespace {

using rig::FakeClock;
using rig::pushJoy;

// The clock stands still between the test's own steps.
void setMilis(uint32_t ms) { FakeClock::micros = ms * 1000u; }

// A short 16-bit mono WAV file, built in memory.
std::vector<uint8_t> makeWav(int32_t samples) {
    // The header takes 44 bytes and each sample 2, so 2000 samples give 4044 bytes. The size is
    // even, as encode() needs.
    std::vector<uint8_t> wav(44 + samples * 2);
    // WAV fields are little-endian; writing them byte by byte gives the same file whatever the
    // host's byte order.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) wav[at + i] = (v >> (8 * i)) & 0xFF;
    };
    auto put16 = [&](size_t at, uint16_t v) {
        wav[at] = v & 0xFF;
        wav[at + 1] = v >> 8;
    };
    memcpy(&wav[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the sample data.
    put32(4, 36 + samples * 2);
    memcpy(&wav[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 22050);
    // Bytes per second: 22050 samples of 2 bytes each.
    put32(28, 44100);
    put16(32, 2);
    put16(34, 16);
    memcpy(&wav[36], "data", 4);
    put32(40, samples * 2);
    // A square wave: 20 samples at -8192 (0xE000), then 20 at 8192, a period of 40 samples or
    // about 551 Hz.
    for (int32_t i = 0; i < samples; ++i) put16(44 + i * 2, (i / 20) % 2 ? 0x2000 : 0xE000);
    return wav;
}

struct Encoded {
    void* data;
    int32_t bytes;
};

// The encoder counts in 16-bit units, so the size is halved going in and doubled coming out; an
// odd last byte would be dropped. The caller releases the data with free().
Encoded encode(const std::vector<uint8_t>& bytes) {
    int32_t units = 0;
    void* data = z_mem_encodeRLE(bytes.data(), static_cast<int32_t>(bytes.size() / 2), 2, &units);
    return {data, units * 2};
}

void paint() { std::fill(z_pixels, z_pixels + z_width * z_height, Pixel{0x1234}); }

constexpr uint8_t VOL_UP = 16;
constexpr uint8_t VOL_DOWN = 17;

class SoundTest : public ::testing::Test {
protected:
    // The framework up to sound, on a 320x240 screen with its own buffer.
    void start(int32_t sound) {
        rig::defaultSettings();
        zelSet.fakeScreen = 1;
        zelSet.sound = sound;
        // The clock is installed before the start and has no step of its own. It reads 100000 ms,
        // far from the start-up value of -1000, so no overlay shows until a test asks for one.
        FakeClock::install(100000u * 1000u, 0);
        ASSERT_EQ(z_app_start("sound"), 1);
    }
    void TearDown() override {
        // The framework stops while the fake clock is still in place, and only then does the real
        // time source return.
        z_app_stop();
        z_time_setSource(nullptr);
    }
    // One frame's input: the poll, then the volume buttons.
    void frame() {
        setMilis(FakeClock::micros / 1000 + 33);
        z_fps_start();
    }
};

TEST_F(SoundTest, StartsAtVolumeEightWithoutOverlay) {
    start(1);
    ASSERT_EQ(zelSet.sound, 1) << "the dummy audio driver should open";
    EXPECT_EQ(z__volume, 8);
    EXPECT_EQ(z__volumeAdjust, -1000);
    paint();
    z_screen_show();
    EXPECT_EQ(z_pixels[181 * 320 + 0], 0x1234) << "no overlay before the first change";
}

TEST_F(SoundTest, HoldingUpClampsAt128AndRefreshesTheTimestampEveryFrame) {
    start(1);
    pushJoy(VOL_UP, true);
    for (int32_t f = 1; f <= 130; ++f) {
        frame();
        // The volume climbs by one a frame from 8: frame 119 gives 127, frame 120 reaches 128, and
        // the last ten frames stay there. One press event is enough, since the button counts as
        // held until its release.
        EXPECT_EQ(z__volume, f < 120 ? 8 + f : 128) << "frame " << f;
        // The time stamp moves on even when the volume is already at its limit, so the overlay
        // stays up while the button is held.
        EXPECT_EQ(static_cast<uint32_t>(z__volumeAdjust), FakeClock::micros / 1000)
            << "frame " << f;
    }
}

TEST_F(SoundTest, UpAndDownTogetherLowerTheVolume) {
    start(1);
    pushJoy(VOL_UP, true);
    pushJoy(VOL_DOWN, true);
    frame();
    frame();
    // Down wins over up: two frames take 8 to 6, where buttons that cancelled out would leave 8.
    // Once down is released, the held up button raises it to 7.
    EXPECT_EQ(z__volume, 6);
    pushJoy(VOL_DOWN, false);
    frame();
    EXPECT_EQ(z__volume, 7);
}

TEST_F(SoundTest, MusicVolumeFollowsTheScale) {
    char dir[] = "/tmp/zel_sound_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/tune.wav";
    std::vector<uint8_t> wav = makeWav(2000);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(wav.data(), 1, wav.size(), file);
    fclose(file);

    start(1);
    zelSet.musicScale = 50;
    Music* music = z_music_load(path.c_str());
    ASSERT_NE(music, nullptr);
    pushJoy(VOL_UP, true);
    frame();
    EXPECT_EQ(z__volume, 9);
    // An argument of -1 only queries the mixer. Half of 9 is 4.5, which is rounded down to 4.
    EXPECT_EQ(Mix_VolumeMusic(-1), 4);
    z_music_play(music);
    z_music_stop();
    z_music_free(music);
    // The file goes first because rmdir removes only an empty folder.
    remove(path.c_str());
    rmdir(dir);
}

TEST_F(SoundTest, MissingMusicFilePrintsTheErrorLineAndGivesNull) {
    start(1);
    // Text still buffered from the start-up would otherwise end up in the captured output and
    // break the check on how it begins.
    fflush(stdout);
    testing::internal::CaptureStdout();
    Music* music = z_music_load("/nonexistent/tune.ogg");
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(out.rfind("zel Error: ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(SoundTest, EffectVolumeFollowsScaleAndLaterChanges) {
    start(1);
    zelSet.sfxScale = 50;
    z__volume = 20;
    Encoded wav = encode(makeWav(500));
    Mix_Chunk* kept = z__sfx_load(wav.data, wav.bytes);
    Mix_Chunk* freed = z__sfx_load(wav.data, wav.bytes);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(kept->volume, 10);
    z_sfx_play(kept);
    // One of two chunks made from the same data is freed before the volume moves, so the later
    // changes must still reach the one that remains.
    z_sfx_free(freed);
    pushJoy(VOL_UP, true);
    frame();
    frame();
    EXPECT_EQ(z__volume, 22);
    // The volume is now 22, and half of it is 11; a chunk loaded earlier follows the change
    // without being loaded again.
    EXPECT_EQ(kept->volume, 11);
    free(wav.data);
}

TEST_F(SoundTest, DataTheMixerCannotLoadGivesNull) {
    start(1);
    std::vector<uint8_t> junk(64, 0x5A);
    Encoded data = encode(junk);
    EXPECT_EQ(z__sfx_load(data.data, data.bytes), nullptr);
    free(data.data);
}

// The overlay: black box 0..133 x 181..197 with the outline at rows 180 and
// 197 and column 133, and the bar at rows 186..192 from x 0 to the volume.
void expectOverlay(int32_t volume) {
    // The scan goes two rows beyond the box above and below and six columns to its right, so
    // drawing outside the box fails too.
    for (int32_t y = 178; y < 200; ++y) {
        for (int32_t x = 0; x < 140; ++x) {
            Pixel want = 0x1234;
            bool outline =
                ((y == 180 || y == 197) && x <= 133) || (x == 133 && y >= 181 && y <= 197);
            // The outline is tested first because row 197 and column 133 also satisfy the box
            // condition below.
            if (outline)
                want = 0xFCED;
            else if (x <= 133 && y >= 181 && y <= 197)
                want = (y >= 186 && y <= 192 && x <= volume) ? 0xFAA0 : 0;
            ASSERT_EQ(z_pixels[y * 320 + x], want)
                << "x " << x << " y " << y << " volume " << volume;
        }
    }
}

TEST_F(SoundTest, OverlayPixelForPixelWithinHalfASecond) {
    start(1);
    for (int32_t volume : {0, 128}) {
        z__volume = volume;
        z__volumeAdjust = 200000;
        setMilis(200500);
        paint();
        z_screen_show();
        expectOverlay(volume);
        setMilis(200501);
        // The overlay is drawn into z_pixels itself and would stay there, so the background is
        // painted again before checking that it is gone.
        paint();
        z_screen_show();
        EXPECT_EQ(z_pixels[181 * 320], 0x1234) << "gone at 501 ms";
    }
}

TEST_F(SoundTest, SoundOffDoesNothing) {
    start(0);
    Encoded wav = encode(makeWav(100));
    EXPECT_EQ(z__sfx_load(wav.data, wav.bytes), nullptr);
    EXPECT_EQ(z_music_load("/nonexistent.ogg"), nullptr);
    z_sfx_volume(50);
    z_music_stop();
    int32_t before = z__volume;
    pushJoy(VOL_UP, true);
    frame();
    EXPECT_EQ(z__volume, before);
    // The change is stamped as happening now, so only the sound setting can keep the overlay away.
    z__volumeAdjust = static_cast<int32_t>(FakeClock::micros / 1000);
    paint();
    z_screen_show();
    EXPECT_EQ(z_pixels[181 * 320], 0x1234) << "no overlay with sound off";
    free(wav.data);
}

TEST_F(SoundTest, NoAudioDeviceSwitchesSoundOff) {
    const char* old = getenv("SDL_AUDIODRIVER");
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    start(1);
    // The start itself succeeds without a device, as start() asserts, and clears the setting, so
    // later calls behave as with sound off.
    EXPECT_EQ(zelSet.sound, 0);
    EXPECT_EQ(z_music_load("/nonexistent.ogg"), nullptr);
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

}  // namespace
