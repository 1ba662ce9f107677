// What the platform changes in the process for its run, put back for the
// hand-off: environment variables that were absent, set, or changed again
// by someone else since; a signal's handling, default or a handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/zel_platform.h"

namespace {

// The variable's value, or "(absent)".
std::string valueOf(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "(absent)";
}

TEST(Restore, EachVariableIsAsTheProgramWasStartedWith) {
    const struct {
        const char* name;
        const char* before;  // null: absent
        const char* laterChange;  // what another part of the program sets, or null
        std::string during;
    } cases[] = {
        {"ZEL_TEST_ABSENT", nullptr, nullptr, "platform's"},
        {"ZEL_TEST_GIVEN", "given", nullptr, "given"},
        {"ZEL_TEST_EMPTY", "", nullptr, ""},
        {"ZEL_TEST_CHANGED", "given", "changed later", "changed later"},
        {"ZEL_TEST_ADDED", nullptr, "changed later", "changed later"},
    };
    for (const auto& c : cases) {
        if (c.before)
            setenv(c.name, c.before, 1);
        else
            unsetenv(c.name);
        z__platform_setDefaultEnvironment(c.name, "platform's");
        z__platform_setDefaultEnvironment(c.name, "a second default");
        if (c.laterChange) setenv(c.name, c.laterChange, 1);
        EXPECT_EQ(valueOf(c.name), c.during) << c.name;
    }
    z__platform_restoreStart();
    for (const auto& c : cases) {
        EXPECT_EQ(valueOf(c.name), c.before ? c.before : "(absent)") << c.name;
        unsetenv(c.name);
    }
    z__platform_restoreStart();  // nothing is left to put back
    EXPECT_EQ(valueOf("ZEL_TEST_GIVEN"), "(absent)");
}

int32_t hangUps = 0;
void countHangUp(int) { hangUps++; }

TEST(Restore, AnIgnoredSignalGetsItsHandlingBack) {
    struct sigaction handler {};
    handler.sa_handler = countHangUp;
    sigemptyset(&handler.sa_mask);
    const struct {
        const char* what;
        const struct sigaction* before;  // null: the default
    } cases[] = {{"the default", nullptr}, {"a handler", &handler}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGHUP, c.before ? c.before : &standard, nullptr);
        hangUps = 0;
        z__platform_ignoreSignal(SIGHUP);
        z__platform_ignoreSignal(SIGHUP);
        raise(SIGHUP);  // would end this test with the default handling
        EXPECT_EQ(hangUps, 0);
        z__platform_restoreStart();
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, c.before ? countHangUp : SIG_DFL);
    }
    raise(SIGHUP);
    EXPECT_EQ(hangUps, 1) << "the handler is back, not the ignoring";
    signal(SIGHUP, SIG_DFL);
}

}  // namespace
