// UI definition libraries (".sui" files): sdata_library reads one, sdata_manager keeps the loaded
// ones by name, loads a library's dependencies before the library itself, resolves references of the
// form "library:element" and releases libraries nothing uses any more, at most one per frame.
//
// File: the common 44-byte header (type 2, body size = the bytes after it), "SUI", a version byte (0),
// "LIBS" and one tagged list of dependency names, then sections until the end of the file or an unknown
// tag: "RESS" (embedded textures), "ELEM" (element records), "NAME" (element names) and "PAIN" (empty).
// Every length and count in a file is checked against the bytes really there before anything is read
// or allocated for it.
//
// Limits: a few bytes of a file can stand for a record that takes a thousand times their size in
// memory (a frame of one painter is about 24 bytes in a file and 700 in memory), so what the records of
// one library may make is bounded, far above what a hand-made screen needs: 4096 frames in one component
// record, 4096 painters in one frame, 131072 painters in the whole library (frames, thumbs and
// indicators together, about 90 MB). A record that would pass one is refused (its slot stays empty, as
// for a record that cannot be read) with the line "[UI ERROR] lib %s element %u refused: more than %u
// %s\n" (library, element index, the limit and what it counts); once the library's painters are used
// up, every further record that has a painter is refused.
//
// Ownership: a library owns its element records and holds one reference on each embedded texture. The
// manager holds one reference per loaded library; every widget built from a record and every by-name
// element reference naming a library hold one more.
//
// Threading: GL thread only.
#pragma once

#include <cstdint>

#include "core/file_stream.h"
#include "core/file_util.h"
#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/singleton.h"
#include "sui/resource_bytes.h"
#include "sui/sui_seams.h"

namespace sui {

class sdata;
class spainter;
class stexture;

class sdata_library : public clib::refobject {
public:
    static constexpr unsigned max_record_frames = 4096;
    static constexpr unsigned max_frame_painters = 4096;
    static constexpr unsigned max_library_painters = 131072;

    sdata_library() = default;
    ~sdata_library() override;

    // Opens the logical file (the writable copy or the packaged asset, else the entry of the packed
    // database, read in place), checks the header, "SUI", the version and reads "LIBS"; the stream stays
    // open for load. A header that does not match the file (44 bytes or fewer, another body size, another
    // type) deletes the writable copy so that it can be fetched again. 1 on success, else 0.
    int init(const char* path);
    // Reads the sections, closes the stream and applies the names. 1, or 0 when no file is open.
    int load();

    // The first element, in index order, whose name equals the argument; null for null.
    sdata* get_sdata(const char* name) const;
    // The element by index; null when out of range or empty.
    sdata* get_sdata(unsigned index) const;
    // The embedded texture by index (no reference added), null when there is none.
    stexture* get_texture(unsigned index) const;
    void clear_data();
    void clear_res();

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    const clib::string& get_path() const { return path_; }
    const clib::list<clib::string>& get_dependencies() const { return dependencies_; }
    std::int8_t get_version() const { return version_; }
    std::size_t get_element_count() const { return elements_.size(); }
    std::size_t get_texture_count() const { return textures_.size(); }
    // Always null: "PAIN" carries nothing.
    spainter* get_default_painter() const { return nullptr; }

    // The accounting of the limits above, called by the records while the library reads them. Each
    // counts one more frame of the record being read (which starts the frame's painter count), one more
    // painter of the current frame, or one more painter of the library; false once a limit is passed,
    // which also marks the record being read for refusal.
    bool admit_frame();
    bool admit_frame_painter();
    bool admit_painter();

private:
    int read_res();
    int read_element();
    int read_element_name_map();
    int read_default_pain() { return 1; }
    void load_finish();
    void close_stream();
    bool refuse(unsigned limit, const char* what);

    clib::vector<sdata*> elements_;
    clib::string name_;
    clib::list<clib::string> dependencies_;
    clib::map<std::uint16_t, clib::string> element_names_;
    std::int8_t version_ = 0;
    clib::vector<stexture*> textures_;  // one reference each
    clib::sistream* stream_ = nullptr;  // file_ or entry_stream_ between init and load
    clib::sifmem_stream file_;
    clib::simem_stream entry_stream_;
    clib::string path_;
    resource_bytes entry_;  // a database entry's bytes, held until the library goes or is opened again
    // What the record being read has made so far, and the limit it passed (what: null while it passed
    // none).
    unsigned record_frames_ = 0;
    unsigned frame_painters_ = 0;
    unsigned painters_ = 0;  // the whole library's
    unsigned refused_limit_ = 0;
    const char* refused_what_ = nullptr;
};

// The UI manager's definition seam: the manager installs itself there when it is made (on the first
// library load), taking over the UI manager's default UI path, so the UI manager's per-frame step and
// its script look-ups reach it from then on.
class sdata_manager : public ui_definitions {
public:
    static sdata_manager& get_instance() { return clib::singleton<sdata_manager>::get_instance(); }
    sdata_manager();

    // The library loaded under name; else a new one from path, its dependencies loaded first (each as
    // default UI path + name + ".sui"; a missing one does not stop the library). Null when name is null,
    // when it is not loaded and path is null, when init fails, or when the name is being loaded already
    // (a chain of dependencies that comes back to it). The caller gets no reference of its own.
    sdata_library* load(const char* path, const char* name);
    // Lookup by name, no reference added.
    sdata_library* get_library(const char* name) override { return find(name); }
    bool contain(const char* name) const { return find(name) != nullptr; }
    // The library named before the first colon of a reference (the whole string without one).
    sdata_library* get_lib(const char* ref) const;
    // The element named after the first colon in the library named before it.
    sdata* get_sdata(const char* ref) const;
    // Splits at the first ":"; without one, or for an empty string, lib is the whole string and element
    // is left as it is.
    static void splist_lib_name(const char* ref, clib::string& lib, clib::string& element);
    // Drops the manager's reference and forgets the name, whoever else still holds the library.
    void unload(const char* name) override;
    // Forgets the entry under the library's name when it holds that very library, and drops the
    // reference.
    void remove(sdata_library* library);
    // Once per frame: releases the first library (in map order) that only the manager holds.
    void update() override;
    // Drops every reference (at exit).
    void clear();

    void set_default_ui_path(const char* path) { default_ui_path_ = path ? path : ""; }
    void set_default_path(const char* path) override { set_default_ui_path(path); }
    const clib::string& get_default_ui_path() const { return default_ui_path_; }
    std::size_t size() const { return libraries_.size(); }

private:
    sdata_library* find(const char* name) const;

    clib::map<clib::string, sdata_library*> libraries_;  // one reference each
    clib::list<clib::string> loading_;
    clib::string default_ui_path_;
};

}  // namespace sui
