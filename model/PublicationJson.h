#pragma once
// The JSON form of the publication and of each of its records ("document.json" and clipboard
// payloads). Writers emit members in a fixed order followed by any members read from a file that
// this version does not know. Readers accept any order and never fail on a wrong type, a missing
// member or a non-finite number: such a member takes the record's default.

#include <stdexcept>
#include <string>
#include <string_view>

#include "model/Json.h"
#include "model/Publication.h"

namespace pagora::model {

// Raised when a JSON value cannot be a publication at all; carries the message shown to people:
// "Not a Pagora DTP document.", "Document has no pages." or "Document has no page setup.".
class PublicationReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Group nesting deeper than this is flattened by the reader: the children of a group at this
// depth take the group's place.
inline constexpr int kMaxGroupDepth = 64;

Json toJson(const Color& color);
Json toJson(const Fill& fill);
Json toJson(const Stroke& stroke);
Json toJson(const ShapeGeometry& geometry);
Json toJson(const Path& path);
Json toJson(const Item& item);
Json toJson(const Run& run);
Json toJson(const Paragraph& paragraph);
Json toJson(const Story& story);
Json toJson(const ParagraphStyle& style);
Json toJson(const CharacterStyle& style);
Json toJson(const Swatch& swatch);
Json toJson(const Asset& asset);
Json toJson(const PageSetup& setup);
Json toJson(const Publication& publication);

// Readers of single records; `value` may be anything.
Color colorFromJson(const Json& value);
Fill fillFromJson(const Json& value);
Stroke strokeFromJson(const Json& value);
ShapeGeometry shapeGeometryFromJson(const Json& value);
Path pathFromJson(const Json& value);
ItemPtr itemFromJson(const Json& value);
Run runFromJson(const Json& value);
Paragraph paragraphFromJson(const Json& value);
Story storyFromJson(const Json& value);
ParagraphStyle paragraphStyleFromJson(const Json& value);
CharacterStyle characterStyleFromJson(const Json& value);
Swatch swatchFromJson(const Json& value);
Asset assetFromJson(const Json& value);
PageSetup pageSetupFromJson(const Json& value);
Publication publicationFromJson(const Json& value);

// Compact JSON text of the publication.
std::string writePublicationJson(const Publication& publication);
// Parses with the bounded JSON reader (throws JsonParseError) and reads the publication.
Publication readPublicationJson(std::string_view text);

} // namespace pagora::model
