// clib::sio_list: a reference-counted ordered list of tagged values, with its encoded form (byte size and
// value count as SIO_UINT values, then the values in index order). Two classes stand in its place inside
// a value:
//   clib::sio_list_reader keeps the encoded values and decodes one per next(); nested maps and lists in
//     what it yields are readers again, sharing the same bytes;
//   clib::sio_list_writer encodes each value the moment it is pushed.
// All three live in the shared memory manager and are created with one reference by create().
//
// Threading: not synchronised; one thread at a time (reference counts are atomic).
#pragma once

#include <concepts>
#include <cstdint>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/sio_codec.h"
#include "core/sio_data.h"

namespace clib {

class sio_list_reader;

class sio_list : public refobject {
public:
    using container = clib::vector<sio_data>;

    static sio_list* create();
    // Drops the reference held through p and sets p to null; nothing for null.
    static void del(sio_list*& p);

    // Writes the encoded form (without the 0xD0 tag). The walk stops at the first value that cannot be
    // encoded, the values before it are written, and the result is false. False for a null stream.
    virtual bool serializ(sostream* out);
    // Decodes an encoded form (after its tag), appending the values in order. False when the header or
    // a value cannot be decoded (the values appended so far stay).
    virtual bool unserial(sistream* in);
    // Appends a copy. False only when memory runs out.
    virtual bool push(const sio_data& value);
    // unserial over an encoded form in memory at p (not beyond end); p moves past the container.
    bool unserial_from(const unsigned char*& p, const unsigned char* end);

    // Walks the values and what is nested in them, as sio_data::Debug; writes nothing.
    std::size_t Debug() const;
    std::size_t get_size() const { return values_.size(); }
    // Inserts a copy before position index (later values move up), or appends when index is not below
    // the size. False only when memory runs out.
    bool wite(unsigned index, const sio_data& value);
    // A copy of the value at index; false when index is not below the size.
    bool read(unsigned index, sio_data& out) const;
    // The payload at index as a native type (sio_data::read_payload); false when index is out of range.
    template <sio_payload T>
    requires(!std::derived_from<T, sio_data>) bool read(unsigned index, T& out) const {
        if (index >= values_.size()) return false;
        values_[index].read_payload(out);
        return true;
    }

    container::const_iterator begin() const { return values_.begin(); }
    container::const_iterator end() const { return values_.end(); }

    // This container as a lazy reader, or null when it is not one.
    virtual sio_list_reader* as_reader() { return nullptr; }

protected:
    sio_list() = default;
    ~sio_list() override = default;

private:
    bool decode_entries(const unsigned char* p, const unsigned char* end, std::uint32_t count);

    container values_;
};

class sio_list_reader : public sio_list {
public:
    static sio_list_reader* create();
    static void del(sio_list_reader*& p);

    // Takes the encoded form (after its tag) without decoding the values: the header, then the value
    // bytes, which the reader holds a reference to. False when the header is damaged, the bytes are not
    // all there, or the nesting is too deep.
    bool unserial(sistream* in) override;
    // Writes the header and the value bytes as they were read, whatever next() has consumed.
    bool serializ(sostream* out) override;

    // Decodes the next value. False after the last (and on every later call) and when a decode fails.
    bool next(sio_data_buf& value);
    // The value count of the header.
    std::uint32_t get_count() const { return entries_.count(); }
    sio_list_reader* as_reader() override { return this; }

private:
    sio_list_reader() = default;
    ~sio_list_reader() override = default;

    sio_codec::lazy_entries entries_;
};

class sio_list_writer : public sio_list {
public:
    static sio_list_writer* create();
    static void del(sio_list_writer*& p);

    // Appends the encoding of the value and counts it. False when it cannot be encoded: its bytes are
    // then taken back.
    bool push(const sio_data& value) override;
    // Writes the byte size and value count as SIO_UINT values, then the encoded values. Writing does not
    // reset the writer. False for a null stream or a refused write.
    bool serializ(sostream* out) override;

    std::uint32_t get_count() const { return entries_.count(); }
    // Bytes of the encoded values so far.
    std::size_t get_data_size() const { return entries_.size(); }

private:
    sio_list_writer() = default;
    ~sio_list_writer() override = default;

    sio_codec::encoded_entries entries_;
};

}  // namespace clib
