// Fuzz target for the configuration file reader: any file named by the
// conf setting is read to its end, and the sound settings it may change stay
// within what the file may set (sound on or off, scales 0 to 100).
#include "fuzz_support.h"
#include "zel_app_settings.h"
#include "zel_pack_conf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel_defaults();
    zelSet.quiet = 1;
    zel_set("conf", fuzz::scratchFile(data, size));
    z__conf_set();
    FUZZ_CHECK(zelSet.sound == 0 || zelSet.sound == 1);
    FUZZ_CHECK(zelSet.musicScale >= 0 && zelSet.musicScale <= 100);
    FUZZ_CHECK(zelSet.sfxScale >= 0 && zelSet.sfxScale <= 100);
    return 0;
}
