#pragma once

#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kvx::test {

// How long the user-interface thread's event loop goes without getting to a
// timer that is due every few milliseconds: the gaps between its firings, per
// phase of a test.
//
// A virtual machine also stops its processors now and then, one at a time,
// for tens of milliseconds, and its other work can keep the thread from
// running. So each gap is split: a plain thread on each processor keeps the
// same beat, and the part of a gap in which the beat of the loop's processor
// was held up as well is the machine's; the rest is the application's hold-up
// (work or waiting on the thread). Of that, what the thread spent on the
// processor is the application's busy time.
class StallProbe {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{5};

    struct Phase {
        std::string name;
        Clock::time_point start;
        Clock::time_point end;
        // The longest of the phase's gaps: as measured, its application's
        // part, and of that the thread's processor time.
        Clock::duration longest{};
        Clock::duration held{};
        Clock::duration busy{};
        Clock::duration machine{};  // the longest hold-up of a processor's beat
        int ticks = 0;
    };

    // Starts measuring, in a first phase of that name.
    explicit StallProbe(std::string firstPhase);
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // Ends the current phase now and begins the next one.
    void BeginPhase(std::string name);
    // Ends the current phase and the measuring; the figures are then final.
    void Stop();

    // The figures of the phase of that name (the longest when it was used
    // more than once).
    Phase Figures(const std::string& phase) const;
    // One line per phase.
    std::string Report() const;

  private:
    struct Gap {
        Clock::time_point start;
        Clock::time_point end;
        Clock::duration processorTime;  // the loop's thread's, within the gap
        int startCpu;                   // where the loop ran at either end
        int endCpu;
        std::size_t phase;
    };
    // One processor's beat; written by its thread until the probe stops.
    struct Beat {
        int cpu = 0;
        std::vector<Clock::time_point> times;
        std::thread thread;
    };

    void Tick();
    void KeepBeat(Beat& beat);
    // The longest stretch within [start, end] without a beat on that
    // processor (on any processor when it is unknown).
    Clock::duration HoldUp(int cpu, Clock::time_point start, Clock::time_point end) const;
    void Attribute();

    QTimer timer_;
    Clock::time_point last_;
    Clock::duration lastProcessorTime_{};
    int lastCpu_ = -1;
    std::vector<Phase> phases_;
    std::vector<Gap> gaps_;
    bool running_ = true;

    std::atomic<bool> beating_{true};
    std::vector<Beat> beats_;
};

}  // namespace kvx::test
