/*
 * Pauses the worker when constructed and lets it go on once, at Release or at destruction,
 * whichever comes first.
 */
#include "session/worker_hold.h"

#include "session/shared_state.h"

namespace kvx {

WorkerHold::WorkerHold(SharedState& shared) : shared_(shared) {
    shared_.PauseWorker(true);
}

WorkerHold::~WorkerHold() {
    Release();
}

void WorkerHold::Release() {
    if (!held_) {
        return;
    }
    held_ = false;
    shared_.PauseWorker(false);
}

}  // namespace kvx
