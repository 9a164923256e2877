/*
 * Spreads network work over several io contexts and owns the threads that run them. run gives
 * every new thread a service_run body, stop makes the threads return and joins them, and dispose
 * frees the bodies and lets the services go. The threads use the bodies through plain pointers, so
 * stop has to come before dispose, as in the destructor.
 */
#include "net/service_pool.h"

#include <exception>
#include <stdexcept>

#include "core/log.h"

namespace clib {

service_wrap::service_wrap() : work_(boost::asio::make_work_guard(io_)) {}

service_wrap::~service_wrap() {
    work_.reset();
}

service_run::service_run(service_wrap* s, service_pool* p) : service(s), pool(p) {
    if (service) service->add_ref();
}

service_run::~service_run() {
    if (service) service->del_ref();
}

void service_run::run() {
    if (!service) return;
    boost::asio::io_context& io = service->get_io_service();
    // After an exception io.run may be entered again without a restart, so the handlers still
    // queued go on.
    while (!stop.load()) {
        try {
            // Returns only when the service is stopped: the work guard keeps it busy otherwise.
            io.run();
            return;
        } catch (const std::exception& e) {
            log::print_error("%s exception=%s", "service_run", e.what());
        } catch (...) {
            log::print_error("%s exception=%s", "service_run", "unknown");
        }
    }
}

service_pool::service_pool(unsigned count) {
    if (count == 0) throw std::runtime_error("service_pool size is 0");
    services_.reserve(count);
    for (unsigned i = 0; i < count; ++i) services_.push_back(new service_wrap());
}

service_pool::~service_pool() {
    stop();
    dispose();
}

service_wrap* service_pool::get_service() {
    if (services_.empty()) return nullptr;
    unsigned n = unsigned(services_.size());
    // With three services, successive calls give the indexes 1, 2, 0, 1. The atomic add hands
    // concurrent callers different numbers.
    unsigned index = (next_.fetch_add(1) + 1) % n;
    return services_[index];
}

void service_pool::run(unsigned threads_per_service) {
    if (running_) return;
    running_ = true;
    if (threads_per_service == 0) return;
    for (service_wrap* s : services_) {
        // A stopped io_context returns from run at once until it is restarted, so this comes
        // before its threads start.
        s->get_io_service().restart();
        for (unsigned i = 0; i < threads_per_service; ++i) {
            service_run* body = new service_run(s, this);
            bodies_.push_back(body);
            threads_.emplace_back([body] { body->run(); });
        }
    }
}

void service_pool::stop() {
    // The flags go up first, so a thread whose io.run has just thrown ends at its loop test. Every
    // service is stopped before the first join, which lets the threads wind down together.
    for (service_run* body : bodies_) body->stop.store(true);
    for (service_wrap* s : services_) s->get_io_service().stop();
    for (std::thread& t : threads_) {
        // A pool dropped from one of its own io threads cannot join that thread; it ends by itself.
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();
        } else if (t.joinable()) {
            t.join();
        }
    }
    threads_.clear();
    running_ = false;
}

void service_pool::dispose() {
    for (service_run* body : bodies_) delete body;
    bodies_.clear();
    // Gives up only the pool's reference; a service lives on while another holder has one.
    for (service_wrap* s : services_) s->del_ref();
    services_.clear();
}

}  // namespace clib
