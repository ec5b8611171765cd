/*
 * Opens windows within the screen's available area. A window that fits, or any window when no area
 * is known, is shown as it is. Otherwise it is placed in a scrolling frame sized to the area. The
 * frame copies the window's title and icon, lets the window's own close handling decide, and hands
 * the window back unparented when destroyed.
 */
#include "ui/layout/screen_fit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace kvx {

QSize WithinScreen(QSize wanted, QSize available) {
    return wanted.boundedTo(available);
}

ScrollingFrame::ScrollingFrame(QWidget& window, QSize available) {
    setWindowTitle(window.windowTitle());
    setWindowIcon(window.windowIcon());
    connect(&window, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    setWidget(&window);
    // The window keeps its own size, so the frame scrolls it instead of squeezing it.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The window's own size with the frame's scroll bars, within the screen.
    const QSize bars(verticalScrollBar()->sizeHint().width(),
                     horizontalScrollBar()->sizeHint().height());
    resize(
        WithinScreen(window.size() + bars + QSize(2 * frameWidth(), 2 * frameWidth()), available));
}

ScrollingFrame::~ScrollingFrame() {
    // The window belongs to whoever made it.
    if (QWidget* window = takeWidget()) {
        window->setParent(nullptr);
    }
}

void ScrollingFrame::closeEvent(QCloseEvent* event) {
    // If the window refuses to close, the frame stays open too.
    if (widget() != nullptr && !widget()->close()) {
        event->ignore();
        return;
    }
    event->accept();
}

std::unique_ptr<ScrollingFrame> ShowWithinScreen(QWidget& window, QRect available) {
    // An empty area means no screen was found, so the window is shown without a frame.
    if (available.isEmpty() ||
        (window.width() <= available.width() && window.height() <= available.height())) {
        window.show();
        return nullptr;
    }
    auto frame = std::make_unique<ScrollingFrame>(window, available.size());
    frame->move(available.topLeft());
    frame->show();
    return frame;
}

QRect AvailableArea(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen == nullptr ? QRect() : screen->availableGeometry();
}

}  // namespace kvx
