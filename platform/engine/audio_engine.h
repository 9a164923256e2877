// engine::audio_engine: background music (one track) and sound effects. This back end is silent: it
// keeps the state a player would have (what plays, paused or not, volumes, effect ids) and records
// every call with its arguments, so that tests see what the program asked. Effect ids start at 1 and
// count up; a stopped effect's id is not used again. Volumes are kept as given.
// GL thread only (the thread that drives the scripts).
#pragma once

#include "core/memory_allocator.h"

namespace engine {

struct audio_call {
    clib::string op;    // the operation's name, e.g. "play_background_music"
    clib::string path;  // its path argument, or empty
    double value = 0;   // its number argument (loop and release flags as 0 or 1, ids, volumes), or 0
};

class audio_engine {
public:
    static audio_engine& get_instance();

    void preload_background_music(const char* path);
    void play_background_music(const char* path, bool loop);
    void stop_background_music(bool release_data);
    void pause_background_music();
    void resume_background_music();
    void rewind_background_music();
    // True when a track is loaded (preloaded, or played and since stopped) and not playing: it is about
    // to play.
    bool will_play_background_music() const;
    bool is_background_music_playing() const;
    float get_background_music_volume() const { return music_volume_; }
    void set_background_music_volume(float volume);

    float get_effects_volume() const { return effects_volume_; }
    void set_effects_volume(float volume);
    // The new effect's id; 0 for a null or empty path.
    unsigned play_effect(const char* path, bool loop);
    void pause_effect(unsigned id);
    void pause_all_effects();
    void resume_effect(unsigned id);
    void resume_all_effects();
    void stop_effect(unsigned id);
    void stop_all_effects();
    void preload_effect(const char* path);
    void unload_effect(const char* path);

    // Stops everything and forgets the loaded sounds (the volumes stay).
    void end();

    // The record of calls, oldest first; clear_calls empties it.
    const clib::vector<audio_call>& get_calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    // Effects currently playing or paused, and whether one is paused.
    unsigned active_effect_count() const { return unsigned(effects_.size()); }
    bool is_effect_paused(unsigned id) const;
    const char* get_background_music_path() const { return music_path_.c_str(); }

private:
    void record(const char* op, const char* path, double value);

    clib::vector<audio_call> calls_;
    clib::string music_path_;
    bool music_loaded_ = false;
    bool music_playing_ = false;
    bool music_paused_ = false;
    float music_volume_ = 1;
    float effects_volume_ = 1;
    unsigned next_effect_id_ = 1;
    // Playing effects by id, with their paused flag.
    clib::map<unsigned, bool> effects_;
};

}  // namespace engine
