// The KVX dispatcher and its name tries. Trie nodes live in one vector and link by index;
// siblings are kept in descending order of their (signed) character codes, and the nodes at
// which names end are chained in id order.
#include "models/kvx_parser.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace tarnwick {

namespace {

constexpr int no_node = -1;

struct trie_node {
    signed char c;
    int id;            // 0: no name ends here
    int parent;        // no_node for the first level
    int next_sibling;  // lower character code
    int first_child;
    int next_named;  // the next name-ending node in id order
};

int default_handler(kvx_elem*, kvx_symbols*, void*) { return 1; }

int default_value(kvx_elem* elem, kvx_symbols* symbols, void*) {
    (void)kvx_symbol_set(symbols, elem->name, elem->index);  // refused values change nothing
    return 1;
}

// A scope that cannot be opened would pair the next '}' with the wrong scope: stop instead.
int default_open(kvx_elem*, kvx_symbols* symbols, void*) { return kvx_scope_push(symbols); }

int default_close(kvx_elem*, kvx_symbols* symbols, void*) {
    (void)kvx_scope_pop(symbols);  // an unmatched '}' leaves the outermost scope as it is
    return 1;
}

}  // namespace

struct name_trie {
    std::vector<trie_node> nodes;
    int ids = 0;  // ids given so far
    int first_child = no_node;
    int first_named = no_node;
    int last_named = no_node;

    // The node of the character among the children of parent (no_node: the first level).
    [[nodiscard]] int child(int parent, signed char c) const {
        int n = parent == no_node ? first_child : nodes[static_cast<std::size_t>(parent)].first_child;
        while (n != no_node && nodes[static_cast<std::size_t>(n)].c != c)
            n = nodes[static_cast<std::size_t>(n)].next_sibling;
        return n;
    }

    // Inserts a node for c among the children of parent, before the first sibling whose
    // character code is lower.
    int insert(int parent, signed char c) {
        const int fresh = static_cast<int>(nodes.size());
        nodes.push_back({c, 0, parent, no_node, no_node, no_node});
        int* link = parent == no_node ? &first_child : &nodes[static_cast<std::size_t>(parent)].first_child;
        while (*link != no_node && nodes[static_cast<std::size_t>(*link)].c > c)
            link = &nodes[static_cast<std::size_t>(*link)].next_sibling;
        nodes[static_cast<std::size_t>(fresh)].next_sibling = *link;
        *link = fresh;
        return fresh;
    }
};

name_trie* name_trie_new() {
    try {
        return std::make_unique<name_trie>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int name_trie_find(const name_trie* trie, const char* name) {
    if (trie == nullptr || name == nullptr || *name == '\0') return 0;
    int n = no_node;
    for (const char* p = name; *p != '\0'; ++p) {
        n = trie->child(n, static_cast<signed char>(*p));
        if (n == no_node) return 0;
    }
    return trie->nodes[static_cast<std::size_t>(n)].id;
}

int name_trie_add(name_trie* trie, const char* name) {
    if (trie == nullptr || name == nullptr || *name == '\0') return 0;
    try {
        int n = no_node;
        for (const char* p = name; *p != '\0'; ++p) {
            const auto c = static_cast<signed char>(*p);
            const int next = trie->child(n, c);
            n = next != no_node ? next : trie->insert(n, c);
        }
        trie_node& end = trie->nodes[static_cast<std::size_t>(n)];
        if (end.id == 0) {
            end.id = ++trie->ids;
            if (trie->last_named == no_node)
                trie->first_named = n;
            else
                trie->nodes[static_cast<std::size_t>(trie->last_named)].next_named = n;
            trie->last_named = n;
        }
        return end.id;
    } catch (const std::bad_alloc&) {
        // Nodes pushed before the failure hang off the trie without an id; lookups pass them.
        return -1;
    }
}

void name_trie_free(name_trie* trie) { std::unique_ptr<name_trie> owned{trie}; }

struct kvx_parser {
    kvx_symbols_owner symbols;
    kvx_handler on_value = default_value;
    kvx_handler on_open = default_open;
    kvx_handler on_close = default_close;
    name_trie object_names;
    std::vector<kvx_handler> object_handlers{default_handler};
    name_trie method_names;
    std::vector<kvx_handler> method_handlers{default_handler};
    void* context = nullptr;
};

kvx_parser* kvx_parser_new(void* context, kvx_handler on_value, kvx_handler on_open,
                           kvx_handler on_close) {
    try {
        auto parser = std::make_unique<kvx_parser>();
        parser->symbols.reset(kvx_symbols_new());
        if (parser->symbols == nullptr) return nullptr;
        parser->context = context;
        if (on_value != nullptr) parser->on_value = on_value;
        if (on_open != nullptr) parser->on_open = on_open;
        if (on_close != nullptr) parser->on_close = on_close;
        return parser.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void kvx_parser_free(kvx_parser* parser) { std::unique_ptr<kvx_parser> owned{parser}; }

namespace {

int register_handler(name_trie& names, std::vector<kvx_handler>& handlers, const char* name,
                     kvx_handler handler) {
    const int id = name_trie_add(&names, name);
    if (id <= 0) return 0;
    try {
        if (static_cast<std::size_t>(id) >= handlers.size())
            handlers.resize(static_cast<std::size_t>(id) + 1, default_handler);
    } catch (const std::bad_alloc&) {
        return 0;  // the name keeps its id and gets its handler on a later call
    }
    handlers[static_cast<std::size_t>(id)] = handler != nullptr ? handler : default_handler;
    return 1;
}

kvx_handler handler_of(const name_trie& names, const std::vector<kvx_handler>& handlers,
                       const char* name) {
    const int id = name_trie_find(&names, name);
    return static_cast<std::size_t>(id) < handlers.size() ? handlers[static_cast<std::size_t>(id)]
                                                          : default_handler;
}

bool has_long_body(const kvx_elem& e) {
    return e.args == nullptr && e.stream != nullptr && e.body_start >= 0;
}

int dispatch(kvx_parser* p, kvx_elem* e) {
    kvx_symbols* symbols = p->symbols.get();
    switch (e->kind) {
        case 'o':
            (void)kvx_object_number(symbols, e);
            return handler_of(p->object_names, p->object_handlers, e->name)(e, symbols, p->context);
        case 'm': {
            if (has_long_body(*e) && std::fseek(e->stream, e->body_start, SEEK_SET) != 0) return 0;
            (void)kvx_method_number(symbols, e);
            std::FILE* stream = e->stream;
            const std::int32_t end = e->body_end;
            const int result =
                handler_of(p->method_names, p->method_handlers, e->name)(e, symbols, p->context);
            // Reading goes on after the body whatever the handler read of it.
            if (end >= 0 && stream != nullptr && std::fseek(stream, end, SEEK_SET) != 0) return 0;
            return result;
        }
        case 'v': return p->on_value(e, symbols, p->context);
        case '{': return p->on_open(e, symbols, p->context);
        case '}': return p->on_close(e, symbols, p->context);
        default: return 1;
    }
}

}  // namespace

int kvx_on_object(kvx_parser* parser, const char* name, kvx_handler handler) {
    if (parser == nullptr) return 0;
    return register_handler(parser->object_names, parser->object_handlers, name, handler);
}

int kvx_on_member(kvx_parser* parser, const char* name, kvx_handler handler) {
    if (parser == nullptr) return 0;
    return register_handler(parser->method_names, parser->method_handlers, name, handler);
}

kvx_symbols* kvx_parser_symbols(kvx_parser* parser) {
    return parser != nullptr ? parser->symbols.get() : nullptr;
}

int kvx_parse_file(const char* path, kvx_parser* parser, kvx_header_check check) {
    if (parser == nullptr) return 0;
    kvx_header header{};
    std::FILE* f = kvx_file_open(path, &header);
    if (f == nullptr) {
        kvx_header_clear(&header);
        return 0;
    }
    int result = 1;
    if (check != nullptr) result = check(&header);
    if (result == 1) {
        kvx_elem elem{};
        kvx_elem_clear(&elem);
        // The read comes first, so after a handler stops the parse the element that follows
        // is read and dropped.
        while (kvx_read_elem(f, &elem) == 1 && result == 1) result = dispatch(parser, &elem);
        kvx_elem_clear(&elem);
    }
    kvx_header_clear(&header);
    kvx_file_close(f);
    return result;
}

}  // namespace tarnwick
