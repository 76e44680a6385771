/*
 * Builds the character and paragraph rows of a format form on top of FieldRows. Each row gets a
 * getter that reads one member through FormatAccess::get, where nothing means mixed, and a setter
 * that passes a one-member record to FormatAccess::set. The lambdas handed to rows.add read
 * current values back into a widget. Line spacing, lists and drop caps are stored as objects, so
 * their setters build the whole object from the chosen part and the values already stored.
 */
#include "ui/TextFormatFields.h"

#include <QFormLayout>

#include "model/PublicationJson.h"
#include "ui/FieldRows.h"
#include "ui/FontPicker.h"
#include "ui/NumberField.h"

namespace pagora::ui {

using model::Json;

// Tag and shown name for each language; the count in the type must equal the one in the header's
// extern declaration.
const std::array<std::pair<const char*, const char*>, 29> kTextLanguages = {{
    {"", "Document default"},
    {"en-US", "English (US)"},
    {"en-GB", "English (UK)"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"es", "Español"},
    {"it", "Italiano"},
    {"pt", "Português"},
    {"nl", "Nederlands"},
    {"sv", "Svenska"},
    {"da", "Dansk"},
    {"nb", "Norsk"},
    {"fi", "Suomi"},
    {"pl", "Polski"},
    {"cs", "Čeština"},
    {"hu", "Magyar"},
    {"ru", "Русский"},
    {"uk", "Українська"},
    {"el", "Ελληνικά"},
    {"tr", "Türkçe"},
    {"ar", "العربية"},
    {"he", "עברית"},
    {"fa", "فارسی"},
    {"hi", "हिन्दी"},
    {"th", "ไทย"},
    {"ja", "日本語"},
    {"zh-Hans", "简体中文"},
    {"zh-Hant", "繁體中文"},
    {"ko", "한국어"},
}};

namespace {

using Options = std::vector<std::pair<QString, Json>>;

// Converts a UTF-8 literal, so a name with non-ASCII characters keeps its letters in the QString.
QString label(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

void addCharacterFields(core::AppContext& ctx, FieldRows& rows, QFormLayout* form,
                        FormatAccess access, QFormLayout* effects) {
    // These are copies of the two functions. Every callback below captures them by value, so they
    // stay valid after this call returns; the helper lambdas that capture by reference are only
    // run during this call.
    const auto get = access.get;
    const auto set = access.set;
    // The family list is fetched through ctx each time the picker asks for it, so ctx, captured by
    // reference, must outlive the picker.
    auto* font = new FontPicker([&ctx] { return pickerFamilies(ctx); }, rows.owner());
    font->setAccessibleName(QStringLiteral("Font"));
    // In a dialog the picker can take focus by tab as well as by click.
    if (rows.inDialog) font->setFocusPolicy(Qt::StrongFocus);
    // Picking loads the family before the fontFamily member is written, then calls the rows'
    // onDone callback if one is set.
    font->onPick = [&ctx, set, done = rows.onDone](const std::string& family) {
        loadFontFamily(ctx, family);
        set(Json{{"fontFamily", family}});
        if (done) done();
    };
    form->addRow(QStringLiteral("Font"), font);
    // Shows the family when get yields a string, and nothing when the value is mixed or is not a
    // string.
    rows.add([font, get] {
        const auto family = get("fontFamily");
        font->setFamily(family && family->is_string() ? std::optional(family->get<std::string>())
                                                      : std::nullopt);
    });
    // Nine options from 100 to 900 in steps of 100; only 400 and 700 carry names. Each option
    // stores the plain integer, so choosing "700 Bold" writes fontWeight 700.
    Options weights;
    for (int w = 100; w <= 900; w += 100)
        weights.emplace_back(w == 400   ? QStringLiteral("400 Regular")
                             : w == 700 ? QStringLiteral("700 Bold")
                                        : QString::number(w),
                             w);
    // Adds a drop-down choice row bound to one member; it captures by reference, but it only runs
    // within this function.
    const auto list = [&](QFormLayout* in, const char* name, const char* key, Options options) {
        const std::string member = key;
        rows.choice(
            in, label(name), std::move(options), [get, member] { return get(member); },
            [set, member](const Json& v) {
                set(Json{{member, v}});
            },
            FieldRows::Look::List);
    };
    list(form, "Weight", "fontWeight", weights);
    list(form, "Style", "fontStyle",
         {{QStringLiteral("Normal"), "normal"}, {label("Italic"), "italic"}});
    // The size box writes fontSize when a value is committed; passKeys follows rows.inDialog, as
    // the font picker's focus policy does.
    auto* size = new FontSizeBox(rows.owner());
    size->onCommit = [set](double value) { set(Json{{"fontSize", value}}); };
    size->onDone = rows.onDone;
    size->passKeys = rows.inDialog;
    form->addRow(QStringLiteral("Size"), size);
    rows.add([size, get] { size->setSize(asNumber(get("fontSize"))); });
    // The Colour setter writes only when a colour is given, so a call with no colour leaves color
    // as it is. Highlight below writes null in that case instead, which removes it.
    rows.color(
        form, QStringLiteral("Colour"), false, [get] { return asColor(get("color")); },
        [set](std::optional<model::Color> color, bool) {
            if (color) set(Json{{"color", model::toJson(*color)}});
        });
    // Numeric row helper: the shown name, member key, minimum, maximum, step, decimals and suffix
    // are passed on to rows.number.
    const auto number = [&](const char* name, const char* key, double min, double max, double step,
                            int decimals, const char* suffix) {
        const std::string member = key;
        rows.number(
            form, label(name), min, max, step, decimals, suffix,
            [get, member] { return asNumber(get(member)); },
            [set, member](double v) {
                set(Json{{member, v}});
            });
    };
    // Tracking runs from -500 to 2000 in steps of 10, as whole numbers. Scale runs from 10 to 1000
    // percent. Baseline shift runs from -1296 to 1296 points in half-point steps, with two
    // decimals.
    number("Tracking", "tracking", -500, 2000, 10, 0, "");
    number("Scale", "horizontalScale", 10, 1000, 5, 0, " %");
    number("Baseline shift", "baselineShift", -1296, 1296, 0.5, 2, " pt");
    rows.color(
        form, QStringLiteral("Highlight"), true, [get] { return asColor(get("highlight")); },
        [set](std::optional<model::Color> color, bool) {
            set(Json{{"highlight", color ? model::toJson(*color) : Json(nullptr)}});
        });
    // Without a second layout, the effect rows follow the others in the same form.
    if (!effects) effects = form;
    list(effects, "Caps", "caps",
         {{QStringLiteral("Normal"), "normal"},
          {QStringLiteral("ALL CAPS"), "allCaps"},
          {QStringLiteral("Small Caps"), "smallCaps"}});
    list(effects, "Position", "position",
         {{QStringLiteral("Normal"), "normal"},
          {QStringLiteral("Superscript"), "superscript"},
          {QStringLiteral("Subscript"), "subscript"}});
    Options languages;
    // Each language becomes an option that shows its own name and stores its tag as the lang
    // value.
    for (const auto& [tag, name] : kTextLanguages)
        languages.emplace_back(QString::fromUtf8(name), tag);
    list(effects, "Language", "lang", languages);
    // Four check boxes, each writing true or false to its own member.
    for (const auto& [key, name] :
         {std::pair{"underline", "Underline"}, std::pair{"strikethrough", "Strikethrough"},
          std::pair{"kerning", "Kerning"}, std::pair{"ligatures", "Ligatures"}}) {
        const std::string member = key;
        rows.check(
            effects, label(name), [get, member] { return asBool(get(member)); },
            [set, member](bool on) {
                set(Json{{member, on}});
            });
    }
}

// Alignment and direction use buttons; the other rows are lists, number fields and check boxes.
// The line-spacing value rows and the list detail rows show or hide through the lambdas given to
// rows.add.
void addParagraphFields(FieldRows& rows, QFormLayout* form, FormatAccess access,
                        QFormLayout* more) {
    const auto get = access.get;
    const auto set = access.set;
    // Works like the list helper of addCharacterFields, with the look chosen by the caller.
    const auto choice = [&](QFormLayout* in, const char* name, const char* key, Options options,
                            FieldRows::Look look) {
        const std::string member = key;
        return rows.choice(
            in, label(name), std::move(options), [get, member] { return get(member); },
            [set, member](const Json& v) {
                set(Json{{member, v}});
            },
            look);
    };
    rows.choice(
        form, QStringLiteral("Alignment"),
        {{QStringLiteral("Left"), "left"},
         {QStringLiteral("Center"), "center"},
         {QStringLiteral("Right"), "right"},
         {QStringLiteral("Justify"), "justify"},
         {QStringLiteral("Justify all lines"), "justifyAll"}},
        [get]() -> std::optional<Json> {
            auto value = get("align");
            // A stored start shows as Left and end as Right.
            if (value == Json("start")) return Json("left");
            if (value == Json("end")) return Json("right");
            // Any other value passes through unchanged, as does nothing while mixed. Choosing Left
            // or Right writes left or right, so a stored start or end is replaced on the first
            // change.
            return value;
        },
        [set](const Json& v) {
            set(Json{{"align", v}});
        },
        FieldRows::Look::Buttons);
    choice(form, "Direction", "direction",
           {{QStringLiteral("Auto"), "auto"},
            {QStringLiteral("LTR"), "ltr"},
            {QStringLiteral("RTL"), "rtl"}},
           FieldRows::Look::Buttons);
    // Indents are measure rows from -10000 to 10000, so negative values can be entered, for
    // example for a first line that hangs out.
    for (const auto& [key, name] :
         {std::pair{"indentStart", "Before text"}, std::pair{"indentEnd", "After text"},
          std::pair{"firstLineIndent", "First line"}}) {
        const std::string member = key;
        rows.measure(
            form, label(name), -10000, 10000, [get, member] { return asNumber(get(member)); },
            [set, member](double v) {
                set(Json{{member, v}});
            });
    }
    // Space before and after never go below 0; they are in points with two decimals.
    for (const auto& [key, name] :
         {std::pair{"spaceBefore", "Space before"}, std::pair{"spaceAfter", "Space after"}}) {
        const std::string member = key;
        rows.number(
            form, label(name), 0, 10000, 1, 2, " pt",
            [get, member] { return asNumber(get(member)); },
            [set, member](double v) {
                set(Json{{member, v}});
            });
    }
    // Reads lineSpacing, an object with mode and value. The mode list and both value fields share
    // this reader.
    const auto spacing = [get]() -> std::optional<Json> { return get("lineSpacing"); };
    rows.choice(
        form, QStringLiteral("Line spacing"),
        {{QStringLiteral("Multiple"), "multiple"},
         {QStringLiteral("Exactly"), "exact"},
         {QStringLiteral("At least"), "atLeast"}},
        [spacing]() -> std::optional<Json> {
            // A missing or non-object value leaves the list empty; an object without a mode counts
            // as multiple.
            const auto value = spacing();
            if (!value || !value->is_object()) return std::nullopt;
            return value->value("mode", Json("multiple"));
        },
        [set, spacing](const Json& mode) {
            // Multiple starts at 1.2; the others keep a point value of at least 6, else 12.
            const auto current = spacing();
            // Traced cases: from exact 14 to at least gives 14; from exact 4 to exact gives 6;
            // from multiple 1.2 to exact gives 12, because a factor is never reused as points.
            double value = 1.2;
            if (mode != Json("multiple")) {
                const double old =
                    current && current->is_object() && current->value("mode", "") != "multiple"
                        ? current->value("value", 12.0)
                        : 12.0;
                value = std::max(old, 6.0);
            }
            set(Json{{"lineSpacing", {{"mode", mode}, {"value", value}}}});
        },
        FieldRows::Look::List);
    // The value of multiple spacing (a factor from 0.5 in steps of 0.05) and of the point modes
    // (from 1 point in steps of 1) are two fields, the one of the current mode shown.
    const auto mode = [spacing]() -> std::optional<std::string> {
        const auto value = spacing();
        if (!value || !value->is_object()) return std::nullopt;
        return value->value("mode", "multiple");
    };
    // Two rows share the same label: true builds the factor field and false the point field.
    for (const bool multiple : {true, false}) {
        // The setter rewrites the whole lineSpacing object. The factor field always writes
        // multiple; the point field writes the current mode, or exact when none can be read.
        NumberField* value = rows.number(
            form, QStringLiteral("Line spacing value"), multiple ? 0.5 : 1, 1000,
            multiple ? 0.05 : 1, 2, multiple ? "×" : " pt",
            [spacing, mode, multiple]() -> std::optional<double> {
                const auto current = spacing();
                // A field shows a value only while the stored mode is its own; an object without a
                // value shows 1.15.
                if (!current || (mode() == "multiple") != multiple) return std::nullopt;
                return current->value("value", 1.15);
            },
            [set, mode, multiple](double v) {
                set(Json{{"lineSpacing",
                          {{"mode", multiple ? std::string("multiple") : mode().value_or("exact")},
                           {"value", v}}}});
            });
        rows.add([form, value, mode, multiple] {
            // While the mode is mixed the factor field shows, empty.
            form->setRowVisible(value, (mode().value_or("multiple") == "multiple") == multiple);
        });
    }
    // Reads the list member: null means no list, otherwise it is an object with a type and its
    // settings.
    const auto list = [get]() -> std::optional<Json> { return get("list"); };
    if (!more) more = form;
    rows.choice(
        more, QStringLiteral("List"),
        {{QStringLiteral("None"), nullptr},
         {QStringLiteral("Bullets"), "bullet"},
         {QStringLiteral("Numbering"), "number"}},
        [list]() -> std::optional<Json> {
            const auto value = list();
            if (!value) return std::nullopt;
            // Null selects None, an object without a type counts as bullets, and nothing (mixed)
            // leaves the choice empty.
            if (value->is_null()) return Json(nullptr);
            return value->value("type", Json("bullet"));
        },
        [set](const Json& type) {
            // Each kind starts from a full default object. For example, Numbering writes decimal
            // numbers from 1 with a "." suffix and an indent of 18.
            if (type.is_null())
                set(Json{{"list", nullptr}});
            else if (type == "bullet")
                set(Json{{"list", {{"type", "bullet"}, {"char", "•"}, {"indent", 14}}}});
            else
                set(Json{{"list",
                          {{"type", "number"},
                           {"format", "decimal"},
                           {"prefix", ""},
                           {"suffix", "."},
                           {"start", 1},
                           {"indent", 18}}}});
        },
        FieldRows::Look::List);
    // The bullet and the number format change one member of the list and show only for their
    // kind of list.
    const auto listMember = [&](const char* name, const char* type, const char* key,
                                Options options) {
        const std::string kind = type, member = key;
        // A choice row that changes one member of the list object.
        QWidget* row = rows.choice(
            more, label(name), std::move(options),
            [list, member]() -> std::optional<Json> {
                const auto value = list();
                // Nothing is shown when the list is mixed, absent, null or lacks this member.
                if (!value || !value->is_object() || !value->contains(member)) return std::nullopt;
                return (*value)[member];
            },
            [set, list, member](const Json& v) {
                const auto value = list();
                if (!value || !value->is_object()) return;
                // The whole list object goes back with one member replaced, so prefix, start,
                // indent and the other members keep their values. When there is no list object,
                // the change is dropped.
                Json changed = *value;
                changed[member] = v;
                set(Json{{"list", changed}});
            },
            FieldRows::Look::List);
        rows.add([more, row, list, kind] {
            const auto value = list();
            // The row shows only for an object whose type equals this row's kind. A missing type
            // counts as bullet, as in the List row.
            more->setRowVisible(row, value && value->is_object() &&
                                         value->value("type", "bullet") == kind);
        });
    };
    // Seven bullet characters, each shown and stored as itself.
    Options bullets;
    for (const char* bullet : {"•", "◦", "▪", "–", "✓", "➤", "★"})
        bullets.emplace_back(QString::fromUtf8(bullet), bullet);
    listMember("Bullet", "bullet", "char", bullets);
    listMember("Format", "number", "format",
               {{QStringLiteral("1, 2, 3"), "decimal"},
                {QStringLiteral("a, b, c"), "lower-alpha"},
                {QStringLiteral("A, B, C"), "upper-alpha"},
                {QStringLiteral("i, ii, iii"), "lower-roman"},
                {QStringLiteral("I, II, III"), "upper-roman"}});
    // None stores null, and 2 to 5 lines store the integer.
    Options dropCaps{{QStringLiteral("None"), nullptr}};
    for (int lines = 2; lines <= 5; ++lines)
        dropCaps.emplace_back(QStringLiteral("%1 lines").arg(lines), lines);
    rows.choice(
        more, QStringLiteral("Drop cap"), dropCaps,
        [get]() -> std::optional<Json> {
            const auto value = get("dropCap");
            // Mixed (nothing) and null pass through as they are; an object shows its lines, or
            // None when it has none.
            if (!value || value->is_null()) return value;
            return value->value("lines", Json(nullptr));
        },
        [get, set](const Json& lines) {
            // A new line count keeps the character count, or starts with one character.
            if (lines.is_null()) {
                set(Json{{"dropCap", nullptr}});
                return;
            }
            const auto value = get("dropCap");
            // For example, {lines:2, chars:3} set to 4 lines becomes {lines:4, chars:3}; from null
            // it becomes {lines:4, chars:1}.
            const int chars = value && value->is_object() ? value->value("chars", 1) : 1;
            set(Json{{"dropCap", {{"lines", lines}, {"chars", chars}}}});
        },
        FieldRows::Look::List);
    // The composer is stored as greedy or optimal.
    choice(more, "Composer", "composer",
           {{QStringLiteral("Single-line"), "greedy"},
            {QStringLiteral("Paragraph (optimal)"), "optimal"}},
           FieldRows::Look::List);
    for (const auto& [key, name] :
         {std::pair{"widows", "Widows"}, std::pair{"orphans", "Orphans"}}) {
        const std::string member = key;
        // Widows and orphans range from 1 to 10 with no decimals and are stored through int(v), so
        // the record holds 3, not 3.0.
        rows.number(
            more, label(name), 1, 10, 1, 0, "", [get, member] { return asNumber(get(member)); },
            [set, member](double v) {
                set(Json{{member, int(v)}});
            });
    }
    // Four check boxes go in the second layout, each writing its own boolean member.
    for (const auto& [key, name] :
         {std::pair{"hyphenate", "Hyphenate"}, std::pair{"keepWithNext", "Keep with next"},
          std::pair{"keepLinesTogether", "Keep lines together"},
          std::pair{"alignToBaselineGrid", "Align to baseline grid"}}) {
        const std::string member = key;
        rows.check(
            more, label(name), [get, member] { return asBool(get(member)); },
            [set, member](bool on) {
                set(Json{{member, on}});
            });
    }
}

} // namespace pagora::ui
