// clib::object, the root of every own class (a process-unique id, memory from the shared manager), and
// clib::refobject, the reference-counted base under which almost every object lives and dies.
//
// Reference counting: a new refobject starts with one reference, owned by its creator; every holder owns
// exactly one; del_ref of the last reference runs the last release, which deletes the object unless the
// class defers it. Any thread may add and drop references.
// clib::ref_ptr<T> is the RAII holder of one reference for our own code.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <utility>

namespace clib {

// The id source: ids start at 1 and increase; they are unique among all objects ever made in the
// process (the counter wraps only after 2^32 objects).
class point_class {
public:
    static unsigned gen_pid();
};

class object {
public:
    object() : pid_(point_class::gen_pid()) {}
    object(const object&) : pid_(point_class::gen_pid()) {}
    object& operator=(const object&) { return *this; }
    virtual ~object() = default;

    virtual unsigned get_pid() const { return pid_; }

    // Every own object lives in the shared memory manager. A refused block makes the new-expression
    // yield null (the constructor does not run).
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

private:
    unsigned pid_;
};

class refobject : public virtual object {
public:
    refobject() = default;
    // A copy is a new object with its own single reference.
    refobject(const refobject& other) : object(other) {}
    // Assignment moves neither the count nor anything else.
    virtual refobject& operator=(const refobject&) { return *this; }
    ~refobject() override = default;

    virtual void add_ref() { count_.fetch_add(1, std::memory_order_relaxed); }
    virtual void del_ref() {
        int before = count_.fetch_sub(1, std::memory_order_acq_rel);
        if (before <= 1) last_release(before);
    }
    int get_ref() const { return count_.load(std::memory_order_acquire); }

protected:
    // Runs when a release leaves the count at 0 or below; before is the count the release found (1 for
    // the last reference). Deletes the object. A class whose last release is deferred overrides it: it may
    // keep the object alive at count 0 in the hands of an owner of its own, whose release then arrives
    // here with before 0.
    virtual void last_release(int before) {
        assert(before == 1 && "del_ref below zero");
        if (before == 1) delete this;
    }
    // Takes one reference off without a last release: for an override of last_release that has given the
    // object to a new owner and leaves the count at what it was.
    void drop_count() { count_.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int> count_{1};
};

// Holds one reference. adopt() takes over a reference the caller owns; the constructor from a raw
// pointer adds one of its own.
template <class T>
class ref_ptr {
public:
    ref_ptr() = default;
    ref_ptr(T* p) : p_(p) {  // NOLINT: implicit by design
        if (p_) p_->add_ref();
    }
    ref_ptr(const ref_ptr& o) : ref_ptr(o.p_) {}
    ref_ptr(ref_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ref_ptr(const ref_ptr<U>& o) : ref_ptr(o.get()) {}
    ~ref_ptr() {
        if (p_) p_->del_ref();
    }
    ref_ptr& operator=(ref_ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    static ref_ptr adopt(T* p) {
        ref_ptr r;
        r.p_ = p;
        return r;
    }
    // Hands the reference to the caller.
    T* release() { return std::exchange(p_, nullptr); }
    void reset() { ref_ptr().swap(*this); }
    void swap(ref_ptr& o) noexcept { std::swap(p_, o.p_); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ref_ptr& o) const { return p_ == o.p_; }

private:
    T* p_ = nullptr;
};

}  // namespace clib
