#pragma once
// The sheets behind the dialog ids of the interface state, one maker per dialog. Each returns a
// sheet ready to show, or null when the dialog has nothing to show (an edit of a style that does
// not exist); the sheet reports its result through Sheet::finished.

#include <string>

#include "core/AppContext.h"
#include "core/UiState.h"

namespace pagora::ui {

class Sheet;

// The sheet for a dialog request, or null for an id without one.
Sheet* makeSheet(core::AppContext& ctx, const core::DialogState& dialog);

Sheet* makeConfirmSheet(core::AppContext& ctx, const core::DialogState& dialog);
Sheet* makeFindSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeExportPdfSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeExportPngSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeNewPublicationSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeSectionSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeGuidesSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeAboutSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeGotoSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeInsertTableSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeImportReportSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makePreferencesSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makePageSetupSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeConvertBookletSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeTabsSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeFontSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeParagraphSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makeStyleEditSheet(core::AppContext& ctx, const model::Json& props);
Sheet* makePropertiesSheet(core::AppContext& ctx, const model::Json& props);

} // namespace pagora::ui
