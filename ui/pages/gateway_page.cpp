/*
 * Runs the gateway settings page: it connects the template's buttons and lists to handlers, keeps
 * the rules for which buttons are enabled, and moves values between the shared parameter blocks,
 * loaded configuration files and the connected device. The six device variables share one set of
 * controls, and selectedDeviceVar_ chooses whose stored class, units and group are shown and
 * written. Reads and writes go to the worker as requests on the shared state, while the factory
 * functions pause the worker and run their command directly. fileLoaded_ is set by a successful
 * file open and cleared by ResetButtons; while it is set, selecting a variable shows stored values
 * instead of asking the device. Downloads, compares and the settings finder finish in
 * ShowReadBack, which redraws the groups of the rows they wrote.
 */
#include "ui/pages/gateway_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "comm/config_file.h"
#include "comm/connection.h"
#include "model/device_actions.h"
#include "model/enum_tables.h"
#include "model/modbus_test.h"
#include "model/param_context.h"
#include "model/param_controls.h"
#include "model/param_keys.h"
#include "model/param_table.h"
#include "model/pending_values.h"
#include "model/per_device_values.h"
#include "model/settings_finder.h"
#include "model/status_message.h"
#include "model/write_plan.h"
#include "session/user_prompts.h"
#include "session/window_messages.h"
#include "ui/app/app_context.h"
#include "ui/app/app_settings.h"
#include "ui/app/worker_pause.h"
#include "ui/dialogs/byte_order_dialog.h"
#include "ui/dialogs/register_explorer_dialog.h"
#include "ui/dialogs/settings_finder_dialog.h"
#include "ui/layout/dialog_templates.h"
#include "ui/layout/utf8_text.h"
#include "ui/pages/modbus_test_runner.h"
#include "ui/pages/write_protect_view.h"
#include "ui/report/compare_dialog.h"
#include "ui/report/configuration_source.h"
#include "ui/report/report_maker.h"

namespace kvx {
namespace {

// Control ids of the page template; each one matches an entry of kControls in the gateway
// template.
constexpr int kValidDeviceVars = 1042;
constexpr int kDeviceVarSelection = 1039;
constexpr int kClass = 1040;
constexpr int kUnit = 1041;
constexpr int kDefaultUnit = 1047;
constexpr int kPvSource = 1034;
constexpr int kApply = 1031;
constexpr int kOpenFile = 1020;
constexpr int kSaveFile = 1021;
constexpr int kBatchDownload = 1022;
constexpr int kCompare = 1090;
constexpr int kReport = 1091;
constexpr int kDownloadToDevice = 1092;
constexpr int kSettingsFinder = 1095;
constexpr int kRegisterExplorer = 1093;
constexpr int kByteOrderFinder = 1094;

// Usable without a device: "批量下载数据". "打开文件" is usable either way: with a
// device connected the file's values become changes that apply writes.
constexpr int kNoDeviceButtons[] = {kBatchDownload};
// Set as the batch download button's tooltip by enableButtons while a poll address is active, and
// replaced there by an empty text otherwise.
constexpr const char* kDisconnectFirstText = "批量下载写入搜索后选中的设备：请先断开当前连接";
// Usable with a device: "保存到文件", "下载到当前设备…", the five Modbus tests, the
// three factory functions.
constexpr int kDeviceButtons[] = {
    kSaveFile,         kDownloadToDevice, 1077,           1076, 1078, 1075, 1074, 1017, 1019, 1018,
    kRegisterExplorer, kByteOrderFinder,  kSettingsFinder};
// Usable with the device's data or without a device (on files): "比较…", "报告…".
constexpr int kConfigurationButtons[] = {kCompare, kReport};

// Enabled exactly while the PV range comes from the remote side.
constexpr int kRemoteRangeControls[] = {1035, 1037, 1038};
// The position of the remote entry in the PV range source list; ApplyPvSourceRule compares the
// list's current index with it.
constexpr int kRemotePvSource = 1;  // "远程"

// Pairs a test button with the Modbus function code that ConnectControls binds into its click
// handler for OnModbusTest.
struct ModbusTestButton {
    int button;
    int function;
};
// clang-format off
constexpr ModbusTestButton kModbusTestButtons[] = {
    {1077, MODBUS_READ_COILS},             // "读线圈"
    {1078, MODBUS_READ_DISCRETE_INPUTS},   // "读离散输入"
    {1075, MODBUS_READ_HOLDING_REGISTER},  // "读保持寄存器"
    {1076, MODBUS_WRITE_SINGLE_COIL},      // "写单线圈"
    {1074, MODBUS_WRITE_REGISTER},         // "写寄存器"
};

// One factory function: its button, the command sent to the device, the yes/no question asked
// first, and the message and icon shown after the command succeeds.
struct FactoryRow {
    int button;
    std::int32_t code;  // for RunDeviceCommand
    const char* question;
    const char* done;
    MessageIcon doneIcon;
};
// FindFactoryRow searches this table by button id, so each id should appear only once; the same
// ids are also listed in kDeviceButtons.
constexpr FactoryRow kFactoryFunctions[] = {
    {1017, FACTORY_RESTORE_DEFAULTS,
     "恢复出厂默认设置将在模块中删除所有参数，恢复为默认的设置！\n是否继续？",
     "恢复到出厂默认设置完成！\n请重新连接以更新参数！", MessageIcon::Information},
    {1018, FACTORY_SAVE_SETTINGS,
     "保存到厂设置将在模块中覆盖现有的出厂设置参数！\n是否继续？",
     "保存到出厂设置完成！", MessageIcon::None},
    {1019, FACTORY_RESTORE_SETTINGS,
     "恢复到出厂设置将在模块中覆盖现有的参数！\n是否继续？",
     "恢复到出厂设置完成！\n请重新连接以更新参数！", MessageIcon::Information},
};
// clang-format on

constexpr const char* kConnectFirst = "请先连接设备！";
// Filled in by FormatStatus with the failing status when a factory command does not return
// STATUS_SUCCESS.
constexpr const char* kCommandError = "命令执行错误，错误代码：%d";
// QString::arg puts in the variable index starting at 0, so a list with three entries shows 设备变量0,
// 设备变量1 and 设备变量2.
constexpr const char* kDeviceVarItem = "设备变量%1";

// The groups a loaded file shows at once: device information to device variable 0.
constexpr std::int32_t kLastGroupShownFromFile = kGroupDeviceVariable0;

// Linear search over the three rows; a button missing from the table gives nullptr, which
// OnFactoryFunction treats as nothing to do.
const FactoryRow* FindFactoryRow(int button) {
    for (const FactoryRow& row : kFactoryFunctions) {
        if (row.button == button) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// The default dialog runners capture this and use context_ only when they are called, so a page
// with no context can still be built; the setters in the header can replace them. Handlers are
// connected first, and then the buttons start in the state with no device data.
GatewayPage::GatewayPage(AppContext* context, QWidget* parent)
    : Page(GatewayTemplate(), parent), context_(context) {
    coilSetDialog_ = [this](const CoilSetValues& values) {
        return CoilSetDialog::Run(values, context_->prompts, this);
    };
    deviceValuesDialog_ = [this](const DeviceValuesInput& input) {
        return DeviceValuesDialog::Run(input, context_->params.codec, this);
    };
    reportPartiesDialog_ = [this](const ReportParties& remembered) {
        return ReportPartiesDialog::Run(remembered, this);
    };
    ConnectControls();
    ResetButtons();
}

void GatewayPage::ConnectControls() {
    // Looks up the control by id and connects nothing when no control of that type has the id.
    const auto onClick = [this](int id, auto handler) {
        if (auto* button = control<QAbstractButton>(id)) {
            connect(button, &QAbstractButton::clicked, this, handler);
        }
    };
    // Only the user's choices count: a selection made by the program (or by
    // the worker through the main window) runs nothing.
    const auto onPick = [this](int id, auto handler) {
        if (auto* combo = control<QComboBox>(id)) {
            connect(combo, &QComboBox::activated, this, handler);
        }
    };
    // Handlers that take no parameter drop the index that QComboBox::activated sends; only
    // OnDeviceVarSelected uses it.
    onPick(kValidDeviceVars, [this] { RebuildDeviceVarList(); });
    onPick(kDeviceVarSelection, [this](int index) { OnDeviceVarSelected(index); });
    onPick(kClass, [this] { OnClassSelected(); });
    onPick(kPvSource, [this] { ApplyPvSourceRule(); });
    onClick(kApply, [this] { OnApply(); });
    // Each lambda captures its own button id, so one handler serves all three factory buttons.
    for (const FactoryRow& row : kFactoryFunctions) {
        onClick(row.button, [this, id = row.button] { OnFactoryFunction(id); });
    }
    for (const ModbusTestButton& test : kModbusTestButtons) {
        onClick(test.button, [this, function = test.function] { OnModbusTest(function); });
    }
    onClick(kOpenFile, [this] { OnOpenFile(); });
    onClick(kSaveFile, [this] { OnSaveFile(); });
    onClick(kBatchDownload, [this] { OnBatchDownload(); });
    onClick(kDownloadToDevice, [this] { OnDownloadToDevice(); });
    onClick(kCompare, [this] { OnCompare(); });
    onClick(kReport, [this] { OnReport(); });
    onClick(kSettingsFinder, [this] { OnSettingsFinder(); });
    onClick(kRegisterExplorer, [this] { OnRegisterExplorer(); });
    onClick(kByteOrderFinder, [this] { OnByteOrderFinder(); });
}

// Clearing fileLoaded_ makes a later variable selection ask the device again instead of showing
// the file's stored values.
void GatewayPage::ResetButtons() {
    fileLoaded_ = false;
    enableButtons(false);
}

void GatewayPage::EnableDeviceButtons() {
    enableButtons(true);
}

// Runs enableButtons again with the last mode, which refreshes the batch download's connected
// check and its tooltip.
void GatewayPage::ApplyButtonRule() {
    enableButtons(deviceButtons_);
}

// Worked through the cases: with device data, the device and configuration buttons are on and the
// batch download is off; without data and without a connection, only the batch download and the
// configuration buttons are on; without data but connected, all three sets are off. Open file
// stays enabled in every case.
void GatewayPage::enableButtons(bool deviceData) {
    deviceButtons_ = deviceData;
    setControlEnabled(kOpenFile, true);
    // The batch download scans for the device it writes: not while the
    // connection holds the port.
    const bool connected = DeviceConnected();
    const QString reason = connected ? QString::fromUtf8(kDisconnectFirstText) : QString();
    for (const int id : kNoDeviceButtons) {
        setControlEnabled(id, !deviceData && !connected);
        if (QWidget* button = control(id)) {
            button->setToolTip(reason);
        }
    }
    for (const int id : kDeviceButtons) {
        setControlEnabled(id, deviceData);
    }
    for (const int id : kConfigurationButtons) {
        setControlEnabled(id, deviceData || !DeviceConnected());
    }
}

// The index of the count list is the last valid variable; for example, index 2 lists variables 0
// to 2. With no current index (-1), the list and the selection stay as they are.
void GatewayPage::RebuildDeviceVarList() {
    // Items "1" to "6" in order: the index is the last valid device variable.
    const int last = currentIndex(kValidDeviceVars);
    if (last < 0) {
        return;
    }
    resetContent(kDeviceVarSelection);
    for (int i = 0; i <= last; ++i) {
        addString(kDeviceVarSelection, QString::fromUtf8(kDeviceVarItem).arg(i));
    }
    // The selection goes back to variable 0 so that it agrees with the list that was just rebuilt.
    selectedDeviceVar_ = 0;
    setCurrentIndex(kDeviceVarSelection, 0);
}

// Reads the stored class (gateway block) and unit (hart block) of the shown variable under
// blockMutex. Both unit lists get the unit texts of the class. With -1 and no valid stored class,
// the lists are left unchanged.
void GatewayPage::RefreshUnitLists(int deviceClass) {
    if (context_ == nullptr) {
        return;
    }
    ParamContext& params = context_->params;
    // Checked before the cast to size_t, so a negative or out-of-range selection skips the block
    // reads and leaves storedClass at -1.
    const bool known = selectedDeviceVar_ >= 0 && selectedDeviceVar_ < kDeviceVariableCount;
    const auto n = static_cast<std::size_t>(selectedDeviceVar_);
    std::int32_t storedClass = -1;
    std::uint32_t storedUnit = 0;
    if (known) {
        std::lock_guard lock(params.blockMutex);
        storedClass = static_cast<std::int32_t>(
            params.blocks.gateway.readUnsigned(gateway_offset::Class(n), 1));
        storedUnit =
            static_cast<std::uint32_t>(params.blocks.hart.readUnsigned(hart_offset::Unit(n), 1));
    }
    if (deviceClass == -1) {
        if (storedClass < 0) {
            return;
        }
        deviceClass = storedClass;
    }
    resetContent(kUnit);
    resetContent(kDefaultUnit);
    for (const std::string_view unit : EnumTextList(ENUM_UNIT, deviceClass)) {
        const QString text = FromUtf8(unit);
        addString(kUnit, text);
        addString(kDefaultUnit, text);
    }
    // Happens, for example, when OnClassSelected passes a class the user just picked that differs
    // from the stored one.
    if (storedClass != deviceClass) {
        // Another class than the stored one: its first unit.
        setCurrentIndex(kUnit, 0);
        setCurrentIndex(kDefaultUnit, 0);
        return;
    }
    selectExact(kUnit, QString::fromStdString(EnumToText(storedUnit, ENUM_UNIT, deviceClass)));
    const std::int32_t defaultUnit = DefaultUnitOf(params, selectedDeviceVar_);
    // A negative default unit from DefaultUnitOf selects the first entry rather than looking for a
    // matching text.
    if (defaultUnit < 0) {
        setCurrentIndex(kDefaultUnit, 0);
        return;
    }
    selectExact(kDefaultUnit,
                QString::fromStdString(
                    EnumToText(static_cast<std::uint32_t>(defaultUnit), ENUM_UNIT, deviceClass)));
}

void GatewayPage::ApplyPvSourceRule() {
    const bool remote = currentIndex(kPvSource) == kRemotePvSource;
    for (const int id : kRemoteRangeControls) {
        setControlEnabled(id, remote);
    }
}

// selectedDeviceVar_ has to be set before RefreshUnitLists, because that function reads the class
// and unit of the selected index. Index 3 maps to group kGroupDeviceVariable0 + 3.
void GatewayPage::OnDeviceVarSelected(int index) {
    if (context_ == nullptr || index < 0) {
        return;
    }
    selectedDeviceVar_ = index;
    RefreshUnitLists(-1);
    const std::int32_t group = kGroupDeviceVariable0 + index;
    if (fileLoaded_) {
        // The stored values, without asking the device.
        ShowStored(group);
        return;
    }
    // The controls are shared by the six variables: until the read is in (or
    // if it fails) they show this variable's last known values, never the
    // previous variable's, which an apply would write into this one.
    ShowGroupFromBlocks(context_->params, group);
    // The worker reads the group; the main window enables apply once it is in.
    context_->params.shared.RequestRead(group);
    setControlEnabled(kApply, false);
}

// The class text is turned back into its enum value; a negative result, meaning the text was not
// found, leaves the unit lists as they are.
void GatewayPage::OnClassSelected() {
    const std::int32_t deviceClass = EnumFromText(text(kClass).toStdString(), ENUM_DV_CLASS);
    if (deviceClass >= 0) {
        RefreshUnitLists(deviceClass);
    }
}

// Apply is disabled as the requests are queued. Both the gateway settings group and the shown
// variable's group are written, because the page edits both sets of controls at once.
void GatewayPage::OnApply() {
    if (context_ == nullptr || RefuseWriteWhileProtected(*context_)) {
        return;
    }
    setControlEnabled(kApply, false);
    SharedState& shared = context_->params.shared;
    shared.RequestWrite(kGroupGatewaySettings);
    shared.RequestWrite(kGroupDeviceVariable0 + selectedDeviceVar_);
}

void GatewayPage::OnFactoryFunction(int button) {
    const FactoryRow* row = FindFactoryRow(button);
    if (context_ == nullptr || row == nullptr) {
        return;
    }
    UserPrompts& prompts = context_->prompts;
    // With no device found, the error is shown and the question is never asked.
    if (context_->connection.CountFoundDevices() <= 0) {
        prompts.ShowError(kConnectFirst);
        return;
    }
    if (!prompts.AskYesNo(row->question, MessageIcon::Question)) {
        return;
    }
    // The page's values are not read again: the texts ask for a reconnect.
    PausedWorker paused(context_->params.shared);
    // The command runs while paused is in scope, and the worker stays paused until the result has
    // been shown.
    const CommStatus status = RunDeviceCommand(context_->params, row->code);
    const UserTurnCursor userTurn;
    if (status != STATUS_SUCCESS) {
        prompts.ShowError(FormatStatus(kCommandError, status));
        return;
    }
    prompts.ShowMessage(row->done, row->doneIcon);
}

// When RunModbusTest returns no outcome, nothing is shown.
void GatewayPage::OnModbusTest(int function) {
    if (context_ == nullptr) {
        return;
    }
    const std::optional<ModbusTestOutcome> outcome =
        RunModbusTest(context_->params, context_->prompts, coilSetDialog_, function);
    if (outcome) {
        ShowModbusTestOutcome(context_->prompts, function, *outcome);
    }
}

// Does nothing unless the open reports Loaded; a cancelled or failed open leaves fileLoaded_ and
// the controls unchanged.
void GatewayPage::OnOpenFile() {
    if (context_ == nullptr || context_->files.OpenConfiguration() != ConfigOpenResult::Loaded) {
        return;
    }
    // From now on a device-variable selection shows the stored values.
    fileLoaded_ = true;
    // Shows every group number from kGroupDeviceInfo through kLastGroupShownFromFile; the other
    // variables are shown later, when they are selected.
    for (std::int32_t group = kGroupDeviceInfo; group <= kLastGroupShownFromFile; ++group) {
        ShowStored(group);
    }
    ApplyPvSourceRule();
    RebuildDeviceVarList();
    setCurrentIndex(kDeviceVarSelection, 0);
    // -1 takes the class the file stores for variable 0, which was selected just before.
    RefreshUnitLists(-1);
    setControlEnabled(kBatchDownload, true);
}

// A poll address of 0 or more counts as connected; a negative address means that nothing is being
// polled.
bool GatewayPage::DeviceConnected() const {
    return context_ != nullptr && context_->params.shared.currentPollAddress() >= 0;
}

// Both callers check context_ first. Without a device, the file's values are drawn as if they had
// been read. With a device, groups from kGroupProcessValues up to kGroupGatewaySettings are
// skipped, and the rest become pending changes and trigger the pendingShown_ hook.
void GatewayPage::ShowStored(std::int32_t group) {
    if (!DeviceConnected()) {
        ShowGroupFromBlocks(context_->params, group);
        return;
    }
    // The device's live values stay; its settings become changes to apply.
    if (group >= kGroupProcessValues && group < kGroupGatewaySettings) {
        return;
    }
    ShowStoredAsPending(context_->params, group);
    if (pendingShown_) {
        pendingShown_();
    }
}

void GatewayPage::OnSaveFile() {
    if (context_ != nullptr) {
        context_->files.SaveConfiguration();
    }
}

void GatewayPage::OnBatchDownload() {
    if (context_ == nullptr) {
        return;
    }
    // Nothing happens while a device is connected (the connection checks).
    context_->connection.BatchDownload(PortName());
}

// Each precondition stops the call by itself: a gateway is served, writing is not refused, and the
// read is complete. The remembered file is tried first, then the user's choice; if there is no
// file, the call ends.
void GatewayPage::OnDownloadToDevice() {
    if (context_ == nullptr || !GatewayServed(*context_) || RefuseWriteWhileProtected(*context_) ||
        !context_->files.CheckReadComplete()) {
        return;
    }
    std::optional<ChosenFile> file = RememberedConfigFile();
    if (!file) {
        file = ChooseConfigFile(*context_);
    }
    // The dialog comes back until the user downloads or cancels; ChooseFile replaces the file only
    // when a new one is actually picked.
    while (file) {
        // The served poll address is captured once per dialog run for the shared-tag warning
        // callback.
        const std::int32_t served = context_->params.shared.currentPollAddress();
        const DeviceValuesChoice choice = deviceValuesDialog_(
            {file->path, file->blocks, GatewayBlocks(*context_), ServedGatewayLabel(*context_),
             [this, served](std::string_view tag) {
                 return context_->connection.loopDevices().SharedTagWarning(tag, served);
             }});
        switch (choice.action) {
            case DeviceValuesChoice::Action::Download:
                DownloadToDevice(*file, choice.values);
                return;
            case DeviceValuesChoice::Action::ChooseFile:
                // Cancelled, the dialog comes back with the file it had.
                if (std::optional<ChosenFile> other = ChooseConfigFile(*context_)) {
                    file = std::move(other);
                }
                break;
            case DeviceValuesChoice::Action::Cancel:
                return;
        }
    }
}

// Returns nullopt for an empty path, a path that is not a regular file, or blocks that cannot be
// read. context_ is assumed non-null, and the only caller checks it.
std::optional<ChosenFile> GatewayPage::RememberedConfigFile() {
    const QString path = context_->settings.configFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    ChosenFile file{path.toStdString(), {}};
    if (!context_->files.ReadConfigBlocks(file.path, file.blocks)) {
        return std::nullopt;
    }
    return file;
}

// The user's values are stored into a copy of the file's blocks. A refusal shows its text and then
// stops before anything is written and before the file is remembered. The download receives both
// the changed copy and the file's own blocks.
void GatewayPage::DownloadToDevice(const ChosenFile& file, const std::vector<TypedValue>& values) {
    StorageBlocks blocks = file.blocks;
    UserPrompts& prompts = context_->prompts;
    if (const std::optional<ValueRefusal> refusal =
            StoreTypedValues(values, blocks, context_->params.codec)) {
        prompts.ShowError(refusal->text);
        return;
    }
    // The next gateway is commissioned from the same file.
    context_->settings.SetConfigFile(QString::fromStdString(file.path));
    const std::optional<WritePlanResult> result =
        context_->connection.DownloadToConnected(blocks, FileNameOf(file.path), file.blocks);
    // No result ends the call without a log line, a hook call or a message.
    if (!result) {
        return;
    }
    std::vector<std::size_t> rows;
    for (const WrittenParameter& parameter : result->parameters) {
        rows.push_back(parameter.row);
    }
    ShowReadBack(rows);
    // The stopped marker is added to the summary only when the plan ended with PlanEnd::Stopped.
    const std::string stopped = result->end == PlanEnd::Stopped ? "，已停止" : "";
    const std::string outcome = "配置文件“" + FileNameOf(file.path) + "”下载到设备（" +
                                ServedGatewayLabel(*context_) + "）" + stopped + "：" +
                                WriteSummary(*result);
    context_->params.shared.LogLine(outcome);
    if (downloaded_) {
        downloaded_();
    }
    // An error is shown only when some parameter was not confirmed; the not-written details are
    // added only when there are any.
    if (!result->AllConfirmed()) {
        const std::string notWritten = NotWrittenText(*result);
        prompts.ShowError(notWritten.empty() ? outcome : outcome + "\n\n" + notWritten);
    }
}

// Without a source the name is empty; the connection receives that name in OnBatchDownload.
std::string GatewayPage::PortName() const {
    return portName_ ? portName_() : std::string();
}

void GatewayPage::OnCompare() {
    if (context_ == nullptr) {
        return;
    }
    // The dialog opens only when ChooseAndCompare succeeds; the unique_ptr deletes it when the
    // function returns.
    const std::unique_ptr<CompareDialog> dialog = NewCompareDialog();
    if (dialog->ChooseAndCompare()) {
        dialog->exec();
    }
}

// The read-back callback captures this, so the page has to outlive the dialog.
std::unique_ptr<CompareDialog> GatewayPage::NewCompareDialog() {
    return std::make_unique<CompareDialog>(
        *context_, [this](std::span<const std::size_t> rows) { ShowReadBack(rows); }, this);
}

void GatewayPage::OnReport() {
    if (context_ != nullptr) {
        MakeReport(*context_, PortName(), reportPartiesDialog_);
    }
}

// The suggested register is the current value of the row keyed, for example, "dv2.register" when
// variable 2 is shown. It is read under blockMutex and cast to 16 bits, and it stays 0 when the
// key has no row.
void GatewayPage::OnSettingsFinder() {
    if (context_ == nullptr || !GatewayServed(*context_) || RefuseWriteWhileProtected(*context_)) {
        return;
    }
    // The register the shown device variable reads: the instrument has it.
    std::uint16_t suggested = 0;
    if (const std::optional<std::size_t> row =
            RowOfKey("dv" + std::to_string(selectedDeviceVar_) + ".register")) {
        std::lock_guard lock(context_->params.blockMutex);
        suggested = static_cast<std::uint16_t>(context_->params.values[*row].current.value);
    }
    SettingsFinderDialog dialog(context_->params, context_->prompts, suggested, this);
    dialog.exec();
    // The instrument line rows are redrawn only if the dialog changed settings.
    if (dialog.touchedSettings()) {
        const auto rows = InstrumentLineRows();
        ShowReadBack(rows);
    }
}

// Rows are mapped to their groups, and the std::set removes duplicates. Groups numbered below
// variable 0 are drawn and posted as read. Of the variable groups, only the shown variable is
// drawn, because the controls are shared. Changed gateway settings rebuild the list, which resets
// the selection to 0, so that variable is drawn next.
void GatewayPage::ShowReadBack(std::span<const std::size_t> rows) {
    std::set<std::int32_t> groups;
    for (const std::size_t row : rows) {
        groups.insert(ParamTable[row].group);
    }
    const auto show = [this](std::int32_t group) {
        ShowGroupFromBlocks(context_->params, group);
        context_->params.shared.PostWorkerEvent(group, EV_GROUP_READ);
    };
    for (const std::int32_t group : groups) {
        if (group < kGroupDeviceVariable0) {
            show(group);
        }
    }
    // New Modbus settings may change the number of device variables: the
    // list starts again from the first, as after a read.
    const bool gatewaySettings = groups.contains(kGroupGatewaySettings);
    if (gatewaySettings) {
        RebuildDeviceVarList();
    }
    const std::int32_t shownVariable = kGroupDeviceVariable0 + selectedDeviceVar_;
    if (gatewaySettings || groups.contains(shownVariable)) {
        show(shownVariable);
    }
}

void GatewayPage::OnRegisterExplorer() {
    // The explorer needs an active poll address; it returns without a message if there is none.
    if (context_ == nullptr || !DeviceConnected()) {
        return;
    }
    RegisterExplorerDialog dialog(*context_, this);
    dialog.exec();
}

void GatewayPage::OnByteOrderFinder() {
    if (context_ == nullptr || !DeviceConnected()) {
        return;
    }
    // The finder works on the selected variable, and its dialog opens only when Find reports
    // success.
    ByteOrderDialog dialog(*context_, selectedDeviceVar_, this);
    if (dialog.Find()) {
        dialog.exec();
    }
}

}  // namespace kvx
