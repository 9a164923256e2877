// Drives the memory streams' typed reads with arbitrary bytes: each step's operation is chosen by the
// next byte. Every string read is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/mem_stream.h"
#include "core/sbuff.h"
#include "platform/android/android_log.h"

namespace {

// Each turn consumes at least the operation byte, so the loop ends even when every typed read
// fails. Results of failed reads are ignored, and only a string that was read is looked at.
void drive(clib::sistream& in, clib::smem_stream& echo) {
    std::uint8_t op;
    while (in.read_uchar(op)) {
        std::int32_t i32;
        std::uint64_t u64;
        double d;
        void* p;
        bool b;
        std::string text;
        switch (op % 9) {
            case 0:
                in.read_int(i32);
                break;
            case 1:
                in.read_long(i32);
                break;
            case 2:
                in.read_ulong(u64);
                break;
            case 3:
                in.read_double(d);
                break;
            case 4:
                in.read_point(p);
                break;
            case 5:
                in.read_bool(b);
                break;
            case 6:
                // The quotient of the same byte gives the length: 60 % 9 is 6 and 60 / 9 is 6, so
                // six bytes are asked for. The largest byte reaching this case, 249, gives 27.
                in.get_bytes(op / 9);
                break;
            case 7:
                in.skip_point(op / 9);
                break;
            default:
                if (in.read_string(text)) {
                    std::string back;
                    // Reading back right after each write leaves nothing pending in echo, which
                    // both drive calls share, so the next string is compared with itself.
                    if (!echo.write_string(text) || !echo.read_string(back) || back != text) __builtin_trap();
                }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    clib::smem_stream echo;
    clib::simem_stream borrowed(data, size, false);
    drive(borrowed, echo);
    clib::smem_stream owned(data, size);
    drive(owned, echo);

    clib::sbuff* buff = new clib::sbuff(data, size);
    if (!buff) return 0;
    while (buff->avaible()) {
        const std::size_t before = buff->avaible();
        buff->sread_string();
        buff->sread_short();
        // When neither read moved the position, one byte is skipped; without this the loop would
        // spin forever on the same bytes.
        if (buff->avaible() == before) buff->skip_point(1);
    }
    buff->del_ref();
    return 0;
}
