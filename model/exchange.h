#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/comm_status.h"
#include "engine/frame_tap.h"
#include "engine/language.h"
#include "model/param_context.h"

namespace kvx {

// How one exchange with the device ended. Every read, write, poll and
// procedure step is judged by this one rule; only Done and Warned let
// anything take data from the reply or believe the command was carried out.
enum class ExchangeOutcome : std::uint8_t {
    Done,      // the device carried the command out
    Warned,    // carried out, with a remark (a warning response code)
    Refused,   // the device's considered answer: asking again cannot change it
    Busy,      // busy or a delayed response: the device did not act
    NoReply,   // nothing came back
    BadReply,  // a corrupted, incomplete or foreign reply, or the device heard a corrupted request
    NotSent,   // the request could not be built, or the device is not identified
    Stopped,   // a stop cut the attempts short (before the first: status 123, nothing sent)
};

struct ExchangeResult {
    ExchangeOutcome outcome = ExchangeOutcome::NotSent;
    CommStatus status = STATUS_SUCCESS;  // the last attempt's
    FrameFailure failure = FrameFailure::None;
    std::int32_t command = 0;
    // The status is the device's response code, not the engine's own code
    // of the same number.
    bool statusFromDevice = false;
    // An attempt before the last went out and its answer was lost: the
    // device may have acted on it whatever the last attempt heard (a late
    // answer to the first request reads as the answer to the retry).
    bool earlierAttemptUnanswered = false;

    bool carriedOut() const {
        return outcome == ExchangeOutcome::Done || outcome == ExchangeOutcome::Warned;
    }
    // What the last attempt came to, also when a stop ended the attempts.
    ExchangeOutcome lastAttemptOutcome() const;
    // Carried out, or a request went out whose answer was lost (in the last
    // attempt or an earlier one): the device may have acted on it.
    bool mayHaveActed() const;
};

// The outcome a status of a command stands for: a response code when it came
// from the device, else the engine's own code where the two share a number.
ExchangeOutcome ClassifyExchange(std::int32_t command, CommStatus status, bool statusFromDevice);

// When another attempt is worth sending.
enum class RetryWhen : std::uint8_t {
    // Busy, silence and bad replies: the device may not have heard or acted.
    AnyFailure,
    // Busy only: for commands a second execution would act on twice (a trim
    // corrects the output by the reading it carries), after silence or a
    // corrupted reply the device may already have acted.
    NotCarriedOut,
    // Busy and bad replies, not silence: probing an address, where silence
    // is the answer of an address nobody uses.
    SomethingHeard,
};

// The attempts a command gets before its failure counts.
inline constexpr int kExchangeAttempts = 4;

// Runs the command on the connected device in up to kExchangeAttempts
// attempts; refusals and warnings end them at once, and so does a stop
// (before an attempt). The request variables must be staged before.
ExchangeResult RunExchange(ParamContext& context, std::int32_t number, std::string_view name = {},
                           RetryWhen retry = RetryWhen::AnyFailure);

// The same on any poll address, outside the statistics (the scan's probes).
ExchangeResult RunExchangeAt(ParamContext& context, std::int32_t pollAddress, std::int32_t number,
                             std::string_view name = {}, RetryWhen retry = RetryWhen::AnyFailure);

// The same, for a status-returning step: the last attempt's status.
CommStatus RunExchangeStatus(ParamContext& context, std::int32_t number, std::string_view name = {},
                             RetryWhen retry = RetryWhen::AnyFailure);

// What happened, in words a technician can act on: "从机忙！", "从机没有响应！",
// "校验和错误！", or the device's answer with its code ("响应码 7：In Write Protect Mode").
std::string ExchangeText(const ExchangeResult& result, Language language = Language::Chinese);

}  // namespace kvx
