// Drives a byte buffer over arbitrary bytes: each step reads an operation byte and performs that read,
// skip or move with arguments taken from the buffer itself. Every string handed out must end inside
// its block (AddressSanitizer checks the rest).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/bytebuffer.h"
#include "core/memory_manager.h"

// The buffer serves as both program and data: operation bytes, lengths and flags are read from the
// same bytes that the operations then move over or overwrite.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Keeps the size well within int, which the constructor takes.
    if (size > 1 << 20) return 0;
    clib::bytebuffer b(reinterpret_cast<const char*>(data), int(size));
    // Moves can go back to bytes already read, so the end may never be reached; the step limit
    // makes sure the loop ends.
    for (int step = 0; step < 512 && !b.is_read_end(); ++step) {
        switch (b.read_uchar() % 14) {
            case 0:
                b.read_char();
                break;
            case 1:
                b.read_short();
                break;
            case 2:
                b.read_int();
                break;
            case 3:
                b.read_double();
                break;
            case 4: {
                bool copy = b.read_bool();
                char* s = b.read_string(copy);
                // An uncopied string lies in the buffer's block, so with its ending zero it must
                // fit the capacity: in a block of 10 bytes its length is at most 9. A copy has its
                // own block, which the caller must release.
                if (s && std::strlen(s) >= std::size_t(b.get_capacity()) && !copy) __builtin_trap();
                if (s && copy) clib::memory_manager::shared().release_memory(s);
                break;
            }
            case 5: {
                bool copy = b.read_bool();
                char* s = b.read_string_ex(copy);
                if (s && std::strlen(s) >= std::size_t(b.get_capacity()) && !copy) __builtin_trap();
                if (s && copy) clib::memory_manager::shared().release_memory(s);
                break;
            }
            case 6: {
                unsigned short n = 0;
                char* s = b.read_string_old(n);
                // The reader reports the length through n, and the text may end earlier but not
                // later.
                if (s && std::strlen(s) > n) __builtin_trap();
                break;
            }
            case 7: {
                char* p = b.read_bytes(b.read_uchar(), true);
                clib::memory_manager::shared().release_memory(p);
                break;
            }
            case 8:
                clib::bytebuffer::remove(b.read_buffer(b.read_short()));
                break;
            case 9:
                clib::bytebuffer::remove(b.read_array(b.read_uchar()));
                break;
            case 10: {
                // Read in its own statement because the order in which C++ evaluates arguments
                // isn't fixed; the same input must always give the same run.
                int n = b.read_char();
                b.skip(n, clib::BYTEBUFFER_SKEP_TYPE_(b.read_uchar() % 4));
                break;
            }
            case 11:
                b.set_position(b.read_ushort());
                break;
            case 12: {
                int len = b.read_uchar();
                char* p = b.read_bytes(len, false);
                // Without a copy, p points into the buffer that is being written, and there is
                // nothing to release.
                if (p) b.write_bytes(p, len);
                break;
            }
            case 13:
                b.set_data_size(b.read_int());
                break;
        }
        // Holds after each operation, including positions and data sizes taken straight from the
        // input.
        if (b.get_data_size() > b.get_capacity() || b.get_position() > b.get_capacity()) __builtin_trap();
    }
    return 0;
}
