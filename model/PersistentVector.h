#pragma once
// An immutable sequence with structural sharing, for long lists in the publication tree such as
// the paragraphs of a story. Every modifier returns a new vector that shares all untouched nodes
// with the old one, so an edit costs O(log n) whatever the length and identity of the elements
// and of the nodes tells caches what changed.

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <ranges>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pagora::model {

template <class T> class PersistentVector;

namespace detail {

// Iterators whose elements construct a T.
template <class It, class T>
concept InputIteratorOf =
    std::input_iterator<It> && std::constructible_from<T, std::iter_reference_t<It>>;

// Ranges of values for a PersistentVector<T> that are neither a T themselves (a std::u16string
// element is inserted whole, not character by character) nor a PersistentVector<T>, which is
// inserted by sharing its nodes.
template <class R, class T>
concept RangeOf =
    std::ranges::input_range<R> && std::constructible_from<T, std::ranges::range_reference_t<R>> &&
    !std::convertible_to<const R&, const T&> &&
    !std::same_as<std::remove_cvref_t<R>, PersistentVector<T>>;

} // namespace detail

// A persistent B+-tree sequence. Leaves hold the elements in order; branches hold their children
// and the element count below each child, so finding index i walks one path from the root.
//
// Invariants kept by every operation: all leaves are at the same depth; every node except the
// root holds at least half its capacity; the root is a leaf with at least one element or a branch
// with at least two children; an empty vector has no root. Modifiers copy only the nodes on the
// path they change (plus a neighbour when nodes are merged or split) and share everything else.
//
// Nodes are never changed after they are built, so any number of threads may read vectors that
// share nodes; the reference counts of std::shared_ptr are atomic.
template <class T> class PersistentVector {
    struct Node;
    struct Leaf;
    struct Branch;
    using NodePtr = std::shared_ptr<const Node>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;

    // Leaves hold about 512 bytes of elements (32 std::shared_ptr). Every edit copies one leaf, so
    // the leaf size trades that copy (one allocation plus one element copy per slot) against tree
    // depth. Measured with bench/persistent_vector_bench.cpp on shared_ptr elements, 512 bytes
    // gave the fastest edits at 2,000 to 200,000 elements; 256 and 1,024 bytes were 15-65% slower
    // at 20,000 and 2,048 slower still. Small elements stop at 64 per leaf; large ones keep at
    // least 8, so that merging and splitting stay meaningful.
    static constexpr size_type kLeafCapacity = std::clamp<size_type>(512 / sizeof(T), 8, 64);
    // Branch fan-out, measured the same way: 64 children made edits about 50% slower (each edit
    // copies one branch per level) and 16 made them slower at 200,000 elements (one more level).
    // With 32, a 20,000-element sequence is three levels deep and a 1,000,000-element one four
    // or five.
    static constexpr size_type kBranchCapacity = 32;

private:
    static constexpr size_type kLeafMin = kLeafCapacity / 2;
    static constexpr size_type kBranchMin = kBranchCapacity / 2;

    // Branch levels any tree that fits in memory can have: a tree with b branch levels holds at
    // least 2 * kBranchMin^(b-1) * kLeafMin elements. Sizes the iterator's path.
    static constexpr size_type maxBranchLevels() {
        double least = 2.0 * kLeafMin;
        size_type levels = 1;
        while (least <= static_cast<double>(PTRDIFF_MAX) / sizeof(T)) {
            least *= kBranchMin;
            ++levels;
        }
        return levels;
    }
    static constexpr size_type kMaxBranchLevels = maxBranchLevels();
    static_assert(kBranchCapacity <= 255 && kLeafMin >= 4);

public:
    // Forward iterator over the elements. Stepping is O(1) amortised: it keeps the path to its
    // leaf and climbs only when a leaf is exhausted. Valid while any vector holding the same nodes
    // is alive, like iterators of a standard container.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using iterator_concept = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;

        reference operator*() const { return *current_; }
        pointer operator->() const { return current_; }
        const_iterator& operator++() {
            ++position_;
            if (++current_ == leafEnd_) nextLeaf();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        // Iterators of the same vector are equal when they stand at the same index.
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_;
        }

    private:
        friend class PersistentVector;

        const_iterator(const Node* root, size_type position) : position_(position) {
            if (root) descendLeftmost(root);
        }

        void descendLeftmost(const Node* node) {
            while (node->height > 0) {
                const auto* branch = static_cast<const Branch*>(node);
                assert(depth_ < kMaxBranchLevels);
                branches_[depth_] = branch;
                indices_[depth_] = 0;
                ++depth_;
                node = branch->children[0].get();
            }
            const auto* leaf = static_cast<const Leaf*>(node);
            current_ = leaf->data();
            leafEnd_ = current_ + leaf->count;
        }

        // Climbs to the nearest branch with a child to the right and descends into that child.
        void nextLeaf() {
            while (depth_ > 0) {
                const Branch* branch = branches_[depth_ - 1];
                auto& index = indices_[depth_ - 1];
                if (index + 1u < branch->count) {
                    ++index;
                    descendLeftmost(branch->children[index].get());
                    return;
                }
                --depth_;
            }
            current_ = leafEnd_ = nullptr;
        }

        const T* current_ = nullptr;
        const T* leafEnd_ = nullptr;
        size_type position_ = 0;
        std::uint32_t depth_ = 0;
        // The branches above the current leaf and the child index taken in each.
        const Branch* branches_[kMaxBranchLevels] = {};
        std::uint8_t indices_[kMaxBranchLevels] = {};
    };
    using iterator = const_iterator;

    // An empty vector.
    PersistentVector() noexcept = default;
    // Builds the tree bottom-up in O(n) with every node evenly filled.
    PersistentVector(std::initializer_list<T> values)
        : root_(build(values.begin(), values.end())) {}
    explicit PersistentVector(const std::vector<T>& values)
        : root_(build(values.begin(), values.end())) {}
    // Any input range; single-pass iterators are first gathered into a std::vector.
    template <detail::InputIteratorOf<T> It, std::sentinel_for<It> Sentinel>
    PersistentVector(It first, Sentinel last) : root_(build(std::move(first), std::move(last))) {}

    // Copies share the root: O(1).
    PersistentVector(const PersistentVector&) noexcept = default;
    PersistentVector(PersistentVector&&) noexcept = default;
    PersistentVector& operator=(const PersistentVector&) noexcept = default;
    PersistentVector& operator=(PersistentVector&&) noexcept = default;
    ~PersistentVector() = default;

    size_type size() const noexcept { return root_ ? root_->size : 0; }
    bool empty() const noexcept { return !root_; }

    // The element at index i; i < size() is required (checked only by assertions).
    const T& operator[](size_type i) const {
        assert(i < size());
        const Node* node = root_.get();
        while (node->height > 0) {
            const auto& branch = static_cast<const Branch&>(*node);
            node = branch.children[locate(branch, i)].get();
        }
        return static_cast<const Leaf*>(node)->data()[i];
    }
    // The element at index i; throws std::out_of_range when i >= size().
    const T& at(size_type i) const {
        requireIndex(i < size(), i, "at");
        return (*this)[i];
    }
    // First and last element; throw std::out_of_range on an empty vector.
    const T& front() const { return at(0); }
    const T& back() const {
        requireIndex(!empty(), 0, "back");
        return (*this)[size() - 1];
    }

    const_iterator begin() const { return const_iterator(root_.get(), 0); }
    const_iterator end() const { return const_iterator(nullptr, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The elements as a std::vector, in O(n).
    std::vector<T> toVector() const {
        std::vector<T> out;
        out.reserve(size());
        for (const T& value : *this)
            out.push_back(value);
        return out;
    }

    // A vector with element i replaced; throws std::out_of_range when i >= size().
    PersistentVector set(size_type i, const T& value) const {
        requireIndex(i < size(), i, "set");
        return PersistentVector(setIn(*root_, i, value));
    }

    // A vector with value inserted before index i (i == size() appends); throws
    // std::out_of_range when i > size().
    PersistentVector insert(size_type i, const T& value) const {
        requireIndex(i <= size(), i, "insert");
        if (!root_)
            return PersistentVector(
                makeLeaves(1, [&](size_type) -> const T& { return value; }).first);
        return PersistentVector(rootFrom(insertIn(*root_, i, value)));
    }

    // A vector with all of values inserted before index i, in O(k + log n) for k values: the
    // values become a tree of their own that is joined between the two halves of this one.
    // Throws std::out_of_range when i > size().
    template <detail::RangeOf<T> Range> PersistentVector insert(size_type i, Range&& values) const {
        requireIndex(i <= size(), i, "insert");
        return spliceIn(i, build(std::ranges::begin(values), std::ranges::end(values)));
    }
    // Inserting another persistent vector shares its nodes too: O(log n + log k).
    PersistentVector insert(size_type i, const PersistentVector& values) const {
        requireIndex(i <= size(), i, "insert");
        return spliceIn(i, values.root_);
    }
    PersistentVector insert(size_type i, std::initializer_list<T> values) const {
        return insert(i, std::ranges::subrange(values.begin(), values.end()));
    }

    // A vector with value appended.
    PersistentVector pushBack(const T& value) const { return insert(size(), value); }

    // A vector without element i; throws std::out_of_range when i >= size().
    PersistentVector erase(size_type i) const {
        requireIndex(i < size(), i, "erase");
        NodePtr root = eraseIn(*root_, i);
        if (root->count == 0) return PersistentVector();
        if (root->height > 0 && root->count == 1) root = asBranch(*root).children[0];
        return PersistentVector(std::move(root));
    }

    // A vector without the elements [first, last), in O(log n) whatever the range length: the
    // parts before and after are cut out and joined. Throws std::out_of_range unless
    // first <= last <= size().
    PersistentVector erase(size_type first, size_type last) const {
        if (first > last || last > size())
            throw std::out_of_range("PersistentVector::erase: range [" + std::to_string(first) +
                                    ", " + std::to_string(last) + ") outside size " +
                                    std::to_string(size()));
        if (first == last) return *this;
        NodePtr left = splitAt(root_, first).first;
        NodePtr right = splitAt(root_, last).second;
        return PersistentVector(join(std::move(left), std::move(right)));
    }

    // Element-wise equality. Vectors sharing a root are equal at once, and where both sides
    // reach the same leaf storage the rest of that leaf is skipped.
    friend bool operator==(const PersistentVector& a,
                           const PersistentVector& b) requires std::equality_comparable<T> {
        return equalElements(a, b);
    }

    // How many leading elements a and b share (equal under ==). Subtrees both vectors hold by
    // pointer are skipped whole, so after an edit of one vector the cost follows the edited path
    // (O(log^2 n) plus the elements of the unshared leaves walked), not the length.
    friend size_type commonPrefix(const PersistentVector& a,
                                  const PersistentVector& b) requires std::equality_comparable<T> {
        return sharedRun(a, b, Direction::Forward);
    }
    // How many trailing elements a and b share, found the same way from the ends.
    friend size_type commonSuffix(const PersistentVector& a,
                                  const PersistentVector& b) requires std::equality_comparable<T> {
        return sharedRun(a, b, Direction::Backward);
    }

    // Levels of nodes from the root to the leaves (0 when empty); for diagnostics and tests.
    size_type height() const noexcept { return root_ ? root_->height + 1u : 0; }

    // Walks the whole tree and throws std::logic_error naming the first broken invariant (see
    // the class comment). O(n); for tests and debugging.
    void verify() const {
        if (!root_) return;
        if (root_->height > kMaxBranchLevels) fail("tree deeper than the iterator supports");
        if (root_->height > 0 && root_->count < 2) fail("branch root with a single child");
        if (root_->height == 0 && root_->count == 0) fail("empty leaf root");
        verifyNode(*root_, true);
    }

private:
    struct Node {
        size_type size = 0;       // Elements in this subtree.
        std::uint32_t height = 0; // 0 for leaves, children's height + 1 for branches.
        std::uint32_t count = 0;  // Elements in a leaf, children of a branch.
    };

    // A leaf keeps its elements in place, so building one is a single allocation.
    struct Leaf final : Node {
        Leaf() noexcept {}
        Leaf(const Leaf&) = delete;
        Leaf& operator=(const Leaf&) = delete;
        ~Leaf() { std::destroy_n(data(), this->count); }

        const T* data() const { return std::launder(reinterpret_cast<const T*>(storage)); }
        template <class Value> void append(Value&& value) {
            std::construct_at(std::launder(reinterpret_cast<T*>(storage)) + this->count,
                              std::forward<Value>(value));
            ++this->count;
            ++this->size;
        }

        alignas(T) std::byte storage[sizeof(T) * kLeafCapacity];
    };

    struct Branch final : Node {
        explicit Branch(std::uint32_t height) noexcept { this->height = height; }

        void append(const NodePtr& child) {
            sizes[this->count] = child->size;
            this->size += child->size;
            children[this->count] = child;
            ++this->count;
        }

        NodePtr children[kBranchCapacity];
        // Copies of the children's sizes, so finding an index reads only this node.
        size_type sizes[kBranchCapacity];
    };

    // A node's replacement after an edit: one node, or two (second non-null) when it overflowed.
    using Replacement = std::pair<NodePtr, NodePtr>;

    explicit PersistentVector(NodePtr root) noexcept : root_(std::move(root)) {}

    static const Leaf& asLeaf(const Node& node) { return static_cast<const Leaf&>(node); }
    static const Branch& asBranch(const Node& node) { return static_cast<const Branch&>(node); }
    static size_type minCount(const Node& node) { return node.height == 0 ? kLeafMin : kBranchMin; }

    void requireIndex(bool valid, size_type i, const char* operation) const {
        if (!valid)
            throw std::out_of_range(std::string("PersistentVector::") + operation + ": index " +
                                    std::to_string(i) + " outside size " + std::to_string(size()));
    }

    // This vector with the tree middle (possibly empty) inserted before index i.
    PersistentVector spliceIn(size_type i, NodePtr middle) const {
        if (!middle) return *this;
        auto [left, right] = splitAt(root_, i);
        return PersistentVector(join(join(std::move(left), std::move(middle)), std::move(right)));
    }

    enum class Direction { Forward, Backward };

    // A node on the way from the root to one element, with the index of its first element.
    struct Span {
        const Node* node = nullptr;
        size_type start = 0;
    };

    // The nodes from the root down to the leaf holding element i; returns how many there are.
    static size_type pathTo(const Node* root, size_type i, Span* out) {
        size_type count = 0;
        size_type start = 0;
        const Node* node = root;
        while (true) {
            out[count++] = {node, start};
            if (node->height == 0) return count;
            const Branch& branch = asBranch(*node);
            size_type local = i - start;
            size_type j = 0;
            while (j + 1 < branch.count && local >= branch.sizes[j]) {
                local -= branch.sizes[j];
                start += branch.sizes[j];
                ++j;
            }
            node = branch.children[j].get();
        }
    }

    // The length of the run of equal elements two vectors share at their fronts (Forward) or
    // their backs (Backward).
    //
    // 1. Stand at the next unmatched element of each vector (aligned at the fronts, or at the
    //    backs) and find the nodes of both paths that begin (or end) exactly there.
    // 2. A node both paths hold is shared: skip all of its elements.
    // 3. Otherwise compare elements one by one to the edge of the nearer leaf; a difference
    //    ends the run.
    static size_type sharedRun(const PersistentVector& a, const PersistentVector& b,
                               Direction direction) {
        const size_type sizeA = a.size();
        const size_type sizeB = b.size();
        const size_type limit = std::min(sizeA, sizeB);
        if (a.root_ == b.root_) return limit;
        const bool forward = direction == Direction::Forward;
        Span pathA[kMaxBranchLevels + 1];
        Span pathB[kMaxBranchLevels + 1];
        size_type matched = 0;
        while (matched < limit) {
            // The element of each vector standing at the edge of the unmatched part.
            const size_type iA = forward ? matched : sizeA - 1 - matched;
            const size_type iB = forward ? matched : sizeB - 1 - matched;
            const size_type depthA = pathTo(a.root_.get(), iA, pathA);
            const size_type depthB = pathTo(b.root_.get(), iB, pathB);
            auto atEdge = [&](const Span& span, size_type i) {
                return forward ? span.start == i : span.start + span.node->size - 1 == i;
            };
            // 1-2. The largest node both vectors hold at this edge, if any.
            const Node* shared = nullptr;
            for (size_type x = 0; x < depthA && !shared; ++x) {
                if (!atEdge(pathA[x], iA)) continue;
                for (size_type y = 0; y < depthB; ++y) {
                    if (pathB[y].node == pathA[x].node && atEdge(pathB[y], iB)) {
                        shared = pathA[x].node;
                        break;
                    }
                }
            }
            if (shared) {
                matched = std::min(limit, matched + shared->size);
                continue;
            }
            // 3. Element by element to the nearer leaf edge.
            const Span& leafA = pathA[depthA - 1];
            const Span& leafB = pathB[depthB - 1];
            const T* dataA = asLeaf(*leafA.node).data();
            const T* dataB = asLeaf(*leafB.node).data();
            size_type offA = iA - leafA.start;
            size_type offB = iB - leafB.start;
            const size_type roomA = forward ? leafA.node->size - offA : offA + 1;
            const size_type roomB = forward ? leafB.node->size - offB : offB + 1;
            const size_type steps = std::min({roomA, roomB, limit - matched});
            for (size_type k = 0; k < steps; ++k) {
                if (!(dataA[offA] == dataB[offB])) return matched;
                ++matched;
                if (forward) {
                    ++offA;
                    ++offB;
                } else {
                    --offA;
                    --offB;
                }
            }
        }
        return matched;
    }

    [[noreturn]] static void fail(const std::string& what) {
        throw std::logic_error("PersistentVector::verify: " + what);
    }

    // The child of branch holding index (an insertion index equal to a child boundary goes to
    // the start of the later child); index becomes relative to that child.
    static size_type locate(const Branch& branch, size_type& index) {
        size_type j = 0;
        while (j + 1 < branch.count && index >= branch.sizes[j]) {
            index -= branch.sizes[j];
            ++j;
        }
        return j;
    }

    // One leaf of n elements get(0..n-1), or two evenly filled when n exceeds a leaf.
    template <class Get> static Replacement makeLeaves(size_type n, Get&& get) {
        auto build = [&](size_type from, size_type to) {
            auto leaf = std::make_shared<Leaf>();
            for (size_type k = from; k < to; ++k)
                leaf->append(get(k));
            return NodePtr(std::move(leaf));
        };
        if (n <= kLeafCapacity) return {build(0, n), nullptr};
        return {build(0, n / 2), build(n / 2, n)};
    }

    // One branch of the given height with children get(0..n-1), or two evenly filled.
    template <class Get>
    static Replacement makeBranches(std::uint32_t height, size_type n, Get&& get) {
        auto build = [&](size_type from, size_type to) {
            auto branch = std::make_shared<Branch>(height);
            for (size_type k = from; k < to; ++k)
                branch->append(get(k));
            return NodePtr(std::move(branch));
        };
        if (n <= kBranchCapacity) return {build(0, n), nullptr};
        return {build(0, n / 2), build(n / 2, n)};
    }

    // A copy of branch with children [first, last) replaced by the one or two nodes of with.
    static Replacement spliceChildren(const Branch& branch, size_type first, size_type last,
                                      const Replacement& with) {
        const size_type added = with.second ? 2 : 1;
        const size_type n = branch.count - (last - first) + added;
        return makeBranches(branch.height, n, [&](size_type k) -> const NodePtr& {
            if (k < first) return branch.children[k];
            if (k == first) return with.first;
            if (k < first + added) return with.second;
            return branch.children[k - added + (last - first)];
        });
    }

    // The entries of a and b (same height, a before b) in one node, or in two evenly filled
    // ones when they do not fit: merging an underfull node with a neighbour, or redistributing.
    static Replacement mergeOrSplit(const Node& a, const Node& b) {
        const size_type na = a.count;
        if (a.height == 0) {
            const T* va = asLeaf(a).data();
            const T* vb = asLeaf(b).data();
            return makeLeaves(na + b.count,
                              [&](size_type k) -> const T& { return k < na ? va[k] : vb[k - na]; });
        }
        const auto& ba = asBranch(a);
        const auto& bb = asBranch(b);
        return makeBranches(a.height, na + b.count, [&](size_type k) -> const NodePtr& {
            return k < na ? ba.children[k] : bb.children[k - na];
        });
    }

    // The root for a replacement: the node itself, or a new branch above a split pair.
    static NodePtr rootFrom(const Replacement& nodes) {
        if (!nodes.second) return nodes.first;
        return makeBranches(nodes.first->height + 1, 2,
                            [&](size_type k) -> const NodePtr& {
                                return k == 0 ? nodes.first : nodes.second;
                            })
            .first;
    }

    // The root of a tree holding children [first, last) of branch, or null when there are none.
    static NodePtr childrenAsTree(const Branch& branch, size_type first, size_type last) {
        if (first == last) return nullptr;
        if (last - first == 1) return branch.children[first];
        return makeBranches(
                   branch.height, last - first,
                   [&](size_type k) -> const NodePtr& { return branch.children[first + k]; })
            .first;
    }

    static NodePtr setIn(const Node& node, size_type i, const T& value) {
        if (node.height == 0) {
            const T* values = asLeaf(node).data();
            return makeLeaves(node.count,
                              [&](size_type k) -> const T& { return k == i ? value : values[k]; })
                .first;
        }
        const auto& branch = asBranch(node);
        const size_type j = locate(branch, i);
        return spliceChildren(branch, j, j + 1, {setIn(*branch.children[j], i, value), nullptr})
            .first;
    }

    static Replacement insertIn(const Node& node, size_type i, const T& value) {
        if (node.height == 0) {
            const T* values = asLeaf(node).data();
            return makeLeaves(node.count + 1, [&](size_type k) -> const T& {
                return k < i ? values[k] : k == i ? value : values[k - 1];
            });
        }
        const auto& branch = asBranch(node);
        const size_type j = locate(branch, i);
        return spliceChildren(branch, j, j + 1, insertIn(*branch.children[j], i, value));
    }

    // The node without index i; may be left underfull, which the caller repairs.
    static NodePtr eraseIn(const Node& node, size_type i) {
        if (node.height == 0) {
            const T* values = asLeaf(node).data();
            return makeLeaves(
                       node.count - 1,
                       [&](size_type k) -> const T& { return k < i ? values[k] : values[k + 1]; })
                .first;
        }
        const auto& branch = asBranch(node);
        const size_type j = locate(branch, i);
        NodePtr child = eraseIn(*branch.children[j], i);
        if (child->count >= minCount(*child))
            return spliceChildren(branch, j, j + 1, {std::move(child), nullptr}).first;
        // An underfull child takes entries from its right neighbour (its left one when it is the
        // last child); every branch here has at least two children.
        if (j + 1 < branch.count)
            return spliceChildren(branch, j, j + 2, mergeOrSplit(*child, *branch.children[j + 1]))
                .first;
        return spliceChildren(branch, j - 1, j + 1, mergeOrSplit(*branch.children[j - 1], *child))
            .first;
    }

    // Joins two valid trees into one holding a's elements, then b's. Steps:
    // 1. Walk down the right edge of the taller tree (the left edge when b is taller) to the
    //    node at the other tree's height.
    // 2. Merge that node with the other root, or redistribute the two when they do not fit in
    //    one; both results are at least half full, because the edge node was.
    // 3. Copy the path back up, splitting nodes that overflow, and add a root above a split root.
    // The cost is O(1 + height difference).
    static NodePtr join(NodePtr a, NodePtr b) {
        if (!a) return b;
        if (!b) return a;
        return rootFrom(a->height >= b->height ? joinRight(*a, *b) : joinLeft(*a, *b));
    }

    static Replacement joinRight(const Node& a, const Node& b) {
        if (a.height == b.height) return mergeOrSplit(a, b);
        const auto& branch = asBranch(a);
        const size_type last = branch.count - 1u;
        return spliceChildren(branch, last, last + 1, joinRight(*branch.children[last], b));
    }

    static Replacement joinLeft(const Node& a, const Node& b) {
        if (a.height == b.height) return mergeOrSplit(a, b);
        const auto& branch = asBranch(b);
        return spliceChildren(branch, 0, 1, joinLeft(a, *branch.children[0]));
    }

    // Cuts a tree into valid trees holding [0, i) and [i, size). At each branch on the path,
    // the children left of the cut form one tree that is joined with the left part cut from the
    // child below (and likewise on the right); the joins telescope to O(log n) in total.
    static std::pair<NodePtr, NodePtr> splitAt(const NodePtr& node, size_type i) {
        if (!node || i == 0) return {nullptr, node};
        if (i == node->size) return {node, nullptr};
        if (node->height == 0) {
            const T* values = asLeaf(*node).data();
            return {makeLeaves(i, [&](size_type k) -> const T& { return values[k]; }).first,
                    makeLeaves(node->size - i, [&](size_type k) -> const T& {
                        return values[i + k];
                    }).first};
        }
        const auto& branch = asBranch(*node);
        const size_type j = locate(branch, i);
        // The cut falls on a child boundary (i > 0 on entry, so j > 0): no child is cut.
        if (i == 0) return {childrenAsTree(branch, 0, j), childrenAsTree(branch, j, branch.count)};
        auto [left, right] = splitAt(branch.children[j], i);
        return {join(childrenAsTree(branch, 0, j), std::move(left)),
                join(std::move(right), childrenAsTree(branch, j + 1, branch.count))};
    }

    // Builds a tree over [first, last) bottom-up: leaves as few and as evenly filled as
    // possible, then each level of branches likewise, so every node is at least half full.
    template <class It, class Sentinel> static NodePtr build(It first, Sentinel last) {
        if constexpr (!std::forward_iterator<It>) {
            std::vector<T> gathered;
            for (; first != last; ++first)
                gathered.emplace_back(*first);
            return build(gathered.begin(), gathered.end());
        } else {
            const auto n = static_cast<size_type>(std::ranges::distance(first, last));
            if (n == 0) return nullptr;
            std::vector<NodePtr> level;
            const size_type leaves = (n + kLeafCapacity - 1) / kLeafCapacity;
            level.reserve(leaves);
            for (size_type k = 0; k < leaves; ++k) {
                const size_type count = n / leaves + (k < n % leaves ? 1 : 0);
                auto leaf = std::make_shared<Leaf>();
                for (size_type e = 0; e < count; ++e, ++first)
                    leaf->append(*first);
                level.push_back(std::move(leaf));
            }
            for (std::uint32_t height = 1; level.size() > 1; ++height) {
                const size_type m = level.size();
                const size_type branches = (m + kBranchCapacity - 1) / kBranchCapacity;
                std::vector<NodePtr> above;
                above.reserve(branches);
                size_type next = 0;
                for (size_type k = 0; k < branches; ++k) {
                    const size_type count = m / branches + (k < m % branches ? 1 : 0);
                    auto branch = std::make_shared<Branch>(height);
                    for (size_type c = 0; c < count; ++c)
                        branch->append(level[next++]);
                    above.push_back(std::move(branch));
                }
                level = std::move(above);
            }
            return level.front();
        }
    }

    static bool equalElements(const PersistentVector& a, const PersistentVector& b) {
        if (a.root_ == b.root_) return true;
        if (a.size() != b.size()) return false;
        for (auto ia = a.begin(), ib = b.begin(), end = a.end(); ia != end;) {
            if (ia.current_ == ib.current_) {
                const auto skip = static_cast<size_type>(ia.leafEnd_ - ia.current_);
                ia.position_ += skip - 1;
                ia.current_ += skip - 1;
                ib.position_ += skip - 1;
                ib.current_ += skip - 1;
            } else if (!(*ia == *ib)) {
                return false;
            }
            ++ia;
            ++ib;
        }
        return true;
    }

    static void verifyNode(const Node& node, bool isRoot) {
        const size_type capacity = node.height == 0 ? kLeafCapacity : kBranchCapacity;
        if (node.count > capacity) fail("node over capacity");
        if (!isRoot && node.count < minCount(node)) fail("non-root node less than half full");
        if (node.height == 0) {
            if (node.size != node.count) fail("leaf size differs from its element count");
            return;
        }
        const auto& branch = asBranch(node);
        size_type total = 0;
        for (size_type k = 0; k < branch.count; ++k) {
            const Node& child = *branch.children[k];
            if (child.height + 1 != node.height) fail("leaves at different depths");
            if (branch.sizes[k] != child.size) fail("stale child size in a branch");
            total += child.size;
            verifyNode(child, false);
        }
        if (total != node.size) fail("branch size differs from the sum of its children");
    }

    NodePtr root_;
};

} // namespace pagora::model
