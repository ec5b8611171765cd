#pragma once

namespace kvx {

class SharedState;

// A procedure's hold on the engine: pauses the communication worker
// (returning once it is idle, at once when none runs) and lets it go on when
// the hold ends, on every path out of the procedure, or earlier with Release.
class WorkerHold {
  public:
    explicit WorkerHold(SharedState& shared);
    ~WorkerHold();
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    // Lets the worker go on now; the hold's end does nothing more.
    void Release();

  private:
    SharedState& shared_;
    bool held_ = true;
};

}  // namespace kvx
