#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "engine/link_io.h"
#include "model/param_context.h"
#include "session/shared_state.h"

namespace kvx {

// The communication worker: while a device is connected it owns the engine
// (except while paused), reads every parameter once, then cycles: pause,
// write the groups the pages asked for, serve the follow-up reads, read the
// groups asked for, poll the process values. It reaches the main window only
// through the shared state's LogLine and PostWorkerEvent and through the
// parameter operations. Tests drive the steps on their own thread; the
// application runs CommThread.
class CommWorker {
  public:
    // `clock` gives the tick stored as a parameter's last-read time (the
    // engine's own LinkIo); `idleSleep` is the sleep of the pause idle.
    CommWorker(ParamContext& context, LinkIo& clock, SleepFor idleSleep = SleepRealTime);

    // The initial read, up to EV_CONNECTION_READY and "参数读取完成". The
    // blocks are marked complete only when every read succeeded and no stop
    // cut it short. False when a stop was asked for meanwhile: the worker
    // then finishes without a cycle.
    bool StartUp();
    // One cycle. False when the worker must finish (a stop was found at the
    // end of the cycle or while paused). A pause found at a test point ends
    // the cycle early; the next one starts with the pause. Before the poll
    // the worker waits on the engine's clock, in 10 ms steps, while every
    // process value is still current; a pause, a stop or a new request ends
    // that wait and the cycle.
    bool RunCycle();

  private:
    // Which request mask a phase serves.
    enum class Phase { Write, Read };

    // False when a read failed (a stop is no failure).
    bool ReadKeyParameters();
    // Reads a group's rows in table order, showing them; the first failure
    // ends it (false). A row the device refused is passed over with the rows
    // its reply would fill (false at the end), and so is a gateway command
    // once the device proved not to know them. A stop ends it (true).
    // groupRowsRead_ tells which rows were read, bit n for the group's n-th row.
    bool ReadGroup(std::int32_t group);
    // Writes a group's writable rows whose controls changed; every row is
    // tried. False when one failed. A stop ends it. `planned` grows by the
    // number of rows it wrote.
    bool WriteGroup(std::int32_t group, std::size_t& planned);
    // False when a group's read failed.
    bool ReadDeviceVariables();
    bool ReadActuatorSupport();
    // Serves the requested groups of a phase. False when a pause was found
    // at a group's test point (the cycle goes back to its start).
    bool ServeRequests(Phase phase);
    void ServeFollowUps();
    // A process value is due: the poll would send a command.
    bool PollDue() const;
    // Waits until the poll is due; false when a pause, a stop or a request
    // came first.
    bool WaitUntilPollDue();
    void MarkRead(std::size_t row);
    void ForgetRead(std::size_t row);

    ParamContext& context_;
    SharedState& shared_;
    LinkIo& clock_;
    SleepFor idleSleep_;
    std::uint32_t groupRowsRead_ = 0;
    // Rows the device changed whose read then failed: the engine still holds
    // the old reply, so the next read asks the device.
    std::set<std::size_t> changedUnread_;
};

// The worker's thread: StartUp, cycles until stopped, then the finish
// (workerFinished 1, currentPollAddress -1). Returns 0. The starting thread
// calls SharedState::MarkWorkerStarting() first.
int CommThread(ParamContext& context, LinkIo& clock, SleepFor idleSleep);

}  // namespace kvx
