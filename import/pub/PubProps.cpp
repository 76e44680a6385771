/*
 * Merges one character or paragraph property set into another, field by field. A field that is set
 * in the source overwrites the target, and a field that is unset leaves the target's value alone.
 * Merging several sets in a row therefore keeps, for each field, the value from the last set that
 * had one.
 */
#include "import/pub/PubDocument.h"

namespace pagora::import::pub {

namespace {

// Copies only when the source holds a value, so an empty source never clears a value the target
// already has.
template <class T> void take(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}

} // namespace

// Every optional field of the character set goes through take, so a field added to PubCharProps
// and not listed here is never merged.
void mergeProps(PubCharProps& into, const PubCharProps& from) {
    take(into.bold, from.bold);
    take(into.italic, from.italic);
    take(into.outline, from.outline);
    take(into.shadow, from.shadow);
    take(into.smallCaps, from.smallCaps);
    take(into.allCaps, from.allCaps);
    take(into.emboss, from.emboss);
    take(into.engrave, from.engrave);
    take(into.sizePt, from.sizePt);
    take(into.superSub, from.superSub);
    take(into.lang, from.lang);
    take(into.underline, from.underline);
    take(into.scale, from.scale);
    take(into.fontName, from.fontName);
    take(into.color, from.color);
}

// Same rule for paragraph props: tab stops and list settings are replaced as a whole, never merged
// entry by entry.
void mergeProps(PubParaProps& into, const PubParaProps& from) {
    take(into.align, from.align);
    take(into.firstLineIndentPt, from.firstLineIndentPt);
    take(into.leftIndentPt, from.leftIndentPt);
    take(into.rightIndentPt, from.rightIndentPt);
    take(into.spaceBeforePt, from.spaceBeforePt);
    take(into.spaceAfterPt, from.spaceAfterPt);
    take(into.tabStops, from.tabStops);
    take(into.lineSpacing, from.lineSpacing);
    take(into.list, from.list);
    take(into.dropCap, from.dropCap);
}

} // namespace pagora::import::pub
