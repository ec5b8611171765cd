#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <memory>

namespace kvx {

// What the window remembers between runs: the port last used, the folder
// of each kind of file, the configuration file last downloaded into a
// gateway, the technician's name, and the report's site, customer and each
// device's instrument serial. Each change is kept at once.
class AppSettings {
  public:
    // Kept in memory only, nothing read or written: a fresh world for a test.
    AppSettings() = default;
    // Kept in `store`.
    explicit AppSettings(std::unique_ptr<QSettings> store) : store_(std::move(store)) {}
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The settings of kvxcfg in the user's own settings (an INI file in the
    // user's configuration folder).
    static std::unique_ptr<QSettings> UserStore();

    QString port() const { return Value(QStringLiteral("port")); }
    void SetPort(const QString& port) { SetValue(QStringLiteral("port"), port); }
    // The folder files with that extension ("qcf", "pdf", "trace") were last
    // opened from or saved to; empty before the first.
    QString folder(const QString& extension) const;
    void SetFolder(const QString& extension, const QString& folder);
    QString configFile() const { return Value(QStringLiteral("configFile")); }
    void SetConfigFile(const QString& path) { SetValue(QStringLiteral("configFile"), path); }
    QString technician() const { return Value(QStringLiteral("technician")); }
    void SetTechnician(const QString& name) { SetValue(QStringLiteral("technician"), name); }
    // The report's site and customer, the same all day on a bench.
    QString site() const { return Value(QStringLiteral("report/site")); }
    void SetSite(const QString& site) { SetValue(QStringLiteral("report/site"), site); }
    QString customer() const { return Value(QStringLiteral("report/customer")); }
    void SetCustomer(const QString& customer) {
        SetValue(QStringLiteral("report/customer"), customer);
    }
    // The serial of the instrument a device (by its long address, or a file
    // by its name) was reported with: never the last device's for the next.
    QString instrumentSerial(const QString& device) const;
    void SetInstrumentSerial(const QString& device, const QString& serial);

  private:
    QString Value(const QString& key) const;
    void SetValue(const QString& key, const QString& value);

    std::unique_ptr<QSettings> store_;
    QHash<QString, QString> memory_;
};

}  // namespace kvx
