/*
 * Builds the front ends' shared world in member order, with the frame log attached to the engine
 * as its frame observer for the world's whole life.
 */
#include "comm/device_world.h"

#include <utility>

#include "comm/local_time.h"

namespace kvx {

DeviceWorld::DeviceWorld(LinkIo& link, UserPrompts& prompts, SleepFor waitSleep)
    : DeviceWorld(link, prompts, std::move(waitSleep), systemFiles_) {}

DeviceWorld::DeviceWorld(LinkIo& link, UserPrompts& prompts, SleepFor waitSleep, FileSystem& files)
    : shared_(std::move(waitSleep)),
      engine_(link, shared_),
      params_(engine_, shared_, blocks_, values_, codec_),
      files_(params_, prompts, files),
      frames_(shared_) {
    engine_.SetFrameObserver(&frames_);
    params_.record.SetClock(LocalDateTime);
}

DeviceWorld::~DeviceWorld() {
    // frames_ is destroyed before engine_, so the engine must stop pointing at it first.
    engine_.SetFrameObserver(nullptr);
}

}  // namespace kvx
