// The four exports, linked statically so that test classes can be run, and once through
// dlopen as a host loads the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "cycle/classes/cyc3d.h"
#include "testkit/cycle_fixture.h"
#include "tarnwick/kvcs.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// Runs test classes through kvCSexecCycle and records which channels reach the three callbacks of
// a host record. What a test class registers, sends and returns is set in the probe from
// current_probe(), which is shared, so it is filled in before the run it is meant for. Further
// tests cover refused and failing runs, runs started from within a callback, and the signal
// functions. The last one loads the library at run time and makes the same kind of calls through
// looked-up symbols.
const std::vector<int> forwarded_channels = {0, 1, 2, 3, 10, 11, 12, 31, 35, 40, 41, 42};

// Looking up a letter with [] creates its entry, so a test that expects seen to be empty must not
// look one up first.
struct counting_host {
    std::map<char, std::vector<int>> seen;  // callback letter -> channels
    int result_a = 1;
};
counting_host g_host;

// The letter is a template argument, so each slot of the host record gets a function of its own
// and one body can still tell which slot was called.
template <char Letter>
int counting_callback(kvcs_cycle*, int channel, output_record*, void* context) {
    auto* h = static_cast<counting_host*>(context);
    h->seen[Letter].push_back(channel);
    return Letter == 'A' ? h->result_a : 1;
}

// The record stores the bare pointer h three times, so the counting_host must outlive each run
// that uses the record.
host_record counting_record(counting_host* h) {
    return host_record{counting_callback<'A'>, h, counting_callback<'B'>, h,
                       counting_callback<'C'>, h};
}

// The arguments are taken by value because the export wants writable char pointers. They point
// into this copy and end with the call.
int exec(cycle_class* c, std::vector<std::string> args, host_record* host) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return kvCSexecCycle(cycle_to_host(c), static_cast<int>(argv.size()), argv.data(), host);
}

// A test class that registers channels 0..42 (except 5) and sends one record on each in its
// run stage.
cycle_class forwarding_class() {
    probe& p = current_probe();
    // Clears what an earlier test class left in the shared probe before the new settings go in.
    p = probe{};
    for (int ch = 0; ch <= 42; ++ch) {
        if (ch == 5) continue;
        p.channels_to_register.push_back(ch);
        p.emit_in_run.emplace_back(ch, 1000 + ch);
    }
    // Channel 5 gets a record without being registered, and none of the expected lists contains
    // it.
    p.emit_in_run.emplace_back(5, 1005);
    return make_test_class();
}

TEST(Exports, ForwardingTable) {
    cycle_class c = forwarding_class();
    counting_host h;
    host_record host = counting_record(&h);
    ASSERT_EQ(exec(&c, {"-Sjob.pcf"}, &host), 1);
    // Channel 0 also carries the configuration report and the end record.
    auto only = [&](char letter) {
        std::vector<int> v;
        for (int ch : h.seen[letter])
            if (v.empty() || v.back() != ch) v.push_back(ch);
        return v;
    };
    EXPECT_EQ(only('A'), (std::vector<int>{0, 10, 11, 12, 31, 35, 41, 42, 0}));
    EXPECT_EQ(only('B'), (std::vector<int>{0, 1, 2, 0}));
    // Channel 0 goes to both A and B, and C gets 3 and 40. Registered channels such as 4, 30 and
    // 36 reach no callback at all.
    EXPECT_EQ(only('C'), (std::vector<int>{3, 40}));
}

TEST(Exports, NullCallbacksSkippedAndResultsIgnored) {
    cycle_class c = forwarding_class();
    counting_host h;
    h.result_a = 0;
    host_record host = counting_record(&h);
    host.callback_c = nullptr;
    ASSERT_EQ(exec(&c, {"-Sjob.pcf"}, &host), 1);
    EXPECT_TRUE(h.seen['C'].empty());
    // B still sees channel 0 although A returned 0, and the output went on.
    EXPECT_EQ(std::count(h.seen['B'].begin(), h.seen['B'].end(), 0),
              std::count(h.seen['A'].begin(), h.seen['A'].end(), 0));
    // Channel 42 is the last registered channel to send, so its record shows that the output ran
    // to the end.
    EXPECT_EQ(std::count(h.seen['A'].begin(), h.seen['A'].end(), 42), 1);
}

TEST(Exports, NoHooksWithoutCallbacksOrInPcfMode) {
    cycle_class c = forwarding_class();
    host_record empty{};
    ASSERT_EQ(exec(&c, {"-Sjob.pcf"}, &empty), 1);
    counting_host h;
    host_record host = counting_record(&h);
    cycle_class d = forwarding_class();
    // With -PCF the callbacks stay silent although the host record has all three. The same class
    // then also runs with no host record.
    ASSERT_EQ(exec(&d, {"-Sjob.pcf", "-PCF"}, &host), 1);
    EXPECT_TRUE(h.seen.empty());
    ASSERT_EQ(exec(&d, {"-Sjob.pcf"}, nullptr), 1);
}

TEST(Exports, TwoRunsDeliverEachRecordOncePerRun) {
    cycle_class c = forwarding_class();
    counting_host h;
    host_record host = counting_record(&h);
    ASSERT_EQ(exec(&c, {"-Sjob.pcf"}, &host), 1);
    // This is a copy, as the vector in seen goes on growing. The first run gives 2 entries and the
    // second must bring the total to 4; a hook left over from the first run would deliver twice
    // and make it 6.
    const auto first = h.seen['C'];
    ASSERT_EQ(exec(&c, {"-Sjob.pcf"}, &host), 1);
    EXPECT_EQ(h.seen['C'].size(), 2 * first.size());
    EXPECT_EQ(first.size(), 2u);
}

TEST(Exports, InterfaceMismatchAndFailingInputReturnZero) {
    cycle_class c = make_test_class();
    c.interface_version = 6;
    // The call is repeated to show that a refused class stays refused.
    EXPECT_EQ(exec(&c, {"-Sjob.pcf"}, nullptr), 0);
    EXPECT_EQ(exec(&c, {"-Sjob.pcf"}, nullptr), 0);
    probe& p = current_probe();
    p = probe{};
    p.results[static_cast<std::size_t>(cycle_slot::read_parameter_file)] = 0;
    cycle_class d = make_test_class();
    EXPECT_EQ(exec(&d, {"-Sjob.pcf"}, nullptr), 0);
    // The name p still refers to the shared probe, so the change applies to class d without
    // building it again. A failed reading of the parameter file makes the export return 0, while a
    // failed parameters stage does not.
    p.results.fill(1);
    p.results[static_cast<std::size_t>(cycle_slot::parameters)] = 0;
    EXPECT_EQ(exec(&d, {"-Sjob.pcf"}, nullptr), 1);  // a failing stage still ran
}

// Nesting: each class's channel-0 callback starts the next class.
std::vector<cycle_class> g_nested;
std::vector<int> g_nested_results;
std::size_t g_nested_next = 0;

int nesting_callback(kvcs_cycle*, int channel, output_record* r, void* context) {
    // Reacts to one kind of record on channel 0 and stops starting classes once the list is used
    // up.
    if (channel != 0 || r->type != 112 || g_nested_next >= g_nested.size()) return 1;
    // The index moves on before the call, because the nested run enters this callback again and
    // must find the next class.
    cycle_class* next = &g_nested[g_nested_next++];
    g_nested_results.push_back(exec(next, {"-Sjob.pcf"}, static_cast<host_record*>(context)));
    return 1;
}

TEST(Exports, NestingStopsAtEightCalls) {
    probe& p = current_probe();
    p = probe{};
    p.channels_to_register = {0};
    // The callback holds pointers to the elements, so the vector gets its full size before the
    // first run. Element 0 is started by the test itself, which is why the next index begins at 1.
    g_nested.assign(9, make_test_class());
    g_nested_results.clear();
    g_nested_next = 1;
    host_record host{nesting_callback, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The context is the host record itself, so the callback can pass it on and nested runs call
    // the same callback.
    host.context_a = &host;
    ASSERT_EQ(exec(&g_nested[0], {"-Sjob.pcf"}, &host), 1);
    // Calls 2 to 8 ran; the ninth nested call was refused and changed nothing. Results are
    // recorded as the calls return, so the innermost comes first.
    ASSERT_EQ(g_nested_results.size(), 8u);
    // The first result belongs to element 8, the ninth call, and the seven after it to elements 7
    // down to 1.
    EXPECT_EQ(g_nested_results[0], 0);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(g_nested_results[i], 1) << i;
    EXPECT_EQ(g_nested[8].initialised, 0);
}

TEST(Exports, NestedRunOfTheRunningRecordIsRefused) {
    probe& p = current_probe();
    p = probe{};
    p.channels_to_register = {0};
    g_nested.assign(1, make_test_class());
    g_nested_results.clear();
    // Starting at 0 makes the callback start the very record that is running. That call returns 0,
    // and the outer run still finishes with 1.
    g_nested_next = 0;
    host_record host{nesting_callback, nullptr, nullptr, nullptr, nullptr, nullptr};
    host.context_a = &host;
    ASSERT_EQ(exec(&g_nested[0], {"-Sjob.pcf"}, &host), 1);
    ASSERT_EQ(g_nested_results.size(), 1u);
    EXPECT_EQ(g_nested_results[0], 0);
}

TEST(Exports, SignalsAndDefaultCycle) {
    kvcs_cycle* d = kvCSgetCycle();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, kvCSgetCycle());
    EXPECT_EQ(cycle_from_host(d), cycle_class_current());
    EXPECT_EQ(kvCSsetSignal(nullptr, 100), 0);
    // Setting a signal returns the one before it, and null stands for the same class as d: 100 is
    // set through null and comes back here, then 104 comes back in the next call.
    EXPECT_EQ(kvCSsetSignal(d, 104), 100);
    EXPECT_EQ(kvCSsetSignal(nullptr, 0), 104);
    cycle_class_current()->signal_out = 100;
    EXPECT_EQ(kvCSgetSignal(nullptr), 100);
    cycle_class_current()->signal_out = 0;
    // A null cycle runs the rest machining class.
    char word[] = "kvRmat";
    char* argv[] = {word};
    EXPECT_EQ(kvCSexecCycle(nullptr, 1, argv, nullptr), 1);
    EXPECT_EQ(cycle_class_current()->initialised, 1);
    EXPECT_EQ(kvCSexecCycle(nullptr, -1, argv, nullptr), 0);
}

TEST(Exports, ThroughDlopenAsAHostLoadsIt) {
    // RTLD_NOW resolves the symbols at load time, so a missing one shows up here. RTLD_LOCAL keeps
    // the library's symbols away from the statically linked copy in this program.
    void* lib = dlopen(testkit::module_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto get = reinterpret_cast<kvcs_cycle* (*)()>(dlsym(lib, "kvCSgetCycle"));
    auto run = reinterpret_cast<int (*)(kvcs_cycle*, int, char**, host_record*)>(
        dlsym(lib, "kvCSexecCycle"));
    auto set = reinterpret_cast<int (*)(kvcs_cycle*, int)>(dlsym(lib, "kvCSsetSignal"));
    auto sig = reinterpret_cast<int (*)(kvcs_cycle*)>(dlsym(lib, "kvCSgetSignal"));
    ASSERT_TRUE(get && run && set && sig);
    // An internal function must not be visible to a host, so looking it up has to fail.
    EXPECT_EQ(dlsym(lib, "cycle_emit"), nullptr);
    kvcs_cycle* c = get();
    ASSERT_NE(c, nullptr);
    // The loaded library has its own state and starts with signal 0, whatever the linked copy was
    // set to.
    EXPECT_EQ(set(nullptr, 7), 0);
    EXPECT_EQ(set(c, 0), 7);
    char a0[] = "kvRmat", a1[] = "-V";
    char* argv[] = {a0, a1};
    EXPECT_EQ(run(nullptr, 2, argv, nullptr), 1);
    EXPECT_EQ(sig(nullptr), 0);
    dlclose(lib);
}

}  // namespace
}  // namespace cycle_test
