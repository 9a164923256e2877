// The remote-call schema: parameter lists, functions, structs and modules, their two stored forms and
// the struct registry.
// test-labels: unit
#include <gtest/gtest.h>

#include <memory>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_list.h"
#include "net/snet/nfunction.h"
#include "net/snet/nmodule.h"
#include "net/snet/nstruct.h"
#include "platform/android/android_log.h"

namespace {

using clib::ref_ptr;
using clib::sio_data;
using clib::sio_data_buf;
using namespace clib::snet;

// Builds the parameters that most tests here put into lists, functions, modules and structs, then
// store in binary or map form and read back for comparison. The index stays at its default,
// because nparam_container::add sets it from the position in the list. Every helper here creates
// its objects anew, so a test can change what it gets without touching another test.
nparam make_param(const char* name, std::uint32_t type, std::uint32_t container = 0,
                  const char* type_name = "", bool flag = false) {
    nparam p;
    p.name = name;
    p.type = type;
    p.container = container;
    p.type_name = type_name;
    p.flag = flag;
    return p;
}

// Compares position by position, index and flag included, so a stored form that lost the order or
// renumbered the list would fail. The size check ends this helper before an unequal pair of lists
// could be indexed past its end, but the calling test goes on.
void expect_same_params(const nparam_container& a, const nparam_container& b) {
    ASSERT_EQ(a.params().size(), b.params().size());
    for (std::size_t i = 0; i < a.params().size(); ++i) {
        const nparam& x = a.params()[i];
        const nparam& y = b.params()[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.type_name, y.type_name);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.container, y.container);
        EXPECT_EQ(x.index, y.index);
        EXPECT_EQ(x.flag, y.flag);
    }
}

// The three parameters cover a plain type, a list of a named struct with the flag set, and a
// string, so a round trip has a non-default value in each field. add gives them the indices 1, 2
// and 3.
ref_ptr<nfunction> make_function(const char* name, std::uint32_t id) {
    // adopt takes over the count that new starts with, without raising it; other tests here rely
    // on that when they expect a count of exactly 1.
    auto f = ref_ptr<nfunction>::adopt(new nfunction());
    f->set_name(name);
    f->set_id(id);
    f->add(make_param("count", clib::SIO_UINT));
    f->add(make_param("items", nparam_type_struct, nparam_container_list, "item", true));
    f->add(make_param("title", clib::SIO_STRING));
    return f;
}

ref_ptr<nmodule> make_module() {
    auto m = ref_ptr<nmodule>::adopt(new nmodule());
    m->set_name("scene");
    m->set_range(1000, 1099);
    // The temporary ref_ptr dies at the end of this statement, so the function lives on only
    // through the reference that the module takes in add.
    m->add(make_function("enter", 1000).get());
    m->add(make_function("leave", 1001).get());
    return m;
}

// Functions are matched by position and not by name, so their order in the module is part of what
// a stored form must keep.
void expect_same_module(const nmodule& a, const nmodule& b) {
    EXPECT_EQ(a.get_name(), b.get_name());
    EXPECT_EQ(a.get_lower(), b.get_lower());
    EXPECT_EQ(a.get_upper(), b.get_upper());
    ASSERT_EQ(a.functions().size(), b.functions().size());
    for (std::size_t i = 0; i < a.functions().size(); ++i) {
        const nfunction& f = *a.functions()[i];
        const nfunction& g = *b.functions()[i];
        EXPECT_EQ(f.get_name(), g.get_name());
        EXPECT_EQ(f.get_id(), g.get_id());
        EXPECT_EQ(f.get_flag(), g.get_flag());
        expect_same_params(f, g);
    }
}

// The map form of one object, encoded as a SIO_MAP value into a stream.
template <class T>
std::unique_ptr<clib::smem_stream> encode_map(T& object) {
    // The object fills the writer, and the writer is then wrapped as a single value and streamed.
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    auto writer = ref_ptr<clib::sdata_map_writer>::adopt(clib::sdata_map_writer::create());
    EXPECT_TRUE(object.serial(writer.get()));
    auto out = std::make_unique<clib::smem_stream>();
    EXPECT_TRUE(sio_data(writer.get()).serializ(out.get()));
    return out;
}

// Reads the map form from a stream made by encode_map (or by hand) into object.
template <class T>
bool decode_map(clib::smem_stream& in, T& object) {
    // The reader is taken from value, so value stays in scope until unserial has finished. A
    // stream that holds something other than a map gives no reader and ends in false, just like a
    // damaged one.
    sio_data_buf value;
    if (!value.unserializ(&in) || !value.get_map_reader()) return false;
    return object.unserial(value.get_map_reader());
}

TEST(snet_param_list, add_get_remove_keep_indices_as_the_list_says) {
    nparam_container list;
    EXPECT_TRUE(list.add(make_param("a", clib::SIO_INT)));
    EXPECT_TRUE(list.add(make_param("b", clib::SIO_INT)));
    EXPECT_TRUE(list.add(make_param("c", clib::SIO_INT)));
    // Names are unique within a list whatever the type: this second "b" is refused, and the checks
    // below find the first one with its type and index unchanged.
    EXPECT_FALSE(list.add(make_param("b", clib::SIO_STRING)));
    ASSERT_EQ(list.params().size(), 3u);
    nparam out;
    ASSERT_TRUE(list.get("b", out));
    EXPECT_EQ(out.type, std::uint32_t(clib::SIO_INT));
    EXPECT_EQ(out.index, 2);
    EXPECT_TRUE(list.add(make_param("d", clib::SIO_INT)));
    // A new index is the number of parameters before the add plus one: three are there, so "d"
    // gets 4.
    EXPECT_EQ(list.params().back().index, 4);

    // Indices are not renumbered, so two parameters may then share one; get finds the first.
    nparam_container other;
    for (const char* n : {"a", "b", "c"}) other.add(make_param(n, clib::SIO_INT));
    // Removal by index takes "b" out and leaves "a" with 1 and "c" with 3. The second attempt
    // fails because no parameter has index 2 any more.
    EXPECT_TRUE(other.remove(2));
    EXPECT_FALSE(other.remove(2));
    // Two parameters are left, so "e" gets 2 + 1 = 3, the index "c" already has.
    EXPECT_TRUE(other.add(make_param("e", clib::SIO_INT)));
    ASSERT_TRUE(other.get(3, out));
    EXPECT_EQ(out.name, "c");
    // Removing by parameter compares the name alone: the type given is SIO_BOOL, while the stored
    // "c" is SIO_INT.
    EXPECT_TRUE(other.remove(make_param("c", clib::SIO_BOOL)));
    EXPECT_FALSE(other.remove("c"));
    EXPECT_FALSE(other.get(nullptr, out));
    EXPECT_FALSE(other.remove(nullptr));
}

TEST(snet_forms, module_function_and_param_round_trip_in_both_forms) {
    ref_ptr<nmodule> m = make_module();
    // Sets one function's flag explicitly to false, so that the flag comparison in
    // expect_same_module has a value to check that differs from a set flag.
    m->functions()[1]->set_flag(false);

    clib::smem_stream binary;
    ASSERT_TRUE(m->serial(&binary));
    auto back = ref_ptr<nmodule>::adopt(new nmodule());
    ASSERT_TRUE(back->unserial(&binary));
    // Nothing may be left over: a reader that skipped a trailing field could still build an equal
    // module, and only the remaining byte count would show it.
    EXPECT_EQ(binary.avaible(), 0u);
    expect_same_module(*m, *back);

    auto mapped = encode_map(*m);
    auto from_map = ref_ptr<nmodule>::adopt(new nmodule());
    ASSERT_TRUE(decode_map(*mapped, *from_map));
    expect_same_module(*m, *from_map);
}

TEST(snet_forms, struct_round_trip_keeps_parent_name_unresolved) {
    auto s = ref_ptr<nstruct>::adopt(new nstruct());
    s->set_name("item");
    // Only the name is noted here, with no lookup, so the struct can be stored and read without
    // "base" being registered anywhere.
    s->record_parent_name("base");
    s->add(make_param("id", clib::SIO_INT64));
    s->add(make_param("tags", clib::SIO_STRING, nparam_container_list));

    clib::smem_stream binary;
    ASSERT_TRUE(s->serial(&binary));
    auto from_binary = ref_ptr<nstruct>::adopt(new nstruct());
    ASSERT_TRUE(from_binary->unserial(&binary));
    auto from_map = ref_ptr<nstruct>::adopt(new nstruct());
    // The stream made by encode_map is a temporary that lives until this whole expression ends,
    // long enough for decode_map to read it.
    ASSERT_TRUE(decode_map(*encode_map(*s), *from_map));

    // Both forms must bring back the parent's name and leave the pointer null; linking the two is
    // left to the registry.
    for (nstruct* back : {from_binary.get(), from_map.get()}) {
        EXPECT_EQ(back->get_name(), "item");
        EXPECT_EQ(back->get_parent_name(), "base");
        EXPECT_EQ(back->get_parent(), nullptr);
        expect_same_params(*s, *back);
    }
}

TEST(snet_forms, binary_type_and_container_keep_their_low_16_bits) {
    // The type is 0x12345, which loses its top bit to become 0x2345, and the container 0x30002
    // becomes 2. Values above 0xFFFF therefore do not survive the binary form, although the fields
    // in memory are 32 bits wide.
    nparam p = make_param("x", 0x12345u | 0x10000u, 0x30002u);
    clib::smem_stream s;
    ASSERT_TRUE(p.serial(&s));
    nparam back;
    ASSERT_TRUE(back.unserial(&s));
    EXPECT_EQ(back.type, 0x2345u);
    EXPECT_EQ(back.container, 2u);
}

// A function map written by hand: key 0 is the list given, key 2 the name.
std::unique_ptr<clib::smem_stream> function_map(clib::sio_list* params) {
    auto writer = ref_ptr<clib::sdata_map_writer>::adopt(clib::sdata_map_writer::create());
    // params may be null: the value under key 0 is then not a list, which one test uses on
    // purpose.
    writer->write(sio_data(0), sio_data(params));
    writer->write(sio_data(2), sio_data("f"));
    writer->write(sio_data(9), sio_data("ignored"));
    auto out = std::make_unique<clib::smem_stream>();
    sio_data(writer.get()).serializ(out.get());
    return out;
}

// Builds a map from integer keys and values of any kind, for a parameter or a module alike. The
// caller owns the result, and a list that outlives the calling expression must hold what it needs
// of it.
ref_ptr<clib::sdata_map_writer> param_map(std::initializer_list<std::pair<int, sio_data>> pairs) {
    auto w = ref_ptr<clib::sdata_map_writer>::adopt(clib::sdata_map_writer::create());
    for (const auto& [key, value] : pairs) w->write(sio_data(key), value);
    return w;
}

// Four elements give three parameters. An element that is a map becomes a parameter even when keys
// are missing, and one that is no map is passed over without failing the read.
TEST(snet_forms, map_list_elements_start_from_the_defaults) {
    auto list = ref_ptr<clib::sio_list_writer>::adopt(clib::sio_list_writer::create());
    // First: every key, plus an unknown key 9. Second: a name only. Third: not a map. Fourth: a
    // string where the type should be.
    list->push(sio_data(param_map({{0, sio_data("a")},
                                   {1, sio_data("item")},
                                   {2, sio_data(224)},
                                   {3, sio_data(2u)},
                                   {4, sio_data(7)},
                                   {5, sio_data(true)},
                                   {9, sio_data(5)}})
                            .get()));
    list->push(sio_data(param_map({{0, sio_data("b")}}).get()));
    list->push(sio_data(17));
    list->push(sio_data(param_map({{0, sio_data("c")}, {2, sio_data("96")}}).get()));
    auto in = function_map(list.get());

    // Each element must be read into a fresh nparam: if one were reused, "b" would inherit type
    // 224, container 2 and the set flag from "a".
    auto f = ref_ptr<nfunction>::adopt(new nfunction());
    ASSERT_TRUE(decode_map(*in, *f));
    EXPECT_EQ(f->get_name(), "f");
    ASSERT_EQ(f->params().size(), 3u);
    const nparam& a = f->params()[0];
    EXPECT_EQ(a.type_name, "item");
    EXPECT_EQ(a.type, 224u);
    EXPECT_EQ(a.container, 2u);
    // The index comes from the map as written, 7 here, and is not replaced by the position in the
    // list as it would be in add.
    EXPECT_EQ(a.index, 7);
    EXPECT_TRUE(a.flag);
    const nparam& b = f->params()[1];
    EXPECT_EQ(b.name, "b");
    // A missing type key leaves the default type, whereas a type key with a text under it gives 0,
    // as the third parameter shows.
    EXPECT_EQ(b.type, nparam_type_default);
    EXPECT_EQ(b.type_name, "");
    EXPECT_EQ(b.container, 0u);
    EXPECT_EQ(b.index, 0);
    EXPECT_FALSE(b.flag);
    // A text carries no number.
    EXPECT_EQ(f->params()[2].type, 0u);
}

TEST(snet_forms, map_values_of_the_wrong_kind_change_nothing) {
    // Key 0 is no list: no parameters. The module's functions under key 3 as a number: none.
    auto in = function_map(nullptr);
    // The null list makes key 0 a value of another kind. Reading still succeeds, so a true result
    // does not tell the caller that parameters were found.
    auto f = ref_ptr<nfunction>::adopt(new nfunction());
    ASSERT_TRUE(decode_map(*in, *f));
    EXPECT_TRUE(f->params().empty());

    // A key that is a text names no field, whatever address its payload holds.
    auto w = param_map({{0, sio_data("m")}, {1, sio_data(5)}, {2, sio_data(9u)}, {3, sio_data(1)}});
    // The integer key 0 already holds "m". Matching the text "0" to it as well could put the
    // second value in the name.
    w->write(sio_data("0"), sio_data("not the name"));
    clib::smem_stream s;
    sio_data(w.get()).serializ(&s);
    auto m = ref_ptr<nmodule>::adopt(new nmodule());
    ASSERT_TRUE(decode_map(s, *m));
    EXPECT_EQ(m->get_name(), "m");
    EXPECT_EQ(m->get_lower(), 5u);
    EXPECT_EQ(m->get_upper(), 9u);
    EXPECT_TRUE(m->functions().empty());
    // The cast picks the map overload, since unserial also takes a stream; a null reader is
    // reported as false.
    EXPECT_FALSE(m->unserial(static_cast<clib::sdata_map_reader*>(nullptr)));
}

// Binary reading is strict where map reading is lenient: a list whose bytes do not add up makes
// the whole read fail.
TEST(snet_forms, damaged_binary_lists_fail_without_reading_on) {
    ref_ptr<nmodule> m = make_module();
    clib::smem_stream whole;
    ASSERT_TRUE(m->serial(&whole));
    const std::size_t size = whole.get_data_size();
    // Every truncation fails and never reads past the bytes there (ASan watches).
    for (std::size_t cut = 0; cut < size; ++cut) {
        clib::simem_stream in(whole.get_data(), cut, true);
        auto back = ref_ptr<nmodule>::adopt(new nmodule());
        EXPECT_FALSE(back->unserial(&in)) << cut;
    }

    struct count_case {
        std::uint32_t count;
        std::size_t padding;
        bool ok;
    };
    // A parameter record takes at least 13 bytes (13 zero bytes are one parameter with empty names);
    // a count the remaining bytes cannot hold is refused before anything is read.
    for (const count_case& c : {count_case{0, 0, true}, count_case{1, 12, false}, count_case{1, 13, true},
                                count_case{2, 25, false}, count_case{0xFFFFFFFFu, 64, false}}) {
        clib::smem_stream in;
        in.write_uint(c.count);
        for (std::size_t i = 0; i < c.padding; ++i) in.write_uchar(0);
        nparam_container list;
        EXPECT_EQ(list.unserial(&in), c.ok) << c.count << " " << c.padding;
        // A refused count leaves the list empty; an accepted one gives exactly that many
        // parameters.
        EXPECT_EQ(list.params().size(), c.ok ? c.count : 0u);
    }
}

TEST(snet_forms, binary_list_stops_at_the_first_damaged_element) {
    nparam_container list;
    list.add(make_param("a", clib::SIO_INT));
    list.add(make_param("b", clib::SIO_INT));
    clib::smem_stream out;
    ASSERT_TRUE(list.serial(&out));
    // The second record's name length claims more bytes than the stream holds after it.
    clib::vector<unsigned char> bytes(out.get_data(), out.get_data() + out.get_data_size());
    // This is 18: the 4 bytes of the count, then the 14 of the first record, which is the 13 byte
    // minimum plus the one letter of its name.
    const std::size_t second = 4 + 2 + 1 + 2 + 2 + 2 + 4 + 1;
    // The length now claims at least 255 bytes while 14 follow it. The count of 2 still passes the
    // size check, so the failure comes from the element itself.
    bytes[second] = 0xFF;
    bytes.push_back(0);
    bytes.push_back(0);
    clib::simem_stream in(bytes.data(), bytes.size(), false);
    nparam_container back;
    EXPECT_FALSE(back.unserial(&in));
    // What was read before the damage stays in the list, unlike with a refused count. A caller
    // must go by the result and not by whether the list is empty.
    ASSERT_EQ(back.params().size(), 1u);
    EXPECT_EQ(back.params()[0].name, "a");
}

// Names are unique in a module and ids are not, so a lookup by id returns the first match in list
// order.
TEST(snet_module, add_replaces_by_name_and_finds_the_first_by_id) {
    auto m = ref_ptr<nmodule>::adopt(new nmodule());
    ref_ptr<nfunction> a = make_function("a", 5);
    ref_ptr<nfunction> b = make_function("b", 5);
    EXPECT_FALSE(m->add(nullptr));
    EXPECT_TRUE(m->add(a.get()));
    EXPECT_TRUE(m->add(b.get()));
    // The u suffix selects the lookup by id. Both functions have id 5, and "a" was added first.
    EXPECT_EQ(m->get_function(5u), a.get());
    EXPECT_EQ(m->get_function("b"), b.get());
    EXPECT_EQ(m->get_function(static_cast<const char*>(nullptr)), nullptr);

    ref_ptr<nfunction> a2 = make_function("a", 6);
    EXPECT_TRUE(m->add(a2.get()));
    ASSERT_EQ(m->functions().size(), 2u);
    // The replacement goes to the end and does not take the old place, so the order is now "b",
    // then the new "a".
    EXPECT_EQ(m->functions().back().get(), a2.get());
    // The module has let go of the replaced function, and only the test's own reference is left.
    EXPECT_EQ(a->get_ref(), 1);

    // Adding a function that is already there, held by nothing else, keeps it alive.
    nfunction* only = b.get();
    b.reset();
    // The module holds the last reference here. If add dropped the old entry before taking a new
    // reference, the count would reach zero and the function would be deleted while being added.
    EXPECT_TRUE(m->add(only));
    EXPECT_EQ(m->functions().back().get(), only);
    EXPECT_EQ(only->get_ref(), 1);

    EXPECT_TRUE(m->remove(6u));
    EXPECT_FALSE(m->remove(6u));
    EXPECT_FALSE(m->remove(a.get()));
    // This drops the last reference, so the raw pointer must not be used after this line.
    EXPECT_TRUE(m->remove(only));
    EXPECT_TRUE(m->functions().empty());
}

TEST(snet_struct, parents_resolve_on_init_and_never_form_a_cycle) {
    nstruct_manager& reg = nstruct_manager::get_instance();
    // The instance is shared by the whole process, so it is emptied first and again at the end;
    // otherwise structs from one test could be found by another.
    reg.clear();
    auto base = ref_ptr<nstruct>::adopt(new nstruct());
    base->set_name("base");
    auto item = ref_ptr<nstruct>::adopt(new nstruct());
    item->set_name("item");
    item->record_parent_name("base");
    ASSERT_TRUE(reg.add(base.get()));
    ASSERT_TRUE(reg.add(item.get()));
    // Adding to the registry does not link a recorded parent name. init does that once the structs
    // are in, which lets a child be added before its parent.
    EXPECT_EQ(item->get_parent(), nullptr);
    EXPECT_TRUE(reg.init());
    EXPECT_EQ(item->get_parent(), base.get());

    platform::scoped_log_capture log;
    // item already has base as its parent, so this would close a loop from base to item and back.
    // The next line tries the shortest loop, a struct as its own parent; each refusal writes one
    // log line.
    base->change_partent(item.get());
    base->change_partent(base.get());
    EXPECT_EQ(base->get_parent(), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);

    // set_partent_name looks the name up at once, without another init. An unknown name clears
    // both the pointer and the name, so the old parent does not stay behind.
    item->set_partent_name("nowhere");
    EXPECT_EQ(item->get_parent(), nullptr);
    EXPECT_EQ(item->get_parent_name(), "");
    item->set_partent_name("base");
    EXPECT_EQ(item->get_parent(), base.get());
    item->set_partent_name(nullptr);
    EXPECT_EQ(item->get_parent(), nullptr);
    EXPECT_EQ(item->get_parent_name(), "");
    reg.clear();
}

TEST(snet_struct, registry_adds_by_name_and_releases_what_it_replaces) {
    nstruct_manager reg;
    auto nameless = ref_ptr<nstruct>::adopt(new nstruct());
    EXPECT_FALSE(reg.add(nameless.get()));
    EXPECT_FALSE(reg.add(nullptr));
    // Neither refusal may keep a reference, or the struct would outlive its last real owner.
    EXPECT_EQ(nameless->get_ref(), 1);

    auto first = ref_ptr<nstruct>::adopt(new nstruct());
    first->set_name("x");
    auto second = ref_ptr<nstruct>::adopt(new nstruct());
    second->set_name("x");
    EXPECT_TRUE(reg.add(first.get()));
    EXPECT_EQ(first->get_ref(), 2);
    // A second struct with the same name replaces the first, which still counts as success; the
    // count of the first falls from 2 back to 1.
    EXPECT_TRUE(reg.add(second.get()));
    EXPECT_EQ(first->get_ref(), 1);
    EXPECT_EQ(reg.find("x"), second.get());
    EXPECT_EQ(reg.find(static_cast<const char*>(nullptr)), nullptr);
    // Removal goes by name: removing the replaced struct drops the one registered under its name.
    EXPECT_TRUE(reg.remove(first.get()));
    EXPECT_EQ(reg.find("x"), nullptr);
    EXPECT_FALSE(reg.remove("x"));
    // Only the test's reference is left, so removal through the other struct released the one that
    // was actually registered.
    EXPECT_EQ(second->get_ref(), 1);
}

TEST(snet_struct, registry_parts_round_trip_in_both_forms) {
    for (bool binary : {true, false}) {
        nstruct_manager reg;
        for (const char* n : {"a", "b", "c"}) {
            auto s = ref_ptr<nstruct>::adopt(new nstruct());
            s->set_name(n);
            s->add(make_param("v", clib::SIO_DOUBLE));
            reg.add(s.get());
        }
        clib::smem_stream out;
        // The stream does not choose the form for the reader here: save and read must be given the
        // same flag.
        ASSERT_TRUE(reg.save(&out, binary));
        nstruct_manager back;
        ASSERT_TRUE(back.read(&out, binary));
        ASSERT_EQ(back.size(), 3u);
        // Entries are looked up by name, so the order in which the registry stores them does not
        // matter.
        for (const auto& entry : reg.structs()) {
            nstruct* s = back.find(entry.first);
            ASSERT_NE(s, nullptr);
            expect_same_params(*entry.second, *s);
        }
    }
}

}  // namespace
