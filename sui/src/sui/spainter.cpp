/*
 * Serialized field maps become painters and indicators here. The factory picks the painter class
 * from a kind number, then fills the new object through unserialize, which passes the map or
 * reader to field::feed; feild is the switch from a key to a member. Each feild override offers
 * the key to its base class first and handles only what the base refuses. A painter also carries a
 * reference to the data it shows, by index or by name, and a by-name reference keeps the library
 * it found counted unless that is the painter's own.
 */
#include "sui/spainter.h"

#include "sui/sdata.h"
#include "sui/sdata_library.h"

namespace sui {

// ---- sdata_ref ----

sdata_ref::sdata_ref(const char* name, sdata_library* owner) : kind_(by_name), owner_(owner) {
    name_ = name ? name : "";
    // The library is looked up at once, so it is held from construction on, before get_sdata is
    // first called.
    hold(sdata_manager::get_instance().get_lib(name_.c_str()));
}

sdata_ref::~sdata_ref() {
    hold(nullptr);
}

void sdata_ref::hold(sdata_library* library) {
    // A reference into the painter's own library is looked up but never counted: the library would
    // otherwise hold itself and never be released.
    if (library == owner_) library = nullptr;
    // The new reference is taken before the old one is released: when both are the same library,
    // the count cannot touch zero in between.
    if (library) library->add_ref();
    if (held_) held_->del_ref();
    held_ = library;
}

bool sdata_ref::feild(unsigned key, const clib::sio_data_buf& v) {
    switch (key) {
        // The result tells whether the key was used; spainter::feild passes it on, and derived
        // painters then try the key as one of their own.
        case 0:
            field::take(v, kind_);
            return true;
        case 1:
            field::take(v, index_);
            return true;
        case 2:
            field::take(v, name_);
            // The library is looked up whatever kind_ holds at this moment, so the result does not
            // depend on whether key 0 or key 2 comes first. A new name also lets go of the library
            // held for the old one.
            hold(sdata_manager::get_instance().get_lib(name_.c_str()));
            return true;
        default:
            return false;
    }
}

sdata* sdata_ref::get_sdata(sdata_library* library) {
    switch (kind_) {
        case by_index:
            // An index is resolved in the library the caller passes, neither in the owner nor in
            // the held one; without a library there is no data.
            return library ? library->get_sdata(unsigned(index_)) : nullptr;
        case by_name: {
            sdata_manager& m = sdata_manager::get_instance();
            // The lookup is repeated on every call, so that the held library follows the manager:
            // one registered or replaced after the name was read is picked up here, and one no
            // longer found is let go.
            hold(m.get_lib(name_.c_str()));
            return m.get_sdata(name_.c_str());
        }
        default:
            return nullptr;
    }
}

// ---- spainter ----

int spainter::unserialize(clib::sdata_map* map) {
    if (!map) return 0;
    std::uint64_t present = field::present_keys(map);
    // Everything required is checked before the first member is written, so a refused map leaves
    // the painter as it was. The keys needed are 0 and 5 to 23; keys from 25 on, which belong to
    // the derived classes, are not demanded.
    if (!field::has_keys(present, 5, 23) || !field::has_keys(present, 0, 0)) return 0;
    // The kind is read into a local ahead of the feed, because it decides which further key is
    // required: 2 for a name, 1 for an index, neither for other kinds.
    std::uint8_t ref_kind = sdata_ref::none;
    for (const auto& entry : *map)
        if (field::key_of(entry.first) == 0) field::take(entry.second, ref_kind);
    if (ref_kind == sdata_ref::by_name && !field::has_keys(present, 2, 2)) return 0;
    if (ref_kind == sdata_ref::by_index && !field::has_keys(present, 1, 1)) return 0;
    return field::feed(*this, map);
}

int spainter::unserialize(clib::sdata_map_reader* reader) {
    // The required keys are not checked on this way; the result is just what the feed returns.
    return field::feed(*this, reader);
}

bool spainter::feild(unsigned key, const clib::sio_data_buf& v) {
    switch (key) {
        case 5:
            field::take(v, name);
            return true;
        case 6:
            field::take(v, x);
            return true;
        case 7:
            field::take(v, y);
            return true;
        case 8:
            field::take(v, scale_x);
            return true;
        case 9:
            field::take(v, scale_y);
            return true;
        case 10:
            field::take(v, touch_event);
            return true;
        case 11:
            field::take(v, drag_event);
            return true;
        case 12:
            field::take(v, alpha);
            return true;
        case 13:
            field::take(v, spare);
            return true;
        case 14:
            field::take(v, layout);
            return true;
        case 15:
            field::take(v, on_touch_began);
            return true;
        case 16:
            field::take(v, on_touch_moved);
            return true;
        case 17:
            field::take(v, on_touch_end);
            return true;
        case 18:
            field::take(v, on_touch_cancel);
            return true;
        case 19:
            field::take(v, on_drag_start);
            return true;
        case 20:
            field::take(v, on_drag_cancel);
            return true;
        case 21:
            field::take(v, on_drag_enter);
            return true;
        case 22:
            field::take(v, on_drag_out);
            return true;
        case 23:
            field::take(v, on_drag_end);
            return true;
        default:
            // What remains goes to the data reference, which takes 0, 1 and 2. Key 4 ends up
            // refused: in a decoded painter map it holds the kind, which the factory reads before
            // the painter exists.
            return ref.feild(key, v);
    }
}

bool spainter_image::feild(unsigned key, const clib::sio_data_buf& v) {
    // The base takes its keys first, so a derived class can only use numbers that spainter
    // refuses. From 25 on the same number means something else in each class (flip_x here, text in
    // a label), which is why the class must be settled before any field is read.
    if (spainter::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, flip_x);
            return true;
        case 26:
            field::take(v, flip_y);
            return true;
        default:
            return false;
    }
}

bool spainter_label::feild(unsigned key, const clib::sio_data_buf& v) {
    // Labels and text boxes share this class, so both read the same three extra keys.
    if (spainter::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, text);
            return true;
        case 26:
            field::take(v, width);
            return true;
        case 27:
            field::take(v, height);
            return true;
        default:
            return false;
    }
}

bool spainter_line::feild(unsigned key, const clib::sio_data_buf& v) {
    if (spainter::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, x1);
            return true;
        case 26:
            field::take(v, y1);
            return true;
        case 27:
            field::take(v, x2);
            return true;
        case 28:
            field::take(v, y2);
            return true;
        case 29:
            field::take(v, line_width);
            return true;
        case 30:
            field::take(v, style);
            return true;
        case 31:
            field::take(v, color);
            return true;
        default:
            return false;
    }
}

bool spainter_animation::feild(unsigned key, const clib::sio_data_buf& v) {
    if (spainter::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, offset_x);
            return true;
        case 26:
            field::take(v, offset_y);
            return true;
        default:
            return false;
    }
}

bool spainter_rectangle::feild(unsigned key, const clib::sio_data_buf& v) {
    // Rectangles and circles both come through here; the kind passed to the constructor is what
    // tells them apart.
    if (spainter::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, fill_color);
            return true;
        case 26:
            field::take(v, border_color);
            return true;
        case 27:
            field::take(v, width);
            return true;
        case 28:
            field::take(v, height);
            return true;
        default:
            return false;
    }
}

bool spainter_component::feild(unsigned key, const clib::sio_data_buf& v) {
    // The kinds made as plain components, from buttons to list views, read these four keys.
    // Classes derived from this one must stay clear of 25 to 28, since a key taken here never
    // reaches them.
    if (spainter::feild(key, v)) return true;
    switch (key) {
        case 25:
            field::take(v, loop);
            return true;
        case 26:
            field::take(v, start_frame);
            return true;
        case 27:
            field::take(v, restart);
            return true;
        case 28:
            field::take(v, repeat_count);
            return true;
        default:
            return false;
    }
}

bool spainter_progress::feild(unsigned key, const clib::sio_data_buf& v) {
    // The keys pass through two base classes first, spainter and then spainter_component, so this
    // class's own numbers begin at 30.
    if (spainter_component::feild(key, v)) return true;
    switch (key) {
        case 30:
            field::take(v, minimum);
            return true;
        case 31:
            field::take(v, maximum);
            return true;
        default:
            return false;
    }
}

bool spainter_richbox::feild(unsigned key, const clib::sio_data_buf& v) {
    // Keys 30 and 31 are also used by the progress painter with other meanings; the two classes
    // are siblings, so neither sees the other's keys.
    if (spainter_component::feild(key, v)) return true;
    switch (key) {
        case 30:
            field::take(v, line_spacing);
            return true;
        case 31:
            field::take(v, item_spacing);
            return true;
        default:
            return false;
    }
}

// ---- factory ----

spainter* spainter_factory::create_painter(sui_type kind, sdata_library* library) {
    // Several kinds share a class when they have the same fields, and the kind is handed on so
    // that the object still knows which it is. A conveyor has no fields beyond the common ones and
    // uses the base class itself. The caller owns the result; an unknown kind gives null.
    switch (kind) {
        case sui_type_image:
            return new spainter_image(kind, library);
        case sui_type_label:
        case sui_type_textbox:
            return new spainter_label(kind, library);
        case sui_type_line:
            return new spainter_line(kind, library);
        case sui_type_animation:
            return new spainter_animation(kind, library);
        case sui_type_rectangle:
        case sui_type_circle:
            return new spainter_rectangle(kind, library);
        case sui_type_conveyor:
            return new spainter(kind, library);
        case sui_type_component:
        case sui_type_button:
        case sui_type_checkbox:
        case sui_type_flop:
        case sui_type_list:
        case sui_type_listview:
            return new spainter_component(kind, library);
        case sui_type_progress:
        case sui_type_trackbar:
            return new spainter_progress(kind, library);
        case sui_type_richbox:
            return new spainter_richbox(kind, library);
        default:
            return nullptr;
    }
}

bool spainter_factory::fill(spainter* painter, const clib::sio_data& field_map) {
    clib::sdata_map* m = field_map.type == clib::SIO_MAP ? field_map.get_map() : nullptr;
    if (!painter || !m) return false;
    clib::sdata_map_reader* r = m->as_reader();
    // A map that offers a reader is fed from it, any other from its decoded entries. A result of 0
    // counts as a failure in both cases.
    return (r ? painter->unserialize(r) : painter->unserialize(m)) != 0;
}

spainter* spainter_factory::create_filled(const clib::sio_data& kind, const clib::sio_data& field_map,
                                          sdata_library* library) {
    // The values are checked before the library is asked to admit a painter, so malformed data
    // never gets as far as that request. Without a library nobody is asked.
    if (field_map.type != clib::SIO_MAP || !field_map.get_map() || !kind.holds_number()) return nullptr;
    unsigned k = 0;
    kind.read_payload(k);
    if (library && !library->admit_painter()) return nullptr;
    spainter* p = create_painter(sui_type(k), library);
    // A painter that could not be filled is deleted here, so the caller receives either a filled
    // one, which it then owns, or null.
    if (p && !fill(p, field_map)) {
        delete p;
        p = nullptr;
    }
    return p;
}

namespace {

// The first two values of a list value; false when it holds fewer.
bool first_two(const clib::sio_data& list, clib::sio_data& a, clib::sio_data& b) {
    int n = 0;
    field::each_value(list, [&](const clib::sio_data_buf& v) {
        (n++ == 0 ? a : b) = v;
        // Returning false after the second value ends the walk, so further entries are ignored. A
        // list of one value leaves n at 1 and fails, although a has been written by then.
        return n < 2;
    });
    return n == 2;
}

// The kind a decoded painter map holds under field 4, whatever the key's value type.
bool decoded_kind(clib::sdata_map* m, clib::sio_data& kind) {
    // Keys are compared through key_of, so a key stored under another value type still matches;
    // the first match wins.
    for (const auto& entry : *m)
        if (field::key_of(entry.first) == 4) {
            kind = entry.second;
            return true;
        }
    return false;
}

}  // namespace

spainter* spainter_factory::read_nested(const clib::sio_data& value, sdata_library* library) {
    clib::sio_data kind, fields;
    // A nested painter comes in two shapes: a list of kind and field map, or a single map that
    // carries its kind under key 4 among the fields.
    if (value.type == clib::SIO_LIST) {
        if (!first_two(value, kind, fields)) return nullptr;
        return create_filled(kind, fields, library);
    }
    clib::sdata_map* m = value.type == clib::SIO_MAP ? value.get_map() : nullptr;
    // A map that is still behind a reader is refused in this shape, since the kind is found by
    // walking decoded entries.
    if (!m || m->as_reader() || !decoded_kind(m, kind)) return nullptr;
    // The whole map serves as the field map, its kind entry included; spainter::feild refuses that
    // key, so it does no harm.
    return create_filled(kind, value, library);
}

// ---- indicators ----

sindicate::sindicate(const sindicate& other) : clib::object(other), clib::refobject(other) {
    *this = other;
}

sindicate& sindicate::operator=(const sindicate& other) {
    // The settings are copied one by one and the base parts are not assigned, so the target keeps
    // its own reference count. A setting added to the class must be added here as well, or copies
    // lose it without notice.
    setting_1 = other.setting_1;
    setting_2 = other.setting_2;
    setting_3 = other.setting_3;
    setting_4 = other.setting_4;
    setting_5 = other.setting_5;
    setting_6 = other.setting_6;
    setting_7 = other.setting_7;
    setting_8 = other.setting_8;
    setting_9 = other.setting_9;
    setting_10 = other.setting_10;
    setting_11 = other.setting_11;
    setting_12 = other.setting_12;
    setting_13 = other.setting_13;
    return *this;
}

int sindicate::unserialize(clib::sdata_map* map) {
    // Unlike a painter, an indicator requires no particular keys; its map goes to the feed
    // unchecked.
    return field::feed(*this, map);
}

int sindicate::unserialize(clib::sdata_map_reader* reader) {
    return field::feed(*this, reader);
}

bool sindicate::feild(unsigned key, const clib::sio_data_buf& v) {
    // The key is the number of the setting, 1 to 13. Anything else is refused, which leaves 15
    // free for the painter of spainter_indicate.
    switch (key) {
        case 1:
            field::take(v, setting_1);
            return true;
        case 2:
            field::take(v, setting_2);
            return true;
        case 3:
            field::take(v, setting_3);
            return true;
        case 4:
            field::take(v, setting_4);
            return true;
        case 5:
            field::take(v, setting_5);
            return true;
        case 6:
            field::take(v, setting_6);
            return true;
        case 7:
            field::take(v, setting_7);
            return true;
        case 8:
            field::take(v, setting_8);
            return true;
        case 9:
            field::take(v, setting_9);
            return true;
        case 10:
            field::take(v, setting_10);
            return true;
        case 11:
            field::take(v, setting_11);
            return true;
        case 12:
            field::take(v, setting_12);
            return true;
        case 13:
            field::take(v, setting_13);
            return true;
        default:
            return false;
    }
}

spainter_indicate::~spainter_indicate() {
    // The indicator is the painter's sole owner; deleting null, when none was ever read, does
    // nothing.
    delete painter;
}

bool spainter_indicate::feild(unsigned key, const clib::sio_data_buf& v) {
    if (sindicate::feild(key, v)) return true;
    if (key != 15) return false;
    // Only a pair whose second entry is a map (or a decoded painter map) replaces the painter.
    if (v.type == clib::SIO_LIST) {
        clib::sio_data kind, fields;
        // The pair is checked before the old painter is deleted, so a malformed list leaves that
        // painter in place.
        if (!first_two(v, kind, fields) || fields.type != clib::SIO_MAP || !fields.get_map()) return false;
        delete painter;
        // The result is stored even when it is null: the field would otherwise still point at the
        // deleted painter, and the destructor would delete it a second time.
        painter = spainter_factory::create_filled(kind, fields, library);
        return painter != nullptr;
    }
    if (v.type != clib::SIO_MAP) return false;
    delete painter;
    // The kind comes from the map itself in this shape, so read_nested has to find it. When it
    // cannot, the indicator is left with no painter and the key is reported as not taken.
    painter = spainter_factory::read_nested(v, library);
    return painter != nullptr;
}

}  // namespace sui
