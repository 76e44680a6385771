/*
 * Validates and stores the user's settings. mergeSettings is the single gate: it copies a base
 * record and overlays each member of a JSON object, accepting a known member only when its type
 * and value pass the checks, and parking unknown members in `extra`. parseSettings feeds stored
 * text through it over the defaults, and toJson writes the record back out with the parked members
 * last. UserSettings keeps the current record: read replaces it from storage, and update merges,
 * persists the whole record and then notifies listeners, in that order.
 */
#include "core/Settings.h"

#include <cmath>

#include "model/Geometry.h"
#include "model/Units.h"

namespace pagora::core {

namespace {

using model::Json;

// Accepts zero and any positive finite number, so 6 passes while -1, a string or a non-finite
// value leave the target untouched.
bool isDistance(const Json& value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// Takes a boolean member when it is one.
void takeBool(const Json& value, bool& target) {
    if (value.is_boolean()) target = value.get<bool>();
}

void takeDistance(const Json& value, double& target) {
    if (isDistance(value)) target = value.get<double>();
}

} // namespace

Settings mergeSettings(const Settings& base, const Json& partial) {
    Settings next = base;
    // An array, string or null partial changes nothing and yields an exact copy of `base`.
    if (!partial.is_object()) return next;
    for (const auto& [key, value] : partial.items()) {
        if (key == "theme") {
            // Only these three names replace the theme; any other value, including a non-string,
            // keeps the previous theme.
            if (value == "system" || value == "light" || value == "dark")
                next.theme = value.get<std::string>();
        } else if (key == "units") {
            // The string check comes first so that get<std::string>() is only reached for strings;
            // a unit id is kept when unitFromId accepts it.
            if (value.is_string() &&
                (value == "auto" || model::unitFromId(value.get<std::string>()))) {
                next.units = value.get<std::string>();
            }
        } else if (key == "uiLanguage") {
            // An unknown language id is kept: the catalogue lookup falls back to English.
            if (value.is_string() && !value.get<std::string>().empty())
                next.uiLanguage = value.get<std::string>();
        } else if (key == "embedFonts") {
            takeBool(value, next.embedFonts);
        } else if (key == "systemFonts") {
            takeBool(value, next.systemFonts);
        } else if (key == "leftPanelOpen") {
            takeBool(value, next.leftPanelOpen);
        } else if (key == "rightPanelOpen") {
            takeBool(value, next.rightPanelOpen);
        } else if (key == "ribbonCollapsed") {
            takeBool(value, next.ribbonCollapsed);
        } else if (key == "nudgeFine") {
            takeDistance(value, next.nudgeFine);
        } else if (key == "nudgeNormal") {
            takeDistance(value, next.nudgeNormal);
        } else if (key == "nudgeCoarse") {
            takeDistance(value, next.nudgeCoarse);
        } else if (key == "snapTolerance") {
            takeDistance(value, next.snapTolerance);
        } else if (key == "anchor") {
            if (value.is_string() && model::anchorFromId(value.get<std::string>())) {
                next.anchor = value.get<std::string>();
            }
        } else if (key == "measurementBar") {
            takeBool(value, next.measurementBar);
        } else if (key == "measurementPos") {
            // The position is taken as it stands; the members of the object are not checked here.
            if (value.is_null() || value.is_object()) next.measurementPos = value;
        } else if (key == "keepMultipleOf4") {
            takeBool(value, next.keepMultipleOf4);
        } else {
            // A later partial with the same unknown key overwrites the earlier value in `extra`.
            next.extra[key] = value;
        }
    }
    return next;
}

Settings parseSettings(std::optional<std::string_view> stored) {
    // The size is checked before parsing, so a 70,000-byte record (over 65,536) gives the defaults
    // without being read; no stored value also gives the defaults.
    if (!stored || stored->size() > kMaxSettingsBytes) return {};
    try {
        // Valid JSON that is not an object parses here and comes back from mergeSettings as the
        // defaults; malformed JSON is caught below.
        return mergeSettings(Settings{}, model::parseJson(*stored));
    } catch (const model::JsonParseError&) {
        return {};
    }
}

Json toJson(const Settings& s) {
    Json out = Json::object();
    out["theme"] = s.theme;
    out["units"] = s.units;
    out["uiLanguage"] = s.uiLanguage;
    out["embedFonts"] = s.embedFonts;
    out["systemFonts"] = s.systemFonts;
    out["leftPanelOpen"] = s.leftPanelOpen;
    out["rightPanelOpen"] = s.rightPanelOpen;
    out["ribbonCollapsed"] = s.ribbonCollapsed;
    out["nudgeFine"] = s.nudgeFine;
    out["nudgeNormal"] = s.nudgeNormal;
    out["nudgeCoarse"] = s.nudgeCoarse;
    out["snapTolerance"] = s.snapTolerance;
    out["anchor"] = s.anchor;
    out["measurementBar"] = s.measurementBar;
    out["measurementPos"] = s.measurementPos;
    out["keepMultipleOf4"] = s.keepMultipleOf4;
    for (const auto& [key, value] : s.extra.items()) {
        // When `extra` holds a key that a known member also uses, the known member's value wins.
        if (!out.contains(key)) out[key] = value;
    }
    return out;
}

std::string resolveTheme(std::string_view themeSetting, bool systemPrefersDark) {
    // "system" and any other unknown value follow the platform's preference.
    if (themeSetting == "light" || themeSetting == "dark") return std::string(themeSetting);
    return systemPrefersDark ? "dark" : "light";
}

UserSettings::UserSettings(Read read, Write write)
    : read_(std::move(read)), write_(std::move(write)) {
    // Loads the stored record at construction, so current() is valid before any explicit read().
    UserSettings::read();
}

const Settings& UserSettings::read() {
    std::optional<std::string> stored;
    try {
        // With no read function, or one that throws, `stored` stays empty and the record falls
        // back to the defaults.
        if (read_) stored = read_();
    } catch (...) {
        stored.reset();
    }
    // The whole record is replaced, so values merged earlier and never stored are lost here.
    current_ = parseSettings(stored);
    return current_;
}

void UserSettings::update(const Json& partial) {
    // The merge happens before the write, so a write that throws still leaves the new values in
    // effect.
    current_ = mergeSettings(current_, partial);
    try {
        if (write_) write_(model::writeJson(toJson(current_)));
    } catch (...) {
        // The store may be full or unavailable; the new settings still apply for this run.
    }
    // Iterates over a copy, so a listener that calls onChange while being notified does not
    // disturb the loop; a listener added that way is first called on the next update.
    const auto listeners = listeners_;
    for (const auto& listener : listeners)
        listener(current_);
}

} // namespace pagora::core
