// Seeded random mutations of small level contour files and Z-level settings files: the readers
// must neither crash nor hang nor overrun (the sanitizer build watches), and a list they deliver
// keeps its records' counts within their arrays.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "cycle/base/zfin_settings.h"
#include "testkit/mutate.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

constexpr int fuzz_rounds = 600;
// This array and the next hold a zero byte and have no terminator, so they are passed on with
// sizeof. A view made from the pointer alone would be empty here and would end after six
// characters for the text set.
const char binary_special[] = {0, 1, '\x7f', '\x80', '\xff', 5, 28, '\x88'};
const char text_special[] = {'#', '*', ' ', '\t', '\n', '\r', 0, '1', '.', 'e', '-'};

TEST(ZpathFileFuzz, MutatedFilesReadSafely) {
    testkit::scratch_dir dir;
    const float c[3] = {1.0f, 2.0f, 3.0f};
    // Two closed squares, at z 5 and 4, go one after the other into the same file, so mutations
    // can also hit the second record.
    for (int k = 0; k < 2; ++k) {
        zpath_owner zp{zpath_new(0)};
        zp->z = 5.0 - k;
        zp->closed = 1;
        const float pts[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(zpath_add_point(zp.get(), pts[i][0], pts[i][1], c, i % 2 == 0 ? 1 : -1, 1), 1);
        ASSERT_EQ(zpath_append_binary("seed.zpa", zp.get()), 1);
    }
    const std::string seed = testkit::read_file("seed.zpa");
    std::mt19937 rng(47u);
    for (int round = 0; round < fuzz_rounds; ++round) {
        // Each round mutates the intact seed, not the previous result, so damage does not pile up
        // over the rounds.
        testkit::write_file("f.zpa", testkit::mutate(seed, rng,
                                                     {std::string_view(binary_special,
                                                                       sizeof binary_special)}));
        zpath_list_owner list{zpath_list_read_file("f.zpa")};
        // Refusing a damaged file is a valid outcome; only a delivered list has counts to check.
        if (list == nullptr) continue;
        // Checked before the loop, which indexes items up to count.
        ASSERT_LE(list->count, list->capacity);
        for (int i = 0; i < list->count; ++i) {
            const zPath& z = list->items[i];
            ASSERT_GE(z.count, 0);
            ASSERT_LE(z.count, z.capacity);
        }
    }
}

TEST(ZfinSettingsFuzz, MutatedSettingsFilesReadSafely) {
    testkit::scratch_dir dir;
    const std::string seed =
        "# comment\n*VERTZUSTEL 2.5\n*STARTPT 1 2 3\n*BOUNDARY  a b.bnd\n*A1 note\n*FRTYP 3\n";
    std::mt19937 rng(4711u);
    for (int round = 0; round < fuzz_rounds; ++round) {
        testkit::write_file("f.cfg", testkit::mutate(seed, rng,
                                                     {std::string_view(text_special,
                                                                       sizeof text_special)}));
        // Unlike the contour reader, which may return null, this one must report 1 for every
        // mutation.
        ASSERT_EQ(zfin_settings_read_file("f.cfg"), 1);
        const zfin_settings& s = *zfin_settings_get();
        // Strictly less, because the terminator needs a place too: a text of zfin_text_size
        // characters would leave none.
        ASSERT_LT(std::char_traits<char>::length(s.boundary.data()), zfin_text_size);
        ASSERT_LT(std::char_traits<char>::length(s.a1.data()), zfin_note_size);
    }
}

}  // namespace
}  // namespace tarnwick
