/*
 * Stateless string helpers for the platform layer: window titles per title style, MIME types by
 * file extension, the last component of a path, and the path of a PDF to print.
 */
#include "core/Platform.h"

#include <array>
#include <utility>

namespace pagora::core {

// For "Flyer", edited: DesktopMac gives "Flyer — Edited" without the application name, Desktop
// gives "● Flyer — Pagora DTP", Fallback "• Flyer — Pagora DTP".
std::string windowTitle(TitleStyle style, std::string_view name, bool dirty) {
    std::string title;
    switch (style) {
    case TitleStyle::DesktopMac:
        title.append(name);
        if (dirty) {
            title += " — Edited";
        }
        return title;
    case TitleStyle::Desktop:
        if (dirty) {
            title += "● ";
        }
        break;
    case TitleStyle::Fallback:
        if (dirty) {
            title += "• ";
        }
        break;
    }
    title.append(name);
    title += " — Pagora DTP";
    return title;
}

std::string mimeTypeForExtension(std::string_view extension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
        {"pdtp", "application/vnd.pagora.dtp"},
        {"pdf", "application/pdf"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"md", "text/markdown"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"pub", "application/x-mspublisher"},
    }};
    // Only ASCII A–Z are lowercased, so "PDF" matches; the keys carry no dot, so ".pdf" or unknown
    // extensions get the generic binary type.
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const auto& [ext, type] : kTypes) {
        if (ext == lower) {
            return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::string lastPathComponent(std::string_view path) {
    // Both slash kinds count as separators; with none the whole path returns, and a trailing
    // separator gives an empty string.
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string printPdfPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // A backslash anywhere in the directory selects backslash as separator; reserved file-name
    // characters become underscores, so "A/B: C" ends as "A_B_ C.pdf".
    path += directory.find('\\') != std::string_view::npos ? '\\' : '/';
    for (const char c : name) {
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            path += '_';
            break;
        default:
            path += c;
        }
    }
    path += ".pdf";
    return path;
}

} // namespace pagora::core
