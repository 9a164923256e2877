// Painter records place one element inside another: an element reference (sdata_ref) names the
// element definition to use, and the painter gives the placed copy its position, scale, alpha, name,
// touch and drag switches and callback names, plus a few settings of its own kind (fields from 25).
// Component frames, a progress bar's thumb and a list's indicators hold painters. An indicator record
// (spainter_indicate) carries thirteen settings and the painter of the indicator's widget.
//
// Painters are plain classes owned by the record that holds them; indicators are reference counted.
// A painter keeps a plain pointer to its library; a by-name element reference holds one reference on
// the library it names (never on the painter's own library, which would then never be released).
//
// Threading: GL thread only.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "sui/sdata_field.h"
#include "sui/sui_types.h"

namespace sui {

class sdata;
class sdata_library;

// A reference to an element: by index in the painter's own library, or by "library:element" name.
class sdata_ref {
public:
    static constexpr std::uint8_t by_index = 0;
    static constexpr std::uint8_t by_name = 1;
    static constexpr std::uint8_t none = 255;

    explicit sdata_ref(sdata_library* owner) : owner_(owner) {}
    sdata_ref(std::uint16_t index, sdata_library* owner) : kind_(by_index), index_(index), owner_(owner) {}
    sdata_ref(const char* name, sdata_library* owner);
    sdata_ref(const sdata_ref&) = delete;
    sdata_ref& operator=(const sdata_ref&) = delete;
    ~sdata_ref();

    // Fields 0 (kind), 1 (index) and 2 (name; the library named before the colon is held when it is
    // loaded now). False for other keys.
    bool feild(unsigned key, const clib::sio_data_buf& value);
    // The referenced element: by index in the given library; by name through the library manager,
    // after holding the named library again (the new reference is taken before the old is dropped).
    // Null for no reference.
    sdata* get_sdata(sdata_library* library);

    std::uint8_t get_kind() const { return kind_; }
    const char* get_sdata_name() const { return name_.c_str(); }
    std::uint16_t get_sdata_index() const { return index_; }
    // The held library (no reference added), null when none is held.
    sdata_library* get_held_library() const { return held_; }

private:
    void hold(sdata_library* library);

    std::uint8_t kind_ = none;
    std::uint16_t index_ = 0;
    sdata_library* owner_;
    sdata_library* held_ = nullptr;  // one reference
    clib::string name_;
};

class spainter : public spooled {
public:
    spainter(sui_type kind, sdata_library* library) : kind(kind), library(library), ref(library) {}
    spainter(const spainter&) = delete;
    spainter& operator=(const spainter&) = delete;
    virtual ~spainter() = default;

    // A decoded map: fields 5 to 23 and the reference's fields (0, then 2 for a by-name or 1 for a
    // by-index reference) must be present, else 0; the kind's own fields may be missing.
    virtual int unserialize(clib::sdata_map* map);
    // The library reader's form: every entry goes to feild, whose results are ignored. 1 for any
    // non-null reader.
    virtual int unserialize(clib::sdata_map_reader* reader);
    virtual bool feild(unsigned key, const clib::sio_data_buf& value);

    sui_type get_type() const { return kind; }
    int get_x() const { return x; }
    int get_y() const { return y; }
    std::uint8_t get_alpha() const { return alpha; }
    std::uint8_t get_layout() const { return layout; }
    // The referenced element through the reference and this painter's library (null without one).
    sdata* get_sdata() { return ref.get_sdata(library); }
    const char* get_on_touch_began() const { return on_touch_began.c_str(); }
    const char* get_on_touch_moved() const { return on_touch_moved.c_str(); }
    const char* get_on_touch_cancel() const { return on_touch_cancel.c_str(); }
    const char* get_on_touch_end() const { return on_touch_end.c_str(); }
    const clib::string& get_on_touch_began_ref() const { return on_touch_began; }
    const clib::string& get_on_touch_moved_ref() const { return on_touch_moved; }
    const clib::string& get_on_touch_cancel_ref() const { return on_touch_cancel; }
    const clib::string& get_on_touch_end_ref() const { return on_touch_end; }

    sui_type kind;
    sdata_library* library;
    clib::string name;
    int x = 0;
    int y = 0;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    std::uint8_t alpha = 255;
    std::uint8_t spare = 0;
    std::uint8_t layout = 0;
    clib::string on_touch_began;
    clib::string on_touch_moved;
    clib::string on_touch_cancel;
    clib::string on_touch_end;
    clib::string on_drag_start;
    clib::string on_drag_cancel;
    clib::string on_drag_enter;
    clib::string on_drag_out;
    clib::string on_drag_end;
    std::uint8_t touch_event = 0;
    std::uint8_t drag_event = 0;
    sdata_ref ref;
};

class spainter_image : public spainter {
public:
    using spainter::spainter;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    std::uint8_t flip_x = 0;
    std::uint8_t flip_y = 0;
};

class spainter_label : public spainter {
public:
    using spainter::spainter;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;
    const char* get_text() const { return text.c_str(); }
    clib::string get_text_ref() const { return text; }

    clib::string text;
    int width = 0;
    int height = 0;
};

using spainter_textbox = spainter_label;

class spainter_line : public spainter {
public:
    using spainter::spainter;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;
    int get_x1() const { return x1; }
    int get_y1() const { return y1; }
    int get_x2() const { return x2; }
    int get_y2() const { return y2; }
    int get_line_width() const { return line_width; }
    std::uint8_t get_style() const { return style; }
    unsigned get_color() const { return color; }

    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int line_width = 0;
    std::uint8_t style = 0;
    unsigned color = 0;
};

class spainter_animation : public spainter {
public:
    using spainter::spainter;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int offset_x = 0;
    int offset_y = 0;
};

class spainter_rectangle : public spainter {
public:
    using spainter::spainter;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;
    int get_width() const { return width; }
    int get_height() const { return height; }
    // A colour above 0xFFFFFF drawn with the painter's alpha in place of its own alpha byte; a colour
    // at or below it as it is.
    unsigned paint_color(unsigned c) const {
        return c > 0xFFFFFFu ? (c & 0xFFFFFFu) | (unsigned(alpha) << 24) : c;
    }

    unsigned fill_color = 0;
    unsigned border_color = 0;
    int width = 0;
    int height = 0;
};

using spainter_circle = spainter_rectangle;
using spainter_conveyor = spainter;

class spainter_component : public spainter {
public:
    using spainter::spainter;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    std::uint8_t loop = 1;
    int start_frame = 0;
    std::uint8_t restart = 0;
    int repeat_count = -1;
};

using spainter_button = spainter_component;
using spainter_checkbox = spainter_component;
using spainter_flop = spainter_component;
using spainter_custom = spainter_component;
using spainter_list = spainter_component;
using spainter_listview = spainter_component;

class spainter_progress : public spainter_component {
public:
    using spainter_component::spainter_component;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int minimum = 0;
    int maximum = 100;
};

using spainter_trackbar = spainter_progress;

class spainter_richbox : public spainter_component {
public:
    using spainter_component::spainter_component;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int line_spacing = 0;
    int item_spacing = 0;
};

class spainter_factory {
public:
    // A new painter for kinds 1 to 15, 17 and 18 (the caller owns it); null for every other kind.
    static spainter* create_painter(sui_type kind, sdata_library* library);
    // A nested painter as a record stores it: the list (kind, field map), or a decoded map holding its
    // kind under field 4. Null when the value is neither, the kind has no painter, or the filling
    // fails. A lazily read map is filled by the reader form, a decoded one by the decoded form.
    static spainter* read_nested(const clib::sio_data& value, sdata_library* library);
    // A painter of the given kind filled from the map value; null when the value is not a map, the
    // kind has no painter or the filling fails.
    static spainter* create_filled(const clib::sio_data& kind, const clib::sio_data& field_map,
                                   sdata_library* library);
    // Fills a painter from a map value by the form that suits it; false when it fails.
    static bool fill(spainter* painter, const clib::sio_data& field_map);
};

// The settings an indicator keeps; the list copies them into its own indicators, which read none.
class sindicate : public clib::refobject {
public:
    sindicate() = default;
    sindicate(const sindicate& other);
    sindicate& operator=(const sindicate& other);
    ~sindicate() override = default;

    virtual int unserialize(clib::sdata_map* map);
    virtual int unserialize(clib::sdata_map_reader* reader);
    // Fields 1 to 13.
    virtual bool feild(unsigned key, const clib::sio_data_buf& value);

    int setting_1 = 2;
    std::uint8_t setting_2 = 0;
    std::uint8_t setting_3 = 180;
    std::uint8_t setting_4 = 255;
    int setting_5 = 400;
    int setting_6 = 0;
    std::uint8_t setting_7 = 255;
    std::uint8_t setting_8 = 180;
    int setting_9 = 400;
    int setting_10 = 0;
    std::uint8_t setting_11 = 1;
    int setting_12 = 10;
    int setting_13 = 0;
};

class spainter_indicate : public sindicate {
public:
    explicit spainter_indicate(sdata_library* library) : library(library) {}
    ~spainter_indicate() override;

    // Field 15: the indicator's painter as a painter pair; a new one replaces the held one, and the
    // result of its filling is the key's result.
    bool feild(unsigned key, const clib::sio_data_buf& value) override;
    // The painter of the indicator's widget (owned), null when it shows nothing.
    spainter* get_painter() const { return painter; }

    spainter* painter = nullptr;
    sdata_library* library;
};

}  // namespace sui
