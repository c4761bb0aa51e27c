// Rest-information files: what the writer keeps of a scan line, the byte layout, and the
// bi-contact points the reader builds from the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/comp_scale.h"
#include "geom/model.h"
#include "rest/setup/rif.h"
#include "testkit/message_sink.h"
#include "testkit/rif_kit.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;

namespace {

using line_pts = testkit::rif_line_pts;

tw::rif_header ball_header(double r) { return testkit::rif_ball_header(r); }

std::vector<std::int32_t> write_file(const char* path, tw::rif_header h,
                                     const std::vector<line_pts>& lines) {
    return testkit::rif_write_file(path, h, lines);
}

line_pts turning_pair(double r, double turn_deg, double y) {
    return testkit::rif_turning_pair(r, turn_deg, y);
}

class RifFile : public ::testing::Test {
protected:
    void TearDown() override {
        tw::rif_info_free();
        tw::comp_scale = 1.0;
    }
    testkit::scratch_dir dir_;
};

TEST_F(RifFile, JumpDistanceDependsOnTheRadius) {
    line_pts l;
    l.centres = {tw::vec3{0, 0, 0}, tw::vec3{1.9, 0, 0}, tw::vec3{3.8, 0, 0}};
    l.contacts = {tw::vec3{0, 0, -8}, tw::vec3{1.9, 0, -8}, tw::vec3{2.0, 0, -8}};
    // 1.9 apart is no jump for radius 8 (d = 2), the last step of 0.1 neither.
    EXPECT_EQ(write_file("a.rif", ball_header(8.0), {l}), std::vector<std::int32_t>{0});
    EXPECT_EQ(std::filesystem::file_size("a.rif"), 240u + 4u);
    // With radius 3 (d = 1.5) the first pair jumps: its two points are written.
    EXPECT_EQ(write_file("b.rif", ball_header(3.0), {l}), std::vector<std::int32_t>{2});
    EXPECT_EQ(std::filesystem::file_size("b.rif"), 240u + 4u + 2u * 56u);
}

TEST_F(RifFile, HeaderLengthsLeaveInInputUnitsRecordsStay) {
    tw::comp_scale = 4.0;
    line_pts l = turning_pair(30.0, 5.0, 0.0);
    ASSERT_EQ(write_file("s.rif", ball_header(30.0), {l}), std::vector<std::int32_t>{2});
    const std::string bytes = testkit::read_file("s.rif");
    ASSERT_EQ(bytes.size(), 240u + 4u + 2u * 56u);
    std::int32_t mark = 0;
    double radius = 0.0;
    std::memcpy(&mark, bytes.data(), 4);
    std::memcpy(&radius, bytes.data() + 8, 8);
    EXPECT_EQ(mark, 100);
    EXPECT_DOUBLE_EQ(radius, 7.5);
    double cx = 0.0;
    std::memcpy(&cx, bytes.data() + 244 + 56, 8);
    EXPECT_DOUBLE_EQ(cx, 3.0);  // second record's centre, computation units
    for (std::size_t rec = 0; rec < 2; ++rec) {
        const std::size_t flag_at = 244 + rec * 56 + 48;
        EXPECT_EQ(bytes[flag_at], 1);
        for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(bytes[flag_at + i], 0);
    }
}

TEST_F(RifFile, ReaderKeepsTurnsFromFiveDegrees) {
    const double r = 30.0;  // large enough that a 5 degree turn spreads the contacts over L = 2
    write_file("tmpx.rif", ball_header(r),
               {turning_pair(r, 5.0, 0.0), turning_pair(r, 4.9, 10.0), line_pts{}});
    write_file("tmpy.rif", ball_header(r), {turning_pair(r, 6.0, 20.0)});
    tw::rif_read_params params{};
    tw::rif_params_fill(&params, "tmpx.rif");
    ASSERT_EQ(tw::rif_load(&params, "tmpx.rif", "tmpy.rif"), 1);
    EXPECT_FALSE(std::filesystem::exists("tmpx.rif"));
    EXPECT_FALSE(std::filesystem::exists("tmpy.rif"));
    const tw::rif_list* info = tw::rif_info();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->count, 2);
    for (int i = 0; i < info->count; ++i) {
        const tw::bicontact_point& p = info->points[i];
        EXPECT_NE(p.centre.y, 10.0);  // the 4.9 degree pair is not a rest point
        EXPECT_DOUBLE_EQ(p.centre.x, 3.0);
        // Both contacts on the ball around the centre, on either side of the lowest point.
        for (const tw::vec3& c : {p.first, p.second}) {
            EXPECT_NEAR(std::hypot(c.x - p.centre.x, c.z - p.centre.z), r, 1e-9);
        }
        EXPECT_LT((p.first.x - p.centre.x) * (p.second.x - p.centre.x), 0.0);
    }
}

TEST_F(RifFile, BadFilesFailCleanly) {
    testkit::message_sink sink;
    tw::rif_read_params params{};
    tw::rif_params_fill(&params, "none.rif");
    EXPECT_EQ(tw::rif_load(&params, "none.rif", nullptr), -1);
    EXPECT_TRUE(sink.has("1608,none.rif"));
    EXPECT_EQ(tw::rif_info(), nullptr);

    testkit::write_file("short.rif", std::string(100, '\0'));
    tw::rif_list* list = tw::rif_list_new(10);
    EXPECT_EQ(tw::rif_read(list, &params, "short.rif"), -3);
    EXPECT_TRUE(sink.has("1304,"));

    // A line count beyond the reader's buffer ends the file like a short read.
    write_file("big.rif", ball_header(30.0), {turning_pair(30.0, 6.0, 0.0)});
    {
        std::FILE* f = std::fopen("big.rif", "ab");
        const std::uint32_t n = 20001;
        std::fwrite(&n, 4, 1, f);
        std::fclose(f);
    }
    EXPECT_EQ(tw::rif_read(list, &params, "big.rif"), 1);
    EXPECT_EQ(list->count, 1);
    tw::rif_list_free(list);
}

// A line of more records than the writer and reader pass through stdio at once reads back
// record for record; a file cut anywhere inside the line fails the line, whether the cut falls
// in a number, between records or on a block's edge.
TEST_F(RifFile, LongLinesReadBackAndEveryCutFailsTheLine) {
    line_pts l;
    for (int i = 0; i < 150; ++i) {  // 2 apart with radius 3 (d = 1.5): every point is kept
        l.centres.push_back(tw::vec3{2.0 * i, 0.25 * i, -0.5 * i});
        l.contacts.push_back(tw::vec3{2.0 * i + 0.125, 0.25 * i - 1.0, -0.5 * i - 2.75});
    }
    ASSERT_EQ(write_file("long.rif", ball_header(3.0), {l}), std::vector<std::int32_t>{150});
    const std::uintmax_t full = std::filesystem::file_size("long.rif");
    ASSERT_EQ(full, 240u + 4u + 150u * 56u);

    const auto read_line = [](const char* path, std::vector<tw::rif_record>* records) {
        std::FILE* f = std::fopen(path, "rb");
        EXPECT_NE(f, nullptr);
        tw::rif_header h{};
        EXPECT_EQ(tw::rif_read_header(f, &h), 0);
        std::int32_t n = -7;
        const int r = tw::rif_read_records(f, &n, records->data(), static_cast<std::int32_t>(records->size()));
        std::fclose(f);
        EXPECT_EQ(n, r == 0 ? 150 : -7) << "the count is left alone on failure";
        return r;
    };
    std::vector<tw::rif_record> records(200);
    ASSERT_EQ(read_line("long.rif", &records), 0);
    for (std::size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(records[i].centre.x, l.centres[i].x);
        EXPECT_EQ(records[i].centre.y, l.centres[i].y);
        EXPECT_EQ(records[i].centre.z, l.centres[i].z);
        EXPECT_EQ(records[i].contact.x, l.contacts[i].x);
        EXPECT_EQ(records[i].contact.y, l.contacts[i].y);
        EXPECT_EQ(records[i].contact.z, l.contacts[i].z);
        EXPECT_EQ(records[i].flag, 1);
    }

    const std::string bytes = testkit::read_file("long.rif");
    const std::uintmax_t block_edge = 244u + 64u * 56u;
    for (const std::uintmax_t cut : {std::uintmax_t{244}, std::uintmax_t{245}, std::uintmax_t{244 + 8},
                                     std::uintmax_t{244 + 56}, block_edge - 1, block_edge, block_edge + 1,
                                     block_edge + 64u * 56u, full - 56, full - 1}) {
        testkit::write_file("cut.rif", bytes.substr(0, static_cast<std::size_t>(cut)));
        EXPECT_EQ(read_line("cut.rif", &records), -1) << cut;
    }
}

TEST(TorusTests, SideContactsAndCornerAngles) {
    const tw::vec3 ca{0, 0, 0};
    const tw::vec3 cb{1, 0, 0};
    // Side contacts on opposite sides: apart.
    EXPECT_EQ(tw::torus_side_contacts_apart(4.0, 1.0, ca, tw::vec3{-3.5, 0, -0.5}, cb,
                                            tw::vec3{4.5, 0, -0.5}),
              1);
    // Same side: the directions agree.
    EXPECT_EQ(tw::torus_contacts_apart(4.0, 1.0, ca, tw::vec3{3.5, 0, -0.5}, cb,
                                       tw::vec3{4.5, 0, -0.6}),
              0);
    // Heights 1 apart with corner angles far apart.
    EXPECT_EQ(tw::torus_contacts_apart(4.0, 2.0, ca, tw::vec3{3.0, 0, -0.2}, cb,
                                       tw::vec3{4.0, 0, -1.9}),
              1);
    // The same corner angles with heights less than 1 apart.
    EXPECT_EQ(tw::torus_contacts_apart(4.0, 2.0, ca, tw::vec3{3.0, 0, -0.2}, cb,
                                       tw::vec3{4.0, 0, -1.1}),
              0);
}

TEST(TorusTests, ContactsOnTheTubesLowestCircleAreSideContactsWhateverTheRounding) {
    // Contacts on opposite sides of the circle at radius - corner, where the tube meets the flat
    // bottom, computed to it, one bit inside it or one bit outside: the same answer at every unit.
    for (const double s : {1e-3, 1.0, 25.4, 1e3}) {
        const double radius = 4.0 * s, corner = 1.0 * s, side = radius - corner;
        for (const double d : {side, std::nextafter(side, 0.0), std::nextafter(side, 2.0 * side)}) {
            const tw::vec3 c{0, 0, 0};
            EXPECT_EQ(tw::torus_side_contacts_apart(radius, corner, c, tw::vec3{-d, 0, -corner}, c,
                                                    tw::vec3{d, 0, -corner}),
                      1)
                << "scale " << s << ", distance " << d - side << " from the circle";
            EXPECT_EQ(tw::torus_contacts_apart(radius, corner, c, tw::vec3{0, -d, -corner}, c,
                                               tw::vec3{0, d, -corner}),
                      1)
                << "scale " << s << ", distance " << d - side << " from the circle";
        }
        // Well inside the circle the contacts lie on the flat bottom: not side contacts.
        const tw::vec3 c{0, 0, 0};
        EXPECT_EQ(tw::torus_side_contacts_apart(radius, corner, c, tw::vec3{-0.99 * side, 0, -corner}, c,
                                                tw::vec3{0.99 * side, 0, -corner}),
                  0);
    }
}

}  // namespace
