/*
 * Loads the interface message catalogues and looks up translated texts. loadInterfaceLanguages
 * reads one JSON file per entry of the fixed language table, with a size cap and a flat parse. Any
 * failure becomes a warning and an empty catalogue for that language. Messages keeps those
 * languages with a current and a fallback index; lookups try the current one, then the fallback,
 * then return the key or the caller's label. setInterfaceLanguage moves the current index and
 * calls the listeners kept in a shared table, which the unsubscribe handles reach through weak
 * pointers.
 */
#include "core/Messages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "model/Json.h"
#include "text/DataDirectory.h"

namespace pagora::core {

namespace {

// The characters allowed in a placeholder name: ASCII letters, digits and underscore.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads a whole file of at most `limit` bytes; the message says why it could not be read.
std::string readBoundedFile(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code error;
    // The error-code overload is used so a missing or unreadable file surfaces as this message
    // rather than as a filesystem exception.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        throw std::runtime_error("the file is missing or cannot be read");
    }
    if (size > limit) {
        throw std::runtime_error("the file is larger than " + std::to_string(limit) + " bytes");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("the file cannot be opened");
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    // Read at most the limit even if the file grew after its size was taken.
    std::istreambuf_iterator<char> it(in);
    const std::istreambuf_iterator<char> end;
    // Reads at most limit + 1 bytes. One byte past the limit is enough for the check below to
    // reject a file that grew after its size was taken, without reading all of it.
    for (std::uintmax_t n = 0; it != end && n <= limit; ++it, ++n) {
        text.push_back(*it);
    }
    if (text.size() > limit) {
        throw std::runtime_error("the file is larger than " + std::to_string(limit) + " bytes");
    }
    return text;
}

} // namespace

std::string_view directionName(TextDirection direction) {
    return direction == TextDirection::Rtl ? "rtl" : "ltr";
}

// English comes first. The Messages constructor relies on that when it falls back to the first row
// alone.
std::vector<InterfaceLanguage> interfaceLanguageTable() {
    std::vector<InterfaceLanguage> languages;
    languages.push_back({"en", "English", TextDirection::Ltr, {}});
    languages.push_back({"ar", "العربية (preview)", TextDirection::Rtl, {}});
    return languages;
}

std::filesystem::path defaultMessagesFolder() {
    return text::dataDirectory() / "messages";
}

// Values that are not strings, such as numbers or nested objects, are counted and skipped, with
// one warning for the lot. Warnings are appended to the caller's vector, which is never cleared
// here.
std::map<std::string, std::string, std::less<>> parseCatalogue(std::string_view text,
                                                               std::vector<std::string>& warnings) {
    // A catalogue is flat, so two levels are all a valid one needs.
    model::JsonReadLimits limits;
    limits.maxDepth = 2;
    const model::Json json = model::parseJson(text, limits);
    if (!json.is_object()) {
        throw model::JsonParseError("a catalogue must be a JSON object of key → text");
    }
    std::map<std::string, std::string, std::less<>> messages;
    std::size_t skipped = 0;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) {
            messages.insert_or_assign(key, value.get<std::string>());
        } else {
            ++skipped;
        }
    }
    if (skipped > 0) {
        warnings.push_back(std::to_string(skipped) + " message(s) without a text were skipped");
    }
    return messages;
}

CatalogueLoadResult loadInterfaceLanguages(const std::filesystem::path& folder) {
    CatalogueLoadResult result;
    result.languages = interfaceLanguageTable();
    for (InterfaceLanguage& language : result.languages) {
        // Each language's file is named after its id, e.g. "ar.json" in the folder.
        const std::filesystem::path path = folder / (language.id + ".json");
        const std::string prefix = "[pagora] message catalogue " + path.filename().string() + ": ";
        try {
            std::vector<std::string> warnings;
            language.messages = parseCatalogue(readBoundedFile(path, kMaxCatalogueBytes), warnings);
            for (const std::string& warning : warnings) {
                result.warnings.push_back(prefix + warning);
            }
        } catch (const std::exception& error) {
            // Any failure, in reading or in parsing, leaves this language with no texts, so
            // lookups fall through to the fallback language or to the key itself.
            language.messages.clear();
            result.warnings.push_back(prefix + error.what() + "; English texts are used instead");
        }
    }
    return result;
}

MessageArg::MessageArg(double value) : text_(model::formatNumber(value)) {}

// Fills in "{name}" placeholders. "Page {n} of {total}" with only n = 3 gives "Page 3 of {total}",
// because unknown names are kept verbatim. A brace not followed by a name and a closing brace, as
// in "{}" or "{ x}", is copied as plain text.
std::string formatMessage(std::string_view text, const MessageParams& params) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        if (open == std::string_view::npos) {
            break;
        }
        std::size_t close = open + 1;
        while (close < text.size() && isWordChar(text[close])) {
            ++close;
        }
        out.append(text, i, open - i);
        // A placeholder needs at least one name character and a '}' right after the name.
        if (close < text.size() && text[close] == '}' && close > open + 1) {
            const std::string_view name = text.substr(open + 1, close - open - 1);
            const auto param = std::find_if(params.begin(), params.end(),
                                            [&](const auto& entry) { return entry.first == name; });
            if (param != params.end()) {
                out += param->second.text();
            } else {
                out.append(text, open, close + 1 - open);
            }
            i = close + 1;
        } else {
            // Not a placeholder: keep the brace and go on scanning right after it, so that "{{n}"
            // still fills in {n}.
            out += '{';
            i = open + 1;
        }
    }
    // `i` can be exactly `text.size()` after a trailing placeholder; the min keeps the start
    // offset within range.
    out.append(text, std::min(i, text.size()));
    return out;
}

// With no languages, only the table's English entry is kept. The fallback is English's index, or
// index 0 when English is absent, and the current language starts there.
Messages::Messages(std::vector<InterfaceLanguage> languages) : languages_(std::move(languages)) {
    if (languages_.empty()) {
        languages_ = interfaceLanguageTable();
        languages_.resize(1);
    }
    const auto english =
        std::find_if(languages_.begin(), languages_.end(),
                     [](const InterfaceLanguage& l) { return l.id == kFallbackLanguageId; });
    fallback_ =
        english == languages_.end() ? 0 : static_cast<std::size_t>(english - languages_.begin());
    current_ = fallback_;
}

Messages Messages::fromFolder(const std::filesystem::path& folder,
                              std::vector<std::string>* warnings) {
    CatalogueLoadResult loaded = loadInterfaceLanguages(folder);
    if (warnings != nullptr) {
        warnings->insert(warnings->end(), loaded.warnings.begin(), loaded.warnings.end());
    }
    return Messages(std::move(loaded.languages));
}

// Searches the current catalogue, then the fallback one. The returned pointer points into
// `languages_` and stays valid only while they are unchanged.
const std::string* Messages::find(std::string_view key) const {
    for (const std::size_t index : {current_, fallback_}) {
        const auto& messages = languages_[index].messages;
        if (const auto it = messages.find(key); it != messages.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// An unknown id maps to the fallback, so selecting a language without a table entry shows English.
std::size_t Messages::indexOf(std::string_view id) const {
    for (std::size_t i = 0; i < languages_.size(); ++i) {
        if (languages_[i].id == id) {
            return i;
        }
    }
    return fallback_;
}

std::string Messages::message(std::string_view key) const {
    const std::string* text = find(key);
    return text != nullptr ? *text : std::string(key);
}

std::string Messages::message(std::string_view key, const MessageParams& params) const {
    const std::string* text = find(key);
    return formatMessage(text != nullptr ? std::string_view(*text) : key, params);
}

std::string Messages::commandLabel(std::string_view commandId, std::string_view label) const {
    const std::string* text = find("cmd." + std::string(commandId));
    return text != nullptr ? *text : std::string(label);
}

void Messages::setInterfaceLanguage(std::string_view id) {
    // Listeners run even when the index did not change.
    current_ = indexOf(id);
    // Listeners may subscribe or unsubscribe while being called: walk a snapshot of the ids and
    // skip any that were removed in the meantime.
    std::vector<std::uint64_t> ids;
    ids.reserve(listeners_->entries.size());
    for (const auto& entry : listeners_->entries) {
        ids.push_back(entry.first);
    }
    // This keeps a reference of its own, so the table stays alive for the whole loop.
    const std::shared_ptr<ListenerTable> table = listeners_;
    for (const std::uint64_t listenerId : ids) {
        const auto it = std::find_if(table->entries.begin(), table->entries.end(),
                                     [&](const auto& entry) { return entry.first == listenerId; });
        if (it != table->entries.end()) {
            // The listener is copied before the call, because the call may erase its own entry and
            // move the vector's elements.
            const Listener listener = it->second;
            listener();
        }
    }
}

Messages::Unsubscribe Messages::onLanguageChange(Listener listener) {
    // Ids only grow and are never reused, so a stale unsubscribe handle cannot remove a newer
    // listener. Calling a handle twice, or after the Messages object is gone, does nothing.
    const std::uint64_t id = listeners_->nextId++;
    listeners_->entries.emplace_back(id, std::move(listener));
    std::weak_ptr<ListenerTable> weak = listeners_;
    return [weak, id] {
        if (const auto table = weak.lock()) {
            std::erase_if(table->entries, [id](const auto& entry) { return entry.first == id; });
        }
    };
}

} // namespace pagora::core
