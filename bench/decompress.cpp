// Decode throughput of a 4 MiB mixed payload (script-like text, repeated binary records and stretches of
// noise, as a downloaded resource bundle holds) through clib::data::decompress, zlib and LZMA-alone,
// against a plain memcpy of the 4 MiB output. Each "ratio" line is the decoder's time over memcpy's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "core/data.h"
#include "core/mem_stream.h"
#include "core/memory_manager.h"

namespace {

// Builds one payload, packs it once with each codec and times unpacking against copying the same
// number of bytes. The fixture is created on first use, before the timing loop of whichever
// benchmark asks for it, and is shared read-only afterwards. A codec that fails to pack leaves its
// vector empty, which decode turns into a benchmark error instead of a meaningless time.
constexpr std::size_t payload_size = 4u << 20;

std::vector<std::uint8_t> make_payload() {
    std::vector<std::uint8_t> b;
    b.reserve(payload_size);
    // A fixed seed makes the payload repeat from run to run; xorshift needs a nonzero state, since
    // zero would only yield zeros.
    std::uint32_t x = 2463534242u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (b.size() < payload_size) {
        // The choice is even per block, not per byte: a text line has 42 to 48 bytes, a record
        // block 16 * 16 = 256 and a noise block 48, so records make up nearly three quarters of
        // the payload.
        switch (next() % 3) {
            case 0: {
                const std::string line = "local item_" + std::to_string(next() % 500) +
                                         " = { id = " + std::to_string(next() % 100000) +
                                         ", name = \"sword\" }\n";
                b.insert(b.end(), line.begin(), line.end());
                break;
            }
            case 1:
                for (int i = 0; i < 16; ++i) {
                    const std::uint32_t rec[4] = {std::uint32_t(i), 0x3F800000u, next() % 64, 0};
                    const auto* p = reinterpret_cast<const std::uint8_t*>(rec);
                    b.insert(b.end(), p, p + sizeof rec);
                }
                break;
            default:
                for (int i = 0; i < 48; ++i) b.push_back(std::uint8_t(next()));
        }
    }
    // The last block may overshoot by up to 255 bytes; the cut makes the size exact, which decode
    // relies on when it checks the length.
    b.resize(payload_size);
    return b;
}

struct fixture {
    std::vector<std::uint8_t> plain = make_payload();
    std::vector<std::uint8_t> zlib;
    std::vector<std::uint8_t> lzma;
    fixture() {
        clib::somem_stream z;
        if (clib::data::zlib_compress(z, plain.data(), plain.size()))
            zlib.assign(z.get_data(), z.get_data() + z.get_data_size());
        unsigned char* out = nullptr;
        std::size_t n = 0;
        // The encoder reports success with 0, unlike zlib_compress above, which returns true.
        if (clib::LzmaCompress::shared().LzmaMemEncode(plain.data(), plain.size(), out, n) == 0)
            lzma.assign(out, out + n);
        // The packed bytes were copied into the vector, so the encoder's buffer can go back to the
        // memory manager.
        clib::memory_manager::shared().release_memory(out);
    }
};

const fixture& shared_fixture() {
    static fixture f;
    return f;
}

void bm_memcpy(benchmark::State& state) {
    const fixture& f = shared_fixture();
    std::vector<std::uint8_t> out(payload_size);
    for (auto _ : state) {
        std::memcpy(out.data(), f.plain.data(), payload_size);
        // Together with ClobberMemory this keeps the compiler from dropping a copy whose result is
        // not read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * payload_size));
}

void decode(benchmark::State& state, int type, const std::vector<std::uint8_t>& packed) {
    const fixture& f = shared_fixture();
    if (packed.empty()) {
        state.SkipWithError("the payload could not be encoded");
        return;
    }
    for (auto _ : state) {
        // Both are set anew in each pass, so no pass sees the buffer or length of the one before.
        unsigned char* out = nullptr;
        std::size_t length = payload_size;
        const bool ok = clib::data::decompress(type, packed.data(), packed.size(), out, length);
        // The comparison runs only after a successful decode of the right length. It covers just
        // the first 64 bytes, to add little to the measured time.
        const bool same = ok && length == payload_size && std::memcmp(out, f.plain.data(), 64) == 0;
        // Released after the comparison has read it, and inside the timed loop, so decoder times
        // include buffer handling while bm_memcpy reuses one buffer.
        clib::memory_manager::shared().release_memory(out);
        if (!same) {
            state.SkipWithError("decoding failed");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * payload_size));
    state.counters["packed_bytes"] = double(packed.size());
}

void bm_zlib_decode(benchmark::State& state) {
    decode(state, clib::scompress_type_zlib, shared_fixture().zlib);
}
void bm_lzma_decode(benchmark::State& state) {
    decode(state, clib::scompress_type_lzma, shared_fixture().lzma);
}

// UseRealTime adds "/real_time" to the reported name, so the names paired in main must carry that
// suffix.
BENCHMARK(bm_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_zlib_decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_lzma_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_zlib_decode/real_time", "bm_memcpy/real_time"},
                                   {"bm_lzma_decode/real_time", "bm_memcpy/real_time"}});
}
