// The program's name, version and author: the header of the screen, the
// framework's opening line and the command line's --version all show these.
#pragma once

inline constexpr char KESTROM_NAME[] = "Kestrom";
inline constexpr char KESTROM_VERSION[] = "1.1";
inline constexpr char KESTROM_AUTHOR[] = "Odrin";
