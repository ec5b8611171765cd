/*
 * Runs one master request and its reply at a time over LinkIo. A request is laid out in
 * transmitBuffer_, by ExchangeShortFrame or by BuildLongFrame through ExchangeCommand. SendFrame
 * writes it, followed by a delay for its time on the line. CollectFrame then polls readAvailable
 * and feeds each byte to the Feed state machine, which fills receiveBuffer_, and CheckFrame judges
 * the result. commStatus_, lastFailure_ and the observer calls in SendFrame and TellReply record
 * each step, and the reply stays in receiveBuffer_ until the next exchange.
 */
#include "engine/link_layer.h"

#include <algorithm>

#include "engine/response_codes.h"

namespace kvx {
namespace {

constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::uint8_t kShortMasterDelimiter = 0x02;
constexpr std::uint8_t kLongMasterDelimiter = 0x82;
constexpr std::uint8_t kFrameTypeMask = 0x07;
constexpr std::uint8_t kFrameTypeReply = 6;
constexpr std::uint8_t kFrameTypeBurst = 1;
constexpr std::uint8_t kLongAddressBit = 0x80;
constexpr std::uint8_t kAddressBitsMask = 0x3F;
constexpr std::uint8_t kBusyCode = 32;

// Time a frame of this many bytes takes on the line: 9.2 ms a byte plus 20 ms.
std::uint32_t TransmitWaitMs(std::size_t frameLength) {
    // A 10-byte short frame gives 92 + 20 = 112 ms, the same as kShortFrameWaitMs; a 14-byte long
    // frame without data gives 148.8, truncated to 148 ms.
    return static_cast<std::uint32_t>(static_cast<double>(frameLength) * 9.2 + 20.0);
}

std::uint32_t ReceiveTimeoutMs(std::size_t expectedLength) {
    // That is 11 ms a byte plus 256 ms: a 29-byte identity reply allows 319 + 256 = 575 ms.
    return static_cast<std::uint32_t>(static_cast<float>(expectedLength * 11) + 256.0f);
}

std::uint8_t XorOf(std::span<const std::uint8_t> bytes) {
    // The XOR runs from the delimiter through the last data byte, so the XOR over a whole valid
    // frame, checksum included, is zero.
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        sum ^= b;
    }
    return sum;
}

}  // namespace

bool LinkLayer::ExchangeShortFrame(std::uint8_t pollAddress) {
    std::fill_n(transmitBuffer_.begin(), kPreambleCount, kPreamble);
    transmitBuffer_[5] = kShortMasterDelimiter;
    // Only the low six bits of the poll address go out: 65 is sent as 1.
    transmitBuffer_[6] = pollAddress & kAddressBitsMask;
    transmitBuffer_[7] = 0;  // command 0
    transmitBuffer_[8] = 0;  // no data
    // The checksum covers the four bytes from the delimiter to the byte count and leaves out the
    // preambles.
    transmitBuffer_[9] = XorOf(std::span(transmitBuffer_).subspan(kPreambleCount, 4));
    SendFrame(10);
    io_.delayMs(kShortFrameWaitMs);
    return ReceiveFrame(kIdentityReplyLength);
}

std::size_t LinkLayer::BuildLongFrame(const std::array<std::uint8_t, 5>& address,
                                      std::uint8_t command, std::span<const std::uint8_t> data) {
    // At most 242 data bytes fit: the checksum then lands at index 255 and the frame fills the
    // 256-byte buffer exactly.
    if (data.size() > kMaxRequestData) {
        return 0;
    }
    std::fill_n(transmitBuffer_.begin(), kPreambleCount, kPreamble);
    transmitBuffer_[5] = kLongMasterDelimiter;
    // Layout: preambles at 0-4, delimiter at 5, address at 6-10, command at 11, byte count at 12,
    // data from 13, and the checksum right after the data.
    std::copy(address.begin(), address.end(), transmitBuffer_.begin() + 6);
    transmitBuffer_[11] = command;
    transmitBuffer_[12] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), transmitBuffer_.begin() + 13);
    const std::size_t checksumAt = 13 + data.size();
    transmitBuffer_[checksumAt] =
        XorOf(std::span(transmitBuffer_).subspan(kPreambleCount, checksumAt - kPreambleCount));
    return checksumAt + 1;
}

void LinkLayer::SendFrame(std::size_t length) {
    // The observer sees exactly the bytes handed to write, whatever write returns.
    const std::size_t count = std::min(length, kBufferSize);
    io_.write(transmitBuffer_.data(), count);
    if (observer_ != nullptr) {
        observer_->OnFrame({io_.tickMs(), FrameDirection::Request, FrameFailure::None,
                            std::span(transmitBuffer_).first(count)});
    }
}

void LinkLayer::TellReply(FrameFailure failure) {
    lastFailure_ = failure;
    if (observer_ != nullptr) {
        observer_->OnFrame({io_.tickMs(), FrameDirection::Reply, failure,
                            std::span(receiveBuffer_).first(receivedLength_)});
    }
}

FrameFailure LinkLayer::BusyOrNone() const {
    const std::size_t codeAt = ByteCountIndex() + 1;
    // The response code sits right after the byte count (index 8 in a long reply); a reply that
    // stops before it is never Busy.
    return receivedLength_ > codeAt && receiveBuffer_[codeAt] == kBusyCode ? FrameFailure::Busy
                                                                           : FrameFailure::None;
}

std::array<std::uint8_t, 5> LinkLayer::MasterAddressOf(std::uint8_t pollAddress) const {
    std::array<std::uint8_t, 5> address = slot(pollAddress).longAddress;
    // Clears the top two bits of the first byte; bytes 1 to 4 go out as identification stored
    // them.
    address[0] &= kAddressBitsMask;
    return address;
}

bool LinkLayer::AnswersRequest(const std::array<std::uint8_t, 5>& address,
                               std::uint8_t command) const {
    if ((receiveBuffer_[0] & kLongAddressBit) == 0) {
        return false;
    }
    // The reply's top two bits in byte 1 are ignored; reply bytes 2 to 5 must equal address bytes
    // 1 to 4, and byte 6 must echo the command.
    if ((receiveBuffer_[1] & kAddressBitsMask) != (address[0] & kAddressBitsMask) ||
        !std::equal(address.begin() + 1, address.end(), receiveBuffer_.begin() + 2)) {
        return false;
    }
    return receiveBuffer_[6] == command;
}

void LinkLayer::RejectReplyAsForeign() {
    // Sets the same state as the WrongAnswer branch of ExchangeCommand, but does not call the
    // observer.
    lastFailure_ = FrameFailure::WrongAnswer;
    setCommStatus(STATUS_REPLY_INVALID);
    io_.reportError(std::string(EngineText(EngineMessage::WrongAnswer)));
}

CommStatus LinkLayer::ExchangeCommand(std::uint8_t pollAddress, std::uint8_t command,
                                      std::span<const std::uint8_t> request,
                                      std::size_t expectedDataLength) {
    lastFailure_ = FrameFailure::None;
    const std::array<std::uint8_t, 5> address = MasterAddressOf(pollAddress);
    const std::size_t frameLength = BuildLongFrame(address, command, request);
    if (frameLength == 0) {
        setCommStatus(STATUS_REQUEST_NOT_BUILT);
        return commStatus_;
    }
    // Success and a zero device status are set before sending, so a reply that fails to arrive
    // leaves deviceStatus_ at 0 and its own failure status in commStatus_.
    setCommStatus(STATUS_SUCCESS);
    deviceStatus_ = 0;
    SendFrame(frameLength);
    // The 11 bytes added to expectedDataLength for the reply collected next are the delimiter,
    // five address bytes, command, byte count, two status bytes and checksum: 24 data bytes wait
    // for 35.
    io_.delayMs(TransmitWaitMs(frameLength));
    // A reply longer than the receive buffer cannot be taken in anyway.
    if (!CollectFrame(std::min(expectedDataLength + 11, kBufferSize))) {
        return commStatus_;
    }
    // A valid frame that answers another request (the rest of a late reply
    // to an earlier command still arriving) carries nothing for this one.
    if (!AnswersRequest(address, command)) {
        TellReply(FrameFailure::WrongAnswer);
        setCommStatus(STATUS_REPLY_INVALID);
        io_.reportError(std::string(EngineText(EngineMessage::WrongAnswer)));
        return commStatus_;
    }
    TellReply(BusyOrNone());
    const std::size_t codeAt = ByteCountIndex() + 1;
    // The response code and the device status are the two bytes after the byte count; the code
    // becomes the returned status, marked as the device's.
    setDeviceCode(receiveBuffer_[codeAt]);
    deviceStatus_ = receiveBuffer_[codeAt + 1];
    return commStatus_;
}

void LinkLayer::Feed(std::uint8_t byte) {
    // A frame needs at least one preamble before its delimiter; once Body starts, nothing ends the
    // frame except the caller stopping to collect.
    switch (rxState_) {
        case RxState::Hunting:
            if (byte == kPreamble) {
                rxState_ = RxState::Preamble;
            }
            return;
        case RxState::Preamble: {
            if (byte == kPreamble) {
                return;
            }
            const std::uint8_t type = byte & kFrameTypeMask;
            // Only reply (type 6) and burst (type 1) delimiters start a frame; a master delimiter
            // such as 0x02 or 0x82 has type 2 and drops back to Hunting, which then needs a new
            // preamble.
            if (type != kFrameTypeReply && type != kFrameTypeBurst) {
                rxState_ = RxState::Hunting;
                return;
            }
            receiveBuffer_[0] = byte;
            burstFlag_ = type == kFrameTypeBurst;
            receivedLength_ = 1;
            rxState_ = RxState::Body;
            return;
        }
        case RxState::Body:
            // A reply longer than the buffer keeps its first 256 bytes.
            if (receivedLength_ < kBufferSize) {
                receiveBuffer_[receivedLength_++] = byte;
            }
            return;
    }
}

bool LinkLayer::ReceiveFrame(std::size_t expectedLength) {
    const bool valid = CollectFrame(expectedLength);
    if (valid) {
        TellReply(BusyOrNone());
    }
    return valid;
}

bool LinkLayer::CollectFrame(std::size_t expectedLength) {
    const std::uint32_t timeoutMs = ReceiveTimeoutMs(expectedLength);
    // Only the length and the state are reset: bytes of an earlier reply stay in receiveBuffer_
    // past receivedLength_.
    receivedLength_ = 0;
    rxState_ = RxState::Hunting;
    const std::uint64_t start = io_.tickMs();
    std::uint64_t elapsed = 0;
    // Elapsed time is checked after each read and delay, so at least one read happens; the loop
    // ends once expectedLength bytes are in or the timeout has passed.
    while (receivedLength_ < expectedLength && elapsed <= timeoutMs) {
        std::uint8_t chunk[LinkIo::kChunkSize];
        const std::size_t count = std::min(io_.readAvailable(chunk), LinkIo::kChunkSize);
        for (std::size_t i = 0; i < count; ++i) {
            Feed(chunk[i]);
        }
        io_.delayMs(kPollIntervalMs);
        elapsed = io_.tickMs() - start;
    }

    const std::size_t countAt = ByteCountIndex();
    // Having received more than the count + countAt + 2 bytes the byte count implies means the
    // frame's end has passed, so a failing CheckFrame counts as a bad checksum.
    if (receivedLength_ > countAt && receivedLength_ >= receiveBuffer_[countAt] + countAt + 3) {
        if (CheckFrame()) {
            return true;
        }
        TellReply(FrameFailure::BadChecksum);
        setCommStatus(STATUS_REPLY_INVALID);
        io_.reportError(std::string(EngineText(EngineMessage::BadChecksum)));
        return false;
    }
    // No delimiter was stored: nothing got past the Hunting or Preamble state.
    if (receivedLength_ == 0) {
        TellReply(FrameFailure::NoReply);
        setCommStatus(STATUS_NO_REPLY);
        io_.reportError(std::string(EngineText(EngineMessage::NoReply)));
        return false;
    }
    if (CheckFrame()) {
        return true;
    }
    // Every byte the count announced, yet no checksum checks out.
    const bool whole =
        receivedLength_ > countAt && receivedLength_ >= receiveBuffer_[countAt] + countAt + 2;
    TellReply(whole ? FrameFailure::BadChecksum : FrameFailure::Incomplete);
    setCommStatus(STATUS_REPLY_INVALID);
    io_.reportError(
        std::string(EngineText(whole ? EngineMessage::BadChecksum : EngineMessage::ShortReply)));
    return false;
}

void LinkLayer::ResetExchange() {
    transmitBuffer_.fill(0);
    receiveBuffer_.fill(0);
    receivedLength_ = 0;
    rxState_ = RxState::Hunting;
    burstFlag_ = false;
    setCommStatus(STATUS_SUCCESS);
    deviceStatus_ = 0;
    lastFailure_ = FrameFailure::None;
}

std::size_t LinkLayer::ByteCountIndex() const {
    // Bit 7 of the delimiter selects the long form: the delimiter, five address bytes and command
    // put the count at 7; the delimiter, one address byte and command put it at 3.
    return (receiveBuffer_[0] & kLongAddressBit) != 0 ? 7 : 3;
}

std::size_t LinkLayer::ReplyDataEnd() const {
    const std::size_t countAt = ByteCountIndex();
    const std::size_t count = receiveBuffer_[countAt];
    // The checksum follows the data: where it checked out tells which
    // reading of the byte count the frame was accepted under.
    const std::size_t end =
        ChecksumIsZero(countAt + count + 2) ? countAt + 1 + count : countAt + 3 + count;
    return std::min(end, kBufferSize);
}

bool LinkLayer::ChecksumIsZero(std::size_t end) const {
    // Positions past the buffer were never received: such a frame fails.
    if (end > kBufferSize) {
        return false;
    }
    return XorOf(std::span(receiveBuffer_).first(end)) == 0;
}

bool LinkLayer::CheckFrame() const {
    const std::size_t countAt = ByteCountIndex();
    // From the delimiter through the checksum: countAt, one count byte, count data bytes and the
    // checksum.
    const std::size_t frameLength = receiveBuffer_[countAt] + countAt + 2;
    if (receivedLength_ < frameLength) {
        return false;
    }
    if (ChecksumIsZero(frameLength)) {
        return true;
    }
    // A byte count that leaves out the two status bytes still checks out
    // over two more bytes, once they have arrived: what an earlier reply left
    // in the buffer says nothing about this one.
    return receivedLength_ >= frameLength + 2 && ChecksumIsZero(frameLength + 2);
}

}  // namespace kvx
