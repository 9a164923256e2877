// Loading the protocol description by logical name, at once and through the task worker, and saving
// the registries to a file.
// test-labels: unit threads
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/mem_stream.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/snet/ndes_text.h"
#include "net/snet/nmodule_manager.h"
#include "tests/support/file_root.h"

namespace {

using namespace clib::snet;

const char* const text = R"(
struct pos
    float x
    float y
end
module move 300 310
    function go 300
        struct:pos to
    end
end
)";

// Description files as the written copy, the packaged asset or a database entry of a logical name.
class snet_load : public test_support::file_root {
protected:
    void SetUp() override {
        file_root::SetUp();
        nmodule_manager::get_instance().clear();
        nstruct_manager::get_instance().clear();
    }
    void TearDown() override {
        nmodule_manager::get_instance().clear();
        nstruct_manager::get_instance().clear();
        file_root::TearDown();
    }

    static std::vector<char> description(bool binary, const std::uint8_t* key) {
        nstruct_manager structs;
        nmodule_manager modules(structs);
        EXPECT_TRUE(parse_description_text(text, std::strlen(text), structs, modules));
        clib::somem_stream out;
        EXPECT_TRUE(modules.write_description(out, binary, key != nullptr, key));
        return std::vector<char>(out.get_data(), out.get_data() + out.get_data_size());
    }

    static bool loaded(nmodule_manager& reg, nstruct_manager& structs) {
        nmodule* m = reg.find_module(305);
        return m && m->get_function(300u) && structs.find("pos") && structs.find("pos")->params().size() == 2;
    }
};

// Pumps the shared task manager (yielding, never sleeping) until the condition holds, for at most ten
// seconds.
template <class Pred>
bool eventually(Pred done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
        std::this_thread::yield();
    }
    return true;
}

TEST_F(snet_load, load_by_name_from_every_source_plain_and_scrambled) {
    const std::uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    struct named {
        std::string name;
        bool binary;
    };
    std::vector<named> names;
    // Only the first database is looked up, so every entry goes into one.
    std::vector<std::pair<std::string, std::vector<char>>> entries;
    for (bool binary : {true, false}) {
        for (const std::uint8_t* k : {static_cast<const std::uint8_t*>(nullptr), key}) {
            const std::vector<char> file = description(binary, k);
            const std::string tag = std::to_string(names.size());
            put_copy(("net/copy" + tag + ".snd").c_str(), file);
            put_asset("net/asset" + tag + ".snd", file);
            entries.emplace_back("net/entry" + tag + ".snd", file);
            for (const char* where : {"copy", "asset", "entry"})
                names.push_back({"net/" + (where + tag) + ".snd", binary});
        }
    }
    register_db("descriptions.bigp", entries);
    for (const named& n : names) {
        nstruct_manager structs;
        nmodule_manager reg(structs);
        ASSERT_TRUE(reg.load(n.name.c_str(), n.binary)) << n.name;
        EXPECT_TRUE(loaded(reg, structs)) << n.name;
    }
    nstruct_manager structs;
    nmodule_manager reg(structs);
    EXPECT_FALSE(reg.load("net/missing.snd", true));
    EXPECT_FALSE(reg.load(nullptr, true));
    EXPECT_TRUE(reg.modules().empty());
}

TEST_F(snet_load, save_then_load_gives_the_same_registries) {
    for (bool binary : {true, false}) {
        nstruct_manager structs;
        nmodule_manager reg(structs);
        ASSERT_TRUE(parse_description_text(text, std::strlen(text), structs, reg));
        const std::string path = root_ + (binary ? "saved.bin" : "saved.map");
        ASSERT_TRUE(reg.save(path.c_str(), binary));
        std::vector<char> bytes = test_support::read_file(path);
        ASSERT_FALSE(bytes.empty());
        nstruct_manager structs2;
        nmodule_manager reg2(structs2);
        ASSERT_TRUE(reg2.load_data(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), binary));
        EXPECT_TRUE(loaded(reg2, structs2));
    }
    nstruct_manager structs;
    nmodule_manager reg(structs);
    EXPECT_FALSE(reg.save(static_cast<const char*>(nullptr), true));
    // A folder that cannot be made: its name is taken by a file.
    EXPECT_FALSE(reg.save((root_ + "saved.bin/x").c_str(), true));
}

TEST_F(snet_load, load_asyc_reads_on_the_worker_and_installs_on_the_main_thread) {
    nmodule_manager& reg = nmodule_manager::get_instance();
    nstruct_manager& structs = nstruct_manager::get_instance();
    put_copy("net/netdes.snd", description(true, nullptr));

    EXPECT_FALSE(reg.load_asyc("", true));
    EXPECT_FALSE(reg.load_asyc(nullptr, true));
    EXPECT_FALSE(reg.is_loading());

    ASSERT_TRUE(reg.load_asyc("net/netdes.snd", true));
    EXPECT_TRUE(reg.is_loading());
    // A second load while one is pending starts nothing.
    EXPECT_FALSE(reg.load_asyc("net/netdes.snd", true));
    // Nothing is installed before the main thread runs the task's complete step.
    EXPECT_EQ(reg.find_module(305), nullptr);
    ASSERT_TRUE(eventually([&] { return !reg.is_loading(); }));
    EXPECT_TRUE(loaded(reg, structs));

    // A load that fails ends as well and changes nothing.
    ASSERT_TRUE(reg.load_asyc("net/missing.snd", true));
    ASSERT_TRUE(eventually([&] { return !reg.is_loading(); }));
    EXPECT_TRUE(loaded(reg, structs));
}

}  // namespace
