/*
 * Models a player with three music flags, a map of effects and two volumes, and makes no sound.
 * Operations that change playback go through record() first and update the state after, so a
 * request with a refused path is logged as well; the const queries are not logged. The music flags
 * nest: paused implies playing, and playing implies loaded. Any new operation must keep that
 * nesting, because the queries combine the flags without checking for impossible mixes.
 */
#include "platform/engine/audio_engine.h"

#include "core/singleton.h"

namespace engine {

audio_engine& audio_engine::get_instance() {
    return clib::singleton<audio_engine>::get_instance();
}

void audio_engine::record(const char* op, const char* path, double value) {
    // A null path is stored as an empty string, so the log does not tell a null path from an empty
    // one.
    calls_.push_back({clib::string(op), clib::string(path ? path : ""), value});
}

void audio_engine::preload_background_music(const char* path) {
    record("preload_background_music", path, 0);
    if (!path || !*path) return;
    music_path_ = path;
    music_loaded_ = true;
}

void audio_engine::play_background_music(const char* path, bool loop) {
    record("play_background_music", path, loop);
    if (!path || !*path) return;
    music_path_ = path;
    music_loaded_ = music_playing_ = true;
    music_paused_ = false;
}

// Without release_data the path and the loaded flag stay, so rewind_background_music() can start
// the same track again.
void audio_engine::stop_background_music(bool release_data) {
    record("stop_background_music", nullptr, release_data);
    music_playing_ = music_paused_ = false;
    if (release_data) {
        music_loaded_ = false;
        music_path_.clear();
    }
}

void audio_engine::pause_background_music() {
    record("pause_background_music", nullptr, 0);
    // Pausing while nothing plays changes no flag; otherwise the next track could be marked paused
    // without playing.
    if (music_playing_) music_paused_ = true;
}

void audio_engine::resume_background_music() {
    record("resume_background_music", nullptr, 0);
    music_paused_ = false;
}

void audio_engine::rewind_background_music() {
    record("rewind_background_music", nullptr, 0);
    // A loaded track that was stopped or only preloaded starts playing here, not just one that is
    // already running.
    if (music_loaded_) {
        music_playing_ = true;
        music_paused_ = false;
    }
}

bool audio_engine::will_play_background_music() const {
    // A paused track still has music_playing_ set, so it does not count as about to play.
    return music_loaded_ && !music_playing_;
}

bool audio_engine::is_background_music_playing() const {
    return music_playing_ && !music_paused_;
}

void audio_engine::set_background_music_volume(float volume) {
    record("set_background_music_volume", nullptr, volume);
    music_volume_ = volume;
}

void audio_engine::set_effects_volume(float volume) {
    record("set_effects_volume", nullptr, volume);
    effects_volume_ = volume;
}

unsigned audio_engine::play_effect(const char* path, bool loop) {
    record("play_effect", path, loop);
    if (!path || !*path) return 0;
    // Ids come from a counter that end() does not reset: after ids 1 and 2, stopping 2 makes the
    // next effect 3. The loop flag is only logged, so a non-looping effect also stays in the map
    // until it is stopped.
    unsigned id = next_effect_id_++;
    effects_[id] = false;
    return id;
}

void audio_engine::pause_effect(unsigned id) {
    record("pause_effect", nullptr, id);
    // find() is used because operator[] would add an entry for an unknown id and so raise the
    // active effect count.
    auto it = effects_.find(id);
    if (it != effects_.end()) it->second = true;
}

void audio_engine::pause_all_effects() {
    record("pause_all_effects", nullptr, 0);
    for (auto& e : effects_) e.second = true;
}

void audio_engine::resume_effect(unsigned id) {
    record("resume_effect", nullptr, id);
    auto it = effects_.find(id);
    if (it != effects_.end()) it->second = false;
}

void audio_engine::resume_all_effects() {
    record("resume_all_effects", nullptr, 0);
    for (auto& e : effects_) e.second = false;
}

void audio_engine::stop_effect(unsigned id) {
    record("stop_effect", nullptr, id);
    effects_.erase(id);
}

void audio_engine::stop_all_effects() {
    record("stop_all_effects", nullptr, 0);
    effects_.clear();
}

void audio_engine::preload_effect(const char* path) {
    record("preload_effect", path, 0);
}

void audio_engine::unload_effect(const char* path) {
    record("unload_effect", path, 0);
}

bool audio_engine::is_effect_paused(unsigned id) const {
    auto it = effects_.find(id);
    // An unknown or stopped id gives false, the same answer as for an effect that is playing.
    return it != effects_.end() && it->second;
}

void audio_engine::end() {
    record("end", nullptr, 0);
    effects_.clear();
    music_path_.clear();
    music_loaded_ = music_playing_ = music_paused_ = false;
}

}  // namespace engine
