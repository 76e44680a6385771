#pragma once
// The drawing layer ("Escher/EscherStm"): Office Drawing records read into one tree of drawing
// shapes per page, each with its property tables, anchor and the structure seq it belongs to.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "import/pub/LittleEndian.h"
#include "import/pub/PubReport.h"

namespace pagora::import::pub {

// Record types of the drawing layer.
enum EscherType : std::uint16_t {
    kDggContainer = 0xF000,
    kBStoreContainer = 0xF001,
    kDgContainer = 0xF002,
    kSpgrContainer = 0xF003,
    kSpContainer = 0xF004,
    kFdg = 0xF008,
    kFspgr = 0xF009,
    kFsp = 0xF00A,
    kFopt = 0xF00B,
    kChildAnchor = 0xF00F,
    kClientAnchor = 0xF010,
    kClientData = 0xF011,
    kSecondaryFopt = 0xF121,
    kTertiaryFopt = 0xF122,
};

// Shape flags of the FSP record.
enum ShapeFlag : std::uint32_t {
    kShapeGroup = 0x1,
    kShapeChild = 0x2,
    kShapePatriarch = 0x4,
    kShapeDeleted = 0x8,
    kShapeFlipH = 0x40,
    kShapeFlipV = 0x80,
};

// One record: header fields and, for containers, the records of its body.
struct EscherRecord {
    std::uint16_t type = 0;
    std::uint16_t instance = 0;
    std::uint8_t version = 0;
    std::size_t bodyOffset = 0;
    std::size_t bodyLength = 0;
    std::vector<EscherRecord> children;
};

struct EscherReadResult {
    std::vector<EscherRecord> records;
    bool truncated = false;
    bool tooMany = false;
};

// The records of a stream, nested up to 32 levels and at most 200000 in all.
EscherReadResult readEscherRecords(Bytes stream);

struct EscherProperty {
    std::uint32_t value = 0;
    // The complex data of a complex property, a view into the stream.
    std::optional<Bytes> data;
};

using EscherProperties = std::map<std::uint16_t, EscherProperty>;

// Adds the properties of an FOPT-style record to `into`, later ones overriding.
void readPropertyTable(Bytes stream, const EscherRecord& record, EscherProperties& into);

struct EscherRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct DrawingShape {
    std::uint32_t spid = 0;
    int shapeType = 0;
    std::uint32_t flags = 0;
    EscherProperties props;
    EscherProperties tertiary;
    std::optional<EscherRect> anchor;
    bool childAnchor = false;
    std::optional<EscherRect> groupRect;
    std::map<std::uint16_t, std::int32_t> clientData;
    std::optional<std::uint32_t> seq;
    std::vector<DrawingShape> children;

    // The property from the main tables, else from the tertiary table.
    const EscherProperty* property(std::uint16_t id) const;
    std::optional<std::uint32_t> value(std::uint16_t id) const;
    // Bit `bit` of a boolean property group when set explicitly, else none.
    std::optional<bool> flag(std::uint16_t id, int bit) const;
};

struct Drawing {
    std::uint32_t id = 0;
    std::vector<DrawingShape> shapes;
};

// The drawings of the stream, each a list of shape trees. Damage is reported as
// "escher.truncated", the record limit as "escher.tooMany".
std::vector<Drawing> readDrawingLayer(Bytes stream, PubReport& report);

} // namespace pagora::import::pub
