/*
 * Runs a command with retries and sorts each attempt's status into one ExchangeOutcome.
 * RunExchange and RunExchangeAt each hand Attempt a lambda that executes the command. Attempt
 * calls it up to kExchangeAttempts times, reads the link layer's frame failure and status origin
 * after each call, classifies the result with ClassifyExchange, and asks WorthAnotherAttempt,
 * under the caller's RetryWhen rule, whether to go on. The result keeps the last attempt's status
 * and whether an earlier answer was lost, which mayHaveActed relies on. ExchangeText turns a
 * result into words, using the device's answer text for warnings and refusals.
 */
#include "model/exchange.h"

#include "engine/response_codes.h"
#include "model/device_answer.h"

namespace kvx {
namespace {

// Statuses 33 through 36 count as Busy, like STATUS_DEVICE_BUSY, whether or not they came from the
// device, so every RetryWhen rule tries again.
constexpr CommStatus kFirstDelayedResponse = 33;
constexpr CommStatus kLastDelayedResponse = 36;
// Bit 7 of a reply's first status byte: the device saw a communication error
// in the request, so it did not act on it.
constexpr CommStatus kDeviceSawCommError = 0x80;

// Busy is retried under every rule, silence only under AnyFailure, and bad replies under every
// rule except NotCarriedOut; Done, Warned, Refused, NotSent and Stopped end the attempts at once.
bool WorthAnotherAttempt(ExchangeOutcome outcome, RetryWhen retry) {
    switch (outcome) {
        case ExchangeOutcome::Busy:
            return true;
        case ExchangeOutcome::NoReply:
            return retry == RetryWhen::AnyFailure;
        case ExchangeOutcome::BadReply:
            return retry != RetryWhen::NotCarriedOut;
        default:
            return false;
    }
}

// The device's receive-error bit outranks any frame failure, so a status of 0x80 or more gives
// that text even when the checksum was also bad; a bad reply with no checksum or wrong-answer
// failure falls to the short-reply text.
std::string_view BadReplyText(const ExchangeResult& result, Language language) {
    if (result.status >= kDeviceSawCommError) {
        return EngineText(EngineMessage::DeviceReceiveError, language);
    }
    switch (result.failure) {
        case FrameFailure::BadChecksum:
            return EngineText(EngineMessage::BadChecksum, language);
        case FrameFailure::WrongAnswer:
            return EngineText(EngineMessage::WrongAnswer, language);
        default:
            return EngineText(EngineMessage::ShortReply, language);
    }
}

}  // namespace

// The order matters: success first, then the comm-error bit whatever its origin, then the engine's
// own codes, which are tested only when the status did not come from the device because a device
// response code can share their numbers. Example: 0x84 gives BadReply; a device code equal to
// STATUS_NO_REPLY falls through to the busy or warning tests instead.
ExchangeOutcome ClassifyExchange(std::int32_t command, CommStatus status, bool statusFromDevice) {
    if (status == STATUS_SUCCESS) {
        return ExchangeOutcome::Done;
    }
    if (status >= kDeviceSawCommError) {
        return ExchangeOutcome::BadReply;
    }
    if (!statusFromDevice && status == STATUS_REPLY_INVALID) {
        return ExchangeOutcome::BadReply;
    }
    if (!statusFromDevice && status == STATUS_NO_REPLY) {
        return ExchangeOutcome::NoReply;
    }
    if (!statusFromDevice && IsCommFailure(status)) {
        return ExchangeOutcome::NotSent;
    }
    if (status == STATUS_DEVICE_BUSY ||
        (status >= kFirstDelayedResponse && status <= kLastDelayedResponse)) {
        return ExchangeOutcome::Busy;
    }
    return IsWarningAnswer(command, status) ? ExchangeOutcome::Warned : ExchangeOutcome::Refused;
}

namespace {

// Up to kExchangeAttempts of `execute`, each judged by the one rule.
template <typename Execute>
ExchangeResult Attempt(ParamContext& context, std::int32_t number, RetryWhen retry,
                       Execute execute) {
    // Stopped before the first attempt: nothing was sent.
    ExchangeResult result{ExchangeOutcome::Stopped, STATUS_REQUEST_NOT_BUILT, FrameFailure::None,
                          number};
    for (int attempt = 0; attempt < kExchangeAttempts; ++attempt) {
        if (context.stopRequested()) {
            // Cut short: the last attempt's status says what it got, if anything.
            result.outcome = ExchangeOutcome::Stopped;
            return result;
        }
        result.status = execute();
        const LinkLayer& link = context.engine.link();
        result.failure = link.lastFailure();
        // The status counts as the device's only when the link says so and the link's own status
        // equals the returned one; otherwise the same number is read as an engine code.
        result.statusFromDevice = link.statusFromDevice() && link.commStatus() == result.status;
        result.outcome = ClassifyExchange(number, result.status, result.statusFromDevice);
        if (!WorthAnotherAttempt(result.outcome, retry)) {
            break;
        }
        // Set only after the break test, so it records attempts that were followed by another one.
        // Example: NoReply, then Done gives outcome Done with this flag true, and mayHaveActed is
        // true.
        result.earlierAttemptUnanswered = result.earlierAttemptUnanswered ||
                                          result.outcome == ExchangeOutcome::NoReply ||
                                          result.outcome == ExchangeOutcome::BadReply;
    }
    // When every attempt fails in a retryable way, the result holds the fourth attempt's outcome
    // and status.
    return result;
}

}  // namespace

ExchangeResult RunExchange(ParamContext& context, std::int32_t number, std::string_view name,
                           RetryWhen retry) {
    return Attempt(context, number, retry,
                   [&] { return context.engine.ExecuteOnCurrentDevice(number, name); });
}

ExchangeResult RunExchangeAt(ParamContext& context, std::int32_t pollAddress, std::int32_t number,
                             std::string_view name, RetryWhen retry) {
    return Attempt(context, number, retry,
                   [&] { return context.engine.ExecuteCommand(pollAddress, number, name); });
}

ExchangeOutcome ExchangeResult::lastAttemptOutcome() const {
    // A stop keeps the last attempt's status: what that attempt came to.
    return outcome == ExchangeOutcome::Stopped ? ClassifyExchange(command, status, statusFromDevice)
                                               : outcome;
}

// Refused, Busy and NotSent count as not acted on, unless an earlier attempt's answer was lost.
bool ExchangeResult::mayHaveActed() const {
    if (earlierAttemptUnanswered) {
        return true;
    }
    switch (lastAttemptOutcome()) {
        case ExchangeOutcome::Done:
        case ExchangeOutcome::Warned:
        case ExchangeOutcome::NoReply:
        case ExchangeOutcome::BadReply:
            return true;
        default:
            return false;
    }
}

CommStatus RunExchangeStatus(ParamContext& context, std::int32_t number, std::string_view name,
                             RetryWhen retry) {
    return RunExchange(context, number, name, retry).status;
}

// Done gives an empty string; Warned and Refused leave the switch and are worded by
// DeviceAnswerText from the command and status.
std::string ExchangeText(const ExchangeResult& result, Language language) {
    const bool english = language == Language::English;
    switch (result.outcome) {
        case ExchangeOutcome::Done:
            return {};
        case ExchangeOutcome::Busy:
            return std::string(EngineText(EngineMessage::Busy, language));
        case ExchangeOutcome::NoReply:
            return std::string(EngineText(EngineMessage::NoReply, language));
        case ExchangeOutcome::BadReply:
            return std::string(BadReplyText(result, language));
        case ExchangeOutcome::Stopped:
            return english ? "stopped" : "已停止";
        case ExchangeOutcome::NotSent:
            return english ? "request not sent (code " + std::to_string(result.status) + ")"
                           : "请求未发送（代码 " + std::to_string(result.status) + "）";
        case ExchangeOutcome::Warned:
        case ExchangeOutcome::Refused:
            break;
    }
    return DeviceAnswerText(result.command, result.status, language);
}

}  // namespace kvx
