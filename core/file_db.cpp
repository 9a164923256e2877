/*
 * Loads packed databases, serves their entries to concurrent readers, keeps the registry of loaded
 * ones and writes new ones. Loading checks the header through page 0, then turns each table
 * descriptor into a handle stored under its digest. A read goes from handle to chunk, which either
 * uses a mapped page or reads the file descriptor directly. The database owns its handles while a
 * chunk owns a reference on the database, so the release order in file_chunk_wrap and the disposal
 * order here matter. The writer gathers entries in memory and lays out header, table and data in
 * one pass.
 */
#include "core/file_db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/file_cache_manager.h"
#include "core/file_util.h"
#include "core/limits.h"
#include "core/mem_stream.h"

namespace clib {
namespace {

// Hashes the name's bytes without the terminating zero. A null name yields a default-constructed
// digest, so the public lookups test for null before calling this.
math::md5long digest_of(const char* name) {
    math::md5long d;
    if (name) math::md5(name, std::strlen(name), d.first, d.second);
    return d;
}

// Stores the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void put_u32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_u64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Starts at the highest byte, p[3], and shifts it up as the lower ones join, which undoes put_u32.
std::uint32_t get_u32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
std::uint64_t get_u64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

// Stops at the first field that cannot be read, leaving the later ones unchanged, so the
// descriptor is usable only when this returns true.
bool file_des::serial(sistream& in) {
    return in.read_ulong(md5.first) && in.read_ulong(md5.second) && in.read_ulong(size) &&
           in.read_ulong(offset);
}

bool file_des::unserial(sostream& out) const {
    return out.write_ulong(md5.first) && out.write_ulong(md5.second) && out.write_ulong(size) &&
           out.write_ulong(offset);
}

std::uint16_t file_db_header::get_header_size() const {
    return std::uint16_t(header_size + tail_size);
}

// Takes the 92 bytes on trust from the caller; load uses the overload with a length instead.
bool file_db_header::unserial(const void* data) {
    return unserial(data, serial_size + tail_size);
}

bool file_db_header::unserial(const void* data, std::uint64_t available) {
    // The fixed part must be present before the common header is parsed, because header_size comes
    // out of that parse. Only then can the position of the tail be checked against the available
    // bytes.
    if (!data || available < serial_size) return false;
    file_util::file_header::unserial(data);
    if (header_size < serial_size || std::uint64_t(header_size) + tail_size > available) return false;
    const unsigned char* p = static_cast<const unsigned char*>(data) + header_size;
    if (std::memcmp(p, "bigp", 4) != 0) return false;
    std::memcpy(magic, p, 4);
    db_version = get_u32(p + 4);
    table_size = get_u64(p + 8);
    table_offset = get_u64(p + 16);
    entry_count = get_u64(p + 24);
    data_size = get_u64(p + 32);
    data_offset = get_u64(p + 40);
    return true;
}

bool file_db_header::serial(void* data, std::size_t& length) const {
    if (!data) return false;
    // The base class adds its own length to common, which then gives the place where the tail
    // starts. The caller's length is added to, not set, so it must hold a meaningful value on
    // entry; save starts it at 0.
    std::size_t common = 0;
    file_util::file_header::serial(data, common);
    unsigned char* p = static_cast<unsigned char*>(data) + common;
    std::memcpy(p, magic, 4);
    put_u32(p + 4, db_version);
    put_u64(p + 8, table_size);
    put_u64(p + 16, table_offset);
    put_u64(p + 24, entry_count);
    put_u64(p + 32, data_size);
    put_u64(p + 40, data_offset);
    length += common + tail_size;
    return true;
}

file_page::file_page(file_read_db* db, std::uint64_t index, std::uint64_t offset, std::uint64_t length,
                     file_util::gfile_map* map)
    : db_(db), index_(index), offset_(offset), length_(length), map_(map) {}

void file_page::del_ref() {
    // The count is decided under the page lock, the same lock get_page hands pages out under.
    std::lock_guard<std::mutex> lock(db_->page_mutex_);
    // The slot is emptied before the last reference goes, so get_page cannot find a page that is
    // being destroyed. The database must outlive this call, since the lock being held is its
    // member.
    if (get_ref() == 1) db_->remove_page(this);
    refobject::del_ref();
}

const unsigned char* file_page::get_data(std::uint64_t offset) {
    // Two threads that touch a fresh page together wait here, so they share one mapping instead of
    // making two.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!region_) {
        region_ = ref_ptr<file_util::gmap_region>::adopt(
            new file_util::gmap_region(map_.get(), file_util::file_mode_read, offset_, length_));
        if (!region_) return nullptr;
    }
    return static_cast<const unsigned char*>(region_->get_data(offset));
}

// The database is kept as a plain pointer: it already holds a reference on this handle, and a
// counted one back would keep both alive for good. The chunk carries the counted reference
// instead.
file_chunk_wrap::file_chunk_wrap(file_read_db* db, const file_des& des) : des_(des), db_(db) {}

file_chunk_wrap::~file_chunk_wrap() {
    delete chunk_;
}

void file_chunk_wrap::del_ref() {
    release(false);
}

void file_chunk_wrap::attach_to_db() {
    // The reference is added before the flag is set. A release running in between counts the
    // database as one more user and keeps the chunk, instead of subtracting a reference that is
    // not there yet.
    add_ref();
    std::lock_guard<std::mutex> lock(chunk_mutex_);
    held_by_db_ = true;
}

void file_chunk_wrap::release_by_db() {
    release(true);
}

// The count is read before this call's own reference is dropped. With the database and one user it
// is 2, and 2 - 1 = 1 takes the chunk away; with two users 3 - 1 = 2 leaves it. A release by the
// database only clears the flag, so remaining users keep their chunk.
void file_chunk_wrap::release(bool by_db) {
    file_chunk* dead = nullptr;
    {
        std::lock_guard<std::mutex> lock(chunk_mutex_);
        if (by_db)
            held_by_db_ = false;
        else if (get_ref() - (held_by_db_ ? 1 : 0) <= 1)
            dead = std::exchange(chunk_, nullptr);
    }
    // Outside the chunk lock: dropping the chunk releases pages (page lock) and may release the
    // database, whose disposal releases this handle's database reference.
    delete dead;
    // This may delete the handle, so it must follow the block above: the guard there unlocks a
    // mutex that is a member of this object. Until this line the caller's reference keeps the
    // handle alive while the chunk is deleted.
    refobject::del_ref();
}

// The pointer is borrowed, so the caller must hold a reference on the handle for as long as it
// uses the chunk.
file_chunk* file_chunk_wrap::prepare_chunk() {
    std::lock_guard<std::mutex> lock(chunk_mutex_);
    if (!chunk_) chunk_ = new file_chunk(db_);
    return chunk_;
}

std::uint64_t file_chunk_wrap::get_data(std::uint64_t offset, std::uint64_t length, char*& dst) {
    if (!dst) return 0;
    file_chunk* chunk = prepare_chunk();
    return chunk ? chunk->get_data(des_, offset, length, dst) : 0;
}

const unsigned char* file_chunk_wrap::get_data_ref(std::uint64_t offset, std::uint64_t length,
                                                   std::uint64_t& usable) {
    file_chunk* chunk = prepare_chunk();
    return chunk ? chunk->get_data_ref(des_, offset, length, usable) : nullptr;
}

bool file_chunk_wrap::in_one_page() const {
    return in_one_page(0, des_.size);
}

// With 65536-byte pages and an entry at file offset 65000, the first 536 bytes end at 65535 and
// fit in page 0, while 537 bytes reach page 1 and give false.
bool file_chunk_wrap::in_one_page(std::uint64_t offset, std::uint64_t length) const {
    std::uint64_t page = db_->get_page_size();
    if (offset > des_.size) return false;
    length = std::min(length, des_.size - offset);
    // An empty run has no last byte; without this test, first + length - 1 would name the byte
    // before it, possibly in the previous page.
    if (length == 0) return true;
    std::uint64_t first = des_.offset + offset;
    return first / page == (first + length - 1) / page;
}

file_chunk::file_chunk(file_read_db* db) : db_(db) {}

file_chunk::~file_chunk() {
    dispose();
}

void file_chunk::dispose() {
    // The pages are moved to a local map and released when it goes out of scope, after the chunk
    // lock is free. They have to go while db_ is still held, because releasing a page locks the
    // database's page mutex.
    clib::map<std::uint64_t, ref_ptr<file_page>> pages;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages.swap(pages_);
    }
}

// The chunk keeps the reference and returns a borrowed pointer. Asking again for the same index
// gives the same page, so addresses handed out earlier stay mapped.
file_page* file_chunk::get_page(std::uint64_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(index);
    if (it != pages_.end()) return it->second.get();
    ref_ptr<file_page> page = ref_ptr<file_page>::adopt(db_->get_page(index));
    if (!page) return nullptr;
    file_page* p = page.get();
    pages_.emplace(index, std::move(page));
    return p;
}

namespace {

// Reads n bytes at offset of the descriptor into dst; false on an error or a short file.
bool read_at(int fd, char* dst, std::uint64_t n, std::uint64_t offset) {
    while (n > 0) {
        // pread takes its own offset and leaves the descriptor's position alone, so several
        // threads can read through one descriptor.
        const ssize_t got = ::pread(fd, dst, std::size_t(n), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file with bytes still wanted. It has to end the loop, since trying
        // again would return zero each time.
        if (got <= 0) return false;
        dst += got;
        offset += std::uint64_t(got);
        n -= std::uint64_t(got);
    }
    return true;
}

}  // namespace

std::uint64_t file_chunk::get_data(const file_des& des, std::uint64_t offset, std::uint64_t length,
                                   char*& dst) {
    if (offset > des.size) return 0;
    // The test above keeps this subtraction from wrapping. An offset equal to the size leaves a
    // length of 0, so the loop does not run.
    length = std::min(length, des.size - offset);
    const std::uint64_t page_size = db_->get_page_size();
    std::uint64_t pos = des.offset + offset;
    const std::uint64_t end = pos + length;
    std::uint64_t copied = 0;
    // A page some user holds is read through its mapping; any other part is read from the file with
    // pread, which costs no mapping to set up and tear down.
    while (pos < end) {
        const std::uint64_t index = pos / page_size;
        const std::uint64_t in_page = pos % page_size;
        // Each round stops at a page boundary. With 65536-byte pages, 1000 bytes from file
        // position 65000 take two rounds: 536 from page 0, then 464 from the start of page 1.
        std::uint64_t n = std::min(end - pos, page_size - in_page);
        ref_ptr<file_page> held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pages_.find(index);
            // The copied reference keeps the page mapped after the chunk lock is released, even if
            // the chunk drops its own.
            if (it != pages_.end()) held = it->second;
        }
        ref_ptr<file_util::gfile_map> map;
        // The chunk's own pages come first, since they need no database lock. Otherwise a page
        // held through another handle will do, and the same call supplies the open file for the
        // pread branch.
        if (!held) held = ref_ptr<file_page>::adopt(db_->find_held_page(index, map));
        if (held) {
            const unsigned char* src = held->get_data(in_page);
            if (!src) break;
            // The file's last page can be shorter than page_size, so the page's own length is the
            // limit.
            n = std::min(n, held->get_length() - in_page);
            std::memcpy(dst, src, std::size_t(n));
        } else if (!map || !read_at(map->get_fd(), dst, n, pos)) {
            break;
        }
        // Advanced only after a whole piece has arrived, so after a break dst stands just past the
        // bytes counted in copied.
        dst += n;
        pos += n;
        copied += n;
    }
    return copied;
}

const unsigned char* file_chunk::get_data_ref(const file_des& des, std::uint64_t offset, std::uint64_t length,
                                              std::uint64_t& usable) {
    // Equality is refused too, since there is no byte at the end to point to. On each null return
    // usable is left untouched.
    if (offset >= des.size) return nullptr;
    length = std::min(length, des.size - offset);
    const std::uint64_t page_size = db_->get_page_size();
    std::uint64_t pos = des.offset + offset;
    // Goes through get_page, unlike the copying read, because the chunk must keep the page for the
    // returned address to stay mapped.
    file_page* page = get_page(pos / page_size);
    std::uint64_t in_page = pos % page_size;
    const unsigned char* src = page ? page->get_data(in_page) : nullptr;
    if (!src) return nullptr;
    // For a run of 1000 bytes starting 65000 into a 65536-byte page, usable is 536; the caller
    // asks again at offset + 536 for the rest.
    usable = std::min(length, page->get_length() - in_page);
    return src;
}

file_read_db::file_read_db() = default;

file_read_db::~file_read_db() {
    dispose();
}

bool file_read_db::load(const char* name) {
    if (!name) return false;
    file_util::location where;
    if (!file_util::locate(name, file_util::lookup_copy, where)) return false;
    ref_ptr<file_util::gfile_map> map = ref_ptr<file_util::gfile_map>::adopt(new file_util::gfile_map);
    if (!map || !map->load(where.path.c_str())) return false;
    // The real size of the open file, not the cached one: everything below is checked against it.
    std::int64_t real = map->get_file_size();
    if (real < std::int64_t(file_util::file_header::serial_size + file_db_header::tail_size)) return false;

    // A failure above this point leaves the contents loaded earlier in place; from here on they
    // are gone, whatever the outcome.
    dispose();
    name_ = name;
    file_size_ = std::uint64_t(real);
    page_size_ = file_util::gfile_map::get_page_size();
    // Rounds up so that a partial last page counts: 65537 bytes in 65536-byte pages make 2 pages,
    // the second 1 byte long.
    page_count_ = (file_size_ + page_size_ - 1) / page_size_;
    {
        std::lock_guard<std::mutex> lock(page_mutex_);
        map_ = map;
        // Only empty slots are made here; get_page creates the page objects when they are asked
        // for.
        pages_.assign(std::size_t(page_count_), nullptr);
    }
    bool ok = false;
    {
        ref_ptr<file_page> first = ref_ptr<file_page>::adopt(get_page(0));
        const unsigned char* head = first ? first->get_data(0) : nullptr;
        // Only the first page's length is offered, so the whole header must lie inside page 0. The
        // surrounding block drops the page before a failed load is disposed.
        ok = head && header_.unserial(head, first->get_length()) && read_table();
    }
    if (!ok) dispose();
    return ok;
}

bool file_read_db::read_table() {
    const std::uint64_t count = header_.entry_count;
    // A huge count can wrap this product. The division test comes first in the condition below and
    // ends it, so a wrapped value is not used.
    const std::uint64_t bytes = count * file_des::get_size();
    // Every descriptor takes 32 bytes of the file, so the count is bounded by the file before anything
    // is allocated, and the table must lie inside the file.
    if (count > file_size_ / file_des::get_size() || header_.table_size < bytes ||
        header_.table_offset > file_size_ || header_.table_size > file_size_ - header_.table_offset)
        return false;
    // An empty database is valid and has no table to map.
    if (count == 0) return true;
    ref_ptr<file_util::gmap_region> table =
        ref_ptr<file_util::gmap_region>::adopt(get_map_region(header_.table_offset, bytes));
    if (!table) return false;
    simem_stream in(table->get_data(0), std::size_t(bytes), false);
    for (std::uint64_t i = 0; i < count; ++i) {
        file_des des;
        // The INT_MAX limit keeps the 32-bit cast in get_file_size exact. The offset is tested
        // before it is subtracted, so the remaining length cannot wrap.
        if (!des.serial(in) || des.size > std::uint64_t(INT_MAX) || des.offset > file_size_ ||
            des.size > file_size_ - des.offset)
            return false;
        file_chunk_wrap* wrap = new file_chunk_wrap(this, des);
        if (!wrap) return false;
        add_file_wrap(des.md5, wrap);
        // Drops the creator's reference and leaves the one taken by add_file_wrap. If a later
        // descriptor is bad, load's dispose releases the handles stored so far.
        wrap->del_ref();
    }
    return true;
}

file_chunk_wrap* file_read_db::get_chunk_wrap(const char* name) {
    return name ? get_chunk_wrap(digest_of(name)) : nullptr;
}

file_chunk_wrap* file_read_db::get_chunk_wrap(const math::md5long& digest) {
    file_chunk_wrap* wrap = nullptr;
    {
        std::lock_guard<std::mutex> lock(entry_mutex_);
        auto it = entries_.find(digest);
        if (it == entries_.end()) return nullptr;
        wrap = it->second;
        // Taken under the entry lock: dispose empties the map under the same lock before releasing
        // handles, so a handle found here still has the database's reference.
        wrap->add_ref();
    }
    // Every handle a user holds has its chunk, and with it a reference on this database.
    wrap->prepare_chunk();
    return wrap;
}

bool file_read_db::exists(const char* name) {
    return name && exists(digest_of(name));
}

bool file_read_db::exists(const math::md5long& digest) {
    std::lock_guard<std::mutex> lock(entry_mutex_);
    return entries_.count(digest) != 0;
}

bool file_read_db::get_file_des(const char* name, file_des& out) {
    return name && get_file_des(digest_of(name), out);
}

bool file_read_db::get_file_des(const math::md5long& digest, file_des& out) {
    std::lock_guard<std::mutex> lock(entry_mutex_);
    auto it = entries_.find(digest);
    if (it == entries_.end()) return false;
    out = it->second->get_file_des();
    return true;
}

void file_read_db::get_file_des_list(clib::vector<file_des>& out) {
    std::lock_guard<std::mutex> lock(entry_mutex_);
    // Appends to out without clearing it, so descriptors already there are kept.
    for (const auto& e : entries_) out.push_back(e.second->get_file_des());
}

file_page* file_read_db::get_page(std::uint64_t index) {
    std::lock_guard<std::mutex> lock(page_mutex_);
    if (index >= pages_.size()) return nullptr;
    // The table holds plain pointers, not references. The page lock, also taken by a page's
    // release, makes it possible to add a reference to a page found here.
    if (file_page* page = pages_[std::size_t(index)]) {
        page->add_ref();
        return page;
    }
    std::uint64_t offset = index * page_size_;
    // The last page ends with the file: for 100000 bytes in 65536-byte pages, page 1 starts at
    // 65536 and is 34464 long. The new page's first reference belongs to the caller.
    file_page* page = new file_page(this, index, offset,
                                    std::min<std::uint64_t>(page_size_, file_size_ - offset), map_.get());
    if (page) pages_[std::size_t(index)] = page;
    return page;
}

file_page* file_read_db::find_held_page(std::uint64_t index, ref_ptr<file_util::gfile_map>& map) {
    std::lock_guard<std::mutex> lock(page_mutex_);
    // Set before the lookup, so the caller has the file to read from even when no page is held.
    // Unlike get_page, this creates no page.
    map = map_;
    if (index >= pages_.size()) return nullptr;
    file_page* page = pages_[std::size_t(index)];
    if (page) page->add_ref();
    return page;
}

void file_read_db::remove_page(file_page* page) {
    if (disposing_) return;
    std::uint64_t i = page->get_page_index();
    // A page can outlive a dispose and find the table empty or refilled by another load. Comparing
    // the pointer keeps it from clearing a slot that belongs to a different page.
    if (i < pages_.size() && pages_[std::size_t(i)] == page) pages_[std::size_t(i)] = nullptr;
}

file_util::gmap_region* file_read_db::get_map_region(std::uint64_t offset, std::uint64_t length) {
    if (!map_) return nullptr;
    auto* region = new file_util::gmap_region(map_.get(), file_util::file_mode_read, offset, length);
    // A region object can exist without an address when the mapping failed; it is released here so
    // that callers need to test only for null.
    if (region && !region->get_address()) {
        region->del_ref();
        return nullptr;
    }
    return region;
}

void file_read_db::add_file_wrap(const math::md5long& digest, file_chunk_wrap* wrap) {
    if (!wrap) return;
    // The database's reference is taken before the handle becomes visible in the map, so a lookup
    // cannot meet one that the database does not hold.
    wrap->attach_to_db();
    file_chunk_wrap* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(entry_mutex_);
        file_chunk_wrap*& slot = entries_[digest];
        old = std::exchange(slot, wrap);
    }
    // Released outside the entry lock, because it may delete the handle and its chunk, and that
    // can go on to the database's own disposal, which takes this lock.
    if (old) old->release_by_db();
}

void file_read_db::dispose() {
    clib::map<math::md5long, file_chunk_wrap*> entries;
    {
        std::lock_guard<std::mutex> lock(entry_mutex_);
        entries.swap(entries_);
    }
    // The handles were swapped out first so that they are released without the entry lock. A
    // handle still held by a user survives this and loses only its place in the map.
    for (auto& e : entries) e.second->release_by_db();
    {
        std::lock_guard<std::mutex> lock(page_mutex_);
        disposing_ = true;
        pages_.clear();
        pages_.shrink_to_fit();
        disposing_ = false;
        // Pages still in use hold their own reference on the open file, so their mappings do not
        // depend on this one.
        map_.reset();
    }
    page_count_ = 0;
    file_size_ = 0;
    header_ = file_db_header();
}

bool file_db_manager::add(file_read_db* db) {
    if (!db || db->get_name().empty()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dbs_.emplace(db->get_name(), ref_ptr<file_read_db>(db)).second) return false;
    }
    // The new name may sort first: adding "a" beside "b" moves all lookups to "a", so sizes
    // remembered from "b", absences included, no longer hold.
    file_cache_manager::get_instance().clear_all();
    return true;
}

bool file_db_manager::remove(const char* name) {
    if (!name) return false;
    // Declared outside the locked block so that the registry's reference is dropped on return. If
    // it was the last one, the database is torn down without holding up other registry users.
    ref_ptr<file_read_db> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = dbs_.find(std::string_view(name));
        if (it == dbs_.end()) return false;
        gone = std::move(it->second);
        dbs_.erase(it);
    }
    file_cache_manager::get_instance().clear_all();
    return true;
}

bool file_db_manager::remove(file_read_db* db) {
    if (!db) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = dbs_.find(db->get_name());
        // A different database may be registered under the same name, and that one must stay. The
        // lock ends with this block because remove by name takes the same non-recursive mutex.
        if (it == dbs_.end() || it->second.get() != db) return false;
    }
    return remove(db->get_name().c_str());
}

file_read_db* file_db_manager::find(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = dbs_.find(std::string_view(name));
    return it == dbs_.end() ? nullptr : it->second.get();
}

file_chunk_wrap* file_db_manager::find_file(const char* name) {
    file_read_db* db = nullptr;
    return find_file(name, db);
}

file_chunk_wrap* file_db_manager::find_file(const char* name, file_read_db*& db) {
    db = nullptr;
    if (!name) return nullptr;
    ref_ptr<file_read_db> first = lookup_db();
    file_chunk_wrap* wrap = first ? first->get_chunk_wrap(name) : nullptr;
    // The plain pointer stays valid after first is gone, because the chunk prepared for the
    // returned handle holds a reference on the database.
    if (wrap) db = first.get();
    return wrap;
}

file_chunk_wrap* file_db_manager::find_file(const math::md5long& digest) {
    ref_ptr<file_read_db> first = lookup_db();
    return first ? first->get_chunk_wrap(digest) : nullptr;
}

ref_ptr<file_read_db> file_db_manager::lookup_db() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The reference is copied under the lock, so a remove on another thread cannot free the
    // database while the caller searches it.
    return dbs_.empty() ? ref_ptr<file_read_db>() : dbs_.begin()->second;
}

void file_write_db::set_base_path(const char* folder) {
    // A null or empty folder leaves the base empty, and names are then opened exactly as given.
    base_ = folder ? folder : "";
    if (!base_.empty() && base_.back() != '/') base_ += '/';
}

bool file_write_db::add(const char* name) {
    if (!name || is_exist(name)) return false;
    clib::string path = base_ + name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // The size is taken from the open file, and only a regular file within the limit passes, so
    // the buffer is not resized until the size is known to be acceptable.
    struct stat st;
    bool ok =
        ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= max_input_alloc;
    file_write_db_file file;
    if (ok) {
        file.data.resize(std::size_t(st.st_size));
        ok = file_util::read_data(file.data.data(), std::uint32_t(file.data.size()), f) == file.data.size();
    }
    std::fclose(f);
    if (!ok) return false;
    file.name = name;
    return add(std::move(file));
}

bool file_write_db::add(const char* name, const void* data, std::size_t length) {
    // Null data is accepted with length 0 and makes an empty entry.
    if (!name || (!data && length) || length > max_input_alloc) return false;
    file_write_db_file file;
    file.name = name;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    file.data.assign(p, p + length);
    return add(std::move(file));
}

bool file_write_db::add(file_write_db_file file) {
    if (file.name.empty() || is_exist(file.name.c_str())) return false;
    // The other two overloads end here. The digest is computed from the name, replacing any the
    // caller filled in, so the table agrees with what lookups by name will hash.
    file.md5 = digest_of(file.name.c_str());
    files_.push_back(std::move(file));
    return true;
}

bool file_write_db::is_exist(const char* name) const {
    if (!name) return false;
    for (const file_write_db_file& f : files_)
        if (f.name == name) return true;
    return false;
}

void file_write_db::dispose() {
    files_.clear();
}

std::uint64_t file_write_db::save(const char* path) {
    if (!path) return 0;
    file_db_header header;
    header.file_type = file_util::file_type_package;
    header.entry_count = files_.size();
    header.table_size = file_des::get_size() * header.entry_count;
    // The table follows the header and the data follows the table. Two files of 10 and 20 bytes
    // with a 92-byte header put the table at 92, the data at 92 + 64 = 156 and the entries at 156
    // and 166, for a total of 186.
    header.table_offset = header.get_header_size();
    header.data_offset = header.table_offset + header.table_size;
    for (const file_write_db_file& f : files_) header.data_size += f.data.size();
    const std::uint64_t total = header.data_offset + header.data_size;
    if (total > UINT32_MAX) return 0;
    header.size = std::uint32_t(total);

    // Header and table are built in memory before the target is opened, so a failure here leaves
    // an existing file as it was.
    somem_stream head;
    unsigned char bytes[file_util::file_header::serial_size + file_db_header::tail_size];
    std::size_t length = 0;
    header.serial(bytes, length);
    bool ok = head.write_bytes(bytes, length);
    std::uint64_t offset = header.data_offset;
    for (const file_write_db_file& f : files_) {
        file_des des;
        des.md5 = f.md5;
        des.size = f.data.size();
        des.offset = offset;
        offset += des.size;
        ok = ok && des.unserial(head);
    }
    if (!ok) return 0;

    file_util::clear_cache(path, true);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 0;
    ok = std::fwrite(head.get_data(), 1, head.get_data_size(), out) == head.get_data_size();
    // The bytes must go out in the order the table loop used, since the offsets there are running
    // sums over files_.
    for (const file_write_db_file& f : files_)
        ok = ok && (f.data.empty() || std::fwrite(f.data.data(), 1, f.data.size(), out) == f.data.size());
    // fclose stands first so that it runs even after a failed write, and its result counts because
    // buffered bytes may reach the file only then.
    ok = std::fclose(out) == 0 && ok;
    // Cleared again because a size looked up during the write could be that of a partial file.
    file_util::clear_cache(path, true);
    struct stat st;
    // Comparing with the size on disk catches a short file. A result of 0 from here still leaves
    // whatever was written at the path.
    if (!ok || ::stat(path, &st) != 0 || std::uint64_t(st.st_size) != total) return 0;
    return total;
}

}  // namespace clib
