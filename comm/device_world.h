#pragma once

#include "comm/config_file.h"
#include "comm/file_system.h"
#include "comm/frame_log.h"
#include "engine/hart_engine.h"
#include "model/ansi_codec.h"
#include "model/param_context.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"
#include "session/shared_state.h"

namespace kvx {

class LinkIo;
class UserPrompts;

// What every front end works on, the window and the command line alike: the
// shared state, the HART engine on a byte channel, the storage blocks and
// binding values, the code page, and the parameter context and configuration
// files over them, and the log of every frame on the line (the traffic
// monitor's, and a trace file's while one is open). The channel and the
// prompts must outlive it.
class DeviceWorld {
  public:
    DeviceWorld(LinkIo& link, UserPrompts& prompts, SleepFor waitSleep);
    // Configuration files on other files than the platform's, which must
    // outlive it (kvxctl reads "-" as its standard input).
    DeviceWorld(LinkIo& link, UserPrompts& prompts, SleepFor waitSleep, FileSystem& files);
    ~DeviceWorld();
    DeviceWorld(const DeviceWorld&) = delete;
    DeviceWorld& operator=(const DeviceWorld&) = delete;

    SharedState& shared() { return shared_; }
    ParamContext& params() { return params_; }
    ConfigFiles& files() { return files_; }
    FrameLog& frames() { return frames_; }

  private:
    // Not yet constructed when the delegating constructor binds it; only
    // used after.
    SystemFileSystem systemFiles_;
    SharedState shared_;
    HartEngine engine_;
    StorageBlocks blocks_;
    ParamTableState values_;
    AnsiCodec codec_;
    ParamContext params_;
    ConfigFiles files_;
    FrameLog frames_;
};

}  // namespace kvx
