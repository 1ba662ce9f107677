// Making a real run's changes durable: the sync of the card's file system
// before "Done!", so that a card pulled out then holds them. Owns the sync
// call, which tests replace.
#pragma once
#include <cstdint>

#include "report.h"

// Syncs the file system holding the open folder (the sync call, or every
// file system where the kernel has no syncfs): 0, or the errno.
int32_t sync_folder(int fd);
// Syncs the card's file system holding the game folder; an error line when
// that fails.
void sync_card(const Report* report, const char* gameFolder);

// The call that syncs a file system, given a descriptor of a folder on it
// (syncfs); tests replace it, null restores it.
using SyncCall = int (*)(int fd);
void sync_setCall(SyncCall sync);
