// The module registry: ranges, routing of received packages and session events to the processor, and
// the protocol description file written by our writer and read back plain, headed and scrambled.
// test-labels: unit
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "net/npackage.h"
#include "net/session.h"
#include "net/snet/ndes_text.h"
#include "net/snet/niprocess.h"
#include "net/snet/nmodule_manager.h"
#include "platform/android/android_log.h"

namespace {

using clib::ref_ptr;
using clib::sio_data;
using namespace clib::snet;

// Written so that item names its parent before base is declared, and holds children of its own
// type in a list. The parser has to accept both, and the parent can only be linked after the whole
// text is read. Two structs and two modules are the counts the header test expects after a good
// load, and leave covers a function with no parameters.
const char* const description_text = R"(
# the test game's calls
struct item : base
    int id
    string name
    struct:item[] children
end
struct base
    double weight
end
module scene 1000 1099
    function enter 1000
        uint scene_id
        string title
        struct:item[] items
        bool fast
    end
    function leave 1001
    end
end
module chat 2000 2010
    function say 2000
        string text
    end
end
)";

// A description parsed into registries of its own.
struct parsed {
    nstruct_manager structs;
    // Built on the struct registry above, so the order of these two members matters: structs is
    // constructed first and destroyed last.
    nmodule_manager modules{structs};

    // A constructor cannot use the ASSERT macros, which return from the function. A parse failure
    // is therefore recorded by EXPECT, and the test carries on with whatever the registries hold.
    explicit parsed(const char* text = description_text) {
        EXPECT_TRUE(parse_description_text(text, std::strlen(text), structs, modules));
    }
};

// Writes the registries into a memory stream and copies the bytes out, because the stream dies
// with this function. A null key gives a plain file and a 16-byte key a scrambled one. The callers
// that pass a key also ask for a header.
std::vector<unsigned char> file_of(const parsed& d, bool binary, bool headed, const std::uint8_t* key) {
    clib::somem_stream out;
    EXPECT_TRUE(d.modules.write_description(out, binary, headed, key));
    return std::vector<unsigned char>(out.get_data(), out.get_data() + out.get_data_size());
}

// The size check comes first because the loop indexes both lists with one counter. A failed ASSERT
// leaves only this helper, so the caller goes on to its next comparison.
void expect_same_params(const nparam_container& a, const nparam_container& b) {
    ASSERT_EQ(a.params().size(), b.params().size());
    for (std::size_t i = 0; i < a.params().size(); ++i) {
        EXPECT_EQ(a.params()[i].name, b.params()[i].name);
        EXPECT_EQ(a.params()[i].type_name, b.params()[i].type_name);
        EXPECT_EQ(a.params()[i].type, b.params()[i].type);
        EXPECT_EQ(a.params()[i].container, b.params()[i].container);
        EXPECT_EQ(a.params()[i].index, b.params()[i].index);
    }
}

// Compares two pairs of registries by content, not by address. Structs are matched by name, and
// modules by their position in the ordered walk. Parents are compared by name only, so the result
// does not depend on whether init() has linked them.
void expect_same(const nstruct_manager& sa, const nmodule_manager& ma, const nstruct_manager& sb,
                 const nmodule_manager& mb) {
    ASSERT_EQ(sa.size(), sb.size());
    for (const auto& entry : sa.structs()) {
        // Looking up one side's names in the other is enough, since the equal sizes checked above
        // leave no room for an extra struct.
        const nstruct* other = sb.find(entry.first);
        ASSERT_NE(other, nullptr) << entry.first;
        EXPECT_EQ(entry.second->get_parent_name(), other->get_parent_name());
        expect_same_params(*entry.second, *other);
    }
    ASSERT_EQ(ma.modules().size(), mb.modules().size());
    // Advances in step with the loop below. The size check above keeps it from running past the
    // end.
    auto it = mb.modules().begin();
    for (const auto& entry : ma.modules()) {
        const nmodule& x = *entry.second;
        const nmodule& y = *(it++)->second;
        EXPECT_EQ(x.get_name(), y.get_name());
        EXPECT_EQ(x.get_lower(), y.get_lower());
        EXPECT_EQ(x.get_upper(), y.get_upper());
        ASSERT_EQ(x.functions().size(), y.functions().size());
        for (std::size_t i = 0; i < x.functions().size(); ++i) {
            EXPECT_EQ(x.functions()[i]->get_name(), y.functions()[i]->get_name());
            EXPECT_EQ(x.functions()[i]->get_id(), y.functions()[i]->get_id());
            expect_same_params(*x.functions()[i], *y.functions()[i]);
        }
    }
}

// The least a session needs in order to be passed to the registry. It has no connection behind it,
// and send() refuses each package.
class test_session : public clib::session {
public:
    clib::npackage_header* create_package_header() override { return new clib::npackage_header(); }
    clib::npackage* create_package() override { return new clib::npackage(); }
    bool send(clib::npackage*) override { return false; }
};

// Records what reaches the processor; a received call is decoded one value per declared parameter.
class recording_process : public niprocess {
public:
    // Names are held as copies, so a record stays readable whatever happens to the module or
    // function it came from.
    struct call {
        std::uint32_t id;
        std::string module;
        std::string function;
        std::vector<sio_data> values;
    };
    std::vector<call> calls;
    std::vector<std::string> events;

    // Reads the body in the order of the declared parameters and stops at the first value that
    // cannot be read. The number of stored values thus tells how much the body held: enter
    // declares four parameters, and a body with three values leaves three here.
    bool process(clib::session*, clib::npackage* p, std::uint32_t id, nmodule* m, nfunction* f) override {
        call c{id, m->get_name().c_str(), f->get_name().c_str(), {}};
        for (std::size_t i = 0; i < f->params().size(); ++i) {
            sio_data v;
            if (!v.unserializ(p)) break;
            c.values.push_back(v);
        }
        calls.push_back(c);
        return true;
    }
    bool connection(clib::session*) override { return note("connection"); }
    bool close(clib::session*) override { return note("close"); }
    bool error(clib::session*, int bits) override { return note("error " + std::to_string(bits)); }
    bool time_out(clib::session*) override { return note("time_out"); }

private:
    // Answers true for each event, as process() does for each call, so nothing is ever reported
    // back as unhandled.
    bool note(const std::string& what) {
        events.push_back(what);
        return true;
    }
};

// Sets the range exactly as given, even when lower is above upper, so that add() is what has to
// refuse it. The caller's pointer holds the one reference, which lets the tests read a count of 1
// as "not held by the registry".
ref_ptr<nmodule> module_of(const char* name, std::uint32_t lower, std::uint32_t upper) {
    auto m = ref_ptr<nmodule>::adopt(new nmodule());
    m->set_name(name);
    m->set_range(lower, upper);
    return m;
}

// Makes a package with an id and an empty body; tests that need values serialize them into it
// afterwards.
ref_ptr<clib::npackage> package_of(std::uint32_t id) {
    auto p = ref_ptr<clib::npackage>::adopt(new clib::npackage());
    auto h = ref_ptr<clib::npackage_header>::adopt(new clib::npackage_header());
    h->message_id = id;
    p->set_header(h.get());
    return p;
}

TEST(snet_registry, ranges_replace_overlapping_modules_and_refuse_what_has_no_effect) {
    nstruct_manager structs;
    nmodule_manager reg(structs);
    ref_ptr<nmodule> high = module_of("high", 1050, 1150);
    ref_ptr<nmodule> low = module_of("low", 1000, 1099);
    EXPECT_TRUE(reg.add(high.get()));
    // The ranges 1050 to 1150 and 1000 to 1099 share 1050 to 1099, so this add succeeds and pushes
    // high out. The count of 1 below shows that the registry gave up its reference.
    EXPECT_TRUE(reg.add(low.get()));
    EXPECT_EQ(high->get_ref(), 1);
    EXPECT_EQ(reg.find_module(1000), low.get());
    EXPECT_EQ(reg.find_module(1099), low.get());
    // 1120 belonged to high alone. Finding nothing there shows that an overlapped module goes as a
    // whole and is not trimmed to the ids that remain free.
    EXPECT_EQ(reg.find_module(1120), nullptr);

    // Overlapping two registered modules: the lower one goes, the new one is not registered.
    ref_ptr<nmodule> other = module_of("other", 2000, 2999);
    EXPECT_TRUE(reg.add(other.get()));
    ref_ptr<nmodule> wide = module_of("wide", 1050, 2050);
    // False here does not mean that nothing changed. The range 1050 to 2050 meets both low and
    // other; low has been dropped by the time the add is refused, so id 1000 no longer finds a
    // module while 2500 still does.
    EXPECT_FALSE(reg.add(wide.get()));
    EXPECT_EQ(wide->get_ref(), 1);
    EXPECT_EQ(reg.find_module(1000), nullptr);
    EXPECT_EQ(reg.find_module(2500), other.get());

    platform::scoped_log_capture log;
    ref_ptr<nmodule> reversed = module_of("reversed", 10, 5);
    EXPECT_FALSE(reg.add(reversed.get()));
    // The refusal is logged with the module's name, which is how a wrong range can be traced to
    // its module.
    EXPECT_TRUE(log.contains("reversed"));
    EXPECT_EQ(reg.find_module(7), nullptr);
    EXPECT_FALSE(reg.add(nullptr));

    EXPECT_FALSE(reg.remove(1, 2));
    // By now other, with 2000 to 2999, is the one module left, and 2100 lies inside its range. The
    // range 1 to 2 in the call before meets no module and gives false.
    EXPECT_TRUE(reg.remove(2100, 2100));
    EXPECT_TRUE(reg.remove(other.get()));
    EXPECT_FALSE(reg.remove(static_cast<nmodule*>(nullptr)));
    EXPECT_TRUE(reg.modules().empty());
    EXPECT_EQ(other->get_ref(), 1);
}

TEST(snet_registry, received_packages_reach_their_function_with_their_values) {
    parsed d;
    auto recorder = ref_ptr<recording_process>::adopt(new recording_process());
    auto s = ref_ptr<test_session>::adopt(new test_session());

    ref_ptr<clib::npackage> enter = package_of(1000);
    // The values go in by the order enter declares them: scene_id, title, items. The suffix in 7u
    // matters, because the value carries its own type and is expected back as SIO_UINT. Nothing is
    // written for fast.
    ASSERT_TRUE(sio_data(7u).serializ(enter.get()));
    ASSERT_TRUE(sio_data("hall").serializ(enter.get()));
    auto items = ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    items->push(sio_data(3));
    ASSERT_TRUE(sio_data(items.get()).serializ(enter.get()));

    // Without a processor nothing happens.
    d.modules.receive(s.get(), enter.get());
    d.modules.connection(s.get());
    d.modules.set_process(recorder.get());
    // One reference is the test's own and the other is the registry's.
    EXPECT_EQ(recorder->get_ref(), 2);
    // The same package as in the call made without a processor. It still has to give all its
    // values, so that earlier call must not have used up the body.
    d.modules.receive(s.get(), enter.get());
    ASSERT_EQ(recorder->calls.size(), 1u);
    const recording_process::call& c = recorder->calls[0];
    EXPECT_EQ(c.id, 1000u);
    EXPECT_EQ(c.module, "scene");
    EXPECT_EQ(c.function, "enter");
    // The body holds three values for four parameters: the fourth is missing.
    ASSERT_EQ(c.values.size(), 3u);
    EXPECT_EQ(c.values[0].type, std::uint32_t(clib::SIO_UINT));
    EXPECT_EQ(c.values[0].value, 7u);
    EXPECT_STREQ(c.values[1].get_string(), "hall");
    ASSERT_NE(c.values[2].get_list(), nullptr);
    EXPECT_EQ(c.values[2].get_list()->get_size(), 1u);

    // An id inside a range that no function carries, an id outside every range, a package without a
    // header and a null session reach nothing.
    d.modules.receive(s.get(), package_of(1050).get());
    d.modules.receive(s.get(), package_of(5000).get());
    auto headless = ref_ptr<clib::npackage>::adopt(new clib::npackage());
    d.modules.receive(s.get(), headless.get());
    // The same id follows with a real session and does arrive, so the missing session is the only
    // reason this one is dropped.
    d.modules.receive(nullptr, package_of(2000).get());
    d.modules.receive(s.get(), package_of(2000).get());
    // One call from enter and one from say; the four deliveries between them added none.
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[1].function, "say");

    d.modules.connection(s.get());
    d.modules.error(s.get(), 4);
    d.modules.close(s.get());
    d.modules.time_out(s.get());
    d.modules.send_empty(s.get());
    // The list has a single "connection" because the event sent before set_process() reached
    // nobody. send_empty() adds no entry either.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"connection", "error 4", "close", "time_out"}));

    d.modules.set_process(nullptr);
    // Taking the processor away releases the registry's reference, and the time_out sent after it
    // leaves the list at four entries.
    EXPECT_EQ(recorder->get_ref(), 1);
    d.modules.time_out(s.get());
    EXPECT_EQ(recorder->events.size(), 4u);
}

// Each form goes through the same load_data() call, which is told only whether the body is binary.
// Whether there is a header, and whether the bytes are scrambled, has to be found from the file
// itself.
TEST(snet_description, files_from_our_writer_load_in_every_form) {
    const std::uint8_t key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    struct form_case {
        const char* what;
        bool binary;
        bool headed;
        const std::uint8_t* key;
    };
    const parsed original;
    for (const form_case& c :
         {form_case{"map", false, false, nullptr}, form_case{"binary", true, false, nullptr},
          form_case{"headed map", false, true, nullptr}, form_case{"headed binary", true, true, nullptr},
          form_case{"scrambled map", false, true, key}, form_case{"scrambled binary", true, true, key}}) {
        SCOPED_TRACE(c.what);
        // load_data() takes a writable pointer, so the bytes are built afresh for each of the two
        // loads and not used twice.
        std::vector<unsigned char> file = file_of(original, c.binary, c.headed, c.key);
        nstruct_manager structs;
        nmodule_manager modules(structs);
        ASSERT_TRUE(modules.load_data(file.data(), file.size(), c.binary));
        expect_same(original.structs, original.modules, structs, modules);
        // Loading again merges: still one module per range and one struct per name.
        file = file_of(original, c.binary, c.headed, c.key);
        ASSERT_TRUE(modules.load_data(file.data(), file.size(), c.binary));
        expect_same(original.structs, original.modules, structs, modules);
        // The parents stay unresolved until the registry is asked.
        EXPECT_EQ(structs.find("item")->get_parent(), nullptr);
        // Links parents by name. This has to follow the load, since item may be read before the
        // base it names.
        structs.init();
        EXPECT_EQ(structs.find("item")->get_parent(), structs.find("base"));
        structs.clear();
    }
}

TEST(snet_description, header_rules_decide_where_the_body_starts) {
    const parsed original;
    const std::vector<unsigned char> body = file_of(original, true, false, nullptr);
    std::vector<unsigned char> headed = file_of(original, true, true, nullptr);
    // The header is 44 bytes placed in front of an otherwise equal body, which is why the cases
    // below can patch it by fixed offsets.
    ASSERT_EQ(headed.size(), body.size() + 44);
    ASSERT_EQ(headed[9], 0);

    struct header_case {
        const char* what;
        std::size_t offset;
        unsigned char value;
        bool loads;
    };
    // A header that does not match is read as part of the body, which then cannot be read.
    for (const header_case& c :
         {header_case{"as written", 0, 44, true}, header_case{"version 2", 2, 2, false},
          header_case{"type 2", 8, 2, false},
          header_case{"size off by one", 4, std::uint8_t(headed[4] + 1), false},
          header_case{"header size 43", 0, 43, false}, header_case{"header size 255", 0, 255, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> file = headed;
        file[c.offset] = c.value;
        nstruct_manager structs;
        nmodule_manager modules(structs);
        EXPECT_EQ(modules.load_data(file.data(), file.size(), true), c.loads);
        // A good load brings scene and chat, with the structs item and base. A refused one must
        // leave both registries empty.
        EXPECT_EQ(modules.modules().size(), c.loads ? 2u : 0u);
        EXPECT_EQ(structs.size(), c.loads ? 2u : 0u);
    }

    // 44 bytes or fewer are never taken for a header: an empty binary description is 8 bytes.
    const parsed empty("");
    // 44 bytes of header and 8 of body make the 52.
    std::vector<unsigned char> small = file_of(empty, true, true, nullptr);
    ASSERT_EQ(small.size(), 52u);
    nstruct_manager structs;
    nmodule_manager modules(structs);
    EXPECT_TRUE(modules.load_data(small.data() + 44, 8, true));
    // Exactly the header with no body: at 44 bytes it is read as a body, and fails as one. The
    // call above passes the 8 bytes after it, which load without any header.
    EXPECT_FALSE(modules.load_data(small.data(), 44, true));
}

TEST(snet_description, damaged_files_change_nothing) {
    const parsed original;
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "map");
        const std::vector<unsigned char> whole = file_of(original, binary, false, nullptr);
        // Every truncation, and every byte set to 0xFF in turn: never a crash or an overrun (ASan), and
        // a file that fails leaves the registries as they were.
        std::vector<std::vector<unsigned char>> damaged;
        // Starts at a cut of 0, so the empty file is covered, and stops one byte short of the
        // whole file.
        for (std::size_t cut = 0; cut < whole.size(); ++cut)
            damaged.emplace_back(whole.begin(), whole.begin() + cut);
        for (std::size_t i = 0; i < whole.size(); ++i) {
            damaged.push_back(whole);
            damaged.back()[i] = 0xFF;
        }
        // The truncations were added first, so an index below whole.size() is a cut file, and the
        // index is also its length. The overwritten files follow.
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            nstruct_manager structs;
            nmodule_manager modules(structs);
            // Its range 5 to 6 lies apart from those in the description. With a module already
            // registered, a failed load that cleared or replaced anything would show.
            ref_ptr<nmodule> kept = module_of("kept", 5, 6);
            modules.add(kept.get());
            const bool loaded = modules.load_data(damaged[i].data(), damaged[i].size(), binary);
            // In the binary form every truncation is refused.
            if (binary && i < whole.size()) {
                EXPECT_FALSE(loaded) << "cut at " << i;
            }
            // An overwritten byte may still leave a readable file, for example when it falls
            // inside a name. Such a load may change the registries, so there is nothing to
            // compare.
            if (loaded) continue;
            EXPECT_EQ(modules.modules().size(), 1u);
            EXPECT_EQ(modules.find_module(5), kept.get());
            EXPECT_EQ(structs.size(), 0u);
        }
    }
}

// A struct that holds itself by value, directly or through another, would never end, and neither
// would a parent chain that returns to its start. A list of its own type is fine, because it can
// be empty: tree is kept for that reason. So is fine, which uses tree as both parent and member,
// since tree does not lead back to it.
TEST(snet_description, structs_that_contain_themselves_or_their_parents_are_refused) {
    const char* text = R"(
struct loop
    int id
    struct:loop next
end
struct tree
    struct:tree[] children
end
struct a : b
end
struct b : a
end
struct ring1
    struct:ring2 r
end
struct ring2
    struct:ring1 r
end
struct fine : tree
    struct:tree t
end
)";
    // The text parser accepts all seven structs, so the refusal tested here is the one made when
    // the written file is loaded.
    const parsed original(text);
    for (bool binary : {true, false}) {
        std::vector<unsigned char> file = file_of(original, binary, false, nullptr);
        nstruct_manager structs;
        nmodule_manager modules(structs);
        platform::scoped_log_capture log;
        // Refusing single structs does not fail the load. Five of the seven are logged and left
        // out, and tree and fine are registered.
        ASSERT_TRUE(modules.load_data(file.data(), file.size(), binary));
        EXPECT_EQ(structs.size(), 2u);
        EXPECT_NE(structs.find("tree"), nullptr);
        EXPECT_NE(structs.find("fine"), nullptr);
        for (const char* refused : {"loop", "a", "b", "ring1", "ring2"}) {
            EXPECT_TRUE(log.contains(std::string("[snet] struct ") + refused + " refused")) << refused;
        }
        structs.init();
        EXPECT_EQ(structs.find("fine")->get_parent(), structs.find("tree"));
    }
}

// The cases are, in order, a repeated field, a reversed range, two modules sharing id 5, a
// function id of 9 outside 1 to 5, an unknown type, a missing end, an end with nothing open, and a
// bound above the 32-bit maximum of 4294967295. The missing end is reported at the last line that
// was read.
TEST(snet_description, text_faults_are_reported_by_line) {
    struct text_case {
        const char* text;
        const char* line;
    };
    for (const text_case& c :
         {text_case{"struct s\n  int a\n  int a\nend\n", "line 3"},
          text_case{"module m 10 5\nend\n", "line 1"},
          text_case{"module m 1 5\nend\nmodule n 5 9\nend\n", "line 4"},
          text_case{"module m 1 5\n  function f 9\n  end\nend\n", "line 2"},
          text_case{"struct s\n  blob a\nend\n", "line 2"}, text_case{"struct s\n  int a\n", "line 2"},
          text_case{"end\n", "line 1"}, text_case{"module m 1 99999999999\nend\n", "line 1"}}) {
        SCOPED_TRACE(c.text);
        nstruct_manager structs;
        nmodule_manager modules(structs);
        platform::scoped_log_capture log;
        EXPECT_FALSE(parse_description_text(c.text, std::strlen(c.text), structs, modules));
        EXPECT_TRUE(log.contains(std::string("[snd] ") + c.line));
    }
}

}  // namespace
