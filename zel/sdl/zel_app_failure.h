// The cause of a failed start, under the start hooks that report it and the
// start-up runner (zel_app_run) that reads it, so that no module calls up
// into the runner that starts it.
#pragma once

// Called by a start hook whose module cannot start, after it released what
// it had taken: the cause, one line without a prefix (kept, at most 255
// bytes). z_app_start then counts the step as failed.
void z_app_failStart(const char* cause);

// The cause of the last z_app_start that failed, or null when the last one
// succeeded (or none ran yet).
const char* z_app_getFailure();

// Forgets the cause: z_app_start calls it as it begins.
void z__app_clearFailure();
