// The cause of a failed start: one line, empty while no step failed.
#include "zel_app_failure.h"

#include <cstdio>

namespace {

char failure[256] = "";

}  // namespace

// An empty cause still counts as a failure.
void z_app_failStart(const char* cause) {
    snprintf(failure, sizeof failure, "%s", cause[0] != '\0' ? cause : "(no cause given)");
}

const char* z_app_getFailure() { return failure[0] != '\0' ? failure : nullptr; }

void z__app_clearFailure() { failure[0] = '\0'; }
