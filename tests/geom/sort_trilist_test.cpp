// Triangle lists (capacities, growth and the running box) and the record sort: both algorithms
// on either side of the 9999/10000 switch, checked against a plain reading of the two
// algorithms for the exact order of equal keys, and the companion array of the pair variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "geom/sort.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

TEST(TriangleLists, DoubleListCapacityGrowthAndBox) {
    trilist* l = trilist_new(0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->capacity, 2);
    // An empty list carries an inverted box, minimum at 1e10 and maximum at -1e10, so the first
    // triangle with ordinary coordinates sets both ends without a special case.
    EXPECT_EQ(l->min.x, 1e10);
    EXPECT_EQ(l->max.z, -1e10);
    const tri3 t{{{0, 0, 0}, {1, 2, 3}, {-1, 5, 0}}};
    std::vector<int> caps;
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(trilist_append(l, t), i);
        caps.push_back(l->capacity);
    }
    // A full list grows by half its capacity, rounded down: 2 + 1 = 3, 3 + 1 = 4, 4 + 2 = 6, 6 + 3
    // = 9. The third, fourth, fifth and seventh appends are the ones that find it full.
    EXPECT_EQ(caps, (std::vector<int>{2, 2, 3, 4, 6, 6, 9}));
    EXPECT_EQ(l->min.x, -1.0);
    EXPECT_EQ(l->min.y, 0.0);
    EXPECT_EQ(l->min.z, 0.0);
    EXPECT_EQ(l->max.x, 1.0);
    EXPECT_EQ(l->max.y, 5.0);
    EXPECT_EQ(l->max.z, 3.0);
    // The source may be an item of the list itself when it grows.
    EXPECT_EQ(trilist_append(l, l->items[0]), 8);
    EXPECT_EQ(trilist_append(l, l->items[7]), 9);
    // Nine items fill the capacity of 9, so of the three self-appends only this one has to enlarge
    // the storage its source lies in. Moving the items before copying the source would leave the
    // reference dangling.
    EXPECT_EQ(trilist_append(l, l->items[8]), 10);
    EXPECT_EQ(l->items[9].v[2].y, 5.0);
    EXPECT_EQ(trilist_free(l), 1);
    EXPECT_EQ(trilist_free(nullptr), 0);
    EXPECT_EQ(trilist_append(nullptr, t), -1);
    trilist* big = trilist_new(7);
    EXPECT_EQ(big->capacity, 7);
    trilist_free(big);
}

TEST(TriangleLists, FloatListCapacityGrowthAndBox) {
    ftrilist* l = ftrilist_new(1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->capacity, 3);
    EXPECT_EQ(l->min_x, 1e10f);
    EXPECT_EQ(l->max_y, -1e10f);
    const ftri3 t{{0, 0, 0, 1, 2, 3, -1, 5, 0}};
    std::vector<int> caps;
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(ftrilist_append(l, t), i);
        caps.push_back(l->capacity);
    }
    // The float list starts at 3 even when asked for 1, then follows the same growth by half: the
    // fourth append gives 4, the fifth 6 and the seventh 9.
    EXPECT_EQ(caps, (std::vector<int>{3, 3, 3, 4, 6, 6, 9}));
    EXPECT_EQ(l->min_x, -1.0f);
    EXPECT_EQ(l->max_z, 3.0f);
    ftrilist_free(l);
    ftrilist_free(nullptr);
    EXPECT_EQ(ftrilist_append(nullptr, t), -1);
}

TEST(TriangleLists, CountedBufferFreeAcceptsNullAndEmpty) {
    counted_buffer_free(nullptr);
    // The buffer comes from the C allocator and is handed over for good: the free function
    // releases the struct as well as its data, so nothing here may touch it afterwards.
    auto* b = static_cast<counted_buffer*>(std::calloc(1, sizeof(counted_buffer)));
    counted_buffer_free(b);  // no data
    b = static_cast<counted_buffer*>(std::calloc(1, sizeof(counted_buffer)));
    b->count = 4;
    b->data = std::malloc(16);
    counted_buffer_free(b);
}

// The id is the record's position before sorting. Two records with equal keys differ only there,
// which lets a test see the order an algorithm leaves them in.
struct keyed {
    std::int32_t key;
    std::int32_t id;
};

int g_compares = 0;

int by_key(const void* a, const void* b) {
    ++g_compares;
    const auto* x = static_cast<const keyed*>(a);
    const auto* y = static_cast<const keyed*>(b);
    // Comparing instead of subtracting keeps the sign right for keys far apart, where a 32-bit
    // difference could overflow.
    return x->key < y->key ? -1 : (x->key > y->key ? 1 : 0);
}

// The two algorithms read off plainly, on whole records, for the order of equal keys.
void reference_sort(std::vector<keyed>& a) {
    const std::size_t n = a.size();
    const auto less = [](const keyed& x, const keyed& y) { return x.key < y.key; };
    if (n <= 1) return;
    if (n <= 9999) {
        // The first gap comes from the series 1, 4, 13, 40 and so on, taking the first term that
        // reaches n / 9. For n = 17 the quotient is 1 and the gap 1; for 18 it is 2 and the gap 4;
        // for 1000 it is 111 and the gap 121.
        std::size_t h = n / 9 <= 1 ? 1 : 4;
        while (n / 9 > 1 && h < n / 9) h = 3 * h + 1;
        // Dividing by 3 walks the series back exactly, 121, 40, 13, 4, 1, and then gives 0, which
        // ends the loop after the pass with gap 1.
        for (; h > 0; h /= 3) {
            for (std::size_t i = h; i < n; ++i) {
                const keyed v = a[i];
                std::size_t j = i;
                // The strict comparison stops at an equal key, and testing j >= h first keeps the
                // unsigned index from wrapping below zero. Passes with wider gaps can still swap
                // equal records, so the sort is not stable.
                for (; j >= h && less(v, a[j - h]); j -= h) a[j] = a[j - h];
                a[j] = v;
            }
        }
        return;
    }
    // Slot 0 stays unused so that the children of node i are 2i and 2i + 1.
    std::vector<keyed> h(n + 1);
    std::copy(a.begin(), a.end(), h.begin() + 1);
    // Nodes above n / 2 have no children and are heaps already. While l is above 1 the loop builds
    // the heap downwards from there; afterwards each round moves the largest record to the end and
    // shrinks r.
    std::size_t l = n / 2 + 1, r = n;
    for (;;) {
        keyed v{};
        if (l > 1) {
            v = h[--l];
        } else {
            v = h[r];
            h[r] = h[1];
            if (--r == 1) {
                h[1] = v;
                break;
            }
        }
        std::size_t i = l, j = 2 * l;
        while (j <= r) {
            // The right child is taken only when strictly larger, so the left one wins a tie.
            // Changing this or the test below would still sort, but would leave equal keys in
            // another order.
            if (j < r && less(h[j], h[j + 1])) ++j;
            if (!less(v, h[j])) break;
            h[i] = h[j];
            i = j;
            j *= 2;
        }
        h[i] = v;
    }
    std::copy(h.begin() + 1, h.end(), a.begin());
}

std::vector<keyed> random_records(std::size_t n, int key_range, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> key(0, key_range);
    std::vector<keyed> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = keyed{key(rng), static_cast<std::int32_t>(i)};
    return v;
}

TEST(RecordSort, NothingIsComparedForNoneOrOneRecord) {
    keyed one{5, 0};
    g_compares = 0;
    EXPECT_EQ(sort_records(&one, 1, sizeof one, by_key), 1);
    EXPECT_EQ(sort_records(nullptr, 0, sizeof one, by_key), 1);
    EXPECT_EQ(sort_records_pair(&one, 1, sizeof one, by_key, &one, sizeof one), 1);
    EXPECT_EQ(g_compares, 0);
}

TEST(RecordSort, SmallAscending) {
    std::int32_t v[5] = {4, -1, 9, 0, 4};
    EXPECT_EQ(sort_records(v, 5, sizeof(std::int32_t),
                           [](const void* a, const void* b) {
                               const auto x = *static_cast<const std::int32_t*>(a);
                               const auto y = *static_cast<const std::int32_t*>(b);
                               return x < y ? -1 : (x > y ? 1 : 0);
                           }),
              1);
    EXPECT_EQ(std::vector<std::int32_t>(v, v + 5), (std::vector<std::int32_t>{-1, 0, 4, 4, 9}));
}

// Either side of the switch between the algorithms, and sizes that change the first gap;
// duplicate keys make the order of equal records visible.
TEST(RecordSort, BothAlgorithmsMatchThePlainReadingRecordForRecord) {
    // The sizes 17 and 18 straddle the change of first gap from 1 to 4, and 9999 and 10000 the
    // change of algorithm.
    for (const std::size_t n : {2u, 17u, 18u, 40u, 1000u, 9999u, 10000u, 20000u}) {
        // Keys run from 0 to n / 4, about four records to a key, so ties are common. For n = 2 the
        // range is 0 and both keys are equal.
        std::vector<keyed> v = random_records(n, static_cast<int>(n / 4), static_cast<unsigned>(n));
        std::vector<keyed> expected = v;
        reference_sort(expected);
        ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end(),
                                   [](const keyed& a, const keyed& b) { return a.key < b.key; }));
        EXPECT_EQ(sort_records(v.data(), n, sizeof(keyed), by_key), 1);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(v[i].key, expected[i].key) << n << " at " << i;
            ASSERT_EQ(v[i].id, expected[i].id) << n << " at " << i;
        }
    }
}

TEST(RecordSort, PairVariantKeepsCompanionsAtTheirPartnersIndex) {
    for (const std::size_t n : {9999u, 10000u}) {
        std::vector<keyed> v = random_records(n, 500, 3);
        // Companion i describes record i: its id and its key.
        std::vector<std::int64_t> companion(n);
        // Keys stay at or below 500, so the factor 100000 keeps id and key apart: id 12 with key
        // 345 gives 1200345. A companion left behind by its record no longer matches.
        for (std::size_t i = 0; i < n; ++i) companion[i] = v[i].id * 100000LL + v[i].key;
        EXPECT_EQ(sort_records_pair(v.data(), n, sizeof(keyed), by_key, companion.data(),
                                    sizeof(std::int64_t)),
                  1);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(companion[i], v[i].id * 100000LL + v[i].key) << n << " at " << i;
            if (i > 0) {
                ASSERT_LE(v[i - 1].key, v[i].key);
            }
        }
        // Without a companion it is the plain sort.
        std::vector<keyed> w = random_records(n, 500, 3), plain = w;
        EXPECT_EQ(sort_records_pair(w.data(), n, sizeof(keyed), by_key, nullptr, 8), 1);
        EXPECT_EQ(sort_records(plain.data(), n, sizeof(keyed), by_key), 1);
        // Two 32-bit fields leave no padding, so comparing bytes compares keys and ids, including
        // the order of ties.
        EXPECT_EQ(std::memcmp(w.data(), plain.data(), n * sizeof(keyed)), 0);
    }
}

}  // namespace
}  // namespace tarnwick
