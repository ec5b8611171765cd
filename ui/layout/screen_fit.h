#pragma once

#include <memory>

#include <QRect>
#include <QScrollArea>
#include <QSize>

namespace kvx {

// Windows on small screens (1024 x 768, or larger ones scaled by 1.5): every
// window opens within the screen's available area, and a fixed-size window
// too large for it scrolls, so that every control stays reachable.

// The size a window opens with: what it asks for, within `available`.
QSize WithinScreen(QSize wanted, QSize available);

// A top-level frame that holds a fixed-size window and scrolls it. The
// window's own close checks decide whether the frame closes; the frame gives
// the window back, undeleted, when it goes.
class ScrollingFrame : public QScrollArea {
  public:
    ScrollingFrame(QWidget& window, QSize available);
    ~ScrollingFrame() override;
    ScrollingFrame(const ScrollingFrame&) = delete;
    ScrollingFrame& operator=(const ScrollingFrame&) = delete;

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// Shows `window` as it is when it fits `available`, otherwise inside a new
// ScrollingFrame of the available size (returned; the caller keeps it while
// the window lives).
std::unique_ptr<ScrollingFrame> ShowWithinScreen(QWidget& window, QRect available);

// The available area of the screen a widget is on (the primary screen
// before it is shown).
QRect AvailableArea(const QWidget& widget);

}  // namespace kvx
