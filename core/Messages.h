#pragma once
// Interface messages: one catalogue of texts per interface language, keyed by dotted identifiers
// ("menu.file", "dlg.export.title"), with {name} placeholders. English is complete; the other
// languages are partial and fall back to English key by key. The chosen language also fixes the
// writing direction of the whole interface.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::core {

enum class TextDirection { Ltr, Rtl };

// "ltr" or "rtl", the form the interface's direction attribute takes.
std::string_view directionName(TextDirection direction);

// One interface language: its id (also the interface's language tag), the name shown in
// Preferences, its writing direction and its catalogue (key → text).
struct InterfaceLanguage {
    std::string id;
    std::string name;
    TextDirection dir = TextDirection::Ltr;
    std::map<std::string, std::string, std::less<>> messages;
};

// The id of the complete catalogue every lookup falls back to.
inline constexpr std::string_view kFallbackLanguageId = "en";

// Catalogue files larger than this are refused unread; the English catalogue is about 20 KB.
inline constexpr std::uintmax_t kMaxCatalogueBytes = 1024 * 1024;

// The interface languages in the order Preferences lists them, with empty catalogues.
std::vector<InterfaceLanguage> interfaceLanguageTable();

// The folder holding "<id>.json" for every interface language.
std::filesystem::path defaultMessagesFolder();

struct CatalogueLoadResult {
    std::vector<InterfaceLanguage> languages;
    // One line per catalogue that could not be read, or per value that was skipped.
    std::vector<std::string> warnings;
};

// Parses one catalogue: a JSON object of key → text. Members whose value is not a string are
// skipped with a warning. Throws model::JsonParseError when the text is not such an object.
std::map<std::string, std::string, std::less<>> parseCatalogue(std::string_view text,
                                                               std::vector<std::string>& warnings);

// Loads the catalogue of every language of the table from `folder`. A missing, oversized or
// damaged catalogue leaves that language with an empty catalogue and adds a warning, so its
// lookups fall back to English (and English lookups to the key itself); it never throws.
CatalogueLoadResult loadInterfaceLanguages(const std::filesystem::path& folder);

// The text form of one placeholder value: text as given, integers in decimal, other numbers in
// their shortest exact form without a locale.
class MessageArg {
public:
    MessageArg(const char* text) : text_(text) {}
    MessageArg(std::string_view text) : text_(text) {}
    MessageArg(const std::string& text) : text_(text) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) MessageArg(T value)
        : text_(std::to_string(value)) {}
    MessageArg(double value);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Placeholder values by name; when a name occurs twice the first value is used.
using MessageParams = std::vector<std::pair<std::string, MessageArg>>;

// Replaces every brace-enclosed word ({n}, {name}; letters, digits and underscores) that has a
// value in `params` by that value's text. Placeholders without a value, and braces around
// anything else, stay as written. Replaced values are not scanned again.
std::string formatMessage(std::string_view text, const MessageParams& params);

// The message service: the language list, the current language and its listeners. It lives on
// the interface thread and takes no locks.
class Messages {
public:
    using Listener = std::function<void()>;
    using Unsubscribe = std::function<void()>;

    // Takes the languages in order; English is the current language to begin with (the first
    // language when there is no English record).
    explicit Messages(std::vector<InterfaceLanguage> languages);
    // Copies would share one listener list, so the service is move-only.
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    Messages(Messages&&) = default;
    Messages& operator=(Messages&&) = default;

    // The languages read from the shipped catalogues; load warnings are appended to `warnings`
    // when it is given.
    static Messages fromFolder(const std::filesystem::path& folder,
                               std::vector<std::string>* warnings = nullptr);

    const std::vector<InterfaceLanguage>& languages() const { return languages_; }
    const InterfaceLanguage& language() const { return languages_[current_]; }
    // The interface's language tag: the current language's id.
    const std::string& languageTag() const { return language().id; }
    TextDirection direction() const { return language().dir; }

    // The current language's text for `key`, else the English text, else the key itself;
    // returned untouched, braces and all.
    std::string message(std::string_view key) const;
    // As above with the placeholders filled in by formatMessage.
    std::string message(std::string_view key, const MessageParams& params) const;

    // The translation stored under "cmd." + command id (current language, then English), else
    // the command's own label.
    std::string commandLabel(std::string_view commandId, std::string_view label) const;

    // Selects the language with this id, or English when there is none, then calls every
    // language listener (also when the language stays the same).
    void setInterfaceLanguage(std::string_view id);

    // Registers a listener called after every language selection. The returned function removes
    // it; calling it again, or after this object is gone, does nothing.
    Unsubscribe onLanguageChange(Listener listener);

private:
    struct ListenerTable {
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, Listener>> entries;
    };

    const std::string* find(std::string_view key) const;
    std::size_t indexOf(std::string_view id) const;

    std::vector<InterfaceLanguage> languages_;
    std::size_t fallback_ = 0;
    std::size_t current_ = 0;
    std::shared_ptr<ListenerTable> listeners_ = std::make_shared<ListenerTable>();
};

} // namespace pagora::core
