// The parts of Boost.Asio that the network layer uses. Boost 1.74's asio reaches for std::exchange
// without including <utility> under C++20, so every network source includes asio through this header.
//
// Under ThreadSanitizer, asio's fenced blocks (a standalone fence around each handler call, which the
// sanitizer cannot model) are switched off: the handler queues' mutexes already order the memory.
#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define BOOST_ASIO_DISABLE_FENCED_BLOCK
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BOOST_ASIO_DISABLE_FENCED_BLOCK
#endif
#endif

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
