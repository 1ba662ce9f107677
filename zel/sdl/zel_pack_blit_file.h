// Sheets from image files through SDL_image (the zel library; the SDL-free
// core makes sheets from compiled-in data only).
#pragma once
#include "zel_pack_blit.h"

// Loads any image SDL_image reads as a sheet of RGB565 pixels; null, with a
// "zel Error:" line on standard error, when the file cannot be loaded.
Sheet* z_blit_makeSheetFromFile(const char* path);
