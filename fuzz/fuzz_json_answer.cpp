// The shared JSON step of every service client and of the launcher's own files: any bytes, with any
// status, become an object or the described failure, never a crash. What it accepts must survive a
// write and a second read unchanged, and the depth scan must agree with the parser's result.
#include "services/json_answer.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "utils/json_document.h"
#include "utils/service_exception.h"

using namespace tessora;

namespace {
enum class Code { unavailable, httpStatus, invalidAnswer };
class AnswerException : public CodedServiceException<Code> {
 public:
  AnswerException(QString message, Code code) : CodedServiceException(std::move(message), code) {}
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::CannedAnswer canned = fuzz::cannedAnswerOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  http::Response response;
  response.status = canned.status;
  response.body = canned.body;
  const auto toError = http::answerErrorsOf<AnswerException>(QStringLiteral("The service"));
  try {
    const nlohmann::ordered_json object = http::jsonObjectOf(response, toError);
    if (!object.is_object()) fuzz::fail("an answer that is not an object was accepted");
  } catch (const AnswerException&) {
  }

  const json::ParseOutcome document = json::parseDocument(canned.body);
  if (document.ok()) {
    if (!json::nestingWithin(canned.body, json::kMaxNestingDepth)) fuzz::fail("a document past the depth limit was read");
    const std::string written = document.value.dump();
    const json::ParseOutcome again = json::parseDocument(QByteArrayView(written.data(), static_cast<qsizetype>(written.size())));
    if (!again.ok() || again.value != document.value) fuzz::fail("a document read does not read back the same once written");
  }
  const json::ParseOutcome object = json::parseObject(canned.body);
  if (object.ok() != (document.ok() && document.value.is_object())) fuzz::fail("parseObject and parseDocument disagree");
  if (json::objectOrNothing(canned.body).has_value() != object.ok()) fuzz::fail("objectOrNothing and parseObject disagree");
  return 0;
}
