#pragma once
// The application's persistent key-value store: QSettings holding each value as JSON text under
// the same key the other platforms use ("pagora.settings", "pagora.recent").

#include <memory>

#include <QString>

#include "core/KeyValueStore.h"

class QSettings;

namespace pagora::host {

class QSettingsStore : public core::KeyValueStore {
public:
    // The per-user native settings store of the application (organisation and application name
    // as set on the QCoreApplication).
    QSettingsStore();
    // A store in an INI file, for tests and portable installs.
    explicit QSettingsStore(const QString& iniFile);
    ~QSettingsStore() override;

    std::optional<std::string> get(std::string_view key) const override;
    // Throws std::runtime_error when the settings cannot be written.
    void set(std::string_view key, std::string value) override;
    void remove(std::string_view key) override;

private:
    void sync();

    std::unique_ptr<QSettings> settings_;
};

} // namespace pagora::host
