#pragma once
// A small PDF 1.7 file writer: numbered indirect objects, Flate-compressed streams, a classic
// cross-reference table and a trailer whose document ID is derived from the file's content, so
// writing the same objects twice gives the same bytes.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/PdfObjects.h"

namespace pagora::output {

enum class StreamCompression { Auto, None };

// The document information dictionary. Dates are written with pdfDate; absent fields are left
// out.
struct DocumentInfo {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<std::string> creator;
    std::optional<std::string> producer;
    std::optional<std::string> creationDate; // already in "D:…" form
    std::optional<std::string> modDate;      // already in "D:…" form
};

// The dictionary of `info` (Title, Author, Subject, Creator, Producer, CreationDate, ModDate).
PdfDict infoDictionary(const DocumentInfo& info);

class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Reserves the next object number (starting at 1) without content.
    PdfRef alloc();
    // Stores a dictionary (or another value such as an array) as object `ref`.
    PdfRef set(PdfRef ref, PdfValue value);
    PdfRef add(PdfValue value) { return set(alloc(), std::move(value)); }
    // Stores a stream. Unless `compression` is None, the dictionary has no Filter and the data
    // is longer than 32 bytes, the data is zlib-compressed (level 6) and /Filter /FlateDecode is
    // set. /Length is always set to the stored byte length. Compression runs on a second thread
    // while the caller builds the next objects; finish() waits for it.
    PdfRef setStream(PdfRef ref, PdfDict dict, std::span<const std::uint8_t> data,
                     StreamCompression compression = StreamCompression::Auto);
    // Text streams: each character is one byte.
    PdfRef setStream(PdfRef ref, PdfDict dict, std::string_view data,
                     StreamCompression compression = StreamCompression::Auto);
    PdfRef addStream(PdfDict dict, std::span<const std::uint8_t> data,
                     StreamCompression compression = StreamCompression::Auto) {
        return setStream(alloc(), std::move(dict), data, compression);
    }
    PdfRef addStream(PdfDict dict, std::string_view data,
                     StreamCompression compression = StreamCompression::Auto) {
        return setStream(alloc(), std::move(dict), data, compression);
    }

    int objectCount() const { return static_cast<int>(objects_.size()); }

    // The whole file: header, objects in number order, cross-reference table, trailer with
    // /Root, /Info (when given) and /ID. Objects allocated but never set are written as null.
    std::vector<std::uint8_t> finish(PdfRef root, std::optional<PdfRef> info = std::nullopt) const;

private:
    class Deflater;
    struct Object {
        bool isSet = false;
        std::string text; // the serialised value
        std::optional<std::vector<std::uint8_t>> stream;
        // A stream still being compressed: its dictionary waits for the compressed length.
        std::optional<PdfDict> pendingDict;
        std::shared_future<std::vector<std::uint8_t>> pending;
    };
    Object& slot(PdfRef ref);
    std::vector<Object> objects_;
    std::unique_ptr<Deflater> deflater_; // declared last: stopped before the objects go
};

// zlib (RFC 1950) compression of `data` at `level`.
std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> data, int level = 6);

} // namespace pagora::output
