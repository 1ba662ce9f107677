// The Wiz timer block's mapping, given paths that cannot be mapped (never
// /dev/mem here).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/wiz/zel_wiz_timer.h"
#include "support/descriptors.h"
#include "zel_app_settings.h"

namespace {

TEST(WizTimer, APathThatDoesNotMapLeavesNothingOpenAndSaysWhy) {
    char regular[] = "/tmp/zel_timer_XXXXXX";
    const int made = mkstemp(regular);
    ASSERT_GE(made, 0);
    ASSERT_EQ(write(made, "sixteen bytes...", 16), 16);
    close(made);
    const std::string missing = "/nonexistent/zel/mem";
    const struct {
        const char* what;
        std::string path;
        std::string why;  // what the log line says failed
    } cases[] = {
        {"missing path", missing, "cannot open " + missing + " (" + strerror(ENOENT) + ")"},
        // a regular file would map past its end and fault at the first write
        {"regular file", regular,
         "no memory device at " + std::string(regular) + " (" + strerror(ENODEV) + ")"},
        {"character device that does not map", "/dev/null",
         std::string("cannot map the timer block of /dev/null (") + strerror(ENODEV) + ")"},
    };
    zel_defaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int freeBefore = lowestFreeDescriptor();
        testing::internal::CaptureStdout();
        const TimerMap map = z__wiz_mapTimer(c.path.c_str());
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "zel: no hardware timer: " + c.why + "; the monotonic clock stands in for it\n");
        EXPECT_EQ(map.fd, -1);
        EXPECT_EQ(map.regs, nullptr);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
    }
    zelSet.quiet = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(z__wiz_mapTimer(missing.c_str()).regs, nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the line is a progress line";
    unlink(regular);
}

}  // namespace
