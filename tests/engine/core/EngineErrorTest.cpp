// What a report shows of an engine error: the RAW decoding's stops by their bare message (as
// they were logged when they were thrown as plain texts), every other error by what().
#include "engine/core/EngineError.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace xkral {
namespace {

TEST(EngineError, ReportTextKeepsEachMessageAsItWasLogged) {
  struct Case {
    std::exception_ptr error;
    bool rawStop;
    std::string text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(EngineError(kRawStopDomain, "cancel")), true, "cancel"},
      {std::make_exception_ptr(EngineError(kRawStopDomain, "getPixelsFromArea: incorrect area")), true,
       "getPixelsFromArea: incorrect area"},
      {std::make_exception_ptr(EngineError("filters/denoise", "stopped")), false, "filters/denoise: stopped"},
      {std::make_exception_ptr(EngineError("raw", "cancel")), false, "raw: cancel"},
      {std::make_exception_ptr(std::runtime_error("no memory")), false, "no memory"},
  };
  for (const Case& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(isRawStop(e), c.rawStop) << c.text;
      EXPECT_EQ(reportText(e), c.text);
    }
  }
}

}  // namespace
}  // namespace xkral
