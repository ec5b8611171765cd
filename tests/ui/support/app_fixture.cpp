/*
 * Drives the main window as a user would: the constructors bind the world to the window, and
 * WatchWindow installs hooks that record each report-parties question and each worker event. The
 * helpers press controls by id, then spin the event loop in WaitFor until a condition or a
 * recorded event shows up. Connect, Disconnect and SaveConfiguration queue their scripted prompt
 * answers before the click, so the prompt that the click raises finds its answer already waiting.
 * ConnectFirstListedDevice polls on a timer for a modal scan list and answers it.
 */
#include "tests/ui/support/app_fixture.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <thread>

#include "tests/comm/gateway_world.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/pages/gateway_page.h"

namespace kvx::test {
namespace {

constexpr int kAddressList = 1004;
constexpr int kConnectButton = 1007;
constexpr int kSearchButton = 1009;
constexpr int kSaveFile = 1021;  // gateway settings

constexpr int kPollList = 1081;
constexpr int kPollListConnect = 1;
constexpr int kPollListStop = 3;

}  // namespace

AppFixture::AppFixture()
    : world(link, port, prompts, ShortSleep, {[](std::chrono::milliseconds) {}, ShortSleep}) {
    window.AddUserPort(QString::fromUtf8(kPort));
    WatchWindow();
}

// The real-time fixture gives WaitFor a minute instead of the default ten seconds.
AppFixture::AppFixture(const RealTime& realTime) : world(prompts), patience_(60) {
    window.AddUserPort(realTime.portPath);
    WatchWindow();
}

void AppFixture::WatchWindow() {
    world.SetMainWindow(&window);
    // Records the remembered values it is asked with, then answers with reportParties when set, or
    // else accepts the remembered values; it always returns a value, so this hook never cancels
    // the question.
    window.gatewayPage().SetReportPartiesDialog([this](const ReportParties& remembered) {
        reportPartiesAsked.push_back(remembered);
        return std::optional<ReportParties>(reportParties.value_or(remembered));
    });
    // Values-refreshed events are only counted and statistics events are dropped, which leaves
    // events_ holding just the events that SawEvent searches.
    window.SetWorkerEventHook([this](std::int32_t argument, std::int32_t code) {
        if (code == EV_VALUES_REFRESHED) {
            ++valuesRefreshed_;
        }
        if (code != EV_STATISTICS && code != EV_VALUES_REFRESHED) {
            events_.push_back({argument, code});
        }
    });
}

AppFixture::~AppFixture() {
    // Unpauses the worker before the connection shuts down, in case a test left it paused.
    world.shared().PauseWorker(false);
    world.connection().Shutdown();
}

sim::Device& AppFixture::AddGateway(std::uint8_t pollAddress, std::uint8_t deviceRevision) {
    sim::DeviceSetup setup;
    setup.pollAddress = pollAddress;
    setup.deviceRevision = deviceRevision;
    return *loop.addDevice(setup);
}

bool AppFixture::WaitFor(const std::function<bool()>& done) {
    // The deadline is checked only after done() fails, so done() always runs at least once, and a
    // wait can overrun by one event pass.
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Handling events here is what delivers queued worker events to the hook that fills
        // events_; the 1 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool AppFixture::SawEvent(WorkerEventRecord event) const {
    // Linear search through every event recorded since ClearEvents.
    return std::find(events_.begin(), events_.end(), event) != events_.end();
}

bool AppFixture::WaitForEvent(WorkerEventRecord event) {
    return WaitFor([&] { return SawEvent(event); });
}

bool AppFixture::Connect(int pollAddress) {
    window.setCurrentIndex(kAddressList, pollAddress);
    window.control<QPushButton>(kConnectButton)->click();
    return WaitForEvent(ConnectionReady());
}

bool AppFixture::Disconnect() {
    // Queued before the click, so the disconnect confirmation is answered OK.
    prompts.AnswerOkCancel(true);
    window.control<QPushButton>(kSearchButton)->click();
    // Reads the flag right after the click without waiting, so this is true only if the worker has
    // already finished by then.
    return world.shared().workerFinished.load() == 1;
}

bool AppFixture::SaveConfiguration(const std::string& path) {
    prompts.AnswerSaveFileName(path);
    window.gatewayPage().control<QPushButton>(kSaveFile)->click();
    const std::vector<std::string> asked = AskedTexts();
    // Only the last text put to the user counts, so the success message must be the newest prompt.
    return !asked.empty() && asked.back() == "配置保存成功！";
}

void AppFixture::WithWorkerPaused(const std::function<void()>& action) {
    world.shared().PauseWorker(true);
    action();
    world.shared().PauseWorker(false);
}

std::vector<std::vector<std::uint8_t>> AppFixture::Requests(std::uint8_t command) const {
    std::vector<std::vector<std::uint8_t>> requests;
    // Reads the link's record of sent frames, which the header says is done only while the worker
    // is paused.
    for (const WireFrame& frame : link.sentFrames()) {
        if (CommandOf(frame) == command) {
            requests.push_back(DataOf(frame));
        }
    }
    return requests;
}

std::vector<std::string> AppFixture::AskedTexts() const {
    std::vector<std::string> texts;
    for (const AskedPrompt& prompt : prompts.Asked()) {
        texts.push_back(prompt.text);
    }
    return texts;
}

ConnectFirstListedDevice::ConnectFirstListedDevice() {
    // The timer also fires inside a modal dialog's nested event loop, which lets this object
    // answer a dialog opened by a blocking click.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(5);
}

void ConnectFirstListedDevice::Answer() {
    auto* dialog = dynamic_cast<PollListDialog*>(QApplication::activeModalWidget());
    // Keeps polling until the active modal widget is a scan list with at least one device.
    if (dialog == nullptr || dialog->page().items(kPollList).isEmpty()) {
        return;
    }
    // Stopped before any clicks, so only one dialog is ever answered.
    timer_.stop();
    // In real time every empty address left costs the scan a second.
    if (dialog->page().isControlEnabled(kPollListStop)) {
        dialog->page().control<QPushButton>(kPollListStop)->click();
    }
    dialog->page().control<QListWidget>(kPollList)->setCurrentRow(0);
    dialog->page().control<QPushButton>(kPollListConnect)->click();
}

}  // namespace kvx::test
