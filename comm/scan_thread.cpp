#include "comm/scan_thread.h"

#include <array>
#include <span>
#include <string>

#include "engine/field_codecs.h"
#include "engine/variable_store.h"
#include "model/device_commands.h"
#include "model/exchange.h"

namespace kvx {
namespace {

constexpr std::int32_t kIdentify = 0;
constexpr std::int32_t kReadPollAddressAndLoopCurrent = 7;
constexpr std::int32_t kReadTagDescriptorDate = 13;
constexpr std::size_t kPackedTagBytes = 6;

using VarBytes = std::array<std::uint8_t, kVarValueCapacity>;

std::string SearchingText(std::int32_t address) {
    return "正在查找设备，地址：" + std::to_string(address);
}

std::string FoundText(std::int32_t address, const std::string& tag) {
    return "找到仪表 " + std::to_string(address) + ":" + tag;
}

// The tag of an identified device, converted from the code page; empty when
// it cannot be read.
std::string ReadTag(ParamContext& context, std::int32_t address) {
    HartEngine& engine = context.engine;
    VarBytes packed{};
    if (RunExchangeAt(context, address, kReadTagDescriptorDate).outcome != ExchangeOutcome::Done ||
        !engine.GetVar("D_TAG_PKD", packed)) {
        return {};
    }
    return context.codec.fromAnsi(UnpackAscii(std::span(packed).first(kPackedTagBytes)));
}

// The first device of a scan gives the revision the command set is built for.
bool TakeDeviceRevision(ParamContext& context) {
    VarBytes revision{};
    if (!context.engine.GetVar("D_DEV_REV", revision)) {
        return false;
    }
    context.shared.deviceRevision.store(revision[0]);
    DefineDeviceCommands(context.engine, revision[0]);
    return true;
}

// Identifies the device at the address, takes its revision's command set
// unless one is taken, and reads its poll address, loop current mode and
// tag; the tag, or nothing when no device answers there.
std::optional<std::string> AskDevice(ParamContext& context, std::int32_t address,
                                     bool& revisionTaken) {
    // Silence is an address nobody uses; busy or a garbled reply is a
    // device that is asked again.
    if (RunExchangeAt(context, address, kIdentify, {}, RetryWhen::SomethingHeard).outcome !=
        ExchangeOutcome::Done) {
        return std::nullopt;
    }
    if (!revisionTaken) {
        revisionTaken = TakeDeviceRevision(context);
    }
    RunExchangeAt(context, address, kReadPollAddressAndLoopCurrent);
    return ReadTag(context, address);
}

}  // namespace

int ScanThread(ParamContext& context, ScanState& scan, ScanSession& session) {
    SharedState& shared = context.shared;
    shared.writeRequestMask.store(0);
    // The stop that ended the last connection must not cut this scan's
    // exchanges short; the scan has a stop of its own.
    shared.stopRequested.store(0);
    shared.SetCurrentPollAddress(-1);
    context.engine.ResetEngine(true);
    scan.ClearFound();
    scan.scanFinished.store(0);

    const std::int32_t first = scan.scanStart.load();
    const std::int32_t last = scan.scanEnd.load();
    bool revisionTaken = false;
    // Counted in 64 bits so that a last address of INT32_MAX still ends the loop.
    for (std::int64_t next = first; next <= last; ++next) {
        const auto address = static_cast<std::int32_t>(next);
        const std::string searching = SearchingText(address);
        shared.LogLine(searching);
        session.PostText(searching);
        if (scan.scanStopRequested.load() != 0) {
            // The dialog asked for the stop and waits for it: no completion.
            scan.scanStopRequested.store(0);
            scan.scanFinished.store(1);
            return 0;
        }
        const std::optional<std::string> tag = AskDevice(context, address, revisionTaken);
        if (!tag) {
            continue;
        }
        if (first == last) {
            shared.SetCurrentPollAddress(address);
        }
        // Listed only together with its tag: the dialog refreshes its list
        // while the scan goes on.
        scan.MarkFound(address, *tag);
        shared.LogLine(FoundText(address, *tag));
    }
    shared.LogLine(scan.CountFoundDevices() > 0 ? "查找完成" : "没有找到仪表");
    scan.scanFinished.store(1);
    session.PostDone();
    return 0;
}

std::optional<std::string> AskFoundDevice(ParamContext& context, std::int32_t address) {
    bool revisionTaken = true;
    return AskDevice(context, address, revisionTaken);
}

}  // namespace kvx
