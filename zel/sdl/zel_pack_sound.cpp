// Sound on SDL_mixer: opens the audio device when the sound setting is on,
// keeps the registries of loaded effects and music (so volume changes reach
// all of them and shut-down frees them), the master volume, and the volume
// buttons read once per frame (bound as the platform names them). With
// sound off every call does nothing.
#include "zel_pack_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

#include "zel_app_settings.h"
#include "zel_pack_input.h"
#include "zel_pack_list.h"
#include "zel_pack_mem.h"
#include "zel_pack_time.h"
#include "zel_platform.h"
#include "zel_target.h"

int32_t z__volume = 8;
int32_t z__volumeAdjust = -1000;

namespace {

constexpr int32_t kMaxVolume = 128;

List* z__sfxList = nullptr;
List* z__musicList = nullptr;
Input* z__volUp = nullptr;
Input* z__volDown = nullptr;
int32_t deviceOpen = 0;

// The derived volumes are computed in single precision and truncated.
int32_t scaledVolume(int32_t scale) {
    return static_cast<int32_t>((static_cast<float>(scale) / 100.0f) *
                                static_cast<float>(z__volume));
}

int32_t musicVolume() { return scaledVolume(zelSet.musicScale); }
int32_t sfxVolume() { return scaledVolume(zelSet.sfxScale); }

void removeFromList(List* list, void* content) {
    while (z_list_iterate(list)) {
        if (list->current->content == content) {
            z_list_removeCurrent(list);
            z_list_reset(list);
            return;
        }
    }
}

void freeRegistries() {
    while (z_list_iterate(z__sfxList))
        Mix_FreeChunk(static_cast<Mix_Chunk*>(z__sfxList->current->content));
    while (z_list_iterate(z__musicList)) {
        auto* music = static_cast<Mix_Music*>(z__musicList->current->content);
        if (music != nullptr) Mix_FreeMusic(music);
    }
    z_list_free(z__sfxList);
    z_list_free(z__musicList);
    z__sfxList = nullptr;
    z__musicList = nullptr;
}

}  // namespace

void z__sound_set() {
    if (!zelSet.sound) return;
    z__sfxList = z_list_set();
    z__musicList = z_list_set();
    z__volume = 8;
    z__volumeAdjust = -1000;
    deviceOpen = Mix_OpenAudio(44100, 0x8010, 2, 512) == 0;
    if (!deviceOpen) zelSet.sound = 0;
    const VolumeBindings& volume = z__target_volumeBindings;
    z__volUp = z_input_set(volume.up);
    z__volDown = z_input_set(volume.down);
}

// Also releases what set-up made when the device failed to open and the
// sound setting was switched off, so nothing is left behind.
void z__sound_free() {
    if (z__sfxList == nullptr) return;
    if (deviceOpen) {
        Mix_HaltMusic();
        freeRegistries();
        Mix_CloseAudio();
        deviceOpen = 0;
    } else {
        freeRegistries();
    }
    z_input_free(z__volUp);
    z_input_free(z__volDown);
    z__volUp = nullptr;
    z__volDown = nullptr;
}

void z_sound_adjustVolume() {
    if (!zelSet.sound) return;
    int32_t change = 0;
    if (z_input_get(z__volDown)) {
        change = -1;
    } else if (z_input_get(z__volUp)) {
        change = 1;
    } else {
        return;
    }
    z__volume += change;
    if (z__volume < 0) z__volume = 0;
    if (z__volume > kMaxVolume) z__volume = kMaxVolume;
    if (z__musicList->items > 0) Mix_VolumeMusic(musicVolume());
    z_sfx_volume(sfxVolume());
    z__volumeAdjust = static_cast<int32_t>(z_time_getMilis());
}

Mix_Chunk* z__sfx_load(const void* data, int32_t size) {
    if (!zelSet.sound) return nullptr;
    int32_t units = 0;
    void* wav = z_mem_decodeRLE(data, size / 2, 2, &units);
    SDL_RWops* stream = SDL_RWFromMem(wav, units * 2);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 0);
    SDL_FreeRW(stream);
    free(wav);
    if (chunk == nullptr) return nullptr;
    chunk->volume = static_cast<Uint8>(sfxVolume());
    z_list_addLast(z__sfxList, chunk);
    return chunk;
}

void z_sfx_play(Mix_Chunk* sfx) {
    if (!zelSet.sound) return;
    Mix_PlayChannelTimed(-1, sfx, 0, -1);
}

void z_sfx_volume(int32_t volume) {
    if (!zelSet.sound) return;
    while (z_list_iterate(z__sfxList)) {
        static_cast<Mix_Chunk*>(z__sfxList->current->content)->volume = static_cast<Uint8>(volume);
    }
}

void z_sfx_free(Mix_Chunk* sfx) {
    if (!zelSet.sound) return;
    removeFromList(z__sfxList, sfx);
    Mix_FreeChunk(sfx);
}

Music* z_music_load(const char* path) {
    if (!zelSet.sound) return nullptr;
    Mix_Music* music = Mix_LoadMUS(path);
    if (music == nullptr) {
        fputs("zel Error: ", stdout);
        fputs(SDL_GetError(), stdout);
        fputs("\n", stdout);
    }
    Mix_VolumeMusic(musicVolume());
    z_list_addLast(z__musicList, music);
    return music;
}

void z_music_play(Music* music) {
    if (!zelSet.sound) return;
    Mix_PlayMusic(music, -1);
}

void z_music_stop() {
    if (!zelSet.sound) return;
    Mix_HaltMusic();
}

void z_music_free(Music* music) {
    if (!zelSet.sound) return;
    removeFromList(z__musicList, music);
    if (music != nullptr) Mix_FreeMusic(music);
}
