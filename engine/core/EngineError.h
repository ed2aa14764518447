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

/** The domain of the RAW decoding's stops and refusals (a cancel, a file LibRaw cannot open or
 *  unpack, an area outside the sensor data): their messages are written to be read alone. */
inline constexpr const char* kRawStopDomain = "raw/stop";

/** True for an EngineError of kRawStopDomain. */
inline bool isRawStop(const std::exception& e) {
  const auto* error = dynamic_cast<const EngineError*>(&e);
  return error && error->domain() == kRawStopDomain;
}

/** The text a report shows of e: a RAW stop's bare message, what() of anything else. */
inline std::string reportText(const std::exception& e) {
  return isRawStop(e) ? static_cast<const EngineError&>(e).message() : std::string(e.what());
}

}  // namespace xkral
