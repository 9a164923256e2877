// test-labels: unit threads
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "tests/support/sio_walk.h"

namespace {

// Decoding keeps its nesting and reader state per thread: threads decoding the same bytes at once, plainly
// and lazily, each get the whole value, and a value decoded on one thread can be walked and released on
// another.
TEST(sio_threads, concurrent_decoding_of_shared_bytes) {
    // Builds 20 maps, each pairing its index with "item" and "inner" with a nested list, so i = 4
    // gives 4: "item" and "inner": [12].
    clib::sio_list* list = clib::sio_list::create();
    for (int i = 0; i < 20; ++i) {
        clib::sdata_map* m = clib::sdata_map::create();
        m->write(clib::sio_data(i), clib::sio_data("item"));
        clib::sio_list* inner = clib::sio_list::create();
        inner->push(clib::sio_data(i * 3));
        m->write(clib::sio_data("inner"), clib::sio_data(inner));
        clib::sio_list::del(inner);
        list->push(clib::sio_data(m));
        clib::sdata_map::del(m);
    }
    const clib::sio_data original(list);
    clib::sio_list::del(list);
    // Both are finished before a thread starts and are then just read, so the threads share them
    // without a lock.
    const sio_test::bytes b = sio_test::encode(original);
    const sio_test::bytes form = sio_test::canonical(original);

    // One slot per thread, sized up front: thread t touches slot t alone, so neither vector needs
    // a lock.
    std::vector<clib::sio_data_buf> handed(4);
    std::vector<int> agreed(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // With false the streams borrow b instead of copying it, so all four threads read
                // the same memory, each through its own read position.
                clib::simem_stream plain_in(b.data(), b.size(), false), lazy_in(b.data(), b.size(), false);
                clib::sio_data plain;
                clib::sio_data_buf lazy;
                const bool plain_ok = plain.unserializ(&plain_in);
                const bool lazy_ok = lazy.unserializ(&lazy_in);
                if (sio_test::canonical(plain) == form &&
                    sio_test::decodings_agree(plain_ok, plain, lazy_ok, lazy))
                    ++agreed[t];
                // The value kept for the main thread outlives the stream it was decoded from,
                // while b itself stays alive until the test ends.
                if (round == 0) {
                    clib::simem_stream in(b.data(), b.size(), false);
                    handed[t].unserializ(&in);
                }
            }
        });
    }
    // The joins make the plain ints and the handed-over values visible here, so nothing may read
    // them earlier.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(agreed[t], 50);
        clib::sio_data walked;
        ASSERT_TRUE(sio_test::to_plain(handed[t], walked));
        EXPECT_EQ(sio_test::canonical(walked), form);
    }
}

}  // namespace
