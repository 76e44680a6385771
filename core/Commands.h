#pragma once
// The built-in commands and tools and the steps they take (zoom levels, font sizes, fitting).
// The core commands act on the editor alone; the application commands also reach dialogs, the
// document session, the platform, the settings and the canvas, through a CommandHost whose
// members may be missing (a command without what it needs does nothing).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ExtensionRegistry.h"
#include "core/Platform.h"
#include "model/Publication.h"

namespace pagora::text {
class HbFontRegistry;
}

namespace pagora::core {

// The project's home page, which "help.website" opens.
inline constexpr const char* kProjectWebsite = "https://pagora.org";

class DocumentSession;
class Editor;
class Notifier;
class UiStore;
class UserSettings;

// A question with buttons; the answer is the label of the button chosen, or none for a cancel.
struct ConfirmRequest {
    std::string title;
    std::string body;
    std::string detail;
    std::vector<std::string> buttons; // the last one cancels
};
using ConfirmAnswer = std::function<void(std::optional<std::string> button)>;

enum class FitTarget { Page, Width };

struct ViewportSize {
    double width = 0;
    double height = 0;
};

// What the application commands reach beyond the editor. The host outlives the registry.
struct CommandHost {
    UiStore* ui = nullptr;
    Notifier* notifier = nullptr;
    DocumentSession* session = nullptr;
    Platform* platform = nullptr;
    UserSettings* settings = nullptr;
    // Absent when the typesetting engine could not start (nothing to export or print with).
    const text::HbFontRegistry* fonts = nullptr;
    bool isMac = false;
    // Asks the question; without it the first button is taken.
    std::function<void(const ConfirmRequest&, ConfirmAnswer)> confirm;
    // The canvas's own fitting; returns false when there is no canvas to fit.
    std::function<bool(FitTarget)> fit;
    // The canvas's usable size in px; none without a canvas.
    std::function<std::optional<ViewportSize>()> viewportSize;
    // Asks the system to cut, copy or paste ("cut", "copy", "paste"); false when it cannot.
    std::function<bool(const std::string& action)> systemClipboard;
    // Places files like dropped ones (at the page centre).
    std::function<void(std::vector<OpenedFile> files)> placeFiles;
    // Moves the canvas to a frame; false when the canvas cannot.
    std::function<bool(const std::string& frameId)> showFrame;
    // Opens the command palette.
    std::function<void()> openPalette;
    // Whether the interface shows the dark theme.
    std::function<bool()> darkTheme;
    // Whether an import report belongs to the current publication.
    std::function<bool()> hasImportReport;
};

// Registers the core commands, then every tool both as a tool and as the command "tool." + id.
void registerCoreCommands(ExtensionRegistry& registry);
// Registers the application commands (file, edit, formatting dialogs, frames, pictures and
// shapes, tables, wrap and insert, pages, view and help) and the exporters.
void registerAppCommands(ExtensionRegistry& registry, CommandHost& host);

// The next zoom level above (direction > 0) or below the zoom, or the zoom itself past the ends.
double zoomStep(double zoom, int direction);
// The font size one step up or down from the size (none when mixed).
double fontSizeStep(std::optional<double> size, int direction);
// The zoom that fits the page (or its width) in a viewport without a canvas to ask: spreads
// count two pages wide; rounded to 3 decimals and kept within 0.05 … 16.
double fitZoomWithoutCanvas(FitTarget target, double pageWidth, double pageHeight, bool twoPage,
                            std::optional<ViewportSize> viewport);

// Selection conditions the command tables use.
bool itemsSelected(const Editor& editor);   // items selected, no text edited
bool textTargeted(const Editor& editor);    // text edited, or a text frame or table selected
bool frameTargeted(const Editor& editor);   // a text frame selected or edited
bool pictureSelected(const Editor& editor); // a picture frame selected
bool shapeSelected(const Editor& editor);   // a shape selected

// The text frame the frame commands act on: the one edited, else the first selected.
model::ItemPtr targetFrame(const Editor& editor);

// Inserts pages after the active page's spread, asking first when an odd count would move later
// pages between sides; 4 at a time for saddle booklets kept at multiples of 4, 2 for other
// facing publications, else 1; or `count` pages when given.
void insertPagesFlow(Editor& editor, CommandHost& host, std::optional<int> count = std::nullopt);
// Deletes the active spread (facing) or page, asking first when an odd count would move later
// pages between sides.
void deletePagesFlow(Editor& editor, CommandHost& host, std::vector<int> indices);

} // namespace pagora::core
