#pragma once
// The user's settings: one JSON object stored under "pagora.settings", read over the defaults and
// written back whole whenever something changes. Also the theme and interface language they
// select.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Json.h"

namespace pagora::core {

inline constexpr const char* kSettingsKey = "pagora.settings";

// Stored settings longer than this are not parsed; a settings record is a few hundred bytes.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

struct Settings {
    std::string theme = "system"; // "system", "light" or "dark"
    std::string units = "auto";   // "auto" or a unit id given to new publications
    std::string uiLanguage = "en";
    bool embedFonts = true;  // embed installed fonts on save
    bool systemFonts = true; // list installed fonts at start (desktop only)
    bool leftPanelOpen = true;
    bool rightPanelOpen = true;
    bool ribbonCollapsed = false;
    double nudgeFine = 0.1; // points, with Alt
    double nudgeNormal = 1;
    double nudgeCoarse = 10;  // points, with Shift
    double snapTolerance = 6; // screen pixels
    std::string anchor = "tl";
    bool measurementBar = false;
    model::Json measurementPos = nullptr;
    bool keepMultipleOf4 = true;
    // Members this version does not know, kept so that a newer version's settings survive.
    model::Json extra = model::Json::object();
    friend bool operator==(const Settings&, const Settings&) = default;
};

// Overlays the members of `partial` on `base`. A member whose value has the wrong type or is out
// of range (an unknown theme, a unit or anchor id that does not exist, a negative or non-finite
// distance) is ignored, so the previous value stays; unknown members are kept in `extra`.
Settings mergeSettings(const Settings& base, const model::Json& partial);

// The stored text read over the defaults. No text, text that is not a JSON object or is larger
// than kMaxSettingsBytes gives the defaults.
Settings parseSettings(std::optional<std::string_view> stored);

// The whole record, known members in table order, then the unknown ones.
model::Json toJson(const Settings& settings);

// "dark" or "light": the theme setting with "system" resolved by the platform's preference.
std::string resolveTheme(std::string_view themeSetting, bool systemPrefersDark);

// The settings service: reads once, then keeps the current record; every update is written back
// whole (write failures are ignored: the settings still apply for this run) and announced.
class UserSettings {
public:
    using Read = std::function<std::optional<std::string>()>;
    using Write = std::function<void(const std::string&)>;
    using Listener = std::function<void(const Settings&)>;

    // `read` and `write` reach the persistent value under kSettingsKey; either may throw.
    UserSettings(Read read, Write write);

    // Reads the stored record again (a read failure gives the defaults).
    const Settings& read();
    const Settings& current() const { return current_; }
    // Merges, persists and calls every listener (theme and language are re-applied by them).
    void update(const model::Json& partial);
    void onChange(Listener listener) { listeners_.push_back(std::move(listener)); }

private:
    Read read_;
    Write write_;
    Settings current_;
    std::vector<Listener> listeners_;
};

} // namespace pagora::core
