// The one exception of the markup renderer (reader, mapper, builder,
// formatter, entities). It carries one message; a component that adds
// context to a caught one throws a new exception whose message is its own
// line followed by the caught message. The markup document catches it and
// answers with a return code: no DefaultException leaves the renderer.
#pragma once

#include <string>

namespace common::general::io {

class DefaultException {
 public:
  explicit DefaultException(std::string message) : message_(std::move(message)) {}
  virtual ~DefaultException() = default;
  const std::string& getMessage() const { return message_; }

 private:
  std::string message_;
};

}  // namespace common::general::io
