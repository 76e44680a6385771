// Fuzzes the path a downloaded file takes: its bytes opened as the program opens any file (a
// publication file or a bare document.json, checked and repaired on the way), typeset with the
// shipped fonts and the file's own, and the first page exported to PDF in memory. Any bytes must
// either be refused with an InputError or give a PDF; an exception from layout or export is a
// finding.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandSupport.h"
#include "output/ExportPdf.h"

namespace {

// Larger inputs are skipped, and a publication file may inflate to no more than this: together
// they keep one input's layout and export well under the fuzzer's one-second limit.
constexpr std::size_t kMaxInputBytes = 64 * 1024;
constexpr std::uint64_t kMaxUncompressedBytes = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora;
    if (size > kMaxInputBytes) return 0;
    core::PublicationReadOptions limits;
    limits.maxUncompressedBytes = kMaxUncompressedBytes;
    core::PublicationReadResult read;
    try {
        read = app::openInputBytes(std::span<const std::uint8_t>(data, size), "input", limits);
    } catch (const app::InputError&) {
        return 0;
    }

    // A fixed clock, so that a finding replays with the same date fields.
    const std::chrono::sys_seconds epoch{};
    text::TypesetOptions typeset;
    typeset.now = [epoch] { return std::chrono::system_clock::time_point(epoch); };
    std::ostringstream warnings;
    const std::unique_ptr<app::Typesetting> typesetting =
        app::startTypesetting(read.publication, read.assets, warnings, std::move(typeset));
    const text::LayoutResult layout = typesetting->engine.layout(read.publication);

    output::PdfExportOptions options;
    options.pages = std::vector<int>{0};
    options.deterministic = true;
    options.fixedDate = epoch;
    const output::AssetLookup assets =
        [&read](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = read.assets.find(id);
        if (it == read.assets.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
    try {
        (void)output::exportPdf(read.publication, layout, typesetting->registry, assets, options);
    } catch (const output::PdfExportError&) {
        // A publication without pages has no first page to export.
    }
    return 0;
}
