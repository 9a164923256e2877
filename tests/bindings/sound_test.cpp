// test-labels: unit
// The sound module driven from Lua over a temporary root, with the silent audio back end's record of
// calls: which path each name reaches the audio engine under, and the plain forwards.
#include "bindings/sound.h"

#include <string>
#include <vector>

#include "platform/engine/audio_engine.h"
#include "tests/bindings/service_script.h"
#include "tests/support/file_root.h"

namespace {

// Lays out one sound for each place a name can be found: packaged only, packaged and downloaded,
// downloaded only, and inside a database. The tests compare the recorded engine calls, so the
// one-byte contents are never played.
class sound_test : public test_support::file_root, protected test_support::script_host {
protected:
    void SetUp() override {
        // Must come first, since the assets, copies and database below are written under the root
        // it sets up.
        file_root::SetUp();
        open({&luaopen_sound});
        put_asset("s/asset.mp3", {'a'});
        put_asset("s/both.mp3", {'a'});
        put_copy("s/both.mp3", {'c'});
        put_copy("s/copy.mp3", {'c'});
        register_db("sound.bigp", {{"s/packed.mp3", {'p'}}});
        // The audio engine is one instance for the whole process. It is ended and its record
        // emptied, so that a test sees only its own calls.
        audio().end();
        audio().clear_calls();
    }
    void TearDown() override {
        // The script host is closed before the engine is ended and the root torn down.
        close();
        audio().end();
        file_root::TearDown();
    }
    static engine::audio_engine& audio() { return engine::audio_engine::get_instance(); }
    // The calls recorded since the last look, as "op(path)", then forgotten.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const engine::audio_call& c : audio().get_calls())
            out.push_back(std::string(c.op.c_str()) + "(" + c.path.c_str() + ")");
        // Forgetting the calls here lets each check in a test compare just the step before it.
        audio().clear_calls();
        return out;
    }
};

TEST_F(sound_test, names_resolve_by_rule) {
    struct row {
        const char* name;   // Lua expression of the name
        const char* copy;   // name whose writable copy is expected, or null
        const char* plain;  // what rules A/B hand over when there is no copy; null: no call
        bool music;         // play_bg_music calls the engine
    };
    // Where both copy and plain are null, as for nil, no path is expected at all.
    const row rows[] = {
        {"'s/asset.mp3'", nullptr, "s/asset.mp3", true},  // packaged only: its own name
        {"'s/both.mp3'", "s/both.mp3", nullptr, true},    // downloaded copy wins over the asset
        {"'s/copy.mp3'", "s/copy.mp3", nullptr, true},
        {"'s/packed.mp3'", nullptr, "s/packed.mp3", true},  // a database entry: its name
        {"'s/none.mp3'", nullptr, "s/none.mp3", false},     // nowhere: the effect still gets the name
        {"nil", nullptr, nullptr, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string n = r.name;
        ASSERT_EQ(run("sound.play_bg_music(" + n + ", true) sound.stop_bg_music()"), "");
        // The expected path is the writable copy if there is one, else the plain name:
        // 's/both.mp3' gives copy_path("s/both.mp3"), while 's/asset.mp3' stays as it is.
        std::string path = r.copy ? copy_path(r.copy) : (r.plain ? r.plain : "");
        std::vector<std::string> want;
        // Music is started only for a name that can be found, but the stop is forwarded
        // regardless. For 's/none.mp3' the list is therefore just "stop_background_music()".
        if (r.music) want.push_back("play_background_music(" + path + ")");
        want.push_back("stop_background_music()");
        EXPECT_EQ(calls(), want) << "rule B";

        ASSERT_EQ(run("id = sound.play_effect(" + n + ")"), "");
        // r.name is a plain char pointer, so the text is compared through a std::string; == on two
        // pointers would compare addresses.
        if (r.name == std::string("nil")) {
            EXPECT_TRUE(calls().empty()) << "a nil name does nothing";
            EXPECT_EQ(run("eq(id, 0, 'nil name')"), "");
        } else {
            // Unlike music, an effect is passed on even when no file is found, and the script
            // still gets an id above 0.
            EXPECT_EQ(calls(), std::vector<std::string>{"play_effect(" + path + ")"}) << "rule A";
            EXPECT_EQ(run("assert(id > 0, 'an id')"), "");
        }

        ASSERT_EQ(run("sound.preload_bg_music(" + n + ") sound.preload_effect(" + n +
                      ") sound.unload_effect(" + n + ")"),
                  "");
        // Stays empty for packaged, database, missing and nil names, which means that none of the
        // three calls may reach the engine for them.
        std::vector<std::string> only_copy;
        if (r.copy) {
            only_copy = {"preload_background_music(" + path + ")", "preload_effect(" + path + ")",
                         "unload_effect(" + path + ")"};
        }
        EXPECT_EQ(calls(), only_copy) << "rule C: only a writable copy";
    }
}

TEST_F(sound_test, loop_and_release_flags_and_variants) {
    ASSERT_EQ(run("sound.play_bg_music('s/asset.mp3') sound.play_effect('s/asset.mp3', true)"
                  " sound.stop_bg_music(true)"),
              "");
    // Read directly and not through calls(), which keeps only the operation and path and would
    // drop the flag. This is a reference into the engine's record, so it must not be cleared while
    // in use.
    const auto& c = audio().get_calls();
    // Stops the test here if a call is missing, as the lines below index the three entries in the
    // order the script made them.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].value, 0) << "loop false when omitted";
    EXPECT_EQ(c[1].value, 1);
    EXPECT_EQ(c[2].value, 1) << "release";
    // The flags take a real boolean: the number 1 matches no overload, and the error lists the
    // accepted forms. An effect id is unsigned, so -1 is refused too.
    EXPECT_EQ(run(R"(
        eq(err(sound.stop_bg_music, 1), "Wrong arguments for overloaded function 'stop_bg_music'\n" ..
           "  Possible C/C++ prototypes are:\n    stop_bg_music(bool)\n    stop_bg_music()\n")
        eq(err(sound.play_effect, 's', 1), "Wrong arguments for overloaded function 'play_effect'\n" ..
           "  Possible C/C++ prototypes are:\n    play_effect(char const *,bool)\n    play_effect(char const *)\n")
        eq(err(sound.play_bg_music), "Wrong arguments for overloaded function 'play_bg_music'\n" ..
           "  Possible C/C++ prototypes are:\n    play_bg_music(char const *,bool)\n    play_bg_music(char const *)\n")
        assert(err(sound.pause_effect, -1):find('number must not be negative', 1, true))
    )"),
              "");
}

TEST_F(sound_test, forwards_reach_the_engine) {
    // willplay_bg_music is true only for music that is loaded but not playing: false before any
    // load, false during play, true after the stop. The volume 0.25 is exact in binary, so it
    // compares equal after the round trip.
    EXPECT_EQ(run(R"(
        eq(sound.willplay_bg_music(), false, 'nothing loaded')
        sound.play_bg_music('s/asset.mp3', true)
        eq(sound.is_bg_music_playing(), true) eq(sound.willplay_bg_music(), false, 'playing')
        sound.pause_bg_music() eq(sound.is_bg_music_playing(), false)
        sound.resume_bg_music() eq(sound.is_bg_music_playing(), true)
        sound.stop_bg_music() eq(sound.willplay_bg_music(), true, 'loaded, stopped: about to play')
        sound.rewind_bg_music() eq(sound.is_bg_music_playing(), true)
        sound.set_bg_music_volume(0.25) eq(sound.get_bg_music_volume(), 0.25)
        sound.set_effect_volume(2) eq(sound.get_effect_volume(), 2, 'not clamped')
        a, b = sound.play_effect('s/asset.mp3'), sound.play_effect('s/none.mp3')
        sound.pause_effect(a)
    )"),
              "");
    lua_State* L = engine->get_vm();
    lua_getglobal(L, "a");
    lua_getglobal(L, "b");
    // a was pushed first and so lies below b, at -2. The ids are fetched from Lua because the
    // engine's own state is queried by id.
    unsigned a = unsigned(lua_tonumber(L, -2)), b = unsigned(lua_tonumber(L, -1));
    lua_pop(L, 2);
    EXPECT_TRUE(audio().is_effect_paused(a));
    // Pausing one effect must leave the other running.
    EXPECT_FALSE(audio().is_effect_paused(b));
    EXPECT_EQ(run("sound.resume_effect(a)"), "");
    EXPECT_FALSE(audio().is_effect_paused(a));
    EXPECT_EQ(run("sound.stop_effect(a)"), "");
    // Only b is left; it counts as active although its name matched no file.
    EXPECT_EQ(audio().active_effect_count(), 1u);
    EXPECT_EQ(run("sound.pause_all_effect()"), "");
    // b was never paused by its own id, so this shows that the call for all effects reached it.
    EXPECT_TRUE(audio().is_effect_paused(b));
    EXPECT_EQ(run("sound.resume_all_effect()"), "");
    EXPECT_FALSE(audio().is_effect_paused(b));
    EXPECT_EQ(run("sound.stop_all_effect()"), "");
    EXPECT_EQ(audio().active_effect_count(), 0u);
}

}  // namespace
