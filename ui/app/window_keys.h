#pragma once

namespace kvx {

class MainWindow;

// The main window's keys: F5 连接, Shift+F5 断开连接, Ctrl+Return the shown
// page's 应用, Ctrl+S 保存到文件, Ctrl+Tab and Ctrl+Shift+Tab through the
// pages. A key does what a click on its button does, and only while that
// button is there to click; each button's tooltip names its key.
void InstallWindowKeys(MainWindow& window);

}  // namespace kvx
