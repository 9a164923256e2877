// Decodes the input as the body of a list (what follows its tag byte) into a plain list and into a
// lazy reader, and checks that the two agree and stop at the same byte.
#include <cstddef>
#include <cstdint>

#include "core/mem_stream.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "tests/support/sio_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    clib::simem_stream plain_in(data, size, false), lazy_in(data, size, false);
    clib::sio_list* plain = clib::sio_list::create();
    clib::sio_list_reader* reader = clib::sio_list_reader::create();
    const bool plain_ok = plain->unserial(&plain_in);
    const bool lazy_ok = reader->unserial(&lazy_in);
    if (plain_ok && lazy_ok && plain_in.avaible() != lazy_in.avaible()) __builtin_trap();
    clib::sio_data plain_value(plain);
    clib::sio_data_buf lazy;
    lazy << reader;
    clib::sio_list::del(plain);
    clib::sio_list_reader::del(reader);
    if (!sio_test::decodings_agree(plain_ok, plain_value, lazy_ok, lazy)) __builtin_trap();
    return 0;
}
