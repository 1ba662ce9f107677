// Sound on SDL_mixer: the audio device, registries of effects and music,
// the master volume and the volume buttons. With sound off every call does
// nothing.
#pragma once
#include <cstdint>

struct Mix_Chunk;
struct _Mix_Music;
// SDL_mixer's music handle.
using Music = _Mix_Music;

// The master volume on SDL_mixer's scale, 0..128; 8 at start-up.
extern int32_t z__volume;
// Clock time in milliseconds of the last volume change; -1000 at start-up.
extern int32_t z__volumeAdjust;

// Start hook: with sound on, opens the audio device (switching sound off
// when it fails), the registries and the two volume controls.
void z__sound_set();
// Stop hook: frees every effect and music, the controls, and closes the device.
void z__sound_free();
// Reads the volume buttons once per frame: down wins, one step per frame.
void z_sound_adjustVolume();
// Decodes an embedded run-length WAV of size bytes and registers it as an
// effect; null when sound is off or the mixer cannot load it.
Mix_Chunk* z__sfx_load(const void* data, int32_t size);
// Plays the effect once on a free channel.
void z_sfx_play(Mix_Chunk* sfx);
// Sets every registered effect's own volume to the low 8 bits of volume.
void z_sfx_volume(int32_t volume);
// Unregisters and frees the effect.
void z_sfx_free(Mix_Chunk* sfx);
// Loads and registers music from a file; null with sound off, or when the
// file fails to load (after a "zel Error:" line on standard output).
Music* z_music_load(const char* path);
// Plays the music, repeating until stopped.
void z_music_play(Music* music);
// Stops the music.
void z_music_stop();
// Unregisters and frees the music.
void z_music_free(Music* music);
