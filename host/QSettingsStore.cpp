/*
 * Adapts QSettings to the KeyValueStore interface, turning UTF-8 key views into QString keys and
 * values between std::string and QString; each set and remove is followed by sync, which turns a
 * write failure into an exception.
 */
#include "host/QSettingsStore.h"

#include <stdexcept>

#include <QSettings>
#include <QString>

namespace pagora::host {
namespace {

QString keyOf(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

QSettingsStore::QSettingsStore() : settings_(std::make_unique<QSettings>()) {}

QSettingsStore::QSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QSettingsStore::~QSettingsStore() = default;

std::optional<std::string> QSettingsStore::get(std::string_view key) const {
    const QVariant value = settings_->value(keyOf(key));
    // A key that was never set gives an invalid QVariant and so no value; any stored value comes
    // back in its text form.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QSettingsStore::set(std::string_view key, std::string value) {
    settings_->setValue(keyOf(key), QString::fromStdString(value));
    sync();
}

void QSettingsStore::remove(std::string_view key) {
    settings_->remove(keyOf(key));
    sync();
}

void QSettingsStore::sync() {
    // Settings are written as they change, so a crash loses nothing already set.
    settings_->sync();
    // Checking the status only after sync makes a failed write reach the caller of set or remove.
    if (settings_->status() != QSettings::NoError) {
        throw std::runtime_error("the settings could not be written");
    }
}

} // namespace pagora::host
