// The silent audio back end: the state a player would have and the record of every call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/audio_engine.h"

namespace {

// Drives the shared audio engine as a game would and checks two things: the answers of its state
// queries, and the record returned by get_calls(). ops() turns each recorded call into text such
// as play_background_music(sound/0.mp3,1.000000), the six decimals coming from std::to_string, so
// a whole sequence compares as strings. Both tests use the same engine instance, so each starts
// with end() and then clear_calls(), in that order, to begin with no playback and an empty record.
std::vector<std::string> ops(const engine::audio_engine& a) {
    std::vector<std::string> out;
    for (const engine::audio_call& c : a.get_calls()) {
        out.push_back(std::string(c.op) + "(" + std::string(c.path) + "," + std::to_string(c.value) + ")");
    }
    return out;
}

TEST(engine_audio, background_music_keeps_state_and_records_calls) {
    auto& a = engine::audio_engine::get_instance();
    a.end();
    a.clear_calls();
    a.preload_background_music("Documents/0a/bc");
    EXPECT_TRUE(a.will_play_background_music());
    EXPECT_FALSE(a.is_background_music_playing());
    a.play_background_music("sound/0.mp3", true);
    EXPECT_TRUE(a.is_background_music_playing());
    EXPECT_FALSE(a.will_play_background_music());
    EXPECT_STREQ(a.get_background_music_path(), "sound/0.mp3");
    a.pause_background_music();
    EXPECT_FALSE(a.is_background_music_playing());
    a.resume_background_music();
    EXPECT_TRUE(a.is_background_music_playing());
    a.set_background_music_volume(0.25f);
    EXPECT_FLOAT_EQ(a.get_background_music_volume(), 0.25f);
    // With false the track stays loaded, so the rewind that follows starts it playing again. With
    // true it is released and the same rewind has no effect.
    a.stop_background_music(false);
    EXPECT_FALSE(a.is_background_music_playing());
    a.rewind_background_music();
    EXPECT_TRUE(a.is_background_music_playing()) << "the track stayed loaded";
    a.stop_background_music(true);
    a.rewind_background_music();
    EXPECT_FALSE(a.is_background_music_playing()) << "released: nothing to rewind";
    // State queries add no entry, while the last rewind is recorded although it changed nothing.
    // Booleans are stored as numbers: stopping with true gives 1.000000, with false 0.000000.
    EXPECT_EQ(ops(a), (std::vector<std::string>{
                          "preload_background_music(Documents/0a/bc,0.000000)",
                          "play_background_music(sound/0.mp3,1.000000)",
                          "pause_background_music(,0.000000)",
                          "resume_background_music(,0.000000)",
                          "set_background_music_volume(,0.250000)",
                          "stop_background_music(,0.000000)",
                          "rewind_background_music(,0.000000)",
                          "stop_background_music(,1.000000)",
                          "rewind_background_music(,0.000000)",
                      }));
}

TEST(engine_audio, effects_get_fresh_ids_and_pause_stop_by_id_or_all) {
    auto& a = engine::audio_engine::get_instance();
    a.end();
    a.clear_calls();
    unsigned first = a.play_effect("sound/hit.ogg", false);
    unsigned second = a.play_effect("sound/loop.ogg", true);
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    // Zero is the answer for an effect that did not start, which is why real ids must differ from
    // it.
    EXPECT_EQ(a.play_effect("", false), 0u);
    EXPECT_EQ(a.active_effect_count(), 2u);
    a.pause_effect(first);
    EXPECT_TRUE(a.is_effect_paused(first));
    EXPECT_FALSE(a.is_effect_paused(second));
    a.pause_all_effects();
    EXPECT_TRUE(a.is_effect_paused(second));
    a.resume_all_effects();
    EXPECT_FALSE(a.is_effect_paused(first));
    a.stop_effect(first);
    // An id that is not playing is ignored: two effects were active and only the first one's stop
    // counts.
    a.stop_effect(12345);
    EXPECT_EQ(a.active_effect_count(), 1u);
    EXPECT_GT(a.play_effect("sound/hit.ogg", false), second) << "ids are never used again";
    a.set_effects_volume(0.5f);
    EXPECT_FLOAT_EQ(a.get_effects_volume(), 0.5f);
    a.stop_all_effects();
    EXPECT_EQ(a.active_effect_count(), 0u);
    a.preload_effect("Documents/12/34");
    a.unload_effect("Documents/12/34");
    auto calls = ops(a);
    // The refused empty path and the stop of an unknown id are recorded too, so
    // pause_effect(first) sits at index 3, after three plays.
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[1], "play_effect(sound/loop.ogg,1.000000)");
    EXPECT_EQ(calls[3], "pause_effect(," + std::to_string(double(first)) + ")");
    EXPECT_EQ(calls[12], "unload_effect(Documents/12/34,0.000000)");
}

}  // namespace
