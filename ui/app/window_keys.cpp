#include "ui/app/window_keys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>
#include <functional>
#include <iterator>
#include <utility>

#include "ui/app/main_window.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"

namespace kvx {
namespace {

constexpr int kConnectButton = 1007;     // main window, "连接"
constexpr int kDisconnectButton = 1009;  // main window, "断开连接" while connected
constexpr int kSaveFileButton = 1021;    // gateway page, "保存到文件"

// Each page's 应用, by the tab's index; the process page has none.
constexpr int kApplyButtons[] = {1007, 1055, 0, 1031};

// The button a key stands for at the moment; null when there is none.
using ButtonOf = std::function<QAbstractButton*()>;

void ClickWhenAvailable(QAbstractButton* button) {
    if (button != nullptr && button->isEnabled() && button->isVisible()) {
        button->click();
    }
}

void AddKey(MainWindow& window, const QKeySequence& key, ButtonOf button) {
    auto* shortcut = new QShortcut(key, &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window,
                     [button = std::move(button)] { ClickWhenAvailable(button()); });
}

// The tooltip that names a button's key: "连接（F5）".
void NameKey(QAbstractButton* button, const char* action, const QKeySequence& key) {
    if (button != nullptr) {
        button->setToolTip(
            QStringLiteral("%1（%2）")
                .arg(QString::fromUtf8(action), key.toString(QKeySequence::NativeText)));
    }
}

void StepPages(QTabWidget& tabs, int step) {
    const int count = tabs.count();
    if (count > 0) {
        tabs.setCurrentIndex((tabs.currentIndex() + step + count) % count);
    }
}

}  // namespace

void InstallWindowKeys(MainWindow& window) {
    const QKeySequence connect(Qt::Key_F5);
    const QKeySequence disconnect(Qt::SHIFT | Qt::Key_F5);
    const QKeySequence apply(Qt::CTRL | Qt::Key_Return);
    const QKeySequence save(QKeySequence::Save);

    auto* connectButton = window.control<QAbstractButton>(kConnectButton);
    AddKey(window, connect, [connectButton] { return connectButton; });
    NameKey(connectButton, "连接", connect);

    // The button searches while nothing is connected; only its disconnect has a key.
    auto* disconnectButton = window.control<QAbstractButton>(kDisconnectButton);
    AddKey(window, disconnect, [&window, disconnectButton]() -> QAbstractButton* {
        return window.IsConnected() ? disconnectButton : nullptr;
    });
    NameKey(disconnectButton, "断开连接", disconnect);

    AddKey(window, apply, [&window]() -> QAbstractButton* {
        const int page = window.tabs().currentIndex();
        if (page < 0 || page >= static_cast<int>(std::size(kApplyButtons)) ||
            kApplyButtons[page] == 0) {
            return nullptr;
        }
        auto* shown = dynamic_cast<Page*>(window.tabs().currentWidget());
        return shown == nullptr ? nullptr : shown->control<QAbstractButton>(kApplyButtons[page]);
    });
    NameKey(window.baseInfoPage().control<QAbstractButton>(kApplyButtons[0]), "应用", apply);
    NameKey(window.configPage().control<QAbstractButton>(kApplyButtons[1]), "应用", apply);
    NameKey(window.gatewayPage().control<QAbstractButton>(kApplyButtons[3]), "应用", apply);

    auto* saveButton = window.gatewayPage().control<QAbstractButton>(kSaveFileButton);
    AddKey(window, save, [saveButton] { return saveButton; });
    NameKey(saveButton, "保存到文件", save);

    // The tab control turns its pages only while it has the focus; these keys
    // turn them from anywhere in the window, round and round.
    QTabWidget& tabs = window.tabs();
    for (const auto& [key, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1}}) {
        auto* shortcut = new QShortcut(key, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window,
                         [&tabs, step = step] { StepPages(tabs, step); });
    }
}

}  // namespace kvx
