#pragma once
// What the subcommands of the command-line tool share: reading their arguments, opening any file
// the program opens, the fonts and typesetting engine, the atomic write, and the way failures
// become messages and exit statuses.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/PublicationFile.h"
#include "text/HbFontRegistry.h"
#include "text/TypesetEngine.h"

namespace pagora::app {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // bad input, or the output could not be made or written
inline constexpr int kExitUsage = 2;

// The command line itself is wrong: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The input cannot be read or used: exit status 1 (as for every other failure).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class OptionValue { None, Required };

// An option a subcommand accepts, spelled with its dashes ("--pages").
struct CommandOption {
    std::string_view name;
    OptionValue value = OptionValue::None;
};

// The arguments of a subcommand split into options (in the order given, with their values) and
// positional arguments.
struct CommandLine {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    bool help = false;

    bool has(std::string_view name) const;
    // The value of the last occurrence of the option, if it was given.
    std::optional<std::string> value(std::string_view name) const;
};

// Splits `args`: "-h" and "--help" ask for help, "--" ends the options, "-" alone is positional,
// "--name=value" and "--name value" both give a value. Throws UsageError for an unknown option,
// a missing value, or a value given to an option that takes none.
CommandLine splitArguments(int argc, const char* const* args,
                           std::span<const CommandOption> options);

// Runs a subcommand and turns its failures into a message on `err` prefixed "pagora {name}: ":
// 1. the arguments are split; with --help the usage goes to `out` and the status is 0;
// 2. `prepare` checks them and returns the work; its usage errors are followed by the usage;
// 3. the work runs and returns the status. UsageError gives 2, any other exception 1.
using CommandWork = std::function<int()>;
int runCommand(std::string_view name, std::string_view usage,
               std::span<const CommandOption> options, int argc, const char* const* args,
               std::ostream& out, std::ostream& err,
               const std::function<CommandWork(const CommandLine&)>& prepare);

// Whether the path ends in ".pdtp", in any letter case.
bool hasPublicationExtension(std::string_view path);

// Whether both paths name the same existing file.
bool isSameFile(const std::string& a, const std::string& b);

// The system's language tag as the application takes it for new publications, "en-GB" when the
// system does not say.
std::string systemLocale();

// Reads a whole input file; InputError when it is missing, unreadable or larger than the
// publication reader's limit for the uncompressed document.
std::vector<std::uint8_t> readInputFile(const std::string& path);

// Opens any file the program opens and returns its publication, assets and the warnings of the
// repairs made on the way: a .pdtp publication file, or a bare document.json (which carries no
// picture or font bytes). Importers add the files they claim here. InputError when the file is
// none of these.
core::PublicationReadResult openInputFile(const std::string& path);

// The same for a file's bytes already in memory; `name` stands for the file in messages and
// `options` bound what a publication file may inflate to.
core::PublicationReadResult openInputBytes(std::span<const std::uint8_t> bytes,
                                           const std::string& name,
                                           const core::PublicationReadOptions& options = {});

// The font registry and typesetting engine of one command run. The engine refers to the
// registry, so neither moves.
struct Typesetting {
    explicit Typesetting(text::TypesetOptions options) : engine(registry, std::move(options)) {}
    Typesetting(const Typesetting&) = delete;
    Typesetting& operator=(const Typesetting&) = delete;

    text::HbFontRegistry registry;
    text::TypesetEngine engine;
};

// The registry with the shipped fonts and the publication's embedded fonts, and the engine with
// hyphenation loaded for every language the publication uses. Fonts or patterns that fail to load
// are reported on `err` as warnings and left out.
std::unique_ptr<Typesetting> startTypesetting(const model::Publication& publication,
                                              const core::AssetStore& assets, std::ostream& err,
                                              text::TypesetOptions options = {});

// Replaces `path` with `bytes` in one step, so it is always either the old or the new file;
// std::runtime_error "cannot write {path}: {reason}" on failure.
void writeOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace pagora::app
