// Opening and reading 1,000 small entries from a packed file database against reading the same files
// from a folder: both by logical name, the folder as the writable copies of the names (what the game
// reads when the files are not packed). The "ratio" line is the database's time over the folder's (below
// 1: the database is faster). The named_ pair goes through the logical-name lookup the game uses
// (fsize, then clib::file::open and a read) with the size cache on: named_copies finds each name's
// writable copy, named_entries finds names that only the registered database holds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/file_setup.h"
#include "bench/ratio.h"
#include "core/file.h"
#include "core/file_db.h"
#include "core/file_util.h"

namespace {

// BENCH_BIGP_ENTRIES sets the number of entries (1,000).
const int entry_count = int(bench::env_size("BENCH_BIGP_ENTRIES", 1000));

struct fixture {
    std::string root;
    std::vector<std::string> names;
    std::vector<std::string> packed_names;  // only in the database
    clib::ref_ptr<clib::file_read_db> db;

    fixture() {
        root = bench::temp_write_root("clib_bench_bigp");
        clib::file_write_db writer;
        std::vector<char> bytes;
        for (int i = 0; i < entry_count; ++i) {
            names.push_back("res/item_" + std::to_string(i) + ".dat");
            bytes.assign(200 + (i * 37) % 1800, char(i));
            writer.add(names.back().c_str(), bytes.data(), bytes.size());
            packed_names.push_back("pk/item_" + std::to_string(i) + ".dat");
            writer.add(packed_names.back().c_str(), bytes.data(), bytes.size());
            clib::file_util::write_data(names.back().c_str(), bytes.data(), std::uint32_t(bytes.size()),
                                        false, true, 4);
        }
        db = bench::register_packed(writer);
    }
    ~fixture() {
        clib::file_db_manager::get_instance().remove(db.get());
        std::filesystem::remove_all(root);
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void folder_files(benchmark::State& state) {
    fixture& f = shared();
    std::vector<char> buffer(4096);
    std::size_t total = 0;
    for (auto _ : state) {
        for (const std::string& name : f.names) {
            clib::string path;
            clib::file_util::get_write_path(name.c_str(), path);
            std::FILE* in = std::fopen(path.c_str(), "rb");
            total += clib::file_util::read_data(buffer.data(), std::uint32_t(buffer.size()), in);
            std::fclose(in);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * entry_count);
}

// keep_pages: hold every page for the whole run, as a long-lived user of the database would; otherwise
// each entry's page is mapped again on every read, since a page is unmapped when its last holder goes.
void read_entries(benchmark::State& state, bool keep_pages) {
    fixture& f = shared();
    std::vector<char> buffer(4096);
    std::size_t total = 0;
    std::vector<clib::ref_ptr<clib::file_page>> kept;
    for (std::uint64_t i = 0; keep_pages; ++i) {
        clib::file_page* page = f.db->get_page(i);
        if (!page) break;
        kept.push_back(clib::ref_ptr<clib::file_page>::adopt(page));
    }
    for (auto _ : state) {
        for (const std::string& name : f.names) {
            auto entry = clib::ref_ptr<clib::file_chunk_wrap>::adopt(f.db->get_chunk_wrap(name.c_str()));
            char* dst = buffer.data();
            total += entry->get_data(0, entry->get_file_size(), dst);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * entry_count);
}

void bigp_entries(benchmark::State& state) {
    read_entries(state, false);
}
void bigp_entries_pages_held(benchmark::State& state) {
    read_entries(state, true);
}

void open_by_name(benchmark::State& state, const std::vector<std::string>& names) {
    std::size_t total = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            total += std::size_t(clib::file_util::fsize(name.c_str(), false));
            clib::file f;
            if (!f.open(name.c_str(), "rb")) std::abort();
            total += f.read_uint();
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * entry_count);
}

void named_copies(benchmark::State& state) {
    open_by_name(state, shared().names);
}
void named_entries(benchmark::State& state) {
    open_by_name(state, shared().packed_names);
}

BENCHMARK(folder_files)->Unit(benchmark::kMicrosecond);
BENCHMARK(named_copies)->Unit(benchmark::kMicrosecond);
BENCHMARK(named_entries)->Unit(benchmark::kMicrosecond);
BENCHMARK(bigp_entries)->Unit(benchmark::kMicrosecond);
BENCHMARK(bigp_entries_pages_held)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bigp_entries", "folder_files"},
                                   {"bigp_entries_pages_held", "folder_files"},
                                   {"named_copies", "folder_files"},
                                   {"named_entries", "folder_files"}});
}
