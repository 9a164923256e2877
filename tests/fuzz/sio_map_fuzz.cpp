// Decodes the input as the body of a map (what follows its tag byte) into a plain map and into a
// lazy reader, and checks that the two agree and stop at the same byte.
#include <cstddef>
#include <cstdint>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "tests/support/sio_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    clib::simem_stream plain_in(data, size, false), lazy_in(data, size, false);
    clib::sdata_map* plain = clib::sdata_map::create();
    clib::sdata_map_reader* reader = clib::sdata_map_reader::create();
    const bool plain_ok = plain->unserial(&plain_in);
    const bool lazy_ok = reader->unserial(&lazy_in);
    if (plain_ok && lazy_ok && plain_in.avaible() != lazy_in.avaible()) __builtin_trap();
    clib::sio_data plain_value(plain);
    clib::sio_data_buf lazy;
    lazy << reader;
    clib::sdata_map::del(plain);
    clib::sdata_map_reader::del(reader);
    if (!sio_test::decodings_agree(plain_ok, plain_value, lazy_ok, lazy)) __builtin_trap();
    return 0;
}
