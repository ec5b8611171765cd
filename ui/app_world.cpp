/*
 * Builds the application's object graph: serial port and link, prompts, shared state, engine,
 * parameter access, files, connection handling and the context handed to the pages, each made from
 * the ones before it. The first two constructors create and own a real serial port and link. The
 * last borrows link, port and prompts from the caller and takes its own sleep function and
 * connection timing instead.
 */
#include "app_world.h"

#include <string>
#include <utility>

namespace kvx {

// Without prompts from the caller, the Qt dialog prompts in qtPrompts_ are used.
AppWorld::AppWorld() : AppWorld(CreateSerialPort(), nullptr) {}

AppWorld::AppWorld(UserPrompts& prompts) : AppWorld(CreateSerialPort(), &prompts) {}

AppWorld::AppWorld(std::unique_ptr<SerialPort> port, UserPrompts* prompts)
    : ownPort_(std::move(port)),
      // Engine errors become lines of the log list, as any log line does.
      ownLink_(std::make_unique<SerialLinkIo>(
          *ownPort_, clock_, [this](const std::string& text) { shared_.LogLine(text); })),
      port_(*ownPort_),
      link_(*ownLink_),
      prompts_(prompts != nullptr ? *prompts : qtPrompts_),
      shared_(SleepRealTime),
      engine_(link_, shared_),
      params_(engine_, shared_, blocks_, values_, codec_),
      files_(params_, prompts_),
      connectionUi_(prompts_),
      connection_(params_, port_, link_, prompts_, connectionUi_),
      context_{params_, prompts_, connection_, files_} {}

// Owns neither port nor link; the caller's objects must outlive this world.
AppWorld::AppWorld(LinkIo& link, SerialPort& port, UserPrompts& prompts, SleepFor waitSleep,
                   ConnectionTiming timing)
    : port_(port),
      link_(link),
      prompts_(prompts),
      shared_(std::move(waitSleep)),
      engine_(link_, shared_),
      params_(engine_, shared_, blocks_, values_, codec_),
      files_(params_, prompts_),
      connectionUi_(prompts_),
      connection_(params_, port_, link_, prompts_, connectionUi_, std::move(timing)),
      context_{params_, prompts_, connection_, files_} {}

// Parents both the message dialogs and the connection UI to the window; application.cpp calls it
// right after building the window and before showing it.
void AppWorld::SetMainWindow(CPRV0486Dlg* window) {
    qtPrompts_.SetParent(window);
    connectionUi_.SetMainWindow(window);
}

}  // namespace kvx
