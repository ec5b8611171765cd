/*
 * Reads and writes remembered settings as strings, through the QSettings store when one was given
 * and through an in-memory hash otherwise; per-extension folders and per-device serials become
 * keys under fixed prefixes, such as "folders/pdf".
 */
#include "ui/app/app_settings.h"

namespace kvx {

std::unique_ptr<QSettings> AppSettings::UserStore() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("kvx"), QStringLiteral("kvxcfg"));
}

QString AppSettings::folder(const QString& extension) const {
    return Value(QStringLiteral("folders/") + extension);
}

void AppSettings::SetFolder(const QString& extension, const QString& folder) {
    SetValue(QStringLiteral("folders/") + extension, folder);
}

QString AppSettings::instrumentSerial(const QString& device) const {
    return Value(QStringLiteral("report/serial/") + device);
}

void AppSettings::SetInstrumentSerial(const QString& device, const QString& serial) {
    SetValue(QStringLiteral("report/serial/") + device, serial);
}

QString AppSettings::Value(const QString& key) const {
    // A missing key reads as an empty string in both branches, so callers test for emptiness
    // rather than presence.
    return store_ ? store_->value(key).toString() : memory_.value(key);
}

void AppSettings::SetValue(const QString& key, const QString& value) {
    if (!store_) {
        memory_.insert(key, value);
        return;
    }
    store_->setValue(key, value);
    // Kept at once: a crash or a killed session keeps what was chosen.
    store_->sync();
}

}  // namespace kvx
