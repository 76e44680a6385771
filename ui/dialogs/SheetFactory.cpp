/*
 * Turns a dialog state into the sheet that shows it by looking up its id. Most builders receive
 * only the dialog's props. The confirm dialogs are handled before the lookup, and their builder
 * receives the whole DialogState. An id with no builder yields nullptr, as does any builder that
 * declines.
 */
#include "core/DocumentSession.h"
#include "ui/Sheet.h"
#include "ui/dialogs/Dialogs.h"

#include <map>

namespace pagora::ui {

Sheet* makeSheet(core::AppContext& ctx, const core::DialogState& dialog) {
    using Maker = Sheet* (*)(core::AppContext&, const model::Json&);
    // Built once, on the first call. The keys must match the dialog ids that open these sheets.
    static const std::map<std::string, Maker> makers = {
        {"find", makeFindSheet},
        {"exportPdf", makeExportPdfSheet},
        {"exportPng", makeExportPngSheet},
        {"new", makeNewPublicationSheet},
        {"section", makeSectionSheet},
        {"guides", makeGuidesSheet},
        {"about", makeAboutSheet},
        {"goto", makeGotoSheet},
        {"insertTable", makeInsertTableSheet},
        {"importReport", makeImportReportSheet},
        {"prefs", makePreferencesSheet},
        {"pageSetup", makePageSetupSheet},
        {"convertBooklet", makeConvertBookletSheet},
        {"tabs", makeTabsSheet},
        {"font", makeFontSheet},
        {"paragraph", makeParagraphSheet},
        {"styleEdit", makeStyleEditSheet},
        {"docProps", makePropertiesSheet},
    };
    // Both confirm ids are checked before the map because makeConfirmSheet takes the full
    // DialogState, which the map's function type does not.
    if (dialog.id == "confirm" || dialog.id == core::kConfirmUnsavedDialog)
        return makeConfirmSheet(ctx, dialog);
    const auto it = makers.find(dialog.id);
    return it == makers.end() ? nullptr : it->second(ctx, dialog.props);
}

} // namespace pagora::ui
