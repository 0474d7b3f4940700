#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace testsupport {

// Runs `work` on a fresh io_context to its end and returns its value; an exception it throws
// comes out of here.
template <class T>
T run_awaitable(asio::awaitable<T> work) {
  asio::io_context context;
  std::optional<T> out;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  context.run();
  return std::move(*out);
}

}  // namespace testsupport
