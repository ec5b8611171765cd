#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/frame_tap.h"

namespace kvx {

// A frame on the line decoded for people: the traffic monitor's columns and
// a trace file's comments.
struct FrameDescription {
    std::string address;  // a short frame's poll address, or the long address in hex
    std::optional<std::uint8_t> command;
    std::string commandName;                   // empty when unknown
    std::size_t byteCount = 0;                 // the frame's byte count field
    std::optional<std::uint8_t> responseCode;  // replies only
    std::string response;      // "响应码 N：meaning", or the communication error
    std::string deviceStatus;  // the set status bits in words, "、" between them
    std::string data;          // data bytes in hex
    std::string failure;       // what failed, in words; empty when nothing did
    // A device's refusal: an error response code, not a warning.
    bool refused = false;
};

// `bytes` as the frame tap hands them on: a request from its first
// preamble, a reply from its delimiter. Never reads outside them; a frame
// too short for a field leaves that field empty. The gateway's own commands
// are named for its device revision.
FrameDescription DescribeFrame(FrameDirection direction, FrameFailure failure,
                               std::span<const std::uint8_t> bytes, std::uint8_t deviceRevision);

// "FF 82 26"; empty for no bytes.
std::string HexBytes(std::span<const std::uint8_t> bytes);

// What failed, in words: "无响应", ...; empty for None.
std::string_view FailureText(FrameFailure failure);

// The name of a HART command or of the gateway's own for its revision;
// empty when unknown.
std::string_view CommandName(std::uint8_t command, std::uint8_t deviceRevision);

}  // namespace kvx
