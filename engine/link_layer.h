#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/comm_status.h"
#include "engine/frame_tap.h"
#include "engine/link_io.h"

namespace kvx {

// The 5-byte long address one poll address answered identification with.
struct DeviceSlot {
    std::array<std::uint8_t, 5> longAddress{};

    // Identified once any byte after the first is non-zero.
    bool IsIdentified() const {
        return (longAddress[1] | longAddress[2] | longAddress[3] | longAddress[4]) != 0;
    }
};

// HART master frames over LinkIo: builds and sends them, collects the reply
// byte by byte, finds its delimiter after the preambles and checks it. The
// buffers, the last reply's status and the device slots are its state.
class LinkLayer {
  public:
    static constexpr std::size_t kBufferSize = 256;
    static constexpr std::size_t kPreambleCount = 5;
    // Preambles, delimiter, five address bytes, command, byte count, checksum.
    static constexpr std::size_t kLongFrameOverhead = 14;
    static constexpr std::size_t kMaxRequestData = kBufferSize - kLongFrameOverhead;
    // A complete short-address reply to command 0 with 22 data bytes.
    static constexpr std::size_t kIdentityReplyLength = 29;
    static constexpr std::uint32_t kShortFrameWaitMs = 112;
    static constexpr std::uint32_t kPollIntervalMs = 10;

    explicit LinkLayer(LinkIo& io) : io_(io) {}

    // Command 0 in a short frame to the poll address; true when a valid reply
    // is in the receive buffer.
    bool ExchangeShortFrame(std::uint8_t pollAddress);

    // One long frame to the slot of the poll address; returns the response
    // code, or 125 (nothing received), 124 (bad reply, or a valid frame that
    // answers another address or command) or 123 (request too long for the
    // transmit buffer, nothing sent).
    CommStatus ExchangeCommand(std::uint8_t pollAddress, std::uint8_t command,
                               std::span<const std::uint8_t> request,
                               std::size_t expectedDataLength);

    // Collects one reply; expectedLength (delimiter to checksum) lets it stop
    // before the timeout. Sets CommStatus on failure.
    bool ReceiveFrame(std::size_t expectedLength);

    // Told of every frame sent and every reply received or missed from now
    // on; nullptr for none. Set while no thread drives the link.
    void SetObserver(FrameObserver* observer) { observer_ = observer; }

    // Checksum test of the frame in the receive buffer.
    bool CheckFrame() const;

    // Puts a long frame for the 5 address bytes (taken as they are) into the
    // transmit buffer; returns its length, or 0 when the data do not fit.
    std::size_t BuildLongFrame(const std::array<std::uint8_t, 5>& address, std::uint8_t command,
                               std::span<const std::uint8_t> data);
    // Writes the first length bytes of the transmit buffer.
    void SendFrame(std::size_t length);

    // The slot's long address as a master sends it: master and burst bits clear.
    std::array<std::uint8_t, 5> MasterAddressOf(std::uint8_t pollAddress) const;

    // Back to the state of a new link: buffers zeroed, no reply, no
    // failure; the device slots stay.
    void ResetExchange();

    DeviceSlot& slot(std::uint8_t pollAddress) { return slots_[pollAddress % kPollAddressCount]; }
    const DeviceSlot& slot(std::uint8_t pollAddress) const {
        return slots_[pollAddress % kPollAddressCount];
    }
    void ClearSlots() { slots_ = {}; }

    // The last reply, delimiter first; stays until the next exchange.
    std::span<const std::uint8_t, kBufferSize> receiveBuffer() const { return receiveBuffer_; }
    std::size_t receivedLength() const { return receivedLength_; }
    void clearReceivedLength() { receivedLength_ = 0; }
    std::span<const std::uint8_t, kBufferSize> transmitBuffer() const { return transmitBuffer_; }
    bool burstFlag() const { return burstFlag_; }

    // Why the last exchange's reply carried nothing for its request (Busy for
    // a valid busy answer, None for any other valid one).
    FrameFailure lastFailure() const { return lastFailure_; }
    // The reply to the last exchange turned out to answer another request
    // of the same command (a late reply echoing another index): it counts
    // as a reply to another request, and carries nothing for this one.
    void RejectReplyAsForeign();

    CommStatus commStatus() const { return commStatus_; }
    void setCommStatus(CommStatus status) {
        commStatus_ = status;
        statusFromDevice_ = false;
    }
    // A reply's response code. The device's codes share their numbers with
    // the engine's own (a device may answer 125, which is not silence), so
    // the status remembers which of the two it holds.
    void setDeviceCode(std::uint8_t code) {
        commStatus_ = code;
        statusFromDevice_ = true;
    }
    bool statusFromDevice() const { return statusFromDevice_; }
    std::uint8_t deviceStatus() const { return deviceStatus_; }
    void setDeviceStatus(std::uint8_t status) { deviceStatus_ = status; }

    // Index of the byte count in the stored reply: 7 for a long-address
    // reply, 3 for a short-address one.
    std::size_t ByteCountIndex() const;
    // Index just past the last data byte of the reply that passed CheckFrame
    // (its byte count with or without the two status bytes), at most the
    // buffer's size.
    std::size_t ReplyDataEnd() const;

  private:
    // The frame in the receive buffer is a long-address reply from that
    // address to that command.
    bool AnswersRequest(const std::array<std::uint8_t, 5>& address, std::uint8_t command) const;

    enum class RxState : std::uint8_t { Hunting, Preamble, Body };

    // ReceiveFrame without telling the observer of a valid frame: the caller
    // knows more about it (whether it answers its request).
    bool CollectFrame(std::size_t expectedLength);

    void Feed(std::uint8_t byte);
    bool ChecksumIsZero(std::size_t end) const;
    // The observer's view of what ReceiveFrame collected.
    void TellReply(FrameFailure failure);
    // A valid reply that says busy.
    FrameFailure BusyOrNone() const;

    LinkIo& io_;
    std::array<std::uint8_t, kBufferSize> transmitBuffer_{};
    std::array<std::uint8_t, kBufferSize> receiveBuffer_{};
    std::size_t receivedLength_ = 0;
    RxState rxState_ = RxState::Hunting;
    bool burstFlag_ = false;
    CommStatus commStatus_ = STATUS_SUCCESS;
    bool statusFromDevice_ = false;
    std::uint8_t deviceStatus_ = 0;
    std::array<DeviceSlot, kPollAddressCount> slots_{};
    FrameObserver* observer_ = nullptr;
    FrameFailure lastFailure_ = FrameFailure::None;
};

}  // namespace kvx
