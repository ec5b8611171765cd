#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// What this connection did to the device, for the commissioning report: the
// procedures run on the loop, the configuration files downloaded into it and
// the values it changed, each with the local time it happened. A new
// connection starts an empty record: what was done to a device before is not
// this one's.

// One step of a procedure: a loop-test point, a trim or fine calibration with
// the reference meter's readings, the PV zero.
struct ProcedureStep {
    std::string time;
    std::string procedure;  // "回路测试", "4mA校准", "主变量调零"
    std::string point;      // "12 mA"; empty when the step has none
    std::string readings;   // the reference meter's readings in order: "4.052, 4.003 mA"
    std::string outcome;    // "输出已固定", "完成", the error shown
};

// A configuration file downloaded into the device: its name, the CRC-32 of
// its 512 bytes, and how the download ended.
struct DownloadedFile {
    std::string time;
    std::string name;
    std::string checksum;  // "CRC-32 1A2B3C4D"
    std::string outcome;
};

// A value the device was confirmed to hold after a write, and what it held
// before this connection's first write of it, each with its unit ("250 kPa").
struct ValueChange {
    std::string time;  // of the last write
    std::size_t row = 0;
    std::string label;
    std::string before;  // empty when it had not been read
    std::string after;
};

// "CRC-32 1A2B3C4D": the checksum a report names a file's bytes by (the
// IEEE 802.3 CRC that zip, 7-Zip and the crc32 command compute).
std::string FileChecksum(std::span<const std::uint8_t> bytes);

// Filled by the threads that run procedures and writes (the user-interface
// thread, the worker, a download's thread) and read by the report's; each
// call is whole under the record's own lock.
class ConnectionRecord {
  public:
    // Where the times come from: the local "2026-12-13 09:40:12". Set once,
    // before any thread runs; without it the times are empty.
    void SetClock(std::function<std::string()> now) { now_ = std::move(now); }

    void RecordStep(std::string procedure, std::string point, std::string readings,
                    std::string outcome);
    void RecordDownload(std::string name, std::string checksum, std::string outcome);
    // A confirmed write of `row`: a value written again keeps its first
    // `before`; one written back to it is no change and leaves the record.
    void RecordChange(std::size_t row, std::string_view label, std::string before,
                      std::string after);

    std::vector<ProcedureStep> steps() const;
    std::vector<DownloadedFile> downloads() const;
    std::vector<ValueChange> changes() const;

    void Clear();

  private:
    std::string Now() const { return now_ ? now_() : std::string(); }

    std::function<std::string()> now_;
    mutable std::mutex mutex_;
    std::vector<ProcedureStep> steps_;
    std::vector<DownloadedFile> downloads_;
    std::vector<ValueChange> changes_;
};

}  // namespace kvx
