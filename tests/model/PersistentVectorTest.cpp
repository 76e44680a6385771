/*
 * Checks PersistentVector, an immutable sequence in which every edit returns a new version: a tree
 * of leaves and branches with a height, sharing untouched nodes with the version it came from. A
 * randomized test replays edits against std::vector and keeps old versions to show they never
 * change. Other tests count elements that land in new storage after an edit, probe empty and
 * boundary cases, bound the height under middle erasures and insertions, and check construction,
 * iteration and equality. verify() is called throughout to check the tree's internal rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/PersistentVector.h"

using namespace pagora::model;

namespace {

using Element = std::shared_ptr<const int>;
using Vector = PersistentVector<Element>;

// These concept checks make the vector usable with the std::ranges algorithms used below, such as
// ranges::equal.
static_assert(std::forward_iterator<Vector::const_iterator>);
static_assert(std::ranges::forward_range<Vector>);

// Each element is a separate heap int, so pointer identity as well as value shows whether two
// versions hold the same object; values count up from first.
std::vector<Element> makeElements(std::size_t n, int first = 0) {
    std::vector<Element> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(std::make_shared<const int>(first + int(k)));
    return out;
}

std::vector<int> iota(int n, int first = 0) {
    std::vector<int> out(static_cast<std::size_t>(n));
    std::iota(out.begin(), out.end(), first);
    return out;
}

// Plays thousands of random edits on a PersistentVector and on a std::vector side by side. Every
// step checks the new version's contents, size and invariants and that the previous version is
// unchanged; every hundredth version is kept and checked again at the end, after all later
// edits, to catch a later edit writing into shared nodes.
class PersistentVectorRandomEdits : public ::testing::TestWithParam<unsigned> {};

TEST_P(PersistentVectorRandomEdits, MatchStdVectorAndLeaveOldVersionsIntact) {
    std::mt19937 rng(GetParam());
    // Uniform index in [0, n); n must be positive, which the empty-model reroute below and the
    // nonzero range lengths ensure.
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    int serial = 0;
    // Values come from a running serial, so no two inserted elements are equal and a misplaced
    // element cannot match by accident.
    auto fresh = [&](std::size_t n) {
        auto out = makeElements(n, serial);
        serial += int(n);
        return out;
    };

    enum Op { Set, Insert, Erase, EraseRange, PushBack, InsertRange, InsertSelf, OpCount };
    const char* const opNames[] = {"set",       "insert",       "erase",      "erase range",
                                   "push back", "insert range", "insert self"};
    Vector vector;
    std::vector<Element> model;
    std::vector<std::pair<Vector, std::vector<Element>>> kept;
    constexpr int kSteps = 3000;
    for (int step = 0; step < kSteps; ++step) {
        // Insertions are long while growing and erasures long while shrinking, so the size climbs
        // to about 5,800 (three levels) and comes back down, passing through empty.
        const bool growing = step < kSteps / 2;
        const std::size_t longRange = 30, shortRange = 8;
        auto op = static_cast<Op>(below(OpCount));
        // On an empty vector the ops that pick an existing element become an insertion.
        if (model.empty() && (op == Set || op == Erase || op == EraseRange)) op = Insert;

        // Snapshots of the version and the model before the edit, compared afterwards to prove the
        // edit left the old version as it was.
        const Vector before = vector;
        const std::vector<Element> modelBefore = model;
        switch (op) {
        case Set: {
            const std::size_t i = below(model.size());
            const Element value = fresh(1)[0];
            vector = vector.set(i, value);
            model[i] = value;
            break;
        }
        case Insert: {
            const std::size_t i = below(model.size() + 1);
            const Element value = fresh(1)[0];
            vector = vector.insert(i, value);
            model.insert(model.begin() + std::ptrdiff_t(i), value);
            break;
        }
        case Erase: {
            const std::size_t i = below(model.size());
            vector = vector.erase(i);
            model.erase(model.begin() + std::ptrdiff_t(i));
            break;
        }
        case EraseRange: {
            const std::size_t first = below(model.size() + 1);
            // Up to 7 elements are erased while growing and up to 119 while shrinking, clipped at
            // the end of the vector.
            const std::size_t last =
                std::min(model.size(), first + below(growing ? shortRange : longRange * 4));
            vector = vector.erase(first, last);
            model.erase(model.begin() + std::ptrdiff_t(first),
                        model.begin() + std::ptrdiff_t(last));
            break;
        }
        case PushBack: {
            const Element value = fresh(1)[0];
            vector = vector.pushBack(value);
            model.push_back(value);
            break;
        }
        case InsertRange: {
            const std::size_t i = below(model.size() + 1);
            const auto values = fresh(below(growing ? longRange : shortRange));
            vector = vector.insert(i, values);
            model.insert(model.begin() + std::ptrdiff_t(i), values.begin(), values.end());
            break;
        }
        case InsertSelf: {
            // A prefix of the vector itself, so one tree shares nodes with itself.
            const std::size_t n = std::min(model.size(), below(growing ? longRange : shortRange));
            const std::size_t i = below(model.size() + 1);
            // erase(n, size) keeps only the first n elements; inserting that prefix back into the
            // same vector mixes nodes from one tree.
            vector = vector.insert(i, vector.erase(n, model.size()));
            const std::vector<Element> prefix(model.begin(), model.begin() + std::ptrdiff_t(n));
            model.insert(model.begin() + std::ptrdiff_t(i), prefix.begin(), prefix.end());
            break;
        }
        case OpCount:
            break;
        }

        SCOPED_TRACE(::testing::Message()
                     << "step " << step << ", " << opNames[op] << ", size " << model.size());
        ASSERT_NO_THROW(vector.verify());
        ASSERT_EQ(vector.size(), model.size());
        ASSERT_EQ(vector.empty(), model.empty());
        ASSERT_TRUE(std::ranges::equal(vector, model));
        ASSERT_TRUE(std::ranges::equal(before, modelBefore));
        // The shared ends found by skipping shared subtrees equal the element-wise ones.
        const std::size_t shorter = std::min(model.size(), modelBefore.size());
        std::size_t head = 0, tail = 0;
        while (head < shorter && model[head] == modelBefore[head])
            ++head;
        while (tail < shorter &&
               model[model.size() - 1 - tail] == modelBefore[modelBefore.size() - 1 - tail])
            ++tail;
        ASSERT_EQ(commonPrefix(before, vector), head);
        ASSERT_EQ(commonSuffix(before, vector), tail);
        ASSERT_EQ(commonSuffix(vector, before), tail);
        // Random probes check operator[] directly, on top of the iteration compared above.
        for (int probe = 0; probe < 4 && !model.empty(); ++probe) {
            const std::size_t i = below(model.size());
            ASSERT_EQ(vector[i], model[i]) << "index " << i;
        }
        // Steps 0, 100, and so on to 2900 are kept, 30 versions in all.
        if (step % 100 == 0) kept.emplace_back(vector, model);
    }
    for (const auto& [version, contents] : kept) {
        EXPECT_NO_THROW(version.verify());
        EXPECT_EQ(version.toVector(), contents);
    }
}

// Each seed fixes the mt19937 sequence, so every run replays the same edits.
INSTANTIATE_TEST_SUITE_P(Seeds, PersistentVectorRandomEdits, ::testing::Values(1u, 2024u, 77777u));

// Each edit copies only the few leaves on its path: every other element of the new version is
// the very object stored in the old version's leaves, and the old version is untouched.
TEST(PersistentVectorSharing, EditsCopyOnlyTheLeavesOnTheirPath) {
    struct Case {
        const char* name;
        std::size_t size;
        std::function<Vector(const Vector&)> edit;
        // Where old element k sits in the new version; npos when it was replaced or removed.
        std::function<std::size_t(std::size_t)> newIndex;
        std::size_t leavesCopied;
    };
    // The largest size_t marks an old element that has no place in the new version.
    const std::size_t npos = std::size_t(-1);
    const Element replacement = std::make_shared<const int>(-1);
    const auto inserted = makeElements(100, -1000);
    const Case cases[] = {
        {"set middle", 1000, [&](const Vector& v) { return v.set(500, replacement); },
         [&](std::size_t k) { return k == 500 ? npos : k; }, 1},
        {"insert middle", 20000, [&](const Vector& v) { return v.insert(10000, replacement); },
         [](std::size_t k) { return k < 10000 ? k : k + 1; }, 2},
        {"erase middle", 20000, [](const Vector& v) { return v.erase(10000); },
         [&](std::size_t k) { return k < 10000    ? k
                                     : k == 10000 ? npos
                                                  : k - 1; }, 2},
        {"push back", 20000, [&](const Vector& v) { return v.pushBack(replacement); },
         [](std::size_t k) { return k; }, 2},
        {"erase range", 20000, [](const Vector& v) { return v.erase(5000, 15000); },
         [&](std::size_t k) { return k < 5000    ? k
                                     : k < 15000 ? npos
                                                 : k - 10000; }, 4},
        {"insert range", 20000, [&](const Vector& v) { return v.insert(10000, inserted); },
         [](std::size_t k) { return k < 10000 ? k : k + 100; }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto elements = makeElements(c.size);
        const Vector original(elements);
        const Vector edited = c.edit(original);

        std::size_t copied = 0;
        for (std::size_t k = 0; k < c.size; ++k) {
            ASSERT_EQ(original[k], elements[k]);
            const std::size_t to = c.newIndex(k);
            if (to == npos) continue;
            ASSERT_EQ(edited[to], elements[k]) << "element " << k;
            // Equal pointers at different addresses mean the element was copied into a new leaf; a
            // shared leaf yields the very same address.
            if (&edited[to] != &original[k]) ++copied;
        }
        // The copies may not exceed the listed number of full leaves, one leaf's worth for "set
        // middle".
        EXPECT_LE(copied, c.leavesCopied * Vector::kLeafCapacity);
    }
    // The replaced element is held by the new version only.
    const Vector original(makeElements(1000));
    const Vector edited = original.set(500, replacement);
    EXPECT_EQ(edited[500], replacement);
    // The old version still holds 500 at index 500.
    EXPECT_EQ(*original[500], 500);
}

TEST(PersistentVectorEdges, EmptyVectorRejectsIndexedAccessAndAcceptsInsertion) {
    const Vector empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.height(), 0u);
    EXPECT_TRUE(empty.begin() == empty.end());
    EXPECT_THROW((void)empty.at(0), std::out_of_range);
    EXPECT_THROW((void)empty.front(), std::out_of_range);
    EXPECT_THROW((void)empty.back(), std::out_of_range);
    const Element value = std::make_shared<const int>(1);
    EXPECT_THROW((void)empty.set(0, value), std::out_of_range);
    EXPECT_THROW((void)empty.erase(0), std::out_of_range);
    EXPECT_THROW((void)empty.erase(0, 1), std::out_of_range);
    // Insertion accepts an index equal to the size, 0 here, but not one past it.
    EXPECT_THROW((void)empty.insert(1, value), std::out_of_range);
    // An empty erase range at 0 and an empty insertion are accepted even on an empty vector.
    EXPECT_TRUE(empty.erase(0, 0).empty());
    EXPECT_TRUE(empty.insert(0, std::vector<Element>{}).empty());
    EXPECT_EQ(empty, Vector(std::vector<Element>{}));

    const Vector one = empty.insert(0, value);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front(), value);
    EXPECT_EQ(one.back(), value);
    EXPECT_TRUE(one.erase(0).empty());
    EXPECT_TRUE(one.erase(0, 1).empty());
    EXPECT_THROW((void)one.at(1), std::out_of_range);
    // A reversed range throws even though its first index is not past the end.
    EXPECT_THROW((void)one.erase(1, 0), std::out_of_range);
    EXPECT_NO_THROW(one.erase(0).verify());
}

// Edits at the ends and across leaf boundaries of a three-level vector, against std::vector.
TEST(PersistentVectorEdges, EditsAtEndsAndAcrossLeaves) {
    using Ints = PersistentVector<int>;
    struct Case {
        const char* name;
        std::function<Ints(const Ints&)> edit;
        std::function<void(std::vector<int>&)> expect;
    };
    const int n = 5000;
    const std::vector<int> block = iota(300, -300);
    const Case cases[] = {
        {"insert at 0", [](const Ints& v) { return v.insert(0, -1); },
         [](auto& m) { m.insert(m.begin(), -1); }},
        {"insert at size", [](const Ints& v) { return v.insert(n, -1); },
         [](auto& m) { m.push_back(-1); }},
        {"insert range at 0", [&](const Ints& v) { return v.insert(0, block); },
         [&](auto& m) { m.insert(m.begin(), block.begin(), block.end()); }},
        {"insert range at size", [&](const Ints& v) { return v.insert(n, block); },
         [&](auto& m) { m.insert(m.end(), block.begin(), block.end()); }},
        {"insert list",
         [](const Ints& v) {
             // The braced list selects the initializer-list insertion, placing all three values at
             // index 7.
             return v.insert(7, {-1, -2, -3});
         },
         [](auto& m) {
             m.insert(m.begin() + 7, {-1, -2, -3});
         }},
        {"erase first", [](const Ints& v) { return v.erase(0); },
         [](auto& m) { m.erase(m.begin()); }},
        {"erase last", [](const Ints& v) { return v.erase(n - 1); }, [](auto& m) { m.pop_back(); }},
        {"erase range across leaves", [](const Ints& v) { return v.erase(10, n - 10); },
         [](auto& m) { m.erase(m.begin() + 10, m.end() - 10); }},
        {"erase head", [](const Ints& v) { return v.erase(0, 4000); },
         [](auto& m) { m.erase(m.begin(), m.begin() + 4000); }},
        {"erase tail", [](const Ints& v) { return v.erase(1, n); },
         [](auto& m) { m.erase(m.begin() + 1, m.end()); }},
        {"erase everything", [](const Ints& v) { return v.erase(0, n); },
         [](auto& m) { m.clear(); }},
        {"insert itself in the middle", [](const Ints& v) { return v.insert(2500, v); },
         [](auto& m) {
             const auto copy = m;
             m.insert(m.begin() + 2500, copy.begin(), copy.end());
         }},
    };
    // Every case edits the same original, which is then checked to be unchanged.
    const Ints original(iota(n));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> expected = iota(n);
        c.expect(expected);
        const Ints edited = c.edit(original);
        EXPECT_NO_THROW(edited.verify());
        EXPECT_EQ(edited.toVector(), expected);
        EXPECT_EQ(original.toVector(), iota(n));
    }
}

// The most levels a valid tree of n elements can have: with every node but the root at least
// half full and the root holding two children, h >= 2 levels need 2 * (B/2)^(h-2) * (L/2)
// elements for leaf capacity L and fan-out B.
template <class V> std::size_t maxHeight(std::size_t n) {
    // Traced: below L elements the tree has 1 level, from L it may have 2, and each further factor
    // of B/2 allows one more level.
    if (n == 0) return 0;
    std::size_t height = 1;
    for (std::size_t least = V::kLeafCapacity; least <= n; least *= V::kBranchCapacity / 2)
        ++height;
    return height;
}

// Height stays logarithmic under edits that defeat trees without rebalancing: draining a vector
// from the middle one element at a time, then refilling it the same way.
TEST(PersistentVectorBalance, DrainingAndRefillingFromTheMiddleKeepsTheTreeShallow) {
    using Ints = PersistentVector<int>;
    const int n = 20000;
    Ints vector;
    for (int k = 0; k < n; ++k)
        vector = vector.pushBack(k);
    EXPECT_LE(vector.height(), maxHeight<Ints>(vector.size()));
    for (int k = 0; k < n; ++k) {
        // Repeated erasure at the middle empties the tree from its interior. The assertion at
        // every size requires the height to stay within the bound above.
        vector = vector.erase(vector.size() / 2);
        ASSERT_LE(vector.height(), maxHeight<Ints>(vector.size())) << "size " << vector.size();
        if (k % 997 == 0) {
            ASSERT_NO_THROW(vector.verify()) << "after " << k << " erasures";
        }
    }
    EXPECT_TRUE(vector.empty());
    for (int k = 0; k < n; ++k) {
        // Refilling at the middle inserts into the interior, where unbalanced growth would deepen
        // one path.
        vector = vector.insert(vector.size() / 2, k);
        ASSERT_LE(vector.height(), maxHeight<Ints>(vector.size())) << "size " << vector.size();
    }
    EXPECT_NO_THROW(vector.verify());
    EXPECT_EQ(vector.size(), std::size_t(n));
}

TEST(PersistentVectorConstruction, EverySourceGivesTheSameSequence) {
    const std::vector<int> values = iota(10000);
    const PersistentVector<int> fromVector(values);
    // std::list gives bidirectional iterators and istream_iterator single-pass input iterators, so
    // the iterator-pair constructor cannot measure the length before reading.
    const std::list<int> list(values.begin(), values.end());
    const PersistentVector<int> fromList(list.begin(), list.end());
    std::istringstream text("3 1 4 1 5 9 2 6");
    const PersistentVector<int> fromStream{std::istream_iterator<int>(text),
                                           std::istream_iterator<int>()};
    const PersistentVector<int> fromInitializerList{3, 1, 4, 1, 5, 9, 2, 6};

    EXPECT_NO_THROW(fromVector.verify());
    EXPECT_EQ(fromVector.toVector(), values);
    EXPECT_EQ(fromList, fromVector);
    EXPECT_EQ(fromStream, fromInitializerList);
    EXPECT_EQ(fromStream.toVector(), (std::vector<int>{3, 1, 4, 1, 5, 9, 2, 6}));
    // Ten thousand elements built in bulk make three levels.
    EXPECT_EQ(fromVector.height(), 3u);

    // An element type that is itself a range is inserted whole, not character by character.
    const PersistentVector<std::u16string> strings =
        PersistentVector<std::u16string>().insert(0, u"abc");
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings.front(), u"abc");
}

TEST(PersistentVectorIteration, WorksWithStandardAlgorithmsAcrossLeaves) {
    const std::vector<int> values = iota(3000, 1);
    const PersistentVector<int> vector(values);
    EXPECT_EQ(std::distance(vector.begin(), vector.end()), 3000);
    // The sum 3000 * 3001 / 2 = 4,501,500 is accumulated as long from the 0L start.
    EXPECT_EQ(std::accumulate(vector.begin(), vector.end(), 0L), 3000L * 3001 / 2);
    EXPECT_TRUE(std::ranges::equal(vector, values));
    const auto found = std::find(vector.begin(), vector.end(), 2345);
    ASSERT_NE(found, vector.end());
    EXPECT_EQ(*found, 2345);
    EXPECT_EQ(std::find(vector.begin(), vector.end(), -1), vector.end());
    int expected = 1;
    for (int value : vector)
        ASSERT_EQ(value, expected++);
    auto it = vector.begin();
    // Post-increment yields the old position's value and then advances.
    EXPECT_EQ(*it++, 1);
    EXPECT_EQ(*it, 2);
}

TEST(PersistentVectorEquality, ComparesElementsWhateverTheTreeShape) {
    const std::vector<int> values = iota(2000);
    // One bulk build and 2000 separate pushBacks can give differently shaped trees; equality
    // compares elements, not nodes.
    const PersistentVector<int> bulk(values);
    PersistentVector<int> appended;
    for (int value : values)
        appended = appended.pushBack(value);
    EXPECT_EQ(bulk, appended);
    EXPECT_EQ(bulk, PersistentVector<int>(bulk));
    EXPECT_NE(bulk, bulk.set(1999, -1));
    EXPECT_NE(bulk, bulk.set(0, -1));
    EXPECT_NE(bulk, bulk.erase(1999));
    // Sharing most leaves with the original, differing in one.
    EXPECT_NE(bulk.set(1000, -1), bulk);
    // Setting the original value back restores equality.
    EXPECT_EQ(bulk.set(1000, -1).set(1000, 1000), bulk);
}

} // namespace
