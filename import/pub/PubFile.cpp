/*
 * Opens a compound file and pulls out the two streams a Publisher import cannot do without,
 * turning each way that can fail into a PubFormatError of one kind. openPubFile opens the
 * container, reads Contents, checks its first bytes and parsed structure, then reads the text
 * stream; a failure at any step throws before later steps run.
 */
#include "import/pub/PubFile.h"

#include <optional>

namespace pagora::import::pub {

namespace {

constexpr std::string_view kTooOldMessage =
    "This file was saved by Publisher 2000 or earlier, which is not supported. Open it in a newer "
    "Publisher and save it again.";

// A read error inside the container means Damaged, while an absent stream means NotPub; both
// messages name the stream.
std::vector<std::uint8_t> requiredStream(const CompoundFile& container, const std::string& name) {
    std::optional<std::vector<std::uint8_t>> stream;
    try {
        stream = container.stream(name);
    } catch (const CfbError& error) {
        throw PubFormatError("The file is damaged (" + name + "): " + error.what(),
                             PubFormatErrorKind::Damaged);
    }
    if (!stream) {
        throw PubFormatError("Not a Publisher 2003+ file (no '" + name + "' stream).",
                             PubFormatErrorKind::NotPub);
    }
    return std::move(*stream);
}

CompoundFile openContainer(Bytes bytes) {
    if (!isCompoundFile(bytes)) {
        throw PubFormatError("Not a Microsoft Publisher file (not a compound document).",
                             PubFormatErrorKind::NotPub);
    }
    try {
        return openCompoundFile(bytes);
    } catch (const CfbError& error) {
        throw PubFormatError(std::string("The file is damaged: ") + error.what(),
                             PubFormatErrorKind::Damaged);
    }
}

} // namespace

// Recovers the kind from a message alone: only the exact too-old text gives TooOld, so the
// one-argument PubFormatError constructor files the "Not a ..." messages under NotPub.
PubFormatErrorKind pubFormatErrorKind(std::string_view message) {
    if (message == kTooOldMessage) return PubFormatErrorKind::TooOld;
    if (message.starts_with("The file is damaged")) return PubFormatErrorKind::Damaged;
    return PubFormatErrorKind::NotPub;
}

const char* pubFormatErrorKindName(PubFormatErrorKind kind) {
    switch (kind) {
    case PubFormatErrorKind::TooOld:
        return "tooOld";
    case PubFormatErrorKind::Damaged:
        return "damaged";
    case PubFormatErrorKind::NotPub:
        return "notPub";
    }
    // Reached only for a value outside the enum.
    return "notPub";
}

PubFile openPubFile(Bytes bytes, PubReport& report, ImportBudget& budget) {
    // 1. The container, refused when it is not a compound file or is broken.
    // 2. "Contents": required; files of Publisher 2000 and earlier are refused by its first
    //    bytes, files without the structure signature as not Publisher 2003+.
    // 3. The text stream: required.
    PubFile file{openContainer(bytes), {}, {}, {}};
    // Skipped parts are reported, not fatal: the import goes on with what the container did
    // expose.
    if (file.container.skipped() > 0) {
        report.add(ReportSeverity::Dropped, "container.tooDeep",
                   "Parts of the file are nested too deeply and were skipped.");
    }
    file.contents = requiredStream(file.container, kContentsStream);
    // A required stream is read whatever its size; the budget only records it.
    budget.take(BudgetCounter::DecodedBytes, file.contents.size());
    const auto& c = file.contents;
    // The check needs at least three bytes; shorter streams go on to the structure reader.
    if (c.size() >= 3 && c[0] == 0xE8 && c[1] == 0xAC && c[2] != 0x2C) {
        throw PubFormatError(std::string(kTooOldMessage), PubFormatErrorKind::TooOld);
    }
    file.structure = readPubStructure(file.contents, report, budget);
    if (!file.structure.version) {
        throw PubFormatError("Not a Publisher 2003+ file (unrecognised document structure).",
                             PubFormatErrorKind::NotPub);
    }
    // The text stream is read only after the structure is accepted, so a file failing both checks
    // gets the structure error.
    file.text = requiredStream(file.container, kTextStream);
    budget.take(BudgetCounter::DecodedBytes, file.text.size());
    return file;
}

} // namespace pagora::import::pub
