#pragma once
// The publication: one immutable tree of plain records, written field for field as the
// "document.json" of the publication file. Nodes are shared between versions of the publication;
// an edit copies only the path to what it changes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Color.h"
#include "model/IdMap.h"
#include "model/Item.h"
#include "model/Json.h"
#include "model/Story.h"
#include "model/Style.h"

namespace pagora::model {

inline constexpr const char* kPublicationFormat = "pagora-dtp";
inline constexpr int kPublicationVersion = 2;

struct PublicationMeta {
    std::string title;
    std::string author;
    std::string lang;     // BCP 47; the default language of all text
    std::string created;  // ISO 8601 UTC with milliseconds
    std::string modified; // refreshed after every applied change
    Json extra = Json::object();
    bool operator==(const PublicationMeta&) const = default;
};

struct Margins {
    double top = 36, bottom = 36, inside = 36, outside = 36;
    Json extra = Json::object();
    bool operator==(const Margins&) const = default;
};

struct BaselineGrid {
    bool enabled = false;
    double start = 36;
    double increment = 14;
    Json extra = Json::object();
    bool operator==(const BaselineGrid&) const = default;
};

enum class Binding { None, Saddle, Side };
enum class BindingEdge { Left, Right };

struct BookletSetup {
    std::string sheetPaperId;
    double sheetWidth = 0; // landscape: width ≥ height
    double sheetHeight = 0;
    double creep = 0; // total shift of the innermost pages for paper thickness
    Json extra = Json::object();
    bool operator==(const BookletSetup&) const = default;
};

struct PageSetup {
    std::string paperId = "custom";
    double width = 612;
    double height = 792;
    Margins margins;
    Columns columns{1, 18, Json::object()};
    double bleed = 9;
    bool facingPages = false;
    BaselineGrid baselineGrid;
    Binding binding = Binding::None;
    BindingEdge bindingEdge = BindingEdge::Left;
    std::optional<BookletSetup> booklet;
    Json extra = Json::object();
    bool operator==(const PageSetup&) const = default;
};

enum class GuideAxis { X, Y };

struct Guide {
    GuideAxis axis = GuideAxis::X; // x: vertical guide at x = position
    double position = 0;
    Json extra = Json::object();
    bool operator==(const Guide&) const = default;
};

struct Page {
    std::string id;
    std::optional<std::string> masterId;
    ItemList items; // back to front
    std::vector<Guide> guides;
    bool suppressFolio = false;
    Json extra = Json::object();
};

struct MasterLeftSide {
    ItemList items;
    std::vector<Guide> guides;
    Json extra = Json::object();
};

struct MasterPage {
    std::string id;
    std::string name;
    ItemList items;
    std::vector<Guide> guides;
    // With a left side, `items`/`guides` serve right-hand pages and `left` left-hand pages.
    std::optional<MasterLeftSide> left;
    Json extra = Json::object();
};

enum class NumberFormat { Decimal, LowerRoman, UpperRoman, LowerAlpha, UpperAlpha };

struct Section {
    std::string id;
    std::string name;
    std::string startPageId;
    int numberStart = 1;
    NumberFormat format = NumberFormat::Decimal;
    std::string prefix;
    Json extra = Json::object();
    bool operator==(const Section&) const = default;
};

enum class AssetKind { Image, Font };

// Describes binary data kept beside the publication in the asset store.
struct Asset {
    std::string id;
    AssetKind kind = AssetKind::Image;
    std::string mime;
    std::string name;
    std::optional<double> pixelWidth; // images only
    std::optional<double> pixelHeight;
    double byteLength = 0;
    Json extra = Json::object();
    bool operator==(const Asset&) const = default;
};

using PagePtr = std::shared_ptr<const Page>;
using MasterPagePtr = std::shared_ptr<const MasterPage>;
using AssetPtr = std::shared_ptr<const Asset>;

struct Publication {
    std::string format = kPublicationFormat;
    int version = kPublicationVersion;
    std::string id;
    PublicationMeta meta;
    PageSetup setup;
    std::string units = "mm"; // pt, mm, cm, in, pc or px
    std::vector<MasterPagePtr> masters;
    std::vector<PagePtr> pages; // never empty
    std::vector<Section> sections;
    IdMap<StoryPtr> stories;
    IdMap<ParagraphStylePtr> paragraphStyles;
    IdMap<CharacterStylePtr> characterStyles;
    std::string defaultParagraphStyleId = "ps_normal";
    std::vector<Swatch> swatches;
    IdMap<AssetPtr> assets;
    Json extra = Json::object();
};

using PublicationPtr = std::shared_ptr<const Publication>;

} // namespace pagora::model
