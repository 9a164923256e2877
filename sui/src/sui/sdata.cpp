/*
 * Fills the element records of a UI library from a positional byte stream or from a keyed map,
 * either decoded or read lazily through a reader. The stream form reads the common fields in a
 * fixed order and then calls unserialize_own for the kind's extra ones. The map forms go through
 * field::feed and feild, where a derived record offers the key to its base before trying its own
 * numbers. Nested values build further objects: a component record owns frames, a frame owns
 * painters, and the library is passed down to them. sdata_factory::create chooses the record class
 * for a kind.
 */
#include "sui/sdata.h"

#include "sui/sdata_library.h"
#include "sui/spainter.h"
#include "sui/stexture.h"

namespace sui {

namespace {

// Reads an int carried as 4 raw bytes, a byte, or a string of the stream form.
bool read_value(clib::sistream* in, int& v) {
    // Read through a local, so v keeps its old value when the read fails.
    std::int32_t x;
    if (!in->read_int(x)) return false;
    v = x;
    return true;
}
bool read_value(clib::sistream* in, std::uint8_t& v) {
    return in->read_uchar(v);
}
bool read_value(clib::sistream* in, clib::string& v) {
    v.clear();
    return in->read_string(v);
}

}  // namespace

// ---- sdata ----

int sdata::unserialize(clib::sistream* in) {
    if (!in) return 0;
    // The order here is the order of the strings in the stream, matching map keys 8 to 16; moving
    // an entry would put each script name into the wrong field.
    clib::string* names[] = {&script_begin,      &script_canel,      &script_move,
                             &script_end,        &script_drag_start, &script_drag_canel,
                             &script_drag_enter, &script_drag_out,   &script_drag_end};
    // Nothing in the stream names a field, so the first failed read has to end the whole record:
    // later bytes could no longer be matched to fields. Fields read up to then keep their new
    // values.
    if (!read_value(in, name) || !read_value(in, width) || !read_value(in, height) ||
        !read_value(in, origin_x) || !read_value(in, origin_y) || !read_value(in, touch_event) ||
        !read_value(in, drag_event))
        return 0;
    for (clib::string* s : names)
        if (!read_value(in, *s)) return 0;
    // The kind's own fields follow the common ones in the stream, so this call must come last;
    // sdata_conveyor, for instance, reads its speed and mode here.
    return unserialize_own(in);
}

bool sdata::has_required(std::uint64_t present) const {
    // These are the common fields that sdata::feild takes. Keys from 18 up belong to the derived
    // records and are not demanded here.
    return field::has_keys(present, 1, 16);
}

int sdata::unserialize(clib::sdata_map* map) {
    // Checked before anything is fed, so a map without the common keys is refused with the record
    // still unchanged.
    if (!map || !has_required(field::present_keys(map))) return 0;
    return field::feed(*this, map);
}

int sdata::unserialize(clib::sdata_map_reader* reader) {
    // A reader hands out its entries one after another, so unlike the map form no key check is
    // made here before the feed.
    return field::feed(*this, reader);
}

// True means that the key belongs to this class, whatever field::take made of the value. False
// lets a derived feild go on to its own switch, so a key taken here can never reach a derived
// class: 2 is the width in each kind of record, while 18 is a font name in a label and a speed in
// a conveyor.
bool sdata::feild(unsigned key, const clib::sio_data_buf& v) {
    switch (key) {
        case 1:
            field::take(v, name);
            return true;
        case 2:
            field::take(v, width);
            return true;
        case 3:
            field::take(v, height);
            return true;
        case 4:
            field::take(v, origin_x);
            return true;
        case 5:
            field::take(v, origin_y);
            return true;
        case 6:
            field::take(v, touch_event);
            return true;
        case 7:
            field::take(v, drag_event);
            return true;
        case 8:
            field::take(v, script_begin);
            return true;
        case 9:
            field::take(v, script_canel);
            return true;
        case 10:
            field::take(v, script_move);
            return true;
        case 11:
            field::take(v, script_end);
            return true;
        case 12:
            field::take(v, script_drag_start);
            return true;
        case 13:
            field::take(v, script_drag_canel);
            return true;
        case 14:
            field::take(v, script_drag_enter);
            return true;
        case 15:
            field::take(v, script_drag_out);
            return true;
        case 16:
            field::take(v, script_drag_end);
            return true;
        default:
            return false;
    }
}

// ---- image ----

sdata_image::~sdata_image() {
    // Gives back the reference taken under key 18.
    if (texture) texture->del_ref();
}

bool sdata_image::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata::feild(key, v)) return true;
    switch (key) {
        case 18: {
            unsigned index = 0;
            field::take(v, index);
            // The value is an index into the library's textures, not a texture itself. Without a
            // library, or when the index yields none, the record keeps the texture it had and the
            // key still counts as taken.
            stexture* t = library ? library->get_texture(index) : nullptr;
            if (t) {
                // The new reference comes before the old one is dropped. If the same texture is
                // given twice and this record holds its last reference, the count goes 1, 2, 1
                // instead of reaching 0 in between.
                t->add_ref();
                if (texture) texture->del_ref();
                texture = t;
            }
            return true;
        }
        case 19:
            field::take(v, src_x);
            return true;
        case 20:
            field::take(v, src_y);
            return true;
        case 21:
            field::take(v, src_width);
            return true;
        case 22:
            field::take(v, src_height);
            return true;
        default:
            return false;
    }
}

// ---- label, text box ----

bool sdata_label::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata::feild(key, v)) return true;
    switch (key) {
        case 18:
            field::take(v, font_name);
            return true;
        case 19:
            field::take(v, font_size);
            return true;
        case 20:
            field::take(v, unused_20);
            return true;
        case 21:
            field::take(v, font_color);
            return true;
        case 22:
            field::take(v, layout);
            return true;
        case 23:
            field::take(v, unused_23);
            return true;
        case 24:
            field::take(v, multi_line);
            return true;
        case 25:
            field::take(v, border_color);
            return true;
        case 26:
            field::take(v, border_offset);
            return true;
        default:
            return false;
    }
}

bool sdata_textbox::feild(unsigned key, const clib::sio_data_buf& v) {
    // The label's keys end at 26 and the text box's start at 28, so 27 passes through both
    // switches and yields false. Key 24 sets the label's multi_line, key 30 the separate
    // textbox_multi_line.
    if (sdata_label::feild(key, v)) return true;
    switch (key) {
        case 28:
            field::take(v, max_length);
            return true;
        case 29:
            field::take(v, password);
            return true;
        case 30:
            field::take(v, textbox_multi_line);
            return true;
        case 31:
            field::take(v, unused_31);
            return true;
        default:
            return false;
    }
}

// ---- animation, conveyor ----

bool sdata_animation::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata::feild(key, v)) return true;
    switch (key) {
        case 18:
            field::take(v, unused_18);
            return true;
        case 19:
            field::take(v, unused_19);
            return true;
        default:
            return false;
    }
}

int sdata_animation::unserialize_own(clib::sistream* in) {
    unused_19.clear();
    // The stream counterpart of keys 18 and 19, in that order; the string is not read when the
    // number before it fails. The stream was already checked for null by sdata::unserialize.
    return in->read_ushort(unused_18) && in->read_string(unused_19) ? 1 : 0;
}

bool sdata_conveyor::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata::feild(key, v)) return true;
    switch (key) {
        case 18:
            field::take(v, speed);
            return true;
        case 19:
            field::take(v, mode);
            return true;
        default:
            return false;
    }
}

int sdata_conveyor::unserialize_own(clib::sistream* in) {
    return read_value(in, speed) && read_value(in, mode) ? 1 : 0;
}

// ---- component frames ----

sdata_component_frame::~sdata_component_frame() {
    // Painters belong to the frame alone and are deleted outright, unlike the indicators of a list
    // record, which are released by reference.
    for (spainter* p : painters) delete p;
}

// Walks the list with one piece of state, the kind waiting for its map. The sequence kind, map,
// kind, map gives two painters; kind, number, kind, map gives one, because the first pair is
// dropped. A kind left over at the end is ignored. On failure the result is 0, and the painters
// built so far stay in the list for the destructor to delete.
int sdata_component_frame::read_painters(const clib::sio_data& list) {
    // A lazily read list holds (kind, map) pairs; a decoded one may hold maps with the kind under
    // field 4, which read_nested takes as they are.
    bool ok = true;
    bool have_kind = false;
    clib::sio_data kind;
    field::each_value(list, [&](const clib::sio_data_buf& v) {
        // Only a decoded map met while no kind is waiting counts as a complete painter. A map that
        // follows a kind is the second half of a pair and must not be taken here.
        if (!have_kind && v.type == clib::SIO_MAP && v.get_map() && !v.get_map()->as_reader()) {
            // The library is asked before each painter is built and can refuse it, which fails the
            // frame; a frame without a library has no such limit.
            if (library && !library->admit_frame_painter()) return ok = false;
            spainter* p = spainter_factory::read_nested(v, library);
            if (!p) return ok = false;
            painters.push_back(p);
            return true;
        }
        if (!have_kind) {
            kind = v;
            have_kind = true;
            return true;
        }
        // Reset before the map is examined, so a pair with a bad second half is skipped whole and
        // the next value is read as a kind again.
        have_kind = false;
        if (v.type != clib::SIO_MAP || !v.get_map()) return true;
        if (library && !library->admit_frame_painter()) return ok = false;
        spainter* p = spainter_factory::create_filled(kind, v, library);
        if (!p) return ok = false;
        painters.push_back(p);
        return true;
    });
    return ok ? 1 : 0;
}

int sdata_component_frame::unserialize(clib::sdata_map* map) {
    // A frame consists of its painter list under key 25; a map without it fails, while other keys
    // are passed over.
    if (!map || !field::has_keys(field::present_keys(map), 25, 25)) return 0;
    for (const auto& entry : *map)
        if (field::key_of(entry.first) == 25) return read_painters(entry.second);
    return 0;
}

int sdata_component_frame::unserialize(clib::sdata_map_reader* reader) {
    if (!reader) return 0;
    clib::sio_data_buf key, value;
    // Entries before key 25 are read and dropped. The first one with that key decides the result,
    // and what follows it stays unread.
    while (reader->next(key, value))
        if (field::key_of(key) == 25) return read_painters(value);
    return 0;
}

// ---- component and its kinds ----

sdata_component::~sdata_component() {
    clear_frames();
}

void sdata_component::clear_frames() {
    for (sdata_component_frame* f : frames) delete f;
    // Emptied after the deletes, so no deleted frame can be reached through the list.
    frames.clear();
}

bool sdata_component::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata::feild(key, v)) return true;
    switch (key) {
        case 18:
            field::take(v, frame_interval);
            return true;
        case 19:
            field::take(v, loop);
            return true;
        case 20:
            field::take(v, start_frame);
            return true;
        case 21:
            field::take(v, restart);
            return true;
        case 22:
            field::take(v, repeat_count);
            return true;
        case 23: {
            bool ok = true;
            field::each_value(v, [&](const clib::sio_data_buf& entry) {
                clib::sdata_map* m = entry.type == clib::SIO_MAP ? entry.get_map() : nullptr;
                // An entry that is not a map is passed over without failing the key: map, number,
                // map gives two frames.
                if (!m) return true;
                if (library && !library->admit_frame()) return ok = false;
                sdata_component_frame* f = new sdata_component_frame(library);
                if (!f) return ok = false;
                clib::sdata_map_reader* r = m->as_reader();
                // as_reader gives null for a decoded map, which is then read through the map form.
                if (!(r ? f->unserialize(r) : f->unserialize(m))) {
                    // The frame is not in the list yet, so it is deleted here, together with the
                    // painters it had already built. Frames finished earlier remain in the record.
                    delete f;
                    return ok = false;
                }
                frames.push_back(f);
                return true;
            });
            // False here means a failed frame rather than an unknown key. The derived records have
            // no case 23 of their own, so the failure passes through their switches unchanged.
            return ok;
        }
        default:
            return false;
    }
}

bool sdata_flop::feild(unsigned key, const clib::sio_data_buf& v) {
    // Above the component's keys each kind numbers its own: 25 is the lock switch here, thumb_x in
    // a process record and the direction in a list record.
    if (sdata_component::feild(key, v)) return true;
    switch (key) {
        case 24:
            field::take(v, layout_mode);
            return true;
        case 25:
            field::take(v, locked);
            return true;
        case 26:
            field::take(v, turn_distance);
            return true;
        default:
            return false;
    }
}

sdata_process::~sdata_process() {
    delete thumb;
}

bool sdata_process::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata_component::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, thumb_x);
            return true;
        case 26:
            field::take(v, thumb_y);
            return true;
        case 28: {
            spainter* p = spainter_factory::read_nested(v, library);
            if (!p) return false;
            // The old thumb goes only once the new one has been read, so a failed read leaves the
            // record with the thumb it had.
            delete thumb;
            thumb = p;
            return true;
        }
        default:
            return false;
    }
}

bool sdata_trackbar::feild(unsigned key, const clib::sio_data_buf& v) {
    // A trackbar record is a process record with one more key, so its thumb and thumb position are
    // handled by the base.
    if (sdata_process::feild(key, v)) return true;
    if (key != 30) return false;
    field::take(v, unused_30);
    return true;
}

sdata_list::~sdata_list() {
    for (spainter_indicate*& i : indicators)
        if (i) i->del_ref();
}

bool sdata_list::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata_component::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, direction);
            return true;
        case 26:
            field::take(v, spacing_x);
            return true;
        case 27:
            field::take(v, spacing_y);
            return true;
        case 28:
        case 29:
        case 30:
        case 31:
        case 32: {
            clib::sdata_map* m = v.type == clib::SIO_MAP ? v.get_map() : nullptr;
            if (!m) return false;
            // Five keys share this code and differ only in the slot they fill: 28 gives slot 0, 30
            // gives slot 2 and 32 gives slot 4.
            spainter_indicate*& slot = indicators[key - 28];
            spainter_indicate* ind = new spainter_indicate(library);
            if (!ind) return false;
            if (slot) slot->del_ref();
            // Cleared as soon as the old indicator is released. If the new one then fails to read,
            // the slot is null and the destructor does not release the old one a second time.
            slot = nullptr;
            clib::sdata_map_reader* r = m->as_reader();
            if (!(r ? ind->unserialize(r) : ind->unserialize(m))) {
                ind->del_ref();
                return false;
            }
            // The slot takes over the reference that came with new, so none is added; the
            // destructor gives it back.
            slot = ind;
            return true;
        }
        case 33:
            field::take(v, unused_33);
            return true;
        case 34:
            field::take(v, unused_34);
            return true;
        case 35:
            field::take(v, unused_35);
            return true;
        case 36:
            field::take(v, copied_36);
            return true;
        case 37:
            field::take(v, page_items);
            return true;
        case 38:
            field::take(v, elastic_distance);
            return true;
        case 39:
            field::take(v, elastic_range);
            return true;
        case 40:
            field::take(v, scroll_threshold);
            return true;
        case 41:
            field::take(v, spring_back_ms);
            return true;
        case 42:
            field::take(v, fling_ms);
            return true;
        case 43:
            field::take(v, elastic);
            return true;
        case 44:
            field::take(v, fling_factor);
            return true;
        default:
            return false;
    }
}

bool sdata_listview::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sdata_list::feild(key, v)) return true;
    switch (key) {
        case 46:
            field::take(v, rows);
            return true;
        case 47:
            field::take(v, columns);
            return true;
        default:
            return false;
    }
}

// ---- factory ----

sdata* sdata_factory::create(sui_type kind, sdata_library* library) {
    switch (kind) {
        case sui_type_image:
            return new sdata_image(kind, library);
        case sui_type_label:
            return new sdata_label(kind, library);
        case sui_type_textbox:
            return new sdata_textbox(kind, library);
        case sui_type_line:
        case sui_type_circle:
        case sui_type_rectangle:
            // These kinds have no fields beyond the common ones, so the base record is enough.
            return new sdata(kind, library);
        case sui_type_animation:
            return new sdata_animation(kind, library);
        case sui_type_conveyor:
            return new sdata_conveyor(kind, library);
        case sui_type_component:
        case sui_type_button:
        case sui_type_checkbox:
        case sui_type_richbox:
            // A button, checkbox or richbox record is a plain component record, so the cast in
            // scomponent::init accepts it and its frames are built the same way.
            return new sdata_component(kind, library);
        case sui_type_flop:
            return new sdata_flop(kind, library);
        case sui_type_progress:
            return new sdata_process(kind, library);
        case sui_type_trackbar:
            return new sdata_trackbar(kind, library);
        case sui_type_list:
            return new sdata_list(kind, library);
        case sui_type_listview:
            return new sdata_listview(kind, library);
        default:
            // A kind without a record class, such as sui_type_custom, gives null, so the result
            // must be tested before use.
            return nullptr;
    }
}

}  // namespace sui
