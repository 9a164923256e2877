// A session that keeps what it is asked to send (or refuses every send while refuse is set), counts its
// closes, stores its time-out, and counts in destroyed how many sessions of its kind were destroyed.
// Reference counted: made with new and released, never on the stack.
#pragma once

#include <vector>

#include "net/npackage.h"
#include "net/session.h"

namespace test_support {

class recording_session : public clib::session {
public:
    clib::npackage_header* create_package_header() override { return new clib::npackage_header; }
    clib::npackage* create_package() override { return new clib::npackage; }
    bool send(clib::npackage* p) override {
        if (refuse) return false;
        sent.emplace_back(p);
        return true;
    }
    void close() override { ++closes; }
    void set_time_out(unsigned ms) override { time_out = ms; }
    unsigned get_time_out() override { return time_out; }

    bool refuse = false;
    std::vector<clib::ref_ptr<clib::npackage>> sent;
    int closes = 0;
    unsigned time_out = 0;
    static inline int destroyed = 0;

protected:
    ~recording_session() override { ++destroyed; }
};

}  // namespace test_support
