#pragma once

#include "comm/config_file.h"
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
// files over them. The channel and the prompts must outlive it.
class DeviceWorld {
  public:
    DeviceWorld(LinkIo& link, UserPrompts& prompts, SleepFor waitSleep);
    DeviceWorld(const DeviceWorld&) = delete;
    DeviceWorld& operator=(const DeviceWorld&) = delete;

    SharedState& shared() { return shared_; }
    ParamContext& params() { return params_; }
    ConfigFiles& files() { return files_; }

  private:
    SharedState shared_;
    HartEngine engine_;
    StorageBlocks blocks_;
    ParamTableState values_;
    AnsiCodec codec_;
    ParamContext params_;
    ConfigFiles files_;
};

}  // namespace kvx
