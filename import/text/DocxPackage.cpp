#include "import/text/DocxPackage.h"

#include <zip.h>

#include <array>
#include <vector>

namespace pagora::import::text {

namespace {

const std::string kNotZip = "Not a valid DOCX (zip) file.";
const std::string kTooLarge = "DOCX is too large to import (over 200 MB of XML).";

struct Archive {
    zip_t* archive = nullptr;
    ~Archive() {
        if (archive) zip_discard(archive);
    }
};

struct EntryFile {
    zip_file_t* file = nullptr;
    ~EntryFile() {
        if (file) zip_fclose(file);
    }
};

bool wanted(const std::string& name) {
    if (name.rfind("word/", 0) != 0) return false;
    const auto endsWith = [&name](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".xml") || endsWith(".rels");
}

// Inflates the entry into the XML parser in chunks, never past its declared size; false when the
// entry cannot be read or its data is shorter or longer than declared.
bool parseEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, XmlTreeBuilder& builder) {
    EntryFile entry{zip_fopen_index(archive, index, 0)};
    if (!entry.file) return false;
    std::vector<char> chunk(64 * 1024);
    zip_uint64_t remaining = size;
    while (remaining > 0) {
        const zip_uint64_t want = std::min<zip_uint64_t>(remaining, chunk.size());
        const zip_int64_t got = zip_fread(entry.file, chunk.data(), want);
        if (got <= 0) return false;
        remaining -= static_cast<zip_uint64_t>(got);
        builder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)), remaining == 0);
    }
    if (size == 0) builder.feed({}, true);
    // One byte more than declared means the entry lied about its size.
    char extra = 0;
    return zip_fread(entry.file, &extra, 1) == 0;
}

} // namespace

DocxPackageResult readDocxPackage(std::span<const std::uint8_t> bytes) {
    // 1. Open the ZIP from memory; anything libzip refuses (an encrypted Office file is a compound
    //    file, a truncated one has no central directory) is not a DOCX.
    // 2. Add up the declared sizes of the wanted entries and refuse the package when one entry or
    //    the sum exceeds the limits, before anything is inflated.
    // 3. Inflate and parse each wanted entry.
    DocxPackageResult result;
    if (bytes.size() < 22) {
        result.error = kNotZip;
        return result;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        result.error = kNotZip;
        return result;
    }
    Archive archive{zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error)};
    if (!archive.archive) {
        zip_source_free(source);
        result.error = kNotZip;
        return result;
    }
    struct Entry {
        zip_uint64_t index;
        std::string name;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            result.error = kNotZip;
            return result;
        }
        std::string name = stat.name;
        if (!wanted(name)) continue;
        if (stat.size > kMaxDocxPartBytes) {
            result.error = kTooLarge;
            return result;
        }
        total += stat.size;
        if (total > kMaxDocxTotalBytes) {
            result.error = kTooLarge;
            return result;
        }
        entries.push_back({static_cast<zip_uint64_t>(i), std::move(name), stat.size});
    }
    DocxPackage package;
    for (const Entry& entry : entries) {
        XmlTreeBuilder builder;
        if (!parseEntry(archive.archive, entry.index, entry.size, builder)) {
            result.error = kNotZip;
            return result;
        }
        package.parts[entry.name] = builder.take();
    }
    result.package = std::move(package);
    return result;
}

} // namespace pagora::import::text
