// Sound on SDL_mixer: the audio device, registries of effects and music,
// the master volume and the volume buttons.
#pragma once
#include <cstdint>

struct Mix_Chunk;
struct _Mix_Music;
using Music = _Mix_Music;

extern int32_t z__volume;
extern int32_t z__volumeAdjust;

void z__sound_set();
void z__sound_free();
void z_sound_adjustVolume();
Mix_Chunk* z__sfx_load(const void* data, int32_t size);
void z_sfx_play(Mix_Chunk* sfx);
void z_sfx_volume(int32_t volume);
void z_sfx_free(Mix_Chunk* sfx);
Music* z_music_load(const char* path);
void z_music_play(Music* music);
void z_music_stop();
void z_music_free(Music* music);
