/*
 * Parses the Escher record stream of a Publisher file into drawings and their shapes. RecordReader
 * turns 8-byte record headers into a tree, bounded by a total record count and a nesting depth.
 * readDrawingLayer then takes each drawing container and turns its shape and group containers into
 * DrawingShape values through readShape and readGroup. Truncation and the record limit are each
 * reported once. Complex property data is kept as views into the stream.
 */
#include "import/pub/DrawingLayer.h"

#include <algorithm>

namespace pagora::import::pub {

namespace {

constexpr std::size_t kMaxRecords = 200000;
constexpr int kMaxDepth = 32;
constexpr std::uint32_t kMaxProperties = 1024;
constexpr std::uint16_t kClientSeq = 0x6801;

bool validType(std::uint16_t type) {
    return type >= 0xF000 && type <= 0xF1FF;
}

// Array properties whose declared length may leave out their 6-byte array header.
bool isArrayProperty(std::uint16_t id) {
    // For these ids the complex data begins with a 16-bit element count, two more bytes and a
    // 16-bit element size, as readPropertyTable reads them.
    switch (id) {
    case 325:
    case 326:
    case 337:
    case 338:
    case 341:
    case 342:
    case 343:
    case 407:
    case 463:
    case 899:
    case 933:
        return true;
    default:
        return false;
    }
}

// One reader is used for the whole tree, so count_, truncated_ and tooMany_ collect over every
// recursive call, and the record limit bounds the total across all levels.
class RecordReader {
public:
    explicit RecordReader(Bytes stream) : stream_(stream) {}

    // 1. Read headers while 8 bytes remain and the record limit holds.
    // 2. A bad type or a body past the end: at the top level, skip 4 stray bytes when a valid
    //    record type follows 6 bytes further on, and accept up to 4 trailing bytes; anything
    //    else truncates this level.
    // 3. Containers are read recursively up to the depth limit.
    std::vector<EscherRecord> read(std::size_t start, std::size_t end, int depth) {
        std::vector<EscherRecord> out;
        std::size_t pos = start;
        const bool top = depth == 0;
        while (end - pos >= 8) {
            if (count_ >= kMaxRecords) {
                tooMany_ = true;
                break;
            }
            const std::uint16_t word = readU16(stream_, pos);
            const std::uint16_t type = readU16(stream_, pos + 2);
            const std::uint32_t length = readU32(stream_, pos + 4);
            // The length check is written as a subtraction, so a huge length cannot overflow pos +
            // 8 + length.
            if (!validType(type) || length > end - pos - 8) {
                // The resync looks 6 bytes ahead because, after skipping 4 stray bytes, the next
                // header's type field sits at pos + 4 + 2.
                if (top && end - pos >= 12 && validType(readU16(stream_, pos + 6))) {
                    pos += 4;
                    continue;
                }
                // Inside a container, a bad header ends only that container's children. The parent
                // still keeps the container record and moves on past its declared length.
                truncated_ = true;
                return out;
            }
            ++count_;
            EscherRecord record;
            record.type = type;
            // The low 4 bits of the first word are the version and the upper 12 the instance. For
            // example, 0x000F gives version 15 and instance 0, which is a container.
            record.version = static_cast<std::uint8_t>(word & 0xF);
            record.instance = static_cast<std::uint16_t>(word >> 4);
            record.bodyOffset = pos + 8;
            record.bodyLength = length;
            if (record.version == 15 && depth < kMaxDepth)
                record.children = read(record.bodyOffset, record.bodyOffset + length, depth + 1);
            out.push_back(std::move(record));
            pos += 8 + length;
        }
        if (top && end - pos > 4 && !tooMany_) truncated_ = true;
        return out;
    }

    bool truncated() const { return truncated_; }
    bool tooMany() const { return tooMany_; }

private:
    Bytes stream_;
    std::size_t count_ = 0;
    bool truncated_ = false;
    bool tooMany_ = false;
};

// The 6-byte (id, value) entries of Publisher's client records, or empty when the body is not
// such a list.
std::vector<std::pair<std::uint16_t, std::int32_t>> clientEntries(Bytes body) {
    // A 4-byte prefix counts as a header only when the rest splits into 6-byte entries and the
    // prefix is not above the body size. A 16-byte body with prefix 12 gives two entries from byte
    // 4; an 18-byte body gives three from byte 0.
    std::size_t start = 0;
    if (body.size() >= 4 && (body.size() - 4) % 6 == 0 && readU32(body, 0) <= body.size())
        start = 4;
    std::vector<std::pair<std::uint16_t, std::int32_t>> entries;
    if ((body.size() - start) % 6 != 0) return entries;
    for (std::size_t pos = start; pos + 6 <= body.size() && entries.size() < 64; pos += 6)
        entries.emplace_back(readU16(body, pos), static_cast<std::int32_t>(readU32(body, pos + 2)));
    return entries;
}

Bytes bodyOf(Bytes stream, const EscherRecord& record) {
    return stream.subspan(record.bodyOffset, record.bodyLength);
}

EscherRect fourInts(Bytes body) {
    return {
        static_cast<std::int32_t>(readU32(body, 0)), static_cast<std::int32_t>(readU32(body, 4)),
        static_cast<std::int32_t>(readU32(body, 8)), static_cast<std::int32_t>(readU32(body, 12))};
}

// Later records of the same kind overwrite earlier ones, so a child anchor that follows a client
// anchor wins and sets childAnchor.
DrawingShape readShape(Bytes stream, const EscherRecord& container) {
    DrawingShape shape;
    for (const EscherRecord& record : container.children) {
        const Bytes body = bodyOf(stream, record);
        switch (record.type) {
        case kFsp:
            if (body.size() >= 8) {
                shape.shapeType = record.instance;
                shape.spid = readU32(body, 0);
                shape.flags = readU32(body, 4);
            }
            break;
        case kFspgr:
            if (body.size() >= 16) shape.groupRect = fourInts(body);
            break;
        case kFopt:
        case kSecondaryFopt:
            // Primary and secondary tables fill the same map, so an id present in both keeps the
            // value read last.
            readPropertyTable(stream, record, shape.props);
            break;
        case kTertiaryFopt:
            readPropertyTable(stream, record, shape.tertiary);
            break;
        case kClientAnchor: {
            std::optional<std::int32_t> sides[4];
            for (const auto& [id, value] : clientEntries(body)) {
                // Ids 0x2001 to 0x2004 give the four sides in EscherRect order. Missing sides
                // become 0, but only when at least one side is present.
                if (id >= 0x2001 && id <= 0x2004) sides[id - 0x2001] = value;
            }
            if (sides[0] || sides[1] || sides[2] || sides[3]) {
                shape.anchor = EscherRect{sides[0].value_or(0), sides[1].value_or(0),
                                          sides[2].value_or(0), sides[3].value_or(0)};
                shape.childAnchor = false;
            } else if (body.size() >= 16) {
                shape.anchor = fourInts(body);
                shape.childAnchor = false;
            }
            break;
        }
        case kChildAnchor:
            if (body.size() >= 16) {
                shape.anchor = fourInts(body);
                shape.childAnchor = true;
            }
            break;
        case kClientData:
            for (const auto& [id, value] : clientEntries(body)) {
                shape.clientData[id] = value;
                // Entry 0x6801 also becomes the shape's seq, with the signed value's bits kept as
                // unsigned.
                if (id == kClientSeq) shape.seq = static_cast<std::uint32_t>(value);
            }
            break;
        default:
            break;
        }
    }
    return shape;
}

// The shapes of a group container. Its first shape container describes the group itself.
std::vector<DrawingShape> readGroup(Bytes stream, const EscherRecord& group, int depth) {
    std::vector<DrawingShape> shapes;
    bool first = true;
    for (const EscherRecord& record : group.children) {
        if (record.type == kSpContainer) {
            DrawingShape shape = readShape(stream, record);
            const bool isFirst = first;
            first = false;
            if (isFirst && (shape.flags & (kShapeGroup | kShapePatriarch))) continue;
            if (shape.flags & kShapeDeleted) continue;
            shapes.push_back(std::move(shape));
        } else if (record.type == kSpgrContainer) {
            first = false;
            if (depth >= kMaxDepth) continue;
            // A nested group's first shape container becomes the shape that carries its children;
            // a group without one is skipped.
            const auto head =
                std::find_if(record.children.begin(), record.children.end(),
                             [](const EscherRecord& r) { return r.type == kSpContainer; });
            if (head == record.children.end()) continue;
            DrawingShape shape = readShape(stream, *head);
            if (shape.flags & kShapeDeleted) continue;
            // The recursive call reads the same container again, where that head shape is dropped
            // as the group's own if it carries the group or patriarch flag.
            shape.children = readGroup(stream, record, depth + 1);
            shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

} // namespace

const EscherProperty* DrawingShape::property(std::uint16_t id) const {
    if (const auto it = props.find(id); it != props.end()) return &it->second;
    if (const auto it = tertiary.find(id); it != tertiary.end()) return &it->second;
    return nullptr;
}

std::optional<std::uint32_t> DrawingShape::value(std::uint16_t id) const {
    const EscherProperty* p = property(id);
    if (!p) return std::nullopt;
    return p->value;
}

std::optional<bool> DrawingShape::flag(std::uint16_t id, int bit) const {
    const auto v = value(id);
    // A value counts only when the bit 16 places above the requested one is set. For example, v =
    // 0x00020002 with bit 1 has bit 17 set and gives true; v = 0x00000002 gives none.
    if (!v || !((*v >> (bit + 16)) & 1)) return std::nullopt;
    return ((*v >> bit) & 1) != 0;
}

EscherReadResult readEscherRecords(Bytes stream) {
    RecordReader reader(stream);
    EscherReadResult result;
    result.records = reader.read(0, stream.size(), 0);
    result.truncated = reader.truncated();
    result.tooMany = reader.tooMany();
    return result;
}

void readPropertyTable(Bytes stream, const EscherRecord& record, EscherProperties& into) {
    // 1. The instance counts the 6-byte entries, capped by the limit and the body.
    // 2. Complex data follows the table in table order; array properties correct a length
    //    that leaves out or includes their header; the data stops at the end of the record.
    const Bytes body = bodyOf(stream, record);
    // The entry count is the smallest of the instance, 1024 and the number of whole 6-byte entries
    // in the body, so the fixed table never reads past the body.
    const std::uint32_t n = std::min<std::uint32_t>(
        {record.instance, kMaxProperties, static_cast<std::uint32_t>(body.size() / 6)});
    std::size_t data = std::size_t{n} * 6;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint16_t word = readU16(body, i * 6);
        // The low 14 bits of the first word are the id. Bit 15 marks complex data, whose value is
        // then its byte length.
        const std::uint16_t id = word & 0x3FFF;
        EscherProperty property{readU32(body, i * 6 + 2), std::nullopt};
        if (word & 0x8000) {
            std::size_t length = property.value;
            if (isArrayProperty(id) && fitsIn(body.size(), data, 6)) {
                const std::size_t count = readU16(body, data);
                std::size_t size = readU16(body, data + 4);
                if (size == 0xFFF0) size = 4;
                const std::size_t full = 6 + count * size;
                // The header-inclusive length is used only when it fits and equals the declared
                // length with or without the 6 header bytes. For example, count 3 and size 8 give
                // 30, which is accepted for a declared 30 or 24.
                if (full <= body.size() - data && (full == length || full == length + 6))
                    length = full;
            }
            // Data never passes the body's end, so once earlier data reaches that end, later
            // complex properties get empty views.
            const std::size_t available = data <= body.size() ? body.size() - data : 0;
            length = std::min(length, available);
            property.data = body.subspan(std::min(data, body.size()), length);
            // Only the clipped length advances data, so each complex property's view starts where
            // the previous one ended.
            data += length;
        }
        into[id] = property;
    }
}

std::vector<Drawing> readDrawingLayer(Bytes stream, PubReport& report) {
    const EscherReadResult read = readEscherRecords(stream);
    std::vector<Drawing> drawings;
    // A drawing without an Fdg record keeps its 1-based position among drawing containers as its
    // id; an Fdg record's instance replaces it.
    std::uint32_t position = 0;
    for (const EscherRecord& top : read.records) {
        if (top.type != kDgContainer) continue;
        ++position;
        Drawing drawing;
        drawing.id = position;
        for (const EscherRecord& record : top.children) {
            if (record.type == kFdg) {
                drawing.id = record.instance;
            } else if (record.type == kSpgrContainer) {
                // Top-level group containers start at depth 1, and readGroup drops their own head
                // shape when it carries the group or patriarch flag.
                std::vector<DrawingShape> shapes = readGroup(stream, record, 1);
                for (DrawingShape& shape : shapes)
                    drawing.shapes.push_back(std::move(shape));
            } else if (record.type == kSpContainer) {
                DrawingShape shape = readShape(stream, record);
                if (shape.flags & (kShapePatriarch | kShapeDeleted)) continue;
                drawing.shapes.push_back(std::move(shape));
            }
        }
        drawings.push_back(std::move(drawing));
    }
    if (read.truncated)
        report.add(ReportSeverity::Approx, "escher.truncated",
                   "Some drawing records were damaged or truncated and were skipped.");
    if (read.tooMany)
        report.add(ReportSeverity::Dropped, "escher.tooMany",
                   "The drawing layer has too many records; the rest were skipped.");
    return drawings;
}

} // namespace pagora::import::pub
