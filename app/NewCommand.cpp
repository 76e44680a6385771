/*
 * Implements the `new` subcommand. runCommand reads the command line against kOptions and passes
 * it to parseArguments. parseArguments checks every option and returns the output path, the
 * blank-publication options and an optional template id, throwing UsageError on any problem. The
 * work handed back is a closure over those parsed arguments that calls createPublication.
 * createPublication builds the publication from the template or from the options and writes it as
 * a publication file.
 */
#include "app/NewCommand.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/CommandSupport.h"
#include "model/NewPublication.h"
#include "model/PaperSize.h"
#include "model/Templates.h"

namespace pagora::app {

namespace {

constexpr std::string_view kUsage =
    "usage: pagora new [OPTIONS] OUT.pdtp\n"
    "       pagora new --template ID [--locale TAG] OUT.pdtp\n"
    "Saves a new blank publication, or one of the templates, as OUT.pdtp, made as the\n"
    "application makes one.\n"
    "\n"
    "  --template ID  start from a template: flyer, brochure, newsletter, businessCards,\n"
    "                 greetingCard or poster (sized for the locale's paper); not with\n"
    "                 --paper, --landscape, --pages or --facing\n"
    "  --locale TAG   language of the publication, e.g. en-US or de-DE (default: the system's);\n"
    "                 it also decides the default paper (US Letter or A4) and the units\n"
    "                 (inches or millimetres)\n"
    "  --paper ID     paper size, e.g. iso-a4, iso-a5, us-letter, us-legal (default: the\n"
    "                 locale's)\n"
    "  --landscape    landscape orientation\n"
    "  --pages N      number of pages, 1 to 999 (default 1)\n"
    "  --facing       facing pages\n"
    "  -h, --help     show this help\n";

constexpr CommandOption kOptions[] = {
    {"--locale", OptionValue::Required},
    {"--paper", OptionValue::Required},
    {"--landscape"},
    {"--pages", OptionValue::Required},
    {"--facing"},
    {"--template", OptionValue::Required},
};

// The page counts the New Publication dialog accepts.
constexpr int kMaxPages = 999;
// Longer than any language tag in use; the tag is stored in the publication.
constexpr std::size_t kMaxLocaleLength = 64;

// A language tag in BCP 47's shape: subtags of 1 to 8 letters or digits separated by "-" (or
// "_", as system locales write them), the first of 2 to 8 letters. Which languages and regions
// exist is not checked, as the application does not check it either.
bool isLanguageTag(std::string_view tag) {
    // The length limit is checked before splitting, so an overlong tag is refused without looking
    // at its subtags.
    if (tag.empty() || tag.size() > kMaxLocaleLength) return false;
    std::size_t start = 0;
    bool first = true;
    // With `<=`, a tag ending in a separator gets one more pass where start equals size, and its
    // empty subtag is refused. After the last subtag, start becomes size + 1 and the loop ends.
    // For example, "de_DE" yields "de" then "DE"; "en-" fails on the empty trailing subtag.
    while (start <= tag.size()) {
        std::size_t end = tag.find_first_of("-_", start);
        if (end == std::string_view::npos) end = tag.size();
        const std::string_view subtag = tag.substr(start, end - start);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (const char c : subtag) {
            const auto u = static_cast<unsigned char>(c);
            // The cast keeps the character functions defined for bytes above 127. The first subtag
            // must be all letters and later ones may mix letters and digits, so "es-419" passes
            // and "1a-US" does not.
            if (first ? !std::isalpha(u) : !std::isalnum(u)) return false;
        }
        // A one-letter first subtag such as "x-foo" is refused; one-letter later subtags are
        // allowed.
        if (first && subtag.size() < 2) return false;
        first = false;
        start = end + 1;
    }
    return true;
}

int parsePageCount(const std::string& text) {
    int count = 0;
    // from_chars takes no leading plus or spaces, and the whole text must be consumed. So "12abc",
    // "+3" and " 5" are refused, as are "-3" and values too large for int. The message quotes at
    // most 40 characters.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1 ||
        count > kMaxPages) {
        throw UsageError("--pages must be a whole number from 1 to 999, not \"" +
                         text.substr(0, 40) + "\"");
    }
    return count;
}

// When templateId is set, the template takes the place of paperId, orientation, pageCount and
// facingPages. options.locale is always filled in.
struct Arguments {
    std::string output;
    model::NewPublicationOptions options;
    std::optional<std::string> templateId;
};

// Template ids in the order model::templates() gives them, joined with ", ", for the
// unknown-template message.
std::string templateList() {
    std::string out;
    for (const model::TemplateInfo& info : model::templates())
        out += (out.empty() ? "" : ", ") + info.id;
    return out;
}

Arguments parseArguments(const CommandLine& line) {
    if (line.positional.size() != 1)
        throw UsageError(line.positional.empty() ? "OUT is needed" : "too many arguments");
    Arguments parsed;
    parsed.output = line.positional[0];
    if (!hasPublicationExtension(parsed.output))
        throw UsageError("OUT must be a .pdtp file, not \"" + parsed.output + "\"");

    // The application's new-publication flow: the system's language unless another is given.
    model::NewPublicationOptions& options = parsed.options;
    // Without --locale the system's locale goes through the same check, so an unusual system
    // locale is also a usage error.
    const std::string locale = line.value("--locale").value_or(systemLocale());
    if (!isLanguageTag(locale))
        throw UsageError("--locale must be a language tag such as en-US, not \"" +
                         locale.substr(0, 40) + "\"");
    options.locale = locale;
    if (const auto paper = line.value("--paper")) {
        if (!model::paperSize(*paper))
            throw UsageError("--paper: unknown paper size \"" + paper->substr(0, 40) + "\"");
        options.paperId = *paper;
    }
    if (line.has("--landscape"))
        options.orientation = std::string(model::orientationId(model::Orientation::Landscape));
    if (const auto pages = line.value("--pages")) options.pageCount = parsePageCount(*pages);
    if (line.has("--facing")) options.facingPages = true;
    if (const auto id = line.value("--template")) {
        if (!model::templateById(*id))
            throw UsageError("--template: unknown template \"" + id->substr(0, 40) + "\" (one of " +
                             templateList() + ")");
        // These conflicts are only checked once the template id is known to exist, so an unknown
        // id is reported first.
        for (const char* option : {"--paper", "--landscape", "--pages", "--facing"})
            if (line.has(option))
                throw UsageError(std::string(option) + " cannot be used with --template");
        parsed.templateId = *id;
    }
    return parsed;
}

int createPublication(const Arguments& args) {
    // This relies on parseArguments, which has already confirmed the id with templateById and
    // always sets options.locale.
    const model::Publication publication =
        args.templateId ? *model::buildTemplate(*args.templateId, *args.options.locale)
                        : model::newPublication(args.options);
    writeOutputFile(args.output, core::writePublicationFile(publication, {}));
    return kExitSuccess;
}

} // namespace

int runNew(int argc, const char* const* args, std::ostream& out, std::ostream& err) {
    return runCommand("new", kUsage, kOptions, argc, args, out, err,
                      [](const CommandLine& line) -> CommandWork {
                          // Parsing runs here and its result is moved into the returned work, so a
                          // UsageError is thrown before any work that writes the file exists.
                          return [args = parseArguments(line)] { return createPublication(args); };
                      });
}

} // namespace pagora::app
