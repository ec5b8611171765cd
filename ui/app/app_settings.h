#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <memory>

namespace kvx {

// What the window remembers between runs: the port last used, the folder
// of each kind of file, the configuration file last downloaded into a
// gateway, and the technician's name. Each change is kept at once.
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

  private:
    QString Value(const QString& key) const;
    void SetValue(const QString& key, const QString& value);

    std::unique_ptr<QSettings> store_;
    QHash<QString, QString> memory_;
};

}  // namespace kvx
