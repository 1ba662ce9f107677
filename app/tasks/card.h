// Where the device's folders are on this machine. The tasks speak of the
// device's own paths ("/mnt/sd/game/x.ini"): on the device they are used as
// they are; on a PC a root folder may stand for the device's whole file
// system (KESTROM_ROOT) and a folder of its own for each card (--sd,
// --nand, a mounted card's root). A path on a card, or a part of the device,
// that was not given cannot be checked from the PC.
#pragma once
#include <cstddef>
#include <cstdint>

// The device's two cards.
constexpr const char* CARD_SD = "/mnt/sd";
constexpr const char* CARD_NAND = "/mnt/nand";

// Sets where the device's folders are: `root` stands for the device's whole
// file system, `sd` and `nand` for the root of one card each (null or ""
// for not given; a card's own folder wins over the root's). Without any of
// them the device's own paths are used. A card given without a root leaves
// the rest of the device unseen, and the other card too unless it is given.
// Returns 1; or 0 when a given folder does not exist or is not a folder,
// with a one-line message naming it in `message`, and nothing changes.
int32_t card_configure(const char* root, const char* sd, const char* nand, char* message,
                       size_t size);

// The device path a value of an INI file names (game folder, "/", value),
// with ".", ".." and repeated slashes resolved the way the device resolves
// them (its cards hold no links). A new string.
char* card_valueDevicePath(const char* value);
// The device path's place on this machine, as a new string; null when it
// lies on a card or a part of the device that was not given. The device
// path must be absolute and resolved (no "." or ".." components).
char* card_onPc(const char* devicePath);
// card_onPc of an INI value's device path.
char* card_valueOnPc(const char* value);
