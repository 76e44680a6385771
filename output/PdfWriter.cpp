/*
 * Keeps a PDF's indirect objects in memory and writes them out as one file. alloc reserves
 * numbered slots, set and setStream fill them, and finish serialises every slot in number order,
 * then the cross-reference table and trailer. Streams that qualify for Flate go to a background
 * Deflater when more than one hardware thread is reported, and the object keeps a shared future
 * that finish waits on. When the Deflater refuses because too much data is waiting, setStream
 * compresses on the caller's thread.
 */
#include "output/PdfWriter.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <zlib.h>

namespace pagora::output {

// Each field that holds a value becomes a string entry under its key, so an empty DocumentInfo
// gives an empty dictionary.
PdfDict infoDictionary(const DocumentInfo& info) {
    PdfDict dict;
    auto text = [&dict](const char* key, const std::optional<std::string>& value) {
        if (value) dict.set(key, str(*value));
    };
    text("Title", info.title);
    text("Author", info.author);
    text("Subject", info.subject);
    text("Creator", info.creator);
    text("Producer", info.producer);
    text("CreationDate", info.creationDate);
    text("ModDate", info.modDate);
    return dict;
}

// The buffer is sized by deflateBound, so one deflate call with Z_FINISH must reach Z_STREAM_END;
// any other status throws after the stream is released.
std::vector<std::uint8_t> deflateBytes(std::span<const std::uint8_t> data, int level) {
    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&zs, Z_FINISH);
    const auto written = zs.total_out;
    deflateEnd(&zs);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
    // The buffer was sized for incompressible data; give the unused part back, since a document
    // keeps every stream until the file is finished.
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

// Compresses streams on one background thread, in the order they were given. Uncompressed data
// waiting for it is bounded: past the bound the caller compresses on its own thread.
class PdfWriter::Deflater {
public:
    // 64 MiB (67,108,864 bytes), counting queued tasks and the one being compressed.
    static constexpr std::size_t kMaxWaitingBytes = 64u << 20;

    // thread_ is declared after the mutex, condition variable and queue, so they exist before
    // run() first locks them.
    Deflater() : thread_([this] { run(); }) {}
    ~Deflater() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // The compressed data, later; none when too much is waiting already.
    std::optional<std::shared_future<std::vector<std::uint8_t>>>
    submit(std::span<const std::uint8_t> data) {
        const std::lock_guard lock(mutex_);
        // With 60 MiB waiting, an 8 MiB stream would make 68 MiB, so the caller gets nothing and
        // compresses it itself.
        if (waitingBytes_ + data.size() > kMaxWaitingBytes) return std::nullopt;
        Task& task = queue_.emplace_back();
        task.data.assign(data.begin(), data.end());
        waitingBytes_ += data.size();
        // Shared so the writer's object can hold the future and the const finish() can read it
        // more than once.
        auto result = task.result.get_future().share();
        wake_.notify_one();
        return result;
    }

private:
    struct Task {
        std::vector<std::uint8_t> data;
        std::promise<std::vector<std::uint8_t>> result;
    };

    void run() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wakeups and a notify sent before this thread began
                // waiting.
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return; // the writer is going away: nobody waits for the rest
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                // Runs outside the lock so submit is not blocked meanwhile; a zlib failure reaches
                // the reader through the future.
                task.result.set_value(deflateBytes(task.data, 6));
            } catch (...) {
                task.result.set_exception(std::current_exception());
            }
            const std::lock_guard lock(mutex_);
            // Released only after compression, so the bound also counts the task in progress.
            waitingBytes_ -= task.data.size();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::size_t waitingBytes_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

PdfWriter::PdfWriter() = default;
PdfWriter::~PdfWriter() = default;

// Numbers start at 1 and object n lives at index n − 1.
PdfRef PdfWriter::alloc() {
    objects_.emplace_back();
    return PdfRef{static_cast<int>(objects_.size())};
}

PdfWriter::Object& PdfWriter::slot(PdfRef ref) {
    if (ref.number < 1 || ref.number > static_cast<int>(objects_.size()))
        throw std::out_of_range("PDF object " + std::to_string(ref.number) + " was not allocated");
    return objects_[static_cast<std::size_t>(ref.number - 1)];
}

// Replacing an object drops any stream or pending compression it had.
PdfRef PdfWriter::set(PdfRef ref, PdfValue value) {
    Object& object = slot(ref);
    object.isSet = true;
    object.text = serialize(value);
    object.stream.reset();
    object.pendingDict.reset();
    object.pending = {};
    return ref;
}

PdfRef PdfWriter::setStream(PdfRef ref, PdfDict dict, std::span<const std::uint8_t> data,
                            StreamCompression compression) {
    // Short streams gain nothing from Flate (its header and checksum alone take 6 bytes).
    constexpr std::size_t kMinCompressedLength = 33;
    Object& object = slot(ref);
    object.isSet = true;
    object.pendingDict.reset();
    object.pending = {};
    std::vector<std::uint8_t> bytes;
    // Only Auto with no caller Filter and at least 33 bytes is compressed; a caller's Filter means
    // the bytes are stored unchanged under it.
    if (compression == StreamCompression::Auto && !dict.has("Filter") &&
        data.size() >= kMinCompressedLength) {
        dict.set("Filter", name("FlateDecode"));
        // Created on the first compressible stream; when one thread, or 0 for unknown, is
        // reported, all compression stays on the caller's thread.
        if (!deflater_ && std::thread::hardware_concurrency() > 1)
            deflater_ = std::make_unique<Deflater>();
        if (deflater_) {
            if (auto later = deflater_->submit(data)) {
                object.pendingDict = std::move(dict);
                // The dictionary is serialised in finish, once the compressed length is known.
                object.pending = std::move(*later);
                object.stream.reset();
                object.text.clear();
                return ref;
            }
        }
        bytes = deflateBytes(data, 6);
    } else {
        bytes.assign(data.begin(), data.end());
    }
    // Length is the stored size: compressed when Flate was applied, raw otherwise.
    dict.set("Length", bytes.size());
    object.text = serialize(dict);
    object.stream = std::move(bytes);
    return ref;
}

PdfRef PdfWriter::setStream(PdfRef ref, PdfDict dict, std::string_view data,
                            StreamCompression compression) {
    return setStream(ref, std::move(dict),
                     std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                     compression);
}

std::vector<std::uint8_t> PdfWriter::finish(PdfRef root, std::optional<PdfRef> info) const {
    // 1. Header with a comment of four high bytes marking the file as binary.
    // 2. Objects in number order, remembering their offsets.
    // 3. The document ID: the content hash of everything written so far.
    // 4. Cross-reference table with one 20-byte entry per object.
    // 5. Trailer, startxref and end marker.
    std::size_t total = 64;
    // Capacity estimate only, with 64 bytes of slack per object; a pending stream's get() already
    // waits here for its compression.
    for (const Object& object : objects_)
        total += object.text.size() + 64 + (object.stream ? object.stream->size() : 0) +
                 (object.pending.valid() ? object.pending.get().size() + 64 : 0);
    total += objects_.size() * 20 + 256;
    std::vector<std::uint8_t> out;
    out.reserve(total);
    auto append = [&out](std::string_view text) {
        out.insert(out.end(), text.begin(), text.end());
    };

    append("%PDF-1.7\n%");
    out.insert(out.end(), {0xE2, 0xE3, 0xCF, 0xD3});
    append("\n");

    std::vector<std::size_t> offsets;
    offsets.reserve(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const Object& object = objects_[i];
        // Taken before "n 0 obj", where the cross-reference entry must point.
        offsets.push_back(out.size());
        append(std::to_string(i + 1));
        append(" 0 obj\n");
        // Unset slots still get an object, so every cross-reference entry has a target.
        if (!object.isSet) {
            append("null\nendobj\n");
            continue;
        }
        if (object.pending.valid()) {
            // Compressed in the background: its length is known now.
            const std::vector<std::uint8_t>& bytes = object.pending.get();
            PdfDict dict = *object.pendingDict;
            dict.set("Length", bytes.size());
            append(serialize(dict));
            append("\nstream\n");
            out.insert(out.end(), bytes.begin(), bytes.end());
            append("\nendstream\nendobj\n");
            continue;
        }
        append(object.text);
        append("\n");
        if (object.stream) {
            append("stream\n");
            out.insert(out.end(), object.stream->begin(), object.stream->end());
            append("\nendstream\n");
        }
        append("endobj\n");
    }

    // Covers header and objects only; the cross-reference table and trailer follow, and the
    // trailer carries this ID.
    const std::string id = hexLower(hash128(out));

    const std::size_t xrefOffset = out.size();
    append("xref\n0 ");
    append(std::to_string(objects_.size() + 1));
    append("\n0000000000 65535 f \n");
    char entry[32];
    for (std::size_t offset : offsets) {
        // 10 digits, space, 5 digits, space, "n", space and newline: exactly 20 bytes.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        append(entry);
    }
    PdfDict trailer;
    // Size counts object 0, so three objects give 4.
    trailer.set("Size", objects_.size() + 1);
    trailer.set("Root", root);
    if (info) trailer.set("Info", *info);
    trailer.set("ID", array({raw("<" + id + ">"), raw("<" + id + ">")}));
    append("trailer\n");
    append(serialize(trailer));
    append("\nstartxref\n");
    append(std::to_string(xrefOffset));
    append("\n%%EOF\n");
    return out;
}

} // namespace pagora::output
