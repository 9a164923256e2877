// clib::snet::niprocess: the processor of the remote-call registry, the one place where received calls
// and the events of the registry's sessions end up (the application installs the script bridge).
//
// Ownership: reference counted; the registry holds one reference on its processor.
// Threading: every operation is called on the main thread, from the session delivery.
#pragma once

#include <cstdint>

#include "core/object.h"

namespace clib {

class npackage;
class session;

namespace snet {

class nfunction;
class nmodule;

class niprocess : public virtual refobject {
public:
    ~niprocess() override = default;

    // A received package p with message id, for function f of module m; the package stays the
    // session's.
    virtual bool process(session* s, npackage* p, std::uint32_t id, nmodule* m, nfunction* f) = 0;
    virtual bool connection(session* s) = 0;
    virtual bool close(session* s) = 0;
    // bits: 1 a write failed, 2 a read failed or the stream broke, 4 a connect failed.
    virtual bool error(session* s, int bits) = 0;
    virtual bool time_out(session* s) = 0;
};

}  // namespace snet
}  // namespace clib
