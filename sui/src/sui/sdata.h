// Element records: what a UI definition library stores for one element, read from a tagged map of
// numbered fields, from which a widget of the same kind initialises itself. Each class offers a field
// to its base class first and takes it only when the base did not; unknown fields are skipped and a
// value is taken as the raw bits of its payload (sdata_field.h). Fields the files are expected to carry
// still start from defined values: those of the widget that reads them, else 0.
//
// A record keeps a plain pointer to its library and owns its nested records (frames, painters,
// indicators); an image record holds one reference on its texture.
//
// Threading: GL thread only (records are built while a library loads and read while widgets are built).
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/stream.h"
#include "sui/sdata_field.h"
#include "sui/sui_types.h"

namespace sui {

class sdata_library;
class spainter;
class spainter_indicate;
class stexture;

class sdata : public spooled {
public:
    sdata(sui_type kind, sdata_library* library) : kind(kind), library(library) {}
    sdata(const sdata&) = delete;
    sdata& operator=(const sdata&) = delete;
    virtual ~sdata() = default;

    // The base fields in key order: name, width, height, origin x and y (ints), touch and drag flags
    // (bytes), then the nine callback names. 1 when all were there, else 0.
    virtual int unserialize(clib::sistream* in);
    // A decoded map: fields 1 to 16 must all be present (else 0, the record partly filled); the kind's
    // own fields may be missing.
    virtual int unserialize(clib::sdata_map* map);
    // The library reader's form: every entry goes to feild, whose results are ignored. 1 for any
    // non-null reader.
    virtual int unserialize(clib::sdata_map_reader* reader);
    // Takes one field; true when this class (or a base) took the key.
    virtual bool feild(unsigned key, const clib::sio_data_buf& value);
    virtual sui_type get_type() const { return kind; }
    virtual int get_width() const { return width; }
    virtual int get_height() const { return height; }

    sdata_library* get_library() const { return library; }
    const char* get_name() const { return name.c_str(); }
    void set_name(const char* n) { name = n ? n : ""; }

    sui_type kind;
    sdata_library* library;
    clib::string name;
    int width = 0;
    int height = 0;
    int origin_x = 0;
    int origin_y = 0;
    std::uint8_t touch_event = 0;
    std::uint8_t drag_event = 0;
    clib::string script_begin;
    clib::string script_canel;
    clib::string script_move;
    clib::string script_end;
    clib::string script_drag_start;
    clib::string script_drag_canel;
    clib::string script_drag_enter;
    clib::string script_drag_out;
    clib::string script_drag_end;

protected:
    // The field numbers a decoded map must hold for this class; the decoded form checks them first.
    virtual bool has_required(std::uint64_t present) const;
    // The stream form's own values of a kind after the base values.
    virtual int unserialize_own(clib::sistream*) { return 1; }
};

// Kinds 3, 11 and 12 use the base record as it is.
using sdata_line = sdata;
using sdata_circle = sdata;
using sdata_rectangle = sdata;

class sdata_image : public sdata {
public:
    using sdata::sdata;
    ~sdata_image() override;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;
    // No reference is added.
    stexture* get_texture() const { return texture; }

    stexture* texture = nullptr;  // one reference
    int src_x = 0;
    int src_y = 0;
    int src_width = 0;
    int src_height = 0;
};

class sdata_label : public sdata {
public:
    using sdata::sdata;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    clib::string font_name;
    float font_size = 0.0f;
    std::uint8_t unused_20 = 0;
    unsigned font_color = 0;
    std::uint8_t layout = 0;
    int unused_23 = 0;
    std::uint8_t multi_line = 0;
    unsigned border_color = 0;
    float border_offset = 0.8f;
};

class sdata_textbox : public sdata_label {
public:
    using sdata_label::sdata_label;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    std::uint16_t max_length = 0;
    std::uint8_t password = 0;
    // Applied after the label's multi-line switch, so it decides.
    std::uint8_t textbox_multi_line = 0;
    std::uint8_t unused_31 = 0;
};

class sdata_animation : public sdata {
public:
    using sdata::sdata;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    std::uint16_t unused_18 = 0;
    clib::string unused_19;

protected:
    int unserialize_own(clib::sistream* in) override;
};

class sdata_conveyor : public sdata {
public:
    using sdata::sdata;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int speed = 150;
    int mode = 0;

protected:
    int unserialize_own(clib::sistream* in) override;
};

// One frame of a component: the painters of its children, owned.
class sdata_component_frame : public spooled {
public:
    explicit sdata_component_frame(sdata_library* library) : library(library) {}
    sdata_component_frame(const sdata_component_frame&) = delete;
    sdata_component_frame& operator=(const sdata_component_frame&) = delete;
    virtual ~sdata_component_frame();

    // Field 25 must be present; a painter is a map holding its kind under field 4. 1 or 0.
    virtual int unserialize(clib::sdata_map* map);
    // Reads until field 25, a list of (kind, painter map) pairs: a pair whose second entry is not a map
    // is skipped; a kind without a painter class fails the frame. 0 without field 25.
    virtual int unserialize(clib::sdata_map_reader* reader);

    sdata_library* library;
    clib::vector<spainter*> painters;

private:
    int read_painters(const clib::sio_data& list);
};

class sdata_component : public sdata {
public:
    using sdata::sdata;
    ~sdata_component() override;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;
    void clear_frames();

    int frame_interval = 120;
    std::uint8_t loop = 1;
    int start_frame = 0;
    std::uint8_t restart = 0;
    int repeat_count = -1;
    clib::vector<sdata_component_frame*> frames;  // owned
};

using sdata_button = sdata_component;
using sdata_checkbox = sdata_component;
using sdata_richbox = sdata_component;
using sdata_custom = sdata_component;

class sdata_flop : public sdata_component {
public:
    using sdata_component::sdata_component;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int layout_mode = 0;
    int locked = 0;
    float turn_distance = 0.0f;
    // Declared under fields 18 to 23, which the component takes first: no file reaches them.
    int first_item = 0;
    int item_count = 5;
    int item_spacing = 0;
    int further = 0;
    float scale_step_x = 0.0f;
    float scale_step_y = 0.0f;
};

class sdata_process : public sdata_component {
public:
    using sdata_component::sdata_component;
    ~sdata_process() override;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int thumb_x = 0;
    int thumb_y = 0;
    spainter* thumb = nullptr;  // owned
};

class sdata_trackbar : public sdata_process {
public:
    using sdata_process::sdata_process;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int unused_30 = 0;
};

class sdata_list : public sdata_component {
public:
    static constexpr int indicator_count = 5;

    using sdata_component::sdata_component;
    ~sdata_list() override;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    // Low 4 bits: item direction (0 side by side along x); high 4 bits: scroll direction (0 horizontal).
    std::uint8_t direction = 0x10;
    int spacing_x = 0;
    int spacing_y = 0;
    spainter_indicate* indicators[indicator_count] = {};  // one reference each
    float unused_33 = 0.0f;
    std::uint8_t unused_34 = 0;
    int unused_35 = 0;
    std::uint8_t copied_36 = 0;
    int page_items = 9;
    int elastic_distance = 50;
    int elastic_range = 100;
    int scroll_threshold = 5;
    int spring_back_ms = 300;
    int fling_ms = 800;
    std::uint8_t elastic = 1;
    float fling_factor = 3.0f;
};

class sdata_listview : public sdata_list {
public:
    using sdata_list::sdata_list;
    bool feild(unsigned key, const clib::sio_data_buf& value) override;

    int rows = 0;
    int columns = 0;
};

class sdata_factory {
public:
    // A new record for kinds 1 to 15, 17 and 18 with the kind and library stored in it (the caller owns
    // it); null for every other kind.
    static sdata* create(sui_type kind, sdata_library* library);
};

}  // namespace sui
