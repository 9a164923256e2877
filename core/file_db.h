// The packed file database ("bigp"): many resource files in one file, a 92-byte header, a table of
// 32-byte descriptors keyed by the MD5 of each entry's logical name, then the entries' bytes back to
// back. The file is never read whole: it is mapped in pages of at least 64 KiB on demand, and a page is
// unmapped as soon as no entry handle holds it.
//
//   clib::file_read_db     one loaded database (reference counted); hands out entry handles
//   clib::file_chunk_wrap  an entry handle (reference counted): copy the bytes or read them in place
//   clib::file_chunk       the pages one handle's users hold (made on first use, gone with the last user)
//   clib::file_page        one mapped page of the file (reference counted)
//   clib::file_db_manager  the process-wide registry; the database whose name sorts first is the one
//                          every logical-name lookup searches
//   clib::file_write_db    the writer of the format (tests and tools)
//
// Threading: lookups and reads may come from any thread at once. The entry map is read under the entry
// lock, the page table under the page lock, a handle's chunk is made and dropped under its chunk lock
// (so a handle's last release and a new acquisition never overlap), and a page maps itself under its
// own lock. load and dispose run before a database is registered or while nothing else uses it. The
// registry is locked. The writer belongs to one thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "core/file_header.h"
#include "core/file_map.h"
#include "core/math.h"
#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/singleton.h"
#include "core/stream.h"

namespace clib {

class file_read_db;
class file_chunk;

// One entry descriptor: the digest of the entry's logical name, its length and its absolute offset in
// the database file; on disk four unsigned 64-bit values in this order.
struct file_des {
    math::md5long md5;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;

    // Reads the descriptor (the format's names: serial reads, unserial writes).
    bool serial(sistream& in);
    bool unserial(sostream& out) const;
    static constexpr std::uint32_t get_size() { return 32; }
};

// The database header: the common header, then at header_size the magic "bigp" and the table fields.
class file_db_header : public file_util::file_header {
public:
    static constexpr std::uint32_t tail_size = 48;

    std::uint16_t get_header_size() const override;
    // Reads a header from data holding at least 92 bytes (the usual header size of 44 plus 48).
    bool unserial(const void* data) override;
    // Reads a header from data holding available bytes: false when they do not hold the common header,
    // the header size is below 44, the tail does not fit, or the magic is not "bigp".
    bool unserial(const void* data, std::uint64_t available);
    // Writes the common header and the tail (92 bytes with the usual header size) and adds them to
    // length.
    bool serial(void* data, std::size_t& length) const override;

    char magic[4] = {'b', 'i', 'g', 'p'};
    std::uint32_t db_version = 1;
    std::uint64_t table_size = 0;
    std::uint64_t table_offset = 0;
    std::uint64_t entry_count = 0;
    std::uint64_t data_size = 0;
    std::uint64_t data_offset = 0;
};

// One page of the database file, mapped on first use. Its last release clears its slot in the page table
// under the database's page lock, so that a page on its way out is never handed out again.
class file_page : public refobject {
public:
    file_page(file_read_db* db, std::uint64_t index, std::uint64_t offset, std::uint64_t length,
              file_util::gfile_map* map);
    ~file_page() override = default;
    void del_ref() override;

    std::uint64_t get_page_index() const { return index_; }
    std::uint64_t get_length() const { return length_; }
    // The address of byte offset of the page, mapping it on first use; 0 beyond the page or when the
    // mapping fails.
    const unsigned char* get_data(std::uint64_t offset);

private:
    file_read_db* db_;
    std::uint64_t index_;
    std::uint64_t offset_;
    std::uint64_t length_;
    ref_ptr<file_util::gfile_map> map_;
    std::mutex mutex_;
    ref_ptr<file_util::gmap_region> region_;
};

// An entry handle. The database holds one reference on each; every other holder is a user. While a
// user holds it, its chunk keeps the pages that were read and a reference on the database, so addresses
// from get_data_ref stay valid; when the last user lets go, the chunk and its pages go too.
class file_chunk_wrap : public refobject {
public:
    file_chunk_wrap(file_read_db* db, const file_des& des);
    ~file_chunk_wrap() override;
    void del_ref() override;

    const file_des& get_file_des() const { return des_; }
    // The entry's length (entries longer than INT32_MAX are refused when the database is loaded).
    std::uint32_t get_file_size() const { return std::uint32_t(des_.size); }
    // Copies [offset, offset + length) of the entry, the length cut at the entry's end, to dst and
    // advances dst. Returns the bytes copied: 0 at or beyond the end, fewer than asked when a page cannot
    // be had.
    std::uint64_t get_data(std::uint64_t offset, std::uint64_t length, char*& dst);
    // The mapped address of entry byte offset, with usable = the length (cut at the entry's end) when the
    // run fits in that page, else what is left of the page; 0 at or beyond the end or when the page cannot
    // be had. Valid while the caller holds its reference.
    const unsigned char* get_data_ref(std::uint64_t offset, std::uint64_t length, std::uint64_t& usable);
    // Whether the whole entry, or [offset, offset + length) of it cut at its end, lies within one page.
    bool in_one_page() const;
    bool in_one_page(std::uint64_t offset, std::uint64_t length) const;
    // Makes the chunk when there is none; returns it (owned by this handle).
    file_chunk* prepare_chunk();
    void set_file_des(const file_des& des) { des_ = des; }

private:
    friend class file_read_db;
    void attach_to_db();
    void release_by_db();
    void release(bool by_db);

    file_des des_;
    file_read_db* db_;
    std::mutex chunk_mutex_;
    file_chunk* chunk_ = nullptr;
    bool held_by_db_ = false;
};

// The pages that the users of one handle have touched, one reference each, and a reference on the
// database.
class file_chunk : public object {
public:
    explicit file_chunk(file_read_db* db);
    ~file_chunk() override;
    // The page, kept for the chunk's life; 0 beyond the last page.
    file_page* get_page(std::uint64_t index);
    std::uint64_t get_data(const file_des& des, std::uint64_t offset, std::uint64_t length, char*& dst);
    const unsigned char* get_data_ref(const file_des& des, std::uint64_t offset, std::uint64_t length,
                                      std::uint64_t& usable);
    void dispose();

private:
    ref_ptr<file_read_db> db_;
    std::mutex mutex_;
    clib::map<std::uint64_t, ref_ptr<file_page>> pages_;
};

class file_read_db : public refobject {
public:
    file_read_db();
    ~file_read_db() override;

    // Loads the database from the name's writable copy. The header, the table and every descriptor are
    // checked against the file's real size; false (nothing loaded) for anything that does not fit.
    bool load(const char* name);
    // An entry handle with a reference for the caller, or 0.
    file_chunk_wrap* get_chunk_wrap(const char* name);
    file_chunk_wrap* get_chunk_wrap(const math::md5long& digest);
    bool exists(const char* name);
    bool exists(const math::md5long& digest);
    bool get_file_des(const char* name, file_des& out);
    bool get_file_des(const math::md5long& digest, file_des& out);
    // Every descriptor of the entry map (in no particular order).
    void get_file_des_list(clib::vector<file_des>& out);
    std::uint64_t file_count() const { return header_.entry_count; }
    const file_db_header& get_header() const { return header_; }
    const clib::string& get_name() const { return name_; }
    std::uint64_t get_file_size() const { return file_size_; }
    std::uint32_t get_page_size() const { return page_size_; }

    // The page with a reference for the caller, or 0 beyond the last page.
    file_page* get_page(std::uint64_t index);
    // A new region over [offset, offset + length) of the file (a reference for the caller), or 0 when
    // nothing is loaded or the range cannot be mapped.
    file_util::gmap_region* get_map_region(std::uint64_t offset, std::uint64_t length);
    // Takes a reference on the handle and stores it under the digest; a handle stored before under the
    // same digest is released (the later descriptor wins).
    void add_file_wrap(const math::md5long& digest, file_chunk_wrap* wrap);
    // Releases every handle, forgets the pages and the file; the database can be loaded again.
    void dispose();

private:
    friend class file_page;
    friend class file_chunk;
    // For a copying read: the page at index with a reference added when some user holds it (its
    // mapping serves the read), else 0; map is the open file either way (null when none is).
    file_page* find_held_page(std::uint64_t index, ref_ptr<file_util::gfile_map>& map);
    // Called with the page lock held by a page whose last reference is going.
    void remove_page(file_page* page);
    bool read_table();

    clib::map<math::md5long, file_chunk_wrap*> entries_;
    bool disposing_ = false;
    clib::vector<file_page*> pages_;
    ref_ptr<file_util::gfile_map> map_;
    std::uint32_t page_size_ = 0;
    std::uint64_t page_count_ = 0;
    std::mutex page_mutex_;
    std::mutex entry_mutex_;
    file_db_header header_;
    std::uint64_t file_size_ = 0;
    clib::string name_;
};

// The registry of loaded databases, ordered by name. Any thread.
class file_db_manager {
public:
    static file_db_manager& get_instance() { return singleton<file_db_manager>::get_instance(); }

    // Registers the database under its name with a reference of its own; false for 0, an empty name or
    // a name already registered. The size cache forgets every name, since lookups may now answer
    // differently.
    bool add(file_read_db* db);
    bool remove(const char* name);
    bool remove(file_read_db* db);
    // The registered database (no reference: valid while it stays registered), or 0.
    file_read_db* find(const char* name);
    // An entry handle of the lookup database (the registered one whose name sorts first) with a
    // reference for the caller, or 0. The second form also gives the database, valid while the handle
    // is held.
    file_chunk_wrap* find_file(const char* name);
    file_chunk_wrap* find_file(const char* name, file_read_db*& db);
    // The same by the digest of the name (math::md5 in its numeric form).
    file_chunk_wrap* find_file(const math::md5long& digest);
    void dispose() {}

private:
    // The lookup database with a reference for the caller, or none.
    ref_ptr<file_read_db> lookup_db();
    using db_map = std::map<clib::string, ref_ptr<file_read_db>, std::less<>,
                            memory_allocator<std::pair<const clib::string, ref_ptr<file_read_db>>>>;
    std::mutex mutex_;
    db_map dbs_;
};

// One file added to the writer: its logical name, the digest and the bytes.
struct file_write_db_file {
    clib::string name;
    math::md5long md5;
    clib::vector<unsigned char> data;
};

// Writes a database: files are added by logical name (read from the base folder, or given as bytes)
// and saved in the order of adding.
class file_write_db {
public:
    // The folder that add(name) reads from ("/" added when missing).
    void set_base_path(const char* folder);
    // Reads base folder + name whole; false when it is null, already added, unreadable or larger than
    // clib::max_input_alloc.
    bool add(const char* name);
    bool add(const char* name, const void* data, std::size_t length);
    bool add(file_write_db_file file);
    bool is_exist(const char* name) const;
    // Entries are kept exactly as added, so there is nothing to prepare before save: true.
    bool preprocess() { return true; }
    void dispose();
    // Writes the database to the real path. Returns the written file's size, or 0 when it cannot be
    // written whole (or would not fit the header's 32-bit size field).
    std::uint64_t save(const char* path);

private:
    clib::string base_;
    clib::vector<file_write_db_file> files_;
};

}  // namespace clib
