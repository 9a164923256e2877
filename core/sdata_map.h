// clib::sdata_map: a reference-counted hash map from tagged value to tagged value, with its encoded form
// (byte size and pair count as SIO_UINT values, then the pairs in the map's hash order, which follows the
// bucket count: a map filled by decoding reserves its buckets from the pair count, a new one starts with
// 11. That order is not part of the format: receivers must not rely on any order, and a decoded map
// re-encoded may list its pairs in another order than its bytes). In its place inside a value stand
// clib::sdata_map_reader, which keeps the encoded pairs and decodes one per next() (its values are
// clib::sio_data_buf: nested maps and lists are readers over the same bytes), and
// clib::sdata_map_writer, which encodes each pair the moment it is written (a body built in one pass).
// All three live in the shared memory manager and are created with one reference by create().
// Threading: not synchronised; one thread at a time (reference counts are atomic).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/sio_codec.h"
#include "core/sio_data.h"

namespace clib {

class sdata_map_reader;

class sdata_map : public refobject {
public:
    using container = clib::map<sio_data, sio_data, sio_data_hash, std::equal_to<sio_data>>;

    static sdata_map* create();
    // Drops the reference held through p and sets p to null; nothing for null.
    static void del(sdata_map*& p);

    // Writes the encoded form (without the 0xC0 tag). The pairs are walked in hash order; the walk stops
    // at the first key or value that cannot be encoded, the pairs before it are written, and the result
    // is false. False for a null stream.
    virtual bool serializ(sostream* out);
    // Decodes an encoded form (after its tag) into this map: existing entries stay, a decoded key
    // replaces an equal one. False when the header or a pair cannot be decoded (the pairs decoded so far
    // stay); the stream is then left behind the container's bytes when the header was whole.
    virtual bool unserial(sistream* in);
    // Stores copies of key and value, replacing an entry with an equal key. False only when memory
    // runs out.
    virtual bool write(const sio_data& key, const sio_data& value);

    // Decodes one key and one value (nested containers built in full) and stores them with write.
    bool unserial_data(sistream* in);
    // unserial over an encoded form in memory at p (not beyond end); p moves past the container.
    bool unserial_from(const unsigned char*& p, const unsigned char* end);

    // A copy of the value stored under key; false (out untouched) when there is none.
    bool read(const sio_data& key, sio_data& out) const;
    // The stored value's payload as a native type (sio_data::read_payload); false when the key is absent.
    template <sio_payload T>
    requires(!std::derived_from<T, sio_data>) bool read(const sio_data& key, T& out) const {
        auto it = map_.find(key);
        if (it == map_.end()) return false;
        it->second.read_payload(out);
        return true;
    }

    // Walks the entries and what is nested in them, as sio_data::Debug; writes nothing.
    std::size_t Debug() const;
    std::size_t get_size() const { return map_.size(); }
    container::const_iterator begin() const { return map_.begin(); }
    container::const_iterator end() const { return map_.end(); }

    // This container as a lazy reader, or null when it is not one.
    virtual sdata_map_reader* as_reader() { return nullptr; }

protected:
    sdata_map();
    ~sdata_map() override = default;

private:
    // Decodes count pairs from the entry bytes [p, end) and stores them.
    bool decode_entries(const unsigned char* p, const unsigned char* end, std::uint32_t count);
    // Stores a decoded pair, moving it in (write's replacing rule).
    bool store(sio_data&& key, sio_data&& value);
    // Replaces the pair at it (whose key equals key) with key and value, key included.
    void replace(container::iterator it, sio_data&& key, sio_data&& value);

    container map_;
};

class sdata_map_reader : public sdata_map {
public:
    static sdata_map_reader* create();
    static void del(sdata_map_reader*& p);

    // Takes the encoded form (after its tag) without decoding the pairs: the header, then the entry
    // bytes, which the reader holds a reference to. False when the header is damaged, the bytes are not
    // all there, or the nesting is too deep.
    bool unserial(sistream* in) override;
    // Writes the header and the entry bytes as they were read, whatever next() has consumed.
    bool serializ(sostream* out) override;

    // Decodes the next pair. False after the last pair (and on every later call) and when a decode
    // fails.
    bool next(sio_data_buf& key, sio_data_buf& value);
    // The pair count of the header.
    std::uint32_t get_count() const { return entries_.count(); }
    sdata_map_reader* as_reader() override { return this; }

private:
    sdata_map_reader() = default;
    ~sdata_map_reader() override = default;

    sio_codec::lazy_entries entries_;
};

class sdata_map_writer : public sdata_map {
public:
    static sdata_map_writer* create();
    static void del(sdata_map_writer*& p);

    // Appends the encoding of key and then of value and counts the pair. False when either cannot be
    // encoded: the bytes of the pair are then taken back, so later pairs stay readable.
    bool write(const sio_data& key, const sio_data& value) override;
    // Writes the byte size and pair count as SIO_UINT values, then the encoded pairs (the 0xC0 tag is
    // the holding value's). Writing does not reset the writer. False for a null stream or a refused write.
    bool serializ(sostream* out) override;

    std::uint32_t get_count() const { return entries_.count(); }
    // Bytes of the encoded pairs so far.
    std::size_t get_data_size() const { return entries_.size(); }

private:
    sdata_map_writer() = default;
    ~sdata_map_writer() override = default;

    sio_codec::encoded_entries entries_;
};

}  // namespace clib
