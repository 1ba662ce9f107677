// Where the device's folders are on this machine. On the device every path
// is used as it is; on a PC the folders are found under a root prefix
// (KESTROM_ROOT). Tasks speak of device paths ("/mnt/sd/game/x.ini") and
// take them onto the card through this module for every file operation.
#pragma once

// The root prefix: KESTROM_ROOT made canonical (links resolved, no trailing
// slash), read on first use; "" on the device and for "/".
const char* card_root();
// Replaces the prefix (tests); the text is made canonical like the variable.
void card_setRoot(const char* prefix);

// A device path taken under the prefix, as a new string.
char* card_path(const char* devicePath);
// The file a value of an INI file names (game folder, "/", value), under
// the prefix, as a new string.
char* card_valuePath(const char* value);
