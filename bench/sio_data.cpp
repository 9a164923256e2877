// A representative package body (a map of 20 fields: integers of mixed widths, short texts, a double, a
// flag, and a list of 50 small maps) encoded and decoded with the tagged values and, as the baseline,
// with msgpack in the same run. Pairs:
//   write:  built from native fields with the map and list writers / with msgpack's packer;
//   encode: a value built beforehand encoded / a msgpack object built beforehand packed;
//   decode: decoded into plain maps and lists / unpacked into msgpack objects;
//   walk:   decoded lazily and every entry visited / unpacked and every entry visited;
//   round trip: a value built beforehand encoded and the bytes decoded again / the same with msgpack.
// BENCH_SIO_ITEMS sets the number of small maps in the package's list (50).
// Each "ratio" line is ours over msgpack's time (above 1: slower than msgpack).
#include "core/sio_data.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_list.h"

namespace {

struct item {
    int id;
    short count;
    std::string name;
    bool flag;
};

// The native fields of the package.
struct package {
    int level = 37;
    int gold = -120000;
    unsigned exp = 0x00120034u;
    long long guid = 0x0000012345678901ll;
    unsigned short map_id = 1201;
    unsigned char job = 3;
    short x = -45, y = 300;
    std::string name = "player01";
    std::string guild = "dragons";
    std::string title = "knight";
    double rate = 0.75;
    bool online = true;
    int hp = 5400, mp = 1200, power = 0;
    unsigned stamp = 1766700000u;
    long long money = 9000000000ll;
    std::string channel = "world";
    std::vector<item> items;
    package() {
        const int n = int(bench::env_size("BENCH_SIO_ITEMS", 50));
        for (int i = 0; i < n; ++i)
            items.push_back({1000 + i * 37, short(i % 7), "item" + std::to_string(i), i % 3 == 0});
    }
};

const package& data() {
    static const package p;
    return p;
}

// ---- ours

template <class C>
clib::sio_data hold(C* c) {
    clib::sio_data v(c);
    c->del_ref();
    return v;
}

template <class Map>
void fill(Map* m, const package& p, const clib::sio_data& items) {
    m->write(clib::sio_data(1), clib::sio_data(p.level));
    m->write(clib::sio_data(2), clib::sio_data(p.gold));
    m->write(clib::sio_data(3), clib::sio_data(p.exp));
    m->write(clib::sio_data(4), clib::sio_data(p.guid));
    m->write(clib::sio_data(5), clib::sio_data(p.map_id));
    m->write(clib::sio_data(6), clib::sio_data(p.job));
    m->write(clib::sio_data(7), clib::sio_data(p.x));
    m->write(clib::sio_data(8), clib::sio_data(p.y));
    m->write(clib::sio_data(9), clib::sio_data(p.name));
    m->write(clib::sio_data(10), clib::sio_data(p.guild));
    m->write(clib::sio_data(11), clib::sio_data(p.title));
    m->write(clib::sio_data(12), clib::sio_data(p.rate));
    m->write(clib::sio_data(13), clib::sio_data(p.online));
    m->write(clib::sio_data(14), clib::sio_data(p.hp));
    m->write(clib::sio_data(15), clib::sio_data(p.mp));
    m->write(clib::sio_data(16), clib::sio_data(p.power));
    m->write(clib::sio_data(17), clib::sio_data(p.stamp));
    m->write(clib::sio_data(18), clib::sio_data(p.money));
    m->write(clib::sio_data(19), clib::sio_data(p.channel));
    m->write(clib::sio_data(20), items);
}

template <class Map, class List>
clib::sio_data build(const package& p) {
    List* list = List::create();
    for (const item& it : p.items) {
        Map* m = Map::create();
        m->write(clib::sio_data(1), clib::sio_data(it.id));
        m->write(clib::sio_data(2), clib::sio_data(it.count));
        m->write(clib::sio_data(3), clib::sio_data(it.name));
        m->write(clib::sio_data(4), clib::sio_data(it.flag));
        list->push(hold(m));
    }
    clib::sio_data items = hold(list);
    Map* body = Map::create();
    fill(body, p, items);
    return hold(body);
}

std::vector<unsigned char> sio_bytes() {
    clib::somem_stream out;
    build<clib::sdata_map, clib::sio_list>(data()).serializ(&out);
    return std::vector<unsigned char>(out.get_data(), out.get_data() + out.get_data_size());
}

// Visits every entry of a lazily decoded value; returns a sum so that nothing is optimised away.
std::uint64_t walk(const clib::sio_data_buf& v) {
    if (clib::sdata_map_reader* r = v.get_map_reader()) {
        std::uint64_t sum = 0;
        clib::sio_data_buf key, value;
        while (r->next(key, value)) sum += walk(key) + walk(value);
        return sum;
    }
    if (clib::sio_list_reader* r = v.get_list_reader()) {
        std::uint64_t sum = 0;
        clib::sio_data_buf value;
        while (r->next(value)) sum += walk(value);
        return sum;
    }
    return v.type == clib::SIO_STRING ? std::uint64_t(v.get_string()[0]) : v.value;
}

void bm_sio_write(benchmark::State& state) {
    for (auto _ : state) {
        clib::somem_stream out;
        build<clib::sdata_map_writer, clib::sio_list_writer>(data()).serializ(&out);
        benchmark::DoNotOptimize(out.get_data_size());
    }
}

void bm_sio_encode(benchmark::State& state) {
    const clib::sio_data v = build<clib::sdata_map, clib::sio_list>(data());
    for (auto _ : state) {
        clib::somem_stream out;
        v.serializ(&out);
        benchmark::DoNotOptimize(out.get_data_size());
    }
    clib::somem_stream out;
    v.serializ(&out);
    state.counters["bytes"] = double(out.get_data_size());
}

void bm_sio_decode(benchmark::State& state) {
    const std::vector<unsigned char> b = sio_bytes();
    for (auto _ : state) {
        clib::simem_stream in(b.data(), b.size(), false);
        clib::sio_data v;
        benchmark::DoNotOptimize(v.unserializ(&in));
    }
}

void bm_sio_walk(benchmark::State& state) {
    const std::vector<unsigned char> b = sio_bytes();
    for (auto _ : state) {
        clib::simem_stream in(b.data(), b.size(), false);
        clib::sio_data_buf v;
        v.unserializ(&in);
        benchmark::DoNotOptimize(walk(v));
    }
}

void bm_sio_round_trip(benchmark::State& state) {
    const clib::sio_data v = build<clib::sdata_map, clib::sio_list>(data());
    for (auto _ : state) {
        clib::somem_stream out;
        v.serializ(&out);
        clib::simem_stream in(out.get_data(), out.get_data_size(), false);
        clib::sio_data back;
        benchmark::DoNotOptimize(back.unserializ(&in));
    }
}

// ---- msgpack

template <class Packer>
void pack_package(Packer& pk, const package& p) {
    pk.pack_map(20);
    pk.pack(1);
    pk.pack(p.level);
    pk.pack(2);
    pk.pack(p.gold);
    pk.pack(3);
    pk.pack(p.exp);
    pk.pack(4);
    pk.pack(p.guid);
    pk.pack(5);
    pk.pack(p.map_id);
    pk.pack(6);
    pk.pack(p.job);
    pk.pack(7);
    pk.pack(p.x);
    pk.pack(8);
    pk.pack(p.y);
    pk.pack(9);
    pk.pack(p.name);
    pk.pack(10);
    pk.pack(p.guild);
    pk.pack(11);
    pk.pack(p.title);
    pk.pack(12);
    pk.pack(p.rate);
    pk.pack(13);
    pk.pack(p.online);
    pk.pack(14);
    pk.pack(p.hp);
    pk.pack(15);
    pk.pack(p.mp);
    pk.pack(16);
    pk.pack(p.power);
    pk.pack(17);
    pk.pack(p.stamp);
    pk.pack(18);
    pk.pack(p.money);
    pk.pack(19);
    pk.pack(p.channel);
    pk.pack(20);
    pk.pack_array(std::uint32_t(p.items.size()));
    for (const item& it : p.items) {
        pk.pack_map(4);
        pk.pack(1);
        pk.pack(it.id);
        pk.pack(2);
        pk.pack(it.count);
        pk.pack(3);
        pk.pack(it.name);
        pk.pack(4);
        pk.pack(it.flag);
    }
}

msgpack::sbuffer msgpack_bytes() {
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> pk(&buf);
    pack_package(pk, data());
    return buf;
}

std::uint64_t visit(const msgpack::object& o) {
    switch (o.type) {
        case msgpack::type::MAP: {
            std::uint64_t sum = 0;
            for (std::uint32_t i = 0; i < o.via.map.size; ++i)
                sum += visit(o.via.map.ptr[i].key) + visit(o.via.map.ptr[i].val);
            return sum;
        }
        case msgpack::type::ARRAY: {
            std::uint64_t sum = 0;
            for (std::uint32_t i = 0; i < o.via.array.size; ++i) sum += visit(o.via.array.ptr[i]);
            return sum;
        }
        case msgpack::type::STR:
            return o.via.str.size ? std::uint64_t(o.via.str.ptr[0]) : 0;
        default:
            return o.via.u64;
    }
}

void bm_msgpack_write(benchmark::State& state) {
    for (auto _ : state) {
        msgpack::sbuffer buf;
        msgpack::packer<msgpack::sbuffer> pk(&buf);
        pack_package(pk, data());
        benchmark::DoNotOptimize(buf.size());
    }
}

void bm_msgpack_encode(benchmark::State& state) {
    const msgpack::sbuffer src = msgpack_bytes();
    const msgpack::object_handle handle = msgpack::unpack(src.data(), src.size());
    const msgpack::object& obj = handle.get();
    for (auto _ : state) {
        msgpack::sbuffer buf;
        msgpack::pack(buf, obj);
        benchmark::DoNotOptimize(buf.size());
    }
    state.counters["bytes"] = double(src.size());
}

void bm_msgpack_decode(benchmark::State& state) {
    const msgpack::sbuffer b = msgpack_bytes();
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(b.data(), b.size());
        benchmark::DoNotOptimize(handle.get().type);
    }
}

void bm_msgpack_round_trip(benchmark::State& state) {
    const msgpack::sbuffer src = msgpack_bytes();
    const msgpack::object_handle handle = msgpack::unpack(src.data(), src.size());
    const msgpack::object& obj = handle.get();
    for (auto _ : state) {
        msgpack::sbuffer buf;
        msgpack::pack(buf, obj);
        msgpack::object_handle back = msgpack::unpack(buf.data(), buf.size());
        benchmark::DoNotOptimize(back.get().type);
    }
}

void bm_msgpack_walk(benchmark::State& state) {
    const msgpack::sbuffer b = msgpack_bytes();
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(b.data(), b.size());
        benchmark::DoNotOptimize(visit(handle.get()));
    }
}

}  // namespace

BENCHMARK(bm_sio_write);
BENCHMARK(bm_msgpack_write);
BENCHMARK(bm_sio_encode);
BENCHMARK(bm_msgpack_encode);
BENCHMARK(bm_sio_decode);
BENCHMARK(bm_msgpack_decode);
BENCHMARK(bm_sio_walk);
BENCHMARK(bm_msgpack_walk);
BENCHMARK(bm_sio_round_trip);
BENCHMARK(bm_msgpack_round_trip);

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_sio_write", "bm_msgpack_write"},
                                   {"bm_sio_encode", "bm_msgpack_encode"},
                                   {"bm_sio_decode", "bm_msgpack_decode"},
                                   {"bm_sio_walk", "bm_msgpack_walk"},
                                   {"bm_sio_round_trip", "bm_msgpack_round_trip"}});
}
