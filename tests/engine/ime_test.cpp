// The input method without GL: who may attach and detach, typed text only to the attached delegate as a
// terminated copy of exactly the bytes given, keyboard notifications to every delegate over a snapshot
// (a handler may destroy another), and a destroyed attached delegate switching the keyboard off.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/gl_view.h"
#include "platform/engine/ime_dispatcher.h"

namespace {

using engine::ime_dispatcher;
using engine::ime_keyboard_notification_info;

// Records what the input method dispatcher tells its delegates and checks it against the exact
// expected sequence. Recorders append to this one journal, so the order between delegates shows,
// while the fixture's hook collects each keyboard switch separately. The journal is global and the
// dispatcher and view are shared, so SetUp empties the journal and sets the hook, and TearDown
// removes the hook and checks that no delegate is still attached.
std::vector<std::string> journal;

// The dispatcher asks the two may_ flags at each request, so a test can change the answer while
// the recorder is attached. Text and keyboard events are only written down.
class recorder : public engine::ime_delegate {
public:
    explicit recorder(std::string name, bool may_attach = true, bool may_detach = true)
        : name(std::move(name)), may_attach(may_attach), may_detach(may_detach) {}

    std::string name;
    bool may_attach, may_detach;
    std::string content = "content";
    // Runs after the recorder's own entry is written, and may destroy other recorders in the
    // middle of a dispatch.
    std::function<void()> on_will_show;

protected:
    bool can_attach_with_ime() override { return may_attach; }
    void did_attach_with_ime() override { journal.push_back(name + " attached"); }
    bool can_detach_with_ime() override { return may_detach; }
    void did_detach_with_ime() override { journal.push_back(name + " detached"); }
    // Reads the text up to its terminator and prints the given length beside it, so a missing
    // terminator or a wrong count shows in the journal.
    void insert_text(const char* text, int length) override {
        journal.push_back(name + " text " + std::string(text) + "/" + std::to_string(length));
    }
    void delete_backward() override { journal.push_back(name + " delete"); }
    // The pointer belongs to content and holds only until that string changes or the recorder is
    // destroyed.
    const char* get_content_text() override { return content.c_str(); }
    void keyboard_will_show(ime_keyboard_notification_info& info) override {
        journal.push_back(name + " will_show " + std::to_string(int(info.end.extent.height)));
        if (on_will_show) on_will_show();
    }
    void keyboard_did_show(ime_keyboard_notification_info&) override {
        journal.push_back(name + " did_show");
    }
    void keyboard_will_hide(ime_keyboard_notification_info&) override {
        journal.push_back(name + " will_hide");
    }
    void keyboard_did_hide(ime_keyboard_notification_info& info) override {
        journal.push_back(name + " did_hide " + std::to_string(info.duration));
    }
};

class ime : public ::testing::Test {
protected:
    ime_dispatcher& d = ime_dispatcher::shared_dispatcher();
    std::vector<bool> switches;

    void SetUp() override {
        journal.clear();
        // The hook refers to this fixture, while the view lives on after it, so TearDown has to
        // take it away.
        engine::gl_view::shared_open_gl_view().set_ime_keyboard_hook(
            [this](bool open) { switches.push_back(open); });
    }
    void TearDown() override {
        engine::gl_view::shared_open_gl_view().set_ime_keyboard_hook(nullptr);
        // The test's locals are already destroyed here, so this also catches a delegate whose
        // destructor failed to detach it.
        EXPECT_EQ(d.get_current_delegate(), nullptr) << "every test leaves with its delegates gone";
    }
};

TEST_F(ime, attach_and_detach_rules) {
    recorder a("a"), b("b"), stubborn("stubborn", true, false), shy("shy", false, true);
    EXPECT_TRUE(a.attach_with_ime());
    EXPECT_EQ(d.get_current_delegate(), &a);
    // Attaching again succeeds but tells the delegate nothing: the journal has a single "a
    // attached".
    EXPECT_TRUE(a.attach_with_ime()) << "attached already";
    EXPECT_FALSE(shy.attach_with_ime()) << "may not attach";
    EXPECT_FALSE(b.detach_with_ime()) << "not the attached one";
    // The old delegate is detached before the new one is attached, so "a detached" comes before "b
    // attached".
    EXPECT_TRUE(b.attach_with_ime()) << "a agrees to detach";
    EXPECT_EQ(d.get_current_delegate(), &b);
    EXPECT_TRUE(stubborn.attach_with_ime());
    // When the attached delegate declines, the newcomer is refused and nothing changes, so the
    // journal has no entry for this attempt.
    EXPECT_FALSE(a.attach_with_ime()) << "the attached one declines to detach";
    EXPECT_EQ(d.get_current_delegate(), &stubborn);
    EXPECT_FALSE(stubborn.detach_with_ime());
    stubborn.may_detach = true;
    EXPECT_TRUE(stubborn.detach_with_ime());
    EXPECT_EQ(d.get_current_delegate(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"a attached", "a detached", "b attached", "b detached",
                                                 "stubborn attached", "stubborn detached"}));
    EXPECT_FALSE(d.attach_delegate_with_ime(nullptr));
    EXPECT_TRUE(switches.empty()) << "attaching leaves the keyboard to the delegate";
}

TEST_F(ime, text_goes_to_the_attached_delegate_only) {
    recorder a("a"), b("b");
    // With nobody attached the text and the delete are dropped, not kept for the next delegate,
    // and the content is an empty string rather than null.
    d.dispatch_insert_text("lost", 4);
    d.dispatch_delete_backward();
    EXPECT_STREQ(d.get_content_text(), "");
    ASSERT_TRUE(b.attach_with_ime());
    journal.clear();
    const char bytes[] = {'h', 'e', 'l', 'l', 'o'};  // not terminated
    // Only two of the five bytes may arrive, followed by a terminator that the source array does
    // not have.
    d.dispatch_insert_text(bytes, 2);
    // All three bytes are passed on, but reading up to the terminator stops at the embedded zero,
    // hence "a" with length 3.
    d.dispatch_insert_text("a\0b", 3);
    // One character of three UTF-8 bytes: the length counts bytes, not characters.
    d.dispatch_insert_text("\xE4\xB8\xAD", 3);
    // A null text and a zero length are both ignored, so neither leaves an entry.
    d.dispatch_insert_text(nullptr, 3);
    d.dispatch_insert_text("x", 0);
    d.dispatch_delete_backward();
    b.content = "typed";
    EXPECT_STREQ(d.get_content_text(), "typed");
    EXPECT_EQ(journal,
              (std::vector<std::string>{"b text he/2", "b text a/3", "b text \xE4\xB8\xAD/3", "b delete"}));
    EXPECT_TRUE(b.detach_with_ime());
}

TEST_F(ime, notifications_reach_every_delegate_and_skip_destroyed_ones) {
    // Held by pointer so that a handler can destroy them during a dispatch. Notifications go out
    // in the order of creation.
    auto a = std::make_unique<recorder>("a");
    auto b = std::make_unique<recorder>("b");
    auto c = std::make_unique<recorder>("c");
    ASSERT_TRUE(c->attach_with_ime());
    journal.clear();
    ime_keyboard_notification_info info;
    info.end = engine::rect{{0, 0}, {320, 216}};
    info.duration = 0.25f;
    // a's handler destroys b (not yet told) and c (the attached one).
    a->on_will_show = [&] {
        b.reset();
        c.reset();
    };
    d.dispatch_keyboard_will_show(info);
    // b and c were both due after a but no longer exist, so they must be skipped. c also gets no
    // "detached" entry, although it was the attached one.
    EXPECT_EQ(journal, (std::vector<std::string>{"a will_show 216"}));
    EXPECT_EQ(d.get_current_delegate(), nullptr) << "a destroyed attached delegate is detached";
    EXPECT_EQ(switches, (std::vector<bool>{false})) << "and the keyboard is switched off";
    EXPECT_FALSE(engine::gl_view::shared_open_gl_view().is_ime_keyboard_open());
    journal.clear();
    // It never attaches: existing is enough to receive keyboard notifications, and being newer it
    // comes after a.
    recorder e("e");
    d.dispatch_keyboard_did_show(info);
    d.dispatch_keyboard_will_hide(info);
    d.dispatch_keyboard_did_hide(info);
    EXPECT_EQ(journal, (std::vector<std::string>{"a did_show", "e did_show", "a will_hide", "e will_hide",
                                                 "a did_hide 0.250000", "e did_hide 0.250000"}));
}

}  // namespace
