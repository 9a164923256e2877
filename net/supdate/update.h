// The updater's download records, groups and speed meter:
//   supdate::update        one file to fetch (or to delete), its received bytes and its state; listed by
//                          the scheduler's path map and by every group that asked for it (one reference
//                          each);
//   supdate::auto_update   a record made from a server operation, carrying the operation id;
//   supdate::update_group  a prioritised batch of records with its progress and complete functions;
//   supdate::speed_statistics  the download rate over a ring of time sections (one shared meter).
// Progress and completion of a group whose function names are "__sui__" go to the UI library
// downloader (supdate::set_ui_downloader) before any script.
//
// Threading: the main thread, except oncomplete, which the task worker runs while the record is under
// verification; the main thread then touches only the record's flags and lists, never its data. A zlib
// payload is unpacked into the new copy on the task worker as its pieces arrive: the main thread hands
// each piece over as a task of its own, so the worker unpacks the pieces, then runs the check, in order.
#pragma once

#include <cstdint>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/object.h"
#include "net/supdate/update_file.h"

namespace supdate {

class update_group;

// The tag under which the UI library downloader queues its files; scripts may not use it.
inline constexpr const char* sui_tag = "__sui__";

// The UI library downloader as the updater sees it: each returns true when it took the event.
class ui_downloader {
public:
    virtual ~ui_downloader() = default;
    virtual bool file_complete(const char* path, bool ok) = 0;
    virtual bool file_process(const char* path, unsigned received, unsigned size) = 0;
};
// Installs the downloader (not owned; null removes it).
void set_ui_downloader(ui_downloader* d);

// Progress and completion reports: the downloader's when the function name is "__sui__" and it takes
// the event, otherwise the script function's.
void report_progress(const char* fn, const char* path, unsigned received, unsigned size);
void report_complete(const char* fn, const char* path, unsigned value, unsigned done, unsigned total,
                     bool ok);

class speed_statistics {
public:
    speed_statistics();
    // Bytes per second over the ring; 0 when no time has passed. Moves to the next section when the
    // current one is full.
    float calc_speed();
    // Replaces the ring by count empty sections of length ms; ignored when either is 0.
    void set_section_data(unsigned count, unsigned length);
    // Adds bytes to the current section.
    void add_bytes(std::uint64_t n) { sections_[current_].bytes += n; }
    // Zeroes every section.
    void clear();

    struct section {
        std::uint64_t start = 0;
        std::uint64_t bytes = 0;
        std::uint64_t elapsed = 0;
    };
    const clib::vector<section>& sections() const { return sections_; }
    unsigned section_length() const { return length_; }

private:
    clib::vector<section> sections_;
    unsigned length_ = 100;
    std::size_t current_ = 0;
};

class update : public clib::refobject {
public:
    enum { op_download = 1, op_delete = 3 };

    explicit update(int op_type = op_download);
    ~update() override;

    virtual unsigned get_opid() { return 0; }
    // True at once when started or under verification; otherwise sends the request from the received
    // count when the update session exists (true) or marks the record not started (false).
    virtual bool start();
    virtual void onerror() {}
    void stop() { started = false; }
    bool open() { return true; }
    void close() {}

    // Sets the logical name and its key (MD5 as 32 lowercase hex digits).
    void set_path(const char* name);
    // The server announced the file: keeps the size, makes the data stream when there is none (it grows
    // as bytes arrive, never beyond the size), reports progress.
    void onstart(unsigned size, const char* progress);
    // Appends a piece, carries the payload's CRC-32 over its payload bytes, hands a zlib payload's new
    // bytes to the unpacking and reports progress. Bytes past the announced size fail the file.
    void ondata(unsigned length, const unsigned char* bytes, const char* progress);
    // Drops the received bytes (and the copy being unpacked) so that the next start asks from byte 0.
    void discard_data();
    // Tells every group that lists the record (reports are made after all groups have been updated)
    // and empties the group list.
    void complete(bool ok);
    // Removes the local copy.
    void del_file();
    void regist(update_group* g);
    void unregist(update_group* g);
    static float calc_speed();
    // The check and store of the received container (task worker).
    bool oncomplete();

    static speed_statistics v_info;

    int op_type;
    unsigned file_id = 0;
    unsigned size = 0;
    unsigned received = 0;
    bool started = false;
    bool verifying = false;
    bool overrun = false;  // a piece would have passed the announced size
    clib::string key;
    clib::string path;
    clib::list<update_group*> groups;
    std::uint16_t retries = 3;
    clib::smem_stream* data = nullptr;
    // The CRC-32 of the payload bytes received so far and the container offset it has reached, so that
    // the check after the last piece does not read the whole payload again.
    std::uint32_t payload_crc = 0;
    std::uint64_t crc_through = 0;
    // The new copy of a zlib payload, unpacked on the task worker as the pieces arrive (null until the
    // head has come and shown a zlib payload for this name), and the container offset handed to it.
    clib::ref_ptr<payload_unpacker> unpacking;
    std::uint64_t unpack_through = 0;

private:
    bool check_and_store();
    void advance_crc();
    void advance_unpacking();
    // Drops the copy being unpacked and forgets it.
    void drop_unpacking();
};

class auto_update : public update {
public:
    auto_update(int op_type, unsigned opid) : update(op_type), opid(opid) {}
    unsigned get_opid() override { return opid; }
    unsigned opid;
};

// A completion report waiting to be made.
struct file_report {
    clib::string fn;
    clib::string path;
    unsigned value;
    unsigned done;
    unsigned total;
    bool ok;
};

class update_group {
public:
    update_group(short level, const char* progress, const char* complete);
    // Releases the records still listed (without touching the scheduler's path map).
    ~update_group();
    update_group(const update_group&) = delete;
    update_group& operator=(const update_group&) = delete;

    // The first record not under verification, or null.
    update* get_next_down();
    bool complete_down() const { return records.empty(); }
    // Per mille.
    unsigned get_down_progress() const;
    unsigned get_total_size() const;
    // Lists the record with a reference of its own (nothing when listed already).
    bool add_update(update* r);
    // Unlists the record, drops this group from its group list and releases it; false when not listed.
    bool remove_udpate(update* r);
    // The record finished: unlisted, counted and reported (into deferred when given, else at once).
    void on_file_ok(update* r, bool ok, clib::vector<file_report>* deferred = nullptr);
    // Stops the current record and puts it back at the front.
    void stop();
    // Releases every record, dropping each from the scheduler's path map.
    void clear_all();

    const unsigned group_id;
    short level;
    bool auto_flag = false;
    unsigned total = 0;
    unsigned done = 0;
    unsigned last_opid = 0;
    clib::list<update*> records;
    update* current = nullptr;
    clib::string progress_fn;
    clib::string complete_fn;
};

}  // namespace supdate
