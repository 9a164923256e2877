// Loading the protocol description by logical name, at once and through the task worker, and saving
// the registries to a file.
// test-labels: unit threads
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/file_util.h"
#include "core/mem_stream.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/snet/ndes_text.h"
#include "net/snet/nmodule_manager.h"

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

// A fresh write root for the test's files.
class snet_load : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/snet_load_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        clib::file_util::set_write_path((root_ + "/").c_str());
        nmodule_manager::get_instance().clear();
        nstruct_manager::get_instance().clear();
    }
    void TearDown() override {
        nmodule_manager::get_instance().clear();
        nstruct_manager::get_instance().clear();
        clib::file_util::remove_folder(root_.c_str(), true);
    }

    // Writes the description as the written copy of the logical name.
    static void put(const char* name, bool binary, const std::uint8_t* key) {
        nstruct_manager structs;
        nmodule_manager modules(structs);
        ASSERT_TRUE(parse_description_text(text, std::strlen(text), structs, modules));
        clib::somem_stream out;
        ASSERT_TRUE(modules.write_description(out, binary, key != nullptr, key));
        ASSERT_EQ(clib::file_util::write_data(name, out.get_data(), std::uint32_t(out.get_data_size()), false,
                                              true, 4),
                  out.get_data_size());
    }

    static bool loaded(nmodule_manager& reg, nstruct_manager& structs) {
        nmodule* m = reg.find_module(305);
        return m && m->get_function(300u) && structs.find("pos") && structs.find("pos")->params().size() == 2;
    }

    std::string root_;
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

TEST_F(snet_load, load_by_name_plain_and_scrambled) {
    const std::uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    for (bool binary : {true, false}) {
        for (const std::uint8_t* k : {static_cast<const std::uint8_t*>(nullptr), key}) {
            put("net/netdes.snd", binary, k);
            nstruct_manager structs;
            nmodule_manager reg(structs);
            ASSERT_TRUE(reg.load("net/netdes.snd", binary));
            EXPECT_TRUE(loaded(reg, structs));
        }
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
        const std::string path = root_ + (binary ? "/saved.bin" : "/saved.map");
        ASSERT_TRUE(reg.save(path.c_str(), binary));
        std::vector<unsigned char> bytes;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int c = 0;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        nstruct_manager structs2;
        nmodule_manager reg2(structs2);
        ASSERT_TRUE(reg2.load_data(bytes.data(), bytes.size(), binary));
        EXPECT_TRUE(loaded(reg2, structs2));
    }
    nstruct_manager structs;
    nmodule_manager reg(structs);
    EXPECT_FALSE(reg.save(static_cast<const char*>(nullptr), true));
    // A folder that cannot be made: its name is taken by a file.
    EXPECT_FALSE(reg.save((root_ + "/saved.bin/x").c_str(), true));
}

TEST_F(snet_load, load_asyc_reads_on_the_worker_and_installs_on_the_main_thread) {
    nmodule_manager& reg = nmodule_manager::get_instance();
    nstruct_manager& structs = nstruct_manager::get_instance();
    put("net/netdes.snd", true, nullptr);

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
