/*
 * Measures how long the UI thread's event loop goes between firings of a precise timer. Tick
 * stores each gap with the thread's processor time and its CPU at both ends, while one thread per
 * CPU, pinned to it, appends its own beat times. BeginPhase ends the current phase with a Tick and
 * opens the next. Stop ticks once more, joins the beat threads, and only then runs Attribute,
 * which reads the beats unlocked, so the figures are final only after Stop.
 */
#include "tests/ui/support/stall_probe.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kvx::test {
namespace {

double Milliseconds(StallProbe::Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time of the calling thread.
StallProbe::Clock::duration ThreadProcessorTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<StallProbe::Clock::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

void PinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // The result is ignored; an unpinned beat thread still beats, on whatever CPU the scheduler
    // picks.
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace

StallProbe::StallProbe(std::string firstPhase)
    : last_(Clock::now()), lastProcessorTime_(ThreadProcessorTime()), lastCpu_(sched_getcpu()) {
    phases_.push_back({std::move(firstPhase), last_, last_});
    // hardware_concurrency may return 0, so there is always at least one beat.
    const int cpus = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // Every beat is in place before a thread writes to it.
    beats_.resize(static_cast<std::size_t>(cpus));
    for (int cpu = 0; cpu < cpus; ++cpu) {
        Beat& beat = beats_[static_cast<std::size_t>(cpu)];
        beat.cpu = cpu;
        // Seeding with the start time gives HoldUp a beat at or before the first gap's start.
        beat.times.push_back(last_);
        // Each thread keeps a reference into beats_, which is never resized after this, so the
        // reference stays valid until the join in Stop.
        beat.thread = std::thread([this, &beat] { KeepBeat(beat); });
    }
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(kInterval);
}

StallProbe::~StallProbe() {
    Stop();
}

void StallProbe::KeepBeat(Beat& beat) {
    PinToCpu(beat.cpu);
    // beating_ is the only state shared while threads run; times is read only after the join.
    while (beating_.load()) {
        std::this_thread::sleep_for(kInterval);
        beat.times.push_back(Clock::now());
    }
}

void StallProbe::Tick() {
    const Clock::time_point now = Clock::now();
    const Clock::duration processorTime = ThreadProcessorTime();
    const int cpu = sched_getcpu();
    Phase& phase = phases_.back();
    // longest is the raw gap, before it is split between application and machine.
    phase.longest = std::max(phase.longest, now - last_);
    phase.end = now;
    ++phase.ticks;
    // Processor time is the change in the thread's CPU clock since the last tick, credited to the
    // current phase by index.
    gaps_.push_back(
        {last_, now, processorTime - lastProcessorTime_, lastCpu_, cpu, phases_.size() - 1});
    last_ = now;
    lastProcessorTime_ = processorTime;
    lastCpu_ = cpu;
}

void StallProbe::BeginPhase(std::string name) {
    // After Stop, new phases are ignored.
    if (!running_) {
        return;
    }
    // The time since the last tick belongs to the phase that ends here.
    Tick();
    phases_.push_back({std::move(name), last_, last_});
}

void StallProbe::Stop() {
    // Stop runs only once; the destructor calls it again harmlessly.
    if (!running_) {
        return;
    }
    Tick();
    timer_.stop();
    running_ = false;
    beating_.store(false);
    for (Beat& beat : beats_) {
        beat.thread.join();
    }
    Attribute();
}

StallProbe::Clock::duration StallProbe::HoldUp(int cpu, Clock::time_point start,
                                               Clock::time_point end) const {
    // sched_getcpu gives -1 on failure; an unknown CPU takes the longest hold-up over all CPUs.
    if (cpu < 0 || static_cast<std::size_t>(cpu) >= beats_.size()) {
        Clock::duration longest{};
        for (const Beat& beat : beats_) {
            longest = std::max(longest, HoldUp(beat.cpu, start, end));
        }
        return longest;
    }
    const std::vector<Clock::time_point>& times = beats_[static_cast<std::size_t>(cpu)].times;
    // In time order: from the last beat before `start` on.
    auto beat = std::upper_bound(times.begin(), times.end(), start);
    // With no beat at or before start, the whole interval counts as held up.
    if (beat == times.begin()) {
        return end - start;
    }
    Clock::duration longest{};
    // Beats at 0, 5, 20 and 25 ms with start 3 and end 22 give stretches of 2, 15 and 2 ms, so the
    // result is 15.
    for (; beat != times.end() && *(beat - 1) < end; ++beat) {
        longest = std::max(longest, std::min(end, *beat) - std::max(start, *(beat - 1)));
    }
    return longest;
}

void StallProbe::Attribute() {
    for (const Gap& gap : gaps_) {
        // A beat's own interval is not a hold-up.
        const Clock::duration heldUp =
            std::max({Clock::duration{}, HoldUp(gap.startCpu, gap.start, gap.end) - kInterval,
                      HoldUp(gap.endCpu, gap.start, gap.end) - kInterval});
        const Clock::duration held = (gap.end - gap.start) - heldUp;
        Phase& phase = phases_[gap.phase];
        phase.held = std::max(phase.held, held);
        // Busy time is capped by held, since processor time outside the application's part cannot
        // count toward it.
        phase.busy = std::max(phase.busy, std::min(held, gap.processorTime));
    }
    for (Phase& phase : phases_) {
        // machine is the longest beat hold-up on any CPU over the whole phase, without the
        // kInterval allowance.
        phase.machine = HoldUp(-1, phase.start, phase.end);
    }
}

// Repeated phases combine by the maximum, with ticks summed; an unknown name yields zero figures.
StallProbe::Phase StallProbe::Figures(const std::string& phase) const {
    Phase figures;
    figures.name = phase;
    for (const Phase& p : phases_) {
        if (p.name != phase) {
            continue;
        }
        figures.longest = std::max(figures.longest, p.longest);
        figures.held = std::max(figures.held, p.held);
        figures.busy = std::max(figures.busy, p.busy);
        figures.machine = std::max(figures.machine, p.machine);
        figures.ticks += p.ticks;
    }
    return figures;
}

std::string StallProbe::Report() const {
    std::string report =
        "  phase                                    longest gap  application's: held   busy"
        "  machine  ticks\n";
    for (const Phase& phase : phases_) {
        char line[200];
        // Names are padded to 40 characters to keep the columns aligned; times are in ms with one
        // decimal.
        std::snprintf(line, sizeof line, "  %-40s %8.1f ms %18.1f ms %6.1f ms %6.1f ms %6d\n",
                      phase.name.c_str(), Milliseconds(phase.longest), Milliseconds(phase.held),
                      Milliseconds(phase.busy), Milliseconds(phase.machine), phase.ticks);
        report += line;
    }
    return report;
}

}  // namespace kvx::test
