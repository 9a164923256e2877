// Decodes the input as one tagged value, plainly and through the lazy readers, and checks that the two
// agree, that a failed decode leaves false, and that both stop at the same byte.
#include <cstddef>
#include <cstdint>

#include "core/mem_stream.h"
#include "core/sio_data.h"
#include "tests/support/sio_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    clib::simem_stream plain_in(data, size, false), lazy_in(data, size, false);
    clib::sio_data plain;
    clib::sio_data_buf lazy;
    const bool plain_ok = plain.unserializ(&plain_in);
    const bool lazy_ok = lazy.unserializ(&lazy_in);
    if (!plain_ok && (plain.type != clib::SIO_BOOL || plain.value != 0)) __builtin_trap();
    if (!lazy_ok && (lazy.type != clib::SIO_BOOL || lazy.value != 0)) __builtin_trap();
    if (plain_ok && lazy_ok && plain_in.avaible() != lazy_in.avaible()) __builtin_trap();
    if (!sio_test::decodings_agree(plain_ok, plain, lazy_ok, lazy)) __builtin_trap();
    return 0;
}
