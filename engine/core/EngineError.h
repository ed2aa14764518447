#pragma once
// The engine's exception: thrown where a problem is detected, passed up unchanged, and turned
// into a failure value at the C interface.
#include <stdexcept>
#include <string>

namespace xkral {

class EngineError : public std::runtime_error {
public:
  /** domain names the component ("core/settings", "image/resize"); what() is
   *  "<domain>: <message>". */
  EngineError(std::string domain, std::string message)
      : std::runtime_error(domain + ": " + message), domain_(std::move(domain)), message_(std::move(message)) {}

  const std::string& domain() const noexcept { return domain_; }
  const std::string& message() const noexcept { return message_; }

private:
  std::string domain_;
  std::string message_;
};

}  // namespace xkral
