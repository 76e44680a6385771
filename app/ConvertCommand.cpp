/*
 * Implements the convert subcommand: the usage text, a check that there is exactly an IN and an
 * OUT ending in .pdtp, and the work that opens IN through openInputFile and saves it with
 * writePublicationFile. The arguments are checked in runCommand's prepare step, so their usage
 * errors are followed by the usage text. The same-file check and any reading or writing failure
 * come from the work and print only their message.
 */
#include "app/ConvertCommand.h"

#include <ostream>
#include <string>
#include <string_view>

#include "app/CommandSupport.h"

namespace pagora::app {

namespace {

constexpr std::string_view kUsage =
    "usage: pagora convert IN OUT.pdtp\n"
    "Saves IN (a .pdtp publication, a bare document.json, a Publisher .pub file, or a text\n"
    "document: .txt, .md, .html or .docx) as the publication file OUT.pdtp, keeping its\n"
    "pictures and embedded fonts as they are. A text document becomes a new publication with\n"
    "its text in a text box on the first page. Repairs made while opening IN, and what\n"
    "importing dropped or approximated, are printed as warnings.\n"
    "\n"
    "  -h, --help   show this help\n";

struct Arguments {
    std::string input;
    std::string output;
};

// Runs in the prepare step, so both of its errors are followed by the usage text.
Arguments parseArguments(const CommandLine& line) {
    if (line.positional.size() != 2)
        throw UsageError(line.positional.size() < 2 ? "IN and OUT are both needed"
                                                    : "too many arguments");
    Arguments parsed{line.positional[0], line.positional[1]};
    if (!hasPublicationExtension(parsed.output))
        throw UsageError("OUT must be a .pdtp file, not \"" + parsed.output + "\"");
    return parsed;
}

int convert(const Arguments& args, std::ostream& err) {
    // Checked when the work runs, so this usage error prints no usage text; both paths must exist
    // to match, so a fresh OUT passes.
    if (isSameFile(args.input, args.output))
        throw UsageError("OUT is the input file; choose another name for the publication");
    const core::PublicationReadResult read = openInputFile(args.input);
    for (const std::string& warning : read.warnings)
        err << "warning: " << warning << "\n";
    if (read.importReport) {
        for (const import::ReportEntry& entry : read.importReport->entries) {
            // Import report entries of Info severity are left out; every other entry is printed
            // with its code in brackets, after the repair warnings.
            if (entry.severity == import::ReportSeverity::Info) continue;
            err << "warning: " << entry.message << " [" << entry.code << "]\n";
        }
    }
    // The file is written only after all warnings are printed, and a failed write leaves OUT as it
    // was.
    writeOutputFile(args.output, core::writePublicationFile(read.publication, read.assets));
    return kExitSuccess;
}

} // namespace

int runConvert(int argc, const char* const* args, std::ostream& out, std::ostream& err) {
    // The option table is empty, so every option except -h and --help is a usage error.
    return runCommand("convert", kUsage, {}, argc, args, out, err,
                      [&err](const CommandLine& line) -> CommandWork {
                          return [args = parseArguments(line), &err] { return convert(args, err); };
                      });
}

} // namespace pagora::app
