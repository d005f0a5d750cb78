// Abandoning an expansion with a message.
//
// A panic is not an error value: it carries no source location and is not
// caught by the engine. It unwinds to the boundary (the Rust side or the
// host), which reports it as the derive's failure.
#pragma once

#include <string>
#include <utility>

namespace zintel {

struct Panic {
  std::string message;
};

[[noreturn]] inline void panic(std::string message) { throw Panic{std::move(message)}; }

}  // namespace zintel
