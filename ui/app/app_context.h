#pragma once

namespace kvx {

class AppSettings;
class Connection;
class ConfigFiles;
class FrameLog;
class ParamContext;
class UserPrompts;

// Everything below the user interface that the main window and its pages
// use. The application (or a test) builds the world and hands the pages this
// view of it; the pages never own any of it.
struct AppContext {
    // Engine, shared state, storage blocks, binding values, codec, block mutex.
    ParamContext& params;
    UserPrompts& prompts;
    Connection& connection;
    ConfigFiles& files;
    // Every frame on the line: the traffic monitor's source.
    FrameLog& frames;
    // What the window remembers between runs.
    AppSettings& settings;
};

}  // namespace kvx
