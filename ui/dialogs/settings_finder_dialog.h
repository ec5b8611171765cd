#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/settings_finder.h"
#include "session/user_prompts.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kvx {

// "查找仪表设置…": the instrument's slave address and line settings found by
// the settings finder. The dialog says first what the search does to the
// gateway, offers the register, the address range and ticks for the baud
// rates, parities and stop bits, then runs the search on a thread of its own
// (the worker held meanwhile) with its progress and the time left, "停止"
// ending it after the try that runs. A find offers "保留" and "恢复"; any
// other end, and closing the dialog, puts the gateway's settings back. A
// failure to put them back is an error box naming the settings to check.
class SettingsFinderDialog : public QDialog {
  public:
    SettingsFinderDialog(ParamContext& params, UserPrompts& prompts,
                         std::uint16_t suggestedRegister, QWidget* parent = nullptr);
    ~SettingsFinderDialog() override;

    // The log line of what was found and what became of the settings; empty
    // before a search ended.
    const std::string& outcome() const { return outcome_; }
    // Whether the gateway's settings may have changed: the page shows them
    // again from what was read back.
    bool touchedSettings() const { return touched_; }

    QPushButton& startButton() { return *start_; }
    QPushButton& stopButton() { return *stop_; }
    QPushButton& keepButton() { return *keep_; }
    QPushButton& restoreButton() { return *restore_; }
    QSpinBox& registerBox() { return *register_; }
    QSpinBox& firstAddressBox() { return *firstAddress_; }
    QSpinBox& lastAddressBox() { return *lastAddress_; }
    // The ticks, by code of their list, in list order.
    std::vector<QCheckBox*>& baudTicks() { return bauds_; }
    std::vector<QCheckBox*>& parityTicks() { return parities_; }
    std::vector<QCheckBox*>& stopBitTicks() { return stopBits_; }
    QString statusText() const;
    // True once the search and what follows it are over.
    bool done() const { return phase_ == Phase::Done; }

  protected:
    void reject() override;

  private:
    enum class Phase { Asking, Searching, Deciding, Restoring, Done };

    void Start();
    void Follow();
    void SearchEnded();
    void Restore();
    void Keep();
    void RestoreEnded();
    // The work on a thread; Follow sees it end.
    void RunInThread(std::function<void()> work);
    FinderRequest Request() const;
    void UpdateCount();
    void SetPhase(Phase phase);
    void Finish(const std::string& settingsText);

    ParamContext& params_;
    UserPrompts& prompts_;
    InstrumentLine present_;
    Phase phase_ = Phase::Asking;
    std::atomic<std::uint32_t> stopRequested_{0};
    std::atomic<bool> threadDone_{false};
    std::thread thread_;
    std::unique_ptr<SettingsFinder> finder_;
    std::mutex progressMutex_;
    std::optional<FinderProgress> progress_;  // guarded by progressMutex_
    bool originalRead_ = false;
    FinderResult result_;
    WritePlanResult restored_;
    std::string outcome_;
    bool touched_ = false;
    QTimer follow_;

    QSpinBox* register_;
    QSpinBox* firstAddress_;
    QSpinBox* lastAddress_;
    std::vector<QCheckBox*> bauds_;
    std::vector<QCheckBox*> parities_;
    std::vector<QCheckBox*> stopBits_;
    QLabel* count_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* keep_;
    QPushButton* restore_;
    QPushButton* close_;
};

}  // namespace kvx
