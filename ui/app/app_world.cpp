/*
 * Builds the application's world in one of three ways: the real serial port with the user's
 * settings, the real port with given prompts, or a caller's link, port and prompts for tests. The
 * first two share a private constructor that owns the port and link. Members are built in
 * declaration order, so port, link, settings and prompts exist before the device world, connection
 * and context that refer to them.
 */
#include "ui/app/app_world.h"

#include <string>
#include <utility>

namespace kvx {

AppWorld::AppWorld() : AppWorld(CreateSerialPort(), nullptr, AppSettings::UserStore()) {}

AppWorld::AppWorld(UserPrompts& prompts) : AppWorld(CreateSerialPort(), &prompts, nullptr) {}

AppWorld::AppWorld(std::unique_ptr<SerialPort> port, UserPrompts* prompts,
                   std::unique_ptr<QSettings> settingsStore)
    : ownPort_(std::move(port)),
      // Engine errors become lines of the log list, as any log line does.
      ownLink_(std::make_unique<SerialLinkIo>(
          *ownPort_, clock_, [this](const std::string& text) { shared().LogLine(text); })),
      port_(*ownPort_),
      link_(*ownLink_),
      settings_(std::move(settingsStore)),
      qtPrompts_(&settings_),
      prompts_(prompts != nullptr ? *prompts : qtPrompts_),
      device_(link_, prompts_, SleepRealTime),
      connectionUi_(prompts_),
      connection_(params(), port_, link_, prompts_, connectionUi_),
      context_{params(), prompts_, connection_, device_.files(), device_.frames(), settings_} {}

// Nothing is owned here: ownPort_ and ownLink_ stay empty, and the settings are kept in memory.
AppWorld::AppWorld(LinkIo& link, SerialPort& port, UserPrompts& prompts, SleepFor waitSleep,
                   ConnectionTiming timing)
    : port_(port),
      link_(link),
      qtPrompts_(&settings_),
      prompts_(prompts),
      device_(link_, prompts_, std::move(waitSleep)),
      connectionUi_(prompts_),
      connection_(params(), port_, link_, prompts_, connectionUi_, std::move(timing)),
      context_{params(), prompts_, connection_, device_.files(), device_.frames(), settings_} {}

void AppWorld::SetMainWindow(MainWindow* window) {
    qtPrompts_.SetParent(window);
    connectionUi_.SetMainWindow(window);
}

}  // namespace kvx
