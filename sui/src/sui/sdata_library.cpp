/*
 * Opens a UI definition library, decodes its tagged sections into textures and element records,
 * and keeps loaded libraries in a map by name. init finds the bytes, as a file of their own or as
 * an entry located through the lookup database, checks the header and reads the dependency names;
 * load then reads the remaining sections and closes the stream, so it needs a successful init
 * first. The manager loads the dependencies between those two steps and stores the library
 * afterwards. Elements and textures are addressed by slot index, so an unusable one leaves a null
 * slot instead of shifting its successors. The admit methods count frames and painters against
 * limits and note a refusal, which read_element checks after each record.
 */
#include "sui/sdata_library.h"

#include <cstring>

#include "core/file_header.h"
#include "core/log.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "sui/sdata.h"
#include "sui/smanager.h"
#include "sui/stexture.h"
#include "sui/stexture_manager.h"

namespace sui {

namespace {

bool read_tag(clib::sistream* in, char (&tag)[4]) {
    return in->read_bytes(tag, 4);
}

// The tag has no terminating zero, so exactly four bytes are compared; text must hold at least
// four characters.
bool tag_is(const char (&tag)[4], const char* text) {
    return std::memcmp(tag, text, 4) == 0;
}

}  // namespace

sdata_library::~sdata_library() {
    clear_data();
    clear_res();
}

// stream_ points at one of the two members cleared here, so it is nulled as well. A null stream_
// is also how load knows there is nothing to read.
void sdata_library::close_stream() {
    stream_ = nullptr;
    file_.close();
    entry_stream_.clear();
}

// Returns 1 with the stream standing just after the dependency list, where load picks up; every
// failure returns 0 with stream_ null. Calling it again drops the earlier stream and dependency
// names, but not the records and textures already loaded.
int sdata_library::init(const char* path) {
    close_stream();
    // Released only after close_stream, because entry_stream_ reads from this entry's bytes.
    entry_.reset();
    dependencies_.clear();
    path_ = path ? path : "";
    if (!path) return 0;

    if (file_.open(path)) {
        stream_ = &file_;
    } else {
        clib::file_util::location where;
        if (!clib::file_util::locate(path, clib::file_util::lookup_database, where) || where.size <= 0)
            return 0;
        if (!entry_.open(path, where, 0, where.size) ||
            !entry_stream_.reset(entry_.data(), entry_.size(), false)) {
            entry_.reset();
            return 0;
        }
        stream_ = &entry_stream_;
    }

    // The header's defaults stand when the file holds no more than the header itself.
    clib::file_util::file_header header;
    const std::uint64_t total = stream_->avaible();
    if (total > clib::file_util::file_header::serial_size) {
        header.unserial(stream_->get_bytes(clib::file_util::file_header::serial_size));
    } else {
        stream_->skip_point(std::size_t(total));
    }
    const std::uint64_t after = total > clib::file_util::file_header::serial_size
                                    ? total - clib::file_util::file_header::serial_size
                                    : 0;
    // The declared size must match the bytes behind the header exactly: with 100 bytes left,
    // header.size has to be 100. A mismatch or a different file type closes the stream first and
    // then hands the path to fremove, so a failed check here costs the file and not just the load.
    if (header.size != after || header.file_type != clib::file_util::file_type_ui_library) {
        close_stream();
        entry_.reset();
        clib::file_util::fremove(path, false);
        return 0;
    }

    char magic[3];
    std::int8_t version = -1;
    if (!stream_->read_bytes(magic, 3) || std::memcmp(magic, "SUI", 3) != 0 ||
        !stream_->read_char(reinterpret_cast<char&>(version)) || version != 0) {
        close_stream();
        return 0;
    }
    version_ = version;
    char tag[4];
    clib::sio_data libs;
    if (!read_tag(stream_, tag) || !tag_is(tag, "LIBS") || !libs.unserializ(stream_) ||
        libs.type != clib::SIO_LIST || !libs.get_list()) {
        close_stream();
        return 0;
    }
    // Empty names and repeats are dropped while the order of first appearance is kept: a, b, a
    // gives a, b.
    for (const clib::sio_data& entry : *libs.get_list()) {
        clib::string dep = entry.get_string();
        if (dep.empty()) continue;
        bool seen = false;
        for (const clib::string& d : dependencies_) seen = seen || d == dep;
        if (!seen) dependencies_.push_back(dep);
    }
    return 1;
}

// Sections may come in any order. An unknown tag or a section returning 0 ends the loop, but the
// result is still 1 and whatever was read before stays usable. The stream is closed at the end, so
// a second call without a new init returns 0.
int sdata_library::load() {
    if (!stream_) return 0;
    char tag[4];
    while (stream_->avaible() > 0 && read_tag(stream_, tag)) {
        int ok = 0;
        if (tag_is(tag, "RESS"))
            ok = read_res();
        else if (tag_is(tag, "ELEM"))
            ok = read_element();
        else if (tag_is(tag, "NAME"))
            ok = read_element_name_map();
        else if (tag_is(tag, "PAIN"))
            ok = read_default_pain();
        if (!ok) break;
    }
    close_stream();
    load_finish();
    return 1;
}

int sdata_library::read_res() {
    std::uint32_t length = 0;
    std::uint16_t count = 0;
    if (!stream_->read_uint(length) || !stream_->read_ushort(count)) return 0;
    clear_res();
    // One slot more than the count, so index count is valid and stays null.
    textures_.assign(std::size_t(count) + 1, nullptr);
    stexture_manager& textures = stexture_manager::get_instance();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t kind = 0;
        std::uint32_t size = 0;
        if (!stream_->read_uchar(kind) || !stream_->read_uint(size)) return 0;
        // A texture whose bytes are not all there ends the loading; what was read so far stays.
        if (std::uint64_t(size) > std::uint64_t(stream_->avaible())) return 0;
        // Taken before get_bytes moves the stream, so it is the position of the texture's first
        // byte.
        const int offset = int(stream_->get_current_offset());
        // An empty texture, or a kind byte that names no texture kind, leaves the slot empty, as a
        // texture that fails to load does.
        if (size == 0) continue;
        const unsigned char* data = stream_->get_bytes(size);
        if (!data) return 0;
        // Tested after the bytes were consumed, so the stream already stands at the next texture.
        if (kind > stexture_type_etc_minz) continue;
        textures_[i] = textures.load_texture_ex(reinterpret_cast<const char*>(data), size,
                                                stexture_type(kind), path_.c_str(), offset);
    }
    return 1;
}

// Only the first refusal of a record is kept, so the log names the limit that was hit first. The
// text pointer is stored, not copied, and must outlive the record's reading. Returning false lets
// the admit methods use the call as their own result.
bool sdata_library::refuse(unsigned limit, const char* what) {
    if (!refused_what_) {
        refused_limit_ = limit;
        refused_what_ = what;
    }
    return false;
}

// Starts a new frame, so the painter count per frame begins again at 0. The count rises before the
// comparison, which admits exactly max_record_frames frames and refuses the next.
bool sdata_library::admit_frame() {
    frame_painters_ = 0;
    return ++record_frames_ <= max_record_frames || refuse(max_record_frames, "frames in one record");
}

bool sdata_library::admit_frame_painter() {
    return ++frame_painters_ <= max_frame_painters || refuse(max_frame_painters, "painters in one frame");
}

// This count runs across all records of the library and goes back to 0 only in clear_data.
// Painters of a record that is later refused stay counted.
bool sdata_library::admit_painter() {
    if (painters_ >= max_library_painters) return refuse(max_library_painters, "painters in one library");
    ++painters_;
    return true;
}

int sdata_library::read_element() {
    std::uint32_t length = 0;
    if (!stream_->read_uint(length) || std::uint64_t(length) > std::uint64_t(stream_->avaible())) return 0;
    clear_data();
    clib::sio_data_buf count_value;
    // A count that is no number (a text, a list: an address) fails the section.
    if (!count_value.unserializ(stream_) || !count_value.holds_number()) return 0;
    unsigned count_bits = 0;
    count_value.read_payload(count_bits);
    // Only the low 16 bits count: 0x10003 means 3 elements.
    const unsigned count = count_bits & 0xFFFF;
    // Slots past the bytes there would all stay empty, so the vector grows only with what is read.
    for (unsigned i = 0; i < count && stream_->avaible() > 0; ++i) {
        // The slot is added before anything can fail, so each later continue leaves it null. If
        // the second of three elements is of an unknown kind, index 1 is null and index 2 still
        // finds the third, which the name map relies on.
        elements_.push_back(nullptr);
        clib::sio_data_buf kind, fields;
        if (!kind.unserializ(stream_) || !fields.unserializ(stream_) || !kind.holds_number()) continue;
        unsigned kind_bits = 0;
        kind.read_payload(kind_bits);
        sdata* record = sdata_factory::create(sui_type(kind_bits & 0xFF), this);
        if (!record) continue;
        // The frame count and the refusal belong to one record and start afresh here; painters_ is
        // deliberately left running.
        record_frames_ = 0;
        refused_what_ = nullptr;
        if (!record->unserialize(fields.get_map_reader())) {
            delete record;
            continue;
        }
        // A record's unserialize ignores the results of its fields and can return 1 although a
        // limit was hit, so the refusal has to be checked separately.
        if (refused_what_) {
            clib::log::print_error("[UI ERROR] lib %s element %u refused: more than %u %s\n", name_.c_str(),
                                   i, refused_limit_, refused_what_);
            delete record;
            continue;
        }
        elements_.back() = record;
    }
    return 1;
}

int sdata_library::read_element_name_map() {
    std::uint32_t length = 0;
    if (!stream_->read_uint(length)) return 0;
    // A length past the end leaves the section unread: what follows is read as the next tag.
    if (std::uint64_t(length) > std::uint64_t(stream_->avaible())) return 1;
    element_names_.clear();
    std::uint32_t count = 0;
    if (!stream_->read_uint(count)) return 1;
    // The first pair that is not all there ends the section, so a huge count cannot spin.
    for (std::uint32_t i = 0; i < count; ++i) {
        clib::string text;
        std::uint16_t index = 0;
        if (!stream_->read_string(text) || !stream_->read_ushort(index)) break;
        element_names_.emplace(index, std::move(text));
    }
    return 1;
}

// Names are applied after all sections are read, so the name section may stand before or after the
// elements. An index past the end or at an empty slot is ignored.
void sdata_library::load_finish() {
    for (const auto& entry : element_names_)
        if (entry.first < elements_.size() && elements_[entry.first])
            elements_[entry.first]->set_name(entry.second.c_str());
}

// A linear search in slot order: when two elements share a name, the lower index wins. The library
// keeps ownership of the record.
sdata* sdata_library::get_sdata(const char* name) const {
    if (!name) return nullptr;
    for (sdata* e : elements_)
        if (e && e->name == name) return e;
    return nullptr;
}

sdata* sdata_library::get_sdata(unsigned index) const {
    return index < elements_.size() ? elements_[index] : nullptr;
}

// Adds no reference, so a caller that keeps the texture must take its own.
stexture* sdata_library::get_texture(unsigned index) const {
    return index < textures_.size() ? textures_[index] : nullptr;
}

// Deletes the records, so pointers handed out by get_sdata are invalid afterwards.
void sdata_library::clear_data() {
    for (sdata* e : elements_) delete e;
    elements_.clear();
    painters_ = 0;
}

void sdata_library::clear_res() {
    for (stexture* t : textures_)
        if (t) t->del_ref();
    textures_.clear();
}

// ---- sdata_manager ----

sdata_manager::sdata_manager() {
    smanager& ui = smanager::get_instance();
    default_ui_path_ = ui.get_default_ui_path();
    ui.set_definitions(this);
}

// A library already loaded under this name is returned whatever the path says. The result carries
// no reference for the caller: the map holds the only one, and update may release the library
// unless the caller adds its own.
sdata_library* sdata_manager::load(const char* path, const char* name) {
    if (!name) return nullptr;
    if (sdata_library* found = find(name)) return found;
    if (!path) return nullptr;
    const clib::string key(name);
    // Breaks dependency cycles: if a needs b and b needs a, the inner request for a finds it in
    // loading_ and returns null, b finishes, then a goes on.
    for (const clib::string& n : loading_)
        if (n == key) return nullptr;

    sdata_library* library = new sdata_library;
    if (!library) return nullptr;
    if (!library->init(path)) {
        library->del_ref();
        return nullptr;
    }
    library->set_name(name);
    loading_.push_back(key);
    // Dependencies are in the map before this library's own sections are read. A name such as
    // common becomes the default UI path plus common.sui; one that fails to load is passed over.
    for (const clib::string& dep : library->get_dependencies()) {
        if (dep == key) continue;
        const clib::string dep_path = default_ui_path_ + dep + ".sui";
        load(dep_path.c_str(), dep.c_str());
    }
    for (auto it = loading_.begin(); it != loading_.end(); ++it)
        if (*it == key) {
            loading_.erase(it);
            break;
        }
    library->load();
    // The map keeps the creation reference.
    libraries_[key] = library;
    return library;
}

sdata_library* sdata_manager::find(const char* name) const {
    if (!name) return nullptr;
    auto it = libraries_.find(clib::string(name));
    return it == libraries_.end() ? nullptr : it->second;
}

// Splits at the first colon: common:ok gives common and ok, and a:b:c gives a and b:c. Without a
// colon the whole text is the library name and element is left as it was.
void sdata_manager::splist_lib_name(const char* ref, clib::string& lib, clib::string& element) {
    const char* text = ref ? ref : "";
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        lib = text;
        return;
    }
    lib.assign(text, std::size_t(colon - text));
    element = colon + 1;
}

sdata_library* sdata_manager::get_lib(const char* ref) const {
    if (!ref) return nullptr;
    clib::string lib, element;
    splist_lib_name(ref, lib, element);
    return find(lib.c_str());
}

sdata* sdata_manager::get_sdata(const char* ref) const {
    if (!ref) return nullptr;
    clib::string lib, element;
    splist_lib_name(ref, lib, element);
    sdata_library* library = find(lib.c_str());
    return library ? library->get_sdata(element.c_str()) : nullptr;
}

// Gives up only the map's reference; a library still referenced elsewhere lives on but can no
// longer be found by name.
void sdata_manager::unload(const char* name) {
    if (!name) return;
    auto it = libraries_.find(clib::string(name));
    if (it == libraries_.end()) return;
    sdata_library* library = it->second;
    libraries_.erase(it);
    library->del_ref();
}

void sdata_manager::remove(sdata_library* library) {
    if (!library) return;
    auto it = libraries_.find(library->get_name());
    // A different library may meanwhile be stored under the same name, so the entry goes only if
    // it holds this very pointer.
    if (it == libraries_.end() || it->second != library) return;
    libraries_.erase(it);
    library->del_ref();
}

// Releases at most one library per call: the first whose sole reference is the map's. It returns
// at once because the erase, and whatever the release sets off, leaves the iterator unusable.
void sdata_manager::update() {
    for (auto it = libraries_.begin(); it != libraries_.end(); ++it) {
        if (it->second->get_ref() != 1) continue;
        // Out of the map before the release, which may release further libraries.
        sdata_library* library = it->second;
        libraries_.erase(it);
        library->del_ref();
        return;
    }
}

void sdata_manager::clear() {
    // Takes the first entry afresh each round, since a release may itself change the map.
    while (!libraries_.empty()) {
        auto it = libraries_.begin();
        sdata_library* library = it->second;
        libraries_.erase(it);
        library->del_ref();
    }
}

}  // namespace sui
