// Where the device's folders are on this machine. The tasks speak of the
// device's own paths ("/mnt/sd/game/x.ini"): on the device they are used as
// they are; on a PC a root folder may stand for the device's whole file
// system (KESTROM_ROOT) and a folder of its own for each card (--sd,
// --nand, a mounted card's root). A path on a card, or a part of the device,
// that was not given cannot be checked from the PC. This header holds the
// device's paths and the names of the options that place them: every
// message and table takes them from here.
#pragma once
#include <cstddef>
#include <cstdint>

// The device's two cards, and the SD card's game folder, where every
// launcher INI file lives.
constexpr const char* CARD_SD = "/mnt/sd";
constexpr const char* CARD_NAND = "/mnt/nand";
constexpr const char* CARD_GAME = "/mnt/sd/game";
// The game folder's name in the SD card's root.
constexpr const char* CARD_GAME_NAME = "game";
// The undo journals' folder, at the SD card's root beside the game folder
// (so neither the firmware menu nor the tasks read it).
constexpr const char* CARD_UNDO = "/mnt/sd/kestrom-undo";

// The command-line options that name each card's folder on a PC, and the
// environment variable that names the device's whole file system.
constexpr const char* CARD_OPTION_SD = "--sd";
constexpr const char* CARD_OPTION_NAND = "--nand";
constexpr const char* CARD_ROOT_VARIABLE = "KESTROM_ROOT";

// Sets where the device's folders are: `root` stands for the device's whole
// file system, `sd` and `nand` for the root of one card each (null for not
// given; a card's own folder wins over the root's). Without any of them the
// device's own paths are used. A card given without a root leaves the rest
// of the device unseen, and the other card too unless it is given. Returns
// 1; or 0 when a given folder is empty, does not exist or is not a folder,
// or the SD card's folder holds no game folder, with a message naming it
// in `message` (and, for --sd naming the game folder itself, its parent as
// the likely card root), and nothing changes. An empty root counts as not
// given (an unset variable).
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
// The option that gives the device path's place on a PC: --sd or --nand
// for a path on a card, KESTROM_ROOT for the rest of the device.
const char* card_optionFor(const char* devicePath);
// Whether the lines a task reports name files by their paths on this
// machine rather than the device's; off until set (kestrom-cli sets it).
void card_showPcPaths(int32_t on);
// The path a line names for a device path: the device path itself, or,
// with PC paths on and a folder given, its place on this machine as given
// (the folder named by --sd, --nand or KESTROM_ROOT as written, then the
// rest), so that it can be pasted into a shell; the device path where no
// folder was given for it. A new string.
char* card_shownPath(const char* devicePath);
// The path a line names for an entry of the game folder (card_shownPath),
// a new string.
char* card_shownInGame(const char* name);
// 1 when a folder was given for a card or for the device's whole file
// system.
int32_t card_given();
// 1 when no folder was given and the device's game folder is not on this
// machine either: there is no card to work on.
int32_t card_notFound();
// card_onPc of an INI value's device path.
char* card_valueOnPc(const char* value);
// Where a symbolic link whose target is the absolute path `target` leads on
// this machine: a link on the device's tree means the device's path, so
// the target's place on this machine (card_onPc) when something is there;
// otherwise the target itself (a link a PC's user made to a folder of the
// PC). A new string.
char* card_linkOnPc(const char* target);
