/*
 * Maps each enumeration to the words stored in files through an EnumNames specialisation holding a
 * std::array of names. toName indexes that array with the enumerator's numeric value, and fromName
 * searches it linearly. The mapping relies on each enumeration's values running from zero in
 * declaration order, matching the list given to the macro. Reordering, inserting or removing a
 * name on either side changes what existing files read as and what new files contain.
 */
#pragma once
// The words under which the publication's enumerations are written in files.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/Attributes.h"
#include "model/Color.h"
#include "model/Item.h"
#include "model/Publication.h"
#include "model/ShapeGeometry.h"
#include "model/Story.h"

namespace pagora::model {

// Specialised for each enumeration with its names in declaration order.
template <class E> struct EnumNames;

// The string_view literals let std::array deduce both its element type and its length from the
// arguments. Plain quoted strings would deduce const char* elements instead.
#define PAGORA_ENUM_NAMES(Type, ...)                                                               \
    template <> struct EnumNames<Type> { static constexpr std::array names{__VA_ARGS__}; }

using namespace std::string_view_literals;
// Each list must name every enumerator, in the enumeration's own order.
PAGORA_ENUM_NAMES(ColorSpace, "rgb"sv, "cmyk"sv, "swatch"sv);
PAGORA_ENUM_NAMES(FillType, "none"sv, "solid"sv, "linear"sv, "radial"sv);
PAGORA_ENUM_NAMES(LineJoin, "miter"sv, "round"sv, "bevel"sv);
PAGORA_ENUM_NAMES(LineCap, "butt"sv, "round"sv, "square"sv);
PAGORA_ENUM_NAMES(ShapeKind, "rect"sv, "ellipse"sv, "line"sv, "polygon"sv, "star"sv, "path"sv);
PAGORA_ENUM_NAMES(FillRule, "nonzero"sv, "evenodd"sv);
PAGORA_ENUM_NAMES(WrapMode, "none"sv, "box"sv, "contour"sv, "jump"sv);
PAGORA_ENUM_NAMES(VerticalAlign, "top"sv, "middle"sv, "bottom"sv);
PAGORA_ENUM_NAMES(AutoFit, "none"sv, "shrink"sv, "grow"sv);
PAGORA_ENUM_NAMES(ImageFit, "fill"sv, "fit"sv, "stretch"sv, "center"sv, "none"sv);
PAGORA_ENUM_NAMES(Arrowhead, "none"sv, "arrow"sv, "triangle"sv, "circle"sv, "square"sv, "bar"sv);
PAGORA_ENUM_NAMES(FieldKind, "pageNumber"sv, "pageCount"sv, "date"sv, "title"sv);
PAGORA_ENUM_NAMES(Binding, "none"sv, "saddle"sv, "side"sv);
PAGORA_ENUM_NAMES(BindingEdge, "left"sv, "right"sv);
PAGORA_ENUM_NAMES(GuideAxis, "x"sv, "y"sv);
PAGORA_ENUM_NAMES(NumberFormat, "decimal"sv, "lower-roman"sv, "upper-roman"sv, "lower-alpha"sv,
                  "upper-alpha"sv);
PAGORA_ENUM_NAMES(AssetKind, "image"sv, "font"sv);
PAGORA_ENUM_NAMES(ParagraphAlign, "start"sv, "end"sv, "left"sv, "center"sv, "right"sv, "justify"sv,
                  "justifyAll"sv);
PAGORA_ENUM_NAMES(TextDirection, "auto"sv, "ltr"sv, "rtl"sv);
PAGORA_ENUM_NAMES(LineSpacingMode, "multiple"sv, "exact"sv, "atLeast"sv);
PAGORA_ENUM_NAMES(TabAlign, "start"sv, "center"sv, "end"sv, "decimal"sv);
PAGORA_ENUM_NAMES(ListType, "bullet"sv, "number"sv);
PAGORA_ENUM_NAMES(Composer, "optimal"sv, "greedy"sv);
PAGORA_ENUM_NAMES(FontStyle, "normal"sv, "italic"sv);
PAGORA_ENUM_NAMES(ScriptPosition, "normal"sv, "superscript"sv, "subscript"sv);
PAGORA_ENUM_NAMES(Caps, "normal"sv, "allCaps"sv, "smallCaps"sv);

// The value indexes the array unchecked, so it must be a declared enumerator.
template <class E> constexpr std::string_view toName(E value) {
    return EnumNames<E>::names[static_cast<size_t>(value)];
}

// The enumerator written as `name`, or nothing for a word that names none.
template <class E> constexpr std::optional<E> fromName(std::string_view name) {
    // The match is exact and case-sensitive. Tables are separate per type, so
    // fromName<LineCap>("round") gives the value 1, and fromName<ImageFit>("none") gives 4.
    const auto& names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace pagora::model
