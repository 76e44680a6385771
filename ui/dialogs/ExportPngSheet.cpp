// Export PNG: the active page at 72, 150, 300 or 600 dpi. A page that would be larger than the
// pixel budget at the chosen resolution is refused before anything is drawn.

#include "canvas/PageRenderer.h"
#include "core/DocumentSession.h"
#include "core/EngineServices.h"
#include "core/Log.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Shows one checkable button per entry of kResolutions and keeps Export disabled while the
// renderer's pixel check refuses the active page at the chosen dpi. Clicking a resolution stores
// its dpi in dpi_ and runs the check again. Export closes the sheet first, then renders and saves
// through a zero-delay timer that reads the editor, layout, fonts and assets only at that later
// moment. Any failure after the sheet has closed is reported as a toast, not in the sheet. Each
// value here is also the button's id in its group and part of its object name, such as dpi300.
constexpr int kResolutions[] = {72, 150, 300, 600};

class ExportPngSheet : public Sheet {
public:
    explicit ExportPngSheet(core::AppContext& ctx)
        : Sheet(text(ctx, "dlg.png.title", "Export PNG"), 360), ctx_(ctx) {
        body()->addWidget(new QLabel(text(ctx, "dlg.png.dpi", "Resolution (DPI)"), this));
        auto* row = new QHBoxLayout;
        auto* group = new QButtonGroup(this);
        for (const int dpi : kResolutions) {
            auto* button = new QPushButton(QString::number(dpi), this);
            button->setCheckable(true);
            // Keeps a resolution button from turning into the default button when it gets focus,
            // so Enter does not go to it.
            button->setAutoDefault(false);
            // The button checked at the start must match the initial value of dpi_; if only one of
            // them changes, the checked button and the resolution used will differ.
            button->setChecked(dpi == 150);
            button->setObjectName(QStringLiteral("dpi%1").arg(dpi));
            // The group id is the dpi itself, so idClicked hands the resolution straight to the
            // handler below.
            group->addButton(button, dpi);
            row->addWidget(button);
        }
        body()->addLayout(row);
        alert_ = makeAlert(this);
        body()->addWidget(alert_);
        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        export_ = addButton(text(ctx, "dlg.export.export", "Export"), ButtonRole::Primary);
        connect(group, &QButtonGroup::idClicked, this, [this](int dpi) {
            dpi_ = dpi;
            check();
        });
        connect(export_, &QPushButton::clicked, this, [this] { runExport(); });
        // The first check runs before any click, so Export starts disabled if the page is already
        // too large at 150 dpi.
        check();
    }

private:
    // Disables Export with the renderer's message when the page is over the pixel budget.
    void check() {
        std::string error;
        try {
            // The check reports a refusal by throwing RenderError; if nothing is thrown, error
            // stays empty, which means the page passed.
            canvas::checkPagePixels(*ctx_.editor->publication(), ctx_.editor->view().activePage,
                                    dpi_);
        } catch (const canvas::RenderError& refused) {
            error = refused.what();
        }
        showAlert(alert_, error);
        export_->setEnabled(error.empty());
    }

    void runExport() {
        // ctx and dpi are copied into locals because the deferred lambda captures only them and
        // never this, so it does not depend on the sheet once finish has run.
        core::AppContext& ctx = ctx_;
        const double dpi = dpi_;
        finish(dpi);
        // A zero-delay single shot runs after control returns to the event loop, once the sheet
        // has finished.
        QTimer::singleShot(0, [&ctx, dpi] {
            // The services are checked again because the lambda runs later and dereferences all
            // three.
            if (!ctx.editor || !ctx.platform || !ctx.fonts) return;
            core::Editor& editor = *ctx.editor;
            // The page is read when the work runs, not when Export was pressed.
            const int page = editor.view().activePage;
            const core::LayoutPtr layout = editor.layout();
            // Only an EngineLayout supplies the result() that the renderer takes; any other kind
            // of layout ends with the exportUnavailable toast.
            const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get());
            if (!engine) {
                ctx.notifier.notify(
                    ctx.messages.message("toast.exportUnavailable", {{"what", "PNG"}}),
                    core::ToastKind::Error);
                return;
            }
            const core::AssetStore assets = editor.assets();
            // The lookup holds a reference to the local assets, which lives until the render call
            // below has returned.
            const output::AssetLookup lookup =
                [&assets](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
                const auto it = assets.find(id);
                // An unknown id and an id whose entry is null both yield no bytes.
                if (it == assets.end() || !it->second) return std::nullopt;
                return std::span<const std::uint8_t>(*it->second);
            };
            std::string name = core::safeFileName(ctx.session ? ctx.session->displayName()
                                                              : std::string("Untitled"));
            // Page numbers in the name start at 1. If safeFileName leaves the name as Report, page
            // index 0 gives Report-page-1.png.
            name += "-page-" + std::to_string(page + 1) + ".png";
            try {
                const std::vector<std::uint8_t> png = canvas::renderPagePng(
                    *editor.publication(), engine->result(), *ctx.fonts, lookup, page, dpi);
                core::SaveOptions save;
                save.suggestedName = name;
                save.filters = {core::FileFilter{"PNG image", {"png"}}};
                save.mimeType = "image/png";
                // An empty result from saveFile shows no toast at all.
                if (const auto saved = ctx.platform->saveFile(png, save))
                    ctx.notifier.notify("Exported “" + saved->name + "”", core::ToastKind::Success);
            } catch (const std::exception& error) {
                ctx.notifier.notify("Could not export “" + name + "”: " + error.what(),
                                    core::ToastKind::Error);
            }
        });
    }

    core::AppContext& ctx_;
    // Stored as a double because the check and the renderer take it as one; it starts at 150 to
    // match the button checked at the start.
    double dpi_ = 150;
    QLabel* alert_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace

Sheet* makeExportPngSheet(core::AppContext& ctx, const model::Json&) {
    // Without an editor, no sheet is made and the caller gets nullptr; the props are not used.
    if (!ctx.editor) return nullptr;
    return new ExportPngSheet(ctx);
}

} // namespace pagora::ui
