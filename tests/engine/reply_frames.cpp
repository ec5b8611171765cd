/*
 * Builds frames for link tests and plays a device behind the virtual link. BuildFrame lays out
 * preambles, delimiter, address, command, byte count and body, then appends an XOR checksum.
 * LongReply and ShortReply put the response code and device status ahead of the data, and
 * IdentityData builds the command-0 payload, which grows with the revision. TestDevice::operator()
 * answers a short command-0 frame at its poll address with that identity. It passes long frames
 * sent to its own long address to the handler registered for the command by answer or echo, and
 * records each such request first.
 */
#include "tests/engine/reply_frames.h"

#include <algorithm>

namespace kvx::test {

std::vector<std::uint8_t> BuildFrame(const FrameSpec& layout) {
    // The checksum starts at the delimiter, so the preambles never count toward it.
    std::vector<std::uint8_t> frame(layout.preambles, 0xFF);
    const std::size_t start = frame.size();
    frame.push_back(layout.delimiter);
    frame.insert(frame.end(), layout.address.begin(), layout.address.end());
    frame.push_back(layout.command);
    // A set byteCount lets a test send a count that disagrees with the body; otherwise the body
    // size is used, cut to one byte.
    frame.push_back(layout.byteCount.value_or(static_cast<std::uint8_t>(layout.body.size())));
    frame.insert(frame.end(), layout.body.begin(), layout.body.end());
    std::uint8_t checksum = 0;
    for (std::size_t i = start; i < frame.size(); ++i) {
        checksum ^= frame[i];
    }
    frame.push_back(checksum);
    return frame;
}

namespace {

std::vector<std::uint8_t> Body(std::uint8_t code, std::uint8_t deviceStatus,
                               std::span<const std::uint8_t> data) {
    // Response code, then device status, then the data.
    std::vector<std::uint8_t> body(data.size() + 2);
    body[0] = code;
    body[1] = deviceStatus;
    std::copy(data.begin(), data.end(), body.begin() + 2);
    return body;
}

}  // namespace

std::vector<std::uint8_t> LongReply(const std::array<std::uint8_t, 5>& address,
                                    std::uint8_t command, std::uint8_t code,
                                    std::uint8_t deviceStatus, std::span<const std::uint8_t> data) {
    FrameSpec layout;
    layout.address.assign(address.begin(), address.end());
    layout.command = command;
    layout.body = Body(code, deviceStatus, data);
    return BuildFrame(layout);
}

std::vector<std::uint8_t> ShortReply(std::uint8_t pollAddress, std::uint8_t command,
                                     std::uint8_t code, std::uint8_t deviceStatus,
                                     std::span<const std::uint8_t> data) {
    FrameSpec layout;
    layout.delimiter = kShortReply;
    // The short reply's address byte is the poll address with the top bit set.
    layout.address = {static_cast<std::uint8_t>(0x80 | pollAddress)};
    layout.command = command;
    layout.body = Body(code, deviceStatus, data);
    return BuildFrame(layout);
}

// 12 bytes, 17 from revision 6, 22 from revision 7. With the two status bytes, this gives frames
// of 19, 24 and 29 bytes.
std::vector<std::uint8_t> IdentityData(const Identity& id) {
    const auto typeHigh = static_cast<std::uint8_t>(id.deviceType >> 8);
    const auto typeLow = static_cast<std::uint8_t>(id.deviceType & 0xFF);
    const bool expanded = id.revision >= 7;
    std::vector<std::uint8_t> data = {254,
                                      expanded ? typeHigh : id.manufacturer,
                                      typeLow,
                                      5,
                                      id.revision,
                                      id.deviceRevision,
                                      id.softwareRevision,
                                      id.hardwareByte,
                                      0x00,
                                      id.deviceId[0],
                                      id.deviceId[1],
                                      id.deviceId[2]};
    if (id.revision >= 6) {
        data.insert(data.end(), {5, 6, 0x00, 0x07, 0x00});
    }
    if (expanded) {
        data.insert(data.end(), {0x00, id.manufacturer, 0x00, id.manufacturer, 0x01});
    }
    return data;
}

std::array<std::uint8_t, 5> LongAddressOf(const Identity& id) {
    const auto typeHigh = static_cast<std::uint8_t>(id.deviceType >> 8);
    const auto typeLow = static_cast<std::uint8_t>(id.deviceType & 0xFF);
    // Masking with 0x3F turns 0xE6 into 0x26, the form the link puts on the wire, so received
    // addresses compare equal.
    return {static_cast<std::uint8_t>((id.revision >= 7 ? typeHigh : id.manufacturer) & 0x3F),
            typeLow, id.deviceId[0], id.deviceId[1], id.deviceId[2]};
}

void TestDevice::answer(std::uint8_t command, std::vector<std::uint8_t> data, std::uint8_t code) {
    // Data and code are captured by value; the device status is always 0.
    handlers[command] = [data, code](std::span<const std::uint8_t>) {
        return std::optional<Answer>(Answer{code, 0, data});
    };
}

void TestDevice::echo(std::uint8_t command) {
    // Replies with the request's own data bytes.
    handlers[command] = [](std::span<const std::uint8_t> request) {
        return std::optional<Answer>(Answer{0, 0, {request.begin(), request.end()}});
    };
}

std::vector<std::uint8_t> TestDevice::operator()(std::span<const std::uint8_t> frame) {
    // A short command-0 request is exactly 10 bytes, with delimiter 0x02 at index 5 after five
    // preambles. Only the address's low six bits are compared.
    if (frame.size() == 10 && frame[5] == 0x02 && (frame[6] & 0x3F) == pollAddress) {
        const std::vector<std::uint8_t> data = IdentityData(identity);
        FrameSpec layout;
        layout.delimiter = burst ? kShortBurst : kShortReply;
        layout.address = {static_cast<std::uint8_t>(0x80 | pollAddress)};
        layout.body = {identityCode, 0x00};
        layout.body.insert(layout.body.end(), data.begin(), data.end());
        return BuildFrame(layout);
    }
    // Five preambles, delimiter, five address bytes, command, count and checksum make 14, the
    // smallest long frame.
    if (frame.size() < 14 || frame[5] != 0x82) {
        return {};
    }
    const std::array<std::uint8_t, 5> address = {frame[6], frame[7], frame[8], frame[9], frame[10]};
    if (address != LongAddressOf(identity)) {
        return {};
    }
    const std::uint8_t command = frame[11];
    const std::vector<std::uint8_t> request(frame.begin() + 13, frame.begin() + 13 + frame[12]);
    // Recorded before the handler lookup, so commands the device leaves unanswered appear too.
    requests.emplace_back(command, request);
    const auto handler = handlers.find(command);
    if (handler == handlers.end()) {
        // With no handler the device stays silent, which the link sees as no reply.
        return {};
    }
    const std::optional<Answer> answer = handler->second(request);
    if (!answer) {
        return {};
    }
    // The reply carries the address exactly as it was received.
    return LongReply(address, command, answer->code, answer->deviceStatus, answer->data);
}

}  // namespace kvx::test
