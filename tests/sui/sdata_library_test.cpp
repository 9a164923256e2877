// test-labels: unit
// The ".sui" reader and the library manager, on libraries written by tools/sui_writer.h.
#include "sui/sdata_library.h"

#include <filesystem>

#include "platform/android/android_log.h"
#include "sui/sdata.h"
#include "sui/smanager.h"
#include "sui/spainter.h"
#include "sui/stexture.h"
#include "tests/support/sui_fixture.h"

using clib::sio_data;
using sui_writer::fields;
using sui_writer::frame;
using sui_writer::i32;
using sui_writer::list;
using sui_writer::text;
using sui_writer::u8;

namespace {

sio_data named(const char* n) {
    return fields({{1, text(n)}});
}

// A component whose one frame holds a painter referring to an element by name.
sio_data referring(const char* ref) {
    return fields({{23, list({frame({{6, fields({{0, u8(1)}, {2, text(ref)}})}})})}});
}

// A complete library: two textures, three elements and their names.
sui_writer::library sample() {
    sui_writer::library lib;
    lib.libs = {"common"};
    lib.ress({{0, std::string(40, 'p')}, {1, std::string(30, 'j')}})
        .elem({{6, named("panel")}, {1, fields({{18, i32(1)}, {21, i32(8)}})}, {12, named("box")}})
        .names({{"icon", 1}, {"frame", 0}})
        .pain();
    return lib;
}

class library_test : public test_support::sui_fixture {
protected:
    sui::sdata_manager& m = sui::sdata_manager::get_instance();
};

TEST_F(library_test, reads_every_section) {
    sui::sdata_library* l = load("s", sample());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->get_name(), "s");
    EXPECT_EQ(l->get_version(), 0);
    ASSERT_EQ(l->get_dependencies().size(), 1u);
    EXPECT_EQ(l->get_dependencies().front(), "common");
    ASSERT_EQ(l->get_element_count(), 3u);
    // Names from "NAME" replace the records' own.
    EXPECT_EQ(l->get_sdata("frame"), l->get_sdata(0u));
    EXPECT_EQ(l->get_sdata("icon"), l->get_sdata(1u));
    EXPECT_EQ(l->get_sdata("box"), l->get_sdata(2u));
    EXPECT_EQ(l->get_sdata("panel"), nullptr);
    EXPECT_EQ(l->get_sdata(nullptr), nullptr);
    EXPECT_EQ(l->get_sdata(3u), nullptr);
    EXPECT_EQ(l->get_default_painter(), nullptr);
    // Textures: count + 1 slots, the last empty; each records where its bytes lie in the file.
    ASSERT_EQ(l->get_texture_count(), 3u);
    EXPECT_EQ(l->get_texture(2), nullptr);
    EXPECT_EQ(l->get_texture(3), nullptr);
    auto* image = dynamic_cast<sui::sdata_image*>(l->get_sdata(1u));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_texture(), l->get_texture(1));
    EXPECT_EQ(image->src_width, 8);
    EXPECT_EQ(m.get_library("s"), l);
    EXPECT_TRUE(m.contain("s"));
    EXPECT_EQ(m.get_library(nullptr), nullptr);
}

TEST_F(library_test, header_rules_and_the_deletion_of_a_bad_copy) {
    struct row {
        const char* what;
        std::function<std::string()> bytes;
        bool deleted;
    };
    const std::vector<row> rows = {
        {"44 bytes", [] { return sample().file().substr(0, 44); }, true},
        {"fewer bytes", [] { return std::string(10, 'x'); }, true},
        {"body size",
         [] {
             auto l = sample();
             l.size_delta = 1;
             return l.file();
         },
         true},
        {"short body size",
         [] {
             auto l = sample();
             l.size_delta = -1;
             return l.file();
         },
         true},
        {"file type",
         [] {
             auto l = sample();
             l.file_type = 3;
             return l.file();
         },
         true},
        {"magic",
         [] {
             auto l = sample();
             l.magic = "SUX";
             return l.file();
         },
         false},
        {"version",
         [] {
             auto l = sample();
             l.version = 1;
             return l.file();
         },
         false},
        {"LIBS tag",
         [] {
             auto l = sample();
             l.libs_tag = "LIBZ";
             return l.file();
         },
         false},
        {"LIBS not a list",
         [] {
             auto l = sample();
             l.libs_raw = sui_writer::encode(i32(3));
             return l.file();
         },
         false},
        {"LIBS cut",
         [] {
             auto l = sample();
             l.libs_raw = std::string("\xD0\x05", 2);
             return l.file();
         },
         false},
    };
    for (const row& r : rows) {
        put_copy("ui/bad.sui", test_support::to_bytes(r.bytes()));
        clib::file_util::clear_cache("ui/bad.sui", false);
        EXPECT_EQ(m.load("ui/bad.sui", "bad"), nullptr) << r.what;
        EXPECT_EQ(std::filesystem::exists(copy_path("ui/bad.sui")), !r.deleted) << r.what;
        EXPECT_FALSE(m.contain("bad")) << r.what;
    }
    EXPECT_EQ(m.load("ui/none.sui", "none"), nullptr);
    EXPECT_EQ(m.load(nullptr, "none"), nullptr);
    EXPECT_EQ(m.load("ui/none.sui", nullptr), nullptr);
}

TEST_F(library_test, asset_and_database_sources_read_the_same) {
    put_asset("ui/a.sui", test_support::to_bytes(sample().file()));
    register_db("pack.bigp", {{"ui/d.sui", test_support::to_bytes(sample().file())}});
    for (const char* name : {"a", "d"}) {
        const std::string path = std::string("ui/") + name + ".sui";
        sui::sdata_library* l = m.load(path.c_str(), name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_EQ(l->get_element_count(), 3u);
        EXPECT_NE(l->get_sdata("icon"), nullptr);
        EXPECT_NE(l->get_texture(1), nullptr);
    }
}

TEST_F(library_test, sections_in_any_order_and_empty_ones) {
    sui_writer::library lib;
    lib.names({{"late", 0}}).pain().elem({{2, fields({})}}).ress({});
    sui::sdata_library* l = load("o", lib);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->get_sdata("late"), nullptr);
    EXPECT_EQ(l->get_texture_count(), 1u);
    EXPECT_EQ(l->get_texture(0), nullptr);

    sui_writer::library empty;
    empty.elem({});
    l = load("e", empty);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->get_element_count(), 0u);
}

TEST_F(library_test, elements_without_records_leave_empty_slots) {
    sui_writer::library lib;
    lib.elem({{16, named("custom")},
              {99, named("unknown")},
              {2, named("label")},
              {2, i32(5)},
              {0x106, named("low_byte_kind")}})
        .names({{"slot3", 3}, {"far", 40}, {"custom", 0}, {"first", 2}, {"second", 2}});
    sui::sdata_library* l = load("k", lib);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->get_element_count(), 5u);
    EXPECT_EQ(l->get_sdata(0u), nullptr);
    EXPECT_EQ(l->get_sdata(1u), nullptr);
    EXPECT_EQ(l->get_sdata("custom"), nullptr);
    EXPECT_EQ(l->get_sdata("unknown"), nullptr);
    // Of two names for one index the first wins; a name for a slot without record changes nothing.
    EXPECT_EQ(l->get_sdata("first"), l->get_sdata(2u));
    EXPECT_EQ(l->get_sdata("second"), nullptr);
    EXPECT_EQ(l->get_sdata("slot3"), nullptr);
    EXPECT_EQ(l->get_sdata(3u), nullptr);
    // The kind's low 8 bits are used.
    ASSERT_NE(l->get_sdata(4u), nullptr);
    EXPECT_EQ(l->get_sdata(4u)->get_type(), sui::sui_type_component);
}

TEST_F(library_test, a_texture_past_the_end_ends_the_loading) {
    for (std::uint32_t bad : {1000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
        sui_writer::library lib;
        lib.ress({{0, "good"}, {0, "tail", bad}, {0, "never"}}).elem({{2, named("after")}});
        sui::sdata_library* l = load("r" + std::to_string(bad), lib);
        ASSERT_NE(l, nullptr);
        EXPECT_NE(l->get_texture(0), nullptr);
        EXPECT_EQ(l->get_texture(1), nullptr);
        EXPECT_EQ(l->get_texture(2), nullptr);
        EXPECT_EQ(l->get_element_count(), 0u) << "the sections after it are not read";
    }
    // An empty texture or an unknown kind byte leaves its slot empty; the reading goes on.
    sui_writer::library odd;
    odd.ress({{0, ""}, {36, "unknown kind"}, {255, "x"}, {1, "kept"}}).elem({{2, named("after")}});
    sui::sdata_library* lo = load("odd", odd);
    ASSERT_NE(lo, nullptr);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(lo->get_texture(i), nullptr) << i;
    EXPECT_NE(lo->get_texture(3), nullptr);
    EXPECT_NE(lo->get_sdata("after"), nullptr);
    // A count beyond the textures there: the ones present are kept.
    sui_writer::library lib;
    lib.ress({{0, "only"}}, std::nullopt, 60000);
    sui::sdata_library* l = load("rc", lib);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->get_texture(0), nullptr);
    EXPECT_EQ(l->get_texture(1), nullptr);
}

TEST_F(library_test, element_section_lengths_and_counts) {
    // A length past the end fails the section and stops the reading; the library still loads.
    sui_writer::library lib;
    lib.names({{"x", 0}}).elem({{2, named("a")}}, 100000).elem({{2, named("b")}});
    sui::sdata_library* l = load("len", lib);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->get_element_count(), 0u);
    // A count larger than the records there: only the slots read are kept, the rest look empty.
    sui_writer::library many;
    many.elem({{2, named("a")}}, std::nullopt, i32(0x7FFFF));
    l = load("many", many);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->get_sdata("a"), nullptr);
    EXPECT_LE(l->get_element_count(), 2u);
    EXPECT_EQ(l->get_sdata(0xFFFFu), nullptr);
}

TEST_F(library_test, an_element_count_or_kind_that_is_no_number) {
    // A count that is a text or a list fails the section: no element is read.
    for (const sio_data& count : {text("1"), list({i32(1)})}) {
        sui_writer::library lib;
        lib.elem({{2, named("a")}}, std::nullopt, count).names({{"n", 0}});
        sui::sdata_library* l = load("c" + std::to_string(count.type), lib);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->get_element_count(), 0u);
        EXPECT_EQ(l->get_sdata("a"), nullptr);
    }
    // A kind that is a text leaves its slot empty; the next element is read.
    sui_writer::library lib;
    lib.elem({{2, named("a"), text("2")}, {2, named("b")}});
    sui::sdata_library* l = load("kinds", lib);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->get_element_count(), 2u);
    EXPECT_EQ(l->get_sdata(0u), nullptr);
    EXPECT_NE(l->get_sdata("b"), nullptr);
}

// A component of frames frames, each of painters painters (conveyors: the smallest painter).
sio_data component_of(unsigned frames, unsigned painters) {
    std::vector<std::pair<unsigned, sio_data>> ps(painters, {18, fields({})});
    std::vector<sio_data> fs(frames, frame(ps));
    return fields({{1, text("big")}, {23, list(fs)}});
}

std::size_t painters_in(const sui::sdata* d) {
    std::size_t n = 0;
    if (auto* c = dynamic_cast<const sui::sdata_component*>(d))
        for (const sui::sdata_component_frame* f : c->frames) n += f->painters.size();
    return n;
}

TEST_F(library_test, records_past_the_limits_are_refused) {
    struct row {
        unsigned frames, painters;
        const char* refusal;  // null: the record loads
    };
    const row rows[] = {
        {4096, 1, nullptr},
        {4097, 1, "[UI ERROR] lib big1 element 0 refused: more than 4096 frames in one record\n"},
        {1, 4096, nullptr},
        {1, 4097, "[UI ERROR] lib big3 element 0 refused: more than 4096 painters in one frame\n"},
        {2, 4096, nullptr},
    };
    for (const row& r : rows) {
        const std::string name = "big" + std::to_string(&r - rows);
        SCOPED_TRACE(name);
        sui_writer::library lib;
        lib.elem({{6, component_of(r.frames, r.painters)}, {2, named("after")}});
        platform::scoped_log_capture log;
        sui::sdata_library* l = load(name, lib);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->get_element_count(), 2u);
        EXPECT_NE(l->get_sdata("after"), nullptr) << "the reading goes on after a refused record";
        if (r.refusal) {
            EXPECT_EQ(l->get_sdata(0u), nullptr);
            EXPECT_TRUE(log.contains(r.refusal));
        } else {
            EXPECT_EQ(painters_in(l->get_sdata(0u)), std::size_t(r.frames) * r.painters);
            EXPECT_FALSE(log.contains("refused"));
        }
    }

    // The library's painters: 32 records of 4096 use them up; a further record with a painter is
    // refused, one without painters still loads.
    sui_writer::library lib;
    std::vector<sui_writer::element> elements(32, {6, component_of(1, 4096)});
    elements.push_back({6, component_of(1, 1)});
    elements.push_back({2, named("label")});
    lib.elem(elements);
    platform::scoped_log_capture log;
    sui::sdata_library* l = load("full", lib);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->get_element_count(), 34u);
    EXPECT_EQ(painters_in(l->get_sdata(31u)), 4096u);
    EXPECT_EQ(l->get_sdata(32u), nullptr);
    EXPECT_TRUE(
        log.contains("[UI ERROR] lib full element 32 refused: more than 131072 painters in one library\n"));
    EXPECT_NE(l->get_sdata("label"), nullptr);
}

TEST_F(library_test, name_section_lengths_and_a_huge_count) {
    // A length past the end skips the section: the next bytes are read as a tag.
    sui_writer::library skip;
    sui_writer::library inner;
    inner.elem({{2, named("inner")}});
    const std::string elem_section = inner.body().substr(inner.body().find("ELEM"));
    skip.raw(std::string("NAME") + std::string("\xFF\xFF\xFF\x7F", 4) + elem_section);
    sui::sdata_library* l = load("skip", skip);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->get_sdata("inner"), nullptr);

    // A count of 0xFFFFFFFF with one pair there: the pair is applied, the rest ends the section.
    sui_writer::library huge;
    huge.elem({{2, named("a")}}).names({{"renamed", 0}}, std::nullopt, 0xFFFFFFFFu);
    l = load("huge", huge);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->get_sdata("renamed"), nullptr);
}

TEST_F(library_test, truncation_at_any_byte_never_reads_past_the_data) {
    const std::string whole = sample().file();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // A cut file no longer matches its header: refused, and the copy deleted.
        put_copy("ui/cut.sui", test_support::to_bytes(whole.substr(0, n)));
        clib::file_util::clear_cache("ui/cut.sui", false);
        EXPECT_EQ(m.load("ui/cut.sui", "cut"), nullptr) << n;
        // The same cut with a header that matches it: loads with what is whole.
        std::string body = whole.substr(44, n > 44 ? n - 44 : 0);
        clib::somem_stream out;
        clib::file_util::write_headed_file(out, clib::file_util::file_type_ui_library, body.data(),
                                           body.size());
        put_copy("ui/cut.sui", std::vector<char>(out.get_data(), out.get_data() + out.get_data_size()));
        clib::file_util::clear_cache("ui/cut.sui", false);
        sui::sdata_library* l = m.load("ui/cut.sui", "cut");
        if (l) {
            EXPECT_LE(l->get_element_count(), 3u);
            m.unload("cut");
        }
    }
}

TEST_F(library_test, dependencies_load_first_once_and_without_cycles) {
    sui_writer::library a, b, c;
    a.libs = {"a", "b", "", "b", "c"};
    a.elem({{2, named("in_a")}});
    b.libs = {"a"};  // A -> B -> A
    b.elem({{2, named("in_b")}});
    c.elem({{2, named("in_c")}});
    m.set_default_ui_path("ui/");
    put("ui/b.sui", b);
    put("ui/c.sui", c);
    sui::sdata_library* la = load("a", a);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->get_dependencies(), (clib::list<clib::string>{"a", "b", "c"}));
    EXPECT_EQ(m.size(), 3u);
    EXPECT_NE(m.get_sdata("b:in_b"), nullptr);
    EXPECT_NE(m.get_sdata("c:in_c"), nullptr);
    EXPECT_EQ(m.get_sdata("a:in_a"), la->get_sdata("in_a"));
    // A second load of a loaded name returns it whatever the path.
    EXPECT_EQ(m.load("ui/other.sui", "a"), la);
    EXPECT_EQ(m.load(nullptr, "a"), la);
    // A missing dependency does not stop the library.
    sui_writer::library d;
    d.libs = {"missing"};
    d.elem({{2, named("in_d")}});
    EXPECT_NE(load("d", d), nullptr);
}

TEST_F(library_test, references_by_name) {
    sui_writer::library lib;
    lib.elem({{2, named("button_ok")}, {2, fields({})}, {2, named("other")}});
    sui::sdata_library* l = load("lib", lib);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(m.get_sdata("lib:button_ok"), l->get_sdata(0u));
    EXPECT_EQ(m.get_lib("lib:button_ok"), l);
    EXPECT_EQ(m.get_lib("lib"), l);
    // "lib" alone as an element reference: the first element without a name.
    EXPECT_EQ(m.get_sdata("lib"), l->get_sdata(1u));
    EXPECT_EQ(m.get_sdata("nolib:button_ok"), nullptr);
    EXPECT_EQ(m.get_sdata("lib:missing"), nullptr);
    EXPECT_EQ(m.get_sdata(nullptr), nullptr);
    clib::string a = "keep", e = "keep";
    sui::sdata_manager::splist_lib_name("x:y:z", a, e);
    EXPECT_EQ(a, "x");
    EXPECT_EQ(e, "y:z");
    sui::sdata_manager::splist_lib_name("", a, e);
    EXPECT_EQ(a, "");
    EXPECT_EQ(e, "y:z");
}

TEST_F(library_test, a_reference_keeps_another_library_but_never_its_own) {
    sui_writer::library other;
    other.elem({{2, named("target")}});
    ASSERT_NE(load("other", other), nullptr);
    sui_writer::library lib;
    lib.elem({{6, referring("other:target")}, {6, referring("self:me")}, {2, named("me")}});
    sui::sdata_library* self = load("self", lib);
    ASSERT_NE(self, nullptr);
    sui::sdata_library* o = m.get_library("other");
    EXPECT_EQ(o->get_ref(), 2);

    auto painter_of = [&](unsigned i) {
        return dynamic_cast<sui::sdata_component*>(self->get_sdata(i))->frames[0]->painters[0];
    };
    EXPECT_EQ(painter_of(0)->get_sdata(), o->get_sdata("target"));
    EXPECT_EQ(o->get_ref(), 2);
    // Its own library: found, not counted.
    EXPECT_EQ(painter_of(1)->get_sdata(), self->get_sdata("me"));
    EXPECT_EQ(self->get_ref(), 1);
    EXPECT_EQ(painter_of(1)->ref.get_held_library(), nullptr);

    // "other" is kept while "self" lives; "self" goes at the next update, "other" at the one after.
    m.update();
    EXPECT_FALSE(m.contain("self"));
    EXPECT_TRUE(m.contain("other"));
    EXPECT_EQ(o->get_ref(), 1);
    m.update();
    EXPECT_FALSE(m.contain("other"));
}

TEST_F(library_test, update_releases_one_unused_library_per_frame) {
    sui_writer::library lib;
    lib.elem({{2, named("x")}});
    sui::sdata_library* kept = load("kept", lib);
    load("free1", lib);
    load("free2", lib);
    ASSERT_NE(kept, nullptr);
    kept->add_ref();  // as a widget built from it would
    for (std::size_t expected : {2u, 1u, 1u, 1u}) {
        m.update();
        EXPECT_EQ(m.size(), expected);
    }
    EXPECT_TRUE(m.contain("kept"));
    kept->del_ref();
    m.update();
    EXPECT_EQ(m.size(), 0u);

    // unload and remove drop the manager's reference whoever else holds the library.
    sui::sdata_library* a = load("ua", lib);
    a->add_ref();
    m.unload("ua");
    EXPECT_FALSE(m.contain("ua"));
    EXPECT_EQ(a->get_ref(), 1);
    a->del_ref();
    sui::sdata_library* b = load("ub", lib);
    sui::sdata_library stranger;
    stranger.set_name("ub");
    m.remove(&stranger);
    EXPECT_TRUE(m.contain("ub"));
    m.remove(b);
    EXPECT_FALSE(m.contain("ub"));
}

TEST_F(library_test, by_name_cycles_between_two_libraries_are_kept_until_cleared) {
    sui_writer::library x, y;
    x.elem({{6, referring("y:e")}, {2, named("e")}});
    y.elem({{6, referring("x:e")}, {2, named("e")}});
    load("x", x);
    load("y", y);
    sui::sdata_library* lx = m.get_library("x");
    auto* px = dynamic_cast<sui::sdata_component*>(lx->get_sdata(0u))->frames[0]->painters[0];
    // x was read before y existed; the lookup takes the reference now.
    EXPECT_NE(px->get_sdata(), nullptr);
    for (int i = 0; i < 3; ++i) m.update();
    EXPECT_EQ(m.size(), 2u);
    // Nothing breaks such a cycle but dropping the records that hold it.
    lx->clear_data();
    m.clear();
    EXPECT_EQ(m.size(), 0u);
}

TEST_F(library_test, the_ui_manager_reaches_the_libraries_through_its_seam) {
    sui::smanager& ui = sui::smanager::get_instance();
    EXPECT_EQ(ui.get_definitions(), &m);
    sui::sdata_library* l = load("seam", sample());
    EXPECT_EQ(ui.get_liberary("seam"), l);
    ui.set_default_ui_path("ui/libs/");
    EXPECT_EQ(m.get_default_ui_path(), "ui/libs/");
    EXPECT_TRUE(ui.unload_lib("seam"));
    EXPECT_FALSE(m.contain("seam"));
    // The UI manager's frame step releases unused libraries.
    load("unused", sample());
    ui.update(16);
    EXPECT_FALSE(m.contain("unused"));
}

}  // namespace
