// Output channels, hooks and the byte layout of every emitter's records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "testkit/cycle_fixture.h"

namespace cycle_test {
namespace {

// Fields read at a byte offset, as a host that mirrors the record layout reads them.
double f64_at(const output_record& r, std::size_t offset) {
    double v;
    // Copying the bytes avoids reading a double through a pointer of another type, and works at
    // any offset whatever its alignment.
    std::memcpy(&v, r.bytes + offset, sizeof v);
    return v;
}
std::int32_t i32_at(const output_record& r, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, r.bytes + offset, sizeof v);
    return v;
}
std::string text_at(const output_record& r, std::size_t offset) {
    // Reads up to the first zero byte, so the emitter must have terminated the text inside the
    // record.
    return std::string(reinterpret_cast<const char*>(r.bytes + offset));
}

// Appends a keyword entry (file order, empty values allowed).
param_list* add_keyword(param_list* list, const char* key, const char* value) {
    // The zeroed node already has a null next pointer, which the walk to the end of the list
    // relies on. Name and value are copies, so the node does not depend on the caller's strings.
    auto* node = static_cast<param_list*>(mem_alloc_zero(sizeof(param_list)));
    node->name = str_dup(key);
    node->value = str_dup(value);
    node->flag = 21;
    // The first node becomes the head; otherwise the old head is returned. Callers can therefore
    // assign the result in both cases.
    if (list == nullptr) return node;
    param_list* last = list;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    return list;
}

// A cycle with every channel 0..42 registered to a recording handler.
struct recording_cycle {
    cycle_class c = make_test_class();
    recording_cycle() {
        // The probe is shared between tests, so it is cleared before anything is registered.
        current_probe() = probe{};
        for (int ch = 0; ch <= 42; ++ch) (void)cycle_channel_register(&c, ch, on_record, on_record, 1);
    }
    // Frees the channels and both lists. Anything else a test hangs on the cycle, such as
    // parameter_file, it must free itself.
    ~recording_cycle() { cycle_channels_free(&c); param_list_free(c.params); param_list_free(c.cfg); }
    // One list serves all instances, because a hook is a plain function without access to the
    // object. It keeps its contents until track_channels clears it.
    static std::vector<std::pair<int, output_record>>& seen() {
        static std::vector<std::pair<int, output_record>> s;
        return s;
    }
    // Handlers do not learn their channel; a hook per channel records it.
    static int on_record(cycle_class*, output_record*) { return 7; }
    // Call this after filling the parameter lists and before emitting: records sent earlier are
    // not seen. The channels must already be registered, since a hook cannot be added to an
    // unknown one.
    void track_channels() {
        seen().clear();
        for (int ch = 0; ch <= 42; ++ch)
            (void)cycle_hook_add(&c, ch, hook, static_cast<std::uintptr_t>(ch), nullptr, 0);
    }
    static int hook(cycle_class*, output_record* r, std::uintptr_t ch) {
        // The record is copied, so it stays readable after the emitter has returned and its own
        // record is gone.
        seen().emplace_back(static_cast<int>(ch), *r);
        return 1;
    }
};

// Registers 42, 0 and 31 and expects them stored in ascending order, then replaces the handler of
// 31.
TEST(Channels, SortedRegistrationAndReplacementKeepsHooks) {
    cycle_class c = make_test_class();
    ASSERT_EQ(cycle_channel_register(&c, 42, record_handler, nullptr, 1), 1);
    ASSERT_EQ(cycle_channel_register(&c, 0, record_handler, nullptr, 1), 1);
    ASSERT_EQ(cycle_channel_register(&c, 31, record_handler, nullptr, 1), 1);
    ASSERT_EQ(c.channels.size(), 3u);
    EXPECT_EQ(c.channels[0].number, 0);
    EXPECT_EQ(c.channels[1].number, 31);
    EXPECT_EQ(c.channels[2].number, 42);

    static int hook_calls = 0;
    // Captureless lambdas can only count in statics, and statics keep their value if the test is
    // repeated in the same process, so they are set back here.
    hook_calls = 0;
    auto hook = [](cycle_class*, output_record*, std::uintptr_t) { return ++hook_calls, 0; };
    ASSERT_EQ(cycle_hook_add(&c, 31, hook, 0, nullptr, 0), 1);
    static int second_handler_calls = 0;
    auto second = [](cycle_class*, output_record*) { return ++second_handler_calls, 5; };
    // Replaces the handler in place: there are still three channels, and the hook added before
    // must run with the new handler.
    ASSERT_EQ(cycle_channel_register(&c, 31, second, nullptr, 1), 1);
    EXPECT_EQ(c.channels.size(), 3u);
    output_record r{};
    // The result is the handler's 5, not the hook's 0.
    EXPECT_EQ(cycle_emit(&c, 31, &r), 5);
    EXPECT_EQ(second_handler_calls, 1);
    EXPECT_EQ(hook_calls, 1);
    cycle_channels_free(&c);
    EXPECT_TRUE(c.channels.empty());
}

TEST(Channels, HookAddRefusals) {
    cycle_class c = make_test_class();
    auto hook = [](cycle_class*, output_record*, std::uintptr_t) { return 1; };
    EXPECT_EQ(cycle_hook_add(&c, 3, hook, 0, nullptr, 0), 0);  // not registered
    ASSERT_EQ(cycle_channel_register(&c, 3, record_handler, nullptr, 1), 1);
    // With neither hook given there is nothing to add, so the call is refused although the channel
    // exists.
    EXPECT_EQ(cycle_hook_add(&c, 3, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(cycle_hook_add(&c, 3, hook, 0, nullptr, 0), 1);
    cycle_channels_free(&c);
}

TEST(Channels, DeliveryRules) {
    probe& p = current_probe();
    p = probe{};
    cycle_class c = make_test_class();
    record_events(&c);
    // Arms the event for the first record. Event 312 must come once, with the first emit, and not
    // again for later records.
    c.first_record_pending = 1;
    static int pof_hook = 0, pcf_hook = 0;
    pof_hook = pcf_hook = 0;
    ASSERT_EQ(cycle_channel_register(&c, 1, record_handler, nullptr, 1), 1);
    ASSERT_EQ(cycle_channel_register(&c, 2, record_handler, record_handler, 2), 1);
    // The second hook slot serves PCF output and may be filled on its own. It must stay silent
    // until the output mode changes.
    ASSERT_EQ(cycle_hook_add(&c, 1, nullptr, 0,
                             [](cycle_class*, output_record*, std::uintptr_t) { return ++pcf_hook; },
                             0),
              1);
    ASSERT_EQ(cycle_hook_add(&c, 1,
                             [](cycle_class*, output_record*, std::uintptr_t) { return ++pof_hook; },
                             0, nullptr, 0),
              1);
    output_record r{};
    p.events.clear();
    EXPECT_EQ(cycle_emit(&c, 9, &r), 0);  // unregistered: dropped, still the first record
    EXPECT_EQ(p.events, std::vector<int>{312});
    EXPECT_EQ(cycle_emit(&c, 2, &r), 0);  // enabled value 2 delivers nothing
    EXPECT_EQ(cycle_emit(&c, 1, &r), 1);
    EXPECT_EQ(p.events, std::vector<int>{312});
    EXPECT_EQ(p.records.size(), 1u);
    EXPECT_EQ(pof_hook, 1);
    EXPECT_EQ(pcf_hook, 0);
    // In PCF mode the missing handler makes the result 0. The hook's own return value of 1 does
    // not take its place.
    c.output_mode = output_mode_pcf;
    EXPECT_EQ(cycle_emit(&c, 1, &r), 0);  // no PCF handler, but the PCF hook runs
    EXPECT_EQ(pcf_hook, 1);
    EXPECT_EQ(pof_hook, 1);
    cycle_channels_free(&c);
}

// The byte offsets at which a host reads the fields of each record family, as the public
// header documents them; the other tests read the fields by name.
TEST(Records, FieldsSitAtTheHostByteOffsets) {
    // The sizes add up: a pair has its name at 8 and its text at 264, which leaves 520 bytes up to
    // 784. A single text has the 776 bytes from offset 8.
    static_assert(sizeof(output_record) == 784);
    recording_cycle rc;
    rc.track_channels();
    path_feed_xyz(&rc.c, 1, 2, 3);
    path_arc_xy(&rc.c, 1, 10, 20, 30, 40);
    cycle_emit_error(&rc.c, "message");
    cycle_emit_text(&rc.c, "comment");
    job_part_begin(&rc.c, 17, "data", "use");
    aux_point_mark(&rc.c, 7, 8, 9);
    auto& s = recording_cycle::seen();
    // The feed and the arc each give two records, one per channel, and the other four calls give
    // one each: 4 + 4 = 8.
    ASSERT_EQ(s.size(), 8u);
    const output_record& move = s[0].second;
    EXPECT_EQ(f64_at(move, 40), 1.0);
    EXPECT_EQ(f64_at(move, 48), 2.0);
    EXPECT_EQ(f64_at(move, 56), 3.0);
    // The twin packs its coordinates from offset 8, so z is at 24, while the move record has z at
    // 56.
    EXPECT_EQ(f64_at(s[1].second, 24), 3.0);
    const output_record& arc = s[2].second;
    // The direction passed to path_arc_xy is stored as the 32-bit value at offset 8.
    EXPECT_EQ(i32_at(arc, 8), 1);
    EXPECT_EQ(f64_at(arc, 40), 10.0);
    EXPECT_EQ(f64_at(arc, 48), 20.0);
    EXPECT_EQ(f64_at(arc, 64), 30.0);
    EXPECT_EQ(f64_at(arc, 72), 40.0);
    const output_record& nc = s[3].second;
    EXPECT_EQ(f64_at(nc, 8), 10.0);
    EXPECT_EQ(f64_at(nc, 16), 20.0);
    EXPECT_EQ(f64_at(nc, 32), 30.0);
    EXPECT_EQ(f64_at(nc, 40), 40.0);
    EXPECT_EQ(text_at(s[4].second, 8), "error");
    EXPECT_EQ(text_at(s[4].second, 264), "message");
    EXPECT_EQ(text_at(s[5].second, 8), "comment");
    const output_record& job = s[6].second;
    // Number and kind are two 32-bit values side by side, followed by three texts 256 bytes apart
    // at 16, 272 and 528.
    EXPECT_EQ(i32_at(job, 8), 17);
    EXPECT_EQ(i32_at(job, 12), 1);
    EXPECT_EQ(text_at(job, 16), "");
    EXPECT_EQ(text_at(job, 272), "data");
    EXPECT_EQ(text_at(job, 528), "use");
    const output_record& mark = s[7].second;
    EXPECT_EQ(i32_at(mark, 8), 0);
    // The point is stored three times, as triples of doubles 24 bytes apart.
    for (std::size_t base : {16u, 40u, 64u}) {
        EXPECT_EQ(f64_at(mark, base), 7.0);
        EXPECT_EQ(f64_at(mark, base + 8), 8.0);
        EXPECT_EQ(f64_at(mark, base + 16), 9.0);
    }
}

TEST(Records, MoveFamiliesAndTheirTwins) {
    recording_cycle rc;
    rc.track_channels();
    path_rapid_xy(&rc.c, 1.5, -2.5);
    path_rapid_z(&rc.c, 7);
    path_feed_xy(&rc.c, 3, 4);
    path_feed_z(&rc.c, -1);
    path_feed_xyz(&rc.c, 1, 2, 3);
    path_arc_xy(&rc.c, 1, 10, 20, 30, 40);
    path_arc_xy(&rc.c, -1, 11, 21, 31, 41);
    auto& s = recording_cycle::seen();
    ASSERT_EQ(s.size(), 14u);
    // Types in the order of the calls, each move followed by its twin. Both arcs share the move
    // type 3121 and differ in the flag there, while the twin has a type for each direction: 4008
    // for 1 and 4009 for -1.
    const int types[] = {3101, 4001, 3102, 4002, 3111, 4004, 3112, 4005, 3113, 4006, 3121, 4008,
                         3121, 4009};
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].second.type, types[i]) << i;
        // Seven calls give 14 records; the even ones arrive on channel 31 and the odd ones on 32.
        EXPECT_EQ(s[i].first, i % 2 == 0 ? 31 : 32) << i;
    }
    EXPECT_EQ(s[0].second.move.x, 1.5);
    EXPECT_EQ(s[0].second.move.y, -2.5);
    EXPECT_EQ(s[1].second.nc.x, 1.5);
    EXPECT_EQ(s[1].second.nc.y, -2.5);
    EXPECT_EQ(s[2].second.move.z, 7.0);
    EXPECT_EQ(s[3].second.nc.z, 7.0);
    EXPECT_EQ(s[8].second.move.x, 1.0);
    EXPECT_EQ(s[8].second.move.y, 2.0);
    EXPECT_EQ(s[8].second.move.z, 3.0);
    EXPECT_EQ(s[9].second.nc.z, 3.0);
    const output_record& arc = s[10].second;
    EXPECT_EQ(arc.move.flag, 1);
    EXPECT_EQ(arc.move.x, 10.0);
    EXPECT_EQ(arc.move.y, 20.0);
    EXPECT_EQ(arc.move.cx, 30.0);
    EXPECT_EQ(arc.move.cy, 40.0);
    EXPECT_EQ(s[11].second.nc.x, 10.0);
    EXPECT_EQ(s[11].second.nc.y, 20.0);
    EXPECT_EQ(s[11].second.nc.cx, 30.0);
    EXPECT_EQ(s[11].second.nc.cy, 40.0);
    EXPECT_EQ(s[12].second.move.flag, -1);
}

TEST(Records, TextPairsAreBoundedAndTerminated) {
    recording_cycle rc;
    rc.track_channels();
    const std::string long_name(600, 'n');
    const std::string long_text(900, 't');
    cycle_emit_error(&rc.c, long_text.c_str());
    tool_value(&rc.c, long_name.c_str(), "v");
    cycle_emit_text(&rc.c, long_text.c_str());
    auto& s = recording_cycle::seen();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].first, 0);
    EXPECT_EQ(s[0].second.type, 101);
    EXPECT_STREQ(s[0].second.pair.name, "error");
    // The limits follow from the layout, less one byte for the terminator: 520 gives 519 here, a
    // 256-byte name gives 255, and the 776 bytes of a single text give 775.
    EXPECT_EQ(s[0].second.pair.text, std::string(519, 't'));
    EXPECT_EQ(s[1].first, 11);
    EXPECT_EQ(s[1].second.pair.name, std::string(255, 'n'));
    EXPECT_STREQ(s[1].second.pair.text, "v");
    EXPECT_EQ(s[2].first, 2);
    EXPECT_EQ(s[2].second.type, 1001);
    EXPECT_EQ(s[2].second.single.text, std::string(775, 't'));
}

TEST(Records, JobFamily) {
    recording_cycle rc;
    rc.track_channels();
    const std::string long_text(300, 'd');
    job_part_begin(&rc.c, 17, long_text.c_str(), "use");
    job_part_end(&rc.c, 17, "data", "use");
    job_part_clear(&rc.c, 5);
    job_clear_all(&rc.c);
    job_context_begin(&rc.c, "", "x", "y");  // empty name: nothing
    job_context_begin(&rc.c, "rmat", "data", "path");
    job_context_end(&rc.c, "rmat", "data", "path");
    job_mark_rapid_up(&rc.c);
    job_mark_rapid_down(&rc.c);
    job_mark_rapid_xy(&rc.c);
    job_mark_rapid_area(&rc.c);
    job_mark_approach(&rc.c);
    job_mark_retract(&rc.c);
    job_mark_smooth(&rc.c);
    job_mark_infeed(&rc.c);
    job_mark_path(&rc.c);
    job_mark_connection(&rc.c);
    auto& s = recording_cycle::seen();
    // Four part and clear records, two for the named context and ten marks. The context with the
    // empty name adds none.
    ASSERT_EQ(s.size(), 16u);
    for (auto& [ch, r] : s) EXPECT_EQ(ch, 12);
    EXPECT_EQ(s[0].second.type, 5001);
    EXPECT_EQ(s[0].second.job.number, 17);
    // Parts are identified by a number with kind 1 and an empty name; contexts use number 0 with
    // kind 4 and carry the name instead.
    EXPECT_EQ(s[0].second.job.kind, 1);
    EXPECT_STREQ(s[0].second.job.name, "");
    // The cut comes at 254 characters here, not at the 255 that a pair's name allows.
    EXPECT_EQ(s[0].second.job.data, std::string(254, 'd'));
    EXPECT_STREQ(s[0].second.job.usage, "use");
    EXPECT_EQ(s[1].second.type, 5002);
    EXPECT_EQ(s[2].second.type, 5003);
    EXPECT_EQ(s[2].second.job.number, 5);
    EXPECT_EQ(s[2].second.job.kind, 1);
    EXPECT_EQ(s[3].second.type, 5004);
    EXPECT_EQ(s[4].second.type, 5001);
    EXPECT_EQ(s[4].second.job.number, 0);
    EXPECT_EQ(s[4].second.job.kind, 4);
    EXPECT_STREQ(s[4].second.job.name, "rmat");
    EXPECT_STREQ(s[4].second.job.data, "data");
    EXPECT_STREQ(s[4].second.job.usage, "path");
    EXPECT_EQ(s[5].second.type, 5002);
    // Kinds of the ten marks in the order of the calls above. The marks share type 5005, so the
    // kind alone tells them apart; they start at record 6.
    const int marks[] = {101, 102, 103, 104, 111, 112, 113, 114, 115, 121};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s[6 + i].second.type, 5005);
        EXPECT_EQ(s[6 + i].second.job.kind, marks[i]);
    }
}

TEST(Records, ContourBeginTexts) {
    recording_cycle rc;
    rc.track_channels();
    path_contour_begin(&rc.c, "c1", "note", "use");
    path_contour_begin(&rc.c, "c2", "", "use");
    path_contour_begin(&rc.c, nullptr, "note", nullptr);
    aux_contour_begin(&rc.c, "a", nullptr, nullptr);
    path_contour_end(&rc.c);
    aux_contour_end(&rc.c);
    auto& s = recording_cycle::seen();
    ASSERT_EQ(s.size(), 6u);
    // Each part is written only when it has text, and the blank between them only when both are
    // present. An empty comment and a null use are both left out.
    EXPECT_STREQ(s[0].second.pair.text, "cmnt[note] u[use]");
    EXPECT_STREQ(s[1].second.pair.text, "u[use]");
    // A null name is stored as an empty string.
    EXPECT_STREQ(s[2].second.pair.name, "");
    EXPECT_STREQ(s[2].second.pair.text, "cmnt[note]");
    // The auxiliary calls use the same record types as the path calls and differ by channel, 41 in
    // place of 31.
    EXPECT_EQ(s[3].first, 41);
    EXPECT_EQ(s[3].second.type, 3001);
    EXPECT_EQ(s[4].first, 31);
    EXPECT_EQ(s[4].second.type, 3002);
    EXPECT_EQ(s[5].first, 41);
    EXPECT_EQ(s[5].second.type, 3002);
}

TEST(Records, ArgumentsValuesAndToolAxis) {
    recording_cycle rc;
    rc.track_channels();
    cycle_arg_number(&rc.c, "speed", 1.5);
    // An empty last argument is written as 1; the next call shows that a given value is kept.
    cycle_alias_def(&rc.c, "a", "b", "c", "");
    cycle_alias_def(&rc.c, "a", "b", "c", "7");
    cycle_arg_tr_5x0(&rc.c);
    path_value(&rc.c, "depth", "3");
    // A zero vector has no direction and emits nothing. The next one, (3, 0, 4), has length 5 and
    // is written normalised as 0.6,0,0.8.
    tool_axis_emit(&rc.c, 0, 0, 0);
    tool_axis_emit(&rc.c, 3, 0, 4);
    tool_text_line(&rc.c, "T1");
    nc_text(&rc.c, "");
    nc_text(&rc.c, "G17");
    auto& s = recording_cycle::seen();
    // path_value gives two records, one on channel 31 and one on channel 1. The zero axis and the
    // empty nc_text give none, which leaves nine.
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].first, 10);
    EXPECT_EQ(s[0].second.type, 301);
    EXPECT_STREQ(s[0].second.pair.name, "arg");
    EXPECT_STREQ(s[0].second.pair.text, "F:\"speed\":=1.5");
    EXPECT_STREQ(s[1].second.pair.name, "aliasDef");
    EXPECT_STREQ(s[1].second.pair.text, "a,b,c,1");
    EXPECT_STREQ(s[2].second.pair.text, "a,b,c,7");
    EXPECT_STREQ(s[3].second.pair.name, "tr");
    EXPECT_STREQ(s[3].second.pair.text, "5X0");
    EXPECT_EQ(s[4].first, 31);
    EXPECT_EQ(s[4].second.type, 3131);
    EXPECT_EQ(s[5].first, 1);
    EXPECT_EQ(s[5].second.type, 203);
    EXPECT_STREQ(s[5].second.pair.name, "loc");
    EXPECT_STREQ(s[5].second.pair.text, "\"depth\":=\"3\"");
    EXPECT_EQ(s[6].first, 11);
    EXPECT_STREQ(s[6].second.pair.name, "toolAxis");
    EXPECT_STREQ(s[6].second.pair.text, "0.6,0,0.8");
    EXPECT_EQ(s[7].second.type, 3199);
    EXPECT_EQ(s[8].first, 32);
    EXPECT_EQ(s[8].second.type, 4101);
    EXPECT_STREQ(s[8].second.single.text, "G17");
}

TEST(Records, AuxiliaryMovesAndPointMark) {
    recording_cycle rc;
    rc.track_channels();
    aux_rapid_xyz(&rc.c, 1, 2, 3);
    aux_feed_xyz(&rc.c, 4, 5, 6);
    aux_point_mark(&rc.c, 7, 8, 9);
    auto& s = recording_cycle::seen();
    // Three calls give three records: auxiliary moves have no twin, although channel 32 is
    // registered and tracked as well.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].second.type, 3103);
    EXPECT_EQ(s[0].second.move.z, 3.0);
    EXPECT_EQ(s[1].second.type, 3113);
    EXPECT_EQ(s[2].first, 42);
    EXPECT_EQ(s[2].second.type, 7001);
    EXPECT_EQ(s[2].second.mark.zero, 0);
    for (int k = 0; k < 9; k += 3) {
        EXPECT_EQ(s[2].second.mark.p[k], 7.0);
        EXPECT_EQ(s[2].second.mark.p[k + 1], 8.0);
        EXPECT_EQ(s[2].second.mark.p[k + 2], 9.0);
    }
}

TEST(Records, CommentsAndLiteralBlocks) {
    recording_cycle rc;
    // There is no comment_2 in the list. The gap up to lastComment must be skipped, not end the
    // output.
    rc.c.params = param_set(rc.c.params, "lastComment", "3", 21);
    rc.c.params = param_set(rc.c.params, "comment_1", "first", 21);
    rc.c.params = param_set(rc.c.params, "comment_3", "third", 21);
    // Literals are added out of order and must come out by number: 2, 5, then 2000000000. The text
    // before the colon selects the block, so literal_3 is left out.
    rc.c.params = param_set(rc.c.params, "literal_5", "start:G0 (x)", 21);
    rc.c.params = param_set(rc.c.params, "literal_2", "start:M3", 21);
    rc.c.params = param_set(rc.c.params, "literal_3", "other:M5", 21);
    rc.c.params = param_set(rc.c.params, "literal_2000000000", "start:far", 21);
    rc.track_channels();
    cycle_comments_emit(&rc.c);
    EXPECT_EQ(cycle_literal_block(&rc.c, "start"), 3);
    auto& s = recording_cycle::seen();
    // Two comments, the opening nctx, three literals and the closing nctx make seven.
    ASSERT_EQ(s.size(), 7u);
    EXPECT_STREQ(s[0].second.single.text, "first");
    EXPECT_STREQ(s[1].second.single.text, "third");
    EXPECT_STREQ(s[2].second.pair.name, "nctx");
    EXPECT_STREQ(s[2].second.pair.text, "start");
    EXPECT_STREQ(s[3].second.pair.name, "Gcode");
    EXPECT_STREQ(s[3].second.pair.text, "M3");
    // Parentheses are written as a backslash and the decimal character code in three digits: 40
    // for the opening one and 41 for the closing one.
    EXPECT_STREQ(s[4].second.pair.text, "G0 \\040x\\041");
    EXPECT_STREQ(s[5].second.pair.text, "far");
    EXPECT_STREQ(s[6].second.pair.name, "nctx");
    EXPECT_STREQ(s[6].second.pair.text, "0");
}

TEST(Records, LiteralBlockFromKeywordList) {
    recording_cycle rc;
    // In this mode the literals come from the keyword list under *LITERAL_ names, not from the
    // parameters.
    rc.c.keyword_mode = 1;
    rc.c.cfg = param_set(rc.c.cfg, "*LITERAL_1", "end:M30", 21);
    rc.track_channels();
    EXPECT_EQ(cycle_literal_block(&rc.c, "end"), 1);
    // A name without literals returns 0 but still sends its opening and closing records, so the
    // two calls give 3 + 2 = 5.
    EXPECT_EQ(cycle_literal_block(&rc.c, "none"), 0);
    auto& s = recording_cycle::seen();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_STREQ(s[1].second.pair.text, "M30");
    EXPECT_STREQ(s[3].second.pair.text, "none");
    EXPECT_STREQ(s[4].second.pair.text, "0");
}

TEST(Records, ConfigurationReport) {
    recording_cycle rc;
    rc.c.parameter_file = str_dup("job.pcf");
    // The flag decides how a parameter is reported: 21 gives type 201 with the name "call", and 13
    // gives type 202 with "def".
    rc.c.params = param_set(rc.c.params, "speed", "10", 13);
    rc.c.params = param_set(rc.c.params, "feed", "20", 21);
    rc.c.cfg = add_keyword(rc.c.cfg, "*METHOD", "1");
    // A keyword without a value must be reported on its own, with no blank after it.
    rc.c.cfg = add_keyword(rc.c.cfg, "*INCH", "");
    rc.track_channels();
    cycle_report_config(&rc.c);
    // The destructor of recording_cycle does not free this copy, so the test does, and clears the
    // pointer so that nothing uses it afterwards.
    sys_free(rc.c.parameter_file);
    rc.c.parameter_file = nullptr;
    auto& s = recording_cycle::seen();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].second.type, 112);
    EXPECT_STREQ(s[0].second.pair.name, "cfgSource");
    EXPECT_STREQ(s[0].second.pair.text, "job.pcf");
    EXPECT_EQ(s[1].second.type, 201);  // newest first
    EXPECT_STREQ(s[1].second.pair.name, "call");
    EXPECT_STREQ(s[1].second.pair.text, "\"feed\":=\"20\"");
    EXPECT_EQ(s[2].second.type, 202);
    EXPECT_STREQ(s[2].second.pair.name, "def");
    // Parameters come out newest first, so speed, which was set before feed, follows it. The
    // keyword entries after them keep their file order.
    EXPECT_EQ(s[3].second.type, 204);
    EXPECT_STREQ(s[3].second.pair.text, "*METHOD 1");
    EXPECT_STREQ(s[4].second.pair.text, "*INCH");
}

}  // namespace
}  // namespace cycle_test
