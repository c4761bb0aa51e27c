// The KVX dispatcher: name tries, handler registration, dispatch of every element kind with
// numbering and the default symbol handlers, long method bodies read by their handler, stop
// codes, header checks, and a seeded mutation run over whole files.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "models/kvx_parser.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Ids start at 1, and 0 means not found or not accepted. Adding "A" again returns its old id and
// uses up no number, which is why "Cont" later gets 4. A path that is only the start of a longer
// name has no id until it is added itself.
TEST(NameTrie, IdsInOrderOfAdding) {
    name_trie_owner t{name_trie_new()};
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(name_trie_add(t.get(), "L"), 1);
    EXPECT_EQ(name_trie_add(t.get(), "A"), 2);
    EXPECT_EQ(name_trie_add(t.get(), "Contour"), 3);
    EXPECT_EQ(name_trie_add(t.get(), "A"), 2);
    EXPECT_EQ(name_trie_find(t.get(), "Contour"), 3);
    EXPECT_EQ(name_trie_find(t.get(), "Cont"), 0);      // a prefix of a name
    EXPECT_EQ(name_trie_find(t.get(), "Contours"), 0);  // a name as prefix
    EXPECT_EQ(name_trie_find(t.get(), "l"), 0);
    EXPECT_EQ(name_trie_add(t.get(), "Cont"), 4);       // inside an existing path
    EXPECT_EQ(name_trie_find(t.get(), "Cont"), 4);
    EXPECT_EQ(name_trie_find(t.get(), "Contour"), 3);
    EXPECT_EQ(name_trie_add(t.get(), ""), 0);
    EXPECT_EQ(name_trie_find(t.get(), ""), 0);
    EXPECT_EQ(name_trie_add(nullptr, "x"), 0);
    EXPECT_EQ(name_trie_find(nullptr, "x"), 0);
    name_trie_free(nullptr);
}

TEST(NameTrie, ManySiblingsMatchAMap) {
    // Siblings are kept sorted by signed character code; every name must still be found
    // with its own id, whatever the order of adding (bytes above 127 included).
    name_trie_owner t{name_trie_new()};
    std::vector<std::string> names;
    std::mt19937 rng(4141u);
    for (int i = 0; i < 300; ++i) {
        std::string n;
        const int len = 1 + static_cast<int>(rng() % 4);
        // Codes run from 1 to 255 because the names are passed on as C strings. Names of one to
        // four bytes also make repeats and shared beginnings likely.
        for (int k = 0; k < len; ++k) n.push_back(static_cast<char>(1 + rng() % 255));
        names.push_back(n);
    }
    std::vector<int> ids;
    for (const std::string& n : names) ids.push_back(name_trie_add(t.get(), n.c_str()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name may occur more than once in the list. Its first occurrence received the id that
        // all repeats must share.
        const std::size_t first = static_cast<std::size_t>(std::find(names.begin(), names.end(), names[i]) - names.begin());
        EXPECT_EQ(ids[i], ids[first]);
        EXPECT_EQ(name_trie_find(t.get(), names[i].c_str()), ids[i]);
    }
}

// What the handlers saw, in order.
struct trace {
    std::vector<std::string> lines;
    int stop_at = -1;   // the handler call that returns stop_code
    int stop_code = 1;
    std::string long_head;  // what the long-body handler read
};

// Common end of the handlers: notes tag, name, index and scope level, then returns the result for
// the dispatcher. "A A[7] L2" means that the handler tagged A saw object A with index 7 at level
// 2.
int record(const char* tag, kvx_elem* e, kvx_symbols* s, void* ctx) {
    auto* t = static_cast<trace*>(ctx);
    std::string line = tag;
    if (e->name != nullptr) line += std::string(" ") + e->name;
    if (e->index != nullptr) line += std::string("[") + e->index + "]";
    line += " L" + std::to_string(kvx_symbols_level(s));
    t->lines.push_back(line);
    // Compares the zero-based number of the line just added, so stop_at 1 stops at the second call
    // and the default -1 never matches.
    return static_cast<int>(t->lines.size()) - 1 == t->stop_at ? t->stop_code : 1;
}
int on_line(kvx_elem* e, kvx_symbols* s, void* c) { return record("L", e, s, c); }
int on_arc(kvx_elem* e, kvx_symbols* s, void* c) { return record("A", e, s, c); }
// Reads just eight bytes of a long body and leaves the stream in the middle of it. The dispatcher
// therefore cannot rely on the handler to reach the end.
int on_method(kvx_elem* e, kvx_symbols* s, void* c) {
    auto* t = static_cast<trace*>(c);
    if (e->args == nullptr && e->stream != nullptr) {
        // A long body: read a little of it; the dispatcher moves on after its ')'.
        char head[9] = {};
        EXPECT_EQ(std::fread(head, 1, 8, e->stream), 8u);
        // The buffer has nine zeroed bytes and at most eight are read, so the text is always
        // terminated.
        t->long_head = head;
    }
    return record("M", e, s, c);
}
// Stores the value before looking up "mode", so the line shows the state after the change. The
// returned string belongs to the caller, hence the copy and the sys_free.
int on_value_seen(kvx_elem* e, kvx_symbols* s, void* c) {
    (void)kvx_symbol_set(s, e->name, e->index);
    char* v = kvx_symbol_get(s, "mode");
    const std::string mode = v != nullptr ? v : "-";
    sys_free(v);
    return record(("V mode=" + mode).c_str(), e, s, c);
}
// The scope is popped first, so both the mode and the level in the line are those of the enclosing
// scope.
int on_close_seen(kvx_elem* e, kvx_symbols* s, void* c) {
    (void)kvx_scope_pop(s);
    char* v = kvx_symbol_get(s, "mode");
    const std::string mode = v != nullptr ? v : "-";
    sys_free(v);
    return record(("} mode=" + mode).c_str(), e, s, c);
}

struct parse_run {
    int result;
    trace seen;
};

// Writes the body behind a standard header, registers the handlers and parses the file once. The
// third handler is null, yet '{' still opens a scope, as the levels in the traces show. The parser
// gets a pointer to run.seen, which has to outlive the parse.
parse_run parse(const std::string& body, int stop_at = -1, int stop_code = 1,
                kvx_header_check check = nullptr) {
    testkit::write_file("f.kvx", testkit::kvx_file(body));
    parse_run run{0, {}};
    run.seen.stop_at = stop_at;
    run.seen.stop_code = stop_code;
    kvx_parser_owner p{kvx_parser_new(&run.seen, on_value_seen, nullptr, on_close_seen)};
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(kvx_on_object(p.get(), "L", on_line), 1);
    EXPECT_EQ(kvx_on_object(p.get(), "A", on_line), 1);
    // Registering a name again must succeed and take effect; the A tags in the traces come from
    // this second handler.
    EXPECT_EQ(kvx_on_object(p.get(), "A", on_arc), 1);  // replaces
    // A name without a handler is accepted too. Its objects leave no line in the trace but still
    // take a number.
    EXPECT_EQ(kvx_on_object(p.get(), "Contour", nullptr), 1);
    EXPECT_EQ(kvx_on_member(p.get(), "do", on_method), 1);
    run.result = kvx_parse_file("f.kvx", p.get(), check);
    return run;
}

using lines = std::vector<std::string>;

// Objects are counted per scope, whether or not a handler exists. In the block, L is 1, A takes 2
// but shows its own index 7, and the next L is 3. Back outside, Contour was 1 and Unknown 2, so L
// is 3 again. The inner mode "finish" is dropped at '}' and "rough" returns.
TEST(KvxParse, DispatchNumberingAndScopes) {
    testkit::scratch_dir dir;
    const parse_run r = parse(
        "vmode(rough)\n"
        "oContour( ) {\n"
        "  oL( x[/1] ) oA[7]( ) oL( )\n"
        "  vmode(finish) oL( )\n"
        "  mdo(body)\n"
        "}\n"
        "oUnknown( a[1] ) oL( ) mother(x) mdo(again)\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.seen.lines, (lines{"V mode=rough mode[rough] L1", "L L[1] L2", "A A[7] L2", "L L[3] L2",
                                   "V mode=finish mode[finish] L2", "L L[4] L2", "M do[1] L2",
                                   "} mode=rough L1", "L L[3] L1", "M do[2] L1"}));
}

// Handlers return 1 to go on. Both other results tried here, 7 and 0, stop the parse at once and
// become its result.
TEST(KvxParse, HandlerResultStopsTheParse) {
    testkit::scratch_dir dir;
    const parse_run r = parse("oL( ) oA( ) oL( ) oL( )", 1, 7);
    EXPECT_EQ(r.result, 7);
    EXPECT_EQ(r.seen.lines.size(), 2u);
    const parse_run zero = parse("oL( ) oA( ) oL( )", 0, 0);
    EXPECT_EQ(zero.result, 0);
    EXPECT_EQ(zero.seen.lines.size(), 1u);
}

// The line end inside x[1.0 makes the third object invalid. Handlers run only for complete
// elements, so it leaves no line, and the result is still 1. A caller cannot tell this from a
// normal end by the result.
TEST(KvxParse, SyntaxErrorEndsLikeTheEndOfFile) {
    testkit::scratch_dir dir;
    const parse_run r = parse("oL( ) oA( ) oL( x[1.0\n] ) oL( )");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.seen.lines, (lines{"L L[1] L1", "A A[2] L1"}));
}

int check_refuse(kvx_header*) { return 0; }
// Returns 9 on a mismatch, so that a wrongly filled header would show up as a result other than 1.
int check_geometry(kvx_header* h) { return std::string(h->content) == "Geometry" && h->version_major == 1 ? 1 : 9; }

// The check runs before the first element: when it returns 0, no handler is called.
TEST(KvxParse, HeaderCheckAndRefusals) {
    testkit::scratch_dir dir;
    const parse_run refused = parse("oL( )", -1, 1, check_refuse);
    EXPECT_EQ(refused.result, 0);
    EXPECT_TRUE(refused.seen.lines.empty());
    const parse_run accepted = parse("oL( )", -1, 1, check_geometry);
    EXPECT_EQ(accepted.result, 1);
    EXPECT_EQ(accepted.seen.lines.size(), 1u);

    kvx_parser_owner p{kvx_parser_new(nullptr, nullptr, nullptr, nullptr)};
    EXPECT_EQ(kvx_parse_file("missing.kvx", p.get(), nullptr), 0);
    testkit::write_file("bad.kvx", "not an exchange file\n");
    EXPECT_EQ(kvx_parse_file("bad.kvx", p.get(), nullptr), 0);
    // f.kvx is still there from the calls above and is valid, so only the null parser can cause
    // this refusal.
    EXPECT_EQ(kvx_parse_file("f.kvx", nullptr, nullptr), 0);
    EXPECT_EQ(kvx_on_object(nullptr, "L", nullptr), 0);
    EXPECT_EQ(kvx_on_object(p.get(), "", nullptr), 0);
    EXPECT_EQ(kvx_on_member(p.get(), nullptr, nullptr), 0);
    kvx_parser_free(nullptr);
}

// With no handlers given, values are still stored and braces still open and close scopes. The
// inner a values 2 and 4 vanish with their scopes, as do b and c, which leaves a as 1 at level 1.
TEST(KvxParse, DefaultHandlersKeepTheSymbols) {
    testkit::scratch_dir dir;
    testkit::write_file("f.kvx", testkit::kvx_file("va(1) { va(2) vb(3) { va(4) } vc(5) }\n"));
    kvx_parser_owner p{kvx_parser_new(nullptr, nullptr, nullptr, nullptr)};
    ASSERT_EQ(kvx_parse_file("f.kvx", p.get(), nullptr), 1);
    // The symbols can be read after the parse, as long as the parser exists.
    kvx_symbols* s = kvx_parser_symbols(p.get());
    EXPECT_EQ(kvx_symbols_level(s), 1);
    char* a = kvx_symbol_get(s, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "1");
    sys_free(a);
    EXPECT_EQ(kvx_symbol_get(s, "b"), nullptr);
    EXPECT_EQ(kvx_symbol_get(s, "c"), nullptr);
}

// The marker text of eight characters puts the body above the limit. Objects and methods are
// counted apart, so A is object 3 although two methods came before it.
TEST(KvxParse, LongBodyIsReadFromTheStream) {
    testkit::scratch_dir dir;
    const std::string body = "headtext" + std::string(kvx_body_kept_max, 'x');
    const parse_run r = parse("oL( ) mdo(" + body + ") oL( ) mdo(short) oA( )");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.seen.long_head, "headtext");
    EXPECT_EQ(r.seen.lines, (lines{"L L[1] L1", "M do[1] L1", "L L[2] L1", "M do[2] L1", "A A[3] L1"}));
}

// Only the body is damaged; the header is put in front of it afterwards and stays valid. Since
// syntax errors end like the end of the file and no handler asks to stop, the result must be 1
// every time.
TEST(KvxFuzz, MutatedFilesThroughTheDispatcher) {
    testkit::scratch_dir dir;
    const std::vector<std::string> corpus = {
        "vmode(rough)\noContour[3]( ) {\n  oL( x[/1] y[/2] ) oA( o[+] x[/1/0] y[/0/1] )\n"
        "  vmode(fin\\041) mdo[2](a b\nc)\n}\n; comment\noL( ) mdo(x) } }\n",
        "{ { oA( ) } oL[9]( t[ a ] n[] ) vobjectCounter(5) oL( ) }\nmdo(" +
            std::string(kvx_body_kept_max + 40, 'y') + ") oA( )\n",
    };
    const char special[] = {'(', ')', '[', ']', '{', '}', '\\', ';', '\n', ' ', 26, 'o', 'v', 'm', '0'};
    std::mt19937 rng(4141u);
    for (int round = 0; round < 400; ++round) {
        std::string s = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % (s.size() + 1);
            switch (rng() % 3) {
                case 0: if (pos < s.size()) s[pos] = static_cast<char>(1 + rng() % 255); break;
                case 1: s.insert(pos, 1, special[rng() % sizeof special]); break;
                default: if (pos < s.size()) s.erase(pos, 1 + rng() % 5); break;
            }
        }
        const parse_run r = parse(s);
        ASSERT_EQ(r.result, 1) << s;
        // A bound on the handler calls, which fails if the dispatcher delivers the same elements
        // again.
        ASSERT_LE(r.seen.lines.size(), 40u);
    }
}

}  // namespace
}  // namespace tarnwick
