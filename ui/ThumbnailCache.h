#pragma once
// Page thumbnails for the pages panel. Each entry remembers the values its picture was drawn
// from: the page, the setup, the styles and swatches, the stories its frames and cells show, its
// master and the master's stories, its index, the page count, the sections and, in a two-page
// spread, the partner page and its stories. The publication is immutable, so an entry is stale as
// soon as one of those values is not the identical value any more; editing text on page 3
// re-draws page 3 (and its spread partner) only.
//
// Refreshing drops the entries of pages that no longer exist, then queues the active page first
// and the other pages in order when their entry is missing or stale and they are not queued yet.
// The queue is worked off one page at a time by the panel, between other work.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "model/Publication.h"

namespace pagora::ui {

// What one page's thumbnail depends on, compared by identity for records and by value for the
// small value members.
struct ThumbnailDeps {
    model::PagePtr page;
    model::PageSetup setup;
    std::vector<model::ParagraphStylePtr> paragraphStyles;
    std::vector<model::CharacterStylePtr> characterStyles;
    std::vector<model::Swatch> swatches;
    std::vector<model::StoryPtr> stories; // the page's, its master side's and its partner's
    model::MasterPagePtr master;
    int index = 0;
    int pageCount = 0;
    std::vector<model::Section> sections;
    model::PagePtr partner;
    model::MasterPagePtr partnerMaster;

    bool operator==(const ThumbnailDeps& other) const;
};

// The dependency list of the page at the index.
ThumbnailDeps thumbnailDeps(const model::Publication& publication, int pageIndex);

class ThumbnailCache {
public:
    // Draws the page's thumbnail; throws when it cannot.
    using Renderer = std::function<QImage(const model::Publication&, int pageIndex)>;
    // Told with the page id whose entry changed.
    using Listener = std::function<void(const std::string& pageId)>;

    explicit ThumbnailCache(Renderer renderer) : render_(std::move(renderer)) {}

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // Drops the entries of vanished pages and queues the missing and stale ones, the active page
    // first.
    void refresh(const model::PublicationPtr& publication, int activePage);
    // Draws the next queued page of the publication last refreshed; returns false when the queue
    // is empty. A failed drawing is logged and leaves the page without a picture.
    bool renderNext();
    bool busy() const { return !queue_.empty(); }
    // The page's picture, or null when none is drawn yet.
    const QImage* image(const std::string& pageId) const;
    const std::deque<std::string>& queue() const { return queue_; }
    // How many pictures have been drawn so far (for tests and logs).
    int renderCount() const { return renders_; }

private:
    struct Entry {
        ThumbnailDeps deps;
        QImage image;
    };
    Renderer render_;
    Listener listener_;
    model::PublicationPtr publication_;
    std::map<std::string, Entry> entries_;
    std::deque<std::string> queue_;
    int renders_ = 0;
};

} // namespace pagora::ui
