/*
 * Builds a three-column grid of template buttons, each showing an accent-colour swatch, the
 * template's name and its description; a click passes that template's id to the choose callback.
 * Each time the widget is shown, a timer replaces the swatches with thumbnails. Each thumbnail is
 * the first page of the template, built for the publication's locale and laid out by the editor's
 * engine. Thumbnails live in a static map keyed by id and locale, so later shows reuse them.
 * Failures are logged, not stored, and are retried on the next show.
 */
#include "ui/dialogs/TemplateCards.h"

#include <map>

#include "canvas/GlyphCache.h"
#include "canvas/PageRenderer.h"
#include "core/Editor.h"
#include "core/EngineServices.h"
#include "core/Log.h"
#include "model/Templates.h"
#include "ui/dialogs/DialogSupport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace pagora::ui {

namespace {

// Thumbnails render within kThumbnailBox and are scaled down to kIconSize for display.
constexpr int kThumbnailBox = 240;
constexpr int kIconSize = 120;

// Thumbnails by template id and locale, for the life of the program.
std::map<std::pair<std::string, std::string>, QImage>& thumbnailCache() {
    static std::map<std::pair<std::string, std::string>, QImage> cache;
    return cache;
}

QPixmap accentSwatch(const std::string& accent) {
    // The swatch is three quarters as wide as it is tall: 90 × 120 pixels.
    QPixmap pixmap(kIconSize * 3 / 4, kIconSize);
    pixmap.fill(QColor(QString::fromStdString(accent)));
    return pixmap;
}

} // namespace

TemplateCards::TemplateCards(core::AppContext& ctx,
                             std::function<void(const std::string& id)> choose, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // Card i goes to row i / 3 and column i % 3; the fifth card (i = 4) lands in row 1, column 1.
    int i = 0;
    for (const model::TemplateInfo& info : model::templates()) {
        // A button holding the picture and a label: a button's own text cannot wrap, and the
        // descriptions are longer than a third of the row.
        auto* card = new QPushButton(this);
        card->setObjectName(QStringLiteral("template_") + q(info.id));
        const QString name = text(ctx, info.nameKey.c_str(), info.name.c_str());
        card->setAccessibleName(name);
        card->setMinimumHeight(kIconSize + 16);
        // Cards share the row's width rather than asking for their whole description's width.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        card->setAutoDefault(false);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(10);
        auto* picture = new QLabel(card);
        picture->setFixedSize(kIconSize, kIconSize);
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(accentSwatch(info.accent));
        // Both labels let mouse events pass through, so clicks reach the button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(picture);
        auto* words =
            new QLabel(QStringLiteral("<b>%1</b><br>%2")
                           .arg(name.toHtmlEscaped(),
                                text(ctx, info.descriptionKey.c_str(), info.description.c_str())
                                    .toHtmlEscaped()),
                       card);
        words->setObjectName(QStringLiteral("templateText"));
        words->setTextFormat(Qt::RichText);
        words->setWordWrap(true);
        words->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        words->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(words, 1);
        connect(card, &QPushButton::clicked, this, [choose, id = info.id] { choose(id); });
        grid->addWidget(card, i / 3, i % 3);
        // The picture labels are kept so drawThumbnails can replace their swatches later.
        cards_.push_back({info.id, picture});
        ++i;
    }
}

void TemplateCards::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The delay lets the cards paint their swatches before any rendering work starts.
    QTimer::singleShot(30, this, [this] { drawThumbnails(); });
}

void TemplateCards::drawThumbnails() {
    const std::string locale = publicationLocale(ctx_);
    for (const auto& [id, picture] : cards_) {
        const QImage image = thumbnail(ctx_, id, locale);
        // A failed render leaves the swatch in place.
        if (image.isNull()) continue;
        picture->setPixmap(QPixmap::fromImage(image).scaled(
            kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

QImage TemplateCards::thumbnail(core::AppContext& ctx, const std::string& id,
                                const std::string& locale) {
    auto& cache = thumbnailCache();
    const auto key = std::pair{id, locale};
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    QImage image;
    try {
        const auto publication = model::buildTemplate(id, locale);
        // Missing pieces are thrown so that they share the catch block's logging and null result.
        if (!publication || !ctx.editor || !ctx.fonts)
            throw std::runtime_error("no engine to lay the template out");
        const core::LayoutPtr layout = ctx.editor->layoutOf(*publication);
        // Only a layout that is an EngineLayout provides the result the renderer needs.
        const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get());
        if (!engine) throw std::runtime_error("no engine to lay the template out");
        canvas::GlyphCache glyphs(*ctx.fonts);
        canvas::PageSources sources;
        sources.glyphs = &glyphs;
        canvas::ThumbnailSize size;
        size.maxWidth = kThumbnailBox;
        size.maxHeight = kThumbnailBox;
        // Page 0 is drawn, fitted within the box set in size.
        image = canvas::renderThumbnail(*publication, engine->result(), 0, sources, size);
    } catch (const std::exception& error) {
        core::logLine(std::string("[pagora] template thumbnail failed: ") + error.what());
        // Returning before the cache write means a failure is retried on the next call.
        return {};
    }
    cache[key] = image;
    return image;
}

} // namespace pagora::ui
